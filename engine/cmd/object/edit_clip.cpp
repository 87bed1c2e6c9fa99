// The two clipboard slots' writers: the copied text range and the clipboard
// document of copied objects.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <span>

#include "base/utf8.hpp"
#include "doc/document/assets.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/object/edit.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace velmora_engine::cmd::edit {

// Fills the session's text clipboard from the selected range and builds a reduced document from
// the selected items. Copying text stores four things that belong together: the cut-out story with
// its plain form, the document it came from, the hyperlinks over the range, and that document's
// serial. Building the object clipboard starts from a full copy of the document and takes away
// what the selection does not need, working from items to stories to assets to hyperlinks, since
// the later steps use the id sets gathered by the earlier ones. The result is returned to the
// caller and not stored in the session here.
std::string plain(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        // A decode that does not move forward ends the loop, which would otherwise spin on the
        // same byte.
        if (at <= start) break;
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == 0x2028) {
            out.push_back('\n');
            continue;
        }
        out.append(text.substr(start, at - start));
    }
    return out;
}

std::vector<velmora_doc::Hyperlink> links_in_text(const Document& doc, StoryId story,
                                                   const std::optional<CellAddr>& cell, std::size_t lo, std::size_t hi) {
    std::vector<velmora_doc::Hyperlink> out;
    const auto steps = text::cell_steps(cell);
    const Story* copied = text::text_story(doc, story, cell);
    for (const velmora_doc::Hyperlink& link : *doc.hyperlinks) {
        const auto* src = std::get_if<velmora_doc::hyperlink::TextSource>(&link.source);
        // The link's path must begin with the steps to the copied cell. A path of the same length
        // is a link in the copied text itself, and a longer one is a link in something nested
        // inside it.
        if (src == nullptr || src->story != story || src->in.size() < steps.size() ||
            !std::equal(steps.begin(), steps.end(), src->in.begin())) {
            continue;
        }
        velmora_doc::Hyperlink kept = link;
        if (src->in.size() == steps.size()) {
            // The link is cut to the copied range and counted from its start: a link over 5 to 12
            // with a copy of 8 to 20 is kept as 0 to 4. One that merely touches the range comes
            // out empty and is skipped.
            const std::size_t start = std::max<std::size_t>(src->start, lo);
            const std::size_t end = std::min<std::size_t>(src->end, hi);
            if (start >= end) continue;
            kept.source = velmora_doc::hyperlink::TextSource{0, start - lo, end - lo};
            out.push_back(std::move(kept));
            continue;
        }
        // In a note or table of the copied text: whole, its mark by its place among the copy's.
        const velmora_doc::hyperlink::StoryStep& into = src->in[steps.size()];
        const auto place = copied == nullptr ? std::nullopt : velmora_doc::step_place(*copied, into, lo, hi);
        if (!place) continue;
        // The offsets stay as they are, since they count in the nested text, which is copied
        // whole. The steps leading to the copied text are cut off, so the path starts at the mark
        // inside the copy.
        velmora_doc::hyperlink::TextSource moved{0, src->start, src->end,
                                                 {src->in.begin() + static_cast<std::ptrdiff_t>(steps.size()), src->in.end()}};
        moved.in.front() = velmora_doc::step_by_place(into, *place);
        kept.source = std::move(moved);
        out.push_back(std::move(kept));
    }
    return out;
}

std::expected<std::optional<std::string>, EngineError> copy_text(Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& sel = state->selection.text;
    // A caret, or a selection whose story is gone, returns before any clipboard field is written,
    // so the previously copied text remains available.
    if (!sel || sel->anchor == sel->focus) return std::optional<std::string>();
    const Story* story = text::text_story(*state->doc, sel->story, sel->cell);
    if (!story) return std::optional<std::string>();
    const std::size_t length = story->text.size();
    // The selection may run backwards or reach past the end of the text, so its ends are ordered
    // and clamped before anything is cut.
    const std::size_t lo = std::min<std::size_t>(std::min(sel->anchor, sel->focus), length);
    const std::size_t hi = std::min<std::size_t>(std::max(sel->anchor, sel->focus), length);
    Story extract = story->extract(lo, hi);
    // The plain form has to be taken before the story is moved into the clipboard. It is stored
    // beside the story because pasting compares incoming text with it to tell whether the
    // formatted copy still applies.
    std::string text = plain(extract.text.str());
    session.clipboard_text = std::pair{base::Shared<Story>(std::move(extract)), text};
    // Pasting takes the styles, swatches and assets named by the copied text from this document,
    // while the serial below tells whether the paste goes back into the same one.
    session.clipboard_text_source = state->doc;
    session.clipboard_text_links = links_in_text(*state->doc, sel->story, sel->cell, lo, hi);
    session.clipboard_text_serial = state->serial;
    return std::optional<std::string>(std::move(text));
}

namespace {

// The shared record of the item at `loc`, or null when the place holds none.
const base::Shared<velmora_doc::item::Item>* clip_shared_handle(const Document& doc, const velmora_doc::edit::ItemLoc& loc) {
    const velmora_doc::page::Spread* spread = doc.spread(loc.spread);
    if (spread == nullptr) return nullptr;
    const auto chain = velmora_doc::page::path_handles(*spread, std::span<const std::size_t>(loc.path));
    // A chain shorter than the path means that some step led nowhere, so its last handle would be
    // an ancestor and not the item asked for.
    return chain.empty() || chain.size() != loc.path.size() ? nullptr : chain.back();
}

}  // namespace

