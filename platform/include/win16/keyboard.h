/* Keyboard and input state (USER). */
#ifndef WIN16_KEYBOARD_H
#define WIN16_KEYBOARD_H

#include "types.h"

WIN16_BEGIN

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

/* 0x8000 while the key is down, bit 0 when it was pressed since the last
 * query; the query clears that bit. */
WIN16_API int16_t GetAsyncKeyState(int16_t vk);
/* 256 bytes: bit 7 down, bit 0 toggled at every press. */
WIN16_API void GetKeyboardState(uint8_t* state);
/* Nonzero while keyboard or mouse input is pending. */
WIN16_API BOOL16 GetInputState(void);

/* --- host side --- */
/* From any thread. Each press and release also goes, in order, to the
 * message queue of the task whose window has the focus (user.h). */
WIN16_API void Win16PressKey(uint8_t vk);
WIN16_API void Win16ReleaseKey(uint8_t vk);
/* Takes all pending input away, as a message loop would. */
WIN16_API void Win16TakeInput(void);
/* Everything up, untoggled, nothing pending. */
WIN16_API void Win16ResetKeyboard(void);

WIN16_END

#endif
