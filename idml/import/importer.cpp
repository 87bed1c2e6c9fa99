// Setting up an importer and finishing it into a document.
#include "idml/import/importer.hpp"

#include <set>

#include "doc/story/xref.hpp"
#include "doc/vars/vars.hpp"

namespace velmora_idml::import {

namespace styles = velmora_doc::styles;
namespace story = velmora_doc::story;

Importer Importer::make(LinkReader link_reader) {
    Importer im;
    for (velmora_color::swatch::Swatch& swatch : velmora_color::swatch::default_swatches()) {
        if (swatch.locked) im.swatches.push_back(std::move(swatch));
    }
    // graphics() adds no entries for paper, black and registration, so references to them resolve
    // only through these. The names must match those of the locked swatches kept above.
    im.swatch_names = {{"Swatch/None", "[None]"},
                       {"Color/Paper", "[Paper]"},
                       {"Color/Black", "[Black]"},
                       {"Color/Registration", "[Registration]"}};
    im.styles = styles::Styles::make_default();
    for (styles::ParagraphStyle& style : im.styles.paragraph) style.based_on.reset();
    // The starting settings are those of a new document record, apart from
    // glyph fallback, which imported documents start without.
    im.settings = velmora_doc::DocSettings{};
    im.settings.glyph_fallback = false;
    im.xref_formats = velmora_doc::xref::default_formats();
    im.link_reader = std::move(link_reader);
    return im;
}

// Callable only on an expiring importer, because nearly every member is moved into the document.
// Whatever still reads a member must come before the line that moves it.
std::expected<velmora_doc::Document, IdmlError> Importer::finish(
    std::span<const std::pair<std::string, std::string>> root_attrs) && {
    std::string title;
    for (const auto& [key, value] : root_attrs) {
        if (key == "Name") {
            title = value;
            break;
        }
    }
    while (title.ends_with(".indd")) title.resize(title.size() - 5);
    // The suffix is removed as often as it occurs, so "a.indd.indd" becomes "a", and a name that
    // is only ".indd" ends up empty and is replaced here.
    if (title.empty()) title = "Untitled";
    // Parent spreads alone are not enough. The check stands before the first move, so a failure
    // leaves the members as they were.
    if (spreads.empty()) return std::unexpected(IdmlError::invalid("document has no spreads"));

    settings.lists = std::move(lists);
    // Both clean-ups read the styles, so they have to run before `styles` is moved into the
    // document.
    clear_inherited_drop_cap_styles(styles);
    for (auto& [id, story_] : stories) clear_story_drop_cap_styles(styles, story_, 0);

    velmora_doc::Document doc;
    doc.title = std::move(title);
    doc.settings = std::move(settings);
    for (page::Spread& spread_ : spreads) doc.spreads.push_back(base::Shared<page::Spread>(std::move(spread_)));
    for (page::Spread& spread_ : parents) doc.parents.push_back(base::Shared<page::Spread>(std::move(spread_)));
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(std::move(layers));
    // Only the stories are moved out; the map's keys stay readable and become the keys in the
    // document.
    for (auto& [id, story_] : stories) doc.stories.insert_or_assign(id, base::Shared<velmora_doc::story::Story>(std::move(story_)));
    doc.styles = base::Shared<styles::Styles>(std::move(styles));
    doc.swatches = velmora_doc::SharedVec<velmora_color::swatch::Swatch>(std::move(swatches));
    doc.color_groups = velmora_doc::SharedVec<velmora_doc::ColorGroup>(std::move(color_groups));
    doc.stroke_styles = velmora_doc::SharedVec<velmora_doc::item::StrokeStyleDef>(std::move(stroke_styles));
    doc.inks = std::move(inks);
    doc.conditions = velmora_doc::SharedVec<velmora_doc::Condition>(std::move(conditions));
    doc.sections = velmora_doc::SharedVec<page::Section>(std::move(sections));
    doc.assets = std::move(assets);
    doc.toc = std::move(toc);
    // Text variables are the built-in defaults and take nothing from the importer's state.
    doc.text_variables = velmora_doc::SharedVec<velmora_doc::vars::TextVariable>(velmora_doc::vars::defaults());
    doc.footnote_options = std::move(footnote_options);
    doc.xref_formats = velmora_doc::SharedVec<velmora_doc::xref::XrefFormat>(std::move(xref_formats));
    doc.hyperlinks = velmora_doc::SharedVec<velmora_doc::Hyperlink>(std::move(hyperlinks));
    // A negative clock reading is stored as 0.
    doc.created = std::max<std::int64_t>(velmora_doc::vars::now(), 0);
    doc.modified = 0;
    doc.next_id = id_counter;
    return doc;
}

// --- the drop-cap clean-up -------------------------------------------------------

bool inherits_drop_cap_style(const styles::Styles& set, const std::optional<std::string>& name) {
    if (!name) return false;
    std::set<std::string, std::less<>> visited;
    std::string current = *name;
    for (;;) {
        const styles::ParagraphStyle* style = set.para(current);
        // A name that leads to no style ends the walk, and so does one met before. With A based on
        // B and B based on A, the second visit to A returns false instead of looping for ever.
        if (style == nullptr || !visited.insert(current).second) return false;
        // The nearest style that sets the attribute decides. An empty name or "[None]" there means
        // nothing is handed down, even if a style further up has a drop-cap style.
        if (const auto& drop = style->para.drop_cap_style) return !drop->empty() && *drop != "[None]";
        // A style with nested styles and no drop-cap style of its own passes nothing on:
        // clear_inherited_drop_cap_styles gives it "[None]" if it would inherit one. The answer is
        // thus the same before and after that clean-up.
        if (style->para.nested_styles) return false;
        if (!style->based_on) return false;
        current = *style->based_on;
    }
}

void clear_inherited_drop_cap_styles(styles::Styles& set) {
    // The names are gathered first, so every decision is made on the unchanged set.
    std::vector<std::string> names;
    for (const styles::ParagraphStyle& style : set.paragraph) {
        // The walk starts at the parent, since the style itself is known to set no drop-cap style.
        if (!style.para.drop_cap_style && style.para.nested_styles && inherits_drop_cap_style(set, style.based_on)) {
            names.push_back(style.name);
        }
    }
    for (const std::string& name : names) {
        for (styles::ParagraphStyle& style : set.paragraph) {
            if (style.name == name) {
                style.para.drop_cap_style = "[None]";
                break;
            }
        }
    }
}

void clear_story_drop_cap_styles(const styles::Styles& set, story::Story& s, int depth) {
    for (std::size_t i = 0; i < s.paras.size(); ++i) {
        const story::ParaFormat& format = *s.paras[i];
        // These are the paragraph's own attributes; the walk then begins at its named style. Only
        // a paragraph that matches is written to, the others are just read.
        if (!format.para.drop_cap_style && format.para.nested_styles &&
            inherits_drop_cap_style(set, format.style)) {
            s.paras.update(i, [](base::Shared<story::ParaFormat>& f) { f.make_mut().para.drop_cap_style = "[None]"; });
        }
    }
    // The paragraphs of a story at depth 32 have been handled by now, but its tables and notes are
    // not entered. finish() starts at depth 0.
    if (depth >= 32) return;
    for (const std::uint64_t key : s.tables.keys()) {
        base::Shared<velmora_doc::table::Table>* table = s.tables.find_mut(key);
        if (table == nullptr) continue;
        // The text of a cell is a story too, so tables within tables are reached by the same
        // recursion, one level deeper each time.
        table->make_mut().cells.for_each_mut(
            [&](velmora_doc::table::Cell& cell) { clear_story_drop_cap_styles(set, cell.text, depth + 1); });
    }
    // Footnotes and endnotes hold stories as well and count one level like cells.
    for (auto* list : {&s.notes, &s.endnotes}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            list->update(i, [&](base::Shared<velmora_doc::notes::Footnote>& note) {
                clear_story_drop_cap_styles(set, note.make_mut().text, depth + 1);
            });
        }
    }
}

}  // namespace velmora_idml::import
