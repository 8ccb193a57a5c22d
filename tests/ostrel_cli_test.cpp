// The `ostrel` program end to end: arguments, messages and exit status, and
// what it writes for real files, cut files and damaged files, against giflib.
#include <gtest/gtest.h>

#include "ostrel_gif_oracle.h"
#include "support/shared_files.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "rastel/engine_state.h"

#include <rastel/rastel.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using oracle::Colour;

struct Outcome {
    int status = -1;  // exit status; negative: killed by that signal
    std::string out, err;
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel_cli_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome run(const std::vector<std::string>& args) {
        fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{OSTREL_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Outcome r;
        if (posix_spawn(&pid, OSTREL_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) return r;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // No file is left behind in the output folder but those named.
    std::set<std::string> outputs() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) names.insert(e.path().filename().string());
        return names;
    }

    fs::path outDir() {
        fs::create_directories(dir_ / "out");
        return dir_ / "out";
    }

    fs::path dir_;
};

// The pixels and colours of a BMP the program wrote; empty when malformed.
struct Bmp {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // rows top first
    std::vector<Colour> colours;
};

std::uint32_t le32(const std::string& b, std::size_t at) {
    auto u = [&](std::size_t i) { return std::uint32_t(std::uint8_t(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

std::optional<Bmp> readBmp(const fs::path& p) {
    std::string b = slurp(p);
    if (b.size() < 14 + 1064 || b[0] != 'B' || b[1] != 'M' || le32(b, 2) != b.size()) return std::nullopt;
    Bmp bmp;
    bmp.width = le32(b, 18);
    bmp.height = le32(b, 22);
    std::uint32_t stride = (bmp.width + 3) & ~3u;
    if (le32(b, 10) != 1078 || b.size() != 1078 + std::size_t{stride} * bmp.height) return std::nullopt;
    for (int i = 0; i < 256; ++i) {
        std::size_t e = 54 + 4 * static_cast<std::size_t>(i);
        bmp.colours.push_back({std::uint8_t(b[e + 2]), std::uint8_t(b[e + 1]), std::uint8_t(b[e])});
    }
    for (std::uint32_t y = 0; y < bmp.height; ++y)
        for (std::uint32_t x = 0; x < bmp.width; ++x)
            bmp.pixels.push_back(std::uint8_t(b[1078 + std::size_t{stride} * (bmp.height - 1 - y) + x]));
    return bmp;
}

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<Colour> pixels;
};

std::optional<Png> readPng(const fs::path& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
    Png png{image.width, image.height, {}};
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) png.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return png;
}

// The 256-colour path shows lines through the library's hot-spot mapping;
// until that switch is built, depth-8 colours are not checked.
bool hotSpotsBuilt() {
    SETHOTSPOTS(1);
    bool built = rastel::State.HotSpots == 1;
    SETHOTSPOTS(0);
    return built;
}

bool isVga(Colour c) {
    static const std::set<std::uint32_t> vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return vga.count(std::uint32_t{c.red} << 16 | c.green << 8 | c.blue) > 0;
}

// Every line of stderr is a message naming the file.
void expectMessages(const Outcome& r, const std::string& file) {
    std::vector<std::string> lines = r.errLines();
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("ostrel: " + file + ": ", 0), 0u) << line;
}

TEST_F(Cli, UsageErrorsPrintTheUsageAndExitTwo) {
    std::string sample = OSTREL_SAMPLE_GIF;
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
        {"info"},
        {"info", sample, sample},
        {"info", "--depth", "8", sample},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << shown;
        EXPECT_NE(r.err.find("usage: ostrel view FILE"), std::string::npos) << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
}

TEST_F(Cli, HelpOfEachSubcommandIsComplete) {
    Outcome view = run({"view", "--help"});
    EXPECT_EQ(view.status, 0);
    for (const char* word : {"--depth", "--window", "--memory", "--frame", "24", "16", " 8 ", " 5 ", " 4 ", " 3 ",
                             "PNG", "BMP", "Disposal methods are not applied", "6148", "Exit status"})
        EXPECT_NE(view.out.find(word), std::string::npos) << word;
    Outcome info = run({"info", "--help"});
    EXPECT_EQ(info.status, 0);
    for (const char* word : {"version", "logical screen", "interlace", "transparent index", "code size", "Exit status"})
        EXPECT_NE(info.out.find(word), std::string::npos) << word;
    Outcome top = run({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("ostrel info FILE"), std::string::npos);
}

TEST_F(Cli, FilesThatCannotBeReadAreNamedInOneLine) {
    fs::path missing = dir_ / "missing.gif", folder = dir_ / "folder.gif", text = dir_ / "notes.gif";
    fs::create_directory(folder);
    std::ofstream(text) << "just some text\n";
    struct Case {
        fs::path file;
        const char* problem;
    };
    const Case cases[] = {{missing, "No such file or directory"}, {folder, "is a directory"}, {text, "not a GIF or PCX file"}};
    for (const Case& c : cases)
        for (const char* command : {"view", "info"}) {
            fs::path out = outDir();
            Outcome r = command == std::string("view") ? run({command, c.file.string(), "--window", (out / "w.png").string()})
                                                   : run({command, c.file.string()});
            EXPECT_EQ(r.status, 1) << c.file;
            EXPECT_EQ(r.err, "ostrel: " + c.file.string() + ": " + c.problem + "\n");
            EXPECT_TRUE(outputs().empty());
        }
}

TEST_F(Cli, InfoPrintsTheStructure) {
    Outcome r = run({"info", OSTREL_SAMPLE_GIF});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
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
    EXPECT_EQ(r.out, std::string(OSTREL_SAMPLE_GIF) + ": 320 x 200, frames 0 to 1 at depth 5\nwindow: " + png +
                         "\nmemory image: " + bmp + "\n");
    EXPECT_EQ(outputs(), (std::set<std::string>{"w.png", "m.bmp"}));
    EXPECT_TRUE(readPng(png));
    EXPECT_TRUE(readBmp(bmp));

    Outcome beyond = run({"view", OSTREL_SAMPLE_GIF, "--frame", "2", "--window", (out / "x.png").string()});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, "ostrel: " + std::string(OSTREL_SAMPLE_GIF) + ": frame 2 requested, but the file has 2 frames\n");
    EXPECT_EQ(outputs().count("x.png"), 0u);
}

// Every file of the corpus decodes or fails with a message and status 1;
// where giflib decodes a file, frame 0 in the memory image is giflib's and the
// windows show the colours each depth should.
TEST_F(Cli, CorpusDecodesLikeGiflibOrFailsCleanly) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    std::map<std::string, std::string> outcomes;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::sharedDir() / "corpus/gif")) {
        std::string file = entry.path().string(), name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto reference = oracle::decode(entry.path());
        std::vector<Colour> trueColours;
        for (int depth : {24, 16, 8, 5, 4, 3}) {
            fs::path out = outDir();
            fs::remove_all(out);
            out = outDir();
            std::string png = (out / "w.png").string(), bmp = (out / "m.bmp").string();
            Outcome r = run({"view", file, "--depth", std::to_string(depth), "--window", png, "--memory", bmp});
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "depth " << depth << " status " << r.status << "\n" << r.err;
            if (depth == 24) outcomes[name] = r.status == 0 ? "shown" : r.errLines().front();
            if (r.status == 1) expectMessages(r, file);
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
                for (std::size_t i = 0; i < memory->pixels.size(); ++i)
                    ASSERT_EQ(window->pixels[i], memory->colours[memory->pixels[i]]) << "pixel " << i;
                trueColours = window->pixels;
                if (reference && !reference->frames.empty() && r.status == 0) {
                    const oracle::Frame& f = reference->frames[0];
                    ASSERT_EQ(f.pixels.size(), std::size_t(f.width) * f.height);
                    for (int y = 0; y < f.height; ++y)
                        for (int x = 0; x < f.width; ++x) {
                            std::uint32_t sx = std::uint32_t(f.left + x), sy = std::uint32_t(f.top + y);
                            if (sx >= memory->width || sy >= memory->height) continue;
                            // Transparent pixels keep the background.
                            std::uint8_t p = f.pixels[std::size_t(y) * f.width + x];
                            if (p == f.transparent) p = std::uint8_t(reference->hasGlobalTable ? reference->background : 0);
                            ASSERT_EQ(memory->pixels[std::size_t(sy) * memory->width + sx], p)
                                << "frame 0 at " << x << "," << y;
                        }
                    for (std::size_t i = 0; i < f.colours.size() && i < 256; ++i)
                        EXPECT_EQ(memory->colours[i], f.colours[i]) << "colour " << i;
                }
            } else if (depth >= 3 && depth <= 5) {
                for (const Colour& c : window->pixels) ASSERT_TRUE(isVga(c)) << c;
            } else if (depth == 8 && trueColours.size() == window->pixels.size() && r.status == 0) {
                // Each colour is shown as itself or, where the system palette
                // had no room for it, as the nearest colour it holds; the
                // memory image's colour table is that palette.
                if (!hotSpotsBuilt()) {
                    std::cout << "[ SKIPPED  ] " << name << ": depth 8 colours, SETHOTSPOTS is not built yet\n";
                    continue;
                }
                auto d2 = [](Colour a, Colour b) {
                    int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
                    return dr * dr + dg * dg + db * db;
                };
                for (std::size_t i = 0; i < trueColours.size(); ++i) {
                    int best = 1 << 30;
                    for (const Colour& c : memory->colours) best = std::min(best, d2(c, trueColours[i]));
                    ASSERT_EQ(d2(window->pixels[i], trueColours[i]), best) << "depth 8, pixel " << i;
                }
            }
        }
    }
    for (const auto& [name, outcome] : outcomes) std::cout << "  " << name << ": " << outcome << "\n";
}

