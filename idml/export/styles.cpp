// Resources/Styles.xml: character, paragraph, cell, table and object styles,
// the numbered lists and the table-of-contents style. Styles whose names hold
// "/" sit in nested style groups.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "doc/attrs/char_props.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/style/styles.hpp"
#include "idml/export/exporter.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace styles = velmora_doc::styles;

namespace {

// One node of the style-group tree: the styles filed directly in it, then
// its named subgroups in order of creation.
struct StyleGroup {
    // Elements wait here fully built; emit moves them out, so a group can be written only once.
    std::vector<xml::El> members;
    // A vector of pairs keeps creation order in the output, which a sorted map would lose. Holding
    // each subgroup through unique_ptr keeps its address stable when the vector grows.
    std::vector<std::pair<std::string, std::unique_ptr<StyleGroup>>> subgroups;

    // Walks down from this node, creating the groups named by the pieces before the last slash,
    // and files the element in the deepest one. "A/B/Body" lands in group B inside group A, while
    // a name without a slash stays at this node. The element itself isn't altered.
    void insert(std::string_view name, xml::El el) {
        StyleGroup* group = this;
        // A name that opens with "[" is filed at this node even if it contains a slash, because it
        // is never split into groups. An empty name stays here too.
        if (name.empty() || name.front() != '[') {
            std::size_t start = 0;
            // Each pass consumes one slash, so the text after the last one never becomes a group.
            // For "A/B/Body" the slashes at 1 and 3 give the pieces "A" and "B", and the search
            // from 4 ends the loop.
            for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', start)) {
                const std::string_view piece = name.substr(start, slash - start);
                // Matching is exact and only among the current group's direct children, so a "B"
                // under "A" and a "B" under "C" remain separate groups.
                auto found = std::find_if(group->subgroups.begin(), group->subgroups.end(),
                                          [&](const auto& sub) { return sub.first == piece; });
                if (found == group->subgroups.end()) {
                    group->subgroups.emplace_back(std::string(piece), std::make_unique<StyleGroup>());
                    // emplace_back may reallocate the vector and invalidate the iterator, so it
                    // has to be taken again before use.
                    found = std::prev(group->subgroups.end());
                }
                group = found->second.get();
                start = slash + 1;
            }
        }
        group->members.push_back(std::move(el));
    }

    // Appends the members, then one element per subgroup holding its own
    // content, to `parent`.
    void emit(xml::El& parent, std::string_view group_name) && {
        // Depth first with an explicit stack: a group's element is finished
        // before it moves into its parent's.
        struct Pending {
            // Points into the tree owned by the object emit was called on, so that object must
            // outlive the stack.
            StyleGroup* group;
            // The names of the enclosing groups and this one, joined by ":". It is empty for the
            // root frame.
            std::string path;
            std::string name;
            // Index of the next subgroup to open, which lets a frame resume where it left off once
            // a child is finished.
            std::size_t next = 0;
            xml::El el;
        };
        std::vector<Pending> stack;
        // The root frame has an unnamed element that serves only as a container for the top-level
        // content.
        stack.push_back({this, "", "", 0, xml::El()});
        // Members go in before any subgroup is opened, which puts a group's own styles ahead of
        // its nested groups.
        for (xml::El& member : members) stack.back().el.push(std::move(member));
        while (!stack.empty()) {
            Pending& top = stack.back();
            if (top.next < top.group->subgroups.size()) {
                // The index advances before the child is pushed, so when this frame is on top
                // again it goes on to the following subgroup. The name is bound to the tree, not
                // to the stack, and stays valid through the push below.
                auto& [name, sub] = top.group->subgroups[top.next++];
                // The full path makes Self distinct for equal names in different branches: B
                // inside A gets the path "A:B", and its Name is still just "B".
                const std::string path = top.path.empty() ? name : top.path + ":" + name;
                xml::El el{std::string(group_name)};
                el.set("Self", std::string(group_name) + "/" + names::escape_id(path));
                el.set("Name", name);
                for (xml::El& member : sub->members) el.push(std::move(member));
                // This push may reallocate the stack and leave the reference to the top frame
                // dangling, so nothing may use it afterwards; the loop fetches it again.
                stack.push_back({sub.get(), path, name, 0, std::move(el)});
                continue;
            }
            // The element is moved out before the pop destroys its frame.
            xml::El done = std::move(top.el);
            stack.pop_back();
            if (stack.empty()) {
                // Only the root frame's children are handed over, so its unnamed container never
                // appears in the output.
                for (xml::Node& node : done.children) parent.children.push_back(std::move(node));
            } else {
                stack.back().el.push(std::move(done));
            }
        }
    }
};

