#include "engine/reach.hpp"

#include "base/json/value.hpp"
#include "doc/document/changes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>
#include <variant>
#include <cmath>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora_engine::reach {

namespace {

std::string range_text(const Range& range) {
    return range.unit.empty() ? fmt::format("{} to {}", range.low, range.high)
                              : fmt::format("{} to {} {}", range.low, range.high, range.unit);
}

}  // namespace

std::expected<void, std::string> in_range(double value, const Range& range) {
    if (value >= range.low && value <= range.high) return {};
    return std::unexpected(fmt::format("{} out of range ({})", range.what, range_text(range)));
}

std::expected<std::optional<double>, std::string> number_param(const base::json::Value& params, std::string_view key,
                                                               const Range& range) {
    const base::json::Value* given = params.find(key);
    if (given == nullptr || given->is_null()) return std::optional<double>();
    if (!given->is_number()) return std::unexpected(fmt::format("{} must be a number ({})", range.what, range_text(range)));
    if (auto fits = in_range(given->as_f64(), range); !fits) return std::unexpected(fits.error());
    return std::optional<double>(given->as_f64());
}

std::optional<std::string> not_finite(const base::json::Value& params) {
    // Walked with a list of its own: parameters may nest deeply.
    std::vector<std::pair<const base::json::Value*, std::string_view>> pending{{&params, {}}};
    while (!pending.empty()) {
        const auto [value, key] = pending.back();
        pending.pop_back();
        if (value->kind() == base::json::Kind::F64 && !std::isfinite(value->as_f64())) {
            return key.empty() ? std::string("the parameters are not a finite number")
                               : fmt::format("`{}` is not a finite number", key);
        }
        if (const auto* object = value->if_object()) {
            for (const auto& [name, member] : *object) pending.emplace_back(&member, std::string_view(name));
        } else if (const auto* items = value->if_array()) {
            for (const auto& item : *items) pending.emplace_back(&item, key);
        }
    }
    return std::nullopt;
}

std::expected<std::optional<std::uint64_t>, std::string> count_param(const base::json::Value& params,
                                                                     std::string_view key, const Range& range) {
    const base::json::Value* given = params.find(key);
    if (given == nullptr || given->is_null()) return std::optional<std::uint64_t>();
    if (given->kind() != base::json::Kind::U64) {
        return std::unexpected(fmt::format("{} must be a whole number ({})", range.what, range_text(range)));
    }
    if (auto fits = in_range(static_cast<double>(given->as_u64()), range); !fits) return std::unexpected(fits.error());
    return std::optional<std::uint64_t>(given->as_u64());
}

