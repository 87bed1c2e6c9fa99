/*
 * Halves pixmaps and turns premultiplied RGBA pixels into the greys of ink plates. plate_convert
 * fills one PlateJob, which is read-only once conversion starts, and cuts the image into chunks
 * that plate_span converts on the shared worker pool or on the calling thread. Chunks write
 * disjoint ranges of the output, so they need no locking among themselves. Opaque pixels are
 * gathered into blocks and interpolated from flat copies of the table, while the others go through
 * plate_pixel. The two routes mirror each other's arithmetic, so a change to one belongs in the
 * other as well.
 */
#include "render/plates.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "base/threads.hpp"
#include "images/images.hpp"
#include "render/raster/pool.hpp"

namespace velmora_render {

namespace {

// The table's cell and position along one axis for a component, exactly as
// cmyk_in finds them.
struct PlateAxis {
    // Lower corner of the cell, 0 to 15; the upper corner is index + 1, at most 16, the last of
    // the 17 steps of an axis.
    std::size_t index = 0;
    float frac = 0.0f;
};

PlateAxis plate_axis(float v) {
    // NaN is replaced first because std::clamp passes it through and converting it to an integer
    // is undefined.
    const float x = (std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f)) * 16.0f;
    PlateAxis axis;
    // The limit of 15 keeps an upper corner available at full colour: v = 1 gives x = 16, index 15
    // and frac 1, so all the weight falls on corner 16.
    axis.index = std::min<std::size_t>(static_cast<std::size_t>(std::floor(x)), 15);
    axis.frac = x - float(axis.index);
    return axis;
}

// round((1 − clamp(ink, 0, 1)) × a), halves away from zero. The value lies
// in 0..255, where the whole part and the fraction are exact, so this equals
// std::round without its library call.
std::uint8_t plate_level(float ink, float a) {
    const float x = (1.0f - std::clamp(ink, 0.0f, 1.0f)) * a;
    // Written as a negation so that NaN also ends here, before the conversion to an integer. For
    // ink 0.5 and a = 255, x is 127.5 and the level 128; for ink 0.25, x is 191.25 and the level
    // 191.
    if (!(x > 0.0f)) return 0;
    const auto whole = static_cast<std::uint32_t>(x);
    const std::uint32_t level = whole + ((x - float(whole)) >= 0.5f ? 1u : 0u);
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(level, 255));
}

// The table's inks of one channel, in a flat array (red slowest).
using PlateChannel = std::array<float, CmykTable::kEntries>;

struct PlateJob {
    // Borrowed from the caller of plate_convert, so the table must outlive the conversion.
    const CmykTable* table = nullptr;
    std::uint8_t plate = 0;
    // Per colour level: the axis of an opaque pixel's component.
    std::array<PlateAxis, 256> opaque{};
    // The channels the plate reads (cyan, magenta, yellow for plate 4).
    std::array<PlateChannel, 3> channels{};
    // 3 for plate 4, 1 for a single ink; stays 0 when fast is false, as the channels are then not
    // filled.
    std::size_t channel_count = 0;
    bool fast = false;
};

// Pixels scanned per block and also the capacity of the PlateBlock arrays, so even a fully opaque
// block fits.
constexpr std::size_t kPlateBlock = 256;

// The opaque pixels of one block, their table cells and positions, and the
// eight corner inks of one channel at each.
struct PlateBlock {
    // Offset of the pixel from the start of the block; needed because skipped translucent pixels
    // leave gaps, so entry j need not be pixel j.
    std::array<std::uint32_t, kPlateBlock> where{};
    std::array<std::uint32_t, kPlateBlock> at{};
    std::array<float, kPlateBlock> fr{};
    std::array<float, kPlateBlock> fg{};
    std::array<float, kPlateBlock> fb{};
    std::array<std::array<float, kPlateBlock>, 8> corner{};
    std::array<float, kPlateBlock> ink{};
};

// plate_ink over a block, lane by lane with the same operations in the same
// order (so the compiler may run several lanes at once without changing a
// bit of any result).
void plate_block_inks(PlateBlock& block, const PlateChannel& e, std::size_t n) {
    // Steps of 1, 17 and 289 move one corner up in blue, green and red: bit 0 of k picks the upper
    // blue, bit 1 the upper green, bit 2 the upper red. The largest cell start is 15 × 307 = 4605,
    // so the highest index read is 4912.
    static constexpr std::array<std::uint32_t, 8> kOffsets{0, 1, 17, 18, 289, 290, 306, 307};
    for (std::size_t k = 0; k < 8; ++k) {
        for (std::size_t j = 0; j < n; ++j) block.corner[k][j] = e[block.at[j] + kOffsets[k]];
    }
    for (std::size_t j = 0; j < n; ++j) {
        const float rf = block.fr[j];
        const float gf = block.fg[j];
        const float bf = block.fb[j];
        const float r0 = 1.0f - rf;
        const float g0 = 1.0f - gf;
        const float b0 = 1.0f - bf;
        // The eight weights follow the order of kOffsets. With rf = 0.5 and gf = bf = 0, the
        // result is half of corner 0 plus half of corner 4.
        float out = r0 * g0 * b0 * block.corner[0][j];
        out += r0 * g0 * bf * block.corner[1][j];
        out += r0 * gf * b0 * block.corner[2][j];
        out += r0 * gf * bf * block.corner[3][j];
        out += rf * g0 * b0 * block.corner[4][j];
        out += rf * g0 * bf * block.corner[5][j];
        out += rf * gf * b0 * block.corner[6][j];
        out += rf * gf * bf * block.corner[7][j];
        block.ink[j] = out;
    }
}

