// Carving the blocks and strings of values from slabs: the parser does it for
// every tree it reads, and a `Carving` scope does it for the values a thread
// builds while the scope is open.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"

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
    T* block(std::size_t count, bool& carved) {
        carved = false;
        if (count == 0) return nullptr;
        const std::size_t bytes = count * sizeof(T);
        if (bytes <= kLargestPiece) {
            carved = true;
            return static_cast<T*>(carve(bytes));
        }
        return detail::Block<T>::allocate(count, carved);
    }

    // A piece of `bytes` bytes (a multiple of 8), null when too large for a slab.
    void* piece(std::size_t bytes) { return bytes <= kLargestPiece ? carve(bytes) : nullptr; }

private:
    // Slabs start at one chunk and double up to kLargestSlab as carving goes
    // on, so a large tree takes few slabs (backed by huge pages where offered).
    static constexpr std::size_t kLargestSlab = 4 * 1024 * 1024;
    static constexpr std::size_t kLargestPiece = kSlabChunk / 8;
    // Where a chunk's pieces start: after its slab's address, and in the
    // first chunk after the slab itself.
    static constexpr std::size_t kChunkStart = sizeof(detail::Slab*);
    static constexpr std::size_t kSlabStart = (kChunkStart + sizeof(detail::Slab) + 7) / 8 * 8;
    static constexpr std::size_t kBias = std::size_t{1} << 62;
    static_assert(sizeof(Value) % 8 == 0 && sizeof(Object::Member) % 8 == 0);

    void* carve(std::size_t bytes) {
        if (bytes > static_cast<std::size_t>(end_ - next_)) start_slab();
        // A piece that would cross a chunk's start, or begin at one, goes
        // after the chunk's slab address.
        const std::size_t in_chunk = reinterpret_cast<std::uintptr_t>(next_) & (kSlabChunk - 1);
        if (in_chunk == 0 || in_chunk + bytes > kSlabChunk) {
            char* chunk = in_chunk == 0 ? next_ : next_ + (kSlabChunk - in_chunk);
            if (chunk + kChunkStart + bytes > end_) {
                start_slab();
            } else {
                std::memcpy(chunk, &slab_, sizeof slab_);
                next_ = chunk + kChunkStart;
            }
        }
        void* at = next_;
        next_ += bytes;
        ++carved_;
        return at;
    }
    void start_slab() {
        finish_slab();
        char* raw = static_cast<char*>(::operator new(slab_bytes_, std::align_val_t{kSlabChunk}));
        detail::ask_for_huge_pages(raw, slab_bytes_);
        slab_ = new (raw + kChunkStart) detail::Slab{kBias};
        std::memcpy(raw, &slab_, sizeof slab_);
        next_ = raw + kSlabStart;
        end_ = raw + slab_bytes_;
        carved_ = 0;
        slab_bytes_ = std::min(2 * slab_bytes_, kLargestSlab);
    }
    // Trades the bias for the pieces carved: the slab goes when they all have.
    void finish_slab() {
        if (!slab_) return;
        const std::size_t drop = kBias - carved_;
        if (slab_->live.fetch_sub(drop, std::memory_order_acq_rel) == drop) free_slab(slab_);
        slab_ = nullptr;
        next_ = end_ = nullptr;
    }

public:
    // Gives a slab whose pieces are all released back to the heap.
    static void free_slab(detail::Slab* slab) noexcept {
        slab->~Slab();
        ::operator delete(reinterpret_cast<char*>(slab) - kChunkStart, std::align_val_t{kSlabChunk});
    }

private:
    detail::Slab* slab_ = nullptr;
    std::size_t slab_bytes_ = kSlabChunk;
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
