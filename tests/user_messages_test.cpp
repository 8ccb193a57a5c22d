// Message queues, input, timers and the idle seam of the stand-in's USER.
#include <gtest/gtest.h>
#include <win16/win16.h>

#include <thread>

#include "support/user_task.h"

namespace {

using Queue = testsupport::UserTask;

// On a thread of its own: a task of the module with a class of the name;
// returns its instance, 0 when the class could not be registered.
HINSTANCE startTaskWithClass(const Win16Module& module, const char* className) {
    // The module must be loaded before InitTask starts a task in it, and the class needs the
    // instance InitTask fills in. A result of 0 leaves the task running, so the caller still ends
    // it with Win16EndTask.
    Win16LoadModule(&module);
    Win16TaskStart s{};
    InitTask(&s);
    WNDCLASS c{};
    c.lpfnWndProc = DefWindowProc;
    c.hInstance = s.instance;
    c.lpszClassName = className;
    return RegisterClass(&c) != 0 ? s.instance : 0;
}

std::vector<uint16_t> drain() {
    std::vector<uint16_t> got;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        got.push_back(m.message);
        // Dispatching is what lets a window validate itself: a WM_PAINT that is only taken comes
        // back each time and the loop would not end. WM_QUIT belongs to no window.
        if (m.message != WM_QUIT) DispatchMessage(&m);
    }
    return got;
}

TEST_F(Queue, TakesPostedThenQuitThenInputThenPaintThenTimers) {
    const HWND w = recordingWindow();
    ShowWindow(w, SW_SHOWNORMAL);
    ASSERT_EQ(GetFocus(), w);
    // The sources are raised nearly in reverse, paint (from the show), timer, keys, quit and
    // posted message, so the order that comes out is by rank and not by arrival.
    SetTimer(w, 7, 10, nullptr);
    Win16AdvanceClock(10);
    Win16PressKey('A');
    Win16ReleaseKey('A');
    PostQuitMessage(3);
    PostMessage(w, WM_USER, 1, 2);

    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER);  // left in place
    EXPECT_EQ(drain(), (std::vector<uint16_t>{WM_USER, WM_QUIT, WM_KEYDOWN, WM_KEYUP, WM_PAINT, WM_TIMER}));
    EXPECT_TRUE(drain().empty());
}

TEST_F(Queue, QuitCarriesItsCodeAndGetMessageAnswersZero) {
    PostQuitMessage(-2);
    MSG m;
    EXPECT_EQ(GetMessage(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(static_cast<int16_t>(m.wParam), -2);
}

TEST_F(Queue, HoldsEightPostedMessages) {
    const HWND w = recordingWindow();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(PostMessage(w, WM_USER, static_cast<WPARAM>(i), 0)) << i;
    EXPECT_FALSE(PostMessage(w, WM_USER, 8, 0));
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0));
    MSG m;
    // wParam 0 to 7 in order shows first in, first out, and that the refused ninth message pushed
    // nothing out.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.wParam, i);
    }
}

TEST_F(Queue, TimersFallDueOnTheClockTickOncePerLookAndRestartWhenSetAgain) {
    const HWND w = recordingWindow();
    EXPECT_EQ(SetTimer(w, 5, 100, nullptr), 5);
    MSG m;
    Win16AdvanceClock(99);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    Win16AdvanceClock(1);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.wParam, 5);
    // Ten periods late still gives one tick, and the next is a period on.
    Win16AdvanceClock(1000);
    // Time 1100: the ticks missed since 100 fold into one and the next falls at 1200, so 1199 is
    // still silent.
    EXPECT_EQ(drain(), std::vector<uint16_t>{WM_TIMER});
    Win16AdvanceClock(99);
    EXPECT_TRUE(drain().empty());
    // Set again: the new period counts from now.
    EXPECT_EQ(SetTimer(w, 5, 3000, nullptr), 5);
    // Set at 1199, the timer falls due at 4199. The old period would have ticked at 1200.
    Win16AdvanceClock(2999);
    EXPECT_TRUE(drain().empty());
    Win16AdvanceClock(1);
    EXPECT_EQ(drain(), std::vector<uint16_t>{WM_TIMER});
    EXPECT_TRUE(KillTimer(w, 5));
    EXPECT_FALSE(KillTimer(w, 5));
    Win16AdvanceClock(10000);
    EXPECT_TRUE(drain().empty());
}

