// The glyph cache: composed frames turned into glyph outlines in frame
// coordinates, runs of one style per line, and merged decoration bars.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/heap.hpp"
#include "compose/view/path_text.hpp"
#include "fonts/color_bitmap.hpp"
#include "fonts/fontdb.hpp"
#include "render/text.hpp"

namespace velmora_render::text {

namespace {

using velmora_compose::PlacedGlyph;
using velmora_compose::RunStyle;
using velmora_geom::Point;
using velmora_geom::Rect;

// Adds the glyph's bar to the line's bars: the last bar grows when it has the
// same colour, tint and vertical extent and the glyph starts close to its end.
void add_bar(std::vector<Bar>& bars, const std::string& swatch, float tint, double x, double advance, double yc,
             double weight) {
    const double y0 = yc - weight / 2.0;
    const double y1 = yc + weight / 2.0;
    if (!bars.empty()) {
        Bar& last = bars.back();
        if (last.swatch == swatch && last.tint == tint && std::abs(last.rect.y0 - y0) <= kBarTolerance &&
            std::abs(last.rect.y1 - y1) <= kBarTolerance && std::abs(x - last.rect.x1) < kBarGap) {
            last.rect.x1 = std::max(last.rect.x1, x + advance);
            return;
        }
    }
    bars.push_back({swatch, tint, {x, y0, x + advance, y1}});
}

// The outlines a build has fetched, with their tight boxes in font units:
// glyphs repeat, and the database's lookup takes its lock.
class OutlineMemo {
public:
    struct Found {
        velmora_fonts::fontdb::OutlinePtr outline;
        Rect box;
        // A glyph without an outline may be a colour picture.
        std::shared_ptr<const raster::Pixmap> pixmap;
    };
    explicit OutlineMemo(velmora_fonts::fontdb::FontDb& db) : db_(&db) {}
    const Found& get(const velmora_fonts::fontdb::FontFace& face, std::uint32_t glyph) {
        const auto [at, added] = memo_.try_emplace({&face, glyph});
        if (added) {
            at->second.outline = db_->outline(face, glyph);
            if (at->second.outline && !at->second.outline->empty()) {
                at->second.box = at->second.outline->bounding_box();
            } else if (const auto bitmap = velmora_fonts::fontdb::color_bitmap(face, glyph)) {
                at->second.pixmap = color_glyph_pixmap(*bitmap);
                if (at->second.pixmap) at->second.box = {bitmap->x0, bitmap->y0, bitmap->x1, bitmap->y1};
            }
        }
        return at->second;
    }

private:
    struct KeyHash {
        std::size_t operator()(const std::pair<const void*, std::uint32_t>& k) const noexcept {
            return std::hash<const void*>()(k.first) ^ (std::size_t{k.second} * 0x9E3779B97F4A7C15ull);
        }
    };
    velmora_fonts::fontdb::FontDb* db_;
    std::unordered_map<std::pair<const void*, std::uint32_t>, Found, KeyHash> memo_;
};

LineGlyphs build_line_with(OutlineMemo& memo, const ComposedStory& story, const Line& line, bool vertical) {
    LineGlyphs out;
    const double base = line.baseline;
    // First the bars, the outlines and the size of each run; then the runs.
    struct Placed {
        PlacedGlyph glyph;  // a copy: the line's glyph list hands out values
        const OutlineMemo::Found* found;
        std::size_t run;
    };
    std::vector<Placed> placed;
    placed.reserve(line.glyphs.size());
    struct Picture {
        PlacedGlyph glyph;
        const OutlineMemo::Found* found;
    };
    std::vector<Picture> pictures;
    for (const PlacedGlyph& g : line.glyphs) {
        if (!g.visible || g.style >= story.styles.size()) continue;
        const RunStyle& s = story.styles[g.style];
        const double lift = s.warichu ? g.y : 0.0;
        if (s.underline) {
            add_bar(out.underlines, s.underline_color, s.underline_tint, g.x, g.advance,
                    base + s.underline_offset + lift, s.underline_weight);
        }
        if (s.strikethrough) {
            add_bar(out.strikes, s.strike_color, s.strike_tint, g.x, g.advance, base + s.strike_offset + lift,
                    s.strike_weight);
        }
        if (!g.face) continue;
        const OutlineMemo::Found& found = memo.get(*g.face, g.glyph);
        if (found.pixmap) {
            pictures.push_back({g, &found});
            continue;
        }
        if (!found.outline || found.outline->empty()) continue;
        auto run = std::find_if(out.runs.begin(), out.runs.end(), [&](const GlyphRun& r) { return r.style == g.style; });
        if (run == out.runs.end()) {
            out.runs.push_back({g.style, {}});
            run = std::prev(out.runs.end());
        }
        placed.push_back({g, &found, static_cast<std::size_t>(run - out.runs.begin())});
    }
    std::vector<std::size_t> counts(out.runs.size(), 0);
    for (const Placed& p : placed) ++counts[p.run];
    for (std::size_t i = 0; i < out.runs.size(); ++i) out.runs[i].glyphs.reserve(counts[i]);

    // A glyph's placement from font units into the frame: unskewed and skewed, then upright where the
    // frame is vertical (an upright CJK glyph or a tate-chu-yoko group stands as the PDF export places it).
    const auto placement = [&](const PlacedGlyph& g) {
        const RunStyle& s = story.styles[g.style];
        const double t = s.skew == 0.0 ? 0.0 : std::tan(s.skew * std::numbers::pi / 180.0);
        const std::optional<velmora_geom::Affine> upright =
            vertical ? velmora_compose::vertical_xf(g, base) : std::nullopt;
        const velmora_geom::Affine place = velmora_geom::Affine::from_coeffs(g.x_scale, 0.0, -t * g.y_scale, g.y_scale,
                                                                             g.x, base + g.y);
        struct Placement {
            velmora_geom::Affine place;
            velmora_geom::Affine m;
            bool upright;
        };
        return Placement{place, upright ? *upright * place : place, upright.has_value()};
    };

    // A glyph's box maps exactly through an unskewed placement; a skewed or
    // upright one is measured on its run's path afterwards.
    std::vector<std::optional<Rect>> boxes(out.runs.size());
    std::vector<bool> measure(out.runs.size(), false);
    for (const Placed& p : placed) {
        const PlacedGlyph& g = p.glyph;
        const auto [place, m, upright] = placement(g);
        const double t = story.styles[g.style].skew;
        out.runs[p.run].glyphs.push_back({p.found->outline, p.found->box, m});
        if (t != 0.0 || upright) {
            measure[p.run] = true;
        } else {
            const Rect r = place.transform_rect_bbox(p.found->box);
            boxes[p.run] = boxes[p.run] ? boxes[p.run]->union_with(r) : r;
        }
        ++out.glyph_count;
    }

    std::optional<Rect> bounds;
    const auto unite = [&](const Rect& r) { bounds = bounds ? bounds->union_with(r) : r; };
    for (const Picture& p : pictures) {
        const velmora_geom::Affine m = placement(p.glyph).m;
        out.pictures.push_back({p.found->pixmap, p.found->box, m});
        unite(m.transform_rect_bbox(p.found->box));
        ++out.glyph_count;
    }
    for (std::size_t i = 0; i < out.runs.size(); ++i) {
        const GlyphRun& run = out.runs[i];
        const RunStyle& s = story.styles[run.style];
        Rect r = measure[i] || !boxes[i] ? run.path().bounding_box() : *boxes[i];
        if (s.stroke != "[None]") r = r.inflate(s.stroke_weight);
        unite(r);
    }
    for (const Bar& bar : out.underlines) unite(bar.rect);
    for (const Bar& bar : out.strikes) unite(bar.rect);
    out.bounds = bounds;
    return out;
}

}  // namespace

std::shared_ptr<const raster::Pixmap> color_glyph_pixmap(const velmora_fonts::fontdb::ColorBitmap& bitmap) {
    constexpr std::uint32_t kSide = 65'535;
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > kSide || bitmap.height > kSide) return nullptr;
    raster::Pixmap pixmap;
    pixmap.width = static_cast<std::uint16_t>(bitmap.width);
    pixmap.height = static_cast<std::uint16_t>(bitmap.height);
    pixmap.pixels = bitmap.pixels;
    return std::make_shared<const raster::Pixmap>(std::move(pixmap));
}

