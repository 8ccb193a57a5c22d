// The launcher run against the stand-in with the test clock: the loops'
// idle moments drive it (advance the clock, press keys, look at windows).
#include <gtest/gtest.h>
#include <png.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "osl.h"
#include "resources.h"
#include "support/fake_programs.h"
#include "support/user_task.h"

namespace {

using testsupport::ScratchFolder;
using testsupport::StartLog;

// Channels are int rather than uint8_t, so operator<< prints them as numbers, not characters, and
// the pixel tests can build colours from plain integers.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// Dialog units to pixels, rounded, from the system font's base units.
int16_t unitsX(int v) { return static_cast<int16_t>((v * LOWORD(GetDialogBaseUnits()) + 2) / 4); }
// Adding half the divisor before dividing rounds to the nearest pixel. With a base height of 16,
// 11 units give (176 + 4) / 8 = 22; with 13 they give (143 + 4) / 8 = 18, where plain division
// would give 17.
int16_t unitsY(int v) { return static_cast<int16_t>((v * HIWORD(GetDialogBaseUnits()) + 4) / 8); }

// "#32770" is the class Windows gives to dialog boxes. FindWindow returns 0 when nothing matches,
// so the tests read panel() == 0 as "the panel is closed".
HWND panel() { return FindWindow("#32770", "About "); }
HWND mainWindow() { return FindWindow("OSTREL", "OSTREL"); }

// Top-level windows of the class. LPARAM is 32 bits, too small for a host
// pointer, so the count goes through the thread's own variables.
int countOf(const char* className) {
    // The callback has to be a lambda without captures to convert to a plain function pointer. It
    // can still name these two because they have static storage. Both are set again before each
    // enumeration, so nothing carries over from an earlier call.
    thread_local const char* wanted = nullptr;
    thread_local int found = 0;
    wanted = className;
    found = 0;
    EnumWindows(
        [](HWND w, LPARAM) -> BOOL16 {
            char name[32];
            GetClassName(w, name, sizeof name);
            // This comparison is exact, although window classes match without regard to case, so
            // callers must spell the name as it was registered.
            if (std::string(name) == wanted) ++found;
            return 1;
        },
        0);
    return found;
}

// Reads the display through a temporary window laid over all of it, destroyed once the pixels are
// copied. The buffer holds 640 x 480 x 3 = 921600 bytes, so this fits only the default screen
// size.
std::vector<uint8_t> screenPixels(uint16_t display) {
    std::vector<uint8_t> rgb(640u * 480u * 3u);
    const HWND all = Win16CreateWindow(display, 0, 0, 640, 480);
    Win16SnapshotWindow(all, rgb.data(), static_cast<uint32_t>(rgb.size()));
    Win16DestroyWindow(all);
    return rgb;
}

// Fixture that runs the launcher in this process against a test clock, with PATH cut down to a
// scratch folder holding a fake viewer. Time moves only when a step advances it, so timer periods
// can be checked exactly.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        // The default screen: 640 x 480 in 256 colours, the desktop painted.
        unsetenv("WIN16_DISPLAY");
        Win16SetScreen(0);
        display_ = Win16GetScreen();
        Win16UseTestClock(1);
        Win16ResetKeyboard();
        // Each start of this script is recorded in log_, so log_.lines() holds one "ostrel" per
        // start and is empty if the viewer was not started.
        folder_.write("ostrel", log_.script("ostrel"), true);
        // The fake viewer is found on the path; no viewer lies beside this
        // test program.
        const char* path = std::getenv("PATH");
        // The value is copied because the setenv below may invalidate the pointer that getenv
        // returned. A missing PATH is kept as an empty string.
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", folder_.path().c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        Win16SetIdleHook(nullptr, nullptr);
        Win16UseTestClock(0);
        Win16SetScreen(0);
        Win16DestroyDisplay(display_);
    }

    // Runs osl; every time its loops have nothing to do, step(n) runs with
    // n the number of such moments before it, and until the time to the
    // next timer.
    int run(std::function<void(int n, int32_t until)> step) {
        // The tests that call run more than once count on n beginning at 0 again each time.
        steps_.install(std::move(step));
        const int code = osl::run();
        // The step usually captures the test's local variables by reference, so the hook must not
        // outlive the run.
        Win16SetIdleHook(nullptr, nullptr);
        return code;
    }
    int calls() const { return steps_.calls(); }
    // The default step: on to the next timer.
    static void nextTimer(int, int32_t until) { Win16AdvanceClock(static_cast<uint32_t>(std::max(until, 0))); }

    uint16_t display_ = 0;
    std::string savedPath_;
    ScratchFolder folder_;
    StartLog log_;
    testsupport::IdleSteps steps_;
};

