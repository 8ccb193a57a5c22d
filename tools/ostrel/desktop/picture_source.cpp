/*
 * Opens one picture file and renders its frames at a given depth, by one of two ways. A GIF file
 * of several frames that can be played in one session goes through a playback kept between
 * requests, so frames asked for in order continue on its canvas. Everything else is rendered
 * afresh by renderPicture for each request, except that renderAhead gives a still GIF a playback
 * of its own. A kept playback serves one depth and is dropped when a decode stops early, when the
 * depth changes or when another file is opened.
 */
#include "desktop/picture_source.h"

#include "readers/reader_table.h"
#include "session/picture_render.h"
#include "session/render.h"
#include <win16/win16.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace ostrel {

PictureSource::PictureSource() = default;
PictureSource::~PictureSource() = default;

std::string PictureSource::open(const std::string& path) {
    // Ended before the file and picture are replaced, since the playback works on both.
    playback_.reset();
    playbackFails_ = false;
    if (std::string problem = openInputFile(path, file_); !problem.empty()) return problem;
    PictureReadResult read = readPictureFile(file_.bytes, path);
    if (!read.content) return read.error;
    picture_ = ParsedPicture{path, read.reader, std::move(*read.content), file_.fd};
    frames_ = pictureFrameCount(*picture_);
    if (frames_ == 0) return "no image in the file";
    return {};
}

std::uint32_t PictureSource::delayMilliseconds(std::size_t frame) const {
    if (!picture_) return 0;
    if (const RasterFrames* frames = std::get_if<RasterFrames>(&picture_->content))
        return frame < frames->frames.size() ? frames->frames[frame].delayMilliseconds : 0;
    const GifFile* gif = std::get_if<GifFile>(&picture_->content);
    // GIF delays count hundredths of a second: 7 gives 70 ms. A frame out of range gives 0.
    return gif && frame < gif->frames.size() ? std::uint32_t{gif->frames[frame].delayCentiseconds} * 10 : 0;
}

bool PictureSource::animated() const {
    if (!picture_ || frames_ < 2) return false;
    const RasterFrames* frames = std::get_if<RasterFrames>(&picture_->content);
    // Of the formats held as RasterFrames, the reader's flag decides; a GIF file of two or more
    // frames counts as an animation.
    return !frames || frames->animation;
}

std::uint32_t PictureSource::loops() const {
    if (!picture_) return 1;
    if (const RasterFrames* frames = std::get_if<RasterFrames>(&picture_->content)) return frames->plays;
    const GifFile* gif = std::get_if<GifFile>(&picture_->content);
    if (!gif || !gif->loopCount) return 1;
    if (*gif->loopCount == 0) return 0;
    // The count says how often to repeat after the first time through: 3 means 4 plays.
    return std::uint32_t{*gif->loopCount} + 1;
}

GifPlayback* PictureSource::playbackAt(int depth) {
    const GifFile* gif = std::get_if<GifFile>(&picture_->content);
    if (!gif || frames_ < 2 || playbackFails_) return nullptr;
    if (playback_ && playbackDepth_ == depth) return playback_.get();
    playback_.reset();
    // One session for every frame holds the canvas of the last; that shows
    // each frame as a session of its own would only when the logical screen
    // fixes the shown area and every frame can be decoded.
    RenderOptions options;
    options.depth = depth;
    options.lastFrame = frames_ - 1;
    // With lastFrame at the file's end, the check covers every frame. Its failure is remembered
    // until the next open, so later requests go straight to renderPicture.
    if (gif->screenWidth == 0 || gif->screenHeight == 0 || !checkRenderable(*gif, options).empty()) {
        playbackFails_ = true;
        return nullptr;
    }
    auto playback = std::make_unique<GifPlayback>(picture_->fd, *gif, depth, options.backdrop, options.lastFrame);
    // A session that did not start is not remembered as a failure: this request falls back to
    // renderPicture and the next one tries again.
    if (!playback->error().empty()) return nullptr;
    playback_ = std::move(playback);
    playbackDepth_ = depth;
    return playback_.get();
}

