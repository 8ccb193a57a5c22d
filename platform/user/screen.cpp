// The screen: the display windows are put on, the default one made from
// WIN16_DISPLAY, and the snapshot written when a dialog closes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "gdi/user_support.h"
#include "messages/settings.h"
#include "messages/shown_text.h"
#include "user/state.h"

namespace win16::user {
namespace {

struct Mode {
    int16_t width = 640, height = 480, bits = 8;
};

// "WxHxBITS", e.g. "800x600x24", in digits only; anything else is refused
// and keeps the default.
Mode modeFromEnvironment() {
    Mode m;
    const char* setting = std::getenv("WIN16_DISPLAY");
    if (setting == nullptr || *setting == '\0') return m;
    const std::string_view text = setting;
    // In "800x600x24" the marks are at 3 and 7, leaving "800", "600" and "24". A missing first
    // mark makes x2 npos as well, so one test covers both.
    const std::size_t x1 = text.find('x'), x2 = x1 == std::string_view::npos ? x1 : text.find('x', x1 + 1);
    std::optional<unsigned> w, h, b;
    if (x2 != std::string_view::npos) {
        w = settingNumber(text.substr(0, x1), 1, 8192);
        h = settingNumber(text.substr(x1 + 1, x2 - x1 - 1), 1, 8192);
        b = settingNumber(text.substr(x2 + 1), 4, 24);
    }
    // All or nothing: one bad part discards the other two, so a half-valid setting never mixes
    // with the defaults. The range check admits depths such as 12, which the list then refuses.
    if (w && h && b && (*b == 4 || *b == 8 || *b == 16 || *b == 24)) {
        m.width = static_cast<int16_t>(*w);
        m.height = static_cast<int16_t>(*h);
        m.bits = static_cast<int16_t>(*b);
    } else {
        sayRefusedSetting("WIN16_DISPLAY=", text, "WIDTHxHEIGHTxBITS (1 to 8192 pixels each way; bits 4, 8, 16 or 24)",
                          "using 640x480x8");
    }
    return m;
}

}  // namespace

uint16_t screenLocked(State& s) {
    // A chosen screen whose display reports no bits is treated as gone, and a new default replaces
    // it. The environment is therefore read when a display has to be made, not at start-up.
    if (s.screen != 0 && Win16DisplayBits(s.screen) != 0) return s.screen;
    const Mode m = modeFromEnvironment();
    s.screen = Win16CreateDisplay(m.bits, m.width, m.height);
    gdi::fillDisplay(s.screen, Rect{0, 0, m.width, m.height}, kDesktop);
    return s.screen;
}

// Call it without the lock, since Win16GetScreen takes it. Failure is only reported on stderr; the
// caller is not told.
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
    // The handle is stored unchecked; screenLocked tests it at the next use. Windows that already
    // exist keep the display they were given.
    s.screen = display;
}

uint16_t Win16GetScreen(void) {
    State& s = state();
    Hold hold(s.lock);
    return screenLocked(s);
}

}  // extern "C"
