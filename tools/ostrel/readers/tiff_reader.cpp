/*
 * Reads TIFF files from memory through libtiff. openTiff gives libtiff a TiffSource with callbacks
 * that read the bytes and record the first error. readTiff walks the directories for the page
 * sizes: a single page is decoded at once by readPage, while several become RasterFrames whose
 * TiffPages decoder opens the file again for each page asked for. A TiffSource must outlive the
 * handle opened on it, because libtiff keeps its address.
 */
#include "readers/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace ostrel {
namespace {

// libtiff allocates strips and tiles whole: a file of a few bytes that
// declares a strip of gigabytes is refused before the allocation.
constexpr tmsize_t MaxTiffAllocation = tmsize_t{256} << 20;
// Pages past these are not looked at.
constexpr std::size_t MaxTiffPages = 65535;

// The bytes libtiff reads through its client procedures, and its first
// error, which is what a person wants to know.
struct TiffSource {
    // A view only: the bytes belong to the caller and must stay in place while the handle is open.
    std::span<const std::uint8_t> bytes;
    std::uint64_t mostPixels = MaxRasterPixels;
    // The read position, moved by readBytes and seekTo. It may lie past the end of the bytes.
    toff_t at = 0;
    std::string error;
};

tmsize_t readBytes(thandle_t handle, void* out, tmsize_t count) {
    auto* s = static_cast<TiffSource*>(handle);
    // The position is tested before the subtraction below, which would wrap for a position past
    // the end. At the end the count is 0, and near it less than was asked for, which libtiff takes
    // as a failed read.
    if (count <= 0 || s->at >= s->bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s->bytes.size() - s->at);
    std::memcpy(out, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<TiffSource*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = s->at;
    if (whence == SEEK_END) base = s->bytes.size();
    // Refuses a sum that would wrap round 64 bits and leaves the position as it was. From a base
    // of 100, for instance, the largest offset taken is 2^64 - 1 - 100.
    if (offset > ~toff_t{0} - base) return static_cast<toff_t>(-1);
    s->at = base + offset;  // past the end reads nothing
    return s->at;
}

// There is nothing to close, since the TiffSource belongs to whoever opened the handle.
int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Returning 0 tells libtiff that no mapping is available, so it keeps to readBytes.
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// Handled here: libtiff prints nothing.
int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* s = static_cast<TiffSource*>(user);
    // Only the first error is kept, as later ones often just follow from it. Callers that want the
    // error of one step must clear the string before it. Text past 299 characters is cut off.
    if (s->error.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, args);
        s->error = text;
    }
    return 1;
}

// Warnings are dropped, so they never mark a picture as damaged. Returning 1 says that the message
// is dealt with.
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// What libtiff may allocate at once for pictures of `mostPixels`: the
// largest strip of 16-bit samples of the largest picture, at most
// MaxTiffAllocation.
tmsize_t allocationFor(std::uint64_t mostPixels) {
    // The result lies between 1 MiB, so that small pixel limits still leave room for directories
    // and tables, and MaxTiffAllocation. A limit of 1,000,000 pixels gives 16,000,000 bytes.
    return static_cast<tmsize_t>(std::min<std::uint64_t>(MaxTiffAllocation, std::max<std::uint64_t>(mostPixels * 16, 1u << 20)));
}

TiffHandle openTiff(TiffSource& source) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    // The limit and both handlers are set through the options, so they are in force while the
    // first directory is read during opening and apply to this handle alone.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, allocationFor(source.mostPixels));
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &source);
    // "m": no memory mapping, the procedures above read every byte.
    TIFF* tif = TIFFClientOpenExt("TIFF", "rm", &source, readBytes, writeNothing, seekTo, closeNothing, sizeOf,
                                  mapNothing, unmapNothing, options);
    // libtiff has copied what it needs, so the options are freed whether or not the opening
    // worked. A failed opening gives an empty handle, and the reason is in source.error.
    TIFFOpenOptionsFree(options);
    return TiffHandle(tif);
}

// The byte order of libtiff's own raster, red lowest, so that TIFFGetR and its fellows take it
// apart again: pack(1, 2, 3, 4) is 0x04030201.
constexpr std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

