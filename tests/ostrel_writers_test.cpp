// The viewer stand-in's output: BMP layout, PNG encoding, and files that are
// written whole or not at all.
#include <gtest/gtest.h>

#include "outputs/bmp_writer.h"
#include "outputs/output_file.h"
#include "outputs/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::array<ostrel::Rgb, 256> someColours() {
    std::array<ostrel::Rgb, 256> c{};
    for (int i = 0; i < 256; ++i)
        c[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2)};
    return c;
}

TEST(BmpWriter, PackedBitmapAndFileHeaders) {
    auto head = ostrel::packedDibHead(5, 3, someColours());
    std::vector<std::uint8_t> dib(head.begin(), head.end());
    dib.resize(ostrel::PackedDibHeadBytes + 8 * 3);  // stride of 5 pixels is 8
    std::vector<std::uint8_t> file = ostrel::bmpFile(dib);
    ASSERT_EQ(file.size(), 14u + 1064u + 24u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 10), 14u + 1064u);  // pixels start after the colour table
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), 5u);
    EXPECT_EQ(le32(file, 22), 3u);
    EXPECT_EQ(file[28], 8);  // bits per pixel
    EXPECT_EQ(le32(file, 34), 24u);
    EXPECT_EQ(le32(file, 46), 256u);
    // Entry 200: blue, green, red, reserved.
    std::size_t e = 14 + 40 + 4 * 200;
    EXPECT_EQ(file[e], 100);
    EXPECT_EQ(file[e + 1], 55);
    EXPECT_EQ(file[e + 2], 200);
    EXPECT_EQ(file[e + 3], 0);
}

TEST(BmpWriter, CropKeepsTheTopLeftRowsBottomUp) {
    // A 6 x 4 image whose pixel (x, y) is 10 y + x.
    const std::uint32_t w = 6, h = 4, stride = 8;
    std::vector<std::uint8_t> dib(ostrel::PackedDibHeadBytes + stride * h, 0xEE);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            dib[ostrel::PackedDibHeadBytes + stride * (h - 1 - y) + x] = static_cast<std::uint8_t>(10 * y + x);
    auto out = ostrel::cropPackedDib(dib, w, h, 3, 2, someColours());
    ASSERT_EQ(out.size(), ostrel::PackedDibHeadBytes + 4u * 2u);
    EXPECT_EQ(le32(out, 4), 3u);
    EXPECT_EQ(le32(out, 8), 2u);
    const std::uint8_t* rows = out.data() + ostrel::PackedDibHeadBytes;
    EXPECT_EQ(std::vector<std::uint8_t>(rows, rows + 8), (std::vector<std::uint8_t>{10, 11, 12, 0, 0, 1, 2, 0}));
    // Asking for more than there is gives what there is.
    EXPECT_EQ(ostrel::cropPackedDib(dib, w, h, 100, 100, someColours()).size(), dib.size());
}

// Decodes a PNG with libpng into RGB rows.
std::vector<std::uint8_t> readPng(const std::vector<std::uint8_t>& bytes, png_uint_32& w, png_uint_32& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    w = image.width;
    h = image.height;
    return rgb;
}

TEST(PngWriter, RoundTripsThePixels) {
    std::vector<std::uint8_t> rgb(3 * 7 * 5);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 31);
    std::string error;
    auto png = ostrel::encodePng(rgb, 7, 5, error);
    ASSERT_TRUE(error.empty()) << error;
    png_uint_32 w = 0, h = 0;
    EXPECT_EQ(readPng(png, w, h), rgb);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(h, 5u);

    EXPECT_TRUE(ostrel::encodePng(rgb, 7, 6, error).empty()) << "more rows than pixels";
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_TRUE(ostrel::encodePng(rgb, 0, 5, error).empty());
    EXPECT_FALSE(error.empty());
}

