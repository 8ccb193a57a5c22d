// The BMP and Targa readers on small files made here: what each kind of
// header and coding gives pixel by pixel, hostile headers, and every cut of
// every file, which must give an error or damage, never a silent loss or a
// read outside the bytes.
#include <gtest/gtest.h>

#include "readers/bmp_reader.h"
#include "readers/exif_orientation.h"
#include "readers/jpeg_reader.h"
#include "readers/png_reader.h"
#include "readers/targa_file.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using ostrel::RasterImage;
using ostrel::RasterReadResult;
using ostrel::RgbaColour;

void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A BMP file: file header, a Windows 3 info header (or `headerBytes` of a
// longer one, masks at 40; or, at 12, the OS/2 core header of 16-bit sizes),
// then `table` (already coded) and the pixel data.
struct BmpSpec {
    std::int32_t width = 0, height = 0;
    unsigned bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t headerBytes = 40;
    std::uint32_t masks[4] = {};
    Bytes table = {};
    Bytes data = {};
};

Bytes bmpFile(const BmpSpec& s) {
    Bytes info;
    put32(info, s.headerBytes);
    if (s.headerBytes == 12) {
        put16(info, static_cast<std::uint16_t>(s.width));
        put16(info, static_cast<std::uint16_t>(s.height));
        put16(info, 1);
        put16(info, s.bits);
    } else {
        put32(info, static_cast<std::uint32_t>(s.width));
        put32(info, static_cast<std::uint32_t>(s.height));
        put16(info, 1);
        put16(info, s.bits);
        put32(info, s.compression);
        put32(info, static_cast<std::uint32_t>(s.data.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, s.coloursUsed);
        put32(info, 0);
        if (s.headerBytes > 40)
            for (std::uint32_t m : s.masks) put32(info, m);
        info.resize(s.headerBytes, 0);
    }
    Bytes file = {'B', 'M'};
    const std::uint32_t offset = 14 + s.headerBytes + static_cast<std::uint32_t>(s.table.size());
    put32(file, offset + static_cast<std::uint32_t>(s.data.size()));
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), s.table.begin(), s.table.end());
    file.insert(file.end(), s.data.begin(), s.data.end());
    return file;
}

// Colour table entries blue, green, red, 0.
Bytes quads(std::initializer_list<RgbaColour> colours) {
    Bytes b;
    for (const RgbaColour& c : colours) b.insert(b.end(), {c.blue, c.green, c.red, 0});
    return b;
}

const RgbaColour Black{0, 0, 0, 255}, Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255},
    White{255, 255, 255, 255}, Clear{0, 0, 0, 0};

RgbaColour pixel(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[4 * (std::size_t{y} * image.width + x)];
    return RgbaColour{p[0], p[1], p[2], p[3]};
}

std::vector<RgbaColour> pixels(const RasterImage& image) {
    std::vector<RgbaColour> all;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) all.push_back(pixel(image, x, y));
    return all;
}

// What every picture must hold to: buffers of its size, every index with a
// colour that is its pixel's (where the pixel was read), hasAlpha true to
// the pixels.
void expectSound(const RasterImage& image) {
    const std::size_t n = std::size_t{image.width} * image.height;
    ASSERT_EQ(image.rgba.size(), 4 * n);
    bool translucent = false;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) translucent |= image.rgba[i] != 255;
    EXPECT_EQ(image.hasAlpha, translucent);
    if (image.indices.empty()) return;
    ASSERT_EQ(image.indices.size(), n);
    ASSERT_LE(image.colourTable.size(), 256u);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_LT(image.indices[i], image.colourTable.size());
        const RgbaColour c = image.colourTable[image.indices[i]];
        const RgbaColour shown{image.rgba[4 * i], image.rgba[4 * i + 1], image.rgba[4 * i + 2], image.rgba[4 * i + 3]};
        if (shown != Clear) {
            EXPECT_EQ(shown, c) << "pixel " << i;
        }
    }
}

// A change to a header and the words the reader's refusal must hold.
template <class Spec>
struct HeaderChange {
    const char* name;
    std::function<void(Spec&)> change;
    const char* message;
};

