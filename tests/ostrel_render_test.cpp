// The viewer's decode-and-render path, in process: what lands in the memory
// image and on the window at every display colour mode, against giflib.
#include <gtest/gtest.h>

#include "outputs/bmp_writer.h"
#include "session/colour_setup.h"
#include "readers/gif_file.h"
#include "ostrel_gif_oracle.h"
#include "session/render.h"

#include <rastel/rastel.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;
using oracle::Colour;

// Outcome of one render: either a picture or an error text. picture() dereferences without
// looking, so a test has to assert r.outcome.picture before it calls this.
struct Rendered {
    ostrel::RenderOutcome outcome;
    const ostrel::Picture& picture() const { return *outcome.picture; }
};

// Parses the file from memory, then hands the renderer a descriptor on the same path for the pixel
// data. lastFrame is a zero-based index: frames 0 to lastFrame are drawn over one another, so 1
// draws two frames. A file that does not parse comes back with only the error set.
Rendered render(const fs::path& path, int depth, std::size_t lastFrame = 0, const ostrel::Backdrop& backdrop = {}) {
    std::vector<std::uint8_t> bytes = oracle::readBytes(path);
    ostrel::GifParseResult parsed = ostrel::parseGif(bytes);
    Rendered r;
    if (!parsed.file) {
        r.outcome.error = parsed.error;
        return r;
    }
    // The descriptor lives only for the renderGif call; what the tests read afterwards comes from
    // the outcome alone.
    int fd = open(path.c_str(), O_RDONLY);
    r.outcome = ostrel::renderGif(fd, *parsed.file, {depth, lastFrame, {}, backdrop});
    close(fd);
    return r;
}

// The memory image's pixels, rows top first, and its colour table.
std::vector<std::uint8_t> memoryPixels(const ostrel::Picture& p) {
    // A stored row can be longer than the picture is wide: five pixels take a stride of eight. The
    // result drops that padding and holds exactly width * height bytes.
    std::uint32_t stride = ostrel::dibStride(p.width);
    std::vector<std::uint8_t> out(std::size_t{p.width} * p.height);
    // The memory image is stored bottom row first, so image row y is read from stored row height -
    // 1 - y; with 200 rows, row 0 comes from stored row 199.
    for (std::uint32_t y = 0; y < p.height; ++y)
        std::copy_n(p.memoryImage.begin() + ostrel::PackedDibHeadBytes + stride * (p.height - 1 - y), p.width,
                    out.begin() + std::size_t{p.width} * y);
    return out;
}

// Looks up index v in the colour table that sits between the 40-byte header and the pixels.
// Entries are four bytes in the order blue, green, red, reserved, hence the reversed return; index
// 200 is read at byte 40 + 4 * 200 = 840.
Colour memoryColour(const ostrel::Picture& p, std::uint8_t v) {
    const std::uint8_t* e = p.memoryImage.data() + 40 + 4 * v;
    return {e[2], e[1], e[0]};
}

// Unlike the memory image, the window is read top row first, as three bytes a pixel in red, green,
// blue order with no row padding. Widening to size_t before multiplying keeps the offset from
// wrapping at 32 bits.
Colour windowAt(const ostrel::Picture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* c = p.windowRgb.data() + 3 * (std::size_t{p.width} * y + x);
    return {c[0], c[1], c[2]};
}

// Squared distance after dropping the two low bits of each component, so 0 to 255 becomes 0 to 63.
// Reds of 255 and 200 become 63 and 50, which adds 13 * 13 = 169. Colours that differ only in
// those low bits are at distance 0.
int distance6(Colour a, Colour b) {  // in the library's 6-bit scale
    int dr = (a.red >> 2) - (b.red >> 2), dg = (a.green >> 2) - (b.green >> 2), db = (a.blue >> 2) - (b.blue >> 2);
    return dr * dr + dg * dg + db * db;
}

// Accepts exact matches only; a colour one step off a VGA entry counts as foreign.
bool isVga(Colour c) {
    for (const ostrel::Rgb& v : ostrel::vgaColours())
        if (c == Colour{v.red, v.green, v.blue}) return true;
    return false;
}

