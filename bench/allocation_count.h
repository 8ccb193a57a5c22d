// Counts the heap allocations of the whole process (malloc and everything
// built on it, operator new included), so that a benchmark can show that a
// call allocates nothing.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Allocations made since the program started. */
unsigned long benchAllocationCount(void);
/* Zero when the counter is compiled out (sanitizer builds, whose runtime
 * owns malloc). */
int benchAllocationCounting(void);

#ifdef __cplusplus
}
#endif
