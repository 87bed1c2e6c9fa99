#include "apps/velmora/redraw.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ranges>
#include <span>
#include <utility>

namespace velmora::window::redraw {
namespace {

// A running digest of bytes, eight at a time.
class Digest {
public:
    void add(const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (; size >= 8; size -= 8, p += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            mix(word);
        }
        if (size > 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, size);
            mix(word ^ (std::uint64_t{size} << 56));
        }
    }
    template <typename T>
    void add_value(const T& value) {
        add(&value, sizeof value);
    }
    [[nodiscard]] std::uint64_t value() const { return h_ ^ (h_ >> 31); }

private:
    void mix(std::uint64_t word) {
        h_ = (h_ ^ word) * 0x9E3779B97F4A7C15ULL;
        h_ ^= h_ >> 29;
    }
    std::uint64_t h_ = 0x243F6A8885A308D3ULL;
};

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PixelRect joined(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool touch(const PixelRect& a, const PixelRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

int floor_pixel(float v) {
    const float f = std::floor(v);
    if (!(f > -1e9F)) return -1'000'000'000;
    if (!(f < 1e9F)) return 1'000'000'000;
    return static_cast<int>(f);
}

// The pixels a command's scissor lets through, at most (a pixel wider on every side than the renderer's).
PixelRect clip_pixels(const ImDrawCmd& command, const ImDrawData& data, int width, int height) {
    const PixelRect clip = pixels_of(ImRect(command.ClipRect.x, command.ClipRect.y, command.ClipRect.z, command.ClipRect.w),
                                     data);
    return intersect(clip, {0, 0, width, height});
}

const ImDrawVert& vertex_of(const ImDrawList& list, const ImDrawCmd& command, unsigned n) {
    return list.VtxBuffer[static_cast<int>(command.VtxOffset + list.IdxBuffer[static_cast<int>(command.IdxOffset + n)])];
}

// Each triangle of a command, as a digest of its three vertices and the pixels it can touch within `clip`. (The
// words of a triangle's vertices weigh in independently, each by a constant of its own, so the digest costs a
// few cycles a triangle: the frame's largest commands are read so each frame.)
std::vector<DrawnCommand::Triangle> triangles_of(const ImDrawList& list, const ImDrawCmd& command, const ImDrawData& data,
                                                 const PixelRect& clip) {
    static_assert(sizeof(ImDrawVert) == 20);
    constexpr std::uint64_t kWeights[9] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                                           0xD6E8FEB86659FD93ULL, 0xFF51AFD7ED558CCDULL, 0xC4CEB9FE1A85EC53ULL,
                                           0x27D4EB2F165667C5ULL, 0x94D049BB133111EBULL, 0xBF58476D1CE4E5B9ULL};
    std::vector<DrawnCommand::Triangle> out;
    out.reserve(command.ElemCount / 3);
    const ImDrawVert* vertices = list.VtxBuffer.Data + command.VtxOffset;
    const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
    for (unsigned n = 0; n + 2 < command.ElemCount; n += 3) {
        std::uint64_t h = 0;
        float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
        for (unsigned k = 0; k < 3; ++k) {
            const ImDrawVert& v = vertices[indices[n + k]];
            std::uint64_t pos = 0, uv = 0;
            std::uint32_t col = 0;
            std::memcpy(&pos, &v.pos, 8);
            std::memcpy(&uv, &v.uv, 8);
            std::memcpy(&col, &v.col, 4);
            h += (pos ^ (pos >> 32)) * kWeights[3 * k] + (uv ^ (uv >> 32)) * kWeights[3 * k + 1] +
                 (std::uint64_t{col} + (pos << 17) + (uv << 41)) * kWeights[3 * k + 2];
            x0 = std::min(x0, v.pos.x);
            y0 = std::min(y0, v.pos.y);
            x1 = std::max(x1, v.pos.x);
            y1 = std::max(y1, v.pos.y);
        }
        h ^= h >> 31;
        h *= 0x94D049BB133111EBULL;
        h ^= h >> 29;
        out.push_back({h, intersect(pixels_of(ImRect(x0, y0, x1, y1), data), clip)});
    }
    return out;
}

DrawnCommand record_command(const ImDrawList& list, const ImDrawCmd& command, const ImDrawData& data, int width,
                            int height) {
    Digest digest;
    digest.add_value(command.ClipRect);
    digest.add_value(command.TextureId);
    digest.add_value(command.UserCallback);
    digest.add_value(command.UserCallbackData);
    DrawnCommand out;
    out.state = digest.value();
    digest.add_value(command.ElemCount);
    if (command.UserCallback != nullptr || command.ElemCount == 0) {
        out.digest = digest.value();
        return out;
    }
    // The vertices the command's indices name: a range of the list's vertices, its indices taken from its start.
    unsigned low = std::numeric_limits<unsigned>::max();
    unsigned high = 0;
    for (unsigned n = 0; n < command.ElemCount; ++n) {
        const unsigned index = list.IdxBuffer[static_cast<int>(command.IdxOffset + n)];
        low = std::min(low, index);
        high = std::max(high, index);
    }
    for (unsigned n = 0; n < command.ElemCount; ++n) {
        const auto index = static_cast<std::uint32_t>(list.IdxBuffer[static_cast<int>(command.IdxOffset + n)] - low);
        digest.add_value(index);
    }
    const ImDrawVert* first = &list.VtxBuffer[static_cast<int>(command.VtxOffset + low)];
    const std::size_t count = std::size_t{high} - low + 1;
    digest.add(first, count * sizeof(ImDrawVert));
    ImRect bounds(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (std::size_t n = 0; n < count; ++n) bounds.Add(first[n].pos);
    out.digest = digest.value();
    const PixelRect clip = clip_pixels(command, data, width, height);
    out.box = intersect(pixels_of(bounds, data), clip);
    // An eighth of the frame or more: such a command (a window's background with all it holds) is compared
    // triangle by triangle when it changes.
    if (out.box.area() * 8 >= static_cast<long long>(width) * height) out.triangles = triangles_of(list, command, data, clip);
    return out;
}

// Where along one axis a triangle shows texture coordinate `t`, when its positions follow its texture
// coordinates on that axis alone (rising or falling); none otherwise.
struct AxisMap {
    float p0, p1, t0, t1;
    bool falling;
};

std::optional<AxisMap> axis_map(const float (&p)[3], const float (&t)[3]) {
    AxisMap map{std::min({p[0], p[1], p[2]}), std::max({p[0], p[1], p[2]}), std::min({t[0], t[1], t[2]}),
                std::max({t[0], t[1], t[2]}), false};
    if (!(map.t1 > map.t0)) return std::nullopt;
    const float scale = (map.p1 - map.p0) / (map.t1 - map.t0);
    const auto fits = [&](bool falling) {
        for (int i = 0; i < 3; ++i) {
            const float along = (t[i] - map.t0) * scale;
            const float at = falling ? map.p1 - along : map.p0 + along;
            if (!(std::abs(at - p[i]) <= 0.05F)) return false;
        }
        return true;
    };
    if (fits(false)) return map;
    map.falling = true;
    if (fits(true)) return map;
    return std::nullopt;
}

float map_to(const AxisMap& map, float t) {
    const float along = (t - map.t0) / (map.t1 - map.t0) * (map.p1 - map.p0);
    return map.falling ? map.p1 - along : map.p0 + along;
}

// The pixels of a command that show the changed parts of its texture.
void texture_damage(const ImDrawList& list, const ImDrawCmd& command, const std::vector<TextureChange>& changes,
                    const ImDrawData& data, int width, int height, std::vector<PixelRect>& out) {
    const PixelRect clip = clip_pixels(command, data, width, height);
    if (clip.empty()) return;
    for (unsigned n = 0; n + 2 < command.ElemCount; n += 3) {
        const ImDrawVert* v[3] = {&vertex_of(list, command, n), &vertex_of(list, command, n + 1),
                                  &vertex_of(list, command, n + 2)};
        const float px[3] = {v[0]->pos.x, v[1]->pos.x, v[2]->pos.x};
        const float py[3] = {v[0]->pos.y, v[1]->pos.y, v[2]->pos.y};
        const float tx[3] = {v[0]->uv.x, v[1]->uv.x, v[2]->uv.x};
        const float ty[3] = {v[0]->uv.y, v[1]->uv.y, v[2]->uv.y};
        const ImRect shown(std::min({px[0], px[1], px[2]}), std::min({py[0], py[1], py[2]}),
                           std::max({px[0], px[1], px[2]}), std::max({py[0], py[1], py[2]}));
        const ImRect uv(std::min({tx[0], tx[1], tx[2]}), std::min({ty[0], ty[1], ty[2]}),
                        std::max({tx[0], tx[1], tx[2]}), std::max({ty[0], ty[1], ty[2]}));
        const std::optional<AxisMap> mx = axis_map(px, tx);
        const std::optional<AxisMap> my = axis_map(py, ty);
        for (const TextureChange& change : changes) {
            // A texel more on each side: the window's filtering blends neighbours.
            const ImRect grown(change.uv.Min.x - change.texel.x, change.uv.Min.y - change.texel.y,
                               change.uv.Max.x + change.texel.x, change.uv.Max.y + change.texel.y);
            const ImRect hit(std::max(grown.Min.x, uv.Min.x), std::max(grown.Min.y, uv.Min.y),
                             std::min(grown.Max.x, uv.Max.x), std::min(grown.Max.y, uv.Max.y));
            if (hit.Max.x < hit.Min.x || hit.Max.y < hit.Min.y) continue;
            ImRect area = shown;
            if (mx && my) {
                const float x0 = map_to(*mx, hit.Min.x), x1 = map_to(*mx, hit.Max.x);
                const float y0 = map_to(*my, hit.Min.y), y1 = map_to(*my, hit.Max.y);
                area = ImRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
            }
            const PixelRect box = intersect(pixels_of(area, data), clip);
            if (!box.empty()) out.push_back(box);
        }
    }
}

// The length of the longest common start and end of two sequences, by digest; the end no longer than what the
// start leaves of the shorter.
template <typename T>
std::pair<std::size_t, std::size_t> common_ends(const std::vector<T>& a, const std::vector<T>& b) {
    std::size_t start = 0;
    while (start < a.size() && start < b.size() && a[start].digest == b[start].digest) ++start;
    std::size_t end = 0;
    while (end < a.size() - start && end < b.size() - start &&
           a[a.size() - 1 - end].digest == b[b.size() - 1 - end].digest)
        ++end;
    return {start, end};
}

void add_box(std::vector<PixelRect>& out, const PixelRect& box) {
    if (!box.empty()) out.push_back(box);
}

// The triangles of `a` and of `b` outside a longest sequence common to both (by digest, in order), found by
// Myers's difference algorithm within at most `most` of them; none when more differ, or when finding them
// would take more than a few steps a triangle (a frame is not to wait on it).
struct TriangleEdits {
    // Each last drawn first (found back from the end).
    std::vector<std::size_t> removed;  // of a
    std::vector<std::size_t> added;    // of b
};

std::optional<TriangleEdits> triangle_edits(std::span<const DrawnCommand::Triangle> a,
                                            std::span<const DrawnCommand::Triangle> b, int most) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int offset = most + 1;
    std::vector<int> v(static_cast<std::size_t>(2 * most + 3), 0);
    std::vector<std::vector<int>> trace;
    const auto at = [&](std::vector<int>& row, int k) -> int& { return row[static_cast<std::size_t>(k + offset)]; };
    long long steps = 16LL * (n + m) + 4096;
    for (int d = 0; d <= most; ++d) {
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            int y = x - k;
            const int from = x;
            while (x < n && y < m && a[static_cast<std::size_t>(x)].digest == b[static_cast<std::size_t>(y)].digest) {
                ++x;
                ++y;
            }
            steps -= 1 + (x - from);
            if (steps < 0) return std::nullopt;
            at(v, k) = x;
            if (x < n || y < m) continue;
            // Back from the end along the path that reached it.
            TriangleEdits edits;
            for (int step = d; step > 0; --step) {
                std::vector<int>& before = trace[static_cast<std::size_t>(step)];
                const int kk = x - y;
                const bool down = kk == -step || (kk != step && at(before, kk - 1) < at(before, kk + 1));
                const int from_k = down ? kk + 1 : kk - 1;
                const int from_x = at(before, from_k);
                const int from_y = from_x - from_k;
                if (down) {
                    edits.added.push_back(static_cast<std::size_t>(from_y));
                } else {
                    edits.removed.push_back(static_cast<std::size_t>(from_x));
                }
                x = from_x;
                y = from_y;
            }
            return edits;
        }
    }
    return std::nullopt;
}

// The boxes of runs of the triangles `picked` (indices into `triangles`, last drawn first, as the difference
// gives them), a run ending where the next picked triangle is not the next one drawn.
void run_boxes(const std::vector<DrawnCommand::Triangle>& triangles, std::size_t offset,
               const std::vector<std::size_t>& picked, std::vector<PixelRect>& out) {
    std::optional<PixelRect> run;
    std::size_t last = 0;
    for (const std::size_t i : std::views::reverse(picked)) {
        const PixelRect& t = triangles[offset + i].box;
        if (run && i != last + 1) {
            out.push_back(*run);
            run.reset();
        }
        last = i;
        if (t.empty()) continue;
        run = run ? joined(*run, t) : t;
    }
    if (run) out.push_back(*run);
}

// Two versions of one command drawn with the same state: the triangles that differ between them, as boxes of
// runs of the old ones gone and the new ones come. A pixel outside them is covered by the same triangles in the
// same order. Where too many differ, one box for the old and one for the new between their common start and end.
void differing_triangles(const DrawnCommand& a, const DrawnCommand& b, std::vector<PixelRect>& out) {
    constexpr int kMostEdits = 96;
    const auto [start, end] = common_ends(a.triangles, b.triangles);
    const std::span<const DrawnCommand::Triangle> old_middle(a.triangles.data() + start, a.triangles.size() - end - start);
    const std::span<const DrawnCommand::Triangle> new_middle(b.triangles.data() + start, b.triangles.size() - end - start);
    if (const std::optional<TriangleEdits> edits = triangle_edits(old_middle, new_middle, kMostEdits)) {
        std::vector<PixelRect> runs;
        run_boxes(a.triangles, start, edits->removed, runs);
        run_boxes(b.triangles, start, edits->added, runs);
        for (const PixelRect& run : merged(std::move(runs), 8)) out.push_back(run);
        return;
    }
    for (const std::span<const DrawnCommand::Triangle> side : {old_middle, new_middle}) {
        std::optional<PixelRect> box;
        for (const DrawnCommand::Triangle& t : side)
            if (!t.box.empty()) box = box ? joined(*box, t.box) : t.box;
        if (box) out.push_back(*box);
    }
}

// The boxes of the commands between the longest common start and end of two lists of commands; where as many
// commands differ on each side, those drawn alike and keeping their triangles give only their changed triangles'.
void differing(const std::vector<DrawnCommand>& a, const std::vector<DrawnCommand>& b, std::vector<PixelRect>& out) {
    const auto [start, end] = common_ends(a, b);
    const std::size_t old_count = a.size() - end - start;
    if (old_count == b.size() - end - start) {
        for (std::size_t i = start; i < start + old_count; ++i) {
            if (a[i].digest == b[i].digest) continue;
            if (a[i].state == b[i].state && !a[i].triangles.empty() && !b[i].triangles.empty()) {
                differing_triangles(a[i], b[i], out);
            } else {
                add_box(out, a[i].box);
                add_box(out, b[i].box);
            }
        }
        return;
    }
    for (std::size_t i = start; i < a.size() - end; ++i) add_box(out, a[i].box);
    for (std::size_t i = start; i < b.size() - end; ++i) add_box(out, b[i].box);
}

std::vector<DrawnCommand> flattened(const DrawnFrame& frame) {
    std::vector<DrawnCommand> all;
    for (const auto& list : frame.lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

}  // namespace

PixelRect pixels_of(const ImRect& box, const ImDrawData& data) {
    const ImVec2 off = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    if (!(box.Max.x >= box.Min.x) || !(box.Max.y >= box.Min.y)) return {};
    return {floor_pixel((box.Min.x - off.x) * scale.x) - 1, floor_pixel((box.Min.y - off.y) * scale.y) - 1,
            floor_pixel(std::ceil((box.Max.x - off.x) * scale.x)) + 1,
            floor_pixel(std::ceil((box.Max.y - off.y) * scale.y)) + 1};
}

bool plain_pixels(const ImDrawData& data) {
    return data.FramebufferScale.x == 1 && data.FramebufferScale.y == 1 && data.DisplayPos.x == 0 &&
           data.DisplayPos.y == 0;
}

PixelRect scissor_of(const ImVec4& c, int height) {
    if (!(c.z > c.x) || !(c.w > c.y)) return {};
    const int x = static_cast<int>(c.x);
    const int w = static_cast<int>(c.z - c.x);
    const int from_bottom = static_cast<int>(static_cast<float>(height) - c.w);
    const int h = static_cast<int>(c.w - c.y);
    return {x, height - from_bottom - h, x + w, height - from_bottom};
}

namespace {

// A clip rectangle whose scissor box is `box`.
ImVec4 clip_of(const PixelRect& box) {
    if (box.empty()) return {0, 0, 0, 0};
    return {static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x1),
            static_cast<float>(box.y1)};
}

}  // namespace

std::vector<PixelRect> subtracted(const std::vector<PixelRect>& keep, const std::vector<PixelRect>& drop) {
    // Bands between the rectangles' top and bottom edges; within each, the runs of columns kept and not
    // dropped. A run that goes on the band above unchanged grows it downwards.
    std::vector<int> edges;
    for (const auto* rects : {&keep, &drop})
        for (const PixelRect& r : *rects)
            if (!r.empty()) {
                edges.push_back(r.y0);
                edges.push_back(r.y1);
            }
    std::ranges::sort(edges);
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<PixelRect> out;
    std::vector<std::size_t> open;  // runs of the band above, by index in `out`
    for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
        const int y0 = edges[band];
        const int y1 = edges[band + 1];
        // Column changes across the band: +1 where a kept run starts, -1 where it ends; dropped runs count
        // against it by a large weight.
        std::vector<std::pair<int, int>> steps;
        constexpr int kDropped = 1 << 20;
        for (const PixelRect& r : keep)
            if (!r.empty() && r.y0 <= y0 && r.y1 >= y1) {
                steps.emplace_back(r.x0, 1);
                steps.emplace_back(r.x1, -1);
            }
        for (const PixelRect& r : drop)
            if (!r.empty() && r.y0 <= y0 && r.y1 >= y1) {
                steps.emplace_back(r.x0, -kDropped);
                steps.emplace_back(r.x1, kDropped);
            }
        std::ranges::sort(steps);
        std::vector<std::size_t> now;
        int depth = 0;
        std::optional<int> start;
        for (std::size_t i = 0; i < steps.size();) {
            const int x = steps[i].first;
            while (i < steps.size() && steps[i].first == x) depth += steps[i++].second;
            if (depth > 0 && !start) {
                start = x;
            } else if (depth <= 0 && start) {
                const PixelRect run{*start, y0, x, y1};
                const auto above = std::ranges::find_if(open, [&](std::size_t k) {
                    return out[k].x0 == run.x0 && out[k].x1 == run.x1 && out[k].y1 == y0;
                });
                if (above != open.end()) {
                    out[*above].y1 = y1;
                    now.push_back(*above);
                } else {
                    now.push_back(out.size());
                    out.push_back(run);
                }
                start.reset();
            }
        }
        open = std::move(now);
    }
    return out;
}

