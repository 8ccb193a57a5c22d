// What a window shows where the picture is transparent: one colour, or by
// default a checkerboard of two greys in squares of 8 pixels, as image
// editors show transparency.
#pragma once

#include "picture/frame_compositor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class Backdrop {
public:
    static constexpr std::uint32_t SquarePixels = 8;
    static constexpr Rgba LightSquare{0x99, 0x99, 0x99, 255}, DarkSquare{0x66, 0x66, 0x66, 255};

    Backdrop() = default;  // the checkerboard
    static Backdrop solid(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // The opaque colour at (x, y) of the canvas.
    Rgba at(std::uint32_t x, std::uint32_t y) const {
        if (solid_) return colour_;
        return ((x / SquarePixels + y / SquarePixels) & 1) ? DarkSquare : LightSquare;
    }
    bool isSolid() const { return solid_; }

private:
    bool solid_ = false;
    Rgba colour_{};
};

// "R,G,B" (three whole numbers 0 to 255) or "#RRGGBB"; empty, with `problem`
// set, when the text is neither.
std::optional<Backdrop> parseBackdrop(std::string_view text, std::string& problem);

// The pixel as it is shown: itself where opaque, the backdrop where not.
// GIF pixels are opaque or transparent, so nothing is blended.
inline Rgba shownPixel(const Rgba& pixel, const Backdrop& backdrop, std::uint32_t x, std::uint32_t y) {
    return pixel.alpha ? pixel : backdrop.at(x, y);
}

}  // namespace ostrel
