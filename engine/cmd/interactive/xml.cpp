/*
 * Reads and edits a document's XML settings (tags, style map, root name, DTD text) and the tags on
 * its items, and holds the command table, which also binds the export and import functions
 * declared in xml.hpp. Handlers that change the document check their input first, then write
 * through session.edit and pass its error on; tagging text finishes by running "type.char". A tag
 * is known by its name alone, repeated in the tag list, the style map and the items, so a change
 * to one has to keep the others in step. The DTD is stored as text and parsed again for each
 * validation, which checks the exported XML.
 */
#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "base/cancel.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/object/edit.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/interactive/xml.hpp"
#include "engine/dtd/dtd.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::xml {
namespace {

// Declared ahead because the table below takes the addresses of these handlers before they are
// defined.
Result xml_tags(Session& session, const base::json::Value& params);
Result xml_new_tag(Session& session, const base::json::Value& params);
Result xml_delete_tag(Session& session, const base::json::Value& params);
Result xml_tag_text(Session& session, const base::json::Value& params);
Result xml_tag_items(Session& session, const base::json::Value& params);
Result xml_map_style(Session& session, const base::json::Value& params);
Result xml_structure(Session& session, const base::json::Value& params);
Result xml_load_dtd(Session& session, const base::json::Value& params);
Result xml_delete_dtd(Session& session, const base::json::Value& params);
Result xml_validate(Session& session, const base::json::Value& params);

// Rows that change the document set both `record` and `undo`. "file.exportXml" sets only `record`,
// since it writes out text and leaves the document as it was; the rows that just answer a question
// set neither. The two DTD rows use their own availability checks instead of has_doc.
constexpr CommandSpec kXmlSpecs[] = {
    {.name = "xml.tags",
     .label = "Tags",
     .params = "{} → {root, tags: [{name, color}], styleMap: [[style, tag]], dtd: bool}",
     .enabled = &cmd::has_doc,
     .run = &xml_tags},
    {.name = "xml.newTag",
     .label = "New Tag",
     .menu = menus::kMenuWindowUtilitiesTags,
     .params = "{name, color?: [r, g, b]}",
     .enabled = &cmd::has_doc,
     .run = &xml_new_tag,
     .record = true,
     .undo = true},
    {.name = "xml.deleteTag",
     .label = "Delete Tag",
     .params = "{name} — tagged objects are untagged",
     .enabled = &cmd::has_doc,
     .run = &xml_delete_tag,
     .record = true,
     .undo = true},
    {.name = "xml.tagText",
     .label = "Tag Text",
     .params = "{tag | null (untag)} — the selected text becomes an inline element",
     .enabled = &cmd::has_doc,
     .run = &xml_tag_text,
     .record = true,
     .undo = true},
    {.name = "xml.tag",
     .label = "Tag Frame",
     .params = "{tag (made if new), ids? (default: the selection)} — `tag: null` untags",
     .enabled = &cmd::has_doc,
     .run = &xml_tag_items,
     .record = true,
     .undo = true},
    {.name = "xml.mapStyle",
     .label = "Map Styles to Tags",
     .params = "{style: paragraph style, tag | null} — that style's paragraphs export as `<tag>` elements and import back with it",
     .enabled = &cmd::has_doc,
     .run = &xml_map_style,
     .record = true,
     .undo = true},
    {.name = "xml.structure",
     .label = "Structure",
     .params = "{} → {root, elements: [{tag, id, kind, text?}]} in reading order",
     .enabled = &cmd::has_doc,
     .run = &xml_structure},
    {.name = "file.exportXml",
     .label = "Export XML…",
     .menu = menus::kMenuFile,
     .params = "{path?} — the tagged content in reading order → {path, bytes} (no path: {text})",
     .enabled = &cmd::has_doc,
     .run = &export_file,
     .record = true},
    {.name = "xml.loadDtd",
     .label = "Load DTD…",
     .menu = menus::kMenuWindowUtilitiesTags,
     .params = "{path | text} — keep the DTD for validation and add a tag for each declared element; the root takes the first element's name unless already named → {elements}",
     .enabled = &cmd::has_doc,
     .run = &xml_load_dtd,
     .record = true,
     .undo = true},
    {.name = "xml.deleteDtd",
     .label = "Delete DTD",
     .params = "{}",
     .enabled = &cmd::xml::has_dtd,
     .run = &xml_delete_dtd,
     .record = true,
     .undo = true},
    {.name = "xml.validate",
     .label = "Validate from Root Element",
     .params = "{} — check the structure (as exported) against the loaded DTD → {valid, problems: [{path, message}]}",
     .enabled = &cmd::xml::needs_dtd,
     .run = &xml_validate},
    {.name = "file.importXml",
     .label = "Import XML…",
     .menu = menus::kMenuFile,
     .params = "{path | text} — each element's content goes into the next text frame with that tag (child elements of mapped tags become paragraphs in their style) → {placed, unmatched}",
     .enabled = &cmd::has_doc,
     .run = &import_xml,
     .record = true,
     .undo = true},
};

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::XmlSettings;

// A new tag's colour, by how many tags there are before it, modulo 6.
constexpr std::array<velmora_doc::Rgb, 6> kTagPalette{{
    {230, 120, 40},
    {60, 140, 220},
    {70, 170, 90},
    {200, 70, 160},
    {150, 110, 220},
    {200, 170, 40},
}};

// Adds a tag of that name with the palette colour unless one exists.
void xml_ensure_tag(XmlSettings& settings, std::string_view name) {
    // The comparison is exact, so "Note" and "note" are two tags. A tag that exists keeps its
    // colour, which lets callers ask for a name without checking first.
    if (std::any_of(settings.tags.begin(), settings.tags.end(), [&](const auto& t) { return t.name == name; })) return;
    // The colour index is the count before the insertion: with 7 tags present, 7 % 6 = 1 picks
    // {60, 140, 220}. Deleting tags lowers the count, so neighbouring tags can share a colour.
    settings.tags.push_back({std::string(name), kTagPalette[settings.tags.size() % kTagPalette.size()]});
}

// "tag": a valid name to tag with, or none to untag (any value but a text).
std::expected<std::optional<std::string>, EngineError> xml_tag_param(const Value& params, std::string_view command) {
    // There are three outcomes: an error, an empty optional that means untag, and a name. An empty
    // text is not a request to untag; it fails valid_name and gives the error.
    const auto tag = str_param(params, "tag");
    if (!tag) return std::optional<std::string>();
    if (!valid_name(*tag)) return std::unexpected(bad(command, fmt::format("`{}` isn't a valid XML name", *tag)));
    return std::optional<std::string>(std::string(*tag));
}

// The root is answered through root_name, so it reads "Root" when none is set. Of the DTD only its
// presence is told, not its text.
Result xml_tags(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const XmlSettings& settings = *state->doc->xml;
    Array tags;
    for (const velmora_doc::XmlTag& tag : settings.tags)
        tags.push_back(Value(Object{{"name", Value(tag.name)},
                                    {"color", Value(Array{Value(tag.color[0]), Value(tag.color[1]), Value(tag.color[2])})}}));
    Array style_map;
    // Pairs keep their stored order, which matters: when two styles map to one tag, import gives
    // its paragraphs the first of them.
    for (const auto& [style, tag] : settings.style_map) style_map.push_back(Value(Array{Value(style), Value(tag)}));
    return Value(Object{{"root", Value(root_name(settings))},
                        {"tags", Value(std::move(tags))},
                        {"styleMap", Value(std::move(style_map))},
                        {"dtd", Value(!settings.dtd.empty())}});
}

// Succeeds without a change when the tag already exists.
Result xml_new_tag(Session& session, const Value& params) {
    // Trimmed before the check, so " note " is stored and answered as "note"; a space left inside
    // the name is still refused.
    const std::string name(base::utf8::trim_white_space(text_param(params, "name")));
    if (!valid_name(name)) return std::unexpected(bad("xml.newTag", fmt::format("`{}` isn't a valid XML name", name)));
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        xml_ensure_tag(doc.xml.make_mut(), name);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"name", Value(name)}});
}

