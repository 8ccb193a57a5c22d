// Dialog boxes: DialogBox builds the dialog and its controls from a
// template resource and runs a modal loop until EndDialog; IsDialogMessage
// turns Enter and Escape into IDOK and IDCANCEL; DefDlgProc is the dialog
// class's procedure.
#include <algorithm>
#include <cstdlib>

#include "gdi/user_support.h"
#include "kernel/proc_instances.h"
#include "kernel/tasks.h"
#include "user/dialog_template.h"
#include "user/state.h"

namespace win16::user {
namespace {

// The dialog's window and controls; 0 when a control cannot be made.
HWND buildDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc) {
    // Template measures are in dialog units, a quarter of the base width and an eighth of the base
    // height: with a base width of 8, 40 units across make 80 pixels.
    const int32_t bx = baseUnitX(), by = baseUnitY();
    // The dialog is made hidden, so that DialogBox can send WM_INITDIALOG before showing it.
    const uint32_t style = t.style & ~WS_VISIBLE;
    Rect client{0, 0, mulDiv(t.cx, bx, 4), mulDiv(t.cy, by, 8)};
    int32_t originX = 0, originY = 0, screenW = 0, screenH = 0;
    {
        State& s = state();
        Hold hold(s.lock);
        // Positions count from the owner's client area; without an owner window the origin stays
        // at 0, 0.
        if (Window* o = windowOf(s, owner)) {
            originX = o->client.left;
            originY = o->client.top;
        }
        gdi::displaySize(screenLocked(s), screenW, screenH);
    }
    const Rect in = frameInsets(style);
    // The template describes the client area, so the frame is taken off the corner here and added
    // to the size below.
    int32_t left = originX + mulDiv(t.x, bx, 4) - in.left;
    int32_t top = originY + mulDiv(t.y, by, 8) - in.top;
    const int32_t width = client.right + in.left + in.right, height = client.bottom + in.top + in.bottom;
    // A dialog is kept on the screen where it fits.
    left = std::max(0, std::min(left, screenW - width));
    // The outer max decides for a dialog too tall for the screen: with height 500 on 480 rows the
    // min gives -20 at most, and the top becomes 0.
    top = std::max(0, std::min(top, screenH - height));
    const HWND dlg = createWindow(kDialogClass, t.caption.c_str(), style, left, top, width, height, owner, 0, instance,
                                  true, proc);
    if (dlg == 0) return 0;
    for (const DialogItem& item : t.items) {
        const HWND control = createWindow(item.className.c_str(), item.text.c_str(), (item.style | WS_CHILD),
                                          mulDiv(item.x, bx, 4), mulDiv(item.y, by, 8), mulDiv(item.cx, bx, 4),
                                          mulDiv(item.cy, by, 8), dlg, item.id, instance, false, nullptr);
        // One control that cannot be made gives up the whole dialog, and DialogBox then returns
        // -1.
        if (control == 0) {
            DestroyWindow(dlg);
            return 0;
        }
    }
    return dlg;
}

// Picks the enabled tab stop created first. buildDialog makes controls in template order, so that
// is the first one in the template.
HWND firstTabStop(HWND dlg) {
    State& s = state();
    Hold hold(s.lock);
    const Window* best = nullptr;
    for (const auto& [h, w] : s.windows)
        if (w.parent == dlg && (w.style & WS_TABSTOP) && !(w.style & WS_DISABLED) &&
            (best == nullptr || w.created < best->created))
            best = &w;
    return best != nullptr ? best->handle : 0;
}

bool belongsTo(HWND dlg, HWND wnd) {
    State& s = state();
    Hold hold(s.lock);
    // The depth limit ends the walk even if the parent links formed a ring.
    for (int depth = 0; wnd != 0 && depth < 64; ++depth) {
        if (wnd == dlg) return true;
        Window* w = windowOf(s, wnd);
        wnd = w != nullptr ? w->parent : 0;
    }
    return false;
}

}  // namespace
}  // namespace win16::user

using namespace win16::user;

