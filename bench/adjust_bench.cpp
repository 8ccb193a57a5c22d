// Row operations over a 4000 x 3000 picture: through the library's exports
// row by row, as the viewer calls them, beside a plain loop that does the
// same transform on the same bitmap in place.
//
// The 24-bit picture (and a 16-bit one for the repacking) is held as three
// bitmaps of 1000 rows, since a block of global memory holds at most 16 MB.
// The mosaic takes two rows at a time into the library's 19204-byte row
// buffer, so its picture is 3200 x 3000, the widest that fits.
// Before anything is timed both sides must give identical bytes. Every
// timed pass starts from the same pixels. Afterwards the program prints the
// times and their ratios, and with --times_out=FILE writes them as lines of
// "operation exports-ms plain-ms" for the comparison with Pillow.
#include <benchmark/benchmark.h>
#include <rastel/rastel.h>
#include <win16/memory.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Height must be a multiple of BandRows, because the division that gives Bands drops a remainder.
// A band of the widest picture takes 12000 x 1000 = 12,000,000 bytes plus Head.
constexpr int Width = 4000, MosaicWidth = 3200, Height = 3000, BandRows = 1000, Bands = Height / BandRows;
// Bytes reserved before the first row of every band. Nothing here writes to them, and every copy
// or row address has to step over them.
constexpr std::uint32_t Head = 40;

// One block of global memory seen three ways: the handle frees it, the far pointer goes to the
// library, and the host pointer serves the plain loops and the copying. All three refer to the
// same bytes.
struct Band {
    HGLOBAL handle = 0;
    FarPtr far = 0;
    std::uint8_t* host = nullptr;
};

// One picture of 24 or 16 bits a pixel, in bands, and its first pixels.
class Picture {
public:
    // The stride is rounded up to a multiple of four: 3200 pixels of 24 bits give 9603 & ~3 =
    // 9600. Adding 2 is enough at 16 bits, since 2 * width is already even.
    Picture(int width, int bits)
        : width_(width), stride_(bits == 24 ? (3u * width + 3) & ~3u : (2u * width + 2) & ~3u) {
        const std::uint32_t bytes = Head + stride_ * BandRows;
        for (Band& b : bands_) {
            b.handle = GlobalAlloc(GHND, bytes);
            b.far = GlobalLock(b.handle);
            b.host = Win16ResolveHuge(b.far, bytes);
        }
        pristine_.resize(std::size_t{stride_} * Height);
        // A fixed seed gives every picture the same bytes on every run, so a reported difference
        // can be reproduced. Bits 16 to 23 are taken because the low bits of such a generator
        // repeat after short periods.
        std::uint32_t seed = 12345;
        for (std::uint8_t& v : pristine_) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<std::uint8_t>(seed >> 16);
        }
        restore();
    }
    ~Picture() {
        for (Band& b : bands_) GlobalFree(b.handle);
    }
    // Band k receives rows 1000 * k onwards of the pristine pixels. The operations work in place,
    // so without this a second pass would start from already changed pixels.
    void restore() {
        for (int k = 0; k < Bands; ++k)
            std::memcpy(bands_[k].host + Head, pristine_.data() + std::size_t{stride_} * BandRows * k,
                        std::size_t{stride_} * BandRows);
    }
    // Joins the bands without their heads into one copy, which stays valid after restore()
    // overwrites the bands.
    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> all;
        for (const Band& b : bands_)
            all.insert(all.end(), b.host + Head, b.host + Head + std::size_t{stride_} * BandRows);
        return all;
    }
    std::uint32_t stride() const { return stride_; }
    int width() const { return width_; }
    const Band& band(int k) const { return bands_[k]; }

private:
    int width_;
    std::uint32_t stride_;
    Band bands_[Bands];
    std::vector<std::uint8_t> pristine_;
};

// --- the plain loops: the transforms written out on the bitmap's bytes ---