// Removes the name from the tag list, the style map and the items in one edit. A name that nothing
// uses matches nothing and still succeeds.
Result xml_delete_tag(Session& session, const Value& params) {
    const std::string name = text_param(params, "name");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Holds ids rather than the item pointers, because an edit copies records that are shared and
    // a pointer taken before it may not lead to the copy being changed.
    std::vector<ItemId> carrying;
    for (const auto* item : tagged_items(*state->doc))
        if (item->xml_tag == name) carrying.push_back(item->id);
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        XmlSettings& settings = doc.xml.make_mut();
        std::erase_if(settings.tags, [&](const velmora_doc::XmlTag& t) { return t.name == name; });
        // Without this, export would go on writing paragraphs of the mapped styles as elements of
        // the deleted tag.
        std::erase_if(settings.style_map, [&](const auto& pair) { return pair.second == name; });
        // An empty tag is what untagged means: the reading order, and with it export and import,
        // leaves such items out.
        for (ItemId id : carrying)
            if (auto* item = doc.item_mut(id)) item->xml_tag.clear();
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Works on the text selection, whereas xml_tag_items tags whole objects. The tag is made sure of
// in the settings first, then put on the characters by "type.char".
Result xml_tag_text(Session& session, const Value& params) {
    auto tag = xml_tag_param(params, "xml.tagText");
    if (!tag) return std::unexpected(tag.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& text = state->selection.text;
    // An anchor equal to the focus is a bare caret, with no characters to tag.
    if (!text || text->anchor == text->focus) return std::unexpected(bad("xml.tagText", "select some text"));
    // Skipped when untagging, which needs no entry in the tag list.
    if (*tag) {
        auto added = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
            xml_ensure_tag(doc.xml.make_mut(), **tag);
            return {};
        });
        if (!added) return std::unexpected(added.error());
    }
    // Untagging is passed on as an empty `xmlTag`; export writes no inline element for a run whose
    // tag is empty.
    return session.execute("type.char", Value(Object{{"xmlTag", Value(tag->value_or(std::string()))}}));
}

