// Key state as the USER calls report it, driven by the host's key presses.
#include <win16/keyboard.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "keyboard_events.h"

namespace {

// Holds one keyboard state for the process, in two forms: per-key flags that answer state queries,
// and a queue of events that peekEvent and dropEvent hand out in order. Win16PressKey and
// Win16ReleaseKey update both under one lock, then wake the message loops. Taking the input
// empties the queue but leaves the key flags alone.
struct Keyboard {
    bool down[256] = {};
    bool toggled[256] = {};
    bool pressedSinceQuery[256] = {};
    // Written under the lock, read without it: a decode asks once a line.
    std::atomic<bool> inputPending = false;
    std::deque<win16::keys::KeyEvent> events;
};

Keyboard& keyboard() {
    static Keyboard k;
    return k;
}

// Keys may be pressed from another thread while a decode polls them.
std::mutex& keyLock() {
    static std::mutex m;
    return m;
}

void record(Keyboard& k, uint8_t vk, bool down) {
    if (k.events.size() < static_cast<size_t>(win16::keys::kMaxKeyEvents)) k.events.push_back({vk, down});
}

}  // namespace

namespace win16::keys {

bool peekEvent(KeyEvent& event) {
    std::lock_guard<std::mutex> hold(keyLock());
    Keyboard& k = keyboard();
    if (k.events.empty()) return false;
    event = k.events.front();
    return true;
}

void dropEvent() {
    std::lock_guard<std::mutex> hold(keyLock());
    Keyboard& k = keyboard();
    if (!k.events.empty()) k.events.pop_front();
    // Also clears the flag when the queue was already empty.
    if (k.events.empty()) k.inputPending = false;
}

}  // namespace win16::keys

extern "C" {

int16_t GetAsyncKeyState(int16_t vk) {
    std::lock_guard<std::mutex> hold(keyLock());
    Keyboard& k = keyboard();
    uint8_t key = static_cast<uint8_t>(vk);
    // The high bit makes the result negative while the key is down. A newly pressed, held key
    // gives 0x8001 once, then 0x8000, since the query clears the low bit.
    uint16_t state = (k.down[key] ? 0x8000 : 0) | (k.pressedSinceQuery[key] ? 1 : 0);
    k.pressedSinceQuery[key] = false;
    return static_cast<int16_t>(state);
}

void GetKeyboardState(uint8_t* state) {
    if (!state) return;
    std::lock_guard<std::mutex> hold(keyLock());
    const Keyboard& k = keyboard();
    for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>((k.down[i] ? 0x80 : 0) | (k.toggled[i] ? 1 : 0));
}

// Takes no lock, so frequent polling never waits for a thread that is recording a key.
BOOL16 GetInputState(void) { return keyboard().inputPending.load(std::memory_order_acquire) ? 1 : 0; }

void Win16PressKey(uint8_t vk) {
    {
        std::lock_guard<std::mutex> hold(keyLock());
        Keyboard& k = keyboard();
        // Only a change from up to down counts as a new press. Three presses without a release
        // flip the toggle once, yet offer three events to the queue.
        if (!k.down[vk]) {
            k.toggled[vk] = !k.toggled[vk];
            k.pressedSinceQuery[vk] = true;
        }
        k.down[vk] = true;
        k.inputPending = true;
        record(k, vk, true);
    }
    // Called after the lock is released, so a woken loop can call peekEvent without waiting on
    // this thread.
    win16::user::inputArrived();
}

void Win16ReleaseKey(uint8_t vk) {
    {
        std::lock_guard<std::mutex> hold(keyLock());
        Keyboard& k = keyboard();
        k.down[vk] = false;
        k.inputPending = true;
        record(k, vk, false);
    }
    win16::user::inputArrived();
}

void Win16TakeInput(void) {
    std::lock_guard<std::mutex> hold(keyLock());
    keyboard().inputPending = false;
    keyboard().events.clear();
}

void Win16ResetKeyboard(void) {
    std::lock_guard<std::mutex> hold(keyLock());
    Keyboard& k = keyboard();
    for (int i = 0; i < 256; ++i) k.down[i] = k.toggled[i] = k.pressedSinceQuery[i] = false;
    k.inputPending = false;
    k.events.clear();
}

}  // extern "C"
