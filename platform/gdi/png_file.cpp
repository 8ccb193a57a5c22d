// Win16WriteDisplayPng: the display's pixels as an RGB PNG file. The stand-in
// depends on nothing but the standard library, so the image data goes into
// stored (uncompressed) deflate blocks; any PNG reader takes them. The file
// goes out through the one safe writer (win16/output_file.h).
#include <win16/output_file.h>
#include <win16/user.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "gdi/user_support.h"

using namespace win16::gdi;

namespace {

const std::array<uint32_t, 256>& crcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = start; i < out.size(); ++i) crc = crcTable()[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
    putBig32(out, crc ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z{0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);
    return z;
}

}  // namespace

std::string& win16::gdi::displayPngProblem() {
    thread_local std::string problem;
    return problem;
}

extern "C" {

int Win16WriteDisplayPng(uint16_t display, const char* path) {
    win16::gdi::displayPngProblem().clear();
    if (path == nullptr || *path == '\0') return 0;
    int32_t width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(gdiLock());
        Display* d = handles().get<Display>(display);
        if (d == nullptr) return 0;
        width = d->width;
        height = d->height;
    }
    const HWND whole = Win16CreateWindow(display, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    std::vector<uint8_t> rgb(3u * static_cast<size_t>(width) * static_cast<size_t>(height));
    const int got = Win16SnapshotWindow(whole, rgb.data(), static_cast<uint32_t>(rgb.size()));
    Win16DestroyWindow(whole);
    if (got != 1) return 0;

    std::vector<uint8_t> raw;
    raw.reserve(rgb.size() + static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        const auto row = rgb.begin() + static_cast<long>(3 * static_cast<size_t>(y) * static_cast<size_t>(width));
        raw.insert(raw.end(), row, row + 3 * width);
    }
    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", zlibStored(raw));
    putChunk(file, "IEND", {});

    win16::gdi::displayPngProblem() = win16::writeFileWhole(path, file);
    return win16::gdi::displayPngProblem().empty() ? 1 : 0;
}

}  // extern "C"
