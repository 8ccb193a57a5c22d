// PNG's row filters for true-colour rows, and the choice among them.
//
// Rows are taken in groups of 64; on the first 4 rows of each group every
// allowed filter, and the row-by-row choice of the filter whose bytes sum to
// the least magnitude, is tried with a fast deflate, and the one that
// compresses best filters the whole group. The row-by-row sum alone (as
// libpng chooses) mixes filters from row to row where one filter throughout
// compresses better: on smooth pictures with grain by 7 %, on gradients and
// patterns by up to 3 times.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win16::png {

// Filters height rows of rowBytes bytes (stride bytes apart from rows) with
// bytesPerPixel 3 or 4, into out: per row the filter type byte and the
// filtered bytes, (rowBytes + 1) * height bytes. filters is a non-empty set
// of WIN16_PNG_FILTER_* bits. Throws std::bad_alloc when out of memory.
void filterRows(const std::uint8_t* rows, std::size_t stride, std::uint32_t height, std::size_t rowBytes,
                int bytesPerPixel, std::uint32_t filters, std::uint8_t* out);

}  // namespace win16::png
