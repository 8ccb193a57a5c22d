/* Replaces malloc and its relatives for the whole process: the executable's
 * definitions come first in symbol lookup, so the libraries' calls land here
 * too. Each forwards to the C library's own allocator. */
#include "allocation_count.h"

#include <errno.h>
#include <stddef.h>

#ifndef BENCH_NO_ALLOCATION_COUNT

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void __libc_free(void* block);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);

#define EXPORTED __attribute__((visibility("default")))

/* One thread allocates during a measured call; relaxed counting suffices. */
static unsigned long allocations;

static void counted(void) { __atomic_fetch_add(&allocations, 1, __ATOMIC_RELAXED); }

EXPORTED void* malloc(size_t size) {
    counted();
    return __libc_malloc(size);
}

EXPORTED void* calloc(size_t count, size_t size) {
    counted();
    return __libc_calloc(count, size);
}

EXPORTED void* realloc(void* block, size_t size) {
    counted();
    return __libc_realloc(block, size);
}

EXPORTED void free(void* block) { __libc_free(block); }

EXPORTED void* memalign(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

EXPORTED void* aligned_alloc(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

EXPORTED int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    counted();
    void* block = __libc_memalign(alignment, size);
    if (!block && size) return ENOMEM;
    *out = block;
    return 0;
}

EXPORTED void* valloc(size_t size) {
    counted();
    return __libc_valloc(size);
}

EXPORTED void* pvalloc(size_t size) {
    counted();
    return __libc_pvalloc(size);
}

unsigned long benchAllocationCount(void) { return __atomic_load_n(&allocations, __ATOMIC_RELAXED); }
int benchAllocationCounting(void) { return 1; }

#else

unsigned long benchAllocationCount(void) { return 0; }
int benchAllocationCounting(void) { return 0; }

#endif