std::expected<Document, EngineError> clip_doc(const Session& session) {
    using velmora_doc::item::Item;
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& source = *state->doc;
    const Selection& sel = state->selection;
    Document out = source;

    std::vector<base::Shared<Item>> copies;
    for (ItemId id : sel.items) {
        const Item* item = source.item(id);
        if (!item) continue;
        const auto loc = source.find(id);
        if (!loc) continue;
        // The copies become top-level items, so the transform of the groups around an item is
        // folded into its own; without it a nested item would jump on the spread.
        const velmora_geom::Affine around = source.parent_xf(*loc);
        const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content);
        // With the content selected, the graphic is copied without its frame: a graphic of 200 by
        // 100 gets a new rectangle from 0,0 to 200,100. The graphic's own transform moves to the
        // rectangle, so it is reset inside along with crop and fitting, and the picture keeps its
        // place.
        if (graphic && sel.content) {
            auto made = Item::make(item->id, item->layer, velmora_doc::item::Shape::Rectangle,
                                   velmora_geom::shapes::rectangle({0, 0, graphic->size[0], graphic->size[1]}));
            if (!made) continue;
            if (!made->set_xf(around * item->xf * graphic->xf)) continue;
            velmora_doc::item::Graphic held = *graphic;
            held.xf = velmora_geom::Affine{};
            held.crop = {};
            held.auto_fit = velmora_doc::item::Fitting::None;
            made->content = std::move(held);
            copies.emplace_back(std::move(*made));
            continue;
        }
        // An item whose transform the placement leaves as it is, to the bit
        // (a top-level one), goes in as the same shared record, not as a copy.
        const velmora_geom::Affine placed = around * item->xf;
        if (std::memcmp(placed.c.data(), item->xf.c.data(), sizeof(placed.c)) == 0) {
            const base::Shared<Item>* handle = clip_shared_handle(source, *loc);
            // The handle is used when it leads to the very record that was looked up; otherwise
            // the item is copied below.
            if (handle != nullptr && &**handle == item) {
                copies.push_back(*handle);
                continue;
            }
        }
        Item copy = *item;
        copy.xf = placed;
        copies.emplace_back(std::move(copy));
    }

    // Text frames at any depth count, so a story shown by a frame inside a copied group is kept as
    // well.
    std::set<ItemId> frames;
    std::set<velmora_doc::ids::AssetId> assets;
    for (const auto& copy : copies) {
        copy->walk([&](const Item& inner) {
            if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&inner.content)) {
                (void)text;
                frames.insert(inner.id);
            }
        });
        (void)velmora_doc::assets::item_refs(*copy, [&](velmora_doc::ids::AssetId a) { assets.insert(a); });
    }

    // Spreads and parents stay in place with their items removed. The copies are moved out here,
    // so later steps read them from the first spread.
    for (std::size_t i = 0; i < out.spreads.size(); ++i) out.spreads.mut(i).make_mut().items.clear();
    if (out.spreads.size() > 0) out.spreads.mut(0).make_mut().items = std::move(copies);
    for (std::size_t i = 0; i < out.parents.size(); ++i) out.parents.mut(i).make_mut().items.clear();

    // Stories: those a copied frame shows, with only the copied frames.
    for (const std::uint64_t sid : source.stories.keys()) {
        const Story& story = **source.stories.find(sid);
        const bool shown = std::ranges::any_of(story.frames, [&](ItemId f) { return frames.contains(f); });
        if (!shown) {
            (void)out.stories.erase(sid);
            continue;
        }
        // The assets inside a kept story (inline graphics, graphic cells) stay too.
        (void)velmora_doc::assets::story_refs(story, [&](velmora_doc::ids::AssetId a) { assets.insert(a); });
        std::vector<ItemId> kept;
        for (ItemId f : story.frames) {
            if (frames.contains(f)) kept.push_back(f);
        }
        // The frame list is rewritten just when it shrinks: a story running through frames 1, 2
        // and 3 with 2 copied keeps the list 2, while an unchanged story is not opened for
        // writing.
        if (kept != story.frames) out.stories.find_mut(sid)->make_mut().frames = std::move(kept);
    }
    // This has to follow the story loop, which adds the assets used inside the kept texts; run
    // earlier, it would erase them.
    for (const std::uint64_t aid : source.assets.keys()) {
        if (!assets.contains(aid)) (void)out.assets.erase(aid);
    }
    // The hyperlinks of the copied items and of the texts they show.
    std::set<ItemId> copied;
    if (out.spreads.size() > 0) {
        for (const auto& copy : out.spreads[0]->items) copy->walk([&](const Item& inner) { copied.insert(inner.id); });
    }
    const auto kept_link = [&](const velmora_doc::Hyperlink& link) {
        if (const auto* item = std::get_if<velmora_doc::hyperlink::ItemSource>(&link.source)) {
            return copied.contains(item->id);
        }
        // A kept story is kept with its whole text, so a link in it needs no cutting, unlike the
        // links of a copied text range.
        return out.stories.contains(std::get<velmora_doc::hyperlink::TextSource>(link.source).story);
    };
    if (std::ranges::any_of(*source.hyperlinks, kept_link)) {
        std::vector<velmora_doc::Hyperlink> links;
        std::ranges::copy_if(*source.hyperlinks, std::back_inserter(links), kept_link);
        out.hyperlinks = base::Shared<std::vector<velmora_doc::Hyperlink>>(std::move(links));
    } else {
        out.hyperlinks = {};
    }
    out.bookmarks = {};
    return out;
}

}  // namespace velmora_engine::cmd::edit