void plainBrightness(std::uint8_t* p, unsigned percent, int mask) {
    // Bit c of the mask enables byte c of each pixel, so mask 5 leaves the middle byte alone. The
    // product is cut off by the division and then limited: at 150 percent 200 gives 300 and is
    // stored as 255, at 80 percent 81 gives 64.
    for (int x = 0; x < Width; ++x, p += 3)
        for (int c = 0; c < 3; ++c)
            if ((mask >> c) & 1) p[c] = static_cast<std::uint8_t>(std::min(p[c] * percent / 100, 255u));
}

void plainContrast(std::uint8_t* p, unsigned percent, int mask) {
    for (int x = 0; x < Width; ++x, p += 3)
        for (int c = 0; c < 3; ++c) {
            const int v = p[c];
            // From 100 upwards the excess over 100 pushes values away from the middle. At 150, 200
            // becomes 200 + 72 * 50 / 100 = 236 and 100 becomes 100 - 27 * 50 / 100 = 87. The
            // limits are needed because values near the ends would leave the byte range.
            if (percent >= 100) {
                if (!((mask >> c) & 1)) continue;
                const int a = static_cast<int>(percent) - 100;
                p[c] = static_cast<std::uint8_t>(v >= 128 ? std::min(v + (v - 128) * a / 100, 255)
                                                          : std::max(v - (127 - v) * a / 100, 0));
            } else {
                // Below 100, percent is the share of the distance to the middle that is taken
                // away: at 50, 200 becomes 164 and 100 becomes 113. Less than the whole distance
                // is moved, so no limit is needed.
                const int q = static_cast<int>(percent);
                p[c] = static_cast<std::uint8_t>(v >= 128 ? v - (v - 128) * q / 100 : v + (127 - v) * q / 100);
            }
        }
}

void plainGrey(std::uint8_t* p) {
    for (int x = 0; x < Width; ++x, p += 3) {
        // Each term is cut off on its own, so white gives 25 + 153 + 76 = 254. Merging the three
        // divisions into one would give 255, and the comparison with the exports depends on exact
        // bytes.
        const auto g = static_cast<std::uint8_t>(p[0] / 10 + 6 * p[1] / 10 + 3 * p[2] / 10);
        p[0] = p[1] = p[2] = g;
    }
}

void plainMosaic(std::uint8_t* top, std::uint32_t stride) {
    std::uint8_t* bottom = top + stride;
    // Every 2 x 2 block is averaged per channel and written back to all four pixels. Blocks don't
    // overlap, so working in place is harmless. The sum is an int and the shift rounds down: 10,
    // 11, 11, 11 gives 43 >> 2 = 10.
    for (int x = 0; x + 1 < MosaicWidth; x += 2)
        for (int c = 0; c < 3; ++c) {
            const int i = 3 * x + c;
            const auto avg = static_cast<std::uint8_t>((top[i] + top[i + 3] + bottom[i] + bottom[i + 3]) >> 2);
            top[i] = top[i + 3] = bottom[i] = bottom[i + 3] = avg;
        }
}

// Repack is a template argument rather than a run-time pointer, so the compiler can inline it into
// the loop. Words are read and written low byte first, over the whole stride, which is even.
template <std::uint16_t (*Repack)(std::uint16_t)>
void plainRepack(std::uint8_t* p, std::uint32_t stride) {
    for (std::uint32_t i = 0; i < stride; i += 2) {
        const std::uint16_t w = Repack(static_cast<std::uint16_t>(p[i] | p[i + 1] << 8));
        p[i] = static_cast<std::uint8_t>(w);
        p[i + 1] = static_cast<std::uint8_t>(w >> 8);
    }
}
// Moves the upper eleven bits down by one and drops the lowest of the six middle bits, leaving
// three fields of five: 0xFFFF becomes 0x7FFF and 0x0020 becomes 0.
std::uint16_t word565(std::uint16_t w) { return static_cast<std::uint16_t>(((w >> 1) & 0x7FE0) | (w & 0x001F)); }
// Here the top field has six bits and loses its lowest, bit 10; the lower ten bits stay where they
// are.
std::uint16_t word655(std::uint16_t w) { return static_cast<std::uint16_t>(((w >> 1) & 0x7C00) | (w & 0x03FF)); }
// The two upper fields of six bits each lose their lowest bit, while the four low bits move up to
// fill five. The lowest result bit is therefore 0: 0xFFFF becomes 0x7FFE.
std::uint16_t word664(std::uint16_t w) {
    return static_cast<std::uint16_t>(((w >> 1) & 0x7C00) | (w & 0x03E0) | ((w & 0x000F) << 1));
}

