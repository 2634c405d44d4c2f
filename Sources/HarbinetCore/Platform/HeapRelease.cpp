// The C library's switches for returning memory; see HeapRelease.h. Other C libraries have none
// of them and keep their defaults.
#include "Platform/HeapRelease.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

// On a GNU/Linux target a missing __GLIBC__ means a header was left out, and every switch below
// would quietly do nothing.
#if defined(__gnu_linux__) && !defined(__GLIBC__)
#error "glibc's version macros are missing: include a C library header first"
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace harbinet::heapRelease {

void mapLargeBlocksApart() {
#ifdef __GLIBC__
    constexpr int largeBlock = 4 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, largeBlock);
#endif
}

void giveBack() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace harbinet::heapRelease
