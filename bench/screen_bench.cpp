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
    if (screen) Win16FlushScreen();  // the window kept up: nothing is left over for later
    state.counters["MP/s"] = benchmark::Counter(f->megapixels(), benchmark::Counter::kIsIterationInvariantRate);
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
