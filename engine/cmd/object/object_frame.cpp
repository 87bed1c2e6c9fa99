// What frames hold and how: fitting a placed graphic (once, or by the stored
// fitting options) and the text frame options.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/json/writer.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/object/object.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "geom/shapes.hpp"

namespace velmora_engine::cmd::object {
namespace {

using base::json::Value;
using velmora_doc::item::Fitting;
using velmora_doc::item::Graphic;
using velmora_doc::item::Item;

// A value the writer can't put into text shows as "?", so an error message can still be built
// around it.
std::string json_text_of(const Value& v) { return base::json::to_compact(v).value_or("?"); }

// The box a graphic is fitted to: the outline's bounds in the item's own space.
velmora_geom::Rect fitting_box(const Item& item) { return item.path.bounds().value_or(velmora_geom::Rect{}); }

// Names must match exactly. An unknown one gives nothing and leaves the error to the caller,
// because the callers differ: fit refuses "none" as well, while fitting_options accepts it.
std::optional<Fitting> fitting_named(std::string_view name) {
    if (name == "none") return Fitting::None;
    if (name == "fillProportionally") return Fitting::FillProportionally;
    if (name == "fitProportionally") return Fitting::FitProportionally;
    if (name == "fitContentToFrame") return Fitting::FitContentToFrame;
    if (name == "centerContent") return Fitting::CenterContent;
    return std::nullopt;
}

// A bounded number of the text frame options: none when missing or null.
std::expected<std::optional<double>, EngineError> bounded_option(const Value& params, std::string_view key,
                                                                 std::string_view label, int lo, int hi) {
    const Value* v = params.find(key);
    // Nothing given is a success holding no value, which the caller treats as "leave the stored
    // option alone"; only a present, unusable value is an error.
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_number()) {
        const double n = v->as_f64();
        // Both limits are allowed, and a value beyond them is refused, not clamped: a tint of 1
        // passes and 1.01 fails. NaN and the infinities fail too.
        if (std::isfinite(n) && n >= lo && n <= hi) return n;
    }
    return std::unexpected(bad("object.textFrameOptions",
                               fmt::format("{} must be {} from {} to {}, not {}", key, label, lo, hi, json_text_of(*v))));
}

}  // namespace

Result fit(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    const std::string mode{str_param(params, "mode").value_or("fitProportionally")};
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (ItemId id : *ids) {
            const Item* found = doc.item(id);
            // Items that hold no graphic are passed over before being opened for change. The mode
            // is judged only once a graphic is reached, so an unknown mode among other items
            // raises no error.
            if (!found || !std::holds_alternative<Graphic>(found->content)) continue;
            Item& item = *doc.item_mut(id);
            auto& graphic = std::get<Graphic>(item.content);
            if (mode == "fitFrameToContent") {
                const auto [w, h] = graphic.size;
                // The box starts inside out, so that the first corner sets all four edges and the
                // later ones only widen it.
                velmora_geom::Rect box{INFINITY, INFINITY, -INFINITY, -INFINITY};
                // All four corners are mapped into the item's space because a rotation can put any
                // of them at an edge. A 100 by 50 graphic turned a quarter gives a box 50 wide and
                // 100 high.
                for (velmora_geom::Point corner : {velmora_geom::Point{0, 0}, {w, 0}, {w, h}, {0, h}}) {
                    const auto p = graphic.xf.apply(corner);
                    box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
                }
                // Here the frame adapts and the graphic keeps its placement. The old outline,
                // whatever its form, is replaced by an upright rectangle.
                if (auto set = item.set_path(velmora_geom::shapes::rectangle(box)); !set) {
                    return std::unexpected(EngineError::doc(set.error().text()));
                }
                continue;
            }
            const auto rule = fitting_named(mode);
            if (!rule || *rule == Fitting::None) {
                return std::unexpected(bad("object.fit", fmt::format("unknown mode `{}`", mode)));
            }
            // When no transform comes back, the graphic stays where it was and the loop goes on.
            if (auto xf = graphic.fitted(fitting_box(item), *rule)) graphic.xf = *xf;
        }
        return Value();
    });
}