namespace {

// Every number of a record of character or paragraph attributes that is set,
// with its range: `each(number, range)`, the number a reference to the
// field (double, float or unsigned), const when the record is. The one table
// both the checks of what enters and the reader's repair go by.
template <class Chars, class Each>
void char_numbers(Chars& a, Each&& each) {
    const auto one = [&](auto& field, const Range& range) {
        if (field) each(*field, range);
    };
    // Three states: automatic holds no number.
    const auto maybe = [&](auto& field, const Range& range) {
        if (field && *field) each(**field, range);
    };
    one(a.size, kTextSize);
    // Fixed leading and manual kerning are read whole and written back whole.
    if (a.leading) {
        if (const std::optional<double> fixed = a.leading->fixed()) {
            double value = *fixed;
            each(value, kLeading);
            if constexpr (!std::is_const_v<Chars>) {
                if (value != *fixed) *a.leading = velmora_doc::attrs::Leading::points(value);
            }
        }
    }
    if (a.kerning) {
        if (const std::optional<double> manual = a.kerning->manual_amount()) {
            double value = *manual;
            each(value, kKerning);
            if constexpr (!std::is_const_v<Chars>) {
                if (value != *manual) *a.kerning = velmora_doc::attrs::Kerning::manual(value);
            }
        }
    }
    one(a.tracking, kTracking);
    maybe(a.leading_aki, kAki);
    maybe(a.trailing_aki, kAki);
    one(a.tsume, kTsume);
    one(a.jidori, kJidori);
    one(a.h_scale, kTextScale);
    one(a.v_scale, kTextScale);
    one(a.baseline_shift, kBaselineShift);
    one(a.skew, kSkew);
    one(a.fill_tint, kTint);
    one(a.stroke_tint, kTint);
    one(a.stroke_weight, kStrokeWeight);
    maybe(a.underline_weight, kLineWeight);
    maybe(a.underline_offset, kLineOffset);
    one(a.underline_tint, kTint);
    maybe(a.strikethrough_weight, kLineWeight);
    maybe(a.strikethrough_offset, kLineOffset);
    one(a.strikethrough_tint, kTint);
    one(a.tate_chu_yoko_x_offset, kTateChuYokoOffset);
    one(a.tate_chu_yoko_y_offset, kTateChuYokoOffset);
    one(a.warichu_lines, kWarichuLines);
    one(a.warichu_size, kWarichuSize);
    one(a.warichu_line_spacing, kWarichuLineSpacing);
    one(a.warichu_chars_before_break, kWarichuCharacters);
    one(a.warichu_chars_after_break, kWarichuCharacters);
    one(a.diacritic_x_offset, kDiacriticOffset);
    one(a.diacritic_y_offset, kDiacriticOffset);
}

template <class Rule, class Each>
void rule_numbers(Rule& rule, Each&& each) {
    each(rule.weight, kRuleWeight);
    each(rule.tint, kTint);
    each(rule.offset, kRuleOffset);
    each(rule.left_indent, kRuleOffset);
    each(rule.right_indent, kRuleOffset);
}

template <class Paras, class Each>
void para_numbers(Paras& a, Each&& each) {
    const auto one = [&](auto& field, const Range& range) {
        if (field) each(*field, range);
    };
    const auto four = [&](auto& field, const Range& range) {
        if (field) {
            for (auto& side : *field) each(side, range);
        }
    };
    one(a.left_indent, kLeftIndent);
    one(a.right_indent, kRightIndent);
    one(a.first_line_indent, kFirstLineIndent);
    one(a.last_line_indent, kLastLineIndent);
    one(a.space_before, kSpaceBefore);
    one(a.space_after, kSpaceAfter);
    one(a.drop_cap_lines, kDropCapLines);
    one(a.drop_cap_chars, kDropCapCharacters);
    one(a.hyph_zone, kHyphenationZone);
    one(a.hyph_weight, kHyphenationWeight);
    for (auto* spacing : {&a.word_space_min, &a.word_space_desired, &a.word_space_max}) one(*spacing, kWordSpacing);
    for (auto* spacing : {&a.letter_space_min, &a.letter_space_desired, &a.letter_space_max}) one(*spacing, kLetterSpacing);
    for (auto* scale : {&a.glyph_scale_min, &a.glyph_scale_desired, &a.glyph_scale_max}) one(*scale, kGlyphScaling);
    one(a.auto_leading, kAutoLeading);
    if (a.paragraph_kashida_width && *a.paragraph_kashida_width) each(**a.paragraph_kashida_width, kKashidaWidth);
    if (a.span_columns) {
        std::visit(
            [&](auto& span) {
                if constexpr (requires { span.columns; }) each(span.columns, kSpanColumns);
            },
            *a.span_columns);
    }
    one(a.split_inside_gutter, kSplitGutter);
    one(a.split_outside_gutter, kSplitGutter);
    if (a.rule_above) rule_numbers(*a.rule_above, each);
    if (a.rule_below) rule_numbers(*a.rule_below, each);
    if (a.tabs) {
        for (auto& tab : *a.tabs) each(tab.position, kTabPosition);
    }
    one(a.shading_tint, kTint);
    four(a.shading_offsets, kShadingOffset);
    four(a.border_weights, kBorderWeight);
    one(a.border_tint, kTint);
    four(a.border_offsets, kShadingOffset);
}

// The first number of `attrs` outside its range, as its refusal.
template <class Attrs, class Numbers>
std::expected<void, std::string> first_unfit(const Attrs& attrs, Numbers numbers) {
    std::expected<void, std::string> fits;
    numbers(attrs, [&](const auto& value, const Range& range) {
        if (fits) fits = in_range(static_cast<double>(value), range);
    });
    return fits;
}

}  // namespace

std::expected<void, std::string> char_attrs_fit(const velmora_doc::attrs::CharAttrs& attrs) {
    if (auto fits = first_unfit(attrs, [](const auto& a, auto&& each) { char_numbers(a, each); }); !fits) return fits;
    for (const auto& [text, what] : {std::pair{&attrs.ruby, "ruby"}, std::pair{&attrs.kenten_character, "kenten"}}) {
        if (*text && (*text)->size() > kLongestAttributeText) {
            return std::unexpected(
                fmt::format("{} text too long ({} bytes, at most {})", what, (*text)->size(), kLongestAttributeText));
        }
    }
    return {};
}

