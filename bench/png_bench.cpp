// png_bench: the PNG encoder (Win16EncodePng) on the pictures given as PNG
// files, at each compression level with the default filters and with each
// filter choice at the default level: time, and the PNG's size as the
// counter "bytes".
//   png_bench PICTURE.png... [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <png.h>
#include <win16/png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Picture {
    std::string name;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Uses libpng's simplified reader. The format set between the two calls makes it convert any kind
// of PNG to 8-bit RGB, and a row stride of 0 means rows without padding.
bool readPicture(const std::string& path, Picture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return false;
    out.width = image.width;
    out.height = image.height;
    const std::size_t slash = path.find_last_of('/');
    // Keeps what follows the last slash, so a/b/cat.png becomes cat.png; a path without one is
    // kept whole.
    out.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return true;
}

// Adds up the chunk sizes and drops the data, so storing the output takes no part in the timing.
int countBytes(void* context, const std::uint8_t*, std::size_t size) {
    *static_cast<std::size_t*>(context) += size;
    return 1;
}

// A level or filter set of 0 stands for the encoder's default. The picture's pixels are borrowed,
// not copied, so it must outlive the run.
void encode(benchmark::State& state, const Picture* picture, int level, std::uint32_t filters) {
    Win16PngPicture p{};
    p.width = picture->width;
    p.height = picture->height;
    p.format = WIN16_PNG_RGB;
    p.pixels = picture->rgb.data();
    p.size = picture->rgb.size();
    p.level = level;
    p.filters = filters;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset each time, so the counter reports the size of one PNG rather than the sum over the
        // iterations.
        bytes = 0;
        if (!Win16EncodePng(&p, countBytes, &bytes)) {
            state.SkipWithError("the encoder refused the picture");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // The rate counts raw RGB input, three bytes a pixel, not compressed output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture->rgb.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    static std::vector<Picture> pictures;
    pictures.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Whatever lacks two leading dashes is a picture. The program name at index 0 goes to
        // args, where Benchmark expects it.
        if (i > 0 && a.rfind("--", 0) != 0) {
            Picture p;
            if (!readPicture(a, p)) {
                std::fprintf(stderr, "png_bench: cannot read %s as a PNG file\n", a.c_str());
                return 1;
            }
            pictures.push_back(std::move(p));
            continue;
        }
        args.push_back(argv[i]);
    }
    if (pictures.empty()) {
        std::fprintf(stderr, "usage: png_bench PICTURE.png... [benchmark options]\n");
        return 2;
    }
    const struct {
        const char* name;
        std::uint32_t set;
    } filterChoices[] = {{"none", WIN16_PNG_FILTER_NONE},   {"sub", WIN16_PNG_FILTER_SUB},
                         {"up", WIN16_PNG_FILTER_UP},       {"average", WIN16_PNG_FILTER_AVERAGE},
                         {"paeth", WIN16_PNG_FILTER_PAETH}, {"all", WIN16_PNG_FILTER_ALL}};
    // Registration stores the address of each picture, so the vector must not change from here on.
    // Each picture gets 12 level and 6 filter benchmarks.
    for (const Picture& p : pictures) {
        for (int level = 1; level <= 12; ++level)
            benchmark::RegisterBenchmark(("png/" + p.name + "/level:" + std::to_string(level)).c_str(), encode, &p,
                                         level, 0u)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        for (const auto& f : filterChoices)
            benchmark::RegisterBenchmark(("png/" + p.name + "/filters:" + f.name).c_str(), encode, &p, 0, f.set)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    int n = static_cast<int>(args.size());
    // Receives only the arguments that were not pictures, and must precede the run for options
    // such as a filter to apply.
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
