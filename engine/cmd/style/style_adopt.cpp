// Bringing into a document what pasted items and text name and the document
// lacks: swatches (tints with their bases), paragraph, character and object
// styles (with their based-on chains and whatever they name in turn: next
// styles, the character styles of drop caps, nested, line and GREP styles,
// swatches) and the conditions of conditional text (with their visibility, so
// hidden text stays hidden).
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "doc/story/anchored.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/text/story_walk.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/style/swatch_fields.hpp"

namespace velmora_engine::cmd::style {
namespace {

using velmora_doc::item::Item;
using velmora_doc::story::Story;

// A field gatherer: every set name goes into the set.
struct AdoptNames {
    std::set<std::string>* out;
    void operator()(const std::string& field) const { out->insert(field); }
    void operator()(const std::optional<std::string>& field) const {
        if (field) out->insert(*field);
    }
};

struct AdoptUses {
    std::set<std::string> swatches;
    std::set<std::string> paragraph;
    std::set<std::string> character;
    std::set<std::string> object;
    std::set<std::string> conditions;

    [[nodiscard]] std::size_t size() const {
        return swatches.size() + paragraph.size() + character.size() + object.size() + conditions.size();
    }
};

// The character styles paragraph attributes name.
void adopt_para_names(const velmora_doc::attrs::ParaAttrs& para, AdoptUses& uses) {
    if (para.drop_cap_style) uses.character.insert(*para.drop_cap_style);
    auto styles_of = [&](const auto& list) {
        if (!list) return;
        for (const auto& entry : *list) {
            if (!entry.style.empty()) uses.character.insert(entry.style);
        }
    };
    styles_of(para.nested_styles);
    styles_of(para.grep_styles);
    styles_of(para.nested_line_styles);
}

// The conditions character attributes name.
void adopt_char_names(const velmora_doc::attrs::CharAttrs& chars, AdoptUses& uses) {
    if (chars.conditions) uses.conditions.insert(chars.conditions->begin(), chars.conditions->end());
}

void adopt_item_uses(const Item& item, AdoptUses& uses) {
    item.walk([&](const Item& inner) {
        swatch_fields_of_item(inner, AdoptNames{&uses.swatches});
        if (!inner.object_style.empty()) uses.object.insert(inner.object_style);
    });
}

// The names one text and the texts nested in it use.
void adopt_story_uses(const Story& story, AdoptUses& uses) {
    (void)story_walk::any_wanted(story, [&](const Story& text) {
        const AdoptNames swatches{&uses.swatches};
        for (std::size_t i = 0; i < text.paras.size(); ++i) {
            uses.paragraph.insert(text.paras[i]->style);
            swatch_fields_of_para(text.paras[i]->para, swatches);
            swatch_fields_of_chars(text.paras[i]->chars, swatches);
            adopt_para_names(text.paras[i]->para, uses);
            adopt_char_names(text.paras[i]->chars, uses);
        }
        for (std::size_t i = 0; i < text.chars.size(); ++i) {
            uses.character.insert(text.chars[i]->format().style);
            swatch_fields_of_chars(text.chars[i]->format().over, swatches);
            adopt_char_names(text.chars[i]->format().over, uses);
        }
        for (const auto& entry : text.tables) {
            swatch_fields_of_table(*entry.table, swatches);
            for (const auto& cell : entry.table->cells) swatch_fields_of_cell(cell, swatches);
        }
        for (std::size_t i = 0; i < text.objects.size(); ++i) adopt_item_uses(text.objects[i]->item, uses);
        return false;  // every nested text is visited
    });
}

// The styles' chains and what the styles of the source name in turn, until
// nothing more is named (each round adds names, and the styles bound them).
void adopt_style_closure(const velmora_doc::styles::Styles& styles, AdoptUses& uses) {
    const AdoptNames swatches{&uses.swatches};
    for (std::size_t before = 0; before != uses.size();) {
        before = uses.size();
        for (const auto& style : styles.object) {
            if (!uses.object.contains(style.name)) continue;
            if (style.based_on) uses.object.insert(*style.based_on);
            if (style.paragraph_style) uses.paragraph.insert(*style.paragraph_style);
            if (style.fill) swatches(style.fill->swatch);
            if (style.stroke) {
                swatches(style.stroke->swatch);
                swatches(style.stroke->gap_swatch);
            }
        }
        for (const std::string& name : std::set<std::string>(uses.paragraph)) {
            for (const auto* style : styles.para_chain(name)) uses.paragraph.insert(style->name);
        }
        for (const auto& style : styles.paragraph) {
            if (!uses.paragraph.contains(style.name)) continue;
            if (style.next_style) uses.paragraph.insert(*style.next_style);
            swatch_fields_of_para(style.para, swatches);
            swatch_fields_of_chars(style.chars, swatches);
            adopt_para_names(style.para, uses);
            adopt_char_names(style.chars, uses);
        }
        for (const std::string& name : std::set<std::string>(uses.character)) {
            for (const auto* style : styles.char_chain(name)) uses.character.insert(style->name);
        }
        for (const auto& style : styles.character) {
            if (!uses.character.contains(style.name)) continue;
            swatch_fields_of_chars(style.chars, swatches);
            adopt_char_names(style.chars, uses);
        }
    }
}

// Appends to `mine` each record of `theirs` whose name is wanted and that
// `mine` lacks; a different record under a name `mine` has is kept as it is
// and listed in `kept`.
template <class List, class Theirs>
void adopt_records(List& mine, const Theirs& theirs, const std::set<std::string>& wanted, std::string_view kind,
                   std::vector<std::pair<std::string, std::string>>& kept, bool& changed) {
    for (const auto& record : theirs) {
        if (!wanted.contains(record.name)) continue;
        const auto own = std::ranges::find_if(mine, [&](const auto& r) { return r.name == record.name; });
        if (own == mine.end()) {
            mine.push_back(record);
            changed = true;
        } else if (!(*own == record)) {
            kept.emplace_back(std::string(kind), record.name);
        }
    }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> adopt_named(Document& doc, const Document& source,
                                                             std::span<const Item* const> items,
                                                             std::span<const Story* const> stories) {
    std::vector<std::pair<std::string, std::string>> kept;
    AdoptUses uses;
    for (const Item* item : items) adopt_item_uses(*item, uses);
    for (const Story* story : stories) adopt_story_uses(*story, uses);
    adopt_style_closure(*source.styles, uses);
    // A tint brings its base, at any depth (the source's swatches bound the walk).
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& swatch : *source.swatches) {
            const auto* tint = std::get_if<velmora_color::swatch::SwatchValue::Tint>(&swatch.value.value);
            if (tint && uses.swatches.contains(swatch.name) && uses.swatches.insert(tint->base).second) grew = true;
        }
    }

    bool changed = false;
    std::vector<velmora_color::swatch::Swatch> swatches = *doc.swatches;
    adopt_records(swatches, *source.swatches, uses.swatches, "swatch", kept, changed);
    if (changed) doc.swatches.make_mut() = std::move(swatches);
    changed = false;
    velmora_doc::styles::Styles styles = *doc.styles;
    adopt_records(styles.paragraph, source.styles->paragraph, uses.paragraph, "paragraphStyle", kept, changed);
    adopt_records(styles.character, source.styles->character, uses.character, "characterStyle", kept, changed);
    adopt_records(styles.object, source.styles->object, uses.object, "objectStyle", kept, changed);
    if (changed) doc.styles_mut() = std::move(styles);
    changed = false;
    std::vector<velmora_doc::Condition> conditions = *doc.conditions;
    adopt_records(conditions, *source.conditions, uses.conditions, "condition", kept, changed);
    if (changed) doc.conditions.make_mut() = std::move(conditions);
    return kept;
}

}  // namespace velmora_engine::cmd::style