TEST_F(Queue, TimersAreFewAndBelongToLiveWindows) {
    const HWND w = recordingWindow();
    EXPECT_EQ(SetTimer(0x7777, 1, 10, nullptr), 0);
    for (uint16_t id = 1; id <= 32; ++id) EXPECT_EQ(SetTimer(w, id, 10, nullptr), id);
    EXPECT_EQ(SetTimer(w, 33, 10, nullptr), 0);   // the system has 32
    EXPECT_EQ(SetTimer(w, 32, 20, nullptr), 32);  // an existing one may be set again
    DestroyWindow(w);                             // its timers go with it
    const HWND v = recordingWindow();
    // With the table full, this works only because destroying w freed its 32 entries.
    EXPECT_EQ(SetTimer(v, 33, 10, nullptr), 33);
}

TEST_F(Queue, KeysGoToTheFocusWindowAndTranslateIntoCharacters) {
    const HWND w = recordingWindow();
    ShowWindow(w, SW_SHOWNORMAL);
    // The show and paint messages go first, so that only key messages are left for the cases.
    drain();
    struct Case {
        std::vector<uint8_t> keys;  // pressed and released in turn; VK_SHIFT held
        int ch;
    };
    const Case cases[] = {{{'A'}, 'a'}, {{VK_SHIFT, 'A'}, 'A'}, {{'7'}, '7'}, {{VK_RETURN}, '\r'}, {{VK_ESCAPE}, 0x1B}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        for (uint8_t k : c.keys) Win16PressKey(k);
        // All keys are up again before the first message is read. Shift with 'A' still has to give
        // a capital, so TranslateMessage must go by the shift state as of each message taken and
        // not by the keys held now.
        for (uint8_t k : c.keys) Win16ReleaseKey(k);
        int character = -1;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(m.hwnd, w);
            // TranslateMessage posts WM_CHAR to the same queue, so a later round of this loop
            // picks it up.
            TranslateMessage(&m);
            if (m.message == WM_CHAR) character = m.wParam;
        }
        EXPECT_EQ(character, c.ch);
        EXPECT_FALSE(GetInputState());  // all taken
    }
}

TEST_F(Queue, KeysWithNoWindowToTakeThemAreDropped) {
    Win16PressKey(VK_ESCAPE);
    EXPECT_TRUE(drain().empty());
    const HWND w = recordingWindow();
    ShowWindow(w, SW_SHOWNORMAL);
    drain();
    EXPECT_TRUE(drain().empty());  // the old press does not reach the new window
}

TEST_F(Queue, FirstShowSendsSizeAndPlaceOnce) {
    const HWND w = recordingWindow(WS_POPUP | WS_BORDER, 10, 20, 100, 50);
    heard().clear();
    ShowWindow(w, SW_SHOWNORMAL);
    ShowWindow(w, SW_HIDE);
    ShowWindow(w, SW_SHOWNORMAL);
    std::vector<MSG> sizes;
    for (const MSG& m : heard())
        if (m.message == WM_SIZE || m.message == WM_MOVE) sizes.push_back(m);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].message, WM_SIZE);
    EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(sizes[0].lParam, MAKELONG(98, 48));  // inside the one-pixel border
    EXPECT_EQ(sizes[1].message, WM_MOVE);
    // WM_MOVE carries the corner of the client area: (10, 20) plus the one-pixel border.
    EXPECT_EQ(sizes[1].lParam, MAKELONG(11, 21));
}

TEST_F(Queue, HiddenWindowsDrawNothingAndGiveTheirPlaceBackToTheDesktop) {
    const std::vector<uint8_t> desktop = screenPixels();
    const HWND w = recordingWindow(WS_POPUP, 100, 100, 40, 30);
    // The same context is kept from hidden to shown: the first fill must leave the screen alone,
    // and the second, made after the show, must reach it.
    HDC dc = GetDC(w);
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(screenPixels(), desktop);  // not shown yet
    ShowWindow(w, SW_SHOWNORMAL);
    FillRect(dc, &all, GetStockObject(BLACK_BRUSH));
    std::vector<uint8_t> shown = screenPixels();
    const size_t inside = 3u * (110u * 640u + 110u);
    EXPECT_EQ(shown[inside] + shown[inside + 1] + shown[inside + 2], 0);
    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(screenPixels(), desktop);
    ReleaseDC(w, dc);
}

