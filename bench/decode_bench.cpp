// Decoder speed against giflib, side by side in one process.
//
// For each GIF file given (default: every *.gif of the shared benchmark
// folder) the first image is decoded
//   - into a memory image (MemBuffMode 1) by XDECOMPRESS straight from the
//     open file, and by giflib's DGifGetLine into a frame buffer;
//   - into the memory image and onto a 24-bit window (MemBuffMode 3), and by
//     giflib followed by expansion of each line to 24-bit BGR.
// A third case on the window path is the plain output loop: over the same
// decoded indices, each line copied into the memory image row and each
// pixel stored through a table of four-byte colours into a 24-bit display
// row; the summary sets the window path's cost above the memory path
// against that loop's.
// Before anything is timed both sides must give identical pixels, or the
// program stops with a report of the first difference. Afterwards it prints
// throughputs in megapixels per second, their ratios and geometric means,
// and how many heap allocations happened inside XDECOMPRESS.
//
// --only_decode=memory (or window) skips the check, giflib and the timing
// and decodes each file once on that path, for running under a profiler.
#include "allocation_count.h"
#include "gif_layout.h"
#include "giflib_decode.h"
#include "rastel_paths.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

constexpr std::uint32_t MaxLineWidth = 6148;  // the library's line buffer

struct BenchFile {
    std::string path, name;
    std::vector<std::uint8_t> bytes;
    GifLayout layout;
    int fd = -1;
    MemoryImage memory;
    Window24 window;
    std::vector<std::uint8_t> giflibIndices, giflibBgr, plainDisplay;
    std::size_t bgrStride = 0;
    std::int32_t consumed = 0;  // XDECOMPRESS's result

    ~BenchFile() {
        if (fd >= 0) close(fd);
    }
    std::uint64_t pixels() const { return std::uint64_t{layout.width} * layout.height; }

    GiflibTarget giflibTarget(bool withBgr) {
        GiflibTarget t;
        t.width = layout.width;
        t.height = layout.height;
        t.indices = giflibIndices.data();
        t.indexStride = layout.width;
        if (withBgr) {
            t.bgr = giflibBgr.data();
            t.bgrStride = bgrStride;
        }
        return t;
    }
};

// Allocations and calls of XDECOMPRESS, over verification and timing.
struct AllocationTally {
    unsigned long allocations = 0;
    unsigned long calls = 0;
} tally;

[[noreturn]] void die(int code, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "decode_bench: %s\n", message.c_str());
    std::exit(code);
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "read error";
        return false;
    }
    return true;
}

std::unique_ptr<BenchFile> loadFile(const std::string& path) {
    auto f = std::make_unique<BenchFile>();
    f->path = path;
    f->name = std::filesystem::path(path).filename().string();
    std::string error;
    if (!readWholeFile(path, f->bytes, error)) die(2, path + ": cannot read: " + error);
    if (!readGifLayout(f->bytes, f->layout, error)) die(2, path + ": " + error);
    const GifLayout& g = f->layout;
    if (g.width == 0 || g.height == 0) die(2, path + ": the first image is empty");
    if (g.width > MaxLineWidth)
        die(2, path + ": the first image is " + std::to_string(g.width) + " pixels wide; the decoder takes at most " +
                   std::to_string(MaxLineWidth));
    if (g.height > 32767) die(2, path + ": the first image has more than 32767 rows");
    if (g.minCodeSize < 2 || g.minCodeSize > 8)
        die(2, path + ": LZW code size " + std::to_string(g.minCodeSize) + " cannot be decoded");
    f->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) die(2, path + ": cannot open: " + std::strerror(errno));
    if (f->fd > 0xFFFF) die(2, path + ": file descriptor too large for a DOS handle");
    if (!f->memory.create(g.width, g.height)) die(2, path + ": no stand-in memory for the memory image");
    if (!f->window.create(g.width, g.height)) die(2, path + ": cannot create a 24-bit stand-in display");
    f->giflibIndices.assign(f->pixels(), 0);
    // One spare byte a row at least: the expansion stores four bytes a pixel.
    f->bgrStride = (std::size_t{3} * g.width + 4) & ~std::size_t{3};
    f->giflibBgr.assign(f->bgrStride * g.height, 0);
    f->plainDisplay.assign(f->bgrStride * g.height, 0);
    return f;
}

