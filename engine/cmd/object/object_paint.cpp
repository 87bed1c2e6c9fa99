// Painting page items: fill, stroke, opacity and blend mode, swapping and
// resetting fill and stroke, the transparency effects, corner options and
// text wrap.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <cctype>

#include "base/json/record.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/params.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::object {
namespace {

using base::json::Value;
using velmora_doc::item::Item;
using velmora_doc::item::Stroke;

// Trims surrounding whitespace and lowers the case, so " Sky Blue" becomes "sky blue". The result
// is only for comparing names in a hint; it is never stored as a swatch name. A blank name folds
// to an empty string.
std::string folded_swatch_name(std::string_view name) {
    const auto first = name.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = name.find_last_not_of(" \t\r\n\f\v");
    std::string out(name.substr(first, last - first + 1));
    // `std::tolower` is undefined for negative values other than EOF, so a plain char has to pass
    // through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Both conditions matter: a swatch with zero weight draws nothing, and neither does a weight with
// the "[None]" swatch.
bool stroke_visible(const Stroke& stroke) { return stroke.swatch != "[None]" && stroke.weight > 0; }

// The effect commands' common steps: `on` given as a boolean or toggled,
// numbers, booleans and colour names replaced when of the right type.
void fx_on(const Value& p, bool& on) { on = bool_param(p, "on").value_or(!on); }
void fx_number(const Value& p, std::string_view key, double& field) {
    if (auto n = number_of(p, key)) field = *n;
}
// Stored as given where a float holds it; beyond the float range the nearest
// float, since the cast would make an infinity no file can hold.
void fx_fraction(const Value& p, std::string_view key, float& field) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (auto n = number_of(p, key)) field = static_cast<float>(std::clamp(*n, -kLargest, kLargest));
}
void fx_flag(const Value& p, std::string_view key, bool& field) {
    if (auto b = bool_param(p, key)) field = *b;
}
void fx_color(const Value& p, std::string_view key, std::string& field) {
    if (auto name = str_param(p, key)) field = std::string(*name);
}

// Resolves the targets and hands `change` to `set_flag`. The callbacks capture their parameters by
// reference, which holds because they run before the command returns. Parameter checks belong
// ahead of this call, so that a refusal comes before any item is changed.
template <class F>
Result paint_each(Session& session, const Value& params, F&& change) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return set_flag(session, *ids, std::forward<F>(change));
}

}  // namespace

std::expected<void, EngineError> known_swatch(const Document& doc, std::string_view name, std::string_view command,
                                              std::string_view key) {
    const auto& swatches = *doc.swatches;
    // The match is exact, including case and spaces. A near match is still refused; it only adds a
    // suggestion to the message.
    if (std::ranges::any_of(swatches, [&](const auto& s) { return s.name == name; })) return {};
    std::string hint;
    const std::string folded = folded_swatch_name(name);
    // Asking for "sky blue" when the document has "Sky Blue" finds it here and yields "did you
    // mean `Sky Blue`?". The first swatch that folds to the same name wins.
    const auto near = std::ranges::find_if(swatches, [&](const auto& s) { return folded_swatch_name(s.name) == folded; });
    if (near != swatches.end()) hint = fmt::format(" (did you mean `{}`?)", near->name);
    return std::unexpected(bad(
        command,
        fmt::format("{}: no swatch named `{}`{}; create one with `swatch.create` and use its returned name", key,
                    name, hint)));
}

// Exchanges only swatch and tint. Weight, dashes, caps, gap settings and gradient vectors stay
// with the side they were on.
void swap_fill_stroke(Item& item) {
    std::swap(item.fill.make_mut().swatch, item.stroke.make_mut().swatch);
    std::swap(item.fill.make_mut().tint, item.stroke.make_mut().tint);
    // A stroke that was hidden by its zero weight would take over the fill's colour and still not
    // show, so it gets the default weight. A positive weight is kept.
    if (item.stroke->swatch != "[None]" && item.stroke->weight <= 0) item.stroke.make_mut().weight = Stroke{}.weight;
}