TEST_F(Queue, ClassesBelongToTheirModule) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = start_.instance;
    wc.lpszClassName = "Shared";
    EXPECT_NE(RegisterClass(&wc), 0);
    wc.lpszClassName = "SHARED";
    EXPECT_EQ(RegisterClass(&wc), 0);  // once per module, whatever the case
    // Each row has one thing wrong: an empty name, no procedure, an instance of no module, a null
    // name.
    const struct {
        const char* name;
        WNDPROC proc;
        HINSTANCE instance;
    } refused[] = {{"", DefWindowProc, start_.instance},
                   {"NoProc", nullptr, start_.instance},
                   {"NoModule", DefWindowProc, 0x7770},
                   {nullptr, DefWindowProc, start_.instance}};
    for (const auto& r : refused) {
        WNDCLASS bad{};
        bad.lpfnWndProc = r.proc;
        bad.hInstance = r.instance;
        bad.lpszClassName = r.name;
        EXPECT_EQ(RegisterClass(&bad), 0) << (r.name ? r.name : "(null)");
    }
    EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, start_.instance, nullptr), 0);

    // Another module's task may have a class of the same name.
    HINSTANCE other = 0;
    // A task belongs to its thread, so the second module needs another one. Its module record
    // lives on that thread's stack, so the task ends before the lambda returns.
    std::thread t([&] {
        const Win16Module m{"OTHER", nullptr, 0};
        other = startTaskWithClass(m, "Shared");
        Win16EndTask();
    });
    t.join();
    EXPECT_NE(other, 0);
    // The last instance's end takes its module's classes away.
    Win16EndTask();
    ASSERT_TRUE(InitTask(&start_));
    // InitTask filled the start record anew, so the instance is read again. The name is still
    // "SHARED", refused earlier, so success here shows that the old class is gone.
    wc.hInstance = start_.instance;
    EXPECT_NE(RegisterClass(&wc), 0);
}

TEST_F(Queue, SystemMetricsFollowTheScreen) {
    const uint16_t display = Win16CreateDisplay(24, 800, 600);
    Win16SetScreen(display);
    // The full-screen height is the screen less the caption, 600 - 20 = 580, and an unknown index
    // answers 0.
    const struct {
        int16_t index, value;
    } cases[] = {{SM_CXSCREEN, 800},     {SM_CYSCREEN, 600}, {SM_CXFULLSCREEN, 800},
                 {SM_CYFULLSCREEN, 580}, {SM_CYCAPTION, 20}, {SM_CXBORDER, 1},
                 {SM_CXDLGFRAME, 4},     {SM_CXICON, 32},    {999, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    Win16SetScreen(0);
    Win16DestroyDisplay(display);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
}

TEST_F(Queue, IdleHookHearsTheTimeToTheNextTimer) {
    const HWND w = recordingWindow();
    std::vector<int32_t> untils;
    // Call 0 has no timer to wait for and hears -1, then sets one of 250 ms. Call 1 hears 250 and
    // moves the clock by 100, so call 2 hears 150 and ends the loop with a quit.
    onIdle([&](int n, int32_t until) {
        untils.push_back(until);
        if (n == 0)
            SetTimer(w, 1, 250, nullptr);
        else if (n == 1)
            Win16AdvanceClock(100);
        else if (n == 2)
            PostQuitMessage(0);
    });
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(untils, (std::vector<int32_t>{-1, 250, 150}));
}

TEST_F(Queue, AThreadThatIsNoTaskGetsQuitAtOnce) {
    BOOL16 got = 1;
    MSG m{};
    std::thread([&] { got = GetMessage(&m, 0, 0, 0); }).join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(Queue, KeysAndQuitFromAnotherThreadWakeAWaitingLoop) {
    // The task waits in GetMessage on its own thread, without a hook; this
    // thread plays an outside event source.
    std::vector<uint16_t> got;
    int16_t code = 0;
    std::thread task([&] {
        const Win16Module m{"WAITER", nullptr, 0};
        const HINSTANCE instance = startTaskWithClass(m, "Waiter");
        ShowWindow(CreateWindow("Waiter", "", WS_POPUP, 0, 0, 10, 10, 0, 0, instance, nullptr), SW_SHOWNORMAL);
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            if (msg.message != WM_PAINT) got.push_back(msg.message);
            DispatchMessage(&msg);
        }
        code = static_cast<int16_t>(msg.wParam);
        Win16EndTask();
    });
    // The key goes to the focus window, so the task must have shown its window and be waiting
    // first.
    ASSERT_TRUE(Win16WaitForIdle(1, 60000));
    Win16PressKey(VK_SPACE);
    // A quit is taken ahead of keys, so the key must be out of the queue before the quit is
    // posted, or GetMessage would end the loop without it.
    ASSERT_TRUE(Win16WaitForIdle(1, 60000));
    Win16PostQuit(0, 42);
    // The task's thread writes got and code without a lock, so they are read only after the join.
    task.join();
    EXPECT_EQ(got, std::vector<uint16_t>{WM_KEYDOWN});
    EXPECT_EQ(code, 42);
}

TEST_F(Queue, RealClockTimersWakeTheLoop) {
    // With the test clock off, time runs by itself and GetMessage really has to wait the 5 ms. The
    // window is never shown, so no paint comes before the timer.
    Win16UseTestClock(0);
    const HWND w = recordingWindow();
    SetTimer(w, 9, 5, nullptr);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 9);
}

}  // namespace