// Gives each test a scratch folder for the GIFs it makes. The process id in the name keeps test
// processes running at the same time out of each other's files.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel_render_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    // GoogleTest runs this after a failed ASSERT as well, so the folder does not outlive the test.
    void TearDown() override { fs::remove_all(dir_); }

    // Encodes the spec into the scratch folder and returns the path. The check is an EXPECT
    // because a fatal ASSERT returns no value and would not compile in a function that returns a
    // path.
    fs::path make(const std::string& name, const oracle::GifSpec& spec) {
        fs::path p = dir_ / name;
        EXPECT_TRUE(oracle::encode(p, spec));
        return p;
    }

    fs::path dir_;
};

// These are mode numbers, not all bit counts: 24, 16 and 8 are the true-colour, high-colour and
// 256-colour displays, while 5, 4 and 3 choose between the three 16-colour methods.
const int AllDepths[] = {24, 16, 8, 5, 4, 3};

// The sample: an interlaced 256-colour frame and a transparent one over it.
TEST_F(RenderTest, MemoryImageHoldsGiflibsPixelsAtEveryDepth) {
    auto reference = oracle::decode(OSTREL_SAMPLE_GIF);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->frames.size(), 2u);
    // Stopping at frame 0 checks the first frame alone; going on to frame 1 adds the transparent
    // overlay, so a fault can be pinned to one of the two.
    for (std::size_t last : {0u, 1u}) {
        std::vector<std::uint8_t> expected = oracle::compose(*reference, last);
        for (int depth : AllDepths) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", frames 0 to " + std::to_string(last));
            Rendered r = render(OSTREL_SAMPLE_GIF, depth, last);
            ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
            const ostrel::Picture& p = r.picture();
            // The streamed text is evaluated only when the check fails, that is when damage has an
            // entry, so front() is not called on an empty list.
            EXPECT_TRUE(p.damage.empty()) << p.damage.front();
            ASSERT_EQ(p.width, 320u);
            ASSERT_EQ(p.height, 200u);
            std::vector<std::uint8_t> memory = memoryPixels(p);
            // At every depth but 8, the 16-colour ones included, the memory image keeps the file's
            // own indices, so it can be compared with giflib's composed indices byte for byte.
            if (depth != 8) {
                EXPECT_EQ(memory, expected);
                continue;
            }
            // At 256 colours the memory image holds the system-palette slots
            // the colours are shown in, and its colour table is that palette:
            // it is a picture of the window.
            std::size_t wrong = 0;
            // The flat index is turned back into a position: at width 320, i = 321 is x = 1, y =
            // 1. Mismatches are counted so that a broken render gives one failure instead of
            // thousands.
            for (std::size_t i = 0; i < memory.size(); ++i)
                if (memoryColour(p, memory[i]) !=
                    windowAt(p, static_cast<std::uint32_t>(i % p.width), static_cast<std::uint32_t>(i / p.width)))
                    ++wrong;
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST_F(RenderTest, TrueColourWindowIsTheColourTableAppliedToTheMemoryImage) {
    auto reference = oracle::decode(OSTREL_SAMPLE_GIF);
    ASSERT_TRUE(reference);
    Rendered r = render(OSTREL_SAMPLE_GIF, 24, 1);
    ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
    const ostrel::Picture& p = r.picture();
    std::vector<std::uint8_t> memory = memoryPixels(p);
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            std::uint8_t v = memory[std::size_t{p.width} * y + x];
            // Ties three things together for each pixel: the window, the memory image's own table
            // and giflib's global table have to agree on the colour. It depends on both sample
            // frames taking their colours from the global table.
            if (windowAt(p, x, y) != reference->global[v] || memoryColour(p, v) != reference->global[v]) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(RenderTest, HighColourWindowKeepsFiveAndSixBits) {
    auto reference = oracle::decode(OSTREL_SAMPLE_GIF);
    ASSERT_TRUE(reference);
    Rendered r = render(OSTREL_SAMPLE_GIF, 16, 1);
    ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
    const ostrel::Picture& p = r.picture();
    std::vector<std::uint8_t> memory = memoryPixels(p);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            Colour want = reference->global[memory[std::size_t{p.width} * y + x]];
            Colour got = windowAt(p, x, y);
            // Only the bits that 5-6-5 colour keeps are compared, so the renderer may fill the low
            // bits as it likes. For a wanted value of 200, red passes anywhere from 200 to 207 and
            // green from 200 to 203.
            ASSERT_EQ(got.red >> 3, want.red >> 3) << x << "," << y;
            ASSERT_EQ(got.green >> 2, want.green >> 2) << x << "," << y;
            ASSERT_EQ(got.blue >> 3, want.blue >> 3) << x << "," << y;
        }
}

