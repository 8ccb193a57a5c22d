// What showing a display on the desktop costs a decode: XDECOMPRESS onto a
// 24-bit window, once with the display only in memory ("screen off") and
// once with it mirrored into an X11 window ("screen on"), side by side.
//
// For each GIF file given (default: every *.gif of the shared benchmark
// folder). Needs a desktop (DISPLAY); scripts/bench.sh starts a virtual one
// when there is none. The decodes run back to back, so the screen follows a
// window that is redrawn whole over and over: the dearest case for it.
#include "gif_layout.h"
#include "rastel_paths.h"

#include <benchmark/benchmark.h>
#include <win16/win16.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

struct ScreenFile {
    std::string name;
    GifLayout layout;
    int fd = -1;
    MemoryImage memory;
    Window24 window;
    std::int32_t consumed = 0;
    ~ScreenFile() {
        if (fd >= 0) close(fd);
    }
    double megapixels() const { return static_cast<double>(layout.width) * layout.height / 1e6; }
};

[[noreturn]] void die(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "screen_bench: %s\n", message.c_str());
    std::exit(2);
}

std::unique_ptr<ScreenFile> loadFile(const std::string& path) {
    auto f = std::make_unique<ScreenFile>();
    f->name = std::filesystem::path(path).filename().string();
    std::ifstream in(path, std::ios::binary);
    if (!in) die(path + ": cannot read: " + std::strerror(errno));
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    if (!readGifLayout(bytes, f->layout, error)) die(path + ": " + error);
    const GifLayout& g = f->layout;
    if (g.width == 0 || g.height == 0 || g.width > 6148 || g.height > 32767 || g.minCodeSize < 2 || g.minCodeSize > 8)
        die(path + ": the first image cannot be decoded by the library");
    f->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f->fd < 0 || f->fd > 0xFFFF) die(path + ": cannot open it as a DOS handle");
    if (!f->memory.create(g.width, g.height) || !f->window.create(g.width, g.height))
        die(path + ": no stand-in memory or display for it");
    prepareWindowPath(g, f->memory, f->window);
    unsigned long allocations = 0;
    f->consumed = decodeFromFile(f->fd, g, allocations);
    if (f->consumed < 0) die(path + ": XDECOMPRESS returned " + std::to_string(f->consumed));
    return f;
}

std::vector<std::string> defaultFiles() {
    const std::filesystem::path dir = std::filesystem::path(OSTREL_SHARED_DIR) / "bench";
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path().string());
    if (files.empty()) die("no files given and no .gif file in " + dir.string());
    std::sort(files.begin(), files.end());
    return files;
}

