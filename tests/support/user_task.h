// A test that is a task of its own module on a fresh default screen, with
// the test clock, and an idle hook that runs the test's steps whenever a
// message loop of the task has nothing to do.
#pragma once

#include <gtest/gtest.h>
#include <win16/win16.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs the test's steps at each idle moment of the task's message loops:
// step(n, until), n counting those moments from 0, until the time to the
// task's next timer (-1 without timers).
class IdleSteps {
public:
    ~IdleSteps() { Win16SetIdleHook(nullptr, nullptr); }
    void install(std::function<void(int n, int32_t until)> step) {
        step_ = std::move(step);
        calls_ = 0;
        Win16SetIdleHook(&IdleSteps::idle, this);
    }
    int calls() const { return calls_; }

private:
    static void idle(void* self, HTASK, int32_t until) {
        auto* t = static_cast<IdleSteps*>(self);
        if (t->calls_ > 200) {  // a loop that never ends fails rather than hangs
            Win16PostQuit(0, 99);
            return;
        }
        t->step_(t->calls_++, until);
    }
    std::function<void(int, int32_t)> step_;
    int calls_ = 0;
};

class UserTask : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("WIN16_DISPLAY");
        unsetenv("WIN16_SNAPSHOT");
        Win16SetScreen(0);
        screen_ = Win16GetScreen();
        Win16UseTestClock(1);
        Win16ResetKeyboard();
        module_ = Win16Module{"TESTPROG", resources_.data(), static_cast<uint16_t>(resources_.size())};
        Win16LoadModule(&module_);
        ASSERT_TRUE(InitTask(&start_));
    }
    void TearDown() override {
        Win16SetIdleHook(nullptr, nullptr);
        Win16EndTask();
        Win16UseTestClock(0);
        Win16DestroyDisplay(screen_);
        Win16SetScreen(0);
    }

    // Called before SetUp by tests that give their module resources.
    std::vector<Win16Resource> resources_;

    // From now on each idle moment runs step(n, until).
    void onIdle(std::function<void(int n, int32_t until)> step) { steps_.install(std::move(step)); }

    // A class of this module whose procedure records every message.
    HWND recordingWindow(uint32_t style = WS_POPUP, int16_t x = 10, int16_t y = 20, int16_t w = 100, int16_t h = 50) {
        WNDCLASS wc{};
        wc.lpfnWndProc = &UserTask::record;
        wc.hInstance = start_.instance;
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "Recorder";
        RegisterClass(&wc);  // once per task; later calls fail harmlessly
        return CreateWindow("Recorder", "rec", style, x, y, w, h, 0, 0, start_.instance, nullptr);
    }
    static LRESULT record(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
        heard().push_back(MSG{wnd, message, wParam, lParam, 0, {0, 0}});
        return DefWindowProc(wnd, message, wParam, lParam);
    }
    static std::vector<MSG>& heard() {
        thread_local std::vector<MSG> messages;
        return messages;
    }

    // The screen's pixels as RGB.
    std::vector<uint8_t> screenPixels(int16_t width = 640, int16_t height = 480) const {
        std::vector<uint8_t> rgb(3u * width * height);
        const HWND all = Win16CreateWindow(screen_, 0, 0, width, height);
        Win16SnapshotWindow(all, rgb.data(), static_cast<uint32_t>(rgb.size()));
        Win16DestroyWindow(all);
        return rgb;
    }

    uint16_t screen_ = 0;
    Win16Module module_{};
    Win16TaskStart start_{};
    IdleSteps steps_;
};

}  // namespace testsupport
