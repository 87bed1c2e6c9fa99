// Hyperlinks and PDF bookmarks: made, changed, listed and deleted here; the
// PDF exporter and the Hyperlinks and Bookmarks panels read them from the
// document. A hyperlink starts from a range of story text or a whole page
// item and leads to a web address, an e-mail address or a page.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "doc/document/link_urls.hpp"
#include "doc/document/links.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::interactive {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::HyperlinkDest;
using velmora_doc::HyperlinkSource;

// The destination the parameters name: "url", then "email", then "page"
// (1-based; 0 counts as page 1), the first present with the right type.
std::optional<HyperlinkDest> hyperlink_dest_param(const Value& params) {
    // Each parameter is tried in turn and the first hit returns, so with both `url` and `page`
    // given the page is ignored. A parameter of another type counts as absent and lets the next
    // one be tried.
    if (auto url = str_param(params, "url")) return HyperlinkDest{velmora_doc::hyperlink::Url{std::string(*url)}};
    if (auto email = str_param(params, "email")) {
        return HyperlinkDest{velmora_doc::hyperlink::Email{std::string(*email)}};
    }
    if (auto page = id_param(params, "page")) {
        // Pages are counted from 1 in parameters and from 0 in the document: 5 is stored as 4. The
        // test for 0 is needed because the number is unsigned, and 0 - 1 would wrap to a huge page
        // index.
        return HyperlinkDest{velmora_doc::hyperlink::Page{*page == 0 ? 0 : *page - 1}};
    }
    return std::nullopt;
}

// A web address a hyperlink may lead to: one that would run a script in the
// reader is refused; one that opens a file on the reader's computer is taken
// with a warning (many viewers block those).
std::expected<std::optional<std::string>, EngineError> checked_dest(std::string_view command,
                                                                   const std::optional<HyperlinkDest>& dest) {
    // The answer has three outcomes: an error refuses the command, an empty optional means nothing
    // to say, and a text is a warning the caller puts in its answer. An absent destination passes
    // as nothing to say, which hyperlink_edit relies on when only the name changes.
    const auto* url = dest ? std::get_if<velmora_doc::hyperlink::Url>(&*dest) : nullptr;
    if (url == nullptr) return std::nullopt;
    switch (velmora_doc::hyperlink::url_kind(url->value)) {
        case velmora_doc::hyperlink::UrlKind::Script:
            return std::unexpected(bad(command, "an address that runs a script can't be a hyperlink's destination"));
        case velmora_doc::hyperlink::UrlKind::File:
            return std::optional<std::string>(
                "a `file:` address opens a file on the reader's computer; many PDF viewers block it");
        case velmora_doc::hyperlink::UrlKind::Plain: break;
    }
    return std::nullopt;
}

// The name a new hyperlink takes from where it leads.
std::string hyperlink_default_name(const HyperlinkDest& dest) {
    // The stored page is 0-based, so a stored 4 is named "Page 5", the number the user gave.
    // Addresses are used whole as the name.
    if (const auto* page = std::get_if<velmora_doc::hyperlink::Page>(&dest)) {
        return fmt::format("Page {}", page->value + 1);
    }
    if (const auto* url = std::get_if<velmora_doc::hyperlink::Url>(&dest)) return url->value;
    return std::get<velmora_doc::hyperlink::Email>(dest).value;
}

// A value that can't be turned into JSON becomes a default Value instead of an error, so a list
// built with this keeps one entry for each element and positions stay in step with the document.
template <class T>
Value interactive_json(const T& value) {
    auto tree = base::json::to_value(value);
    return tree ? std::move(*tree) : Value();
}

