// Dialog boxes over templates, static controls, icons and the system font.
#include <gtest/gtest.h>
#include <win16/win16.h>

#include <cstring>
#include <string>

#include "support/user_task.h"

namespace {

// Builds dialog templates and icon images byte by byte, hands them to the system as the task's
// resources, and checks the windows, pixels and return values that come of them. dialogTemplate
// turns Items into bytes and useTemplate points the first resource entry at them, so a test calls
// it before DialogBox. DialogBox does not return until its dialog ends, so tests act from an
// onIdle hook: it presses keys, posts a quit, or takes a screenshot and then ends the dialog.
class Bytes {
public:
    Bytes& u8(uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Low byte first: u8 keeps only the low 8 bits, so 0x1234 goes out as 34 12. u32 builds on
    // this the same way.
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& str(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return u8(0);
    }
    std::vector<uint8_t> out;
};

// A pop-up dialog at (4, 8) units, 100 x 40, with the given statics.
struct Item {
    int x, y, cx, cy;
    uint16_t id;
    uint32_t style;
    std::string text;
    uint8_t classByte = 0x82;
};
std::vector<uint8_t> dialogTemplate(const std::vector<Item>& items, uint32_t style = WS_POPUP | WS_DLGFRAME) {
    Bytes b;
    // The count is one byte at offset 4, after the four bytes of style. The two zeros before the
    // caption are an empty menu name and an empty class name. With "Test" the header is 4 + 1 + 8
    // + 2 + 5 = 20 bytes.
    b.u32(style).u8(static_cast<uint32_t>(items.size())).u16(4).u16(8).u16(100).u16(40).u8(0).u8(0).str("Test");
    // The last zero of an item says that no extra data follows. "Hello" makes 8 + 2 + 4 + 1 + 6 +
    // 1 = 22 bytes.
    for (const Item& i : items)
        b.u16(i.x).u16(i.y).u16(i.cx).u16(i.cy).u16(i.id).u32(i.style).u8(i.classByte).str(i.text).u8(0);
    return b.out;
}

class Dialogs : public testsupport::UserTask {
protected:
    void SetUp() override {
        iconBytes_ = iconImage();
        // The order of the entries matters: useTemplate rewrites entry 0 and the icon test entry
        // 1. The dialog has no bytes until useTemplate runs, and iconBytes_ must be filled first
        // because its address is taken here.
        resources_ = {{RT_DIALOG, "PANEL", nullptr, 0},
                      {RT_ICON, "Dot", iconBytes_.data(), uint32_t(iconBytes_.size())}};
        UserTask::SetUp();
    }
    // A 4 x 2 icon of 4 bits: top row red, green, transparent, blue;
    // bottom row white.
    static std::vector<uint8_t> iconImage() {
        Bytes b;
        // The height is 4 for two visible rows because an icon's header counts colour rows and
        // mask rows together.
        b.u32(40).u32(4).u32(4).u16(1).u16(4).u32(0).u32(0).u32(0).u32(0).u32(4).u32(0);
        // Palette entries lie in memory as blue, green, red, zero, so indices 0 to 3 are red,
        // green, blue and white.
        b.u32(0x00FF0000u).u32(0x0000FF00u).u32(0x000000FFu).u32(0x00FFFFFFu);
        b.u8(0x33).u8(0x33).u8(0).u8(0);  // bottom row: white x4
        // The masked pixel has index 0, so it would come out red if the mask were ignored.
        b.u8(0x01).u8(0x02).u8(0).u8(0);  // top row: red, green, (masked), blue
        b.u8(0x00).u8(0).u8(0).u8(0);     // mask, bottom row: all shown
        b.u8(0x20).u8(0).u8(0).u8(0);     // mask, top row: the third pixel hidden
        return b.out;
    }
    void useTemplate(const std::vector<uint8_t>& t) {
        // The resource entry holds a bare pointer, so the bytes are copied into the fixture first:
        // callers pass temporaries that do not outlive the call.
        template_ = t;
        resources_[0].data = template_.data();
        resources_[0].size = static_cast<uint32_t>(template_.size());
    }
    static BOOL16 endOnCommand(HWND dlg, uint16_t message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) return 1;
        if (message == WM_COMMAND) {
            // Ten times the id tells this result from the bare id, from 0 and from the -1 of a
            // failure: IDOK gives 10, IDCANCEL 20.
            EndDialog(dlg, static_cast<int16_t>(10 * wParam));
            return 1;
        }
        return 0;
    }
    int topLevelWindows() {
        int n = 0;
        for (HWND h = 1; h != 0 && h < 0xFFFF; ++h)
            if (IsWindow(h) && GetParent(h) == 0) ++n;
        return n;
    }
    std::vector<uint8_t> iconBytes_, template_;
};

TEST_F(Dialogs, EnterGivesIdOkAndEscapeIdCancel) {
    useTemplate(dialogTemplate({{2, 2, 40, 8, 101, WS_CHILD | WS_VISIBLE, "Hello"}}));
    for (uint8_t key : {VK_RETURN, VK_ESCAPE}) {
        onIdle([&](int n, int32_t) {
            if (n == 0) {
                Win16PressKey(key);
                Win16ReleaseKey(key);
            }
        });
        EXPECT_EQ(DialogBox(start_.instance, "panel", 0, endOnCommand), key == VK_RETURN ? 10 * IDOK : 10 * IDCANCEL);
        EXPECT_EQ(FindWindow("#32770", "Test"), 0);
    }
}

TEST_F(Dialogs, QuitEndsTheDialogAndIsPostedAgain) {
    useTemplate(dialogTemplate({}));
    onIdle([&](int n, int32_t) {
        if (n == 0) PostQuitMessage(7);
    });
    EXPECT_EQ(DialogBox(start_.instance, "PANEL", 0, endOnCommand), 0);
    // With the hook gone, the quit that GetMessage takes can only be one already in the queue: the
    // dialog took it to end itself and put it back.
    Win16SetIdleHook(nullptr, nullptr);
    MSG m;
    EXPECT_EQ(GetMessage(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.wParam, 7);
}

TEST_F(Dialogs, TakesProcedureInstancesButRefusesFreedOnes) {
    useTemplate(dialogTemplate({}));
    const FARPROC plain = reinterpret_cast<FARPROC>(endOnCommand);
    const FARPROC a = MakeProcInstance(plain, start_.instance);
    const FARPROC b = MakeProcInstance(plain, start_.instance);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, plain);
    EXPECT_NE(a, b);
    EXPECT_EQ(MakeProcInstance(nullptr, start_.instance), nullptr);
    onIdle([&](int, int32_t) { Win16PressKey(VK_RETURN); });
    EXPECT_EQ(DialogBox(start_.instance, "PANEL", 0, reinterpret_cast<DLGPROC>(a)), 10 * IDOK);
    FreeProcInstance(a);
    EXPECT_EQ(DialogBox(start_.instance, "PANEL", 0, reinterpret_cast<DLGPROC>(a)), -1);
    // Both must be freed here for the count below to reach the full 64.
    FreeProcInstance(b);
    // The instances run out, and come back once freed.
    std::vector<FARPROC> all;
    for (FARPROC p; (p = MakeProcInstance(plain, start_.instance)) != nullptr && all.size() < 1000;) all.push_back(p);
    EXPECT_EQ(all.size(), 64u);
    FreeProcInstance(all[5]);
    EXPECT_NE(MakeProcInstance(plain, start_.instance), nullptr);
}

TEST_F(Dialogs, MalformedTemplatesFailWithoutLeavingWindows) {
    const std::vector<uint8_t> good = dialogTemplate(
        {{2, 2, 40, 8, 101, WS_CHILD | WS_VISIBLE, "Hello"}, {2, 12, 40, 8, 102, WS_CHILD, "There"}});
    // The template is 20 + 22 + 22 = 64 bytes, and each shorter prefix must fail. From 42 bytes
    // on, the header and the first control are whole and only the second is cut, so a failure
    // there has to undo windows that may exist already.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        useTemplate(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
        EXPECT_EQ(DialogBox(start_.instance, "PANEL", 0, endOnCommand), -1) << cut;
    }
    std::vector<uint8_t> tooMany = good;
    // Byte 4 is the control count, so reading goes on past the second control and off the end.
    tooMany[4] = 255;  // more controls than there are
    useTemplate(tooMany);
    EXPECT_EQ(DialogBox(start_.instance, "PANEL", 0, endOnCommand), -1);
    useTemplate(dialogTemplate({{2, 2, 40, 8, 101, WS_CHILD, "OK", 0x80}}));  // no buttons in this system
    EXPECT_EQ(DialogBox(start_.instance, "PANEL", 0, endOnCommand), -1);
    EXPECT_EQ(DialogBox(start_.instance, "NOSUCH", 0, endOnCommand), -1);
    EXPECT_EQ(topLevelWindows(), 0);
}

