// What commands, importers and builders do to one run's or one paragraph's
// format when they pass an operation to Story::format_chars or
// Story::format_paras. Only the operations with rules of their own are here;
// a caller that merely sets a style name or clears overrides writes that
// itself. None of them fails: attribute keys that the attribute editors
// refuse are skipped.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "doc/story/story.hpp"
#include "doc/style/styles.hpp"

namespace velmora_doc::story::ops {

// --- character formats ---

// Conditions of a run ("condition.apply"): from an empty list when `only`
// or the run has none, else from its own; `name` (when given) removed
// everywhere and, when `on`, appended; an empty list leaves no list at all.
void apply_condition(CharFormat& format, std::optional<std::string_view> name, bool on, bool only);
// Every entry equal to `from` becomes `to`; an empty list becomes none.
void rename_condition(CharFormat& format, std::string_view from, std::string_view to);
// Every entry equal to `name` is removed; an empty list becomes none.
void delete_condition(CharFormat& format, std::string_view name);

// The given attributes merged over the run's overrides, then each listed key
// cleared ("text.insert", "type.char" and the like).
void merge_and_clear(CharFormat& format, const attrs::CharAttrs& merged, std::span<const std::string> cleared);

// A style name that is a key of an import's style map takes the mapped name.
void map_style(CharFormat& format, const std::map<std::string, std::string>& style_map);
void map_style(ParaFormat& format, const std::map<std::string, std::string>& style_map);

// The run's character style folded into its overrides: they become what
// differs between `base` (the paragraph's resolved character properties) and
// the run's resolution over it; the style becomes "[None]".
void break_char_link(CharFormat& format, const styles::Styles& styles, const attrs::CharProps& base);

// A font style of the run's family for the bold and italic commands: asked
// with the run's resolved family and font style, gives the style to switch to.
using LinkedStyle = std::function<std::optional<std::string>(std::string_view family, std::string_view style)>;
// Sets the run's font style to the linked one when there is one and it
// differs from the run's resolved font style; returns whether it did.
bool link_font_style(CharFormat& format, const styles::Styles& styles, const attrs::CharProps& base,
                     const LinkedStyle& linked_style);

// --- paragraph formats ---

// The paragraph's style folded into its overrides: "[No Paragraph Style]"
// with the paragraph and character attributes that differ from the defaults.
void break_para_link(ParaFormat& format, const styles::Styles& styles);

// "type.para" and alignment: the given attributes, with each entry of
// `values` (in key order) laid over them against the paragraph's resolved
// properties, merged over the paragraph's overrides; then each listed key
// cleared.
void apply_para_attrs(ParaFormat& format, const styles::Styles& styles, const attrs::ParaAttrs& given,
                      const base::json::Object& values, std::span<const std::string> cleared);

}  // namespace velmora_doc::story::ops
