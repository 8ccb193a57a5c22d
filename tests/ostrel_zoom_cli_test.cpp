// `ostrel view --zoom` and `ostrel resize` as a user runs them: arguments,
// exit status and the sizes of what they write.
#include <gtest/gtest.h>

#include "support/run_program.h"

#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using testsupport::runProgram;

// The list is taken by value, so the insertion changes a copy and the caller's arguments still
// begin with the subcommand. For the first case below, runProgram gets the program's path, then
// view, the GIF, --zoom and 97x301.
std::vector<std::string> withProgram(std::vector<std::string> args) {
    args.insert(args.begin(), OSTREL_PROGRAM);
    return args;
}

// A file that cannot be opened gives an empty string, which bmpSize then turns down by its length.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The default 0 x 0 also stands for "no readable image": pngSize and bmpSize return it on failure.
// No case expects that size, so an output that was not written fails its comparison.
struct Size {
    std::uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.width << " x " << s.height; }

Size pngSize(const fs::path& p) {
    png_image image{};
    // libpng checks this field before it does anything else, so it must be set before the read
    // begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return {};
    Size s{image.width, image.height};
    // Only the header is wanted and no finishing read follows, so the state libpng allocated for
    // the read has to be released here.
    png_image_free(&image);
    return s;
}

Size bmpSize(const fs::path& p) {
    const std::string b = readText(p);
    // The height field is four bytes at offset 22, so 26 bytes are the least that both reads below
    // need to stay inside the string.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return {};
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        // Goes from the highest byte to the lowest: 40 01 00 00 becomes 0x140, or 320. The cast
        // keeps a byte of 0x80 or more from being sign-extended where char is signed.
        for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + i]);
        return v;
    };
    return {le32(18), le32(22)};
}

class ZoomCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("ostrel_zoom_cli_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ZoomCli, WritesTheZoomedWindowAndTheResizedBitmaps) {
    // A view case expects the zoomed size in the PNG while the bitmap keeps the picture's own 320
    // x 200; a resize case expects the new size in both. The cases also mix "--name value" with
    // "--name=value" and change the order of options.
    struct Case {
        std::vector<std::string> args;
        Size png, bmp;
    } cases[] = {
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "97x301"}, {97, 301}, {320, 200}},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom=640x100", "--via-file", "--depth", "4"}, {640, 100}, {320, 200}},
        {{"view", OSTREL_SAMPLE_GIF, "--via-file", "--zoom", "1x1", "--depth", "8"}, {1, 1}, {320, 200}},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "33", "--height", "900"}, {33, 900}, {33, 900}},
        {{"resize", OSTREL_SAMPLE_GIF, "--height=2", "--width=8320", "--depth", "5"}, {8320, 2}, {8320, 2}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        const fs::path png = dir_ / "out.png", bmp = dir_ / "out.bmp";
        // Both outputs are removed first, so that a run which writes nothing cannot pass on files
        // left by the case before it.
        fs::remove(png);
        fs::remove(bmp);
        args.insert(args.end(), {"--window", png.string(), "--memory", bmp.string()});
        const auto run = runProgram(withProgram(args), dir_);
        // Indexes 2 and 3 exist for each case, since the shortest list has four arguments and the
        // output options were added at the end.
        SCOPED_TRACE(args[0] + " " + args[2] + " " + args[3]);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(pngSize(png), c.png);
        EXPECT_EQ(bmpSize(bmp), c.bmp);
    }
}

TEST_F(ZoomCli, RefusesSizesTheLibraryCannotHold) {
    // The sizes sit on both sides of the range: 0 is below it, 8321 is one past the largest width
    // of 8320 and 4097 one past the largest height of 4096. The message is only a part of the
    // expected error text.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "0x5"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "8321x5"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "5x4097"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "5x-1"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "5"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "x5"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", "5x5x5"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom", " 5x5"}, "bad zoom size"},
        {{"view", OSTREL_SAMPLE_GIF, "--zoom"}, "--zoom needs"},
        {{"view", OSTREL_SAMPLE_GIF, "--via-file"}, "--via-file needs --zoom"},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "5"}, "needs --width and --height"},
        {{"resize", "--width", "5", "--height", "5"}, "resize needs a FILE"},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "0", "--height", "5"}, "bad width"},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "8321", "--height", "5"}, "bad width"},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "5", "--height", "4097"}, "bad height"},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "5", "--height", "+5"}, "bad height"},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "5", "--height", "5", "--window", "a", "--memory", "a"},
         "name the same file"},
        {{"resize", OSTREL_SAMPLE_GIF, "--width", "5", "--height", "5", "--zoom", "5x5"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const auto run = runProgram(withProgram(c.args), dir_);
        EXPECT_EQ(run.status, 2) << c.args.back();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Standard output must stay empty, so a refusal shows only in the status and on standard
        // error.
        EXPECT_EQ(run.out, "");
    }
}

// The largest maps, 8320 x 4096, fit one memory block and one display.
TEST_F(ZoomCli, TheLargestMapsFitInMemoryAndOnADisplay) {
    // No output option is given, so this run is judged by its status and its message. The map has
    // 34,078,720 pixels.
    auto run = runProgram(withProgram({"resize", OSTREL_SAMPLE_GIF, "--width", "8320", "--height", "4096"}), dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("resized to 8320 x 4096"), std::string::npos) << run.out;
    run = runProgram(withProgram({"view", OSTREL_SAMPLE_GIF, "--zoom", "8320x4096"}), dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("zoomed onto 8320 x 4096"), std::string::npos) << run.out;
}

}  // namespace
