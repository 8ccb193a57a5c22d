/*
 * Runs the launcher as a Win16 task: run() loads the module and starts the task, and WinMain makes
 * the main window and pumps its messages. The window's first restored WM_SIZE opens the modal
 * panel and starts a timer. The first tick starts the viewer and the second ends the message loop,
 * about 3.1 seconds (100 + 3000 ms) after the panel opened. The steps share the thread's own
 * instance data, which WinMain must reset before it creates the window.
 */
#include "osl.h"

#include <cstdio>

#include "resources.h"

namespace osl {
namespace {

// What each instance keeps in its own data: every task runs on a thread of
// its own, so thread-local storage is the instance's data segment.
struct Instance {
    HINSTANCE instance = 0;
    uint16_t viewerStarted = 0;  // 0, then 0xFFFF once the viewer was started
    bool panelOpened = false;
};
thread_local Instance self;

// Also the name of the icon resource, which WinMain loads with it.
constexpr char kClassName[] = "OSTREL";

// The timer is set before DialogBox, which returns only when the panel has closed; the ticks reach
// WindowProc meanwhile. The procedure instance must outlive the dialog, so it is freed last.
void openPanel(HWND wnd) {
    const FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(AboutProc), self.instance);
    ShowWindow(wnd, SW_HIDE);
    SetTimer(wnd, kTimerId, kFirstPeriodMs, nullptr);
    DialogBox(self.instance, "AboutBox", wnd, reinterpret_cast<DLGPROC>(proc));
    FreeProcInstance(proc);
}

void tick(HWND wnd) {
    if (self.viewerStarted == 0) {
        KillTimer(wnd, kTimerId);
        const uint16_t started = WinExec("ostrel.exe", SW_SHOWNORMAL);
        if (started < 32) std::fprintf(stderr, "osl: cannot start ostrel.exe (error %u)\n", started);
        SetTimer(wnd, kTimerId, kLaterPeriodMs, nullptr);
        // Set even when WinExec failed, so the panel still stays its 3 seconds and the next tick
        // ends the program.
        self.viewerStarted = 0xFFFF;
    }
    PostQuitMessage(0);
}

}  // namespace

LRESULT WindowProc(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            if (wParam != SIZE_RESTORED) break;
            // The panel opens once: a later restore finds it shown already.
            if (!self.panelOpened) {
                // Set before the call, because messages are handled while the panel is open and
                // another WM_SIZE would open a second one.
                self.panelOpened = true;
                openPanel(wnd);
            }
            return 0;
        case WM_TIMER: tick(wnd); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProc(wnd, message, wParam, lParam);
}

BOOL16 AboutProc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG: return 1;
        case WM_COMMAND:
            // The panel has only static controls, so these ids come from keys such as Enter and
            // Esc.
            if (wParam == IDOK || wParam == IDCANCEL) {
                EndDialog(dialog, 1);
                return 1;
            }
            return 0;
        default: return 0;
    }
}

int16_t WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int16_t showCommand) {
    (void)commandLine;
    (void)showCommand;  // the window is shown normally whatever the caller asks
    self = Instance{};
    self.instance = instance;
    const int16_t x = static_cast<int16_t>(static_cast<uint16_t>(GetSystemMetrics(SM_CXFULLSCREEN)) / 4);
    const int16_t y = static_cast<int16_t>(static_cast<uint16_t>(GetSystemMetrics(SM_CYSCREEN)) / 4);

    // Instances share the window class, so only the first registers it.
    if (previousInstance == 0) {
        WNDCLASS wc{};
        wc.style = 0;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIcon(instance, kClassName);
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = kClassName;
        if (RegisterClass(&wc) == 0) return kNoClass;
    }

    const HWND wnd = CreateWindow(kClassName, "OSTREL", WS_DISABLED | WS_OVERLAPPED, x, y, 451, 1, 0, 0, instance,
                                  nullptr);
    if (wnd == 0) {
        // Without its window no timer could ever end the program.
        std::fprintf(stderr, "osl: cannot create the main window\n");
        return kNoClass;
    }
    ShowWindow(wnd, SW_SHOWNORMAL);

    MSG msg{};
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The tick that posts the quit message leaves its timer running.
    KillTimer(wnd, kTimerId);
    return static_cast<int16_t>(msg.wParam);
}

int run() {
    Win16LoadModule(&module());
    Win16TaskStart start{};
    if (!InitTask(&start)) {
        std::fprintf(stderr, "osl: cannot start the task\n");
        return kNoClass;
    }
    const int16_t code = WinMain(start.instance, start.previousInstance, start.commandLine, start.showCommand);
    Win16EndTask();
    return code & 0xFF;
}

}  // namespace osl
