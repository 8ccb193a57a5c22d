// The window path on every display mode, and SetDIBitsToDevice's row
// conversions one by one.
//
//   - decode: for each GIF file given (default: every *.gif of the shared
//     benchmark folder) and each colour mode of the viewer (24, 16, 8 and
//     the 16-colour modes 5, 4, 3), the first image is decoded by
//     XDECOMPRESS into the memory image and onto a window of the matching
//     stand-in display, set up as the viewer sets it up;
//   - lines: 64 lines of 1600 pixels at a time drawn by SetDIBitsToDevice
//     from 4-, 8- and 24-bit DIBs onto 4-, 8-, 16- and 24-bit displays, for
//     a line of long runs and for a line of noise.
// It prints megapixels per second, and how many heap allocations happened
// inside XDECOMPRESS.
#include "allocation_count.h"
#include "gif_layout.h"

#include <benchmark/benchmark.h>
#include "session/colour_setup.h"
#include <rastel/rastel.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

// Room kept in the memory image block ahead of the pixel rows; Screen adds it to the size of the
// rows.
constexpr std::uint32_t DibHeadBytes = 1064;
// The order here is both the order of registration and the order of the columns in main's first
// table.
constexpr int Depths[] = {24, 16, 8, 5, 4, 3};

// Totals over every call of timeDecode, including the trial runs Google Benchmark makes to settle
// its iteration count, so they exceed what the reported runs alone would give.
unsigned long allocations = 0, decodeCalls = 0;

// Flushes stdout first so that results already printed come out before the message. Exit status 2
// keeps a setup error apart from status 1, which main returns when a decode allocated.
[[noreturn]] void die(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "display_bench: %s\n", message.c_str());
    std::exit(2);
}

