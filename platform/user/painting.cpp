// Painting: which windows need it, frames, the desktop below windows that go
// away, BeginPaint and EndPaint, FillRect and DrawText.
//
// Windows are painted whole, parents before children, top-level windows in
// the order they ask; a window that leaves the screen gives its place back
// to the desktop and has the windows it covered repaint.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/system_font.h"
#include "gdi/user_support.h"
#include "user/state.h"

namespace win16::user {
namespace {

constexpr gdi::Rgb kBlack{0, 0, 0};
constexpr gdi::Rgb kActiveFrame{0, 0, 128};

// The four bands between rectangle outer and rectangle inner.
void fillBands(uint16_t display, const Rect& outer, const Rect& inner, gdi::Rgb colour) {
    // The top and bottom bands take the full width and the side bands only the height between
    // them, so no corner is filled twice.
    gdi::fillDisplay(display, Rect{outer.left, outer.top, outer.right, inner.top}, colour);
    gdi::fillDisplay(display, Rect{outer.left, inner.bottom, outer.right, outer.bottom}, colour);
    gdi::fillDisplay(display, Rect{outer.left, inner.top, inner.left, inner.bottom}, colour);
    gdi::fillDisplay(display, Rect{inner.right, inner.top, outer.right, inner.bottom}, colour);
}

Rect inset(const Rect& r, int32_t by) { return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The title is written through a temporary window laid over the bar, so text positions count from
// the bar's own corner. BeginPaint gets here with the state lock held, so nothing called from here
// may take that lock.
void drawCaption(const Window& w, const Rect& bar) {
    gdi::fillDisplay(w.display, bar, kActiveFrame);
    if (w.text.empty() || bar.empty()) return;
    const HWND area = Win16CreateWindow(w.display, static_cast<int16_t>(bar.left), static_cast<int16_t>(bar.top),
                                        static_cast<int16_t>(bar.right - bar.left),
                                        static_cast<int16_t>(bar.bottom - bar.top));
    const HDC dc = GetDC(area);
    const int32_t width = LOWORD(GetTextExtent(dc, w.text.c_str(), -1));
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    // Centred both ways: a title 80 wide in a bar 200 wide starts at 60. A title wider than the
    // bar starts at a negative position, losing both ends equally.
    TextOut(dc, static_cast<int16_t>((bar.right - bar.left - width) / 2),
            static_cast<int16_t>((bar.bottom - bar.top - gdi::font::kHeight) / 2), w.text.c_str(), -1);
    // The device context goes back before the window it belongs to is destroyed.
    ReleaseDC(area, dc);
    Win16DestroyWindow(area);
}

// The frame of a window: a dialog frame (a black line and three of the
// active colour), a thick frame, a border, and the caption bar.
void drawFrame(const Window& w) {
    const Rect in = frameInsets(w.style);
    if (in.left == 0 && in.top == 0) return;
    const Rect& r = w.rect;
    fillBands(w.display, r, inset(r, 1), kBlack);
    // The top uses in.left on purpose: in.top includes the caption, which is drawn separately
    // below. For a thick frame with a caption the insets are 4 at the side and 23 at the top, and
    // the frame itself is 4 all round.
    const Rect inner{r.left + in.left, r.top + in.left, r.right - in.right, r.bottom - in.bottom};
    // A one-pixel border is already complete with the black line above.
    if (in.left > 1)
        fillBands(w.display, inset(r, 1), inner, (w.style & WS_THICKFRAME) ? gdi::Rgb{192, 192, 192} : kActiveFrame);
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        // Stops one line short of the client area; the black separator fills that line. With the
        // window at 0 and the client area at 23, the bar covers 4 to 22 and the separator 22 to
        // 23. The minimum keeps a very low window's bar inside its frame.
        const Rect bar{inner.left, inner.top, inner.right, std::min(w.client.top - 1, r.bottom - in.bottom)};
        drawCaption(w, bar);
        gdi::fillDisplay(w.display, Rect{inner.left, bar.bottom, inner.right, std::min(bar.bottom + 1, r.bottom)},
                         kBlack);
    }
}

std::string withoutPrefixes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone "&" at the very end has nothing to mark and is kept.
        if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&x" shows x, "&&" shows &
        out.push_back(text[i]);
    }
    return out;
}

int32_t widthOf(const std::string& text) {
    int32_t w = 0;
    // The cast matters for characters above 127, which a signed char would turn into negative
    // numbers.
    for (char c : text) w += gdi::font::advance(static_cast<unsigned char>(c));
    return w;
}