// Refused, with a reason on one line that holds the case's words.
template <class Spec>
void expectRefused(const RasterReadResult& read, const HeaderChange<Spec>& c) {
    EXPECT_FALSE(read.image) << c.name;
    EXPECT_NE(read.error.find(c.message), std::string::npos) << c.name << ": " << read.error;
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << c.name;
}

RasterImage imageOf(const RasterReadResult& read) {
    EXPECT_TRUE(read.image) << read.error;
    return read.image ? *read.image : RasterImage{};
}

// Every cut of the file gives an error, or a picture that says it is
// damaged, or (when only bytes that carry no pixel were cut) the whole
// picture.
void expectEveryCutIsReported(const Bytes& file,
                              const std::function<RasterReadResult(std::span<const std::uint8_t>)>& read) {
    const RasterReadResult whole = read(file);
    ASSERT_TRUE(whole.image) << whole.error;
    ASSERT_EQ(whole.image->damage, "");
    for (std::size_t n = 0; n < file.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizer sees any read past them.
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        const RasterReadResult r = read(cut);
        if (!r.image) {
            EXPECT_NE(r.error, "") << "cut at " << n;
            continue;
        }
        expectSound(*r.image);
        if (r.image->damage.empty()) {
            EXPECT_EQ(pixels(*r.image), pixels(*whole.image)) << "cut at " << n;
        }
    }
}

// --- BMP -----------------------------------------------------------------

// 3 x 2, 8 bits, rows bottom-up padded to 4 bytes; a table of 3 entries.
BmpSpec eightBitSpec() {
    return {.width = 3,
            .height = 2,
            .coloursUsed = 3,
            .table = quads({Red, Green, Blue}),
            .data = {2, 1, 0, 0, /* top row: */ 0, 1, 2, 0}};
}

// 3 x 2 RLE4 of the same table. Row 0: a run of 4 (one past the row) of 1,
// 2; row 1: a literal of 3.
BmpSpec rle4Spec() {
    return {.width = 3,
            .height = 2,
            .bits = 4,
            .compression = 2,
            .coloursUsed = 3,
            .table = quads({Red, Green, Blue}),
            .data = {4, 0x12, 0, 0, 0, 3, 0x01, 0x20, 0, 1}};
}

// 2 x 1, 32 bits through a V5 header's masks, alpha among them.
BmpSpec v5Spec() {
    return {.width = 2,
            .height = 1,
            .bits = 32,
            .compression = 3,
            .headerBytes = 124,
            .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
            .data = {1, 2, 3, 0, 4, 5, 6, 9}};
}

TEST(BmpReader, EightBitsThroughTheTableBottomUpAndTopDown) {
    const RasterReadResult read = ostrel::readBmp(bmpFile(eightBitSpec()));
    const RasterImage image = imageOf(read);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(pixels(image), (std::vector<RgbaColour>{Red, Green, Blue, Blue, Green, Red}));
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(image.colourTable, (std::vector<RgbaColour>{Red, Green, Blue}));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.damage, "");
    EXPECT_EQ(image.description, "BMP, Windows 3 header, 8 bits a pixel, uncompressed, bottom-up");

    BmpSpec topDown = eightBitSpec();
    topDown.height = -2;
    const RasterImage flipped = imageOf(ostrel::readBmp(bmpFile(topDown)));
    EXPECT_EQ(pixels(flipped), (std::vector<RgbaColour>{Blue, Green, Red, Red, Green, Blue}));
    EXPECT_NE(flipped.description.find("top-down"), std::string::npos);
}

TEST(BmpReader, IndicesPastTheTableAreBlackAndKeepAnEntry) {
    BmpSpec s = eightBitSpec();
    s.data = {7, 1, 0, 0, 0, 1, 200, 0};
    const RasterImage image = imageOf(ostrel::readBmp(bmpFile(s)));
    expectSound(image);
    EXPECT_EQ(pixel(image, 2, 0), Black);
    EXPECT_EQ(pixel(image, 0, 1), Black);
    EXPECT_EQ(image.colourTable.size(), 201u);
}

