// The icon is drawn here as 32 rows of 16-colour indices ('.' transparent)
// and turned into the icon image format (header, colour table, 4-bit rows
// bottom-up, AND mask); the panel's template is written in the dialog
// template format.
#include "resources.h"

#include <win16/user.h>

#include <cstring>
#include <string_view>

namespace osl {

const char kTitle[] = "Ostrel v1.1  Image Viewer/Utility";
const char kNotice1[] = "Copyright 1994 Ostrel Imaging";
const char kNotice2[] = "All rights reserved";

namespace {

// A framed picture: a landscape with hills, a lake and the sun.
constexpr std::string_view kIconArt[32] = {
    "................................", ".000000000000000000000000000000.", ".088888888888888888888888888880.",
    ".08FFFFFFFFFFFFFFFFFFFFFFFFFF80.", ".08F000000000000000000000000780.", ".08F0EEEEEEEEEEEEEEEEEEEEEE0780.",
    ".08F0EEEEEEEEEEEEEEEBEEEEEE0780.", ".08F0EEEEEEEEEEEEEBBBBBEEEE0780.", ".08F0EEEEEEEEEEEEEBBBBBEEEE0780.",
    ".08F0EEEEEEEEEEEEBBBBBBBEEE0780.", ".08F0EEEEEEEEEEEEEBBBBBEEEE0780.", ".08F0EEEEEEEEEEEEEBBBBBEEEE0780.",
    ".08F0EEEEE2EEEEEEEEEBEEEEEE0780.", ".08F0EEE22222EEEEEEEEEEEEEE0780.", ".08F0EE2222222EEEEEAEEEEEEE0780.",
    ".08F022222222222EAAAAAEEEEE0780.", ".08F022222222222AAAAAAA22220780.", ".08F02222222222AAAAAAAAA2220780.",
    ".08F022222222AAAAAAAAAAAAA20780.", ".08F0AAAAAAAAAAAAAAAAAAAAAA0780.", ".08F0AAAAAAAAAAAAAAAAAAAAAA0780.",
    ".08F0AAAAAAAAAAAAAAAAAAAAAA0780.", ".08F0AAA2AAAA2AAAA2AAAA2AAA0780.", ".08F0AA2AAAA2AAAA2AAAA2AAAA0780.",
    ".08F0A2AACCCCCCCCCAAA2AAAA20780.", ".08F02AACCCCCCCCCAAA2AAAA2A0780.", ".08F0AACCCCCCCCCAAA2AAAA2AA0780.",
    ".08F000000000000000000000000780.", ".087777777777777777777777777780.", ".088888888888888888888888888880.",
    ".000000000000000000000000000000.", "................................",
};

// The 16 colours the indices name, as red, green, blue.
constexpr uint8_t kColours[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                     {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

class Bytes {
public:
    void u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void str(std::string_view s) {
        out.insert(out.end(), s.begin(), s.end());
        u8(0);
    }
    std::vector<uint8_t> out;
};

int indexAt(int x, int y) {
    const char c = kIconArt[y][static_cast<size_t>(x)];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // transparent
}

std::vector<uint8_t> buildIcon() {
    Bytes b;
    b.u32(40);  // header size
    b.u32(32);  // width
    b.u32(64);  // height: image and mask
    b.u16(1);   // planes
    b.u16(4);   // bits per pixel
    b.u32(0);   // BI_RGB
    b.u32(32 * 16 + 32 * 4);
    b.u32(0);
    b.u32(0);
    b.u32(16);  // colours used
    b.u32(0);
    for (const auto& c : kColours) {
        b.u8(c[2]);
        b.u8(c[1]);
        b.u8(c[0]);
        b.u8(0);
    }
    for (int y = 31; y >= 0; --y)  // colour rows, bottom-up, 16 bytes each
        for (int x = 0; x < 32; x += 2) {
            const int hi = indexAt(x, y), lo = indexAt(x + 1, y);
            b.u8(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
        }
    for (int y = 31; y >= 0; --y)  // mask rows: a set bit is transparent
        for (int x = 0; x < 32; x += 8) {
            uint32_t m = 0;
            for (int i = 0; i < 8; ++i)
                if (indexAt(x + i, y) < 0) m |= 0x80u >> i;
            b.u8(m);
        }
    return b.out;
}

void control(Bytes& b, int x, int y, int cx, int cy, uint16_t id, uint32_t style, std::string_view text) {
    b.u16(x);
    b.u16(y);
    b.u16(cx);
    b.u16(cy);
    b.u16(id);
    b.u32(style);
    b.u8(0x82);  // static
    b.str(text);
    b.u8(0);  // no extra bytes
}

std::vector<uint8_t> buildAboutBox() {
    Bytes b;
    b.u32(0x80480000u);  // WS_POPUP | WS_DLGFRAME | WS_SYSMENU
    b.u8(4);
    b.u16(1);
    b.u16(2);
    b.u16(177);
    b.u16(59);
    b.u8(0);  // no menu
    b.u8(0);  // the dialog class
    b.str("About ");
    const uint32_t text = WS_CHILD | WS_VISIBLE | SS_CENTER;
    control(b, 34, 14, 128, 11, kTitleText, text, kTitle);
    control(b, 31, 26, 132, 8, kNoticeLine1, text, kNotice1);
    control(b, 58, 37, 79, 8, kNoticeLine2, text, kNotice2);
    control(b, 6, 8, 13, 13, kIconControl, WS_CHILD | WS_VISIBLE | SS_ICON, "ostrel");
    return b.out;
}

}  // namespace

const std::vector<uint8_t>& iconImage() {
    static const std::vector<uint8_t> bytes = buildIcon();
    return bytes;
}

const std::vector<uint8_t>& aboutBoxTemplate() {
    static const std::vector<uint8_t> bytes = buildAboutBox();
    return bytes;
}

const Win16Module& module() {
    static const Win16Resource resources[] = {
        {RT_ICON, "OSTREL", iconImage().data(), static_cast<uint32_t>(iconImage().size())},
        {RT_DIALOG, "ABOUTBOX", aboutBoxTemplate().data(), static_cast<uint32_t>(aboutBoxTemplate().size())},
    };
    static const Win16Module m{"OSL", resources, 2};
    return m;
}

}  // namespace osl