std::expected<void, std::string> dashes_fit(const std::vector<double>& pattern) {
    for (const double length : pattern) {
        if (auto fits = in_range(length, kDashLength); !fits) return fits;
    }
    return {};
}

std::expected<void, std::string> para_attrs_fit(const velmora_doc::attrs::ParaAttrs& attrs) {
    return first_unfit(attrs, [](const auto& a, auto&& each) { para_numbers(a, each); });
}

namespace {

// What the reader's repair moved: by the range's name, how many and where the first stood.
class Moved {
public:
    explicit Moved(std::string where) : where_(std::move(where)) {}
    void at(std::string where) { where_ = std::move(where); }

    // Brings `value` to the nearest end of `range` (a number that is not one to its low end).
    template <class T>
    void bring(T& value, const Range& range) {
        const double v = static_cast<double>(value);
        if (v >= range.low && v <= range.high) return;
        const double moved = v > range.high ? range.high : range.low;
        value = static_cast<T>(moved);
        auto [found, fresh] = counts_.try_emplace(std::string(range.what));
        if (fresh) {
            found->second.first_at = where_;
            found->second.range = &range;
            order_.push_back(found->first);
        }
        ++found->second.count;
        ++total_;
    }
    [[nodiscard]] std::size_t total() const { return total_; }

    [[nodiscard]] std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const std::string& what : order_) {
            const Kind& kind = counts_.at(what);
            out.push_back(fmt::format("{} {} out of range ({}), first in {}, brought to the nearest end of the range",
                                      kind.count, kind.count == 1 ? what : what + " values", range_text(*kind.range),
                                      kind.first_at));
        }
        return out;
    }

private:
    struct Kind {
        std::size_t count = 0;
        std::string first_at;
        const Range* range = nullptr;
    };
    std::string where_;
    std::map<std::string, Kind, std::less<>> counts_;
    std::vector<std::string> order_;
    std::size_t total_ = 0;
};

// Whether a record holds a number outside its range.
template <class Attrs, class Numbers>
bool unfit(const Attrs& attrs, Numbers numbers) {
    return !first_unfit(attrs, numbers);
}

constexpr auto kCharNumbers = [](auto& a, auto&& each) { char_numbers(a, each); };
constexpr auto kParaNumbers = [](auto& a, auto&& each) { para_numbers(a, each); };

// A story's paragraph formats, runs and tables, and (through the caller's walk) those nested in it.
void bring_story(velmora_doc::story::Story& story, Moved& moved) {
    const auto bring = [&](auto& value, const Range& range) { moved.bring(value, range); };
    bool paras = false;
    for (std::size_t i = 0; i < story.paras.size() && !paras; ++i) {
        paras = unfit(story.paras[i]->para, kParaNumbers) || unfit(story.paras[i]->chars, kCharNumbers);
    }
    if (paras) {
        story.format_paras(0, story.text.size(), [&](velmora_doc::story::ParaFormat& format) {
            para_numbers(format.para, bring);
            char_numbers(format.chars, bring);
        });
    }
    bool runs = false;
    for (std::size_t i = 0; i < story.chars.size() && !runs; ++i) {
        runs = unfit(story.chars[i]->format().over, kCharNumbers);
    }
    if (runs) {
        story.format_chars(0, story.text.size(), [&](velmora_doc::story::CharFormat& format) { char_numbers(format.over, bring); });
    }
    for (const std::uint64_t key : story.tables.keys()) {
        const velmora_doc::table::Table& table = **story.tables.find(key);
        const bool rows = std::ranges::any_of(table.rows, [](const auto& row) { return !in_range(row.height, kRowHeight); });
        const bool columns =
            std::ranges::any_of(table.columns, [](const auto& column) { return !in_range(column.width, kColumnWidth); });
        if (!rows && !columns) continue;
        velmora_doc::table::Table& changed = story.tables.find_mut(key)->make_mut();
        for (auto& row : changed.rows) moved.bring(row.height, kRowHeight);
        for (auto& column : changed.columns) moved.bring(column.width, kColumnWidth);
    }
}