// Converts pixels [begin, end) of `in` into `out`: opaque pixels block by
// block through the flat tables, the others one by one.
void plate_span(const PlateJob& job, const std::uint8_t* in, std::uint8_t* out, std::size_t begin, std::size_t end) {
    if (!job.fast) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint8_t* p = in + 4 * i;
            const auto result = plate_pixel(*job.table, {p[0], p[1], p[2], p[3]}, job.plate);
            std::memcpy(out + 4 * i, result.data(), 4);
        }
        return;
    }
    // One block per call, so chunks running at the same time share no scratch memory.
    auto block = std::make_unique<PlateBlock>();
    for (std::size_t first = begin; first < end; first += kPlateBlock) {
        const std::size_t stop = std::min(first + kPlateBlock, end);
        std::size_t n = 0;
        for (std::size_t i = first; i < stop; ++i) {
            const std::uint8_t* p = in + 4 * i;
            // The opaque lookup holds only for alpha 255; other pixels must first be divided by
            // their own alpha.
            if (p[3] != 255) {
                const auto result = plate_pixel(*job.table, {p[0], p[1], p[2], p[3]}, job.plate);
                std::memcpy(out + 4 * i, result.data(), 4);
                continue;
            }
            const PlateAxis& r = job.opaque[p[0]];
            const PlateAxis& g = job.opaque[p[1]];
            const PlateAxis& b = job.opaque[p[2]];
            block->where[n] = static_cast<std::uint32_t>(i - first);
            // For pure red (255, 0, 0) the red index is 15 with frac 1, so at is 4335 and the
            // whole weight lands on corner 4, entry 4624 = 16 × 289.
            block->at[n] = static_cast<std::uint32_t>(r.index * 289 + g.index * 17 + b.index);
            block->fr[n] = r.frac;
            block->fg[n] = g.frac;
            block->fb[n] = b.frac;
            ++n;
        }
        std::uint8_t* o = out + 4 * first;
        for (std::size_t c = 0; c < job.channel_count; ++c) {
            // Cells and fractions are gathered once and reused for each channel; only the corner
            // inks change.
            plate_block_inks(*block, job.channels[c], n);
            for (std::size_t j = 0; j < n; ++j) {
                std::uint8_t* px = o + 4 * std::size_t{block->where[j]};
                const std::uint8_t v = plate_level(block->ink[j], 255.0f);
                // Plate 4 puts cyan, magenta and yellow into the red, green and blue bytes in
                // turn; a single plate repeats its grey in all three.
                if (job.channel_count == 3) {
                    px[c] = v;
                } else {
                    px[0] = px[1] = px[2] = v;
                }
                px[3] = 255;
            }
        }
    }
}

// The mutex admits one conversion at a time to the pool; hold it for the whole run.
struct PlatePool {
    std::mutex mutex;
    raster::WorkerPool pool;
};

PlatePool& plate_pool() {
    static PlatePool pool;
    return pool;
}

}  // namespace

