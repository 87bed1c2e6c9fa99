/*
 * Connects the layout dialogs to their bodies and to the commands behind their OK buttons. One
 * entry point draws a body by kind, the other confirms by kind, and both tell the caller when the
 * kind is not theirs. Confirming reads the dialog's fields into parameters, runs a command through
 * the app, and for several kinds puts the dialog back into the app's slot when something fails.
 * New Document is checked field by field first, so that the problem can be shown beside the field
 * that caused it. New Document and Go to Page are confirmed here although their bodies are not
 * drawn here.
 */
#include "ui/dialogs/layout.hpp"

#include <cmath>
#include <utility>

#include "base/json/text.hpp"
#include "base/numeric.hpp"
#include "doc/document/build.hpp"
#include "engine/session.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/frame_options.hpp"
#include "ui/dialogs/guides.hpp"
#include "ui/dialogs/margins.hpp"
#include "ui/dialogs/setup.hpp"
#include "ui/dialogs/step_repeat.hpp"
#include "ui/dialogs/zavedu.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// This dialog is opened under its command's own name, so its id carries the "cmd:" prefix, while
// the command run on OK is named without it.
constexpr std::string_view kLayoutStepKind = "cmd:edit.stepAndRepeat";

// Puts the failed dialog back, without its preview, with the error as its status.
std::unexpected<std::string> layout_keep_open(DialogsApp& app, Dialog dialog, std::string error) {
    // The preview has been taken back by now, so its mark must go too. Left in place, it would
    // make the next OK cancel an interaction this dialog had not started again.
    dialog.fields.as_object().erase("_previewed");
    // The status gets the text as the app shows it, while the caller gets the error unchanged.
    // This line must come before the move of `error` below.
    dialog.set_field("status", Value(app.shown(error)));
    app.dialog = std::move(dialog);
    return std::unexpected(std::move(error));
}

// The previewing kinds: the preview is taken back, then the command runs once.
std::expected<Value, std::string> layout_confirm_previewing(DialogsApp& app, Dialog& dialog) {
    // Must happen before the command runs, or its change would be made on top of the previewed
    // one.
    if (dialog.fields.find("_previewed") != nullptr) app.session.cancel_interaction();
    const bool step = dialog.id == kLayoutStepKind;
    const std::string_view command = step                          ? "edit.stepAndRepeat"
                                     : dialog.id == "createGuides" ? "zavedu.createGuides"
                                                                   : "zavedu.marginsAndColumns";
    auto params = step ? step_and_repeat_params(app, dialog) : zavedu_dialog_params(dialog);
    // From here on a failure moves `dialog` back into the app, so the caller must not read its own
    // `dialog` after an error.
    if (!params) return layout_keep_open(app, std::move(dialog), std::move(params.error()));
    auto result = app.run(command, std::move(*params));
    if (!result) return layout_keep_open(app, std::move(dialog), std::move(result.error()));
    return result;
}

// A missing field means page 1, but a field that is present is resolved as typed, even when empty.
// A page that cannot be resolved gives an error and leaves the app's dialog slot alone.
std::expected<Value, std::string> layout_go_to_page(DialogsApp& app, const Dialog& dialog) {
    const Value* field = dialog.fields.find("page");
    const std::string text = field == nullptr ? std::string("1") : dialog.s("page");
    const std::optional<std::size_t> index = app.session.resolve_page(text);
    if (!index) return std::unexpected("no page \"" + text + "\"");
    canvas::go_to_page(app.canvas_app, *index);
    return Value();
}

// Whether a field holds something typed (an empty text counts as nothing).
bool layout_field_typed(const Dialog& dialog, std::string_view key) {
    // Only a missing field, a null and an empty text count as nothing typed. A text of blanks
    // counts as typed, so the number or length reading decides about it.
    const Value* value = dialog.fields.find(key);
    return value != nullptr && !value->is_null() && !(value->is_string() && value->as_string().empty());
}

// A whole count from `low` to `high`: `fallback` when nothing is typed; a
// fraction is cut to its whole part.
std::expected<std::uint64_t, NewDocumentProblem> layout_count(const Dialog& dialog, std::string_view key,
                                                              std::string_view label, std::uint64_t low,
                                                              std::uint64_t high, std::uint64_t fallback) {
    if (!layout_field_typed(dialog, key)) return fallback;
    const std::optional<double> n = dialog.n(key);
    // The upper test is against `high` + 1 so that a fraction above the top still passes and is
    // cut: with 1 to 216, 216.9 gives 216, while 217 and 0.5 are refused. Checking for a finite
    // value in range first also keeps the cast below defined.
    if (!n || !std::isfinite(*n) || *n < static_cast<double>(low) || *n >= static_cast<double>(high) + 1) {
        return std::unexpected(
            NewDocumentProblem{std::string(key), fmt::format("{} must be a whole number from {} to {}", label, low, high)});
    }
    return static_cast<std::uint64_t>(*n);
}

// A length from 0 up to the largest page side: `fallback` when nothing is typed.
std::expected<double, NewDocumentProblem> layout_length(const Dialog& dialog, std::string_view key,
                                                        std::string_view label, double fallback) {
    if (!layout_field_typed(dialog, key)) return fallback;
    const std::optional<double> value = dialog.m(key);
    // The limit comes from kLargestPageSide but the message spells out 216 in, so the two must be
    // changed together.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > velmora_doc::build::kLargestPageSide) {
        return std::unexpected(NewDocumentProblem{std::string(key), fmt::format("{} must be a length from 0 to 216 in", label)});
    }
    return *value;
}

}  // namespace

