// Named styles of a package: conditions, numbered lists, and the paragraph,
// character, object, cell and table styles with the maps that turn IDML
// style references into model names; the object-style fallback of items.
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "doc/style/styles.hpp"
#include "idml/import/importer.hpp"
#include "idml/maps.hpp"
#include "idml/names.hpp"

namespace velmora_idml::import {

namespace {

namespace mstyles = velmora_doc::styles;
using Collected = std::vector<std::pair<std::string, const El*>>;

// Appends every style element of the kind below `group`, descending only
// through groups of the group name.
void styles_walk(const El& group, std::string_view kind, std::string_view group_name, Collected& out,
                 std::size_t depth) {
    // A group nested deeper than kMaxDepth is dropped together with its styles, without an error;
    // a group at exactly that depth is still read.
    if (depth > xml::kMaxDepth) return;
    for (const El& child : group.elements()) {
        const std::string_view local = child.local();
        if (local == kind) {
            // An element without Self stays in the list under the fallback key, so its style is
            // still built, but several such elements share one entry in the reference maps, where
            // the last one wins.
            out.emplace_back(std::string(child.get("Self").value_or("")), &child);
        } else if (local == group_name) {
            // Recursing at the group's own place keeps the list in document order, which decides
            // the winner when two styles share a name or a Self.
            styles_walk(child, kind, group_name, out, depth + 1);
        }
    }
}

// Replaces the style of the same name in place, else appends.
template <typename List, typename Style>
void styles_store(List& list, Style style) {
    // The search goes through a const reference, so the mutable operator[] is called only for the
    // slot that is really overwritten.
    const List& read = list;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i].name == style.name) {
            // The later definition wins but keeps the earlier position: storing A, B and then a
            // second A leaves the second A, B.
            list[i] = std::move(style);
            return;
        }
    }
    list.push_back(std::move(style));
}

// Both the reference maps and the name field of each style are built through this function with
// the same table. That keeps a name resolved from a reference equal to the name under which the
// style is stored.
std::string styles_name(const El& el, names::StyleTable table) {
    return names::style_name_in(table, el.get("Name").value_or(""));
}

// The condition colour of an IndicatorColor text: exactly three numbers,
// each clamped to 0..255 with its fraction dropped.
std::array<std::uint8_t, 3> styles_indicator(std::string_view text) {
    std::vector<std::uint8_t> values;
    // For example, "300 -4 12.9" gives 255, 0 and 12.
    for (const std::string_view token : split_white_space(text)) {
        const auto v = xml::parse_number(token);
        // A token that is no number is skipped, not counted as zero, so "12 x 40 7" still yields
        // three values. NaN must go as well, because clamp would let it through and its cast to an
        // integer is undefined.
        if (!v || std::isnan(*v)) continue;
        values.push_back(static_cast<std::uint8_t>(std::clamp(*v, 0.0, 255.0)));
    }
    // Two or four readable numbers are not padded or cut; the whole colour is replaced by this
    // default.
    if (values.size() != 3) return {79, 153, 255};
    return {values[0], values[1], values[2]};
}

}  // namespace

// Folds four edges into one stroke only if each edge states weight, colour, tint and kind and all
// of them agree. With weights 1, 1, 1 and 0.5, or with one tint missing, the result is empty and
// the callers keep the edges separately.
std::optional<velmora_doc::table::CellStroke> uniform_cell_stroke(const mstyles::EdgeAttrs& edges) {
    const mstyles::CellStrokeAttrs& a = edges[0];
    // The first edge is the pattern for the others, so it has to be complete before the loop
    // dereferences its values.
    if (!a.weight || !a.color || !a.tint || !a.kind) return std::nullopt;
    for (const mstyles::CellStrokeAttrs& e : edges) {
        if (!e.weight || !e.color || !e.tint || !e.kind) return std::nullopt;
        if (!(*e.weight == *a.weight) || *e.color != *a.color || !(*e.tint == *a.tint) || !(*e.kind == *a.kind)) {
            return std::nullopt;
        }
    }
    return velmora_doc::table::CellStroke{*a.weight, *a.color, *a.tint, *a.kind};
}