TEST(BmpReader, OneAndFourBitsAndTheCoreHeader) {
    const BmpSpec one{.width = 10,
                      .height = 1,
                      .bits = 1,
                      .table = quads({Black, White}),
                      .data = {0xA5, 0x80, 0, 0}};  // 1010 0101 10
    const RasterImage mono = imageOf(ostrel::readBmp(bmpFile(one)));
    EXPECT_EQ(pixels(mono),
              (std::vector<RgbaColour>{White, Black, White, Black, Black, White, Black, White, White, Black}));
    EXPECT_EQ(mono.description, "BMP, Windows 3 header, 1 bit a pixel, uncompressed, bottom-up");

    // The OS/2 core header: 16-bit sizes and three-byte table entries.
    const BmpSpec core{.width = 3,
                       .height = 1,
                       .bits = 4,
                       .headerBytes = 12,
                       .table = {0, 0, 255, 255, 0, 0},  // red, blue
                       .data = {0x10, 0x10, 0, 0}};
    const RasterImage os2 = imageOf(ostrel::readBmp(bmpFile(core)));
    EXPECT_EQ(pixels(os2), (std::vector<RgbaColour>{Blue, Red, Blue}));
    EXPECT_EQ(os2.description, "BMP, OS/2 header, 4 bits a pixel, uncompressed, bottom-up");
}

TEST(BmpReader, DirectColourPlainAndThroughMasks) {
    // 24 bits: blue, green, red.
    const BmpSpec rgb{.width = 2, .height = 1, .bits = 24, .data = {1, 2, 3, 4, 5, 6, 0, 0}};
    EXPECT_EQ(pixels(imageOf(ostrel::readBmp(bmpFile(rgb)))),
              (std::vector<RgbaColour>{{3, 2, 1, 255}, {6, 5, 4, 255}}));

    // 16 bits without masks: 5-5-5; levels v x 255 / 31.
    BmpSpec words = rgb;
    words.bits = 16;
    words.data = {0x1F, 0x7C, 0xE0, 0x03};  // 0x7C1F magenta, 0x03E0 green
    EXPECT_EQ(pixels(imageOf(ostrel::readBmp(bmpFile(words)))),
              (std::vector<RgbaColour>{{255, 0, 255, 255}, {0, 255, 0, 255}}));

    // 16 bits of 5-6-5 through bit fields after a Windows 3 header.
    BmpSpec fields = words;
    fields.compression = 3;
    fields.table = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    fields.data = {0x10, 0x84, 0, 0};  // 0x8410: 16/31, 32/63, 16/31
    EXPECT_EQ(pixel(imageOf(ostrel::readBmp(bmpFile(fields))), 0, 0), (RgbaColour{131, 129, 131, 255}));

    // 32 bits, plain: the fourth byte is unused, the picture opaque.
    BmpSpec plain32 = rgb;
    plain32.bits = 32;
    plain32.data = {1, 2, 3, 0, 4, 5, 6, 9};
    const RasterImage opaque = imageOf(ostrel::readBmp(bmpFile(plain32)));
    EXPECT_EQ(pixels(opaque), (std::vector<RgbaColour>{{3, 2, 1, 255}, {6, 5, 4, 255}}));
    EXPECT_FALSE(opaque.hasAlpha);

    // The same bytes through a V5 header's masks, alpha among them.
    const RasterImage alpha = imageOf(ostrel::readBmp(bmpFile(v5Spec())));
    EXPECT_EQ(pixels(alpha), (std::vector<RgbaColour>{{3, 2, 1, 0}, {6, 5, 4, 9}}));
    EXPECT_TRUE(alpha.hasAlpha);
    EXPECT_EQ(alpha.description, "BMP, V5 header, 32 bits a pixel, bit fields, bottom-up");
}

