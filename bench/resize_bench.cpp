// Resize speed: ZTXRESIZE of a 24-bit 4000 x 3000 bitmap in global memory to
// 1.5 and 0.5 times its size, and XRESIZE of the same picture from a memory
// device context onto a 24-bit window (and of a 16-colour one onto a
// 16-colour window), side by side with a plain
// nearest-neighbour loop over the same pixels in host memory (the limit
// aimed at). Before timing, the library's results must equal the loop's.
//
// A block of global memory holds at most 16 MiB, as on the 16-bit system,
// so the bitmaps lie in bands of rows, each its own block; every row is
// still reached through its huge pointer.
//
// --raw_out=FILE writes the source pixels as raw RGB (for Pillow, see
// bench/resize_pillow.py, which prints the ratios).
#include <benchmark/benchmark.h>

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;
constexpr std::uint32_t kHead = 40;
constexpr std::uint32_t kMaxBlock = 16u << 20;

std::uint32_t strideOf(std::uint32_t width) { return (3 * width + 3) & ~3u; }

// The picture: rows top first, blue, green, red.
const std::vector<std::uint8_t>& sourcePixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(std::size_t{strideOf(kWidth)} * kHeight);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                std::uint8_t* q = p.data() + std::size_t{strideOf(kWidth)} * y + 3 * x;
                q[0] = std::uint8_t(x * 3 + y);
                q[1] = std::uint8_t(x ^ (y * 7));
                q[2] = std::uint8_t((x >> 3) + (y >> 2));
            }
        return p;
    }();
    return pixels;
}

// A bitmap of 24-bit rows in bands of global memory blocks.
class BandedBitmap {
public:
    BandedBitmap(std::uint32_t width, std::uint32_t height) : stride_(strideOf(width)) {
        rowsPerBand_ = (kMaxBlock - kHead) / stride_;
        for (std::uint32_t y = 0; y < height; y += rowsPerBand_) {
            const std::uint32_t rows = std::min(rowsPerBand_, height - y);
            HGLOBAL h = GlobalAlloc(GHND, kHead + stride_ * rows);
            bands_.push_back({h, GlobalLock(h), rows});
        }
    }
    ~BandedBitmap() {
        for (const Band& b : bands_) GlobalFree(b.handle);
    }
    BandedBitmap(const BandedBitmap&) = delete;
    BandedBitmap& operator=(const BandedBitmap&) = delete;
    FarPtr bandOf(std::uint32_t row) const { return bands_[row / rowsPerBand_].far; }
    std::uint32_t rowInBand(std::uint32_t row) const { return row % rowsPerBand_; }
    std::uint8_t* host(std::uint32_t row) const {
        const Band& b = bands_[row / rowsPerBand_];
        return Win16ResolveHuge(b.far, kHead + stride_ * b.rows) + kHead + std::size_t{stride_} * rowInBand(row);
    }

private:
    struct Band {
        HGLOBAL handle;
        FarPtr far;
        std::uint32_t rows;
    };
    std::uint32_t stride_, rowsPerBand_;
    std::vector<Band> bands_;
};

const BandedBitmap& sourceBitmap() {
    static const BandedBitmap* bitmap = [] {
        auto* b = new BandedBitmap(kWidth, kHeight);  // lives as long as the program
        for (std::uint32_t y = 0; y < kHeight; ++y)
            std::memcpy(b->host(y), sourcePixels().data() + std::size_t{strideOf(kWidth)} * y, 3 * kWidth);
        return b;
    }();
    return *bitmap;
}

std::uint32_t scaled(std::uint32_t size, std::int64_t percent) { return std::uint32_t(size * percent / 100); }

