// Giving the heap's free pages back to the system.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

// Hands what the allocator holds free back to the system. Under the address
// or thread sanitizer the heap is the sanitizer's: glibc's own allocator is
// never set up, and setting it up from two threads at once (as two trims can)
// reads arenas that do not exist yet, so there is nothing to give back.
inline void trim_heap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer)
    malloc_trim(0);
#endif
#else
    malloc_trim(0);
#endif
#endif
}

}  // namespace base
