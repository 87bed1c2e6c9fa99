#include "render/raster/filters.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Memory a thread keeps between filters (the planes and lines of large
// layers would otherwise be fresh pages, faulted in and cleared every time).
// Not cleared: every use writes what it reads. Above kFilterKeptLevels the
// memory is given back after use.
constexpr std::size_t kFilterKeptLevels = std::size_t{16} << 20;

class FilterBuffer {
public:
    // `count` levels, or null when they cannot be allocated.
    FilterLevel* take(std::size_t count) {
        if (count > size_) {
            data_.reset(new (std::nothrow) FilterLevel[count]);
            size_ = data_ ? count : 0;
        }
        return data_.get();
    }
    void trim() {
        if (size_ > kFilterKeptLevels) {
            data_.reset();
            size_ = 0;
        }
    }

private:
    std::unique_ptr<FilterLevel[]> data_;
    std::size_t size_ = 0;
};

// The plane of the filter running on this thread, and the two lines of the
// passes this thread runs.
FilterBuffer& filter_plane_buffer() {
    thread_local FilterBuffer buffer;
    return buffer;
}
FilterBuffer& filter_line_buffer() {
    thread_local FilterBuffer buffer;
    return buffer;
}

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

// The largest product of the three box widths summed in 32 bits at once.
constexpr std::uint32_t kFilterLargestFusedCells = 65'537;

// Whether two positions of a line hold the same levels in every lane.
template <int Lanes>
bool filter_same_levels(const FilterLevel* a, const FilterLevel* b) {
    std::uint32_t differ = 0;
    for (int c = 0; c < Lanes; ++c) differ |= std::uint32_t(a[c] ^ b[c]);
    return differ == 0;
}

// The three box passes in one sweep from `in` to `out`: three running sums,
// each fed by the one before, the first two kept over the last widths of
// positions in `ring`; one rounding at the end.
//
// Once the last n1 + n2 + n3 − 2 inputs are equal, every sum and every
// position of the rings holds that level times its widths, and they keep
// those values while the input stays the same: the rest of such a run is
// written as the level it rounds to without being summed (the same values
// the sweep would give).
template <int Lanes>
void filter_fused_passes(const FilterLevel* in, FilterLevel* out, int length, const std::array<int, 3>& radii,
                         std::uint32_t* ring) {
    const int n1 = 2 * radii[0] + 1;
    const int n2 = 2 * radii[1] + 1;
    const int n3 = 2 * radii[2] + 1;
    const int reach = radii[0] + radii[1] + radii[2];
    // Equal inputs over this many positions before the current one fill the sums.
    const int filled = n1 + n2 + n3 - 3;
    std::uint32_t* first = ring;                            // n2 positions of the first sums
    std::uint32_t* second = ring + std::size_t(n2) * Lanes;  // n3 positions of the second
    std::fill(ring, second + std::size_t(n3) * Lanes, 0u);
    std::uint32_t s1[Lanes] = {};
    std::uint32_t s2[Lanes] = {};
    std::uint32_t s3[Lanes] = {};
    const std::uint32_t cells = std::uint32_t(n1) * std::uint32_t(n2) * std::uint32_t(n3);
    const std::uint32_t half = cells / 2;
    const float inverse = 1.0f / float(cells);
    // The input before the line is transparent: a run of zeros that has
    // filled the (zero) sums.
    static constexpr FilterLevel kNoLevels[Lanes] = {};
    const FilterLevel* previous = kNoLevels;
    int run_from = -filled;
    int at1 = 0;
    int at2 = 0;
    for (int t = 0; t < length + reach; ++t) {
        const FilterLevel* e = nullptr;
        if (t < length) {
            e = in + std::size_t(t) * Lanes;
            if (!filter_same_levels<Lanes>(e, previous)) run_from = t;
            previous = e;
            for (int c = 0; c < Lanes; ++c) s1[c] += e[c];
        }
        if (t >= n1 && t - n1 < length) {
            const FilterLevel* l = in + std::size_t(t - n1) * Lanes;
            for (int c = 0; c < Lanes; ++c) s1[c] -= l[c];
        }
        std::uint32_t* p1 = first + std::size_t(at1) * Lanes;
        for (int c = 0; c < Lanes; ++c) {
            s2[c] += s1[c] - p1[c];
            p1[c] = s1[c];
        }
        at1 = at1 + 1 == n2 ? 0 : at1 + 1;
        std::uint32_t* p2 = second + std::size_t(at2) * Lanes;
        for (int c = 0; c < Lanes; ++c) {
            s3[c] += s2[c] - p2[c];
            p2[c] = s2[c];
        }
        at2 = at2 + 1 == n3 ? 0 : at2 + 1;
        FilterLevel level[Lanes];
        for (int c = 0; c < Lanes; ++c) level[c] = static_cast<FilterLevel>(float(s3[c] + half) * inverse);
        if (t >= reach) std::copy(level, level + Lanes, out + std::size_t(t - reach) * Lanes);
        if (e == nullptr || t - run_from < filled) continue;
        // The sums are filled: skip to the last input equal to this one.
        int last = t;
        while (last + 1 < length && filter_same_levels<Lanes>(in + std::size_t(last + 1) * Lanes, e)) ++last;
        for (int u = std::max(t + 1, reach); u <= last; ++u)
            std::copy(level, level + Lanes, out + std::size_t(u - reach) * Lanes);
        previous = in + std::size_t(last) * Lanes;
        t = last;
    }
}

