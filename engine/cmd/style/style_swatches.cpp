// The document's swatches and colour groups: creating swatches, listing
// unnamed colours, renaming a swatch throughout the document, deleting
// swatches, the Swatches panel's colour groups, and the spot inks of the Ink
// Manager. A swatch's name is its identity: every paint names it.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "doc/story/anchored.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/text/story_walk.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/cmd/style/swatch_fields.hpp"

namespace velmora_engine::cmd::style {

using base::json::Object;
using base::json::Value;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;
using velmora_doc::item::Item;
using velmora_doc::story::Story;

namespace {

// A field test: whether a text or a set optional text equals the name.
struct SwatchFieldNames {
    std::string_view name;
    // Never goes back to false, so one test can be passed over many fields and read once at the
    // end.
    bool found = false;
    void operator()(const std::string& field) { found = found || field == name; }
    void operator()(const std::optional<std::string>& field) { found = found || (field && *field == name); }
};

// A field rename: a field equal to `from` takes `to`, counted.
struct SwatchFieldRename {
    std::string_view from;
    std::string_view to;
    // Adds up over all the fields this object is passed to, so callers read it after the last walk
    // to learn whether anything changed.
    std::size_t count = 0;
    void operator()(std::string& field) {
        if (field != from) return;
        field = std::string(to);
        ++count;
    }
    void operator()(std::optional<std::string>& field) {
        // An unset field stays unset and is not counted; a set one goes through the overload
        // above.
        if (field) (*this)(*field);
    }
};

// Whether the item or an item inside it (groups, at any depth) names the swatch.
bool swatch_item_mentions(const Item& item, std::string_view name) {
    // Uses its own stack of items still to look at, so deeply nested groups don't deepen the call
    // stack. The pointers stay valid because nothing is changed during the search.
    std::vector<const Item*> pending{&item};
    while (!pending.empty()) {
        const Item* next = pending.back();
        pending.pop_back();
        SwatchFieldNames test{name};
        swatch_fields_of_item(*next, test);
        if (test.found) return true;
        if (const auto* group = std::get_if<velmora_doc::item::Group>(&next->content)) {
            for (const auto& member : group->items) pending.push_back(&*member);
        }
    }
    return false;
}

// Renames in the item and, through recursion, in the members of groups. The count covers all
// levels: a group naming the swatch once, with two members naming it once each, returns 3.
std::size_t swatch_rename_item_fields(Item& item, std::string_view from, std::string_view to) {
    SwatchFieldRename rename{from, to};
    swatch_fields_of_item(item, rename);
    if (const auto* group = std::get_if<velmora_doc::item::Group>(&item.content)) {
        // Only the members that name the swatch are copied.
        auto& members = std::get<velmora_doc::item::Group>(item.content).items;
        for (std::size_t i = 0; i < group->items.size(); ++i) {
            if (!swatch_item_mentions(*members[i], from)) continue;
            rename.count += swatch_rename_item_fields(members[i].make_mut(), from, to);
        }
    }
    return rename.count;
}

// Whether a text's own formats, tables and anchored objects name the swatch
// (the texts nested in it are not looked at).
bool swatch_story_names(const Story& story, std::string_view name) {
    SwatchFieldNames test{name};
    // Both loops stop at the first hit, as one match settles the answer.
    for (std::size_t i = 0; i < story.chars.size() && !test.found; ++i) {
        swatch_fields_of_chars(story.chars[i]->format().over, test);
    }
    for (std::size_t i = 0; i < story.paras.size() && !test.found; ++i) {
        swatch_fields_of_para(story.paras[i]->para, test);
        swatch_fields_of_chars(story.paras[i]->chars, test);
    }
    for (const auto& entry : story.tables) {
        swatch_fields_of_table(*entry.table, test);
        // Only the cell's own fields are tested here. Callers reach the text inside cells by
        // passing this function to story_walk::any_wanted, which also visits nested texts.
        for (const auto& cell : entry.table->cells) swatch_fields_of_cell(cell, test);
    }
    if (test.found) return true;
    for (std::size_t i = 0; i < story.objects.size(); ++i) {
        if (swatch_item_mentions(story.objects[i]->item, name)) return true;
    }
    return false;
}

// The first swatch of the name, or null.
Swatch* swatch_named(std::vector<Swatch>& swatches, std::string_view name) {
    // The pointer goes into the vector, so adding or removing swatches makes it invalid.
    for (Swatch& swatch : swatches) {
        if (swatch.name == name) return &swatch;
    }
    return nullptr;
}

// Every text of a swatch-name array parameter, in order; other elements skipped.
std::vector<std::string> swatch_name_list(const Value& params, std::string_view key) {
    std::vector<std::string> names;
    const Value* given = params.find(key);
    // A missing parameter and one that isn't an array both give an empty list, so callers can't
    // tell them from an empty array.
    if (!given || !given->is_array()) return names;
    for (const Value& element : given->as_array()) {
        if (const auto* text = element.if_string()) names.push_back(*text);
    }
    return names;
}

void swatch_names_out_of_groups(Document& doc, const std::vector<std::string>& names) {
    // Returning early avoids opening the groups for writing when there is nothing to take out.
    if (names.empty() || doc.color_groups->empty()) return;
    for (velmora_doc::ColorGroup& group : doc.color_groups.make_mut()) {
        // Takes the names out of every group. A group that loses its last swatch stays in the
        // document, empty.
        std::erase_if(group.swatches,
                      [&](const std::string& entry) { return std::ranges::find(names, entry) != names.end(); });
    }
}

bool color_group_exists(const Document& doc, std::string_view name) {
    return std::ranges::any_of(*doc.color_groups, [&](const velmora_doc::ColorGroup& g) { return g.name == name; });
}

bool is_spot_ink(const Document& doc, std::string_view name) {
    const Swatch* swatch = doc.swatch(name);
    if (!swatch) return false;
    // Only a colour of spot type counts. A tint based on a spot colour is another alternative of
    // the value, so it isn't an ink of its own.
    const auto* color = std::get_if<SwatchValue::Color>(&swatch->value.value);
    return color && color->color_type == velmora_color::swatch::ColorType::Spot;
}

Value object_with_name(std::string name) {
    Object result;
    result.insert_or_assign("name", Value(std::move(name)));
    return Value(std::move(result));
}

// Where a swatch name stands outside pages and texts: colour groups, tint
// swatches, paragraph, character, object, cell and table styles, the
// footnote rule and the ink settings.
template <class F>
void swatch_fields_outside_texts(Document& doc, F&& f) {
    // Takes the document for change even if `f` only reads, which is why swatch_in_use runs it on
    // a copy. `f` must accept both plain and optional texts, since the fields come in both forms.
    for (velmora_doc::ColorGroup& group : doc.color_groups.make_mut()) {
        for (std::string& entry : group.swatches) f(entry);
    }
    for (Swatch& swatch : doc.swatches.make_mut()) {
        // Visits the base a tint names but not the swatches' own names. A swatch therefore doesn't
        // count as a use of itself, and a caller that renames one must set its `name` separately.
        if (auto* tint = std::get_if<SwatchValue::Tint>(&swatch.value.value)) f(tint->base);
    }
    velmora_doc::styles::Styles& styles = doc.styles_mut();
    for (auto& style : styles.paragraph) {
        swatch_fields_of_para(style.para, f);
        swatch_fields_of_chars(style.chars, f);
    }
    for (auto& style : styles.character) swatch_fields_of_chars(style.chars, f);
    for (auto& style : styles.object) {
        if (style.fill) f(style.fill->swatch);
        if (style.stroke) {
            f(style.stroke->swatch);
            f(style.stroke->gap_swatch);
        }
    }
    for (auto& style : styles.cell) {
        f(style.fill);
        if (style.stroke) f(style.stroke->color);
        for (auto& edge : style.strokes) f(edge.color);
    }
    for (auto& style : styles.table) {
        if (style.border) f(style.border->color);
        for (auto& edge : style.borders) f(edge.color);
        if (style.alt_rows) {
            f(style.alt_rows->first_color);
            f(style.alt_rows->next_color);
        }
        // Rows and columns have fill records of the same shape, so a list of pointers lets one
        // body serve both; the strokes below work alike.
        for (auto* fills : {&style.row_fills, &style.column_fills}) {
            f(fills->first_color);
            f(fills->next_color);
        }
        for (auto* strokes : {&style.row_strokes, &style.column_strokes}) {
            f(strokes->first_stroke.color);
            f(strokes->next_stroke.color);
        }
    }
    f(doc.footnote_options.make_mut().rule.color);
    for (std::string& ink : doc.inks.to_process) f(ink);
    // Either side of an alias can be the swatch, so both the ink and its target are passed on.
    for (auto& [ink, target] : doc.inks.aliases) {
        f(ink);
        f(target);
    }
}

// Carries a swatch's new name to every reference of the old one. Fails only
// when a text nests too deep, before the document copy is kept.
std::expected<void, EngineError> rename_swatch_refs(Document& doc, std::string_view from, std::string_view to) {
    SwatchFieldRename rename{from, to};
    swatch_fields_outside_texts(doc, rename);
    // Parent pages are held in a list of their own and name swatches just as the document's
    // spreads do.
    for (velmora_doc::SpreadList* list : {&doc.spreads, &doc.parents}) {
        for (std::size_t s = 0; s < list->size(); ++s) {
            const auto& spread = (*list)[s];
            // The items are first tested by reading alone, so a spread where none names the swatch
            // is skipped without being updated, and in the others only the touched items are
            // changed.
            std::vector<std::size_t> touched;
            for (std::size_t i = 0; i < spread->items.size(); ++i) {
                if (swatch_item_mentions(*spread->items[i], from)) touched.push_back(i);
            }
            if (touched.empty()) continue;
            list->update(s, [&](base::Shared<velmora_doc::page::Spread>& shared) {
                auto& items = shared.make_mut().items;
                for (const std::size_t i : touched) rename_in(items[i].make_mut(), from, to);
            });
        }
    }
    for (const StoryId id : doc.stories.keys()) {
        const Story* story = doc.story(id);
        // A story that names the swatch nowhere, nested texts included, is left shared.
        if (!story || !story_walk::any_wanted(*story, [&](const Story& s) { return swatch_story_names(s, from); })) {
            continue;
        }
        // The rename works on a copy because it can fail midway, after some formats have already
        // changed. The copy replaces the story only when the rename succeeded and changed
        // something.
        Story copy = *story;
        auto changed = rename_in_story(copy, from, to, 0);
        if (!changed) return std::unexpected(changed.error());
        if (*changed) *doc.story_mut(id) = std::move(copy);
    }
    return {};
}

}  // namespace

// --- renaming a swatch throughout the document -----------------------------------------

bool swatch_in_use(const Document& doc, std::string_view name) {
    SwatchFieldNames test{name};
    Document copy = doc;  // the walk below takes the fields to change
    swatch_fields_outside_texts(copy, test);
    if (test.found) return true;
    // Placed items and texts are searched only if the styles, groups, tints and settings above
    // gave no hit.
    for (const velmora_doc::SpreadList* list : {&doc.spreads, &doc.parents}) {
        for (std::size_t s = 0; s < list->size(); ++s) {
            for (const auto& item : (*list)[s]->items) {
                if (swatch_item_mentions(*item, name)) return true;
            }
        }
    }
    for (const StoryId id : doc.stories.keys()) {
        const Story* story = doc.story(id);
        if (story && story_walk::any_wanted(*story, [&](const Story& s) { return swatch_story_names(s, name); })) {
            return true;
        }
    }
    return false;
}


// The form for callers that don't need the number of changed fields. It changes the item without
// testing it first, so rename_swatch_refs picks out the items that name the swatch beforehand.
void rename_in(Item& item, std::string_view old_name, std::string_view new_name) {
    (void)swatch_rename_item_fields(item, old_name, new_name);
}

// Returns whether this text or one nested in it changed, or an error if the nesting is too deep.
// An error can come after part of the text has been renamed, so the caller should pass a copy it
// can throw away.
std::expected<bool, EngineError> rename_in_story(Story& story, std::string_view old_name, std::string_view new_name,
                                                 std::size_t depth) {
    // The outermost text has depth 0, and each cell, note or endnote text is one deeper than the
    // text holding it. A text exactly at the limit is still handled; the next level fails.
    if (depth > kMaxSwatchStoryDepth) {
        return std::unexpected(bad("swatch.addToSwatches", "story nesting exceeds 32 levels"));
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < story.chars.size(); ++i) {
        // Tests the run before copying it, so runs that don't name the swatch stay shared. The
        // paragraphs below are treated the same way.
        SwatchFieldNames test{old_name};
        swatch_fields_of_chars(story.chars[i]->format().over, test);
        if (!test.found) continue;
        velmora_doc::story::CharRun run = *story.chars[i];
        SwatchFieldRename rename{old_name, new_name};
        swatch_fields_of_chars(run.format_mut().over, rename);
        count += rename.count;
        story.chars.set(i, base::Shared<velmora_doc::story::CharRun>(std::move(run)));
    }
    for (std::size_t i = 0; i < story.paras.size(); ++i) {
        SwatchFieldNames test{old_name};
        swatch_fields_of_para(story.paras[i]->para, test);
        swatch_fields_of_chars(story.paras[i]->chars, test);
        if (!test.found) continue;
        velmora_doc::story::ParaFormat format = *story.paras[i];
        SwatchFieldRename rename{old_name, new_name};
        swatch_fields_of_para(format.para, rename);
        swatch_fields_of_chars(format.chars, rename);
        count += rename.count;
        story.paras.set(i, base::Shared<velmora_doc::story::ParaFormat>(std::move(format)));
    }
    // Kept apart from `count` because the calls for nested texts report only whether they changed,
    // not how many fields.
    bool nested_changed = false;
    for (const std::uint64_t key : story.tables.keys()) {
        // The key comes from the story's own tables, so the lookup finds its entry.
        velmora_doc::table::Table& table = story.tables.find_mut(key)->make_mut();
        SwatchFieldRename rename{old_name, new_name};
        swatch_fields_of_table(table, rename);
        for (std::size_t c = 0; c < table.cells.size(); ++c) {
            velmora_doc::table::Cell& cell = table.cells[c];
            swatch_fields_of_cell(cell, rename);
            auto changed = rename_in_story(cell.text, old_name, new_name, depth + 1);
            if (!changed) return changed;
            nested_changed = nested_changed || *changed;
        }
        count += rename.count;
    }
    // Footnotes and endnotes hold their texts alike, so one loop body serves both lists.
    for (auto* notes : {&story.notes, &story.endnotes}) {
        for (std::size_t i = 0; i < notes->size(); ++i) {
            auto changed = rename_in_story(notes->mut(i).make_mut().text, old_name, new_name, depth + 1);
            if (!changed) return changed;
            nested_changed = nested_changed || *changed;
        }
    }
    // Objects anchored in the text are page items like any other.
    for (std::size_t i = 0; i < story.objects.size(); ++i) {
        // Tested first, so objects that don't name the swatch aren't opened for writing. The test
        // and the rename both go into groups.
        if (!swatch_item_mentions(story.objects[i]->item, old_name)) continue;
        count += swatch_rename_item_fields(story.objects.mut(i).make_mut().item, old_name, new_name);
    }
    if (count == 0 && !nested_changed) return false;
    // Raised only after a real change. A change inside a cell raises the revision of the cell's
    // text and of every text around it, because `nested_changed` is passed up.
    ++story.rev;
    return true;
}

// --- swatches ------------------------------------------------------------------------------

Result create_swatch(Session& session, const Value& params) {
    const Value* given = params.find("color");
    if (!given) return std::unexpected(bad("swatch.create", "missing color"));
    const auto color = read_color(*given);
    // An error without a message of its own is reported as `bad color`, so the caller doesn't get
    // an empty text.
    if (!color) return std::unexpected(bad("swatch.create", color.error().empty() ? "bad color" : color.error()));
    const bool spot = true_param(params, "spot");
    // Without a `name` parameter the wished name is made from the colour value.
    const std::string wished = str_param(params, "name") ? std::string(*str_param(params, "name")) : value_name(*color);
    return session.edit([&](Document& doc, Selection&) -> Result {
        // A name already taken is not an error here: unique_name looks for a free one starting
        // from the wish. The reply carries the name really used, which may differ from the one
        // asked for.
        const std::string name = velmora_doc::styles::Styles::unique_name(
            [&](std::string_view candidate) { return doc.swatch(candidate) != nullptr; }, wished);
        const auto type = spot ? velmora_color::swatch::ColorType::Spot : velmora_color::swatch::ColorType::Process;
        doc.swatches.make_mut().push_back(Swatch{.name = name,
                                                 .value = {SwatchValue::Color{*color, type}},
                                                 .locked = false,
                                                 .named = true,
                                                 .hidden = false});
        return object_with_name(name);
    });
}

Result add_to_swatches(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    std::string old_name;
    if (const auto given = str_param(params, "swatch")) {
        old_name = std::string(*given);
    } else {
        // Without a `swatch` parameter the first selected item decides, and the rest of the
        // selection is ignored.
        if (state->selection.items.empty()) {
            return std::unexpected(bad("swatch.addToSwatches", "select an object or give `swatch`"));
        }
        const Item* item = state->doc->item(state->selection.items.front());
        if (!item) return std::unexpected(bad("swatch.addToSwatches", "no such item"));
        // Only the exact word `stroke` selects the stroke; a missing `target` or another word
        // means the fill.
        old_name = str_param(params, "target") == "stroke" ? item->stroke->swatch : item->fill->swatch;
    }
    const std::optional<std::string> new_name =
        str_param(params, "name") ? std::optional<std::string>(*str_param(params, "name")) : std::nullopt;

    auto edited = session.edit([&](Document& doc, Selection&) -> Result {
        std::vector<Swatch>& swatches = doc.swatches.make_mut();
        Swatch* swatch = swatch_named(swatches, old_name);
        if (!swatch) return std::unexpected(bad("swatch.addToSwatches", fmt::format("no swatch `{}`", old_name)));
        if (swatch->locked) return std::unexpected(bad("swatch.addToSwatches", "special swatches are already listed"));
        swatch->hidden = false;
        // Without a new name, or with the same one, the swatch is only made visible. No reference
        // has to change, so the walk through the document is skipped.
        if (!new_name || *new_name == old_name) return object_with_name(old_name);
        // Names have to stay unique, because paints find their swatch by name: two swatches of one
        // name could not be told apart.
        if (doc.swatch(*new_name)) {
            return std::unexpected(bad("swatch.addToSwatches", fmt::format("a swatch named `{}` exists", *new_name)));
        }
        // The swatch's own name is set here because rename_swatch_refs changes only the fields
        // that refer to it.
        swatch->name = *new_name;
        swatch->named = true;
        if (auto carried = rename_swatch_refs(doc, old_name, *new_name); !carried) {
            return std::unexpected(carried.error());
        }
        return object_with_name(*new_name);
    });
    if (!edited) return edited;
    // Runs only after the edit has succeeded. Both successful paths of the edit reply with an
    // object holding `name`, so the lookup finds it; if nothing was renamed, it equals the old
    // name.
    text::rename_typing_swatch(session, old_name, edited->as_object().find("name")->as_string());
    return edited;
}

Result add_unnamed(Session& session, const Value&) {
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t added = 0;
        // Looks for a hidden swatch before opening the list for writing, so a document without any
        // keeps its swatches shared.
        if (std::ranges::any_of(*doc.swatches, &Swatch::hidden)) {
            for (Swatch& swatch : doc.swatches.make_mut()) {
                if (!swatch.hidden) continue;
                // Every hidden swatch is listed, including spot colours and gradients that
                // delete_swatch kept hidden because they were still in use.
                swatch.hidden = false;
                ++added;
            }
        }
        Object result;
        result.insert_or_assign("added", Value(added));
        return Value(std::move(result));
    });
}