// Resolves through table_style_map, so a Self can be found there only after styles_pass has filled
// that map. The reference is trimmed first because it may come from property text with white space
// around it.
std::string Importer::table_style_ref(std::string_view ref) const {
    return style_ref_in(table_style_map, "TableStyle/", names::table_styles(),
                        base::utf8::trim_white_space(ref));
}

// Serves the BasedOn of cell styles, the regions of table styles and the cells of tables, so
// cell_style_map has to be filled before any of these is read.
std::string Importer::cell_style_ref(std::string_view ref) const {
    return style_ref_in(cell_style_map, "CellStyle/", names::cell_styles(), base::utf8::trim_white_space(ref));
}

// An empty result means that the style has no parent. For paragraph styles this happens only when
// BasedOn is missing; a resolved name is returned as it is, even if it is the root style.
std::optional<std::string> Importer::based_on(const El& el, bool paragraph) const {
    const auto value = el.prop("BasedOn");
    if (!value) return std::nullopt;
    const std::string_view ref = base::utf8::trim_white_space(*value);
    if (paragraph) return para_style_ref(ref);
    std::string name = char_style_ref(ref);
    // A character style based on the root is stored without a parent, the same as one that has no
    // BasedOn.
    if (name == "[None]") return std::nullopt;
    return name;
}

// Lists the elements an item takes attributes from, nearest first: the applied style, its
// ancestors, then the "[None]" style. The pointers lead into object_style_elements, so the chain
// must not outlive a change to that map.
std::vector<const El*> Importer::object_style_chain(const El& item_el) const {
    std::vector<const El*> chain;
    if (object_style_elements.empty()) return chain;
    // Comparing addresses is enough, since each Self has one element in the map.
    const auto holds = [&](const El* el) { return std::find(chain.begin(), chain.end(), el) != chain.end(); };
    if (const auto applied = item_el.get("AppliedObjectStyle")) {
        std::string current(*applied);
        for (;;) {
            const auto found = object_style_elements.find(current);
            // The walk ends at an unknown reference, at 16 styles or at a style already listed. If
            // A is based on B and B on A, the chain is A, B and the second visit to A stops it.
            if (found == object_style_elements.end() || chain.size() >= 16 || holds(&found->second)) break;
            chain.push_back(&found->second);
            const auto based = found->second.prop("BasedOn");
            if (!based) break;
            const std::string_view next = base::utf8::trim_white_space(*based);
            // BasedOn holds either a full reference, used as it stands, or a bare name that must
            // first be turned into the form of a Self key.
            if (next.starts_with("ObjectStyle/")) {
                current = std::string(next);
            } else {
                // The text is escaped in one pass, so a percent sign that was just added is not
                // escaped again. "Frames:50%" becomes "ObjectStyle/Frames%3a50%25".
                std::string escaped;
                for (const char c : next) {
                    if (c == '%') {
                        escaped += "%25";
                    } else if (c == ':') {
                        escaped += "%3a";
                    } else {
                        escaped += c;
                    }
                }
                current = "ObjectStyle/" + escaped;
            }
        }
    }
    // The root style closes the chain even when the item names no style or the walk broke off
    // early. It is added once and is not subject to the limit of 16, so a chain can have 17
    // entries.
    if (const auto none = object_style_elements.find("ObjectStyle/$ID/[None]");
        none != object_style_elements.end() && !holds(&none->second)) {
        chain.push_back(&none->second);
    }
    return chain;
}

// Looks at the item first and then at the chain, so the nearest element that has the attribute
// decides, whatever its value. The result is only a view and owns no text.
std::optional<std::string_view> Importer::attr_or_style(const El& item_el, std::string_view name) const {
    if (const auto own = item_el.get(name)) return own;
    for (const El* style : object_style_chain(item_el)) {
        if (const auto value = style->get(name)) return value;
    }
    return std::nullopt;
}

