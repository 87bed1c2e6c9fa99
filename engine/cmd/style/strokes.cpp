// The document's named stroke styles: listing, defining and deleting them.
// A stroke names a style ({"kind": "style", "name"}); whatever draws it looks
// the name up then, so a stroke whose style is gone draws solid and picks the
// style up again when one of that name is defined.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "doc/item/stroke_type.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::strokes {
namespace {

using base::json::Value;
using velmora_doc::item::StrokeStyleDef;
using velmora_doc::item::StrokeType;

// Answers three commands on the active document's stroke style list. The table at the end binds
// each command name to its handler, and specs() hands that table out. Listing only reads the
// document. Defining settles the name, the type and the geometry first, with a helper for stripes
// and one for dashes, and only then opens an edit. The helpers return bare reasons, and
// new_stroke_style adds the command name to them.
constexpr std::string_view kStripesNeedBands = "stripes need `bands`: [[start, width], …] inside 0–1";
constexpr std::string_view kDashNeedsLength = "a dash `pattern` needs a positive length";

// Elements that are not a pair of numbers are skipped, but a pair with an unusable range refuses
// the whole list. There is no default, so absent `bands` is an error.
std::expected<StrokeType, std::string> stroke_style_stripes(const Value& params) {
    const Value* given = params.find("bands");
    if (!given || !given->is_array()) return std::unexpected(std::string(kStripesNeedBands));
    std::vector<velmora_doc::item::Band> bands;
    for (const Value& element : given->as_array()) {
        if (!element.is_array()) continue;
        std::vector<double> numbers;
        for (const Value& part : element.as_array()) {
            // Non-numbers are dropped before the count, so [0.1, "x", 0.2] still reads as start
            // 0.1, width 0.2.
            if (part.is_number()) numbers.push_back(part.as_f64());
        }
        if (numbers.size() != 2) continue;
        // Clamping comes before the range test: [-0.2, 0.5] is accepted as 0 and 0.5, while [0.5,
        // 1.5] becomes 0.5 and 1 and is refused because it would end at 1.5.
        const double start = std::clamp(numbers[0], 0.0, 1.0);
        const double width = std::clamp(numbers[1], 0.0, 1.0);
        // A negative width has been clamped to 0 and is refused here. The slack of 1e-9 admits a
        // band ending at 1 whose sum rounds to just above it.
        if (!(width > 0) || start + width > 1.000000001) return std::unexpected(std::string(kStripesNeedBands));
        bands.emplace_back(start, width);
    }
    if (bands.empty()) return std::unexpected(std::string(kStripesNeedBands));
    return StrokeType::stripes(std::move(bands));
}

std::expected<StrokeType, std::string> stroke_style_dashes(const Value& params) {
    const Value* given = params.find("pattern");
    // The default applies only when `pattern` is absent; one that is present but not an array is
    // refused.
    if (!given) return StrokeType::dashed({12.0, 4.0});
    if (!given->is_array()) return std::unexpected(std::string(kDashNeedsLength));
    std::vector<double> pattern;
    for (const Value& element : given->as_array()) {
        if (element.is_number()) pattern.push_back(element.as_f64());
    }
    // none_of is true for an empty list, so [] is refused along with [0, 0], while [0, 5] passes.
    if (std::ranges::none_of(pattern, [](double length) { return length > 0; })) {
        return std::unexpected(std::string(kDashNeedsLength));
    }
    // Runs before the pattern is moved away, and its reason reaches the caller unchanged.
    if (auto fits = velmora_engine::reach::dashes_fit(pattern); !fits) return std::unexpected(fits.error());
    return StrokeType::dashed(std::move(pattern));
}

Result list_stroke_styles(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    base::json::Array out;
    for (const StrokeStyleDef& def : *state->doc->stroke_styles) {
        // One definition that cannot be written fails the whole listing; no partial list is
        // returned.
        auto written = base::json::to_value(def);
        if (!written) return std::unexpected(EngineError::internal("strokeStyle.list", written.error().text()));
        out.push_back(std::move(*written));
    }
    return Value(std::move(out));
}

Result new_stroke_style(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "strokeStyle.new";
    const auto given = str_param(params, "name");
    // The trimmed name is what gets stored, and a name of white space alone counts as missing.
    const std::string name = given ? std::string(base::utf8::trim_white_space(*given)) : std::string();
    if (name.empty()) return std::unexpected(bad(kCommand, "`name` required"));
    // Without a type the style is stripes, so `bands` is then required.
    const std::string type = str_param(params, "type") ? std::string(*str_param(params, "type")) : "stripes";
    std::expected<StrokeType, std::string> kind;
    if (type == "dot") {
        kind = StrokeType(StrokeType::Dotted{});
    } else if (type == "dash") {
        kind = stroke_style_dashes(params);
    } else if (type == "stripes") {
        kind = stroke_style_stripes(params);
    } else {
        return std::unexpected(bad(kCommand, fmt::format("unknown type `{}` (stripes, dash, dot)", type)));
    }
    // Last refusal before the edit opens: bad parameters never reach the document.
    if (!kind) return std::unexpected(bad(kCommand, kind.error()));
    return session.edit([&](Document& doc, Selection&) -> Result {
        auto& styles = doc.stroke_styles.make_mut();
        // Defining an existing name replaces it: the old entry goes and the new one is appended,
        // so it moves to the end of the list.
        std::erase_if(styles, [&](const StrokeStyleDef& def) { return def.name == name; });
        styles.push_back(StrokeStyleDef{name, std::move(*kind)});
        base::json::Object result;
        result.insert_or_assign("name", Value(name));
        return Value(std::move(result));
    });
}

Result delete_stroke_style(Session& session, const Value& params) {
    const std::string name = text_param(params, "name");
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Tested before make_mut, so an unknown name returns its error without asking for a
        // writable list.
        if (std::ranges::none_of(*doc.stroke_styles, [&](const StrokeStyleDef& def) { return def.name == name; })) {
            return std::unexpected(bad("strokeStyle.delete", fmt::format("no stroke style `{}`", name)));
        }
        // Strokes naming the style keep the name and draw solid from now on.
        std::erase_if(doc.stroke_styles.make_mut(), [&](const StrokeStyleDef& def) { return def.name == name; });
        return Value();
    });
}

constexpr CommandSpec kStrokesSpecs[] = {
    {.name = "strokeStyle.list",
     .label = "Stroke Styles",
     .params = "{} → [{name, kind}]",
     .enabled = &cmd::has_doc,
     .run = &list_stroke_styles},
    {.name = "strokeStyle.new",
     .label = "New Stroke Style…",
     .menu = menus::kMenuObjectStrokeStyles,
     .params = "{name, type: stripes|dash|dot, bands?: [[start, width] (fractions of the weight)], pattern?: [dash, gap, …] (pt)} — apply with object.stroke {type: {kind: \"style\", name}}",
     .enabled = &cmd::has_doc,
     .run = &new_stroke_style,
     .record = true,
     .undo = true},
    {.name = "strokeStyle.delete",
     .label = "Delete Stroke Style",
     .params = "{name} — strokes using it become solid",
     .enabled = &cmd::has_doc,
     .run = &delete_stroke_style,
     .record = true,
     .undo = true},
};

}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const CommandSpec> specs() { return kStrokesSpecs; }

}  // namespace velmora_engine::cmd::strokes
