#include "compose/view/cache.hpp"

#include <algorithm>

#include <bit>
#include <bitset>
#include <cmath>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "base/cancel.hpp"
#include "base/heap.hpp"
#include "base/log.hpp"
#include "base/task_pool.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/view/siphash.hpp"
#include "doc/document/document.hpp"
#include "doc/codec/record_text.hpp"
#include "doc/text/endnote_story.hpp"
#include "doc/text/story_order.hpp"

namespace velmora_compose::cache {

// What the memo of a story holds.
namespace memo {

using velmora_doc::story::Story;
using SpreadRef = base::Shared<velmora_doc::page::Spread>;

// The marker characters of a story's text that its signature depends on.
struct Features {
    bool page_marks = false;      // page number, next or previous page number
    bool section_marker = false;  // U+E001
    bool any_variable = false;    // U+E100 to U+E1FF
    std::bitset<256> variables;   // which variable positions appear
};

// Adds the marker characters of one piece of text to `f`.
void scan_piece(std::string_view piece, Features& f) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (p < end) {
        const void* hit = std::memchr(p, 0xEE, static_cast<std::size_t>(end - p));
        if (!hit) break;
        p = static_cast<const char*>(hit);
        if (end - p >= 3) {
            const auto b1 = static_cast<unsigned char>(p[1]);
            const auto b2 = static_cast<unsigned char>(p[2]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                const char32_t c = 0xE000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
                if (c == 0xE000 || c == 0xE007 || c == 0xE008) f.page_marks = true;
                if (c == 0xE001) f.section_marker = true;
                if (c >= 0xE100 && c <= 0xE1FF) {
                    f.any_variable = true;
                    f.variables.set(c - 0xE100);
                }
            }
        }
        ++p;
    }
}

// A piece of a story's text with the features it holds.
struct PieceFeatures {
    std::string_view piece;
    Features features;
};

// The features of the whole text, with those of each piece in `pieces`. A
// piece at the same place in the chunks as a piece of `before` (counted from
// the text's start or from its end) holds the same bytes, while the record
// owning those chunks lives: it is not read again.
Features scan(const Story& story, std::span<const PieceFeatures> before = {},
              std::vector<PieceFeatures>* pieces = nullptr) {
    std::vector<PieceFeatures> found;
    std::vector<PieceFeatures>& out = pieces ? *pieces : found;
    out.clear();
    out.reserve(story.text.chunk_count());
    story.text.for_each_piece(0, story.text.size(), [&](std::string_view piece) { out.push_back({piece, {}}); });
    Features f;
    const auto same = [](std::string_view a, std::string_view b) {
        return a.data() == b.data() && a.size() == b.size();
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        PieceFeatures& mine = out[i];
        const std::size_t from_end = out.size() - i;
        if (i < before.size() && same(before[i].piece, mine.piece)) mine.features = before[i].features;
        else if (from_end <= before.size() && same(before[before.size() - from_end].piece, mine.piece))
            mine.features = before[before.size() - from_end].features;
        else scan_piece(mine.piece, mine.features);
        f.page_marks = f.page_marks || mine.features.page_marks;
        f.section_marker = f.section_marker || mine.features.section_marker;
        f.any_variable = f.any_variable || mine.features.any_variable;
        f.variables |= mine.features.variables;
    }
    return f;
}

// Where a frame of the thread was found, with the spread held so that its
// identity stays unique while the hint lives.
struct FrameHint {
    velmora_doc::ids::ItemId frame = 0;
    std::optional<SpreadRef> spread;  // absent: found nowhere
    bool parent = false;
    std::size_t spread_index = 0;
    std::vector<std::size_t> path;
    std::optional<std::size_t> page_in_spread;
};

}  // namespace memo

