// Cell styles: resolution along the chain and application to a cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"

namespace velmora_doc::styles {
namespace {

using CellInsetOverrides = std::array<std::optional<double>, 4>;

// Weight, colour and tint are given, and the empty kind is the default StrokeType.
table::CellStroke thin_black() { return table::CellStroke{0.5, "[Black]", 1.0f, {}}; }

// Sets one attribute and leaves the others unset, so a test can see that those come from
// elsewhere.
CellStrokeAttrs weight_only(double weight) { return CellStrokeAttrs{.weight = weight}; }

// A cell with three paragraphs of text and everything set away from the defaults.
table::Cell busy_cell() {
    table::Cell cell;
    cell.text = story::Story::with_text(0, "a\nb\nc", testing::para_format("Cell Text")).value();
    cell.fill = "Yellow";
    cell.fill_tint = 0.3f;
    // Four different values, so that a mixed-up side would show.
    cell.insets = {5, 6, 7, 8};
    cell.vj = item::VerticalJustification::Bottom;
    // The stroke, the override flag and the defined flag sit on three different sides, so a style
    // that touches one side can be checked against what the others held before.
    cell.strokes[table::kBottom] = table::CellStroke{3.0, "Blue", 0.5f, item::StrokeType::dashed({2, 1})};
    cell.border_overrides[table::kTop] = true;
    cell.stroke_defined[table::kRight] = true;
    // A cell style has no say over the span and rotation; the tests expect them unchanged.
    cell.row_span = 2;
    cell.rotation = 90;
    cell.style = "Old";
    return cell;
}

TEST(CellStyles, ChainsResolveNearestFirstFieldByField) {
    // Self names itself as parent, and A and B name each other, so resolution has to end each
    // cycle on its own.
    std::vector<CellStyle> list{
        CellStyle{.name = "Self", .based_on = "Self", .fill = "S"},
        CellStyle{.name = "A", .based_on = "B", .fill = "A", .vj = item::VerticalJustification::Center},
        CellStyle{.name = "B", .based_on = "A", .fill = "B", .fill_tint = 0.5f, .paragraph_style = "PB"},
    };
    EXPECT_EQ(resolve_cell_style(list, "Self"), (CellStyle{.name = "Self", .fill = "S"}));
    // A's own fill and alignment win, while tint and paragraph style come from B. `based_on` is
    // expected unset in a resolved style.
    EXPECT_EQ(resolve_cell_style(list, "A"), (CellStyle{.name = "A",
                                                        .fill = "A",
                                                        .fill_tint = 0.5f,
                                                        .vj = item::VerticalJustification::Center,
                                                        .paragraph_style = "PB"}));
    EXPECT_EQ(resolve_cell_style(list, "B"), (CellStyle{.name = "B",
                                                        .fill = "B",
                                                        .fill_tint = 0.5f,
                                                        .vj = item::VerticalJustification::Center,
                                                        .paragraph_style = "PB"}));
    EXPECT_EQ(resolve_cell_style(list, "Nobody"), CellStyle{.name = "Nobody"});

    // C1 based on C2 ... C40; Cn sets the inset of side n % 4 to n and C33 alone a paragraph style.
    std::vector<CellStyle> long_chain;
    for (int n = 1; n <= 40; ++n) {
        CellStyle style{.name = "C" + std::to_string(n)};
        if (n < 40) style.based_on = "C" + std::to_string(n + 1);
        // Sides repeat every four styles, so C1 to C4 are the nearest setters for C1: C4 sets side
        // 0, C1 side 1, C2 side 2 and C3 side 3.
        style.inset_overrides[static_cast<std::size_t>(n % 4)] = n;
        if (n == 33) style.paragraph_style = "Far";
        long_chain.push_back(style);
    }
    const CellStyle c1 = resolve_cell_style(long_chain, "C1");
    EXPECT_EQ(c1.inset_overrides, (CellInsetOverrides{4.0, 1.0, 2.0, 3.0}));
    // A chain reaches 32 styles, the named one included. C1 therefore ends at C32 and misses C33,
    // while C2 ends exactly there.
    EXPECT_FALSE(c1.paragraph_style);
    EXPECT_EQ(resolve_cell_style(long_chain, "C2").paragraph_style, "Far");
    // Two styles of one name: the first answers, as the parent of another too.
    long_chain.push_back(CellStyle{.name = "C40", .fill = "second"});
    EXPECT_FALSE(resolve_cell_style(long_chain, "C39").fill);
}

TEST(CellStyles, AllSidesThenPerSideWithinEachStyle) {
    std::vector<CellStyle> list{
        CellStyle{.name = "Parent", .stroke = thin_black()},
        CellStyle{.name = "Child", .based_on = "Parent"},
        CellStyle{.name = "Coloured", .strokes = {CellStrokeAttrs{.color = "Red"}}},
        CellStyle{.name = "Stroked", .based_on = "Coloured", .stroke = thin_black()},
        CellStyle{.name = "Insets",
                  .insets = std::array<double, 4>{1, 2, 3, 4},
                  .inset_overrides = CellInsetOverrides{std::nullopt, 9.0, std::nullopt, std::nullopt}},
        CellStyle{.name = "Over", .based_on = "Insets", .insets = std::array<double, 4>{7, 7, 7, 7}},
    };
    list[1].strokes[table::kLeft] = weight_only(2);

    const CellStyle child = resolve_cell_style(list, "Child");
    const CellStrokeAttrs full = CellStrokeAttrs::from_stroke(thin_black());
    // Parent's stroke fills the four sides, then Child's left weight of 2 replaces 0.5 on the
    // second one and keeps the colour and tint.
    EXPECT_EQ(child.strokes, (EdgeAttrs{full, CellStrokeAttrs{2.0, "[Black]", 1.0f, item::StrokeType{}}, full, full}));
    // The all-sides stroke has been folded into the sides, so it no longer stands on its own.
    EXPECT_FALSE(child.stroke);

    // The nearer all-sides stroke replaces the farther red side completely.
    EXPECT_EQ(resolve_cell_style(list, "Stroked").strokes, (EdgeAttrs{full, full, full, full}));

    const CellStyle insets = resolve_cell_style(list, "Insets");
    EXPECT_FALSE(insets.insets);
    // Within one style the all-sides insets come first, giving 1, 2, 3, 4, then the override turns
    // the second into 9.
    EXPECT_EQ(insets.inset_overrides, (CellInsetOverrides{1.0, 9.0, 3.0, 4.0}));
    table::Cell cell;
    insets.apply_to(cell);
    EXPECT_EQ(cell.insets, (std::array<double, 4>{1, 9, 3, 4}));
    // A nearer style's all-sides insets replace the farther one's single side.
    EXPECT_EQ(resolve_cell_style(list, "Over").inset_overrides, (CellInsetOverrides{7.0, 7.0, 7.0, 7.0}));
}

TEST(CellStyles, ApplyingWritesWhatIsSetAndKeepsTheRest) {
    const table::Cell before = busy_cell();

    table::Cell cell = before;
    // Applying "[None]" changes only the style name, which is cleared.
    CellStyle{.name = "[None]"}.apply_to(cell);
    table::Cell expected = before;
    expected.style.clear();
    EXPECT_EQ(cell, expected);

    cell = before;
    // An unknown name resolves to a style that sets nothing, yet its name is still written to the
    // cell.
    resolve_cell_style({}, "Missing").apply_to(cell);
    expected.style = "Missing";
    EXPECT_EQ(cell, expected);

    cell = before;
    CellStyle bottom_colour{.name = "Bottom"};
    bottom_colour.strokes[table::kBottom].color = "Green";
    bottom_colour.apply_to(cell);
    expected = before;
    expected.strokes[table::kBottom].color = "Green";  // weight, tint and dashes stay
    // One set attribute is enough to raise both flags for its side; the flags already raised on
    // other sides stay.
    expected.border_overrides[table::kBottom] = true;
    expected.stroke_defined[table::kBottom] = true;
    expected.style = "Bottom";
    EXPECT_EQ(cell, expected);

    cell = before;
    const table::CellStroke dotted{2.0, "Red", 1.0f, item::StrokeType::Dotted{}};
    // This style is applied without being resolved, so its `stroke` and `insets` act directly,
    // before the per-side values.
    CellStyle full{.name = "Full",
                   .fill = "Pink",
                   .fill_tint = 0.8f,
                   .insets = std::array<double, 4>{1, 1, 1, 1},
                   .inset_overrides = CellInsetOverrides{std::nullopt, std::nullopt, std::nullopt, 0.0},
                   .vj = item::VerticalJustification::Justify,
                   .stroke = dotted,
                   .paragraph_style = "In Cell"};
    full.strokes[table::kTop] = weight_only(4);
    full.apply_to(cell);
    EXPECT_EQ(cell.fill, "Pink");
    EXPECT_EQ(cell.fill_tint, 0.8f);
    // An override of 0 is a set value, so the last side goes from 1 to 0.
    EXPECT_EQ(cell.insets, (std::array<double, 4>{1, 1, 1, 0}));
    EXPECT_EQ(cell.vj, item::VerticalJustification::Justify);
    table::CellStroke heavy = dotted;
    heavy.weight = 4;
    // The old blue bottom stroke is gone, and only the top differs, with weight 4 laid over the
    // dotted stroke's 2.
    EXPECT_EQ(cell.strokes, (table::Strokes{heavy, dotted, dotted, dotted}));
    EXPECT_EQ(cell.border_overrides, (table::SideFlags{true, true, true, true}));
    EXPECT_EQ(cell.stroke_defined, (table::SideFlags{true, true, true, true}));
    EXPECT_EQ(cell.row_span, 2u);
    EXPECT_EQ(cell.rotation, 90.0);
    EXPECT_EQ(cell.text.text, before.text.text);
    for (const auto& format : cell.text.paras) EXPECT_EQ(format->style, "In Cell");
    // The revision moves by one for the whole change, not once for each of the three paragraphs.
    EXPECT_EQ(cell.text.rev, before.text.rev + 1);
    EXPECT_EQ(cell.style, "Full");
    // The copy taken first still holds its own paragraph formats.
    for (const auto& format : before.text.paras) EXPECT_EQ(format->style, "Cell Text");

    cell = before;
    CellStyle{.name = "Empty", .paragraph_style = ""}.apply_to(cell);
    EXPECT_EQ(cell.text.paras.size(), 3u);
    for (const auto& format : cell.text.paras) EXPECT_EQ(format->style, "");
    EXPECT_EQ(cell.text.rev, before.text.rev + 1);
}

TEST(CellStyles, StrokeAttrsMergeApplyAndEmptiness) {
    CellStrokeAttrs into{.weight = 1.0, .color = "A"};
    into.merge(CellStrokeAttrs{.color = "B", .kind = item::StrokeType::Wavy{}});
    // The weight set only in the target survives, B replaces A, and the tint stays unset because
    // neither record has it.
    EXPECT_EQ(into, (CellStrokeAttrs{1.0, "B", {}, item::StrokeType::Wavy{}}));
    table::CellStroke stroke = thin_black();
    into.apply_to(stroke);
    // The unset tint leaves the stroke's own 1.0, while the weight goes from 0.5 to 1.0.
    EXPECT_EQ(stroke, (table::CellStroke{1.0, "B", 1.0f, item::StrokeType::Wavy{}}));
    EXPECT_TRUE(CellStrokeAttrs{}.is_empty());
    // Emptiness asks whether an attribute is present, so a tint of 0 counts; the zero weight on
    // one edge below works the same way.
    EXPECT_FALSE(CellStrokeAttrs{.tint = 0.0f}.is_empty());
    EdgeAttrs edges{};
    EXPECT_TRUE(no_edge_attrs(edges));
    edges[table::kRight].weight = 0;
    EXPECT_FALSE(no_edge_attrs(edges));
}

}  // namespace
}  // namespace velmora_doc::styles
