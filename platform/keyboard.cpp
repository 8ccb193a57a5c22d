// Key state as the USER calls report it, driven by the host's key presses.
#include <win16/keyboard.h>

#include <mutex>

namespace {

struct Keyboard {
    bool down[256] = {};
    bool toggled[256] = {};
    bool pressedSinceQuery[256] = {};
    bool inputPending = false;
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

}  // namespace

extern "C" {

int16_t GetAsyncKeyState(int16_t vk) {
    std::lock_guard<std::mutex> hold(keyLock());
    Keyboard& k = keyboard();
    uint8_t key = static_cast<uint8_t>(vk);
    uint16_t state = (k.down[key] ? 0x8000 : 0) | (k.pressedSinceQuery[key] ? 1 : 0);
    k.pressedSinceQuery[key] = false;
    return static_cast<int16_t>(state);
}

void GetKeyboardState(uint8_t* state) {
    if (!state) return;
    std::lock_guard<std::mutex> hold(keyLock());
    const Keyboard& k = keyboard();
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<uint8_t>((k.down[i] ? 0x80 : 0) | (k.toggled[i] ? 1 : 0));
}

BOOL16 GetInputState(void) {
    std::lock_guard<std::mutex> hold(keyLock());
    return keyboard().inputPending ? 1 : 0;
}

void Win16PressKey(uint8_t vk) {
    std::lock_guard<std::mutex> hold(keyLock());
    Keyboard& k = keyboard();
    if (!k.down[vk]) {
        k.toggled[vk] = !k.toggled[vk];
        k.pressedSinceQuery[vk] = true;
    }
    k.down[vk] = true;
    k.inputPending = true;
}

void Win16ReleaseKey(uint8_t vk) {
    std::lock_guard<std::mutex> hold(keyLock());
    Keyboard& k = keyboard();
    k.down[vk] = false;
    k.inputPending = true;
}

void Win16TakeInput(void) {
    std::lock_guard<std::mutex> hold(keyLock());
    keyboard().inputPending = false;
}

void Win16ResetKeyboard(void) {
    std::lock_guard<std::mutex> hold(keyLock());
    keyboard() = Keyboard{};
}

}  // extern "C"