// A display of one mode with a window over it, the one-row bitmap of the
// 256-colour output and the memory image.
class Screen {
public:
    // Each handle is created only if the one before it exists, so a failure leaves all later
    // handles 0 and the destructor skips them. Width and height are narrowed to 16-bit signed
    // values, hence the caller must keep them at 32767 or below.
    Screen(int bits, std::uint16_t width, std::uint16_t height) {
        display_ = Win16CreateDisplay(static_cast<std::int16_t>(bits), static_cast<std::int16_t>(width),
                                      static_cast<std::int16_t>(height));
        if (display_)
            window_ = Win16CreateWindow(display_, 0, 0, static_cast<std::int16_t>(width),
                                        static_cast<std::int16_t>(height));
        if (window_) dc_ = GetDC(window_);
        if (dc_) lineDC_ = CreateCompatibleDC(dc_);
        if (lineDC_) lineBitmap_ = CreateCompatibleBitmap(dc_, static_cast<std::int16_t>(width), 1);
        if (lineBitmap_) oldBitmap_ = SelectObject(lineDC_, lineBitmap_);
        // Rows are padded to a multiple of four bytes, one byte a pixel: a width of 5 gives a
        // stride of 8, and with 2 rows the block takes 1064 + 16 = 1080 bytes.
        stride_ = (width + 3u) & ~3u;
        const std::uint32_t bytes = DibHeadBytes + stride_ * height;
        // GHND asks for movable, zero-filled memory, so the block has no usable address until
        // GlobalLock returns one.
        memory_ = GlobalAlloc(GHND, bytes);
        if (memory_) dib_ = GlobalLock(memory_);
        rows_ = height;
    }
    // Releases in reverse order of creation. The old bitmap goes back into the line DC first,
    // because GDI does not delete a bitmap that is still selected, and the memory is unlocked
    // before it is freed.
    ~Screen() {
        if (oldBitmap_) SelectObject(lineDC_, oldBitmap_);
        if (lineBitmap_) DeleteObject(lineBitmap_);
        if (lineDC_) DeleteDC(lineDC_);
        if (dc_) ReleaseDC(window_, dc_);
        if (window_) Win16DestroyWindow(window_);
        if (display_) Win16DestroyDisplay(display_);
        if (dib_) GlobalUnlock(memory_);
        if (memory_) GlobalFree(memory_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Testing the last link of each chain is enough: oldBitmap_ is set only when display, window
    // and both DCs exist, and dib_ only when the memory was allocated and locked.
    bool ready() const { return dib_ != 0 && oldBitmap_ != 0; }
    std::uint16_t display() const { return display_; }
    HDC dc() const { return dc_; }
    HDC lineDC() const { return lineDC_; }
    HBITMAP lineBitmap() const { return lineBitmap_; }
    FarPtr dib() const { return dib_; }
    std::uint32_t stride() const { return stride_; }
    std::uint16_t rows() const { return rows_; }

private:
    std::uint16_t display_ = 0;
    HWND window_ = 0;
    HDC dc_ = 0, lineDC_ = 0;
    HBITMAP lineBitmap_ = 0;
    HGDIOBJ oldBitmap_ = 0;
    HGLOBAL memory_ = 0;
    FarPtr dib_ = 0;
    std::uint32_t stride_ = 0;
    std::uint16_t rows_ = 0;
};

// Owns its descriptor and closes it on destruction. It is passed around by pointer, since a copy
// would close the same descriptor twice.
struct BenchFile {
    std::string name;
    GifLayout layout;
    int fd = -1;
    ~BenchFile() {
        if (fd >= 0) close(fd);
    }
};

// Reads the whole file once to find the layout, then opens it again as a plain descriptor for the
// decoder to use. Any failure ends the program, so the result is never null.
std::unique_ptr<BenchFile> loadFile(const std::string& path) {
    auto f = std::make_unique<BenchFile>();
    f->name = std::filesystem::path(path).filename().string();
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!in.good() && !in.eof()) die(path + ": cannot read");
    if (!readGifLayout(bytes, f->layout, error)) die(path + ": " + error);
    // Heights are later cast to a signed 16-bit value, so 32767 is the largest that stays
    // positive. Zero sizes are refused because no image memory or rate could be made from them.
    if (f->layout.width == 0 || f->layout.width > 6148 || f->layout.height == 0 || f->layout.height > 32767)
        die(path + ": the first image's size cannot be decoded");
    f->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // XDISKPARMS takes the descriptor as 16 bits, so a larger one would be cut to a different
    // number.
    if (f->fd < 0 || f->fd > 0xFFFF) die(path + ": cannot open");
    return f;
}

std::vector<std::string> defaultFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    // With an error code passed in, a missing folder gives an empty loop instead of an exception,
    // and the check below reports it. The extension test is case-sensitive, so "A.GIF" is passed
    // over.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(OSTREL_SHARED_DIR) / "bench", ec))
        if (e.is_regular_file() && e.path().extension() == ".gif") files.push_back(e.path().string());
    if (ec || files.empty()) die("no files given and none in the shared benchmark folder");
    // Directory order is unspecified; sorting keeps the order of benchmarks and table rows the
    // same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

// `pixels` is the count for one iteration: the counter flag makes the library multiply by the
// iterations and divide by the time. A batch of 64 lines of 1600 pixels passes 102400, which is
// 0.1024 megapixels.
void setRate(benchmark::State& state, std::uint64_t pixels) {
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// --- decode onto each display mode ----------------------------------------

void timeDecode(benchmark::State& state, const BenchFile* f, int depth) {
    const GifLayout& g = f->layout;
    Screen screen(ostrel::displayBits(depth), g.width, g.height);
    if (!screen.ready()) {
        state.SkipWithError("no stand-in display");
        return;
    }
    // Uses the screen's DC and display, so it must stay declared after `screen`: it is then
    // destroyed first, while both still exist.
    ostrel::ColourSetup colours(depth, screen.dc(), screen.display());
    colours.load(ostrel::ColourTable(g.colours.begin(), g.colours.end()), g.width);
    // The one-row bitmap and its DC are handed over only at depth 8; the other depths pass 0 for
    // both.
    XSETWINPARMS(1, depth == 8 ? screen.lineBitmap() : 0, screen.dc(), depth == 8 ? screen.lineDC() : 0,
                 static_cast<std::int16_t>(g.height), 0, 0, 0, g.width);
    SETSCREENPARMS(static_cast<std::int16_t>(screen.stride()), static_cast<std::int16_t>(screen.rows()));
    SETMEMBUFF(3);
    PASSMEMDIBPTR(screen.dib());
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    SETTRANSCOLORIDX(0, 0);
    Win16ResetKeyboard();
    // Holds the first non-zero result, against which the later iterations are compared.
    std::int32_t first = 0;
    for (auto _ : state) {
        // Every iteration must start at the first sub-block's length byte, wherever the previous
        // decode left the file position.
        if (lseek(f->fd, static_cast<off_t>(g.dataOffset), SEEK_SET) < 0) {
            state.SkipWithError("cannot position the file");
            break;
        }
        XDISKPARMS(static_cast<std::uint16_t>(f->fd), 0);
        // The count is taken right around the call so that allocations made by the setup or by the
        // benchmark library are left out.
        const unsigned long before = benchAllocationCount();
        const std::int32_t used = XDECOMPRESS(0, g.minCodeSize, 0, 0, static_cast<std::int16_t>(g.width),
                                              static_cast<std::int16_t>(g.height), g.interlaced ? 1 : 0);
        allocations += benchAllocationCount() - before;
        ++decodeCalls;
        if (first == 0) first = used;
        if (used < 0 || used != first) {
            state.SkipWithError("XDECOMPRESS failed or changed its result");
            break;
        }
        benchmark::DoNotOptimize(used);
    }
    setRate(state, std::uint64_t{g.width} * g.height);
}

// --- SetDIBitsToDevice rows -----------------------------------------------

constexpr std::int16_t LineWidth = 1600, Lines = 64;

// A line of `width` pixels as 4-, 8- or 24-bit DIB rows (Lines rows, each
// the same), with a colour table of 256 colours.
struct DibLines {
    BITMAPINFO info{};
    std::vector<std::uint8_t> bits;
};

// Builds one row of palette indices and writes it to all rows in the requested format, so the
// three bit depths are fed from the same pattern. The fixed seed makes the noise equal in every
// run.
DibLines makeLines(int bitCount, bool runs) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> index(LineWidth);
    // Runs are 12 pixels long: x = 0 to 11 gives 0, 12 to 23 gives 37, and x = 84 gives 7 * 37 =
    // 259, which wraps to 3.
    for (std::int16_t x = 0; x < LineWidth; ++x)
        index[x] = runs ? static_cast<std::uint8_t>((x / 12) * 37) : static_cast<std::uint8_t>(random());
    // A 4-bit pixel has only 16 values. Neighbouring runs still differ after the mask, as 37 & 15
    // is 5.
    if (bitCount == 4)
        for (auto& p : index) p &= 15;
    DibLines d;
    BITMAPINFOHEADER& h = d.info.bmiHeader;
    h.biSize = 40;
    h.biWidth = LineWidth;
    h.biHeight = Lines;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biCompression = BI_RGB;
    // Gives 16 entries for 4 bits and 256 for 8 bits; 24-bit pixels carry their own colour and
    // need no table.
    h.biClrUsed = bitCount == 24 ? 0 : (1u << bitCount);
    // The casts wrap modulo 256: index 60 gives blue 300 - 256 = 44, green 195 and red 220.
    const auto colour = [](int i) {
        return RGBQUAD{static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 3 + 40), 0};
    };
    if (bitCount == 4)  // the VGA colours, as the 16-colour line header has them
        for (int i = 0; i < 16; ++i) {
            const Rgb& c = ostrel::vgaColours()[i];
            d.info.bmiColors[i] = RGBQUAD{c.blue, c.green, c.red, 0};
        }
    else
        for (int i = 0; i < 256; ++i) d.info.bmiColors[i] = colour(i);
    // DIB rows end on a 4-byte boundary, so the bits are rounded up to whole 32-bit units: 1600
    // pixels take 800 bytes at 4 bits, 1600 at 8 bits and 4800 at 24 bits.
    const std::size_t stride = ((std::size_t{LineWidth} * bitCount + 31) / 32) * 4;
    // The zero fill matters for 4-bit rows, whose pixels are ORed in. The even pixel takes the
    // high half of the byte, so pixels 5 and 10 give 0x5A.
    d.bits.assign(stride * Lines, 0);
    for (std::int16_t r = 0; r < Lines; ++r) {
        std::uint8_t* row = d.bits.data() + stride * r;
        for (std::int16_t x = 0; x < LineWidth; ++x) {
            const std::uint8_t p = index[x];
            if (bitCount == 4)
                row[x / 2] |= static_cast<std::uint8_t>((x & 1) ? p : p << 4);
            else if (bitCount == 8)
                row[x] = p;
            else {
                // Uses the same formula as the 8-bit colour table, so an 8-bit and a 24-bit line
                // show identical colours.
                const RGBQUAD q = colour(p);
                row[3 * x] = q.rgbBlue;
                row[3 * x + 1] = q.rgbGreen;
                row[3 * x + 2] = q.rgbRed;
            }
        }
    }
    return d;
}