// Pictures of few colours become palette PNGs of as few bits as hold them;
// more than 256 colours stay RGB; every one decodes to the same pixels.
TEST(PngWriter, PaletteOfTheFewestBitsWhereTheColoursFit) {
    struct Case {
        int colours;
        int bitDepth, colourType;  // as the IHDR chunk gives them
    };
    const Case cases[] = {{1, 1, 3},  {2, 1, 3},  {3, 2, 3},   {4, 2, 3},   {5, 4, 3},
                          {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}, {3000, 8, 2}};
    for (const Case& c : cases) {
        const std::uint32_t w = 61, h = 53;  // odd sizes: rows end inside a byte
        std::vector<std::uint8_t> rgb(3 * w * h);
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
            auto k = static_cast<std::uint32_t>((i * 7919) % static_cast<std::size_t>(c.colours));
            rgb[3 * i] = static_cast<std::uint8_t>(k * 37);
            rgb[3 * i + 1] = static_cast<std::uint8_t>(k >> 8);
            rgb[3 * i + 2] = static_cast<std::uint8_t>(255 - k);
        }
        std::string error;
        auto png = ostrel::encodePng(rgb, w, h, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[24], c.bitDepth) << c.colours << " colours";
        EXPECT_EQ(png[25], c.colourType) << c.colours << " colours";
        png_uint_32 rw = 0, rh = 0;
        EXPECT_EQ(readPng(png, rw, rh), rgb) << c.colours << " colours";
    }
}

// The window through the memory image's colour table: taken when every
// pixel is its index's colour, refused when any one is not (the last pixel
// of the last row included), and only the colours used are kept.
TEST(PngWriter, IndexingThroughATableChecksEveryPixel) {
    const std::uint32_t w = 5, h = 3, stride = 8;
    std::array<std::array<std::uint8_t, 3>, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v * 3), static_cast<std::uint8_t>(~v)};
    // Bottom-up rows: image row y is stored at row h - 1 - y; values 10, 20, 30
    // for rows 0, 1, 2 plus the column, so 15 values are used.
    std::vector<std::uint8_t> rows(stride * h, 0xEE);
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto v = static_cast<std::uint8_t>(10 * (y + 1) + x);
            rows[stride * (h - 1 - y) + x] = v;
            rgb.insert(rgb.end(), table[v].begin(), table[v].end());
        }
    auto indexed = ostrel::indexThroughTable(rgb, w, h, rows.data(), stride, table);
    ASSERT_TRUE(indexed);
    ASSERT_EQ(indexed->palette.size(), 15u);
    for (std::size_t i = 0; i < indexed->indices.size(); ++i) {
        std::size_t y = i / w, x = i % w;
        EXPECT_EQ(indexed->palette[indexed->indices[i]], table[10 * (y + 1) + x]) << i;
    }
    for (std::size_t at : {std::size_t{0}, std::size_t{3 * 7 + 1}, rgb.size() - 1}) {
        std::vector<std::uint8_t> changed = rgb;
        changed[at] ^= 1;
        EXPECT_FALSE(ostrel::indexThroughTable(changed, w, h, rows.data(), stride, table)) << "byte " << at;
    }
    EXPECT_FALSE(ostrel::indexThroughTable(rgb, w, h, rows.data(), w - 1, table)) << "stride below the width";
    // Handed to the encoder, it gives the same pixels.
    std::vector<std::uint8_t> png;
    ASSERT_EQ(ostrel::writePng(
                  rgb, w, h, [&](const std::uint8_t* d, std::size_t n) { png.insert(png.end(), d, d + n); }, &*indexed),
              "");
    EXPECT_EQ(png[24], 4) << "15 colours take 4 bits";
    png_uint_32 rw = 0, rh = 0;
    EXPECT_EQ(readPng(png, rw, rh), rgb);
}