extern "C" {

int16_t DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    FARPROC target = nullptr;
    // A null procedure is accepted; DefDlgProc then handles the messages by itself.
    if (proc != nullptr && !win16::kernel::resolveProcedure(reinterpret_cast<FARPROC>(proc), target)) return -1;
    const Win16Resource* r = win16::kernel::findResource(instance, RT_DIALOG, templateName);
    DialogTemplate t;
    if (r == nullptr || !parseDialogTemplate(r->data, r->size, t)) return -1;
    const HWND dlg = buildDialog(instance, t, owner, reinterpret_cast<DLGPROC>(target));
    if (dlg == 0) return -1;

    // Remembers whether the owner was enabled, so that an owner already disabled beforehand stays
    // so afterwards.
    const bool disabledOwner = owner != 0 && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, 0);
    const HWND focus = firstTabStop(dlg);
    // The procedure returns nonzero to have the focus put on the control passed to it, and zero
    // when it has placed the focus itself.
    const bool setFocus = SendMessage(dlg, WM_INITDIALOG, focus, 0) != 0;
    bool quit = false;
    MSG m{};
    // The procedure may have destroyed the dialog while handling WM_INITDIALOG.
    if (IsWindow(dlg)) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        if (setFocus && focus != 0) SetFocus(focus);
        for (;;) {
            {
                // Checked before each wait, so an EndDialog made during WM_INITDIALOG ends the
                // loop without another message. The inner scope lets go of the lock before
                // GetMessage waits.
                State& s = state();
                Hold hold(s.lock);
                Window* w = windowOf(s, dlg);
                if (w == nullptr || w->ended) break;
            }
            if (!GetMessage(&m, 0, 0, 0)) {
                quit = true;  // the program is ending: so does the dialog
                break;
            }
            if (!IsDialogMessage(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    }
    int16_t result = 0;
    if (IsWindow(dlg)) {
        if (std::getenv("WIN16_SNAPSHOT") != nullptr) {
            UpdateWindow(dlg);
            snapshotScreen();
        }
        State& s = state();
        Hold hold(s.lock);
        // The result stays 0 when the program is quitting or the dialog was destroyed without
        // EndDialog.
        if (Window* w = windowOf(s, dlg); w != nullptr && !quit) result = w->result;
    }
    if (disabledOwner) EnableWindow(owner, 1);
    DestroyWindow(dlg);
    // This loop has taken the quit message away from the program's own loop, so it is posted again
    // with the same exit code.
    if (quit) PostQuitMessage(static_cast<int16_t>(m.wParam));
    return result;
}

// Only marks the dialog as ended: the window lives on until DialogBox's loop sees the flag, so the
// procedure may still use it after this call. A second call replaces the result.
BOOL16 EndDialog(HWND dialog, int16_t result) {
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, dialog);
    if (w == nullptr || !w->dialog) return 0;
    w->ended = true;
    w->result = result;
    wake(s);
    return 1;
}

// Returning 1 means the message is dealt with, and the caller must not dispatch it again.
BOOL16 IsDialogMessage(HWND dialog, MSG* msg) {
    if (msg == nullptr || !belongsTo(dialog, msg->hwnd)) return 0;
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        SendMessage(dialog, WM_COMMAND, msg->wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
        return 1;
    }
    // The characters belonging to those two keys are swallowed, so no control receives them.
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 0x1B)) return 1;
    DispatchMessage(msg);
    return 1;
}

// The dialog's own procedure goes first, and any nonzero answer from it becomes 1. Its address is
// copied under the lock but called after the lock is released, because it runs the program's code.
LRESULT DefDlgProc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc = nullptr;
    {
        State& s = state();
        Hold hold(s.lock);
        if (Window* w = windowOf(s, dialog)) proc = w->dialogProc;
    }
    if (proc != nullptr && proc(dialog, message, wParam, lParam)) return 1;
    switch (message) {
        case WM_INITDIALOG: return 0;
        // Closing becomes the same command as Escape and destroys nothing here, so the procedure
        // decides whether to call EndDialog.
        case WM_CLOSE: PostMessage(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
        default: return DefWindowProc(dialog, message, wParam, lParam);
    }
}

}  // extern "C"
