// The fields of each document record that name a swatch, for the commands
// that look for, rename or gather swatch names.
#pragma once

#include <type_traits>

namespace velmora_engine::cmd::style {

// --- the swatch-name fields of each record ------------------------------------------
//
// Each lists the fields of one record that name a swatch, passing each to `f`;
// `f` takes a text or an optional text (an unset one names nothing). The
// records may be const (to look) or not (to rename).

template <class A, class F>
void swatch_fields_of_chars(A& attrs, F&& f) {
    f(attrs.fill);
    f(attrs.stroke);
    f(attrs.underline_color);
    f(attrs.strikethrough_color);
}

template <class A, class F>
void swatch_fields_of_para(A& para, F&& f) {
    f(para.shading_color);
    f(para.border_color);
    if (para.rule_above) f(para.rule_above->color);
    if (para.rule_below) f(para.rule_below->color);
}

template <class T, class F>
void swatch_fields_of_table(T& table, F&& f) {
    auto& options = table.options;
    f(options.border.color);
    for (auto& side : options.borders) {
        if (side) f(side->color);
    }
    for (auto* fills : {&options.alt_rows, &options.alt_cols}) {
        if (*fills) {
            f((*fills)->first_color);
            f((*fills)->next_color);
        }
    }
    for (auto* strokes : {&options.row_strokes, &options.column_strokes}) {
        if (*strokes) {
            f((*strokes)->first_stroke.color);
            f((*strokes)->next_stroke.color);
        }
    }
}

template <class C, class F>
void swatch_fields_of_cell(C& cell, F&& f) {
    f(cell.fill);
    for (auto& stroke : cell.strokes) f(stroke.color);
}

// Passes `f` the fields of a part of an item, which other versions of the
// item may share: a part to change is copied, and stored again only when `f`
// changed one of its fields.
template <class P, class F, class Fields>
void swatch_fields_of_part(P& part, F&& f, Fields&& fields) {
    if constexpr (std::is_const_v<P>) {
        fields(*part, f);
    } else {
        auto copy = *part;
        fields(copy, f);
        if (!(copy == *part)) part = std::move(copy);
    }
}

// The item's own paints (not those of group members).
template <class I, class F>
void swatch_fields_of_item(I& item, F&& f) {
    swatch_fields_of_part(item.fill, f, [](auto& fill, F& each) { each(fill.swatch); });
    swatch_fields_of_part(item.stroke, f, [](auto& stroke, F& each) {
        each(stroke.swatch);
        each(stroke.gap_swatch);
    });
    swatch_fields_of_part(item.effects, f, [](auto& effects, F& each) {
        each(effects.drop_shadow.color);
        each(effects.inner_shadow.color);
        each(effects.outer_glow.color);
        each(effects.inner_glow.color);
        each(effects.bevel.highlight);
        each(effects.bevel.shadow);
        each(effects.satin.color);
    });
}

}  // namespace velmora_engine::cmd::style