// Colours used from entry 0 on, without a gap, keep their numbers.
TEST(PngWriter, IndexingThroughATableKeepsTheFirstEntriesAsTheyAre) {
    const std::uint32_t w = 7, h = 2;
    std::array<std::array<std::uint8_t, 3>, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = {static_cast<std::uint8_t>(v), 9, static_cast<std::uint8_t>(2 * v)};
    std::vector<std::uint8_t> rows(w * h), rgb;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto v = static_cast<std::uint8_t>((x + 3 * y) % 4);  // entries 0 to 3
            rows[w * (h - 1 - y) + x] = v;
            rgb.insert(rgb.end(), table[v].begin(), table[v].end());
        }
    auto indexed = ostrel::indexThroughTable(rgb, w, h, rows.data(), w, table);
    ASSERT_TRUE(indexed);
    ASSERT_EQ(indexed->palette.size(), 4u);
    for (std::size_t i = 0; i < indexed->indices.size(); ++i)
        EXPECT_EQ(indexed->indices[i], (i % w + 3 * (i / w)) % 4) << i;
}

// More than 16 colours take 8 bits however numbered: the indices stay as
// they are and the table is kept up to the last colour used.
TEST(PngWriter, IndexingThroughATableKeepsManyColoursAsTheyAre) {
    const std::uint32_t w = 40, h = 2;
    std::array<std::array<std::uint8_t, 3>, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v ^ 0x55),
                    static_cast<std::uint8_t>(7 * v)};
    std::vector<std::uint8_t> rows(w * h), rgb;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto v = static_cast<std::uint8_t>(100 + 3 * x);  // 40 colours, 100 to 217
            rows[w * (h - 1 - y) + x] = v;
            rgb.insert(rgb.end(), table[v].begin(), table[v].end());
        }
    auto indexed = ostrel::indexThroughTable(rgb, w, h, rows.data(), w, table);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->palette.size(), 218u);
    for (std::size_t i = 0; i < indexed->indices.size(); ++i) EXPECT_EQ(indexed->indices[i], 100 + 3 * (i % w)) << i;
    std::vector<std::uint8_t> png;
    ASSERT_EQ(ostrel::writePng(
                  rgb, w, h, [&](const std::uint8_t* d, std::size_t n) { png.insert(png.end(), d, d + n); }, &*indexed),
              "");
    png_uint_32 rw = 0, rh = 0;
    EXPECT_EQ(readPng(png, rw, rh), rgb);
}

// RGBA pictures keep their alpha: translucent pixels come back as they were.
TEST(PngWriter, RgbaRoundTripsWithItsAlpha) {
    const std::uint32_t w = 9, h = 31;
    std::vector<std::uint8_t> rgba(4 * w * h);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 97 + i / 7);
    std::vector<std::uint8_t> png;
    ASSERT_EQ(ostrel::writeRgbaPng(rgba, w, h,
                                   [&](const std::uint8_t* d, std::size_t n) { png.insert(png.end(), d, d + n); }),
              "");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgba);
    EXPECT_NE(ostrel::writeRgbaPng(rgba, w, h + 1, [](const std::uint8_t*, std::size_t) {}), "")
        << "more rows than pixels";
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel_writers_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(OutputFile, ReplacesTheTargetWholeAndLeavesNothingElse) {
    fs::path target = dir_ / "out.png";
    std::ofstream(target) << "old contents";
    std::vector<std::uint8_t> bytes(100000, 0x5A);
    EXPECT_EQ(ostrel::writeFileWhole(target.string(), bytes), "");
    EXPECT_EQ(fs::file_size(target), bytes.size());
    EXPECT_EQ(entries(), 1u);
    auto perms = fs::status(target).permissions();
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
}

TEST_F(OutputFile, FailureLeavesTheTargetAlone) {
    std::vector<std::uint8_t> bytes(10, 1);
    // A folder that does not exist.
    EXPECT_NE(ostrel::writeFileWhole((dir_ / "missing" / "out.bmp").string(), bytes), "");
    // A target that is a folder: the rename fails and the temporary goes.
    fs::create_directory(dir_ / "taken");
    std::ofstream(dir_ / "taken" / "keep") << "x";
    EXPECT_NE(ostrel::writeFileWhole((dir_ / "taken").string(), bytes), "");
    EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
