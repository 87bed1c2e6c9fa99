#include "ui/dialogs/layout.hpp"

#include <cmath>
#include <utility>

#include "base/json/text.hpp"
#include "base/numeric.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/frame_options.hpp"
#include "ui/dialogs/guides.hpp"
#include "ui/dialogs/margins.hpp"
#include "ui/dialogs/setup.hpp"
#include "ui/dialogs/step_repeat.hpp"
#include "ui/dialogs/zavedu.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

constexpr std::string_view kLayoutStepKind = "cmd:edit.stepAndRepeat";

// Puts the failed dialog back, without its preview, with the error as its status.
std::unexpected<std::string> layout_keep_open(VelmoraApp& app, Dialog dialog, std::string error) {
    dialog.fields.as_object().erase("_previewed");
    dialog.set_field("status", Value(error));
    app.dialog = std::move(dialog);
    return std::unexpected(std::move(error));
}

// The previewing kinds: the preview is taken back, then the command runs once.
std::expected<Value, std::string> layout_confirm_previewing(VelmoraApp& app, Dialog& dialog) {
    if (dialog.fields.find("_previewed") != nullptr) app.session.cancel_interaction();
    const bool step = dialog.id == kLayoutStepKind;
    const std::string_view command = step                          ? "edit.stepAndRepeat"
                                     : dialog.id == "createGuides" ? "zavedu.createGuides"
                                                                   : "zavedu.marginsAndColumns";
    auto params = step ? step_and_repeat_params(app, dialog) : zavedu_dialog_params(dialog);
    if (!params) return layout_keep_open(app, std::move(dialog), std::move(params.error()));
    auto result = app.run(command, std::move(*params));
    if (!result) return layout_keep_open(app, std::move(dialog), std::move(result.error()));
    return result;
}

std::expected<Value, std::string> layout_go_to_page(VelmoraApp& app, const Dialog& dialog) {
    const Value* field = dialog.fields.find("page");
    const std::string text = field == nullptr ? std::string("1") : dialog.s("page");
    const std::optional<std::size_t> index = app.session.resolve_page(text);
    if (!index) return std::unexpected("no page \"" + text + "\"");
    canvas::go_to_page(app, *index);
    return Value();
}

// A count that is not raised: negative and not-a-number give 0; `fallback`
// when the field holds no number.
std::uint64_t layout_plain_count(const Dialog& dialog, std::string_view key, std::uint64_t fallback) {
    const std::optional<double> n = dialog.n(key);
    return n ? base::saturating_cast<std::uint64_t>(*n) : fallback;
}

double layout_measure_or(const Dialog& dialog, std::string_view key, double fallback) {
    const std::optional<double> value = dialog.m(key);
    return value ? *value : fallback;
}

}  // namespace

Value new_document_params(const Dialog& dialog) {
    // A side that reads as no length goes as its text, which the command
    // refuses with the page-size message; an empty field keeps the preset.
    const auto length_or_null = [&](std::string_view key) {
        const std::optional<double> value = dialog.m(key);
        if (value) return Value(*value);
        const std::string text = dialog.s(key);
        return text.empty() ? Value() : Value(text);
    };
    return Value(Object{{"width", length_or_null("width")},
                        {"height", length_or_null("height")},
                        {"pages", Value(layout_plain_count(dialog, "pages", 1))},
                        {"facingPages", Value(dialog.b("facingPages"))},
                        {"columns", Value(layout_plain_count(dialog, "columns", 1))},
                        {"gutter", Value(layout_measure_or(dialog, "gutter", 12.0))},
                        {"margins", Value(Object{{"top", Value(layout_measure_or(dialog, "marginTop", 36.0))},
                                                 {"bottom", Value(layout_measure_or(dialog, "marginBottom", 36.0))},
                                                 {"inside", Value(layout_measure_or(dialog, "marginInside", 36.0))},
                                                 {"outside", Value(layout_measure_or(dialog, "marginOutside", 36.0))}})},
                        {"bleed", Value(layout_measure_or(dialog, "bleed", 0.0))},
                        {"primaryTextFrame", Value(dialog.b("primaryTextFrame"))}});
}

bool layout_dialog_body(VelmoraApp& app, Dialog& dialog) {
    if (dialog.id == "marginsAndColumns") {
        margins_and_columns_dialog(app, dialog);
    } else if (dialog.id == "createGuides") {
        create_guides_dialog(app, dialog);
    } else if (dialog.id == "documentSetup") {
        document_setup(app, dialog);
    } else if (dialog.id == "textFrameOptions") {
        seed_text_frame_options(app, dialog);
        text_frame_options_dialog(app, dialog);
    } else if (dialog.id == kLayoutStepKind) {
        step_and_repeat_dialog(app, dialog);
    } else {
        return false;
    }
    return true;
}

std::optional<std::expected<Value, std::string>> confirm_layout_dialog(VelmoraApp& app, Dialog& dialog) {
    if (dialog.id == "marginsAndColumns" || dialog.id == "createGuides" || dialog.id == kLayoutStepKind)
        return layout_confirm_previewing(app, dialog);
    if (dialog.id == "documentSetup") return app.run("zavedu.documentSetup", document_setup_params(dialog));
    if (dialog.id == "newDocument") return app.run("file.new", new_document_params(dialog));
    if (dialog.id == "goToPage") return layout_go_to_page(app, dialog);
    if (dialog.id == "textFrameOptions") {
        Dialog kept = dialog;
        auto result = confirm_text_frame_options(app, kept);
        if (!result) {
            app.ui.status = result.error();
            app.dialog = std::move(dialog);
        }
        return result;
    }
    return std::nullopt;
}

}  // namespace velmora_ui::dialogs
