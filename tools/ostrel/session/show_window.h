// `ostrel view --show`: the stand-in display in a window on the desktop
// while the image is decoded into it, kept open until a key is pressed in
// it or it is closed.
#pragma once

#include "session/render.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace ostrel {

class ShownWindow {
public:
    ShownWindow() = default;
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;
    ~ShownWindow();

    // Connects to the desktop; false, with a one-line message on `err`, when
    // there is none.
    bool open(const std::string& file, std::ostream& err);
    // What has the rendering show its display in the window, drawing at
    // most `linesPerSecond` lines a second (0: as fast as the decode goes).
    static DisplayReady showing(std::uint32_t linesPerSecond);
    // After the outputs are written: unless the decode was stopped or the
    // window closed, says so on `out` and waits for a key or the window's
    // closing. Gives the exit status, `status` or 1 when stopped.
    int finish(int status, bool stoppedByEscape, std::ostream& out);

private:
    bool open_ = false;
};

}  // namespace ostrel
