// The window's events while a picture is decoded ahead. The library's
// decode runs on the viewer's thread and looks at nothing but the Escape
// poll after each line, so a thread of this watch takes the events that
// come meanwhile; when one wants something other than the picture under way,
// it holds Escape down on the stand-in's keyboard, and the decode stops at
// the end of its line. The events go back to the viewer in their order.
#pragma once

#include <win16/screen.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel {

class AheadWatch {
public:
    // `needsIt` says whether an event wants the picture being decoded: the
    // first event that does not want it stops the decode, and once one does
    // the decode runs to its end for it (Escape, q and closing stop it still).
    explicit AheadWatch(std::function<bool(const WIN16_SCREEN_EVENT&)> needsIt);
    ~AheadWatch();
    AheadWatch(const AheadWatch&) = delete;
    AheadWatch& operator=(const AheadWatch&) = delete;

    // Ends the watch, the stand-in's keyboard left as the decode found it:
    // the events taken, oldest first.
    std::vector<WIN16_SCREEN_EVENT> end();
    // Whether the watch asked the decode to stop.
    bool stopAsked();

private:
    void watch();

    std::function<bool(const WIN16_SCREEN_EVENT&)> needsIt_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool ending_ = false;
    bool stopping_ = false;
    bool needed_ = false;  // an event wants the decode: it goes on
    std::vector<WIN16_SCREEN_EVENT> taken_;
    std::thread thread_;
};

// Whether the event ends the viewer: Escape, q, or the window closed.
bool endsViewer(const WIN16_SCREEN_EVENT& event);

}  // namespace ostrel
