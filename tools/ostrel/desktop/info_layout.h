// The information overlay's lines laid out to fit the window: a line too
// wide is broken after a ", ", else after a space, else between characters,
// and the path after a "/"; when the lines so broken are more than the
// window holds, the path gives up its start for "..." and keeps its end,
// the file's name, on one line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// How wide a text is drawn, in pixels.
using TextWidth = std::function<std::uint32_t(std::string_view)>;

struct TextRoom {
    std::uint32_t width = 0;  // for each line
    std::uint32_t lines = 0;  // lines that fit one under another
};

// `path` (none when empty) and then `lines`, as lines no wider than the
// room; a single character wider than the room takes a line of its own.
std::vector<std::string> layOutInfo(const std::string& path, const std::vector<std::string>& lines, TextRoom room,
                                    const TextWidth& widthOf);

// The text broken into lines no wider than `width`, at the places said
// above; `path` breaks after "/" only.
std::vector<std::string> wrapText(std::string_view text, std::uint32_t width, bool path, const TextWidth& widthOf);

}  // namespace ostrel
