// The numeric field: reading and formatting by kind, and the field on real
// frames driven by pointer and key input.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>

#include "ui-kit/tests/helpers.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"

namespace {

using velmora_geom::units::Unit;
using velmora_ui::widgets::NumField;
using velmora_ui::widgets::NumKind;
using velmora_ui::widgets::NumOutcome;

TEST(NumKindTest, PlainReadsAndFormats) {
    const NumKind pt = NumKind::plain(" pt", 2);
    // Values are rounded to at most two decimals and trailing zeros are dropped, so 12.346 reads
    // 12.35 and 12 stays "12 pt". A value that rounds to zero also loses its minus sign: -0.001
    // gives "0 pt".
    const std::pair<double, const char*> shown[] = {
        {12, "12 pt"}, {12.5, "12.5 pt"}, {12.346, "12.35 pt"}, {-0.001, "0 pt"}, {100, "100 pt"}};
    for (const auto& [value, text] : shown) EXPECT_EQ(pt.format(value), text) << value;
    EXPECT_EQ(NumKind::plain("%", 0).format(50.4), "50%");
    EXPECT_EQ(NumKind::plain("", 0).format(-3), "-3");
    // A plain number takes a unit as mere decoration: "1in" is 1, not 72. Sums and quotients are
    // worked out, while a division by zero is refused like text that is no number.
    const std::pair<const char*, std::optional<double>> read[] = {
        {"1in", 1}, {"12pt", 12}, {"10+2", 12}, {"50%", 50}, {"10/4", 2.5},
        {"abc", std::nullopt}, {"", std::nullopt}, {"10/0", std::nullopt}};
    for (const auto& [text, value] : read) {
        const auto got = pt.parse(text);
        // This must be an ASSERT, since the line below dereferences the result whenever a value is
        // expected.
        ASSERT_EQ(got.has_value(), value.has_value()) << text;
        if (value) {
            EXPECT_NEAR(*got, *value, 1e-9) << text;
        }
    }
}

// Results are in points whatever the unit. A bare "10" takes the field's unit, 10 × 72 / 25.4 =
// 28.346, while a written unit wins: "1p6" is one pica and six points, 18. A unit may stand on the
// first factor but not on the second, so "2mm*3" is read and "2*3mm" refused.
TEST(NumKindTest, MeasureReadsInItsUnit) {
    const NumKind mm = NumKind::measure(Unit::millimeters);
    const std::pair<const char*, std::optional<double>> read[] = {
        {"10", 28.3464566929}, {"1in", 72}, {"6p", 72}, {"1p6", 18}, {"2mm*3", 17.0078740157},
        {"2*3mm", std::nullopt}, {"10/0", std::nullopt}, {"5%", std::nullopt}};
    for (const auto& [text, value] : read) {
        const auto got = mm.parse(text);
        ASSERT_EQ(got.has_value(), value.has_value()) << text;
        if (value) {
            EXPECT_NEAR(*got, *value, 1e-9) << text;
        }
    }
    EXPECT_EQ(mm.format(28.3464566929), "10 mm");
    EXPECT_EQ(NumKind::measure(Unit::picas).format(18), "1p6");
    // Steps are in points too: one millimetre for millimetres, a sixteenth of an inch (72 / 16 =
    // 4.5) for inches, and a single point, not a whole pica, for picas.
    EXPECT_NEAR(mm.default_step(), 2.834645669291339, 1e-12);
    EXPECT_EQ(NumKind::measure(Unit::inches).default_step(), 4.5);
    EXPECT_EQ(NumKind::measure(Unit::picas).default_step(), 1);
    EXPECT_EQ(NumKind::plain("", 0).default_step(), 1);
}

// std::clamp has undefined behaviour when the low bound exceeds the high one, so the field orders
// its bounds first: 10 and 0 act as the range 0 to 10. A NaN bound counts as no bound on that
// side, and the other one still holds.
TEST(NumKindTest, BoundsOutOfOrderNeverReachClampReversed) {
    NumField field;
    field.salt = "bad";
    field.min = 10;
    field.max = 0;
    EXPECT_EQ(field.clamp(5), 5);
    EXPECT_EQ(field.clamp(20), 10);
    EXPECT_EQ(field.clamp(-1), 0);
    field.min = NAN;
    field.max = 5;
    EXPECT_EQ(field.clamp(-1e9), -1e9);
    EXPECT_EQ(field.clamp(9), 5);
    field.max = NAN;
    EXPECT_EQ(field.clamp(9), 9);
}

// Keys the field listens to, at indices of our own choosing.
constexpr int kEnter = 1;
constexpr int kUp = 2;
constexpr int kDown = 3;
constexpr int kBackspace = 4;

// A field at (10, 10) of a window, one frame at a time.
struct FieldFrames : ::testing::Test {
    kit_test::GuiContext gui;