// Sets or clears the tag of objects, adding the tag to the settings if it is new.
Result xml_tag_items(Session& session, const Value& params) {
    auto tag = xml_tag_param(params, "xml.tag");
    if (!tag) return std::unexpected(tag.error());
    std::vector<ItemId> ids;
    // An `ids` array wins over the selection even when it is empty: `ids: []` ends in the error
    // below instead of tagging what is selected.
    if (const Value* given = params.find("ids"); given && given->is_array()) {
        ids = collect_ids(given->as_array());
    } else if (const DocState* state = session.active_doc()) {
        ids = state->selection.items;
    }
    if (ids.empty()) return std::unexpected(bad("xml.tag", "select objects to tag"));
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        if (*tag) xml_ensure_tag(doc.xml.make_mut(), **tag);
        // The read-only lookup comes first, so an id that names no item is passed over without
        // asking for a mutable one.
        for (ItemId id : ids)
            if (doc.item(id) != nullptr)
                if (auto* item = doc.item_mut(id)) item->xml_tag = tag->value_or(std::string());
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Ties a paragraph style to a tag, or unties it when no tag is given. Export looks the style up to
// name a paragraph's element, and import looks the tag up to choose the style.
Result xml_map_style(Session& session, const Value& params) {
    const std::string style = text_param(params, "style");
    const auto tag = str_param(params, "tag");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& styles = state->doc->styles->paragraph;
    // Only names of existing paragraph styles are accepted, checked before the edit so that a
    // refusal leaves the map alone.
    if (std::none_of(styles.begin(), styles.end(), [&](const auto& s) { return s.name == style; }))
        return std::unexpected(bad("xml.mapStyle", fmt::format("no paragraph style `{}`", style)));
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        XmlSettings& settings = doc.xml.make_mut();
        // Dropping the old pair first keeps at most one pair per style: mapping a style to "h1"
        // and then to "h2" leaves just the "h2" pair, now last in the map. Without a tag, this
        // removal is the whole change.
        std::erase_if(settings.style_map, [&](const auto& pair) { return pair.first == style; });
        if (tag) {
            xml_ensure_tag(settings, *tag);
            settings.style_map.emplace_back(style, std::string(*tag));
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result xml_structure(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Made on first use and kept by the session, so later calls work out only the spreads and
    // stories that changed. It isn't bound to one document: structure() compares record handles,
    // so after a switch to another document the differing records are read afresh.
    if (!session.xml_structure_memo) session.xml_structure_memo = std::make_shared<StructureMemo>();
    return structure(*state->doc, *session.xml_structure_memo);
}

// Takes the DTD from `text` or, failing that, from the file at `path`.
Result xml_load_dtd(Session& session, const Value& params) {
    auto text = text_or_path(params, "xml.loadDtd");
    if (!text) return std::unexpected(text.error());
    // Parsed before the edit, so a DTD that can't be read leaves the document and any DTD loaded
    // earlier as they were.
    auto dtd = velmora_engine::dtd::parse(*text);
    if (!dtd) return std::unexpected(bad("xml.loadDtd", dtd.error().text()));
    const std::vector<std::string> names = dtd->element_names();
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        XmlSettings& settings = doc.xml.make_mut();
        // XML allows names that valid_name refuses, such as "a:b" with its colon. Those get no
        // tag, while the DTD text itself is kept whole.
        for (const std::string& name : names)
            if (valid_name(name)) xml_ensure_tag(settings, name);
        // Fills only an unset root, so loading a second DTD doesn't rename a root that is already
        // there.
        if (settings.root.empty() && !names.empty()) settings.root = names.front();
        settings.dtd = std::move(*text);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // Counts the declared names, including those that already had a tag or were refused one.
    return Value(Object{{"elements", Value(static_cast<std::uint64_t>(names.size()))}});
}

// Only the DTD text goes; the tags and the root name that loading it brought in stay.
Result xml_delete_dtd(Session& session, const Value&) {
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        // Empty text is the mark of no DTD, which has_dtd, needs_dtd and the `dtd` flag of
        // "xml.tags" test for.
        doc.xml.make_mut().dtd.clear();
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

// Problems found in the structure are part of a successful answer; an error is returned only when
// there is no document, the DTD can't be parsed or the run is stopped.
Result xml_validate(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto dtd = velmora_engine::dtd::parse(state->doc->xml->dtd);
    if (!dtd) return std::unexpected(bad("xml.validate", dtd.error().text()));
    Array problems;
    // Checks the same text that "file.exportXml" writes, so mapped styles, inline tags and the
    // root's fallback name all count.
    for (const auto& problem : velmora_engine::dtd::validate(*dtd, export_xml(*state->doc)))
        problems.push_back(Value(Object{{"path", Value(problem.path)}, {"message", Value(problem.message)}}));
    // Has to come before the answer is made: a stopped validation may have gathered only some of
    // the problems, and an empty list would then pass for a valid document.
    if (base::cancel::ending()) return std::unexpected(EngineError::doc(std::string(base::cancel::kStoppedText)));
    // Read before the list is moved into the answer.
    const bool valid = problems.empty();
    return Value(Object{{"valid", Value(valid)}, {"problems", Value(std::move(problems))}});
}

}  // namespace

// Goes through the name one code point at a time, with decode moving `at` forward, and stops at
// the first one that isn't allowed.
bool valid_name(std::string_view name) {
    if (name.empty()) return false;
    std::size_t at = 0;
    bool first = true;
    while (at < name.size()) {
        const char32_t c = base::utf8::decode(name, at);
        // U+FFFD stands in for bytes that can't be decoded. It counts neither as a letter nor as a
        // digit, so a name holding it is refused.
        const bool letter = c != 0xFFFD && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
        const auto type = u_charType(static_cast<UChar32>(c));
        // Takes in all three Unicode number classes, not just 0 to 9: a superscript two is
        // accepted after the first character.
        const bool digit = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        // Digits, "-" and "." can't come first: "h1" and "_a-b.c" pass, while "1h" and "-a" fail.
        // A colon fails anywhere.
        const bool ok = first ? (letter || c == '_') : (letter || digit || c == '-' || c == '.' || c == '_');
        if (!ok) return false;
        first = false;
    }
    return true;
}

std::span<const CommandSpec> specs() { return kXmlSpecs; }

// Gates "xml.deleteDtd". Having no document open and having an empty DTD text give the same
// refusal.
Availability has_dtd(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state || state->doc->xml->dtd.empty()) return std::unexpected("no DTD loaded");
    return {};
}

// The same test as has_dtd, kept apart for its message: "xml.validate" tells the user what to do
// first.
Availability needs_dtd(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state || state->doc->xml->dtd.empty()) return std::unexpected("load a DTD first");
    return {};
}

}  // namespace velmora_engine::cmd::xml