// 4 x 3 RLE8: a run, an end of line, a literal of three, a move up, a run
// of one, the end of the bitmap; what is skipped stays transparent.
BmpSpec rle8Spec() {
    return {.width = 4,
            .height = 3,
            .compression = 1,
            .coloursUsed = 3,
            .table = quads({Red, Green, Blue}),
            .data = {4, 1, 0, 0, /* row 1 */ 0, 3, 2, 0, 1, 0, /* pad */ 0, 2, 0, 1, /* row 2 at x 3 */ 1, 2, 0, 1}};
}

TEST(BmpReader, Rle8RunsLiteralsMovesAndEnds) {
    const RasterImage image = imageOf(ostrel::readBmp(bmpFile(rle8Spec())));
    expectSound(image);
    EXPECT_EQ(image.damage, "");
    // Rows from the top: stored row 2, 1, 0.
    EXPECT_EQ(pixels(image), (std::vector<RgbaColour>{Clear, Clear, Clear, Blue,  //
                                                      Blue, Red, Green, Clear,    //
                                                      Green, Green, Green, Green}));
    EXPECT_TRUE(image.hasAlpha);
}

TEST(BmpReader, Rle4AlternatesNibblesAndDropsWhatPassesTheRow) {
    const RasterImage image = imageOf(ostrel::readBmp(bmpFile(rle4Spec())));
    expectSound(image);
    EXPECT_EQ(image.damage, "");
    EXPECT_EQ(pixels(image), (std::vector<RgbaColour>{Red, Green, Blue, Green, Blue, Green}));
}

TEST(BmpReader, RunLengthDamageIsReportedAndStaysInside) {
    struct Case {
        const char* name;
        Bytes data;
        const char* damage;
    };
    const Case cases[] = {
        {"move past the last row", {2, 1, 0, 2, 0, 9, 1, 1}, "past the end"},
        {"move past the row's end", {0, 2, 9, 0, 0, 1}, "past the end"},
        {"literal cut short", {0, 5, 1, 2}, "truncated"},
        {"no end of bitmap, rows missing", {4, 1}, "truncated"},
        {"move cut short", {0, 2, 1}, "truncated"},
    };
    for (const Case& c : cases) {
        BmpSpec s = rle8Spec();
        s.data = c.data;
        const RasterReadResult read = ostrel::readBmp(bmpFile(s));
        const RasterImage image = imageOf(read);
        expectSound(image);
        EXPECT_NE(image.damage.find(c.damage), std::string::npos) << c.name << ": " << image.damage;
    }
}

TEST(BmpReader, HostileHeadersAreRefusedInOneLine) {
    const HeaderChange<BmpSpec> cases[] = {
        {"too wide", [](BmpSpec& s) { s.width = 8193; }, "too large"},
        {"too tall top-down", [](BmpSpec& s) { s.height = -8193; }, "too large"},
        {"most negative height", [](BmpSpec& s) { s.height = INT32_MIN; }, "too large"},
        {"negative width", [](BmpSpec& s) { s.width = -3; }, "negative"},
        {"no width", [](BmpSpec& s) { s.width = 0; }, "nothing to show"},
        {"2 bits", [](BmpSpec& s) { s.bits = 2; }, "2 bits"},
        {"RLE8 of 4 bits", [](BmpSpec& s) { s.compression = 1, s.bits = 4; }, "does not go with"},
        {"bit fields of 8 bits", [](BmpSpec& s) { s.compression = 3; }, "does not go with"},
        {"JPEG inside", [](BmpSpec& s) { s.compression = 4; }, "JPEG"},
        {"header of 30 bytes", [](BmpSpec& s) { s.headerBytes = 30; }, "not supported"},
    };
    for (const auto& c : cases) {
        BmpSpec s = eightBitSpec();
        c.change(s);
        expectRefused(ostrel::readBmp(bmpFile(s)), c);
    }
    // A colour count beyond what the bits can index takes 256 entries.
    BmpSpec many = eightBitSpec();
    many.coloursUsed = 0xFFFFFFFF;
    const RasterReadResult read = ostrel::readBmp(bmpFile(many));
    EXPECT_TRUE(read.image);
    EXPECT_NE(read.image->damage.find("colour table"), std::string::npos);
}

