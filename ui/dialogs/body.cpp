/*
 * Classifies a dialog by its id and draws the matching body. An exact match in kBodyKinds comes
 * first, then the "cmd:" prefix, and everything else has no body. Kinds of their own are offered
 * to a chain of body functions, with plain field rows as the fallback.
 */
#include "ui/dialogs/body.hpp"

#include <imgui.h>

#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/file_confirm.hpp"
#include "ui/dialogs/form.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/dialogs/object_confirm.hpp"
#include "ui/dialogs/style/style_options.hpp"
#include "ui/dialogs/text_confirm.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Value;

// The kinds that have a body of their own.
constexpr std::string_view kBodyKinds[] = {
    "findChange",        "newDocument",       "pdfImport",          "layerOptions",       "colorSettings",
    "frameSize",         "closeDocument",     "updateLink",         "alert",              "footnoteOptions",
    "menus",             "importOptions",     "newWorkspace",       "fittingOptions",     "polygonSettings",
    "goToPage",          "ruby",              "insertTable",        "qrCode",             "cmd:toc.generate",
    "insertXref",        "userDictionary",    "paragraphStyleOptions", "paragraphRules",  "characterStyleOptions",
    "deleteParagraphStyle", "deleteCharacterStyle", "findFont",     "print",              "pdfExport",
    "preferences",       "colorPicker",       "documentSetup",      "marginsAndColumns",  "createGuides",
    "textFrameOptions",  "keyboardShortcuts", "cmd:edit.stepAndRepeat", "deleteSwatch",
    "stopTask",
};

// The body of a kind whose own body is still to come: its fields, one row
// each, a name and the value as text; fields starting with "_" are internal.
void field_rows(std::string_view language, const Dialog& dialog) {
    // Fields that are not an object give a null pointer here, and nothing is drawn.
    const base::json::Object* fields = dialog.fields.if_object();
    if (fields == nullptr) return;
    for (const auto& [name, value] : *fields) {
        if (name.starts_with('_')) continue;
        rtl::label(i18n::tr(language, humanize(name)));
        // A fixed offset lines the values up in one column whatever the length of the names.
        ImGui::SameLine(160);
        rtl::label(dialog.s(name));
    }
}

}  // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const std::string_view> own_body_kinds() { return kBodyKinds; }

BodyKind body_of(std::string_view kind) {
    // The list must be searched before the prefix test: "cmd:toc.generate" and
    // "cmd:edit.stepAndRepeat" are in it and would otherwise get the generic command form.
    for (std::string_view own : kBodyKinds)
        if (own == kind) return BodyKind::own;
    if (kind.starts_with("cmd:")) return BodyKind::command_form;
    return BodyKind::none;
}

void dialog_body(DialogsApp& app, Dialog& dialog, float max_height, float ui_scale) {
    (void)ui_scale;
    switch (body_of(dialog.id)) {
        case BodyKind::none:
            return;
        case BodyKind::command_form:
            command_form(app, dialog);
            return;
        case BodyKind::own:
            // Each function answers whether it drew the dialog, and the first true ends the chain,
            // so at most one of them claims a kind. A kind listed in kBodyKinds that none of them
            // claims still shows its fields as rows.
            if (!layout_dialog_body(app, dialog) && !style_dialog_body(app, dialog) && !text_dialog_body(app, dialog) &&
                !app_dialog_body(app, dialog, max_height) && !object_dialog_body(app, dialog))
                field_rows(app.ui.language, dialog);
            return;
    }
}

// A missing field or one that is not an array gives an empty list. Since other elements are
// dropped, positions can shift: ["a", 3, "b"] gives "b" index 1, not 2.
std::vector<std::string> field_strings(const Dialog& dialog, std::string_view key) {
    std::vector<std::string> out;
    const Value* value = dialog.fields.find(key);
    if (const base::json::Array* items = value != nullptr ? value->if_array() : nullptr)
        for (const Value& item : *items)
            if (item.is_string()) out.push_back(item.as_string());
    return out;
}

}  // namespace velmora_ui::dialogs