// The memory of the fused sweep's sums on this thread.
std::vector<std::uint32_t>& filter_ring_buffer() {
    thread_local std::vector<std::uint32_t> ring;
    return ring;
}

// The three passes over one line held in `line`, with `spare` as much room
// again; the result is in the one returned.
template <int Lanes>
const FilterLevel* filter_three_passes(FilterLevel* line, FilterLevel* spare, int length,
                                       const std::array<int, 3>& radii) {
    const std::uint64_t cells =
        std::uint64_t(2 * radii[0] + 1) * std::uint64_t(2 * radii[1] + 1) * std::uint64_t(2 * radii[2] + 1);
    if (cells <= kFilterLargestFusedCells) {
        std::vector<std::uint32_t>& ring = filter_ring_buffer();
        const std::size_t needed = std::size_t(2 * radii[1] + 1 + 2 * radii[2] + 1) * Lanes;
        if (ring.size() < needed) ring.resize(needed);
        filter_fused_passes<Lanes>(line, spare, length, radii, ring.data());
        return spare;
    }
    filter_box_pass<Lanes>(line, spare, length, radii[0]);
    filter_box_pass<Lanes>(spare, line, length, radii[1]);
    filter_box_pass<Lanes>(line, spare, length, radii[2]);
    return spare;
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
        // Lanes of rows past the last are left as they are: never read back.
        const std::size_t lanes = std::size_t(width) * kFilterRowLanes;
        FilterLevel* line = filter_line_buffer().take(2 * lanes);
        if (line == nullptr) {
            failed.test_and_set();
            return;
        }
        FilterLevel* spare = line + lanes;
        // Interleaved position by position: each position's lanes written
        // together, the rows read side by side.
        FilterLevel* rows_at[kRowsAtOnce];
        for (int r = 0; r < rows; ++r) rows_at[r] = plane + std::size_t(y0 + r) * width * Channels;
        for (int x = 0; x < width; ++x) {
            FilterLevel* to = line + std::size_t(x) * kFilterRowLanes;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < Channels; ++c) to[r * Channels + c] = rows_at[r][x * Channels + c];
            }
        }
        const FilterLevel* blurred = filter_three_passes<kFilterRowLanes>(line, spare, width, radii);
        for (int x = 0; x < width; ++x) {
            const FilterLevel* from = blurred + std::size_t(x) * kFilterRowLanes;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < Channels; ++c) rows_at[r][x * Channels + c] = from[r * Channels + c];
            }
        }
    });
    if (failed.test()) return false;
    constexpr int kLanes = kFilterColumnBlock * Channels;
    const std::size_t column_jobs = std::size_t(width + kFilterColumnBlock - 1) / kFilterColumnBlock;
    run(column_jobs, [&](std::size_t job) {
        const int x0 = int(job) * kFilterColumnBlock;
        const int used = (std::min(width, x0 + kFilterColumnBlock) - x0) * Channels;
        // Lanes past the last column are left as they are: never read back.
        const std::size_t lanes = std::size_t(height) * kLanes;
        FilterLevel* line = filter_line_buffer().take(2 * lanes);
        if (line == nullptr) {
            failed.test_and_set();
            return;
        }
        FilterLevel* spare = line + lanes;
        for (int y = 0; y < height; ++y) {
            const FilterLevel* from = plane + (std::size_t(y) * width + x0) * Channels;
            std::copy(from, from + used, line + std::size_t(y) * kLanes);
        }
        const FilterLevel* blurred = filter_three_passes<kLanes>(line, spare, height, radii);
        for (int y = 0; y < height; ++y) {
            const FilterLevel* from = blurred + std::size_t(y) * kLanes;
            std::copy(from, from + used, plane + (std::size_t(y) * width + x0) * Channels);
        }
    });
    return !failed.test();
}

