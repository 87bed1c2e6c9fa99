// Cross-references and text anchors: inserting a cross-reference (anchoring
// its destination paragraph when needed), named anchors, the lists, and the
// document's cross-reference formats.
#include <fmt/format.h>

#include <algorithm>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/xref_index.hpp"
#include "doc/document/errors.hpp"
#include "doc/story/xref.hpp"
#include "doc/text/xref_values.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::xref {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::DocError;
using velmora_doc::story::Story;

// The marks U+E00B (text anchor) and U+E00C (cross-reference) are three bytes in UTF-8.
constexpr std::size_t kXrefMarkBytes = 3;
constexpr char32_t kCrossRefMark = U'\uE00C';
// Used when `format` is missing. The document must still define a format of this name, or the
// insertion is refused.
constexpr std::string_view kDefaultXrefFormat = "Full Paragraph & Page Number";

// Compares exact names. Inserting and changing a cross-reference both ask this first, because a
// reference stores its format by name.
bool xref_has_format(const Document& doc, std::string_view name) {
    return std::any_of(doc.xref_formats->begin(), doc.xref_formats->end(),
                       [&](const auto& f) { return f.name == name; });
}

}  // namespace

// Resolves the parameters to an anchor id, trying `anchor`, then `paragraph`, then `story` with
// `para`. The last two may add an anchor mark to the document, so call this inside an edit and
// expect offsets in the destination story to shift. Its errors carry the name `xref.insert`,
// whoever calls it.
std::expected<std::uint64_t, EngineError> destination(Document& doc, const Value& params) {
    constexpr std::string_view kCommand = "xref.insert";
    const auto give = [&] { return bad(kCommand, "give `anchor`, `paragraph` or `story` + `para`"); };
    if (!params.is_object()) return std::unexpected(give());
    if (const auto anchor = id_param(params, "anchor")) {
        // An existing anchor is returned without changing the document. An unknown id is an error
        // and does not fall through to the other parameters.
        if (velmora_doc::xref::find_anchor(doc, *anchor)) return *anchor;
        return std::unexpected(bad(kCommand, fmt::format("no anchor {}", *anchor)));
    }
    StoryId story_id = 0;
    std::size_t offset = 0;
    if (const auto paragraph = str_param(params, "paragraph")) {
        bool found = false;
        for (const auto& entry : doc.stories) {
            // Takes the first match in the order of `doc.stories`. The byte offset found may lie
            // in the middle of a paragraph; it is passed to `paragraph_anchor` as it is.
            const auto at = entry.value->text.str().find(*paragraph);
            if (at == std::string::npos) continue;
            story_id = entry.id;
            offset = at;
            found = true;
            break;
        }
        if (!found) return std::unexpected(bad(kCommand, fmt::format("no paragraph contains `{}`", *paragraph)));
    } else {
        const auto story = id_param(params, "story");
        const auto para = id_param(params, "para");
        // Neither works alone: `story` without `para`, or the reverse, gives the same error as
        // passing nothing.
        if (!story || !para) return std::unexpected(give());
        const Story* found = doc.story(*story);
        if (!found) return std::unexpected(bad(kCommand, "no such story"));
        const auto ranges = found->para_ranges();
        // `para` counts from 0, so a story with three paragraphs accepts 0 to 2.
        if (*para >= ranges.size()) return std::unexpected(bad(kCommand, "no such paragraph"));
        story_id = *story;
        offset = ranges[*para].first;
    }
    const auto anchored = velmora_doc::xref::paragraph_anchor(doc, story_id, offset);
    if (!anchored) return std::unexpected(bad(kCommand, "could not anchor the paragraph"));
    return *anchored;
}