// Works on the fields without changing the dialog, and stops at the first one that fails, in the
// order pages, columns, then the lengths listed below. Width and height are not range checked
// here; that is left to the command.
std::expected<Value, NewDocumentProblem> new_document_params(const Dialog& dialog) {
    // A side that reads as no length goes as its text, which the command
    // refuses with the page-size message; an empty field keeps the preset.
    const auto length_or_null = [&](std::string_view key) {
        const std::optional<double> value = dialog.m(key);
        if (value) return Value(*value);
        const std::string text = dialog.s(key);
        return text.empty() ? Value() : Value(text);
    };
    const auto pages = layout_count(dialog, "pages", "Pages", 1, velmora_doc::build::kMaxPages, 1);
    if (!pages) return std::unexpected(pages.error());
    const auto columns = layout_count(dialog, "columns", "Columns", 1, 216, 1);
    if (!columns) return std::unexpected(columns.error());
    struct Length {
        std::string_view key, label;
        double fallback;
    };
    // The fallbacks are in points and match the kind's default texts: 12 is 1p0 and 36 is 3p0. The
    // order matters twice: it decides which problem is reported first, and the object built below
    // picks the lengths by index, 0 for the gutter, 1 to 4 for the margins and 5 for the bleed.
    constexpr Length kLengths[] = {{"gutter", "Gutter", 12.0},          {"marginTop", "Top", 36.0},
                                   {"marginBottom", "Bottom", 36.0},    {"marginInside", "Inside", 36.0},
                                   {"marginOutside", "Outside", 36.0}, {"bleed", "Bleed", 0.0}};
    double lengths[std::size(kLengths)] = {};
    for (std::size_t i = 0; i < std::size(kLengths); ++i) {
        const auto length = layout_length(dialog, kLengths[i].key, kLengths[i].label, kLengths[i].fallback);
        if (!length) return std::unexpected(length.error());
        lengths[i] = *length;
    }
    return Value(Object{{"width", length_or_null("width")},
                        {"height", length_or_null("height")},
                        {"pages", Value(*pages)},
                        {"facingPages", Value(dialog.b("facingPages"))},
                        {"columns", Value(*columns)},
                        {"gutter", Value(lengths[0])},
                        {"margins", Value(Object{{"top", Value(lengths[1])},
                                                 {"bottom", Value(lengths[2])},
                                                 {"inside", Value(lengths[3])},
                                                 {"outside", Value(lengths[4])}})},
                        {"bleed", Value(lengths[5])},
                        {"primaryTextFrame", Value(dialog.b("primaryTextFrame"))}});
}

namespace {

// OK of New Document: a field that cannot be used keeps the dialog open, with
// what was typed and the range beside that field; so does a page size the
// command refuses (beside the side that does not fit).
std::expected<Value, std::string> layout_confirm_new_document(DialogsApp& app, Dialog& dialog) {
    auto params = new_document_params(dialog);
    if (!params) {
        // Set before the dialog is moved back into the slot, so that the reopened dialog carries
        // both the field's key and its message.
        dialog.set_field("_fieldError", Value(Object{{"key", Value(params.error().key)}, {"message", Value(params.error().message)}}));
        return layout_keep_open(app, std::move(dialog), params.error().message);
    }
    auto result = app.run("file.new", std::move(*params));
    if (!result) {
        // The command does not say which side it refused, so the width is tested again. A width
        // that fits puts the message beside the height; one that does not fit or cannot be read
        // puts it beside the width.
        const std::optional<double> width = dialog.m("width");
        const bool width_fits = width && velmora_doc::build::page_side_fits(*width);
        dialog.set_field("_fieldError", Value(Object{{"key", Value(width_fits ? "height" : "width")}, {"message", Value(app.shown(result.error()))}}));
        return layout_keep_open(app, std::move(dialog), std::move(result.error()));
    }
    return result;
}

}  // namespace

bool layout_dialog_body(DialogsApp& app, Dialog& dialog) {
    if (dialog.id == "marginsAndColumns") {
        margins_and_columns_dialog(app, dialog);
    } else if (dialog.id == "createGuides") {
        create_guides_dialog(app, dialog);
    } else if (dialog.id == "documentSetup") {
        document_setup(app, dialog);
    } else if (dialog.id == "textFrameOptions") {
        // Runs before the body on each draw, so whatever it sets in the dialog is there when the
        // body reads the fields.
        seed_text_frame_options(app, dialog);
        text_frame_options_dialog(app, dialog);
    } else if (dialog.id == kLayoutStepKind) {
        step_and_repeat_dialog(app, dialog);
    } else {
        return false;
    }
    return true;
}

// The result has two levels: an empty optional means the kind is not handled here, while a filled
// one may still hold an error. Callers must check both.
std::optional<std::expected<Value, std::string>> confirm_layout_dialog(DialogsApp& app, Dialog& dialog) {
    if (dialog.id == "marginsAndColumns" || dialog.id == "createGuides" || dialog.id == kLayoutStepKind)
        return layout_confirm_previewing(app, dialog);
    if (dialog.id == "documentSetup") return app.run("zavedu.documentSetup", document_setup_params(dialog));
    if (dialog.id == "newDocument") return layout_confirm_new_document(app, dialog);
    if (dialog.id == "goToPage") return layout_go_to_page(app, dialog);
    if (dialog.id == "textFrameOptions") {
        // The confirm step works on a copy, so that after a failure the dialog goes back into the
        // slot with its fields as they were when OK was pressed.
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
