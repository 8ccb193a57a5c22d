/* Windows, window classes, message queues, timers, dialog boxes, painting
 * and the screen (USER).
 *
 * Windows lie on one screen, a display of the stand-in (Win16SetScreen, or
 * by default one made from WIN16_DISPLAY="WxHxBITS", else 640 x 480 x 8).
 * A window's handle is also a window of the display whose area is the
 * window's client area, so GetDC and every GDI call work on it. Each task
 * has its own queue; GetMessage takes, in this order, posted messages, the
 * quit message, keyboard input for the task's focus (or active) window,
 * WM_PAINT and WM_TIMER of a timer that has fallen due. A message sent with
 * SendMessage calls the window procedure at once on the caller's thread,
 * as under Windows 3.x.
 *
 * The seam for outside event sources (a real screen, a test):
 *   - Win16SetIdleHook: called on the task's thread whenever GetMessage or
 *     a modal loop finds nothing to do, with the time until the task's next
 *     timer; the hook waits for its own events (or that time) and returns.
 *     Without a hook the loop sleeps until input, a posted message, a clock
 *     change or the next timer.
 *   - Win16PressKey / Win16ReleaseKey (keyboard.h), PostMessage and
 *     Win16PostQuit may be called from any thread and wake waiting loops.
 *   - Win16GetScreen gives the display that windows are drawn on; the
 *     display changes only inside USER and GDI calls.
 *
 * Dialog template (RT_DIALOG), little-endian, strings zero-terminated:
 *   style:u32 count:u8 x:i16 y:i16 cx:i16 cy:i16 menu:str class:str
 *   caption:str [pointSize:u16 face:str when style has DS_SETFONT]
 *   then count items of
 *   x:i16 y:i16 cx:i16 cy:i16 id:u16 style:u32 class text extra:u8 bytes
 * where class is a byte 0x80 button, 0x81 edit, 0x82 static, 0x83 list box,
 * 0x84 scroll bar, 0x85 combo box, or a string. Positions and sizes are in
 * dialog units: a quarter of the system font's average character width and
 * an eighth of its height; x, y and cx, cy of the dialog give its client
 * area, relative to its owner's client area. */
#ifndef WIN16_USER_H
#define WIN16_USER_H

#include "gdi.h"
#include "kernel.h"
#include "keyboard.h"
#include "types.h"

WIN16_BEGIN

typedef uint16_t HICON;
typedef uint16_t HCURSOR;
typedef uint16_t HMENU;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;

typedef LRESULT (*WNDPROC)(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam);
typedef BOOL16 (*DLGPROC)(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam);
typedef BOOL16 (*WNDENUMPROC)(HWND wnd, LPARAM lParam);

#define MAKELONG(low, high) ((int32_t)(((uint32_t)(uint16_t)(high) << 16) | (uint16_t)(low)))
#define LOWORD(l) ((uint16_t)((uint32_t)(l)&0xFFFFu))
#define HIWORD(l) ((uint16_t)((uint32_t)(l) >> 16))

typedef struct POINT {
    int16_t x, y;
} POINT;

typedef struct RECT {
    int16_t left, top, right, bottom;
} RECT;

typedef struct MSG {
    HWND hwnd;
    uint16_t message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time;
    POINT pt;
} MSG;

typedef struct WNDCLASS {
    uint16_t style;
    WNDPROC lpfnWndProc;
    int16_t cbClsExtra;
    int16_t cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
} WNDCLASS;

typedef struct PAINTSTRUCT {
    HDC hdc;
    BOOL16 fErase;
    RECT rcPaint;
} PAINTSTRUCT;

/* Messages */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_USER 0x0400

/* WM_SIZE types */
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

/* ShowWindow */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

/* Window styles */
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u

/* Static control styles */
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_ICON 0x0003u
#define SS_NOPREFIX 0x0080u

/* Dialog styles */
#define DS_SETFONT 0x0040u
#define DS_MODALFRAME 0x0080u

#define CW_USEDEFAULT ((int16_t)0x8000)

#define IDOK 1
#define IDCANCEL 2

/* GetSystemMetrics */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CXFRAME 32
#define SM_CYFRAME 33

/* LoadIcon / LoadCursor with no instance */
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDC_ARROW MAKEINTRESOURCE(32512)

/* DrawText */
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_NOPREFIX 0x0800

/* PeekMessage */
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* --- window classes --- */
/* Fails (0) when the module of hInstance has a class of that name already,
 * when the name is empty, when the procedure is missing or when the class
 * table is full. Returns a nonzero atom. */
WIN16_API uint16_t RegisterClass(const WNDCLASS* wc);
WIN16_API BOOL16 UnregisterClass(const char* className, HINSTANCE instance);
WIN16_API int16_t GetClassName(HWND wnd, char* buffer, int16_t size);

