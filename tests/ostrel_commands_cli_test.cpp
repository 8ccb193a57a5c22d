// `ostrel resize`, `adjust`, `fade`, `hsv` and `view` of a Targa file as a
// user runs them, held to the rules `view` of a GIF file keeps: numbers read
// strictly, names printed escaped, inputs that are not regular files refused,
// outputs that name the input or each other refused before any work, and a
// report that does not reach standard output counted as a failure.
#include <gtest/gtest.h>

#include "support/run_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 3 x 2 uncompressed 24-bit Targa file.
std::string smallTarga() {
    std::string t(18, '\0');
    t[2] = 2;   // true colour, uncompressed
    t[12] = 3;  // width
    t[14] = 2;  // height
    t[16] = 24;
    for (int i = 0; i < 18; ++i) t.push_back(static_cast<char>(i * 13));
    return t;
}

struct NamedOutput {
    const char* option;
    const char* label;  // how the report names it
};

struct Command {
    const char* name;
    const char* extension;           // of the input: ".gif" (the sample) or ".tga"
    std::vector<std::string> fixed;  // arguments it always needs
    std::vector<NamedOutput> outputs;
    // Number arguments that are refused, with the start of the message.
    std::vector<std::pair<std::vector<std::string>, std::string>> badNumbers;
};

const Command Commands[] = {
    {"view", ".tga", {}, {{"--window", "window"}, {"--memory", "memory image"}}, {}},
    {"resize",
     ".gif",
     {"--width", "10", "--height", "7"},
     {{"--memory", "memory image"}, {"--window", "true-colour copy"}},
     {{{"--width", "12x"}, "bad width \"12x\" (1 to 8320)"},
      {{"--height", "+5"}, "bad height \"+5\" (1 to 4096)"},
      {{"--width", "8321"}, "bad width \"8321\""},
      {{"--height", "18446744073709551626"}, "bad height \"18446744073709551626\""}}},
    {"adjust",
     ".gif",
     {"--grey"},
     {{"--window", "window"}, {"--bmp", "bitmap"}},
     {{{"--brightness", "12x"}, "bad --brightness value \"12x\""},
      {{"--contrast", "+5"}, "bad --contrast value \"+5\""},
      {{"--brightness", "65536"}, "bad --brightness value \"65536\""},
      {{"--brightness", "50:8"}, "bad --brightness value \"50:8\""},
      {{"--brightness", "50: 1"}, "bad --brightness value \"50: 1\""},
      {{"--contrast=5\n"}, "bad --contrast value \"5\\n\""}}},
    {"fade",
     ".gif",
     {"--factor", "32"},
     {{"--window", "window"}},
     {{{"--factor", "12x"}, "bad factor \"12x\" (a whole number of 32nds)"},
      {{"--factor", "+5"}, "bad factor \"+5\""},
      {{"--factor", "2147483648"}, "bad factor \"2147483648\""},
      {{"--factor", "-2147483649"}, "bad factor \"-2147483649\""},
      {{"--start", "256"}, "bad start \"256\" (0 to 255)"},
      {{"--start", "0x10"}, "bad start \"0x10\""},
      {{"--start", "1\x1B[2J"}, "bad start \"1\\x1B[2J\""}}},
    {"hsv",
     nullptr,
     {"1", "2"},
     {},
     {{{"+5"}, "bad colour component \"+5\" (0 to 255)"},
      {{"12x"}, "bad colour component \"12x\""},
      {{"256"}, "bad colour component \"256\""},
      {{"-0x1"}, "bad colour component \"-0x1\""}}},
};

class CommandsCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel_commands_cli_test_" + std::to_string(getpid()));
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }

    testsupport::ProgramRun run(const Command& c, const fs::path& input, const std::vector<std::string>& more,
                                const fs::path& stdoutPath = {}) {
        std::vector<std::string> args{OSTREL_PROGRAM, c.name};
        if (!input.empty()) args.push_back(input.string());
        // A fixed option that the case gives itself is left out: options come once.
        for (std::size_t i = 0; i < c.fixed.size(); ++i) {
            const std::string& f = c.fixed[i];
            const bool withValue = f.rfind("--", 0) == 0 && i + 1 < c.fixed.size() &&
                                   c.fixed[i + 1].rfind("--", 0) != 0;
            const bool overridden = withValue && std::any_of(more.begin(), more.end(), [&](const std::string& m) {
                                        return m == f || m.rfind(f + "=", 0) == 0;
                                    });
            if (overridden) {
                ++i;
                continue;
            }
            args.push_back(f);
        }
        args.insert(args.end(), more.begin(), more.end());
        return testsupport::runProgram(args, dir_, stdoutPath);
    }

    // The input of the command, made under this name in the test's folder.
    fs::path makeInput(const Command& c, const std::string& stem) {
        fs::path p = dir_ / (stem + c.extension);
        if (c.extension == std::string(".gif"))
            fs::copy_file(OSTREL_SAMPLE_GIF, p);
        else
            std::ofstream(p, std::ios::binary) << smallTarga();
        return p;
    }

    std::set<std::string> outputs() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) names.insert(e.path().filename().string());
        return names;
    }
    void clearOutputs() {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
    }

    fs::path dir_;
};

