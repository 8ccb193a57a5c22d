// Selector table, huge pointers, global memory and the checked accesses that
// everything in the stand-in goes through.
#include "memory_table.h"

#include <win16/memory.h>

#include <cstdlib>
#include <cstring>

namespace win16 {

namespace {

// Maps far pointers to host memory through a table of segments, where a large block takes several
// consecutive entries, one per tile. Blocks enter through Win16RegisterSegment, which leaves the
// memory with the caller, or GlobalAlloc, which gives it to the table. Reads, writes and copies
// check their whole range before touching memory; a range that does not resolve adds to the fault
// count. The Covers calls make the same check without counting a fault.
constexpr uint32_t kTile = kTileBytes;

}  // namespace

SegmentTable& segments() {
    static SegmentTable table;
    return table;
}

void recordFault() { ++segments().faults; }

const Segment* SegmentTable::find(uint16_t selector) const {
    if ((selector & kSelectorBits) != kSelectorBits) return nullptr;
    // The table is a local one, so its entry 0 is a segment like any other
    // (selector 7); the null far pointer has privilege bits 0 and never
    // resolves.
    uint16_t index = selector >> 3;
    if (index >= kSegmentCount) return nullptr;
    const Segment& s = entries[index];
    return s.used ? &s : nullptr;
}

// Returns the selector of the block's first tile, or 0 when the size is out of range or no free
// run is long enough. With owned set, remove later releases base with std::free, so it must come
// from the matching allocator.
uint16_t SegmentTable::add(uint8_t* base, uint32_t size, bool owned) {
    if (size == 0 || size > kMaxBlockBytes) return 0;
    uint32_t tiles = (size + kTile - 1) / kTile;
    // First fit of `tiles` consecutive free entries.
    uint32_t run = 0;
    for (uint32_t i = 0; i < kSegmentCount; ++i) {
        run = entries[i].used ? 0 : run + 1;
        if (run == tiles) {
            uint32_t first = i + 1 - tiles;
            for (uint32_t k = 0; k < tiles; ++k) {
                Segment& s = entries[first + k];
                s.used = true;
                s.base = base + k * kTile;
                // Only the last tile can be short: a block of two full tiles and 10 bytes takes
                // three entries, the last with limit 10.
                s.limit = (k + 1 == tiles) ? size - k * kTile : kTile;
                s.firstIndex = static_cast<uint16_t>(first);
                s.tileIndex = static_cast<uint16_t>(k);
                s.blockBase = base;
                s.blockSize = size;
                s.owned = owned;
                s.locks = 0;
            }
            return static_cast<uint16_t>((first << 3) | kSelectorBits);
        }
    }
    return 0;
}

bool SegmentTable::remove(uint16_t selector, bool ownedOnly) {
    const Segment* s = find(selector);
    // Only the selector of the first tile removes a block; one from the middle is refused.
    if (!s || s->tileIndex != 0 || (ownedOnly && !s->owned)) return false;
    // Both values are taken before the loop, because clearing the first entry wipes the one s
    // points to.
    uint32_t first = s->firstIndex;
    uint32_t tiles = (s->blockSize + kTile - 1) / kTile;
    if (s->owned) std::free(s->blockBase);
    for (uint32_t k = 0; k < tiles; ++k) entries[first + k] = Segment{};
    return true;
}

uint8_t* SegmentTable::resolve(FarPtr p, uint32_t count, bool huge) const {
    const Segment* s = find(FAR_SELECTOR(p));
    if (!s) return nullptr;
    uint64_t offset = FAR_OFFSET(p);
    // The sum is 64-bit, so a huge count cannot wrap past the check. With limit 100, offset 96 and
    // count 4 fit, while offset 97 does not.
    if (!huge) return offset + count <= s->limit ? s->base + offset : nullptr;
    // A huge access is measured from the start of the whole block, so it may run across tiles,
    // which lie next to each other in host memory.
    uint64_t linear = uint64_t(s->tileIndex) * kTile + offset;
    return linear + count <= s->blockSize ? s->blockBase + linear : nullptr;
}

}  // namespace win16

using win16::segments;