TEST(BmpReader, PixelsCutShortAreDamageAndTransparent) {
    BmpSpec s = eightBitSpec();
    s.data.resize(5);  // the bottom row and one pixel of the top one
    const RasterImage image = imageOf(ostrel::readBmp(bmpFile(s)));
    EXPECT_EQ(pixels(image), (std::vector<RgbaColour>{Red, Clear, Clear, Blue, Green, Red}));
    EXPECT_NE(image.damage.find("truncated"), std::string::npos);
    // Only the last row's padding missing loses nothing.
    s = eightBitSpec();
    s.data.resize(7);
    EXPECT_EQ(imageOf(ostrel::readBmp(bmpFile(s))).damage, "");
}

TEST(BmpReader, SniffsTheSignatureAndAHeaderSize) {
    EXPECT_TRUE(ostrel::looksLikeBmp(bmpFile(eightBitSpec())));
    EXPECT_TRUE(ostrel::looksLikeBmp(Bytes{'B', 'M'}));
    EXPECT_FALSE(ostrel::looksLikeBmp(Bytes{'B'}));
    EXPECT_FALSE(ostrel::looksLikeBmp(Bytes{'B', 'A', 0, 0}));
    Bytes zeroHeader = bmpFile(eightBitSpec());
    zeroHeader[14] = 0;
    EXPECT_FALSE(ostrel::looksLikeBmp(zeroHeader));
}

TEST(BmpReader, EveryCutIsReported) {
    BmpSpec rle4 = rle4Spec();
    rle4.width = 5;
    rle4.data = {5, 0x12, 0, 0, 0, 5, 0x01, 0x20, 0x10, 0, 0, 1};
    BmpSpec v5 = v5Spec();
    v5.height = -2;
    v5.data = Bytes(16, 0x80);
    for (const BmpSpec& s : {eightBitSpec(), rle8Spec(), rle4, v5}) {
        SCOPED_TRACE(s.bits);
        expectEveryCutIsReported(bmpFile(s), ostrel::readBmp);
    }
}

// --- Targa ---------------------------------------------------------------

struct TargaSpec {
    std::uint8_t type = 2;
    std::uint8_t mapType = 0;
    std::uint16_t mapFirst = 0, mapLength = 0;
    std::uint8_t mapBits = 0;
    std::uint16_t width = 0, height = 0;
    std::uint8_t depth = 24, descriptor = 0;
    Bytes id = {}, map = {}, data = {};
};

Bytes targaFile(const TargaSpec& s) {
    Bytes b = {static_cast<std::uint8_t>(s.id.size()), s.mapType, s.type};
    put16(b, s.mapFirst);
    put16(b, s.mapLength);
    b.push_back(s.mapBits);
    put16(b, 0);
    put16(b, 0);
    put16(b, s.width);
    put16(b, s.height);
    b.push_back(s.depth);
    b.push_back(s.descriptor);
    b.insert(b.end(), s.id.begin(), s.id.end());
    b.insert(b.end(), s.map.begin(), s.map.end());
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// 3 x 2, colour-mapped: a map of three 24-bit entries for indices 5 to 7.
TargaSpec mappedSpec() {
    return {.type = 1,
            .mapType = 1,
            .mapFirst = 5,
            .mapLength = 3,
            .mapBits = 24,
            .width = 3,
            .height = 2,
            .depth = 8,
            .id = {'h', 'i'},
            .map = {0, 0, 255, 0, 255, 0, 255, 0, 0},  // red, green, blue
            .data = {5, 6, 7, /* top row: */ 7, 9, 5}};
}

TEST(TargaReader, ColourMappedFromAFirstEntry) {
    const RasterImage image = imageOf(ostrel::readTarga(targaFile(mappedSpec())));
    expectSound(image);
    EXPECT_EQ(pixels(image), (std::vector<RgbaColour>{Blue, Black, Red, Red, Green, Blue}));
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{7, 9, 5, 5, 6, 7}));
    EXPECT_EQ(image.colourTable.size(), 10u);  // up to index 9, seen though outside the map
    EXPECT_EQ(image.colourTable[6], Green);
    EXPECT_EQ(image.damage, "");
    EXPECT_EQ(image.description,
              "Targa, colour-mapped, 8 bits a pixel, colour map of 3 entries, uncompressed, bottom-up");
    // Stored pixels of a colour-mapped file are not the viewer's 24-bit rows.
    EXPECT_FALSE(ostrel::parseTarga(targaFile(mappedSpec())).image);
}

