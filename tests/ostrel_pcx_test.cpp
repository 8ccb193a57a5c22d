// PCX files in the viewer stand-in, against Pillow: the shared corpus, files
// made by Pillow and ImageMagick at 1, 2, 4, 8 and 24 bits with odd widths,
// every display depth, bad headers, cut data, and the program's messages,
// exit status and outputs.
#include <gtest/gtest.h>

#include "outputs/bmp_writer.h"
#include "session/colour_setup.h"
#include "session/pcx_render.h"
#include "support/run_program.h"
#include "support/shared_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testsupport::runProgram;

// Found from this source file's own path, so the source tree must still be in place when the tests
// run.
const fs::path ReferenceScript = fs::path(__FILE__).parent_path() / "support" / "pcx_reference.py";

// The equality and the stream operator let the test macros compare colours and print both values
// on a mismatch.
struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Colour& c) {
    // The casts make the channels print as numbers; a uint8_t would go out as a character.
    return os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}

// The squared distance orders colours as the true distance does, without a root. The channels are
// promoted to int, so differences may be negative, and the largest result, black to white, is 3 x
// 255 x 255 = 195075.
int distance(Colour a, Colour b) {
    int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pillow's reading of a file: its RGB pixels, or why it refused.
struct Reference {
    bool read = false;
    std::string refusal;
    std::uint32_t width = 0, height = 0;
    Bytes rgb;
    // Rows run from the top with three bytes a pixel and no padding: at width 37, pixel (2, 1)
    // starts at 3 x (37 + 2) = 117. Coordinates are not checked. Widening the width first keeps
    // the product out of 32 bits.
    Colour at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* c = rgb.data() + 3 * (std::size_t{width} * y + x);
        return {c[0], c[1], c[2]};
    }
};

// The outcome of one rendering, with readers for its two pictures: the window's RGB pixels and the
// memory image, a packed bitmap of palette indices. All of them need outcome.picture to be set, so
// tests assert that before they look at pixels.
struct Shown {
    ostrel::RenderOutcome outcome;
    const ostrel::Picture& picture() const { return *outcome.picture; }
    Colour window(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* c = picture().windowRgb.data() + 3 * (std::size_t{picture().width} * y + x);
        return {c[0], c[1], c[2]};
    }
    // The palette index of a pixel counted from the top. The memory image stores its bottom row
    // first, so in a picture 7 high, y = 0 is stored row 6. Rows are dibStride apart, which can be
    // more than the width.
    std::uint8_t memory(std::uint32_t x, std::uint32_t y) const {
        const ostrel::Picture& p = picture();
        return p
            .memoryImage[ostrel::PackedDibHeadBytes + std::size_t{ostrel::dibStride(p.width)} * (p.height - 1 - y) + x];
    }
    // The colour table follows a 40-byte header, with four bytes an entry in the order blue,
    // green, red, unused. Entry 3 therefore starts at byte 52, and the channels are turned round
    // here to give red first.
    Colour tableColour(std::uint8_t v) const {
        const std::uint8_t* e = picture().memoryImage.data() + 40 + 4 * v;
        return {e[2], e[1], e[0]};
    }
    Colour memoryColour(std::uint32_t x, std::uint32_t y) const { return tableColour(memory(x, y)); }
};

// The renderer takes both an open descriptor and the file's bytes. The descriptor belongs to this
// function and is closed before the result is returned, so nothing in the result may depend on it.
Shown show(const fs::path& path, int depth) {
    Bytes bytes = readBytes(path);
    int fd = open(path.c_str(), O_RDONLY);
    Shown s;
    s.outcome = ostrel::renderPcxFile(fd, bytes, {depth, 0, {}, {}});
    close(fd);
    return s;
}

bool isVga(Colour c) {
    for (const ostrel::Rgb& v : ostrel::vgaColours())
        if (c == Colour{v.red, v.green, v.blue}) return true;
    return false;
}