// Rounds to the nearest level: 65535 gives 255, 32768 gives 128, and 128 still gives 0 where 129
// gives 1. The largest product, 65535 × 255 plus the rounding term, fits 32 bits.
std::uint32_t to8(std::uint16_t v) { return (std::uint32_t{v} * 255 + 32767) / 65535; }

// libtiff gives unassociated alpha premultiplied; these put routines keep
// the colours as the file stores them, as image editors show them.
void putUnassociated8(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
                      std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* pp) {
    // Samples may outnumber four, so the step is samplesperpixel and extra channels are passed
    // over. fromskew comes in pixels and is scaled to samples; toskew counts raster pixels and is
    // used as it is. It can be negative when libtiff fills the raster from the bottom up.
    const int spp = img->samplesperpixel;
    fromskew *= spp;
    for (; h > 0; --h) {
        for (std::uint32_t x = w; x > 0; --x) {
            *cp++ = pack(pp[0], pp[1], pp[2], pp[3]);
            pp += spp;
        }
        cp += toskew;
        pp += fromskew;
    }
}

void putUnassociated16(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
                       std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* pp) {
    const int spp = img->samplesperpixel;
    fromskew *= spp;
    // The skew and the step count samples, so they are added to a 16-bit pointer; added to the
    // byte pointer they would move only half as far.
    const auto* wp = reinterpret_cast<const std::uint16_t*>(pp);
    for (; h > 0; --h) {
        for (std::uint32_t x = w; x > 0; --x) {
            *cp++ = pack(to8(wp[0]), to8(wp[1]), to8(wp[2]), to8(wp[3]));
            wp += spp;
        }
        cp += toskew;
        wp += fromskew;
    }
}

void putSeparateUnassociated8(TIFFRGBAImage*, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
                              std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* r,
                              unsigned char* g, unsigned char* b, unsigned char* a) {
    // Each plane holds one sample a pixel, so fromskew is not multiplied here as it is for
    // interleaved samples.
    for (; h > 0; --h) {
        for (std::uint32_t x = w; x > 0; --x) *cp++ = pack(*r++, *g++, *b++, *a++);
        cp += toskew;
        r += fromskew;
        g += fromskew;
        b += fromskew;
        a += fromskew;
    }
}

void putSeparateUnassociated16(TIFFRGBAImage*, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
                               std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* r8,
                               unsigned char* g8, unsigned char* b8, unsigned char* a8) {
    // The planes arrive as byte pointers but hold 16-bit samples. Once they are cast, each step
    // and skew moves by whole samples.
    auto* r = reinterpret_cast<const std::uint16_t*>(r8);
    auto* g = reinterpret_cast<const std::uint16_t*>(g8);
    auto* b = reinterpret_cast<const std::uint16_t*>(b8);
    auto* a = reinterpret_cast<const std::uint16_t*>(a8);
    for (; h > 0; --h) {
        for (std::uint32_t x = w; x > 0; --x) *cp++ = pack(to8(*r++), to8(*g++), to8(*b++), to8(*a++));
        cp += toskew;
        r += fromskew;
        g += fromskew;
        b += fromskew;
        a += fromskew;
    }
}

// Must run after TIFFRGBAImageBegin, which chooses the put routines, and before TIFFRGBAImageGet,
// which calls them. Files with any other alpha, photometric or sample size keep libtiff's own
// routine.
void keepUnassociatedAlpha(TIFFRGBAImage& img) {
    if (img.alpha != EXTRASAMPLE_UNASSALPHA || img.photometric != PHOTOMETRIC_RGB || img.samplesperpixel < 4) return;
    // put is a union in libtiff, so only the member that matches isContig may be set.
    if (img.isContig) {
        if (img.bitspersample == 8) img.put.contig = putUnassociated8;
        if (img.bitspersample == 16) img.put.contig = putUnassociated16;
    } else {
        if (img.bitspersample == 8) img.put.separate = putSeparateUnassociated8;
        if (img.bitspersample == 16) img.put.separate = putSeparateUnassociated16;
    }
}