// Callers pass "string" with a fixed "$ID/" name when the parent is the built-in root style, and
// "object" with a style_ref result when it is another style.
xml::El styles_based_on(std::string_view type, std::string text) {
    xml::El el("BasedOn");
    el.set("type", type);
    return std::move(el).text(std::move(text));
}

std::string styles_escaped(std::string_view name) { return names::escape_id(name); }

}  // namespace

// The root character style group, styles named with "/" in nested groups.
xml::El Ex::character_styles_el() {
    const styles::Styles& set = *doc.styles;
    StyleGroup group;
    for (const styles::CharacterStyle& style : set.character) {
        xml::El el("CharacterStyle");
        el.set("Self", style_ref(StyleKind::Character, style.name));
        el.set("Imported", false);
        el.set("Name", names::style_name_out(names::character_styles(), style.name));
        // "[None]" is the base of the other character styles, so it gets neither a BasedOn nor
        // attributes of its own.
        if (style.name != "[None]") {
            std::vector<xml::El> props;
            // No parent and an explicit "[None]" parent are written alike, as the built-in root.
            if (!style.based_on || *style.based_on == "[None]") {
                props.push_back(styles_based_on("string", "$ID/[No character style]"));
            } else {
                props.push_back(styles_based_on(
                    "object", style_ref(StyleKind::Character, *style.based_on)));
            }
            // Receives both the element and the property list, so it has to run before with_props
            // takes the two over.
            char_attrs(el, props, style.chars);
            el = with_props(std::move(el), std::move(props));
        }
        group.insert(style.name, std::move(el));
    }
    xml::El el("RootCharacterStyleGroup");
    el.set("Self", mint());
    std::move(group).emit(el, "CharacterStyleGroup");
    return el;
}

// The root paragraph style group; its root style carries complete values.
xml::El Ex::paragraph_styles_el() {
    const styles::Styles& set = *doc.styles;
    StyleGroup group;
    for (const styles::ParagraphStyle& style : set.paragraph) {
        xml::El el("ParagraphStyle");
        el.set("Self", style_ref(StyleKind::Paragraph, style.name));
        el.set("Name", names::style_name_out(names::paragraph_styles(), style.name));
        el.set("Imported", false);
        std::vector<xml::El> props;
        if (style.name == "[No Paragraph Style]") {
            // The root of every paragraph style carries complete values.
            const velmora_doc::attrs::ParaProps para_defaults = velmora_doc::attrs::ParaProps::defaults();
            // The wrapper refers to the local defaults instead of copying them, so they need to be
            // a named object that lives until common has run.
            const std::reference_wrapper<const velmora_doc::attrs::ParaProps> para_records[] = {para_defaults};
            velmora_doc::attrs::ParaAttrs para = velmora_doc::attrs::ParaProps::common(para_records);
            // Defaults first, then the style's own values merged on top; the other order would put
            // the defaults over what the document sets.
            para.merge(style.para);
            const velmora_doc::attrs::CharProps char_defaults;
            const velmora_doc::attrs::CharProps* char_records[] = {&char_defaults};
            velmora_doc::attrs::CharAttrs chars = velmora_doc::attrs::CharProps::common(char_records);
            chars.merge(style.chars);
            // The root has no parent, hence nullopt where the other styles pass the name of
            // theirs.
            para_attrs(el, props, para, std::nullopt);
            char_attrs(el, props, chars);
        } else {
            // A style without a next style names itself, so "Body" with none set gets a NextStyle
            // that refers to "Body".
            el.set("NextStyle", style_ref(StyleKind::Paragraph, style.next_style.value_or(style.name)));
            if (!style.based_on || *style.based_on == "[No Paragraph Style]") {
                props.push_back(styles_based_on("string", "$ID/[No paragraph style]"));
            } else {
                props.push_back(styles_based_on(
                    "object", style_ref(StyleKind::Paragraph, *style.based_on)));
            }
            // The conditional yields a temporary std::string, since its branches differ in type.
            // The view is valid only until the end of this call, so don't pull it out into a local
            // variable.
            para_attrs(el, props, style.para, std::string_view(style.based_on ? *style.based_on : "[No Paragraph Style]"));
            char_attrs(el, props, style.chars);
        }
        group.insert(style.name, with_props(std::move(el), std::move(props)));
    }
    xml::El el("RootParagraphStyleGroup");
    el.set("Self", mint());
    std::move(group).emit(el, "ParagraphStyleGroup");
    return el;
}

