// The Quick Apply palette: its candidates and how the palette answers keys.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "doc/style/styles.hpp"
#include "engine/cmd/registry.hpp"
#include "helpers.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/menus/menus.hpp"

namespace {

using ui_test::compact;
using ui_test::Object;
using ui_test::Value;
namespace menus = velmora_ui::menus;

velmora_engine::cmd::Result quick_apply_recorded(velmora_engine::Session&, const Value& params) {
    ui_test::record_call("style.character.apply", params);
    return std::unexpected(velmora_engine::EngineError::doc("no text selected"));
}

// The full registry, with "style.character.apply" recording its calls and failing.
std::vector<velmora_engine::cmd::CommandSpec> quick_apply_registry() {
    auto specs = velmora_engine::cmd::command_specs();
    std::vector<velmora_engine::cmd::CommandSpec> out(specs.begin(), specs.end());
    for (auto& spec : out)
        if (spec.name == "style.character.apply") {
            spec.run = quick_apply_recorded;
            spec.enabled = nullptr;
        }
    return out;
}

constexpr int kQuickEnter = 1;
constexpr int kQuickEscape = 2;
constexpr int kQuickBackspace = 3;

struct QuickApply : ::testing::Test {
    std::vector<velmora_engine::cmd::CommandSpec> specs = quick_apply_registry();
    velmora_ui::VelmoraApp app{velmora_engine::Session(specs), velmora_ui::Services{}};

    QuickApply() { ui_test::calls().log.clear(); }

    // A document whose styles are the defaults, the named ones below and `more` paragraph styles.
    void open_with_styles(std::initializer_list<const char*> more = {}) {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
        app.session.set_active(0);
        auto styles = velmora_doc::styles::Styles::make_default();
        std::vector<const char*> names{"Body", "Été"};
        names.insert(names.end(), more);
        for (const char* name : names) {
            velmora_doc::styles::ParagraphStyle style;
            style.name = name;
            styles.paragraph.push_back(std::move(style));
        }
        velmora_doc::styles::CharacterStyle emphasis;
        emphasis.name = "Emphasis";
        styles.character.push_back(std::move(emphasis));
        velmora_doc::styles::ObjectStyle boxed;
        boxed.name = "Boxed body";
        styles.object.push_back(std::move(boxed));
        app.session.active_doc()->doc.make_mut().styles =
            base::Shared<velmora_doc::styles::Styles>(std::move(styles));
    }

    std::vector<std::string> labels(std::string_view query) const {
        std::vector<std::string> out;
        for (const auto& item : menus::quick_apply_items(app, query)) out.push_back(item.label);
        return out;
    }
};

TEST_F(QuickApply, EmptyQueryListsCommandsThenActionsButNoStyles) {
    open_with_styles();
    const auto items = menus::quick_apply_items(app, "");
    ASSERT_EQ(items.size(), 14U);
    std::vector<std::string> expected;
    for (const auto& spec : app.session.registry())
        if ((spec.shortcut || !spec.menu.empty()) && expected.size() < 14) expected.emplace_back(spec.name);
    for (const auto& row : menus::ui_actions())
        if (expected.size() < 14) expected.emplace_back(row.key);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].key, expected[i]) << i;
        EXPECT_TRUE(items[i].kind.empty()) << items[i].label;
        EXPECT_EQ(compact(items[i].params), "{}");
    }
}

TEST_F(QuickApply, StylesMatchByNameInDocumentOrder) {
    // No document: no styles, commands still listed.
    for (const auto& item : menus::quick_apply_items(app, "body")) EXPECT_TRUE(item.kind.empty()) << item.label;
    open_with_styles();
    const auto body = menus::quick_apply_items(app, "BODY");
    ASSERT_GE(body.size(), 2U);
    EXPECT_EQ(body[0].label, "Body");
    EXPECT_EQ(body[0].key, "style.paragraph.apply");
    EXPECT_EQ(body[0].kind, "Paragraph Style");
    EXPECT_EQ(compact(body[0].params), R"({"name":"Body"})");
    EXPECT_EQ(body[1].label, "Boxed body");
    EXPECT_EQ(body[1].key, "style.object.apply");
    EXPECT_EQ(body[1].kind, "Object Style");
    const auto emphasis = menus::quick_apply_items(app, "emph");
    ASSERT_FALSE(emphasis.empty());
    EXPECT_EQ(emphasis[0].key, "style.character.apply");
    EXPECT_EQ(emphasis[0].kind, "Character Style");
    // Lower-casing beyond ASCII.
    EXPECT_EQ(labels("ÉTÉ").at(0), "Été");
    // Bracketed built-in styles are never offered.
    for (std::string_view query : {"[", "none", "basic paragraph", "[basic"})
        for (const auto& item : menus::quick_apply_items(app, query))
            EXPECT_FALSE(item.label.starts_with('[')) << query << ": " << item.label;
}