extern "C" {

// The memory stays the caller's and must remain valid until the segment is unregistered.
uint16_t Win16RegisterSegment(void* base, uint32_t size) {
    if (!base) return 0;
    return segments().add(static_cast<uint8_t*>(base), size, false);
}

void Win16UnregisterSegment(uint16_t selector) { segments().remove(selector, false); }

FarPtr Win16HugeAdd(FarPtr p, int32_t delta) {
    int64_t total = int64_t(FAR_OFFSET(p)) + delta;
    // Rounds down, also for negative totals, so the new offset lands in 0 to 0xFFFF. Offset 0x10
    // with delta -0x20 gives total -16, tiles -1, a selector 8 lower and offset 0xFFF0.
    int64_t tiles = total >= 0 ? total / 0x10000 : -((-total + 0xFFFF) / 0x10000);
    // Tiles of a block have consecutive entries, and an entry step is 8 in the selector. Nothing
    // is checked here; a pointer outside the block is caught when it is resolved.
    uint16_t selector = static_cast<uint16_t>(FAR_SELECTOR(p) + 8 * tiles);
    uint16_t offset = static_cast<uint16_t>(total - tiles * 0x10000);
    return MAKE_FAR(selector, offset);
}

uint8_t* Win16Resolve(FarPtr p, uint32_t count) {
    uint8_t* host = segments().resolve(p, count, false);
    if (!host) win16::recordFault();
    return host;
}

uint8_t* Win16ResolveHuge(FarPtr p, uint32_t count) {
    uint8_t* host = segments().resolve(p, count, true);
    if (!host) win16::recordFault();
    return host;
}

int Win16Covers(FarPtr p, uint32_t count) { return segments().resolve(p, count, false) != nullptr; }

int Win16CoversHuge(FarPtr p, uint32_t count) { return segments().resolve(p, count, true) != nullptr; }

uint8_t Win16PeekByte(FarPtr p) {
    const uint8_t* host = Win16Resolve(p, 1);
    return host ? host[0] : 0;
}

uint16_t Win16PeekWord(FarPtr p) {
    const uint8_t* host = Win16Resolve(p, 2);
    // Built byte by byte, low byte first, so the result depends on neither the host's byte order
    // nor alignment: 0x34, 0x12 reads as 0x1234.
    return host ? static_cast<uint16_t>(host[0] | host[1] << 8) : 0;
}

uint32_t Win16PeekLong(FarPtr p) {
    const uint8_t* host = Win16Resolve(p, 4);
    if (!host) return 0;
    return uint32_t(host[0]) | uint32_t(host[1]) << 8 | uint32_t(host[2]) << 16 | uint32_t(host[3]) << 24;
}

void Win16PokeByte(FarPtr p, uint8_t v) {
    if (uint8_t* host = Win16Resolve(p, 1)) host[0] = v;
}

void Win16PokeWord(FarPtr p, uint16_t v) {
    if (uint8_t* host = Win16Resolve(p, 2)) {
        host[0] = static_cast<uint8_t>(v);
        host[1] = static_cast<uint8_t>(v >> 8);
    }
}

void Win16PokeLong(FarPtr p, uint32_t v) {
    if (uint8_t* host = Win16Resolve(p, 4))
        for (int i = 0; i < 4; ++i) host[i] = static_cast<uint8_t>(v >> (8 * i));
}

int Win16ReadFar(FarPtr src, void* dst, uint32_t count) {
    const uint8_t* host = Win16Resolve(src, count);
    if (!host || !dst) return 0;
    std::memcpy(dst, host, count);
    return 1;
}

int Win16WriteFar(FarPtr dst, const void* src, uint32_t count) {
    uint8_t* host = Win16Resolve(dst, count);
    if (!host || !src) return 0;
    std::memcpy(host, src, count);
    return 1;
}

uint32_t Win16FaultCount(void) { return segments().faults; }
void Win16ResetFaults(void) { segments().faults = 0; }

void hmemcpy(FarPtr dst, FarPtr src, int32_t count) {
    if (count <= 0) return;
    // Both ranges are resolved before the test, so two bad pointers count two faults, and nothing
    // is copied unless both are good.
    uint8_t* to = Win16ResolveHuge(dst, uint32_t(count));
    const uint8_t* from = Win16ResolveHuge(src, uint32_t(count));
    if (to && from) std::memmove(to, from, uint32_t(count));
}

FarPtr lstrcpy(FarPtr dst, FarPtr src) {
    const win16::Segment* s = segments().find(FAR_SELECTOR(src));
    // Tested before the search below, whose length would wrap if the offset lay past the limit.
    if (!s || FAR_OFFSET(src) >= s->limit) {
        win16::recordFault();
        return 0;
    }
    const uint8_t* from = s->base + FAR_OFFSET(src);
    const void* end = std::memchr(from, 0, s->limit - FAR_OFFSET(src));
    if (!end) {  // no terminator inside the segment
        win16::recordFault();
        return 0;
    }
    // Includes the terminator, so "abc" needs 4 bytes at dst. If they do not fit, nothing is
    // written and 0 is returned.
    uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - from) + 1;
    uint8_t* to = Win16Resolve(dst, length);
    if (!to) return 0;
    std::memmove(to, from, length);
    return dst;
}

HGLOBAL GlobalAlloc(uint16_t flags, uint32_t bytes) {
    (void)flags;  // memory always starts zeroed; nothing moves
    if (bytes == 0 || bytes > win16::kMaxBlockBytes) return 0;
    void* block = std::calloc(1, bytes);
    if (!block) return 0;
    uint16_t selector = segments().add(static_cast<uint8_t*>(block), bytes, true);
    // With no free run of entries the table never took the block, so it is released here.
    if (!selector) std::free(block);
    return selector;
}

// Accepts only the first selector of a block from GlobalAlloc; registered segments and later tiles
// give nullptr, so the Global calls cannot act on them.
static win16::Segment* ownedBlock(HGLOBAL mem) {
    auto* s = const_cast<win16::Segment*>(segments().find(mem));
    return (s && s->owned && s->tileIndex == 0) ? s : nullptr;
}

FarPtr GlobalLock(HGLOBAL mem) {
    win16::Segment* s = ownedBlock(mem);
    if (!s) return 0;
    ++s->locks;
    return MAKE_FAR(mem, 0);
}

BOOL16 GlobalUnlock(HGLOBAL mem) {
    win16::Segment* s = ownedBlock(mem);
    if (!s || s->locks == 0) return 0;
    // Nonzero while locks remain: after two locks the first unlock returns 1 and the second 0. A
    // bad handle or an unlocked block also gives 0.
    return --s->locks != 0;
}

// Zero means success; on failure the handle comes back unchanged.
HGLOBAL GlobalFree(HGLOBAL mem) { return segments().remove(mem, true) ? 0 : mem; }

uint32_t GlobalSize(HGLOBAL mem) {
    const win16::Segment* s = ownedBlock(mem);
    return s ? s->blockSize : 0;
}

}  // extern "C"
