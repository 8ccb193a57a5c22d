// The platform's PNG encoder: every picture it writes decodes (by libpng) to
// exactly its pixels, in the layout chosen (palette bits, RGB, RGBA, tRNS);
// bad pictures are refused without a byte read outside them; the display
// snapshot decodes to the window's pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <win16/gdi.h>
#include <win16/png.h>
#include <win16/user.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sink given to the encoder: each call adds one piece to the Bytes that context points to, so
// the pieces must arrive in file order. Returning 1 asks for more; a sink that returns 0 ends the
// encoding.
int append(void* context, const std::uint8_t* data, std::size_t size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), data, data + size);
    return 1;
}

// The picture borrows the vector's storage, so pixels must outlive it and must not be resized
// while it is in use. Fields not set here stay zero: a test that leaves stride at 0 describes rows
// packed without gaps, and filters and level are 0 unless a test sets them.
Win16PngPicture pictureOf(const Bytes& pixels, std::uint32_t w, std::uint32_t h, std::uint32_t format) {
    Win16PngPicture p{};
    p.width = w;
    p.height = h;
    p.format = format;
    p.pixels = pixels.data();
    p.size = pixels.size();
    return p;
}

// A refused picture comes back as an empty vector, even if the sink had already received some
// bytes, so callers need only test for empty.
Bytes encode(const Win16PngPicture& p) {
    Bytes out;
    if (Win16EncodePng(&p, append, &out) != 1) return {};
    return out;
}

// A failed decode leaves width and height 0 and pixels empty, which can't compare equal to a real
// picture.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    Bytes pixels;  // in the format asked for
};

// libpng's reading of the file, as RGB (channels 3) or RGBA (4).
Decoded decode(const Bytes& png, int channels) {
    // libpng's simplified API needs the struct zeroed and its version set before the read begins.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return d;
    // Beginning the read fills in the file's own format, so the wanted one is set after it and
    // before the size is taken: PNG_IMAGE_SIZE follows this field, and a 3 x 2 picture takes 18
    // bytes as RGB and 24 as RGBA.
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    d.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) return {};
    d.width = image.width;
    d.height = image.height;
    return d;
}

// The header has fixed places: 8 signature bytes, 4 of length, 4 of type, then width at 16, height
// at 20, bit depth at 24 and colour type at 25. Type 2 is RGB, 3 palette and 6 RGBA. An empty
// encoding gives -1, which matches no expected value.
int bitDepth(const Bytes& png) { return png.size() > 25 ? png[24] : -1; }
int colourType(const Bytes& png) { return png.size() > 25 ? png[25] : -1; }

// Walks from chunk to chunk by their lengths instead of searching for the letters, which might
// also turn up inside compressed data.
bool hasChunk(const Bytes& png, const char* type) {
    for (std::size_t at = 8; at + 8 <= png.size();) {
        // The length is big-endian. The first byte is widened to unsigned because a shift by 24
        // could reach the sign bit of an int.
        const std::uint32_t length = std::uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) return true;
        // Length, type and CRC take 12 bytes around the data: the 13-byte header chunk at 8 leads
        // to the next one at 33. Widening to size_t keeps a huge length from wrapping in 32 bits.
        at += 12 + std::size_t{length};
    }
    return false;
}

// A picture of exactly `colours` colours (when it has room for them), as
// RGB or RGBA; alpha, when asked, varies with the colour.
Bytes pictureOfColours(std::uint32_t w, std::uint32_t h, std::uint32_t colours, int channels, bool translucent) {
    Bytes px(std::size_t{w} * h * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        // The first pixels bring in each colour once, and the rest scatter over the same set: with
        // 40 colours, pixel 40 takes colour 0 and pixel 41 takes colour 39.
        const auto k = static_cast<std::uint32_t>(i < colours ? i : (i * 7919) % colours);
        std::uint8_t* p = &px[i * static_cast<std::size_t>(channels)];
        // Green holds the high byte of k and blue the low byte inverted, so different k below
        // 65536 never share a colour. Red alone would not do: k = 1 and k = 257 both give 37, but
        // their greens are 0 and 1.
        p[0] = static_cast<std::uint8_t>(k * 37);
        p[1] = static_cast<std::uint8_t>(k >> 8);
        p[2] = static_cast<std::uint8_t>(255 - k);
        // Alpha depends on k alone, so it adds no further colours. Colour 0 gets alpha 0, which
        // makes a translucent picture of one colour wholly transparent.
        if (channels == 4) p[3] = translucent ? static_cast<std::uint8_t>(k * 53) : 255;
    }
    return px;
}

