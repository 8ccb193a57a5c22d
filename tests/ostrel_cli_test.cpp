// The `ostrel` program end to end: arguments, messages and exit status, and
// what it writes for real files, cut files and damaged files, against giflib.
#include <gtest/gtest.h>

#include "ostrel_gif_oracle.h"
#include "support/shared_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cstring>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>


#include <rastel/rastel.h>

// Runs the built ostrel program as a child process and judges it by its exit status, its two
// output streams and the picture files it leaves. A test prepares its inputs in a temporary
// folder, calls run() and examines the returned Outcome; pictures are read back with libpng and a
// small BMP reader, and some are compared with giflib's decoding. Status 0 means success, 1 a
// failure with a file or an output, and 2 a command line the program will not carry out. Runs
// within a test share the output folder, so checks on what one run wrote depend on what was there
// before.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using oracle::Colour;

// The default status also comes back when the program could not be started at all. The out field
// stays empty when run() was given a path for standard output.
struct Outcome {
    int status = -1;  // exit status; negative: killed by that signal
    std::string out, err;
    // The newline that ends the last message produces no extra empty entry, so one complete
    // message counts as one line and an empty stream as none.
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison and not as an exception.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Tests in one process can reuse the name because TearDown removes the folder.
        dir_ = fs::temp_directory_path() / ("ostrel_cli_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    // Symbolic links in the folder are removed as links; what they point to outside it is not
    // touched.
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program; its standard output goes to `stdoutPath` when given.
    Outcome run(const std::vector<std::string>& args, const fs::path& stdoutPath = {}) {
        // Standard error goes to its own file even when standard output is redirected, so a test
        // can send output to a full device and still read the complaint.
        fs::path out = stdoutPath.empty() ? dir_ / "stdout" : stdoutPath, err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Files are used and not pipes: the child can write any amount while the parent waits,
        // without a reader having to drain it. O_TRUNC clears what the previous run left.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{OSTREL_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        // posix_spawn takes an array of writable pointers ended by a null. They point into the
        // strings of `all`, which must not change or grow until the call has been made.
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Outcome r;
        if (posix_spawn(&pid, OSTREL_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) return r;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        // A process killed by signal 11 gives -11, which matches none of the statuses 0, 1 and 2
        // that the tests accept.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        // Only the capture file is read back. A device such as /dev/full delivers zero bytes
        // without end, so reading it here would never finish.
        if (stdoutPath.empty()) r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // No file is left behind in the output folder but those named.
    std::set<std::string> outputs() const {
        std::set<std::string> names;
        // The folder must exist already, since iterating a missing one throws. Tests call outDir()
        // first.
        for (const auto& e : fs::directory_iterator(dir_ / "out")) names.insert(e.path().filename().string());
        return names;
    }

    // Creates the folder when needed but does not empty it. Tests that need a fresh one remove it
    // and call this again.
    fs::path outDir() {
        fs::create_directories(dir_ / "out");
        return dir_ / "out";
    }

    // Both commands that read a file (view, with a window output) refuse it
    // in one line and write nothing.
    void expectEveryReaderRefuses(const fs::path& file, const std::string& problem) {
        for (const char* command : {"view", "info"}) {
            fs::path out = outDir();
            // view is given an output path so that a file it wrongly accepted would leave w.png
            // behind for the last check to find.
            Outcome r = command == std::string("view")
                            ? run({command, file.string(), "--window", (out / "w.png").string()})
                            : run({command, file.string()});
            EXPECT_EQ(r.status, 1) << command << " " << file;
            EXPECT_EQ(r.err, "ostrel: " + file.string() + ": " + problem + "\n") << command;
            EXPECT_TRUE(outputs().empty()) << command;
        }
    }

    // Holds the captured streams, the inputs a test makes and the "out" folder.
    fs::path dir_;
};

// The pixels and colours of a BMP the program wrote; empty when malformed.
struct Bmp {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // rows top first
    // readBmp fills in 256 entries in red, green, blue order, so a pixel byte is always a valid
    // index.
    std::vector<Colour> colours;
};

// Reads a little-endian value; the bytes at to at + 3 must exist. Going through uint8_t keeps
// bytes above 0x7F from being sign-extended. Bytes 36 04 00 00 give 0x436, which is 1078.
std::uint32_t le32(const std::string& b, std::size_t at) {
    auto u = [&](std::size_t i) { return std::uint32_t(std::uint8_t(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

// Takes one layout for granted: a 14-byte file header, a 40-byte info header and 256 colours of
// four bytes, which puts the pixels at 14 + 40 + 1024 = 1078. The sizes in the headers must agree
// with the real file length, or nothing is returned.
std::optional<Bmp> readBmp(const fs::path& p) {
    std::string b = slurp(p);
    // The length is tested first so that the later reads of header fields and colours stay inside
    // the string.
    if (b.size() < 14 + 1064 || b[0] != 'B' || b[1] != 'M' || le32(b, 2) != b.size()) return std::nullopt;
    Bmp bmp;
    bmp.width = le32(b, 18);
    bmp.height = le32(b, 22);
    // BMP rows are padded to a multiple of four bytes: a width of 150 takes 152, while 320 stays
    // 320.
    std::uint32_t stride = (bmp.width + 3) & ~3u;
    // Demanding the exact length is also what keeps the pixel loop below within the data.
    if (le32(b, 10) != 1078 || b.size() != 1078 + std::size_t{stride} * bmp.height) return std::nullopt;
    for (int i = 0; i < 256; ++i) {
        // The colour table follows the two headers, 14 + 40 = 54 bytes in. Each entry is stored as
        // blue, green, red and a spare byte, hence the reversed indices.
        std::size_t e = 54 + 4 * static_cast<std::size_t>(i);
        bmp.colours.push_back({std::uint8_t(b[e + 2]), std::uint8_t(b[e + 1]), std::uint8_t(b[e])});
    }
    // The file stores the bottom row first, so row y of the result comes from stored row height -
    // 1 - y.
    for (std::uint32_t y = 0; y < bmp.height; ++y)
        for (std::uint32_t x = 0; x < bmp.width; ++x)
            bmp.pixels.push_back(std::uint8_t(b[1078 + std::size_t{stride} * (bmp.height - 1 - y) + x]));
    return bmp;
}

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<Colour> pixels;
};

// Uses libpng's simplified reading, which converts palette files to RGB as well, so callers
// compare colours whatever form the file has. A file that libpng rejects gives nullopt.
std::optional<Png> readPng(const fs::path& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return std::nullopt;
    // The format has to be set between the two libpng calls: PNG_IMAGE_SIZE depends on it, and so
    // does the layout that the second call writes.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for rows packed without gaps, which the loop over triples relies on.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
    Png png{image.width, image.height, {}};
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) png.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return png;
}

// Packs the colour as 0xRRGGBB and looks it up among the sixteen VGA colours, so 192, 192, 192
// becomes 0xC0C0C0.
bool isVga(Colour c) {
    static const std::set<std::uint32_t> vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return vga.count(std::uint32_t{c.red} << 16 | c.green << 8 | c.blue) > 0;
}

// Every line of stderr is a message naming the file.
void expectMessages(const Outcome& r, const std::string& file) {
    // For runs whose number of messages is not fixed. At least one must appear, and a stray line
    // or a name broken over two lines fails the prefix test.
    std::vector<std::string> lines = r.errLines();
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("ostrel: " + file + ": ", 0), 0u) << line;
}

TEST_F(Cli, UsageErrorsPrintTheUsageAndExitTwo) {
    std::string sample = OSTREL_SAMPLE_GIF;
    // Where a file is named, it is the real sample, so status 2 has to come from the arguments and
    // not from the file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"show", sample},
        {"view"},
        {"view", sample, sample},
        {"view", sample, "--depth", "7"},
        {"view", sample, "--depth", "32"},
        {"view", sample, "--depth"},
        {"view", sample, "--frame", "-1"},
        {"view", sample, "--frame", "two"},
        {"view", sample, "--window"},
        {"view", sample, "--bogus"},
        {"view", sample, "--window", "x.png", "--memory", "x.png"},
        {"view", sample, "--window", "a.png", "--window", "b.png"},
        {"view", sample, "--window=a.png", "--window", "b.png"},
        {"view", sample, "--show=yes"},
        {"view", sample, "--window", "out.jpg"},
        {"view", sample, "--memory", "out.png"},
        {"view", sample, "--window", "-", "--memory", "-"},
        {"info"},
        {"info", "--depth", "8", sample},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << shown;
        // The message comes first and the usage after it, both on standard error, so a program
        // reading the output through a pipe receives nothing.
        EXPECT_NE(r.err.find("usage: ostrel view FILE"), std::string::npos) << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
}

// An option given twice would silently overrule the first: it is a usage
// error for every option of every command, with "=" or without, and for
// flags; adjust's operations alone form a sequence and may repeat.
TEST_F(Cli, AnOptionGivenTwiceIsAUsageError) {
    const std::string sample = OSTREL_SAMPLE_GIF;
    struct Case {
        std::vector<std::string> args;
        const char* option;
    };
    // Equal values count as a repetition too, as in "--depth 8 --depth 8", and so do the two
    // spellings mixed.
    const Case cases[] = {
        {{"view", sample, "--window", "a.png", "--window", "b.png"}, "--window"},
        {{"view", sample, "--window=a.png", "--window", "b.png"}, "--window"},
        {{"view", sample, "--memory", "a.bmp", "--memory=b.bmp"}, "--memory"},
        {{"view", sample, "--depth", "8", "--depth", "8"}, "--depth"},
        {{"view", sample, "--frame", "0", "--frame=1"}, "--frame"},
        {{"view", sample, "--packing", "565", "--packing", "655"}, "--packing"},
        {{"view", sample, "--zoom", "2x2", "--zoom", "3x3"}, "--zoom"},
        {{"view", sample, "--zoom", "2x2", "--via-file", "--via-file"}, "--via-file"},
        {{"view", sample, "--show", "--show"}, "--show"},
        {{"view", sample, "--show", "--pace", "5", "--pace", "6"}, "--pace"},
        {{"resize", sample, "--width", "2", "--width", "3", "--height", "2"}, "--width"},
        {{"resize", sample, "--width", "2", "--height", "2", "--height=3"}, "--height"},
        {{"resize", sample, "--width", "2", "--height", "2", "--depth", "8", "--depth", "16"}, "--depth"},
        {{"resize", sample, "--width", "2", "--height", "2", "--window", "a.png", "--window", "b.png"}, "--window"},
        {{"resize", sample, "--width", "2", "--height", "2", "--memory", "a.bmp", "--memory", "b.bmp"}, "--memory"},
        {{"adjust", sample, "--window", "a.png", "--window", "b.png"}, "--window"},
        {{"adjust", sample, "--bmp", "a.bmp", "--bmp=b.bmp"}, "--bmp"},
        {{"adjust", sample, "--packing", "565", "--packing", "565"}, "--packing"},
        {{"fade", sample, "--factor", "16", "--factor", "8"}, "--factor"},
        {{"fade", sample, "--factor", "16", "--start", "1", "--start", "2"}, "--start"},
        {{"fade", sample, "--factor", "16", "--window", "a.png", "--window=b.png"}, "--window"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.option << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("ostrel: " + std::string(c.option) + " given twice\n", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The relative names would land in the current folder, which the child inherits. None of them
    // may exist, since the refusal has to come before any output is made.
    EXPECT_FALSE(fs::exists("a.png") || fs::exists("b.png") || fs::exists("a.bmp") || fs::exists("b.bmp"));

    // Operations repeat.
    fs::path out = outDir();
    // Each operation is given twice, brightness in both spellings, while the output option appears
    // once, because only operations may repeat.
    EXPECT_EQ(run({"adjust", sample, "--grey", "--grey", "--brightness", "120", "--brightness=90", "--contrast", "110",
                   "--contrast", "90", "--mosaic", "--mosaic", "--bmp", (out / "a.bmp").string()})
                  .status,
              0);
}

TEST_F(Cli, HelpOfEachSubcommandIsComplete) {
    Outcome view = run({"view", "--help"});
    EXPECT_EQ(view.status, 0);
    // The blanks around the small depths keep them from matching inside longer numbers: " 8 " is
    // not found in 6148.
    for (const char* word :
         {"--depth", "--window", "--memory", "--frame", "24", "16", " 8 ", " 5 ", " 4 ", " 3 ", "PNG", "BMP",
          "--picture", "--background", "disposal", "checkerboard", "6148", "Exit status"})
        EXPECT_NE(view.out.find(word), std::string::npos) << word;
    Outcome info = run({"info", "--help"});
    EXPECT_EQ(info.status, 0);
    for (const char* word : {"version", "logical screen", "interlace", "transparent index", "code size", "Exit status"})
        EXPECT_NE(info.out.find(word), std::string::npos) << word;
    Outcome top = run({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("ostrel info FILE"), std::string::npos);
    EXPECT_NE(top.out.find("ostrel --version"), std::string::npos);
}

// One line, as install checks and manual page makers read it.
TEST_F(Cli, VersionIsOneLine) {
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // "ostrel MAJOR.MINOR.PATCH\n"
    ASSERT_EQ(version.out.rfind("ostrel ", 0), 0u) << version.out;
    // The assertion above has shown the text is not empty, which back() requires.
    ASSERT_EQ(version.out.back(), '\n');
    // Drops the 7 characters of "ostrel " and the final newline: "ostrel 1.2.3\n" has 13
    // characters, and 13 - 8 leaves the five of "1.2.3".
    const std::string number = version.out.substr(7, version.out.size() - 8);
    // Two dots, never adjacent and never at an end, leave three non-empty numbers. The check for
    // digits and dots also rules out a second newline, and with it a second line.
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
    EXPECT_EQ(number.find(".."), std::string::npos) << number;
    EXPECT_TRUE(number.front() != '.' && number.back() != '.') << number;
    EXPECT_EQ(version.err, "");
    Outcome extra = run({"--version", "info"});
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");
    EXPECT_EQ(extra.err.rfind("ostrel: --version takes no arguments\n", 0), 0u) << extra.err;
}

TEST_F(Cli, FilesThatCannotBeReadAreNamedInOneLine) {
    fs::path missing = dir_ / "missing.gif", folder = dir_ / "folder.gif", text = dir_ / "notes.gif";
    // The folder and the text file both end in .gif, so they have to be refused for what they are
    // and not for their names.
    fs::create_directory(folder);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program reads it.
    std::ofstream(text) << "just some text\n";
    struct Case {
        fs::path file;
        const char* problem;
    };
    const Case cases[] = {{missing, "No such file or directory"},
                          {folder, "is a directory"},
                          {text, "not a GIF, PNG, JPEG, WebP, TIFF, BMP, PCX or Targa file"}};
    for (const Case& c : cases) expectEveryReaderRefuses(c.file, c.problem);
}

TEST_F(Cli, InfoPrintsTheStructure) {
    Outcome r = run({"info", OSTREL_SAMPLE_GIF});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each fragment is searched for by itself, so their order is not checked. Those ending in a
    // newline also pin the end of their line, while the last stops before the data size.
    for (const char* line : {"version: GIF89a\n", "logical screen: 320 x 200, background index 20",
                             "global colour table: 256 entries\n", "frames: 2\n",
                             "frame 0: position 0, 0, size 320 x 200, interlaced yes, local colour table none, "
                             "transparent index none",
                             "frame 1: position 24, 16, size 150 x 120, interlaced no, local colour table none, "
                             "transparent index 255, disposal 0, delay 50 cs, code size 8, data "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
}

TEST_F(Cli, ViewWritesBothPicturesAndSaysWhere) {
    fs::path out = outDir();
    std::string png = (out / "w.png").string(), bmp = (out / "m.bmp").string();
    Outcome r = run({"view", OSTREL_SAMPLE_GIF, "--depth=5", "--frame", "1", "--window", png, "--memory", bmp});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Frame 1 is drawn over frame 0, so asking for it reports "frames 0 to 1".
    EXPECT_EQ(r.out, std::string(OSTREL_SAMPLE_GIF) + ": 320 x 200, frames 0 to 1 at depth 5\nwindow: " + png +
                         "\nmemory image: " + bmp + "\n");
    EXPECT_EQ(outputs(), (std::set<std::string>{"w.png", "m.bmp"}));
    EXPECT_TRUE(readPng(png));
    EXPECT_TRUE(readBmp(bmp));
    // The window of a GIF is written as a palette PNG at every depth.
    for (const char* depth : {"24", "16", "8", "5", "4", "3"}) {
        Outcome d = run({"view", OSTREL_SAMPLE_GIF, "--depth", depth, "--window", png});
        EXPECT_EQ(d.status, 0) << d.err;
        std::string bytes = slurp(png);
        // The next line reads byte 25, so the file must be longer than that.
        ASSERT_GT(bytes.size(), 26u);
        // Byte 25 of a PNG is the colour type: 8 bytes of signature, 8 of chunk length and name, 4
        // each for width and height, and 1 for the bit depth come before it. The value 3 means a
        // palette.
        EXPECT_EQ(bytes[25], 3) << "colour type at depth " << depth;
    }

    // Frames count from 0, so 2 is the first number that a file of two frames lacks. The check has
    // to come before any output is written.
    Outcome beyond = run({"view", OSTREL_SAMPLE_GIF, "--frame", "2", "--window", (out / "x.png").string()});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err,
              "ostrel: " + std::string(OSTREL_SAMPLE_GIF) + ": frame 2 requested, but the file has 2 frames\n");
    EXPECT_EQ(outputs().count("x.png"), 0u);
}

// Every file of the corpus decodes or fails with a message and status 1;
// where giflib decodes a file, frame 0 in the memory image is giflib's and the
// windows show the colours each depth should.
TEST_F(Cli, CorpusDecodesLikeGiflibOrFailsCleanly) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    // A map, so that the list printed at the end is sorted by name; directory iteration has no
    // fixed order.
    std::map<std::string, std::string> outcomes;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::sharedDir() / "corpus/gif")) {
        std::string file = entry.path().string(), name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto reference = oracle::decode(entry.path());
        std::vector<Colour> trueColours;
        // Depth 24 has to come first: its window is kept in trueColours, and depth 8 is measured
        // against it.
        for (int depth : {24, 16, 8, 5, 4, 3}) {
            fs::path out = outDir();
            // Emptied for each depth, or the pictures of the previous run would pass for those of
            // this one.
            fs::remove_all(out);
            out = outDir();
            std::string png = (out / "w.png").string(), bmp = (out / "m.bmp").string();
            Outcome r = run({"view", file, "--depth", std::to_string(depth), "--window", png, "--memory", bmp});
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "depth " << depth << " status " << r.status << "\n" << r.err;
            if (depth == 24) outcomes[name] = r.status == 0 ? "shown" : r.errLines().front();
            if (r.status == 1) expectMessages(r, file);
            // A damaged file may be shown in part, so status 1 with both pictures written is
            // accepted. Status 0 with nothing written is not.
            if (outputs().empty()) {
                EXPECT_EQ(r.status, 1) << "nothing written, yet no failure";
                continue;
            }
            ASSERT_EQ(outputs(), (std::set<std::string>{"w.png", "m.bmp"})) << "depth " << depth;
            auto window = readPng(png);
            auto memory = readBmp(bmp);
            ASSERT_TRUE(window && memory) << "depth " << depth;
            ASSERT_EQ(window->width, memory->width);
            ASSERT_EQ(window->height, memory->height);
            if (depth == 24) {
                trueColours = window->pixels;
                // giflib's frame is compared only after a run that succeeded, since a frame shown
                // in part would differ from it.
                if (reference && !reference->frames.empty() && r.status == 0) {
                    // Frame 0 on a transparent canvas: its opaque pixels are
                    // its own entries in the memory image and their colours
                    // on the window; everywhere else the window shows the
                    // checkerboard.
                    const oracle::Frame& f = reference->frames[0];
                    ASSERT_EQ(f.pixels.size(), std::size_t(f.width) * f.height);
                    std::vector<bool> opaque(memory->pixels.size(), false);
                    for (int y = 0; y < f.height; ++y)
                        for (int x = 0; x < f.width; ++x) {
                            std::uint32_t sx = std::uint32_t(f.left + x), sy = std::uint32_t(f.top + y);
                            // A frame may reach beyond the canvas. Those pixels have no place in
                            // either picture and are passed over.
                            if (sx >= memory->width || sy >= memory->height) continue;
                            std::uint8_t p = f.pixels[std::size_t(y) * f.width + x];
                            // A transparent pixel leaves the canvas uncovered, so it stays
                            // unmarked and is later expected to show the checkerboard.
                            if (p == f.transparent) continue;
                            // One index serves both pictures, whose widths and heights were
                            // asserted equal above.
                            const std::size_t i = std::size_t(sy) * memory->width + sx;
                            opaque[i] = true;
                            ASSERT_EQ(memory->pixels[i], p) << "frame 0 at " << x << "," << y;
                            ASSERT_EQ(window->pixels[i], memory->colours[p]) << "frame 0 at " << x << "," << y;
                        }
                    for (std::size_t i = 0; i < opaque.size(); ++i) {
                        if (opaque[i]) continue;
                        const std::uint32_t x = std::uint32_t(i % memory->width), y = std::uint32_t(i / memory->width);
                        // The squares are 8 pixels wide. At (8, 0) the sum 1 + 0 is odd and gives
                        // 0x66; at (8, 8) it is 1 + 1, even, and gives 0x99.
                        const std::uint8_t grey = ((x / 8 + y / 8) & 1) ? 0x66 : 0x99;
                        ASSERT_EQ(window->pixels[i], (Colour{grey, grey, grey})) << "uncovered pixel " << i;
                    }
                    for (std::size_t i = 0; i < f.colours.size() && i < 256; ++i)
                        EXPECT_EQ(memory->colours[i], f.colours[i]) << "colour " << i;
                }
            } else if (depth >= 3 && depth <= 5) {
                // Only membership in the sixteen colours is tested here, and also for failed runs
                // that still wrote a window. Depth 16 gets no colour check, just the comparison of
                // sizes.
                for (const Colour& c : window->pixels) ASSERT_TRUE(isVga(c)) << c;
            } else if (depth == 8 && trueColours.size() == window->pixels.size() && r.status == 0) {
                // Each colour is shown as itself or, where the system palette
                // had no room for it, as the nearest colour it holds; the
                // memory image's colour table is that palette.
                auto d2 = [](Colour a, Colour b) {
                    int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
                    return dr * dr + dg * dg + db * db;
                };
                for (std::size_t i = 0; i < trueColours.size(); ++i) {
                    // Starts above any possible distance, which is at most 3 x 255 x 255 = 195075.
                    int best = 1 << 30;
                    for (const Colour& c : memory->colours) best = std::min(best, d2(c, trueColours[i]));
                    // Distances are compared and not colours, because two palette entries can be
                    // equally near and either one is then right.
                    ASSERT_EQ(d2(window->pixels[i], trueColours[i]), best) << "depth 8, pixel " << i;
                }
            }
        }
    }
    // For the reader of the log only; nothing is checked here.
    for (const auto& [name, outcome] : outcomes) std::cout << "  " << name << ": " << outcome << "\n";
}

// A real GIF cut at many lengths, and damaged in many places.
TEST_F(Cli, CutAndDamagedFilesGiveMessagesNeverACrash) {
    std::vector<std::uint8_t> whole = oracle::readBytes(OSTREL_SAMPLE_GIF);
    // More than the 781 bytes of header and colour table must exist, or the random positions below
    // would have no range to fall in.
    ASSERT_GT(whole.size(), 2000u);
    std::vector<std::vector<std::uint8_t>> files;
    // Cuts come every 37 bytes through the header and colour table, then every 211. The first
    // length is 0, which tries an empty file.
    for (std::size_t n = 0; n < whole.size(); n += (n < 800 ? 37 : 211))
        files.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    // The fixed seed repeats the same damage on each run, so the case number in a failure message
    // identifies the same file again.
    std::mt19937 random(2024);
    for (int i = 0; i < 24; ++i) {
        std::vector<std::uint8_t> damaged = whole;
        for (int k = 0; k < 1 + i % 4; ++k) {
            // 781 is 6 bytes of signature, 7 of screen description and 256 x 3 of colours. A
            // random byte may equal the one it replaces or do no harm, which is one reason why
            // status 0 is accepted as well.
            std::size_t at = 781 + random() % (damaged.size() - 781);  // past the colour table
            damaged[at] = static_cast<std::uint8_t>(random());
        }
        files.push_back(damaged);
    }
    // A file of the corpus too, when it is there.
    fs::path real = testsupport::sharedDir() / "corpus/gif/hopper.gif";
    // Optional, unlike the sample: without the shared corpus the test runs on the cases gathered
    // so far.
    if (fs::exists(real)) {
        std::vector<std::uint8_t> bytes = oracle::readBytes(real);
        for (std::size_t n = 1; n < bytes.size(); n += 307)
            files.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    }
    fs::path file = dir_ / "case.gif";
    int failures = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        oracle::writeBytes(file, files[i]);
        for (int depth : {24, 8, 5}) {
            fs::path out = outDir();
            fs::remove_all(out);
            out = outDir();
            // Asking for frame 1 makes the program go through frame 0 as well, so damage in either
            // frame is met.
            Outcome r = run({"view", file.string(), "--depth", std::to_string(depth), "--frame", "1", "--window",
                             (out / "w.png").string(), "--memory", (out / "m.bmp").string()});
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "case " << i << " status " << r.status << "\n" << r.err;
            if (r.status == 1) {
                expectMessages(r, file.string());
                ++failures;
            }
            std::set<std::string> written = outputs();
            EXPECT_TRUE(written.empty() || written == (std::set<std::string>{"w.png", "m.bmp"})) << "case " << i;
            // A failed run may write its pictures, but each file must then be complete enough to
            // be read back.
            if (!written.empty()) {
                EXPECT_TRUE(readPng(out / "w.png")) << "case " << i;
                EXPECT_TRUE(readBmp(out / "m.bmp")) << "case " << i;
            }
        }
        Outcome info = run({"info", file.string()});
        ASSERT_TRUE(info.status == 0 || info.status == 1) << "case " << i << " status " << info.status;
    }
    // Counts failed view runs, three for each file, and shows that the cuts and damage really are
    // noticed.
    EXPECT_GT(failures, 40);
}

// Sizes declared far beyond what a tiny file holds.
TEST_F(Cli, HugeDeclaredSizesAreRefused) {
    // Builds a complete GIF of a few dozen bytes whatever sizes are passed, so only the declared
    // numbers are large. The data holds the 3-bit codes 4, 1 and 5, lowest bits first: clear, one
    // pixel of colour 1, end. Together they make 0x14C, stored as 4C 01.
    auto gif = [](std::uint16_t sw, std::uint16_t sh, std::uint16_t left, std::uint16_t top, std::uint16_t w,
                  std::uint16_t h) {
        // The header, a global table of black and white, the image
        // descriptor, one block of codes and the trailer.
        std::vector<std::uint8_t> b{'G', 'I', 'F', '8', '9', 'a'};
        auto put16 = [&b](std::uint16_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
        put16(sw);
        put16(sh);
        // 0x80 announces a global table of two colours, here black and white. The final 0x2C opens
        // the image descriptor, which is why the four frame numbers follow at once.
        b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
        for (std::uint16_t v : {left, top, w, h}) put16(v);
        b.insert(b.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
        return b;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* problem;
    };
    // The numbers follow from the sizes: 5 + 40000 gives row 40005, and 6149 is one over the
    // widest frame. In the fourth row the width is a multiple of four and needs no padding, so
    // 32764 x 16400 + 1064 = 537330664 bytes, just over the block limit.
    const Case cases[] = {
        {gif(65535, 65535, 0, 0, 1, 1), "picture too large to hold: 65535 x 65535 pixels"},
        {gif(10, 10, 5, 5, 10, 40000), "frame 0 is too tall: it ends at row 40005, at most 32767 can be decoded"},
        {gif(10, 10, 0, 0, 6149, 2), "frame 0 is 6149 pixels wide; at most 6148 can be decoded"},
        // The memory image is one block of at most 512 MiB, head included.
        {gif(32764, 16400, 0, 0, 1, 1),
         "picture too large to hold: 32764 x 16400 pixels need a memory image of "
         "537330664 bytes, and a memory block holds at most 536870912 (512 MiB"},
        // A 69-byte file once had 1.4 GB allocated for its composed frames.
        {gif(14600, 24880, 0, 0, 1, 1),
         "picture too large to hold: 14600 x 24880 pixels, and a composed picture holds at most 67108864"},
    };
    fs::path file = dir_ / "huge.gif";
    for (const Case& c : cases) {
        oracle::writeBytes(file, c.bytes);
        fs::path out = outDir();
        Outcome r = run({"view", file.string(), "--window", (out / "w.png").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("ostrel: " + file.string() + ": " + c.problem, 0), 0u) << r.err;
        EXPECT_TRUE(outputs().empty());
    }
    // A picture beyond the old 16 MiB block is shown.
    oracle::writeBytes(file, gif(4096, 4096, 0, 0, 1, 1));
    // 4096 x 4096 is 16777216 pixels, exactly 16 MiB before the head is added, and well below the
    // limit of 67108864 pixels.
    Outcome fits = run({"view", file.string(), "--memory", (outDir() / "m.bmp").string()});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(fits.out.rfind(file.string() + ": 4096 x 4096, ", 0), 0u);
}

// Frames after the 100000th are not read, and both commands say so rather
// than give a count.
TEST_F(Cli, FilesOfMoreThanAHundredThousandFramesSaySo) {
    std::vector<std::uint8_t> g{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int k = 0; k < 100001; ++k) {
        // One whole frame of a single pixel in 15 bytes, so even 100001 of them make a file of
        // only about 1.5 MB.
        const std::uint8_t frame[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0};
        g.insert(g.end(), std::begin(frame), std::end(frame));
    }
    g.push_back(0x3B);
    fs::path file = dir_ / "many.gif";
    oracle::writeBytes(file, g);
    // Counting from 0, this is the 100001st frame. It is in the file but is not read, so the
    // message must not claim that the file ends there.
    Outcome view = run({"view", file.string(), "--frame", "100000"});
    EXPECT_EQ(view.status, 1);
    EXPECT_EQ(view.err, "ostrel: " + file.string() +
                            ": frame 100000 requested, but the file has more than 100000 frames and only the "
                            "first 100000 are read\n");
    Outcome info = run({"info", file.string()});
    // info prints what it read and still returns 1, because the list is incomplete.
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("\nframes: more than 100000 (the first 100000 are listed)\n"), std::string::npos);
    EXPECT_EQ(info.err, "ostrel: " + file.string() + ": more than 100000 frames\n");
}

// Numbers are read strictly and once: the text is the number or it is
// refused; every frame number is then checked against the file alike.
TEST_F(Cli, NumbersAreReadStrictly) {
    std::string sample = OSTREL_SAMPLE_GIF;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;  // the start of the first line of stderr
    };
    // The two long depths both equal 8 modulo 2 to the power 32, so a conversion cut to 32 bits
    // would accept them. Status 2 marks text that is no acceptable number; status 1 marks a valid
    // frame number that the file does not have, up to the largest 64-bit value.
    const Case cases[] = {
        {{"--depth", "-4294967288"}, 2, "ostrel: unsupported depth \"-4294967288\""},
        {{"--depth", "4294967304"}, 2, "ostrel: unsupported depth \"4294967304\""},
        {{"--depth", "+8"}, 2, "ostrel: unsupported depth \"+8\""},
        {{"--depth", " 8"}, 2, "ostrel: unsupported depth \" 8\""},
        {{"--depth=8 "}, 2, "ostrel: unsupported depth \"8 \""},
        {{"--depth", "0x18"}, 2, "ostrel: unsupported depth \"0x18\""},
        {{"--depth", "08"}, 0, ""},
        {{"--frame", "+1"}, 2, "ostrel: bad frame number \"+1\""},
        {{"--frame", "1.0"}, 2, "ostrel: bad frame number \"1.0\""},
        {{"--frame", "99999999999999999999"}, 2, "ostrel: bad frame number \"99999999999999999999\""},
        {{"--frame", "1"}, 0, ""},
        {{"--frame", "2"}, 1, "ostrel: SAMPLE: frame 2 requested, but the file has 2 frames"},
        {{"--frame", "1000000000"}, 1, "ostrel: SAMPLE: frame 1000000000 requested, but the file has 2 frames"},
        {{"--frame", "1000000001"}, 1, "ostrel: SAMPLE: frame 1000000001 requested, but the file has 2 frames"},
        {{"--frame", "9223372036854775807"}, 1, "ostrel: SAMPLE: frame 9223372036854775807 requested"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"view", sample};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        std::string expected = c.message;
        // The sample's path is put in at run time. The messages for status 2 have no such place,
        // since the number is refused before the file matters.
        if (auto at = expected.find("SAMPLE"); at != std::string::npos) expected.replace(at, 6, sample);
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
        if (c.status == 0)
            EXPECT_EQ(r.err, "");
        else
            EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    }
}

TEST_F(Cli, DoubleDashEndsTheOptions) {
    fs::copy_file(OSTREL_SAMPLE_GIF, dir_ / "-dash.gif");
    // The current folder belongs to the whole process, and TearDown deletes the one this test
    // moves into. The destructor restores the old folder on every way out of the test, and the
    // object is created before the change so that it records the right one.
    struct BackHome {
        fs::path home = fs::current_path();
        ~BackHome() { fs::current_path(home); }
    } back;
    // An absolute path starts with a slash, so a name with a leading dash can only be given
    // relative to the current folder, which the child inherits.
    fs::current_path(dir_);
    Outcome view = run({"view", "--depth", "8", "--", "-dash.gif"});
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(view.out, "-dash.gif: 320 x 200, frame 0 at depth 8\n");
    Outcome info = run({"info", "--", "-dash.gif"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.rfind("file: -dash.gif\n", 0), 0u);
    for (const char* command : {"view", "info"}) {
        Outcome without = run({command, "-dash.gif"});
        EXPECT_EQ(without.status, 2);
        // Without "--" the same existing file is taken for an option, and the refusal names it.
        EXPECT_EQ(without.err.rfind("ostrel: unknown option \"-dash.gif\"", 0), 0u) << without.err;
    }
    EXPECT_EQ(run({"view", "--", "-dash.gif", "--", "x"}).status, 2) << "two files";
    // info takes several files: the second "--" is a file name too.
    Outcome two = run({"info", "--", "-dash.gif", "--"});
    // The file that exists is still listed. The missing one named "--" adds its message and turns
    // the status to 1.
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out.rfind("file: -dash.gif\n", 0), 0u);
    EXPECT_EQ(two.err, "ostrel: --: " + std::string(std::strerror(ENOENT)) + "\n");
}

// A FIFO or a device as input is refused at once, before it is opened (the
// open of a FIFO would wait for a writer).
TEST_F(Cli, InputsThatAreNotRegularFilesAreRefusedBeforeOpening) {
    fs::path fifo = dir_ / "pipe.gif";
    // Opening a FIFO for reading blocks until a writer appears, and run() waits without a time
    // limit, so a program that opened it would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The target is relative to the link's own folder. The link itself is not a FIFO, so the check
    // has to look at what it leads to.
    fs::create_symlink("pipe.gif", dir_ / "link.gif");
    struct Case {
        fs::path file;
        const char* problem;
    };
    // /dev/zero would open without trouble and then supply zero bytes for ever.
    const Case cases[] = {{fifo, "is a FIFO, not a regular file"},
                          {dir_ / "link.gif", "is a FIFO, not a regular file"},
                          {"/dev/zero", "is a device, not a regular file"}};
    for (const Case& c : cases) expectEveryReaderRefuses(c.file, c.problem);
}

// An output may not be the input nor the other output, by whatever name;
// nothing is decoded or written then, and the input is left as it is.
TEST_F(Cli, OutputsThatNameTheInputOrEachOtherAreRefused) {
    // Without an extension, so that any output may name them.
    fs::path input = dir_ / "in";
    fs::copy_file(OSTREL_SAMPLE_GIF, input);
    // Kept to show after each refusal that the input has not changed by a single byte.
    const std::string original = slurp(input);
    fs::create_symlink("in", dir_ / "soft");
    // A hard link has a path of its own that no resolving of dots or links turns into "in". The
    // two can be matched only by the identity of the file.
    fs::create_hard_link(input, dir_ / "hard");
    fs::path out = outDir();
    // Both links lead to x.png, which does not exist yet, so there is no file whose identity could
    // be compared. The clash has to be found from the paths the links resolve to.
    fs::create_symlink("x.png", out / "to-x.png");
    fs::create_symlink("x.png", out / "x-too");
    const std::string in = input.string(), o = out.string();
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {{"--window", in}, "ostrel: IN: --window names the input file IN; it is not overwritten\n"},
        {{"--memory", dir_.string() + "/./in"},
         "ostrel: DIR/./in: --memory names the input file IN; it is not overwritten\n"},
        {{"--window", (dir_ / "soft").string()},
         "ostrel: DIR/soft: --window names the input file IN; it is not overwritten\n"},
        {{"--memory", (dir_ / "hard").string()},
         "ostrel: DIR/hard: --memory names the input file IN; it is not overwritten\n"},
        {{"--window", o + "/x", "--memory", o + "/./x"},
         "ostrel: --window OUT/x and --memory OUT/./x name the same file\n"},
        {{"--window", o + "/to-x.png", "--memory", o + "/x-too"},
         "ostrel: --window OUT/to-x.png and --memory OUT/x-too name the same file\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"view", in};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Outcome r = run(args);
        std::string expected = c.message;
        // Fills in the real paths. The search respects case, so the lower-case "in" of "DIR/./in"
        // is left alone.
        for (auto [word, path] : {std::pair{"IN", in}, {"DIR", dir_.string()}, {"OUT", o}})
            for (std::size_t at; (at = expected.find(word)) != std::string::npos;)
                expected.replace(at, std::strlen(word), path);
        EXPECT_EQ(r.status, 2) << c.options.back();
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(input), original);
        // The listing shows the links themselves even while their target is missing. An x.png here
        // would mean that writing had begun.
        EXPECT_EQ(outputs(), (std::set<std::string>{"to-x.png", "x-too"}));
    }
    // A link at the output path is written through and stays a link.
    Outcome through = run({"view", in, "--window", o + "/to-x.png"});
    EXPECT_EQ(through.status, 0) << through.err;
    // Renaming a finished file over the output path would have replaced the link with a plain
    // file. The picture must be in the link's target.
    EXPECT_TRUE(fs::is_symlink(out / "to-x.png"));
    EXPECT_TRUE(readPng(out / "x.png"));
    // A device is written into, never replaced.
    Outcome device = run({"view", in, "--window", "/dev/null", "--memory", "/dev/full"});
    EXPECT_EQ(device.status, 1);
    // Writing to /dev/full fails with ENOSPC. The window sent to /dev/null succeeds, so the memory
    // image alone is reported.
    EXPECT_EQ(device.err, "ostrel: /dev/full: cannot write: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// What the program prints must arrive: a full standard output is a failure.
TEST_F(Cli, WriteErrorsOnStandardOutputAreReported) {
    const std::string message = "ostrel: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
    // These include outputs of a few bytes. Where a stream buffers them, the error appears only
    // when it is flushed, so a check on each print alone would miss it.
    const std::vector<std::vector<std::string>> cases = {
        {"info", OSTREL_SAMPLE_GIF}, {"view", OSTREL_SAMPLE_GIF}, {"--help"}, {"--version"}, {"view", "--help"}};
    for (const auto& args : cases) {
        Outcome r = run(args, "/dev/full");
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.err, message);
    }
    // A failure's own status stands.
    Outcome usage = run({"view"}, "/dev/full");
    // The failed command line decides the status; trouble with standard output must not turn 2
    // into 1.
    EXPECT_EQ(usage.status, 2);
}

// Names from the command line are printed so that a newline cannot split a
// message and terminal escapes do not pass.
TEST_F(Cli, NamesWithControlCharactersAreEscapedInEveryLine) {
    fs::path odd = dir_ / "a\nb\x1B[2J.gif";
    fs::copy_file(OSTREL_SAMPLE_GIF, odd);
    // The folder's own name needs no escapes, so only the leaf shows them.
    auto inQuotes = [](const fs::path& folder, const std::string& leaf) {
        std::string text(1, '"');
        text.append(folder.string()).append("/").append(leaf).append(1, '"');
        return text;
    };
    // The doubled backslashes are single ones in the text: the newline and the escape byte are
    // expected as the visible characters \n and \x1B.
    const std::string shown = inQuotes(dir_, "a\\nb\\x1B[2J.gif");
    fs::path out = outDir();
    // The name really contains a bell character. The file is created under that name, and only its
    // printed form is escaped.
    fs::path png = out / "w\x07.png";
    Outcome r = run({"view", odd.string(), "--window", png.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown + ": 320 x 200, frame 0 at depth 24\nwindow: " + inQuotes(out, "w\\x07.png") + "\n");
    Outcome info = run({"info", odd.string()});
    EXPECT_EQ(info.out.rfind("file: " + shown + "\n", 0), 0u);
    Outcome missing = run({"view", (dir_ / "gone\n.gif").string()});
    EXPECT_EQ(missing.err, "ostrel: " + inQuotes(dir_, "gone\\n.gif") + ": " + std::strerror(ENOENT) + "\n");
    Outcome option = run({"view", OSTREL_SAMPLE_GIF, "--\x1B]0;x\x07"});
    EXPECT_EQ(option.err.rfind("ostrel: unknown option \"--\\x1B]0;x\\x07\"\n", 0), 0u) << option.err;
    // Looks at every byte of all four runs, on both streams, and lets only the newline through
    // among the control characters.
    for (const Outcome* o : {&r, &info, &missing, &option})
        for (char c : o->out + o->err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

// A 3 x 3 GIF (4 colours, code size 2) whose frames hold the codes given,
// packed at 3 bits: each group 4, 1, 6 is a clear code and one line of
// colour 1. Frames without codes have no data at all.
std::vector<std::uint8_t> gifOfCodes(const std::vector<std::vector<unsigned>>& frames, bool interlaced = false) {
    // 0x81 announces four colours: black, red, green and blue. With code size 2, code 4 clears, 5
    // ends and 6 is the first free code. After 4 and 1, code 6 stands for two more pixels of
    // colour 1, which completes a row of three. The clear before each row keeps the codes at 3
    // bits.
    std::vector<std::uint8_t> g{'G', 'I', 'F', '8', '9', 'a', 3, 0,   3, 0, 0x81, 0,  0,
                                0,   0,   0,   255, 0,   0,   0, 255, 0, 0, 0,    255};
    for (const auto& codes : frames) {
        // 0x40 is the interlace flag, and the final 2 is the code size that comes before the data.
        const std::uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 3, 0, 3, 0, std::uint8_t(interlaced ? 0x40 : 0), 2};
        g.insert(g.end(), std::begin(descriptor), std::end(descriptor));
        std::vector<std::uint8_t> data;
        std::uint32_t bits = 0, count = 0;
        for (unsigned c : codes) {
            // Codes are packed from the lowest bit up. 4, 1 and 6 make 4 + (1 << 3) + (6 << 6) =
            // 0x18C: the byte 0x8C is pushed once 9 bits are held, and the remaining bit becomes
            // 0x01 after the loop.
            bits |= c << count;
            for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(std::uint8_t(bits));
        }
        if (count) data.push_back(std::uint8_t(bits));
        if (!data.empty()) {
            // All data goes into one block whose length is a single byte, so a frame can hold at
            // most 255 bytes of codes. Three rows and an end code take 30 bits, which is four
            // bytes.
            g.push_back(std::uint8_t(data.size()));
            g.insert(g.end(), data.begin(), data.end());
        }
        // The terminator is written even without codes; such a frame is a descriptor, a code size
        // and this zero.
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

// "Shown whole" means every line of every frame reached the window: data
// that ends (by an end code, or with no data at all) before a frame's last
// line is a failure that names the frame and the lines shown.
TEST_F(Cli, FramesWhoseDataEndsBeforeTheirLastLineAreReported) {
    const std::vector<unsigned> line = {4, 1, 6};
    // Repeats the codes of one row n times and adds the end code 5 on request, so a frame can stop
    // early with or without saying so.
    auto lines = [&](int n, bool end) {
        std::vector<unsigned> codes;
        for (int i = 0; i < n; ++i) codes.insert(codes.end(), line.begin(), line.end());
        if (end) codes.push_back(5);
        return codes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int status;
        const char* message;  // the end of the one line on stderr
    };
    // A missing end code is no failure once all rows have arrived. An interlaced frame of three
    // rows arrives as rows 0, 2, 1, and the message counts the rows shown, not the lowest one
    // reached.
    const Case cases[] = {
        {"whole", gifOfCodes({lines(3, true)}), 0, ""},
        {"whole, no end code", gifOfCodes({lines(3, false)}), 0, ""},
        {"two frames whole", gifOfCodes({lines(3, true), lines(3, true)}), 0, ""},
        {"end code after one line", gifOfCodes({lines(1, true)}), 1,
         "image data of frame 0 ends before its last line: 1 of 3 lines shown"},
        {"end code after two lines", gifOfCodes({lines(2, true)}), 1,
         "image data of frame 0 ends before its last line: 2 of 3 lines shown"},
        {"end code at once", gifOfCodes({{4, 5}}), 1,
         "image data of frame 0 ends before its last line: 0 of 3 lines shown"},
        {"no data at all", gifOfCodes({{}}), 1, "image data of frame 0 ends before its last line: 0 of 3 lines shown"},
        {"interlaced, one line", gifOfCodes({lines(1, true)}, true), 1,
         "image data of frame 0 ends before its last line: 1 of 3 lines shown"},
        {"second frame short", gifOfCodes({lines(3, true), lines(2, true)}), 1,
         "image data of frame 1 ends before its last line: 2 of 3 lines shown"},
    };
    fs::path file = dir_ / "lines.gif";
    for (const Case& c : cases)
        for (int depth : {24, 8, 5, 4, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", depth " + std::to_string(depth));
            oracle::writeBytes(file, c.bytes);
            fs::path out = outDir();
            // Names starting with t or s mark the cases with two frames, which ask for frame 1. A
            // new case has to follow this, or its second frame is never requested.
            Outcome r = run({"view", file.string(), "--depth", std::to_string(depth), "--frame",
                             c.name[0] == 't' || c.name[0] == 's' ? "1" : "0", "--window", (out / "w.png").string()});
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.status == 0) {
                EXPECT_EQ(r.err, "");
            } else {
                ASSERT_EQ(r.errLines().size(), 1u) << r.err;
                EXPECT_EQ(r.errLines()[0], "ostrel: " + file.string() + ": " + c.message);
            }
            // What was decoded is still written.
            EXPECT_TRUE(readPng(out / "w.png"));
        }
    // A frame cut short in the file says so, with the lines it showed.
    std::vector<std::uint8_t> cut = gifOfCodes({lines(3, true)});
    // Removes the trailer, the terminator and two of the four data bytes. The 16 bits left hold
    // the three codes of the first row and two more.
    cut.resize(cut.size() - 4);  // into the data, no terminator
    oracle::writeBytes(file, cut);
    Outcome r = run({"view", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("image data of frame 0 is truncated; "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 3 lines shown\n"), std::string::npos) << r.err;
}

}  // namespace
