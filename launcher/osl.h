// The launcher: a hidden main window that owns the splash panel and
// receives the timer that starts the viewer and ends the program.
#pragma once

#include <win16/user.h>

namespace osl {

constexpr uint16_t kTimerId = 1234;
constexpr uint16_t kFirstPeriodMs = 100;
constexpr uint16_t kLaterPeriodMs = 3000;
constexpr int16_t kNoClass = 255;

// The program proper: from the task's start to the quit message's value.
int16_t WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int16_t showCommand);

LRESULT WindowProc(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam);
BOOL16 AboutProc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam);

// The start-up code: loads the module, starts the task, runs WinMain and
// ends the task. Returns the exit code.
int run();

}  // namespace osl
