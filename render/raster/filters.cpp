#include "render/raster/filters.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <optional>
#include <variant>
#include <vector>

namespace velmora_render::raster {

namespace {

// Channel values are kept at 16 bits between passes (8-bit levels × 257), so
// that the six roundings of a blur stay well below one 8-bit level.
using FilterLevel = std::uint16_t;

// Columns of one job of the passes down the columns.
constexpr int kFilterColumnBlock = 32;
// Rows handed to one job of the pixel conversions.
constexpr int kFilterRowBlock = 32;
// Channels blurred side by side along the rows (rows × channels a pixel).
constexpr int kFilterRowLanes = 32;

// One box pass along a line of `length` elements of `Lanes` interleaved
// channels: each output the rounded mean of the 2r + 1 inputs around it,
// those beyond the ends counting as 0.
template <int Lanes>
void filter_box_pass(const FilterLevel* in, FilterLevel* out, int length, int r) {
    if (r <= 0) {
        std::copy(in, in + std::size_t(length) * Lanes, out);
        return;
    }
    const std::uint32_t n = 2u * std::uint32_t(r) + 1u;
    const std::uint32_t half = n / 2;
    // Division by n as a multiplication in single precision: within a
    // hundredth of a 16-bit level.
    const float inverse = 1.0f / float(n);
    std::uint32_t sums[Lanes] = {};
    for (int i = 0; i < std::min(r, length); ++i) {
        for (int c = 0; c < Lanes; ++c) sums[c] += in[std::size_t(i) * Lanes + c];
    }
    for (int i = 0; i < length; ++i) {
        const int enter = i + r;
        if (enter < length) {
            const FilterLevel* e = in + std::size_t(enter) * Lanes;
            for (int c = 0; c < Lanes; ++c) sums[c] += e[c];
        }
        FilterLevel* o = out + std::size_t(i) * Lanes;
        for (int c = 0; c < Lanes; ++c) {
            o[c] = static_cast<FilterLevel>(float(sums[c] + half) * inverse);
        }
        const int leave = i - r;
        if (leave >= 0) {
            const FilterLevel* l = in + std::size_t(leave) * Lanes;
            for (int c = 0; c < Lanes; ++c) sums[c] -= l[c];
        }
    }
}

// The three passes over one line, in place in `line`, with `spare` as much
// room again.
template <int Lanes>
void filter_three_passes(FilterLevel* line, FilterLevel* spare, int length, const std::array<int, 3>& radii) {
    filter_box_pass<Lanes>(line, spare, length, radii[0]);
    filter_box_pass<Lanes>(spare, line, length, radii[1]);
    filter_box_pass<Lanes>(line, spare, length, radii[2]);
    std::copy(spare, spare + std::size_t(length) * Lanes, line);
}

// Blurs a plane of `Channels` interleaved 16-bit channels in place: the
// passes along the rows, then down the columns (gathered kFilterColumnBlock
// at a time, a short last block padded with zeros).
template <int Channels>
bool filter_blur_plane(FilterLevel* plane, int width, int height, const std::array<int, 3>& radii,
                       const FilterRunner& run) {
    std::atomic_flag failed = ATOMIC_FLAG_INIT;
    // Along the rows: a few rows at a time, interleaved so that their
    // running sums go side by side.
    constexpr int kRowsAtOnce = kFilterRowLanes / Channels;
    const std::size_t row_jobs = std::size_t(height + kRowsAtOnce - 1) / kRowsAtOnce;
    run(row_jobs, [&](std::size_t job) {
        const int y0 = int(job) * kRowsAtOnce;
        const int rows = std::min(kRowsAtOnce, height - y0);
        std::vector<FilterLevel> line;
        std::vector<FilterLevel> spare;
        try {
            line.assign(std::size_t(width) * kFilterRowLanes, 0);
            spare.resize(line.size());
        } catch (const std::bad_alloc&) {
            failed.test_and_set();
            return;
        }
        for (int r = 0; r < rows; ++r) {
            const FilterLevel* from = plane + std::size_t(y0 + r) * width * Channels;
            FilterLevel* to = line.data() + r * Channels;
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < Channels; ++c) to[std::size_t(x) * kFilterRowLanes + c] = from[x * Channels + c];
            }
        }
        filter_three_passes<kFilterRowLanes>(line.data(), spare.data(), width, radii);
        for (int r = 0; r < rows; ++r) {
            FilterLevel* to = plane + std::size_t(y0 + r) * width * Channels;
            const FilterLevel* from = line.data() + r * Channels;
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < Channels; ++c) to[x * Channels + c] = from[std::size_t(x) * kFilterRowLanes + c];
            }
        }
    });
    if (failed.test()) return false;
    constexpr int kLanes = kFilterColumnBlock * Channels;
    const std::size_t column_jobs = std::size_t(width + kFilterColumnBlock - 1) / kFilterColumnBlock;
    run(column_jobs, [&](std::size_t job) {
        const int x0 = int(job) * kFilterColumnBlock;
        const int used = (std::min(width, x0 + kFilterColumnBlock) - x0) * Channels;
        std::vector<FilterLevel> line;
        std::vector<FilterLevel> spare;
        try {
            line.assign(std::size_t(height) * kLanes, 0);
            spare.resize(line.size());
        } catch (const std::bad_alloc&) {
            failed.test_and_set();
            return;
        }
        for (int y = 0; y < height; ++y) {
            const FilterLevel* from = plane + (std::size_t(y) * width + x0) * Channels;
            std::copy(from, from + used, line.data() + std::size_t(y) * kLanes);
        }
        filter_three_passes<kLanes>(line.data(), spare.data(), height, radii);
        for (int y = 0; y < height; ++y) {
            const FilterLevel* from = line.data() + std::size_t(y) * kLanes;
            std::copy(from, from + used, plane + (std::size_t(y) * width + x0) * Channels);
        }
    });
    return !failed.test();
}

