#include "png/row_filters.h"

#include <win16/png.h>

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace win16::png {
namespace {

// The filters are written so that the compiler vectorizes them: each reads
// the raw rows only, so no output byte waits for another. Every one returns
// the sum of its output bytes' magnitudes taken as signed, summed in pieces
// small enough for 32-bit sums.

inline std::uint32_t magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

constexpr std::size_t SumPiece = 1 << 16;  // 128 * 2^16 fits in 32 bits

template <typename Filter>
std::uint64_t apply(std::size_t n, std::uint8_t* out, Filter f) {
    std::uint64_t total = 0;
    for (std::size_t start = 0; start < n; start += SumPiece) {
        const std::size_t end = n - start < SumPiece ? n : start + SumPiece;
        std::uint32_t sum = 0;
        for (std::size_t i = start; i < end; ++i) {
            const std::uint8_t v = f(i);
            out[i] = v;
            sum += magnitude(v);
        }
        total += sum;
    }
    return total;
}

template <int Bpp>
std::uint64_t filterNone(const std::uint8_t* raw, const std::uint8_t*, std::size_t n, std::uint8_t* out) {
    return apply(n, out, [raw](std::size_t i) { return raw[i]; });
}

// For Sub, Average and Paeth the first pixel has no left neighbour (taken
// as zero): it is done on its own so that the long loop has no test.
template <int Bpp>
std::uint64_t filterSub(const std::uint8_t* raw, const std::uint8_t*, std::size_t n, std::uint8_t* out) {
    std::uint64_t sum = apply(Bpp, out, [raw](std::size_t i) { return raw[i]; });
    return sum + apply(n - Bpp, out + Bpp,
                       [r = raw + Bpp](std::size_t i) { return static_cast<std::uint8_t>(r[i] - r[i - Bpp]); });
}

template <int Bpp>
std::uint64_t filterUp(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t n, std::uint8_t* out) {
    return apply(n, out, [raw, prior](std::size_t i) { return static_cast<std::uint8_t>(raw[i] - prior[i]); });
}

template <int Bpp>
std::uint64_t filterAverage(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t n, std::uint8_t* out) {
    std::uint64_t sum = apply(Bpp, out, [raw, prior](std::size_t i) {
        return static_cast<std::uint8_t>(raw[i] - (prior[i] >> 1));
    });
    return sum + apply(n - Bpp, out + Bpp, [r = raw + Bpp, p = prior + Bpp](std::size_t i) {
               return static_cast<std::uint8_t>(r[i] - ((r[i - Bpp] + p[i]) >> 1));
           });
}

template <int Bpp>
std::uint64_t filterPaeth(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t n, std::uint8_t* out) {
    // With no left neighbour the predictor is the byte above.
    std::uint64_t sum = apply(Bpp, out,
                              [raw, prior](std::size_t i) { return static_cast<std::uint8_t>(raw[i] - prior[i]); });
    return sum + apply(n - Bpp, out + Bpp, [r = raw + Bpp, p = prior + Bpp](std::size_t i) {
               const int a = r[i - Bpp], b = p[i], c = p[i - Bpp];
               const int pa = b > c ? b - c : c - b;
               const int pb = a > c ? a - c : c - a;
               const int abc = a + b - 2 * c;
               const int pc = abc < 0 ? -abc : abc;
               const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
               return static_cast<std::uint8_t>(r[i] - predicted);
           });
}

using FilterFunction = std::uint64_t (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*);

template <int Bpp>
constexpr FilterFunction filtersFor[5] = {filterNone<Bpp>, filterSub<Bpp>, filterUp<Bpp>, filterAverage<Bpp>,
                                          filterPaeth<Bpp>};

constexpr std::uint32_t GroupRows = 64;
constexpr std::uint32_t TrialRows = 4;
constexpr int TrialLevel = 1;
constexpr int PerRow = 5;  // the strategy beside the five filters

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Rows first to first + count of one strategy (a filter type, or PerRow)
// into out. The candidates hold one scratch row per filter type.
void filterWith(int strategy, const FilterFunction* table, std::uint32_t allowed, const std::uint8_t* rows,
                std::size_t stride, std::uint32_t first, std::uint32_t count, std::size_t rowBytes,
                const std::uint8_t* zeros, std::uint8_t* candidates, std::uint8_t* out) {
    for (std::uint32_t y = first; y < first + count; ++y, out += rowBytes + 1) {
        const std::uint8_t* raw = rows + stride * y;
        const std::uint8_t* prior = y == 0 ? zeros : raw - stride;
        if (strategy != PerRow) {
            out[0] = static_cast<std::uint8_t>(strategy);
            table[strategy](raw, prior, rowBytes, out + 1);
            continue;
        }
        int best = -1;
        std::uint64_t bestSum = 0;
        for (int type = 0; type < 5; ++type) {
            if (!(allowed & (1u << type))) continue;
            const std::uint64_t sum = table[type](raw, prior, rowBytes, candidates + type * rowBytes);
            if (best < 0 || sum < bestSum) {
                best = type;
                bestSum = sum;
            }
        }
        out[0] = static_cast<std::uint8_t>(best);
        std::memcpy(out + 1, candidates + best * rowBytes, rowBytes);
    }
}

}  // namespace

void filterRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t height, std::size_t rowBytes,
                int bytesPerPixel, std::uint32_t filters, std::uint8_t* out) {
    const FilterFunction* table = bytesPerPixel == 4 ? filtersFor<4> : filtersFor<3>;
    const std::uint32_t allowed = filters & WIN16_PNG_FILTER_ALL;
    std::vector<std::uint8_t> zeros(rowBytes, 0);
    if (!(allowed & (allowed - 1))) {
        filterWith(__builtin_ctz(allowed), table, allowed, rows, stride, 0, height, rowBytes, zeros.data(), nullptr,
                   out);
        return;
    }
    int strategies[6], count = 0;
    for (int type = 0; type < 5; ++type)
        if (allowed & (1u << type)) strategies[count++] = type;
    strategies[count++] = PerRow;
    std::vector<std::uint8_t> candidates(5 * rowBytes);
    const std::size_t trialBytes = (rowBytes + 1) * TrialRows;
    std::vector<std::uint8_t> trials(trialBytes * static_cast<std::size_t>(count));
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(TrialLevel));
    if (!compressor) throw std::bad_alloc();
    std::vector<std::uint8_t> compressed(libdeflate_deflate_compress_bound(compressor.get(), trialBytes));
    for (std::uint32_t group = 0; group < height; group += GroupRows) {
        const std::uint32_t rowsInGroup = height - group < GroupRows ? height - group : GroupRows;
        const std::uint32_t tried = rowsInGroup < TrialRows ? rowsInGroup : TrialRows;
        const std::size_t bytes = (rowBytes + 1) * tried;
        int best = 0;
        std::size_t bestSize = 0;
        for (int k = 0; k < count; ++k) {
            std::uint8_t* trial = trials.data() + trialBytes * static_cast<std::size_t>(k);
            // The per-row choice takes its rows from the candidates the
            // single filters left, so it is done last and from scratch.
            filterWith(strategies[k], table, allowed, rows, stride, group, tried, rowBytes, zeros.data(),
                       candidates.data(), trial);
            std::size_t size = libdeflate_deflate_compress(compressor.get(), trial, bytes, compressed.data(),
                                                           compressed.size());
            if (size == 0) size = bytes + 1;  // cannot be with the bound; stored would take more
            if (k == 0 || size < bestSize) {
                best = k;
                bestSize = size;
            }
        }
        std::uint8_t* to = out + (rowBytes + 1) * group;
        std::memcpy(to, trials.data() + trialBytes * static_cast<std::size_t>(best), bytes);
        filterWith(strategies[best], table, allowed, rows, stride, group + tried, rowsInGroup - tried, rowBytes,
                   zeros.data(), candidates.data(), to + bytes);
    }
}

}  // namespace win16::png