// The lines of the text: at line breaks, and at blanks where a line would
// be wider than width (a word wider than a line stays whole).
std::vector<std::string> layLines(const std::string& text, int32_t width, bool wrap) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        // Empty text gives one empty line, and a trailing line break adds one more, so the result
        // is never empty.
        const size_t end = text.find('\n', start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (!wrap) {
            lines.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            // The bound includes para.size() so that an empty paragraph, or one ending in a blank,
            // still yields its last, empty word. For "ab" the word ends at 2, i becomes 3 and the
            // loop stops.
            while (i <= para.size()) {
                size_t next = para.find(' ', i);
                if (next == std::string::npos) next = para.size();
                const std::string word = para.substr(i, next - i);
                // Blanks in a row give empty words, so "a  b" keeps both blanks; a blank at the
                // start of a line is lost.
                const std::string tried = line.empty() ? word : line + " " + word;
                // Only a line that already holds something is broken, which is why an overlong
                // word ends up on a line of its own instead of looping.
                if (!line.empty() && widthOf(tried) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = tried;
                }
                i = next + 1;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

void markForPaint(State& s, HWND wnd, bool erase) {
    // The family includes owned windows as well as children, as familyOf does by default. The
    // handles come from the same locked state, so each lookup succeeds.
    for (HWND h : familyOf(s, wnd)) {
        Window* w = windowOf(s, h);
        w->needsPaint = true;
        w->needsFrame = true;
        // An earlier request to erase survives a later one without it, until BeginPaint collects
        // it.
        w->needsErase = w->needsErase || erase;
    }
    wake(s);
}

void uncover(State& s, const Rect& area, HWND except) {
    // The window must still be in the table, since its display is read from it; call this before
    // removing the entry.
    Window* gone = windowOf(s, except);
    if (gone == nullptr) return;
    gdi::fillDisplay(gone->display, area, kDesktop);
    for (auto& [h, w] : s.windows) {
        // Only visible top-level windows on the same display are tested; markForPaint takes their
        // children along.
        if (h == except || w.parent != 0 || w.display != gone->display || !w.visible) continue;
        if (!gdi::intersect(w.rect, area).empty()) markForPaint(s, h, true);
    }
}

// Hands the GDI each window's client rectangle and whether it shows, so it has to run after a move
// or a change of visibility. Hiding a parent changes the answer for all its children, hence the
// whole family.
void syncAreas(State& s, HWND wnd) {
    for (HWND h : familyOf(s, wnd)) {
        Window* w = windowOf(s, h);
        gdi::setWindowArea(h, w->client, shownOnScreen(s, h));
    }
}

}  // namespace win16::user

using namespace win16::user;

extern "C" {

HDC BeginPaint(HWND wnd, PAINTSTRUCT* paint) {
    bool erase = false;
    {
        State& s = state();
        Hold hold(s.lock);
        Window* w = windowOf(s, wnd);
        if (w == nullptr) return 0;
        erase = w->needsErase;
        if (w->needsFrame && shownOnScreen(s, wnd)) drawFrame(*w);
        // Cleared before the lock is released and WM_ERASEBKGND is sent, so an invalidation made
        // while the program paints marks the window anew instead of being wiped out. A hidden
        // window loses its flags too.
        w->needsPaint = w->needsFrame = w->needsErase = false;
    }
    const HDC dc = GetDC(wnd);
    BOOL16 stillToErase = 0;
    // Sent without the lock, as the window procedure calls back into USER. A result of 0 means the
    // background is still to be erased, and fErase becomes 1.
    if (erase) stillToErase = SendMessage(wnd, WM_ERASEBKGND, dc, 0) == 0 ? 1 : 0;
    if (paint != nullptr) {
        paint->hdc = dc;
        paint->fErase = stillToErase;
        GetClientRect(wnd, &paint->rcPaint);
    }
    return dc;
}

void EndPaint(HWND wnd, const PAINTSTRUCT* paint) {
    if (paint != nullptr) ReleaseDC(wnd, paint->hdc);
}

void InvalidateRect(HWND wnd, const RECT* rect, BOOL16 erase) {
    (void)rect;  // windows repaint whole
    State& s = state();
    Hold hold(s.lock);
    // Handle 0 means every top-level window, each with its family; an unknown handle does nothing.
    if (wnd == 0) {
        for (auto& [h, w] : s.windows)
            if (w.parent == 0) markForPaint(s, h, erase != 0);
        return;
    }
    if (windowOf(s, wnd) != nullptr) markForPaint(s, wnd, erase != 0);
}

void UpdateWindow(HWND wnd) {
    std::vector<HWND> family;
    {
        State& s = state();
        Hold hold(s.lock);
        // Only handles are kept, not pointers: each WM_PAINT sent below may destroy windows, so
        // every one is looked up and checked again before its turn.
        family = familyOf(s, wnd);
    }
    for (HWND h : family) {
        bool needed = false;
        {
            State& s = state();
            Hold hold(s.lock);
            Window* w = windowOf(s, h);
            needed = w != nullptr && (w->needsPaint || w->needsFrame) && shownOnScreen(s, h);
        }
        // Goes straight to the procedure, without waiting for the message loop to run dry.
        if (needed) SendMessage(h, WM_PAINT, 0, 0);
    }
}

int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr) return 0;
    return win16::gdi::fillContext(dc, Rect{rect->left, rect->top, rect->right, rect->bottom}, brush) ? 1 : 0;
}

int16_t DrawText(HDC dc, const char* text, int16_t count, RECT* rect, uint16_t format) {
    if (text == nullptr || rect == nullptr) return 0;
    // The measured length is capped at 32767 because TextOut takes a 16-bit count.
    const size_t n = count < 0 ? std::min<size_t>(std::strlen(text), 32767) : static_cast<size_t>(count);
    std::string s(text, n);
    // Prefix marks go before anything is measured, so that they count neither in wrapping nor in
    // centring.
    if ((format & DT_NOPREFIX) == 0) s = withoutPrefixes(s);
    const bool single = (format & DT_SINGLELINE) != 0;
    if (single) std::replace(s.begin(), s.end(), '\n', ' ');
    const int32_t width = rect->right - rect->left;
    const std::vector<std::string> lines = layLines(s, width, !single && (format & DT_WORDBREAK) != 0);
    int32_t y = rect->top;
    for (const std::string& line : lines) {
        int32_t x = rect->left;
        const int32_t w = widthOf(line);
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextOut(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), line.c_str(), static_cast<int16_t>(line.size()));
        y += win16::gdi::font::kHeight;
    }
    // The height of all the lines together; the bottom of the rectangle is not consulted, so this
    // can exceed it.
    return static_cast<int16_t>(y - rect->top);
}

}  // extern "C"
