// Win16WriteDisplayPng: the display's pixels as a PNG file, encoded by
// Win16EncodePng (a palette PNG where the display shows 256 colours or
// fewer). The file goes out through the one safe writer
// (win16/output_file.h).
#include <win16/output_file.h>
#include <win16/png.h>
#include <win16/user.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "gdi/user_support.h"

using namespace win16::gdi;

namespace {

// Sink for Win16EncodePng: context is the vector that collects the file, and each piece goes at
// its end, so the bytes keep the order of the calls.
int appendTo(void* context, const uint8_t* data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), data, data + size);
    return 1;
}

}  // namespace

// Handing out a reference lets Win16WriteDisplayPng set the text in place; being thread_local, it
// is never shared with another thread's write.
std::string& win16::gdi::displayPngProblem() {
    thread_local std::string problem;
    return problem;
}

extern "C" {

int Win16WriteDisplayPng(uint16_t display, const char* path) {
    // Cleared before the first return, so a 0 for a missing path or an unreadable display leaves
    // no text from an earlier call.
    win16::gdi::displayPngProblem().clear();
    if (path == nullptr || *path == '\0') return 0;
    int32_t width = 0, height = 0;
    {
        // Only the size is copied under the lock. The block ends before the window calls, because
        // a std::mutex cannot be taken again by the thread that holds it.
        std::lock_guard<std::mutex> hold(gdiLock());
        Display* d = handles().get<Display>(display);
        if (d == nullptr) return 0;
        width = d->width;
        height = d->height;
    }
    // The snapshot call reads windows, so a temporary one covers the whole display. It is
    // destroyed before the result is tested, so a failed snapshot leaves none behind.
    const HWND whole = Win16CreateWindow(display, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    std::vector<uint8_t> rgb(3u * static_cast<size_t>(width) * static_cast<size_t>(height));
    const int got = Win16SnapshotWindow(whole, rgb.data(), static_cast<uint32_t>(rgb.size()));
    Win16DestroyWindow(whole);
    if (got != 1) return 0;

    Win16PngPicture picture{};
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.format = WIN16_PNG_RGB;
    picture.pixels = rgb.data();
    picture.size = rgb.size();
    std::vector<uint8_t> file;
    if (Win16EncodePng(&picture, appendTo, &file) != 1) {
        win16::gdi::displayPngProblem() = "out of memory for the PNG encoding";
        return 0;
    }

    // The writer's text doubles as the result: empty means that the file was written.
    win16::gdi::displayPngProblem() = win16::writeFileWhole(path, file);
    return win16::gdi::displayPngProblem().empty() ? 1 : 0;
}

}  // extern "C"