// Before each test, finds a Python that can import Pillow. That interpreter then runs the
// reference script in two ways: "decode" gives Pillow's pixels for files, "make" creates the
// sample files.
class PcxTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel_pcx_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The system interpreter comes first, since that is where a distribution's python3-pil
        // package installs Pillow. The plain name is the fallback, and the first that imports PIL
        // is kept.
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (runProgram({candidate, "-c", "import PIL"}, dir_).status == 0) {
                python_ = candidate;
                break;
            }
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // python_ being set.
        ASSERT_FALSE(python_.empty()) << "no python3 with Pillow (scripts/install-deps.sh installs python3-pil)";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Decodes all the files in one run of the script, which prints a line for each in the order
    // given: "ok", width and height, or another word followed by the reason for refusal. Results
    // keep that order, so refs[i] belongs to files[i].
    std::vector<Reference> pillow(const std::vector<fs::path>& files) {
        fs::path out = dir_ / "reference";
        fs::create_directories(out);
        std::vector<std::string> argv{python_, ReferenceScript.string(), "decode", out.string()};
        for (const fs::path& f : files) argv.push_back(f.string());
        testsupport::ProgramRun run = runProgram(argv, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream lines(run.out);
        std::vector<Reference> refs;
        for (std::string line; std::getline(lines, line);) {
            Reference r;
            std::istringstream words(line);
            std::string verdict;
            words >> verdict;
            if (verdict == "ok") {
                words >> r.width >> r.height;
                r.read = true;
                // The current result is not yet in refs, so its size is this file's index: the
                // first file's pixels are in 0.rgb. Refused files count too, as they are also
                // pushed.
                r.rgb = readBytes(out / (std::to_string(refs.size()) + ".rgb"));
            } else {
                std::getline(words, r.refusal);
            }
            refs.push_back(std::move(r));
        }
        EXPECT_EQ(refs.size(), files.size());
        // If the script printed too few lines, the check above has already failed. Filling up with
        // unread entries keeps callers from indexing past the end.
        refs.resize(files.size());
        return refs;
    }

    // The made files, each with the file whose Pillow reading it must match;
    // made once for all the tests.
    std::vector<std::pair<fs::path, fs::path>> madeFiles() {
        // Static, because the fixture object is new for each test while the made files should
        // serve them all.
        static std::vector<std::pair<fs::path, fs::path>> files;
        static fs::path made;
        // The list alone is not enough. When the tests are repeated in one process,
        // TearDownTestSuite has removed the folder but the static list survives, so the files must
        // then be made again.
        if (!files.empty() && fs::exists(files.front().first)) return files;
        made = fs::temp_directory_path() / ("ostrel_pcx_test_made_" + std::to_string(getpid()));
        fs::create_directories(made);
        testsupport::ProgramRun run = runProgram({python_, ReferenceScript.string(), "make", made.string()}, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        files.clear();
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            // Each line holds two names with a tab between them: the file to show, then the file
            // Pillow reads for comparison. Both are relative to the made folder.
            auto tab = line.find('\t');
            files.push_back({made / line.substr(0, tab), made / line.substr(tab + 1)});
        }
        return files;
    }

    static void TearDownTestSuite() {
        // The folder's path is local to madeFiles, so it is built again here from the same process
        // id. The two expressions must stay alike, or the made files are left behind.
        fs::remove_all(fs::temp_directory_path() / ("ostrel_pcx_test_made_" + std::to_string(getpid())));
    }

    const fs::path& dir() const { return dir_; }
    const std::string& python() const { return python_; }

private:
    fs::path dir_;
    std::string python_;
};

// The window at depth 24 is Pillow's picture; the memory image holds the
// same colours, or for 24-bit pictures the nearest colours its table has.
void expectPillowsPixels(const Shown& s, const Reference& ref) {
    // A fatal check in a helper ends only the helper, so the calling loop still goes on to its
    // next file.
    ASSERT_TRUE(s.outcome.picture) << s.outcome.error;
    const ostrel::Picture& p = s.picture();
    EXPECT_TRUE(p.damage.empty()) << p.damage.front();
    ASSERT_EQ(p.width, ref.width);
    ASSERT_EQ(p.height, ref.height);
    EXPECT_EQ(p.windowRgb, ref.rgb);
    // Mismatches are counted and the first position kept, so a bad picture gives one message
    // instead of one for each pixel.
    std::size_t wrong = 0;
    std::string first;
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            Colour want = ref.at(x, y), got = s.memoryColour(x, y);
            // Starts from the colour shown and is lowered by any of the 256 table entries nearer
            // to the wanted one. Distances are compared, not indices, so equally near entries all
            // pass. Where the table holds the exact colour, the best is 0 and the match must be
            // exact.
            int best = distance(got, want);
            for (int v = 0; v < 256; ++v)
                best = std::min(best, distance(s.tableColour(static_cast<std::uint8_t>(v)), want));
            // The count rises only for a wrong pixel, because the left side of && is tested first,
            // and the position is stored only while the count was still 0.
            if (distance(got, want) != best && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
        }
    EXPECT_EQ(wrong, 0u) << "memory image colours not the nearest, first at " << first;
}