// Whether a story, or one nested in it (a table's cell, a footnote), holds a number `bring_story` moves.
bool story_unfit(const velmora_doc::story::Story& story) {
    for (std::size_t i = 0; i < story.paras.size(); ++i) {
        if (unfit(story.paras[i]->para, kParaNumbers) || unfit(story.paras[i]->chars, kCharNumbers)) return true;
    }
    for (std::size_t i = 0; i < story.chars.size(); ++i) {
        if (unfit(story.chars[i]->format().over, kCharNumbers)) return true;
    }
    for (const auto& entry : story.tables) {
        const velmora_doc::table::Table& table = *entry.table;
        if (std::ranges::any_of(table.rows, [](const auto& row) { return !in_range(row.height, kRowHeight); }) ||
            std::ranges::any_of(table.columns, [](const auto& column) { return !in_range(column.width, kColumnWidth); })) {
            return true;
        }
        for (std::size_t i = 0; i < table.cells.size(); ++i) {
            if (story_unfit(table.cells[i].text)) return true;
        }
    }
    return std::ranges::any_of(story.notes, [](const auto& note) { return story_unfit(note->text); });
}

}  // namespace

std::vector<std::string> bring_within_ranges(Document& doc) {
    Moved moved("");
    const auto bring = [&](auto& value, const Range& range) { moved.bring(value, range); };
    const auto& styles = *doc.styles;
    const bool paragraph_styles = std::ranges::any_of(styles.paragraph, [](const auto& style) {
        return unfit(style.para, kParaNumbers) || unfit(style.chars, kCharNumbers);
    });
    const bool character_styles =
        std::ranges::any_of(styles.character, [](const auto& style) { return unfit(style.chars, kCharNumbers); });
    if (paragraph_styles || character_styles) {
        auto& mut = doc.styles.make_mut();
        for (std::size_t i = 0; i < mut.paragraph.size(); ++i) {
            const auto& style = std::as_const(mut.paragraph)[i];
            if (!unfit(style.para, kParaNumbers) && !unfit(style.chars, kCharNumbers)) continue;
            moved.at(fmt::format("paragraph style `{}`", style.name));
            para_numbers(mut.paragraph[i].para, bring);
            char_numbers(mut.paragraph[i].chars, bring);
        }
        for (std::size_t i = 0; i < mut.character.size(); ++i) {
            const auto& style = std::as_const(mut.character)[i];
            if (!unfit(style.chars, kCharNumbers)) continue;
            moved.at(fmt::format("character style `{}`", style.name));
            char_numbers(mut.character[i].chars, bring);
        }
    }
    for (const std::uint64_t id : doc.stories.keys()) {
        // Read first: a story that fits is not copied.
        if (!story_unfit(**doc.stories.find(id))) continue;
        moved.at(fmt::format("story {}", id));
        doc.story_mut(id)->for_each_text_mut([&](velmora_doc::story::Story& each) { bring_story(each, moved); });
    }
    return moved.warnings();
}

namespace {

using velmora_doc::page::Page;
using velmora_doc::page::Spread;

std::unexpected<std::string> out_of_reach() { return std::unexpected(std::string(kCoordinateOutOfRange)); }

bool all_within(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return within(v); });
}

std::expected<void, std::string> check_page(const Page& page) {
    if (!velmora_doc::build::page_side_fits(page.width) || !velmora_doc::build::page_side_fits(page.height)) {
        return std::unexpected(std::string(velmora_doc::build::kPageSizeOutOfRange));
    }
    const auto& m = page.margins;
    if (!all_within({page.x, m.top, m.bottom, m.inside, m.outside, page.columns.gutter})) return out_of_reach();
    for (const auto& guide : page.guides) {
        if (!within(guide.position)) return out_of_reach();
    }
    return {};
}

