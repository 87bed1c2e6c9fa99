/*
 * Turns a command's parameter text and the state of the document into the fields its form draws
 * and the values it opens with. `form_subject` takes a snapshot of the selection, the page in view
 * and the document's name lists. `form_fields` parses the parameters, then turns text entries into
 * check boxes or name lists and marks those the selection answers. `form_prefill` builds on those
 * same fields, filling first the ids, story and page numbers, then the current values from a table
 * keyed by command and parameter. The overloads taking the app only gather the snapshot and pass
 * it on, so the rules themselves depend on nothing but their arguments.
 */
#include "ui/dialogs/form_prefill.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/json/record.hpp"
#include "doc/attrs/para_enums.hpp"
#include "engine/session.hpp"
#include "geom/corners.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through untouched and
// the result does not depend on the locale.
std::string prefill_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool prefill_upper(char c) { return c >= 'A' && c <= 'Z'; }

// `name` is `head` followed by a capitalised word ("include" + "Prefix"), or `head` alone.
bool prefill_starts_word(std::string_view name, std::string_view head) {
    // The capital after the head marks the word's end: "useGrid" starts with "use", but "useful"
    // does not, because its next letter is small. The size test comes first so that a name equal
    // to its head is not indexed past its end.
    return name.starts_with(head) && (name.size() == head.size() || prefill_upper(name[head.size()]));
}

// A name's part before its last capitalised word ("para" of "paraStyle"), when that word is `last`.
std::optional<std::string_view> prefill_before(std::string_view name, std::string_view last) {
    // A name that is nothing but `last` is refused as well, so the part handed back is never
    // empty. The view points into `name` and lives no longer than it does.
    if (name.size() <= last.size() || !name.ends_with(last)) return std::nullopt;
    return name.substr(0, name.size() - last.size());
}

// A number as a person types it: no trailing zeros, no exponent for everyday sizes.
std::string prefill_number(double value) {
    // Infinity and NaN have no text a person could type; the empty string lets `prefill_measure`
    // drop them.
    if (!std::isfinite(value)) return {};
    // Keeps three decimals: 12.34567 becomes 12346 / 1000 and is written "12.346", while 12.0 is
    // written "12".
    const double rounded = std::round(value * 1000) / 1000;
    // A tiny negative such as -0.0004 rounds to negative zero, which would be written "-0";
    // comparing with 0 and putting in 0.0 gives "0".
    return fmt::format("{}", rounded == 0 ? 0.0 : rounded);
}

// The text a record's enumeration is written as ("rounded").
template <class T>
std::optional<Value> prefill_word(const T& value) {
    // Goes through the record's JSON form so that the form shows the same word the JSON holds. A
    // value that fails to convert, or is not written as a string, leaves the field without a
    // prefill.
    auto written = base::json::to_value(value);
    if (!written || !written->is_string()) return std::nullopt;
    return std::move(*written);
}

// A current value of the subject for one parameter of one command.
struct CurrentValue {
    std::string_view command;
    std::string_view param;
    // A plain function pointer, so a row's lambda can capture nothing and must take all it needs
    // from the subject. Returning nullopt means there is nothing to prefill, and the field is then
    // left out of the map.
    std::optional<Value> (*read)(const FormSubject& subject);
};

// An empty text counts as no value, so an empty section prefix or marker adds no entry to the map.
std::optional<Value> prefill_text(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return Value(text);
}

// Gives the measure as text, not as a JSON number, because the form's entries hold what a person
// would type. Both a missing and a non-finite measure end as nullopt.
std::optional<Value> prefill_measure(std::optional<double> points) {
    if (!points) return std::nullopt;
    std::string text = prefill_number(*points);
    if (text.empty()) return std::nullopt;
    return Value(std::move(text));
}

