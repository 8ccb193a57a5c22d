// The lines of a frame that reached the window. The library draws every line
// it outputs with one call into the window (BitBlt or SetDIBitsToDevice),
// and the stand-in display counts those calls, so the lines a decode showed
// are the calls made while it ran. A frame counts as shown whole only when
// all of its lines arrived, whatever the decoder's result says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class LineTally {
public:
    // Starts counting the lines drawn on the display's windows from now.
    explicit LineTally(std::uint16_t display);
    // The lines drawn since.
    std::uint32_t lines() const;

private:
    std::uint16_t display_;
    std::uint32_t start_;
};

// "N of H lines shown" when fewer than `height` lines arrived, else empty.
std::string linesShortText(std::uint32_t shown, std::uint32_t height);

// Adds the shortfall of frame `frame` to what `damage` already says about it
// (the entries from `firstEntry` on): to its last entry, or as an entry of
// its own when nothing else went wrong.
void noteLinesShown(std::vector<std::string>& damage, std::size_t firstEntry, std::size_t frame, std::uint32_t shown,
                    std::uint32_t height);

}  // namespace ostrel