// The lengths and angles of the effects: drawing works out blur radii and
// offsets from them, and at the end of the double range those are infinite.
bool effects_within(const velmora_doc::item::Effects& e) {
    const auto& d = e.drop_shadow;
    const auto& is = e.inner_shadow;
    const auto& w = e.directional_feather.widths;
    if (!all_within({d.angle, d.distance, d.size, d.spread, is.angle, is.distance, is.size, is.choke,
                     e.outer_glow.size, e.outer_glow.spread, e.inner_glow.size, e.inner_glow.choke,
                     e.gradient_feather.angle, w[0], w[1], w[2], w[3], e.bevel.size, e.bevel.depth, e.bevel.angle,
                     e.satin.angle, e.satin.distance, e.satin.size, e.feather})) {
        return false;
    }
    const auto& v = e.gradient_feather.vector;
    return !v || all_within({(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
}

// The numbers of an item that drawing and export take as they are, each
// checked against its range: the first one outside names itself.
std::expected<void, std::string> appearance_fits(const velmora_doc::item::Item& item) {
    const auto& stroke = *item.stroke;
    if (auto fits = in_range(stroke.weight, kStrokeWeight); !fits) return fits;
    if (auto fits = in_range(stroke.miter_limit, kMiterLimit); !fits) return fits;
    if (const auto* dashed = stroke.type.get_if<velmora_doc::item::StrokeType::Dashed>()) {
        if (auto fits = dashes_fit(dashed->pattern); !fits) return fits;
    }
    for (const auto& corner : item.corners.corners) {
        if (auto fits = in_range(corner.size, kCornerSize); !fits) return fits;
    }
    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        const auto& o = frame->options;
        for (const double length : {o.gutter, o.column_width, o.inset[0], o.inset[1], o.inset[2], o.inset[3]}) {
            if (auto fits = in_range(length, kFrameSpacing); !fits) return fits;
        }
    }
    for (const double offset : item.wrap.offsets) {
        if (auto fits = in_range(offset, kWrapOffset); !fits) return fits;
    }
    if (item.form_field) {
        if (auto fits = in_range((*item.form_field)->font_size, kFieldTextSize); !fits) return fits;
    }
    const auto& e = *item.effects;
    for (const double size : {e.drop_shadow.size, e.inner_shadow.size, e.outer_glow.size, e.inner_glow.size,
                              e.bevel.size, e.satin.size, e.feather}) {
        if (auto fits = in_range(size, kEffectSize); !fits) return fits;
    }
    return {};
}

// A gradient's angle and its two points, where the paint gives them.
template <class Paint>
bool gradient_within(const Paint& paint) {
    if (paint.gradient_angle && !within(*paint.gradient_angle)) return false;
    const auto& v = paint.gradient_vector;
    return !v || all_within({(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
}

// An item's own numbers that drawing multiplies out, apart from its bounds:
// its transform and its outline's own box `own` (the bounds alone miss an
// outline that lies far out and a transform that maps it back, or that holds
// the point it scales about while its factors grow past reach), its effects,
// gradients and a placed graphic's own transform and crop within its frame.
bool shape_within(const velmora_doc::item::Item& each, const velmora_geom::Rect& own) {
    const auto& c = each.xf.c;
    if (!all_within({c[0], c[1], c[2], c[3], c[4], c[5], own.x0, own.y0, own.x1, own.y1})) return false;
    if (!effects_within(*each.effects) || !gradient_within(*each.fill) || !gradient_within(*each.stroke)) return false;
    if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&each.content)) {
        const auto& g = graphic->xf.c;
        const auto& crop = graphic->crop;
        if (!all_within({g[0], g[1], g[2], g[3], g[4], g[5], crop[0], crop[1], crop[2], crop[3]})) return false;
    }
    return true;
}

std::expected<void, std::string> item_fits(const velmora_doc::item::Item& item) {
    if (item.group() == nullptr) {
        const velmora_geom::Rect own = item.path.bounds().value_or(velmora_geom::Rect{});
        if (!shape_within(item, own)) return out_of_reach();
        // The outline's own box mapped holds the outline's mapped bounds: when
        // it lies within reach so do they, and the exact bounds (the costlier
        // part of a moved frame's check) are worked out only when it does not.
        const velmora_geom::Rect box = item.xf.transform_rect_bbox(own);
        if (!all_within({box.x0, box.y0, box.x1, box.y1})) {
            const velmora_geom::Rect b = item.bounds();
            if (!all_within({b.x0, b.y0, b.x1, b.y1})) return out_of_reach();
        }
        return appearance_fits(item);
    }
    const velmora_geom::Rect b = item.bounds();
    if (!all_within({b.x0, b.y0, b.x1, b.y1})) return out_of_reach();
    std::expected<void, std::string> fits;
    item.walk([&](const velmora_doc::item::Item& each) {
        if (!fits) return;
        if (!shape_within(each, each.path.bounds().value_or(velmora_geom::Rect{}))) {
            fits = out_of_reach();
            return;
        }
        fits = appearance_fits(each);
    });
    return fits;
}

using velmora_doc::changes::ItemList;
using velmora_doc::changes::Parting;
using velmora_doc::changes::parting;

// The spread's pages unless the same page stood at the same place before,
// its items unless `before` holds the very same item: a value read from a
// file is the reader's business, and editing elsewhere never trips on it.
std::expected<void, std::string> check_spread(const Spread* before, const Spread& after) {
    for (std::size_t i = 0; i < after.pages.size(); ++i) {
        if (before && i < before->pages.size() && before->pages[i] == after.pages[i]) continue;
        if (auto fits = check_page(after.pages[i]); !fits) return fits;
    }
    // Only the items between the very same ones at the front and at the back
    // may be new; of those, the ones that stood between them before are not.
    const ItemList none;
    const Parting part = parting(before ? before->items : none, after.items);
    // The records that stood between them before, by address (made when the
    // first item differs from the one that stood at its place: an edit of
    // every item of a page makes them all).
    std::optional<std::vector<const velmora_doc::item::Item*>> kept;
    auto at = after.items.at(part.first);
    auto was = before ? before->items.at(part.first) : none.end();
    for (std::size_t i = part.first; i < part.after_end; ++i, ++at) {
        const velmora_doc::item::Item& item = at->get();
        const velmora_doc::item::Item* old = before && i < part.before_end ? &was->get() : nullptr;
        if (old) ++was;
        if (old == &item) continue;
        // A new record of the item that stood here (an edit in place: moved, painted, reshaped) is
        // checked at once; ids are unique, so it is none of the records that stood elsewhere.
        if (old && old->id == item.id) {
            if (auto fits = item_fits(item); !fits) return fits;
            continue;
        }
        if (before && !kept) {
            kept.emplace();
            kept->reserve(part.before_end - part.first);
            for (auto k = before->items.at(part.first); k.index() < part.before_end; ++k) kept->push_back(&k->get());
            if (!std::ranges::is_sorted(*kept, std::less<>())) std::ranges::sort(*kept, std::less<>());
        }
        if (kept && std::ranges::binary_search(*kept, &item, std::less<>())) continue;
        if (auto fits = item_fits(item); !fits) return fits;
    }
    return {};
}

std::expected<void, std::string> check_list(const velmora_doc::SpreadList* before,
                                            const velmora_doc::SpreadList& after) {
    // Most edits keep every spread but one where it was; the set of the
    // spreads before is made only when one moved.
    std::optional<std::unordered_set<const Spread*>> kept;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Spread& spread = after[i].get();
        if (before && i < before->size() && &(*before)[i].get() == &spread) continue;
        if (before && !kept) {
            kept.emplace();
            for (const auto& old : *before) kept->insert(&old.get());
        }
        if (kept && kept->contains(&spread)) continue;
        // The spread it replaced, when one with its id stood at the same place.
        const Spread* old = nullptr;
        if (before && i < before->size() && (*before)[i]->id == spread.id) old = &(*before)[i].get();
        if (auto fits = check_spread(old, spread); !fits) return fits;
    }
    return {};
}

std::expected<void, std::string> check_settings(const velmora_doc::DocSettings& s) {
    if (!velmora_doc::build::page_side_fits(s.page_width) || !velmora_doc::build::page_side_fits(s.page_height)) {
        return std::unexpected(std::string(velmora_doc::build::kPageSizeOutOfRange));
    }
    for (const double v : s.bleed) {
        if (!within(v)) return out_of_reach();
    }
    for (const double v : s.slug) {
        if (!within(v)) return out_of_reach();
    }
    if (!all_within({s.pasteboard[0], s.pasteboard[1]})) return out_of_reach();
    return {};
}

std::expected<void, std::string> check_note_options(const velmora_doc::notes::FootnoteOptions& o) {
    for (const double v : {o.space_before, o.space_between, o.first_baseline_min, o.rule.width, o.rule.offset,
                           o.rule.left_indent}) {
        if (auto fits = in_range(v, kNoteSpace); !fits) return fits;
    }
    return in_range(o.rule.weight, kStrokeWeight);
}

bool same_items(const velmora_doc::SpreadList& a, const velmora_doc::SpreadList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].ptr_eq(b[i])) continue;
        const Parting part = parting(a[i]->items, b[i]->items);
        if (part.first != part.after_end || part.first != part.before_end) return false;
    }
    return true;
}