// A real GIF cut at many lengths, and damaged in many places.
TEST_F(Cli, CutAndDamagedFilesGiveMessagesNeverACrash) {
    std::vector<std::uint8_t> whole = oracle::readBytes(OSTREL_SAMPLE_GIF);
    ASSERT_GT(whole.size(), 2000u);
    std::vector<std::vector<std::uint8_t>> files;
    for (std::size_t n = 0; n < whole.size(); n += (n < 800 ? 37 : 211))
        files.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    std::mt19937 random(2024);
    for (int i = 0; i < 24; ++i) {
        std::vector<std::uint8_t> damaged = whole;
        for (int k = 0; k < 1 + i % 4; ++k) {
            std::size_t at = 781 + random() % (damaged.size() - 781);  // past the colour table
            damaged[at] = static_cast<std::uint8_t>(random());
        }
        files.push_back(damaged);
    }
    // A file of the corpus too, when it is there.
    fs::path real = testsupport::sharedDir() / "corpus/gif/hopper.gif";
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
            Outcome r = run({"view", file.string(), "--depth", std::to_string(depth), "--frame", "1", "--window",
                         (out / "w.png").string(), "--memory", (out / "m.bmp").string()});
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "case " << i << " status " << r.status << "\n" << r.err;
            if (r.status == 1) {
                expectMessages(r, file.string());
                ++failures;
            }
            std::set<std::string> written = outputs();
            EXPECT_TRUE(written.empty() || written == (std::set<std::string>{"w.png", "m.bmp"})) << "case " << i;
            if (!written.empty()) {
                EXPECT_TRUE(readPng(out / "w.png")) << "case " << i;
                EXPECT_TRUE(readBmp(out / "m.bmp")) << "case " << i;
            }
        }
        Outcome info = run({"info", file.string()});
        ASSERT_TRUE(info.status == 0 || info.status == 1) << "case " << i << " status " << info.status;
    }
    EXPECT_GT(failures, 40);
}

// Sizes declared far beyond what a tiny file holds.
TEST_F(Cli, HugeDeclaredSizesAreRefused) {
    auto gif = [](std::uint16_t sw, std::uint16_t sh, std::uint16_t left, std::uint16_t top, std::uint16_t w, std::uint16_t h) {
        std::vector<std::uint8_t> b{'G', 'I', 'F', '8', '9', 'a', std::uint8_t(sw), std::uint8_t(sw >> 8), std::uint8_t(sh),
                                    std::uint8_t(sh >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C,
                                    std::uint8_t(left), std::uint8_t(left >> 8), std::uint8_t(top), std::uint8_t(top >> 8),
                                    std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h), std::uint8_t(h >> 8), 0,
                                    2, 2, 0x4C, 0x01, 0, 0x3B};
        return b;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* problem;
    };
    const Case cases[] = {
        {gif(65535, 65535, 0, 0, 1, 1), "picture too large to hold: 65535 x 65535 pixels"},
        {gif(10, 10, 5, 5, 10, 40000), "frame 0 is too tall: it ends at row 40005, at most 32767 can be decoded"},
        {gif(10, 10, 0, 0, 6149, 2), "frame 0 is 6149 pixels wide; at most 6148 can be decoded"},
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
}

}  // namespace