// Premultiplied colours back to plain ones.
void unpremultiply(RasterImage& image) {
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        // At alpha 0 the colour cannot be recovered and the division would fail; at 255 it is
        // already plain.
        if (a == 0 || a == 255) continue;
        // A stored 64 at alpha 128 becomes 255 × 64 / 128 = 127. The cap is for files whose colour
        // is larger than its alpha, which would not fit a byte.
        for (std::size_t c = 0; c < 3; ++c)
            image.rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, 255u * image.rgba[i + c] / a));
    }
}

std::string compressionName(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return "uncompressed";
        case COMPRESSION_LZW: return "LZW";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return "deflate";
        case COMPRESSION_PACKBITS: return "PackBits";
        case COMPRESSION_JPEG: return "JPEG";
        case COMPRESSION_OJPEG: return "old-style JPEG";
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4: return "CCITT fax";
        default: return "compression " + std::to_string(compression);
    }
}

std::string photometricName(std::uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE: return "grey (0 is white)";
        case PHOTOMETRIC_MINISBLACK: return "grey";
        case PHOTOMETRIC_RGB: return "RGB";
        case PHOTOMETRIC_PALETTE: return "palette";
        case PHOTOMETRIC_MASK: return "mask";
        case PHOTOMETRIC_SEPARATED: return "inks";
        case PHOTOMETRIC_YCBCR: return "YCbCr";
        case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
        default: return "photometric " + std::to_string(photometric);
    }
}

// What the current page is, for `ostrel info`.
std::string pageKind(TIFF* tif) {
    std::uint16_t photometric = 0, bits = 1, samples = 1, compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // libtiff has no default for the photometric tag, so one is chosen when it is absent: RGB for
    // three samples or more, otherwise 1, which is grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = samples >= 3 ? PHOTOMETRIC_RGB : 1;
    std::uint16_t extras = 0;
    std::uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
    std::string alpha;
    // Only the first extra sample is described, and one of an unspecified kind adds nothing. The
    // array belongs to libtiff and is not freed here.
    if (extras > 0 && kinds)
        alpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA ? ", premultiplied alpha"
                : kinds[0] == EXTRASAMPLE_UNASSALPHA ? ", alpha"
                                                     : "";
    return photometricName(photometric) + alpha + ", " + std::to_string(bits) + (bits == 1 ? " bit" : " bits") +
           " a sample, " + compressionName(compression) + (TIFFIsTiled(tif) ? ", tiled" : "") +
           (planar == PLANARCONFIG_SEPARATE ? ", planes" : "");
}