// At 256 colours a picture of up to 236 colours besides the static ones is
// shown exactly; the sample's 256 colours are shown as the nearest the
// system palette holds.
TEST_F(RenderTest, PaletteWindowShowsTheSameColours) {
    oracle::GifSpec spec{40, 30, 0, {}, {}};
    // Green equals i, so all 200 colours differ and still fit in the 236 free entries. Entry 100,
    // for instance, is red 3700 % 256 = 116, green 100, blue 155.
    for (int i = 0; i < 200; ++i)
        spec.global.push_back({static_cast<std::uint8_t>(i * 37 % 256), static_cast<std::uint8_t>(i),
                               static_cast<std::uint8_t>(255 - i)});
    oracle::FrameSpec f{0, 0, 40, 30, false, -1, {}, {}};
    // The 1200 pixels run through the table six times, so every entry is on show.
    for (int i = 0; i < 40 * 30; ++i) f.pixels.push_back(static_cast<std::uint8_t>(i % 200));
    spec.frames.push_back(f);
    fs::path file = make("palette.gif", spec);
    // The true-colour render of the same file serves as the reference for what exact means.
    Rendered exact = render(file, 8), truth = render(file, 24);
    ASSERT_TRUE(exact.outcome.picture && truth.outcome.picture);
    EXPECT_EQ(exact.picture().windowRgb, truth.picture().windowRgb);

    auto reference = oracle::decode(OSTREL_SAMPLE_GIF);
    Rendered sample = render(OSTREL_SAMPLE_GIF, 8, 1);
    ASSERT_TRUE(sample.outcome.picture) << sample.outcome.error;
    const ostrel::Picture& p = sample.picture();
    std::set<std::uint8_t> slots;
    for (std::uint8_t v : memoryPixels(p)) slots.insert(v);
    // The wanted colours have to come from giflib's indices, since at depth 8 the memory image
    // holds palette slots instead of the file's indices.
    std::vector<std::uint8_t> expected = oracle::compose(*reference, 1);
    std::size_t exactPixels = 0;
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            Colour want = reference->global[expected[std::size_t{p.width} * y + x]];
            Colour got = windowAt(p, x, y);
            // Nothing nearer to the wanted colour is in the system palette.
            int best = 1 << 30;
            // Searches all 256 slots of the palette the picture carries, with full 8-bit
            // components. The starting value lies far above the largest possible distance, 3 * 255
            // * 255 = 195075.
            for (int s = 0; s < 256; ++s) {
                Colour c = memoryColour(p, static_cast<std::uint8_t>(s));
                int dr = c.red - want.red, dg = c.green - want.green, db = c.blue - want.blue;
                best = std::min(best, dr * dr + dg * dg + db * db);
            }
            int dr = got.red - want.red, dg = got.green - want.green, db = got.blue - want.blue;
            // Distances are compared, not colours, so when two slots are equally near either one
            // is accepted.
            ASSERT_EQ(dr * dr + dg * dg + db * db, best) << x << "," << y;
            exactPixels += got == want;
        }
    // The nearest-colour check would pass with a poor palette too, as it only looks at what the
    // palette holds. This bounds the quality: more than 57600 of the 64000 pixels have to be
    // exact.
    EXPECT_GT(exactPixels, p.width * p.height * 9 / 10);
}

