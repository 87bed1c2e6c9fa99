// Lists of the RTF reader: the list table's lists and levels, the override
// table the paragraphs name, and the list a paragraph takes from them or
// from the label written before it ("3.", "(iv)", a bullet).
#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "textimport/src/rtf_reader.hpp"

namespace velmora_textimport::rtf {

namespace {

// A list level's number format (\levelnfc).
velmora_textimport::docx_numbering::LevelFormat rtf_level_format(std::int64_t nfc) {
    using velmora_doc::attrs::NumberStyle;
    using Format = velmora_textimport::docx_numbering::LevelFormat;
    // A value without a case here, a negative one included, reads as plain Arabic numbers; so does
    // a \levelnfc without a parameter, which list_word passes on as 0.
    switch (nfc) {
        case 1: return {Format::Kind::Number, NumberStyle::UpperRoman};
        case 2: return {Format::Kind::Number, NumberStyle::LowerRoman};
        case 3: return {Format::Kind::Number, NumberStyle::UpperLetters};
        case 4: return {Format::Kind::Number, NumberStyle::LowerLetters};
        case 22: return {Format::Kind::Number, NumberStyle::ArabicLeadingZero};
        case 23: return {Format::Kind::Bullet, NumberStyle::Arabic};
        case 255: return {Format::Kind::Blank, NumberStyle::Arabic};
        default: return {Format::Kind::Number, NumberStyle::Arabic};
    }
}

// A \leveltext as Word writes its level texts ("%1."): RTF's text begins with
// its length, and the characters 0 to 8 in it stand for the numbers of those levels.
std::string rtf_level_text(std::string_view collected) {
    std::size_t at = 0;
    if (collected.empty()) return {};
    // The code of the first character is the length, counted in characters and not bytes: a 2,
    // then a 0 and a full stop, gives "%1.". What follows that length, such as the closing
    // semicolon, is left out.
    std::size_t length = base::utf8::decode(collected, at);
    std::string out;
    while (at < collected.size() && length > 0) {
        const char32_t c = base::utf8::decode(collected, at);
        --length;
        // Levels count from 0 in the file and from 1 in the placeholder, so character 0 becomes
        // "%1" and character 8 becomes "%9".
        if (c < 9) {
            out += fmt::format("%{}", static_cast<unsigned>(c) + 1);
        } else {
            base::utf8::append(out, c == 0xB7 ? char32_t{0x2022} : c);  // a Symbol-font bullet reads as a middle dot
        }
        // The length comes from the file, so the output has a bound of its own. It is in bytes and
        // tested after the append, so the result may pass it by one piece.
        if (out.size() > 4 * velmora_textimport::docx_numbering::kMaxLevelText) break;
    }
    return out;
}

}  // namespace

// Splits the label around its first run of ASCII letters and digits: "(iv)" gives the pattern
// "(^#)", the value 4 and lower-case Roman. An empty result makes list_attrs take the whole label
// as a bullet.
std::optional<LabelNumber> label_number(std::string_view label) {
    using velmora_doc::attrs::NumberStyle;
    std::size_t from = 0;
    while (from < label.size() && !is_ascii_letter(label[from]) && !is_ascii_digit(label[from])) ++from;
    std::size_t to = from;
    while (to < label.size() && (is_ascii_letter(label[to]) || is_ascii_digit(label[to]))) ++to;
    // Nine digits reach 999999999 at most, which fits in 32 bits, so the conversion below can't
    // overflow.
    if (from == to || to - from > 9) return std::nullopt;
    const std::string_view token = label.substr(from, to - from);
    LabelNumber out;
    out.pattern = std::string(label.substr(0, from)) + "^#" + std::string(label.substr(to));
    if (std::ranges::all_of(token, is_ascii_digit)) {
        std::from_chars(token.data(), token.data() + token.size(), out.value);
        return out;
    }
    // Letters without punctuation beside them ("o", a common bullet) are no number.
    if (from == 0 && to == label.size()) return std::nullopt;
    // Setting bit 0x20 folds upper case to lower; 0 marks a character that is no Roman digit.
    const auto roman_value = [](char c) -> std::uint32_t {
        switch (c | 0x20) {
            case 'i': return 1;
            case 'v': return 5;
            case 'x': return 10;
            case 'l': return 50;
            case 'c': return 100;
            case 'd': return 500;
            case 'm': return 1000;
            default: return 0;
        }
    };
    const bool upper = token[0] >= 'A' && token[0] <= 'Z';
    const bool one_case = std::ranges::all_of(token, [&](char c) { return (c >= 'A' && c <= 'Z') == upper; });
    // A lone letter is Roman only as i, v or x. Others that are Roman digits too go on to the
    // letter case below: "c)" is 3, not 100. Mixed case, as in "Iv)", is not Roman either.
    if (one_case && std::ranges::all_of(token, [&](char c) { return roman_value(c) != 0; }) &&
        !(token.size() == 1 && (token[0] | 0x20) != 'i' && (token[0] | 0x20) != 'v' && (token[0] | 0x20) != 'x')) {
        for (std::size_t k = 0; k < token.size(); ++k) {
            // A digit before a larger one is subtracted, others are added: "xiv" runs 10, 9, 14.
            const std::uint32_t v = roman_value(token[k]);
            const bool smaller = k + 1 < token.size() && v < roman_value(token[k + 1]);
            out.value = smaller ? out.value - v : out.value + v;
        }
        out.style = upper ? NumberStyle::UpperRoman : NumberStyle::LowerRoman;
        return out;
    }
    if (token.size() == 1 && is_ascii_letter(token[0])) {
        // The place in the alphabet, whatever the case: "b)" and "B)" both give 2.
        out.value = static_cast<std::uint32_t>((token[0] | 0x20) - 'a' + 1);
        out.style = upper ? NumberStyle::UpperLetters : NumberStyle::LowerLetters;
        return out;
    }
    // What is left is a longer word or letters mixed with digits, such as "ab)" or "1a)".
    return std::nullopt;
}

// A word inside the list table or the list override table: lists of
// levels (kind, start, text, indents) and the overrides paragraphs name.
void RtfReader::list_word(std::string_view name, std::optional<std::int64_t> param) {
    const std::size_t depth = groups_.size();
    // A twip is a twentieth of a point: \fi-360 gives -18.
    const auto twips = [&] { return static_cast<double>(param.value_or(0)) / 20.0; };
    if (name == "list" && !list_) {
        // The depth kept here is how close_list_group knows that the list's own group is closing,
        // and not one inside it.
        list_ = RtfList{depth};
    } else if (name == "listoverride" && !override_) {
        override_ = RtfOverride{depth};
    } else if (list_ && name == "listlevel" && level_depth_ == 0) {
        // Levels past kLevels are counted but get no slot. The count then fails the test of the
        // next branch, so their words can't change the last level kept.
        if (list_->count < docx_numbering::kLevels) list_->levels[list_->count].emplace();
        ++list_->count;
        level_depth_ = depth;
    } else if (list_ && level_depth_ != 0 && list_->count <= docx_numbering::kLevels) {
        // An open level means the count has been raised at least once, so count - 1 is a valid
        // index.
        docx_numbering::Level* level =
            list_->levels[list_->count - 1] ? &*list_->levels[list_->count - 1] : nullptr;
        if (level == nullptr) return;
        if (name == "levelnfc") {
            level->format = rtf_level_format(param.value_or(0));
        } else if (name == "levelstartat") {
            // Clamping before the cast keeps a negative or huge start from wrapping round: -1
            // becomes 0. A missing parameter means 1.
            level->start = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(param.value_or(1), 0, std::numeric_limits<std::uint32_t>::max()));
        } else if (name == "levelfollow") {
            const std::int64_t follow = param.value_or(0);
            level->suffix = follow == 1   ? docx_numbering::Suffix::Space
                            : follow == 2 ? docx_numbering::Suffix::Nothing
                                          : docx_numbering::Suffix::Tab;
        } else if (name == "levellegal") {
            level->legal = !param || *param != 0;
        } else if (name == "li") {
            level->left = twips();
        } else if (name == "fi") {
            level->first_line = twips();
        } else if (name == "leveltext" && collect_depth_ == 0) {
            // From here the group's text gathers in `collected_`; when a group of this depth
            // closes, end_collected hands it to collected_level_text.
            top().collect = State::Collect::LevelText;
            collect_depth_ = depth;
            collected_.clear();
        } else if (name == "uc" && param) {
            top().uc = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(*param, 0, std::numeric_limits<std::uint32_t>::max()));
        } else if (name == "u" && param) {
            const std::int64_t value = *param < 0 ? *param + 65536 : *param;
            // A surrogate half has no UTF-8 form of its own and is left out.
            if (top().collect == State::Collect::LevelText && value >= 0 && value <= 0x10FFFF &&
                (value < 0xD800 || value > 0xDFFF)) {
                base::utf8::append(collected_, static_cast<char32_t>(value));
            }
            // Set even when the character was left out, as its fallback characters follow the
            // escape all the same.
            fallback_ = top().uc;
        }
    } else if (list_ && name == "listid") {
        list_->id = std::to_string(param.value_or(0));
    } else if (override_) {
        if (name == "listid") {
            override_->list_id = std::to_string(param.value_or(0));
        } else if (name == "ls") {
            override_->number = param.value_or(0);
        } else if (name == "lfolevel") {
            ++override_->levels;
            // The flag belongs to one \lfolevel. Without this reset, a \levelstartat in the next
            // one would count as a restart even if no \listoverridestartat came before it.
            override_->start_given = false;
        } else if (name == "listoverridestartat") {
            override_->start_given = true;
        } else if (name == "levelstartat" && override_->start_given && override_->levels > 0 &&
                   override_->levels <= docx_numbering::kLevels) {
            override_->starts[override_->levels - 1] = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(param.value_or(1), 0, std::numeric_limits<std::uint32_t>::max()));
        }
    }
}