Result delete_swatch(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "swatch.delete";
    const auto given = str_param(params, "name");
    if (!given) return std::unexpected(bad(kCommand, "missing name"));
    const std::string name(*given);
    const auto replace_with = str_param(params, "replaceWith");
    // Declared outside the edit because the swatch used for typing is updated after it, and only
    // the edit knows which name takes over.
    std::optional<std::string> taking_over;
    auto edited = session.edit([&](Document& doc, Selection&) -> Result {
        const Swatch* first = doc.swatch(name);
        // Nothing deleted is no success: the caller named a swatch that is not there.
        if (!first) return std::unexpected(bad(kCommand, fmt::format("no swatch `{}`", name)));
        if (first->locked) return std::unexpected(bad(kCommand, "special swatches can't be deleted"));
        if (replace_with) {
            // With equal names the references would be left pointing at the swatch that has just
            // been erased.
            if (*replace_with == name) return std::unexpected(bad(kCommand, "`replaceWith` can't be the deleted swatch"));
            if (!doc.swatch(*replace_with)) {
                return std::unexpected(bad(kCommand, fmt::format("no swatch `{}`", *replace_with)));
            }
        }
        // A copy, because `first` points into the list that the erase below changes.
        const Swatch deleted = *first;
        // The colour the swatch shows, worked out while a tint's chain is whole.
        const std::optional<velmora_color::Color> shown = velmora_color::swatch::resolve(*doc.swatches, name, 1.0f);
        std::erase_if(doc.swatches.make_mut(), [&](const Swatch& swatch) { return swatch.name == name; });
        // Done before the usage test, so that standing in a colour group doesn't count as use. It
        // also means a replacement doesn't inherit the deleted swatch's place in a group.
        swatch_names_out_of_groups(doc, {name});
        if (replace_with) {
            taking_over = std::string(*replace_with);
        } else if (swatch_in_use(doc, name)) {
            // Without a replacement what uses the swatch keeps its look: a
            // process colour or tint becomes an unnamed colour; a gradient
            // stays, hidden; so does a spot colour, which keeps its plate.
            const auto* spot = std::get_if<SwatchValue::Color>(&deleted.value.value);
            // `spot` is set for process colours too, so the type has to be checked as well. A tint
            // of a spot colour gives false here and becomes a plain colour below.
            const bool keeps_plate = spot != nullptr && spot->color_type == velmora_color::swatch::ColorType::Spot;
            const bool colour = std::holds_alternative<SwatchValue::Color>(deleted.value.value) ||
                                std::holds_alternative<SwatchValue::Tint>(deleted.value.value);
            // A colour that couldn't be worked out has nothing to become, so it goes to the other
            // branch and is kept hidden like a gradient.
            if (colour && shown && !keeps_plate) {
                taking_over = color_swatch(doc, *shown);
            } else {
                Swatch kept = deleted;
                // The copy keeps its name, so the references in the document still find it. It
                // goes to the end of the list, not back to its old position.
                kept.hidden = true;
                doc.swatches.make_mut().push_back(std::move(kept));
                // The reply names a kept spot colour. A gradient kept the same way gets the empty
                // reply at the end, as does a swatch that nothing used.
                if (keeps_plate) return Value(Object{{"hiddenInk", Value(name)}});
            }
        }
        // Covers both a replacement given by the caller and the unnamed colour made above; from
        // here on the two are handled alike.
        if (taking_over) {
            if (auto carried = rename_swatch_refs(doc, name, *taking_over); !carried) {
                return std::unexpected(carried.error());
            }
            return Value(Object{{"replacedWith", Value(*taking_over)}});
        }
        return Value();
    });
    // Skipped if the edit failed, since the document then still uses the old name, and if no other
    // swatch took over.
    if (edited && taking_over) text::rename_typing_swatch(session, name, *taking_over);
    return edited;
}