std::uint32_t filter_byte_of(FilterLevel v) { return (std::uint32_t(v) + 128u) / 257u; }

float filter_unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The straight colour of every pixel of the layer when they all show one
// (within a level of rounding), judged against its most opaque pixel; none
// otherwise or when the layer is empty.
std::optional<Rgba> filter_single_colour(const std::uint32_t* words, int width, int height, int stride) {
    std::uint32_t best = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = words + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            if ((row[x] >> 24) > (best >> 24)) best = row[x];
        }
        if ((best >> 24) == 255) break;
    }
    const std::uint32_t top = best >> 24;
    if (top == 0) return std::nullopt;
    std::array<std::uint32_t, 3> straight{};
    for (int c = 0; c < 3; ++c) straight[c] = std::min((((best >> (16 - 8 * c)) & 0xffu) * 255u + top / 2) / top, 255u);
    // The premultiplied word expected at each alpha; a channel may differ by one.
    std::array<std::uint32_t, 256> expected{};
    for (std::uint32_t a = 0; a < 256; ++a) {
        expected[a] = a << 24 | (straight[0] * a + 127u) / 255u << 16 | (straight[1] * a + 127u) / 255u << 8 |
                      (straight[2] * a + 127u) / 255u;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = words + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t w = row[x];
            const std::uint32_t e = expected[w >> 24];
            if (w == e) continue;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t got = (w >> shift) & 0xffu;
                const std::uint32_t want = (e >> shift) & 0xffu;
                if (got + 1 < want || got > want + 1) return std::nullopt;
            }
        }
    }
    return Rgba{straight[0] / 255.0f, straight[1] / 255.0f, straight[2] / 255.0f, 1.0f};
}

}  // namespace

std::array<int, 3> box_radii(double sigma) {
    if (!(sigma > 0.0)) return {0, 0, 0};
    sigma = std::min(sigma, kLargestFilterDeviation);
    // Three boxes of widths wl or wu = wl + 2 whose variances add up to σ².
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double m_ideal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int m = static_cast<int>(std::lround(m_ideal));
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) out[std::size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
    return out;
}

Filter device_filter(const Filter& filter, const velmora_geom::Affine& to_device) {
    const double scale = std::sqrt(std::abs(to_device.determinant()));
    const auto device_sigma = [scale](float s) {
        const double v = double(s) * scale;
        return std::isfinite(v) && v > 0.0 ? float(std::min(v, kLargestFilterDeviation)) : 0.0f;
    };
    if (const BlurFilter* blur = std::get_if<BlurFilter>(&filter)) return BlurFilter{device_sigma(blur->std_dev)};
    const ShadowFilter& shadow = std::get<ShadowFilter>(filter);
    const auto& c = to_device.c;
    velmora_geom::Point offset{c[0] * shadow.offset.x + c[2] * shadow.offset.y,
                               c[1] * shadow.offset.x + c[3] * shadow.offset.y};
    if (!offset.is_finite() || std::abs(offset.x) > kLargestFilterDeviation ||
        std::abs(offset.y) > kLargestFilterDeviation) {
        offset = {};
    }
    return ShadowFilter{device_sigma(shadow.std_dev), shadow.color, offset};
}