// The first and last columns of the control's rectangle, in the band of
// rows [top, top + height), that hold black ink.
std::pair<int, int> inkColumns(const std::vector<uint8_t>& rgb, const RECT& r, int top, int height) {
    // These starting values are also the answer when no black is found, {640, -1}, so a check that
    // last is at least r.left fails on an empty band.
    int first = 640, last = -1;
    for (int y = top; y < top + height; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const size_t i = 3u * (static_cast<size_t>(y) * 640u + static_cast<size_t>(x));
            if (rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return {first, last};
}

TEST_F(Dialogs, StaticTextIsPlacedAsItsStyleSaysAndWrapsAtBlanks) {
    // One control per style, each 60 units wide, well inside the frame.
    useTemplate(dialogTemplate({{10, 2, 60, 8, 1, WS_CHILD | WS_VISIBLE | SS_LEFT, "Left"},
                                {10, 12, 60, 8, 2, WS_CHILD | WS_VISIBLE | SS_CENTER, "Middle"},
                                {10, 22, 60, 8, 3, WS_CHILD | WS_VISIBLE | SS_RIGHT, "Right"},
                                {10, 32, 24, 16, 4, WS_CHILD | WS_VISIBLE, "Two words"}}));
    std::vector<uint8_t> shot;
    RECT rects[4];
    // The controls exist only while the dialog runs, so their rectangles and the screenshot are
    // taken here, once the queue is empty and the painting done.
    onIdle([&](int, int32_t) {
        const HWND dlg = FindWindow("#32770", "Test");
        for (int i = 0; i < 4; ++i) GetWindowRect(GetDlgItem(dlg, static_cast<int16_t>(i + 1)), &rects[i]);
        shot = screenPixels();
        EndDialog(dlg, 0);
    });
    DialogBox(start_.instance, "PANEL", 0, endOnCommand);
    ASSERT_FALSE(shot.empty());
    auto [l0, l1] = inkColumns(shot, rects[0], rects[0].top, 16);
    EXPECT_EQ(l0, rects[0].left);
    auto [c0, c1] = inkColumns(shot, rects[1], rects[1].top, 16);
    EXPECT_LE(std::abs((c0 - rects[1].left) - (rects[1].right - 1 - c1)), 2);  // even margins
    auto [r0, r1] = inkColumns(shot, rects[2], rects[2].top, 16);
    EXPECT_EQ(r1, rects[2].right - 2);  // the last column is the spacing after the final letter
    // "Two words" does not fit 24 units: "words" goes to the second line.
    EXPECT_GE(inkColumns(shot, rects[3], rects[3].top, 16).second, rects[3].left);
    // The control is 16 units, or 32 pixels, high. Without a wrap its lower 16 rows hold no ink,
    // inkColumns gives -1 and this fails.
    EXPECT_GE(inkColumns(shot, rects[3], rects[3].top + 16, 16).second, rects[3].left);
}

TEST_F(Dialogs, IconControlShowsTheIconWithItsTransparency) {
    useTemplate(dialogTemplate({{10, 10, 13, 13, 7, WS_CHILD | WS_VISIBLE | SS_ICON, "dot"}}));
    std::vector<uint8_t> shot;
    RECT r{};
    onIdle([&](int, int32_t) {
        const HWND dlg = FindWindow("#32770", "Test");
        GetWindowRect(GetDlgItem(dlg, 7), &r);
        shot = screenPixels();
        EndDialog(dlg, 0);
    });
    DialogBox(start_.instance, "PANEL", 0, endOnCommand);
    // The template asks for 13 x 13 units, but the control takes the icon's own size.
    EXPECT_EQ(r.right - r.left, 4);
    EXPECT_EQ(r.bottom - r.top, 2);
    auto at = [&](int x, int y) {
        const size_t i = 3u * (static_cast<size_t>(r.top + y) * 640u + static_cast<size_t>(r.left + x));
        return std::vector<int>{shot[i], shot[i + 1], shot[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(1, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at(2, 0), (std::vector<int>{255, 255, 255}));  // transparent: the dialog's face
    EXPECT_EQ(at(3, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(0, 1), (std::vector<int>{255, 255, 255}));
}

TEST_F(Dialogs, IconsLoadByNameOnceAndRefuseMalformedImages) {
    const HICON icon = LoadIcon(start_.instance, "DOT");
    EXPECT_NE(icon, 0);
    EXPECT_EQ(LoadIcon(start_.instance, "dot"), icon);
    EXPECT_EQ(LoadIcon(start_.instance, "none"), 0);
    EXPECT_NE(LoadIcon(0, IDI_APPLICATION), 0);
    EXPECT_NE(LoadCursor(0, IDC_ARROW), 0);
    EXPECT_EQ(DrawIcon(0, 0, 0, icon), 0);
    struct Corruption {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Each case changes the low byte of one header field. A height of 3 cannot be split into
    // colour and mask rows, 4 bits allow 16 colours, and a 200-byte header runs past an image of
    // 72 bytes.
    const Corruption cases[] = {
        {"height not doubled", 8, 3},
        {"24 bits", 14, 24},
        {"no width", 4, 0},
        {"wider than 64", 4, 65},
        {"header size past the end", 0, 200},
        {"more colours than bits allow", 32, 17},
    };
    for (const Corruption& c : cases) {
        std::vector<uint8_t> bad = iconImage();
        bad[c.at] = c.value;
        // Each case has a name of its own, so an icon loaded earlier cannot answer for it.
        resources_[1] = {RT_ICON, c.what, bad.data(), static_cast<uint32_t>(bad.size())};
        EXPECT_EQ(LoadIcon(start_.instance, c.what), 0) << c.what;
    }
    const std::vector<uint8_t> whole = iconImage();
    // No bytes at all, one short of the 40-byte header, and one short of the last mask row.
    for (size_t cut : {size_t(0), size_t(39), whole.size() - 1}) {
        resources_[1] = {RT_ICON, "cut", whole.data(), static_cast<uint32_t>(cut)};
        EXPECT_EQ(LoadIcon(start_.instance, "cut"), 0) << cut;
    }
}

TEST_F(Dialogs, TextMetricsComeFromTheSystemFont) {
    const HDC dc = GetDC(0);
    EXPECT_EQ(dc, 0);  // no window, no context
    const uint16_t display = Win16GetScreen();
    const HWND w = Win16CreateWindow(display, 0, 0, 200, 20);
    const HDC wdc = GetDC(w);
    const uint32_t extent = GetTextExtent(wdc, "Ostrel", -1);
    EXPECT_EQ(HIWORD(extent), 16);
    EXPECT_EQ(LOWORD(GetTextExtent(wdc, "Ostrel", 3)), LOWORD(GetTextExtent(wdc, "Ost", -1)));
    EXPECT_GT(LOWORD(GetTextExtent(wdc, "WWW", -1)), LOWORD(GetTextExtent(wdc, "iii", -1)));  // proportional
    EXPECT_EQ(HIWORD(GetDialogBaseUnits()), 16);
    const int average = LOWORD(GetDialogBaseUnits());
    EXPECT_GE(average, 4);
    EXPECT_LE(average, 8);
    // Every printable character has a glyph of its own: none draws as the
    // '?' that stands for characters the font lacks.
    auto drawn = [&](char c) {
        RECT all{0, 0, 200, 20};
        // The window keeps what was drawn before; without clearing it, the last glyph would be
        // part of the comparison.
        FillRect(wdc, &all, GetStockObject(WHITE_BRUSH));
        TextOut(wdc, 0, 0, &c, 1);
        std::vector<uint8_t> rgb(3u * 200u * 20u);
        Win16SnapshotWindow(w, rgb.data(), static_cast<uint32_t>(rgb.size()));
        return rgb;
    };
    const std::vector<uint8_t> unknown = drawn('?');
    EXPECT_EQ(drawn('\x7f'), unknown);
    for (char c = ' '; c <= '~'; ++c) {
        if (c == '?') continue;
        EXPECT_NE(drawn(c), unknown) << c;
    }
    ReleaseDC(w, wdc);
    Win16DestroyWindow(w);
}

}  // namespace
