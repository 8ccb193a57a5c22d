// The viewer stand-in's TIFF reader (libtiff behind it) over arbitrary
// bytes: one page, or the pages of a file of several, each checked as the
// other readers' pictures are.
#include "raster_checks.h"

#include "readers/tiff_reader.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace {

// Pages past these are not decoded.
constexpr std::size_t kMostPages = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ostrel::TiffReadResult read =
        ostrel::readTiff(std::span<const uint8_t>(data, size), fuzz::kMostRasterPixels);
    if (read.page) {
        fuzz::checkRaster("tiff_fuzzer", {read.page, {}});
        return 0;
    }
    if (!read.pages) {
        if (read.error.empty()) fuzz::rasterFinding("tiff_fuzzer", "no picture and no reason");
        return 0;
    }
    const ostrel::RasterFrames& pages = *read.pages;
    if (pages.frames.size() < 2) fuzz::rasterFinding("tiff_fuzzer", "pages of fewer than two");
    for (std::size_t k = 0; k < std::min(pages.frames.size(), kMostPages); ++k) {
        const ostrel::RasterReadResult page = pages.frame(k);
        fuzz::checkRaster("tiff_fuzzer", page);
        if (page.image && (page.image->width != pages.frames[k].width || page.image->height != pages.frames[k].height))
            fuzz::rasterFinding("tiff_fuzzer", "a page of another size than its directory says");
    }
    return 0;
}
