/*
 * Routes a dialog by its id, once to draw its body and once to run its command at OK. The two
 * lists are separate: a kind can be drawn here without having a command here, and "frameSize" is
 * confirmed here but drawn by message_dialog_body. Parameters are built from the dialog's fields
 * at the moment of OK and passed to app.run. The remaining functions are helpers for the bodies;
 * choice_combo reports a choice and leaves storing it to its caller.
 */
#include "ui/dialogs/object_confirm.hpp"

#include <imgui.h>

#include "base/numeric.hpp"
#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui/dialogs/color_picker.hpp"
#include "ui/dialogs/color_settings.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/fitting.hpp"
#include "ui/dialogs/import_options.hpp"
#include "ui/dialogs/menus_dialog.hpp"
#include "ui/dialogs/messages.hpp"
#include "ui/dialogs/place_pdf.hpp"
#include "ui/dialogs/qr_code.hpp"
#include "ui/dialogs/small.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Value;

}  // namespace

bool object_dialog_body(DialogsApp& app, Dialog& dialog) {
    const std::string_view kind = dialog.id;
    if (kind == "pdfImport") {
        place_pdf_dialog(app, dialog);
    } else if (kind == "layerOptions") {
        layer_options_dialog(app, dialog);
    } else if (kind == "colorSettings") {
        color_settings_dialog(app, dialog);
    } else if (kind == "importOptions") {
        import_options_dialog(app, dialog);
    } else if (kind == "fittingOptions") {
        fitting_options_dialog(app, dialog);
    } else if (kind == "qrCode") {
        qr_code_dialog(app, dialog);
    } else if (kind == "menus") {
        menus_dialog(app, dialog);
    } else if (kind == "colorPicker") {
        color_picker(dialog);
    } else {
        // The second call runs only if the first returned false, so one dialog never gets two
        // bodies. When both decline, the caller learns that the kind is unknown.
        return small_dialog_body(app, dialog) || message_dialog_body(app, dialog);
    }
    return true;
}

// The two layers of the result differ in meaning: an empty optional says the kind is not handled
// here, while an error inside it says the command ran and was refused.
std::optional<std::expected<Value, std::string>> confirm_object_dialog(DialogsApp& app, Dialog& dialog) {
    const std::string_view kind = dialog.id;
    if (kind == "frameSize") return app.run("frame.create", frame_size_params(dialog));
    if (kind == "fittingOptions") return app.run("object.fittingOptions", fitting_options_params(dialog));
    if (kind == "polygonSettings") return app.run("tool.polygonSettings", polygon_settings_params(dialog));
    if (kind == "layerOptions") return app.run("object.layerOptions", layer_options_params(dialog));
    if (kind == "qrCode") return app.run("object.qrCode", qr_code_params(app, dialog));
    if (kind == "colorPicker") return app.run("object.color", color_picker_params(dialog));
    return std::nullopt;
}

std::optional<std::size_t> choice_combo(Dialog& dialog, std::string_view id, std::string_view shown,
                                        std::span<const std::string> labels,
                                        const std::function<bool(std::size_t)>& selected, float width) {
    std::optional<std::size_t> picked;
    // The range form is used because a string_view need not end in a null character. Every combo
    // here is called "##choice", so this id is what tells them apart.
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(width);
    (void)focus_stop(dialog, id);
    const bool open = ImGui::BeginCombo("##choice", std::string(shown).c_str());
    const int step = combo_stop_drawn(dialog, id, open);
    if (open) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(labels[i].c_str(), selected(i))) picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // A click wins over a key step. The current entry is searched for only when a step is due, and
    // the first one that `selected` accepts counts; with none, stepped_choice gets an empty
    // position.
    if (!picked && step != 0) {
        std::optional<std::size_t> current;
        for (std::size_t i = 0; i < labels.size() && !current; ++i)
            if (selected(i)) current = i;
        picked = stepped_choice(current, labels.size(), step);
    }
    ImGui::PopID();
    return picked;
}

void sized_label(std::string_view text, float size, bool semibold) {
    float drawn = size;
    const kit::FontId font_id = semibold ? theme::semibold(size) : kit::FontId{size, kit::Family::proportional()};
    ImFont* font = kit::find_font(ImGui::GetCurrentContext(), font_id, &drawn);
    // Without a matching font the label is drawn in the current one. Push and pop depend on the
    // same test, which keeps ImGui's font stack balanced.
    if (font != nullptr) ImGui::PushFont(font);
    rtl::label(text, rtl::WrapMode::Wrap);
    if (font != nullptr) ImGui::PopFont();
}

// A plain cast of a double that is out of range or not a number would be undefined behaviour.
std::uint64_t confirm_count(double value) { return base::saturating_cast<std::uint64_t>(value); }

}  // namespace velmora_ui::dialogs