namespace {

// Replaces the selection with a cross-reference mark and returns the anchor id it points to and
// the mark's offset. The destination is resolved first, which can itself lengthen the story that
// holds the caret, so the caret is corrected before its offsets are used.
Result xref_insert(Session& session, const Value& params) {
    const std::string format(str_param(params, "format").value_or(kDefaultXrefFormat));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::uint64_t target = 0;
    std::size_t pos = 0;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        // The format and the insertion point are checked before `destination` runs, so a refusal
        // here comes before any anchor is added.
        if (!xref_has_format(doc, format)) {
            return std::unexpected(bad("xref.insert", fmt::format("no cross-reference format `{}`", format)));
        }
        if (!sel.text) return std::unexpected(bad("xref.insert", "no insertion point"));
        TextSel& caret = *sel.text;
        const Story* before = doc.story(caret.story);
        // Saved as a number because `destination` may change the story; the difference in size
        // afterwards tells how much an added anchor took up.
        const std::size_t length_before = before ? before->text.size() : 0;
        auto found = destination(doc, params);
        if (!found) return std::unexpected(found.error());
        target = *found;
        // An anchor at or before the selection start pushes the selection along. With the caret at
        // 10 and a new three-byte mark at 4, the text grows by 3 and the caret moves to 13. An
        // anchor that already existed gives a growth of 0, and one after the selection start
        // leaves the offsets alone.
        if (const auto where = velmora_doc::xref::find_anchor(doc, target);
            where && where->first == caret.story && where->second <= std::min(caret.anchor, caret.focus)) {
            const Story* after = doc.story(caret.story);
            const std::size_t growth = after ? after->text.size() - length_before : 0;
            caret.anchor += growth;
            caret.focus += growth;
        }
        // Checked before `story_mut`, whose result is dereferenced at once.
        if (!doc.story(caret.story)) return std::unexpected(EngineError::from(DocError::no_such_story(caret.story)));
        Story& story = *doc.story_mut(caret.story);
        // Cuts an offset to the size of the text before `adjust` sees it: in a text of 50 bytes,
        // 60 becomes 50.
        const auto limit = [&](std::uint64_t offset) {
            return story.adjust(static_cast<std::size_t>(std::min<std::uint64_t>(offset, story.text.size())));
        };
        // Both ends are worked out before the erase, while the offsets still fit the text. The
        // caret and anchor ends can come in either order, hence the min and max. Erasing from `lo`
        // onwards leaves `lo` itself valid for the insertion.
        const std::size_t lo = limit(std::min(caret.anchor, caret.focus));
        const std::size_t hi = limit(std::max(caret.anchor, caret.focus));
        story.erase(lo, hi);
        story.insert_xref(lo, velmora_doc::xref::CrossRef{.target = target, .format = format});
        // Collapses the selection just behind the new mark: a mark at 13 leaves the caret at 16.
        caret.anchor = caret.focus = lo + kXrefMarkBytes;
        pos = lo;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"target", target}, {"pos", pos}});
}

// Puts a named anchor at the start of the selection and returns its id. Unlike inserting a
// cross-reference, this keeps the selected text.
Result xref_create_anchor(Session& session, const Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad("anchor.create", "missing name"));
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    std::uint64_t id = 0;
    auto done = session.edit([&](Document& doc, Selection& sel) -> std::expected<void, EngineError> {
        if (!sel.text) return std::unexpected(bad("anchor.create", "no insertion point"));
        TextSel& caret = *sel.text;
        if (!doc.story(caret.story)) return std::unexpected(EngineError::from(DocError::no_such_story(caret.story)));
        Story& story = *doc.story_mut(caret.story);
        const std::size_t at = story.adjust(
            static_cast<std::size_t>(std::min<std::uint64_t>(std::min(caret.anchor, caret.focus), story.text.size())));
        auto made = story.insert_anchor(at, std::string(*name));
        // On failure the caret stays as it was, since it is moved only after the anchor exists.
        if (!made) return std::unexpected(EngineError::from(made.error()));
        id = *made;
        // The mark goes in at or before the focus, so the focus moves by the length of the mark
        // and the selection collapses there. With a selection from 5 to 9, the mark lands at 5 and
        // the caret ends at 12.
        caret.anchor = caret.focus = caret.focus + kXrefMarkBytes;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"id", id}});
}

// Reports the references story by story, in text order. The displayed text is worked out for each
// call from the document and the index; the record itself holds just the target and the format
// name.
Result xref_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const auto index = session.cache->xref_index(doc);
    Array out;
    for (const auto& entry : doc.stories) {
        const Story& story = *entry.value;
        // Skips building the full text of a story that has no references.
        if (story.xrefs.empty()) continue;
        const std::string text = story.text.str();
        std::size_t n = 0;
        // Marks and records run in parallel: the first mark in the text belongs to `xrefs[0]`, the
        // second to `xrefs[1]`. The scan ends early once the records are used up.
        for (std::size_t at = 0; at < text.size() && n < story.xrefs.size();) {
            // `decode` moves `at` past the character, so the mark's own offset has to be saved
            // first.
            const std::size_t here = at;
            if (base::utf8::decode(text, at) != kCrossRefMark) continue;
            const auto& record = *story.xrefs[n++];
            out.push_back(Value(Object{{"story", entry.id},
                                       {"pos", here},
                                       {"target", record.target},
                                       {"format", record.format},
                                       {"text", velmora_compose::xref::xref_text(doc, record, index.get())}}));
        }
    }
    return Value(std::move(out));
}

// Lists the anchors in the order each story holds them. `pos` and `page` are looked up separately,
// and either can be null without dropping the anchor from the list.
Result xref_list_anchors(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const auto index = session.cache->xref_index(doc);
    Array out;
    for (const auto& entry : doc.stories) {
        const Story& story = *entry.value;
        for (const auto& anchor : story.anchors) {
            const auto pos = story.anchor_pos(anchor->id);
            Value page;
            // The page comes from the index, so it stays null when there is no index or the index
            // has no entry for this anchor.
            if (index) {
                if (auto it = index->anchors.find(anchor->id); it != index->anchors.end()) page = Value(it->second.second);
            }
            out.push_back(Value(Object{{"id", anchor->id},
                                       {"name", anchor->name},
                                       {"story", entry.id},
                                       {"pos", pos ? Value(*pos) : Value()},
                                       {"page", std::move(page)}}));
        }
    }
    return Value(std::move(out));
}