// The parameters are judged first, then the document is looked up, then the sources are gathered.
// The document changes only inside session.edit, so every refusal above it happens before a
// hyperlink is made.
Result hyperlink_create(Session& session, const Value& params) {
    constexpr std::string_view kName = "hyperlink.create";
    const auto dest = hyperlink_dest_param(params);
    if (!dest) return std::unexpected(bad(kName, "give `url`, `email` or `page`"));
    const auto warning = checked_dest(kName, dest);
    if (!warning) return std::unexpected(warning.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::vector<HyperlinkSource> sources;
    // An `ids` array wins over the selection even when it is empty: it then yields no source and
    // the command is refused below, with no fall back to what is selected. An `ids` of another
    // type is ignored.
    if (const Value* ids = params.find("ids"); ids && ids->is_array()) {
        for (const std::uint64_t id : collect_ids(ids->as_array())) {
            sources.emplace_back(velmora_doc::hyperlink::ItemSource{id});
        }
    } else if (const auto& text = state->selection.text; text && text->anchor != text->focus) {
        // The focus lies before the anchor when text was selected backwards, so the two are put in
        // order: anchor 12 and focus 5 give the range 5 to 12. hyperlink_go_to_source reads them
        // back as start and end. The cell is kept as steps, which steps_cell turns back into a
        // cell there.
        sources.emplace_back(velmora_doc::hyperlink::TextSource{text->story, std::min(text->anchor, text->focus),
                                                                std::max(text->anchor, text->focus),
                                                                cmd::text::cell_steps(text->cell)});
    } else {
        // A bare caret (anchor equal to focus) also ends up here, as it covers no text to link.
        // With no selected items either, the list stays empty and the command is refused.
        for (const ItemId id : state->selection.items) {
            sources.emplace_back(velmora_doc::hyperlink::ItemSource{id});
        }
    }
    if (sources.empty()) return std::unexpected(bad(kName, "select text or frames first"));
    const auto name = str_param(params, "name");
    const std::string link_name = name ? std::string(*name) : hyperlink_default_name(*dest);
    return session.edit([&](Document& doc, Selection&) -> Result {
        Array made;
        auto& links = doc.hyperlinks.make_mut();
        // Every source gets a hyperlink of its own with a fresh id, while name and destination are
        // shared: three selected frames leading to page 2 make three hyperlinks, all named "Page
        // 2". Names are therefore no key; the other commands find a hyperlink by id.
        for (const HyperlinkSource& source : sources) {
            const std::uint64_t id = doc.take_id();
            links.push_back(velmora_doc::Hyperlink{.id = id, .name = link_name, .source = source, .dest = *dest});
            made.emplace_back(id);
        }
        Object out{{"ids", Value(std::move(made))}};
        // `*warning` is the optional inside the expected and `**warning` its text. The key is left
        // out altogether when there is nothing to warn about.
        if (*warning) out.insert_or_assign("warnings", Value(Array{Value(**warning)}));
        return Value(std::move(out));
    });
}

// An id that matches no hyperlink is not an error here, so deleting twice gives the same answer as
// deleting once. hyperlink_edit, by contrast, refuses an unknown id.
Result hyperlink_delete(Session& session, const Value& params) {
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad("hyperlink.delete", "missing id"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto& now = doc.hyperlinks.get();
        // The list is searched through the read-only view first. make_mut is called only when
        // something will go, so a delete that matches nothing leaves the shared list, and the
        // listing hyperlink_list keeps for it, as they were.
        if (std::ranges::any_of(now, [&](const velmora_doc::Hyperlink& h) { return h.id == *id; })) {
            std::erase_if(doc.hyperlinks.make_mut(), [&](const velmora_doc::Hyperlink& h) { return h.id == *id; });
        }
        return Value();
    });
}

// The answer comes from JSON text kept in the session, written again only when the document's list
// has become another one. Each call parses that text anew, so callers never share a tree.
Result hyperlink_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const velmora_doc::SharedVec<velmora_doc::Hyperlink>& links = state->doc->hyperlinks;
    // The list's JSON text stands while the held list is the document's: a
    // held list is never changed in place. Read from text, the answer's tree
    // is carved from a few large blocks rather than built value by value.
    auto& listing = session.hyperlink_listing;
    // ptr_eq asks whether it is the very same list, not whether the contents are equal, which
    // keeps the test cheap for long lists. The listing holds the list itself next to the text, so
    // the list stays alive while it is being compared against.
    if (!listing || !listing->first.ptr_eq(links)) {
        auto text = base::json::write_compact(links.get());
        // The old listing goes before the new one is stored. If writing the text failed, none is
        // left, and the text of an earlier list can't be given out as the current one.
        listing.reset();
        if (text) listing.emplace(links, std::move(*text));
    }
    if (listing) {
        if (auto answer = base::json::parse(listing->second)) return std::move(*answer);
    }
    // Reached when the text could not be written or read back. The values are then built one by
    // one, in the document's order.
    Array out;
    out.reserve(links->size());
    for (const velmora_doc::Hyperlink& link : links.get()) out.push_back(interactive_json(link));
    return Value(std::move(out));
}