TEST_F(QuickApply, KeysMatchAndDefaultShortcutsShow) {
    app.ui.shortcuts["view.zoomIn"] = "Cmd+K";
    const auto items = menus::quick_apply_items(app, "zoomin");
    const auto zoom = std::ranges::find(items, std::string("view.zoomIn"), &menus::QuickItem::key);
    ASSERT_NE(zoom, items.end());
    EXPECT_EQ(zoom->label, "Zoom In");
    EXPECT_EQ(zoom->shortcut, std::optional<std::string>("Cmd+="));
    EXPECT_TRUE(menus::quick_apply_items(app, "no such thing anywhere").empty());
}

struct QuickApplyPalette : QuickApply {
    kit_test::GuiContext gui;

    QuickApplyPalette() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kQuickEnter;
        io.KeyMap[ImGuiKey_Escape] = kQuickEscape;
    }
    void frame(const std::function<void(ImGuiIO&)>& input = {}) {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& key : io.KeysDown) key = false;
        io.KeyCtrl = false;
        if (input) input(io);
        gui.begin_frame();
        menus::palette(app, gui.get());
        gui.end_frame();
    }
    static void enter(ImGuiIO& io) { io.KeysDown[kQuickEnter] = true; }
    // The palette closed with Escape, then opened again holding `query`.
    void reopen(std::string query) {
        frame([](ImGuiIO& io) { io.KeysDown[kQuickEscape] = true; });
        frame();
        app.ui.quick_apply = std::move(query);
        frame();
    }
};

TEST_F(QuickApplyPalette, EnterChoosesTheFirstRowOnly) {
    ASSERT_TRUE(app.run("app.palette", Value()));
    EXPECT_EQ(app.ui.quick_apply, std::optional<std::string>(""));
    frame();
    // The Cmd+Return that opened it chooses nothing.
    frame([](ImGuiIO& io) {
        io.KeysDown[kQuickEnter] = true;
        io.KeyCtrl = true;
    });
    EXPECT_TRUE(app.ui.quick_apply.has_value());
    // Enter with nothing listed keeps the palette open.
    reopen("no such thing anywhere");
    frame(enter);
    EXPECT_EQ(app.ui.quick_apply, std::optional<std::string>("no such thing anywhere"));
    EXPECT_TRUE(ui_test::calls().log.empty());

    // A character style runs its command; the palette closes even though it fails.
    open_with_styles();
    reopen("emphasis");
    frame(enter);
    EXPECT_FALSE(app.ui.quick_apply.has_value());
    ASSERT_EQ(ui_test::calls().log.size(), 1U);
    EXPECT_EQ(ui_test::calls().log[0].second, R"({"name":"Emphasis"})");
    EXPECT_NE(app.ui.status.find("no text selected"), std::string::npos) << app.ui.status;
}

TEST_F(QuickApplyPalette, EscapeClosesWithoutRunning) {
    open_with_styles();
    app.ui.quick_apply = "emphasis";
    frame();
    frame([](ImGuiIO& io) { io.KeysDown[kQuickEscape] = true; });
    EXPECT_FALSE(app.ui.quick_apply.has_value());
    EXPECT_TRUE(ui_test::calls().log.empty());
}

// Text typed in the same frame as Enter counts: the first row is chosen from
// the query as typed, not from the list before it.
TEST_F(QuickApplyPalette, EnterChoosesFromTextTypedInTheSameFrame) {
    open_with_styles();
    ASSERT_TRUE(app.run("app.palette", Value()));
    frame();
    frame();
    frame([](ImGuiIO& io) {
        io.AddInputCharactersUTF8("emphasis");
        io.KeysDown[kQuickEnter] = true;
    });
    EXPECT_FALSE(app.ui.quick_apply.has_value());
    ASSERT_EQ(ui_test::calls().log.size(), 1U);
    EXPECT_EQ(ui_test::calls().log[0].second, R"({"name":"Emphasis"})");
}

// Text typed while the palette opens, spread over its first frames: the frame it
// is first drawn in, the one its field takes the keyboard in, and later ones.
struct QuickApplyTypingCase {
    std::vector<std::string> pieces;  // what is typed in each frame from the first drawn one
    std::size_t enter_at;             // the frame Enter is pressed in
    bool earlier_query;               // the palette was used before, its field left with a shorter query
};