// Whether two items, and the members of their groups, have the same ids in
// the same trees, each text frame of the same story: all that the document's
// consistency check reads of items.
bool same_skeleton(const base::Shared<velmora_doc::item::Item>& a, const base::Shared<velmora_doc::item::Item>& b) {
    using velmora_doc::item::TextFrame;
    if (a.ptr_eq(b)) return true;
    const velmora_doc::item::Item& x = *a;
    const velmora_doc::item::Item& y = *b;
    if (x.id != y.id) return false;
    const auto* x_frame = std::get_if<TextFrame>(&x.content);
    const auto* y_frame = std::get_if<TextFrame>(&y.content);
    if ((x_frame == nullptr) != (y_frame == nullptr) || (x_frame && x_frame->story != y_frame->story)) return false;
    const auto* x_group = x.group();
    const auto* y_group = y.group();
    if ((x_group == nullptr) != (y_group == nullptr)) return false;
    if (x_group) {
        const auto& xs = x_group->items;
        const auto& ys = y_group->items;
        if (xs.size() != ys.size()) return false;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            if (!same_skeleton(xs[k], ys[k])) return false;
        }
    }
    return true;
}

// The same of two spreads' item lists, looking only between the very same
// items at the front and at the back.
bool same_skeleton(const ItemList& a, const ItemList& b) {
    if (a.size() != b.size()) return false;
    const Parting part = parting(a, b);
    for (auto x = a.at(part.first), y = b.at(part.first); x.index() < part.after_end; ++x, ++y) {
        if (!same_skeleton(*x, *y)) return false;
    }
    return true;
}