std::vector<std::string> defaultFiles() {
    std::filesystem::path dir = std::filesystem::path(OSTREL_SHARED_DIR) / "bench";
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path().string());
    if (ec) die(2, "no files given and the benchmark folder " + dir.string() + " cannot be read: " + ec.message());
    if (files.empty()) die(2, "no files given and no .gif file in " + dir.string());
    std::sort(files.begin(), files.end());
    return files;
}

// A colour that no palette entry has, so that a line the window never got
// shows up as a difference.
Rgb absentColour(const GifLayout& g) {
    for (int k = 0;; ++k) {
        Rgb c{static_cast<std::uint8_t>(k * 37 + 1), static_cast<std::uint8_t>(255 - k),
              static_cast<std::uint8_t>(k * 11 + 7)};
        if (std::find(g.colours.begin(), g.colours.end(), c) == g.colours.end()) return c;
    }
}

// Fills the memory image with the complement of the expected pixels, so that
// every pixel the decoder does not write differs.
void spoilMemoryImage(BenchFile& f) {
    for (std::uint32_t y = 0; y < f.layout.height; ++y) {
        const std::uint8_t* want = f.giflibIndices.data() + std::size_t{f.layout.width} * y;
        std::uint8_t* row = f.memory.row(y);
        for (std::uint32_t x = 0; x < f.layout.width; ++x) row[x] = static_cast<std::uint8_t>(~want[x]);
    }
}

std::string compareMemoryImage(const BenchFile& f) {
    std::uint64_t differing = 0;
    std::string first;
    for (std::uint32_t y = 0; y < f.layout.height; ++y) {
        const std::uint8_t* want = f.giflibIndices.data() + std::size_t{f.layout.width} * y;
        const std::uint8_t* got = f.memory.row(y);
        for (std::uint32_t x = 0; x < f.layout.width; ++x) {
            if (got[x] == want[x]) continue;
            if (differing++ == 0)
                first = "row " + std::to_string(y) + " column " + std::to_string(x) + ": XDECOMPRESS " +
                        std::to_string(got[x]) + ", giflib " + std::to_string(want[x]);
        }
    }
    if (!differing) return {};
    return std::to_string(differing) + " of " + std::to_string(f.pixels()) + " pixels differ; first at " + first;
}

std::string compareWindow(const BenchFile& f) {
    std::vector<std::uint8_t> rgb;
    if (!f.window.snapshot(rgb)) return "cannot take a snapshot of the window";
    std::uint64_t differing = 0;
    std::string first;
    for (std::uint32_t y = 0; y < f.layout.height; ++y) {
        const std::uint8_t* want = f.giflibBgr.data() + f.bgrStride * y;
        const std::uint8_t* got = rgb.data() + std::size_t{3} * f.layout.width * y;
        for (std::uint32_t x = 0; x < f.layout.width; ++x) {
            const std::uint8_t* g = got + 3 * x;
            const std::uint8_t* w = want + 3 * x;
            if (g[0] == w[2] && g[1] == w[1] && g[2] == w[0]) continue;
            if (differing++ == 0)
                first = "row " + std::to_string(y) + " column " + std::to_string(x) + ": window RGB " +
                        std::to_string(g[0]) + "," + std::to_string(g[1]) + "," + std::to_string(g[2]) +
                        ", giflib + colour map " + std::to_string(w[2]) + "," + std::to_string(w[1]) + "," +
                        std::to_string(w[0]);
        }
    }
    if (!differing) return {};
    return std::to_string(differing) + " of " + std::to_string(f.pixels()) + " window pixels differ; first at " + first;
}

