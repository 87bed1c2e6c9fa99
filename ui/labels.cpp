/*
 * Builds short interface texts and draws the small widgets that show them, such as the page popup,
 * the swatch tooltip and page menu entries. Display goes through the rtl helpers, and
 * page_menu_entry() falls back to a plain button when they supply no layout.
 */
#include "ui/labels.hpp"

#include <imgui.h>

#include <cmath>

#include <fmt/format.h>

#include "ui-kit/text.hpp"
#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui::labels {

std::vector<std::string> page_popup_labels(const velmora_doc::Document* doc, std::size_t pages) {
    std::vector<std::string> out;
    out.reserve(pages);
    // Without a document the labels are plain numbers from 1, so three pages give "1", "2" and
    // "3".
    for (std::size_t i = 0; i < pages; ++i) out.push_back(doc != nullptr ? doc->page_name(i) : std::to_string(i + 1));
    return out;
}

void page_popup(const VelmoraApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const velmora_doc::Document* doc = state != nullptr ? &*state->doc : nullptr;
    const std::vector<std::string> shown = page_popup_labels(doc, doc != nullptr ? doc->page_count() : 0);
    const float rows = static_cast<float>(shown.size()) * ImGui::GetTextLineHeightWithSpacing();
    // Fits the rows plus padding at top and bottom up to the cap; a longer list scrolls inside the
    // child.
    const float height = std::min(kPagePopupMostHeight, rows + 2 * ImGui::GetStyle().WindowPadding.y);
    if (ImGui::BeginChild("##page_popup", ImVec2(0, height))) {
        for (const std::string& label : shown) rtl::label(label);
    }
    // EndChild() must be called even when BeginChild() returns false.
    ImGui::EndChild();
}

std::string axis_text(std::string_view tag, double value) {
    const double rounded = std::round(value);  // halves away from zero
    // NaN and infinities become 0, as casting them to an integer is undefined. The cast also
    // removes a negative zero: -0.4 prints as 0, not -0.
    return fmt::format("{}:{}", tag, std::isfinite(rounded) ? static_cast<long long>(rounded) : 0LL);
}

std::string selection_kind(const base::json::Value& value) {
    if (value.is_object()) {
        const base::json::Value* kind = value.find("kind");
        if (kind != nullptr && kind->is_string()) return kind->as_string();
    } else if (value.is_string()) {
        return value.as_string();
    }
    // Reached for an object without a string "kind" and for values that are neither object nor
    // string.
    return "solid";
}

std::string_view page_box_label(std::string_view language, std::string_view key) {
    // Any key not matched below, "crop" included, keeps this label.
    std::string_view english = "Crop";
    if (key == "art") english = "Art";
    if (key == "bleed") english = "Bleed";
    if (key == "media") english = "Media";
    if (key == "trim") english = "Trim";
    return i18n::tr(language, english);
}

void swatch_header_tooltip(std::string_view text) {
    ImGui::BeginTooltip();
    rtl::label(text);
    ImGui::EndTooltip();
}

bool page_menu_entry(std::string_view language, std::string_view entry) {
    const std::string_view text = i18n::tr(language, entry);
    const kit::GalleyPtr laid = rtl::widget(text);
    if (!laid) return ImGui::Button(std::string(text).c_str());
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // Read before the button is submitted, because that moves the cursor; the text is painted over
    // the button from this corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The entries share one button label, so the pushed text is what keeps their ids apart.
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool clicked = ImGui::Button("##page_menu_entry", ImVec2(laid->width() + 2 * padding.x,
                                                                   laid->height() + 2 * padding.y));
    ImGui::PopID();
    kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *laid, at.x + padding.x, at.y + padding.y);
    return clicked;
}

}  // namespace velmora_ui::labels