// A transparent entry of the same colour as a visible one: at 256 colours
// both would be shown in one slot, and the visible pixels must not vanish.
TEST_F(RenderTest, TransparencyAtPaletteDepthTakesOnlyTheTransparentEntry) {
    // Entries 1 and 2 are the twins. Only entry 2 is transparent in the second frame, so telling
    // them apart takes the file's index, not the colour or the slot.
    oracle::GifSpec spec{8, 4, 0, {{0, 0, 0}, {200, 10, 10}, {200, 10, 10}, {0, 0, 0}}, {}};
    spec.frames.push_back({0, 0, 8, 4, false, -1, {}, std::vector<std::uint8_t>(32, 0)});
    oracle::FrameSpec top{0, 0, 8, 4, false, 2, {}, std::vector<std::uint8_t>(32, 2)};
    // Pixels 0, 3, 6 and so on up to 30 use the visible twin; the other 21 stay transparent and
    // let the black first frame through.
    for (int i = 0; i < 32; i += 3) top.pixels[static_cast<std::size_t>(i)] = 1;
    spec.frames.push_back(top);
    fs::path file = make("twins.gif", spec);
    // Depth 24 is the control, where the twins keep separate indices; depth 8 is where they could
    // merge.
    for (int depth : {24, 8}) {
        Rendered r = render(file, depth, 1);
        ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
        for (std::uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(windowAt(r.picture(), i % 8, i / 8), (i % 3 == 0 ? Colour{200, 10, 10} : Colour{0, 0, 0}))
                << "depth " << depth << " pixel " << i;
    }
}

// The three 16-colour methods show only VGA colours: the nearest pure colour
// at 3, a two-row checkerboard at 4, a four-row pattern at 5.
TEST_F(RenderTest, SixteenColourMethodsDrawVgaColoursOnly) {
    for (int depth : {3, 4, 5}) {
        Rendered r = render(OSTREL_SAMPLE_GIF, depth, 1);
        ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
        const ostrel::Picture& p = r.picture();
        // Distinct colours drawn, each packed into one number as red, green, blue.
        std::set<std::uint32_t> seen;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                Colour c = windowAt(p, x, y);
                ASSERT_TRUE(isVga(c)) << "depth " << depth << " at " << x << "," << y << ": " << c;
                seen.insert(std::uint32_t{c.red} << 16 | c.green << 8 | c.blue);
            }
        // An all-black window would pass the VGA check, so a minimum variety is asked for as well.
        EXPECT_GE(seen.size(), 6u) << "depth " << depth;
    }
}

