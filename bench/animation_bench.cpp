// The last frame of a 380-frame animation (320 x 240, disposal 1, 2 and 3,
// transparency, a colour table per frame; made by Pillow), composed through
// the viewer stand-in's decode-and-render path and librastel.so, against
// Pillow's seek to the same frame. The half-way frame is timed too: showing
// frame N costs the N frames decoded, so the two should differ by about 2.
//
//   animation_bench [--frames=N] [Google Benchmark options]
#include "readers/gif_file.h"
#include "session/render.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::size_t frameCount = 380;
std::string filePath;
// Filled by makeFile before any benchmark runs; showFrame passes it to renderGif together with the
// open descriptor of the same file.
ostrel::GifFile gif;
int fd = -1;
// Written by showFrame and read by main once all benchmarks are over. A pair that was never
// measured reads as 0.
std::map<std::pair<int, std::size_t>, double> seconds;  // by depth and frame

std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

bool makeFile() {
    // A writable array, since mkdtemp puts the final name over the X characters.
    char dir[] = "/tmp/animation_bench_XXXXXX";
    if (!mkdtemp(dir)) return false;
    filePath = std::string(dir) + "/animation.gif";
    const std::string command = python() + " " ANIMATION_PILLOW_SCRIPT " make " + filePath + " " +
                                std::to_string(frameCount);
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(filePath, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ostrel::GifParseResult parsed = ostrel::parseGif(bytes);
    // The count must match exactly: main picks frame numbers from frameCount, and a writer that
    // merged equal frames would leave fewer in the file.
    if (!parsed.file || parsed.file->frames.size() != frameCount) return false;
    gif = std::move(*parsed.file);
    fd = open(filePath.c_str(), O_RDONLY);
    return fd >= 0;
}

void showFrame(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const auto frame = static_cast<std::size_t>(state.range(1));
    ostrel::RenderOptions options{depth, frame, {}, {}};
    // The lowest time is kept because disturbances from the rest of the system only add time. It
    // starts above any real measurement.
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ostrel::RenderOutcome outcome = ostrel::renderGif(fd, gif, options);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A missing picture or recorded damage would make the time meaningless. Returning here
        // also leaves no entry in seconds for this call.
        if (!outcome.picture || !outcome.picture->damage.empty()) {
            state.SkipWithError("the frames were not shown whole");
            return;
        }
    }
    // The library may call this function several times while it settles the number of iterations;
    // the last call's result stays.
    seconds[{depth, frame}] = best;
    // Frames count from 0, so frame 379 stands for 380 decoded frames.
    state.counters["us_per_frame"] = best * 1e6 / static_cast<double>(frame + 1);
}

// Runs the script in a separate process and reads one number, in seconds, from its output. A
// result of 0 means that no time was obtained, which main checks before dividing.
double pillowSeconds(int runs) {
    const std::string command = python() + " " ANIMATION_PILLOW_SCRIPT " time " + filePath + " " + std::to_string(runs);
    FILE* p = popen(command.c_str(), "r");
    if (!p) return 0;
    double s = 0;
    if (std::fscanf(p, "%lf", &s) != 1) s = 0;
    pclose(p);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0)
            frameCount = std::strtoul(argv[i] + 9, nullptr, 10);
        else
            rest.push_back(argv[i]);
    }
    // Text that is not a number becomes 0 and is refused here too. The lower limit keeps the
    // half-way index valid: 2 / 2 - 1 = 0, while 1 would go below zero.
    if (frameCount < 2 || frameCount > 100000) {
        std::fprintf(stderr, "animation_bench: --frames takes 2 to 100000\n");
        return 2;
    }
    if (!makeFile()) {
        std::fprintf(stderr, "animation_bench: cannot make the animation with Pillow\n");
        return 1;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    // With 380 frames these are 379 and 189, that is 380 and 190 frames decoded, exactly twice as
    // many.
    const auto last = static_cast<std::int64_t>(frameCount - 1), half = static_cast<std::int64_t>(frameCount / 2 - 1);
    for (int depth : {24, 16, 8, 4})
        for (std::int64_t frame : {half, last}) {
            const std::string name = "animation/depth:" + std::to_string(depth) + "/frame:" + std::to_string(frame);
            benchmark::RegisterBenchmark(name.c_str(), showFrame)->Args({depth, frame})->Unit(benchmark::kMillisecond);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Pillow is timed after the benchmarks have ended, so the two never compete for the processor.
    const double pillow = pillowSeconds(9);
    std::printf("\nframe %lld of %zu (320 x 240), lowest times; Pillow's seek: %.1f ms\n", static_cast<long long>(last),
                frameCount, pillow * 1e3);
    for (int depth : {24, 16, 8, 4}) {
        const double lastTime = seconds[{depth, static_cast<std::size_t>(last)}];
        const double halfTime = seconds[{depth, static_cast<std::size_t>(half)}];
        // Skips a depth that was filtered out or failed, whose lookup above has just produced 0.
        if (lastTime <= 0) continue;
        std::printf("  depth %2d  %8.1f ms  %5.2f x Pillow's time   last / half-way frame %.2f\n", depth,
                    lastTime * 1e3, pillow > 0 ? lastTime / pillow : 0.0, halfTime > 0 ? lastTime / halfTime : 0.0);
    }
    close(fd);
    // The file has to go first, since rmdir removes only an empty directory.
    unlink(filePath.c_str());
    rmdir(filePath.substr(0, filePath.rfind('/')).c_str());
    return 0;
}
