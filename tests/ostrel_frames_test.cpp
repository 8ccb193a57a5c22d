// Animated GIFs shown frame by frame as browsers compose them, against a
// compositor written here from the rules over giflib's decode: the canvas
// starts transparent, frames are clipped to it, transparent entries leave
// what lies beneath, disposal 2 clears a frame's rectangle and disposal 3
// restores what it covered, each frame's colours its own table's. Every
// frame of every animation of the corpus and of files ImageMagick makes.
#include <gtest/gtest.h>

#include "ostrel_gif_oracle.h"
#include "picture/backdrop.h"
#include "readers/gif_file.h"
#include "session/gif_playback.h"
#include "session/render.h"
#include "support/run_program.h"
#include "support/shared_files.h"

#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A default Pixel is transparent black, which is what an untouched or cleared canvas cell holds.
// Equality covers all four channels, so a transparent pixel matches only if its colours are zero
// as well.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// The casts to int matter: a uint8_t streamed as it is prints as a character, not a number.
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

// The screen after frames 0 to `last`, RGBA, rows top first; transparent
// pixels are (0, 0, 0, 0).
std::vector<Pixel> composeOracle(const oracle::Gif& gif, std::size_t last) {
    const int w = gif.screenWidth, h = gif.screenHeight;
    // The canvas starts as default pixels, so wholly transparent. The saved copy stays empty until
    // a frame with disposal 3 is about to be drawn.
    std::vector<Pixel> canvas(std::size_t(w) * h), before;
    for (std::size_t k = 0; k <= last && k < gif.frames.size(); ++k) {
        // A frame's disposal is carried out only when the next frame is due, so the result shows
        // frame `last` as drawn. With `last` 0 and disposal 2 on frame 0, nothing is cleared.
        if (k > 0) {
            const oracle::Frame& p = gif.frames[k - 1];
            if (p.disposal == 2) {
                // The frame may reach past the screen, so both loops also stop at its edges: on a
                // screen 40 wide, a frame at left 36 and 8 wide clears columns 36 to 39 only.
                for (int y = p.top; y < p.top + p.height && y < h; ++y)
                    for (int x = p.left; x < p.left + p.width && x < w; ++x) canvas[std::size_t(y) * w + x] = {};
            } else if (p.disposal == 3) {
                // The copy was taken when the previous frame was the current one, under the same
                // disposal value, so it is filled by the time it is used here.
                canvas = before;
            }
        }
        const oracle::Frame& f = gif.frames[k];
        // This must come after the previous frame's disposal and before any pixel of this one.
        // Taken earlier, it would keep what should have been disposed of; taken later, it would
        // hold the frame it is meant to undo.
        if (f.disposal == 3) before = canvas;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const int sx = f.left + x, sy = f.top + y;
                // Pixels off the screen are skipped one by one, not by shortening the row, because
                // the index below still has to step by the frame's full width.
                if (sx >= w || sy >= h) continue;
                const int v = f.pixels[std::size_t(y) * f.width + x];
                if (v == f.transparent) continue;
                // Opaque black is what remains when the table has no such entry: index 5 in a
                // table of 4 colours fails both tests below.
                Pixel c{0, 0, 0, 255};
                if (f.colours.empty()) {
                    c = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255};  // no table: greys
                } else if (std::size_t(v) < f.colours.size()) {
                    c = {f.colours[v].red, f.colours[v].green, f.colours[v].blue, 255};
                }
                canvas[std::size_t(sy) * w + sx] = c;
            }
    }
    return canvas;
}

// Works out the expected window colour without using the library's own backdrop. Squares are 8
// pixels wide: (0, 0) sums to 0 and gives 0x99, (8, 0) sums to 1 and gives 0x66, (8, 8) sums to 2
// and gives 0x99 again. The solid colour is ignored when the checkerboard is asked for.
Pixel overBackdrop(const Pixel& p, std::uint32_t x, std::uint32_t y, const Pixel& solid, bool checkerboard) {
    if (p.a) return p;
    if (!checkerboard) return solid;
    const std::uint8_t grey = ((x / 8 + y / 8) & 1) ? 0x66 : 0x99;
    return {grey, grey, grey, 255};
}