// The current page's pixels.
RasterReadResult readPage(TIFF* tif, TiffSource& source) {
    RasterReadResult result;
    std::uint32_t width = 0, height = 0;
    // A missing tag leaves the size at 0. The size is checked before the raster, which takes four
    // bytes a pixel, is allocated.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (std::string problem = rasterSizeProblem(width, height, source.mostPixels); !problem.empty()) {
        result.error = problem;
        return result;
    }
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif, why)) {
        result.error = std::string("TIFF page cannot be shown: ") + why;
        return result;
    }
    TIFFRGBAImage img;
    // Forgets errors from opening the file or walking its directories, such as a broken chain
    // after this page. Otherwise they would count as damage to this page's pixels further down.
    source.error.clear();
    // The 1 asks libtiff to stop at the first strip or tile that fails. The raster starts as
    // zeros, so what was not decoded stays transparent black.
    if (!TIFFRGBAImageBegin(&img, tif, 1, why)) {
        result.error = std::string("TIFF page cannot be shown: ") + (why[0] ? why : source.error.c_str());
        return result;
    }
    // Puts the top row first, the order of RasterImage, so raster pixel k goes straight to the
    // four bytes at 4 * k.
    img.req_orientation = ORIENTATION_TOPLEFT;
    keepUnassociatedAlpha(img);
    std::vector<std::uint32_t> raster(std::size_t{width} * height, 0);
    const int whole = TIFFRGBAImageGet(&img, raster.data(), width, height);
    const bool associated = img.alpha == EXTRASAMPLE_ASSOCALPHA;
    TIFFRGBAImageEnd(&img);

    RasterImage image = blankRaster(width, height);
    for (std::size_t k = 0; k < raster.size(); ++k) {
        const std::uint32_t p = raster[k];
        image.rgba[4 * k] = static_cast<std::uint8_t>(TIFFGetR(p));
        image.rgba[4 * k + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
        image.rgba[4 * k + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
        image.rgba[4 * k + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
    }
    // libtiff's raster holds associated alpha premultiplied, whereas the picture holds plain
    // colours. Unassociated alpha needs nothing here when keepUnassociatedAlpha has replaced the
    // put routine.
    if (associated) unpremultiply(image);
    // Both signs are needed, since an error may be reported even though the call succeeds. The
    // pixels that did decode are kept, with the damage noted, instead of refusing the page.
    if (!whole || !source.error.empty())
        image.damage = "pixel data is damaged: " + (source.error.empty() ? std::string("not every strip decodes")
                                                                         : source.error);
    noteAlpha(image);
    image.description = "TIFF, " + pageKind(tif);
    result.image = std::move(image);
    return result;
}

// The pages of a file of several, each opened afresh from the copy of the
// bytes: pages are independent, so going back costs no more than going on.
class TiffPages final : public FrameDecoder {
public:
    TiffPages(std::span<const std::uint8_t> bytes, std::uint64_t mostPixels)
        : bytes_(bytes.begin(), bytes.end()), mostPixels_(mostPixels) {}

    RasterReadResult frame(std::size_t k) override {
        // The source is declared before the handle and so destroyed after it, which matters
        // because closing the handle can still call back into the source.
        TiffSource source{bytes_, mostPixels_, 0, {}};
        TiffHandle tif = openTiff(source);
        // Pages count from 0. The test of the handle comes first, as libtiff must not be called
        // with a null one.
        if (!tif || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(k)))
            return {std::nullopt, "TIFF page " + std::to_string(k) + " is damaged: " +
                                      (source.error.empty() ? std::string("it cannot be read") : source.error)};
        return readPage(tif.get(), source);
    }

private:
    // An own copy, because frames are asked for after readTiff has returned, when the caller's
    // span may no longer be valid.
    std::vector<std::uint8_t> bytes_;
    std::uint64_t mostPixels_;
};

}  // namespace

bool looksLikeTiff(std::span<const std::uint8_t> firstBytes) {
    if (firstBytes.size() < 4) return false;
    const std::uint8_t* b = firstBytes.data();
    // "II" marks low byte first and "MM" high byte first, so the number that follows is mirrored
    // between the two. 42 is classic TIFF and 43 is BigTIFF.
    return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

TiffReadResult readTiff(std::span<const std::uint8_t> wholeFile, std::uint64_t mostPixels) {
    TiffReadResult result;
    if (!looksLikeTiff(wholeFile)) {
        result.error = "not a TIFF file";
        return result;
    }
    TiffSource source{wholeFile, mostPixels, 0, {}};
    TiffHandle tif = openTiff(source);
    if (!tif) {
        result.error = "TIFF file is damaged: " + (source.error.empty() ? std::string("it cannot be opened") : source.error);
        return result;
    }
    // Every page's size, read from its directory; a chain that breaks off
    // keeps the pages before the break.
    std::vector<RasterFrameInfo> pages;
    // Taken now, while the first directory is current; the loop below moves the handle on to later
    // pages.
    std::string kind = pageKind(tif.get());
    do {
        // Set to 0 again for each page, so that a directory without a size does not inherit the
        // one before.
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
        pages.push_back({width, height, 0, {}});
    } while (pages.size() < MaxTiffPages && TIFFReadDirectory(tif.get()));
    // A single page is decoded here, so a failure makes the whole file an error. With several
    // pages no pixels are decoded yet, and each page reports its own trouble when frame is called.
    if (pages.size() == 1) {
        // Looking for a next page may have disturbed the current directory, so the first is read
        // again before its pixels.
        TIFFSetDirectory(tif.get(), 0);
        RasterReadResult page = readPage(tif.get(), source);
        if (!page.image) {
            result.error = page.error;
            return result;
        }
        result.page = std::move(*page.image);
        return result;
    }
    RasterFrames frames;
    frames.frames = std::move(pages);
    frames.description = "TIFF, " + std::to_string(frames.frames.size()) + " pages, the first " + kind;
    frames.decoder = std::make_shared<TiffPages>(wholeFile, mostPixels);
    result.pages = std::move(frames);
    return result;
}

}  // namespace ostrel
