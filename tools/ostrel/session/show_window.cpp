/*
 * Connects a rendering to a desktop window: after open succeeds, the callback from showing puts
 * the display in it, and finish holds it there until the user is done.
 */
#include "session/show_window.h"

#include <win16/screen.h>

namespace ostrel {

ShownWindow::~ShownWindow() {
    // A failed open leaves nothing to close.
    if (open_) Win16CloseScreen();
}

bool ShownWindow::open(const std::string& file, std::ostream& err) {
    const std::string title = "ostrel: " + file;
    if (!Win16OpenScreen(title.c_str())) {
        err << "ostrel: --show: " << Win16ScreenProblem() << '\n';
        return false;
    }
    open_ = true;
    return true;
}

DisplayReady ShownWindow::showing(std::uint32_t linesPerSecond) {
    // Captures the pace by value, so the callback does not depend on a ShownWindow.
    return [linesPerSecond](std::uint16_t display) {
        Win16ShowDisplay(display);
        Win16PaceScreen(linesPerSecond);
    };
}

int ShownWindow::finish(int status, bool stoppedByEscape, std::ostream& out) {
    Win16PaceScreen(0);
    // Returns without waiting, and 1 replaces even a `status` of 0.
    if (stoppedByEscape) return 1;
    if (!Win16ScreenClosed()) {
        out << "shown in a window on the desktop: press a key in it or close it to end" << std::endl;
        Win16WaitScreenKey(-1);
    }
    return status;
}

}  // namespace ostrel
