// Key presses and releases in the order they came, for USER's message
// queues. The list holds at most kMaxKeyEvents; later ones are dropped, as a
// full type-ahead buffer drops keys.
#pragma once

#include <cstdint>

namespace win16::keys {

constexpr int kMaxKeyEvents = 64;

struct KeyEvent {
    uint8_t vk = 0;
    bool down = false;
};

// The oldest event, left in place; false when there is none.
bool peekEvent(KeyEvent& event);
// Removes the oldest event; once none is left no input is pending.
void dropEvent();

}  // namespace win16::keys

namespace win16::user {
// Wakes message loops waiting for input.
void inputArrived();
}  // namespace win16::user