// Corpus files that Debian's Pillow reads wrongly, with the pixels their
// bytes give. p_4_planes.pcx: Pillow 9.4 takes the four planes of this
// one-pixel image one byte apart, where the file pads each plane to two
// bytes (later Pillow releases mend this); planes 0 and 1 are set, index 3,
// red in the header palette.
const std::map<std::string, Bytes> PillowFaults = {{"p_4_planes.pcx", {255, 0, 0}}};

TEST_F(PcxTest, CorpusFilesGivePillowsPixels) {
    SKIP_WITHOUT_SHARED("corpus/pcx");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(testsupport::sharedDir() / "corpus" / "pcx"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified. Sorting gives the same order of files and messages on each
    // run.
    std::sort(files.begin(), files.end());
    std::vector<Reference> refs = pillow(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        Shown s = show(files[i], 24);
        // Only the pixels are replaced. Width and height still come from Pillow, so an entry's
        // bytes must fit that size.
        if (auto fault = PillowFaults.find(files[i].filename().string()); fault != PillowFaults.end())
            refs[i].rgb = fault->second;
        if (refs[i].read) {
            expectPillowsPixels(s, refs[i]);
        } else {
            // What Pillow refuses is refused here too, or shown as damaged.
            EXPECT_TRUE(!s.outcome.picture || !s.picture().damage.empty()) << "Pillow: " << refs[i].refusal;
        }
    }
}

TEST_F(PcxTest, MadeFilesGivePillowsPixels) {
    auto made = madeFiles();
    ASSERT_FALSE(made.empty());
    // The first file of each pair is what the viewer shows, the second what Pillow decodes, so a
    // file can be checked against another that holds the same pixels.
    std::vector<fs::path> references;
    for (const auto& m : made) references.push_back(m.second);
    std::vector<Reference> refs = pillow(references);
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i].first.filename().string());
        // Unlike in the corpus, a refusal here means there is nothing to compare with, so it fails
        // the test.
        ASSERT_TRUE(refs[i].read) << "Pillow: " << refs[i].refusal;
        expectPillowsPixels(show(made[i].first, 24), refs[i]);
    }
}