// --- colour groups -------------------------------------------------------------------------

Result new_color_group(Session& session, const Value& params) {
    const std::vector<std::string> names = swatch_name_list(params, "swatches");
    const std::optional<std::string> wished =
        str_param(params, "name") ? std::optional<std::string>(*str_param(params, "name")) : std::nullopt;
    return session.edit([&](Document& doc, Selection&) -> Result {
        // All names are checked before the first change, and a single missing or special swatch
        // refuses the whole command.
        for (const std::string& name : names) {
            const Swatch* swatch = doc.swatch(name);
            if (!swatch || swatch->locked) {
                return std::unexpected(bad("swatch.newColorGroup", fmt::format("`{}` can't go in a group", name)));
            }
        }
        std::string group_name;
        if (wished) {
            if (color_group_exists(doc, *wished)) {
                return std::unexpected(bad("swatch.newColorGroup", fmt::format("a group named `{}` exists", *wished)));
            }
            group_name = *wished;
        } else {
            // One more number is tried than there are groups, so a free one is always found. With
            // the groups `Color Group 1` and `Print`, n runs to 3 at most and stops at 2.
            for (std::size_t n = 1; n <= doc.color_groups->size() + 1; ++n) {
                group_name = fmt::format("Color Group {}", n);
                if (!color_group_exists(doc, group_name)) break;
            }
        }
        // The swatches leave their old groups before the new one is added, so a swatch doesn't
        // stand in two groups. An empty list is allowed and makes an empty group.
        swatch_names_out_of_groups(doc, names);
        doc.color_groups.make_mut().push_back(velmora_doc::ColorGroup{.name = group_name, .swatches = names});
        return object_with_name(group_name);
    });
}