// The group of a list, a level or an override closes (before it is dropped).
void RtfReader::close_list_group() {
    const std::size_t depth = groups_.size();
    // close_group calls this before it drops the group, so the size is still the depth of the
    // group closing. It runs end_collected first, so a level text gathered in the level's own
    // group still finds its level open.
    if (depth == level_depth_) level_depth_ = 0;
    if (list_ && depth == list_->depth) {
        // A later list with the same id replaces the earlier one. Once the table is full, further
        // lists are dropped, replacements included.
        if (lists_.abstracts.size() < docx_numbering::kMaxDefinitions) {
            lists_.abstracts.insert_or_assign(list_->id, std::move(list_->levels));
        }
        list_.reset();
    }
    if (override_ && depth == override_->depth) {
        // An override without an \ls number is dropped, since paragraphs name overrides by that
        // number. The key is the number as text, the form list_attrs looks up.
        if (override_->number && lists_.nums.size() < docx_numbering::kMaxDefinitions) {
            docx_numbering::Num num;
            num.abstract_id = override_->list_id;
            num.start_overrides = override_->starts;
            lists_.nums.insert_or_assign(std::to_string(*override_->number), std::move(num));
        }
        override_.reset();
    }
    if (depth == list_table_depth_) list_table_depth_ = 0;
}