// --- the operations, each both ways ---------------------------------------

struct Operation {
    // Also the key under which main finds the measured times, so it must be unique.
    std::string name;
    int width, bits;
    int rowStep;  // 2 for the mosaic's row pairs
    // The row counts from the start of the band last given to PASSMEMDIBPTR, not from the top of
    // the picture.
    std::function<void(std::int16_t row)> viaExports;
    std::function<void(std::uint8_t* row, std::uint32_t stride)> plain;
};

const std::vector<Operation>& operations() {
    // Built once and never changed, because the registered benchmarks keep references to its
    // elements until they run.
    static const std::vector<Operation> ops = {
        {"brightness 150", Width, 24, 1, [](std::int16_t r) { ZTBRIGHTNESS(Width, r, 150, 7); },
         [](std::uint8_t* p, std::uint32_t) { plainBrightness(p, 150, 7); }},
        {"brightness 80 mask 5", Width, 24, 1, [](std::int16_t r) { ZTBRIGHTNESS(Width, r, 80, 5); },
         [](std::uint8_t* p, std::uint32_t) { plainBrightness(p, 80, 5); }},
        {"contrast 150", Width, 24, 1, [](std::int16_t r) { ZTCONTRAST(Width, r, 150, 7); },
         [](std::uint8_t* p, std::uint32_t) { plainContrast(p, 150, 7); }},
        {"contrast 50", Width, 24, 1, [](std::int16_t r) { ZTCONTRAST(Width, r, 50, 7); },
         [](std::uint8_t* p, std::uint32_t) { plainContrast(p, 50, 7); }},
        {"grey", Width, 24, 1, [](std::int16_t r) { TRUEGRAY(Width, r); },
         [](std::uint8_t* p, std::uint32_t) { plainGrey(p); }},
        {"mosaic", MosaicWidth, 24, 2, [](std::int16_t r) { ZTCONCENTRATE(MosaicWidth, r, 0, 0); }, plainMosaic},
        {"repack 565", Width, 16, 1, [](std::int16_t r) { TGA565(Width, r); }, plainRepack<word565>},
        {"repack 655", Width, 16, 1, [](std::int16_t r) { TGA655(Width, r); }, plainRepack<word655>},
        {"repack 664", Width, 16, 1, [](std::int16_t r) { TGA664(Width, r); }, plainRepack<word664>},
    };
    return ops;
}

// The library's row buffer address is set once per pass and the bitmap address once per band. Rows
// then restart at 0 in each band, so they stay below 1000 and fit the 16-bit parameter. With a
// step of 2 the last call gets row 998.
void runViaExports(const Operation& op, const Picture& picture) {
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    for (int k = 0; k < Bands; ++k) {
        PASSMEMDIBPTR(picture.band(k).far);
        for (int r = 0; r + op.rowStep <= BandRows; r += op.rowStep) op.viaExports(static_cast<std::int16_t>(r));
    }
}

// Visits the bands and rows in the same order as runViaExports, but reaches each row through the
// host pointer.
void runPlain(const Operation& op, const Picture& picture) {
    for (int k = 0; k < Bands; ++k)
        for (int r = 0; r + op.rowStep <= BandRows; r += op.rowStep)
            op.plain(picture.band(k).host + Head + std::size_t{picture.stride()} * r, picture.stride());
}

