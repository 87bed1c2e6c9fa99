/*
 * Answers questions about a session as JSON (the active document's summary, the open documents,
 * undo labels, the tools) and switches the current tool, with a table tying command names to
 * handlers. The document summary comes from `report`, which walks spreads, parent spreads, stories
 * and layers and hands the parts to small helpers. When asked to keep its work, it passes a memo
 * stored on the session through those helpers, and parts whose shared records are unchanged are
 * answered with their earlier text. The new texts are gathered beside the old ones and take their
 * place at the end, since the helpers still look in the old ones during the walk.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/links.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

#include <fmt/format.h>

namespace velmora_engine::cmd::inspect {
namespace {

// The current tool: a catalogue id or "placeGun" ("selection" without one).
Result select_tool(Session& session, const base::json::Value& params) {
    // The catalogue holds its functions as values that may be unset. Testing `accepts` first turns
    // that state into an error answer instead of a call through an empty function.
    const tooling::ToolCatalog catalog = tooling::tool_catalog();
    if (!catalog.accepts) return std::unexpected(EngineError::doc("`tool.select` is not available yet"));
    std::string id = "selection";
    // Params that are not an object, a missing `tool` and a null `tool` all leave the default in
    // place; a value of another type than string is an error.
    if (const base::json::Value* given = params.is_object() ? params.find("tool") : nullptr;
        given != nullptr && !given->is_null()) {
        if (!given->is_string()) return std::unexpected(bad("tool.select", "`tool` must be a tool id"));
        id = given->as_string();
    }
    // The default goes through this check too. The session is touched after it passes, so a
    // refused id leaves the current tool as it was.
    if (!catalog.accepts(id)) return std::unexpected(bad("tool.select", fmt::format("unknown tool `{}`", id)));
    session.set_tool(id);
    // The id is read back from the session, so the answer names the tool in force; the requested
    // id stands in when the session holds no tool object.
    return base::json::Value(base::json::Object{{"tool", session.tool ? session.tool->id() : id}});
}

// The catalogue's tool groups.
Result list_tools(Session&, const base::json::Value&) {
    const tooling::ToolCatalog catalog = tooling::tool_catalog();
    if (!catalog.groups) return std::unexpected(EngineError::doc("`tool.list` is not available yet"));
    return catalog.groups();
}
// Declared ahead because the table below takes their addresses, while their definitions use
// helpers that come after it.
Result document_inspect(Session& session, const base::json::Value& params);
Result app_links(Session& session, const base::json::Value& params);
Result document_list(Session& session, const base::json::Value& params);
Result document_history(Session& session, const base::json::Value& params);

// Handlers that need a document are gated by `has_doc`, yet they also check for one themselves and
// answer an error without it. `tool.select` is the one entry marked `record`.
constexpr CommandSpec kInspectSpecs[] = {
    {.name = "document.inspect",
     .label = "Inspect Document",
     .params = "{} → pages, spreads, items, stories (with overset), styles, swatches, selection",
     .enabled = &cmd::has_doc,
     .run = &document_inspect},
    {.name = "app.links",
     .label = "Community & Project Links",
     .params = "{} → {discord, website, appPage, github, issues} (Ambrel Discord, website, Ambrel Zavedu page and repository)",
     .enabled = &cmd::always,
     .run = &app_links},
    {.name = "document.list",
     .label = "List Documents",
     .params = "{}",
     .enabled = &cmd::always,
     .run = &document_list},
    {.name = "tool.select",
     .label = "Select Tool",
     .params = "{tool: selection|directSelection|type|rectangleFrame|…}",
     .enabled = &cmd::always,
     .run = &select_tool,
     .record = true},
    {.name = "tool.list",
     .label = "List Tools",
     .params = "{}",
     .enabled = &cmd::always,
     .run = &list_tools},
    {.name = "document.history",
     .label = "History",
     .params = "{}",
     .enabled = &cmd::has_doc,
     .run = &document_history},
};

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

// The first characters of a story's text shown in a summary.
constexpr std::size_t kInspectPreviewChars = 80;

// An object from members moved in (a braced list would copy every member,
// and with it every array below it).
template <class... Members>
Value inspect_object(Members&&... members) {
    // The size of the pack is known, so one allocation holds all members; the fold below then
    // appends them from left to right.
    std::vector<Object::Member> out;
    out.reserve(sizeof...(members));
    (out.push_back(std::forward<Members>(members)), ...);
    return Value(Object::from_members(std::move(out)));
}

Object::Member inspect_member(std::string key, Value value) { return {std::move(key), std::move(value)}; }

// Numbers that are not finite are answered as null.
Value inspect_number(double x) { return std::isfinite(x) ? Value(x) : Value(); }

// A record that cannot be written becomes null, so one bad part does not fail the whole report.
Value inspect_value_of(const auto& record) {
    auto written = base::json::to_value(record);
    return written ? std::move(*written) : Value();
}

// Content is tested before shape: an oval holding a graphic is "<image>", not "<ellipse>". The
// switch names each shape without a default, so a compiler can warn when a new one is added. The
// views point at string literals and never dangle.
std::string_view inspect_kind_label(const Item& item) {
    using namespace velmora_doc::item;
    if (std::holds_alternative<TextFrame>(item.content)) return "<text frame>";
    if (std::holds_alternative<Graphic>(item.content)) return "<image>";
    if (std::holds_alternative<Group>(item.content)) return "<group>";
    switch (item.shape) {
        case Shape::Rectangle: return "<rectangle>";
        case Shape::Oval: return "<ellipse>";
        case Shape::Polygon: return "<polygon>";
        case Shape::GraphicLine: return "<line>";
        case Shape::Path:
        case Shape::Group: break;
    }
    return "<path>";
}

// "A-Parent" for a parent spread named A/Parent; null when the spread has no naming.
Value inspect_parent_label(const velmora_doc::page::Spread& spread) {
    if (!spread.parent) return Value();
    return Value(spread.parent->prefix + "-" + spread.parent->name);
}

// Parents are searched by id in document order. A parent id that matches no parent spread gives
// null, the same answer as a page without a parent.
Value inspect_page_parent(const Document& doc, const velmora_doc::page::Page& page) {
    if (!page.parent) return Value();
    for (const auto& parent : doc.parents) {
        if (parent->id == *page.parent) return inspect_parent_label(*parent);
    }
    return Value();
}

// `index` counts pages through the whole document, not within the spread, because `page_name` is
// asked with it.
Value inspect_page(const Document& doc, const velmora_doc::page::Page& page, std::size_t index) {
    // Left, top, right, bottom, with the top fixed at 0. A page at x 600, 600 wide and 800 high
    // gives [600, 0, 1200, 800].
    Array bounds;
    bounds.reserve(4);
    bounds.push_back(inspect_number(page.x));
    bounds.push_back(Value(0.0));
    bounds.push_back(inspect_number(page.x + page.width));
    bounds.push_back(inspect_number(page.height));
    return inspect_object(inspect_member("bounds", Value(std::move(bounds))),
                          inspect_member("columns", Value(page.columns.count)),
                          inspect_member("index", Value(index)),
                          inspect_member("margins", inspect_value_of(page.margins)),
                          inspect_member("name", Value(doc.page_name(index))),
                          inspect_member("parent", inspect_page_parent(doc, page)),
                          inspect_member("side", inspect_value_of(page.side)));
}

Value inspect_items(const velmora_doc::page::ItemList& items) {
    Array out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(item_json(*item));
    return Value(std::move(out));
}

// Line count and overset come from the composition, which the cache supplies for this document, so
// a summary may cause a story to be composed. `length` is the size of the text in bytes, not in
// characters.
Value inspect_story(Session& session, const Document& doc, const velmora_doc::story::Story& story) {
    Array frames;
    for (const ItemId frame : story.frames) frames.emplace_back(frame);
    const auto composed = session.cache->get(doc, story.id);
    std::size_t lines = 0;
    for (const auto& frame : composed->frames) lines += frame.lines.size();
    // At most four bytes a character: the preview never needs more of the text.
    const std::string head = story.text.substr(0, std::min(story.text.size(), kInspectPreviewChars * 4));
    // The byte cut may split a character, but that lies past the preview's end. With 120
    // three-byte characters the text has 360 bytes, `head` keeps 320 and ends inside character
    // 107, and the preview stops at byte 240. `head` is a named local because the view points into
    // it.
    const std::string_view preview =
        std::string_view(head).substr(0, base::utf8::offset_of_char(head, kInspectPreviewChars));
    return inspect_object(inspect_member("frames", Value(std::move(frames))), inspect_member("id", Value(story.id)),
                          inspect_member("length", Value(story.text.size())), inspect_member("lines", Value(lines)),
                          inspect_member("overset", Value(composed->overset_at.has_value())),
                          inspect_member("paragraphs", Value(story.paragraph_count())),
                          inspect_member("preview", Value(preview)));
}

// Takes any sized range whose records have a `name`, which lets styles and swatches share it. The
// order of the records is kept, and so are repeated names.
Value inspect_names(const auto& records) {
    Array out;
    out.reserve(records.size());
    for (const auto& record : records) out.emplace_back(record.name);
    return Value(std::move(out));
}

// A document without a path answers null. File names need not be valid UTF-8 on every platform, so
// the path goes through the replacement step before it becomes JSON text.
Value inspect_path(const DocState& state) {
    if (!state.path) return Value();
    return Value(with_replacement_characters(state.path->string()));
}

// Passing false means the session's memo is neither read nor changed: the command writes each part
// anew.
Result document_inspect(Session& session, const base::json::Value&) { return report(session, false); }

Result app_links(Session&, const base::json::Value&) { return ::velmora_engine::links::all(); }

// `index` is the position in `session.docs`, so it holds good while that list stays as it is.
Result document_list(Session& session, const base::json::Value&) {
    Array out;
    for (std::size_t i = 0; i < session.docs.size(); ++i) {
        const DocState& state = session.docs[i];
        out.emplace_back(Object{{"active", Value(session.active == i)},
                                {"dirty", Value(state.dirty())},
                                {"index", Value(i)},
                                {"title", Value(state.title())}});
    }
    return Value(std::move(out));
}

Value inspect_labels(const EntryList& entries) {
    Array out;
    out.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) out.emplace_back(entries.at(i).label);
    return Value(std::move(out));
}

Result document_history(Session& session, const base::json::Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    return Value(Object{{"redo", inspect_labels(state->history->redo)},
                        {"undo", inspect_labels(state->history->undo)}});
}

}  // namespace

// What the report wrote for each part of a document, kept from one report to
// the next: an edit leaves most parts alone, and a part whose records are the
// same is answered with the text it had. Each text holds the records it was
// written from, so an edit of one of them copies it and the part comes back as
// another record. Only the parts of the one document reported last are kept,
// and of those only what the last report met.
struct InspectMemo {
    struct ItemText {
        // Held, not just pointed at: while the memo shares the record, its address cannot be freed
        // and given to another item, so an equal pointer means the same record.
        base::Shared<Item> item;
        Value text;
    };
    // A spread's summary depends on its index, its pages' names and their
    // parents' labels besides its record; its items' texts go with it.
    struct SpreadText {
        base::Shared<velmora_doc::page::Spread> spread;
        // Pages before this spread in the document. A page added to an earlier spread changes it,
        // and with it the indices written in this spread's text.
        std::size_t first_page = 0;
        // One pair for each page: its name and its parent's label, null without one.
        std::vector<std::pair<std::string, Value>> labels;
        std::vector<ItemText> items;
        Value text;
        bool taken = false;  // met by this report already
    };
    // A story's summary counts the lines of its composition.
    struct StoryText {
        base::Shared<velmora_doc::story::Story> story;
        // Weak, so the memo does not keep an old composition alive. Its control block remains
        // while this pointer exists, so a newer composition cannot be mistaken for the expired
        // one.
        std::weak_ptr<const velmora_compose::ComposedStory> composed;
        Value text;
    };
    // Two maps, so that a report can look in one while filling the other.
    template <class Key, class Text>
    struct Kept {
        std::unordered_map<Key, Text> last;
        std::unordered_map<Key, Text> next;
        // What this report met becomes what the next one looks in.
        void turn() {
            // Entries found again were moved to `next` during the report. Those left in `last`,
            // such as deleted stories, end up in `next` after the swap and are cleared there.
            std::swap(last, next);
            next.clear();
        }
    };
    // Ties the memo to one document: `report` compares it with the serial of the active document's
    // state and starts an empty memo when they differ.
    std::uint64_t serial = 0;
    // The page names follow from the sections record and the page's index,
    // the parents' labels from the parent spreads; while both stay as they
    // were, a spread whose record and first page stay has the labels it had.
    std::optional<base::Shared<std::vector<velmora_doc::page::Section>>> sections;
    // In document order and compared as a whole, so renaming, adding, removing or moving a parent
    // spread counts as a change.
    std::vector<std::pair<velmora_doc::ids::SpreadId, Value>> parent_labels;
    // By index, as the last report met them; where the spreads moved, by id.
    std::vector<SpreadText> spreads;
    // Filled when a spread is first not found at its old index. Its values index `spreads`, so
    // `report` empties it before and after the walk.
    std::unordered_map<velmora_doc::ids::SpreadId, std::size_t> spread_at;
    // By the parent's position, without looking up its id. After parents move, items miss their
    // old texts and are written again, which costs time but does not change the answer.
    std::vector<std::vector<ItemText>> parent_items;
    Kept<velmora_doc::ids::StoryId, StoryText> stories;
};

namespace {

// The item summaries of a spread, each kept one (among `before`, what the
// last report wrote for the same place) as its text; `after` gets them all.
Value inspect_kept_items(const velmora_doc::page::ItemList& items, const std::vector<InspectMemo::ItemText>& before,
                         std::vector<InspectMemo::ItemText>& after) {
    // Items mostly keep their places: the one at the same place is looked at first.
    constexpr std::size_t kMostScanned = 16;
    // Keyed by address, which is sound because `before` holds each record for as long as the map
    // is used.
    std::unordered_map<const Item*, std::size_t> where;
    const auto kept_text = [&](std::size_t i) -> const Value* {
        const base::Shared<Item>& item = items[i];
        if (i < before.size() && before[i].item.ptr_eq(item)) return &before[i].text;
        // A short list is scanned, which saves building a map. In a longer one the first miss
        // builds it: with the first of 100 items deleted, the new item 0 misses its place, all 100
        // old items are entered, and the later ones are found by lookup.
        if (before.size() <= kMostScanned) {
            for (const InspectMemo::ItemText& old : before)
                if (old.item.ptr_eq(item)) return &old.text;
            return nullptr;
        }
        // More than 16 old items exist here, so the map is no longer empty after the first filling
        // and is built at most once in a call.
        if (where.empty())
            for (std::size_t k = 0; k < before.size(); ++k) where.emplace(&before[k].item.get(), k);
        const auto found = where.find(&item.get());
        return found != where.end() && before[found->second].item.ptr_eq(item) ? &before[found->second].text
                                                                                : nullptr;
    };
    Array out;
    out.reserve(items.size());
    // `after` must be another vector than `before`: clearing it would otherwise drop the texts
    // about to be looked up.
    after.clear();
    after.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The match is by the top-level record. A group's text contains its children's, and the
        // child list is part of the group's own record, so an edit inside it shows up as another
        // group record.
        if (const Value* text = kept_text(i)) {
            out.push_back(*text);
        } else {
            out.push_back(base::json::write_ahead(item_json(*items[i])));
        }
        // Both branches have just appended to `out`, so its last value is the text to keep,
        // whether it was reused or written now.
        after.push_back(InspectMemo::ItemText{items[i], out.back()});
    }
    return Value(std::move(out));
}

// The names and parent labels of a spread's pages.
std::vector<std::pair<std::string, Value>> inspect_labels_of(const Document& doc,
                                                             const velmora_doc::page::Spread& spread,
                                                             std::size_t first_page) {
    // These values depend on sections and parent spreads, which lie outside the spread's record;
    // comparing that record alone would miss a change in them.
    std::vector<std::pair<std::string, Value>> labels;
    labels.reserve(spread.pages.size());
    for (std::size_t i = 0; i < spread.pages.size(); ++i)
        labels.emplace_back(doc.page_name(first_page + i), inspect_page_parent(doc, spread.pages[i]));
    return labels;
}

// The last report's text of the spread at `s` (found by its id where the
// spreads moved); null when it had none.
InspectMemo::SpreadText* inspect_last_spread(InspectMemo& memo, const velmora_doc::page::Spread& spread,
                                             std::size_t s) {
    // `taken` is tested before the record is read, because the entry of a taken spread may have
    // been moved out.
    if (s < memo.spreads.size() && !memo.spreads[s].taken && memo.spreads[s].spread->id == spread.id)
        return &memo.spreads[s];
    // Entries already taken are left out, and with repeated ids the first one is kept.
    if (memo.spread_at.empty())
        for (std::size_t k = 0; k < memo.spreads.size(); ++k)
            if (!memo.spreads[k].taken) memo.spread_at.emplace(memo.spreads[k].spread->id, k);
    const auto found = memo.spread_at.find(spread.id);
    // The map may be older than the latest match, so an entry taken since it was built is refused
    // here.
    if (found == memo.spread_at.end() || memo.spreads[found->second].taken) return nullptr;
    return &memo.spreads[found->second];
}

Value inspect_spread(const Document& doc, std::size_t s, std::size_t first_page, InspectMemo* memo,
                     bool labels_stay, std::vector<InspectMemo::SpreadText>* met) {
    const auto& spread = *doc.spreads[s];
    // Without a memo the spread is written in full, and `labels_stay` and `met` are not used.
    if (memo == nullptr) {
        Array pages;
        for (std::size_t i = 0; i < spread.pages.size(); ++i)
            pages.push_back(inspect_page(doc, spread.pages[i], first_page + i));
        return inspect_object(inspect_member("index", Value(s)), inspect_member("items", inspect_items(spread.items)),
                              inspect_member("pages", Value(std::move(pages))));
    }
    const base::Shared<velmora_doc::page::Spread>& record = doc.spreads[s];
    InspectMemo::SpreadText* last = inspect_last_spread(*memo, spread, s);
    // Set before anything is moved out of the entry, so that a later spread with the same id
    // cannot get it.
    if (last != nullptr) last->taken = true;
    // The text contains the spread's index and its pages' indices, so it can be reused whole if
    // both stay. When spread 0 grows from one page to two, spread 1 starts at page 2 instead of 1
    // and is rewritten, though its items' texts are still reused.
    const bool same_place = last != nullptr && last == memo->spreads.data() + s && last->first_page == first_page;
    std::optional<std::vector<std::pair<std::string, Value>>> labels;
    // Cheapest test first: the labels are worked out when the record is the same but sections or
    // parents changed. If they differ from the kept ones, they remain in `labels` for the rewrite
    // below.
    if (same_place && last->spread.ptr_eq(record) &&
        (labels_stay || (labels = inspect_labels_of(doc, spread, first_page)) == last->labels)) {
        if (labels) last->labels = std::move(*labels);
        met->push_back(std::move(*last));
        // The flag belongs to one report. Left set, it would hide this entry from the next one.
        met->back().taken = false;
        return met->back().text;
    }
    // Already filled when the comparison above was reached and failed.
    if (!labels) labels = inspect_labels_of(doc, spread, first_page);
    std::vector<InspectMemo::ItemText> none;
    std::vector<InspectMemo::ItemText> items;
    Array pages;
    for (std::size_t i = 0; i < spread.pages.size(); ++i)
        pages.push_back(inspect_page(doc, spread.pages[i], first_page + i));
    // A changed spread is assembled anew, but its unchanged items bring their old texts from
    // `last`. The same call fills `items`, which is moved into the memo entry afterwards.
    Value out = base::json::write_ahead(
        inspect_object(inspect_member("index", Value(s)),
                       inspect_member("items", inspect_kept_items(spread.items, last ? last->items : none, items)),
                       inspect_member("pages", Value(std::move(pages)))));
    met->push_back(InspectMemo::SpreadText{record, first_page, std::move(*labels), std::move(items), out, false});
    return out;
}

Value inspect_kept_story(Session& session, const Document& doc, const base::Shared<velmora_doc::story::Story>& story,
                         InspectMemo& memo) {
    // Fetched even for an unchanged story, because its line count and overset flag come from the
    // composition and not from the story's record.
    const auto composed = session.cache->get(doc, story->id);
    auto found = memo.stories.last.find(story->id);
    // Neither pointer ordering before the other means that both share one control block. This
    // compares a weak pointer with a shared one without locking it.
    if (found != memo.stories.last.end() && found->second.story.ptr_eq(story) &&
        !found->second.composed.owner_before(composed) && !composed.owner_before(found->second.composed)) {
        // Copied before the entry is moved to `next`; the emptied entry is then erased from
        // `last`.
        Value out = found->second.text;
        memo.stories.next.insert_or_assign(story->id, std::move(found->second));
        memo.stories.last.erase(found);
        return out;
    }
    Value out = base::json::write_ahead(inspect_story(session, doc, *story));
    memo.stories.next.insert_or_assign(story->id, InspectMemo::StoryText{story, composed, out});
    return out;
}

}  // namespace

// Fails when there is no active document, and in no other case. With `kept`, the session's memo is
// used and updated; the answer has the same members either way.
Result report(Session& session, bool kept) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    InspectMemo* memo = nullptr;
    if (kept) {
        // One memo serves one document, so going back and forth between two documents starts
        // afresh at each switch.
        if (!session.inspect_memo || session.inspect_memo->serial != state->serial) {
            session.inspect_memo = std::make_shared<InspectMemo>();
            session.inspect_memo->serial = state->serial;
        }
        memo = session.inspect_memo.get();
    }
    // The snapshot stays alive while the cache composes from it.
    const base::Shared<Document> held = state->doc;
    const Document& doc = *held;

    // Whether the pages' names and their parents' labels are as the last report had them.
    bool labels_stay = false;
    // Gathered apart from `memo->spreads`, in which the helpers still look for old texts during
    // the walk.
    std::vector<InspectMemo::SpreadText> met;
    if (memo) {
        std::vector<std::pair<velmora_doc::ids::SpreadId, Value>> parent_labels;
        parent_labels.reserve(doc.parents.size());
        for (const auto& parent : doc.parents) parent_labels.emplace_back(parent->id, inspect_parent_label(*parent));
        // Compared before the two lines below overwrite the kept values. On a new memo `sections`
        // is unset, which makes this false.
        labels_stay = memo->sections && memo->sections->ptr_eq(doc.sections) && memo->parent_labels == parent_labels;
        memo->sections = doc.sections;
        memo->parent_labels = std::move(parent_labels);
        memo->spread_at.clear();
        met.reserve(doc.spreads.size());
    }
    Array spreads;
    spreads.reserve(doc.spreads.size());
    std::size_t page_index = 0;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        // `page_index` is the number of pages before this spread: spreads of 1, 2 and 2 pages
        // start at 0, 1 and 3. After the loop it is 5, the `pageCount` of the answer, which leaves
        // out the pages of parent spreads.
        spreads.push_back(inspect_spread(doc, s, page_index, memo, labels_stay, &met));
        page_index += doc.spreads[s]->pages.size();
    }
    Array parents;
    std::vector<std::vector<InspectMemo::ItemText>> parent_items;
    if (memo) parent_items.resize(doc.parents.size());
    for (std::size_t p = 0; p < doc.parents.size(); ++p) {
        const auto& parent = doc.parents[p];
        std::vector<InspectMemo::ItemText> none;
        // Both choices are named vectors, so the conditional yields a reference and copies no kept
        // texts. A parent beyond the last report's count compares against the empty `none`.
        Value items = memo ? inspect_kept_items(parent->items, p < memo->parent_items.size() ? memo->parent_items[p] : none,
                                                parent_items[p])
                           : inspect_items(parent->items);
        parents.push_back(inspect_object(inspect_member("id", Value(parent->id)), inspect_member("items", std::move(items)),
                                         inspect_member("label", inspect_parent_label(*parent))));
    }
    Array stories;
    for (const auto& entry : doc.stories)
        stories.push_back(memo ? inspect_kept_story(session, doc, entry.value, *memo)
                               : inspect_story(session, doc, *entry.value));
    // Comes after the loops, which read the old entries. Replacing the lists whole also drops what
    // was kept for spreads, parents and stories that are gone.
    if (memo) {
        memo->spreads = std::move(met);
        memo->spread_at.clear();
        memo->parent_items = std::move(parent_items);
        memo->stories.turn();
    }
    // Layers, settings, names and the session state below are written on each call, memo or not. A
    // new selection or tool therefore shows up although no document record changed.
    Array layers;
    for (const auto& layer : *doc.layers) layers.push_back(inspect_value_of(layer));

    Value settings = inspect_object(inspect_member("facingPages", Value(doc.settings->facing_pages)),
                                    inspect_member("intent", inspect_value_of(doc.settings->intent)),
                                    inspect_member("pageHeight", inspect_number(doc.settings->page_height)),
                                    inspect_member("pageWidth", inspect_number(doc.settings->page_width)));
    return inspect_object(inspect_member("activeLayer", Value(state->active_layer)),
                          inspect_member("canUndo", Value(!state->history->undo.empty())),
                          inspect_member("characterStyles", inspect_names(doc.styles->character)),
                          inspect_member("dirty", Value(state->dirty())),
                          inspect_member("layers", Value(std::move(layers))),
                          inspect_member("pageCount", Value(page_index)),
                          inspect_member("paragraphStyles", inspect_names(doc.styles->paragraph)),
                          inspect_member("parents", Value(std::move(parents))),
                          inspect_member("path", inspect_path(*state)),
                          inspect_member("selection", inspect_value_of(state->selection)),
                          inspect_member("settings", std::move(settings)),
                          inspect_member("spreads", Value(std::move(spreads))),
                          inspect_member("stories", Value(std::move(stories))),
                          inspect_member("swatches", inspect_names(*doc.swatches)),
                          inspect_member("title", Value(state->title())),
                          inspect_member("tool", session.tool ? Value(session.tool->id()) : Value()));
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const CommandSpec> specs() { return kInspectSpecs; }

base::json::Value item_json(const velmora_doc::item::Item& item) {
    using namespace velmora_doc::item;
    // Members are moved in and sorted once: a document may hold thousands of items.
    std::vector<Object::Member> out;
    out.reserve(17);
    // Each side is checked on its own: one that is not finite becomes null and the other three
    // keep their numbers.
    const velmora_geom::Rect bounds = item.bounds();
    out.emplace_back("bounds", Value(Array{inspect_number(bounds.x0), inspect_number(bounds.y0),
                                           inspect_number(bounds.x1), inspect_number(bounds.y1)}));
    out.emplace_back("fill", Value(item.fill->swatch));
    out.emplace_back("hidden", Value(item.hidden));
    out.emplace_back("id", Value(item.id));
    out.emplace_back("kind", Value(inspect_kind_label(item)));
    out.emplace_back("layer", Value(item.layer));
    out.emplace_back("locked", Value(item.locked));
    out.emplace_back("name", Value(item.name));
    std::vector<Object::Member> stroke;
    stroke.emplace_back("swatch", Value(item.stroke->swatch));
    stroke.emplace_back("weight", inspect_number(item.stroke->weight));
    out.emplace_back("stroke", Value(Object::from_members(std::move(stroke))));
    if (const auto* frame = std::get_if<TextFrame>(&item.content)) {
        const TextFrameOptions& options = frame->options;
        out.emplace_back("story", Value(frame->story));
        out.emplace_back("columns", Value(options.columns));
        out.emplace_back("columnRule", Value(options.column_rule));
        // The details appear when the rule is on. `columnRule` itself is written for every text
        // frame, so a reader can tell a rule that is off from an item that is no text frame.
        if (options.column_rule) {
            out.emplace_back("columnRuleWeight", inspect_number(options.column_rule_weight));
            out.emplace_back("columnRuleColor", Value(options.column_rule_color));
            out.emplace_back("columnRuleTint", inspect_number(options.column_rule_tint));
            out.emplace_back("columnRuleOffset", inspect_number(options.column_rule_offset));
            out.emplace_back("columnRuleTopInset", inspect_number(options.column_rule_top_inset));
            out.emplace_back("columnRuleBottomInset", inspect_number(options.column_rule_bottom_inset));
        }
    } else if (const auto* graphic = std::get_if<Graphic>(&item.content)) {
        out.emplace_back("asset", Value(graphic->asset));
    } else if (const auto* group = std::get_if<Group>(&item.content)) {
        // Groups nest at most kMaxGroupDepth deep, which bounds this recursion.
        Array children;
        children.reserve(group->items.size());
        // Each child gets the full summary, nested groups included, in the order of the group's
        // list.
        for (const auto& child : group->items) children.push_back(item_json(*child));
        out.emplace_back("children", Value(std::move(children)));
    }
    return Value(Object::from_members(std::move(out)));
}

}  // namespace velmora_engine::cmd::inspect
