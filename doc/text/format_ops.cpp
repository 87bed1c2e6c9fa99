// Operations on one run's or one paragraph's format.
#include "doc/text/format_ops.hpp"

#include <algorithm>

#include "doc/attrs/para_edit.hpp"

namespace velmora_doc::story::ops {

namespace {

// Keeps an empty list from being stored, so a run without conditions has just one form.
void store_conditions(CharFormat& format, std::vector<std::string> list) {
    if (list.empty()) format.over.conditions.reset();
    else format.over.conditions = std::move(list);
}

}  // namespace

// With the list {A, B}, switching A on gives {B, A}, and with `only` as well it gives {A}. No name
// together with `only` removes every condition.
void apply_condition(CharFormat& format, std::optional<std::string_view> name, bool on, bool only) {
    std::vector<std::string> list;
    if (!only && format.over.conditions) list = *format.over.conditions;
    if (name) {
        std::erase(list, *name);
        if (on) list.emplace_back(*name);
    }
    store_conditions(format, std::move(list));
}

void rename_condition(CharFormat& format, std::string_view from, std::string_view to) {
    if (!format.over.conditions) return;
    std::vector<std::string> list = *format.over.conditions;
    std::replace(list.begin(), list.end(), std::string(from), std::string(to));
    store_conditions(format, std::move(list));
}

void delete_condition(CharFormat& format, std::string_view name) {
    if (!format.over.conditions) return;
    std::vector<std::string> list = *format.over.conditions;
    std::erase(list, name);
    store_conditions(format, std::move(list));
}

// Clearing comes after the merge, so a key that is both given and listed ends up cleared.
void merge_and_clear(CharFormat& format, const attrs::CharAttrs& merged, std::span<const std::string> cleared) {
    format.over.merge(merged);
    for (const std::string& key : cleared) (void)format.over.set_json(key, base::json::Value());
}

// One lookup, not a chain: with A to B and B to C in the map, A becomes B.
void map_style(CharFormat& format, const std::map<std::string, std::string>& style_map) {
    if (const auto it = style_map.find(format.style); it != style_map.end()) format.style = it->second;
}

void map_style(ParaFormat& format, const std::map<std::string, std::string>& style_map) {
    if (const auto it = style_map.find(format.style); it != style_map.end()) format.style = it->second;
}

// The resolution has to come first, since it reads the style and overrides that are replaced here.
void break_char_link(CharFormat& format, const styles::Styles& styles, const attrs::CharProps& base) {
    const attrs::CharProps resolved = styles.resolve_char(base, format);
    format.over = base.delta(resolved);
    format.style = "[None]";
}

bool link_font_style(CharFormat& format, const styles::Styles& styles, const attrs::CharProps& base,
                     const LinkedStyle& linked_style) {
    const attrs::CharProps resolved = styles.resolve_char(base, format);
    const auto linked = linked_style(resolved.font_family, resolved.font_style);
    // When the linked style is already in effect, no override is written and the caller gets
    // false.
    if (!linked || *linked == resolved.font_style) return false;
    format.over.font_style = *linked;
    return true;
}

void break_para_link(ParaFormat& format, const styles::Styles& styles) {
    // Both sets of properties are taken while the style name still stands; once it is overwritten,
    // what the style contributed could no longer be resolved.
    const auto [para, chars] = styles.resolve_para(format);
    format.style = "[No Paragraph Style]";
    format.para = attrs::ParaProps::defaults().delta(para);
    format.chars = attrs::CharProps{}.delta(chars);
}

void apply_para_attrs(ParaFormat& format, const styles::Styles& styles, const attrs::ParaAttrs& given,
                      const base::json::Object& values, std::span<const std::string> cleared) {
    // Resolved once, before anything changes, so each entry of `values` is laid over the same
    // starting properties, whatever the entries before it did.
    const attrs::ParaProps resolved = styles.resolve_para(format).first;
    attrs::ParaAttrs copy = given;
    for (const auto& [key, value] : values) (void)attrs::set_json_over(copy, key, value, resolved);
    // The paragraph's own overrides change only from here on, and clearing last lets a listed key
    // win over a given one.
    format.para.merge(copy);
    for (const std::string& key : cleared) (void)attrs::set_json(format.para, key, base::json::Value());
}

}  // namespace velmora_doc::story::ops