namespace {

// The pixels a command writes within its scissor box whatever lies beneath: an upright rectangle of two
// triangles, drawn without blending, over the whole box. None for any other command.
std::optional<PixelRect> covered_box(const ImDrawList& list, const ImDrawCmd& command, int height) {
    if (command.ElemCount != 6) return std::nullopt;
    float xs[2] = {0, 0};
    float ys[2] = {0, 0};
    int nx = 0;
    int ny = 0;
    const auto add = [](float (&values)[2], int& count, float v) {
        for (int i = 0; i < count; ++i)
            if (values[i] == v) return true;
        if (count == 2) return false;
        values[count++] = v;
        return true;
    };
    for (unsigned n = 0; n < 6; ++n) {
        const ImVec2 p = vertex_of(list, command, n).pos;
        if (!add(xs, nx, p.x) || !add(ys, ny, p.y)) return std::nullopt;
    }
    if (nx != 2 || ny != 2) return std::nullopt;
    // Two triangles over an upright rectangle: each has three of its corners, and the two share a diagonal.
    const auto corner = [&](unsigned n) {
        const ImVec2 p = vertex_of(list, command, n).pos;
        return (p.x == xs[1] ? 1 : 0) + (p.y == ys[1] ? 2 : 0);
    };
    int first = 0;
    int second = 0;
    for (unsigned n = 0; n < 3; ++n) first |= 1 << corner(n);
    for (unsigned n = 3; n < 6; ++n) second |= 1 << corner(n);
    if ((first | second) != 0xF || std::popcount(static_cast<unsigned>(first)) != 3 ||
        std::popcount(static_cast<unsigned>(second)) != 3)
        return std::nullopt;
    const PixelRect box = scissor_of(command.ClipRect, height);
    if (box.empty()) return std::nullopt;
    const float left = std::min(xs[0], xs[1]);
    const float right = std::max(xs[0], xs[1]);
    const float top = std::min(ys[0], ys[1]);
    const float bottom = std::max(ys[0], ys[1]);
    // Every pixel centre of the box inside the rectangle.
    if (!(left <= static_cast<float>(box.x0) && right >= static_cast<float>(box.x1) &&
          top <= static_cast<float>(box.y0) && bottom >= static_cast<float>(box.y1)))
        return std::nullopt;
    return box;
}

}  // namespace