std::int32_t verifiedDecode(BenchFile& f, const char* path) {
    std::uint32_t faults = Win16FaultCount();
    std::int32_t result = decodeFromFile(f.fd, f.layout, tally.allocations);
    ++tally.calls;
    if (result == -2) die(1, f.path + ": cannot position the file at the coded data");
    if (result < 0) die(1, f.path + ": XDECOMPRESS returned " + std::to_string(result) + " on the " + path);
    if (Win16FaultCount() != faults)
        die(1, f.path + ": the " + std::string(path) + " made " + std::to_string(Win16FaultCount() - faults) +
                   " refused far-memory accesses");
    return result;
}

// Both paths against giflib; stops the program at the first difference.
void verify(BenchFile& f) {
    std::string error;
    if (!giflibDecode(f.bytes, f.giflibTarget(true), error)) die(1, f.path + ": giflib cannot decode it: " + error);

    spoilMemoryImage(f);
    prepareMemoryPath(f.layout, f.memory);
    f.consumed = verifiedDecode(f, "memory path");
    std::string diff = compareMemoryImage(f);
    if (!diff.empty()) die(1, f.path + ": memory path does not match giflib: " + diff);

    spoilMemoryImage(f);
    if (!f.window.fill(absentColour(f.layout))) die(1, f.path + ": cannot paint the window");
    prepareWindowPath(f.layout, f.memory, f.window);
    std::int32_t consumed = verifiedDecode(f, "window path");
    diff = compareMemoryImage(f);
    if (!diff.empty()) die(1, f.path + ": window path's memory image does not match giflib: " + diff);
    diff = compareWindow(f);
    if (!diff.empty()) die(1, f.path + ": window path does not match giflib: " + diff);
    if (consumed != f.consumed)
        die(1, f.path + ": the two paths consumed " + std::to_string(f.consumed) + " and " + std::to_string(consumed) +
                   " bytes");

    auto expected = static_cast<std::int64_t>(f.layout.dataLength);
    bool exact = f.consumed == expected;
    std::printf("verified %-40s %5u x %-5u %s  identical pixels on both paths; %d of %lld data bytes consumed%s\n",
                f.name.c_str(), f.layout.width, f.layout.height, f.layout.interlaced ? "interlaced" : "          ",
                f.consumed, static_cast<long long>(expected), exact ? "" : " (not all: data after the end code)");
}

// --- timing -------------------------------------------------------------