TEST(TargaReader, RunLengthGreyAndMapsOfSixteenAndThirtyTwoBits) {
    // Type 11, top-down: a run of 4 of level 10, a literal of 2.
    const TargaSpec grey{
        .type = 11, .width = 3, .height = 2, .depth = 8, .descriptor = 0x20, .data = {0x83, 10, 0x01, 20, 30}};
    const RasterImage g = imageOf(ostrel::readTarga(targaFile(grey)));
    expectSound(g);
    EXPECT_EQ(g.indices, (std::vector<std::uint8_t>{10, 10, 10, 10, 20, 30}));
    EXPECT_EQ(pixel(g, 2, 1), (RgbaColour{30, 30, 30, 255}));
    EXPECT_EQ(g.colourTable.size(), 256u);

    // Type 9 with 16-bit map entries (5-5-5) and type 1 with 32-bit ones (alpha).
    TargaSpec mapped16 = mappedSpec();
    mapped16.type = 9;
    mapped16.mapBits = 16;
    mapped16.map = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00};
    mapped16.data = {0x85, 6};
    const RasterImage m16 = imageOf(ostrel::readTarga(targaFile(mapped16)));
    EXPECT_EQ(pixels(m16), std::vector<RgbaColour>(6, Green));
    TargaSpec mapped32 = mappedSpec();
    mapped32.mapBits = 32;
    mapped32.map = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const RasterImage m32 = imageOf(ostrel::readTarga(targaFile(mapped32)));
    EXPECT_EQ(pixel(m32, 0, 1), (RgbaColour{3, 2, 1, 4}));
    EXPECT_TRUE(m32.hasAlpha);
}

TEST(TargaReader, TrueColourOfFifteenAndThirtyTwoBits) {
    // 15 bits, right to left: bit 15 is not alpha.
    const TargaSpec words{.width = 2,
                          .height = 1,
                          .depth = 15,
                          .descriptor = 0x10,
                          .data = {0x00, 0xFC, 0x1F, 0x00}};  // red with bit 15, blue
    const RasterImage w = imageOf(ostrel::readTarga(targaFile(words)));
    EXPECT_EQ(pixels(w), (std::vector<RgbaColour>{Blue, Red}));
    EXPECT_TRUE(w.indices.empty());
    // As stored rows for repacking they are 16-bit words, left to right.
    const ostrel::TargaParseResult stored = ostrel::parseTarga(targaFile(words));
    ASSERT_TRUE(stored.image) << stored.error;
    EXPECT_EQ(stored.image->bitsPerPixel, 16);
    EXPECT_EQ(stored.image->depth, 15);
    EXPECT_EQ(stored.image->pixels, (Bytes{0x1F, 0x00, 0x00, 0xFC}));

    // 32 bits with 8 attribute bits: alpha; without them, opaque.
    TargaSpec bgra{.width = 1, .height = 1, .depth = 32, .descriptor = 8, .data = {1, 2, 3, 4}};
    EXPECT_EQ(pixel(imageOf(ostrel::readTarga(targaFile(bgra))), 0, 0), (RgbaColour{3, 2, 1, 4}));
    bgra.descriptor = 0;
    EXPECT_EQ(pixel(imageOf(ostrel::readTarga(targaFile(bgra))), 0, 0), (RgbaColour{3, 2, 1, 255}));
}