AreaDraw::AreaDraw(ImDrawData& data, const DrawnFrame& frame, const std::vector<PixelRect>& areas, int height,
                   const OpaqueMarks& marks)
    : data_(data) {
    const std::vector<PixelRect> whole = subtracted(areas, {});
    // The covering commands within the areas, in drawing order (list, command).
    struct Cover {
        int list;
        int command;
        PixelRect box;
    };
    std::vector<Cover> covers;
    bool opaque = false;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        for (int i = 0; i < list.CmdBuffer.Size; ++i) {
            const ImDrawCmd& command = list.CmdBuffer[i];
            if (command.UserCallback != nullptr) {
                // Any other callback may change how what follows is drawn.
                opaque = marks.begins != nullptr && command.UserCallback == marks.begins;
                continue;
            }
            if (!opaque) continue;
            const std::optional<PixelRect> box = covered_box(list, command, height);
            if (!box) continue;
            const bool within = std::ranges::any_of(whole, [&](const PixelRect& a) { return !intersect(a, *box).empty(); });
            if (within) covers.push_back({n, i, *box});
        }
    }
    // Too many covers cut the areas into more parts than drawing beneath them costs: the largest only.
    constexpr std::size_t kMostCovers = 8;
    constexpr std::size_t kMostParts = 32;
    if (covers.size() > kMostCovers) {
        std::vector<Cover> largest = covers;
        std::ranges::nth_element(largest, largest.begin() + kMostCovers - 1,
                                 [](const Cover& a, const Cover& b) { return a.box.area() > b.box.area(); });
        largest.resize(kMostCovers);
        std::erase_if(covers, [&](const Cover& c) {
            return std::ranges::none_of(largest, [&](const Cover& l) { return l.list == c.list && l.command == c.command; });
        });
    }
    // The parts drawn by the commands before each cover: the areas without the boxes of that cover and of
    // every later one (parts[k] for commands before covers[k], parts[covers.size()] after the last).
    std::vector<std::vector<PixelRect>> parts(covers.size() + 1);
    std::vector<PixelRect> later;
    parts[covers.size()] = whole;
    for (std::size_t k = covers.size(); k-- > 0;) {
        later.push_back(covers[k].box);
        parts[k] = subtracted(areas, later);
    }
    if (parts.front().size() > kMostParts) {
        covers.clear();
        parts = {whole};
    }
    uncovered_ = parts.front();

    kept_.resize(static_cast<std::size_t>(std::max(data.CmdListsCount, 0)));
    std::size_t next = 0;  // the next cover in drawing order
    for (int n = 0; n < data.CmdListsCount; ++n) {
        ImDrawList& list = *data.CmdLists[n];
        const std::vector<DrawnCommand>* recorded =
            static_cast<std::size_t>(n) < frame.lists.size() ? &frame.lists[static_cast<std::size_t>(n)] : nullptr;
        ImVector<ImDrawCmd> narrowed;
        for (int i = 0; i < list.CmdBuffer.Size; ++i) {
            const ImDrawCmd& command = list.CmdBuffer[i];
            if (next < covers.size() && covers[next].list == n && covers[next].command == i) ++next;
            if (command.UserCallback != nullptr) {
                narrowed.push_back(command);
                continue;
            }
            // A cover draws where the covers after it leave the areas; what comes before it, where it does too.
            const std::vector<PixelRect>& where = parts[next];
            const PixelRect scissor = scissor_of(command.ClipRect, height);
            // The pixels it can touch, as recorded (its scissor box when the record is not the frame's).
            PixelRect reach = scissor;
            if (recorded != nullptr && recorded->size() == static_cast<std::size_t>(list.CmdBuffer.Size))
                reach = intersect(scissor, (*recorded)[static_cast<std::size_t>(i)].box);
            for (const PixelRect& part : where) {
                if (intersect(reach, part).empty()) continue;
                ImDrawCmd copy = command;
                copy.ClipRect = clip_of(intersect(scissor, part));
                narrowed.push_back(copy);
            }
        }
        kept_[static_cast<std::size_t>(n)].swap(list.CmdBuffer);
        list.CmdBuffer.swap(narrowed);
    }
}

