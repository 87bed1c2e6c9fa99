// The style module's command table, its availability check, the style
// lookups and the handlers that list and apply paragraph and character
// styles. The colour commands are in style_color.cpp.
#include <fmt/format.h>

#include <algorithm>

#include "doc/style/styles.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::style {
namespace {

// Binds the module's command names to their handlers and carries out the commands that apply
// paragraph and character styles or list style names. The handlers are declared in style.hpp,
// which lets the table name them before their definitions. Both apply handlers take the same path:
// read the name, find the style in the active document, collect the text targets from the session,
// then change every target inside one session.edit call. Texts store the style's name, not a
// pointer to it. Listing reads the document without an edit.
constexpr CommandSpec kStyleSpecs[] = {
    {.name = "style.compositeFont.list",
     .label = "List Composite Fonts",
     .params = "{} → composite font definitions",
     .enabled = &cmd::has_doc,
     .run = &list_composite_fonts},
    {.name = "style.compositeFont.set",
     .label = "Set Composite Font",
     .params = "{name, entries: [{name?, characters?, family, style?, relativeSize?, horizontalScale?, verticalScale?, baselineShift?, scaleOption?}]} — replaces a composite font definition; empty characters selects the base entry",
     .enabled = &cmd::has_doc,
     .run = &set_composite_font,
     .record = true,
     .undo = true},
    {.name = "style.exportTag",
     .label = "Export Tagging",
     .params = "{style, character?: bool, tag?: p|h1…h6|blockquote|pre|li|… (span|em|strong|code|sup|sub… for characters; \"\" = automatic), class?} → the tagging",
     .enabled = &cmd::has_doc,
     .run = &export_tag,
     .record = true,
     .undo = true},
    {.name = "style.paragraph.apply",
     .label = "Apply Paragraph Style",
     .params = "{name, clearOverrides?: bool}",
     .enabled = &cmd::has_text_or_frames,
     .run = &apply_para,
     .record = true,
     .undo = true},
    {.name = "style.character.apply",
     .label = "Apply Character Style",
     .params = "{name}",
     .enabled = &cmd::has_text_or_frames,
     .run = &apply_char,
     .record = true,
     .undo = true},
    {.name = "style.paragraph.create",
     .label = "New Paragraph Style…",
     .params = "{name, basedOn?, nextStyle?, para?: {paragraph attributes, as type.para names them: align, leftIndent, firstLineIndent, spaceBefore, spaceAfter, …}, chars?: {character attributes, as type.char names them: fontFamily, fontStyle, size, leading, tracking, fill, …}, fromSelection?: bool}",
     .enabled = &cmd::has_doc,
     .run = &create_para,
     .record = true,
     .undo = true},
    {.name = "style.paragraph.edit",
     .label = "Paragraph Style Options…",
     .params = "{name, rename?, basedOn?, nextStyle?, para?: {paragraph attributes, as type.para names them: align, leftIndent, spaceBefore, …; ruleAbove?/ruleBelow?: only the named rule fields change}, chars?: {character attributes, as type.char names them: fontFamily, fontStyle, size, leading, tracking, fill, …}}",
     .enabled = &cmd::has_doc,
     .run = &edit_para,
     .record = true,
     .undo = true},
    {.name = "style.paragraph.delete",
     .label = "Delete Paragraph Style",
     .params = "{name, replaceWith?}",
     .enabled = &cmd::has_doc,
     .run = &delete_para,
     .record = true,
     .undo = true},
    {.name = "style.character.create",
     .label = "New Character Style…",
     .params = "{name, basedOn?: style | \"[None]\", chars?: {character attributes, as type.char names them: fontFamily, fontStyle, size, leading, tracking, fill, …}, fromSelection?: bool (default false)} — if true, capture the first selected character's style/local overrides (caret: typing format), then overlay chars (null unsets); only explicit fill names are validated; paragraph formatting stays inherited; no text target: chars only → {name} (made unique)",
     .enabled = &cmd::has_doc,
     .run = &create_char,
     .record = true,
     .undo = true},
    {.name = "style.character.edit",
     .label = "Character Style Options…",
     .params = "{name, rename?, basedOn?: style | \"[None]\" | null, chars?: {character attribute (as type.char names them: fontFamily, fontStyle, size, …): value | null (no longer set)}} — renaming updates every use",
     .enabled = &cmd::has_doc,
     .run = &edit_char,
     .record = true,
     .undo = true},
    {.name = "style.character.delete",
     .label = "Delete Character Style",
     .params = "{name, replaceWith?}",
     .enabled = &cmd::has_doc,
     .run = &delete_char,
     .record = true,
     .undo = true},
    {.name = "style.list",
     .label = "List Styles",
     .params = "{} → paragraph and character style names",
     .enabled = &cmd::has_doc,
     .run = &list_styles},
    {.name = "style.object.apply",
     .label = "Apply Object Style",
     .params = "{name, ids?}",
     .enabled = &cmd::has_selection,
     .run = &apply_object,
     .record = true,
     .undo = true},
    {.name = "style.object.create",
     .label = "New Object Style…",
     .params = "{name, fromSelection?: true, fill?, paragraphStyle?}",
     .enabled = &cmd::has_doc,
     .run = &create_object,
     .record = true,
     .undo = true},
    {.name = "swatch.create",
     .label = "New Color Swatch…",
     .params = "{name?, color: \"#rrggbb\"|{c,m,y,k}(0..100)|[r,g,b]|{model: cmyk|rgb|gray, …}(0..1), spot?: bool}",
     .enabled = &cmd::has_doc,
     .run = &create_swatch,
     .record = true,
     .undo = true},
    {.name = "object.gradient",
     .label = "Gradient",
     .params = "{kind?: linear|radial, stops?: [{location: 0–100, color: \"#rrggbb\"|{c,m,y,k}(0..100)|[r,g,b]|{model, …}(0..1), opacity?: 0–100, midpoint?: 13–87}], reverse?: bool, angle?: degrees, from?: [x,y], to?: [x,y] (spread coords: the Gradient Swatch tool's drag), target?: fill|stroke, ids?} → {swatch, kind, stops} — edits the fill's (or the stroke's) gradient (an unnamed gradient unless it equals a gradient swatch)",
     .enabled = &cmd::has_selection,
     .run = &apply_gradient,
     .record = true,
     .undo = true},
    {.name = "style.group",
     .label = "Move to Group",
     .params = "{kind: paragraph|character, names: [style names], group: \"Heads\" | \"Heads/Display\" | \"\" (out of any group)} — styles are named Group/Name; every use is renamed → {renamed: {old: new}}",
     .enabled = &cmd::has_doc,
     .run = &group_styles,
     .record = true,
     .undo = true},
    {.name = "swatch.load",
     .label = "Load Swatches…",
     .params = "{path?|base64?, replace?: bool} — colour swatches from a swatch exchange (.ase) file; names already in the document are kept unless `replace` → {added, replaced}",
     .enabled = &cmd::has_doc,
     .run = &load_swatches,
     .record = true,
     .undo = true},
    {.name = "swatch.save",
     .label = "Save Swatches for Exchange…",
     .params = "{path?, names?: [swatch names] (default: all colour swatches)} → {base64} or writes `path` (.ase)",
     .enabled = &cmd::has_doc,
     .run = &save_swatches,
     .record = true},
    {.name = "object.color",
     .label = "Apply Color",
     .params = "{color: \"#rrggbb\"|{c,m,y,k}(0..100)|[r,g,b](0..255)|{model: cmyk|rgb|gray, …}(0..1), target?: fill|stroke, text?: bool, ids?} — an unnamed colour (not in the Swatches panel until Add to Swatches) on the selection; `text`: on the selected text, or the text of the selected frames (Formatting Affects Text)",
     .enabled = &cmd::style::has_text_or_selection,
     .run = &apply_color,
     .record = true,
     .undo = true},
    {.name = "color.sample",
     .label = "Sample Color (Eyedropper)",
     .params = "{at: [x,y] (spread coords), spread?, target?: fill|stroke, ids?} → {color: \"#rrggbb\", swatch, from: image id} — the Eyedropper on a placed image: the image's colour at the point (an unnamed colour) fills the selected text, else the selected objects",
     .enabled = &cmd::style::has_text_or_selection,
     .run = &sample_color,
     .record = true,
     .undo = true},
    {.name = "swatch.addToSwatches",
     .label = "Add to Swatches",
     .params = "{swatch?: name (default: the selection's fill), target?: fill|stroke, name?: new name} — makes an unnamed colour a swatch",
     .enabled = &cmd::has_doc,
     .run = &add_to_swatches,
     .record = true,
     .undo = true},
    {.name = "swatch.addUnnamed",
     .label = "Add Unnamed Colors",
     .params = "{} — every unnamed colour used becomes a swatch",
     .enabled = &cmd::has_doc,
     .run = &add_unnamed,
     .record = true,
     .undo = true},
    {.name = "swatch.delete",
     .label = "Delete Swatch",
     .params = "{name, replaceWith?: swatch} — what used it takes replaceWith, else an unnamed colour of the same look (a gradient stays, hidden) → {replacedWith} when anything used it",
     .enabled = &cmd::has_doc,
     .run = &delete_swatch,
     .record = true,
     .undo = true},
    {.name = "ink.list",
     .label = "Ink List",
     .params = "{} → {allToProcess, inks: [{name, process: bool (printed as process), alias?}]} — the spot inks",
     .enabled = &cmd::has_doc,
     .run = &list_inks},
    {.name = "ink.options",
     .label = "Ink Manager",
     .params = "{allToProcess?: bool, ink?: spot swatch, toProcess?: bool, alias?: spot swatch | null} — output: spots to process, ink aliases",
     .enabled = &cmd::has_doc,
     .run = &ink_options,
     .record = true,
     .undo = true},
    {.name = "swatch.newColorGroup",
     .label = "New Color Group",
     .params = "{name?, swatches?: [names]} — a Swatches panel folder (the swatches move into it) → {name}",
     .enabled = &cmd::has_doc,
     .run = &new_color_group,
     .record = true,
     .undo = true},
    {.name = "swatch.moveToGroup",
     .label = "Move to Color Group",
     .params = "{swatches: [names], group: name | null (top level)}",
     .enabled = &cmd::has_doc,
     .run = &move_to_group,
     .record = true,
     .undo = true},
    {.name = "swatch.ungroupColorGroup",
     .label = "Ungroup Color Group",
     .params = "{name} — its swatches go back to the top level",
     .enabled = &cmd::has_doc,
     .run = &ungroup_color_group,
     .record = true,
     .undo = true},
    {.name = "swatch.renameColorGroup",
     .label = "Color Group Options",
     .params = "{name, to}",
     .enabled = &cmd::has_doc,
     .run = &rename_color_group,
     .record = true,
     .undo = true},
};

}  // namespace

