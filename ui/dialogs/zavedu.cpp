/*
 * Builds command parameters from the fields of two layout dialogs and keeps a live preview in step
 * with them. The builders stop at the first length that does not read and return its message,
 * while counts are corrected and not refused. The preview's state between frames is the field
 * "_previewed": absent, no interaction has been started for this dialog; present, it holds the
 * parameters last tried. Each frame with the box ticked builds the parameters afresh and compares
 * them with that field, so an unchanged dialog costs no command.
 */
#include "ui/dialogs/zavedu.hpp"

#include <cmath>
#include <fmt/format.h>
#include <utility>

#include "base/numeric.hpp"
#include "engine/session.hpp"
#include "ui/messages.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// A length that must read, be finite and not negative; -0 reads as 0.
std::expected<double, std::string> zavedu_length(const Dialog& dialog, std::string_view key, std::string_view name) {
    const std::optional<double> value = dialog.m(key);
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::unexpected(fmt::format("Enter a valid {}, e.g. 12 or 12 mm.", name));
    // Negative zero passes the test above, because -0.0 < 0 is false, so its sign is dropped here.
    return *value == 0 ? 0.0 : *value;
}

std::expected<Value, std::string> zavedu_margins_params(const Dialog& dialog) {
    constexpr std::pair<std::string_view, std::string_view> kMargins[] = {
        {"marginTop", "top"}, {"marginBottom", "bottom"}, {"marginInside", "inside"}, {"marginOutside", "outside"}};
    Object margins;
    for (const auto& [key, side] : kMargins) {
        auto value = zavedu_length(dialog, key, fmt::format("{} value", side));
        if (!value) return std::unexpected(std::move(value.error()));
        margins.insert_or_assign(std::string(side), Value(*value));
    }
    auto gutter = zavedu_length(dialog, "gutter", "gutter value");
    if (!gutter) return std::unexpected(std::move(gutter.error()));

    // Margins ask for at least one column, whereas the guides below may have 0 rows or columns.
    Object params{{"margins", Value(std::move(margins))},
                  {"columns", Value(zavedu_count(dialog, "columns", 1))},
                  {"gutter", Value(*gutter)},
                  {"adjustZavedu", Value(dialog.b("adjustZavedu"))}};

    Array spread_pages;
    if (const Value* listed = dialog.fields.find("spreadPages"); listed != nullptr && listed->is_array())
        for (const Value& item : listed->as_array())
            if (auto index = whole_index(&item)) spread_pages.emplace_back(*index);

    const std::string target = dialog.s("target");
    // With a parent, "pages" is always sent: the one page from "parentPage" when the target is
    // "page", else the whole spread list, even an empty one. The target "all" has no special
    // meaning in this branch.
    if (auto parent = whole_index(dialog.fields.find("parent"))) {
        params.insert_or_assign("parent", Value(*parent));
        if (target == "page") {
            const std::uint64_t page = whole_index(dialog.fields.find("parentPage")).value_or(0);
            params.insert_or_assign("pages", Value(Array{Value(page)}));
        } else {
            params.insert_or_assign("pages", Value(std::move(spread_pages)));
        }
        return Value(std::move(params));
    }
    // All pages are asked for by leaving "pages" out altogether.
    if (target == "all") return Value(std::move(params));
    // A spread with no usable pages falls back to the single page. With the target "spread", a
    // list of 2 and 3 sends both, while an empty list and page 5 sends just 5.
    if (target == "spread" && !spread_pages.empty()) {
        params.insert_or_assign("pages", Value(std::move(spread_pages)));
    } else {
        const std::uint64_t page = whole_index(dialog.fields.find("page")).value_or(0);
        params.insert_or_assign("pages", Value(Array{Value(page)}));
    }
    return Value(std::move(params));
}

