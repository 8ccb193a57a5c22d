// Windows: creation, destruction, showing and hiding, geometry, enabling,
// focus and finding windows.
#include <algorithm>
#include <cstring>

#include "gdi/user_support.h"
#include "kernel/tasks.h"
#include "user/state.h"

namespace win16::user {
namespace {

// Only WS_CHILD decides, so a popup with an owner counts as top level too.
bool isTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }

// Cuts the text to fit and returns the characters copied without the terminator: "Hello" with size
// 4 stores "Hel" and returns 3. A null buffer, or a size of 0 or less, writes nothing.
int16_t copyText(const std::string& text, char* buffer, int16_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int16_t>(n);
}

// Focus and activation leave windows that can no longer hold them.
void dropFocusFrom(State& s, HWND wnd) {
    const std::vector<HWND> family = familyOf(s, wnd, false);
    auto inFamily = [&](HWND h) { return std::find(family.begin(), family.end(), h) != family.end(); };
    // Tested apart, since the focus may be in a child while its top-level window is active.
    // Neither passes to another window here; both fall to 0.
    if (inFamily(s.focus)) s.focus = 0;
    if (inFamily(s.active)) s.active = 0;
}

}  // namespace

// Fills a window record under the lock, makes the platform window with the lock released, stores
// the record under the handle this gives, and then sends the first messages. The lock is released
// before each callProcedure, because window procedures call back into functions that take it.
// Returns 0 on failure, or when the window did not survive its own messages.
HWND createWindow(const char* className, const char* title, uint32_t style, int32_t x, int32_t y, int32_t width,
                  int32_t height, HWND parent, uint16_t id, HINSTANCE instance, bool dialog, DLGPROC dialogProc) {
    const HTASK task = kernel::currentTask();
    if (task == 0) return 0;
    State& s = state();
    Hold hold(s.lock);
    WindowClass* c = findClass(s, className, instance);
    if (c == nullptr) return 0;
    const bool child = (style & WS_CHILD) != 0;
    Window* parentWindow = windowOf(s, parent);
    if (child && parentWindow == nullptr) return 0;
    // Done before frameInsets reads the style, so that the client area is worked out from the
    // final one.
    if ((style & (WS_POPUP | WS_CHILD)) == 0) style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows
    const uint16_t screen = child ? parentWindow->display : screenLocked(s);
    if (Win16DisplayBits(screen) == 0) return 0;

    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 320;
        height = 240;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    Window w;
    w.task = task;
    w.instance = instance;
    w.atom = c->atom;
    w.proc = c->proc;
    w.background = c->background;
    // Visibility lives in the record's own flag, and GetWindowStyle puts the bit back. The local
    // style keeps WS_VISIBLE for the ShowWindow call at the end.
    w.style = style & ~WS_VISIBLE;
    w.id = child ? id : 0;
    // A title that is an integer resource id is not a pointer to text and must not be read, so the
    // text stays empty.
    w.text = title != nullptr && !IS_INTRESOURCE(title) ? title : "";
    w.display = screen;
    w.dialog = dialog;
    w.dialogProc = dialogProc;
    int32_t left = x, top = y;
    if (child) {
        w.parent = parent;
        // A child's position is given relative to its parent's client area, while records hold
        // screen coordinates: x 10 in a parent whose client starts at 100 gives left 110.
        left += parentWindow->client.left;
        top += parentWindow->client.top;
    } else if (parentWindow != nullptr) {
        w.owner = topLevelOf(s, parent);
    }
    w.rect = Rect{left, top, left + width, top + height};
    const Rect in = frameInsets(style);
    // The maximum keeps the client area from turning inside out. A window from 0 to 4 with insets
    // of 3 on both sides would have its right edge at 1, left of 3; it becomes 3, an empty client
    // area.
    w.client = Rect{w.rect.left + in.left, w.rect.top + in.top,
                    std::max(w.rect.left + in.left, w.rect.right - in.right),
                    std::max(w.rect.top + in.top, w.rect.bottom - in.bottom)};
    // The order number grows, so a newer window ranks ahead of older ones. ShowWindow renews it on
    // activation, while the created number keeps the first value.
    w.order = s.nextOrder++;
    w.created = w.order;
    // From here on c and parentWindow may be stale, so what is needed of them has been copied into
    // the record.
    hold.unlock();
    const HWND handle = Win16CreateWindow(screen, static_cast<int16_t>(w.client.left),
                                          static_cast<int16_t>(w.client.top),
                                          static_cast<int16_t>(w.client.right - w.client.left),
                                          static_cast<int16_t>(w.client.bottom - w.client.top));
    if (handle == 0) return 0;
    gdi::setWindowArea(handle, w.client, false);
    w.handle = handle;
    hold.lock();
    // The record must be in place before WM_CREATE, because a procedure looks up its own window
    // while answering it.
    s.windows[handle] = w;
    hold.unlock();

    if (callProcedure(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    if (child) {
        hold.lock();
        Window* made = windowOf(s, handle);
        // The procedure may have destroyed the window during WM_CREATE.
        if (made == nullptr) return 0;
        // Set before the messages go out, so that ShowWindow does not send them again. A child
        // hears its size and place even if it is never shown.
        made->sizeSent = true;
        const Rect client = made->client;
        const Rect parentClient = windowOf(s, parent) != nullptr ? windowOf(s, parent)->client : Rect{};
        hold.unlock();
        callProcedure(handle, WM_SIZE, SIZE_RESTORED, MAKELONG(client.right - client.left, client.bottom - client.top));
        callProcedure(handle, WM_MOVE, 0, MAKELONG(client.left - parentClient.left, client.top - parentClient.top));
    }
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOWNA);
    return IsWindow(handle) ? handle : 0;
}

// Destroys the task's top-level windows, then whatever windows it has left, and only then drops
// its timers and queue, since a procedure answering WM_DESTROY may still set a timer.
void endTask(HTASK task, const std::string& module, bool lastInstance) {
    State& s = state();
    std::vector<HWND> tops;
    {
        // The handles are collected first because DestroyWindow takes the lock itself and erases
        // from the map being walked.
        Hold hold(s.lock);
        for (const auto& [h, w] : s.windows)
            if (w.task == task && w.parent == 0) tops.push_back(h);
    }
    for (HWND h : tops) DestroyWindow(h);
    Hold hold(s.lock);
    // Windows the task made as children of others' windows go as well.
    std::vector<HWND> rest;
    for (const auto& [h, w] : s.windows)
        if (w.task == task) rest.push_back(h);
    hold.unlock();
    for (HWND h : rest) DestroyWindow(h);
    hold.lock();
    std::erase_if(s.timers, [&](const Timer& t) { return t.task == task; });
    s.queues.erase(task);
    // Classes belong to the module, so they stay while another instance of it runs.
    if (lastInstance) forgetClasses(s, module);
    wake(s);
}

}  // namespace win16::user