// Gives access to the table, which is itself local to this source. The span refers to static
// storage and never dangles. Of the entries in it, the three listing commands set neither `record`
// nor `undo`, and swatch.save sets `record` alone.
std::span<const CommandSpec> specs() { return kStyleSpecs; }

// The table uses this for object.color and color.sample, which can colour either text or objects.
// An empty result means available; otherwise the error text is the reason.
Availability has_text_or_selection(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    const Selection& sel = state->selection;
    // Any one of the three is enough: a text selection, selected cells or at least one selected
    // item. The document test above must come first, because the selection is read through its
    // state.
    if (sel.text || sel.cells || !sel.items.empty()) return {};
    return std::unexpected("nothing selected");
}

// --- styles by name ------------------------------------------------------------

namespace {

// Works for any list that has size() and whose elements have a `name`, so one template serves all
// the style kinds. List order is kept and repeated names are not merged.
template <class List>
base::json::Value style_name_list(const List& list) {
    base::json::Array names;
    names.reserve(list.size());
    for (const auto& style : list) names.emplace_back(style.name);
    return base::json::Value(std::move(names));
}

// What an apply command reads before it looks at the document: the style name.
std::expected<std::string, EngineError> style_name_param(const base::json::Value& params, std::string_view command) {
    // Only an absent name is refused here. Whether a style bears the name is left to the caller,
    // since that needs a document and the right style list.
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(command, "missing name"));
    // Returned as a string of its own, so the caller can hold it through the edit and copy it into
    // each format.
    return std::string(*name);
}

}  // namespace