void paint_color_glyph(raster::RenderContext& ctx, const ColorGlyph& glyph, const velmora_geom::Affine& m) {
    const raster::Pixmap& pixmap = *glyph.pixmap;
    const double sx = (glyph.box.x1 - glyph.box.x0) / pixmap.width;
    const double sy = (glyph.box.y1 - glyph.box.y0) / pixmap.height;
    ctx.set_transform(m * glyph.place);
    ctx.set_paint(raster::ImagePaint{glyph.pixmap, raster::Extend::Pad, raster::ImageQuality::Bilinear, 1.0f});
    ctx.set_paint_transform(velmora_geom::Affine::translate(velmora_geom::Point{glyph.box.x0, glyph.box.y0}) *
                            velmora_geom::Affine::scale(sx, sy));
    ctx.fill_rect(glyph.box);
    ctx.set_paint_transform(velmora_geom::Affine::identity());
}

velmora_geom::BezierPath GlyphRun::path() const {
    std::size_t elements = 0;
    for (const raster::GlyphOutline& glyph : glyphs) elements += glyph.outline->size();
    velmora_geom::BezierPath out;
    out.reserve(elements);
    std::vector<velmora_geom::PathEl>& els = out.elements_mut();
    for (const raster::GlyphOutline& glyph : glyphs) {
        for (velmora_geom::PathEl el : *glyph.outline) {
            const int points = el.kind == velmora_geom::PathEl::Kind::CurveTo    ? 3
                               : el.kind == velmora_geom::PathEl::Kind::QuadTo    ? 2
                               : el.kind == velmora_geom::PathEl::Kind::ClosePath ? 0
                                                                                 : 1;
            for (int k = 0; k < points; ++k) el.p[k] = glyph.place.apply(el.p[k]);
            els.push_back(el);
        }
    }
    return out;
}

