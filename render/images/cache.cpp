/*
 * Decodes pages of images and keeps the pixels, with their successively halved levels, in one
 * process-wide cache that hands out shared pixmaps. A draw enters through mip, which takes the
 * full-size level 0 from decoded and walks down through lookup and store. Pages that fail to
 * decode are remembered so that later draws skip them. A second cache holds pixmaps converted by
 * plate_pixmap, valid for one set of colour settings. Each cache has its own mutex, and decoding,
 * halving and converting run outside both, so two threads may do the same work and the later
 * result replaces the earlier.
 */
#include "render/images/cache.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "images/svg_process.hpp"
#include "render/images/placed.hpp"
#include "render/paint.hpp"
#include "render/plates.hpp"

namespace velmora_render::images {

CacheLock CACHE;

namespace {

// Counts real decodes, not cache hits or remembered failures. It is atomic because decoded raises
// it without the lock, and reset leaves it as it is.
std::atomic<std::uint64_t> decode_attempt_count{0};

struct PlateKey {
    std::uintptr_t pixmap = 0;
    std::uint8_t plate = 0;
    friend bool operator==(const PlateKey&, const PlateKey&) = default;
};

struct PlateKeyHash {
    std::size_t operator()(const PlateKey& key) const noexcept {
        return std::hash<std::uintptr_t>()(key.pixmap) ^ (std::size_t{key.plate} * 0x9E3779B97F4A7C15ull);
    }
};

// Each entry pairs the source pixmap with its converted one. Holding the source keeps its address,
// which is the key, from being reused by another pixmap while the entry lives.
struct PlateCache {
    velmora_color::cms::ColorSettings settings;
    std::unordered_map<PlateKey, std::pair<SharedPixmap, SharedPixmap>, PlateKeyHash> entries;
    std::uint64_t bytes = 0;
};

struct PlateCacheLock {
    std::mutex mutex;
    std::optional<PlateCache> cache;
};

PlateCacheLock& plate_cache() {
    static PlateCacheLock cache;
    return cache;
}

// The caller holds the lock's mutex for as long as it uses the reference, since reset destroys the
// cache under that same mutex.
Cache& cache_present(CacheLock& lock) {
    if (!lock.cache) lock.cache.emplace();
    return *lock.cache;
}

}  // namespace

std::size_t KeyHash::operator()(const Key& key) const noexcept {
    std::size_t h = std::hash<std::uintptr_t>()(key.source);
    // The level takes the low eight bits and the page those above, so page 3 at level 2 gives 3 ×
    // 256 + 2 = 770 before the multiplication spreads it.
    h ^= (std::size_t{key.page} << 8 | key.level) * 0x9E3779B97F4A7C15ull;
    return h;
}

// An address identifies a source only while the object exists, which is why entries and failures
// store the source beside the key.
std::uintptr_t identity(const Source& source) { return reinterpret_cast<std::uintptr_t>(&*source); }

// Widened before multiplying: 65,535 × 65,535 × 4 is about 17 billion, too large for 32 bits.
std::uint64_t pixmap_bytes(const raster::Pixmap& pixmap) { return std::uint64_t{pixmap.width} * pixmap.height * 4; }

// Takes no lock itself; decoded calls it with the mutex held. Checking for a failure does not
// renew its tick, so the one marked longest ago is forgotten first, and that page is then decoded
// afresh.
void Cache::mark_bad(const Source& source, std::uint32_t page) {
    ++tick;
    bad.insert_or_assign(Key{identity(source), page, 0}, std::pair{tick, source});
    while (bad.size() > kMostRememberedFailures) {
        const auto oldest = std::min_element(bad.begin(), bad.end(), [](const auto& a, const auto& b) {
            return a.second.first < b.second.first;
        });
        bad.erase(oldest);
    }
}

SharedPixmap lookup(const Key& key) {
    std::lock_guard lock(CACHE.mutex);
    Cache& cache = cache_present(CACHE);
    ++cache.tick;
    const auto found = cache.entries.find(key);
    if (found == cache.entries.end()) return nullptr;
    found->second.used = cache.tick;
    return found->second.pixmap;
}

void store(const Source& source, std::uint32_t page, std::uint8_t level, SharedPixmap pixmap) {
    if (!pixmap) return;
    const Key key{identity(source), page, level};
    std::lock_guard lock(CACHE.mutex);
    Cache& cache = cache_present(CACHE);
    ++cache.tick;
    const std::uint64_t added = pixmap_bytes(*pixmap);
    // Another thread may have stored the same key meanwhile; its bytes come off first so that the
    // total counts the key once.
    if (const auto found = cache.entries.find(key); found != cache.entries.end()) {
        cache.bytes -= pixmap_bytes(*found->second.pixmap);
        found->second = Entry{source, std::move(pixmap), cache.tick};
    } else {
        cache.entries.emplace(key, Entry{source, std::move(pixmap), cache.tick});
    }
    cache.bytes += added;
    // Nothing is evicted up to the high mark; past it, the least recently used entries go until
    // the low mark is reached, so that not every store has to sort.
    if (cache.bytes <= kHighMark) return;
    std::vector<std::pair<std::uint64_t, Key>> order;
    order.reserve(cache.entries.size());
    for (const auto& [k, entry] : cache.entries) order.emplace_back(entry.used, k);
    std::sort(order.begin(), order.end());
    for (const auto& [used, k] : order) {
        if (cache.bytes <= kLowMark) break;
        // The pixmap just stored stays even if it alone exceeds the low mark.
        if (k == key) continue;
        const auto found = cache.entries.find(k);
        cache.bytes -= pixmap_bytes(*found->second.pixmap);
        cache.entries.erase(found);
    }
}

// Returns null for a page that failed before, without trying again. Failures are filed under level
// 0, the only level that is decoded rather than halved.
SharedPixmap decoded(const Source& source, std::uint32_t page, const Source* placed) {
    const Key key{identity(source), page, 0};
    if (SharedPixmap hit = lookup(key)) return hit;
    {
        std::lock_guard lock(CACHE.mutex);
        if (cache_present(CACHE).bad.contains(key)) return nullptr;
    }
    ++decode_attempt_count;
    std::optional<raster::Pixmap> pixmap = decode_pixmap_page(*source, page);
    if (!pixmap) {
        // Named for the link list and the preflight, unless the helper gave its own reason.
        const std::span<const std::uint8_t> bytes(*source);
        if (!velmora_images::bad_graphic(bytes, page)) {
            velmora_images::note_bad_graphic(bytes, "its image data can't be decoded", page);
        }
        // The source may stand in for the placed graphic, so the failure is reported under the
        // placed bytes too. Only a reason added here goes into `carried`, which lets
        // drawn_as_placed withdraw it without touching one noted elsewhere.
        if (placed != nullptr && identity(*placed) != identity(source)) {
            const std::span<const std::uint8_t> own(**placed);
            const std::optional<std::string> reason = velmora_images::bad_graphic(bytes, page);
            if (reason && !velmora_images::bad_graphic(own, page)) {
                velmora_images::note_bad_graphic(own, *reason, page);
                std::lock_guard lock(CACHE.mutex);
                auto& carried = cache_present(CACHE).carried;
                if (carried.size() >= kMostRememberedFailures) carried.clear();
                carried.insert_or_assign(Key{identity(*placed), page, 0}, *placed);
            }
        }
        std::lock_guard lock(CACHE.mutex);
        cache_present(CACHE).mark_bad(source, page);
        return nullptr;
    }
    auto shared = std::make_shared<const raster::Pixmap>(std::move(*pixmap));
    store(source, page, 0, shared);
    return shared;
}

void drawn_as_placed(const Source& placed, std::uint32_t page) {
    {
        std::lock_guard lock(CACHE.mutex);
        if (!CACHE.cache || CACHE.cache->carried.erase(Key{identity(placed), page, 0}) == 0) return;
    }
    velmora_images::forget_bad_graphic(std::span<const std::uint8_t>(*placed), page);
}

SharedPixmap mip(const Source& source, std::uint32_t page, double width, double scale, const Source* placed) {
    SharedPixmap level = decoded(source, page, placed);
    if (!level) return nullptr;
    // Pixels per unit of drawn width at level 0; the clamp avoids a division by zero.
    const double r = double(level->width) / std::max(width, 0.000001);
    const double need = kOversampling * scale;
    std::uint8_t at = 0;
    // Steps down only while the next level is still dense enough. With 4,000 pixels over a width
    // of 100, r is 40; if the need is 12, level 1 gives 20 and is taken, level 2 would give 10 and
    // is not.
    while (at < kDeepestLevel && r / std::ldexp(1.0, at + 1) >= need && level->width > kFinalSide &&
           level->height > kFinalSide) {
        const std::uint8_t next = static_cast<std::uint8_t>(at + 1);
        SharedPixmap smaller = lookup(Key{identity(source), page, next});
        if (!smaller) {
            std::optional<raster::Pixmap> halved = halve(*level);
            // Without a smaller level the current one still serves, only larger than needed.
            if (!halved) break;
            smaller = std::make_shared<const raster::Pixmap>(std::move(*halved));
            store(source, page, next, smaller);
        }
        level = std::move(smaller);
        at = next;
    }
    return level;
}

SharedPixmap plate_pixmap(const SharedPixmap& pixmap, std::uint8_t plate) {
    if (!pixmap) return nullptr;
    const velmora_color::cms::ColorSettings settings = velmora_color::cms::active_settings();
    const PlateKey key{reinterpret_cast<std::uintptr_t>(pixmap.get()), plate};
    PlateCacheLock& plates = plate_cache();
    {
        std::lock_guard lock(plates.mutex);
        // Plates made under other colour settings are useless now, so the whole cache goes at
        // once.
        if (plates.cache && plates.cache->settings == settings) {
            if (const auto found = plates.cache->entries.find(key); found != plates.cache->entries.end()) {
                return found->second.second;
            }
        } else {
            plates.cache.reset();
        }
    }
    std::optional<raster::Pixmap> converted = plate_convert(*pixmap, *cmyk_table(), plate);
    if (!converted) return nullptr;
    auto shared = std::make_shared<const raster::Pixmap>(std::move(*converted));
    const std::uint64_t pixels = std::uint64_t{pixmap->width} * pixmap->height;
    if (pixels <= kMostPlatePixels) {
        std::lock_guard lock(plates.mutex);
        if (!plates.cache) plates.cache.emplace(PlateCache{settings, {}, 0});
        PlateCache& cache = *plates.cache;
        // The settings are compared again because another thread may have refilled the cache
        // during the conversion. An entry counts 8 bytes a pixel, 4 for each of its two pixmaps:
        // 1,000 × 1,000 pixels take 8,000,000. Over budget, everything is dropped rather than the
        // oldest.
        if (cache.settings != settings || cache.bytes + pixels * 8 > kPlateBudget) {
            cache.entries.clear();
            cache.bytes = 0;
            cache.settings = settings;
        }
        const auto [at, inserted] = cache.entries.insert_or_assign(key, std::pair{pixmap, shared});
        (void)at;
        // Replacing an entry leaves the total alone, as its size is already counted.
        if (inserted) cache.bytes += pixels * 8;
    }
    return shared;
}

std::uint64_t decode_attempts() { return decode_attempt_count.load(); }

// Remembered failures go too, so those pages are tried again. The two locks are taken one after
// the other, not nested, and pixmaps already handed out live on with their holders.
void reset() {
    {
        std::lock_guard lock(CACHE.mutex);
        CACHE.cache.reset();
    }
    PlateCacheLock& plates = plate_cache();
    std::lock_guard lock(plates.mutex);
    plates.cache.reset();
}

}  // namespace velmora_render::images