namespace {

using namespace memo;

using velmora_doc::Document;
using velmora_doc::ids::StoryId;
using velmora_doc::story::Story;
using SpreadRef = base::Shared<velmora_doc::page::Spread>;

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// How many compositions this thread has under way (what it composes may ask
// the cache for other stories, for a running index).
thread_local int t_composing = 0;
struct ComposingHere {
    ComposingHere() { ++t_composing; }
    ~ComposingHere() { --t_composing; }
    ComposingHere(const ComposingHere&) = delete;
    ComposingHere& operator=(const ComposingHere&) = delete;
};
// The page word of a frame on a parent spread or a spread without pages.
constexpr std::uint64_t kNoPage = kAllOnes - 1;

std::uint64_t identity(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

using HintPtr = std::shared_ptr<const FrameHint>;

const velmora_doc::item::Item* item_at(const velmora_doc::page::Spread& spread, std::span<const std::size_t> path) {
    return velmora_doc::page::item_on_path(spread, path);
}

// Whether a hint still describes the document: the same spread record at the
// same place, holding the frame at the same path.
bool hint_holds(const Document& doc, const FrameHint& hint, velmora_doc::ids::ItemId frame) {
    if (hint.frame != frame || !hint.spread) return false;
    const auto& list = hint.parent ? doc.parents : doc.spreads;
    if (hint.spread_index >= list.size() || !list[hint.spread_index].ptr_eq(*hint.spread)) return false;
    const auto* item = item_at(**hint.spread, hint.path);
    return item && item->id == frame;
}

FrameHint locate(const Document& doc, velmora_doc::ids::ItemId frame) {
    FrameHint hint;
    hint.frame = frame;
    // Through the document's item index: a catalogue's thousands of stories
    // must not each walk every spread.
    const auto loc = doc.find(frame);
    if (!loc || loc->path.empty()) return hint;
    const bool parent = loc->spread.is_parent();
    const auto& list = parent ? doc.parents : doc.spreads;
    const std::size_t s = static_cast<std::size_t>(loc->spread.position());
    if (s >= list.size()) return hint;
    hint.spread = list[s];
    hint.parent = parent;
    hint.spread_index = s;
    hint.path = loc->path;
    if (!parent) {
        const auto* item = item_at(*list[s], hint.path);
        auto b = item->bounds();
        velmora_geom::Point centre{(b.x0 + b.x1) * 0.5, (b.y0 + b.y1) * 0.5};
        if (hint.path.size() > 1) {
            const velmora_doc::edit::ItemLoc at{velmora_doc::edit::SpreadRef::doc(s), hint.path};
            centre = doc.parent_xf(at) * centre;
        }
        hint.page_in_spread = list[s]->page_at_x(centre.x);
    }
    return hint;
}

// The seven words before the frames'.
void header_words(const Document& doc, const Story& story, Words& w) {
    w.push_back(identity(&story));
    w.push_back(story.rev);
    w.push_back(identity(&*doc.styles));
    w.push_back(sections_hash(*doc.sections));
    w.push_back(doc.font_scope);
    w.push_back(bits(doc.settings->baseline_grid.start));
    w.push_back(bits(doc.settings->baseline_grid.increment));
}

// The words of the frames and their spreads' wrapping items, reusing the frame
// hints of `old` that still hold. When a frame had to be searched for,
// `renewed` receives the hints of this document.
void frame_words(const Document& doc, const Story& story, const Features& features, const std::vector<HintPtr>* old,
                 std::vector<HintPtr>* renewed, Signature& sig) {
    auto& w = sig.words;
    // The spreads whose wrapping items are in the words already (index, parent).
    std::unordered_set<std::uint64_t> handled;
    handled.reserve(story.frames.size());
    std::vector<const HintPtr*> used(story.frames.size(), nullptr);
    std::vector<HintPtr> located;  // reserved whole on first use: `used` points into it
    const auto& layers = *doc.layers;
    for (std::size_t i = 0; i < story.frames.size(); ++i) {
        const auto frame = story.frames[i];
        if (old && i < old->size() && hint_holds(doc, *(*old)[i], frame)) {
            used[i] = &(*old)[i];
        } else {
            if (located.capacity() == 0) located.reserve(story.frames.size());
            located.push_back(std::make_shared<const FrameHint>(locate(doc, frame)));
            used[i] = &located.back();
        }
        const FrameHint& h = **used[i];
        if (!h.spread) {
            w.push_back(0);
            continue;
        }
        const auto& spread = **h.spread;
        const ItemRef& top = spread.items[h.path.front()];
        w.push_back(identity(&*top));
        sig.held.push_back(top);
        w.push_back(h.path.front());

        // The frame's page: its index, its side and, for page texts, its name.
        if (!h.parent && h.page_in_spread) {
            const std::uint64_t page = doc.first_page_of(h.spread_index) + *h.page_in_spread;
            w.push_back(page);
            w.push_back(static_cast<std::uint64_t>(spread.pages[*h.page_in_spread].side));
            if (features.page_marks || features.section_marker) {
                Hash13 name;
                name.text(doc.page_name(page));
                w.push_back(name.finish());
            }
        } else {
            w.push_back(kNoPage);
        }

        if (!handled.insert(2 * static_cast<std::uint64_t>(h.spread_index) + (h.parent ? 1 : 0)).second) continue;
        for (const ItemRef& e : spread.items) {
            if (e->wrap.mode == velmora_doc::item::WrapMode::None) continue;
            w.push_back(identity(&*e));
            std::uint64_t visible = 0;
            for (const auto& layer : layers)
                if (layer.id == e->layer) {
                    visible = layer.visible ? 1 : 0;
                    break;
                }
            w.push_back(visible);
            sig.held.push_back(e);
        }
        w.push_back(kAllOnes);
    }
    if (renewed && !located.empty()) {
        renewed->clear();
        renewed->reserve(used.size());
        for (const HintPtr* h : used) renewed->push_back(*h);
    }
}

Signature base_signature(const Document& doc, const Story& story, const Features& features) {
    Signature sig;
    sig.words.reserve(7 + story.frames.size() * 5);
    header_words(doc, story, sig.words);
    frame_words(doc, story, features, nullptr, nullptr, sig);
    return sig;
}

bool begins_with(const Words& words, const Words& prefix) {
    return words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

bool close(double a, double b) { return std::abs(a - b) < 1e-9; }

bool same_frame(const FrameText& f, const FrameText& g) {
    if (f.lines.size() != g.lines.size()) return false;
    // The same lines read with other offsets differ in every line's start; read alike, in nothing compared.
    const std::optional<std::int64_t> moved = f.lines.offsets_moved_from(g.lines);
    if (moved && *moved != 0 && !f.lines.empty()) return false;
    for (std::size_t i = 0; !moved && i < f.lines.size(); ++i) {
        const Line a = f.lines.line(i);
        const Line b = g.lines.line(i);
        if (a.start != b.start || a.end != b.end || !close(a.baseline, b.baseline) || !close(a.x0, b.x0) ||
            !close(a.text_end_x, b.text_end_x))
            return false;
        if (a.glyphs.size() != b.glyphs.size()) return false;
        if (a.glyphs.shares(b.glyphs) && a.glyphs == b.glyphs) continue;  // the very same glyphs at the same offsets
        for (std::size_t k = 0; k < a.glyphs.size(); ++k) {
            const PlacedGlyph x = a.glyphs[k];
            const PlacedGlyph y = b.glyphs[k];
            if (x.glyph != y.glyph || x.style != y.style || !close(x.x, y.x) || !close(x.y, y.y)) return false;
        }
    }
    if (f.decos.size() != g.decos.size()) return false;
    for (std::size_t i = 0; i < f.decos.size(); ++i) {
        const Deco& a = f.decos[i];
        const Deco& b = g.decos[i];
        // Plain == on doubles: a value that is not a number is never equal.
        if (a.color != b.color || !(a.rect.x0 == b.rect.x0 && a.rect.y0 == b.rect.y0 && a.rect.x1 == b.rect.x1 &&
                                    a.rect.y1 == b.rect.y1) ||
            !(a.tint == b.tint))
            return false;
    }
    // Table fragments count as unchanged only when they hold the very same
    // cells and strokes (a placement taken again), never read cell by cell.
    if (f.tables.size() != g.tables.size()) return false;
    for (std::size_t i = 0; i < f.tables.size(); ++i) {
        const auto& a = f.tables[i];
        const auto& b = g.tables[i];
        if (!a.cells.shares(b.cells) || !a.strokes.shares(b.strokes) || a.table != b.table || !(a.box == b.box) ||
            a.column != b.column || a.first != b.first || a.last != b.last)
            return false;
    }
    const auto busy = [](const FrameText& t) { return !t.notes.empty() || !t.objects.empty(); };
    return !busy(f) && !busy(g);
}

}  // namespace

std::uint64_t sections_hash(std::span<const velmora_doc::page::Section> sections) {
    Hash13 h;
    h.u64(sections.size());
    for (const auto& s : sections) {
        h.u64(s.start);
        if (s.start_number) {
            h.u64(1);
            h.u32(*s.start_number);
        } else {
            h.u64(0);
        }
        h.u8(static_cast<std::uint8_t>(s.style));
        h.text(s.prefix);
        h.text(s.marker);
        h.boolean(s.include_prefix);
    }
    return h.finish();
}

std::uint64_t doc_signature(const Document& doc) {
    Hash13 h;
    for (const auto& entry : doc.stories) {
        h.u64(entry.id);
        h.u64(identity(&*entry.value));
        h.u64(entry.value->rev);
    }
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) h.u64(identity(&*doc.spreads[s]));
    h.u64(identity(&*doc.styles));
    h.text(velmora_doc::record_text(*doc.text_variables));
    h.u64(sections_hash(*doc.sections));
    return h.finish();
}

Signature signature(const Document& doc, const Story& story) {
    return base_signature(doc, story, scan(story));
}

// What a story's signature found last time. The frame words stay valid while
// the story's frame list, the spread lists (chunk for chunk), the layers and
// the sections are the very same records: then no frame, page or wrapping item
// can have moved.
// A spread list as a memo knows it: by its stamp rather than a copy, which
// would give each of a catalogue's stories a table of every spread's chunk.
// (One never taken holds no list: it is neither empty nor stamped.)
struct ListStamp {
    std::uint64_t stamp = 0;
    bool empty = false;
    static ListStamp of(const velmora_doc::SpreadList& list) { return {list.stamp(), list.empty()}; }
    [[nodiscard]] bool holds(const velmora_doc::SpreadList& list) const {
        return list.empty() ? empty : stamp != 0 && stamp == list.stamp();
    }
};

struct Cache::Memo {
    std::optional<base::Shared<Story>> story;
    Features features;
    std::vector<PieceFeatures> pieces;  // of the story's text, pointing into its chunks
    std::vector<HintPtr> hints;
    std::vector<velmora_doc::ids::ItemId> frames;
    ListStamp spreads;
    ListStamp parents;
    std::optional<velmora_doc::SharedVec<velmora_doc::Layer>> layers;
    std::optional<velmora_doc::SharedVec<velmora_doc::page::Section>> sections;
    Words words;  // the frame words
    std::vector<ItemRef> held;

