#include "adjust/row_exchange.h"

#include <win16/memory.h>

namespace rastel {

bool fetchRows(std::int32_t stride, std::int16_t row, std::uint32_t rows, FetchedRows& fetched) {
    if (stride <= 0 || row < 0 || rows == 0) return false;
    const std::int64_t bytes = std::int64_t{stride} * rows;
    if (bytes > std::int64_t{kTgaBufferSize}) return false;
    // At most 40 + 32767 × 19204 bytes: well inside 32 bits.
    const std::int64_t offset = kRowBitmapHead + std::int64_t{row} * stride;
    // The huge-pointer addition carries the offset word of the DIB pointer
    // too, so a pointer into a block works as well as the block's start.
    if (!Win16CoversHuge(State.DibPointer, static_cast<std::uint32_t>(offset + bytes))) return false;
    if (!Win16CoversHuge(State.TgaBufferAddress, static_cast<std::uint32_t>(bytes))) return false;

    State.LineBytes = static_cast<std::uint32_t>(bytes);
    fetched.address = Win16HugeAdd(State.DibPointer, static_cast<std::int32_t>(offset));
    fetched.bytes = static_cast<std::uint32_t>(bytes);
    hmemcpy(State.TgaBufferAddress, fetched.address, static_cast<std::int32_t>(bytes));
    return true;
}

void storeRows(const FetchedRows& fetched) {
    hmemcpy(fetched.address, State.TgaBufferAddress, static_cast<std::int32_t>(fetched.bytes));
}

}  // namespace rastel
