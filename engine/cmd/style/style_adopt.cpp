// Bringing into a document what pasted items and text name and the document
// lacks: swatches (tints with their bases), paragraph, character and object
// styles (with their based-on chains and the swatches they name).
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
};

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
        }
        for (std::size_t i = 0; i < text.chars.size(); ++i) {
            uses.character.insert(text.chars[i]->style);
            swatch_fields_of_chars(text.chars[i]->over, swatches);
        }
        for (const auto& entry : text.tables) {
            swatch_fields_of_table(*entry.table, swatches);
            for (const auto& cell : entry.table->cells) swatch_fields_of_cell(cell, swatches);
        }
        for (std::size_t i = 0; i < text.objects.size(); ++i) adopt_item_uses(text.objects[i]->item, uses);
        return false;  // every nested text is visited
    });
}

// The styles' chains and what the styles of the source name in turn.
void adopt_style_closure(const velmora_doc::styles::Styles& styles, AdoptUses& uses) {
    const AdoptNames swatches{&uses.swatches};
    for (const auto& style : styles.object) {
        if (!uses.object.contains(style.name)) continue;
        for (const auto* at = &style; at != nullptr && at->based_on;) {
            if (!uses.object.insert(*at->based_on).second) break;
            const auto next = std::ranges::find(styles.object, *at->based_on, &velmora_doc::styles::ObjectStyle::name);
            at = next == styles.object.end() ? nullptr : &*next;
        }
    }
    for (const auto& style : styles.object) {
        if (!uses.object.contains(style.name)) continue;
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
    for (const std::string& name : std::set<std::string>(uses.character)) {
        for (const auto* style : styles.char_chain(name)) uses.character.insert(style->name);
    }
    for (const auto& style : styles.paragraph) {
        if (!uses.paragraph.contains(style.name)) continue;
        swatch_fields_of_para(style.para, swatches);
        swatch_fields_of_chars(style.chars, swatches);
    }
    for (const auto& style : styles.character) {
        if (uses.character.contains(style.name)) swatch_fields_of_chars(style.chars, swatches);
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
    return kept;
}

}  // namespace velmora_engine::cmd::style