// Every kind has its own key, so a paragraph style and a character style that share a name are
// both reported. A further style kind would need a line of its own here.
base::json::Value style_names(const velmora_doc::styles::Styles& styles) {
    base::json::Object out;
    out.insert_or_assign("cell", style_name_list(styles.cell));
    out.insert_or_assign("character", style_name_list(styles.character));
    out.insert_or_assign("object", style_name_list(styles.object));
    out.insert_or_assign("paragraph", style_name_list(styles.paragraph));
    out.insert_or_assign("table", style_name_list(styles.table));
    return base::json::Value(std::move(out));
}

// --- applying paragraph and character styles ----------------------------------------

Result apply_para(Session& session, const base::json::Value& params) {
    // The name is read before the document is looked at, so a call without one is answered with
    // "missing name" even when no document is open.
    auto name = style_name_param(params, "style.paragraph.apply");
    if (!name) return std::unexpected(name.error());
    // Decides how deep the change goes. Without it only the style name of the paragraphs changes;
    // with it the paragraphs' own attributes and the overrides of their runs are dropped as well.
    const bool clear_overrides = true_param(params, "clearOverrides");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Looked up before the edit, so an unknown name leaves the document untouched. Names are
    // compared byte for byte, so "Body" does not find "body".
    if (!find_style<velmora_doc::styles::ParagraphStyle>(state->doc->styles->paragraph, *name)) {
        return std::unexpected(bad("style.paragraph.apply", fmt::format("no paragraph style `{}`", *name)));
    }
    // Taken from the session before the edit, whose function works on the document it is handed.
    // Unlike apply_char, there is no test for empty ranges: a target with start equal to end still
    // goes on to format_paras.
    const std::vector<text::Target> targets = text::format_targets(session);
    // One edit covers all the targets. The function captures the name, the flag and the targets by
    // reference, which holds because they outlive the call.
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        for (const text::Target& target : targets) {
            velmora_doc::story::Story* story = text::text_story_mut(doc, target.story, target.cell);
            // A target whose text is not found is passed over, and the remaining targets are still
            // styled.
            if (!story) continue;
            // The offsets are adjusted against the story being edited, and everything below uses
            // these values, not those in the target.
            const std::size_t start = story->adjust(target.start);
            const std::size_t end = story->adjust(target.end);
            story->format_paras(start, end, [&](velmora_doc::story::ParaFormat& format) {
                // Stored as a name, so renaming a style has to visit every text as well
                // (redirect_style_refs).
                format.style = *name;
                // Clears what the paragraph set for itself, both paragraph and character
                // attributes, so that they come from the new style. Without the flag they are left
                // as they were.
                if (clear_overrides) {
                    format.para = {};
                    format.chars = {};
                }
            });
            // Without the flag the work on this target is done; what follows touches only the
            // runs.
            if (!clear_overrides) continue;
            // The runs of the styled paragraphs lose their overrides too, from
            // the start of the first to the end of the last (its line feed left out).
            const std::size_t from = story->para_range(story->para_at(start)).first;
            // The larger offset picks the last paragraph, so a target whose end lies before its
            // start does not cut the range short. Whole paragraphs are covered, not just the
            // selected part: in "ABC", line feed, "DEFG", a target from 2 to 5 gives a range from
            // 0 to 8, the end of the second paragraph.
            const std::size_t to = story->para_range(story->para_at(std::max(start, end))).second;
            // An empty paragraph gives from equal to to, and there are no runs to clear. Only
            // `over` is reset: a run that carries a character style keeps its `style` name, so
            // clearing overrides does not remove character styles.
            if (from < to) story->format_chars(from, to, [](velmora_doc::story::CharFormat& format) { format.over = {}; });
        }
        return {};
    });
    // An error from the edit is passed on as it is. On success the command answers with an empty
    // value, since the edit itself yields nothing.
    if (!edited) return std::unexpected(edited.error());
    return base::json::Value();
}

