#include "readers/png_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ostrel {
namespace {

constexpr png_alloc_size_t MaxPngChunkBytes = png_alloc_size_t{16} << 20;
constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What libpng's callbacks reach: the bytes, how far they are read, and the
// last error. libpng's errors leave through longjmp, so nothing here or in
// the decoding function below may need a destructor between setjmp and the
// jump.
struct PngSession {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    char error[200] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void onError(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    std::snprintf(session->error, sizeof session->error, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// A chunk's length is the file's word, and libpng allocates a text chunk
// whole before it reads it: a file of a few bytes that names a chunk of
// 2 GB would have that much allocated before the read finds it missing.
// Nothing libpng itself needs comes near this (the pixels are ours, read a
// row at a time), so a larger request is refused as out of memory.
png_voidp boundedMalloc(png_structp, png_alloc_size_t size) {
    return size > MaxPngChunkBytes ? nullptr : std::malloc(size);
}

void plainFree(png_structp, png_voidp block) { std::free(block); }

void onRead(png_structp png, png_bytep out, png_size_t count) {
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    if (session->bytes.size() - session->at < count) png_error(png, "file is truncated");
    std::memcpy(out, session->bytes.data() + session->at, count);
    session->at += count;
}

// What the header says, read before any pixel.
struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    bool transparency = false;
};

enum class Stage {
    Header,
    Pixels,
    Done
};

// Reads the header into `header`; returns at Stage::Header. Called again
// with rows set, reads the pixels. The stage reached is left in `stage`
// when libpng fails; `rowsDone` counts the rows of the last pass read.
void decode(PngSession& s, PngHeader& header, bool indexed, png_bytep* rows, volatile Stage& stage,
            volatile std::uint32_t& rowsDone) {
    if (setjmp(png_jmpbuf(s.png))) return;
    if (stage == Stage::Header) {
        png_set_read_fn(s.png, &s, onRead);
        png_read_info(s.png, s.info);
        png_get_IHDR(s.png, s.info, &header.width, &header.height, &header.bitDepth, &header.colourType,
                     &header.interlace, nullptr, nullptr);
        header.transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
        return;
    }
    if (indexed) {
        png_set_packing(s.png);
    } else {
        png_set_expand(s.png);
        png_set_strip_16(s.png);
        png_set_gray_to_rgb(s.png);
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    for (int pass = 0; pass < passes; ++pass) {
        rowsDone = 0;
        for (png_uint_32 y = 0; y < header.height; ++y) {
            png_read_row(s.png, rows[y], nullptr);
            rowsDone = y + 1;
        }
    }
    stage = Stage::Done;
}

std::string colourTypeName(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: return "grey";
        case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey and alpha";
        case PNG_COLOR_TYPE_PALETTE: return "palette";
        case PNG_COLOR_TYPE_RGB: return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
        default: return "colour type " + std::to_string(colourType);
    }
}

// The palette (with tRNS alpha) or, for grey, the levels of the bit depth
// (with the tRNS grey level transparent); returns how many entries the file
// gives.
std::size_t readColourTable(PngSession& s, const PngHeader& header, RasterImage& image) {
    const std::size_t entries = std::size_t{1} << header.bitDepth;
    if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(s.png, s.info, &palette, &count);
        png_bytep alpha = nullptr;
        int alphas = 0;
        png_color_16p unused = nullptr;
        if (header.transparency) png_get_tRNS(s.png, s.info, &alpha, &alphas, &unused);
        for (int k = 0; k < count && palette; ++k)
            image.colourTable.push_back(RgbaColour{palette[k].red, palette[k].green, palette[k].blue,
                                                   k < alphas && alpha ? alpha[k] : std::uint8_t{255}});
    } else {
        png_color_16p grey = nullptr;
        if (header.transparency) png_get_tRNS(s.png, s.info, nullptr, nullptr, &grey);
        for (std::size_t k = 0; k < entries; ++k) {
            const auto level = static_cast<std::uint8_t>(k * 255 / (entries - 1));
            const bool clear = grey && grey->gray == k;
            image.colourTable.push_back(RgbaColour{level, level, level, clear ? std::uint8_t{0} : std::uint8_t{255}});
        }
    }
    const std::size_t given = image.colourTable.size();
    padColourTable(image, entries);
    return given;
}

}  // namespace

bool looksLikePng(std::span<const std::uint8_t> firstBytes) {
    return firstBytes.size() >= sizeof Signature &&
           std::equal(std::begin(Signature), std::end(Signature), firstBytes.begin());
}

RasterReadResult readPng(std::span<const std::uint8_t> wholeFile) {
    RasterReadResult result;
    if (!looksLikePng(wholeFile)) {
        result.error = "not a PNG file";
        return result;
    }
    PngSession s;
    s.bytes = wholeFile;
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, onError, onWarning, nullptr, boundedMalloc, plainFree);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
        png_destroy_read_struct(s.png ? &s.png : nullptr, nullptr, nullptr);
        result.error = "out of memory for the PNG reader";
        return result;
    }
    // Sizes are checked below, with the one message every reader gives.
    png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(s.png, MaxPngChunkBytes);
    png_set_chunk_cache_max(s.png, 1000);

    PngHeader header;
    volatile Stage stage = Stage::Header;
    volatile std::uint32_t rowsDone = 0;
    decode(s, header, false, nullptr, stage, rowsDone);
    std::string problem;
    if (header.width == 0) problem = std::string("PNG file is damaged: ") + s.error;
    if (problem.empty()) problem = rasterSizeProblem(header.width, header.height);
    if (!problem.empty()) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        result.error = problem;
        return result;
    }

    RasterImage image = blankRaster(header.width, header.height);
    const bool indexed = header.colourType == PNG_COLOR_TYPE_PALETTE ||
                         (header.colourType == PNG_COLOR_TYPE_GRAY && header.bitDepth <= 8);
    std::vector<png_bytep> rows(header.height);
    std::size_t fileEntries = 0;
    if (indexed) {
        fileEntries = readColourTable(s, header, image);
        image.indices.assign(std::size_t{header.width} * header.height, 0);
        for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = &image.indices[std::size_t{y} * header.width];
    } else {
        for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = &image.rgba[std::size_t{y} * header.width * 4];
    }
    stage = Stage::Pixels;
    decode(s, header, indexed, rows.data(), stage, rowsDone);
    png_destroy_read_struct(&s.png, &s.info, nullptr);

    if (stage != Stage::Done) image.damage = std::string("pixel data is damaged: ") + s.error;
    if (indexed) {
        // Rows never reached stay transparent; an interlaced file that broke
        // off shows what its passes gave.
        const std::uint32_t shown = stage == Stage::Done || header.interlace != PNG_INTERLACE_NONE
                                        ? header.height
                                        : static_cast<std::uint32_t>(rowsDone);
        const std::size_t pixels = std::size_t{shown} * header.width;
        for (std::size_t i = 0; i < pixels; ++i) putIndex(image, i, image.indices[i]);
        for (std::size_t i = pixels; i < image.indices.size(); ++i) image.indices[i] = 0;
        trimColourTable(image, fileEntries);
    }
    noteAlpha(image);
    image.description = "PNG, " + colourTypeName(header.colourType) + ", " + std::to_string(header.bitDepth) +
                        (header.bitDepth == 1 ? " bit" : " bits") +
                        (header.interlace != PNG_INTERLACE_NONE ? ", interlaced" : "") +
                        (header.transparency ? ", transparency" : "");
    result.image = std::move(image);
    return result;
}

}  // namespace ostrel