Picture& pictureOf(const Operation& op) {
    // Created on the first call and shared by all operations of the same shape, so a caller has to
    // restore the picture before using it. The mosaic's picture is recognised by its width alone.
    static Picture p24(Width, 24), p16(Width, 16), mosaic(MosaicWidth, 24);
    return op.width == MosaicWidth ? mosaic : op.bits == 24 ? p24 : p16;
}

void timeOne(benchmark::State& state, const Operation& op, bool viaExports) {
    Picture& picture = pictureOf(op);
    for (auto _ : state) {
        state.PauseTiming();
        picture.restore();
        state.ResumeTiming();
        if (viaExports)
            runViaExports(op, picture);
        else
            runPlain(op, picture);
        // Makes the compiler treat the pixels as read, so the stores of the plain loop cannot be
        // optimised away.
        benchmark::ClobberMemory();
    }
    // The value is the pixel count of one pass, 12,000,000 at full width; the library multiplies
    // it by the iterations and divides by the time.
    state.counters["Mpixel/s"] = benchmark::Counter(double(op.width) * Height,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Both ways must give the same bytes before anything is timed.
bool sameResults() {
    // A mismatch doesn't end the loop, so one run names every operation that differs.
    bool same = true;
    for (const Operation& op : operations()) {
        Picture& picture = pictureOf(op);
        picture.restore();
        runViaExports(op, picture);
        const std::vector<std::uint8_t> exports = picture.pixels();
        picture.restore();
        runPlain(op, picture);
        if (picture.pixels() != exports) {
            std::fprintf(stderr, "%s: the exports and the plain loop differ\n", op.name.c_str());
            same = false;
        }
    }
    return same;
}

// Keeps the mean real time of every run, by name.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the mean, which comes after the single runs.
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            // Other aggregates, such as the standard deviation, would otherwise overwrite the mean
            // under the same name.
            if (aggregate && run.aggregate_name != "mean") continue;
            // The function name lacks the suffix that UseRealTime adds to the full name, so it
            // equals the string main registered and looks up.
            const std::string& name = run.run_name.function_name;
            // The first single run is kept as a fallback; a mean replaces it whenever one arrives.
            if (aggregate || !times.count(name)) times[name] = run.GetAdjustedRealTime();  // ms
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    std::string timesOut;
    std::vector<char*> rest;
    // Starts at 0 because Initialize expects the program name first. The program's own option is
    // held back from the library's parser.
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--times_out=", 0) == 0)
            timesOut = arg.substr(12);
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (!sameResults()) return 1;
    for (const Operation& op : operations()) {
        benchmark::RegisterBenchmark(("exports/" + op.name).c_str(),
                                     [&op](benchmark::State& s) { timeOne(s, op, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("plain/" + op.name).c_str(),
                                     [&op](benchmark::State& s) { timeOne(s, op, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\n%-22s %12s %12s %16s\n", "x 3000 rows", "exports ms", "plain ms", "exports / plain");
    // Without the option the lines go to the null device, so the loop below can write
    // unconditionally.
    std::ofstream times(timesOut.empty() ? "/dev/null" : timesOut);
    for (const Operation& op : operations()) {
        const auto e = collector.times.find("exports/" + op.name), p = collector.times.find("plain/" + op.name);
        // A benchmark filter may have left out one side or both, and then there is no ratio to
        // print.
        if (e == collector.times.end() || p == collector.times.end()) continue;
        const std::string label = op.name + (op.width == Width ? "" : " (" + std::to_string(op.width) + " wide)");
        std::printf("%-22s %12.2f %12.2f %16.2f\n", label.c_str(), e->second, p->second, e->second / p->second);
        times << op.name << '\t' << e->second << '\t' << p->second << '\n';
    }
    return 0;
}
