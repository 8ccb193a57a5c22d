// One picture file of the desktop viewer, decoded on demand through the
// library at a display mode: the frame it is asked for, as the window of
// `ostrel view FILE --depth D --frame K` shows it. The viewer reaches every
// format and every frame through this one class.
#pragma once

#include "picture/picture.h"
#include "readers/input_file.h"
#include "session/gif_playback.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

struct ShownFrame {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;    // width x height triples, top row first
    std::vector<std::string> damage;  // what did not decode whole
    bool damageSaid = false;          // on standard error, once, when first shown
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
    // The frame's delay in milliseconds, as the file gives it.
    std::uint32_t delayMilliseconds(std::size_t frame) const;
    // Whether the frames are an animation, played at their delays (a
    // TIFF file's pages are stepped through only).
    bool animated() const;
    // How many times an animation plays through, as browsers read the
    // file's loop count (which says how often to play it again): 0 for ever,
    // when the count is 0; once, without a loop count.
    std::uint32_t loops() const;

    // Frame `frame` as the window shows it once frames 0 to `frame` are
    // decoded at display mode `depth`. Asked for in order, each frame of a
    // GIF file costs one frame's decode: one playback stays open and goes
    // on from the frame shown last. `stopAsked`, when given, is asked between
    // frames whether Escape was pressed: a press that falls between two
    // frames' decodes, which the library looks for only during each, stops
    // the playback there.
    ShownFrame render(int depth, std::size_t frame, const std::function<bool()>& stopAsked = {});
    // The first frame, decoded ahead of being shown: as render shows it, or,
    // once `giveWay` answers true, nothing but stoppedByEscape. It is asked
    // before the decode and after it; during it, the library's Escape poll
    // stops the decode at the end of a line (the caller holds Escape down).
    ShownFrame renderAhead(int depth, const std::function<bool()>& giveWay);

private:
    // The open playback at `depth`, made when there is none or it is at
    // another depth; null when frames are decoded one request at a time.
    GifPlayback* playbackAt(int depth);
    // Frame `frame` as the playback shows it now; `stopped` when a caller stopped it early.
    ShownFrame taken(GifPlayback& playback, std::size_t frame, bool stopped);

    InputFile file_;
    std::optional<ParsedPicture> picture_;
    std::size_t frames_ = 0;
    // Declared after picture_, whose file and frames it reads: ended first.
    std::unique_ptr<GifPlayback> playback_;
    int playbackDepth_ = 0;
    bool playbackFails_ = false;  // the whole file cannot be played in one session
};

// Whether the file's first bytes make it a picture the viewer shows (a
// folder's pictures are the files it holds that do).
bool looksLikePicture(const std::string& path);

}  // namespace ostrel