// Smooth fields, a flat band and grain: every filter has rows it suits.
Bytes trueColour(std::uint32_t w, std::uint32_t h, int channels) {
    Bytes px(std::size_t{w} * h * static_cast<std::size_t>(channels));
    // A fixed seed gives the same grain on every run; the unsigned arithmetic below wraps by
    // definition.
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * static_cast<std::size_t>(channels)];
            seed = seed * 1103515245u + 12345u;
            // Rows 4 to 7, 16 to 19 and so on are flat; a picture of four rows or fewer has none.
            const bool flat = (y / 4) % 3 == 1;
            // Flat rows hold 7, 47, 87 and 127 in their channels. Elsewhere channel c climbs by c
            // + 1 per column and 3 - c per row, plus grain of 0 to 3: at x = 10, y = 2, channel 0
            // is 16 to 19. Sums past 255 wrap.
            for (int c = 0; c < channels; ++c)
                p[c] = flat ? static_cast<std::uint8_t>(40 * c + 7)
                            : static_cast<std::uint8_t>(x * (c + 1) + y * (3 - c) + ((seed >> (16 + c)) & 3));
        }
    return px;
}

// Up to 2 colours are expected in 1 bit, up to 4 in 2, up to 16 in 4 and up to 256 in 8, with RGB
// beyond that. The cases sit on both sides of these limits.
TEST(PngEncoder, PalettePicturesTakeTheFewestBitsAndDecodeExactly) {
    struct Case {
        std::uint32_t colours;
        int depth, type;
    };
    const Case cases[] = {{1, 1, 3},  {2, 1, 3},   {3, 2, 3},   {4, 2, 3},   {5, 4, 3},   {16, 4, 3},
                          {17, 8, 3}, {200, 8, 3}, {256, 8, 3}, {257, 8, 2}, {5000, 8, 2}};
    // Most widths leave the last byte of a packed row partly used: 9 pixels at 1 bit take two
    // bytes, the second holding a single pixel.
    const std::uint32_t sizes[][2] = {{1, 1}, {3, 2}, {7, 5}, {8, 3}, {9, 4}, {61, 53}, {129, 3}};
    for (const Case& c : cases)
        for (const auto& size : sizes) {
            const std::uint32_t w = size[0], h = size[1];
            // A picture with fewer pixels than colours could not show them all, and the expected
            // depth would be wrong: 3 x 2 has room for 5 colours but not for 16.
            if (std::size_t{w} * h < c.colours) continue;
            const Bytes px = pictureOfColours(w, h, c.colours, 3, false);
            const Bytes png = encode(pictureOf(px, w, h, WIN16_PNG_RGB));
            SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(w) + " x " + std::to_string(h));
            ASSERT_FALSE(png.empty());
            EXPECT_EQ(bitDepth(png), c.depth);
            EXPECT_EQ(colourType(png), c.type);
            EXPECT_FALSE(hasChunk(png, "tRNS"));
            const Decoded d = decode(png, 3);
            EXPECT_EQ(d.width, w);
            EXPECT_EQ(d.height, h);
            EXPECT_EQ(d.pixels, px);
        }
}

// The layout depends on two things, whether the colours fit a palette and whether some alpha is
// below 255. The pixels are compared as RGBA, so even the colour beneath an alpha of 0 has to
// survive.
TEST(PngEncoder, RgbaKeepsItsAlphaAndDropsItWhereAllIsOpaque) {
    struct Case {
        const char* what;
        std::uint32_t colours;
        bool translucent;
        int type;
        bool trns;
    };
    const Case cases[] = {{"few translucent colours: palette and tRNS", 40, true, 3, true},
                          {"one translucent colour", 1, true, 3, true},
                          {"few opaque colours: palette alone", 40, false, 3, false},
                          {"many translucent colours: RGBA", 3000, true, 6, false},
                          {"many opaque colours: RGB", 3000, false, 2, false}};
    for (const Case& c : cases)
        for (std::uint32_t w : {5u, 64u, 77u}) {
            // Even width 5 gives 305 pixels, so the cases of 3000 colours still show more than a
            // palette's 256 there.
            const std::uint32_t h = 61;  // more than 256 pixels
            const Bytes px = pictureOfColours(w, h, c.colours, 4, c.translucent);
            const Bytes png = encode(pictureOf(px, w, h, WIN16_PNG_RGBA));
            SCOPED_TRACE(std::string(c.what) + ", width " + std::to_string(w));
            ASSERT_FALSE(png.empty());
            EXPECT_EQ(colourType(png), c.type);
            EXPECT_EQ(hasChunk(png, "tRNS"), c.trns);
            EXPECT_EQ(decode(png, 4).pixels, px);
        }
    // Many translucent colours through every filter.
    const Bytes px = trueColour(93, 40, 4);
    // Doubling the mask sets one filter bit per pass, so no other filter can stand in for one that
    // goes wrong.
    for (std::uint32_t filters = 1; filters <= WIN16_PNG_FILTER_ALL; filters <<= 1) {
        Win16PngPicture p = pictureOf(px, 93, 40, WIN16_PNG_RGBA);
        p.filters = filters;
        const Bytes png = encode(p);
        EXPECT_EQ(colourType(png), 6);
        EXPECT_EQ(decode(png, 4).pixels, px) << "filters " << filters;
    }
}