using namespace win16::user;
using win16::gdi::Rect;

extern "C" {

HWND CreateWindow(const char* className, const char* title, uint32_t style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    (void)param;
    // A child's menu argument is its id; top-level menus are not drawn.
    return createWindow(className, title, style, x, y, width, height, parent, menu, instance, false, nullptr);
}

// Works in three stages: under the lock it marks the family and takes it off the screen, then it
// sends WM_DESTROY with the lock released, and last it erases the records. Until then IsWindow
// still returns 1 for the handles.
BOOL16 DestroyWindow(HWND wnd) {
    State& s = state();
    std::vector<HWND> family;
    {
        Hold hold(s.lock);
        Window* w = windowOf(s, wnd);
        // A nested call from a WM_DESTROY handler stops here, so no window is torn down twice.
        if (w == nullptr || w->destroying) return 0;
        family = familyOf(s, wnd);
        for (HWND h : family) windowOf(s, h)->destroying = true;
        // Asked before the visible flags are cleared; syncAreas and uncover must then find them
        // cleared.
        if (shownOnScreen(s, wnd)) {
            const Rect area = w->rect;
            for (HWND h : family) windowOf(s, h)->visible = false;
            syncAreas(s, wnd);
            uncover(s, area, wnd);
        }
        dropFocusFrom(s, wnd);
    }
    // The window hears of it first, then its children and owned windows.
    for (HWND h : family) callProcedure(h, WM_DESTROY, 0, 0);
    Hold hold(s.lock);
    // Backwards, so that children and owned windows go before the window itself. Each is looked up
    // again because procedures have run since the list was made.
    for (auto it = family.rbegin(); it != family.rend(); ++it) {
        if (Window* w = windowOf(s, *it)) {
            if (w->dialog) w->ended = true;
            forgetWindow(s, *it);
            s.windows.erase(*it);
        }
        Win16DestroyWindow(*it);
    }
    wake(s);
    return 1;
}

// Returns whether the window was visible before, not whether the call worked; an unknown or dying
// window also gives 0.
BOOL16 ShowWindow(HWND wnd, int16_t command) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr || w->destroying) return 0;
    const BOOL16 wasVisible = w->visible ? 1 : 0;
    if (command == SW_HIDE) {
        if (w->visible) {
            // Read before the flag changes: a visible window that was not on the screen has
            // nothing to uncover.
            const bool shown = shownOnScreen(s, wnd);
            w->visible = false;
            syncAreas(s, wnd);
            if (shown) uncover(s, w->rect, wnd);
            dropFocusFrom(s, wnd);
            wake(s);
        }
        return wasVisible;
    }
    w->visible = true;
    syncAreas(s, wnd);
    if (shownOnScreen(s, wnd)) markForPaint(s, wnd, true);
    const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                          (w->style & WS_CHILD) == 0;
    if (activate) {
        w->order = s.nextOrder++;
        s.active = wnd;
        // A disabled window can become active but does not take the focus.
        if ((w->style & WS_DISABLED) == 0) s.focus = wnd;
    }
    wake(s);
    if (!w->sizeSent) {
        // A window hears its size and place when it is first shown.
        w->sizeSent = true;
        // Copied because w may be gone once the lock is released.
        const Rect client = w->client;
        uint16_t type = SIZE_RESTORED;
        if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE)
            type = SIZE_MINIMIZED;
        if (command == SW_SHOWMAXIMIZED) type = SIZE_MAXIMIZED;
        hold.unlock();
        callProcedure(wnd, WM_SIZE, type, MAKELONG(client.right - client.left, client.bottom - client.top));
        callProcedure(wnd, WM_MOVE, 0, MAKELONG(client.left, client.top));
    }
    return wasVisible;
}

