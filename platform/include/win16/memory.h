/* Selector table, far pointers, huge-pointer arithmetic and global memory.
 *
 * Selectors are spaced 8 apart. A block of more than 64 KB gets one selector
 * per 64 KB tile, consecutive and 8 apart, so that adding 8 to the selector
 * for every 64 KB (the huge-pointer rule) walks through it. Every access goes
 * through the table and is checked against the segment's limit; an access
 * outside is refused (reads give 0, writes and copies do nothing) and counted. */
#ifndef WIN16_MEMORY_H
#define WIN16_MEMORY_H

#include "types.h"

WIN16_BEGIN

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

/* --- global memory (KERNEL) --- */
WIN16_API HGLOBAL GlobalAlloc(uint16_t flags, uint32_t bytes);
WIN16_API FarPtr GlobalLock(HGLOBAL mem);
WIN16_API BOOL16 GlobalUnlock(HGLOBAL mem);
/* Returns 0 on success, the handle when it could not be freed. */
WIN16_API HGLOBAL GlobalFree(HGLOBAL mem);
WIN16_API uint32_t GlobalSize(HGLOBAL mem);

/* Copies count bytes between far addresses; either side may cross 64 KB tiles
 * of one block. A range not wholly inside its block copies nothing. */
WIN16_API void hmemcpy(FarPtr dst, FarPtr src, int32_t count);
/* Copies a zero-terminated string; returns dst, or 0 when refused. */
WIN16_API FarPtr lstrcpy(FarPtr dst, FarPtr src);

/* --- host side --- */
/* Registers a host buffer as a segment (several tiles when over 64 KB) and
 * returns its first selector, 0 when the table is full or size is 0. */
WIN16_API uint16_t Win16RegisterSegment(void* base, uint32_t size);
WIN16_API void Win16UnregisterSegment(uint16_t selector);

/* Huge-pointer addition: the offset carries into the selector, 8 per 64 KB. */
WIN16_API FarPtr Win16HugeAdd(FarPtr p, int32_t delta);

/* Host address of count bytes at p within its one segment, or NULL (and a
 * fault) when any of them lies outside. */
WIN16_API uint8_t* Win16Resolve(FarPtr p, uint32_t count);
/* As Win16Resolve, but the range may run on through later tiles of the same
 * block, as hmemcpy does. */
WIN16_API uint8_t* Win16ResolveHuge(FarPtr p, uint32_t count);
/* As Win16Resolve and Win16ResolveHuge without recording a fault: for
 * asking, not accessing. */
WIN16_API int Win16Covers(FarPtr p, uint32_t count);
WIN16_API int Win16CoversHuge(FarPtr p, uint32_t count);

/* Checked single accesses, little-endian. */
WIN16_API uint8_t Win16PeekByte(FarPtr p);
WIN16_API uint16_t Win16PeekWord(FarPtr p);
WIN16_API uint32_t Win16PeekLong(FarPtr p);
WIN16_API void Win16PokeByte(FarPtr p, uint8_t v);
WIN16_API void Win16PokeWord(FarPtr p, uint16_t v);
WIN16_API void Win16PokeLong(FarPtr p, uint32_t v);
/* Checked block transfers between far memory and the host; 1 on success. */
WIN16_API int Win16ReadFar(FarPtr src, void* dst, uint32_t count);
WIN16_API int Win16WriteFar(FarPtr dst, const void* src, uint32_t count);

/* Accesses refused since the last reset. */
WIN16_API uint32_t Win16FaultCount(void);
WIN16_API void Win16ResetFaults(void);

WIN16_END

#endif