// Each call reads, parses and opens the file afresh, so no state passes from one frame or depth to
// the next. If parsing fails, only the error is set and the picture stays empty, which callers
// assert on before using it.
ostrel::RenderOutcome render(const fs::path& path, int depth, std::size_t last, const ostrel::Backdrop& backdrop) {
    std::vector<std::uint8_t> bytes = oracle::readBytes(path);
    ostrel::GifParseResult parsed = ostrel::parseGif(bytes);
    ostrel::RenderOutcome outcome;
    if (!parsed.file) {
        outcome.error = parsed.error;
        return outcome;
    }
    const int fd = open(path.c_str(), O_RDONLY);
    outcome = ostrel::renderGif(fd, *parsed.file, {depth, last, {}, backdrop});
    close(fd);
    return outcome;
}

// Whether giflib reads the file whole and it is an animation the test can
// follow: a screen, and frames of whole data.
std::optional<oracle::Gif> animation(const fs::path& path) {
    auto gif = oracle::decode(path);
    if (!gif || gif->frames.size() < 2 || gif->screenWidth == 0 || gif->screenHeight == 0) return std::nullopt;
    // The compositor indexes pixels by row times width without a check of its own, so a frame of
    // 20 x 16 must hold exactly 320 entries to be accepted.
    for (const oracle::Frame& f : gif->frames)
        if (f.pixels.size() != std::size_t(f.width) * f.height) return std::nullopt;
    return gif;
}

// Gathers the wrong pixels of one picture into a count and a single sample, so that a wholly wrong
// frame gives one readable failure and not thousands.
struct Mismatches {
    std::size_t count = 0;
    std::string first;
    void add(std::size_t i, const Pixel& got, const Pixel& want) {
        // The count is compared before it goes up, so the text is built for the first mismatch
        // alone.
        if (count++ == 0) {
            std::ostringstream s;
            s << "pixel " << i << ": " << got << ", wanted " << want;
            first = s.str();
        }
    }
};