    [[nodiscard]] bool frames_hold(const Document& doc, const Story& s, const Features& f) const {
        return spreads.holds(doc.spreads) && parents.holds(doc.parents) && layers &&
               layers->ptr_eq(doc.layers) && sections->ptr_eq(doc.sections) && frames == s.frames &&
               features.page_marks == f.page_marks && features.section_marker == f.section_marker;
    }
};

std::pair<Words, std::shared_ptr<const Cache::Memo>> Cache::base_words(const Document& doc,
                                                                       const base::Shared<Story>& story_ref,
                                                                       bool remember) {
    const Story& story = *story_ref;
    std::shared_ptr<const Memo> memo;
    {
        std::lock_guard lock(memo_mutex_);
        if (auto it = memos_.find(story.id); it != memos_.end()) memo = it->second;
    }
    const bool same_story = memo && memo->story && memo->story->ptr_eq(story_ref);
    std::vector<PieceFeatures> pieces;
    Features features = same_story ? memo->features
                                   : scan(story, memo ? std::span<const PieceFeatures>(memo->pieces)
                                                      : std::span<const PieceFeatures>(), &pieces);
    Words words;
    if (memo && memo->frames_hold(doc, story, features)) {
        words.reserve(7 + memo->words.size() + 16);
        header_words(doc, story, words);
        words.insert(words.end(), memo->words.begin(), memo->words.end());
        if (same_story) return {std::move(words), std::move(memo)};
        auto fresh = std::make_shared<Memo>(*memo);
        fresh->story = story_ref;
        fresh->features = features;
        fresh->pieces = std::move(pieces);
        std::shared_ptr<const Memo> made = fresh;
        if (remember) {
            std::lock_guard lock(memo_mutex_);
            memos_[story.id] = made;
        }
        return {std::move(words), std::move(made)};
    }
    Signature frames;
    std::vector<HintPtr> renewed;
    frame_words(doc, story, features, memo ? &memo->hints : nullptr, &renewed, frames);
    auto fresh = std::make_shared<Memo>();
    fresh->story = story_ref;
    fresh->features = features;
    fresh->pieces = std::move(pieces);
    fresh->hints = !renewed.empty() ? std::move(renewed) : memo ? memo->hints : std::vector<HintPtr>{};
    fresh->frames = story.frames;
    fresh->spreads = ListStamp::of(doc.spreads);
    fresh->parents = ListStamp::of(doc.parents);
    fresh->layers = doc.layers;
    fresh->sections = doc.sections;
    fresh->words = std::move(frames.words);
    fresh->held = std::move(frames.held);
    words.reserve(7 + fresh->words.size() + 16);
    header_words(doc, story, words);
    words.insert(words.end(), fresh->words.begin(), fresh->words.end());
    std::shared_ptr<const Memo> made = std::move(fresh);
    if (remember) {
        std::lock_guard lock(memo_mutex_);
        if (memos_.size() > kMaxEntries + doc.stories.size()) memos_.clear();
        memos_[story.id] = made;
    }
    return {std::move(words), std::move(made)};
}

// Everything `get` works out before it looks the key up.
struct Cache::Computed {
    Words words;
    std::shared_ptr<const Memo> memo;  // holds the frame and wrapping item records the words name
    bool running = false;    // the story shows a running-header variable
    bool variables = false;  // the story shows text variables
    std::optional<std::string> page_name;
    std::optional<std::string> section_marker;
};

std::size_t Cache::KeyHash::operator()(const Key& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.story * 0x9E3779B97F4A7C15ULL ^ k.page);
}

Cache::Cache()
    : Cache(MemoComposer([](const Document& doc, StoryId id, const ComposeOptions& options, FlowMemo* memo) {
          return std::make_shared<const ComposedStory>(compose_story(doc, id, options, memo));
      })) {}

Cache::Cache(Composer compose)
    : compose_([compose = std::move(compose)](const Document& doc, StoryId id, const ComposeOptions& options,
                                              FlowMemo*) { return compose(doc, id, options); }) {}

Cache::Cache(MemoComposer compose) : compose_(std::move(compose)), keeps_memos_(true) {}
Cache::~Cache() {
    finish_pendings([](StoryId) { return true; });
}