// Name and destination are changed independently, and whichever is missing keeps its value. A new
// destination doesn't rename: a hyperlink called "Page 3" and sent to page 8 is still called "Page
// 3" unless `name` is given too.
Result hyperlink_edit(Session& session, const Value& params) {
    constexpr std::string_view kName = "hyperlink.edit";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kName, "missing id"));
    const auto dest = hyperlink_dest_param(params);
    const auto warning = checked_dest(kName, dest);
    if (!warning) return std::unexpected(warning.error());
    const auto name = str_param(params, "name");
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto& now = doc.hyperlinks.get();
        const auto at = std::ranges::find(now, *id, &velmora_doc::Hyperlink::id);
        if (at == now.end()) return std::unexpected(bad(kName, fmt::format("no hyperlink {}", *id)));
        // This comes after the search, so an unknown id is reported even when there is nothing to
        // change, and before make_mut, so an edit without changes doesn't touch the shared list.
        if (!name && !dest) return Value();
        // The search ran on the read-only view, whose elements must not be written. Only the
        // position is carried over, to pick the same hyperlink from the list make_mut gives.
        velmora_doc::Hyperlink& link = doc.hyperlinks.make_mut()[static_cast<std::size_t>(at - now.begin())];
        if (name) link.name = std::string(*name);
        if (dest) link.dest = *dest;
        if (*warning) return Value(Object{{"warnings", Value(Array{Value(**warning)})}});
        return Value();
    });
}

// This changes what is selected and not the document, so it writes the state directly instead of
// going through session.edit, and its command entry asks for no undo.
Result hyperlink_go_to_source(Session& session, const Value& params) {
    constexpr std::string_view kName = "hyperlink.goToSource";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kName, "missing id"));
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& links = state->doc->hyperlinks.get();
    const auto at = std::ranges::find(links, *id, &velmora_doc::Hyperlink::id);
    if (at == links.end()) return std::unexpected(bad(kName, fmt::format("no hyperlink {}", *id)));
    Selection sel;
    if (const auto* text = std::get_if<velmora_doc::hyperlink::TextSource>(&at->source)) {
        velmora_doc::selection::TextSel ts{.story = text->story, .anchor = text->start, .focus = text->end};
        // A note's or a cell's text is selected there (deeper text is shown by its story).
        if (auto cell = cmd::text::steps_cell(text->in)) {
            ts.cell = *cell;
        } else {
            // The range counts within the deeper text, not within the text that gets selected
            // here, so its offsets would mark unrelated characters. A caret at the start is set
            // instead.
            ts.anchor = ts.focus = 0;
        }
        // The story's first frame is named, even if the linked text flows on into a later one.
        // With no story or no frames, the selection's frame keeps its default.
        if (const auto* story = state->doc->story(text->story); story && !story->frames.empty()) {
            ts.frame = story->frames.front();
        }
        sel.text = ts;
    } else {
        // std::get throws if the source is neither text nor an item, so a further kind of source
        // needs a branch of its own here.
        sel.items = {std::get<velmora_doc::hyperlink::ItemSource>(at->source).id};
    }
    // The whole selection is replaced, so items or text selected before don't stay beside the
    // source. The revision is bumped after that, once the new selection is in place.
    state->selection = std::move(sel);
    state->bump_revision();
    return Value();
}

Result bookmark_rename(Session& session, const Value& params) {
    constexpr std::string_view kName = "bookmark.rename";
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad(kName, "missing index"));
    const auto raw = str_param(params, "name");
    // White space around the name is dropped before the test, so a name of blanks alone is refused
    // just like a missing one, and "  Intro " is stored as "Intro".
    const std::string name = raw ? std::string(base::utf8::trim_white_space(*raw)) : std::string();
    if (name.empty()) return std::unexpected(bad(kName, "missing name"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Bookmarks have no id and are addressed by their 0-based place in the top-level list;
        // bookmarks held as children of another can't be reached this way. The bound is checked
        // before make_mut, as the vector's operator[] doesn't check it.
        if (*index >= doc.bookmarks.get().size()) {
            return std::unexpected(bad(kName, fmt::format("no bookmark {}", *index)));
        }
        doc.bookmarks.make_mut()[static_cast<std::size_t>(*index)].name = name;
        return Value();
    });
}

