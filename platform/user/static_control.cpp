// The static control: text drawn left, centred or right and wrapped at word
// breaks, or (SS_ICON) the icon its text names, loaded from the instance
// that made it; an icon control takes the icon's size.
#include "gdi/user_support.h"
#include "user/state.h"

namespace win16::user {

LRESULT staticProc(HWND wnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
    State& s = state();
    switch (message) {
        case WM_CREATE: {
            HINSTANCE instance = 0;
            std::string text;
            uint32_t style = 0;
            {
                // The fields are copied out so that the lock is already released when LoadIcon
                // runs.
                Hold hold(s.lock);
                Window* w = windowOf(s, wnd);
                // An answer of -1 to WM_CREATE makes createWindow destroy the window and return 0.
                if (w == nullptr) return -1;
                instance = w->instance;
                text = w->text;
                style = w->style;
            }
            // The low four bits are one number, the kind of control, so they are compared whole
            // and not tested as flags.
            if ((style & 0x0F) != SS_ICON) return 0;
            const HICON icon = LoadIcon(instance, text.c_str());
            int32_t iw = 0, ih = 0;
            Hold hold(s.lock);
            // The window may have gone while the lock was free, so the handle is looked up again
            // and the earlier pointer is not reused.
            Window* w = windowOf(s, wnd);
            if (w == nullptr) return -1;
            // An icon of 0 is stored too: creation still succeeds, the size stays as asked, and
            // WM_PAINT draws nothing.
            w->icon = icon;
            if (icon != 0 && iconSize(icon, iw, ih)) {
                // The top left corner stays put: left 10 and an icon 32 wide give right 42. The
                // client area then becomes the whole rectangle, without frame insets.
                w->rect.right = w->rect.left + iw;
                w->rect.bottom = w->rect.top + ih;
                w->client = w->rect;
                gdi::setWindowArea(wnd, w->client, false);
            }
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(wnd, &ps);
            HICON icon = 0;
            std::string text;
            uint32_t style = 0;
            {
                Hold hold(s.lock);
                if (Window* w = windowOf(s, wnd)) {
                    icon = w->icon;
                    text = w->text;
                    style = w->style;
                }
            }
            if ((style & 0x0F) == SS_ICON) {
                if (icon != 0) DrawIcon(dc, 0, 0, icon);
            } else {
                // Left alignment is the case in which neither DT_CENTER nor DT_RIGHT is added.
                uint16_t format = DT_WORDBREAK;
                if ((style & 0x0F) == SS_CENTER) format |= DT_CENTER;
                if ((style & 0x0F) == SS_RIGHT) format |= DT_RIGHT;
                if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
                RECT r;
                GetClientRect(wnd, &r);
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, RGB(0, 0, 0));
                DrawText(dc, text.c_str(), -1, &r, format);
            }
            EndPaint(wnd, &ps);
            return 0;
        }
        default: return DefWindowProc(wnd, message, wParam, lParam);
    }
}

}  // namespace win16::user
