// A GIF file played frame by frame through the library: one stand-in
// session (display, window, memory image, colour set-up) kept open while
// frames are decoded in file order and composed on the canvas, so that a
// caller can show frame k, wait its delay and go on to frame k + 1 without
// decoding anything twice.
#pragma once

#include "picture/backdrop.h"
#include "picture/frame_compositor.h"
#include "readers/gif_file.h"
#include "session/render.h"
#include "session/render_session.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

// A frame that holds pixels and starts on the logical screen (or the file
// gives no screen size).
bool isVisibleFrame(const GifFile& gif, const GifFrame& frame);
// The area of the memory image and the window for frames 0 to lastFrame:
// the logical screen, widened so that no visible frame's lines run on into
// the next row (rows below the image are left out by the library, columns
// are not). Without a screen size, the area the frames cover.
Extent gifCanvasExtent(const GifFile& gif, std::size_t lastFrame);
// What the outputs show: the logical screen, or the frames' area when the
// screen declares no size.
Extent gifShownExtent(const GifFile& gif, const Extent& canvas);

class GifPlayback {
public:
    // Frames 0 to `lastFrame` may be shown (checkRenderable has passed for
    // it); the display holds at least `display`. `fd` and `gif` must outlive
    // the playback. The window shows the backdrop until the first frame;
    // when nobody watches it (`watched` false) and at full colour the first
    // frame covers the whole picture, the backdrop is left out, as that
    // frame draws over all of it. Unwatched, a full-colour frame that covers
    // the canvas is composed from the memory image only when the canvas is
    // next wanted, so nothing else may write the memory image until then:
    // play straight through and take the picture.
    GifPlayback(int fd, const GifFile& gif, int depth, const Backdrop& backdrop, std::size_t lastFrame,
                const Extent& display = {}, bool watched = true);
    ~GifPlayback();
    GifPlayback(const GifPlayback&) = delete;
    GifPlayback& operator=(const GifPlayback&) = delete;

    // Why the session could not be opened; empty when it is.
    const std::string& error() const { return error_; }

    // Decodes the next frame and composes it onto the canvas, window and
    // memory image. False, doing nothing, when frame lastFrame is shown
    // already or Escape stopped a decode.
    bool advance();
    // Back to the empty canvas before frame 0 (to play the animation again).
    void rewind();

    // Frames composed so far; the canvas shows frame framesShown() - 1.
    std::size_t framesShown() const { return next_; }
    const FrameCompositor& composed();
    // What went wrong in the frames decoded so far, and whether Escape
    // stopped one.
    const std::vector<std::string>& damage() const { return state_.damage; }
    bool stoppedByEscape() const { return state_.stoppedByEscape; }
    // The frame's delay, as the file gives it, in hundredths of a second.
    std::uint16_t delayCentiseconds(std::size_t frame) const;
    // How many times to play it again after the first; 0 for ever, none once.
    std::optional<std::uint16_t> loopCount() const { return gif_.loopCount; }

    Session& session() { return session_; }
    const Extent& shown() const { return shown_; }

    // The window, the memory image and the full-colour picture as they are
    // now, cut to the shown area, and what went wrong so far; an error text
    // when the window cannot be read.
    std::string takePicture(Picture& picture, bool fullColour = true);

private:
    class Renderer;

    int fd_;
    const GifFile& gif_;
    std::size_t last_;
    std::size_t next_ = 0;
    Extent canvas_, shown_;
    bool watched_ = true;
    Session session_;
    std::string error_;
    std::unique_ptr<ColourSetup> colours_;
    std::unique_ptr<Renderer> renderer_;
    Picture state_;  // the damage and the Escape stop
};

}  // namespace ostrel