Result bookmark_add(Session& session, const Value& params) {
    constexpr std::string_view kName = "bookmark.add";
    // A missing page and page 0 both become 1, so `number - 1` below can't wrap around. In a
    // document of ten pages 10 is taken, as index 9, and 11 is refused.
    const std::uint64_t number = std::max<std::uint64_t>(id_param(params, "page").value_or(1), 1);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (number - 1 >= state->doc->page_count()) return std::unexpected(bad(kName, fmt::format("no page {}", number)));
    const auto name = str_param(params, "name");
    return session.edit([&](Document& doc, Selection&) -> Result {
        auto& marks = doc.bookmarks.make_mut();
        // The size before the push is the new bookmark's index. With two bookmarks present the
        // answer is index 2 and the default name "Bookmark 3". The name follows the count, so
        // after a deletion it can repeat one still in the list.
        const std::size_t index = marks.size();
        marks.push_back(velmora_doc::Bookmark{
            .name = name ? std::string(*name) : fmt::format("Bookmark {}", index + 1), .page = number - 1, .children = {}});
        return Value(Object{{"index", Value(std::uint64_t{index})}});
    });
}

// An index past the end is quietly ignored. A deletion moves the later bookmarks down by one:
// after deleting index 1, the former index 2 is index 1, so a caller deleting several should go
// from the highest down. The bookmark's children go with it.
Result bookmark_delete(Session& session, const Value& params) {
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad("bookmark.delete", "missing index"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (*index < doc.bookmarks.get().size()) {
            auto& marks = doc.bookmarks.make_mut();
            marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(*index));
        }
        return Value();
    });
}

// The order of the answer matters: an entry's position is the index that rename and delete take.
Result bookmark_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Array out;
    for (const velmora_doc::Bookmark& mark : state->doc->bookmarks.get()) out.push_back(interactive_json(mark));
    return Value(std::move(out));
}

// The entries that change the document set both `record` and `undo`; the two lists set neither. Go
// To Source is recorded but not undoable, as it only moves the selection. The handlers that read
// the active document still check for it themselves.
constexpr CommandSpec kInteractiveSpecs[] = {
    {.name = "hyperlink.create",
     .label = "New Hyperlink…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{url? | email? | page? (1-based), name?, ids?} — from the selected text, or the selected frames",
     .enabled = &cmd::has_doc,
     .run = &hyperlink_create,
     .record = true,
     .undo = true},
    {.name = "hyperlink.delete",
     .label = "Delete Hyperlink",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .run = &hyperlink_delete,
     .record = true,
     .undo = true},
    {.name = "hyperlink.list",
     .label = "Hyperlinks",
     .params = "{}",
     .enabled = &cmd::has_doc,
     .run = &hyperlink_list},
    {.name = "hyperlink.edit",
     .label = "Hyperlink Options…",
     .params = "{id, name?, url? | email? | page? (1-based)}",
     .enabled = &cmd::has_doc,
     .run = &hyperlink_edit,
     .record = true,
     .undo = true},
    {.name = "hyperlink.goToSource",
     .label = "Go To Source",
     .params = "{id} — selects the hyperlink's text or frame",
     .enabled = &cmd::has_doc,
     .run = &hyperlink_go_to_source,
     .record = true},
    {.name = "bookmark.rename",
     .label = "Rename Bookmark",
     .params = "{index, name}",
     .enabled = &cmd::has_doc,
     .run = &bookmark_rename,
     .record = true,
     .undo = true},
    {.name = "bookmark.add",
     .label = "New Bookmark",
     .params = "{name?, page? (1-based; default: current selection's page or 1)}",
     .enabled = &cmd::has_doc,
     .run = &bookmark_add,
     .record = true,
     .undo = true},
    {.name = "bookmark.delete",
     .label = "Delete Bookmark",
     .params = "{index}",
     .enabled = &cmd::has_doc,
     .run = &bookmark_delete,
     .record = true,
     .undo = true},
    {.name = "bookmark.list",
     .label = "Bookmarks",
     .params = "{}",
     .enabled = &cmd::has_doc,
     .run = &bookmark_list},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const CommandSpec> specs() { return kInteractiveSpecs; }

}  // namespace velmora_engine::cmd::interactive