Result fitting_options(Session& session, const Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    std::optional<Fitting> fitting;
    if (auto name = str_param(params, "fitting")) {
        fitting = fitting_named(*name);
        if (!fitting) return std::unexpected(bad("object.fittingOptions", fmt::format("unknown fitting `{}`", *name)));
    }
    const auto auto_fit = bool_param(params, "autoFit");
    std::optional<std::uint8_t> align;
    // The cap is applied before narrowing to 8 bits: 300 becomes 8, where a plain cast would wrap
    // it to 44.
    if (auto n = count_of(params, "align")) align = static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 8));
    std::optional<std::array<double, 4>> crop;
    // One number crops all four sides alike. In a list of four, an element that isn't a number
    // counts as 0, so [5, null, 5, null] crops top and bottom only. A list of another length is
    // refused, and so is an explicit null.
    if (const Value* c = params.find("crop")) {
        if (c->is_number()) {
            const double n = c->as_f64();
            crop = std::array<double, 4>{n, n, n, n};
        } else if (c->is_array() && c->as_array().size() == 4) {
            crop = std::array<double, 4>{};
            for (std::size_t i = 0; i < 4; ++i) {
                const Value& x = c->as_array()[i];
                (*crop)[i] = x.is_number() ? x.as_f64() : 0.0;
            }
        } else {
            return std::unexpected(bad("object.fittingOptions",
                                       fmt::format("bad `crop`: {} (n or [t, l, b, r])", json_text_of(*c))));
        }
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t changed = 0;
        for (ItemId id : *ids) {
            const Item* found = doc.item(id);
            if (!found || !std::holds_alternative<Graphic>(found->content)) continue;
            Item& item = *doc.item_mut(id);
            auto& graphic = std::get<Graphic>(item.content);
            // Alignment and crop are stored before the graphic is fitted below, so the fit is
            // asked of a graphic that already has the new values.
            if (align) graphic.fit_align = *align;
            if (crop) graphic.crop = *crop;
            // The old rule is kept aside because auto_fit may be overwritten next. Turning
            // automatic fitting off without naming a rule still places the graphic by the old rule
            // this one time.
            const Fitting stored = graphic.auto_fit;
            // None stands for automatic fitting being off, so switching it on needs some other
            // rule: with neither a named nor a stored one, it becomes FillProportionally.
            auto on_rule = [](Fitting f) { return f == Fitting::None ? Fitting::FillProportionally : f; };
            if (auto_fit) {
                graphic.auto_fit = !*auto_fit ? Fitting::None : on_rule(fitting.value_or(stored));
            } else if (fitting && stored != Fitting::None) {
                // A rule given without "autoFit" is stored only where automatic fitting is already
                // on; elsewhere it just places the graphic once below. Storing "none" this way
                // turns automatic fitting off.
                graphic.auto_fit = *fitting;
            }
            const Fitting now = fitting.value_or(stored);
            if (auto xf = graphic.fitted(fitting_box(item), now)) graphic.xf = *xf;
            ++changed;
        }
        return changed_json(changed);
    });
}

