// One picture file of the desktop viewer, decoded on demand through the
// library at a display mode: the frame it is asked for, as the window of
// `ostrel view FILE --depth D --frame K` shows it. The viewer reaches every
// format and every frame through this one class.
#pragma once

#include "picture/picture.h"
#include "readers/input_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

struct ShownFrame {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;    // width x height triples, top row first
    std::vector<std::string> damage;  // what did not decode whole
    bool stoppedByEscape = false;
    std::string error;  // set when nothing could be shown
};

class PictureSource {
public:
    PictureSource();
    ~PictureSource();
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    // Reads the file and its structure; an empty string, or why it cannot be shown.
    std::string open(const std::string& path);

    const char* kindName() const { return picture_ ? picture_->formatName() : ""; }
    std::size_t frameCount() const { return frames_; }
    // The frame's delay in hundredths of a second, as the file gives it.
    std::uint16_t delay(std::size_t frame) const;
    // How often an animation plays: 0 for ever.
    std::uint32_t loops() const { return 0; }

    // Frame `frame` as the window shows it once frames 0 to `frame` are
    // decoded at display mode `depth`.
    ShownFrame render(int depth, std::size_t frame);

private:
    InputFile file_;
    std::optional<ParsedPicture> picture_;
    std::size_t frames_ = 0;
};

// Whether the file's first bytes make it a picture the viewer shows (a
// folder's pictures are the files it holds that do).
bool looksLikePicture(const std::string& path);

}  // namespace ostrel