void timeLines(benchmark::State& state, int dibBits, int displayBits, bool runs) {
    Screen screen(displayBits, LineWidth, Lines);
    const DibLines d = makeLines(dibBits, runs);
    const std::size_t stride = d.bits.size() / Lines;
    BITMAPINFO one = d.info;
    // Each call passes the address of a single row, so the header must describe an image one row
    // high; the colour table is kept.
    one.bmiHeader.biHeight = 1;
    for (auto _ : state) {
        // One call per line, as the line output draws.
        for (std::int16_t r = 0; r < Lines; ++r)
            SetDIBitsToDevice(screen.dc(), 0, r, LineWidth, 1, 0, 0, 0, 1, d.bits.data() + stride * r, &one,
                              DIB_RGB_COLORS);
        benchmark::ClobberMemory();
    }
    setRate(state, std::uint64_t{LineWidth} * Lines);
}

// Median seconds per iteration by benchmark name.
class CapturingReporter : public benchmark::ConsoleReporter {
public:
    CapturingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    // Prints as usual, then stores the seconds per iteration of each successful run. Aggregates
    // such as mean or median are left out, so with repetitions each one adds a single value. The
    // key is the function name alone, without suffixes like "/real_time", so it equals the
    // registered name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                               static_cast<double>(run.iterations));
    }
    // Returns 0 when nothing was recorded, for example when a filter left the benchmark out; main
    // then prints "-". With an even number of runs the upper middle value is taken: of four, the
    // third smallest.
    double seconds(const std::string& name) const {
        auto it = seconds_.find(name);
        if (it == seconds_.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

// This name and lineName's serve both for registering and for looking up the time afterwards, so
// both uses must go through these functions.
std::string decodeName(const BenchFile& f, int depth) { return "decode/depth" + std::to_string(depth) + "/" + f.name; }
std::string lineName(int dib, int display, bool runs) {
    return "lines/dib" + std::to_string(dib) + "/display" + std::to_string(display) + (runs ? "/runs" : "/noise");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    // Removes the options the library knows from argv, so whatever still starts with '-' below is
    // unknown and the rest are file paths.
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') die(std::string("unknown option ") + argv[i]);
        paths.push_back(argv[i]);
    }
    if (paths.empty()) paths = defaultFiles();
    // Must outlive the benchmark runs, since the registered lambdas keep raw pointers to the
    // files. Holding them by unique_ptr keeps those addresses fixed while the vector grows.
    std::vector<std::unique_ptr<BenchFile>> files;
    for (const auto& p : paths) files.push_back(loadFile(p));

    for (const auto& f : files)
        for (int depth : Depths) {
            const BenchFile* p = f.get();
            benchmark::RegisterBenchmark(decodeName(*p, depth).c_str(),
                                         [p, depth](benchmark::State& s) { timeDecode(s, p, depth); })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    // Registers 3 DIB formats on 4 displays with 2 patterns, 24 benchmarks in all; the second
    // table walks the same lists.
    for (int dib : {4, 8, 24})
        for (int display : {4, 8, 16, 24})
            for (bool runs : {true, false})
                benchmark::RegisterBenchmark(lineName(dib, display, runs).c_str(),
                                             [dib, display, runs](benchmark::State& s) {
                                                 timeLines(s, dib, display, runs);
                                             })
                    ->UseRealTime()
                    ->Unit(benchmark::kMicrosecond);

    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nwindow path by display colour mode, megapixels per second (median of runs)\n%-34s", "file");
    for (int depth : Depths) std::printf(" %9s%-2d", "depth ", depth);
    std::printf("\n");
    for (const auto& f : files) {
        std::printf("%-34s", f->name.c_str());
        // Megapixels of one decode, which divided by the median seconds per iteration gives the
        // printed rate.
        const double mp = static_cast<double>(f->layout.width) * f->layout.height / 1e6;
        for (int depth : Depths) {
            const double s = reporter.seconds(decodeName(*f, depth));
            if (s > 0)
                std::printf(" %11.1f", mp / s);
            else
                std::printf(" %11s", "-");
        }
        std::printf("\n");
    }
    std::printf("\nSetDIBitsToDevice, one call a line of %d pixels, megapixels per second\n%-18s", LineWidth, "dib");
    for (int display : {4, 8, 16, 24}) std::printf("  display %-2d runs/noise  ", display);
    std::printf("\n");
    for (int dib : {4, 8, 24}) {
        std::printf("%-18s", (std::to_string(dib) + "-bit").c_str());
        for (int display : {4, 8, 16, 24}) {
            for (bool runs : {true, false}) {
                const double s = reporter.seconds(lineName(dib, display, runs));
                const double mp = double{LineWidth} * Lines / 1e6;
                if (s > 0)
                    std::printf(" %10.1f", mp / s);
                else
                    std::printf(" %10s", "-");
            }
            std::printf("  ");
        }
        std::printf("\n");
    }
    if (benchAllocationCounting())
        std::printf("allocations during decode: %lu (over %lu calls of XDECOMPRESS)\n", allocations, decodeCalls);
    // Any allocation counted inside XDECOMPRESS makes the program exit with 1, so a script can
    // detect it without reading the output.
    return allocations == 0 ? 0 : 1;
}