LineGlyphs build_line(velmora_fonts::fontdb::FontDb& db, const ComposedStory& story, const Line& line, bool vertical) {
    OutlineMemo memo(db);
    return build_line_with(memo, story, line, vertical);
}

FrameGlyphs build(velmora_fonts::fontdb::FontDb& db, const ComposedStory& story, const FrameText& frame) {
    OutlineMemo memo(db);
    FrameGlyphs out;
    out.lines.reserve(frame.lines.size());
    for (const Line& line : frame.lines) {
        out.lines.push_back(build_line_with(memo, story, line, frame.vertical));
        for (const GlyphRun& run : out.lines.back().runs)
            for (const raster::GlyphOutline& glyph : run.glyphs) out.cost += glyph.outline->size();
        // A picture costs as much as an outline of a thousand elements.
        out.cost += 1'000 * out.lines.back().pictures.size();
    }
    return out;
}

std::shared_ptr<const FrameGlyphs> GlyphCache::get(const std::shared_ptr<const ComposedStory>& story,
                                                   const FrameText& frame) {
    const Key key{reinterpret_cast<std::uintptr_t>(story.get()), frame.item};
    if (const auto found = map_.find(key); found != map_.end()) {
        found->second.used = tick;
        return found->second.glyphs;
    }
    velmora_fonts::fontdb::FontDb& db = velmora_fonts::fontdb::FontDb::global();
    auto glyphs = std::make_shared<const FrameGlyphs>(build(db, *story, frame));
    total += glyphs->cost;
    map_.emplace(key, Entry{Held(story), glyphs, tick});
    if (total > evict_above_) evict();
    return glyphs;
}

void GlyphCache::evict() {
    struct Aged {
        std::uint64_t used;
        std::uint64_t cost;
        Key key;
    };
    std::vector<Aged> aged;
    aged.reserve(map_.size());
    for (const auto& [key, entry] : map_) aged.push_back({entry.used, entry.glyphs->cost, key});
    std::sort(aged.begin(), aged.end(), [](const Aged& a, const Aged& b) { return a.used < b.used; });
    for (const Aged& a : aged) {
        if (total <= evict_to_ || a.used >= tick) break;
        map_.erase(a.key);
        total -= std::min(total, a.cost);
    }
}

namespace {

// What the entries of every glyph cache hold, by composition. Never
// destroyed: entries may still be let go of on the releaser's thread as the
// process ends.
struct Holds {
    std::mutex mutex;
    std::unordered_map<const ComposedStory*, std::size_t> count;

