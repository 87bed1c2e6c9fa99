// The lock an addition to a cache that composing threads share takes.
//
// While a document is composed for the first time, every thread that
// prepares paragraphs adds the words it shaped or hyphenated to the shared
// caches, one paragraph's words at a time. Waiting for another thread's
// addition puts the thread to sleep and its core idle until it is woken,
// which on a busy machine takes longer than the addition itself; so an
// addition that finds the lock held is put off instead, up to sixteen times
// in a row (four put off at most kept a first composition's threads waiting
// on four cores all the same). The words it would have added are worked out
// again where they come up next (an answer is the same whoever works it out),
// unless another thread added them meanwhile.
//
// Each such cache is split into kCacheShards shards, each with its own lock,
// so that readers and writers of different words seldom meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace velmora_compose {

// Whether an addition waits for a lock another thread holds, or is put off.
enum class WhenBusy : bool { Wait, PutOff };

// The additions in a row a thread may put off before the next one waits.
inline constexpr unsigned kAdditionsPutOff = 16;

// Takes `mutex` for an addition: at once when it is free; with
// `WhenBusy::PutOff` not at all (the lock returned does not own it) while
// another thread holds it and `put_off`, the calling thread's count of
// additions put off in a row to this cache, is below kAdditionsPutOff;
// else once the holder lets go.
template <class Mutex>
[[nodiscard]] std::unique_lock<Mutex> lock_to_add(Mutex& mutex, WhenBusy when_busy, unsigned& put_off) {
    std::unique_lock<Mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (when_busy == WhenBusy::PutOff && put_off < kAdditionsPutOff) {
            ++put_off;
            return lock;
        }
        lock.lock();
    }
    put_off = 0;
    return lock;
}

// The shards of a shared cache, and the one a word's hash falls to: its top
// bits, as the tables within a shard file by the low ones.
inline constexpr std::size_t kCacheShardBits = 3;
inline constexpr std::size_t kCacheShards = std::size_t{1} << kCacheShardBits;
[[nodiscard]] constexpr std::size_t cache_shard_of(std::uint64_t hash) { return hash >> (64 - kCacheShardBits); }

}  // namespace velmora_compose
