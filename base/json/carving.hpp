// Carving the blocks and strings of values from slabs: the parser does it for
// every tree it reads, and a `Carving` scope does it for the values a thread
// builds while the scope is open.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/json/text.hpp"
#include "base/json/value.hpp"

namespace base::json {

namespace detail {

// Carves blocks and strings from slabs. A slab counts its pieces in use;
// while the carver carves from it, the count carries a bias so that pieces
// released meanwhile never bring it to zero.
class SlabCarver {
public:
    SlabCarver() = default;
    SlabCarver(const SlabCarver&) = delete;
    SlabCarver& operator=(const SlabCarver&) = delete;
    ~SlabCarver() { finish_slab(); }

    // A block for `count` items: carved, or on the heap of its own when large.
    template <class T>
    T* block(std::size_t count) {
        if (count == 0) return nullptr;
        const std::size_t bytes = sizeof(detail::BlockHeader) + count * sizeof(T);
        void* raw = bytes <= kLargestPiece ? carve(bytes) : nullptr;
        return raw ? detail::Block<T>::adopt(raw, count, slab_) : detail::Block<T>::allocate(count);
    }

    // A string box holding a copy of `size` bytes.
    std::string* string(const char* data, std::size_t size);

    // A piece of `bytes` bytes (a multiple of 8), null when too large for a slab.
    CarvedPiece piece(std::size_t bytes) {
        if (bytes > kLargestPiece) return {};
        void* raw = carve(bytes);
        return {raw, slab_};
    }

private:
    // Slabs start small and double up to kLargestSlab as carving goes on, so
    // a large tree takes few slabs (backed by huge pages where offered).
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    static constexpr std::size_t kLargestSlab = 8 * 1024 * 1024;
    static constexpr std::size_t kLargestPiece = kSlabBytes / 8;
    static constexpr std::size_t kStart = (sizeof(detail::Slab) + 15) / 16 * 16;
    static constexpr std::size_t kBias = std::size_t{1} << 62;
    static_assert(sizeof(detail::StringBox) % 8 == 0 && sizeof(Value) % 8 == 0 && sizeof(Object::Member) % 8 == 0);

    void* carve(std::size_t bytes) {
        if (bytes > static_cast<std::size_t>(end_ - next_)) start_slab();
        void* at = next_;
        next_ += bytes;
        ++carved_;
        return at;
    }
    void start_slab() {
        finish_slab();
        char* raw = static_cast<char*>(::operator new(slab_bytes_));
        detail::ask_for_huge_pages(raw, slab_bytes_);
        slab_ = new (raw) detail::Slab{kBias};
        next_ = raw + kStart;
        end_ = raw + slab_bytes_;
        carved_ = 0;
        slab_bytes_ = std::min(2 * slab_bytes_, kLargestSlab);
    }
    // Trades the bias for the pieces carved: the slab goes when they all have.
    void finish_slab() {
        if (!slab_) return;
        const std::size_t drop = kBias - carved_;
        if (slab_->live.fetch_sub(drop, std::memory_order_acq_rel) == drop) {
            slab_->~Slab();
            ::operator delete(slab_);
        }
        slab_ = nullptr;
        next_ = end_ = nullptr;
    }

    detail::Slab* slab_ = nullptr;
    std::size_t slab_bytes_ = kSlabBytes;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t carved_ = 0;
};

}  // namespace detail

// While a scope is open, the arrays, objects and strings of the values its
// thread builds are carved from slabs, as a parsed tree's are: a large
// answer built at once costs a few slab allocations instead of one or more
// per container and string. A slab goes back to the heap when the last of its
// pieces is released, so a scope suits values that are built together and
// let go together; a value kept long keeps its slab. Scopes nest; the
// innermost one carves.
class Carving {
public:
    Carving() noexcept : outer_(detail::thread_carver) { detail::thread_carver = &carver_; }
    ~Carving() { detail::thread_carver = outer_; }
    Carving(const Carving&) = delete;
    Carving& operator=(const Carving&) = delete;

private:
    detail::SlabCarver carver_;
    detail::SlabCarver* outer_;
};

}  // namespace base::json