    static Holds& instance() {
        static Holds* holds = new Holds;
        return *holds;
    }
    void add(const ComposedStory* story) {
        if (story == nullptr) return;
        const std::lock_guard lock(mutex);
        ++count[story];
    }
    void remove(const ComposedStory* story) {
        if (story == nullptr) return;
        const std::lock_guard lock(mutex);
        const auto it = count.find(story);
        if (it != count.end() && --it->second == 0) count.erase(it);
    }
};

}  // namespace

GlyphCache::Held::Held(std::shared_ptr<const ComposedStory> story) : story_(std::move(story)) {
    Holds::instance().add(story_.get());
}

GlyphCache::Held::Held(const Held& other) : story_(other.story_) { Holds::instance().add(story_.get()); }

GlyphCache::Held::~Held() {
    // The record is let go of after it stops counting as held by a cache: a
    // reader between the two finds it held by more than the caches, and keeps it.
    const std::shared_ptr<const ComposedStory> story = std::move(story_);
    Holds::instance().remove(story.get());
}

std::size_t GlyphCache::holds_of(const ComposedStory* story) {
    Holds& holds = Holds::instance();
    const std::lock_guard lock(holds.mutex);
    const auto it = holds.count.find(story);
    return it == holds.count.end() ? 0 : it->second;
}

void GlyphCache::drop_unheld() {
    // A story's frames are entries of their own, each holding the record, in this cache and in those of the
    // other renderers that drew it (entries kept back count too). Once nothing but entries holds it, this
    // cache lets go of all of its own; the others do at their next call, so that two renderers that drew
    // the same composition do not keep it for each other. The record's holders are read before the
    // entries' count: an entry let go of in between leaves it counted as held, never as dropped.
    std::unordered_map<const ComposedStory*, bool> unheld;
    for (const auto& [key, entry] : map_) {
        const auto [at, added] = unheld.try_emplace(entry.story.get(), false);
        if (!added) continue;
        const long holders = entry.story.use_count();
        at->second = holders <= static_cast<long>(holds_of(entry.story.get()));
    }
    bool kept_now = false;
    for (auto it = map_.begin(); it != map_.end();) {
        if (!unheld[it->second.story.get()]) {
            ++it;
            continue;
        }
        total -= std::min(total, it->second.glyphs->cost);
        if (defer_frees) {
            if (!kept_now) dropped_.emplace_back();
            kept_now = true;
            dropped_.back().push_back(std::move(it->second));
        }
        it = map_.erase(it);
    }
    // What renders before this one kept back goes now (their frames have shown the edits): typing
    // faster than frames fall idle keeps no more than one render's drops alive.
    constexpr std::size_t kMostRenders = 1;
    while (dropped_.size() > kMostRenders) dropped_.pop_front();
}

namespace {

// Lets go of what it is handed on a thread of its own. The compositions an
// edit at a long thread's start replaced hold every line of the story: freeing
// them takes the interface's thread milliseconds that the next keystroke's
// frame would otherwise wait behind.
class Releaser {
public:
    using Batch = std::deque<std::vector<GlyphCache::Entry>>;

    static Releaser& instance() {
        static Releaser releaser;
        return releaser;
    }
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;
    ~Releaser() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    // With `give_back`, the freed memory goes back to the system once the frees have settled.
    void release(Batch batch, bool give_back = false) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(batch));
            give_back_ = give_back_ || give_back;
        }
        ready_.notify_one();
    }

private:
    Releaser() : thread_([this] { run(); }) {}

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            ready_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            std::vector<Batch> taken = std::exchange(waiting_, {});
            const bool give_back = std::exchange(give_back_, false);
            lock.unlock();
            taken.clear();
            if (give_back) base::trim_heap_soon();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Batch> waiting_;
    bool give_back_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

void GlyphCache::free_dropped() { dropped_ = {}; }

void GlyphCache::release_dropped() {
    if (!dropped_.empty()) Releaser::instance().release(std::exchange(dropped_, {}));
}

void GlyphCache::release_all() {
    if (!map_.empty()) {
        std::vector<Entry> all;
        all.reserve(map_.size());
        for (auto& [key, entry] : map_) all.push_back(std::move(entry));
        map_.clear();
        dropped_.push_back(std::move(all));
    }
    total = 0;
    if (!dropped_.empty()) Releaser::instance().release(std::exchange(dropped_, {}), true);
}

}  // namespace velmora_render::text