void default_fill_stroke(Item& item) {
    item.fill.make_mut().swatch = "[None]";
    item.fill.make_mut().tint = 1.0f;
    item.stroke.make_mut().swatch = "[Black]";
    item.stroke.make_mut().tint = 1.0f;
    // A positive weight survives the reset; only a stroke that could not be seen gets the default
    // one.
    if (item.stroke->weight <= 0) item.stroke.make_mut().weight = Stroke{}.weight;
}

namespace {

// A tint parameter: absent (or null), or a number 0..1; anything else is refused
// by name, so no tint outside the paint's range (or past a float's) is stored.
std::expected<std::optional<float>, EngineError> tint_param(const Value& params, std::string_view key,
                                                             std::string_view command) {
    const Value* t = params.find(key);
    if (t == nullptr || t->is_null()) return std::optional<float>{};
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Both
    // ends are allowed.
    if (!t->is_number() || !(t->as_f64() >= 0 && t->as_f64() <= 1)) {
        return std::unexpected(bad(command, fmt::format("`{}` is 0..1", key)));
    }
    // The outer `expected` carries a refusal and the inner optional tells absent from given, so
    // callers dereference twice to reach the number.
    return std::optional<float>(static_cast<float>(t->as_f64()));
}

// A stroke setting under `key` in its JSON form: none when absent or null, refused by name when it does not read.
template <class T>
std::expected<std::optional<T>, EngineError> stroke_setting(const Value& params, std::string_view key) {
    const Value* v = params.find(key);
    if (v == nullptr || v->is_null()) return std::optional<T>();
    auto read = base::json::read<T>(*v);
    // The command name is fixed in the message, so this helper only suits "object.stroke".
    if (!read) return std::unexpected(bad("object.stroke", fmt::format("`{}`: {}", key, read.error().text())));
    return std::optional<T>(std::move(*read));
}

}  // namespace

// Takes a swatch, a tint or both. The tint range and the swatch name are checked first, so a
// refused call leaves the items as they were.
Result fill(Session& session, const Value& params) {
    const auto swatch = str_param(params, "swatch");
    const auto given_tint = tint_param(params, "tint", "object.fill");
    if (!given_tint) return std::unexpected(given_tint.error());
    const std::optional<float> tint = *given_tint;
    if (!swatch && !tint) return std::unexpected(bad("object.fill", "missing swatch"));
    if (swatch) {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        if (auto known = known_swatch(*state->doc, *swatch, "object.fill", "swatch"); !known) {
            return std::unexpected(known.error());
        }
    }
    const std::optional<std::string> name = swatch ? std::optional<std::string>(*swatch) : std::nullopt;
    return paint_each(session, params, [&](Item& item) {
        if (name) {
            item.fill.make_mut().swatch = *name;
            // Choosing a swatch without a tint resets the tint to full: an item at 0.4 that gets a
            // new swatch goes to 1.0. A tint given alone leaves the swatch as it is.
            item.fill.make_mut().tint = tint.value_or(1.0f);
        } else {
            // Reached only without a swatch, and the check above has already refused a call with
            // neither, so the tint is present here.
            item.fill.make_mut().tint = *tint;
        }
    });
}