TEST(TargaReader, HeadersThatDoNotHoldTogether) {
    const HeaderChange<TargaSpec> cases[] = {
        {"mapped without a map", [](TargaSpec& s) { s.mapType = 0; }, "without a colour map"},
        {"map entries of 8 bits", [](TargaSpec& s) { s.mapBits = 8; }, "entries of 8 bits"},
        {"mapped pixels of 24 bits", [](TargaSpec& s) { s.depth = 24; }, "24 bits"},
        {"image type 32", [](TargaSpec& s) { s.type = 32; }, "image type 32"},
        {"interleaved", [](TargaSpec& s) { s.descriptor = 0x40; }, "interleaved"},
        {"too wide", [](TargaSpec& s) { s.width = 8193; }, "too large"},
        {"no height", [](TargaSpec& s) { s.height = 0; }, "nothing to show"},
        {"map past the end", [](TargaSpec& s) { s.mapLength = 200; }, "colour map"},
    };
    for (const auto& c : cases) {
        TargaSpec s = mappedSpec();
        c.change(s);
        const Bytes file = targaFile(s);
        expectRefused(ostrel::readTarga(file), c);
        // Too large is still sure to be Targa: its reader says why it is refused.
        EXPECT_EQ(ostrel::targaHeaderIsStrict(file), std::string(c.name) == "too wide") << c.name;
    }
    EXPECT_TRUE(ostrel::targaHeaderIsStrict(targaFile(mappedSpec())));
    // A true-colour header naming a map length without a map is not sure.
    const TargaSpec stray{.mapLength = 4, .width = 1, .height = 1, .data = {1, 2, 3}};
    EXPECT_FALSE(ostrel::targaHeaderIsStrict(targaFile(stray)));
    EXPECT_TRUE(ostrel::looksLikeTarga(targaFile(stray)));
}