Cache::Computed Cache::compute(const Document& doc, const base::Shared<Story>& story_ref,
                               std::optional<std::uint64_t> page) {
    const Story& story = *story_ref;
    Computed out;
    std::tie(out.words, out.memo) = base_words(doc, story_ref, true);
    const Features& features = out.memo->features;
    out.variables = features.any_variable;

    auto& w = out.words;
    // 1: the page's name and section marker.
    if (page) {
        out.page_name = doc.page_name(*page);
        const auto section = doc.section_of(*page);
        out.section_marker = section ? section->marker : std::string();
        Hash13 h;
        h.text(*out.page_name);
        h.u64(1);
        h.text(*out.section_marker);
        w.push_back(h.finish());
    }
    // 2: section markers.
    if (features.section_marker) {
        Hash13 h;
        for (const auto& s : *doc.sections) {
            h.u64(s.start);
            h.text(s.marker);
        }
        w.push_back(h.finish());
    }
    // 3: text variables.
    if (features.any_variable) {
        w.push_back(doc.page_count());
        Hash13 h;
        h.text(velmora_doc::record_text(*doc.text_variables));
        w.push_back(h.finish());
        const auto& variables = *doc.text_variables;
        for (std::size_t i = 0; i < variables.size() && i < features.variables.size(); ++i) {
            if (features.variables.test(i) && variables[i].kind.is<velmora_doc::vars::VarKind::RunningHeader>()) {
                out.running = true;
                break;
            }
        }
        if (out.running) w.push_back(doc_signature(doc));
    }
    // 4: cross-references.
    if (story.xrefs.size() > 0) {
        w.push_back(doc_signature(doc));
        Hash13 h;
        h.text(velmora_doc::record_text(*doc.xref_formats));
        w.push_back(h.finish());
    }
    // 5: footnotes.
    if (story.notes.size() > 0) {
        w.push_back(velmora_doc::notes::footnote_start(doc, story.id));
        Hash13 h;
        h.text(velmora_doc::record_text(*doc.footnote_options));
        w.push_back(h.finish());
    }
    // 6: endnotes.
    if (story.endnotes.size() > 0) {
        std::uint32_t first = doc.endnote_options->start_at;
        for (const Story* s : velmora_doc::endnotes::endnote_order(doc)) {
            if (s->id == story.id) break;
            first += static_cast<std::uint32_t>(s->endnotes.size());
        }
        w.push_back(first);
    }
    // 7: hyphenation exceptions.
    if (!doc.hyphenation_exceptions->empty()) {
        Hash13 h;
        h.u64(doc.hyphenation_exceptions->size());
        for (const auto& word : *doc.hyphenation_exceptions) h.text(word);
        w.push_back(h.finish());
    }
    // 8: hidden conditions.
    const auto& conditions = *doc.conditions;
    for (std::size_t i = 0; i < conditions.size(); ++i)
        if (!conditions[i].visible) w.push_back(~static_cast<std::uint64_t>(i));
    // 9: superscript and subscript settings, glyph fallback.
    const auto& adv = doc.settings->advanced_type;
    w.push_back(bits(adv.superscript_size));
    w.push_back(bits(adv.superscript_position));
    w.push_back(bits(adv.subscript_size));
    w.push_back(bits(adv.subscript_position));
    w.push_back(doc.settings->glyph_fallback ? 1 : 0);
    // 10: numbered lists continuing across stories.
    for (const auto& list : doc.settings->lists) w.push_back(velmora_doc::notes::list_start(doc, story.id, list.name));
    return out;
}

SharedComposed Cache::get(const Document& doc, StoryId id, std::optional<std::uint64_t> page) {
    return get_or_stop(doc, id, page, Asker::Reader);
}

SharedComposed Cache::get_unless_stopped(const Document& doc, StoryId id) {
    return get_or_stop(doc, id, std::nullopt, Asker::Stoppable);
}

SharedComposed Cache::get_ahead(const Document& doc, StoryId id) {
    return get_or_stop(doc, id, std::nullopt, Asker::Ahead);
}

SharedComposed Cache::get_or_stop(const Document& doc, StoryId id, std::optional<std::uint64_t> page, Asker asker) {
    const auto* story_ref = doc.stories.find(id);
    if (!story_ref) {
        auto empty = std::make_shared<ComposedStory>();
        empty->story = id;
        return empty;
    }
    // A composition of the story under way holds its memo (and may be of this very snapshot).
    if (!page) finish_pending(id);
    return compose_entry(doc, *story_ref, compute(doc, *story_ref, page), page, nullptr, asker);
}

Cache::Claim Cache::claim_entry(const Key& key, const Words& words, Asker asker) {
    Claim claim;
    for (;;) {
        std::shared_ptr<Flight> joined;
        {
            std::lock_guard lock(entries_mutex_);
            ++clock_;
            const auto it = entries_.find(key);
            if (it != entries_.end() && it->second.signature == words) {
                it->second.used = clock_;
                claim.answered = true;
                claim.answer = it->second.composed;
                return claim;
            }
            auto& slot = flights_[key];
            // Another thread composing this story holds its memo: composing
            // beside it, from nothing, takes far longer than waiting for it
            // and then reusing the memo it leaves (or its very composition,
            // when it is of this snapshot). A thread that is composing itself
            // never waits, so no two wait on each other.
            if (slot && t_composing == 0 && (slot->words == words || keeps_memos_)) {
                joined = slot;
            } else if (asker == Asker::Stoppable && base::cancel::ending()) {
                if (!slot) flights_.erase(key);
                claim.answered = true;
                return claim;
            } else {
                if (it != entries_.end()) {
                    // Taken out: a memo serves one composition at a time.
                    claim.memo = std::move(it->second.memo);
                    claim.replacing = true;
                }
                // (The keys may name a few entries that let go of theirs since: then fewer are kept.)
                claim.memo_slots_full = memo_keys_.size() >= kMaxMemos;
                if (!slot) {
                    slot = claim.flight = std::make_shared<Flight>();
                    claim.flight->words = words;
                }
            }
        }
        if (!joined) break;
        std::unique_lock lock(joined->mutex);
        joined->ended.wait(lock, [&] { return joined->done; });
        if (joined->composed && joined->words == words) {
            claim.answered = true;
            claim.answer = joined->composed;
            return claim;
        }
        // (Another snapshot, or it failed: this call composes, or waits for a later attempt.)
    }
    return claim;
}

