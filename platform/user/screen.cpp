// The screen: the display windows are put on, the default one made from
// WIN16_DISPLAY, and the snapshot written when a dialog closes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gdi/user_support.h"
#include "messages/shown_text.h"
#include "user/state.h"

namespace win16::user {
namespace {

struct Mode {
    int16_t width = 640, height = 480, bits = 8;
};

// "WxHxBITS", e.g. "800x600x24"; anything else keeps the default.
Mode modeFromEnvironment() {
    Mode m;
    const char* setting = std::getenv("WIN16_DISPLAY");
    if (setting == nullptr || *setting == '\0') return m;
    unsigned w = 0, h = 0, b = 0;
    char extra = 0;
    const bool parsed = std::sscanf(setting, "%4ux%4ux%2u%c", &w, &h, &b, &extra) == 3;
    if (parsed && w >= 1 && w <= 8192 && h >= 1 && h <= 8192 && (b == 4 || b == 8 || b == 16 || b == 24)) {
        m.width = static_cast<int16_t>(w);
        m.height = static_cast<int16_t>(h);
        m.bits = static_cast<int16_t>(b);
    } else {
        std::fprintf(stderr, "win16: WIN16_DISPLAY=\"%s\" is not WIDTHxHEIGHTxBITS (bits 4, 8, 16 or 24); using 640x480x8\n",
                     setting);
    }
    return m;
}

}  // namespace

uint16_t screenLocked(State& s) {
    if (s.screen != 0 && Win16DisplayBits(s.screen) != 0) return s.screen;
    const Mode m = modeFromEnvironment();
    s.screen = Win16CreateDisplay(m.bits, m.width, m.height);
    gdi::fillDisplay(s.screen, Rect{0, 0, m.width, m.height}, kDesktop);
    return s.screen;
}

void snapshotScreen() {
    const char* path = std::getenv("WIN16_SNAPSHOT");
    if (path == nullptr || *path == '\0') return;
    if (Win16WriteDisplayPng(Win16GetScreen(), path) == 1) return;
    std::string problem = gdi::displayPngProblem();
    if (problem.empty()) problem = "the display cannot be read";
    std::fprintf(stderr, "win16: cannot write the snapshot WIN16_SNAPSHOT=%s: %s\n", shownText(path).c_str(),
                 problem.c_str());
}

}  // namespace win16::user

using namespace win16::user;

extern "C" {

void Win16SetScreen(uint16_t display) {
    State& s = state();
    Hold hold(s.lock);
    s.screen = display;
}

uint16_t Win16GetScreen(void) {
    State& s = state();
    Hold hold(s.lock);
    return screenLocked(s);
}

}  // extern "C"
