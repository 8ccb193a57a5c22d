// The state of USER shared by its modules: windows, classes, queues,
// timers, focus, the screen and the clock, under one lock.
//
// Window procedures are never called with the lock held: they call back
// into USER. Code that calls one looks the window up again afterwards, as
// the procedure may have destroyed it.
#pragma once

#include <win16/user.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/colours.h"
#include "gdi/objects.h"

namespace win16::user {

using gdi::Rect;

struct WindowClass {
    std::string name;
    std::string module;  // key of the registering module; empty for the system's
    uint16_t atom = 0;
    uint16_t style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
};

struct Window {
    HWND handle = 0;
    HTASK task = 0;
    HINSTANCE instance = 0;
    uint16_t atom = 0;
    WNDPROC proc = nullptr;
    HBRUSH background = 0;
    uint32_t style = 0;
    HWND parent = 0;  // child windows
    HWND owner = 0;   // pop-ups and overlapped windows
    uint16_t id = 0;
    std::string text;
    Rect rect;    // the window, screen coordinates
    Rect client;  // its client area, screen coordinates
    uint16_t display = 0;
    uint64_t order = 0;    // stacking: higher is nearer the top
    uint64_t created = 0;  // creation sequence: parents before children
    bool visible = false;
    bool sizeSent = false;
    bool destroying = false;
    bool needsPaint = false;
    bool needsErase = false;
    bool needsFrame = false;
    // dialogs
    bool dialog = false;
    DLGPROC dialogProc = nullptr;
    bool ended = false;
    int16_t result = 0;
    // static icon controls
    HICON icon = 0;
};

struct Queue {
    std::deque<MSG> posted;
    bool quit = false;
    int16_t quitCode = 0;
    bool idle = false;  // waiting with nothing to do
};

struct Timer {
    HWND wnd = 0;
    uint16_t id = 0;
    HTASK task = 0;
    uint32_t period = 0;
    uint32_t due = 0;
};

// Frame sizes, as GetSystemMetrics reports them.
constexpr int32_t kBorder = 1;
constexpr int32_t kDialogFrame = 4;
constexpr int32_t kFrame = 4;
constexpr int32_t kCaption = 20;  // the caption bar and the line below it

// The desktop's colour, where no window is.
constexpr gdi::Rgb kDesktop{0, 128, 128};

constexpr size_t kQueueSize = 8;
constexpr size_t kMaxTimers = 32;
constexpr size_t kMaxClasses = 128;

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::map<HWND, Window> windows;
    std::vector<WindowClass> classes;
    uint16_t nextAtom = 0xC000;
    std::map<HTASK, Queue> queues;
    std::vector<Timer> timers;
    HWND focus = 0;
    HWND active = 0;
    uint64_t nextOrder = 1;
    uint16_t screen = 0;
    Win16IdleHook hook = nullptr;
    void* hookContext = nullptr;
    bool keyDown[256] = {};  // keys as the messages taken so far leave them
    bool testClock = false;
    uint32_t testNow = 0;
};

State& state();
using Hold = std::unique_lock<std::mutex>;

// With the lock held:
Window* windowOf(State& s, HWND wnd);
Queue* queueOf(State& s, HTASK task);  // made on first use for a live task
uint32_t now(const State& s);
// Something happened that a waiting loop may want: no task is idle any more
// until it has looked again.
void wake(State& s);
// The window and every window it is a parent of (and, with owned, an owner
// of), in creation order.
std::vector<HWND> familyOf(State& s, HWND wnd, bool owned = true);
bool shownOnScreen(State& s, HWND wnd);  // it and all its parents visible
uint16_t screenLocked(State& s);
// How far the client area lies inside the window rectangle on each side.
Rect frameInsets(uint32_t style);
// x * numerator / denominator, rounded to nearest (dialog units to pixels).
int32_t mulDiv(int32_t x, int32_t numerator, int32_t denominator);
HWND topLevelOf(State& s, HWND wnd);

// Creates a window; dialogProc makes it a dialog whose procedure is known
// before its first message.
HWND createWindow(const char* className, const char* title, uint32_t style, int32_t x, int32_t y, int32_t width,
                  int32_t height, HWND parent, uint16_t id, HINSTANCE instance, bool dialog, DLGPROC dialogProc);
// The class of that name for the instance's module, else the system's.
WindowClass* findClass(State& s, const char* name, HINSTANCE instance);
void forgetClasses(State& s, const std::string& module);
// Timers and posted messages of a window that is going away.
void forgetWindow(State& s, HWND wnd);

// Without the lock: calls the window's procedure (0 for an unknown window).
LRESULT callProcedure(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam);

// Painting (painting.cpp), with the lock held.
void markForPaint(State& s, HWND wnd, bool erase);
void uncover(State& s, const Rect& area, HWND except);  // desktop and windows below repaint
void syncAreas(State& s, HWND wnd);                     // the GDI areas of it and its children

// The system classes' procedures.
LRESULT staticProc(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam);
extern const char kDialogClass[];
extern const char kStaticClass[];

bool iconSize(HICON icon, int32_t& width, int32_t& height);

// Dialog base units of the system font.
int32_t baseUnitX();
int32_t baseUnitY();

// Writes the screen to WIN16_SNAPSHOT, when set.
void snapshotScreen();

}  // namespace win16::user