bool same_page_sizes(const Spread& a, const Spread& b) {
    return std::ranges::equal(a.pages, b.pages, [](const Page& x, const Page& y) {
        return x.id == y.id && x.width == y.width && x.height == y.height;
    });
}

// Whether the page size and the styles, which the consistency check reads, are the same.
bool same_page_size_and_styles(const Document& before, const Document& after) {
    return before.settings->page_width == after.settings->page_width &&
           before.settings->page_height == after.settings->page_height && before.styles.ptr_eq(after.styles);
}

// Whether `after`'s first stories are `before`'s, the very same records in the same order.
bool same_first_stories(const Document& before, const Document& after) {
    if (after.stories.size() < before.stories.size()) return false;
    for (std::size_t i = 0; i < before.stories.size(); ++i) {
        const auto& x = before.stories.at_index(i);
        const auto& y = after.stories.at_index(i);
        if (x.id != y.id || !x.value.ptr_eq(y.value)) return false;
    }
    return true;
}

// Whether both documents have the same spreads and parents, each with its id and page sizes, and
// `same(before's, after's)` holds for every pair that is not the very same record.
template <class Same>
bool spreads_alike(const Document& before, const Document& after, Same&& same) {
    for (const auto list : {&Document::spreads, &Document::parents}) {
        const velmora_doc::SpreadList& x = before.*list;
        const velmora_doc::SpreadList& y = after.*list;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i].ptr_eq(y[i])) continue;
            if (x[i]->id != y[i]->id || !same_page_sizes(*x[i], *y[i]) || !same(*x[i], *y[i])) return false;
        }
    }
    return true;
}

// Whether the document's consistency check reads the same of both documents,
// so that it answers the same for both: the same item trees, page sizes,
// stories, style tables and ids.
bool check_reads_the_same(const Document& before, const Document& after) {
    if (!same_page_size_and_styles(before, after) || before.next_id != after.next_id ||
        before.stories.size() != after.stories.size() || !same_first_stories(before, after)) {
        return false;
    }
    const bool same_items = spreads_alike(before, after, [](const auto& x, const auto& y) {
        return same_skeleton(x.items, y.items);
    });
    return same_items && before.largest_counter_id_besides_items() == after.largest_counter_id_besides_items();
}