    void SetUp() override {
        ImGuiIO& io = ImGui::GetIO();
        // ImGui looks up its named keys through this map, so the indices set here must be the ones
        // that key() marks as down.
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_UpArrow] = kUp;
        io.KeyMap[ImGuiKey_DownArrow] = kDown;
        io.KeyMap[ImGuiKey_Backspace] = kBackspace;
        // The pointer rests inside the window but away from the field, so nothing is hovered until
        // a test moves it.
        io.MousePos = ImVec2(300, 250);
        NumField idle;
        idle.salt = "idle";
        // ImGui finds the hovered window among those of earlier frames, so one frame is drawn
        // before a test sends its first input.
        frame(idle);
    }

    // Keys, button and Shift are cleared before `input` runs, so a press lasts one frame unless it
    // is set again. The pointer is not reset and stays where the last frame left it.
    NumOutcome frame(const NumField& field, const std::function<void(ImGuiIO&)>& input = {}) {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& key : io.KeysDown) key = false;
        io.MouseDown[0] = false;
        io.KeyShift = false;
        if (input) input(io);
        gui.begin_frame();
        // With the window fixed at the origin and the cursor set below, the field's corner is at
        // (10, 10) on the screen, and the tests can click at constant points.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        const NumOutcome outcome = field.show_or_clear();
        ImGui::End();
        gui.end_frame();
        return outcome;
    }

    // A press and a release at a point.
    NumOutcome click(const NumField& field, ImVec2 at, bool shift = false) {
        // A click takes three frames: the pointer arrives, the button goes down, the button comes
        // up. All of them show the same record, so a value set on the press is not yet in `field`
        // on the release.
        frame(field, [&](ImGuiIO& io) { io.MousePos = at; });
        NumOutcome pressed = frame(field, [&](ImGuiIO& io) {
            io.MousePos = at;
            io.MouseDown[0] = true;
            io.KeyShift = shift;
        });
        NumOutcome released = frame(field, [&](ImGuiIO& io) {
            io.MousePos = at;
            io.KeyShift = shift;
        });
        // The field may answer on either frame; the release wins if both report something.
        return released.kind != NumOutcome::Kind::Unchanged ? released : pressed;
    }
    NumOutcome key(const NumField& field, int index, bool shift = false) {
        return frame(field, [&](ImGuiIO& io) {
            io.KeysDown[index] = true;
            io.KeyShift = shift;
        });
    }
    NumOutcome type(const NumField& field, const char* text) {
        // The characters are queued for the coming frame only and reach the field only if it is
        // being edited, so edit() has to come first.
        return frame(field, [&](ImGuiIO& io) { io.AddInputCharactersUTF8(text); });
    }
    // Clicks into the text area (its text is then all selected).
    void edit(const NumField& field) { click(field, ImVec2(60, 20)); }
    // Enter, then a frame for the editor to let go.
    NumOutcome enter(const NumField& field) {
        // The commit can be reported on the frame of the key or on the one after it, so both are
        // checked and the first report counts.
        NumOutcome first = key(field, kEnter);
        NumOutcome second = frame(field);
        return first.kind != NumOutcome::Kind::Unchanged ? first : second;
    }
};

NumField plain_field(std::optional<double> value) {
    NumField field;
    field.salt = "size";
    field.value = value;
    field.kind = NumKind::plain(" pt", 2);
    // From x = 10 this width reaches x = 110. The click points depend on it: 60 falls in the text,
    // and 100 in the presets button, which covers 92 to 110.
    field.width = 100;
    return field;
}

// Empty text means Cleared only where there was a value to remove; for a field without one it is
// no change.
TEST_F(FieldFrames, CommitsTypedTextAndClears) {
    NumField absent = plain_field(std::nullopt);
    edit(absent);
    EXPECT_EQ(enter(absent).kind, NumOutcome::Kind::Unchanged);  // empty text, no value
    edit(absent);
    type(absent, "12");
    EXPECT_EQ(enter(absent), (NumOutcome{NumOutcome::Kind::Set, 12}));

    NumField twelve = plain_field(12);
    edit(twelve);
    // One Backspace empties the field because the click selected the whole text.
    key(twelve, kBackspace);
    EXPECT_EQ(enter(twelve).kind, NumOutcome::Kind::Cleared);
    // Untouched text commits nothing.
    edit(twelve);
    EXPECT_EQ(enter(twelve).kind, NumOutcome::Kind::Unchanged);
}

// Parentheses around typed text are ignored when it is read, so "(12)" gives 12, and confirming
// the untouched text does not turn the shown 14.4 into a set value.
TEST_F(FieldFrames, ParenthesizedValues) {
    NumField automatic = plain_field(14.4);
    automatic.parenthesized = true;
    edit(automatic);
    EXPECT_EQ(enter(automatic).kind, NumOutcome::Kind::Unchanged);
    edit(automatic);
    type(automatic, "(12)");
    EXPECT_EQ(enter(automatic), (NumOutcome{NumOutcome::Kind::Set, 12}));
}