// "oK" and a tail: the name of output K.
std::string outputName(std::size_t k, const char* tail) {
    std::string name = std::to_string(k);
    name.insert(0, 1, 'o');
    return name.append(tail);
}

bool printable(const std::string& text) {
    for (char c : text)
        if (c != '\n' && static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

TEST_F(CommandsCli, EveryCommandChecksNumbersNamesInputsAndOutputs) {
    const std::string full = "ostrel: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
    const fs::path out = dir_ / "out";
    for (const Command& c : Commands) {
        SCOPED_TRACE(c.name);
        clearOutputs();
        const fs::path input = c.extension ? makeInput(c, "in") : fs::path();

        // Numbers: the text is the number or the run is a usage error.
        for (const auto& [args, message] : c.badNumbers) {
            // An option given twice is an error of its own: the bad value
            // stands in for the fixed one.
            Command alone = c;
            for (std::size_t k = 0; k + 1 < alone.fixed.size(); ++k)
                if (alone.fixed[k] == args[0]) alone.fixed.erase(alone.fixed.begin() + k, alone.fixed.begin() + k + 2);
            auto r = run(alone, input, args);
            EXPECT_EQ(r.status, 2) << args.back();
            EXPECT_EQ(r.err.rfind("ostrel: " + message, 0), 0u) << r.err;
            EXPECT_TRUE(printable(r.err)) << r.err;
            EXPECT_EQ(r.out, "");
        }

        // A report that cannot be written is a failure.
        auto lost = run(c, input, c.extension ? std::vector<std::string>{} : std::vector<std::string>{"3"},
                        "/dev/full");
        EXPECT_EQ(lost.status, 1);
        EXPECT_EQ(lost.err, full);
        if (!c.extension) continue;

        // Names with control characters are escaped in the report and in
        // messages; the folder needs no escapes, so only the leaf shows them.
        const fs::path odd = makeInput(c, "a\nb\x1B[2J");
        auto inQuotes = [](const fs::path& folder, const std::string& leaf) {
            std::string text(1, '"');
            return text.append(folder.string()).append("/").append(leaf).append(1, '"');
        };
        std::vector<std::string> args;
        for (std::size_t k = 0; k < c.outputs.size(); ++k)
            args.insert(args.end(), {c.outputs[k].option, (out / outputName(k, "\x07")).string()});
        auto r = run(c, odd, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(inQuotes(dir_, std::string("a\\nb\\x1B[2J") + c.extension) + ": ", 0), 0u) << r.out;
        for (std::size_t k = 0; k < c.outputs.size(); ++k) {
            const std::string line = std::string("\n") + c.outputs[k].label + ": " +
                                     inQuotes(out, outputName(k, "\\x07")) + "\n";
            EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        }
        EXPECT_EQ(outputs().size(), c.outputs.size());
        EXPECT_TRUE(printable(r.out)) << r.out;
        auto gone = run(c, dir_ / (std::string("gone\n") + c.extension), {});
        EXPECT_EQ(gone.status, 1);
        EXPECT_EQ(gone.err, "ostrel: " + inQuotes(dir_, std::string("gone\\n") + c.extension) + ": " +
                                std::strerror(ENOENT) + "\n");
        clearOutputs();

        // An output that is the input, by any name, is refused before any
        // work, and the input is left as it was. (Names without an
        // extension, which any output may take.)
        const std::string ext = c.extension;
        const fs::path bare = dir_ / "bare";
        fs::copy_file(input, bare);
        const std::string in = bare.string(), original = slurp(bare);
        fs::create_symlink("bare", dir_ / "soft");
        fs::create_hard_link(bare, dir_ / "hard");
        for (const NamedOutput& o : c.outputs)
            for (const std::string& name :
                 {in, dir_.string() + "/./bare", (dir_ / "soft").string(), (dir_ / "hard").string()}) {
                auto refused = run(c, bare, {o.option, name});
                EXPECT_EQ(refused.status, 2) << o.option << " " << name;
                EXPECT_EQ(refused.err, "ostrel: " + name + ": " + o.option + " names the input file " + in +
                                           "; it is not overwritten\n");
                EXPECT_EQ(refused.out, "");
                EXPECT_TRUE(slurp(bare) == original) << "the input was changed";
            }

        // Two outputs that are one file, by any name.
        if (c.outputs.size() == 2) {
            std::ofstream(out / "h") << "kept";
            fs::create_hard_link(out / "h", out / "h-link");
            fs::create_symlink("x", out / "to-x");
            const std::string o = out.string();
            const std::pair<std::string, std::string> pairs[] = {{o + "/x", o + "/./x"},
                                                                 {o + "/to-x", o + "/x"},
                                                                 {o + "/h", o + "/h-link"}};
            for (const auto& [first, second] : pairs) {
                auto clash = run(c, input, {c.outputs[0].option, first, c.outputs[1].option, second});
                EXPECT_EQ(clash.status, 2) << first;
                EXPECT_EQ(clash.err, std::string("ostrel: ") + c.outputs[0].option + " " + first + " and " +
                                         c.outputs[1].option + " " + second + " name the same file\n");
                EXPECT_EQ(clash.out, "");
            }
            EXPECT_EQ(outputs(), (std::set<std::string>{"h", "h-link", "to-x"}));
            EXPECT_EQ(slurp(out / "h"), "kept");
            clearOutputs();
        }

        // An output that cannot go anywhere stops the run before any work.
        const std::string nowhere = (out / "missing" / "w").string();
        auto lostOutput = run(c, input, {c.outputs.back().option, nowhere});
        EXPECT_EQ(lostOutput.status, 1);
        EXPECT_EQ(lostOutput.err, "ostrel: " + nowhere + ": cannot write: " + std::strerror(ENOENT) + "\n");
        EXPECT_EQ(lostOutput.out, "");

        // A FIFO as input is refused at once (opening it would wait).
        const fs::path fifo = dir_ / ("pipe" + ext);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        auto piped = run(c, fifo, {c.outputs[0].option, (out / "w").string()});
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, "ostrel: " + fifo.string() + ": is a FIFO, not a regular file\n");
        EXPECT_TRUE(outputs().empty());

        // "--" ends the options, so a name may start with '-'.
        fs::copy_file(input, dir_ / ("-lead" + ext));
        std::vector<std::string> dashed{OSTREL_PROGRAM, c.name};
        dashed.insert(dashed.end(), c.fixed.begin(), c.fixed.end());
        dashed.insert(dashed.end(), {"--", "-lead" + ext});
        struct BackHome {
            fs::path home = fs::current_path();
            ~BackHome() { fs::current_path(home); }
        } back;
        fs::current_path(dir_);
        auto lead = testsupport::runProgram(dashed, dir_);
        EXPECT_EQ(lead.status, 0) << lead.err;
        EXPECT_EQ(lead.out.rfind("-lead" + ext + ": ", 0), 0u) << lead.out;

        for (const fs::path& p : {input, odd, fifo, bare, dir_ / "soft", dir_ / "hard", dir_ / ("-lead" + ext)})
            fs::remove(p);
    }
}

// The outputs obey the caller's permissions, run as a user who is not root
// (CI runs as root, who may write anything): an existing file the caller
// could not open for writing is refused in one line and left as it was; a
// file it may write in a folder it may not is written in place.
TEST_F(CommandsCli, OutputsObeyTheCallersPermissions) {
    std::vector<std::string> asCaller;
    if (geteuid() == 0) asCaller = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    struct Case {
        const char* name;
        mode_t folderMode, fileMode;
        int status;
        bool written;
    };
    const Case cases[] = {
        {"a file the caller may not write", 0777, 0444, 1, false},
        {"a writable file in a read-only folder", 0555, 0666, 0, true},
        {"a writable file in a writable folder", 0777, 0666, 0, true},
    };
    const fs::path place = dir_ / "place";
    for (const Command& c : Commands) {
        if (c.outputs.empty()) continue;
        const fs::path input = makeInput(c, "in");
        chmod(input.c_str(), 0644);
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(c.name) + ": " + k.name);
            fs::create_directories(place);
            const fs::path target = place / "o";
            std::ofstream(target) << "old";
            chmod(target.c_str(), k.fileMode);
            chmod(place.c_str(), k.folderMode);
            std::vector<std::string> args = asCaller;
            args.insert(args.end(), {OSTREL_PROGRAM, c.name, input.string()});
            args.insert(args.end(), c.fixed.begin(), c.fixed.end());
            args.insert(args.end(), {c.outputs[0].option, target.string()});
            const auto r = testsupport::runProgram(args, dir_);
            chmod(place.c_str(), 0755);
            EXPECT_EQ(r.status, k.status) << r.err;
            if (k.written) {
                EXPECT_EQ(r.err, "");
                EXPECT_NE(slurp(target), "old");
            } else {
                EXPECT_EQ(r.err, "ostrel: " + target.string() + ": cannot write: " + std::strerror(EACCES) + "\n");
                EXPECT_EQ(slurp(target), "old");
            }
            std::size_t names = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(place)) ++names;
            EXPECT_EQ(names, 1u) << "a temporary file was left behind";
            fs::remove_all(place);
        }
        fs::remove(input);
    }
}

}  // namespace