// Reads and checks everything it can refuse before `paint_each`, then builds one new stroke per
// item.
Result stroke(Session& session, const Value& params) {
    const auto tint = tint_param(params, "tint", "object.stroke");
    if (!tint) return std::unexpected(tint.error());
    const auto gap_tint = tint_param(params, "gapTint", "object.stroke");
    if (!gap_tint) return std::unexpected(gap_tint.error());
    if (params.is_object()) {
        // Both names go through the same check, with the key passed along so that the refusal
        // tells which of the two was wrong.
        for (std::string_view key : {"swatch", "gapSwatch"}) {
            const auto name = str_param(params, key);
            if (!name) continue;
            const DocState* state = session.active_doc();
            if (!state) return std::unexpected(EngineError::no_document());
            if (auto known = known_swatch(*state->doc, *name, "object.stroke", key); !known) {
                return std::unexpected(known.error());
            }
        }
    }
    // Numbers past their ranges and settings that do not read are refused by
    // name, never clamped or dropped under a success.
    const auto weight = reach::number_param(params, "weight", reach::kStrokeWeight);
    if (!weight) return std::unexpected(bad("object.stroke", weight.error()));
    const auto miter = reach::number_param(params, "miterLimit", reach::kMiterLimit);
    if (!miter) return std::unexpected(bad("object.stroke", miter.error()));
    const auto align = stroke_setting<decltype(Stroke::align)>(params, "align");
    const auto type = stroke_setting<decltype(Stroke::type)>(params, "type");
    const auto cap = stroke_setting<decltype(Stroke::cap)>(params, "cap");
    const auto join = stroke_setting<decltype(Stroke::join)>(params, "join");
    const auto start = stroke_setting<decltype(Stroke::start)>(params, "start");
    const auto end = stroke_setting<decltype(Stroke::end)>(params, "end");
    // Gathers the six results in a fixed order, with null for those that read well, so the first
    // failing setting in this list is the one reported. The error pointers refer to the locals
    // above, which outlive the loop.
    for (const auto* failed : {align ? nullptr : &align.error(), type ? nullptr : &type.error(), cap ? nullptr : &cap.error(),
                               join ? nullptr : &join.error(), start ? nullptr : &start.error(), end ? nullptr : &end.error()}) {
        if (failed) return std::unexpected(*failed);
    }
    // `type` is an optional inside an `expected`: the loop above has ruled out an error, and this
    // tests whether a value was given. Only a dashed type has a pattern to check.
    if (const auto* dashed = *type ? (*type)->get_if<velmora_doc::item::StrokeType::Dashed>() : nullptr) {
        if (auto fits = reach::dashes_fit(dashed->pattern); !fits) return std::unexpected(bad("object.stroke", fits.error()));
    }
    // True only if the call carries a tint and nothing besides it but ids. A tint with ids 3 and 4
    // counts; adding a weight makes it false.
    bool tint_only = params.find("tint") != nullptr;
    if (const auto* members = params.if_object()) {
        for (const auto& [key, value] : *members) tint_only = tint_only && (key == "tint" || key == "ids");
    }
    // Tests for the key itself, so a swatch given as null also counts as present.
    const bool has_swatch_key = params.find("swatch") != nullptr;
    return paint_each(session, params, [&](Item& item) {
        // Edits a copy that replaces the item's stroke in one step at the end, so settings that
        // were not given carry over.
        Stroke s = *item.stroke;
        if (!stroke_visible(*item.stroke)) {
            // A tint alone must not make a hidden stroke appear, so such an item is left
            // unchanged.
            if (tint_only) return;
            // Without a swatch key, a hidden stroke starts again from the default stroke, so its
            // leftover settings don't mix with the ones given. With the key, the item's own
            // settings are the base.
            if (!has_swatch_key) s = Stroke{};
        }
        if (auto name = str_param(params, "swatch")) s.swatch = std::string(*name);
        if (*tint) s.tint = **tint;
        if (*weight) s.weight = **weight;
        if (*miter) s.miter_limit = **miter;
        if (auto name = str_param(params, "gapSwatch")) s.gap_swatch = std::string(*name);
        if (*gap_tint) s.gap_tint = **gap_tint;
        if (auto b = bool_param(params, "gapOverprint")) s.gap_overprint = *b;
        if (*align) s.align = **align;
        if (*type) s.type = **type;
        if (*cap) s.cap = **cap;
        if (*join) s.join = **join;
        if (*start) s.start = **start;
        if (*end) s.end = **end;
        item.stroke = std::move(s);
    });
}