// The root cell style group, never nested.
xml::El Ex::cell_styles_el() {
    const styles::Styles& set = *doc.styles;
    xml::El cells("RootCellStyleGroup");
    cells.set("Self", mint());
    // This fixed entry stands in for whatever "[None]" the document holds, which the loop below
    // skips to avoid writing it twice.
    xml::El none("CellStyle");
    none.set("Self", "CellStyle/$ID/[None]");
    none.set("AppliedParagraphStyle", "ParagraphStyle/$ID/[No paragraph style]");
    none.set("Name", "$ID/[None]");
    cells.push(std::move(none));
    // The position in these tables is the side index into the style's insets, overrides and
    // strokes: 0 top, 1 left, 2 bottom, 3 right. Reordering them would attach values to the wrong
    // side.
    static constexpr std::string_view kInsets[] = {"TopInset", "LeftInset", "BottomInset", "RightInset"};
    static constexpr std::string_view kEdges[] = {"TopEdge", "LeftEdge", "BottomEdge", "RightEdge"};
    for (const styles::CellStyle& style : set.cell) {
        if (style.name == "[None]") continue;
        xml::El el("CellStyle");
        el.set("Self", style_ref(StyleKind::Cell, style.name));
        el.set("Name", names::style_name_out(names::cell_styles(), style.name));
        if (style.fill) el.set("FillColor", sw(*style.fill));
        // Tints are stored as fractions and written as percentages, so 0.5 becomes 50.
        if (style.fill_tint) el.set("FillTint", names::num(static_cast<double>(*style.fill_tint) * 100.0));
        if (style.insets) {
            for (std::size_t side = 0; side < 4; ++side) el.set(kInsets[side], names::num((*style.insets)[side]));
        }
        for (std::size_t side = 0; side < 4; ++side) {
            // Runs after the full set so that the single-side value is the last one given. With
            // insets of 4 and an override of 8 at index 1, LeftInset is set to 4 and then to 8.
            if (style.inset_overrides[side]) el.set(kInsets[side], names::num(*style.inset_overrides[side]));
        }
        if (style.vj) el.set("VerticalJustification", vertical_justification_name(*style.vj));
        if (style.stroke) {
            for (const std::string_view edge : kEdges) cell_stroke_attrs(el, edge, *style.stroke);
        }
        // Per-edge strokes follow the stroke shared by all four edges for the same reason.
        for (std::size_t side = 0; side < 4; ++side) partial_cell_stroke_attrs(el, kEdges[side], style.strokes[side]);
        if (style.paragraph_style) {
            el.set("AppliedParagraphStyle",
                   style_ref(StyleKind::Paragraph, *style.paragraph_style));
        }
        std::vector<xml::El> props;
        if (!style.based_on || *style.based_on == "[None]") {
            props.push_back(styles_based_on("string", "$ID/[None]"));
        } else {
            props.push_back(
                styles_based_on("object", style_ref(StyleKind::Cell, *style.based_on)));
        }
        // Pushed straight into the root element without a StyleGroup, so a slash in a cell style's
        // name creates no group.
        cells.push(with_props(std::move(el), std::move(props)));
    }
    return cells;
}