std::uint32_t filter_byte_of(FilterLevel v) { return (std::uint32_t(v) + 128u) / 257u; }

float filter_unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The straight colour of every pixel of the layer when they all show one
// (within a level of rounding), judged against its most opaque pixel (the
// first in row order); none otherwise or when the layer is empty.
std::optional<Rgba> filter_single_colour(const std::uint32_t* words, int width, int height, int stride) {
    std::uint32_t top = 0;
    for (int y = 0; y < height && top < 255; ++y) {
        const std::uint32_t* row = words + std::size_t(y) * stride;
        std::uint32_t most = 0;
        for (int x = 0; x < width; ++x) most = std::max(most, row[x] >> 24);
        top = std::max(top, most);
    }
    if (top == 0) return std::nullopt;
    std::uint32_t best = 0;
    for (int y = 0; y < height && best == 0; ++y) {
        const std::uint32_t* row = words + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            if ((row[x] >> 24) == top) {
                best = row[x];
                break;
            }
        }
    }
    std::array<std::uint32_t, 3> straight{};
    for (int c = 0; c < 3; ++c) straight[c] = std::min((((best >> (16 - 8 * c)) & 0xffu) * 255u + top / 2) / top, 255u);
    // The premultiplied word expected at each alpha; a channel may differ by one.
    std::array<std::uint32_t, 256> expected{};
    for (std::uint32_t a = 0; a < 256; ++a) {
        expected[a] = a << 24 | (straight[0] * a + 127u) / 255u << 16 | (straight[1] * a + 127u) / 255u << 8 |
                      (straight[2] * a + 127u) / 255u;
    }
    const auto matches = [&expected](std::uint32_t w) {
        const std::uint32_t e = expected[w >> 24];
        if (w == e) return true;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t got = (w >> shift) & 0xffu;
            const std::uint32_t want = (e >> shift) & 0xffu;
            if (got + 1 < want || got > want + 1) return false;
        }
        return true;
    };
    // Rows of nothing but clear pixels and the most opaque one's word (the
    // bulk of a filled shape) pass as a whole when that word does.
    const bool best_matches = matches(best);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = words + std::size_t(y) * stride;
        if (best_matches) {
            std::uint32_t others = 0;
            for (int x = 0; x < width; ++x) others |= std::uint32_t(row[x] != 0) & std::uint32_t(row[x] != best);
            if (others == 0) continue;
        }
        for (int x = 0; x < width; ++x) {
            if (!matches(row[x])) return std::nullopt;
        }
    }
    return Rgba{straight[0] / 255.0f, straight[1] / 255.0f, straight[2] / 255.0f, 1.0f};
}