TEST_F(FieldFrames, TypedTextOutlivesTheRecord) {
    NumField field = plain_field(12);
    edit(field);
    type(field, "3");
    // The text being edited is kept outside the record, so a new value neither replaces what was
    // typed nor cancels the edit.
    field.value = 20;  // the document changed under the edit; the caller builds a new record
    EXPECT_EQ(enter(field), (NumOutcome{NumOutcome::Kind::Set, 3}));
}

TEST_F(FieldFrames, ArrowKeysStepAtOnceAndClamp) {
    NumField points;
    points.salt = "x";
    points.kind = NumKind::measure(Unit::points);
    points.value = 5;
    points.width = 100;
    points.min = 0;
    edit(points);
    // An arrow key reports at once, without Enter. Shift makes the step ten times as large: 5 + 10
    // × 1 = 15.
    EXPECT_EQ(key(points, kUp, true), (NumOutcome{NumOutcome::Kind::Set, 15}));
    // The field does not change its record; the caller writes the outcome back, as done here by
    // hand.
    points.value = 15;
    enter(points);
    points.value = 0;
    edit(points);
    // 0 - 1 is clamped to 0 and still reported as Set, not as Unchanged.
    EXPECT_EQ(key(points, kDown), (NumOutcome{NumOutcome::Kind::Set, 0}));  // at `min` it stays
}

TEST_F(FieldFrames, SpinButtons) {
    NumField field = plain_field(std::nullopt);
    field.spin = true;
    // An absent value counts as 0, so one step up gives 1.
    EXPECT_EQ(click(field, ImVec2(15, 14)), (NumOutcome{NumOutcome::Kind::Set, 1}));  // upper half, from 0
    field.value = 4;
    // Shift steps by ten here too: 4 - 10 = -6, with no bound to stop it.
    EXPECT_EQ(click(field, ImVec2(15, 26), true), (NumOutcome{NumOutcome::Kind::Set, -6}));  // lower, Shift
    field.enabled = false;
    EXPECT_EQ(click(field, ImVec2(15, 14)).kind, NumOutcome::Kind::Unchanged);
    // Bounds that came reversed or as NaN: the value stays within what is known.
    field.enabled = true;
    field.min = NAN;
    field.max = 4.5;
    // The value is still 4, as outcomes are not written back: 4 + 1 = 5 is cut to 4.5, and the NaN
    // minimum is ignored.
    EXPECT_EQ(click(field, ImVec2(15, 14)), (NumOutcome{NumOutcome::Kind::Set, 4.5}));
    field.min = 5;
    field.max = 1;
    // The bounds 5 and 1 are read as 1 to 5, so the step from 4 to 5 is allowed.
    EXPECT_EQ(click(field, ImVec2(15, 14)), (NumOutcome{NumOutcome::Kind::Set, 5}));
}

// The popup window of the presets, when open.
ImGuiWindow* presets_popup() {
    // ImGui names its popup windows with this prefix and keeps closed ones in the list, so a
    // window must also be active to count as open.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && std::string_view(window->Name).starts_with("##Popup_")) return window;
    return nullptr;
}

TEST_F(FieldFrames, PresetsOpenEvenWhenDisabledAndReportAsTheyAre) {
    // The value is 1e-10 away from the preset 12, near enough to count as equal although the two
    // doubles differ.
    NumField field = plain_field(12.0000000001);
    field.presets = {6, 12, 200};
    field.max = 100;
    field.enabled = false;
    click(field, ImVec2(100, 20));  // the presets button: the right 18 points
    frame(field);
    ImGuiWindow* popup = presets_popup();
    ASSERT_NE(popup, nullptr);
    // The preset equal to the value within 1e-9 shows selected.
    const ImU32 header = ImGui::GetColorU32(ImGuiCol_Header);
    // The selection is visible only in what was drawn, so the popup's vertices are searched for
    // the colour of a selected row.
    bool selected_drawn = false;
    for (const ImDrawVert& v : popup->DrawList->VtxBuffer) selected_drawn = selected_drawn || v.col == header;
    EXPECT_TRUE(selected_drawn);
    // The third item (beyond `max`) is reported unclamped.
    const ImVec2 item(popup->Pos.x + 20, popup->Pos.y + ImGui::GetStyle().WindowPadding.y + 2 +
                                             2 * (ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y));
    // The field is still disabled, yet the choice is reported; the preset 200 is passed on
    // although `max` is 100.
    EXPECT_EQ(click(field, item), (NumOutcome{NumOutcome::Kind::Set, 200}));
}

}  // namespace
