/*
 * Measures the lines drawn as the growth of the display's draw count since construction, and words
 * any shortfall for a frame's damage list.
 */
#include "session/shown_lines.h"

#include <win16/win16.h>

namespace ostrel {

LineTally::LineTally(std::uint16_t display) : display_(display), start_(Win16DrawCount(display)) {}

// Unsigned subtraction still gives the right difference if the counter wraps once.
std::uint32_t LineTally::lines() const { return Win16DrawCount(display_) - start_; }

std::string linesShortText(std::uint32_t shown, std::uint32_t height) {
    if (shown >= height) return {};
    return std::to_string(shown) + " of " + std::to_string(height) + (height == 1 ? " line" : " lines") + " shown";
}

void noteLinesShown(std::vector<std::string>& damage, std::size_t firstEntry, std::size_t frame, std::uint32_t shown,
                    std::uint32_t height) {
    std::string text = linesShortText(shown, height);
    if (text.empty()) return;
    // Entries past `firstEntry` belong to this frame; with none there, back() would extend another
    // frame's message.
    if (damage.size() > firstEntry)
        damage.back() += "; " + text;
    else
        damage.push_back("image data of frame " + std::to_string(frame) + " ends before its last line: " + text);
}

}  // namespace ostrel