Result xref_formats(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    Array out;
    for (const auto& f : *state->doc->xref_formats) {
        out.push_back(Value(Object{{"name", f.name}, {"definition", f.definition}}));
    }
    return Value(std::move(out));
}

// Creates a format or, when the name exists, replaces its definition. References store the name,
// so those using it follow the new definition without being edited.
Result xref_define_format(Session& session, const Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad("xref.defineFormat", "missing name"));
    const auto definition = str_param(params, "definition");
    if (!definition) return std::unexpected(bad("xref.defineFormat", "missing definition"));
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        auto& formats = doc.xref_formats.make_mut();
        auto it = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.name == *name; });
        // Changing the entry in place keeps its position in the list and avoids a second format of
        // the same name.
        if (it != formats.end()) {
            it->definition = std::string(*definition);
        } else {
            formats.push_back(velmora_doc::xref::XrefFormat{std::string(*name), std::string(*definition)});
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Switches one reference to another format of the document, leaving its mark and target alone.
// `index` counts from 0 within the story, in the order `xref_list` reports that story's entries:
// the second one listed for a story has index 1.
Result xref_set_format(Session& session, const Value& params) {
    const auto story_id = id_param(params, "story");
    if (!story_id) return std::unexpected(bad("xref.setFormat", "missing story"));
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad("xref.setFormat", "missing index"));
    const auto format = str_param(params, "format");
    if (!format) return std::unexpected(bad("xref.setFormat", "missing format"));
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        // A reference must not be given a format name that the document does not define.
        if (!xref_has_format(doc, *format)) {
            return std::unexpected(bad("xref.setFormat", fmt::format("no cross-reference format `{}`", *format)));
        }
        if (!doc.story(*story_id)) return std::unexpected(EngineError::from(DocError::no_such_story(*story_id)));
        Story& story = *doc.story_mut(*story_id);
        if (*index >= story.xrefs.size()) return std::unexpected(bad("xref.setFormat", "no such cross-reference"));
        story.xrefs.mut(static_cast<std::size_t>(*index)).make_mut().format = std::string(*format);
        // The text itself does not change here, so the revision is raised by hand to show that the
        // story did.
        ++story.rev;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// The two commands that put marks into text use the stricter `in_story_text`; the others need just
// an open document. Reading commands leave `record` and `undo` unset.
constexpr CommandSpec kXrefSpecs[] = {
    {.name = "xref.insert",
     .label = "Insert Cross-Reference…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{anchor? | paragraph?: text to find (first paragraph containing it) | story? + para? (0-based), format?: name (default Full Paragraph & Page Number)} — at the insertion point; the text updates itself as the destination moves",
     .enabled = &cmd::xref::in_story_text,
     .run = &xref_insert,
     .record = true,
     .undo = true},
    {.name = "anchor.create",
     .label = "New Hyperlink Destination…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{name} — a text anchor at the insertion point",
     .enabled = &cmd::xref::in_story_text,
     .run = &xref_create_anchor,
     .record = true,
     .undo = true},
    {.name = "xref.list",
     .label = "Cross-References",
     .params = "{} → [{story, pos, target, format, text}]",
     .enabled = &cmd::has_doc,
     .run = &xref_list},
    {.name = "anchor.list",
     .label = "Text Anchors",
     .params = "{} → [{id, name, story, pos, page}]",
     .enabled = &cmd::has_doc,
     .run = &xref_list_anchors},
    {.name = "xref.formats",
     .label = "Cross-Reference Formats",
     .params = "{} → [{name, definition}]",
     .enabled = &cmd::has_doc,
     .run = &xref_formats},
    {.name = "xref.defineFormat",
     .label = "Define Cross-Reference Format…",
     .menu = menus::kMenuTypeHyperlinksCrossReferences,
     .params = "{name, definition} — building blocks: <fullPara />, <paraText />, <paraNum />, <pageNum />, <txtAnchrName />, <chapNum />, <fileName />, <partialPara delim=\":\" includeDelim=\"false\" />; creates or replaces",
     .enabled = &cmd::has_doc,
     .run = &xref_define_format,
     .record = true,
     .undo = true},
    {.name = "xref.setFormat",
     .label = "Set Cross-Reference Format",
     .params = "{story, index, format}",
     .enabled = &cmd::has_doc,
     .run = &xref_set_format,
     .record = true,
     .undo = true},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const CommandSpec> specs() { return kXrefSpecs; }

// Returns the reason a command is unavailable, or an empty success when it can run. The document
// is tested before its selection, and the selection before its cell, because each test reads
// through the one before.
Availability in_story_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->selection.text) return std::unexpected("no text insertion point");
    // The handlers read caret offsets as positions in the story's own text, so a caret inside a
    // table cell is turned down here; they do not test for it themselves.
    if (state->selection.text->cell) return std::unexpected("cross-references go in story text (not table cells or footnotes yet)");
    return {};
}

}  // namespace velmora_engine::cmd::xref