// Every frame at depths 24 and 16 (the window) and its full-colour picture;
// at 256 colours each pixel shows the nearest colour the palette holds.
void checkEveryFrame(const fs::path& path, const oracle::Gif& gif, std::size_t& framesChecked) {
    // A default backdrop is the checkerboard, which is why the expected pixels below are made with
    // the checkerboard flag set.
    const ostrel::Backdrop checkerboard;
    for (std::size_t k = 0; k < gif.frames.size(); ++k) {
        // The expected screen is composed again from frame 0 for each k, so it does not lean on
        // the result for the frame before.
        const std::vector<Pixel> want = composeOracle(gif, k);
        std::vector<Pixel> last;
        for (const oracle::Colour& c : gif.frames[k].colours) last.push_back({c.red, c.green, c.blue, 255});
        // The system palette has 256 entries, 20 of them static, which leaves 236 for the frame's
        // own colours. Repeated colours in the table count each time, so the test errs towards not
        // demanding an exact match.
        const bool lastColoursFit = last.size() <= 236;
        for (int depth : {24, 16, 8}) {
            SCOPED_TRACE(path.filename().string() + " frame " + std::to_string(k) + " depth " + std::to_string(depth));
            ostrel::RenderOutcome r = render(path, depth, k, checkerboard);
            ASSERT_TRUE(r.picture) << r.error;
            const ostrel::Picture& p = *r.picture;
            // A damaged picture is reported and not compared. The break leaves only the depth
            // loop, so the next frame is still tried; and as depth 24 comes first, a frame found
            // damaged there is not counted as checked.
            if (!p.damage.empty()) {
                std::cout << "[   INFO   ] " << path.filename() << " frame " << k << ": " << p.damage.front() << "\n";
                break;
            }
            // These four checks guard the indexing below. A failed ASSERT returns from this
            // function only, so the calling test goes on to its next file.
            ASSERT_EQ(p.width, std::uint32_t(gif.screenWidth));
            ASSERT_EQ(p.height, std::uint32_t(gif.screenHeight));
            ASSERT_EQ(p.windowRgb.size(), want.size() * 3);
            ASSERT_EQ(p.pictureRgba.size(), want.size() * 4);
            Mismatches window, picture;
            for (std::size_t i = 0; i < want.size(); ++i) {
                const auto x = std::uint32_t(i % p.width), y = std::uint32_t(i / p.width);
                // Two expectations come from one composed pixel: the window must show it over the
                // backdrop and opaque, while the full-colour picture must keep it as it is,
                // transparency included.
                const Pixel shown = overBackdrop(want[i], x, y, {}, true);
                const Pixel got{p.windowRgb[3 * i], p.windowRgb[3 * i + 1], p.windowRgb[3 * i + 2], 255};
                const Pixel full{p.pictureRgba[4 * i], p.pictureRgba[4 * i + 1], p.pictureRgba[4 * i + 2],
                                 p.pictureRgba[4 * i + 3]};
                if (full != want[i]) picture.add(i, full, want[i]);
                bool right = got == shown;
                // Only the bits a 5-6-5 pixel keeps are compared. Red 0x99 and 0x9F both shift to
                // 19 and agree, but as greens they shift to 38 and 39 and differ.
                if (depth == 16)
                    right = got.r >> 3 == shown.r >> 3 && got.g >> 2 == shown.g >> 2 && got.b >> 3 == shown.b >> 3;
                if (depth == 8) {
                    // The window shows the memory image through its table,
                    // the system palette, and the last frame's colours are
                    // in it when they fit beside the static ones.
                    const std::size_t stride = (p.width + 3) & ~3u;
                    // The pixels start at 1064, which is a 40-byte header plus 256 table entries
                    // of 4 bytes. Rows are stored bottom first and padded to a multiple of 4, so a
                    // width of 41 takes 44 bytes and screen row 0 is the last one stored.
                    const std::uint8_t v = p.memoryImage[1064 + stride * (p.height - 1 - y) + x];
                    // Table entries are ordered blue, green, red, hence the reversed indices in
                    // the comparison that follows.
                    const std::uint8_t* e = p.memoryImage.data() + 40 + 4 * v;
                    right = got == Pixel{e[2], e[1], e[0], 255};
                    // An exact colour is demanded only of an opaque pixel whose colour is in this
                    // frame's table. Backdrop pixels, and colours found only in earlier frames'
                    // tables, may be shown by a near match.
                    if (lastColoursFit && want[i].a && std::find(last.begin(), last.end(), want[i]) != last.end())
                        right = right && got == shown;
                }
                if (!right) window.add(i, got, shown);
            }
            EXPECT_EQ(window.count, 0u) << window.first;
            EXPECT_EQ(picture.count, 0u) << picture.first;
            // Counting at one depth only makes the total a number of frames, not of renders.
            if (depth == 24) ++framesChecked;
        }
    }
}

// The test framework calls SetUp and TearDown around each test, so every one gets its own empty
// folder. The process id in the name keeps test processes that run side by side apart.
class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel_frames_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Frames, CorpusAnimationsComposeAsTheRulesSay) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    std::size_t files = 0, frames = 0;
    for (const auto& entry : fs::directory_iterator(testsupport::sharedDir() / "corpus/gif")) {
        auto gif = animation(entry.path());
        // Files that do not qualify are passed over without a failure. The minimum at the end is
        // what stops the test from passing with nothing compared.
        if (!gif) continue;
        ++files;
        checkEveryFrame(entry.path(), *gif, frames);
    }
    std::cout << "[   INFO   ] " << frames << " frames of " << files << " animations\n";
    // The corpus holds disposal 2 and 3, local tables and transparency.
    EXPECT_GE(files, 20u);
}

