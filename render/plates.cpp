#include "render/plates.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "images/images.hpp"
#include "render/raster/pool.hpp"

namespace velmora_render {

namespace {

// The table's cell and position along one axis for a component, exactly as
// cmyk_in finds them.
struct PlateAxis {
    std::size_t index = 0;
    float frac = 0.0f;
};

PlateAxis plate_axis(float v) {
    const float x = (std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f)) * 16.0f;
    PlateAxis axis;
    axis.index = std::min<std::size_t>(static_cast<std::size_t>(std::floor(x)), 15);
    axis.frac = x - float(axis.index);
    return axis;
}

std::uint8_t plate_level(float ink, float a) {
    return static_cast<std::uint8_t>(std::round((1.0f - std::clamp(ink, 0.0f, 1.0f)) * a));
}

// The table's inks of one channel, in a flat array (red slowest).
using PlateChannel = std::array<float, CmykTable::kEntries>;

// cmyk_in of one channel at an opaque colour, its eight corners summed in
// cmyk_in's order so that the result is the same to the bit (a corner of
// weight zero adds zero).
float plate_ink(const PlateChannel& e, const PlateAxis& r, const PlateAxis& g, const PlateAxis& b) {
    const std::size_t at = r.index * 289 + g.index * 17 + b.index;
    const float r0 = 1.0f - r.frac;
    const float g0 = 1.0f - g.frac;
    const float b0 = 1.0f - b.frac;
    float out = r0 * g0 * b0 * e[at];
    out += r0 * g0 * b.frac * e[at + 1];
    out += r0 * g.frac * b0 * e[at + 17];
    out += r0 * g.frac * b.frac * e[at + 18];
    out += r.frac * g0 * b0 * e[at + 289];
    out += r.frac * g0 * b.frac * e[at + 290];
    out += r.frac * g.frac * b0 * e[at + 306];
    out += r.frac * g.frac * b.frac * e[at + 307];
    return out;
}

struct PlateJob {
    const CmykTable* table = nullptr;
    std::uint8_t plate = 0;
    // Per colour level: the axis of an opaque pixel's component.
    std::array<PlateAxis, 256> opaque{};
    // The channels the plate reads (cyan, magenta, yellow for plate 4).
    std::array<PlateChannel, 3> channels{};
    std::size_t channel_count = 0;
    bool fast = false;
};

// Converts pixels [begin, end) of `in` into `out`.
void plate_span(const PlateJob& job, const std::uint8_t* in, std::uint8_t* out, std::size_t begin, std::size_t end) {
    std::uint32_t last_in = 0;
    std::uint32_t last_out = 0;
    bool have_last = false;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t* p = in + 4 * i;
        std::uint8_t* o = out + 4 * i;
        std::uint32_t packed = 0;
        std::memcpy(&packed, p, 4);
        if (have_last && packed == last_in) {
            std::memcpy(o, &last_out, 4);
            continue;
        }
        std::array<std::uint8_t, 4> result{};
        if (p[3] == 255 && job.fast) {
            const PlateAxis& r = job.opaque[p[0]];
            const PlateAxis& g = job.opaque[p[1]];
            const PlateAxis& b = job.opaque[p[2]];
            if (job.channel_count == 3) {
                result = {plate_level(plate_ink(job.channels[0], r, g, b), 255.0f),
                          plate_level(plate_ink(job.channels[1], r, g, b), 255.0f),
                          plate_level(plate_ink(job.channels[2], r, g, b), 255.0f), 255};
            } else {
                const std::uint8_t v = plate_level(plate_ink(job.channels[0], r, g, b), 255.0f);
                result = {v, v, v, 255};
            }
        } else {
            result = plate_pixel(*job.table, {p[0], p[1], p[2], p[3]}, job.plate);
        }
        std::memcpy(o, result.data(), 4);
        last_in = packed;
        std::memcpy(&last_out, result.data(), 4);
        have_last = true;
    }
}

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
        const std::uint8_t* row1 = src + std::size_t{std::min(2 * y + 1, h - 1)} * stride;
        std::uint8_t* o = dst + std::size_t{y} * w2 * 4;
        for (std::uint32_t x = 0; x < w2; ++x) {
            const std::size_t x0 = std::size_t{2 * x} * 4;
            const std::size_t x1 = std::size_t{std::min(2 * x + 1, w - 1)} * 4;
            for (std::size_t c = 0; c < 4; ++c) {
                o[4 * x + c] = static_cast<std::uint8_t>(
                    (unsigned(row0[x0 + c]) + row0[x1 + c] + row1[x0 + c] + row1[x1 + c]) >> 2);
            }
        }
    }
    return out;
}

std::array<std::uint8_t, 4> plate_pixel(const CmykTable& table, std::array<std::uint8_t, 4> rgba, std::uint8_t plate) {
    const std::uint8_t alpha = rgba[3];
    if (alpha == 0) return rgba;
    const float a = float(alpha);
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
    const std::size_t count = std::min(std::size_t{pixmap.width} * pixmap.height, pixmap.pixels.size() / 4);
    if (!velmora_images::zeroed_pixels(out.pixels, std::size_t{pixmap.width} * pixmap.height * 4)) {
        return std::nullopt;
    }
    auto job_data = std::make_unique<PlateJob>();
    PlateJob& plate_job = *job_data;
    plate_job.table = &table;
    plate_job.plate = plate;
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
    const std::size_t chunks = (count + kChunk - 1) / kChunk;
    const auto job = [&](std::size_t chunk) {
        const std::size_t begin = chunk * kChunk;
        plate_span(plate_job, pixmap.pixels.data(), out.pixels.data(), begin, std::min(begin + kChunk, count));
    };
    PlatePool& pool = plate_pool();
    const std::size_t workers = std::min<std::size_t>(std::thread::hardware_concurrency(), 8);
    std::unique_lock lock(pool.mutex, std::try_to_lock);
    if (chunks > 1 && workers > 1 && lock.owns_lock()) {
        pool.pool.run(chunks, workers - 1, job);
    } else {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) job(chunk);
    }
    return out;
}

}  // namespace velmora_render
