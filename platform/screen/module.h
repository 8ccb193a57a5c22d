// The screen module's face towards libwin16.so: libwin16_screen.so exports
// win16ScreenModule(), which hands out this table. Only the stand-in's loader
// (screen_loader.cpp) calls it; every call may block until the module's own
// thread has done the work.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win16/screen.h>

namespace win16::screen {

constexpr uint32_t kModuleVersion = 3;

struct Module {
    uint32_t version;  // kModuleVersion
    // Connects to the desktop; false with a one-line reason in `problem`.
    // `closed` is called on the module's thread once the user has closed
    // the window.
    bool (*connect)(const char* title, void (*closed)(), char* problem, size_t problemSize);
    // Follows the display from now on, the window sized to it. Without
    // `wait` the work is only handed to the module's thread (true then says
    // only that), for callers that hold locks the module's thread may need.
    bool (*show)(uint16_t display, bool wait);
    // Brings the window up to date and waits until the desktop has drawn it.
    void (*flush)();
    // Takes the display's last picture and stops following it; the window
    // keeps showing that picture.
    void (*release)(uint16_t display);
    // As Win16WaitScreenKey.
    int (*waitKey)(int32_t timeoutMs);
    // True once the user has closed the window.
    bool (*closed)();
    // Closes the window and the connection.
    void (*disconnect)();
    // As Win16NextScreenEvent, Win16SetScreenTitle, Win16ResizableScreen
    // and Win16ScreenDesktopSize.
    int (*nextEvent)(int32_t timeoutMs, WIN16_SCREEN_EVENT* out);
    void (*setTitle)(const char* title);
    void (*setResizable)(bool on);
    bool (*desktopSize)(int32_t* width, int32_t* height);
};

}  // namespace win16::screen

extern "C" {
using Win16ScreenModuleEntry = const win16::screen::Module* (*)();
}