TEST_F(Launcher, HiddenMainWindowOwnsThePanelWhereTheTemplatePutsIt) {
    const int code = run([&](int n, int32_t until) {
        if (n == 0) {
            EXPECT_EQ(until, 100);  // the first timer period
            const HWND main = mainWindow();
            RECT r;
            GetWindowRect(main, &r);
            // The main window's corner is a quarter of the way across and down the screen: 640 / 4
            // = 160 and 480 / 4 = 120.
            EXPECT_EQ(r.left, 160);
            EXPECT_EQ(r.top, 120);
            EXPECT_EQ(r.right - r.left, 451);
            EXPECT_EQ(r.bottom - r.top, 1);
            EXPECT_TRUE(GetWindowStyle(main) & WS_DISABLED);
            EXPECT_FALSE(IsWindowVisible(main));

            const HWND dlg = panel();
            // ASSERT_NE leaves only this step, without advancing the clock. The next idle moment,
            // with n = 1, skips the checks and moves on to the timer, so a failure does not hang
            // the loop.
            ASSERT_NE(dlg, 0);
            EXPECT_TRUE(IsWindowVisible(dlg));
            EXPECT_EQ(GetParent(dlg), main);
            // The whole style word is compared, so an extra bit fails as surely as a missing one.
            EXPECT_EQ(GetWindowStyle(dlg), 0x80480000u | WS_VISIBLE);
            // Mapping (0, 0) gives each client area's origin on the screen. The panel's offset is
            // measured between these origins, which keeps frame and caption sizes out of the sum.
            POINT owner{0, 0}, client{0, 0};
            ClientToScreen(main, &owner);
            ClientToScreen(dlg, &client);
            EXPECT_EQ(client.x, owner.x + unitsX(1));
            EXPECT_EQ(client.y, owner.y + unitsY(2));
            GetClientRect(dlg, &r);
            EXPECT_EQ(r.right, unitsX(177));
            EXPECT_EQ(r.bottom, unitsY(59));

            // x and y are in dialog units, while width and height are already pixels, because the
            // icon's 32 x 32 does not scale with the font.
            struct Control {
                uint16_t id;
                int x, y;
                int16_t width, height;
                uint32_t style;
                std::string text;
            };
            const uint32_t text = WS_CHILD | WS_VISIBLE | SS_CENTER;
            const Control controls[] = {
                {103, 34, 14, unitsX(128), unitsY(11), text, "Ostrel v1.1  Image Viewer/Utility"},
                {104, 31, 26, unitsX(132), unitsY(8), text, osl::kNotice1},
                {105, 58, 37, unitsX(79), unitsY(8), text, osl::kNotice2},
                // an icon control takes the icon's size
                {106, 6, 8, 32, 32, WS_CHILD | WS_VISIBLE | SS_ICON, "ostrel"},
            };
            for (const Control& c : controls) {
                SCOPED_TRACE(c.id);
                const HWND item = GetDlgItem(dlg, static_cast<int16_t>(c.id));
                ASSERT_NE(item, 0);
                GetWindowRect(item, &r);
                EXPECT_EQ(r.left - client.x, unitsX(c.x));
                EXPECT_EQ(r.top - client.y, unitsY(c.y));
                EXPECT_EQ(r.right - r.left, c.width);
                EXPECT_EQ(r.bottom - r.top, c.height);
                EXPECT_EQ(GetWindowStyle(item), c.style);
                char said[64];
                GetWindowText(item, said, sizeof said);
                EXPECT_EQ(said, c.text);
                EXPECT_TRUE(IsWindowVisible(item));
            }
        }
        nextTimer(n, until);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(calls(), 1);  // the first tick ended it
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"ostrel"});
}

TEST_F(Launcher, EnterOrEscapeClosesThePanelAtOnceAndTheViewerStillStartsAtTheFirstTick) {
    for (uint8_t key : {VK_RETURN, VK_ESCAPE}) {
        SCOPED_TRACE(static_cast<int>(key));
        // A log and script of its own for each key: with the fixture's shared log the second round
        // would also see the first round's start.
        StartLog log;
        folder_.write("ostrel", log.script("ostrel"), true);
        bool closedBeforeTick = false;
        const int code = run([&](int n, int32_t until) {
            if (n == 0) {
                ASSERT_NE(panel(), 0);
                Win16PressKey(key);
                Win16ReleaseKey(key);
                // Returning without advancing the clock lets the loop handle the key at time 0.
                // The next step can then tell a panel closed by the key from one closed by the
                // tick.
                return;
            }
            if (n == 1) {
                // A full 100 ms still to go shows that no time has passed since the start.
                closedBeforeTick = panel() == 0 && until == 100;
                EXPECT_NE(mainWindow(), 0);
            }
            nextTimer(n, until);
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(closedBeforeTick);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"ostrel"});
    }
}