Result move_to_group(Session& session, const Value& params) {
    const std::vector<std::string> names = swatch_name_list(params, "swatches");
    const std::optional<std::string> group =
        str_param(params, "group") ? std::optional<std::string>(*str_param(params, "group")) : std::nullopt;
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (group && !color_group_exists(doc, *group)) {
            return std::unexpected(bad("swatch.moveToGroup", fmt::format("no color group `{}`", *group)));
        }
        // Runs with or without a target, so leaving out `group` is the way to take swatches out of
        // their groups.
        swatch_names_out_of_groups(doc, names);
        if (!group) return Value();
        std::vector<std::string> movable;
        for (const std::string& name : names) {
            const Swatch* swatch = doc.swatch(name);
            // Names that are missing or belong to special swatches are passed over without an
            // error, unlike in new_color_group, which refuses them.
            if (swatch && !swatch->locked) movable.push_back(name);
        }
        if (movable.empty()) return Value();
        auto& groups = doc.color_groups.make_mut();
        // The group was found at the top of this edit and taking names out removes no group, so
        // the search can't come back empty.
        auto target = std::ranges::find(groups, *group, &velmora_doc::ColorGroup::name);
        // Added at the end in the order given, even when the swatch was already in this group:
        // moving A within A, B, C gives B, C, A.
        target->swatches.insert(target->swatches.end(), movable.begin(), movable.end());
        return Value();
    });
}

