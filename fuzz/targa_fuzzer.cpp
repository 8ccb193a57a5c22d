// The viewer stand-in's Targa reader: every type as a picture, and for
// true-colour files the picture the viewer makes through the library: 16-bit
// words repacked with the packing the input picks, then drawn on a window of
// a depth it picks. Every pixel count must match the image's size, and the
// stand-in must refuse no access.
#include "raster_checks.h"
#include "session/colour_setup.h"
#include "readers/targa_file.h"
#include "session/true_colour_picture.h"

#include <win16/memory.h>

#include "engine_state.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "targa_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (size >= 16 && uint64_t(data[12] | data[13] << 8) * uint64_t(data[14] | data[15] << 8) > fuzz::kMostRasterPixels)
        return 0;
    fuzz::checkRaster("targa_fuzzer", ostrel::readTarga(bytes));
    const ostrel::TargaParseResult parsed = ostrel::parseTarga(bytes);
    if (!parsed.image) {
        if (parsed.error.empty()) finding("no image and no reason");
        return 0;
    }
    const ostrel::TargaImage& image = *parsed.image;
    if (image.pixels.size() != size_t{image.width} * image.height * image.bytesPerPixel()) finding("pixel count");

    rastel::State = rastel::EngineState{};
    Win16ResetFaults();
    static constexpr ostrel::Packing kPackings[4] = {ostrel::Packing::Rgb555, ostrel::Packing::Rgb565,
                                                     ostrel::Packing::Rgb655, ostrel::Packing::Rgb664};
    static constexpr int kDepths[4] = {24, 16, 8, 4};
    const uint8_t pick = size > 0 ? data[size - 1] : 0;
    ostrel::TrueColourBitmap words, bitmap;
    if (!ostrel::loadTarga(image, kPackings[pick & 3], words, bitmap).empty()) return 0;
    std::vector<uint8_t> rgb;
    if (ostrel::showOnWindow(bitmap, kDepths[(pick >> 2) & 3], rgb).empty() &&
        rgb.size() != size_t{3} * image.width * image.height)
        finding("window pixel count");
    if (Win16FaultCount() != 0) finding("an access outside a segment");
    return 0;
}
