// The desktop viewer's window: a 24-bit stand-in display of the window's
// size, shown on the desktop only while it is brought up to date, so that
// an idle viewer costs the screen's thread nothing.
#pragma once

#include "desktop/view_geometry.h"
#include "readers/gif_file.h"
#include "session/render_session.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class ViewerWindow {
public:
    // A window of this size; false with the reason in `problem`.
    bool make(PixelSize size, std::string& problem);
    PixelSize size() const { return size_; }

    // The picture (RGB, top row first) with its corner at `at`, and the
    // rest of the window filled with `background` by ZTFILLRECT.
    void draw(const std::vector<std::uint8_t>& rgb, PixelSize picture, const Placement& at, Rgb background);
    // Lines of text in the system font, white on black, from the top left:
    // `path` (none when empty), then `lines`, laid out to fit the window.
    void drawText(const std::string& path, const std::vector<std::string>& lines);
    // Sends what was drawn to the desktop, waits until it is shown, and names the window.
    void present(const std::string& title);
    // The window's pixels as RGB, top row first.
    std::vector<std::uint8_t> pixels() const;

private:
    void fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

    std::unique_ptr<Session> session_;
    PixelSize size_;
};

}  // namespace ostrel