// Whether `after` is `before` with top-level items added and nothing else
// that the document's consistency check reads, the added items (and their
// members) with ids the counter handed out since `before`, and their text
// frames each threaded through a story added with them that lists exactly
// its added frames: then `after` passes the check whenever `before` does,
// and it need not walk the whole document again.
bool adds_consistent_items(const Document& before, const Document& after) {
    using velmora_doc::item::Item;
    using velmora_doc::item::TextFrame;
    if (!same_page_size_and_styles(before, after) || after.next_id < before.next_id ||
        after.next_id > velmora_doc::kMaxNextId || !same_first_stories(before, after)) {
        return false;
    }
    std::vector<velmora_doc::ids::ItemId> added;
    std::unordered_map<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId> frames;  // added text frames → their stories
    const bool only_added = spreads_alike(before, after, [&](const auto& x, const auto& y) {
        const Parting part = parting(x.items, y.items);
        if (part.before_end != part.first) return false;
        for (std::size_t k = part.first; k < part.after_end; ++k) {
            y.items[k]->walk([&](const Item& it) {
                added.push_back(it.id);
                if (const auto* tf = std::get_if<TextFrame>(&it.content)) frames.emplace(it.id, tf->story);
            });
        }
        return true;
    });
    if (!only_added) return false;
    const auto fresh = [&](std::uint64_t id) { return id > before.next_id && id <= after.next_id; };
    std::ranges::sort(added);
    if (std::ranges::adjacent_find(added) != added.end()) return false;
    if (!added.empty() && (!fresh(added.front()) || !fresh(added.back()))) return false;
    std::unordered_set<velmora_doc::ids::ItemId> listed;
    for (std::size_t i = before.stories.size(); i < after.stories.size(); ++i) {
        const auto& entry = after.stories.at_index(i);
        const velmora_doc::story::Story& story = *entry.value;
        if (entry.id != story.id || !fresh(entry.id) || !story.check()) return false;
        for (const velmora_doc::ids::ItemId frame : story.frames) {
            const auto found = frames.find(frame);
            if (found == frames.end() || found->second != entry.id) return false;
            if (!listed.insert(frame).second) return false;
        }
    }
    // Each added text frame listed, and listed once.
    if (listed.size() != frames.size()) return false;
    return after.largest_counter_id_besides_items() <= after.next_id;
}

}  // namespace

std::optional<std::string> first_unfit_item(const Document& doc) {
    std::size_t pages_before = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        const Spread& spread = *doc.spreads[i];
        for (const auto& handle : spread.items) {
            const velmora_doc::item::Item& item = *handle;
            const auto fits = item_fits(item);
            if (fits) continue;
            const velmora_geom::Rect b = item.bounds();
            const double middle = (b.x0 + b.x1) / 2;
            const std::size_t page = std::isfinite(middle) ? spread.page_at_x(middle).value_or(0) : 0;
            return fmt::format("item {} on page {}: {}", item.id, pages_before + page + 1, fits.error());
        }
        pages_before += spread.pages.size();
    }
    return std::nullopt;
}

std::expected<void, std::string> check_changes(const Document* before, const Document& after) {
    const velmora_doc::DocSettings& s = *after.settings;
    const velmora_doc::DocSettings& o = before ? *before->settings : s;
    if (!before || s.page_width != o.page_width || s.page_height != o.page_height || s.bleed != o.bleed ||
        s.slug != o.slug || s.pasteboard != o.pasteboard) {
        if (auto fits = check_settings(s); !fits) return fits;
    }
    if (!before || after.footnote_options != before->footnote_options) {
        if (auto fits = check_note_options(*after.footnote_options); !fits) return fits;
    }
    if (auto fits = check_list(before ? &before->spreads : nullptr, after.spreads); !fits) return fits;
    if (auto fits = check_list(before ? &before->parents : nullptr, after.parents); !fits) return fits;
    // A change to the page items may leave a story threaded through a frame
    // that is gone or no longer a text frame: the reader's consistency check
    // then, which typing and other edits of the text alone do not pay for.
    // A document that already failed it before (read without the check) is
    // not held to it by an edit that did not break it; so an edit that kept
    // all it reads (moving, painting or reshaping items) passes it unasked.
    if (!before || (!(same_items(before->spreads, after.spreads) && same_items(before->parents, after.parents)) &&
                    !check_reads_the_same(*before, after) && !adds_consistent_items(*before, after))) {
        if (auto consistent = after.check(); !consistent && !(before && !before->check())) {
            return std::unexpected(consistent.error().text());
        }
    }
    return {};
}

}  // namespace velmora_engine::reach