BOOL16 IsWindow(HWND wnd) {
    State& s = state();
    Hold hold(s.lock);
    return windowOf(s, wnd) != nullptr ? 1 : 0;
}

BOOL16 IsWindowVisible(HWND wnd) {
    State& s = state();
    Hold hold(s.lock);
    return shownOnScreen(s, wnd) ? 1 : 0;
}

BOOL16 IsWindowEnabled(HWND wnd) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? 1 : 0;
}

BOOL16 EnableWindow(HWND wnd, BOOL16 enable) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr) return 0;
    const BOOL16 wasDisabled = (w->style & WS_DISABLED) ? 1 : 0;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        // Only the window's own focus is dropped, and enabling it again does not bring the focus
        // back.
        if (s.focus == wnd) s.focus = 0;
    }
    return wasDisabled;
}

void GetWindowRect(HWND wnd, RECT* rect) {
    if (rect == nullptr) return;
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    const Rect r = w != nullptr ? w->rect : Rect{};
    *rect = RECT{static_cast<int16_t>(r.left), static_cast<int16_t>(r.top), static_cast<int16_t>(r.right),
                 static_cast<int16_t>(r.bottom)};
}

void GetClientRect(HWND wnd, RECT* rect) {
    if (rect == nullptr) return;
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    const Rect r = w != nullptr ? w->client : Rect{};
    *rect = RECT{0, 0, static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
}

// An unknown window leaves the point unchanged.
void ClientToScreen(HWND wnd, POINT* point) {
    if (point == nullptr) return;
    State& s = state();
    Hold hold(s.lock);
    if (Window* w = windowOf(s, wnd)) {
        point->x = static_cast<int16_t>(point->x + w->client.left);
        point->y = static_cast<int16_t>(point->y + w->client.top);
    }
}

HWND GetParent(HWND wnd) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr) return 0;
    return w->parent != 0 ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, int16_t id) {
    State& s = state();
    Hold hold(s.lock);
    // The test for 0 matters because top-level windows are stored with id 0 and have no parent, so
    // a search for 0 in window 0 could match them. Only direct children are searched.
    for (const auto& [h, w] : s.windows)
        if (w.parent == dialog && dialog != 0 && w.id == static_cast<uint16_t>(id)) return h;
    return 0;
}

