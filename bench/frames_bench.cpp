// The viewer stand-in's cost per frame: a GIF of 100000 frames of 1 x 1
// pixel (made here, in a temporary file) shown whole at every display
// colour mode, through the stand-in's decode-and-render path and
// librastel.so. Each depth's time is reported beside depth 24's as a ratio;
// a ratio far above 1 means the colour set-up is repeated per frame.
//
//   frames_bench [--frames=N] [Google Benchmark options]
#include "readers/gif_file.h"
#include "session/render.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// LSB-first packing of 9-bit codes, as GIF data at code size 8 holds them.
std::vector<std::uint8_t> packCodes9(std::initializer_list<unsigned> codes) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0, count = 0;
    for (unsigned c : codes) {
        bits |= c << count;
        count += 9;
        while (count >= 8) {
            out.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count) out.push_back(static_cast<std::uint8_t>(bits));
    return out;
}

// A 1 x 1 screen with a 256-entry table; frame k is pixel k mod 256.
std::vector<std::uint8_t> manyFramesGif(std::size_t frames) {
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF7, 0, 0};
    for (int i = 0; i < 256; ++i) {
        g.push_back(static_cast<std::uint8_t>(i));
        g.push_back(static_cast<std::uint8_t>(255 - i));
        g.push_back(static_cast<std::uint8_t>(i * 7));
    }
    for (std::size_t k = 0; k < frames; ++k) {
        const std::uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8};
        g.insert(g.end(), std::begin(descriptor), std::end(descriptor));
        std::vector<std::uint8_t> data = packCodes9({256, static_cast<unsigned>(k & 255), 257});
        g.push_back(static_cast<std::uint8_t>(data.size()));
        g.insert(g.end(), data.begin(), data.end());
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

struct File {
    std::string path;
    std::vector<std::uint8_t> bytes;
    ostrel::GifFile gif;
    int fd = -1;
};

File& theFile(std::size_t frames) {
    static File file;
    if (file.fd >= 0) return file;
    char name[] = "/tmp/frames_bench_XXXXXX";
    file.fd = mkstemp(name);
    if (file.fd < 0) std::abort();
    file.path = name;
    file.bytes = manyFramesGif(frames);
    if (write(file.fd, file.bytes.data(), file.bytes.size()) != static_cast<ssize_t>(file.bytes.size())) std::abort();
    unlink(name);  // stays open for the decoder
    ostrel::GifParseResult parsed = ostrel::parseGif(file.bytes);
    if (!parsed.file || parsed.file->frames.size() != frames) {
        std::fprintf(stderr, "frames_bench: the file made does not read back\n");
        std::exit(1);
    }
    file.gif = std::move(*parsed.file);
    return file;
}

std::size_t frameCount = 100000;
std::map<int, double> secondsByDepth;

void showAllFrames(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    File& file = theFile(frameCount);
    ostrel::RenderOptions options{depth, frameCount - 1, {}, {}};
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ostrel::RenderOutcome outcome = ostrel::renderGif(file.fd, file.gif, options);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!outcome.picture || !outcome.picture->damage.empty()) {
            std::fprintf(stderr, "%s\n",
                         outcome.picture ? outcome.picture->damage.front().c_str() : outcome.error.c_str());
            state.SkipWithError("the frames were not shown whole");
            return;
        }
    }
    double seconds = total / static_cast<double>(state.iterations());
    secondsByDepth[depth] = seconds;
    state.counters["us_per_frame"] = seconds * 1e6 / static_cast<double>(frameCount);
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
    if (frameCount == 0 || frameCount > 100000) {
        std::fprintf(stderr, "frames_bench: --frames takes 1 to 100000\n");
        return 2;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    for (int depth : {24, 16, 8, 5, 4, 3})
        benchmark::RegisterBenchmark(("frames_1x1/depth:" + std::to_string(depth)).c_str(), showAllFrames)
            ->Arg(depth)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (secondsByDepth.count(24)) {
        std::printf("\n%zu frames of 1 x 1: time against depth 24 (aim: 2.0 or less)\n", frameCount);
        for (auto [depth, seconds] : secondsByDepth)
            std::printf("  depth %2d  %8.3f s  %6.2f x\n", depth, seconds, seconds / secondsByDepth[24]);
    }
    return 0;
}
