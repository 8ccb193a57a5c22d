// The selector table behind every far pointer.
#pragma once

#include <win16/types.h>

#include <cstdint>

namespace win16 {

inline constexpr uint32_t kSegmentCount = 8192;  // 13-bit selector index
inline constexpr uint16_t kSelectorBits = 7;     // local table, privilege 3
inline constexpr uint32_t kTileBytes = 0x10000;  // what one selector addresses
// The largest block: one that every selector of the table tiles (512 MiB).
inline constexpr uint32_t kMaxBlockBytes = kSegmentCount * kTileBytes;

struct Segment {
    bool used = false;
    bool owned = false;  // global memory that the stand-in allocated
    uint8_t* base = nullptr;
    uint32_t limit = 0;  // bytes addressable through this selector
    uint16_t firstIndex = 0;
    uint16_t tileIndex = 0;  // which 64 KB tile of its block
    uint8_t* blockBase = nullptr;
    uint32_t blockSize = 0;
    uint16_t locks = 0;
};

struct SegmentTable {
    Segment entries[kSegmentCount];
    uint32_t faults = 0;

    const Segment* find(uint16_t selector) const;
    // First selector of a new block, 0 when it does not fit.
    uint16_t add(uint8_t* base, uint32_t size, bool owned);
    bool remove(uint16_t selector, bool ownedOnly);
    // Host address of count bytes at p, within its segment or (huge) its block.
    uint8_t* resolve(FarPtr p, uint32_t count, bool huge) const;
};

SegmentTable& segments();
void recordFault();

}  // namespace win16