/* --- windows --- */
WIN16_API HWND CreateWindow(const char* className, const char* title, uint32_t style, int16_t x, int16_t y,
                            int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
WIN16_API BOOL16 DestroyWindow(HWND wnd);
WIN16_API BOOL16 ShowWindow(HWND wnd, int16_t command);
WIN16_API BOOL16 IsWindow(HWND wnd);
WIN16_API BOOL16 IsWindowVisible(HWND wnd);
WIN16_API BOOL16 IsWindowEnabled(HWND wnd);
WIN16_API BOOL16 EnableWindow(HWND wnd, BOOL16 enable);
WIN16_API void GetWindowRect(HWND wnd, RECT* rect);
WIN16_API void GetClientRect(HWND wnd, RECT* rect);
WIN16_API void ClientToScreen(HWND wnd, POINT* point);
WIN16_API HWND GetParent(HWND wnd);
WIN16_API HWND GetDlgItem(HWND dialog, int16_t id);
WIN16_API int16_t GetWindowText(HWND wnd, char* buffer, int16_t size);
WIN16_API uint32_t GetWindowStyle(HWND wnd);
WIN16_API HWND FindWindow(const char* className, const char* title);
/* Top-level windows, topmost first, until the procedure answers 0. */
WIN16_API BOOL16 EnumWindows(WNDENUMPROC proc, LPARAM lParam);
WIN16_API HWND GetFocus(void);
WIN16_API HWND SetFocus(HWND wnd);
WIN16_API HWND GetActiveWindow(void);
WIN16_API LRESULT DefWindowProc(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam);

/* --- messages --- */
/* 0 when WM_QUIT was taken, else 1. Waits while there is nothing. A thread
 * that is no task gets 0 at once, with WM_QUIT. */
WIN16_API BOOL16 GetMessage(MSG* msg, HWND wnd, uint16_t first, uint16_t last);
WIN16_API BOOL16 PeekMessage(MSG* msg, HWND wnd, uint16_t first, uint16_t last, uint16_t remove);
/* Key downs of character keys post WM_CHAR. */
WIN16_API BOOL16 TranslateMessage(const MSG* msg);
WIN16_API LRESULT DispatchMessage(const MSG* msg);
/* Fails when the window is unknown or its task's queue (8 messages) is full. */
WIN16_API BOOL16 PostMessage(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam);
WIN16_API LRESULT SendMessage(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam);
WIN16_API void PostQuitMessage(int16_t exitCode);

/* --- timers --- */
/* Milliseconds of the system clock: the real clock, or the test clock. */
WIN16_API uint32_t GetTickCount(void);
/* A timer of the window: WM_TIMER with wParam id once every period (at
 * least 1 ms) when the task looks for messages; setting an existing id
 * restarts it with the new period. No timer procedures. Returns id, or 0
 * when the window is unknown or no timer is free (32 in the system). */
WIN16_API uint16_t SetTimer(HWND wnd, uint16_t id, uint16_t periodMs, FARPROC timerProc);
WIN16_API BOOL16 KillTimer(HWND wnd, uint16_t id);

/* --- dialog boxes --- */
/* Runs the dialog of the template resource as a modal dialog owned by
 * owner, with its own message loop, until EndDialog; returns EndDialog's
 * value, -1 when the template is missing or malformed or the procedure is
 * a freed instance. WM_QUIT arriving in the loop ends the dialog (result 0)
 * and is posted again for the caller's loop. When WIN16_SNAPSHOT names a
 * file, the screen is written there as PNG just before the dialog closes. */
WIN16_API int16_t DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
WIN16_API BOOL16 EndDialog(HWND dialog, int16_t result);
/* Enter gives WM_COMMAND IDOK, Escape IDCANCEL. */
WIN16_API BOOL16 IsDialogMessage(HWND dialog, MSG* msg);
WIN16_API LRESULT DefDlgProc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam);
/* The system font's average character width (low word) and height. */
WIN16_API int32_t GetDialogBaseUnits(void);

/* --- metrics, icons, cursors --- */
WIN16_API int16_t GetSystemMetrics(int16_t index);
/* An icon resource of the instance (name without regard to case), or with
 * instance 0 a system icon. 0 when there is none. */
WIN16_API HICON LoadIcon(HINSTANCE instance, const char* name);
WIN16_API HCURSOR LoadCursor(HINSTANCE instance, const char* name);
WIN16_API BOOL16 DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon);

/* --- painting --- */
WIN16_API HDC BeginPaint(HWND wnd, PAINTSTRUCT* paint);
WIN16_API void EndPaint(HWND wnd, const PAINTSTRUCT* paint);
WIN16_API void InvalidateRect(HWND wnd, const RECT* rect, BOOL16 erase);
WIN16_API void UpdateWindow(HWND wnd);
WIN16_API int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
/* Text in the system font, wrapped at word breaks with DT_WORDBREAK;
 * returns the height drawn. */
WIN16_API int16_t DrawText(HDC dc, const char* text, int16_t count, RECT* rect, uint16_t format);

/* --- host side --- */
/* The display windows are put on; 0 to go back to the default one. Windows
 * made before keep their display. */
WIN16_API void Win16SetScreen(uint16_t display);
/* The display of the screen, made on first use. */
WIN16_API uint16_t Win16GetScreen(void);

typedef void (*Win16IdleHook)(void* context, HTASK task, int32_t msUntilTimer);
/* Installs the hook (0 removes it); msUntilTimer is -1 without timers. */
WIN16_API void Win16SetIdleHook(Win16IdleHook hook, void* context);

/* The test clock: frozen at the real clock's value when turned on, moved
 * only by Win16AdvanceClock. Turning it off goes back to the real clock. */
WIN16_API void Win16UseTestClock(BOOL16 on);
WIN16_API void Win16AdvanceClock(uint32_t ms);

/* Posts the quit message to a task (0: to every task); 0 when there is no
 * such task. */
WIN16_API BOOL16 Win16PostQuit(HTASK task, int16_t exitCode);
/* Waits until at least count tasks wait for messages with nothing to do
 * (no idle hook installed), at most timeoutMs; 1 when they do. */
WIN16_API BOOL16 Win16WaitForIdle(uint16_t count, uint32_t timeoutMs);

/* Writes the display as a PNG file (Win16EncodePng); 1 on success. */
WIN16_API int Win16WriteDisplayPng(uint16_t display, const char* path);

WIN16_END

#endif
