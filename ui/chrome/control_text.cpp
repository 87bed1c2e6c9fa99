// The text controls of the control bar: font family and style, size,
// tracking, leading and horizontal scale, paragraph alignment, indents and
// spacing, paragraph style and hyphenation, all read from the attributes at
// the text selection every frame.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/json/record.hpp"
#include "doc/attrs/para_enums.hpp"
#include "engine/session.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/num_field.hpp"
#include "ui/widgets/widgets.hpp"

namespace velmora_ui::chrome {
namespace {

using base::json::Object;
using base::json::Value;

// One alignment button. The align text does double duty: it is compared with the paragraph's
// present alignment to light the button, and sent to the type.para command on a click.
struct TextBarAlign {
    std::string_view icon;
    std::string_view align;
    std::string_view tooltip;
};
// The order sets the layout: control_text puts the first three on the upper row and starts the
// lower one at index 3.
constexpr std::array<TextBarAlign, 5> kTextBarAligns = {{
    {"align-left", "left", "Align left"},
    {"align-center", "center", "Align center"},
    {"align-right", "right", "Align right"},
    {"align-justify", "leftJustified", "Justify with last line aligned left"},
    {"align-justify-all", "fullyJustified", "Justify all lines"},
}};

// Accepts a null object, so the readers below can be called without a check when the selection
// yields no attributes or lacks a "chars" or "para" part.
const Value* text_bar_member(const Value* object, std::string_view key) {
    return object != nullptr ? object->find(key) : nullptr;
}

// A missing or non-numeric member gives nullopt, not 0, so a field can tell "no value" from a real
// zero.
std::optional<double> text_bar_number(const Value* object, std::string_view key) {
    const Value* v = text_bar_member(object, key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->as_f64();
}

// A missing member, or one that is not text, reads as an empty string.
std::string text_bar_text(const Value* object, std::string_view key) {
    const Value* v = text_bar_member(object, key);
    return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// Fractions are cut off, so 2.9 counts as 2. Negative numbers and NaN fail the test for being
// above zero and count as 0, which also keeps them out of the cast to an unsigned type.
std::uint64_t text_bar_count(const Value& attrs, std::string_view key) {
    const Value* v = attrs.find(key);
    if (v == nullptr || !v->is_number()) return 0;
    const double n = v->as_f64();
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

// The paragraph's alignment name, read from a plain text or the tagged form; "left" when unreadable.
std::string text_bar_align(const Value* para) {
    const Value* v = text_bar_member(para, "align");
    if (v == nullptr) return "left";
    // Reading into the enum and writing it back brings both forms to one spelling, the one
    // compared with kTextBarAligns.
    if (const auto align = base::json::read<velmora_doc::attrs::Align>(*v)) {
        if (const auto name = base::json::to_value(*align); name && name->is_string()) return name->as_string();
    }
    return "left";
}

// Sends a single character attribute, wrapped as {"attrs": {"size": 12}}. The other attributes are
// not named in the command.
void text_bar_char(ChromeApp& app, std::string_view key, Value value) {
    (void)app.run("type.char", Value(Object{{"attrs", Value(Object{{std::string(key), std::move(value)}})}}));
}

// The paragraph counterpart of text_bar_char, with the same wrapping.
void text_bar_para(ChromeApp& app, std::string_view key, Value value) {
    (void)app.run("type.para", Value(Object{{"attrs", Value(Object{{std::string(key), std::move(value)}})}}));
}

// The kind is taken by value and moved in, so a caller can pass one measure to several fields, as
// the paragraph grid does.
widgets::NumField text_bar_field(const char* salt, std::optional<double> value, widgets::NumKind kind, float width) {
    widgets::NumField f;
    f.salt = salt;
    f.value = value;
    f.kind = std::move(kind);
    f.width = width;
    return f;
}

// A grid of two rows of (label, field) pairs, 4 apart across and 3 down.
struct TextBarCell {
    std::string_view label;
    widgets::NumField field;
};
// Cells run row by row: 0 and 1 above, 2 and 3 below. The grid only draws and stores each result
// at its cell's index; the caller runs the commands afterwards, so cells and the code that reads
// outcomes must agree on the order.
void text_bar_grid(const char* id, std::array<TextBarCell, 4>& cells, std::array<widgets::NumOutcome, 4>& outcomes) {
    ImGui::PushID(id);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 3));
    ImGui::BeginGroup();
    // The wider label of each column sets the width for both rows, so that the fields line up
    // beneath each other. Cells 0 and 2 share the first column, cells 1 and 3 the second.
    const float first = std::max(bar_label_width(cells[0].label), bar_label_width(cells[2].label));
    const float third = std::max(bar_label_width(cells[1].label), bar_label_width(cells[3].label));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Odd cells stay on the row; even ones begin a new one.
        if (i % 2 == 1) ImGui::SameLine();
        bar_label(cells[i].label, i % 2 == 0 ? first : third);
        ImGui::SameLine();
        outcomes[i] = cells[i].field.show_or_clear();
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// Closes one section of the bar and leaves the cursor on the same row for the next.
void text_bar_next() {
    ImGui::SameLine();
    vsep();
    ImGui::SameLine();
}

}  // namespace

// Draws the sections from left to right. Without an active document nothing is drawn; with one but
// no text attributes the controls still appear, with empty values or their fallbacks. An edit runs
// its own command for the one attribute it touches.
void control_text(ChromeApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    const auto unit = state->doc->settings->horizontal_units;
    // This shared pointer must live to the end of the function: chars and para point into the
    // value it holds and are read again after commands have run.
    const std::shared_ptr<const Value> attrs = app.selected_text_attrs();
    const Value* chars = attrs ? attrs->find("chars") : nullptr;
    const Value* para = attrs ? attrs->find("para") : nullptr;

    // Captions.
    {
        ImGui::BeginGroup();
        const auto caption = [](std::string_view text, kit::Color32 colour) {
            // The text is laid out before its space is claimed, as its width decides the space.
            // Narrow signs get at least 12, and the height of a number field puts each caption
            // level with a row of fields.
            const kit::GalleyPtr laid = paint::line(text, theme::semibold(15), colour);
            ImGui::Dummy(ImVec2(std::max(paint::width_of(laid), 12.0F), widgets::kNumFieldHeight));
            const kit::Rect r = paint::item_rect();
            paint::text_centred(laid, (r.min_x + r.max_x) / 2, (r.min_y + r.max_y) / 2);
        };
        caption("A", tokens.text_strong);
        caption("\u00B6", tokens.text_muted);
        ImGui::EndGroup();
    }
    text_bar_next();

    // Font family and style.
    const std::string family = text_bar_text(chars, "fontFamily");
    const std::string style = text_bar_text(chars, "fontStyle");
    {
        ImGui::BeginGroup();
        // The family combo returns the pick and leaves applying it to this code; nothing is taken
        // back from the style combo below.
        if (const auto picked = app.font_family_combo("font_family", family, 170))
            app.apply_text_font_family(*picked);
        ImGui::PushID("ctl_font_style");
        app.font_style_combo(family, style, 170);
        ImGui::PopID();
        ImGui::EndGroup();
    }
    text_bar_next();

    // Character grid.
    {
        const std::optional<double> size = text_bar_number(chars, "size");
        // The leading to show has two sources. The "points" kind gives its stored value. Otherwise
        // it is worked out as the size times the paragraph's autoLeading, or 1.2 without one: 12
        // pt text shows 14.4. With neither a points kind nor a size the field stays empty.
        std::optional<double> leading;
        const Value* lead = text_bar_member(chars, "leading");
        const Value* kind = lead != nullptr ? lead->find("kind") : nullptr;
        if (kind != nullptr && kind->is_string() && kind->as_string() == "points") {
            // A points leading without a number stays empty; it does not fall back to the
            // automatic figure.
            leading = text_bar_number(lead, "value");
        } else if (size) {
            leading = *size * text_bar_number(para, "autoLeading").value_or(1.2);
        }
        // The scale is held as a factor and shown as a percentage: 0.95 appears as 95, and the
        // edit below divides by 100 again.
        const std::optional<double> scale = text_bar_number(chars, "hScale");
        std::array<TextBarCell, 4> cells = {{
            {"\U0001D413", text_bar_field("csize", size, widgets::NumKind::plain(" pt", 2), 54)},
            {i18n::tr(language, "VA"),
             text_bar_field("ctrack", text_bar_number(chars, "tracking"), widgets::NumKind::plain("", 0), 48)},
            {"\u0100", text_bar_field("clead", leading, widgets::NumKind::plain(" pt", 2), 54)},
            {i18n::tr(language, "IT"), text_bar_field("chs", scale ? std::optional(*scale * 100) : std::nullopt,
                                                      widgets::NumKind::plain("%", 0), 48)},
        }};
        std::array<widgets::NumOutcome, 4> out;
        text_bar_grid("ctl_char", cells, out);
        // The indexes follow the cells above: size, tracking, leading, horizontal scale. Moving a
        // cell means moving its line here.
        if (out[0].set()) text_bar_char(app, "size", Value(out[0].value));
        if (out[1].set()) text_bar_char(app, "tracking", Value(out[1].value));
        // An edit is written in the points form, so typing a value turns an automatic leading into
        // a fixed one.
        if (out[2].set())
            text_bar_char(app, "leading", Value(Object{{"kind", "points"}, {"value", out[2].value}}));
        if (out[3].set()) text_bar_char(app, "hScale", Value(out[3].value / 100));
    }
    text_bar_next();

    // Alignment: three buttons over two.
    {
        const std::string align = text_bar_align(para);
        ImGui::PushID("ctl_align");
        ImGui::BeginGroup();
        for (std::size_t i = 0; i < kTextBarAligns.size(); ++i) {
            // Index 3 gets no SameLine and so starts the lower row.
            if (i != 0 && i != 3) ImGui::SameLine();
            const TextBarAlign& a = kTextBarAligns[i];
            if (icons::button(a.icon, 20, a.align == align, a.tooltip).clicked)
                text_bar_para(app, "align", Value(std::string(a.align)));
        }
        ImGui::EndGroup();
        ImGui::PopID();
    }
    text_bar_next();

    // Paragraph grid.
    {
        const auto measure = widgets::NumKind::measure(unit);
        // Row by row: left indent and space before, then first line indent and space after.
        std::array<TextBarCell, 4> cells = {{
            {"\u2192|", text_bar_field("cli", text_bar_number(para, "leftIndent"), measure, 54)},
            {"\u2191\u00B6", text_bar_field("csb", text_bar_number(para, "spaceBefore"), measure, 54)},
            {"\u2192\u00B6", text_bar_field("cfi", text_bar_number(para, "firstLineIndent"), measure, 54)},
            {"\u2193\u00B6", text_bar_field("csa", text_bar_number(para, "spaceAfter"), measure, 54)},
        }};
        std::array<widgets::NumOutcome, 4> out;
        text_bar_grid("ctl_para", cells, out);
        // Must stay in the order of the cells, since results are matched to attributes by index
        // alone.
        constexpr std::array<std::string_view, 4> kKeys = {"leftIndent", "spaceBefore", "firstLineIndent", "spaceAfter"};
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i].set()) text_bar_para(app, kKeys[i], Value(out[i].value));
    }
    text_bar_next();

    // Paragraph style and hyphenation.
    {
        ImGui::BeginGroup();
        const std::string style_name = attrs ? text_bar_text(&*attrs, "paragraphStyle") : std::string();
        // The sum is taken before the comparison, so either kind of override is enough: 0
        // paragraph and 2 character overrides mark the style as overridden.
        const bool overridden =
            attrs && text_bar_count(*attrs, "paraOverrides") + text_bar_count(*attrs, "charOverrides") != 0;
        app.para_style_combo(style_name, overridden, 170);
        const Value* hyphenate = text_bar_member(para, "hyphenate");
        // Only an explicit false unticks the box; a missing or non-boolean value shows it ticked.
        bool on = hyphenate == nullptr || !hyphenate->is_bool() || hyphenate->as_bool();
        if (widgets::checkbox(on, i18n::tr(language, "Hyphenate")).changed) text_bar_para(app, "hyphenate", Value(on));
        ImGui::EndGroup();
    }
}

}  // namespace velmora_ui::chrome