// ImageMagick's animations: `convert` is run here, and the test skips
// without it. Each case says which feature its file must hold, so that a
// change in how ImageMagick writes cannot make the case empty.
TEST_F(Frames, ImageMagickAnimationsComposeAsTheRulesSay) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is absent";
    struct Case {
        std::string name, arguments;
        int disposal;       // a frame with this disposal must be there (-1: any)
        bool localTable;    // a frame with a table of its own
        bool transparency;  // a frame with a transparent entry
    };
    // The arguments go through a shell, so the parentheses and quotes meant for convert are
    // escaped: `\\(` in the source reaches the shell as `\(` and convert as a bare parenthesis.
    const std::vector<Case> cases = {
        {"previous.gif",
         "-dispose None -page 40x30+0+0 -size 40x30 xc:white -dispose Previous -size 8x8 -page 40x30+2+2 xc:blue "
         "-page 40x30+12+8 xc:red -page 40x30+22+14 xc:green -page 40x30+30+20 xc:yellow -loop 0",
         3, false, false},
        {"background.gif",
         "-dispose Background -page 40x30+0+0 -size 40x30 xc:none -size 10x10 -page 40x30+5+5 xc:red "
         "-page 40x30+20+10 xc:blue -page 40x30+28+18 xc:lime -loop 0",
         2, false, true},
        {"tables.gif",
         "-dispose None -page 48x32+0+0 -size 48x32 gradient:red-blue -page 48x32+8+4 -size 24x20 "
         "gradient:lime-yellow -page 48x32+20+10 \\( -size 20x16 xc:none -fill magenta -draw \"circle 10,8 10,2\" \\) "
         "-loop 0",
         -1, true, true},
        {"circle.gif",
         "-size 40x40 xc:none -fill red -draw \"circle 20,20 20,6\" -size 40x40 xc:none -fill blue "
         "-draw \"circle 20,20 20,12\" -loop 0",
         -1, false, true},
    };
    std::size_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / c.name;
        const std::string command = "convert " + c.arguments + " " + file.string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        auto gif = animation(file);
        ASSERT_TRUE(gif) << "not an animation giflib reads";
        // Each flag starts true when the case does not ask for that feature. For background.gif
        // the disposal and transparency flags start false and the local table one true. The loop
        // may then find the features in different frames.
        bool disposal = c.disposal < 0, local = !c.localTable, transparent = !c.transparency;
        for (const oracle::Frame& f : gif->frames) {
            disposal = disposal || f.disposal == c.disposal;
            local = local || f.hasLocalTable;
            transparent = transparent || f.transparent >= 0;
        }
        EXPECT_TRUE(disposal && local && transparent) << "the file lacks what the case is about";
        checkEveryFrame(file, *gif, frames);
    }
}

// A red circle on a transparent screen: the window shows the circle on the
// checkerboard, or on the colour --background names, never a red square;
// --picture writes the circle with the rest transparent.
TEST_F(Frames, TransparencyShowsTheBackdropAndThePictureKeepsIt) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is absent";
    const fs::path file = dir_ / "circle.gif";
    ASSERT_EQ(std::system(
                  ("convert -size 40x40 xc:none -fill red -draw \"circle 20,20 20,6\" " + file.string()).c_str()),
              0);
    auto gif = oracle::decode(file);
    // The file has a single frame, which animation() would turn down, so it is decoded directly.
    ASSERT_TRUE(gif && gif->frames.size() == 1);
    const std::vector<Pixel> want = composeOracle(*gif, 0);
    // The corner and the centre, pixel 20 * 40 + 20 = 820, show that the file holds both kinds of
    // pixel. Without both, the comparisons below could pass and prove nothing about transparency.
    ASSERT_FALSE(want[0].a) << "the corner is transparent";
    ASSERT_TRUE(want[20 * 40 + 20].a);

    // This local type only describes a case and is separate from ostrel::Backdrop. Its solid
    // colour is not looked at when the checkerboard is set.
    struct Backdrop {
        std::string option;  // empty: the default
        bool checkerboard;
        Pixel solid;
    };
    for (const Backdrop& b : {Backdrop{"", true, {}}, Backdrop{"10,200,30", false, {10, 200, 30, 255}},
                              Backdrop{"#FFfe00", false, {255, 254, 0, 255}}}) {
        SCOPED_TRACE("background " + b.option);
        std::vector<std::string> args = {
            OSTREL_PROGRAM,           "view", file.string(), "--window", (dir_ / "w.png").string(), "--picture",
            (dir_ / "p.png").string()};
        if (!b.option.empty()) args.insert(args.end(), {"--background", b.option});
        testsupport::ProgramRun run = testsupport::runProgram(args, dir_);
        ASSERT_EQ(run.status, 0) << run.err;
        png_image window{}, picture{};
        // libpng's simplified reader refuses an image whose version field is not set first.
        window.version = picture.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&window, (dir_ / "w.png").c_str()));
        ASSERT_TRUE(png_image_begin_read_from_file(&picture, (dir_ / "p.png").c_str()));
        // The format must be looked at here, while it still describes the file. The next line
        // replaces it with the format wanted for the decoded pixels.
        EXPECT_EQ(picture.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA) << "--picture has an alpha channel";
        // Asking for RGBA gives both images the same layout, and a file without alpha is filled in
        // with 255, which is the alpha the expected window pixels carry.
        window.format = picture.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> w(PNG_IMAGE_SIZE(window)), p(PNG_IMAGE_SIZE(picture));
        ASSERT_TRUE(png_image_finish_read(&window, nullptr, w.data(), 0, nullptr));
        ASSERT_TRUE(png_image_finish_read(&picture, nullptr, p.data(), 0, nullptr));
        ASSERT_EQ(w.size(), want.size() * 4);
        ASSERT_EQ(p.size(), want.size() * 4);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const auto x = std::uint32_t(i % 40), y = std::uint32_t(i / 40);
            const Pixel shown = overBackdrop(want[i], x, y, b.solid, b.checkerboard);
            ASSERT_EQ((Pixel{w[4 * i], w[4 * i + 1], w[4 * i + 2], w[4 * i + 3]}), shown) << "window pixel " << i;
            const Pixel full{p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]};
            ASSERT_EQ(full.a, want[i].a) << "picture pixel " << i;
            // Colour is compared only where the pixel is visible; under full transparency the
            // alpha alone is held to the expected value.
            if (want[i].a) {
                ASSERT_EQ(full, want[i]) << "picture pixel " << i;
            }
        }
    }
}