void Cache::keep_entry(const Document& doc, const Key& key, const base::Shared<Story>& story_ref, Computed&& c,
                       const SharedComposed& composed, const std::shared_ptr<FlowMemo>& memo, bool whole) {
    std::optional<Entry> replaced;
    std::vector<Entry> evicted;
    std::shared_ptr<FlowMemo> dropped;
    const std::size_t limit = entry_limit(doc.stories.size(), doc.page_count());
    {
        std::lock_guard lock(entries_mutex_);
        if (entries_.size() > limit) {
            for (auto it = entries_.begin(); it != entries_.end();) {
                if (clock_ - it->second.used >= kRecentCalls) {
                    evicted.push_back(std::move(it->second));
                    it = entries_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (memo) {
            std::size_t kept = 0;
            Entry* oldest = nullptr;
            for (std::size_t i = 0; i < memo_keys_.size();) {
                const auto it = entries_.find(memo_keys_[i]);
                if (memo_keys_[i] == key || it == entries_.end() || !it->second.memo) {
                    memo_keys_[i] = memo_keys_.back();
                    memo_keys_.pop_back();
                    continue;
                }
                ++kept;
                if (!oldest || it->second.used < oldest->used) oldest = &it->second;
                ++i;
            }
            if (kept >= kMaxMemos && oldest) dropped = std::move(oldest->memo);
            memo_keys_.push_back(key);
        }
        Entry entry{std::move(c.words), Holds{story_ref, doc.styles, c.memo->held}, composed, clock_, memo};
        if (auto it = entries_.find(key); it != entries_.end()) {
            replaced = std::move(it->second);
            it->second = std::move(entry);
        } else {
            entries_.emplace(key, std::move(entry));
        }
    }
    std::optional<std::pair<Words, SharedComposed>> stopped_view;
    if (whole) {
        std::lock_guard lock(previous_mutex_);
        if (replaced)
            previous_.insert_or_assign(story_ref->id, std::make_pair(std::move(replaced->signature), std::move(replaced->composed)));
        if (auto it = stopped_views_.find(story_ref->id); it != stopped_views_.end()) {
            stopped_view = std::move(it->second);
            stopped_views_.erase(it);
        }
    }
    // The replaced and evicted entries' records and memos are released outside every lock.
    stopped_view.reset();
    replaced.reset();
    evicted.clear();
    dropped.reset();
}

void Cache::keep_stopped_memo(const Key& key, std::shared_ptr<FlowMemo> memo) {
    if (!memo) return;
    std::lock_guard lock(entries_mutex_);
    // (An entry let go of meanwhile, or given a memo by a composition beside this one, drops it.)
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.memo) return;
    it->second.memo = std::move(memo);
    if (std::find(memo_keys_.begin(), memo_keys_.end(), key) == memo_keys_.end()) memo_keys_.push_back(key);
}

SharedComposed Cache::compose_entry(const Document& doc, const base::Shared<Story>& story_ref, Computed c,
                                    std::optional<std::uint64_t> page, const ViewFirst* view, Asker asker) {
    const StoryId id = story_ref->id;
    const Key key{id, page ? *page + 1 : 0};
    Claim claim = claim_entry(key, c.words, asker);
    if (claim.answered) return claim.answer;
    std::shared_ptr<FlowMemo> memo = std::move(claim.memo);
    // Announced to other callers until the composition is in its entry (or failed).
    const std::shared_ptr<Flight>& flight = claim.flight;
    const ComposingHere composing_here;
    compositions_.fetch_add(1, std::memory_order_relaxed);
    struct Land {
        Cache& cache;
        const Key& key;
        const std::shared_ptr<Flight>& flight;
        SharedComposed composed;
        ~Land() {
            if (!flight) return;
            {
                std::lock_guard lock(cache.entries_mutex_);
                if (auto it = cache.flights_.find(key); it != cache.flights_.end() && it->second == flight)
                    cache.flights_.erase(it);
            }
            std::lock_guard lock(flight->mutex);
            flight->composed = std::move(composed);
            flight->done = true;
            flight->ended.notify_all();
        }
    } land{*this, key, flight, nullptr};
    // The entry's composition becomes the previous one once this one is made:
    // the one it replaces there is let go. Freeing a long story's composition
    // (every line, every placed table cell) takes a while: a preparation
    // worker frees it once this one is made, when the workers are done
    // preparing its paragraphs.
    std::pair<Words, SharedComposed> older;
    if (!page && claim.replacing) {
        std::lock_guard lock(previous_mutex_);
        if (auto it = previous_.find(id); it != previous_.end()) {
            older = std::move(it->second);
            previous_.erase(it);
        }
    }
    ComposeOptions request;
    if (c.running) request.running = running_index(doc);
    SharedComposed composed;
    if (story_ref->xrefs.size() > 0) {
        request.xrefs = xref_index(doc);
        request.xref_texts = &xref::texts_in;
        std::lock_guard lock(xref_mutex_);
        // Settling the index may have composed this story just as it is asked
        // for now: that composition, and the memo it leaves, serve.
        if (auto it = settled_compositions_.find(id); !page && it != settled_compositions_.end()) {
            if (!c.running && !c.variables && it->second.first == c.words) composed = std::move(it->second.second);
            settled_compositions_.erase(it);
        }
        if (keeps_memos_ && (!memo || composed)) {
            if (auto it = settled_memos_.find(id); it != settled_memos_.end()) {
                memo = std::move(it->second);
                settled_memos_.erase(it);
            }
        }
    }
    if (keeps_memos_ && !memo && !(asker == Asker::Ahead && claim.memo_slots_full)) memo = std::make_shared<FlowMemo>();
    if (c.variables) {
        request.page = page;  // only stories that show variables read it
        request.variable_texts = &vars::values;
    }
    request.page_name = c.page_name;
    request.section_marker = c.section_marker;
    request.view_first = view;
    if (!composed) {
        composed = compose_(doc, id, request, memo.get());
        // What composing used and let go (a story's first composition most of
        // all) goes back to the system once the work has settled.
        base::trim_heap_soon();
    }
    if (view && view->stopped) {
        // A newer edit stopped it: the entry it would have replaced stays, with its previous composition,
        // and takes the memo back for the newer edit's run. Whoever waits for it composes their own.
        if (older.second) {
            std::lock_guard lock(previous_mutex_);
            previous_.try_emplace(id, std::move(older));
        }
        keep_stopped_memo(key, std::move(memo));
        return nullptr;
    }
    if (older.second) let_go_on_worker(std::make_shared<SharedComposed>(std::move(older.second)));

    keep_entry(doc, key, story_ref, std::move(c), composed, memo, !page);
    land.composed = composed;
    return composed;
}

InView Cache::get_in_view(const Document& doc, StoryId id, std::span<const velmora_doc::ids::ItemId> frames) {
    return *in_view(doc, id, frames, true);
}

std::optional<InView> Cache::try_in_view(const Document& doc, StoryId id,
                                         std::span<const velmora_doc::ids::ItemId> frames) {
    return in_view(doc, id, frames, false);
}

std::optional<InView> Cache::in_view(const Document& doc, StoryId id, std::span<const velmora_doc::ids::ItemId> frames,
                                     bool wait) {
    const auto whole = [&]() -> std::optional<InView> {
        if (!wait && composing(id)) return std::nullopt;
        return InView{get(doc, id), true};
    };
    const auto* story_ref = doc.stories.find(id);
    if (!story_ref || !keeps_memos_ || (*story_ref)->xrefs.size() > 0) return whole();
    Computed c = compute(doc, *story_ref, std::nullopt);
    if (c.running || c.variables) return whole();
    // The composition under way may be of this very snapshot, with these frames in view.
    if (auto joined = join_pending(id, c.words, frames)) return *joined;
    // One of another snapshot has its rest stopped: this one's frames in view come first.
    if (!stop_other_snapshot(id, c.words, wait ? std::chrono::milliseconds(0) : kStopWait) && !wait)
        return std::nullopt;
    finish_pending(id);
    bool edited = false;  // the story has a composition this one replaces
    {
        std::lock_guard lock(entries_mutex_);
        if (auto it = entries_.find(Key{id, 0}); it != entries_.end()) {
            if (it->second.signature == c.words) {
                it->second.used = ++clock_;
                return InView{it->second.composed, true};
            }
            edited = true;
        }
    }
    auto pending = std::make_shared<Pending>();
    pending->words = c.words;
    pending->frames.assign(frames.begin(), frames.end());
    pending->asked = std::chrono::steady_clock::now();
    auto view = std::make_shared<ViewFirst>();
    view->frames = pending->frames;
    view->hand = [pending = pending.get()](ComposedStory shown) {
        auto handed = std::make_shared<const ComposedStory>(std::move(shown));
        // Called on the worker, which then goes on with the rest of the thread: the window draws the frames
        // in view meanwhile, on the same cores, and comes first.
        {
            std::unique_lock lock(pending->mutex);
            pending->shown = std::move(handed);
            pending->changed.notify_all();
            const auto cut_short = [&] { return pending->whole_wanted || pending->stop.load(); };
            pending->changed.wait_for(lock, kRestPause, [&] { return pending->drawn || cut_short(); });
            pending->changed.wait_until(lock, pending->asked + kRestQuiet, cut_short);
        }
        base::run_as_batch();
    };
    view->stop = [pending = pending.get()] { return pending->stop.load(std::memory_order_relaxed); };
    bool started = false;
    {
        std::lock_guard lock(pending_mutex_);
        started = pending_.emplace(id, pending).second;
    }
    // (Another caller started one meanwhile: it is waited for, with the map's lock let go, since the wait
    // takes it again.)
    if (!started) return whole();
    try {
        // (Held while the worker is set, so that whoever joins it sees it set.)
        std::lock_guard lock(pending->mutex);
        pending->worker = std::thread([this, id, pending = pending.get(), snapshot = doc, story = *story_ref,
                                       c = std::move(c), view, edited]() mutable {
            // An edit's composition and what it replaces are freed into the heaps of the workers that made
            // them, most of which have ended by then: those heaps' tops are trimmed tight meanwhile.
            std::optional<base::TopsTrimmedTight> tight;
            if (edited) tight.emplace();
            (void)compose_entry(snapshot, story, std::move(c), std::nullopt, view.get());
            if (view->stopped && pending->shown) {
                std::lock_guard lock(previous_mutex_);
                stopped_views_.insert_or_assign(id, std::make_pair(pending->words, pending->shown));
            }
            {
                std::lock_guard lock(pending->mutex);
                pending->done = true;
                pending->changed.notify_all();
            }
            std::function<void(StoryId)> done;
            {
                std::lock_guard lock(pending_mutex_);
                done = rest_composed_;
            }
            if (done) done(id);
            // What the composition freed at the top of this thread's heap would stay with the process
            // once the thread has ended (the next worker may not take this heap).
            base::trim_own_heap();
        });
    } catch (const std::system_error& e) {
        base::log::warn("velmora_compose::cache", "no worker for the rest of story {}: {}", id, e.what());
        {
            std::lock_guard lock(pending_mutex_);
            pending_.erase(id);
        }
        return whole();
    }
    std::unique_lock lock(pending->mutex);
    pending->changed.wait(lock, [&] { return pending->done || pending->shown; });
    if (!pending->done) return InView{pending->shown, false};
    lock.unlock();
    return InView{get(doc, id), true};
}

std::optional<InView> Cache::join_pending(StoryId id, const Words& words,
                                          std::span<const velmora_doc::ids::ItemId> frames) {
    const std::shared_ptr<Pending> pending = pending_of(id);
    if (!pending || pending->words != words) return std::nullopt;
    for (const velmora_doc::ids::ItemId frame : frames)
        if (std::find(pending->frames.begin(), pending->frames.end(), frame) == pending->frames.end())
            return std::nullopt;
    std::unique_lock lock(pending->mutex);
    pending->changed.wait(lock, [&] { return pending->done || pending->shown; });
    if (pending->done) return std::nullopt;
    return InView{pending->shown, false};
}

bool Cache::composing(StoryId id) const {
    const std::shared_ptr<Pending> pending = pending_of(id);
    if (!pending) return false;
    std::lock_guard lock(pending->mutex);
    return !pending->done;
}

InView Cache::composed_now(const Document& doc, StoryId id) {
    const auto* story_ref = doc.stories.find(id);
    if (!story_ref) return {nullptr, true};
    const Words words = compute(doc, *story_ref, std::nullopt).words;
    // The composition under way first: once it is done, its entry is in place.
    if (const std::shared_ptr<Pending> pending = pending_of(id); pending && pending->words == words) {
        std::lock_guard lock(pending->mutex);
        if (!pending->done) return {pending->shown, false};
    }
    std::lock_guard lock(entries_mutex_);
    if (auto it = entries_.find(Key{id, 0}); it != entries_.end() && it->second.signature == words)
        return {it->second.composed, true};
    return {nullptr, true};
}

SharedComposed Cache::last_whole(StoryId id) const {
    std::lock_guard lock(entries_mutex_);
    const auto it = entries_.find(Key{id, 0});
    return it != entries_.end() ? it->second.composed : nullptr;
}

void Cache::on_rest_composed(std::function<void(StoryId)> done) {
    std::lock_guard lock(pending_mutex_);
    rest_composed_ = std::move(done);
}

std::shared_ptr<Cache::Pending> Cache::pending_of(StoryId id) const {
    std::lock_guard lock(pending_mutex_);
    const auto it = pending_.find(id);
    return it != pending_.end() ? it->second : nullptr;
}

void Cache::finish_pendings(const std::function<bool(StoryId)>& which) {
    std::vector<StoryId> composing;
    {
        std::lock_guard lock(pending_mutex_);
        for (const auto& [id, pending] : pending_)
            if (which(id)) composing.push_back(id);
    }
    for (StoryId id : composing) finish_pending(id);
}

void Cache::view_drawn() {
    std::vector<std::shared_ptr<Pending>> pendings;
    {
        std::lock_guard lock(pending_mutex_);
        for (const auto& [id, pending] : pending_) pendings.push_back(pending);
    }
    for (const std::shared_ptr<Pending>& pending : pendings) {
        std::lock_guard lock(pending->mutex);
        pending->drawn = true;
        pending->changed.notify_all();
    }
}

bool Cache::stop_other_snapshot(StoryId id, const Words& words, std::chrono::milliseconds wait) {
    const std::shared_ptr<Pending> pending = pending_of(id);
    if (!pending) return true;
    std::unique_lock lock(pending->mutex);
    if (pending->done) return true;
    if (pending->words != words) {
        pending->stop = true;
        pending->changed.notify_all();
    }
    return pending->changed.wait_for(lock, wait, [&] { return pending->done; });
}

void Cache::finish_pending(StoryId id) {
    const std::shared_ptr<Pending> pending = pending_of(id);
    if (!pending) return;
    {
        std::unique_lock lock(pending->mutex);
        // Whoever waits for the whole has the rest go on at once.
        pending->whole_wanted = true;
        pending->changed.notify_all();
        pending->changed.wait(lock, [&] { return pending->done; });
    }
    // The caller that takes it out of the map joins its worker.
    {
        std::lock_guard lock(pending_mutex_);
        const auto it = pending_.find(id);
        if (it == pending_.end() || it->second != pending) return;
        pending_.erase(it);
    }
    pending->worker.join();
}

SharedComposed Cache::composed_for(const Document& doc, StoryId id) {
    const auto* story = doc.stories.find(id);
    if (!story) return nullptr;
    // Usually asked with an older snapshot: the memo is left for the current one.
    const Words base = base_words(doc, *story, false).first;
    if (SharedComposed current = current_of(id, base)) return current;
    std::lock_guard lock(previous_mutex_);
    if (auto it = previous_.find(id); it != previous_.end() && begins_with(it->second.first, base))
        return it->second.second;
    if (auto it = stopped_views_.find(id); it != stopped_views_.end() && begins_with(it->second.first, base))
        return it->second.second;
    return nullptr;
}

SharedComposed Cache::current_of(StoryId id, const Words& base) const {
    std::lock_guard lock(entries_mutex_);
    const auto it = entries_.find(Key{id, 0});
    return it != entries_.end() && begins_with(it->second.signature, base) ? it->second.composed : nullptr;
}

std::vector<velmora_doc::ids::ItemId> Cache::changed_frames(const ComposedStory& old_story,
                                                           const ComposedStory& new_story) {
    std::vector<velmora_doc::ids::ItemId> out;
    const bool same_styles = old_story.styles == new_story.styles;
    const auto& old_frames = old_story.frames;
    const auto& new_frames = new_story.frames;
    // The first old composition of each frame, found by its id.
    std::unordered_map<velmora_doc::ids::ItemId, const FrameText*> old_of;
    old_of.reserve(old_frames.size());
    for (const FrameText& g : old_frames) old_of.emplace(g.item, &g);
    for (const FrameText& f : new_frames) {
        const auto found = old_of.find(f.item);
        const FrameText* g = found == old_of.end() ? nullptr : found->second;
        if (!g || !same_styles || !same_frame(f, *g)) out.push_back(f.item);
    }
    std::unordered_set<velmora_doc::ids::ItemId> kept;
    kept.reserve(new_frames.size());
    for (const FrameText& f : new_frames) kept.insert(f.item);
    for (const FrameText& g : old_frames)
        if (!kept.contains(g.item)) out.push_back(g.item);
    return out;
}

std::shared_ptr<const vars::RunningIndex> Cache::running_index(const Document& doc) {
    const std::uint64_t s = doc_signature(doc);
    {
        std::lock_guard lock(running_mutex_);
        if (running_slot_ && running_slot_->first == s) return running_slot_->second;
    }
    auto built = std::make_shared<const vars::RunningIndex>(
        vars::RunningIndex::build(doc, [&](StoryId id) { return get(doc, id); }));
    std::lock_guard lock(running_mutex_);
    running_slot_ = std::make_pair(s, built);
    return built;
}

std::shared_ptr<const xref::XrefIndex> Cache::xref_index_built(const Document& doc) {
    const std::uint64_t s = doc_signature(doc);
    std::lock_guard lock(xref_mutex_);
    return xref_slot_ && xref_slot_->first == s ? xref_slot_->second : nullptr;
}

std::shared_ptr<const xref::XrefIndex> Cache::last_xref_index() {
    std::lock_guard lock(xref_mutex_);
    return xref_slot_ ? xref_slot_->second : nullptr;
}

void Cache::start_xref_index_from(std::shared_ptr<const xref::XrefIndex> pages) {
    std::lock_guard lock(xref_mutex_);
    xref_start_ = std::move(pages);
}

std::shared_ptr<const xref::XrefIndex> Cache::xref_index(const Document& doc) {
    const std::uint64_t s = doc_signature(doc);
    std::shared_ptr<const xref::XrefIndex> start;
    {
        std::lock_guard lock(xref_mutex_);
        if (xref_slot_ && xref_slot_->first == s) return xref_slot_->second;
        start = xref_start_;
    }
    // The rounds of settling compose the same stories again and again: each keeps a memo across them.
    std::map<StoryId, std::shared_ptr<FlowMemo>> memos;
    // Each story's last composition with an index: the pages it showed, its signature and itself.
    struct Made {
        std::map<std::uint64_t, std::pair<std::uint64_t, std::string>> pages;
        Words words;
        SharedComposed composed;
    };
    std::map<StoryId, Made> made;
    auto built = std::make_shared<const xref::XrefIndex>(xref::XrefIndex::settle(
        doc, [&](StoryId id) { return get(doc, id); },
        [&](StoryId id, const xref::XrefIndex* with) {
            ComposeOptions options;
            if (with) {
                options.xrefs = std::shared_ptr<const xref::XrefIndex>(std::shared_ptr<const void>(), with);
                options.xref_texts = &xref::texts_in;
            }
            if (!keeps_memos_) return compose_(doc, id, options, nullptr);
            auto& memo = memos[id];
            if (!memo) memo = std::make_shared<FlowMemo>();
            SharedComposed composed = compose_(doc, id, options, memo.get());
            const auto* story_ref = doc.stories.find(id);
            if (with && story_ref) {
                made[id] = Made{with->anchors, compute(doc, *story_ref, std::nullopt).words, composed};
            } else {
                made.erase(id);
            }
            return composed;
        },
        start.get()));
    if (!built->settled)
        base::log::warn("velmora_compose::xref", "the pages cross-references name still moved after {} rounds of composing",
                        xref::XrefIndex::kMostRounds);
    std::map<StoryId, std::pair<Words, SharedComposed>> compositions;
    for (auto& [id, m] : made) {
        if (m.pages == built->anchors) compositions.emplace(id, std::pair{std::move(m.words), std::move(m.composed)});
    }
    std::lock_guard lock(xref_mutex_);
    xref_slot_ = std::make_pair(s, built);
    settled_memos_ = std::move(memos);
    settled_compositions_ = std::move(compositions);
    return built;
}

void Cache::retain_stories(std::span<const StoryId> open) {
    const auto closed = [&](StoryId id) { return std::find(open.begin(), open.end(), id) == open.end(); };
    finish_pendings(closed);
    // What is dropped is released outside the locks.
    std::vector<Entry> dropped_entries;
    std::vector<std::pair<Words, SharedComposed>> dropped_previous;
    std::vector<std::shared_ptr<const Memo>> dropped_memos;
    {
        std::lock_guard lock(entries_mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!closed(it->first.story)) {
                ++it;
                continue;
            }
            dropped_entries.push_back(std::move(it->second));
            it = entries_.erase(it);
        }
    }
    {
        std::lock_guard lock(previous_mutex_);
        for (auto* held : {&previous_, &stopped_views_}) {
            for (auto it = held->begin(); it != held->end();) {
                if (!closed(it->first)) {
                    ++it;
                    continue;
                }
                dropped_previous.push_back(std::move(it->second));
                it = held->erase(it);
            }
        }
    }
    {
        std::lock_guard lock(memo_mutex_);
        for (auto it = memos_.begin(); it != memos_.end();) {
            if (!closed(it->first)) {
                ++it;
                continue;
            }
            dropped_memos.push_back(std::move(it->second));
            it = memos_.erase(it);
        }
    }
    // The indexes may be the closed document's; they are built again when asked for.
    std::optional<std::pair<std::uint64_t, std::shared_ptr<const vars::RunningIndex>>> running;
    std::optional<std::pair<std::uint64_t, std::shared_ptr<const xref::XrefIndex>>> xrefs;
    std::map<StoryId, std::shared_ptr<FlowMemo>> settled;
    std::map<StoryId, std::pair<Words, SharedComposed>> settled_compositions;
    {
        std::lock_guard lock(running_mutex_);
        running.swap(running_slot_);
    }
    {
        std::lock_guard lock(xref_mutex_);
        xrefs.swap(xref_slot_);
        xref_start_.reset();
        settled.swap(settled_memos_);
        settled_compositions.swap(settled_compositions_);
    }
}

void Cache::forget_compositions_of(const Document& doc) {
    std::vector<Entry> dropped;  // released outside the lock
    std::lock_guard lock(entries_mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto* record = doc.stories.find(it->first.story);
        if (record == nullptr || !it->second.holds.story.ptr_eq(*record)) {
            ++it;
            continue;
        }
        dropped.push_back(std::move(it->second));
        it = entries_.erase(it);
    }
}

std::size_t Cache::size() const {
    std::lock_guard lock(entries_mutex_);
    return entries_.size();
}

std::optional<MemoStats> Cache::last_run(StoryId story, std::optional<std::uint64_t> page) const {
    std::lock_guard lock(entries_mutex_);
    const auto it = entries_.find(Key{story, page ? *page + 1 : 0});
    if (it == entries_.end() || !it->second.memo) return std::nullopt;
    return it->second.memo->last_run();
}

bool Cache::drop_previous_before(const Document& doc) {
    std::vector<StoryId> held;
    {
        std::lock_guard lock(previous_mutex_);
        for (const auto& [id, previous] : previous_) held.push_back(id);
    }
    bool settled = true;
    // A composition under way makes the one it replaces the previous one as it ends, whether or not one is
    // held now: asked again once it has.
    {
        std::lock_guard lock(pending_mutex_);
        for (const auto& [id, pending] : pending_)
            if (doc.stories.find(id) && std::find(held.begin(), held.end(), id) == held.end()) held.push_back(id);
    }
    std::vector<SharedComposed> dropped;
    for (const StoryId id : held) {
        const auto* story = doc.stories.find(id);
        if (!story) continue;
        if (composing(id)) {
            settled = false;
            continue;
        }
        const Words base = base_words(doc, *story, false).first;
        if (!current_of(id, base)) continue;
        std::lock_guard lock(previous_mutex_);
        // (One that became this document's composition meanwhile stays.)
        if (auto it = previous_.find(id); it != previous_.end() && !begins_with(it->second.first, base)) {
            dropped.push_back(std::move(it->second.second));
            previous_.erase(it);
        }
    }
    // A long story's composition takes a while to free: a worker does it.
    if (!dropped.empty()) let_go_on_worker(std::make_shared<std::vector<SharedComposed>>(std::move(dropped)));
    return settled;
}

void Cache::compact_memos() {
    std::vector<std::shared_ptr<void>> let_go;
    {
        // A memo out of its entry is being composed with, and stays as it is.
        std::lock_guard lock(entries_mutex_);
        for (auto& [key, entry] : entries_)
            if (entry.memo)
                if (std::shared_ptr<void> gone = entry.memo->compact()) let_go.push_back(std::move(gone));
    }
    if (let_go.empty()) return;
    let_go_on_worker(std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(let_go)));
    base::trim_heap_soon();
}

SharedComposed Cache::previous_of(StoryId story) const {
    std::lock_guard lock(previous_mutex_);
    if (auto it = previous_.find(story); it != previous_.end()) return it->second.second;
    return nullptr;
}

}  // namespace velmora_compose::cache
