/*
 * Draws the question and message dialogs by the dialog's id and turns the fields of "frameSize"
 * into command parameters. message_dialog_body compares the id with each kind in turn and draws at
 * most one body. Nothing is kept here between frames: texts are read from the dialog's fields on
 * each call. Width and height are edited under the same keys that frame_size_params reads, while
 * x, y, spread, shape and content have no control here and must already be in the dialog.
 */
#include "ui/dialogs/messages.hpp"

#include <imgui.h>

#include "engine/session.hpp"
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

// The template translated, "{}" replaced by `text`.
std::string message_filled(std::string_view language, std::string_view key, std::string_view text) {
    // Works on its own copy, so the translated template stays intact. Only the first "{}" is
    // replaced and the inserted text is not searched again, so a title that itself contains "{}"
    // is shown as it is. A translation without the mark comes back unfilled.
    std::string out(i18n::tr(language, key));
    if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, text);
    return out;
}

void frame_size_dialog(std::string_view language, Dialog& dialog) {
    // ImGui allows EndTable only after a BeginTable that returned true, hence the early return.
    if (!ImGui::BeginTable("fs", 2, ImGuiTableFlags_SizingFixedFit)) return;
    for (const auto& [label, key] : {std::pair{"Width", "width"}, std::pair{"Height", "height"}}) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        rtl::label(i18n::tr(language, label));
        ImGui::TableNextColumn();
        text_field(dialog, key, 90);
    }
    ImGui::EndTable();
}

void alert_dialog(const Dialog& dialog) {
    const std::string file = dialog.s("file");
    if (!file.empty()) {
        // Isolated only when it holds right-to-left letters (the marks themselves are never drawn).
        sized_label(rtl::isolate(file), 13, true);
        ImGui::Dummy(ImVec2(1, 4));
    }
    rtl::label(dialog.s("message"), rtl::WrapMode::Wrap);
}

// A missing field and one that is not a number both count as 0, so the rectangle's corner falls
// back to the origin on that axis.
double message_number_or_zero(const Dialog& dialog, std::string_view key) {
    const Value* value = dialog.fields.find(key);
    return value != nullptr && value->is_number() ? value->as_f64() : 0.0;
}

}  // namespace

bool message_dialog_body(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    if (dialog.id == "frameSize") {
        frame_size_dialog(language, dialog);
    } else if (dialog.id == "closeDocument") {
        rtl::label(message_filled(language, "\u201c{}\u201d has changes that are not saved. Save them before closing?",
                                  dialog.s("title")),
                   rtl::WrapMode::Wrap);
    } else if (dialog.id == "updateLink") {
        rtl::label(message_filled(language,
                                  "\u201c{}\u201d has been edited in this layout. Updating replaces those edits with "
                                  "the text from the file.",
                                  dialog.s("files")),
                   rtl::WrapMode::Wrap);
    } else if (dialog.id == "alert") {
        alert_dialog(dialog);
    } else if (dialog.id == "stopTask") {
        // Any value of "then" other than "quit" gets the wording about closing.
        rtl::label(i18n::tr(language, dialog.s("then") == "quit" ? "An export is running: stop it and quit?"
                                                                 : "An export is running: stop it and close?"),
                   rtl::WrapMode::Wrap);
    } else {
        return false;
    }
    return true;
}

// The rectangle is sent as two corners, not as a corner and a size: x 10, y 20, width 100 and
// height 50 give [10, 20, 110, 70]. A side for which dialog.m gives no value counts as 72.
Value frame_size_params(const Dialog& dialog) {
    const double x = message_number_or_zero(dialog, "x");
    const double y = message_number_or_zero(dialog, "y");
    const double w = dialog.m("width").value_or(72.0);
    const double h = dialog.m("height").value_or(72.0);
    // Passed on as the JSON value it is, without conversion; only a missing field becomes 0.
    const Value* spread = dialog.fields.find("spread");
    return Value(Object{{"spread", spread != nullptr ? *spread : Value(std::uint64_t{0})},
                        {"shape", dialog.s("shape")},
                        {"content", dialog.s("content")},
                        {"rect", Value(Array{Value(x), Value(y), Value(x + w), Value(y + h)})}});
}

}  // namespace velmora_ui::dialogs