// The root table style group, never nested: the two defaults the document
// lacks, then its own styles.
xml::El Ex::table_styles_el() {
    const styles::Styles& set = *doc.styles;
    xml::El tables("RootTableStyleGroup");
    tables.set("Self", mint());
    // Guards the two built-in entries below, so that a document with its own style of that name
    // doesn't end up with two.
    const auto named = [&](std::string_view name) {
        return std::any_of(set.table.begin(), set.table.end(), [&](const auto& s) { return s.name == name; });
    };
    if (!named("[No table style]")) {
        xml::El el("TableStyle");
        el.set("Self", "TableStyle/$ID/[No table style]");
        el.set("Name", "$ID/[No table style]");
        tables.push(std::move(el));
    }
    if (!named("[Basic Table]")) {
        xml::El el("TableStyle");
        el.set("Self", "TableStyle/$ID/[Basic Table]");
        el.set("Name", "$ID/[Basic Table]");
        std::vector<xml::El> props;
        props.push_back(styles_based_on("string", "$ID/[No table style]"));
        tables.push(with_props(std::move(el), std::move(props)));
    }
    static constexpr std::string_view kBorders[] = {"TopBorder", "LeftBorder", "BottomBorder", "RightBorder"};
    for (const styles::TableStyle& style : set.table) {
        xml::El el("TableStyle");
        el.set("Self", style_ref(StyleKind::Table, style.name));
        el.set("Name", names::style_name_out(names::table_styles(), style.name));
        // Pairs hold pointers to the optionals, so the loop tests with one dereference and reads
        // the name with two. A region with no cell style gets no attribute.
        const std::pair<std::string_view, const std::optional<std::string>*> regions[] = {
            {"HeaderRegionCellStyle", &style.header},
            {"BodyRegionCellStyle", &style.body},
            {"FooterRegionCellStyle", &style.footer},
            {"LeftColumnRegionCellStyle", &style.left_column},
            {"RightColumnRegionCellStyle", &style.right_column}};
        for (const auto& [attribute, value] : regions) {
            if (*value) el.set(attribute, style_ref(StyleKind::Cell, **value));
        }
        const std::pair<std::string_view, const std::optional<bool>*> same[] = {
            {"HeaderRegionSameAsBodyRegion", &style.header_same_as_body},
            {"FooterRegionSameAsBodyRegion", &style.footer_same_as_body},
            {"LeftColumnRegionSameAsBodyRegion", &style.left_column_same_as_body},
            {"RightColumnRegionSameAsBodyRegion", &style.right_column_same_as_body}};
        for (const auto& [attribute, value] : same) {
            // The test asks whether a value is present, not whether it is true: a stored false is
            // still written, and only an unset flag is left out.
            if (*value) el.set(attribute, **value);
        }
        if (style.border) {
            for (const std::string_view side : kBorders) cell_stroke_attrs(el, side, *style.border);
        }
        for (std::size_t side = 0; side < 4; ++side) partial_cell_stroke_attrs(el, kBorders[side], style.borders[side]);
        if (style.alt_rows) {
            const auto& rows = *style.alt_rows;
            // The first and next halves of the pattern map to Start and End. A first count of 2
            // with a tint of 0.25 gives StartRowFillCount 2 and StartRowFillTint 25.
            el.set("StartRowFillColor", sw(rows.first_color));
            el.set("StartRowFillCount", rows.first);
            el.set("StartRowFillTint", names::num(static_cast<double>(rows.first_tint) * 100.0));
            el.set("EndRowFillColor", sw(rows.next_color));
            el.set("EndRowFillCount", rows.next);
            el.set("EndRowFillTint", names::num(static_cast<double>(rows.next_tint) * 100.0));
        }
        partial_alt_fill_attrs(el, "Row", style.row_fills);
        partial_alt_fill_attrs(el, "Column", style.column_fills);
        partial_alt_stroke_attrs(el, "Row", style.row_strokes);
        partial_alt_stroke_attrs(el, "Column", style.column_strokes);
        if (style.space_before) el.set("SpaceBefore", names::num(*style.space_before));
        if (style.space_after) el.set("SpaceAfter", names::num(*style.space_after));
        // The root table style can't be based on itself, so it alone gets no BasedOn.
        if (style.name != "[No table style]") {
            std::vector<xml::El> props;
            if (!style.based_on || *style.based_on == "[No table style]") {
                props.push_back(styles_based_on("string", "$ID/[No table style]"));
            } else {
                props.push_back(styles_based_on(
                    "object", style_ref(StyleKind::Table, *style.based_on)));
            }
            el = with_props(std::move(el), std::move(props));
        }
        tables.push(std::move(el));
    }
    return tables;
}

// The root object style group: the document's styles, then the defaults it
// lacks.
xml::El Ex::object_styles_el() {
    const styles::Styles& set = *doc.styles;
    std::vector<const styles::ObjectStyle*> written;
    for (const styles::ObjectStyle& style : set.object) written.push_back(&style);
    // Must stay alive until the loop over the written styles ends, because that list stores
    // pointers into it.
    const styles::Styles defaults = styles::Styles::make_default();
    for (const styles::ObjectStyle& style : defaults.object) {
        const bool present = std::any_of(set.object.begin(), set.object.end(),
                                         [&](const auto& own) { return own.name == style.name; });
        // The comparison is by exact name, and the document's version wins over the default.
        if (!present) written.push_back(&style);
    }
    StyleGroup group;
    for (const styles::ObjectStyle* style : written) {
        xml::El el("ObjectStyle");
        el.set("Self", style_ref(StyleKind::Object, style->name));
        el.set("Name", names::style_name_out(names::object_styles(), style->name));
        std::vector<xml::El> props;
        if (style->name != "[None]") {
            if (!style->based_on || *style->based_on == "[None]") {
                props.push_back(styles_based_on("string", "$ID/[None]"));
            } else {
                props.push_back(styles_based_on(
                    "object", style_ref(StyleKind::Object, *style->based_on)));
            }
        }
        // The four Enable flags are written even when false, so each style states outright which
        // categories it controls.
        el.set("EnableFill", style->fill.has_value());
        el.set("EnableStroke", style->stroke.has_value());
        el.set("EnableParagraphStyle", style->paragraph_style.has_value());
        el.set("EnableTextFrameGeneralOptions", style->text_frame.has_value());
        if (style->fill) {
            el.set("FillColor", sw(style->fill->swatch));
            el.set("FillTint", names::num(static_cast<double>(style->fill->tint) * 100.0));
        }
        if (style->stroke) stroke_attrs(el, *style->stroke);
        if (style->paragraph_style) {
            el.set("AppliedParagraphStyle",
                   style_ref(StyleKind::Paragraph, *style->paragraph_style));
        }
        el = with_props(std::move(el), std::move(props));
        // Pushed after with_props, which makes it a child of the style element itself and not one
        // of the collected properties.
        if (style->text_frame) el.push(text_frame_pref(*style->text_frame, sw(style->text_frame->column_rule_color)));
        group.insert(style->name, std::move(el));
    }
    xml::El el("RootObjectStyleGroup");
    el.set("Self", mint());
    std::move(group).emit(el, "ObjectStyleGroup");
    return el;
}