// A box of pixels: columns x0 to x1 − 1, rows y0 to y1 − 1.
struct FilterBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The box of the pixels that are not transparent (premultiplied: any word
// not 0); empty when there are none.
FilterBox filter_content_box(const std::uint32_t* words, int width, int height, int stride) {
    FilterBox box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = words + std::size_t(y) * stride;
        int first = 0;
        while (first < width && row[first] == 0) ++first;
        if (first == width) continue;
        int last = width;
        while (last > first && row[last - 1] == 0) --last;
        box.x0 = std::min(box.x0, first);
        box.x1 = std::max(box.x1, last);
        box.y0 = std::min(box.y0, y);
        box.y1 = y + 1;
    }
    return box;
}

// One premultiplied word of the shadow's colour per 8-bit level of coverage.
std::array<std::uint32_t, 256> filter_shadow_words(const ShadowFilter& shadow) {
    std::array<std::uint32_t, 256> words{};
    const float ca = filter_unit(shadow.color.a);
    for (std::uint32_t level = 0; level < 256; ++level) {
        const auto premultiplied = [&](float channel) {
            return static_cast<std::uint32_t>(std::lround(double(filter_unit(channel)) * ca * level));
        };
        const std::uint32_t a = premultiplied(1.0f);
        words[level] = a << 24 | std::min(premultiplied(shadow.color.r), a) << 16 |
                       std::min(premultiplied(shadow.color.g), a) << 8 | std::min(premultiplied(shadow.color.b), a);
    }
    return words;
}

// A coverage blur of a large deviation runs on a grid f times coarser, at
// least kFilterReducedDeviation pixels of deviation remaining there: its
// result is smooth enough to be read back between the grid's points.
constexpr double kFilterReducedDeviation = 5.0;
// The coarsest grid.
constexpr int kFilterLargestReduction = 64;

int filter_reduction(double sigma) {
    if (!(sigma >= 2.0 * kFilterReducedDeviation)) return 1;
    return static_cast<int>(std::min(std::floor(sigma / kFilterReducedDeviation), double(kFilterLargestReduction)));
}