// Sets opacity and, if given, the blend mode. An absent opacity reads as 1.0, so a call with only
// a blend mode also makes the item fully opaque.
Result opacity(Session& session, const Value& params) {
    // A value outside 0..1 (40 meant as per cent) is refused, not taken as 0 or 1.
    const double value = number_of(params, "opacity").value_or(1.0);
    // The negated form refuses NaN as well. 0.4 passes, 40 is refused.
    if (!(value >= 0.0 && value <= 1.0)) return std::unexpected(bad("object.opacity", "`opacity` is 0..1"));
    std::optional<velmora_color::blend::BlendMode> blend;
    // Null counts as absent and leaves each item's blend mode alone; a non-string or an unknown
    // name is refused before any item is painted.
    if (const Value* b = params.find("blend"); b && !b->is_null()) {
        const auto* text = b->if_string();
        if (!text) return std::unexpected(bad("object.opacity", "blend must be a string"));
        blend = velmora_color::blend::BlendMode::parse(*text);
        if (!blend) return std::unexpected(bad("object.opacity", fmt::format("unknown blend mode `{}`", *text)));
    }
    return paint_each(session, params, [&](Item& item) {
        item.opacity = static_cast<float>(value);
        if (blend) item.blend = *blend;
    });
}

Result swap_fill_stroke_cmd(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    // Each target exchanges its own pair; nothing passes from one item to another.
    return edit_unlocked(session, *ids, [](Item& item) { swap_fill_stroke(item); });
}

Result default_fill_stroke_cmd(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return edit_unlocked(session, *ids, [](Item& item) { default_fill_stroke(item); });
}

// Settings that aren't given keep the item's value. Without `on` the effect is toggled, even when
// other settings are given: size 5 alone sets the size and also flips the shadow. Several targets
// toggle separately, so a mixed selection stays mixed.
Result drop_shadow(Session& session, const Value& p) {
    return paint_each(session, p, [&](Item& item) {
        // Takes the item's effects out of sharing with its other versions once; every setting
        // below then writes through this reference.
        auto& e = item.effects.make_mut().drop_shadow;
        fx_on(p, e.on);
        fx_number(p, "distance", e.distance);
        fx_number(p, "angle", e.angle);
        fx_flag(p, "globalLight", e.global_light);
        fx_fraction(p, "opacity", e.opacity);
        fx_number(p, "size", e.size);
        fx_number(p, "spread", e.spread);
        fx_color(p, "color", e.color);
    });
}

// Follows the same toggle and keep rules as the drop shadow, with `choke` in place of `spread`.
Result inner_shadow(Session& session, const Value& p) {
    return paint_each(session, p, [&](Item& item) {
        auto& e = item.effects.make_mut().inner_shadow;
        fx_on(p, e.on);
        fx_number(p, "distance", e.distance);
        fx_number(p, "angle", e.angle);
        fx_flag(p, "globalLight", e.global_light);
        fx_fraction(p, "opacity", e.opacity);
        fx_number(p, "size", e.size);
        fx_number(p, "choke", e.choke);
        fx_color(p, "color", e.color);
    });
}

Result outer_glow(Session& session, const Value& p) {
    return paint_each(session, p, [&](Item& item) {
        auto& e = item.effects.make_mut().outer_glow;
        fx_on(p, e.on);
        fx_fraction(p, "opacity", e.opacity);
        fx_number(p, "size", e.size);
        fx_number(p, "spread", e.spread);
        fx_color(p, "color", e.color);
    });
}

Result inner_glow(Session& session, const Value& p) {
    return paint_each(session, p, [&](Item& item) {
        auto& e = item.effects.make_mut().inner_glow;
        fx_on(p, e.on);
        fx_fraction(p, "opacity", e.opacity);
        fx_number(p, "size", e.size);
        fx_number(p, "choke", e.choke);
        fx_flag(p, "center", e.center);
        fx_color(p, "color", e.color);
    });
}

// Highlight and shadow have separate colours and opacities, so a call can change one side without
// the other.
Result bevel(Session& session, const Value& p) {
    return paint_each(session, p, [&](Item& item) {
        auto& e = item.effects.make_mut().bevel;
        fx_on(p, e.on);
        fx_number(p, "size", e.size);
        fx_number(p, "depth", e.depth);
        fx_number(p, "angle", e.angle);
        fx_flag(p, "globalLight", e.global_light);
        fx_fraction(p, "highlightOpacity", e.highlight_opacity);
        fx_fraction(p, "shadowOpacity", e.shadow_opacity);
        fx_color(p, "highlight", e.highlight);
        fx_color(p, "shadow", e.shadow);
    });
}

