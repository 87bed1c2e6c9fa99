// Paragraphs and the style sheet of the RTF reader: the paragraph words
// (style, outline level, list, table depth, indents), the style and list
// each paragraph ends with, the style sheet's entries, and the styles the
// story brings with it.
#include <algorithm>

#include <fmt/format.h>

#include "textimport/src/rtf_reader.hpp"

namespace velmora_textimport::rtf {

// A word inside a style of the style sheet.
void RtfReader::style_word(std::string_view name, std::optional<std::int64_t> param) {
    RtfStyle& entry = *entry_;
    if (name == "s" || name == "cs") {
        entry.number = param.value_or(0);
        entry.character = name == "cs";
    } else if (name == "ds" || name == "ts" || name == "tsrowd") {
        entry.ignored = true;  // section and table styles
    } else if (name == "sbasedon") {
        entry.based_on = param;
    } else {
        (void)char_word(entry.state, name, param);
    }
}

// The name of the style sheet's entry, gathered as its group closes: the
// entry is kept unless it is one the reader ignores or has no name.
void RtfReader::collected_style_name() {
    if (!entry_) return;
    const std::string_view name = rtf_trim(std::string_view(collected_).substr(0, collected_.find(';')));
    if (!entry_->ignored && !name.empty()) {
        entry_->name = std::string(name);
        styles_.push_back(std::move(*entry_));
    }
    entry_.reset();
}

const RtfReader::RtfStyle* RtfReader::style_numbered(std::int64_t number, bool character) const {
    for (const RtfStyle& style : styles_) {
        if (style.number == number && style.character == character) return &style;
    }
    return nullptr;
}

// The paragraph words: styles, outline levels, lists, table depth, indents;
// false for any other word.
bool RtfReader::paragraph_word(std::string_view name, std::optional<std::int64_t> param) {
    if (name == "pard") {
        // A label group written before \pard (as Word writes a list's first item) stays.
        std::string label = std::move(para_.label);
        para_ = RtfPara{};
        para_.label = std::move(label);
    } else if (name == "ls") {
        para_.list = param.value_or(0);
    } else if (name == "ilvl") {
        para_.level = param.value_or(0);
    } else if (name == "s") {
        para_.style = param.value_or(0);
    } else if (name == "cs") {
        const RtfStyle* style = style_numbered(param.value_or(0), true);
        std::string named = style ? style->name : std::string();
        change([&](State& state) { state.char_style = std::move(named); });
    } else if (name == "outlinelevel") {
        para_.outline = param.value_or(0);
    } else if (name == "intbl") {
        para_.in_table = true;
    } else if (name == "itap") {
        para_.itap = param.value_or(1);
    } else if (name == "li") {
        para_.left = param.value_or(0);
    } else if (name == "fi") {
        para_.first = param.value_or(0);
    } else {
        return false;
    }
    return true;
}

// Paragraph style and list of the paragraph the draft ends with.
void RtfReader::end_paragraph() {
    velmora_doc::story::ParaFormat& format = draft_.paras.back().make_mut();
    const RtfStyle* style = style_numbered(para_.style.value_or(0), false);
    format.style = style ? style->name : velmora_doc::story::ParaFormat().style;
    // A paragraph of the default style with an outline level 0 to 5 (as
    // writers without a style sheet mark headings) is a heading of that level.
    if (para_.style.value_or(0) == 0 && para_.outline && *para_.outline >= 0 && *para_.outline <= 5) {
        format.style = fmt::format("Heading {}", *para_.outline + 1);
        outline_styles_.set(static_cast<std::size_t>(*para_.outline));
    }
    velmora_doc::attrs::ParaAttrs indents;
    if (para_.left) indents.left_indent = static_cast<double>(*para_.left) / 20.0;
    if (para_.first) indents.first_line_indent = static_cast<double>(*para_.first) / 20.0;
    format.para = list_attrs(indents);
    // The label belongs to this paragraph only; the rest carries on to the next.
    para_.label.clear();
}

// The styles of the style sheet the story uses, with their ancestors.
void RtfReader::imported_styles(Imported& out) const {
    for (const RtfStyle& style : styles_) {
        ImportedStyle made;
        made.name = style.name;
        // RTF's own "no parent" is 222.
        if (style.based_on && *style.based_on != 222 && *style.based_on != style.number) {
            if (const RtfStyle* parent = style_numbered(*style.based_on, style.character)) {
                made.based_on = parent->name;
            }
        }
        made.chars = style.state.format().over;
        (style.character ? out.char_styles : out.para_styles).push_back(std::move(made));
    }
    // The headings taken from outline levels, where the sheet has no style of that name.
    for (std::size_t level = 0; level < outline_styles_.size(); ++level) {
        if (!outline_styles_.test(level)) continue;
        ImportedStyle made;
        made.name = fmt::format("Heading {}", level + 1);
        if (std::ranges::none_of(out.para_styles, [&](const ImportedStyle& s) { return s.name == made.name; })) {
            out.para_styles.push_back(std::move(made));
        }
    }
    keep_used_styles(out);
}

}  // namespace velmora_textimport::rtf