Result text_frame_options(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto found = targets(session, params);
    if (!found) return std::unexpected(found.error());
    std::vector<ItemId> ids = std::move(*found);
    // With no item targeted but a caret in a story, the options go to every frame that story runs
    // through. The ids are copied, so the list doesn't depend on the story during the edit.
    if (ids.empty() && state->selection.text) {
        if (const auto* story = state->doc->story(state->selection.text->story)) {
            ids.assign(story->frames.begin(), story->frames.end());
        }
    }
    struct Bounded {
        std::string_view key, label;
        int lo, hi;
    };
    // The order is fixed: the values read are stored by position, and the edit below picks them by
    // index 0 to 4. A new row also needs a larger array and its own assignment.
    static constexpr Bounded kBounded[] = {{"columnRuleWeight", "a number of points", 0, 1000},
                                           {"columnRuleTint", "a tint", 0, 1},
                                           {"columnRuleOffset", "a number of points", -1440, 1440},
                                           {"columnRuleTopInset", "a number of points", -1440, 1440},
                                           {"columnRuleBottomInset", "a number of points", -1440, 1440}};
    std::array<std::optional<double>, 5> bounded;
    for (std::size_t i = 0; i < bounded.size(); ++i) {
        auto read = bounded_option(params, kBounded[i].key, kBounded[i].label, kBounded[i].lo, kBounded[i].hi);
        if (!read) return std::unexpected(read.error());
        bounded[i] = *read;
    }
    std::optional<std::string> rule_color;
    if (const Value* c = params.find("columnRuleColor"); c && !c->is_null()) {
        // The colour must name a swatch the document has. This and the bounded numbers are checked
        // before the edit, so a bad value leaves all frames untouched.
        if (!c->is_string() || !state->doc->swatch(c->as_string())) {
            return std::unexpected(bad("object.textFrameOptions", fmt::format("no swatch {}", json_text_of(*c))));
        }
        rule_color = c->as_string();
    }
    const auto vertical = bool_param(params, "vertical");
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::vector<StoryId> stories;
        for (ItemId id : ids) {
            const Item* item = doc.item(id);
            if (!item || !std::holds_alternative<velmora_doc::item::TextFrame>(item->content)) continue;
            auto& frame = std::get<velmora_doc::item::TextFrame>(doc.item_mut(id)->content);
            auto& o = frame.options;
            // Threaded frames share a story, so each story is listed once and has its direction
            // set once.
            if (std::ranges::find(stories, frame.story) == stories.end()) stories.push_back(frame.story);
            // Out of range counts are pulled in without an error: 0 gives 1 column and 50 gives
            // 40.
            if (auto n = count_of(params, "columns")) o.columns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 1, 40));
            if (auto g = number_of(params, "gutter")) o.gutter = std::max(*g, 0.0);
            if (auto n = number_of(params, "inset")) {
                o.inset.fill(*n);
            } else if (const Value* v = params.find("inset"); v && v->is_array() && v->as_array().size() == 4) {
                const auto& list = v->as_array();
                // A null keeps that side's inset: [6, null, 6, null] changes the first and third
                // only. Any other kind of element makes the whole list ignored, so the insets are
                // never half applied.
                const bool usable = std::ranges::all_of(list, [](const Value& x) { return x.is_number() || x.is_null(); });
                for (std::size_t i = 0; usable && i < 4; ++i) {
                    if (list[i].is_number()) o.inset[i] = list[i].as_f64();
                }
            }
            read_variant_into(params, "verticalJustification", o.vertical_justification);
            read_variant_into(params, "firstBaseline", o.first_baseline);
            read_variant_into(params, "autoSize", o.auto_size);
            read_variant_into(params, "columnsKind", o.columns_kind);
            if (auto b = bool_param(params, "ignoreWrap")) o.ignore_wrap = *b;
            if (auto b = bool_param(params, "balanceColumns")) o.balance_columns = *b;
            if (auto b = bool_param(params, "columnRule")) o.column_rule = *b;
            if (bounded[0]) o.column_rule_weight = *bounded[0];
            if (rule_color) o.column_rule_color = *rule_color;
            if (bounded[1]) o.column_rule_tint = static_cast<float>(*bounded[1]);
            if (bounded[2]) o.column_rule_offset = *bounded[2];
            if (bounded[3]) o.column_rule_top_inset = *bounded[3];
            if (bounded[4]) o.column_rule_bottom_inset = *bounded[4];
        }
        // Direction belongs to the story, so frames of the same story that weren't targeted are
        // affected too. Without the parameter, the direction is not touched.
        if (vertical) text::set_story_direction(doc, stories, *vertical);
        return changed_json(ids.size());
    });
}

}  // namespace velmora_engine::cmd::object