TEST(TargaReader, EveryCutIsReported) {
    TargaSpec rle = mappedSpec();
    rle.type = 9;
    rle.data = {0x81, 5, 0x02, 6, 7, 5, 0x80, 6};
    const TargaSpec rgba{.type = 10,
                         .width = 3,
                         .height = 2,
                         .depth = 32,
                         .descriptor = 0x28,
                         .data = {0x82, 1, 2, 3, 4, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    const TargaSpec grey{
        .type = 3, .width = 2, .height = 2, .depth = 16, .descriptor = 8, .data = {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const TargaSpec& s : {mappedSpec(), rle, rgba, grey}) {
        SCOPED_TRACE(int{s.type});
        expectEveryCutIsReported(targaFile(s), ostrel::readTarga);
    }
}

// --- PNG and JPEG: what does not decode is said, never a crash ---------------

TEST(LibraryReaders, DamagedPngAndJpegBytesGiveAReason) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
                       0,    0,   2,   0,   0,    0,    2,    8,    2, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF};
    for (std::size_t n = 0; n <= png.size(); ++n) {
        const RasterReadResult r = ostrel::readPng(std::span<const std::uint8_t>(png.data(), n));
        EXPECT_FALSE(r.image) << n;
        EXPECT_NE(r.error, "") << n;
    }
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 2, 1, 1, 0x11, 0};
    for (std::size_t n = 0; n <= jpeg.size(); ++n) {
        const RasterReadResult r = ostrel::readJpeg(std::span<const std::uint8_t>(jpeg.data(), n));
        EXPECT_FALSE(r.image) << n;
        EXPECT_NE(r.error, "") << n;
    }
    EXPECT_FALSE(ostrel::looksLikePng(Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_TRUE(ostrel::looksLikeJpeg(jpeg));
}

// --- EXIF orientation ----------------------------------------------------------

// An APP1 block of one directory of `tags` (tag, type, count, value) in
// Intel or Motorola order.
Bytes exifBlock(bool motorola, const std::vector<std::array<std::uint32_t, 4>>& tags) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](std::uint32_t v) {
        if (motorola) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto u32 = [&](std::uint32_t v) { motorola ? (u16(v >> 16), u16(v & 0xFFFF)) : (u16(v & 0xFFFF), u16(v >> 16)); };
    b.push_back(motorola ? 'M' : 'I');
    b.push_back(motorola ? 'M' : 'I');
    u16(42);
    u32(8);
    u16(static_cast<std::uint32_t>(tags.size()));
    for (const auto& t : tags) {
        u16(t[0]);
        u16(t[1]);
        u32(t[2]);
        u16(t[3]);  // a short sits in the first half of the value
        u16(0);
    }
    u32(0);
    return b;
}

TEST(ExifOrientation, FoundInEitherByteOrderAndOnlyWhereItIsSound) {
    for (bool motorola : {false, true}) {
        SCOPED_TRACE(motorola);
        for (std::uint32_t o = 1; o <= 8; ++o)
            EXPECT_EQ(ostrel::exifOrientation(exifBlock(motorola, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, o}})), int(o));
        // Out of range, of another type, or none: as stored.
        EXPECT_EQ(ostrel::exifOrientation(exifBlock(motorola, {{0x0112, 3, 1, 9}})), 1);
        EXPECT_EQ(ostrel::exifOrientation(exifBlock(motorola, {{0x0112, 3, 1, 0}})), 1);
        EXPECT_EQ(ostrel::exifOrientation(exifBlock(motorola, {{0x0112, 4, 1, 6}})), 1);
        EXPECT_EQ(ostrel::exifOrientation(exifBlock(motorola, {{0x0110, 3, 1, 6}})), 1);
    }
    // Every cut of a sound block, a directory offset past the end, many
    // entries claimed and a wrong signature read nothing outside the bytes.
    const Bytes whole = exifBlock(false, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, 6}});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(ostrel::exifOrientation(cut), n >= 6 + 8 + 2 + 24 ? 6 : 1) << n;
    }
    Bytes far = whole;
    far[10] = 0xF0;
    EXPECT_EQ(ostrel::exifOrientation(far), 1);
    far[10] = 0xFF, far[11] = 0xFF, far[12] = 0xFF, far[13] = 0xFF;
    EXPECT_EQ(ostrel::exifOrientation(far), 1);
    Bytes many = whole;
    many[14] = 0xFF, many[15] = 0xFF;
    EXPECT_EQ(ostrel::exifOrientation(many), 6);  // found before the entries run out
    many[14 + 2 + 12 + 1] = 0x02;                 // the second entry no longer the orientation
    EXPECT_EQ(ostrel::exifOrientation(many), 1);
    Bytes other = whole;
    other[0] = 'e';
    EXPECT_EQ(ostrel::exifOrientation(other), 1);
}

TEST(ExifOrientation, EachValueTurnsAndMirrorsPixelsAndIndices) {
    // 3 x 2, pixel k of index k: where each stored pixel shows.
    const std::vector<std::vector<std::uint8_t>> shown = {
        {0, 1, 2, 3, 4, 5}, {2, 1, 0, 5, 4, 3}, {5, 4, 3, 2, 1, 0}, {3, 4, 5, 0, 1, 2},
        {0, 3, 1, 4, 2, 5}, {3, 0, 4, 1, 5, 2}, {5, 2, 4, 1, 3, 0}, {2, 5, 1, 4, 0, 3}};
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        RasterImage image = ostrel::blankRaster(3, 2);
        for (int k = 0; k < 6; ++k) image.colourTable.push_back(RgbaColour{std::uint8_t(10 * k), 1, 2, 255});
        image.indices.assign(6, 0);
        for (int k = 0; k < 6; ++k) ostrel::putIndex(image, std::size_t(k), std::uint8_t(k));
        ostrel::applyOrientation(image, o);
        EXPECT_EQ(image.width, o >= 5 ? 2u : 3u);
        EXPECT_EQ(image.height, o >= 5 ? 3u : 2u);
        EXPECT_EQ(image.indices, shown[std::size_t(o) - 1]);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(image.rgba[4 * k], 10 * image.indices[k]) << k;
    }
    RasterImage odd = ostrel::blankRaster(1, 1);
    ostrel::applyOrientation(odd, 9);
    ostrel::applyOrientation(odd, -3);
    EXPECT_EQ(odd.rgba.size(), 4u);
}

}  // namespace