// The TOCStyle of the table of contents, when its story exists.
std::optional<xml::El> Ex::toc_style_el() {
    // A table of contents whose story is gone counts as none at all, and the caller then writes no
    // TOCStyle.
    if (!doc.toc || !doc.stories.contains(doc.toc->story)) return std::nullopt;
    const velmora_doc::Toc& toc = *doc.toc;
    xml::El el("TOCStyle");
    el.set("Self", "TOCStyle/Table of Contents");
    el.set("Name", "Table of Contents");
    el.set("Title", toc.title);
    el.set("TitleStyle", style_ref(StyleKind::Paragraph, toc.title_style.value_or("TOC Title")));
    el.set("RunIn", false);
    el.set("IncludeHidden", false);
    el.set("IncludeBookDocuments", false);
    el.set("CreatePdfBookmarks", false);
    for (const velmora_doc::TocEntry& entry : toc.entries) {
        xml::El e("TOCStyleEntry");
        e.set("Self", mint());
        e.set("Name", names::style_name_out(names::paragraph_styles(), entry.style));
        // Without an explicit entry style the name is built from the level, so level 2 uses "TOC
        // Level 2".
        e.set("FormatStyle",
              style_ref(StyleKind::Paragraph, entry.entry_style.value_or(fmt::format("TOC Level {}", entry.level))));
        e.set("Level", static_cast<std::uint64_t>(entry.level));
        // Stays in force when page numbers are off for the whole table, whatever the entry asks
        // for, and when the entry wants neither position.
        std::string_view position = "NoPageNumber";
        if (toc.page_numbers) {
            if (entry.page_number == velmora_doc::TocPageNumber::After) position = "AfterEntry";
            else if (entry.page_number == velmora_doc::TocPageNumber::Before) position = "BeforeEntry";
        }
        e.set("PageNumberPosition", position);
        std::string separator;
        // The caret introduces special characters in the written form, so a literal one is doubled
        // and a tab becomes "^t". A missing separator counts as a tab and gives "^t"; one that is
        // set but empty stays empty.
        for (const char ch : entry.separator.value_or("\t")) {
            if (ch == '^') separator += "^^";
            else if (ch == '\t') separator += "^t";
            else separator += ch;
        }
        e.set("Separator", separator);
        e.set("Sort", false);
        el.push(std::move(e));
    }
    return el;
}

std::string Ex::styles_part() {
    xml::El root = pkg_root("Styles");
    root.push(character_styles_el());
    root.push(paragraph_styles_el());
    root.push(cell_styles_el());
    root.push(table_styles_el());
    // Numbered lists.
    for (const velmora_doc::NumberedList& list : doc.settings->lists) {
        xml::El el("NumberingList");
        // Self carries the escaped name because it serves as an identifier, while Name keeps the
        // text as the user sees it.
        el.set("Self", "NumberingList/" + styles_escaped(list.name));
        el.set("Name", list.name);
        el.set("ContinueNumbersAcrossStories", list.continue_across_stories);
        el.set("ContinueNumbersAcrossDocuments", false);
        root.push(std::move(el));
    }
    root.push(object_styles_el());
    // The optional is empty when there is no table of contents to describe, and the part then ends
    // with the object styles.
    if (auto toc = toc_style_el()) root.push(std::move(*toc));
    return part_text(root);
}

}  // namespace velmora_idml::export_