void PrintTo(const QuickApplyTypingCase& given, std::ostream* out) {
    for (const std::string& piece : given.pieces) *out << '"' << piece << "\" ";
    *out << "Enter in frame " << given.enter_at << (given.earlier_query ? ", used before" : "");
}

struct QuickApplyTyping : QuickApplyPalette, ::testing::WithParamInterface<QuickApplyTypingCase> {};

TEST_P(QuickApplyTyping, NoTypedTextIsLostAndEnterChoosesFromAllOfIt) {
    const QuickApplyTypingCase& given = GetParam();
    // Listed before Emphasis for any part of "emphasis" up to "emph", and for "is", but not for all of it.
    open_with_styles({"Emph list"});
    if (given.earlier_query) {
        // The field's edit state is kept by the toolkit with its caret after "ab".
        ASSERT_TRUE(app.run("app.palette", Value()));
        frame();
        frame();
        frame([](ImGuiIO& io) { io.AddInputCharactersUTF8("ab"); });
        ASSERT_EQ(app.ui.quick_apply, std::optional<std::string>("ab"));
        frame([](ImGuiIO& io) { io.KeysDown[kQuickEscape] = true; });
        frame();
    }
    ASSERT_TRUE(app.run("app.palette", Value()));
    std::string typed;
    for (std::size_t at = 0; at <= given.enter_at; ++at) {
        const std::string piece = at < given.pieces.size() ? given.pieces[at] : std::string();
        typed += piece;
        if (at == given.enter_at) {
            ASSERT_TRUE(app.ui.quick_apply.has_value()) << at;
            if (piece.empty()) {
                EXPECT_EQ(*app.ui.quick_apply, typed) << "before Enter";
            }
        }
        frame([&](ImGuiIO& io) {
            io.AddInputCharactersUTF8(piece.c_str());
            io.KeysDown[kQuickEnter] = at == given.enter_at;
        });
    }
    EXPECT_FALSE(app.ui.quick_apply.has_value()) << "the palette closes";
    ASSERT_EQ(ui_test::calls().log.size(), 1U) << typed;
    EXPECT_EQ(ui_test::calls().log[0].second, R"({"name":"Emphasis"})");
}

const QuickApplyTypingCase kQuickApplyTypingCases[] = {
    {{"emphasis"}, 0, false},         {{"emphasis"}, 1, false},        {{"emphasis"}, 2, false},
    {{"", "emphasis"}, 1, false},     {{"", "emphasis"}, 2, false},    {{"emph", "asis"}, 1, false},
    {{"emp", "has", "is"}, 2, false}, {{"emp", "has", "is"}, 3, false}, {{"", "", "emphasis"}, 3, false},
    {{"emphasis"}, 2, true},          {{"", "emphasis"}, 2, true},     {{"emp", "has", "is"}, 3, true},
};
INSTANTIATE_TEST_SUITE_P(Frames, QuickApplyTyping, ::testing::ValuesIn(kQuickApplyTypingCases));

// Backspace before the field has the keyboard, or in the frame it takes it, takes back the last character
// typed; the palette opened first on a fresh field, then on one used before.
TEST_F(QuickApplyPalette, BackspaceAsThePaletteOpensTakesBackTheLastCharacter) {
    ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = kQuickBackspace;
    for (const int backspace_at : {1, 0, 1, 2}) {
        ASSERT_TRUE(app.run("app.palette", Value()));
        for (int at = 0; at < 4; ++at)
            frame([&](ImGuiIO& io) {
                if (at == 0) io.AddInputCharactersUTF8("zoomé");
                io.KeysDown[kQuickBackspace] = at == backspace_at;
            });
        EXPECT_EQ(app.ui.quick_apply, std::optional<std::string>("zoom")) << "Backspace in frame " << backspace_at;
        frame([](ImGuiIO& io) { io.KeysDown[kQuickEscape] = true; });
        frame();
    }
}

// A command chosen in the palette is activated as its menu item is: one that asks for its parameters opens
// its form and runs nothing yet.
TEST_F(QuickApplyPalette, ACommandThatAsksForItsParametersOpensItsForm) {
    open_with_styles();
    app.ui.quick_apply = "package";
    frame();
    ASSERT_EQ(menus::quick_apply_items(app, "package").at(0).key, "file.package");
    frame(enter);
    EXPECT_FALSE(app.ui.quick_apply.has_value());
    ASSERT_TRUE(app.dialog.has_value());
    EXPECT_EQ(app.dialog->id, "cmd:file.package");
    EXPECT_TRUE(ui_test::calls().log.empty());
}

}  // namespace