TEST_F(Launcher, StartsTheViewerOnceHoweverLongThePanelStays) {
    // The quit message is taken away four times, as a modal loop that used
    // it up would: the panel stays and the 3000 ms timer keeps ticking.
    int eaten = 0;
    std::vector<int32_t> periods;
    const int code = run([&](int, int32_t until) {
        periods.push_back(until);
        Win16AdvanceClock(static_cast<uint32_t>(std::max(until, 0)));
        // Once four quits are taken, the fifth idle moment only advances the clock and leaves the
        // queue alone, so the loop gets its WM_QUIT. That makes five periods: 100, then 3000 four
        // times.
        if (eaten == 4) return;
        EXPECT_TRUE(IsWindowVisible(panel()));
        MSG m;
        // Draining the queue here also dispatches the timer message, so a quit posted in answer to
        // it is caught within the same idle moment.
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT)
                ++eaten;
            else if (!IsDialogMessage(panel(), &m))
                DispatchMessage(&m);
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(eaten, 4);
    EXPECT_EQ(periods, (std::vector<int32_t>{100, 3000, 3000, 3000, 3000}));
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"ostrel"});
}

TEST_F(Launcher, ALateFirstTickStartsTheViewerOnce) {
    // One jump of 3600000 ms spans 36000 of the 100 ms periods. The single idle moment and single
    // start expected below mean that missed ticks are not made up one by one.
    const int code = run([&](int, int32_t) { Win16AdvanceClock(3600u * 1000u); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"ostrel"});
}

TEST_F(Launcher, ASecondRestoreOpensNoSecondPanel) {
    const int code = run([&](int n, int32_t until) {
        EXPECT_EQ(countOf("#32770"), 1);
        if (n == 0) {
            // SendMessage returns only after the window procedure has handled the message, so a
            // second panel would already show in the count below.
            EXPECT_EQ(SendMessage(mainWindow(), WM_SIZE, SIZE_RESTORED, MAKELONG(449, 0)), 0);
            ShowWindow(mainWindow(), SW_SHOWNORMAL);
            EXPECT_EQ(countOf("#32770"), 1);
        }
        nextTimer(n, until);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"ostrel"});
}

TEST_F(Launcher, FailedClassRegistrationEndsWith255AndShowsNothing) {
    // The task is set up by hand so that the class name can be taken before WinMain tries to
    // register it.
    Win16LoadModule(&osl::module());
    Win16TaskStart start{};
    ASSERT_TRUE(InitTask(&start));
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = start.instance;
    wc.lpszClassName = "Ostrel";  // class names match without regard to case
    ASSERT_NE(RegisterClass(&wc), 0);
    const std::vector<uint8_t> before = screenPixels(display_);

    EXPECT_EQ(osl::WinMain(start.instance, 0, "", SW_SHOWNORMAL), 255);
    // Neither count can be negative, so a sum of 0 means that both are 0.
    EXPECT_EQ(countOf("OSTREL") + countOf("#32770"), 0);
    EXPECT_EQ(screenPixels(display_), before);
    Win16EndTask();
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(Launcher, AViewerThatFailsToStartChangesNothingAndIsLogged) {
    // The file is found and executable but is neither a binary nor a script with a "#!" line,
    // hence error 11 below rather than the 2 reported for a missing viewer.
    folder_.write("ostrel", "not a program\n", true);
    bool panelShown = false;
    testing::internal::CaptureStderr();
    const int code = run([&](int n, int32_t until) {
        panelShown = panelShown || IsWindowVisible(panel());
        nextTimer(n, until);
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(calls(), 1);
    EXPECT_NE(errors.find("osl: cannot start ostrel.exe (error 11)"), std::string::npos) << errors;
}

TEST_F(Launcher, KillsItsTimerBeforeItEnds) {
    Win16LoadModule(&osl::module());
    Win16TaskStart start{};
    ASSERT_TRUE(InitTask(&start));
    HWND main = 0;
    steps_.install([&](int n, int32_t until) {
        main = mainWindow();
        nextTimer(n, until);
    });
    EXPECT_EQ(osl::WinMain(start.instance, start.previousInstance, "", SW_SHOWNORMAL), 0);
    // The window must still exist here: KillTimer would also return 0 for a destroyed one, and the
    // next check would prove nothing.
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(KillTimer(main, osl::kTimerId), 0);  // none was left running
    Win16EndTask();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"ostrel"});
}

TEST_F(Launcher, ASecondInstanceUsesTheClassOfTheFirst) {
    // Two copies run side by side, each a task on a thread of its own, with
    // no idle hook: they wait for the test clock.
    int codes[2] = {-1, -1};
    std::thread first([&] { codes[0] = osl::run(); });
    // The second copy starts only once the first is idle, with its class registered and its panel
    // open, so the two do not race to register.
    const bool firstWaits = Win16WaitForIdle(1, 60000);
    std::thread second([&] { codes[1] = osl::run(); });
    const bool bothWait = Win16WaitForIdle(2, 60000);
    // EXPECT rather than ASSERT: returning early would destroy threads not yet joined, which ends
    // the whole program.
    EXPECT_TRUE(firstWaits && bothWait);
    EXPECT_EQ(countOf("#32770"), 2);
    EXPECT_EQ(countOf("OSTREL"), 2);
    Win16AdvanceClock(100);
    first.join();
    second.join();
    // A copy that registered the class again would have failed with 255.
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{"ostrel", "ostrel"}));
}

