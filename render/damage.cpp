#include "render/damage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace velmora_render::damage {

namespace {

using velmora_doc::Document;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;
using ItemList = std::span<const base::Shared<Item>>;

ItemList members_of(const Item& item) {
    const velmora_doc::item::Group* g = item.group();
    return g == nullptr ? ItemList() : ItemList(g->items.data(), g->items.size());
}

bool holds_text(const Item& item) { return std::holds_alternative<velmora_doc::item::TextFrame>(item.content); }

// An effect that paints beyond the item's bounds, or a text wrap that moves
// other text.
bool reaches_outside(const Item& item) {
    const velmora_doc::item::Effects& fx = *item.effects;
    return fx.drop_shadow.on || fx.inner_shadow.on || fx.outer_glow.on || fx.inner_glow.on || fx.bevel.on ||
           fx.satin.on || fx.gradient_feather.on || fx.directional_feather.on || fx.feather > 0.0 ||
           item.wrap.mode != velmora_doc::item::WrapMode::None;
}

Rect map_bbox(const Affine& m, const Rect& r) {
    const std::array<velmora_geom::Point, 4> corners{
        m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x0, r.y1}), m.apply({r.x1, r.y1})};
    Rect out = Rect::from_point(corners[0]);
    for (const auto& p : corners) out = out.union_pt(p);
    return out;
}

Rect painted_bounds_at(const Item& item, std::size_t depth) {
    Rect r = item.bounds();
    if (holds_text(item)) r = r.union_with(map_bbox(item.xf, item.path.bounds().value_or(Rect{})));
    // Groups nest at most kMaxGroupDepth deep; anything deeper is not a document's.
    if (depth <= velmora_doc::item::kMaxGroupDepth) {
        for (const auto& member : members_of(item)) r = r.union_with(map_bbox(item.xf, painted_bounds_at(*member, depth + 1)));
    }
    return r;
}

// Whether the text holds a text-variable marker (U+E100 to U+E1FF, bytes EE 84 80 to EE 87 BF).
bool has_variable_marker(const velmora_doc::story::ChunkedText& text) {
    bool found = false;
    bool after_lead = false;
    text.for_each_piece(0, text.size(), [&](std::string_view piece) {
        for (const char ch : piece) {
            const auto b = static_cast<unsigned char>(ch);
            if (after_lead && b >= 0x84 && b <= 0x87) found = true;
            after_lead = b == 0xEE;
        }
    });
    return found;
}

// The parts of the documents that, changed, change what any spread may show.
bool same_document_parts(const Document& a, const Document& b) {
    if (!a.styles.ptr_eq(b.styles) || !(a.swatches == b.swatches) || !(a.layers == b.layers) ||
        !(a.settings == b.settings) || !(a.sections == b.sections) || !(a.text_variables == b.text_variables) ||
        !(a.footnote_options == b.footnote_options) || !(a.xref_formats == b.xref_formats) ||
        a.spreads.size() != b.spreads.size() || a.parents.size() != b.parents.size()) {
        return false;
    }
    auto pa = a.parents.begin();
    for (auto pb = b.parents.begin(); pb != b.parents.end(); ++pa, ++pb) {
        if (!pa->ptr_eq(*pb)) return false;
    }
    return true;
}

class Collector {
public:
    std::vector<Damage> found;
    std::unordered_set<velmora_doc::ids::StoryId> stories;
    bool unbounded = false;

    void item(std::size_t spread, const Item& it) {
        if (const std::optional<Rect> r = item_area(it)) {
            found.push_back({velmora_doc::edit::SpreadRef::doc(spread), *r});
        } else {
            unbounded = true;
        }
    }
    void text_of(const Item& it) {
        for (const auto id : text_stories(it)) stories.insert(id);
    }
    void frame(const Document& document, velmora_doc::ids::ItemId id) {
        if (std::optional<Damage> d = frame_area(document, id)) {
            found.push_back(std::move(*d));
        } else {
            unbounded = true;
        }
    }
};

// Step over one changed spread: changed, added and removed top-level items,
// and every item when the stacking order of the items in both changed.
void compare_spread(Collector& out, std::size_t index, const velmora_doc::page::Spread& a,
                    const velmora_doc::page::Spread& b) {
    std::unordered_map<velmora_doc::ids::ItemId, const base::Shared<Item>*> old_items;
    old_items.reserve(a.items.size());
    for (const auto& it : a.items) old_items.emplace(it->id, &it);
    std::unordered_set<velmora_doc::ids::ItemId> new_ids;
    new_ids.reserve(b.items.size());
    std::vector<velmora_doc::ids::ItemId> new_order;
    for (const auto& it : b.items) {
        new_ids.insert(it->id);
        const auto found = old_items.find(it->id);
        if (found == old_items.end()) {
            out.item(index, *it);
            out.text_of(*it);
            continue;
        }
        new_order.push_back(it->id);
        if (found->second->ptr_eq(it)) continue;
        out.item(index, **found->second);
        out.item(index, *it);
        out.text_of(**found->second);
        out.text_of(*it);
    }
    std::vector<velmora_doc::ids::ItemId> old_order;
    for (const auto& it : a.items) {
        if (new_ids.contains(it->id)) {
            old_order.push_back(it->id);
        } else {
            out.item(index, *it);
            out.text_of(*it);
        }
    }
    if (old_order != new_order) {
        for (const auto& it : b.items) out.item(index, *it);
    }
}

void damage_thread(Collector& out, const Document& document, const velmora_doc::story::Story* story) {
    if (story == nullptr) return;
    for (const auto frame : story->frames) out.frame(document, frame);
}

}  // namespace