TEST(PngEncoder, TrueColourDecodesExactlyWithEveryFilterAndLevel) {
    for (std::uint32_t w : {1u, 2u, 5u, 64u, 333u}) {
        const std::uint32_t h = 650;  // more than 256 colours, and many row groups
        const Bytes px = trueColour(w, h, 3);
        // 0 is what pictureOf leaves, 6 joins bits 2 and 4, and 31 sets all five. Levels 0 and 12
        // are the ends of the accepted range; the refusal test below tries -1 and 13.
        for (std::uint32_t filters : {0u, 1u, 2u, 4u, 8u, 16u, 6u, 31u})
            for (int level : {0, 1, 6, 12}) {
                Win16PngPicture p = pictureOf(px, w, h, WIN16_PNG_RGB);
                p.filters = filters;
                p.level = level;
                const Bytes png = encode(p);
                SCOPED_TRACE("width " + std::to_string(w) + ", filters " + std::to_string(filters) + ", level " +
                             std::to_string(level));
                ASSERT_FALSE(png.empty());
                EXPECT_EQ(colourType(png), 2);
                EXPECT_EQ(decode(png, 3).pixels, px);
            }
    }
}

// Rows of 63 bytes lie 68 apart. The padding is 0xAB, so reading it as pixels would spoil the
// comparison.
TEST(PngEncoder, RowsApartAreReadWithTheirStride) {
    const std::uint32_t w = 21, h = 9;
    const std::size_t stride = 3 * w + 5;
    const Bytes tight = trueColour(w, h, 3);
    Bytes loose(stride * (h - 1) + 3 * w, 0xAB);  // the last row without its padding
    for (std::uint32_t y = 0; y < h; ++y) std::memcpy(&loose[stride * y], &tight[3 * w * y], 3 * w);
    Win16PngPicture p = pictureOf(loose, w, h, WIN16_PNG_RGB);
    p.stride = stride;
    EXPECT_EQ(decode(encode(p), 3).pixels, tight);
    // The bytes needed are stride * (h - 1) plus one tight row, 68 * 8 + 63 = 607; claiming 606
    // must be refused.
    p.size = loose.size() - 1;
    EXPECT_TRUE(encode(p).empty()) << "the last row's last byte is missing";
}

// The caller's palette has four bytes per entry, red, green, blue and alpha, and its entry count
// sets the bit depth expected in the file.
TEST(PngEncoder, IndexedPicturesKeepTheirPalette) {
    struct Case {
        std::uint32_t entries;
        int depth;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{4, 2}, Case{9, 4}, Case{16, 4}, Case{100, 8}, Case{256, 8}}) {
        const std::uint32_t w = 13, h = 7;
        Bytes palette(4 * c.entries);
        for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 29 + 3);
        // Entry 0 is opaque and entry 1 has alpha 1, so any palette of two or more entries needs
        // tRNS and a palette of one does not.
        for (std::uint32_t e = 0; e < c.entries; ++e)
            palette[4 * e + 3] = e % 3 == 0 ? 255 : static_cast<std::uint8_t>(e);
        Bytes indices(std::size_t{w} * h);
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % c.entries);
        Win16PngPicture p = pictureOf(indices, w, h, WIN16_PNG_INDEXED);
        p.palette = palette.data();
        p.paletteCount = c.entries;
        const Bytes png = encode(p);
        SCOPED_TRACE(std::to_string(c.entries) + " entries");
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(colourType(png), 3);
        EXPECT_EQ(bitDepth(png), c.depth);
        EXPECT_EQ(hasChunk(png, "tRNS"), c.entries > 1);
        const Decoded d = decode(png, 4);
        // The decoder returns colours, not indices, so each pixel is checked against the palette
        // entry that its index names.
        for (std::size_t i = 0; i < indices.size(); ++i)
            ASSERT_EQ(0, std::memcmp(&d.pixels[4 * i], &palette[4 * std::size_t{indices[i]}], 4)) << "pixel " << i;
    }
}

