/*
 * Draws the Generate QR Code form and builds the parameters that go with it at OK. The field
 * "type" steers the form: it picks the label of the drop-down and, through qr_fields_of, the rows
 * below it. What is typed goes into the fields of the Dialog, and qr_code_params copies them,
 * adding a place on the page when a document is open with nothing selected.
 */
#include "ui/dialogs/qr_code.hpp"

#include <imgui.h>

#include <array>

#include "engine/session.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// Stored value and English label, in the order of the drop-down, whose picked index is used on
// this array. A type added here also needs a branch in qr_fields_of, or it gets the URL row.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kQrTypes{{
    {"url", "Web Hyperlink"},
    {"text", "Plain Text"},
    {"sms", "Text Message"},
    {"email", "Email"},
    {"vcard", "Business Card"},
}};

// The web and plain text types share the key "content", so both rows edit the same field.
constexpr QrField kQrUrlFields[] = {{"content", "URL:"}};
constexpr QrField kQrTextFields[] = {{"content", "Text:"}};
constexpr QrField kQrSmsFields[] = {{"number", "Cell Number:"}, {"message", "Message:"}};
constexpr QrField kQrEmailFields[] = {{"to", "Email Address:"}, {"subject", "Subject:"}, {"body", "Message:"}};
constexpr QrField kQrCardFields[] = {
    {"name", "Name:"}, {"org", "Organization:"}, {"phone", "Phone:"}, {"email", "Email:"}, {"url", "URL:"}};

void qr_field_row(std::string_view label, Dialog& dialog, std::string_view key, float width) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    rtl::label(label);
    ImGui::TableNextColumn();
    text_field(dialog, key, width);
}

}  // namespace

std::span<const QrField> qr_fields_of(std::string_view type) {
    if (type == "text") return kQrTextFields;
    if (type == "sms") return kQrSmsFields;
    if (type == "email") return kQrEmailFields;
    if (type == "vcard") return kQrCardFields;
    return kQrUrlFields;
}

std::string qr_type_label(std::string_view language, const Dialog& dialog) {
    const std::string type = dialog.s("type");
    for (const auto& [value, label] : kQrTypes)
        if (value == type) return std::string(i18n::tr(language, label));
    return std::string(i18n::tr(language, "Web Hyperlink"));
}

void qr_code_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // The type is copied before the drop-down is drawn, so after a pick the rows of the old type
    // are drawn once more and the new ones follow in the next frame.
    const std::string type = dialog.s("type");
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, "Type:"));
    ImGui::SameLine();
    std::vector<std::string> labels;
    for (const auto& entry : kQrTypes) labels.emplace_back(i18n::tr(language, entry.second));
    const auto picked = choice_combo(dialog, "qr_type", qr_type_label(language, dialog), labels,
                                     [&](std::size_t i) { return kQrTypes[i].first == type; }, 160);
    if (picked) dialog.set_field("type", Value(std::string(kQrTypes[*picked].first)));

    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (ImGui::BeginTable("qr_fields", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (const QrField& field : qr_fields_of(type))
            qr_field_row(i18n::tr(language, field.label), dialog, field.key, 260);
        qr_field_row(i18n::tr(language, "Color:"), dialog, "color", 160);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

Value qr_code_params(const DialogsApp& app, const Dialog& dialog) {
    // The copy takes in the fields of types not chosen too. Anything but an object is replaced by
    // an empty object, which the as_object calls below rely on.
    Value params = dialog.fields.is_object() ? dialog.fields : Value(Object{});
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || !state->selection.items.empty()) return params;
    const velmora_engine::Document& doc = *state->doc;
    const std::size_t page = canvas::current_page(app.canvas_app).value_or(0);
    std::size_t spread = 0;
    double x = 0.0;
    if (const auto at = doc.locate_page(page)) {
        spread = at->first;
        x = doc.spreads[at->first]->pages[at->second].x;
    }
    // A square of 144 by 144, set 36 in from the page's left edge: for a page at x 612 it is [648,
    // 36, 792, 180]. When the page is not found, x and the spread are still 0.
    params.as_object().insert_or_assign("rect", Value(Array{Value(x + 36), Value(36.0), Value(x + 180), Value(180.0)}));
    params.as_object().insert_or_assign("spread", Value(static_cast<std::uint64_t>(spread)));
    return params;
}

}  // namespace velmora_ui::dialogs