// Blocks of uniform colour show each method's pattern exactly.
TEST_F(RenderTest, SixteenColourPatternsFitTheColour) {
    // The fixed seed gives the same 64 colours on each run, so a failure can be repeated.
    std::mt19937 random(7);
    oracle::GifSpec spec{64, 64, 0, {}, {}};
    for (int i = 0; i < 64; ++i)
        spec.global.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                               static_cast<std::uint8_t>(random())});
    oracle::FrameSpec f{0, 0, 64, 64, false, -1, {}, std::vector<std::uint8_t>(64 * 64)};
    // Each 8 x 8 block takes one table entry, numbered row by row: pixel x = 20, y = 9 is in block
    // 1 * 8 + 2 = 10. As 8 is a multiple of both pattern sizes, the patterns start afresh at every
    // block corner.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) f.pixels[y * 64 + x] = static_cast<std::uint8_t>((y / 8) * 8 + x / 8);
    spec.frames.push_back(f);
    fs::path file = make("blocks.gif", spec);

    std::vector<Colour> vga;
    for (const ostrel::Rgb& v : ostrel::vgaColours()) vga.push_back({v.red, v.green, v.blue});
    // How far the mean of a cell lies from the block's colour, summed.
    auto cellError = [&](const ostrel::Picture& p, int cell) {
        // Adds up, over all 64 blocks, the absolute differences in red, green and blue between the
        // wanted colour and the cell's mean.
        long total = 0;
        for (int by = 0; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                Colour want = spec.global[static_cast<std::size_t>(by * 8 + bx)];
                long r = 0, g = 0, b = 0;
                // One cell at the block's top left corner is enough because the pattern repeats: 1
                // pixel at depth 3, 4 at depth 4 and 16 at depth 5.
                for (int y = 0; y < cell; ++y)
                    for (int x = 0; x < cell; ++x) {
                        Colour c = windowAt(p, static_cast<std::uint32_t>(bx * 8 + x),
                                            static_cast<std::uint32_t>(by * 8 + y));
                        r += c.red, g += c.green, b += c.blue;
                    }
                // The mean is a whole number with the remainder dropped: two pixels of 255 and two
                // of 0 give 510 / 4 = 127.
                long n = cell * cell;
                total += std::labs(r / n - want.red) + std::labs(g / n - want.green) + std::labs(b / n - want.blue);
            }
        return total;
    };

    Rendered three = render(file, 3), four = render(file, 4), five = render(file, 5);
    ASSERT_TRUE(three.outcome.picture && four.outcome.picture && five.outcome.picture);
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            Colour want = spec.global[static_cast<std::size_t>(by * 8 + bx)];
            std::uint32_t x0 = static_cast<std::uint32_t>(bx * 8), y0 = static_cast<std::uint32_t>(by * 8);
            // Depth 3: one colour per block, none of the 16 nearer.
            Colour pure = windowAt(three.picture(), x0, y0);
            // At most, rather than less than, since two VGA colours can tie. The 6-bit scale
            // matters here: measured in 8 bits a different colour might come out nearer.
            for (const Colour& v : vga) EXPECT_LE(distance6(want, pure), distance6(want, v));
            for (std::uint32_t y = y0; y < y0 + 8; ++y)
                for (std::uint32_t x = x0; x < x0 + 8; ++x) EXPECT_EQ(windowAt(three.picture(), x, y), pure);
            // Depth 4: a checkerboard of two colours.
            Colour a = windowAt(four.picture(), x0, y0), b = windowAt(four.picture(), x0 + 1, y0);
            // Block corners have even coordinates, so a belongs where x + y is even and b where it
            // is odd. A block drawn in one colour passes too, with a equal to b.
            for (std::uint32_t y = y0; y < y0 + 8; ++y)
                for (std::uint32_t x = x0; x < x0 + 8; ++x)
                    EXPECT_EQ(windowAt(four.picture(), x, y), ((x + y) & 1) ? b : a) << x << "," << y;
            // Depth 5: every row of a 4 x 4 cell holds the same four colours.
            std::multiset<std::uint32_t> first;
            // A multiset keeps repeats, so a row with three of one colour and one of another does
            // not match a row with two of each. The order within a row is left free.
            for (std::uint32_t x = x0; x < x0 + 4; ++x) {
                Colour c = windowAt(five.picture(), x, y0);
                first.insert(std::uint32_t{c.red} << 16 | c.green << 8 | c.blue);
            }
            // Eight rows cover two cells one above the other, so the repeat of the pattern is
            // checked as well.
            for (std::uint32_t y = y0; y < y0 + 8; ++y) {
                std::multiset<std::uint32_t> row;
                for (std::uint32_t x = x0; x < x0 + 4; ++x) {
                    Colour c = windowAt(five.picture(), x, y);
                    row.insert(std::uint32_t{c.red} << 16 | c.green << 8 | c.blue);
                }
                EXPECT_EQ(row, first) << "block " << bx << "," << by << " row " << y;
            }
        }
    // Finer patterns come nearer the colours.
    EXPECT_LT(cellError(four.picture(), 2), cellError(three.picture(), 1));
    // Compared as totals over the 64 blocks; no claim is made that each single block comes nearer.
    EXPECT_LT(cellError(five.picture(), 4), cellError(four.picture(), 2));
}