std::expected<Value, std::string> zavedu_guides_params(const Dialog& dialog) {
    auto row_gutter = zavedu_length(dialog, "rowGutter", "gutter");
    if (!row_gutter) return std::unexpected(std::move(row_gutter.error()));
    auto column_gutter = zavedu_length(dialog, "columnGutter", "gutter");
    if (!column_gutter) return std::unexpected(std::move(column_gutter.error()));
    Object params{{"rows", Value(zavedu_count(dialog, "rows", 0))},
                  {"columns", Value(zavedu_count(dialog, "columns", 0))},
                  {"rowGutter", Value(*row_gutter)},
                  {"columnGutter", Value(*column_gutter)},
                  {"fitTo", Value(dialog.s("fitTo"))},
                  {"removeExisting", Value(dialog.b("removeExisting"))}};
    const Value* spread = dialog.fields.find("spread");
    params.insert_or_assign("spread", spread != nullptr ? *spread : Value(std::uint64_t{0}));
    // A request for a whole spread differs from one for a page by having no "page" entry.
    if (dialog.s("target") != "spread") {
        const Value* page = dialog.fields.find("page");
        params.insert_or_assign("page", page != nullptr ? *page : Value(std::uint64_t{0}));
    }
    return Value(std::move(params));
}

}  // namespace

std::optional<std::uint64_t> whole_index(const Value* value) {
    if (value == nullptr) return std::nullopt;
    switch (value->kind()) {
        case base::json::Kind::U64:
            return value->as_u64();
        case base::json::Kind::F64: {
            const double v = value->as_f64();
            // The range is tested before the cast, because converting a double outside the
            // target's range is undefined. NaN fails the first comparison. 3.0 gives 3, while 3.5
            // and -1.0 give nothing.
            if (v >= 0 && v < 0x1p64 && v == std::trunc(v)) return static_cast<std::uint64_t>(v);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::uint64_t zavedu_count(const Dialog& dialog, std::string_view key, double least) {
    double value = dialog.n(key).value_or(least);
    // Written as a negated test so that NaN, for which every ordered comparison is false, also
    // becomes `least`.
    if (!(value >= least)) value = least;
    return base::saturating_cast<std::uint64_t>(value);
}

std::expected<Value, std::string> zavedu_dialog_params(const Dialog& dialog) {
    return dialog.id == "createGuides" ? zavedu_guides_params(dialog) : zavedu_margins_params(dialog);
}

void zavedu_dialog_preview(velmora_engine::Session& session, std::string_view language, Dialog& dialog, std::string_view command,
                           std::string_view label) {
    const Value* shown = dialog.fields.find("_previewed");
    // A copy, because the calls below change the fields that `shown` points into.
    std::optional<Value> previewed = shown != nullptr ? std::optional<Value>(*shown) : std::nullopt;
    if (!dialog.b("preview")) {
        // Without a preview of its own the dialog must not cancel, since there is no interaction
        // it started.
        if (!previewed) return;
        session.cancel_interaction();
        dialog.fields.as_object().erase("_previewed");
        dialog.fields.as_object().erase("status");
        return;
    }
    auto params = zavedu_dialog_params(dialog);
    if (!params) {
        dialog.set_field("status", Value(std::move(params.error())));
        return;
    }
    if (previewed && *previewed == *params) return;
    // One interaction spans all later parameter changes. If it cannot begin, "_previewed" stays
    // absent and the next frame tries again.
    if (!previewed) {
        if (auto begun = session.begin_interaction(std::string(label)); !begun) {
            dialog.set_field("status", Value(shown_text(language, session.registry(), begun.error().text())));
            return;
        }
    }
    if (auto ran = session.preview(command, *params); ran) {
        dialog.fields.as_object().erase("status");
    } else {
        dialog.set_field("status", Value(shown_text(language, session.registry(), ran.error().text())));
    }
    // Stored even when the command failed: this keeps a failing command from running again each
    // frame, and it records that an interaction is open and has to be cancelled when the box is
    // unticked.
    dialog.set_field("_previewed", std::move(*params));
}

}  // namespace velmora_ui::dialogs