// The parameters whose meaning depends on the command: what the selected item, the page or the section in
// view now holds for them.
constexpr CurrentValue kCurrentValues[] = {
    {"object.cornerOptions", "shape",
     [](const FormSubject& s) { return s.selected ? prefill_word(s.selected->corner_shape) : std::nullopt; }},
    // Square corners leave the size to the command's default, as the Properties panel does.
    {"object.cornerOptions", "size",
     [](const FormSubject& s) {
         // The size is read only after the selection is known to exist; a size of 0 is treated
         // like no selection and leaves the field unset.
         const bool sized = s.selected && s.selected->corner_size > 0;
         return prefill_measure(sized ? std::optional(s.selected->corner_size) : std::nullopt);
     }},
    {"object.textWrap", "mode",
     [](const FormSubject& s) {
         return s.selected ? std::optional(Value(std::string(s.selected->wrap_mode))) : std::nullopt;
     }},
    {"object.textWrap", "offset",
     [](const FormSubject& s) -> std::optional<Value> {
         if (!s.selected) return std::nullopt;
         const auto& o = s.selected->wrap_offsets;
         // Four equal sides collapse to one number, otherwise all four are written as a list in
         // the stored order: 6, 6, 6, 6 gives "6", while 6, 6, 12, 6 gives "[6, 6, 12, 6]".
         if (std::ranges::all_of(o, [&](double side) { return side == o[0]; })) return prefill_measure(o[0]);
         return Value(fmt::format("[{}, {}, {}, {}]", prefill_number(o[0]), prefill_number(o[1]),
                                  prefill_number(o[2]), prefill_number(o[3])));
     }},
    {"object.textWrap", "invert",
     [](const FormSubject& s) { return s.selected ? std::optional(Value(s.selected->wrap_invert)) : std::nullopt; }},
    {"object.opacity", "opacity",
     [](const FormSubject& s) {
         return prefill_measure(s.selected ? std::optional(s.selected->opacity) : std::nullopt);
     }},
    {"object.textFrameOptions", "columns",
     [](const FormSubject& s) -> std::optional<Value> {
         if (!s.selected || !s.selected->columns) return std::nullopt;
         return Value(std::to_string(*s.selected->columns));
     }},
    {"zavedu.createAlternate", "width",
     [](const FormSubject& s) {
         return prefill_measure(s.page_size ? std::optional((*s.page_size)[0]) : std::nullopt);
     }},
    {"zavedu.createAlternate", "height",
     [](const FormSubject& s) {
         return prefill_measure(s.page_size ? std::optional((*s.page_size)[1]) : std::nullopt);
     }},
    // A section started at the page shows its own numbering; a page inside one starts a new section that
    // keeps its style, prefix and marker and continues its numbers.
    {"zavedu.section", "startNumber",
     [](const FormSubject& s) -> std::optional<Value> {
         // All three conditions are needed: with a section starting on page index 4, the form
         // opened on page index 6 leaves the start number empty, though the rows below still give
         // that section's style and prefix.
         if (!s.section || !s.section_starts_here || !s.section->start_number) return std::nullopt;
         return Value(std::to_string(*s.section->start_number));
     }},
    {"zavedu.section", "style",
     [](const FormSubject& s) { return s.section ? prefill_word(s.section->style) : std::nullopt; }},
    {"zavedu.section", "prefix",
     [](const FormSubject& s) { return s.section ? prefill_text(s.section->prefix) : std::nullopt; }},
    {"zavedu.section", "marker",
     [](const FormSubject& s) { return s.section ? prefill_text(s.section->marker) : std::nullopt; }},
    {"zavedu.section", "includePrefix",
     [](const FormSubject& s) {
         return s.section ? std::optional(Value(s.section->include_prefix)) : std::nullopt;
     }},
};

// Bare parameter names that are on/off settings.
constexpr std::string_view kFlagNames[] = {"visible", "multiline", "required", "flip",
                                           "grep",    "caseSensitive", "wholeWord", "facingPages"};
// Words that open the name of an on/off setting ("includePrefix", "ignoreWrap").
constexpr std::string_view kFlagHeads[] = {"include", "ignore", "balance", "keep", "allow",
                                           "show",    "hide",   "use",     "is",   "has"};

// The kind of style a name's first part stands for ("para" of "paraStyle").
NameList prefill_style_list(std::string_view head) {
    // Lower-casing lets one spelling serve both positions of the word, so "refChar" from
    // "refCharStyle" finds "refchar". A head not known here yields no list, and the field remains
    // a text entry.
    const std::string lower = prefill_lower(head);
    for (std::string_view paragraph : {"para", "paragraph", "heading", "title", "entry", "body"})
        if (lower == paragraph) return NameList::paragraph_styles;
    for (std::string_view character : {"char", "character", "refchar"})
        if (lower == character) return NameList::character_styles;
    if (lower == "object") return NameList::object_styles;
    if (lower == "cell") return NameList::cell_styles;
    if (lower == "table") return NameList::table_styles;
    return NameList::none;
}

}  // namespace

