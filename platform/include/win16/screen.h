/* The desktop screen: a stand-in display shown in a real window on the
 * desktop, and the keys pressed there fed to the stand-in's keyboard.
 *
 * Nothing of it runs until a host asks for it: Win16OpenScreen, or the
 * environment variable WIN16_SCREEN=1, which shows each display as it is
 * created. The window itself is drawn by the screen module
 * (libwin16_screen.so beside libwin16.so), loaded only then, so that
 * libwin16.so and the programs built on it never depend on the desktop's
 * libraries.
 *
 * The window follows one display: drawing on it reaches the window within a
 * fiftieth of a second, the drawing calls themselves never waiting for the
 * desktop. Keys pressed in the window go to Win16PressKey and
 * Win16ReleaseKey. Closing the window hides it for good: Win16ScreenClosed
 * then answers 1, and a program should end. */
#ifndef WIN16_SCREEN_H
#define WIN16_SCREEN_H

#include "types.h"

WIN16_BEGIN

/* Connects to the desktop; title names the window. 1 when connected (also
 * when it already was), 0 when there is no desktop or no screen module:
 * Win16ScreenProblem then says why, in one line. */
WIN16_API int Win16OpenScreen(const char* title);
/* Why the last Win16OpenScreen failed; "" when it did not. */
WIN16_API const char* Win16ScreenProblem(void);
/* Shows the display in the window, sized to it, from now on (in place of the
 * one shown before). 1 on success, 0 without a screen or for an unknown
 * display. */
WIN16_API int Win16ShowDisplay(uint16_t display);
/* Holds drawing calls on the shown display to at most this many a second,
 * so that a person can watch (0, the default: no limit). Ends when the
 * window is closed. */
WIN16_API void Win16PaceScreen(uint32_t drawsPerSecond);
/* Brings the window up to date with the display and returns once the
 * desktop has drawn it. */
WIN16_API void Win16FlushScreen(void);
/* 1 once the user has closed the window. */
WIN16_API int Win16ScreenClosed(void);
/* Waits up to timeoutMs milliseconds (a negative value: without limit) for a
 * key pressed in the window after the call began. Returns its virtual-key
 * code, 0 when the time ran out, -1 when the window is closed or there is
 * no screen. */
WIN16_API int Win16WaitScreenKey(int32_t timeoutMs);
/* Closes the window and the connection to the desktop. */
WIN16_API void Win16CloseScreen(void);

/* --- a program driven by the window's events (the desktop viewer) --- */

enum {
    WIN16_SCREEN_KEY = 1,    /* key: virtual-key code; character: what it types (0 for none) */
    WIN16_SCREEN_RESIZE = 2, /* x, y: the window's new width and height */
    WIN16_SCREEN_WHEEL = 3,  /* y: steps, negative away from the user (up), x likewise sideways */
    WIN16_SCREEN_DRAG = 4,   /* x, y: how far the pointer moved with the first button down */
    WIN16_SCREEN_CLOSED = 5  /* the user closed the window */
};

typedef struct WIN16_SCREEN_EVENT {
    int16_t kind;
    uint8_t key;
    char character;
    int32_t x, y;
} WIN16_SCREEN_EVENT;

/* Takes the oldest event of the window not taken yet, waiting up to
 * timeoutMs milliseconds (negative: without limit) while there is none;
 * the wait costs no processor time. 1 with an event, 0 when the time ran
 * out, -1 without a screen. Once the window is closed the last event is
 * WIN16_SCREEN_CLOSED, given again on every call. Events are kept from
 * Win16OpenScreen on; at most a few hundred wait. */
WIN16_API int Win16NextScreenEvent(int32_t timeoutMs, WIN16_SCREEN_EVENT* out);
/* Names the window (UTF-8). */
WIN16_API void Win16SetScreenTitle(const char* title);
/* On nonzero, the window may be resized by the user (each new size is a
 * WIN16_SCREEN_RESIZE event) and keeps its size when a display of another
 * size is shown; call before the first display is shown. */
WIN16_API void Win16ResizableScreen(int on);
/* Stops following the shown display: the window keeps its last picture
 * (brought up to date first), and the screen's thread sleeps until the next
 * Win16ShowDisplay. */
WIN16_API void Win16ReleaseScreen(void);
/* The size of the desktop the window is on; 1 on success. */
WIN16_API int Win16ScreenDesktopSize(int32_t* width, int32_t* height);

/* --- following a display's changes (what the screen module reads) --- */

typedef struct WIN16_DISPLAY_LAYOUT {
    int16_t bitsPerPixel; /* 4, 8, 16 or 24 */
    int16_t width;
    int16_t height;
    int32_t stride;         /* bytes per row: row y starts at y * stride */
    uint32_t colourVersion; /* changes whenever the colours of pixel values change */
} WIN16_DISPLAY_LAYOUT;

/* The display's pixel layout; 1 on success. */
WIN16_API int Win16DisplayLayout(uint16_t display, WIN16_DISPLAY_LAYOUT* out);
/* The colour of every pixel value of a 4-bit (16 entries) or 8-bit display
 * (256); 1 on success, 0 for other displays. */
WIN16_API int Win16DisplayColours(uint16_t display, RGBQUAD* out256);
/* Starts (on nonzero) or stops recording which rows are drawn on. At the
 * start every row counts as drawn on. 1 on success. */
WIN16_API int Win16TrackDisplay(uint16_t display, int on);
/* Copies rows drawn on since they were last taken, looking from row `from`
 * on, at most maxRows of them, into copy at their place in the layout (row
 * y at y * stride; capacity must hold height * stride bytes) and sets
 * changed[y] to 1 for each (changed holds height bytes). A row drawn again
 * as copy already holds it is taken without being copied or set in changed.
 * Returns the row after the last one looked at: the height once every row
 * was looked at, less also when a drawing call came meanwhile (the take
 * gives way to it after the row it was at); -1 when the display is unknown,
 * not tracked or a buffer too small. */
WIN16_API int32_t Win16TakeDisplayRows(uint16_t display, int32_t from, int32_t maxRows, uint8_t* copy,
                                       uint32_t capacity, uint8_t* changed);

WIN16_END

#endif