std::optional<Rect> item_area(const Item& item) {
    std::vector<const Item*> todo{&item};
    while (!todo.empty()) {
        const Item* it = todo.back();
        todo.pop_back();
        if (reaches_outside(*it)) return std::nullopt;
        for (const auto& member : members_of(*it)) todo.push_back(&*member);
    }
    double p = std::max(item.stroke->weight, 0.0);
    if (item.stroke->start != velmora_doc::item::Arrowhead::None || item.stroke->end != velmora_doc::item::Arrowhead::None) {
        p = std::max(item.stroke->weight, 0.5) * 5.5;
    }
    p += kItemPad;
    if (holds_text(item)) p += kTextPad;
    return painted_bounds(item).inflate(p);
}

Rect painted_bounds(const Item& item) { return painted_bounds_at(item, 0); }

std::optional<Damage> frame_area(const Document& document, velmora_doc::ids::ItemId frame) {
    const std::optional<velmora_doc::edit::ItemLoc> loc = document.find(frame);
    if (!loc || loc->path.empty()) return std::nullopt;
    const velmora_doc::page::Spread* spread = document.spread(loc->spread);
    if (spread == nullptr) return std::nullopt;
    ItemList list(spread->items);
    const Item* found = nullptr;
    for (const std::size_t i : loc->path) {
        if (i >= list.size()) return std::nullopt;
        found = &*list[i];
        list = members_of(*found);
    }
    const Rect r = map_bbox(document.parent_xf(*loc), painted_bounds(*found));
    const double grow_x = kFramePad + kFrameShare * std::max(r.width(), r.height());
    return Damage{loc->spread, {r.x0 - grow_x, r.y0 - kFramePad, r.x1 + grow_x, r.y1 + kFramePad}};
}

std::vector<velmora_doc::ids::StoryId> text_stories(const Item& item) {
    std::vector<velmora_doc::ids::StoryId> out;
    // Depth first, in member order: members are pushed in reverse.
    std::vector<const Item*> todo{&item};
    while (!todo.empty()) {
        const Item* it = todo.back();
        todo.pop_back();
        if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it->content)) out.push_back(text->story);
        const ItemList members = members_of(*it);
        for (auto m = members.rbegin(); m != members.rend(); ++m) todo.push_back(&**m);
    }
    return out;
}

std::optional<std::vector<Damage>> damage_with(const base::Shared<Document>& old_doc,
                                               const base::Shared<Document>& new_doc, Compositions* cache) {
    if (old_doc.ptr_eq(new_doc)) return std::vector<Damage>{};
    const Document& a = *old_doc;
    const Document& b = *new_doc;
    if (!same_document_parts(a, b)) return std::nullopt;

    Collector out;
    auto sa = a.spreads.begin();
    std::size_t index = 0;
    for (auto sb = b.spreads.begin(); sb != b.spreads.end(); ++sa, ++sb, ++index) {
        if (sa->ptr_eq(*sb)) continue;
        if ((*sa)->pages != (*sb)->pages) return std::nullopt;
        compare_spread(out, index, **sa, **sb);
        if (out.unbounded) return std::nullopt;
    }

    // Stories of either version, each once, in ascending order.
    bool added_or_removed = false;
    auto ia = a.stories.begin();
    auto ib = b.stories.begin();
    while (ia != a.stories.end() || ib != b.stories.end()) {
        const velmora_doc::story::Story* sa_story = nullptr;
        const velmora_doc::story::Story* sb_story = nullptr;
        velmora_doc::ids::StoryId id = 0;
        bool same = false;
        if (ib == b.stories.end() || (ia != a.stories.end() && ia->id < ib->id)) {
            id = ia->id;
            sa_story = &*ia->value;
            ++ia;
        } else if (ia == a.stories.end() || ib->id < ia->id) {
            id = ib->id;
            sb_story = &*ib->value;
            ++ib;
        } else {
            id = ia->id;
            sa_story = &*ia->value;
            sb_story = &*ib->value;
            same = ia->value.ptr_eq(ib->value);
            ++ia;
            ++ib;
        }
        if (same && !out.stories.contains(id)) continue;
        if (sa_story == nullptr || sb_story == nullptr) added_or_removed = true;
        const std::size_t notes_a = sa_story == nullptr ? 0 : sa_story->notes.size();
        const std::size_t notes_b = sb_story == nullptr ? 0 : sb_story->notes.size();
        if (notes_a != notes_b) return std::nullopt;

        std::shared_ptr<const ComposedStory> before;
        if (sa_story != nullptr && sb_story != nullptr && cache != nullptr) before = cache->composed_for(a, id);
        if (before) {
            const std::shared_ptr<const ComposedStory> after = cache->get(b, id, std::nullopt);
            if (after) {
                for (const auto frame : cache->changed_frames(*before, *after)) {
                    if (a.find(frame)) out.frame(a, frame);
                    if (b.find(frame)) out.frame(b, frame);
                }
            } else {
                damage_thread(out, a, sa_story);
                damage_thread(out, b, sb_story);
            }
        } else {
            damage_thread(out, a, sa_story);
            damage_thread(out, b, sb_story);
        }
        if (out.unbounded) return std::nullopt;
    }

    if (added_or_removed) {
        for (const auto& entry : b.stories) {
            const velmora_doc::story::Story& s = *entry.value;
            if (s.xrefs.size() > 0 || has_variable_marker(s.text) || (b.toc && b.toc->story == entry.id)) {
                return std::nullopt;
            }
        }
    }
    for (const Damage& d : out.found) {
        if (d.spread.is_parent()) return std::nullopt;
    }
    return std::move(out.found);
}

}  // namespace velmora_render::damage