// A first frame with transparent pixels, over the whole screen, the same
// with its data cut short, and one on part of the screen: shown to nobody,
// and without the full-colour copies, the window and the memory image are
// those of a window someone watches, at every depth.
TEST_F(Frames, UnwatchedWindowWithoutFullColourShowsTheSame) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is absent";
    const fs::path whole = dir_ / "whole.gif";
    ASSERT_EQ(std::system(("convert -size 48x32 xc:none -fill red -draw \"circle 24,16 24,4\" -fill blue "
                           "-draw \"rectangle 0,0 9,31\" " +
                           whole.string())
                              .c_str()),
              0);
    std::vector<std::uint8_t> bytes = oracle::readBytes(whole);
    ASSERT_GT(bytes.size(), 60u);
    // Dropping the last 24 bytes leaves a file that must still parse but whose picture must report
    // damage, as checked further down. The size check above keeps this subtraction in range.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 24);
    const fs::path part = dir_ / "part.gif";
    // The 48 x 32 frame is put at (6, 4) on a 60 x 40 screen, so it ends at column 54 and row 36
    // and leaves a border on all four sides.
    ASSERT_EQ(std::system(("convert " + whole.string() + " -set page 60x40+6+4 " + part.string()).c_str()), 0);
    std::vector<std::uint8_t> onPart = oracle::readBytes(part);
    // The loop goes over pointers so that later lines can tell the cases apart by address.
    for (const std::vector<std::uint8_t>* file : {&bytes, &cut, &onPart}) {
        const fs::path path = dir_ / "frame.gif";
        {
            // The stream lives in its own block so that it is closed, and its data flushed, before
            // the file is read back.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
        }
        std::vector<std::uint8_t> read = oracle::readBytes(path);
        ostrel::GifParseResult parsed = ostrel::parseGif(read);
        ASSERT_TRUE(parsed.file) << parsed.error;
        const ostrel::GifFrame& first = parsed.file->frames.at(0);
        ASSERT_EQ(first.width * first.height, 48 * 32);
        // The comparison works both ways: the frame must fill the screen from the origin for the
        // whole and cut files, and must not for the one on part of the screen. This proves that
        // convert wrote what each case needs.
        ASSERT_EQ(first.left == 0 && first.top == 0 && parsed.file->screenWidth == 48, file != &onPart);
        ASSERT_TRUE(first.transparentIndex);
        for (int depth : {24, 16, 8, 4}) {
            SCOPED_TRACE(std::string(file == &cut ? "cut short" : file == &onPart ? "on part" : "whole") + ", depth " +
                         std::to_string(depth));
            const int fd = open(path.c_str(), O_RDONLY);
            ostrel::RenderOptions lean{depth, 0, {}, {}};
            lean.fullColour = false;
            ostrel::RenderOutcome unwatched = ostrel::renderGif(fd, *parsed.file, lean);
            // The callback is what makes this the watched render, so its body can be empty. Full
            // colour is left at its default here, and the last check below relies on that being
            // on.
            ostrel::RenderOutcome watched =
                ostrel::renderGif(fd, *parsed.file, {depth, 0, {}, {}}, [](std::uint16_t) {});
            close(fd);
            ASSERT_TRUE(unwatched.picture && watched.picture) << unwatched.error << watched.error;
            EXPECT_EQ(unwatched.picture->damage.empty(), file != &cut);
            EXPECT_EQ(unwatched.picture->windowRgb, watched.picture->windowRgb);
            EXPECT_EQ(unwatched.picture->memoryImage, watched.picture->memoryImage);
            EXPECT_TRUE(unwatched.picture->pictureRgba.empty() && unwatched.picture->trueColourDib.empty());
            EXPECT_FALSE(watched.picture->pictureRgba.empty() || watched.picture->trueColourDib.empty());
        }
    }
}