// Odd positions and widths at 16 colours, frames reaching past the screen.
TEST_F(RenderTest, OddAndOutlyingFramesLandWhereGiflibPutsThem) {
    oracle::GifSpec spec{16, 9, 0, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}}, {}};
    // A 7 x 5 frame of red at column 3, row 1, so neither its position nor its width is even.
    oracle::FrameSpec odd{3, 1, 7, 5, false, -1, {}, std::vector<std::uint8_t>(35, 1)};
    // Placed at 13, 6 on a 16 x 9 screen, this 6 x 6 frame has only its top left 3 x 3 pixels on
    // screen; the rest has to be clipped, not wrapped into the next row.
    oracle::FrameSpec outlying{13, 6, 6, 6, true, 0, {}, std::vector<std::uint8_t>(36, 2)};
    // Steps of 5 in rows of 6 move one column left per row. Of these pixels only the first falls
    // in the visible 3 x 3 corner, so screen pixel 13, 6 is the one that lets what lies beneath
    // show.
    for (int i = 0; i < 36; i += 5) outlying.pixels[static_cast<std::size_t>(i)] = 0;  // transparent
    spec.frames = {odd, outlying};
    fs::path file = make("odd.gif", spec);
    auto reference = oracle::decode(file);
    ASSERT_TRUE(reference);
    std::vector<std::uint8_t> expected = oracle::compose(*reference, 1);
    for (int depth : AllDepths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        // Where no frame lies the window shows the backdrop: black, entry 0.
        Rendered r = render(file, depth, 1, ostrel::Backdrop::solid(0, 0, 0));
        ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
        const ostrel::Picture& p = r.picture();
        ASSERT_EQ(p.width, 16u);
        ASSERT_EQ(p.height, 9u);
        EXPECT_TRUE(p.damage.empty());
        if (depth != 8) {
            EXPECT_EQ(memoryPixels(p), expected);
        }
        // Pure colours are drawn as they are at every depth.
        for (std::uint32_t y = 0; y < 9; ++y)
            for (std::uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(windowAt(p, x, y), spec.global[expected[y * 16 + x]]) << x << "," << y;
    }
}

TEST_F(RenderTest, EmptyFramesAndFramesOffTheScreenDrawNothing) {
    // The background index is 1, not 0, so an image filled with the background can be told from
    // one that was merely zeroed.
    oracle::GifSpec spec{4, 3, 1, {{0, 0, 0}, {0, 255, 0}}, {}};
    // Column 4 is the first one past a screen 4 wide, the nearest a frame can be while missing it
    // entirely; the next frame starts far below the screen.
    spec.frames.push_back({4, 0, 2, 2, false, -1, {}, {0, 0, 0, 0}});
    spec.frames.push_back({0, 60000, 2, 2, false, -1, {}, {0, 0, 0, 0}});
    fs::path file = make("empty.gif", spec);
    // A frame of no pixels (clear and end code only) goes first.
    std::vector<std::uint8_t> bytes = oracle::readBytes(file);
    const std::vector<std::uint8_t> empty{0x2C, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 1, 0x2C, 0};
    // The frame goes in behind the 13 bytes of signature and screen descriptor and the 6 bytes of
    // the global table, two entries of three bytes each.
    bytes.insert(bytes.begin() + 13 + 6, empty.begin(), empty.end());
    oracle::writeBytes(file, bytes);
    // With the inserted frame the file has three, so index 2 draws them all.
    Rendered r = render(file, 24, 2);
    ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
    EXPECT_TRUE(r.picture().damage.empty());
    // All 12 pixels of the 4 x 3 screen still hold the background index.
    EXPECT_EQ(memoryPixels(r.picture()), std::vector<std::uint8_t>(12, 1));
}