void setRate(benchmark::State& state, const BenchFile& f) {
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(f.pixels()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void timeRastel(benchmark::State& state, BenchFile* f, bool window) {
    if (window)
        prepareWindowPath(f->layout, f->memory, f->window);
    else
        prepareMemoryPath(f->layout, f->memory);
    Win16ResetKeyboard();
    unsigned long allocations = 0, calls = 0;
    for (auto _ : state) {
        std::int32_t result = decodeFromFile(f->fd, f->layout, allocations);
        ++calls;
        if (result != f->consumed) {
            state.SkipWithError("XDECOMPRESS gave a different result than when verified");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    tally.allocations += allocations;
    tally.calls += calls;
    setRate(state, *f);
}

void timeGiflib(benchmark::State& state, BenchFile* f, bool window) {
    GiflibTarget target = f->giflibTarget(window);
    std::string error;
    for (auto _ : state) {
        if (!giflibDecode(f->bytes, target, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
    setRate(state, *f);
}

// The plain output loop over giflib's indices (decoded when verified).
void timePlainOutput(benchmark::State& state, BenchFile* f, bool) {
    std::uint32_t table[256] = {};
    for (std::size_t c = 0; c < f->layout.colours.size() && c < 256; ++c) {
        const Rgb& rgb = f->layout.colours[c];
        table[c] = rgb.blue | (std::uint32_t{rgb.green} << 8) | (std::uint32_t{rgb.red} << 16);
    }
    const std::uint32_t width = f->layout.width, height = f->layout.height;
    for (auto _ : state) {
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* line = f->giflibIndices.data() + std::size_t{width} * y;
            std::memcpy(f->memory.row(y), line, width);
            std::uint8_t* out = f->plainDisplay.data() + f->bgrStride * y;
            for (std::uint32_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, &table[line[x]], 4);
        }
        benchmark::ClobberMemory();
    }
    setRate(state, *f);
}

// Keeps each run's time per decode, by benchmark name, besides printing it.
class CapturingReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that saved output stays plain text.
    CapturingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    // With repetitions only their aggregates are shown and reach here: the
    // median is the figure; a single run is its own.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration)
                seconds_[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            else if (run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // Median seconds per decode over the repetitions; 0 when never run.
    double seconds(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto it = seconds_.find(name);
        if (it == seconds_.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> medians_;
};

std::string benchName(const char* path, const char* side, const BenchFile& f) {
    return std::string(path) + "/" + side + "/" + f.name;
}

struct Geomean {
    double logSum = 0;
    int count = 0;
    void add(double ratio) {
        logSum += std::log(ratio);
        ++count;
    }
    std::string text() const {
        if (!count) return "n/a";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", std::exp(logSum / count));
        return buf;
    }
};

void printSummary(const std::vector<std::unique_ptr<BenchFile>>& files, const CapturingReporter& reporter) {
    Geomean memoryMean, windowMean;
    std::printf("\nthroughput in megapixels per second (median of runs), ratio = XDECOMPRESS / giflib\n");
    int nameWidth = 4;
    for (const auto& f : files) nameWidth = std::max(nameWidth, static_cast<int>(f->name.size()));
    std::printf("%-*s %10s | %12s %10s %6s | %12s %12s %6s\n", nameWidth, "file", "pixels", "memory: ours", "giflib",
                "ratio", "window: ours", "giflib+BGR", "ratio");
    auto cell = [](double mps) {
        char buf[32];
        if (mps > 0)
            std::snprintf(buf, sizeof buf, "%.1f", mps);
        else
            std::snprintf(buf, sizeof buf, "-");
        return std::string(buf);
    };
    auto ratioCell = [](double ours, double theirs, Geomean& mean) {
        char buf[32];
        if (ours > 0 && theirs > 0) {
            std::snprintf(buf, sizeof buf, "%.2f", ours / theirs);
            mean.add(ours / theirs);
        } else {
            std::snprintf(buf, sizeof buf, "-");
        }
        return std::string(buf);
    };
    for (const auto& f : files) {
        double mp = static_cast<double>(f->pixels()) / 1e6;
        auto rate = [&](const char* path, const char* side) {
            double s = reporter.seconds(benchName(path, side, *f));
            return s > 0 ? mp / s : 0.0;
        };
        double memOurs = rate("memory", "rastel"), memTheirs = rate("memory", "giflib");
        double winOurs = rate("window24", "rastel"), winTheirs = rate("window24", "giflib");
        std::string memRatio = ratioCell(memOurs, memTheirs, memoryMean);
        std::string winRatio = ratioCell(winOurs, winTheirs, windowMean);
        std::printf("%-*s %10llu | %12s %10s %6s | %12s %12s %6s\n", nameWidth, f->name.c_str(),
                    static_cast<unsigned long long>(f->pixels()), cell(memOurs).c_str(), cell(memTheirs).c_str(),
                    memRatio.c_str(), cell(winOurs).c_str(), cell(winTheirs).c_str(), winRatio.c_str());
    }
    std::printf("geomean speedup vs giflib + 24-bit expansion (window path): %s\n", windowMean.text().c_str());

    std::printf("\nwindow path's cost above the memory path against the plain output loop, ns a pixel\n");
    std::printf("%-*s %12s %12s %8s\n", nameWidth, "file", "window-memory", "plain loop", "ratio");
    for (const auto& f : files) {
        const double pixels = static_cast<double>(f->pixels());
        const double above = (reporter.seconds(benchName("window24", "rastel", *f)) -
                              reporter.seconds(benchName("memory", "rastel", *f))) *
                             1e9 / pixels;
        const double plain = reporter.seconds(benchName("window24", "plain", *f)) * 1e9 / pixels;
        char ratio[32] = "-";
        if (plain > 0) std::snprintf(ratio, sizeof ratio, "%.2f", above / plain);
        std::printf("%-*s %12.3f %12.3f %8s\n", nameWidth, f->name.c_str(), above, plain, ratio);
    }
    if (benchAllocationCounting())
        std::printf("allocations during decode: %lu (over %lu calls of XDECOMPRESS)\n", tally.allocations, tally.calls);
    else
        std::printf("allocations during decode: not counted (the sanitizer runtime owns malloc)\n");
    std::printf("geomean speedup vs giflib: %s\n", memoryMean.text().c_str());
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    // The ratios come from medians: unless told otherwise, every benchmark
    // runs five times, interleaved with the others, so that a busy moment
    // of the machine weighs on both decoders alike.
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--benchmark_repetitions")) repetitionsGiven = true;
    std::string repetitions = "--benchmark_repetitions=5", interleaving = "--benchmark_enable_random_interleaving=true",
                minTime = "--benchmark_min_time=0.2", aggregatesOnly = "--benchmark_display_aggregates_only=true";
    if (!repetitionsGiven) {
        args.insert(args.begin() + 1, {repetitions.data(), interleaving.data(), minTime.data(), aggregatesOnly.data()});
    }
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths;
    std::string onlyDecode;  // "memory" or "window": one decode per file, for profilers
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--only_decode=", 0) == 0) {
            onlyDecode = arg.substr(14);
            if (onlyDecode != "memory" && onlyDecode != "window")
                die(2, "--only_decode takes memory or window, not " + onlyDecode);
        } else if (arg.rfind("--", 0) == 0) {
            die(2, "unknown option " + arg);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) paths = defaultFiles();

    if (!onlyDecode.empty()) {
        // Nothing but one XDECOMPRESS per file, unchecked and untimed.
        Win16ResetKeyboard();
        for (const std::string& path : paths) {
            auto f = loadFile(path);
            if (onlyDecode == "window")
                prepareWindowPath(f->layout, f->memory, f->window);
            else
                prepareMemoryPath(f->layout, f->memory);
            std::int32_t result = decodeFromFile(f->fd, f->layout, tally.allocations);
            std::printf("%s: XDECOMPRESS on the %s path returned %d\n", f->name.c_str(), onlyDecode.c_str(), result);
        }
        return 0;
    }

    std::printf(
        "decode_bench: %u cores; giflib %d.%d.%d reads an in-memory copy of each file, XDECOMPRESS the "
        "open file\n",
        std::thread::hardware_concurrency(), GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
    Win16ResetKeyboard();  // only a key press during a decode would stop it
    std::vector<std::unique_ptr<BenchFile>> files;
    std::map<std::string, int> seen;
    for (const std::string& path : paths) {
        files.push_back(loadFile(path));
        BenchFile& f = *files.back();
        // Files of the same name from different folders keep apart.
        if (int n = ++seen[f.name]; n > 1) f.name.append("#").append(std::to_string(n));
        verify(f);
    }

    // Per file, both sides of each path one after the other.
    for (const auto& f : files) {
        BenchFile* p = f.get();
        struct Entry {
            const char* path;
            const char* side;
            void (*run)(benchmark::State&, BenchFile*, bool);
            bool window;
        };
        for (const Entry& e :
             {Entry{"memory", "rastel", timeRastel, false}, Entry{"memory", "giflib", timeGiflib, false},
              Entry{"window24", "rastel", timeRastel, true}, Entry{"window24", "giflib", timeGiflib, true},
              Entry{"window24", "plain", timePlainOutput, true}})
            benchmark::RegisterBenchmark(benchName(e.path, e.side, *p).c_str(),
                                         [e, p](benchmark::State& state) { e.run(state, p, e.window); })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }

    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(files, reporter);

    if (benchAllocationCounting() && tally.allocations != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "decode_bench: XDECOMPRESS allocated memory\n");
        return 1;
    }
    return 0;
}
