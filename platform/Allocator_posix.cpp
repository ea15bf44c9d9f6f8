// The allocator tuned for drawing pages: glibc's thresholds.
#include "platform/Allocator.h"

// Any C library header first: it is what defines __GLIBC__.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Platform {

void KeepPageBuffers()
{
#ifdef __GLIBC__
    // Above the default threshold every buffer is a fresh mapping of
    // memory, with its page faults.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void OneHeap()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace Platform