// Any failure gives an empty vector, and two failed reads would compare equal. A caller should
// therefore check the size of one result before comparing it with another.
std::vector<std::uint8_t> readRgba(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

// adjust and resize take the frame view shows, composed over the same
// background.
TEST_F(Frames, AdjustAndResizeTakeTheComposedFrame) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    const std::string file = (testsupport::sharedDir() / "corpus/gif/dispose_prev.gif").string();
    for (const std::vector<std::string>& background : {std::vector<std::string>{}, {"--background", "#204060"}}) {
        std::vector<std::string> view = {OSTREL_PROGRAM,           "view", file, "--frame", "4", "--window",
                                         (dir_ / "v.png").string()};
        std::vector<std::string> adjust = {OSTREL_PROGRAM,           "adjust", file, "--frame", "4", "--window",
                                           (dir_ / "a.png").string()};
        std::vector<std::string> resize = {
            OSTREL_PROGRAM,           "resize", file, "--frame", "4", "--width", "100", "--height", "100", "--window",
            (dir_ / "r.png").string()};
        // The same background goes to all three commands, since a difference there would show up
        // in every transparent pixel.
        for (auto* args : {&view, &adjust, &resize}) {
            args->insert(args->end(), background.begin(), background.end());
            testsupport::ProgramRun run = testsupport::runProgram(*args, dir_);
            ASSERT_EQ(run.status, 0) << (*args)[1] << ": " << run.err;
        }
        const std::vector<std::uint8_t> shown = readRgba(dir_ / "v.png");
        // The size check proves that the reference was read and that the frame is 100 x 100, so
        // the resize above keeps every pixel and can be compared exactly.
        ASSERT_EQ(shown.size(), 100u * 100 * 4);
        EXPECT_EQ(readRgba(dir_ / "a.png"), shown);
        EXPECT_EQ(readRgba(dir_ / "r.png"), shown);  // resized to its own size
    }
    // Frames are numbered from 0, so with 5 frames the last is 4 and asking for 5 is the first
    // request out of range.
    testsupport::ProgramRun beyond = testsupport::runProgram({OSTREL_PROGRAM, "adjust", file, "--frame", "5"}, dir_);
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("frame 5 requested, but the file has 5 frames"), std::string::npos) << beyond.err;
}