// The plain loop: a column table, then three bytes a pixel.
void plainResize(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint32_t>& columns) {
    columns.resize(width);
    for (std::uint32_t x = 0; x < width; ++x) columns[x] = 3 * std::uint32_t(std::uint64_t{x} * kWidth / width);
    const std::uint32_t from = strideOf(kWidth), to = strideOf(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* s = src + std::size_t{from} * (std::uint64_t{y} * kHeight / height);
        std::uint8_t* d = dst + std::size_t{to} * y;
        for (std::uint32_t x = 0; x < width; ++x, d += 3) {
            const std::uint8_t* p = s + columns[x];
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
}

void ztxResize(const BandedBitmap& source, const BandedBitmap& dest, std::uint32_t width, std::uint32_t height) {
    GETCOLORDEPTH(24);
    XRESIZEPARMS(std::int16_t(width), std::int16_t(kWidth));
    SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    // The rows are the caller's choice; 4500 rows are more than the row map
    // holds, so they are chosen here as READYPT would choose them.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t from = std::uint32_t(std::uint64_t{y} * kHeight / height);
        PASSMEMDIBPTR(source.bandOf(from));
        PASSMEMCLPPTR(dest.bandOf(y));
        ZTXRESIZE(std::int16_t(width), std::int16_t(dest.rowInBand(y)), std::int16_t(kWidth),
                  std::int16_t(source.rowInBand(from)));
    }
}

bool sameAsPlain(const BandedBitmap& dest, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> plain(std::size_t{strideOf(width)} * height);
    std::vector<std::uint32_t> columns;
    plainResize(sourcePixels().data(), plain.data(), width, height, columns);
    for (std::uint32_t y = 0; y < height; ++y)
        if (std::memcmp(dest.host(y), plain.data() + std::size_t{strideOf(width)} * y, 3 * width) != 0) {
            for (std::uint32_t b = 0; b < 3 * width; ++b)
                if (dest.host(y)[b] != plain[std::size_t{strideOf(width)} * y + b]) {
                    std::fprintf(stderr, "resize_bench: row %u differs from byte %u on\n", y, b);
                    break;
                }
            return false;
        }
    return true;
}

void BM_Ztxresize(benchmark::State& state) {
    const std::uint32_t width = scaled(kWidth, state.range(0)), height = scaled(kHeight, state.range(0));
    const BandedBitmap& source = sourceBitmap();
    BandedBitmap dest(width, height);
    ztxResize(source, dest, width, height);
    if (!sameAsPlain(dest, width, height)) {
        state.SkipWithError("ZTXRESIZE differs from the plain loop");
        return;
    }
    for (auto _ : state) ztxResize(source, dest, width, height);
    state.counters["Mpx/s"] = benchmark::Counter(double(width) * height / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainLoop(benchmark::State& state) {
    const std::uint32_t width = scaled(kWidth, state.range(0)), height = scaled(kHeight, state.range(0));
    std::vector<std::uint8_t> dest(std::size_t{strideOf(width)} * height);
    std::vector<std::uint32_t> columns;
    for (auto _ : state) {
        plainResize(sourcePixels().data(), dest.data(), width, height, columns);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(width) * height / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// The picture in a memory device context one row down (XRESIZE takes source
// row RowMap[r] + 1 at three bytes a pixel), a window of the new size, at 24
// bits or in 16 colours (two pixels a byte, the left in the high nibble).
std::uint32_t ddbStrideOf(std::uint32_t width, std::uint32_t bits) { return ((width * bits + 15) / 16) * 2; }

// The 16-colour picture: one nibble a pixel from the 24-bit one.
std::uint8_t nibbleOf(std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = sourcePixels().data() + std::size_t{strideOf(kWidth)} * y + 3 * x;
    return std::uint8_t((p[0] ^ p[1] ^ (p[2] >> 3)) & 15);
}

struct WindowScene {
    std::uint32_t bits;
    std::uint16_t display = 0;
    HWND window = 0;
    HDC dc = 0, imageDC = 0, rowDC = 0;
    HBITMAP image = 0, row = 0;
    WindowScene(std::uint32_t bits, std::uint32_t width, std::uint32_t height) : bits(bits) {
        display = Win16CreateDisplay(std::int16_t(bits), std::int16_t(width), std::int16_t(height));
        window = Win16CreateWindow(display, 0, 0, std::int16_t(width), std::int16_t(height));
        dc = GetDC(window);
        imageDC = CreateCompatibleDC(dc);
        image = CreateCompatibleBitmap(dc, std::int16_t(kWidth), std::int16_t(kHeight + 1));
        SelectObject(imageDC, image);
        rowDC = CreateCompatibleDC(dc);
        row = CreateCompatibleBitmap(dc, std::int16_t(std::max(width, kWidth)), 1);
        SelectObject(rowDC, row);
        const std::uint32_t ddbStride = ddbStrideOf(kWidth, bits);
        std::vector<std::uint8_t> ddb(std::size_t{ddbStride} * (kHeight + 1), 0);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            std::uint8_t* to = ddb.data() + std::size_t{ddbStride} * (y + 1);
            if (bits == 24) {
                std::memcpy(to, sourcePixels().data() + std::size_t{strideOf(kWidth)} * y, 3 * kWidth);
                continue;
            }
            for (std::uint32_t x = 0; x < kWidth; ++x) to[x / 2] |= std::uint8_t(nibbleOf(x, y) << (x & 1 ? 0 : 4));
        }
        SetBitmapBits(image, std::uint32_t(ddb.size()), ddb.data());
    }
    ~WindowScene() {
        DeleteDC(rowDC);
        DeleteObject(row);
        DeleteDC(imageDC);
        DeleteObject(image);
        ReleaseDC(window, dc);
        Win16DestroyWindow(window);
        Win16DestroyDisplay(display);
    }
    bool ready() const { return dc && image && row; }
    void draw(std::uint32_t width, std::uint32_t height) const {
        XSETWINPARMS(1, image, dc, imageDC, std::int16_t(kHeight), 0, 0, 0, kWidth);
        GETCOLORDEPTH(bits == 24 ? 24 : 4);
        SETMEMBUFF(0);
        XRESIZEPARMS(std::int16_t(width), std::int16_t(kWidth));
        YRESIZEPARMS(std::int16_t(height), std::int16_t(kHeight));
        for (std::uint32_t y = 0; y < height; y += 64)
            XRESIZE(rowDC, row, 0, std::int16_t(width), std::int16_t(y), std::int16_t(std::min(y + 64, height) - 1), 0,
                    std::int16_t(y), 0);
    }
    // The window's device rows, read back through a memory bitmap.
    std::vector<std::uint8_t> windowBits(std::uint32_t width, std::uint32_t height) const {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::int16_t(width), std::int16_t(height));
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, std::int16_t(width), std::int16_t(height), dc, 0, 0, SRCCOPY);
        std::vector<std::uint8_t> out(std::size_t{ddbStrideOf(width, bits)} * height);
        GetBitmapBits(bitmap, std::int32_t(out.size()), out.data());
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(bitmap);
        return out;
    }
};

bool sameAsPlain(const WindowScene& scene, std::uint32_t width, std::uint32_t height) {
    const std::vector<std::uint8_t> got = scene.windowBits(width, height);
    const std::uint32_t stride = ddbStrideOf(width, scene.bits);
    std::vector<std::uint8_t> plain(std::size_t{strideOf(width)} * height);
    std::vector<std::uint32_t> columns;
    if (scene.bits == 24) plainResize(sourcePixels().data(), plain.data(), width, height, columns);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = got.data() + std::size_t{stride} * y;
        const std::uint32_t from = std::uint32_t(std::uint64_t{y} * kHeight / height);
        for (std::uint32_t x = 0; x < width; ++x) {
            if (scene.bits == 24) {
                if (std::memcmp(row + 3 * x, plain.data() + std::size_t{strideOf(width)} * y + 3 * x, 3) != 0)
                    return false;
                continue;
            }
            const std::uint8_t v = std::uint8_t(x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
            if (v != nibbleOf(std::uint32_t(std::uint64_t{x} * kWidth / width), from)) return false;
        }
    }
    return true;
}

void xresizeAt(benchmark::State& state, std::uint32_t bits) {
    const std::uint32_t width = scaled(kWidth, state.range(0)), height = scaled(kHeight, state.range(0));
    WindowScene scene(bits, width, height);
    if (!scene.ready()) {
        state.SkipWithError("cannot make the window");
        return;
    }
    scene.draw(width, height);
    if (!sameAsPlain(scene, width, height)) {
        state.SkipWithError("XRESIZE differs from the plain loop");
        return;
    }
    for (auto _ : state) scene.draw(width, height);
    state.counters["Mpx/s"] = benchmark::Counter(double(width) * height / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Xresize(benchmark::State& state) { xresizeAt(state, 24); }
void BM_Xresize16Colours(benchmark::State& state) { xresizeAt(state, 4); }

}  // namespace

BENCHMARK(BM_Ztxresize)->Name("ZTXRESIZE")->Arg(150)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoop)->Name("plain_loop")->Arg(150)->Arg(50)->Arg(125)->Unit(benchmark::kMillisecond)->UseRealTime();
// A 24-bit display holds at most 64 MiB: 1.25 times is the largest window.
BENCHMARK(BM_Xresize)->Name("XRESIZE")->Arg(125)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
// The 16-colour zoom (two pixels a byte) at the same scales.
BENCHMARK(BM_Xresize16Colours)->Name("XRESIZE_16_colours")->Arg(125)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--raw_out=", 0) == 0) {
            // Raw RGB, rows top first, no padding.
            std::ofstream out(a.substr(10), std::ios::binary);
            const auto& p = sourcePixels();
            std::vector<char> row(3 * kWidth);
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                const std::uint8_t* s = p.data() + std::size_t{strideOf(kWidth)} * y;
                for (std::uint32_t x = 0; x < kWidth; ++x) {
                    row[3 * x] = char(s[3 * x + 2]);
                    row[3 * x + 1] = char(s[3 * x + 1]);
                    row[3 * x + 2] = char(s[3 * x]);
                }
                out.write(row.data(), std::streamsize(row.size()));
            }
            if (!out) {
                std::fprintf(stderr, "resize_bench: cannot write %s\n", a.c_str() + 10);
                return 1;
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
