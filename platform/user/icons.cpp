// Icons and cursors: LoadIcon reads an icon resource (a device-independent
// image of 1, 4 or 8 bits with its AND mask below it, the header's height
// counting both), LoadCursor knows the system's cursors, DrawIcon paints an
// icon with its transparent pixels left alone.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "gdi/user_support.h"
#include "kernel/tasks.h"
#include "user/state.h"

namespace win16::user {
namespace {

// The limit for each side, checked before the pixel arrays are sized from the resource's numbers.
constexpr int kMaxIconSide = 64;

// Both arrays run row by row from the top, with pixel x, y at y * width + x. An opaque value of 0
// leaves the destination as it is.
struct Icon {
    int32_t width = 0, height = 0;
    std::vector<gdi::Rgb> colours;
    std::vector<uint8_t> opaque;
};

// The lock guards both maps and the next handle. The key in loaded is the address of the
// resource's data.
struct Icons {
    std::mutex lock;
    std::map<HICON, Icon> icons;
    std::map<const void*, HICON> loaded;  // each resource is loaded once
    HICON next = 0x3000;
};

// Allocated once and not destroyed at exit, so calls made while other static objects are being
// torn down still find it.
Icons& icons() {
    static Icons* i = new Icons();
    return *i;
}

// Checks every size before it writes to out, so a refused header leaves out untouched.
bool parseIcon(const uint8_t* data, uint32_t size, Icon& out) {
    BITMAPINFOHEADER h;
    if (data == nullptr || size < sizeof h) return false;
    // Copied because resource bytes need not be aligned for the structure.
    std::memcpy(&h, data, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size || h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8) return false;
    const int64_t width = h.biWidth, height = h.biHeight / 2;
    // The stored height must be exactly double: 65 halves to 32 and fails, since 64 is not 65.
    // Negative heights fail too.
    if (width < 1 || width > kMaxIconSide || height < 1 || height > kMaxIconSide || h.biHeight != 2 * height)
        return false;
    const uint32_t tableSize = 1u << h.biBitCount;
    const uint32_t used = h.biClrUsed == 0 ? tableSize : h.biClrUsed;
    if (used > tableSize) return false;
    // Rows are padded to four bytes: 32 pixels of 4 bits take 16 bytes, and their mask row takes
    // 4.
    const uint64_t xorStride = ((static_cast<uint64_t>(width) * h.biBitCount + 31) / 32) * 4;
    const uint64_t andStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
    // With a 40-byte header, 16 colours and 32 by 32 pixels, the image starts at 104 and the mask
    // at 616, and the data must hold 744 bytes. The sums are in 64 bits so that they cannot wrap.
    const uint64_t tableAt = h.biSize, xorAt = tableAt + 4ull * used, andAt = xorAt + xorStride * height;
    if (andAt + andStride * height > size) return false;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.colours.assign(static_cast<size_t>(width * height), gdi::Rgb{0, 0, 0});
    out.opaque.assign(static_cast<size_t>(width * height), 0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* xorRow = data + xorAt + xorStride * (height - 1 - y);  // rows bottom-up
        const uint8_t* andRow = data + andAt + andStride * (height - 1 - y);
        for (int64_t x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits: for x = 5, 4-bit data uses the low half
            // of byte 2, and 1-bit data uses byte 0 shifted right by 2.
            uint32_t index;
            if (h.biBitCount == 8)
                index = xorRow[x];
            else if (h.biBitCount == 4)
                index = (x & 1) ? (xorRow[x >> 1] & 0x0F) : (xorRow[x >> 1] >> 4);
            else
                index = (xorRow[x >> 3] >> (7 - (x & 7))) & 1;
            const size_t k = static_cast<size_t>(y * width + x);
            // An index past a shortened colour table is not looked up, and the pixel stays black.
            if (index < used) {
                const uint8_t* q = data + tableAt + 4ull * index;
                // Table entries are stored blue, green, red, with a fourth byte unused.
                out.colours[k] = gdi::Rgb{q[2], q[1], q[0]};
            }
            out.opaque[k] = ((andRow[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 1;
        }
    }
    return true;
}

// The system's application icon: a window with a caption bar.
Icon applicationIcon() {
    Icon i;
    i.width = i.height = 32;
    i.colours.assign(32 * 32, gdi::Rgb{255, 255, 255});
    i.opaque.assign(32 * 32, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            gdi::Rgb& c = i.colours[static_cast<size_t>(y * 32 + x)];
            // Two columns at each side and three rows at top and bottom are transparent. Inside
            // them lies a black border one pixel wide, with blue caption rows 4 to 8 and white
            // below.
            if (x < 2 || x > 29 || y < 3 || y > 28)
                i.opaque[static_cast<size_t>(y * 32 + x)] = 0;
            else if (x == 2 || x == 29 || y == 3 || y == 28)
                c = gdi::Rgb{0, 0, 0};
            else if (y < 9)
                c = gdi::Rgb{0, 0, 128};
        }
    return i;
}

// The caller must hold the lock. The 0x1000 tries cover each handle from 0x3000 to 0x3FFF once,
// and 0 means that all are taken.
HICON store(Icons& all, const void* key, Icon icon) {
    for (int tried = 0; tried < 0x1000; ++tried) {
        const HICON h = all.next;
        all.next = static_cast<HICON>(all.next >= 0x3FFF ? 0x3000 : all.next + 1);
        if (all.icons.count(h) != 0) continue;
        all.icons[h] = std::move(icon);
        all.loaded[key] = h;
        return h;
    }
    return 0;
}

}  // namespace
}  // namespace win16::user

using namespace win16::user;

extern "C" {

HICON LoadIcon(HINSTANCE instance, const char* name) {
    // Its address serves as the key for the built-in icon, as no resource's data can lie there;
    // the value is not used.
    static const char applicationKey = 0;
    Icons& all = icons();
    if (instance == 0) {
        if (name != IDI_APPLICATION) return 0;
        std::lock_guard<std::mutex> hold(all.lock);
        if (auto it = all.loaded.find(&applicationKey); it != all.loaded.end()) return it->second;
        return store(all, &applicationKey, applicationIcon());
    }
    const Win16Resource* r = win16::kernel::findResource(instance, RT_ICON, name);
    if (r == nullptr) return 0;
    // Lookup and store share one hold of the lock, so two threads loading the same resource get
    // the same handle. A resource that fails to parse is not remembered and is parsed again next
    // time.
    std::lock_guard<std::mutex> hold(all.lock);
    if (auto it = all.loaded.find(r->data); it != all.loaded.end()) return it->second;
    Icon icon;
    if (!parseIcon(static_cast<const uint8_t*>(r->data), r->size, icon)) return 0;
    return store(all, r->data, std::move(icon));
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    // Cursors are not drawn; the system's have handles of their own, a
    // program's cursor resource one derived from its place in the table.
    if (instance == 0) {
        const uintptr_t id = reinterpret_cast<uintptr_t>(name);
        // Numbers 32512 to 32516 map to 0x3F00 to 0x3F04, so 32514 gives 0x3F02.
        return IS_INTRESOURCE(name) && id >= 32512 && id <= 32516 ? static_cast<HCURSOR>(0x3F00 + (id - 32512)) : 0;
    }
    return win16::kernel::findResource(instance, RT_CURSOR, name) != nullptr ? 0x3F10 : 0;
}

BOOL16 DrawIcon(HDC dc, int16_t x, int16_t y, HICON handle) {
    Icons& all = icons();
    Icon icon;
    {
        std::lock_guard<std::mutex> hold(all.lock);
        auto it = all.icons.find(handle);
        if (it == all.icons.end()) return 0;
        // A copy, so that the lock is not held while painting.
        icon = it->second;
    }
    return win16::gdi::paintPixels(dc, x, y, icon.width, icon.height, icon.colours.data(), icon.opaque.data()) ? 1 : 0;
}

}  // extern "C"

namespace win16::user {

// Leaves width and height unchanged when the handle is unknown.
bool iconSize(HICON handle, int32_t& width, int32_t& height) {
    Icons& all = icons();
    std::lock_guard<std::mutex> hold(all.lock);
    auto it = all.icons.find(handle);
    if (it == all.icons.end()) return false;
    width = it->second.width;
    height = it->second.height;
    return true;
}

}  // namespace win16::user