int16_t GetWindowText(HWND wnd, char* buffer, int16_t size) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
    return copyText(w->text, buffer, size);
}

uint32_t GetWindowStyle(HWND wnd) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr) return 0;
    // Reports the window's own flag, where IsWindowVisible asks shownOnScreen.
    return w->style | (w->visible ? WS_VISIBLE : 0);
}

// A null class name or title matches any window; among several matches the highest order number
// wins.
HWND FindWindow(const char* className, const char* title) {
    State& s = state();
    Hold hold(s.lock);
    HWND best = 0;
    uint64_t bestOrder = 0;
    for (const auto& [h, w] : s.windows) {
        if (!isTopLevel(w) || w.destroying) continue;
        if (title != nullptr && w.text != title) continue;
        if (className != nullptr) {
            WindowClass* c = nullptr;
            // The record keeps only the class atom, so the name has to be found through the class
            // list.
            for (WindowClass& k : s.classes)
                if (k.atom == w.atom) c = &k;
            if (c == nullptr || !win16::kernel::sameName(c->name.c_str(), className)) continue;
        }
        if (w.order > bestOrder) {
            best = h;
            bestOrder = w.order;
        }
    }
    return best;
}

// Works from a list made under the lock and calls proc without it, so proc may create or destroy
// windows. Those destroyed meanwhile are skipped, and new ones are not visited.
BOOL16 EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (proc == nullptr) return 0;
    std::vector<std::pair<uint64_t, HWND>> tops;
    {
        State& s = state();
        Hold hold(s.lock);
        for (const auto& [h, w] : s.windows)
            if (isTopLevel(w) && !w.destroying) tops.emplace_back(w.order, h);
    }
    // Sorting through reverse iterators puts the highest order first: 3, 7, 5 becomes 7, 5, 3.
    std::sort(tops.rbegin(), tops.rend());
    for (auto& [order, h] : tops)
        if (IsWindow(h) && !proc(h, lParam)) return 0;
    return 1;
}

HWND GetFocus(void) {
    State& s = state();
    Hold hold(s.lock);
    return s.focus;
}

// A result of 0 can mean that no window had the focus or that the window was unknown or disabled;
// in the latter case the focus stays where it was.
HWND SetFocus(HWND wnd) {
    State& s = state();
    Hold hold(s.lock);
    const HWND previous = s.focus;
    if (wnd == 0) {
        s.focus = 0;
        return previous;
    }
    Window* w = windowOf(s, wnd);
    if (w == nullptr || (w->style & WS_DISABLED) != 0) return 0;
    s.focus = wnd;
    wake(s);
    return previous;
}

HWND GetActiveWindow(void) {
    State& s = state();
    Hold hold(s.lock);
    return s.active;
}

}  // extern "C"