// Played frame by frame, one session shows after each step what showing
// that frame on its own shows, and again after a rewind; the delays and the
// loop count are the file's.
TEST_F(Frames, PlaybackStepsThroughTheFramesShownOnTheirOwn) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    const fs::path path = testsupport::sharedDir() / "corpus/gif/dispose_prev.gif";
    auto reference = animation(path);
    ASSERT_TRUE(reference);
    std::vector<std::uint8_t> bytes = oracle::readBytes(path);
    ostrel::GifParseResult parsed = ostrel::parseGif(bytes);
    ASSERT_TRUE(parsed.file);
    // The expected value is an optional that holds 0, so a file with no loop count at all would
    // fail here.
    EXPECT_EQ(parsed.file->loopCount, std::optional<std::uint16_t>(0));
    // The playback reads through this descriptor while render() opens the path for itself, so the
    // renders made between steps do not move this one's file offset.
    const int fd = open(path.c_str(), O_RDONLY);
    for (int depth : {24, 4}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        ostrel::GifPlayback playback(fd, *parsed.file, depth, {}, parsed.file->frames.size() - 1);
        ASSERT_TRUE(playback.error().empty()) << playback.error();
        // The second round goes through the same session after rewind(), so anything left on the
        // screen from the first would show up as a difference.
        for (int round = 0; round < 2; ++round) {
            for (std::size_t k = 0; k < parsed.file->frames.size(); ++k) {
                ASSERT_TRUE(playback.advance());
                EXPECT_EQ(playback.framesShown(), k + 1);
                EXPECT_EQ(playback.delayCentiseconds(k), parsed.file->frames[k].delayCentiseconds);
                ostrel::Picture stepped;
                // The returned text is the error, and an empty one means that the picture was
                // filled in.
                ASSERT_EQ(playback.takePicture(stepped), "");
                ostrel::RenderOutcome alone = render(path, depth, k, {});
                ASSERT_TRUE(alone.picture);
                EXPECT_EQ(stepped.pictureRgba, alone.picture->pictureRgba) << "frame " << k;
                EXPECT_EQ(stepped.windowRgb, alone.picture->windowRgb) << "frame " << k;
            }
            // Stepping past the last frame returns false and does not wrap round; starting again
            // takes an explicit rewind, which puts the count of shown frames back to 0.
            EXPECT_FALSE(playback.advance());
            playback.rewind();
            EXPECT_EQ(playback.framesShown(), 0u);
        }
    }
    close(fd);
}

TEST(BackdropOption, ColoursAreThreeNumbersOrHex) {
    struct Case {
        std::string text;
        bool good;
        ostrel::Rgba colour;
    };
    // The refused texts sit close to good ones: 256 is one above the range, \"#12345G\" has the
    // right length but a wrong digit, and \"0001,2,3\" is refused although its values would fit.
    const Case cases[] = {
        {"0,0,0", true, {0, 0, 0, 255}},
        {"255,128,7", true, {255, 128, 7, 255}},
        {"#0a0B0c", true, {10, 11, 12, 255}},
        {"#FFFFFF", true, {255, 255, 255, 255}},
        {"256,0,0", false, {}},
        {"1,2", false, {}},
        {"1,2,3,4", false, {}},
        {",1,2", false, {}},
        {"-1,2,3", false, {}},
        {" 1,2,3", false, {}},
        {"#12345", false, {}},
        {"#1234567", false, {}},
        {"#12345G", false, {}},
        {"", false, {}},
        {"0001,2,3", false, {}},
        {"red", false, {}},
    };
    for (const Case& c : cases) {
        std::string problem;
        auto b = ostrel::parseBackdrop(c.text, problem);
        EXPECT_EQ(b.has_value(), c.good) << c.text;
        // A refusal must come with a message. The continue then keeps the empty optional from
        // being dereferenced below.
        if (!b) {
            EXPECT_FALSE(problem.empty()) << c.text;
            continue;
        }
        EXPECT_TRUE(b->isSolid());
        // The position is chosen so that a checkerboard would give its dark square there (0 + 11
        // is odd); a solid backdrop has to ignore it.
        EXPECT_EQ(b->at(3, 90), c.colour) << c.text;
    }
    // The points sit on the edges of the 8-pixel squares: (7, 7) is the last pixel of the first
    // square, (8, 0) begins its neighbour, and at (8, 8) the two steps cancel out to light again.
    const ostrel::Backdrop checkerboard;
    EXPECT_EQ(checkerboard.at(0, 0), ostrel::Backdrop::LightSquare);
    EXPECT_EQ(checkerboard.at(7, 7), ostrel::Backdrop::LightSquare);
    EXPECT_EQ(checkerboard.at(8, 0), ostrel::Backdrop::DarkSquare);
    EXPECT_EQ(checkerboard.at(8, 8), ostrel::Backdrop::LightSquare);
}

}  // namespace