Result ungroup_color_group(Session& session, const Value& params) {
    const std::string name = text_param(params, "name");
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (!color_group_exists(doc, name)) {
            return std::unexpected(bad("swatch.ungroupColorGroup", fmt::format("no color group `{}`", name)));
        }
        // Removes the group only; its swatches stay in the document.
        std::erase_if(doc.color_groups.make_mut(), [&](const velmora_doc::ColorGroup& g) { return g.name == name; });
        return Value();
    });
}

Result rename_color_group(Session& session, const Value& params) {
    const std::string name = text_param(params, "name");
    // White space around the new name is trimmed before the checks, so a name made of nothing else
    // counts as empty and is refused.
    const std::string to(base::utf8::trim_white_space(text_param(params, "to")));
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Renaming a group to its present name is refused as well, because that name is already
        // taken by the group itself.
        if (to.empty() || color_group_exists(doc, to)) {
            return std::unexpected(bad("swatch.renameColorGroup", fmt::format("can't rename to `{}`", to)));
        }
        if (!color_group_exists(doc, name)) {
            return std::unexpected(bad("swatch.renameColorGroup", fmt::format("no color group `{}`", name)));
        }
        auto& groups = doc.color_groups.make_mut();
        std::ranges::find(groups, name, &velmora_doc::ColorGroup::name)->name = to;
        return Value();
    });
}