// Two entries alone would fit in 1 bit, but index 255 forces 8. Pixels 2 and 3, with indices 2 and
// 255, must decode as zeros while their neighbours keep their colours.
TEST(PngEncoder, IndicesBeyondThePaletteShowAsOpaqueBlack) {
    const Bytes palette = {10, 20, 30, 255, 40, 50, 60, 255};
    const Bytes indices = {0, 1, 2, 255, 1, 0};
    Win16PngPicture p = pictureOf(indices, 3, 2, WIN16_PNG_INDEXED);
    p.palette = palette.data();
    p.paletteCount = 2;
    const Bytes png = encode(p);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(bitDepth(png), 8) << "the file's palette reaches the highest index";
    EXPECT_EQ(decode(png, 3).pixels, (Bytes{10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0, 40, 50, 60, 10, 20, 30}));
}

// Tries both sides of a row width of 8192. With three colours at 2 bits, 8192 pixels fill 2048
// bytes exactly and 8193 need one more byte for a single pixel.
TEST(PngEncoder, RowsOf8192PixelsAndMore) {
    for (std::uint32_t w : {8192u, 8193u}) {
        const Bytes rgb = trueColour(w, 3, 3);
        EXPECT_EQ(decode(encode(pictureOf(rgb, w, 3, WIN16_PNG_RGB)), 3).pixels, rgb) << w;
        const Bytes rgba = trueColour(w, 2, 4);
        EXPECT_EQ(decode(encode(pictureOf(rgba, w, 2, WIN16_PNG_RGBA)), 4).pixels, rgba) << w;
        const Bytes few = pictureOfColours(w, 2, 3, 3, false);
        const Bytes png = encode(pictureOf(few, w, 2, WIN16_PNG_RGB));
        EXPECT_EQ(bitDepth(png), 2);
        EXPECT_EQ(decode(png, 3).pixels, few) << w;
    }
}