// The shadow filter (or a one-colour blur) on a grid f times coarser: the
// coverage averaged over f × f cells, blurred by the deviation left once
// the averaging and the reading back are counted, and read back by linear
// interpolation between the cells' centres, down the columns then along the
// rows, in the shadow's colour and moved by its offset.
bool filter_reduced_shadow(const ShadowFilter& shadow, float sigma, int f, std::uint32_t* words, int width,
                           int height, int stride, const FilterRunner& run) {
    // Averaging over f adds a variance of f² / 12, reading back f² / 6.
    const double coarse = std::sqrt(std::max(double(sigma) * sigma / (double(f) * f) - 0.25, 0.0));
    const std::array<int, 3> radii = box_radii(coarse);
    // Cell (i, j) holds the mean coverage of pixels (i − margin) f … + f − 1
    // and likewise for rows, those outside the layer counting as transparent.
    // The margin takes the passes' reach and two cells more, so that the
    // outermost cells stay transparent and reading back needs no bounds.
    const int margin = radii[0] + radii[1] + radii[2] + 2;
    const int cells_x = (width + f - 1) / f;
    const int cells_y = (height + f - 1) / f;
    const int gw = cells_x + 2 * margin;
    const int gh = cells_y + 2 * margin;
    FilterBuffer& buffer = filter_plane_buffer();
    FilterLevel* grid = buffer.take(std::size_t(gw) * gh);
    if (grid == nullptr) return false;
    struct TrimAfterReduced {
        FilterBuffer& buffer;
        ~TrimAfterReduced() { buffer.trim(); }
    } trim_after{buffer};

    const std::uint32_t cell = std::uint32_t(f) * std::uint32_t(f);
    const std::size_t grid_jobs = std::size_t(gh + kFilterRowBlock - 1) / kFilterRowBlock;
    run(grid_jobs, [&](std::size_t job) {
        std::vector<std::uint32_t> sums(static_cast<std::size_t>(cells_x));
        const int j1 = std::min(gh, int(job + 1) * kFilterRowBlock);
        for (int j = int(job) * kFilterRowBlock; j < j1; ++j) {
            FilterLevel* to = grid + std::size_t(j) * gw;
            const int cy = j - margin;
            if (cy < 0 || cy >= cells_y) {
                std::fill(to, to + gw, FilterLevel{0});
                continue;
            }
            std::fill(sums.begin(), sums.end(), 0u);
            const int y1 = std::min((cy + 1) * f, height);
            for (int y = cy * f; y < y1; ++y) {
                const std::uint32_t* row = words + std::size_t(y) * stride;
                const int whole = width / f;
                for (int i = 0; i < whole; ++i) {
                    const std::uint32_t* p = row + std::size_t(i) * f;
                    std::uint32_t sum = 0;
                    for (int k = 0; k < f; ++k) sum += p[k] >> 24;
                    sums[std::size_t(i)] += sum;
                }
                for (int x = whole * f; x < width; ++x) sums[std::size_t(whole)] += row[x] >> 24;
            }
            std::fill(to, to + margin, FilterLevel{0});
            for (int i = 0; i < cells_x; ++i)
                to[margin + i] = static_cast<FilterLevel>((sums[std::size_t(i)] * 257u + cell / 2) / cell);
            std::fill(to + margin + cells_x, to + gw, FilterLevel{0});
        }
    });
    if (radii[0] + radii[1] + radii[2] > 0 && !filter_blur_plane<1>(grid, gw, gh, radii, run)) return false;

    // Pixel p lies between cells floor(t) and floor(t) + 1 of
    // t = (p + 0.5) / f − 0.5 + margin, the next one weighted in 1/256ths.
    const std::array<std::uint32_t, 256> colour_at = filter_shadow_words(shadow);
    const long dx = std::lround(shadow.offset.x);
    const long dy = std::lround(shadow.offset.y);
    struct Tap {
        int cell;
        std::uint32_t weight;
    };
    const auto tap_of = [f, margin](long p) {
        const double t = (double(p) + 0.5) / f - 0.5 + margin;
        const double fl = std::floor(t);
        return Tap{static_cast<int>(fl), static_cast<std::uint32_t>(std::lround((t - fl) * 256.0))};
    };
    // Pixels whose cells are all inside the grid but the outermost (beyond
    // them the result is transparent), moved by the offset.
    const long cx0 = std::clamp<long>(long(1 - margin) * f + dx, 0, width);
    const long cx1 = std::clamp<long>(long(cells_x + margin - 1) * f + dx, 0, width);
    const long cy0 = std::clamp<long>(long(1 - margin) * f + dy, 0, height);
    const long cy1 = std::clamp<long>(long(cells_y + margin - 1) * f + dy, 0, height);
    const std::size_t span = static_cast<std::size_t>(std::max<long>(cx1 - cx0, 0));
    std::vector<Tap> columns(span);
    for (long x = cx0; x < cx1; ++x) columns[std::size_t(x - cx0)] = tap_of(x - dx);
    const std::size_t row_jobs = std::size_t(height + kFilterRowBlock - 1) / kFilterRowBlock;
    run(row_jobs, [&](std::size_t job) {
        // Two rows of cells read back along the row (levels × 256), kept while
        // the pixel rows between them last.
        std::vector<std::uint32_t> upper(span);
        std::vector<std::uint32_t> lower(span);
        int upper_cell = -1;
        const auto along = [&](int j, std::vector<std::uint32_t>& out) {
            const FilterLevel* cells = grid + std::size_t(j) * gw;
            for (std::size_t k = 0; k < span; ++k) {
                const Tap u = columns[k];
                out[k] = cells[u.cell] * (256u - u.weight) + cells[u.cell + 1] * u.weight;
            }
        };
        const int y1 = std::min(height, int(job + 1) * kFilterRowBlock);
        for (int y = int(job) * kFilterRowBlock; y < y1; ++y) {
            std::uint32_t* row = words + std::size_t(y) * stride;
            if (y < cy0 || y >= cy1 || span == 0) {
                std::fill(row, row + width, 0u);
                continue;
            }
            const Tap v = tap_of(y - dy);
            if (v.cell != upper_cell) {
                if (v.cell == upper_cell + 1 && upper_cell >= 0) {
                    upper.swap(lower);
                } else {
                    along(v.cell, upper);
                }
                along(v.cell + 1, lower);
                upper_cell = v.cell;
            }
            std::fill(row, row + cx0, 0u);
            std::uint32_t* out = row + cx0;
            const std::uint32_t wv = v.weight;
            // Runs of one value (most of a shadow's inside and outside) reuse its word.
            std::uint32_t last_mixed = 0;
            std::uint32_t last_word = colour_at[0];
            const auto word_of = [&](std::uint32_t mixed) {
                if (mixed != last_mixed) {
                    last_mixed = mixed;
                    last_word = colour_at[filter_byte_of(static_cast<FilterLevel>((mixed + 32768u) >> 16))];
                }
                return last_word;
            };
            std::size_t k = 0;
#if defined(__SSE2__)
            // Written past the cache: the layer is far larger than it.
            while (k < span && (reinterpret_cast<std::uintptr_t>(out + k) & 15u) != 0) {
                out[k] = word_of(upper[k] * (256u - wv) + lower[k] * wv);
                ++k;
            }
            for (; k + 4 <= span; k += 4) {
                std::uint32_t four[4];
                for (std::size_t q = 0; q < 4; ++q) four[q] = word_of(upper[k + q] * (256u - wv) + lower[k + q] * wv);
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + k),
                                 _mm_set_epi32(int(four[3]), int(four[2]), int(four[1]), int(four[0])));
            }
#endif
            for (; k < span; ++k) out[k] = word_of(upper[k] * (256u - wv) + lower[k] * wv);
            std::fill(row + cx1, row + width, 0u);
        }
#if defined(__SSE2__)
        // The streamed rows are seen by every thread once the job ends.
        _mm_sfence();
#endif
    });
    return true;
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
    const long dx = shadow != nullptr ? std::lround(shadow->offset.x) : 0;
    const long dy = shadow != nullptr ? std::lround(shadow->offset.y) : 0;

    const int reduction = filter_reduction(sigma);
    if (shadow != nullptr && reduction > 1)
        return filter_reduced_shadow(*shadow, sigma, reduction, words, width, height, stride, run);

    // Only the pixels the content reaches are blurred: the box of the pixels
    // that are not transparent, grown by the passes' reach. Beyond it the
    // result is transparent, as the layer is.
    const FilterBox content = filter_content_box(words, width, height, stride);
    if (content.empty()) {
        // Nothing to blur or cast: the layer stays transparent.
        return true;
    }
    const int reach = radii[0] + radii[1] + radii[2] + 1;
    const FilterBox box{std::max(content.x0 - reach, 0), std::max(content.y0 - reach, 0),
                        std::min(content.x1 + reach, width), std::min(content.y1 + reach, height)};
    const int bw = box.x1 - box.x0;
    const int bh = box.y1 - box.y0;
    std::uint32_t* origin = words + std::size_t(box.y0) * stride + box.x0;

    // A layer of one colour (a shape filled for an effect) blurs as its
    // coverage painted in that colour, a quarter of the work.
    ShadowFilter one_colour;
    if (shadow == nullptr) {
        if (std::optional<Rgba> colour = filter_single_colour(origin, bw, bh, stride)) {
            one_colour = {sigma, *colour, {}};
            shadow = &one_colour;
        }
    }
    if (shadow != nullptr && reduction > 1)
        return filter_reduced_shadow(*shadow, sigma, reduction, words, width, height, stride, run);
    const int channels = shadow != nullptr ? 1 : 4;
    FilterBuffer& buffer = filter_plane_buffer();
    FilterLevel* plane = buffer.take(std::size_t(bw) * bh * channels);
    if (plane == nullptr) return false;
    struct TrimAfterFilter {
        FilterBuffer& buffer;
        ~TrimAfterFilter() { buffer.trim(); }
    } trim_after{buffer};

    const auto row_jobs_of = [](int rows) { return std::size_t(rows + kFilterRowBlock - 1) / kFilterRowBlock; };
    const auto rows_of = [](std::size_t job, int rows) {
        return std::pair{int(job) * kFilterRowBlock, std::min(rows, int(job + 1) * kFilterRowBlock)};
    };
    run(row_jobs_of(bh), [&](std::size_t job) {
        const auto [y0, y1] = rows_of(job, bh);
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = origin + std::size_t(y) * stride;
            FilterLevel* to = plane + std::size_t(y) * bw * channels;
            if (shadow != nullptr) {
                for (int x = 0; x < bw; ++x) to[x] = static_cast<FilterLevel>((row[x] >> 24) * 257u);
            } else {
                for (int x = 0; x < bw; ++x) {
                    const std::uint32_t w = row[x];
                    for (int c = 0; c < 4; ++c) to[x * 4 + c] = static_cast<FilterLevel>(((w >> (8 * c)) & 0xffu) * 257u);
                }
            }
        }
    });
    if (radii[0] + radii[1] + radii[2] > 0) {
        const bool blurred = shadow != nullptr ? filter_blur_plane<1>(plane, bw, bh, radii, run)
                                               : filter_blur_plane<4>(plane, bw, bh, radii, run);
        if (!blurred) return false;
    }
    if (shadow == nullptr) {
        run(row_jobs_of(bh), [&](std::size_t job) {
            const auto [y0, y1] = rows_of(job, bh);
            for (int y = y0; y < y1; ++y) {
                std::uint32_t* row = origin + std::size_t(y) * stride;
                const FilterLevel* from = plane + std::size_t(y) * bw * 4;
                for (int x = 0; x < bw; ++x) {
                    const std::uint32_t a = filter_byte_of(from[x * 4 + 3]);
                    std::uint32_t w = a << 24;
                    for (int c = 0; c < 3; ++c) w |= std::min(filter_byte_of(from[x * 4 + c]), a) << (8 * c);
                    row[x] = w;
                }
            }
        });
        return true;
    }
    // The shadow: the blurred coverage in one colour, moved by whole pixels.
    const std::array<std::uint32_t, 256> colour_at = filter_shadow_words(*shadow);
    // Rows and columns of the layer that the moved box covers; the rest is cleared.
    const long cx0 = std::clamp<long>(box.x0 + dx, 0, width);
    const long cx1 = std::clamp<long>(box.x1 + dx, 0, width);
    const long cy0 = std::clamp<long>(box.y0 + dy, 0, height);
    const long cy1 = std::clamp<long>(box.y1 + dy, 0, height);
    run(row_jobs_of(height), [&](std::size_t job) {
        const auto [y0, y1] = rows_of(job, height);
        for (int y = y0; y < y1; ++y) {
            std::uint32_t* row = words + std::size_t(y) * stride;
            if (y < cy0 || y >= cy1 || cx0 >= cx1) {
                std::fill(row, row + width, 0u);
                continue;
            }
            std::fill(row, row + cx0, 0u);
            const FilterLevel* from = plane + std::size_t(y - dy - box.y0) * bw;
            // Runs of one level (most of a shape's inside and outside) reuse its word.
            FilterLevel level = 0;
            std::uint32_t word = colour_at[0];
            for (long x = cx0; x < cx1; ++x) {
                const FilterLevel v = from[x - dx - box.x0];
                if (v != level) {
                    level = v;
                    word = colour_at[filter_byte_of(v)];
                }
                row[x] = word;
            }
            std::fill(row + cx1, row + width, 0u);
        }
    });
    return true;
}

}  // namespace velmora_render::raster