// On failure the result is empty and width and height keep the caller's values. The caller starts
// them at 0, so its size checks stop the test before any pixel is looked up.
std::vector<Rgb> readPng(const std::string& path, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> raw(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, raw.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    std::vector<Rgb> out(raw.size() / 3);
    for (size_t i = 0; i < out.size(); ++i) out[i] = Rgb{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
    return out;
}

TEST_F(Launcher, SnapshotShowsThePanelJustBeforeItCloses) {
    const std::string file = folder_ / "panel.png";
    setenv("WIN16_SNAPSHOT", file.c_str(), 1);
    // The rectangles are taken while the panel is open, since its windows are gone by the time the
    // picture is examined.
    RECT frame{}, title{}, icon{};
    const int code = run([&](int n, int32_t until) {
        if (n == 0) {
            GetWindowRect(panel(), &frame);
            GetWindowRect(GetDlgItem(panel(), osl::kTitleText), &title);
            GetWindowRect(GetDlgItem(panel(), osl::kIconControl), &icon);
        }
        nextTimer(n, until);
    });
    // Unset before the first ASSERT, so that a failure cannot leave the variable set for later
    // tests.
    unsetenv("WIN16_SNAPSHOT");
    EXPECT_EQ(code, 0);
    uint32_t w = 0, h = 0;
    const std::vector<Rgb> pixels = readPng(file, w, h);
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    // Rows are stored top to bottom without padding: (5, 5) is entry 5 * 640 + 5 = 3205. There is
    // no bounds check, so the size assertions above must come first.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)]; };
    const Rgb desktop{0, 128, 128}, black{0, 0, 0}, navy{0, 0, 128}, white{255, 255, 255};
    EXPECT_EQ(at(5, 5), desktop);
    EXPECT_EQ(at(170, 120), desktop);  // the hidden main window left nothing behind
    EXPECT_EQ(at(frame.left - 1, frame.top + 20), desktop);
    EXPECT_EQ(at(frame.left, frame.top + 20), black);
    EXPECT_EQ(at(frame.left + 2, frame.top + 20), navy);
    // A window rectangle's right and bottom lie just outside it, so the last pixel inside is one
    // less each way.
    EXPECT_EQ(at(frame.right - 1, frame.bottom - 1), black);
    EXPECT_EQ(at(frame.left + 6, frame.bottom - 8), white);
    int ink = 0;
    for (int y = title.top; y < title.bottom; ++y)
        for (int x = title.left; x < title.right; ++x) ink += at(x, y) == black ? 1 : 0;
    // A lower bound rather than an exact count, so the check does not depend on the precise shape
    // of the glyphs.
    EXPECT_GT(ink, 100);  // the title's letters
    // The icon: its frame's black line, the sky and the sun.
    EXPECT_EQ(at(icon.left + 1, icon.top + 1), black);
    EXPECT_EQ(at(icon.left + 6, icon.top + 6), (Rgb{0, 255, 255}));
    EXPECT_EQ(at(icon.left + 20, icon.top + 8), (Rgb{255, 255, 0}));
    EXPECT_EQ(at(icon.left, icon.top), white);  // transparent corner shows the panel
}

}  // namespace