// The order of the steps matters: the maps of paragraph, character and object styles are filled
// before any style is read, and those of cell and table styles before the loops over cells and
// tables, whose fields refer to them.
void Importer::styles_pass(std::span<const El> children) {
    // Conditions.
    for (const El& el : children) {
        if (el.local() != "Condition") continue;
        const auto self = el.get("Self");
        const auto name = el.get("Name");
        if (!self || !name) continue;
        velmora_doc::Condition condition;
        condition.name = std::string(*name);
        const auto rgb = styles_indicator(el.get("IndicatorColor").value_or(""));
        condition.color = {rgb[0], rgb[1], rgb[2]};
        // Only the exact text "false" hides a condition; a missing attribute leaves it visible.
        condition.visible = el.get("Visible") != "false";
        // The name is copied into the map before the next line moves the condition away.
        condition_map[std::string(*self)] = condition.name;
        conditions.push_back(std::move(condition));
    }
    // Numbered lists: the first definition of a name wins.
    for (const El& el : children) {
        if (el.local() != "NumberingList") continue;
        const auto name = el.get("Name");
        if (!name || name->empty() || name->starts_with("$ID/")) continue;
        // The search covers the whole member list, so a list that was there before this pass also
        // blocks a later one of the same name.
        if (std::any_of(lists.begin(), lists.end(), [&](const auto& l) { return l.name == *name; })) continue;
        velmora_doc::NumberedList list;
        list.name = std::string(*name);
        list.continue_across_stories = el.get("ContinueNumbersAcrossStories") == "true";
        lists.push_back(std::move(list));
    }

    // These hold pointers into `children` and are used only within this call.
    Collected cells, tables, objects, paras, chars;
    for (const El& el : children) {
        const std::string_view local = el.local();
        if (local == "RootCellStyleGroup") styles_walk(el, "CellStyle", "CellStyleGroup", cells, 0);
        if (local == "RootTableStyleGroup") styles_walk(el, "TableStyle", "TableStyleGroup", tables, 0);
        if (local == "RootObjectStyleGroup") styles_walk(el, "ObjectStyle", "ObjectStyleGroup", objects, 0);
        if (local == "RootParagraphStyleGroup") styles_walk(el, "ParagraphStyle", "ParagraphStyleGroup", paras, 0);
        if (local == "RootCharacterStyleGroup") styles_walk(el, "CharacterStyle", "CharacterStyleGroup", chars, 0);
    }

    // Name maps first, so that references between styles resolve whatever
    // their order in the package.
    for (const auto& [self, el] : paras) para_style_map[self] = styles_name(*el, names::paragraph_styles());
    for (const auto& [self, el] : chars) char_style_map[self] = styles_name(*el, names::character_styles());
    // Object styles also keep their elements, because object_style_chain and attr_or_style read
    // raw attributes that the model style does not carry.
    for (const auto& [self, el] : objects) {
        object_style_map[self] = styles_name(*el, names::object_styles());
        // A repeated Self replaces the element, just as the line above replaces the name, so both
        // maps describe the same style.
        object_style_elements.insert_or_assign(self, *el);
    }

    for (const auto& [self, el] : paras) {
        mstyles::ParagraphStyle style;
        style.name = styles_name(*el, names::paragraph_styles());
        // The root paragraph style gets no parent even if its element names one, so inheritance
        // has an end.
        if (style.name != "[No Paragraph Style]") style.based_on = based_on(*el, true);
        if (const auto next = el->get("NextStyle")) {
            std::string name = para_style_ref(*next);
            // A style that is followed by itself leaves next_style unset.
            if (name != style.name) style.next_style = std::move(name);
        }
        style.para = para_attrs(*el);
        style.chars = char_attrs(*el);
        // Without the Japanese composer the root gives no leading model, so the styles based on it
        // do not inherit one from there. Other paragraph styles keep what they state.
        if (style.name == "[No Paragraph Style]" && !japanese_composer) style.chars.leading_model.reset();
        styles_store(styles.paragraph, std::move(style));
    }
    for (const auto& [self, el] : chars) {
        mstyles::CharacterStyle style;
        style.name = styles_name(*el, names::character_styles());
        // The root character style is likewise kept free of a parent.
        if (style.name != "[None]") style.based_on = based_on(*el, false);
        style.chars = char_attrs(*el);
        styles_store(styles.character, std::move(style));
    }

    // Complete before the two loops below, so a cell style may be based on a later one and a table
    // style's regions can name any cell style.
    for (const auto& [self, el] : cells) cell_style_map[self] = styles_name(*el, names::cell_styles());
    for (const auto& [self, el] : tables) table_style_map[self] = styles_name(*el, names::table_styles());

    // Top, left, bottom, right is the order of all the edge, border and inset arrays; an index
    // means the same side in each of them, so they must be changed together.
    static constexpr std::array<std::string_view, 4> kEdges{"TopEdge", "LeftEdge", "BottomEdge", "RightEdge"};
    static constexpr std::array<std::string_view, 4> kBorders{"TopBorder", "LeftBorder", "BottomBorder",
                                                              "RightBorder"};
    for (const auto& [self, el] : cells) {
        mstyles::CellStyle style;
        style.name = styles_name(*el, names::cell_styles());
        if (const auto based = el->prop("BasedOn")) {
            std::string name = cell_style_ref(*based);
            // A style that names itself as parent ends up with no parent at all. The "[None]"
            // default below applies only where BasedOn is missing.
            if (name != style.name) style.based_on = std::move(name);
        } else if (style.name != "[None]") {
            style.based_on = "[None]";
        }
        if (const auto fill = el->prop("FillColor")) style.fill = swatch_ref(*fill);
        if (el->prop("FillTint")) {
            // A tint that is present but not finite leaves fill_tint unset, so it does not hide an
            // inherited value.
            if (const auto tint = el->finite_num("FillTint")) style.fill_tint = tint_rule(tint);
        }
        static constexpr std::array<std::string_view, 4> kInsets{"TopInset", "LeftInset", "BottomInset",
                                                                 "RightInset"};
        std::array<std::optional<double>, 4> insets{};
        for (std::size_t i = 0; i < 4; ++i) {
            // A negative inset becomes 0 and still counts as stated.
            if (const auto v = el->finite_num(kInsets[i])) insets[i] = std::max(*v, 0.0);
        }
        // Four stated insets are stored as one complete value. Otherwise the gaps are kept: with
        // only TopInset at 4, inset_overrides holds 4 and three empty entries.
        if (std::all_of(insets.begin(), insets.end(), [](const auto& v) { return v.has_value(); })) {
            style.insets = std::array<double, 4>{*insets[0], *insets[1], *insets[2], *insets[3]};
        } else {
            style.inset_overrides = insets;
        }
        if (const auto vj = el->get("VerticalJustification")) style.vj = names::vertical_justification_in(*vj);
        const mstyles::EdgeAttrs edges = edge_stroke_attrs(*el, kEdges);
        if (auto uniform = uniform_cell_stroke(edges)) {
            style.stroke = std::move(*uniform);
        } else {
            // Edges that differ or are incomplete keep their sparse form, in which a missing value
            // is not the same as zero.
            style.strokes = edges;
        }
        if (const auto applied = el->get("AppliedParagraphStyle")) {
            std::string name = para_style_ref(*applied);
            // A reference to the root paragraph style is stored as no paragraph style, the same as
            // a missing attribute.
            if (name != "[No Paragraph Style]") style.paragraph_style = std::move(name);
        }
        styles_store(styles.cell, std::move(style));
    }

    for (const auto& [self, el] : tables) {
        mstyles::TableStyle style;
        style.name = styles_name(*el, names::table_styles());
        if (const auto based = el->prop("BasedOn")) {
            std::string name = table_style_ref(*based);
            if (name != style.name) style.based_on = std::move(name);
        } else if (style.name != "[No table style]") {
            style.based_on = "[No table style]";
        }
        // Keeps two cases apart: a missing attribute leaves the region unset, while "n" sets it
        // explicitly to "[None]" without a lookup.
        const auto region = [&](std::string_view attribute, std::optional<std::string>& field) {
            const auto value = el->get(attribute);
            if (!value) return;
            field = *value == "n" ? std::string("[None]") : cell_style_ref(*value);
        };
        region("HeaderRegionCellStyle", style.header);
        region("BodyRegionCellStyle", style.body);
        region("FooterRegionCellStyle", style.footer);
        region("LeftColumnRegionCellStyle", style.left_column);
        region("RightColumnRegionCellStyle", style.right_column);
        style.header_same_as_body = el->boolean("HeaderRegionSameAsBodyRegion");
        style.footer_same_as_body = el->boolean("FooterRegionSameAsBodyRegion");
        style.left_column_same_as_body = el->boolean("LeftColumnRegionSameAsBodyRegion");
        style.right_column_same_as_body = el->boolean("RightColumnRegionSameAsBodyRegion");
        const mstyles::EdgeAttrs borders = edge_stroke_attrs(*el, kBorders);
        if (auto uniform = uniform_cell_stroke(borders)) {
            style.border = std::move(*uniform);
        } else {
            style.borders = borders;
        }
        // The alternating patterns stay sparse here; Importer::table merges the attributes of a
        // single table into them.
        style.row_fills = alt_fill_attrs(*el, "Row");
        style.column_fills = alt_fill_attrs(*el, "Column");
        style.row_strokes = alt_stroke_attrs(*el, "Row");
        style.column_strokes = alt_stroke_attrs(*el, "Column");
        style.space_before = el->finite_num("SpaceBefore");
        style.space_after = el->finite_num("SpaceAfter");
        styles_store(styles.table, std::move(style));
    }

    for (const auto& [self, el] : objects) {
        mstyles::ObjectStyle style;
        style.name = styles_name(*el, names::object_styles());
        if (const auto based = el->prop("BasedOn")) {
            std::string name = style_ref_in(object_style_map, "ObjectStyle/", names::object_styles(), *based);
            // A parent that resolves to the root or to the style itself is not recorded.
            if (name != "[None]" && name != style.name) style.based_on = std::move(name);
        }
        const auto enable_fill = el->get("EnableFill");
        const auto fill_color = el->get("FillColor");
        // The flag decides if it is there; without it a colour alone turns the fill on. EnableFill
        // "false" with a FillColor therefore gives no fill.
        if (enable_fill == "true" || (!enable_fill && fill_color)) {
            velmora_doc::item::Fill fill;
            // A fill that is enabled without a colour is stored as an explicit "[None]" swatch,
            // which differs from a style that has no fill entry.
            fill.swatch = fill_color ? swatch_ref(*fill_color) : std::string("[None]");
            fill.tint = el->prop("FillTint") ? tint_rule(el->finite_num("FillTint")) : 1.0f;
            style.fill = std::move(fill);
        }
        const auto enable_stroke = el->get("EnableStroke");
        // Follows the rule of the fill: a stated flag outranks the mere presence of a colour.
        if (enable_stroke == "true" || (!enable_stroke && el->get("StrokeColor"))) {
            style.stroke = stroke_from(*el, false);
        }
        const auto enable_para = el->get("EnableParagraphStyle");
        // This flag counts as on when it is missing, unlike EnableTextFrameGeneralOptions below,
        // which must be present and "true".
        if (!enable_para || enable_para == "true") {
            if (const auto applied = el->get("AppliedParagraphStyle")) style.paragraph_style = para_style_ref(*applied);
        }
        if (el->get("EnableTextFrameGeneralOptions") == "true") {
            if (const El* pref = el->child("TextFramePreference")) {
                // text_frame_options takes a list of preference elements; a style offers just its
                // own.
                const El* list[] = {pref};
                velmora_doc::item::TextFrameOptions options = text_frame_options(list);
                if (const auto color = pref->prop("ColumnRuleStrokeColor")) {
                    options.column_rule_color = swatch_ref(*color);
                }
                style.text_frame = std::move(options);
            }
        }
        styles_store(styles.object, std::move(style));
    }
}

}  // namespace velmora_idml::import