void timeDecode(benchmark::State& state, ScreenFile* f, bool screen) {
    // Off means off: a display shown by an earlier run is let go of, or
    // the screen would go on following it through this one.
    if (!screen) Win16ReleaseScreen();
    if (screen && !Win16ShowDisplay(f->window.display())) {
        state.SkipWithError("the display cannot be shown");
        return;
    }
    prepareWindowPath(f->layout, f->memory, f->window);
    Win16ResetKeyboard();
    unsigned long allocations = 0;
    for (auto _ : state) {
        const std::int32_t result = decodeFromFile(f->fd, f->layout, allocations);
        if (result != f->consumed) {
            state.SkipWithError("XDECOMPRESS gave another result than at first");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    if (screen) Win16ReleaseScreen();  // the window kept up, and nothing follows the display after
    state.counters["MP/s"] = benchmark::Counter(f->megapixels(), benchmark::Counter::kIsIterationInvariantRate);
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Decoding-thread seconds of `count` decodes, 0 when a decode failed.
double timeBlock(ScreenFile* f, int count) {
    unsigned long allocations = 0;
    const double start = threadSeconds();
    for (int i = 0; i < count; ++i)
        if (decodeFromFile(f->fd, f->layout, allocations) != f->consumed) return 0;
    return threadSeconds() - start;
}

// The screen's cost as the median of pairs of blocks of decodes (about
// 100 ms each, five looks of the screen), one with the screen off and one
// with it on, back to back in turn: a machine whose load drifts weighs on
// both halves of a pair alike, which separate runs cannot give. Showing
// and letting go of the display lie outside the blocks; the caches that
// showing it cooled are paid for inside (about 1 ms a block on lineart).
void timePairs(benchmark::State& state, ScreenFile* f) {
    prepareWindowPath(f->layout, f->memory, f->window);
    Win16ResetKeyboard();
    const double once = std::max(timeBlock(f, 1), 1e-6);
    const int count = std::max(1, static_cast<int>(0.1 / once));
    std::vector<double> costs;
    bool onFirst = false;
    for (auto _ : state) {
        double seconds[2] = {0, 0};  // off, on
        for (bool screen : {onFirst, !onFirst}) {
            if (screen) {
                if (!Win16ShowDisplay(f->window.display())) {
                    state.SkipWithError("the display cannot be shown");
                    return;
                }
                Win16FlushScreen();
            }
            seconds[screen] = timeBlock(f, count);
            if (screen) Win16ReleaseScreen();
        }
        onFirst = !onFirst;
        if (seconds[0] <= 0 || seconds[1] <= 0) {
            state.SkipWithError("XDECOMPRESS gave another result than at first");
            return;
        }
        costs.push_back(seconds[1] / seconds[0] - 1);
    }
    std::sort(costs.begin(), costs.end());
    auto at = [&](double q) { return costs.empty() ? 0 : costs[static_cast<size_t>(q * (costs.size() - 1))] * 100; };
    state.counters["cost%"] = at(0.5);
    state.counters["q1%"] = at(0.25);
    state.counters["q3%"] = at(0.75);
    state.counters["pairs"] = static_cast<double>(costs.size());
}

std::string benchName(const char* side, const ScreenFile& f) { return std::string("window24/") + side + "/" + f.name; }

// Keeps the median time per decode of each benchmark besides printing it.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            // Single runs, or only the median of repetitions when that is all that is reported.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                const auto n = static_cast<double>(run.iterations);
                real_[run.run_name.function_name].push_back(run.real_accumulated_time / n);
                cpu_[run.run_name.function_name].push_back(run.cpu_accumulated_time / n);
            }
        }
    }
    // Median seconds per decode: real time, or the decoding thread's processor time.
    double median(const std::string& name, bool cpu = false) const {
        const auto& seconds = cpu ? cpu_ : real_;
        auto it = seconds.find(name);
        if (it == seconds.end()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> real_, cpu_;
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths(argv + 1, argv + argc);
    for (const std::string& p : paths)
        if (p.rfind("--", 0) == 0) die("unknown option " + p);
    if (paths.empty()) paths = defaultFiles();
    if (!Win16OpenScreen("screen_bench")) die(Win16ScreenProblem());

    std::vector<std::unique_ptr<ScreenFile>> files;
    for (const std::string& path : paths) files.push_back(loadFile(path));
    for (const auto& f : files) {
        ScreenFile* p = f.get();
        for (bool screen : {false, true})
            benchmark::RegisterBenchmark(benchName(screen ? "screen_on" : "screen_off", *p).c_str(),
                                         [p, screen](benchmark::State& state) { timeDecode(state, p, screen); })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(benchName("pairs", *p).c_str(),
                                     [p](benchmark::State& state) { timePairs(state, p); })
            ->Iterations(100)
            ->Repetitions(1)  // already a median of its own
            ->Unit(benchmark::kMillisecond);
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Real time counts what the decode waited for, also the processors that
    // the screen's thread and the X server took from a busy machine; the
    // decoding thread's processor time counts what the screen cost the
    // decode itself (its spins on the lock included).
    std::printf("\ndecode onto a 24-bit window, megapixels per second (median of runs)\n");
    std::printf("%-34s %9s | %10s %10s %7s | %10s %10s %7s\n", "", "", "real time", "", "", "thread CPU", "", "");
    std::printf("%-34s %9s | %10s %10s %7s | %10s %10s %7s\n", "file", "pixels", "screen off", "screen on", "cost",
                "screen off", "screen on", "cost");
    for (const auto& f : files) {
        const double off = reporter.median(benchName("screen_off", *f));
        const double on = reporter.median(benchName("screen_on", *f));
        const double offCpu = reporter.median(benchName("screen_off", *f), true);
        const double onCpu = reporter.median(benchName("screen_on", *f), true);
        if (off <= 0 || on <= 0 || offCpu <= 0 || onCpu <= 0) continue;
        const double mp = f->megapixels();
        std::printf("%-34s %9.0f | %10.1f %10.1f %6.1f%% | %10.1f %10.1f %6.1f%%\n", f->name.c_str(), mp * 1e6,
                    mp / off, mp / on, (on / off - 1) * 100, mp / offCpu, mp / onCpu, (onCpu / offCpu - 1) * 100);
    }
    files.clear();
    Win16CloseScreen();
    return 0;
}