// Damaged data is reported, and what was decoded is still there.
TEST_F(RenderTest, DamagedDataIsReportedAndShownAsFarAsItGoes) {
    oracle::GifSpec spec{64, 64, 0, {{0, 0, 0}, {255, 255, 255}}, {}};
    oracle::FrameSpec f{0, 0, 64, 64, false, -1, {}, std::vector<std::uint8_t>(64 * 64)};
    // Mixes black and white by position: i * 7 / 3 runs 0, 2, 4, 7, 9, 11, so row 0 starts with
    // three 0s and three 1s, and the row number shifts the parity from row to row.
    for (int i = 0; i < 64 * 64; ++i)
        f.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 / 3 + i / 64) & 1);
    spec.frames.push_back(f);
    fs::path file = make("whole.gif", spec);
    std::vector<std::uint8_t> whole = oracle::readBytes(file);
    auto parsed = ostrel::parseGif(whole);
    ASSERT_TRUE(parsed.file);
    // Refers into parsed, which has to stay alive while the offsets are used to build the damaged
    // copies below.
    const ostrel::GifFrame& frame = parsed.file->frames[0];

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // Ends the file halfway through the frame's data, so neither the end code nor anything after
    // it is there.
    std::vector<std::uint8_t> cut(whole.begin(),
                                  whole.begin() + static_cast<std::ptrdiff_t>(frame.dataOffset + frame.dataLength / 2));
    std::vector<std::uint8_t> badCode = whole;
    // The byte just before the frame's data is its LZW code size.
    badCode[frame.dataOffset - 1] = 11;
    // Data bytes after the end code: the decoder stops short of them.
    std::vector<std::uint8_t> trailing(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(frame.dataOffset +
                                                                                                  frame.dataLength));
    // Appends one more sub-block, of length 3 and holding 1, 2, 3, then the zero that closes the
    // frame's data and the 0x3B that closes the file.
    for (std::uint8_t b : {3, 1, 2, 3, 0, 0x3B}) trailing.push_back(b);
    const Case cases[] = {
        {"cut", cut, "image data of frame 0 is truncated"},
        {"bad code size", badCode, "frame 0 has LZW code size 11, which cannot be decoded"},
        {"trailing", trailing, "image data of frame 0 is damaged: the decoder used"},
    };
    for (const Case& c : cases) {
        fs::path p = dir_ / "damaged.gif";
        oracle::writeBytes(p, c.bytes);
        Rendered r = render(p, 24);
        // Damage is not an error: a picture is expected even when the frame could not be decoded
        // at all.
        ASSERT_TRUE(r.outcome.picture) << c.what << ": " << r.outcome.error;
        // Exactly one entry, so the same damage may not be reported twice.
        ASSERT_EQ(r.picture().damage.size(), 1u) << c.what;
        // rfind with position 0 finds the text only at the very start, which makes this a prefix
        // test; the third message goes on with details that the case leaves out.
        EXPECT_EQ(r.picture().damage[0].rfind(c.message, 0), 0u) << c.what << ": " << r.picture().damage[0];
    }
    // The rows before the cut are whole.
    fs::path p = dir_ / "cut.gif";
    oracle::writeBytes(p, cut);
    Rendered r = render(p, 24);
    std::vector<std::uint8_t> memory = memoryPixels(r.picture());
    // Half the data does not mean exactly half the rows, so only the first 8 of 64, 512 pixels,
    // are compared.
    EXPECT_TRUE(std::equal(f.pixels.begin(), f.pixels.begin() + 64 * 8, memory.begin()));
}