Result satin(Session& session, const Value& p) {
    return paint_each(session, p, [&](Item& item) {
        auto& e = item.effects.make_mut().satin;
        fx_on(p, e.on);
        fx_fraction(p, "opacity", e.opacity);
        fx_number(p, "angle", e.angle);
        fx_number(p, "distance", e.distance);
        fx_number(p, "size", e.size);
        fx_flag(p, "invert", e.invert);
        fx_color(p, "color", e.color);
    });
}

// `widths` may be one number for all four sides or a list of exactly four. In any other form it is
// ignored, and each item keeps its own widths.
Result directional_feather(Session& session, const Value& p) {
    std::optional<std::array<double, 4>> widths;
    if (auto n = number_of(p, "widths")) {
        widths = std::array<double, 4>{};
        widths->fill(std::max(*n, 0.0));
    } else if (const Value* v = p.find("widths"); v && v->is_array() && v->as_array().size() == 4) {
        const auto& list = v->as_array();
        // A single non-number rejects the whole list, so a partly read set of widths is never
        // stored.
        if (std::ranges::all_of(list, [](const Value& x) { return x.is_number(); })) {
            widths = std::array<double, 4>{};
            // Negative widths become 0: 3, -1, 0, 2 is stored as 3, 0, 0, 2.
            for (std::size_t i = 0; i < 4; ++i) (*widths)[i] = std::max(list[i].as_f64(), 0.0);
        }
    }
    return paint_each(session, p, [&](Item& item) {
        auto& e = item.effects.make_mut().directional_feather;
        fx_on(p, e.on);
        if (widths) e.widths = *widths;
        // An enabled feather with no positive width would have no effect, so all four sides get 9.
        // This runs after the given widths are stored, so switching on with widths of 0 also ends
        // at 9. One positive side is enough to leave the set alone.
        if (e.on && std::ranges::none_of(e.widths, [](double w) { return w > 0; })) e.widths.fill(9.0);
    });
}

// The width is the whole setting, with no on flag to toggle: 0 or a negative number stores 0, and
// an absent width stores 9.
Result feather(Session& session, const Value& p) {
    const double width = std::max(number_of(p, "width").value_or(9.0), 0.0);
    return paint_each(session, p, [&](Item& item) { item.effects.make_mut().feather = width; });
}

// Writes shape and size together to every corner. A call that gives only a shape therefore also
// sets the size to 12, whatever the item had.
Result corner_options(Session& session, const Value& p) {
    auto shape = velmora_geom::corners::CornerShape::rounded;
    read_variant_into(p, "shape", shape);
    const double size = number_of(p, "size").value_or(12.0);
    return paint_each(session, p, [&](Item& item) {
        for (auto& corner : item.corners.corners) corner = {shape, size};
    });
}

// The mode is written on every call, starting from the bounding box, while offsets and invert
// change only when given.
Result text_wrap(Session& session, const Value& p) {
    auto mode = velmora_doc::item::WrapMode::BoundingBox;
    read_variant_into(p, "mode", mode);
    std::optional<std::array<double, 4>> offsets;
    if (auto n = number_of(p, "offset")) {
        // One number sets all four offsets, so 6 becomes 6, 6, 6, 6. Unlike the feather widths,
        // negative offsets are kept.
        offsets = std::array<double, 4>{*n, *n, *n, *n};
    } else if (const Value* v = p.find("offset"); v && v->is_array() && v->as_array().size() == 4) {
        const auto& list = v->as_array();
        if (std::ranges::all_of(list, [](const Value& x) { return x.is_number(); })) {
            offsets = std::array<double, 4>{list[0].as_f64(), list[1].as_f64(), list[2].as_f64(), list[3].as_f64()};
        }
    }
    const auto invert = bool_param(p, "invert");
    return paint_each(session, p, [&](Item& item) {
        item.wrap.mode = mode;
        if (offsets) item.wrap.offsets = *offsets;
        if (invert) item.wrap.invert = *invert;
    });
}

}  // namespace velmora_engine::cmd::object