std::optional<raster::Pixmap> halve(const raster::Pixmap& pixmap) {
    const std::uint32_t w = pixmap.width;
    const std::uint32_t h = pixmap.height;
    const std::uint32_t w2 = std::max<std::uint32_t>(w / 2, 1);
    const std::uint32_t h2 = std::max<std::uint32_t>(h / 2, 1);
    raster::Pixmap out;
    out.width = static_cast<std::uint16_t>(w2);
    out.height = static_cast<std::uint16_t>(h2);
    out.has_alpha = true;
    // A buffer shorter than its stated size counts as unreadable as a whole, not row by row. An
    // empty side still yields 1: 0 × 10 becomes 1 × 5.
    if (w == 0 || h == 0 || pixmap.pixels.size() < std::size_t{w} * h * 4) {
        // Nothing to read: a transparent pixmap of the halved size.
        try {
            out.pixels.assign(std::size_t{w2} * h2 * 4, 0);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        return out;
    }
    if (!velmora_images::zeroed_pixels(out.pixels, std::size_t{w2} * h2 * 4)) return std::nullopt;
    const std::uint8_t* src = pixmap.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    const std::size_t stride = std::size_t{w} * 4;
    for (std::uint32_t y = 0; y < h2; ++y) {
        const std::uint8_t* row0 = src + std::size_t{2 * y} * stride;
        // The clamp acts only at height 1, where both rows are row 0; the columns below behave the
        // same way at width 1.
        const std::uint8_t* row1 = src + std::size_t{std::min(2 * y + 1, h - 1)} * stride;
        std::uint8_t* o = dst + std::size_t{y} * w2 * 4;
        for (std::uint32_t x = 0; x < w2; ++x) {
            const std::size_t x0 = std::size_t{2 * x} * 4;
            const std::size_t x1 = std::size_t{std::min(2 * x + 1, w - 1)} * 4;
            for (std::size_t c = 0; c < 4; ++c) {
                // Averaging premultiplied bytes, alpha included, keeps a colour from exceeding its
                // alpha. 255, 255, 255 and 0 sum to 765 and give 191.
                o[4 * x + c] = static_cast<std::uint8_t>(
                    (unsigned(row0[x0 + c]) + row0[x1 + c] + row1[x0 + c] + row1[x1 + c]) >> 2);
            }
        }
    }
    return out;
}

std::array<std::uint8_t, 4> plate_pixel(const CmykTable& table, std::array<std::uint8_t, 4> rgba, std::uint8_t plate) {
    const std::uint8_t alpha = rgba[3];
    // Also keeps the division by alpha below from dividing by zero.
    if (alpha == 0) return rgba;
    const float a = float(alpha);
    // Undoes the premultiplication: 64 at alpha 128 becomes about 127.5, or 0.5 of full. The
    // limits of 1 catch colours larger than their alpha. plate_level multiplies by alpha again, so
    // ink 0.25 gives 96 here.
    const float f = 255.0f / a;
    const std::array<float, 4> ink =
        cmyk_in(table, {std::min(float(rgba[0]) * f / 255.0f, 1.0f), std::min(float(rgba[1]) * f / 255.0f, 1.0f),
                        std::min(float(rgba[2]) * f / 255.0f, 1.0f)});
    if (plate == 4) return {plate_level(ink[0], a), plate_level(ink[1], a), plate_level(ink[2], a), alpha};
    const std::uint8_t v = plate_level(ink[std::min<std::uint8_t>(plate, 3)], a);
    return {v, v, v, alpha};
}

std::optional<raster::Pixmap> plate_convert(const raster::Pixmap& pixmap, const CmykTable& table,
                                            std::uint8_t plate) {
    raster::Pixmap out;
    out.width = pixmap.width;
    out.height = pixmap.height;
    out.has_alpha = true;
    // Limits the work to the pixels the input buffer holds, so a short buffer is never read past
    // its end.
    const std::size_t count = std::min(std::size_t{pixmap.width} * pixmap.height, pixmap.pixels.size() / 4);
    if (!velmora_images::zeroed_pixels(out.pixels, std::size_t{pixmap.width} * pixmap.height * 4)) {
        return std::nullopt;
    }
    auto job_data = std::make_unique<PlateJob>();
    PlateJob& plate_job = *job_data;
    plate_job.table = &table;
    plate_job.plate = plate;
    // The same expression as in plate_pixel with its factor f equal to 1, as it is for alpha 255.
    for (std::size_t v = 0; v < 256; ++v) plate_job.opaque[v] = plate_axis(std::min(float(v) * 1.0f / 255.0f, 1.0f));
    // The fast path reads the table without bounds checks: only a full one.
    plate_job.fast = table.entries.size() == CmykTable::kEntries;
    if (plate_job.fast) {
        plate_job.channel_count = plate == 4 ? 3 : 1;
        for (std::size_t c = 0; c < plate_job.channel_count; ++c) {
            const std::size_t k = plate == 4 ? c : std::min<std::size_t>(plate, 3);
            for (std::size_t i = 0; i < CmykTable::kEntries; ++i) plate_job.channels[c][i] = table.entries[i][k];
        }
    }

    constexpr std::size_t kChunk = 1 << 16;
    // Rounded up: 100000 pixels make two chunks, the second of 34464; no pixels make none.
    const std::size_t chunks = (count + kChunk - 1) / kChunk;
    const auto job = [&](std::size_t chunk) {
        const std::size_t begin = chunk * kChunk;
        plate_span(plate_job, pixmap.pixels.data(), out.pixels.data(), begin, std::min(begin + kChunk, count));
    };
    PlatePool& pool = plate_pool();
    const std::size_t workers = std::min<std::size_t>(base::usable_cores(), 8);
    // Does not wait: if another conversion holds the pool, this one runs its chunks on its own
    // thread, with the same result.
    std::unique_lock lock(pool.mutex, std::try_to_lock);
    if (chunks > 1 && workers > 1 && lock.owns_lock()) {
        // The job refers to locals of this call, so this relies on run returning only after the
        // last chunk is done.
        pool.pool.run(chunks, workers - 1, job);
    } else {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) job(chunk);
    }
    return out;
}

}  // namespace velmora_render