// Calls checkRenderable on file descriptions built by hand. Nothing is decoded or allocated for
// pixels, so a 65535 x 65535 screen costs nothing to try.
TEST(RenderLimits, RefusesWhatCannotBeHeld) {
    auto gif = [](unsigned sw, unsigned sh, std::vector<ostrel::GifFrame> frames) {
        ostrel::GifFile g;
        g.version = "89a";
        g.screenWidth = static_cast<std::uint16_t>(sw);
        g.screenHeight = static_cast<std::uint16_t>(sh);
        g.frames = std::move(frames);
        return g;
    };
    auto frame = [](unsigned left, unsigned top, unsigned w, unsigned h) {
        ostrel::GifFrame f;
        f.left = static_cast<std::uint16_t>(left);
        f.top = static_cast<std::uint16_t>(top);
        f.width = static_cast<std::uint16_t>(w);
        f.height = static_cast<std::uint16_t>(h);
        f.minCodeSize = 8;
        return f;
    };
    struct Case {
        const char* what;
        ostrel::GifFile file;
        // Index of the last frame to draw; frames after it must not influence the verdict.
        std::size_t last;
        std::string error;  // the start of the message; empty: accepted
    };
    // Most limits are tried on both sides. Width counts the frame alone: 6148 passes even from
    // column 9. Height counts the bottom edge: 5 + 32763 = 32768 is refused, yet a frame starting
    // at row 65000, wholly below a 10 x 10 screen, passes. With a 0 x 0 screen the frames set the
    // size, so 30000 + 6000 gives 36000 x 1.
    const Case cases[] = {
        {"widest frame", gif(6148, 1, {frame(0, 0, 6148, 1)}), 0, ""},
        {"too wide", gif(6149, 1, {frame(0, 0, 6149, 1)}), 0, "frame 0 is 6149 pixels wide; at most 6148"},
        {"too wide later", gif(10, 1, {frame(0, 0, 1, 1), frame(0, 0, 65535, 1)}), 1, "frame 1 is 65535 pixels wide"},
        {"only decoded frames count", gif(10, 1, {frame(0, 0, 1, 1), frame(0, 0, 65535, 1)}), 0, ""},
        {"huge screen", gif(65535, 65535, {frame(0, 0, 1, 1)}), 0, "picture too large to hold: 65535 x 65535"},
        {"many pixels", gif(32764, 16400, {frame(0, 0, 1, 1)}), 0, "picture too large to hold"},
        {"beyond the old 16 MiB block", gif(5000, 5000, {frame(0, 0, 1, 1)}), 0, ""},
        {"frame off the screen", gif(10, 10, {frame(0, 65000, 10, 10)}), 0, ""},
        {"frame far right", gif(10, 10, {frame(9, 0, 6148, 1)}), 0, ""},
        {"too tall", gif(10, 10, {frame(0, 5, 10, 32763)}), 0, "frame 0 is too tall: it ends at row 32768"},
        {"screenless far frame", gif(0, 0, {frame(0, 65000, 10, 10)}), 0, "frame 0 is too tall"},
        {"screenless wide", gif(0, 0, {frame(30000, 0, 6000, 1)}), 0, "picture too large to hold: 36000 x 1"},
        {"frame beyond", gif(10, 10, {frame(0, 0, 1, 1)}), 3, "frame 3 requested, but the file has 1 frame"},
        {"no frames", gif(10, 10, {}), 0, "no image in the file"},
        {"nothing to show", gif(0, 32, {frame(0, 0, 0, 5)}), 0, "nothing to show"},
        {"screenless", gif(0, 0, {frame(2, 2, 3, 3)}), 0, ""},
    };
    for (const Case& c : cases) {
        std::string error = ostrel::checkRenderable(c.file, {24, c.last, {}, {}});
        // Acceptance needs its own branch: an empty prefix matches any message, so the prefix test
        // would pass on an error too.
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.what;
        else
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
}

}  // namespace

namespace {

// The colour set-up is made once per colour table: frames that share a
// table reuse it, and a frame with another table, or back with the first,
// shows its own colours, at every depth and for frames one pixel wide.
TEST_F(RenderTest, FramesSwitchingColourTablesShowTheirOwnColours) {
    const Colour red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};
    oracle::GifSpec spec;
    spec.screenWidth = 8;
    spec.screenHeight = 2;
    // Entry 1 is red here and blue in the local table, and every pixel is index 1, so the colour
    // seen tells which table was used.
    spec.global = {black, red, black, black};
    // The order covers each transition: staying with a table (0 to 1, 2 to 3, 6 to 7), changing to
    // the local one (1 to 2, 4 to 5) and going back to the global one (3 to 4, 5 to 6).
    const bool local[] = {false, false, true, true, false, true, false, false};
    // Frame x is column x of the screen, one pixel wide and two high, so the frames do not overlap
    // and each column shows one frame's set-up.
    for (int x = 0; x < 8; ++x) {
        oracle::FrameSpec f;
        f.left = x;
        f.width = 1;
        f.height = 2;
        if (local[x]) f.localTable = {black, blue, black, black};
        f.pixels = {1, 1};
        spec.frames.push_back(f);
    }
    fs::path path = make("tables.gif", spec);
    for (int depth : AllDepths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        // Index 7 draws all eight frames in one render, which is what lets a set-up carry over
        // from one frame to the next.
        Rendered r = render(path, depth, 7);
        ASSERT_TRUE(r.outcome.picture) << r.outcome.error;
        const ostrel::Picture& p = r.picture();
        EXPECT_TRUE(p.damage.empty()) << p.damage.front();
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(windowAt(p, x, y), local[x] ? blue : red) << x << "," << y;
    }
}

}  // namespace