NameList name_list_of(const CommandField& field) {
    // Entries that parsing has already recognised, such as choices, numbers or paths, keep their
    // kind; only plain text entries can become a list of names.
    if (field.entry != FieldEntry::text) return NameList::none;
    // A list of names is typed as a list.
    if (!field.kind.empty() && (field.kind.front() == '[' || field.kind.front() == '{')) return NameList::none;
    const std::string kind = prefill_lower(field.kind);
    struct Said {
        std::string_view words;
        NameList list;
    };
    // The description is tried before the name, and must begin with these words: "Layer to move
    // to" matches once lower-cased, "the layer" does not.
    static constexpr Said kSaid[] = {
        {"paragraph style", NameList::paragraph_styles}, {"character style", NameList::character_styles},
        {"object style", NameList::object_styles},       {"cell style", NameList::cell_styles},
        {"table style", NameList::table_styles},         {"layer", NameList::layers},
        {"swatch", NameList::swatches},
    };
    for (const Said& said : kSaid)
        if (kind.starts_with(said.words)) return said.list;
    const std::string_view name = field.name;
    // A name ending in "Style" is settled here whatever its head: "cellStyle" picks the cell
    // styles, and an unknown head returns none without trying the tests below.
    if (const auto head = prefill_before(name, "Style")) return prefill_style_list(*head);
    if (name == "layer" || prefill_before(name, "Layer")) return NameList::layers;
    if (name == "swatch" || prefill_before(name, "Swatch")) return NameList::swatches;
    // The name alone is not enough for a parent; the description must also open with a quoted
    // letter A. The comparison uses a small letter because `kind` was lower-cased above.
    if (name == "parent" && kind.starts_with("\"a\"")) return NameList::parents;
    return NameList::none;
}

bool names_a_flag(const CommandField& field) {
    // Any description at all rules a flag out, so the guess from the name never overrides what the
    // parameter text says.
    if (field.entry != FieldEntry::text || !field.kind.empty()) return false;
    const std::string_view name = field.name;
    if (std::ranges::find(kFlagNames, name) != std::end(kFlagNames)) return true;
    return std::ranges::any_of(kFlagHeads, [&](std::string_view head) {
        // The size test excludes a bare head, which `prefill_starts_word` would accept:
        // "includePrefix" is a flag, "include" or "use" alone is not.
        return name.size() > head.size() && prefill_starts_word(name, head);
    });
}

std::vector<CommandField> form_fields(std::string_view params, const FormSubject& subject) {
    std::vector<CommandField> fields = command_fields(params);
    for (CommandField& field : fields) {
        // Flags are tested before names because a name can pass both tests: an undescribed
        // "showLayer" opens with a flag word and also ends in "Layer", and must become a check
        // box, not a list of layers.
        if (names_a_flag(field)) {
            field.entry = FieldEntry::check;
            field.boolean = true;
        } else if (const NameList list = name_list_of(field); list != NameList::none) {
            const auto& names = subject.names[static_cast<std::size_t>(list)];
            // With no names to offer the entry stays one to type into.
            if (!names.empty()) {
                field.entry = FieldEntry::names;
                field.choices = names;
            }
        }
        // The selected items (and the story of the text selection, where a command must be told it) come
        // from the selection, not from typing; ids described as something else ("parent items") are typed.
        const bool selected_ids = field.kind.empty() || field.kind.starts_with("[item ids]");
        // With no items selected, or no story known, the parameter stays visible so that it can be
        // typed. An optional story is never taken from the selection, since leaving it empty is a
        // valid answer.
        field.given = (field.name == "ids" && selected_ids && !subject.items.empty()) ||
                      (field.name == "story" && !field.optional && subject.story.has_value());
    }
    return fields;
}

std::vector<CommandField> form_fields(const DialogsApp& app, const Dialog& dialog) {
    return form_fields(form_params_text(dialog), form_subject(app));
}

