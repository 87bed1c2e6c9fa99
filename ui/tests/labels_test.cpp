// Labels and lists of the status bar, the panels and the dialogs, and the
// dock's tab menus.
#include <imgui.h>
#include <imgui_internal.h>

#include "tovel-libs/ui/docking/model.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/chrome.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/labels.hpp"
#include "ui/panel_docking.hpp"
#include "ui/theme.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::json;
namespace labels = velmora_ui::labels;

// The cases pin the rounding and the fallbacks: each helper gets ordinary values and then ones it
// has no answer of its own for.
TEST(Labels, AxisTextsSelectionKindsAndPageBoxes) {
    // Axis values are rounded to the nearest whole number with halves going away from zero: 649.5
    // gives 650 and -12.5 gives -13, where rounding halves up would give -12.
    EXPECT_EQ(labels::axis_text("wght", 649.5), "wght:650");
    EXPECT_EQ(labels::axis_text("wdth", -12.5), "wdth:-13");
    EXPECT_EQ(labels::axis_text("opsz", 11.4), "opsz:11");

    // A kind that is not a string, a bare number and an object without a kind all count as
    // "solid"; the plain string "none" keeps its meaning.
    const std::pair<const char*, const char*> kinds[] = {
        {R"({"kind": "gradient"})", "gradient"}, {R"("none")", "none"}, {R"({"kind": 3})", "solid"},
        {"42", "solid"},                         {"{}", "solid"},
    };
    for (const auto& [value, kind] : kinds) EXPECT_EQ(labels::selection_kind(json(value)), kind) << value;

    // Keys are compared with their case: "BLEED" is not "bleed" and falls back to "Crop", as the
    // empty key does.
    const std::pair<const char*, const char*> boxes[] = {
        {"art", "Art"}, {"bleed", "Bleed"}, {"media", "Media"}, {"trim", "Trim"}, {"crop", "Crop"},
        {"CROP", "Crop"}, {"BLEED", "Crop"}, {"", "Crop"},
    };
    for (const auto& [key, label] : boxes) EXPECT_EQ(labels::page_box_label("", key), label) << key;
    // The expected text comes from tr itself, so this checks that the label is translated, not
    // what the translation says.
    EXPECT_EQ(labels::page_box_label("de", "bleed"), velmora_ui::i18n::tr("de", "Bleed"));
}

TEST(Labels, ThePagePopupListsPageNamesOrNumbersWithinItsHeight) {
    const auto doc = ui_test::document_of({1, 2});
    // With no document there are no names to ask for, so the count alone gives the labels,
    // starting from 1.
    EXPECT_EQ(labels::page_popup_labels(nullptr, 3), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(labels::page_popup_labels(&doc, 3), (std::vector<std::string>{doc.page_name(0), doc.page_name(1),
                                                                             doc.page_name(2)}));

    kit_test::GuiContext gui;
    ui_test::Fixture f;
    std::vector<std::size_t> forty(40, 1);
    f.open(forty);
    velmora_ui::theme::install_fonts(gui.get(), "");
    for (int frame = 0; frame < 2; ++frame) {  // the content size is known from the second frame
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 580));
        ImGui::Begin("popup host");
        labels::page_popup(f.app);
        ImGui::End();
        gui.end_frame();
    }
    const ImGuiWindow* list = nullptr;
    // ImGui builds a child window's name from its parent's name and its own label, so the list is
    // looked for by a part of the name.
    for (ImGuiWindow* window : ImGui::FindWindowByName("popup host")->DC.ChildWindows)
        if (std::string_view(window->Name).find("##page_popup") != std::string_view::npos) list = window;
    ASSERT_NE(list, nullptr);
    // Both halves are needed: a short list would also keep within the height, so the content has
    // to be shown to be taller.
    EXPECT_LE(list->Size.y, labels::kPagePopupMostHeight);
    EXPECT_GT(list->ContentSize.y, labels::kPagePopupMostHeight) << "40 pages scroll inside the popup";
}

TEST(Labels, TheTabMenuOfPagesLeadsWithThePagesPanelMenu) {
    kit_test::GuiContext gui;
    ui_test::Fixture f;
    f.open({1});
    velmora_ui::theme::install_fonts(gui.get(), "");
    const auto drawn_once = [&](auto draw) {
        gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("menu host", nullptr, ImGuiWindowFlags_NoSavedSettings);
        // What the menu adds to the window's painter.
        ImDrawList& list = *ImGui::GetWindowDrawList();
        // Vertices before this index belong to the window's own background and title, which would
        // blur the comparison of the menus.
        const int first = list.VtxBuffer.Size;
        draw();
        ui_test::Drawn out;
        out.vertices.assign(list.VtxBuffer.begin() + first, list.VtxBuffer.end());
        ImGui::End();
        gui.end_frame();
        return out;
    };
    const auto drawn = [&](auto draw) {
        (void)drawn_once(draw);  // the window settles its size in the first frame
        return drawn_once(draw);
    };
    // All three menus are drawn in the same window at the same place, so equal entries give equal
    // vertices.
    const ui_test::Drawn common = drawn([&] { velmora_ui::panel_docking::panel_menu(f.app, "layers"); });
    const ui_test::Drawn layers = drawn([&] { velmora_ui::dock::tab_menu(f.app, "layers"); });
    const ui_test::Drawn pages = drawn([&] { velmora_ui::dock::tab_menu(f.app, "pages"); });
    ASSERT_FALSE(common.vertices.empty());
    EXPECT_TRUE(layers.same_as(common)) << "the common entries alone";
    EXPECT_GT(pages.vertices.size(), layers.vertices.size());
}

TEST(Labels, LegacyPairsFollowTheFloatingWindows) {
    tovel_ui::docking::model::Zavedu layout;
    // Panels sharing a window share its corner, so "swatches" and "stroke" both get 10, 20; the
    // size is dropped and a negative position such as -5 is kept.
    layout.floating = {{{"swatches", "stroke"}, 1, {10, 20, 200, 300}}, {{"links"}, 0, {-5, 7, 100, 100}}};
    const auto pairs = velmora_ui::panel_docking::sync_legacy(layout);
    using Pair = std::pair<std::string, std::array<float, 2>>;
    EXPECT_EQ(pairs, (std::vector<Pair>{{"swatches", {10, 20}}, {"stroke", {10, 20}}, {"links", {-5, 7}}}));
}

}  // namespace