// --- spot inks -----------------------------------------------------------------------------

Result list_inks(Session& session, const Value&) {
    // Only reads, so it works on the active document directly and doesn't open an edit.
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    base::json::Array inks;
    for (const Swatch& swatch : *doc.swatches) {
        const auto* color = std::get_if<SwatchValue::Color>(&swatch.value.value);
        // Goes by colour type alone, so a spot colour that is hidden in the swatch list is still
        // reported as an ink.
        if (!color || color->color_type != velmora_color::swatch::ColorType::Spot) continue;
        Object ink;
        ink.insert_or_assign("name", Value(swatch.name));
        ink.insert_or_assign("process", Value(doc.inks.resolve(swatch.name).second));
        // Stays null unless an alias is found, so each ink in the reply has the `alias` key.
        Value alias;
        for (const auto& [from, target] : doc.inks.aliases) {
            if (from == swatch.name) {
                alias = Value(target);
                break;
            }
        }
        ink.insert_or_assign("alias", std::move(alias));
        inks.emplace_back(std::move(ink));
    }
    Object result;
    result.insert_or_assign("allToProcess", Value(doc.inks.all_to_process));
    result.insert_or_assign("inks", Value(std::move(inks)));
    return Value(std::move(result));
}

Result ink_options(Session& session, const Value& params) {
    const std::optional<bool> all = bool_param(params, "allToProcess");
    const auto ink = str_param(params, "ink");
    const std::optional<bool> to_process = bool_param(params, "toProcess");
    const Value* alias = params.find("alias");
    // Three cases are told apart: a missing `alias` leaves the setting as it is, null clears it,
    // and a text sets it. A value of another type is treated as missing.
    const bool alias_cleared = alias && alias->is_null();
    const auto* alias_name = alias ? alias->if_string() : nullptr;
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Applies to the whole document and needs no `ink`; without one the command ends right
        // after it.
        if (all) doc.inks.all_to_process = *all;
        if (!ink) return Value();
        const std::string name(*ink);
        if (!is_spot_ink(doc, name)) {
            return std::unexpected(bad("ink.options", fmt::format("`{}` isn't a spot ink", name)));
        }
        // The target must be another spot ink of the document. An ink can't stand for itself, and
        // a process colour or an unknown name is refused.
        if (alias_name && (*alias_name == name || !is_spot_ink(doc, *alias_name))) {
            return std::unexpected(bad("ink.options", fmt::format("can't alias to `{}`", *alias_name)));
        }
        if (to_process) {
            // Erasing first keeps the ink in the list at most once, however often it is switched
            // on; switching it off is the erase alone.
            std::erase(doc.inks.to_process, name);
            if (*to_process) doc.inks.to_process.push_back(name);
        }
        if (alias_cleared || alias_name) {
            // The old alias goes before a new one is added, so an ink has at most one, and
            // list_inks can stop at the first match.
            std::erase_if(doc.inks.aliases, [&](const auto& pair) { return pair.first == name; });
            if (alias_name) doc.inks.aliases.emplace_back(name, *alias_name);
        }
        return Value();
    });
}

}  // namespace velmora_engine::cmd::style