// A level's text (\leveltext), gathered as its group closes.
void RtfReader::collected_level_text() {
    // The count may be past kLevels here, where no slot exists; this test keeps the index below in
    // range.
    if (!list_ || level_depth_ == 0 || list_->count == 0 || list_->count > docx_numbering::kLevels) return;
    if (auto& level = list_->levels[list_->count - 1]) level->text = rtf_level_text(collected_);
}

// The list attributes of the paragraph ending, with its indents: those of
// the list it names in the list tables, else those its label shows, else
// none; the count of the numbers carries on through numbered paragraphs.
velmora_doc::attrs::ParaAttrs RtfReader::list_attrs(const velmora_doc::attrs::ParaAttrs& indents) {
    velmora_doc::attrs::ParaAttrs attrs;
    std::optional<std::pair<velmora_doc::attrs::ParaAttrs, std::uint32_t>> listed;
    // The level comes straight from \ilvl, so its range is checked before the cast. Outside it
    // `listed` stays empty and the paragraph falls back on its label, if it has one.
    if (para_.list && para_.level >= 0 && para_.level < static_cast<std::int64_t>(docx_numbering::kLevels)) {
        listed = lists_.next(std::to_string(*para_.list), static_cast<std::uint32_t>(para_.level));
    }
    if (listed) {
        attrs = std::move(listed->first);
        attrs.merge(indents);
        if (attrs.list_type != velmora_doc::attrs::ListType::Numbers) {
            // Bullets and unlabelled levels leave the count of the numbers around them.
        } else if (const auto start = list_start(last_number_, listed->second)) {
            attrs.start_at = base::json::Nullable<std::uint32_t>::set(*start);
        }
    } else if (!para_.label.empty()) {
        // With no list level to supply indents, a missing one is written as 0 here; in the branch
        // above it is simply not part of the merge.
        attrs.left_indent = indents.left_indent.value_or(0.0);
        attrs.first_line_indent = indents.first_line_indent.value_or(0.0);
        if (const auto number = label_number(para_.label)) {
            attrs.list_type = velmora_doc::attrs::ListType::Numbers;
            attrs.number_style = number->style;
            // The tab that parts the number from the text is in the expression itself: "(iv)" ends
            // as "(^#)^t". A bullet has it in list_separator instead.
            attrs.number_expression = number->pattern + "^t";
            if (const auto start = list_start(last_number_, number->value)) {
                attrs.start_at = base::json::Nullable<std::uint32_t>::set(*start);
            }
        } else {
            attrs.list_type = velmora_doc::attrs::ListType::Bullets;
            // A Symbol-font bullet arrives as a middle dot.
            attrs.bullet_char = para_.label == "\u00B7" || para_.label == "\uF0B7" ? std::string("\u2022") : para_.label;
            attrs.list_separator = "\t";
        }
    } else {
        // A paragraph with neither list nor label ends the run of numbers. Bullets don't come
        // through here, so the count outlasts a bullet between two numbered paragraphs.
        last_number_ = 0;
    }
    return attrs;
}

}  // namespace velmora_textimport::rtf