// Follows the same order of checks as apply_para but works on character ranges, so it formats
// exactly the selected span and never widens it to whole paragraphs.
Result apply_char(Session& session, const base::json::Value& params) {
    auto name = style_name_param(params, "style.character.apply");
    if (!name) return std::unexpected(name.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Searches the character list alone; a paragraph style of the same name does not count.
    if (!find_style<velmora_doc::styles::CharacterStyle>(state->doc->styles->character, *name)) {
        return std::unexpected(bad("style.character.apply", fmt::format("no character style `{}`", *name)));
    }
    const std::vector<text::Target> targets = text::format_targets(session);
    // Carets and empty texts change nothing: without a range there is no edit
    // (and no undo step).
    if (std::ranges::none_of(targets, [](const text::Target& t) { return t.start < t.end; })) {
        // Counts as success, not as an error. The name has been checked by now, so an unknown
        // style is still reported when there is only a caret.
        return base::json::Value();
    }
    // Reached when at least one target has a range; the others are sorted out one by one inside.
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        for (const text::Target& target : targets) {
            velmora_doc::story::Story* story = text::text_story_mut(doc, target.story, target.cell);
            if (!story) continue;
            const std::size_t start = story->adjust(target.start);
            const std::size_t end = story->adjust(target.end);
            // Needed although the targets were tested above, because that test asks for only one
            // range among them and looks at the offsets before adjustment. With targets 3 to 3 and
            // 7 to 9, the first is skipped here and the second is formatted.
            if (start >= end) continue;
            // Sets the style name and leaves `over` alone, so local overrides on the run survive.
            // This command has no flag to clear them.
            story->format_chars(start, end, [&](velmora_doc::story::CharFormat& format) { format.style = *name; });
        }
        return {};
    });
    // Same ending as apply_para: the edit's error or an empty value, with no count of the ranges
    // changed.
    if (!edited) return std::unexpected(edited.error());
    return base::json::Value();
}

// Ignores its parameters and opens no edit, which fits its table entry having neither `record` nor
// `undo`.
Result list_styles(Session& session, const base::json::Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Answers with the full object from style_names, so cell, object and table style names come
    // back along with the paragraph and character ones.
    return style_names(*state->doc->styles);
}

}  // namespace velmora_engine::cmd::style
