#include "base/block_reuse.h"

#include <cstddef>  // names the C library
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ostrel {

void keepPictureBuffersForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most it takes
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The heap grown once by 96 MiB and kept, its pages asked to come as
    // huge pages: a picture's buffers then fault in 2 MiB at a time.
    // Measured on a 1280 x 960 GIF viewed into a PNG: ~50 ms a run with the
    // allocator's defaults, a third of it in page faults.
    // Blocks under the mapping threshold, so that they come from the heap.
    constexpr std::size_t kBlock = std::size_t{30} << 20;
    constexpr int kBlocks = 3;
    char* const before = static_cast<char*>(sbrk(0));
    void* blocks[kBlocks];
    for (void*& b : blocks) b = std::malloc(kBlock);
    char* const after = static_cast<char*>(sbrk(0));
    for (void* b : blocks) std::free(b);
    if (after > before) {
        const std::uintptr_t huge = std::uintptr_t{2} << 20;
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(before) + huge - 1) & ~(huge - 1);
        const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(after) & ~(huge - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
}

}  // namespace ostrel