TEST(PngEncoder, RefusesPicturesItCannotReadWhole) {
    // Exactly the 48 bytes of a 4 x 4 RGB picture, so one more row or one byte less no longer
    // fits.
    const Bytes px(3 * 4 * 4, 7);
    const Bytes palette(4 * 2, 9);
    struct Case {
        const char* what;
        void (*change)(Win16PngPicture&);
    };
    // Each change spoils a picture that is otherwise good. A row takes 12 bytes, so a stride of 11
    // is too short, and a stride of 13 needs 13 * 3 + 12 = 51 bytes of the 48.
    const Case cases[] = {
        {"no pixels", [](Win16PngPicture& p) { p.pixels = nullptr; }},
        {"no width", [](Win16PngPicture& p) { p.width = 0; }},
        {"no height", [](Win16PngPicture& p) { p.height = 0; }},
        {"a row more than the bytes", [](Win16PngPicture& p) { p.height = 5; }},
        {"a byte short", [](Win16PngPicture& p) { --p.size; }},
        {"a stride shorter than a row", [](Win16PngPicture& p) { p.stride = 11; }},
        {"a stride whose rows run past the bytes", [](Win16PngPicture& p) { p.stride = 13; }},
        {"a stride that overflows", [](Win16PngPicture& p) { p.stride = SIZE_MAX / 2; }},
        {"an unknown format", [](Win16PngPicture& p) { p.format = 3; }},
        {"a level beyond 12", [](Win16PngPicture& p) { p.level = 13; }},
        {"a negative level", [](Win16PngPicture& p) { p.level = -1; }},
        {"an unknown filter", [](Win16PngPicture& p) { p.filters = 32; }},
        {"an index picture without a palette", [](Win16PngPicture& p) { p.format = WIN16_PNG_INDEXED; }},
        {"a palette of no entries",
         [](Win16PngPicture& p) {
             p.format = WIN16_PNG_INDEXED;
             p.paletteCount = 0;
         }},
        {"a palette of 257 entries",
         [](Win16PngPicture& p) {
             // Only two entries really exist, so the count has to be refused before the palette is
             // read.
             p.format = WIN16_PNG_INDEXED;
             p.paletteCount = 257;
         }},
        {"a width beyond PNG's", [](Win16PngPicture& p) { p.width = 0x80000000u; }},
        // Sizes claimed far beyond the bytes: refused before any is read.
        {"too many pixels to hold",
         [](Win16PngPicture& p) {
             // Both sides are the largest PNG allows, and with a 64-bit size_t the byte count
             // still fits below SIZE_MAX, so neither of those limits turns this picture away.
             p.width = p.height = 0x7FFFFFFFu;
             p.size = SIZE_MAX;
         }},
    };
    for (const Case& c : cases) {
        Win16PngPicture p = pictureOf(px, 4, 4, WIN16_PNG_RGB);
        // The text of the case decides this: the two named "palette of" get a real palette,
        // leaving only their count at fault. Rewording them would change what they test.
        if (std::strstr(c.what, "palette of")) p.palette = palette.data();
        c.change(p);
        Bytes out;
        EXPECT_EQ(Win16EncodePng(&p, append, &out), 0) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // A null picture and a null sink are refused as well. The last check encodes the unchanged
    // picture, which ties the refusals above to their changes.
    Win16PngPicture p = pictureOf(px, 4, 4, WIN16_PNG_RGB);
    EXPECT_EQ(Win16EncodePng(nullptr, append, nullptr), 0);
    EXPECT_EQ(Win16EncodePng(&p, nullptr, nullptr), 0);
    EXPECT_FALSE(encode(p).empty()) << "the picture itself is fine";
}

// The sink returns 1 until call number stopAt and 0 on that call. For the count to match, the
// encoder must send this picture in at least five pieces, so gathering output into fewer calls
// would fail the last case.
TEST(PngEncoder, ASinkThatStopsEndsTheEncoding) {
    const Bytes px = trueColour(50, 50, 3);
    const Win16PngPicture p = pictureOf(px, 50, 50, WIN16_PNG_RGB);
    struct Count {
        int calls = 0, stopAt = 0;
    };
    for (int stopAt : {1, 2, 5}) {
        Count count{0, stopAt};
        auto sink = [](void* c, const std::uint8_t*, std::size_t) {
            auto* k = static_cast<Count*>(c);
            return ++k->calls < k->stopAt ? 1 : 0;
        };
        EXPECT_EQ(Win16EncodePng(&p, sink, &count), 0);
        EXPECT_EQ(count.calls, stopAt) << "nothing is sent after the sink stops";
    }
}

// The snapshot file of a display of each mode decodes to the pixels the
// display's window shows.
TEST(DisplayPng, DecodesToTheWindowsPixels) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time from writing to one another's file; each
    // depth overwrites it.
    const fs::path file = fs::temp_directory_path() / ("png_encoder_test_" + std::to_string(getpid()) + ".png");
    for (int bits : {4, 8, 16, 24}) {
        const std::int16_t w = 97, h = 45;
        const std::uint16_t display = Win16CreateDisplay(static_cast<std::int16_t>(bits), w, h);
        ASSERT_NE(display, 0);
        const HWND wnd = Win16CreateWindow(display, 0, 0, w, h);
        const HDC dc = GetDC(wnd);
        // A 24-bit picture of gradients and grain, drawn with the display's colours.
        const Bytes rgb = trueColour(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3);
        // Rows of a DIB are padded to a multiple of 4 bytes: 97 pixels take 291, rounded up to
        // 292.
        const std::size_t stride = (3u * w + 3) & ~std::size_t{3};
        Bytes bits24(stride * static_cast<std::size_t>(h));
        // A positive biHeight means the bottom row comes first, so picture row 0 goes to DIB row
        // 44, and 2 - c turns RGB into the DIB's blue, green, red.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    bits24[stride * static_cast<std::size_t>(h - 1 - y) + 3u * x + c] =
                        rgb[(std::size_t(y) * w + x) * 3 + 2 - c];
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, bits24.data(), &info, DIB_RGB_COLORS), h);
        // The window's snapshot is the reference, not rgb, because a display of 4 or 8 bits cannot
        // hold all the colours drawn.
        Bytes shown(3u * w * h);
        ASSERT_EQ(Win16SnapshotWindow(wnd, shown.data(), static_cast<std::uint32_t>(shown.size())), 1);
        ASSERT_EQ(Win16WriteDisplayPng(display, file.c_str()), 1) << bits << " bits";
        std::ifstream in(file, std::ios::binary);
        const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Decoded d = decode(png, 3);
        EXPECT_EQ(d.width, static_cast<std::uint32_t>(w));
        EXPECT_EQ(d.height, static_cast<std::uint32_t>(h));
        EXPECT_EQ(d.pixels, shown) << bits << " bits";
        // At 8 bits or fewer a display has at most 256 colours, which fit a palette.
        if (bits <= 8) {
            EXPECT_EQ(colourType(png), 3) << "a display of few colours is written as a palette";
        }
        // Released in the reverse of the order they were made, as the DC belongs to the window and
        // the window to the display.
        ReleaseDC(wnd, dc);
        Win16DestroyWindow(wnd);
        Win16DestroyDisplay(display);
    }
    fs::remove(file);
}

}  // namespace
