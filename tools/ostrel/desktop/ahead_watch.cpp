#include "desktop/ahead_watch.h"

#include "desktop/viewer_keys.h"

#include <win16/keyboard.h>

#include <chrono>
#include <utility>

namespace ostrel {
namespace {

// How long the watch's thread waits for an event before it looks whether
// the decode has ended: the longest a finished decode waits for the watch.
constexpr std::chrono::milliseconds EventWait{2};
// Escape is pressed again this often while the decode runs on: the render
// sets the keyboard back before each decode, and a press at that moment
// would be lost.
constexpr std::chrono::milliseconds PressAgain{1};

}  // namespace

bool endsViewer(const WIN16_SCREEN_EVENT& event) {
    if (event.kind == WIN16_SCREEN_CLOSED) return true;
    if (event.kind != WIN16_SCREEN_KEY) return false;
    const ViewerAction action = viewerAction(event.key, event.character);
    return action == ViewerAction::Quit || action == ViewerAction::Escape;
}

AheadWatch::AheadWatch(std::function<bool(const WIN16_SCREEN_EVENT&)> needsIt) : needsIt_(std::move(needsIt)) {
    thread_ = std::thread([this] { watch(); });
}

AheadWatch::~AheadWatch() { (void)end(); }

void AheadWatch::watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!ending_) {
        if (stopping_) {
            Win16PressKey(VK_ESCAPE);
            ended_.wait_for(hold, PressAgain, [this] { return ending_; });
            continue;
        }
        hold.unlock();
        WIN16_SCREEN_EVENT event;
        const int got = Win16NextScreenEvent(static_cast<std::int32_t>(EventWait.count()), &event);
        hold.lock();
        if (got < 0) break;  // no screen: nothing will come
        if (got == 0) continue;
        taken_.push_back(event);
        if (event.kind == WIN16_SCREEN_KEY && viewerAction(event.key, event.character) == ViewerAction::None)
            continue;  // a key that does nothing, such as Shift
        // Closed is the last event and comes again at every call: no more are taken.
        if (endsViewer(event) || (!needed_ && !needsIt_(event)))
            stopping_ = true;
        else
            needed_ = true;
    }
}

std::vector<WIN16_SCREEN_EVENT> AheadWatch::end() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    ended_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    // The Escape held for the stop is let go.
    if (stopping_) Win16ResetKeyboard();
    return std::exchange(taken_, {});
}

bool AheadWatch::stopAsked() {
    std::lock_guard<std::mutex> hold(lock_);
    return stopping_;
}

}  // namespace ostrel