double filter_reach(const Filter& filter) {
    const float sigma = std::visit([](const auto& f) { return f.std_dev; }, filter);
    const std::array<int, 3> radii = box_radii(sigma);
    double reach = double(radii[0] + radii[1] + radii[2]) + 1.0;
    if (const ShadowFilter* shadow = std::get_if<ShadowFilter>(&filter)) {
        reach += std::ceil(std::max(std::abs(shadow->offset.x), std::abs(shadow->offset.y)));
    }
    return reach;
}

bool apply_filter(const Filter& filter, std::uint32_t* words, int width, int height, int stride,
                  const FilterRunner& run) {
    if (width <= 0 || height <= 0) return true;
    const float sigma = std::visit([](const auto& f) { return f.std_dev; }, filter);
    const std::array<int, 3> radii = box_radii(sigma);
    const ShadowFilter* shadow = std::get_if<ShadowFilter>(&filter);
    // A layer of one colour (a shape filled for an effect) blurs as its
    // coverage painted in that colour, a quarter of the work.
    ShadowFilter one_colour;
    if (shadow == nullptr) {
        if (std::optional<Rgba> colour = filter_single_colour(words, width, height, stride)) {
            one_colour = {sigma, *colour, {}};
            shadow = &one_colour;
        }
    }
    const int channels = shadow != nullptr ? 1 : 4;
    std::vector<FilterLevel> plane;
    try {
        plane.resize(std::size_t(width) * height * channels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t row_jobs = std::size_t(height + kFilterRowBlock - 1) / kFilterRowBlock;
    const auto rows_of = [height](std::size_t job) {
        return std::pair{int(job) * kFilterRowBlock, std::min(height, int(job + 1) * kFilterRowBlock)};
    };
    run(row_jobs, [&](std::size_t job) {
        const auto [y0, y1] = rows_of(job);
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = words + std::size_t(y) * stride;
            FilterLevel* to = plane.data() + std::size_t(y) * width * channels;
            if (shadow != nullptr) {
                for (int x = 0; x < width; ++x) to[x] = static_cast<FilterLevel>((row[x] >> 24) * 257u);
            } else {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t w = row[x];
                    for (int c = 0; c < 4; ++c) to[x * 4 + c] = static_cast<FilterLevel>(((w >> (8 * c)) & 0xffu) * 257u);
                }
            }
        }
    });
    if (radii[0] + radii[1] + radii[2] > 0) {
        const bool blurred = shadow != nullptr ? filter_blur_plane<1>(plane.data(), width, height, radii, run)
                                               : filter_blur_plane<4>(plane.data(), width, height, radii, run);
        if (!blurred) return false;
    }
    if (shadow == nullptr) {
        run(row_jobs, [&](std::size_t job) {
            const auto [y0, y1] = rows_of(job);
            for (int y = y0; y < y1; ++y) {
                std::uint32_t* row = words + std::size_t(y) * stride;
                const FilterLevel* from = plane.data() + std::size_t(y) * width * 4;
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t a = filter_byte_of(from[x * 4 + 3]);
                    std::uint32_t w = a << 24;
                    for (int c = 0; c < 3; ++c) w |= std::min(filter_byte_of(from[x * 4 + c]), a) << (8 * c);
                    row[x] = w;
                }
            }
        });
        return true;
    }
    // The shadow: the blurred coverage in one colour, moved by whole pixels;
    // one premultiplied word per 8-bit level of coverage.
    std::array<std::uint32_t, 256> colour_at{};
    const float ca = filter_unit(shadow->color.a);
    for (std::uint32_t level = 0; level < 256; ++level) {
        const auto premultiplied = [&](float channel) {
            return static_cast<std::uint32_t>(std::lround(double(filter_unit(channel)) * ca * level));
        };
        const std::uint32_t a = premultiplied(1.0f);
        colour_at[level] = a << 24 | std::min(premultiplied(shadow->color.r), a) << 16 |
                           std::min(premultiplied(shadow->color.g), a) << 8 | std::min(premultiplied(shadow->color.b), a);
    }
    const long dx = std::lround(shadow->offset.x);
    const long dy = std::lround(shadow->offset.y);
    run(row_jobs, [&](std::size_t job) {
        const auto [y0, y1] = rows_of(job);
        for (int y = y0; y < y1; ++y) {
            std::uint32_t* row = words + std::size_t(y) * stride;
            const long sy = y - dy;
            if (sy < 0 || sy >= height) {
                std::fill(row, row + width, 0u);
                continue;
            }
            const FilterLevel* from = plane.data() + std::size_t(sy) * width;
            for (int x = 0; x < width; ++x) {
                const long sx = x - dx;
                row[x] = sx >= 0 && sx < width ? colour_at[filter_byte_of(from[sx])] : 0u;
            }
        }
    });
    return true;
}

}  // namespace velmora_render::raster
