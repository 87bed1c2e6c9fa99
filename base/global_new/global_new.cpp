// The program's `new` and `delete`: the heap of the calling thread's scope
// (base/slab_heap.hpp) when one is open, malloc's otherwise. Linked into the
// program alone, so that tests and benchmarks that count their allocations
// with a `new` of their own link without it.
#include <cstddef>
#include <new>

#include "base/sanitizers.hpp"
#include "base/slab_heap.hpp"

// Not under a sanitizer, which has its own to see misuse with.
#if !defined(VELMORA_SANITIZED)

namespace base::slab_heap_detail {
template <class... Alignment>
void* new_or_null(std::size_t size, Alignment... alignment) noexcept {
    try {
        return base::scoped_new(size, static_cast<std::size_t>(alignment)...);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace base::slab_heap_detail

using base::slab_heap_detail::new_or_null;

void* operator new(std::size_t size) { return base::scoped_new(size); }
void* operator new[](std::size_t size) { return base::scoped_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return new_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return new_or_null(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return base::scoped_new(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return base::scoped_new(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return new_or_null(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return new_or_null(size, alignment);
}
void operator delete(void* block) noexcept { base::scoped_delete(block); }
void operator delete[](void* block) noexcept { base::scoped_delete(block); }
void operator delete(void* block, std::size_t) noexcept { base::scoped_delete(block); }
void operator delete[](void* block, std::size_t) noexcept { base::scoped_delete(block); }
void operator delete(void* block, std::align_val_t) noexcept { base::scoped_delete(block); }
void operator delete[](void* block, std::align_val_t) noexcept { base::scoped_delete(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { base::scoped_delete(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { base::scoped_delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { base::scoped_delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { base::scoped_delete(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { base::scoped_delete(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { base::scoped_delete(block); }

#endif