AreaDraw::~AreaDraw() {
    for (int n = 0; n < data_.CmdListsCount && static_cast<std::size_t>(n) < kept_.size(); ++n)
        data_.CmdLists[n]->CmdBuffer.swap(kept_[static_cast<std::size_t>(n)]);
}

DrawnFrame record(const ImDrawData& data, int width, int height) {
    DrawnFrame frame;
    frame.width = width;
    frame.height = height;
    frame.lists.reserve(static_cast<std::size_t>(std::max(data.CmdListsCount, 0)));
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        std::vector<DrawnCommand>& commands = frame.lists.emplace_back();
        commands.reserve(static_cast<std::size_t>(list.CmdBuffer.Size));
        for (const ImDrawCmd& command : list.CmdBuffer) commands.push_back(record_command(list, command, data, width, height));
    }
    return frame;
}

std::optional<std::vector<PixelRect>> changed(const DrawnFrame& last, const DrawnFrame& now, const ImDrawData& data,
                                              const TextureChanges& textures) {
    if (last.width != now.width || last.height != now.height) return std::nullopt;
    if (static_cast<int>(now.lists.size()) != data.CmdListsCount) return std::nullopt;
    std::vector<PixelRect> out;
    if (last.lists.size() == now.lists.size()) {
        for (std::size_t n = 0; n < now.lists.size(); ++n) differing(last.lists[n], now.lists[n], out);
    } else {
        differing(flattened(last), flattened(now), out);
    }
    if (!textures.empty()) {
        for (int n = 0; n < data.CmdListsCount; ++n) {
            const ImDrawList& list = *data.CmdLists[n];
            for (const ImDrawCmd& command : list.CmdBuffer) {
                if (command.UserCallback != nullptr) continue;
                const auto found = textures.find(command.TextureId);
                if (found != textures.end()) texture_damage(list, command, found->second, data, now.width, now.height, out);
            }
        }
    }
    return out;
}

std::vector<PixelRect> merged(std::vector<PixelRect> rects, std::size_t most) {
    std::erase_if(rects, [](const PixelRect& r) { return r.empty(); });
    if (rects.empty()) return rects;
    if (most == 0 || rects.size() > 64) {
        PixelRect all = rects.front();
        for (const PixelRect& r : rects) all = joined(all, r);
        return {all};
    }
    // Overlapping or touching rectangles become one, until none do.
    for (bool joining = true; joining;) {
        joining = false;
        for (std::size_t i = 0; i < rects.size() && !joining; ++i)
            for (std::size_t j = i + 1; j < rects.size() && !joining; ++j)
                if (touch(rects[i], rects[j])) {
                    rects[i] = joined(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joining = true;
                }
    }
    while (rects.size() > most) {
        std::size_t best_i = 0, best_j = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const long long extra = joined(rects[i], rects[j]).area() - rects[i].area() - rects[j].area();
                if (extra < best) {
                    best = extra;
                    best_i = i;
                    best_j = j;
                }
            }
        rects[best_i] = joined(rects[best_i], rects[best_j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_j));
    }
    return rects;
}

}  // namespace velmora::window::redraw