ShownFrame PictureSource::render(int depth, std::size_t frame, const std::function<bool()>& stopAsked) {
    ShownFrame shown;
    if (!picture_) {
        shown.error = "no picture";
        return shown;
    }
    if (GifPlayback* playback = frame < frames_ ? playbackAt(depth) : nullptr) {
        // Going back starts again from the empty canvas.
        if (playback->framesShown() > frame + 1) playback->rewind();
        Win16ResetKeyboard();  // only an Escape press during the decode stops it
        bool stopped = false;
        // With 2 frames shown and frame 4 wanted, advance runs three times and stopAsked is asked
        // after the first two. Once the wanted frame is done a press no longer matters here. When
        // frame 4 is already the last shown, nothing is decoded.
        while (playback->framesShown() < frame + 1 && playback->advance())
            if (playback->framesShown() < frame + 1 && stopAsked && stopAsked()) {
                stopped = true;
                break;
            }
        return taken(*playback, frame, stopped);
    }
    RenderOptions options;
    options.depth = depth;
    options.lastFrame = frame;
    options.fullColour = false;  // the window's pixels are all the viewer shows
    RenderOutcome outcome = renderPicture(*picture_, options);
    if (!outcome.picture) {
        shown.error = outcome.error;
        return shown;
    }
    shown.width = outcome.picture->width;
    shown.height = outcome.picture->height;
    shown.rgb = std::move(outcome.picture->windowRgb);
    shown.damage = std::move(outcome.picture->damage);
    shown.stoppedByEscape = outcome.picture->stoppedByEscape;
    return shown;
}

ShownFrame PictureSource::taken(GifPlayback& playback, std::size_t frame, bool stopped) {
    ShownFrame shown;
    Picture picture;
    std::string problem = playback.takePicture(picture, false);
    if (stopped) picture.stoppedByEscape = true;
    // The count falls short when advance gave up before the wanted frame; without an Escape that
    // becomes an error, while a stopped decode still returns its partial picture, marked as
    // stopped.
    const bool whole = playback.framesShown() == frame + 1 && !picture.stoppedByEscape;
    if (!problem.empty() || !whole) {
        // A stopped decode leaves a canvas that cannot go on: the next
        // request starts a new session.
        playback_.reset();
        if (problem.empty() && !picture.stoppedByEscape) problem = "frame " + std::to_string(frame) + " not decoded";
    }
    if (!problem.empty()) {
        shown.error = problem;
        return shown;
    }
    shown.width = picture.width;
    shown.height = picture.height;
    shown.rgb = std::move(picture.windowRgb);
    shown.damage = std::move(picture.damage);
    shown.stoppedByEscape = picture.stoppedByEscape;
    return shown;
}

ShownFrame PictureSource::renderAhead(int depth, const std::function<bool()>& giveWay) {
    const GifFile* gif = picture_ ? std::get_if<GifFile>(&picture_->content) : nullptr;
    // Other formats have no playback to interrupt, so giveWay is not asked for them.
    if (!gif) return render(depth, 0);
    GifPlayback* playback = playbackAt(depth);
    std::unique_ptr<GifPlayback> still;  // a still picture's, for this request only
    if (!playback) {
        RenderOptions options;
        options.depth = depth;
        if (frames_ != 1 || !checkRenderable(*gif, options).empty()) return render(depth, 0);  // which says why
        // playbackAt serves only files of two or more frames, so a single frame gets a session
        // here that ends with this call.
        still = std::make_unique<GifPlayback>(picture_->fd, *gif, depth, options.backdrop, 0, Extent{}, false);
        if (!still->error().empty()) return render(depth, 0);
        playback = still.get();
    }
    // Exactly one frame shown means frame 0 is still on the canvas, and it is taken below without
    // decoding again.
    if (playback->framesShown() > 1) playback->rewind();
    ShownFrame shown;
    // The answer for giving way is made ready first: no pixels and no error, only the mark that it
    // was stopped.
    shown.stoppedByEscape = true;
    if (giveWay()) return shown;
    Win16ResetKeyboard();  // the caller's watch presses Escape to stop the decode
    if (playback->framesShown() == 0) (void)playback->advance();
    if (!playback->stoppedByEscape() && !giveWay()) return taken(*playback, 0, false);
    // A canvas stopped part-way cannot go on: a new session starts when the frame is asked for.
    if (playback == playback_.get()) playback_.reset();
    return shown;
}

bool looksLikePicture(const std::string& path) {
    // O_NONBLOCK keeps a named pipe without a writer from hanging the folder scan.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::array<std::uint8_t, 512> head{};
    const ssize_t got = read(fd, head.data(), head.size());
    close(fd);
    // An empty file reads 0 bytes and a folder fails to read; neither is a picture.
    if (got <= 0) return false;
    // Only the bytes read are passed on, so a file shorter than 512 bytes is not judged by the
    // zeros after it.
    return readerFor(std::span<const std::uint8_t>(head.data(), static_cast<std::size_t>(got)), path) != nullptr;
}

}  // namespace ostrel