Object form_prefill(std::string_view command, std::string_view params, const FormSubject& subject) {
    Object fields;
    // Works on the same fields the form draws, so the `given` marks and check box entries decided
    // there also govern the values filled in here.
    const std::vector<CommandField> drawn = form_fields(params, subject);
    for (const CommandField& field : drawn) {
        const std::string_view kind = field.kind;
        if (field.given && field.name == "ids") {
            Array ids;
            // The ids go in as a JSON array of numbers in selection order, unlike the page and
            // spread fields below, which are filled as text.
            for (std::uint64_t id : subject.items) ids.emplace_back(id);
            fields.insert_or_assign(field.name, Value(std::move(ids)));
        } else if (field.given && field.name == "story") {
            fields.insert_or_assign(field.name, Value(*subject.story));
        } else if (field.name == "page" && subject.page && kind.find("index") == std::string_view::npos) {
            // A page counted from 0 is its index; every other page field counts from 1.
            const std::size_t shown = kind.starts_with("0-based") ? *subject.page : *subject.page + 1;
            // With the third page in view the index is 2: a "0-based" description gets "2", any
            // other gets "3". A description that mentions "index" anywhere never reaches this
            // branch.
            fields.insert_or_assign(field.name, Value(std::to_string(shown)));
        } else if (field.name == "spread" && !field.optional && subject.spread) {
            // The spread keeps the number the subject holds, with no 1 added as there is for a
            // page.
            fields.insert_or_assign(field.name, Value(std::to_string(*subject.spread)));
        } else if (field.name == "pages" && !field.optional && kind.starts_with("[index]") && subject.page) {
            fields.insert_or_assign(field.name, Value(fmt::format("[{}]", *subject.page)));
        }
    }
    for (const CurrentValue& current : kCurrentValues) {
        if (current.command != command) continue;
        const auto field = std::ranges::find(drawn, current.param, &CommandField::name);
        // A table row whose parameter is absent from the command's text is skipped, so the map
        // gains no key that the form has no field for.
        if (field == drawn.end()) continue;
        std::optional<Value> value = current.read(subject);
        if (!value) continue;
        // A check box holds true or false, every other entry the text it shows.
        if ((field->entry == FieldEntry::check) != value->is_bool()) continue;
        fields.insert_or_assign(current.param, std::move(*value));
    }
    return fields;
}

FormSubject form_subject(const DialogsApp& app) {
    FormSubject subject;
    // Without an active document the subject stays empty: nothing is given or prefilled, and the
    // name fields remain entries to type into.
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return subject;
    const velmora_doc::Document& doc = *state->doc;
    subject.items.assign(state->selection.items.begin(), state->selection.items.end());
    if (state->selection.text) subject.story = state->selection.text->story;
    subject.page = canvas::current_page(app.canvas_app);
    if (subject.page) {
        if (const auto located = doc.locate_page(*subject.page)) subject.spread = located->first;
        if (const velmora_doc::page::Page* page = doc.page_at(*subject.page))
            subject.page_size = std::array{page->width, page->height};
        // Finds the section with the greatest start not after the page, whatever order the
        // sections are stored in. With starts 0, 4 and 10 and page index 6, 0 is taken, 4 replaces
        // it and 10 is skipped. A page before the first start has no section.
        for (const velmora_doc::page::Section& section : *doc.sections) {
            if (section.start > *subject.page) continue;
            if (subject.section && subject.section->start > section.start) continue;
            subject.section = section;
        }
        subject.section_starts_here = subject.section && subject.section->start == *subject.page;
    }
    // A text cursor without selected items leaves `selected` unset, so the rows for corners, wrap,
    // opacity and columns prefill nothing.
    if (!subject.items.empty()) subject.selected = app.sel_info();

    // The enumerator's value is the index into `names`, so a new list needs both an enumerator and
    // a larger `kNameLists`. Slot 0 belongs to `none` and stays empty.
    const auto list = [&](NameList which) -> std::vector<std::string>& {
        return subject.names[static_cast<std::size_t>(which)];
    };
    for (const auto& style : doc.styles->paragraph) list(NameList::paragraph_styles).push_back(style.name);
    for (const auto& style : doc.styles->character) list(NameList::character_styles).push_back(style.name);
    for (const auto& style : doc.styles->object) list(NameList::object_styles).push_back(style.name);
    for (const auto& style : doc.styles->cell) list(NameList::cell_styles).push_back(style.name);
    for (const auto& style : doc.styles->table) list(NameList::table_styles).push_back(style.name);
    for (const auto& layer : *doc.layers) list(NameList::layers).push_back(layer.name);
    for (const auto& swatch : *doc.swatches) list(NameList::swatches).push_back(swatch.name);
    // A page may also have no parent.
    if (!doc.parents.empty()) list(NameList::parents).emplace_back("[None]");
    // Parents are offered by prefix, so one without a prefix has no text to be picked by and is
    // left out.
    for (const auto& parent : doc.parents)
        if (parent->parent && !parent->parent->prefix.empty()) list(NameList::parents).push_back(parent->parent->prefix);
    return subject;
}

Object form_prefill(const DialogsApp& app, std::string_view command) {
    const velmora_engine::cmd::CommandSpec* spec = velmora_engine::cmd::find_in(app.session.registry(), command);
    // A command the registry does not know opens with an empty map, not with an error.
    if (spec == nullptr) return {};
    return form_prefill(command, spec->params, form_subject(app));
}

}  // namespace velmora_ui::dialogs