// 16 colours of a header palette, 256 colours, and 24 bits, at every depth.
TEST_F(PcxTest, EveryDisplayDepth) {
    auto made = madeFiles();
    std::map<std::string, fs::path> byName;
    for (const auto& m : made) byName[m.first.filename().string()] = m.first;
    // Up to 236 colours (the 24-bit reduction's 216 among them) fit the
    // system palette beside its static colours and are shown as they are.
    const std::vector<fs::path> files{byName.at("planar-4bit-45x7.pcx"), byName.at("pillow-palette-101x9.pcx"),
                                      byName.at("pillow-rgb-37x13.pcx")};
    // Runs parallel to `files`: the 16-colour picture fits, the 256-colour one does not, and the
    // 24-bit one does once reduced to 216 colours.
    const bool fitsSystemPalette[] = {true, false, true};
    std::vector<Reference> refs = pillow(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        ASSERT_TRUE(refs[i].read);
        const Reference& ref = refs[i];
        // The rendering at depth 24 is the yardstick: its memory image holds the colours and
        // indices that the lower depths are compared with.
        Shown truth = show(files[i], 24);
        ASSERT_TRUE(truth.outcome.picture) << truth.outcome.error;
        for (int depth : {16, 8, 5, 4, 3}) {
            SCOPED_TRACE("depth " + std::to_string(depth));
            Shown s = show(files[i], depth);
            ASSERT_TRUE(s.outcome.picture) << s.outcome.error;
            EXPECT_TRUE(s.picture().damage.empty());
            std::size_t wrong = 0;
            for (std::uint32_t y = 0; y < ref.height; ++y)
                for (std::uint32_t x = 0; x < ref.width; ++x) {
                    Colour got = s.window(x, y), want = ref.at(x, y);
                    // At depth 16 the window must agree with Pillow in the top 5, 6 and 5 bits:
                    // reds 200 and 207 both give 25 and pass, 208 gives 26 and fails. Below 8 the
                    // window need only hold VGA colours, whichever they are. In both cases the
                    // memory indices must equal those at depth 24, as the display does not affect
                    // them.
                    bool fine;
                    if (depth == 16)
                        fine = got.red >> 3 == want.red >> 3 && got.green >> 2 == want.green >> 2 &&
                               got.blue >> 3 == want.blue >> 3 && s.memory(x, y) == truth.memory(x, y);
                    else if (depth == 8)
                        // The memory image is a picture of the window.
                        fine = s.memoryColour(x, y) == got &&
                               (!fitsSystemPalette[i] || got == truth.memoryColour(x, y));
                    else
                        fine = isVga(got) && s.memory(x, y) == truth.memory(x, y);
                    wrong += !fine;
                }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// A header whose fields cannot describe an image is refused with a message
// that names the field.
TEST_F(PcxTest, BadHeadersAreRefused) {
    auto made = madeFiles();
    Bytes good;
    for (const auto& m : made)
        if (m.first.filename() == "pillow-grey-37x7.pcx") good = readBytes(m.first);
    // Also catches a missing sample, which leaves `good` empty. With 128 bytes assured, the
    // changes below, at offsets up to 67, stay inside the file.
    ASSERT_GE(good.size(), 128u);
    struct Case {
        const char* name;
        // Pairs of a byte offset in the header and the value to put there.
        std::vector<std::pair<std::size_t, std::uint8_t>> changes;
        std::size_t keep;  // bytes of the file kept
        const char* error;
    };
    // The sample is 37 x 7, so a first column of 40 lies beyond its last, 36. In the last case the
    // 16-bit fields are set low byte first: last column and row become 0xFFFE, giving 65534 - 0 +
    // 1 = 65535 each way. Bytes per line is raised to 65535 as well, so the row length is
    // sufficient and the size itself is what gets refused.
    const Case cases[] = {
        {"short header", {}, 100, "file too short for a PCX header: 100 of 128 bytes"},
        {"version", {{1, 1}}, 0, "unknown PCX version 1"},
        {"encoding", {{2, 0}}, 0, "PCX encoding 0 is not run-length coding"},
        {"bits", {{3, 3}}, 0, "unsupported PCX pixel format: 3 bits per pixel in 1 plane"},
        {"planes", {{65, 4}}, 0, "unsupported PCX pixel format: 8 bits per pixel in 4 planes"},
        {"no planes", {{65, 0}}, 0, "unsupported PCX pixel format: 8 bits per pixel in 0 planes"},
        {"window", {{4, 40}}, 0, "bad PCX window: columns 40 to 36, rows 0 to 6"},
        {"bytes per line", {{66, 36}, {67, 0}}, 0, "PCX bytes per line (36) too few for 37 pixels of 8 bits"},
        {"too large",
         {{8, 0xFE}, {9, 0xFF}, {10, 0xFE}, {11, 0xFF}, {66, 0xFF}, {67, 0xFF}},
         0,
         "picture too large to hold: 65535 x 65535 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so no change carries over to the next.
        Bytes bytes = good;
        for (auto [at, value] : c.changes) bytes[at] = value;
        if (c.keep) bytes.resize(c.keep);
        fs::path file = dir() / "bad.pcx";
        writeBytes(file, bytes);
        Shown s = show(file, 24);
        EXPECT_FALSE(s.outcome.picture);
        // Only the start is compared, so a message may go on after the expected words.
        EXPECT_EQ(s.outcome.error.substr(0, std::string(c.error).size()), c.error);
    }
}

// Cut data is shown as far as it goes and named as truncated; data that
// runs on into the 256-colour palette is damaged too.
TEST_F(PcxTest, CutDataIsShownAsFarAsItGoes) {
    auto made = madeFiles();
    std::map<std::string, fs::path> byName;
    for (const auto& m : made) byName[m.first.filename().string()] = m.first;
    fs::path rgbFile = byName.at("pillow-rgb-37x13.pcx"), paletteFile = byName.at("pillow-palette-371x77.pcx");
    std::vector<Reference> refs = pillow({rgbFile});
    ASSERT_TRUE(refs[0].read);
    Bytes rgb = readBytes(rgbFile);
    // The header alone, one byte of image data, about half the file, and all but the last byte.
    for (std::size_t keep : {std::size_t{128}, std::size_t{129}, rgb.size() / 2, rgb.size() - 1}) {
        SCOPED_TRACE("kept " + std::to_string(keep) + " bytes");
        fs::path cut = dir() / "cut.pcx";
        writeBytes(cut, Bytes(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(keep)));
        Shown s = show(cut, 24);
        ASSERT_TRUE(s.outcome.picture) << s.outcome.error;
        ASSERT_EQ(s.picture().damage.size(), 1u);
        const std::string& damage = s.picture().damage[0];
        const std::string prefix = "image data is truncated: ";
        ASSERT_EQ(damage.substr(0, prefix.size()), prefix);
        // stoul stops at the space, so "6 of 13 lines decoded" gives 6. The exact number is left
        // open here, and the next check rebuilds the whole message around it.
        std::uint32_t lines = static_cast<std::uint32_t>(std::stoul(damage.substr(prefix.size())));
        EXPECT_EQ(damage, prefix + std::to_string(lines) + " of 13 lines decoded");
        // Even one missing byte must leave the last line uncounted.
        EXPECT_LT(lines, 13u);
        // Only the lines reported as decoded have to match; what is shown below them is not
        // checked.
        for (std::uint32_t y = 0; y < lines; ++y)
            for (std::uint32_t x = 0; x < 37; ++x) ASSERT_EQ(s.window(x, y), refs[0].at(x, y)) << x << "," << y;
    }

    Bytes palette = readBytes(paletteFile);
    // Header, 2000 bytes of image data, then the file's own last 769 bytes. The palette is whole
    // and in its place at the end, but the data stops early, so a decoder that read on would take
    // the mark and colours for pixels.
    Bytes lost(palette.begin(), palette.begin() + 128 + 2000);
    lost.insert(lost.end(), palette.end() - 769, palette.end());
    fs::path cut = dir() / "cut-before-palette.pcx";
    writeBytes(cut, lost);
    Shown s = show(cut, 24);
    ASSERT_TRUE(s.outcome.picture) << s.outcome.error;
    ASSERT_EQ(s.picture().damage.size(), 1u);
    EXPECT_EQ(s.picture().damage[0].find("image data is truncated: "), 0u) << s.picture().damage[0];
}

// A 256-colour palette cut after its 0x0C mark, at every cut point, is
// damage: the picture is still shown, and the damage says how much is left.
TEST_F(PcxTest, ACutPaletteIsDamageAtEveryCutPoint) {
    auto made = madeFiles();
    std::map<std::string, fs::path> byName;
    for (const auto& m : made) byName[m.first.filename().string()] = m.first;
    const Bytes whole = readBytes(byName.at("pillow-palette-101x9.pcx"));
    // The palette is the last 769 bytes of the file: the mark and 256 colours of 3 bytes.
    ASSERT_EQ(whole[whole.size() - 769], 0x0C);
    const std::size_t mark = whole.size() - 769;
    fs::path cut = dir() / "cut-palette.pcx";
    std::size_t wrong = 0;
    for (std::size_t colourBytes = 0; colourBytes < 768; ++colourBytes) {
        // Keeps everything up to and including the mark, then colourBytes more. At 0 the file ends
        // with the mark itself, and at 767 a single byte is missing.
        writeBytes(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(mark + 1 + colourBytes)));
        Shown s = show(cut, 8);
        ASSERT_TRUE(s.outcome.picture) << s.outcome.error;
        const std::vector<std::string> want{"the 256-colour palette is cut: " + std::to_string(colourBytes) +
                                            " of 768 bytes after its 0x0C mark"};
        // All mismatches are counted but only the first three are reported, as one mistake could
        // otherwise give 768 messages.
        if (s.picture().damage != want && wrong++ < 3)
            ADD_FAILURE() << colourBytes << ": " << (s.picture().damage.empty() ? "no damage" : s.picture().damage[0]);
    }
    EXPECT_EQ(wrong, 0u);

    // The whole file and one without any palette are not damaged.
    Bytes noPalette(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(mark));
    for (const Bytes& fine : {whole, noPalette}) {
        writeBytes(cut, fine);
        Shown s = show(cut, 8);
        ASSERT_TRUE(s.outcome.picture) << s.outcome.error;
        EXPECT_TRUE(s.picture().damage.empty()) << s.picture().damage.front();
    }
}

// The program reads PCX files by their header whatever their name, and
// answers bad and cut ones the way it answers bad GIF files: a message, exit
// status 1, no output for a file it cannot read and what was decoded for
// cut data.
TEST_F(PcxTest, ProgramMessagesStatusAndOutputs) {
    auto made = madeFiles();
    std::map<std::string, fs::path> byName;
    for (const auto& m : made) byName[m.first.filename().string()] = m.first;
    Bytes good = readBytes(byName.at("pillow-palette-101x9.pcx"));
    // The .gif name is deliberate: the file must still be read as PCX.
    fs::path named = dir() / "picture.gif", cut = dir() / "cut.pcx", bad = dir() / "bad.pcx";
    writeBytes(named, good);
    // Leaves 22 bytes of image data after the 128-byte header, enough for the one line the message
    // below reports.
    writeBytes(cut, Bytes(good.begin(), good.begin() + 150));
    Bytes badHeader = good;
    // Offset 2 is the encoding byte, changed to 0 as in the bad header test.
    badHeader[2] = 0;
    writeBytes(bad, badHeader);
    fs::path cutPalette = dir() / "cut-palette.pcx";
    // Taking 400 bytes off the end leaves 768 - 400 = 368 bytes of colours, the number expected in
    // the message.
    writeBytes(cutPalette, Bytes(good.begin(), good.end() - 400));

    struct Case {
        fs::path file;
        int status;
        std::string message;  // standard error
        // Says whether both pictures must exist afterwards. It is separate from the status because
        // damaged files give status 1 and are still written out.
        bool outputs;
        std::string infoStart;  // the start of what info prints
    };
    const Case cases[] = {
        {named, 0, "", true, "file: " + named.string() + "\nversion: PCX 5, encoding 1\nimage: 101 x 9"},
        {cut, 1, "ostrel: " + cut.string() + ": image data is truncated: 1 of 9 lines decoded\n", true,
         "file: " + cut.string() + "\nversion: PCX 5"},
        {bad, 1, "ostrel: " + bad.string() + ": PCX encoding 0 is not run-length coding\n", false, ""},
        {cutPalette, 1,
         "ostrel: " + cutPalette.string() + ": the 256-colour palette is cut: 368 of 768 bytes after its 0x0C mark\n",
         true, "file: " + cutPalette.string() + "\nversion: PCX 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        fs::path png = dir() / "out.png", bmp = dir() / "out.bmp";
        // The cases share the output names, so files left by one case would make a later one that
        // must write nothing seem to have written them.
        fs::remove(png);
        fs::remove(bmp);
        auto view = runProgram({OSTREL_PROGRAM, "view", c.file.string(), "--window", png.string(), "--memory",
                                bmp.string(), "--depth", "8"},
                               dir());
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.err, c.message);
        EXPECT_EQ(fs::exists(png), c.outputs);
        EXPECT_EQ(fs::exists(bmp), c.outputs);
        if (c.outputs) {
            // A position of 0 means the output starts with this line; more may follow it.
            EXPECT_EQ(view.out.find(c.file.string() + ": 101 x 9, frame 0 at depth 8\n"), 0u) << view.out;
        }

        auto info = runProgram({OSTREL_PROGRAM, "info", c.file.string()}, dir());
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.err, c.message);
        EXPECT_EQ(info.out.substr(0, c.infoStart.size()), c.infoStart);
        // An empty start matches anything in the check above, so a refused file needs this one to
        // show that info printed nothing.
        if (c.infoStart.empty()) {
            EXPECT_EQ(info.out, "");
        }
    }
}

}  // namespace
