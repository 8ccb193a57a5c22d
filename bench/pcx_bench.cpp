// PCX decoding speed against Pillow, side by side in one run.
//
// For each PCX file given, the viewer stand-in's decode — the file
// positioned at the coded data, XDISKPARMS, XPCX2RAW for every scan line
// with all its planes, the bytes taken out of the TGA buffer and the planes
// arranged into pixels — is timed against Pillow opening and loading the
// same file in a Python process that stays up for the run and times itself.
// Before anything is timed both must give the same RGB pixels. Afterwards
// it prints throughputs in megapixels per second and their ratios.
#include "readers/pcx_file.h"
#include "readers/pcx_scan_lines.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Standard output is flushed first so that the results so far appear before the error. std::exit
// does not unwind the stack, so the callers' local objects are not destroyed.
[[noreturn]] void die(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "pcx_bench: %s\n", message.c_str());
    std::exit(1);
}

// One Python process with Pillow serving one file: commands in, answers out.
class Pillow {
public:
    // The pipe `in` carries commands to the child's standard input and `out` brings its answers
    // back. Close-on-exec matters with several files: a later child would otherwise inherit the
    // write end of an earlier child's input, which would then never reach its end. The dup2 copies
    // at 0 and 1 do not carry the flag, so they survive the exec.
    Pillow(const std::string& python, const std::string& script, const std::string& file) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) die("cannot make pipes");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{python, script, "serve", file};
        std::vector<char*> argv;
        // argv points into the strings of args, which must therefore stay unchanged until the
        // spawn.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            die("cannot start " + python);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends; if it kept out[1] open, reading would block instead
        // of ending when the child dies.
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    // Closing the command pipe comes before the wait, since the child learns from the end of its
    // input that no more commands follow. waitpid then reaps it, leaving no zombie.
    ~Pillow() {
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    // One command line out, one answer line back, strictly in turn. The flush is needed because
    // stdio buffers a pipe, and both sides would otherwise wait for each other. The answer keeps
    // its newline.
    std::string ask(const std::string& command) {
        std::fprintf(to_, "%s\n", command.c_str());
        std::fflush(to_);
        char line[256];
        if (!std::fgets(line, sizeof line, from_)) die("Pillow's process ended: " + command);
        return line;
    }

private:
    pid_t pid_ = 0;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

struct BenchFile {
    std::string path, name;
    std::vector<std::uint8_t> bytes;
    ostrel::PcxFile pcx;
    int fd = -1;
    std::unique_ptr<Pillow> pillow;
    ~BenchFile() {
        if (fd >= 0) close(fd);
    }
    // Widened before multiplying, so the product is formed in 64 bits.
    std::uint64_t pixels() const { return std::uint64_t{pcx.width} * pcx.height; }
};

std::vector<std::uint8_t> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die(path + ": cannot read");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The viewer's RGB picture of a decode: palette colours looked up.
std::vector<std::uint8_t> rgbOf(const ostrel::PcxFile& pcx, const ostrel::PcxPixels& decoded) {
    if (pcx.trueColour()) return decoded.pixels;
    ostrel::ColourTable colours = ostrel::pcxColours(pcx);
    // A palette may be shorter than 256 entries; padding it makes every byte value a valid index
    // below.
    colours.resize(256);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(decoded.pixels.size() * 3);
    for (std::uint8_t v : decoded.pixels) rgb.insert(rgb.end(), {colours[v].red, colours[v].green, colours[v].blue});
    return rgb;
}

// Compares one full decode with Pillow's and ends the program on any difference, so no rate is
// printed for wrong pixels. It uses the same descriptor and Pillow process as the timed runs.
void verify(BenchFile& f) {
    ostrel::PcxPixels decoded;
    if (std::string error = ostrel::decodePcxPixels(f.fd, f.pcx, decoded); !error.empty()) die(f.path + ": " + error);
    if (decoded.linesDecoded != f.pcx.height)
        die(f.path + ": XPCX2RAW gave " + std::to_string(decoded.linesDecoded) + " of " + std::to_string(f.pcx.height) +
            " lines");
    // The process id keeps the dump files of simultaneous runs apart.
    std::string dump = (std::filesystem::temp_directory_path() / ("pcx_bench_" + std::to_string(getpid()))).string();
    std::string size = f.pillow->ask("rgb " + dump);
    std::vector<std::uint8_t> theirs = readWhole(dump);
    std::filesystem::remove(dump);
    std::vector<std::uint8_t> ours = rgbOf(f.pcx, decoded);
    if (ours != theirs) {
        // Finds the first differing byte. If one picture is merely a prefix of the other, this
        // stops at the shorter length.
        std::size_t at = 0;
        while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
        // The last character of the answer is its newline, which is left out of the message.
        die(f.path + ": pixels differ from Pillow's (" + size.substr(0, size.size() - 1) + ") first at byte " +
            std::to_string(at));
    }
    std::printf("verified %-36s %5u x %-5u %u bits in %u plane%s, identical pixels, %llu coded bytes\n", f.name.c_str(),
                f.pcx.width, f.pcx.height, unsigned{f.pcx.bitsPerPixel}, unsigned{f.pcx.planes},
                f.pcx.planes == 1 ? " " : "s", static_cast<unsigned long long>(decoded.codedBytesUsed));
}

// The counter holds the megapixels of one iteration; the flag makes the library multiply by the
// iterations and divide by the time. A 2000 x 1500 picture decoded in 10 ms shows 300 MP/s.
void setRate(benchmark::State& state, const BenchFile& f) {
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(f.pixels()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Parsing is timed along with decoding, because Pillow's time includes opening the file. The
// result object is shared by the iterations. Dereferencing parsed.file relies on main having
// already parsed the same bytes successfully.
void timeRastel(benchmark::State& state, BenchFile* f) {
    ostrel::PcxPixels decoded;
    for (auto _ : state) {
        ostrel::PcxParseResult parsed = ostrel::parsePcx(f->bytes);
        std::string error = ostrel::decodePcxPixels(f->fd, *parsed.file, decoded);
        if (!error.empty() || decoded.linesDecoded != f->pcx.height) {
            state.SkipWithError("the decode did not give every line");
            break;
        }
        benchmark::DoNotOptimize(decoded.pixels.data());
    }
    setRate(state, *f);
}

// The child measures itself and answers in seconds, which manual timing takes as the iteration's
// time, so the pipe's round trip is not counted.
void timePillow(benchmark::State& state, BenchFile* f) {
    for (auto _ : state) state.SetIterationTime(std::stod(f->pillow->ask("time 1")));
    setRate(state, *f);
}

// Keeps the mean time per decode of every benchmark, besides printing it.
class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    // Only plain iteration runs are kept: aggregates such as mean or median rows would count the
    // same runs twice. Dividing the accumulated time by the iterations gives seconds per decode,
    // and repetitions add further values under the same name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                times_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                             static_cast<double>(run.iterations));
    }
    // The median of the repetitions, taking the upper middle value for an even count: index 2 of
    // 4. Returns 0 when nothing was recorded, for instance because a filter left the benchmark
    // out.
    double seconds(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own options out of argv, so whatever still starts with two dashes below
    // is either --python= or unknown.
    benchmark::Initialize(&argc, argv);
    std::string python = "/usr/bin/python3";
    std::string script = std::filesystem::path(PCX_PILLOW_SCRIPT).string();
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--python=", 0) == 0)
            python = arg.substr(9);
        else if (arg.rfind("--", 0) == 0)
            die("unknown option " + arg);
        else
            paths.push_back(arg);
    }
    if (paths.empty()) die("no PCX files given (scripts/bench.sh makes some with Pillow)");
    // Writing to a child that has died then fails quietly instead of killing this program, and ask
    // reports the missing answer.
    signal(SIGPIPE, SIG_IGN);

    std::vector<std::unique_ptr<BenchFile>> files;
    for (const std::string& path : paths) {
        auto f = std::make_unique<BenchFile>();
        f->path = path;
        f->name = std::filesystem::path(path).filename().string();
        f->bytes = readWhole(path);
        ostrel::PcxParseResult parsed = ostrel::parsePcx(f->bytes);
        if (!parsed.file) die(path + ": " + parsed.error);
        f->pcx = *parsed.file;
        f->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Descriptors above 32767 are refused as well, keeping the value within a positive 16-bit
        // integer.
        if (f->fd < 0 || f->fd > 0x7FFF) die(path + ": cannot open");
        f->pillow = std::make_unique<Pillow>(python, script, path);
        verify(*f);
        // The benchmarks keep this pointer. It stays valid when the vector grows, because only the
        // unique_ptr moves, not the object.
        BenchFile* raw = f.get();
        benchmark::RegisterBenchmark(("pcx/rastel/" + f->name).c_str(), timeRastel, raw)->UseRealTime();
        benchmark::RegisterBenchmark(("pcx/pillow/" + f->name).c_str(), timePillow, raw)->UseManualTime();
        files.push_back(std::move(f));
    }

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nthroughput in megapixels per second (median of runs), ratio = XPCX2RAW path / Pillow\n");
    double logSum = 0;
    int count = 0;
    for (const auto& f : files) {
        double mp = static_cast<double>(f->pixels()) / 1e6;
        double ours = reporter.seconds("pcx/rastel/" + f->name), theirs = reporter.seconds("pcx/pillow/" + f->name);
        // Files without both times are left out of the table and the mean.
        if (ours <= 0 || theirs <= 0) continue;
        std::printf("%-36s %10llu pixels  ours %8.1f  Pillow %8.1f  ratio %5.2f\n", f->name.c_str(),
                    static_cast<unsigned long long>(f->pixels()), mp / ours, mp / theirs, theirs / ours);
        // Summing logarithms yields the geometric mean: ratios of 2 and 8 give 4. Above 1 means
        // the XPCX2RAW path took less time.
        logSum += std::log(theirs / ours);
        ++count;
    }
    if (count) std::printf("geomean speedup vs Pillow: %.2f\n", std::exp(logSum / count));
    return 0;
}
