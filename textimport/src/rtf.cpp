// The RTF reader's entry and its scan: the file checked and read character
// by character into groups, escapes, control words and text; each control
// word handed to the part of the reader that reads it; the story, its styles
// and warnings made at the end.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/utf8.hpp"
#include "textimport/src/rtf_reader.hpp"

namespace velmora_textimport {

// A surrogate pair needs two calls in a row. For U+1F600, the unit D83D is stored and gives
// nothing; DE00 then gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::optional<char32_t> Utf16Units::push(std::uint32_t unit) {
    const bool had_high = pending;
    // Cleared before any test, so a high surrogate waits for the very next unit only. A second
    // high replaces the first, which is lost.
    pending = false;
    if (unit >= 0xDC00 && unit <= 0xDFFF && had_high) return 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pending = true;
        high = unit;
        return std::nullopt;
    }
    if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(unit);
}

namespace rtf {

// Each turn of the loop consumes at least one byte and hands it on by its kind. The first brace
// opens no group, so text directly inside it runs in the state the reader starts with.
std::expected<Imported, ImportError> RtfReader::read() {
    const std::size_t n = text_.size();
    std::size_t i = 0;
    bool first_brace = true;
    while (i < n) {
        if (base::cancel::ending()) {
            return std::unexpected(ImportError::unreadable(std::string(base::cancel::kStoppedText)));
        }
        const char c = text_[i];
        // A bare line end in the source is no text and uses up no fallback character; only a
        // backslash before it makes a paragraph break.
        if (c == '\r' || c == '\n') {
            ++i;
        } else if (c == '{') {
            // Text gathered so far must go out in the format of the group it was read in, before
            // the braces change the state.
            flush();
            if (first_brace) first_brace = false;
            else open_group();
            if (text_.substr(i + 1).starts_with("\\*")) {
                mark_skip();
                // An entry's optional parts (\*\panose, \*\falt) are no part of its name.
                if (top().collect == State::Collect::FontName) top().collect = State::Collect::None;
            }
            ++i;
        } else if (c == '}') {
            flush();
            close_group();
            ++i;
        } else if (c == '\\') {
            i = control(i);
        } else {
            // The first character goes through literal, which deals with fallback, skipping and
            // symbol fonts; plain_stretch then takes the ASCII run after it in one piece.
            const std::size_t length = char_length(i);
            literal(text_.substr(i, length));
            i += length;
            i = plain_stretch(i);
        }
    }
    return finish();
}

void RtfReader::warn_once(std::string_view warning) {
    if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end()) warnings_.emplace_back(warning);
}

// The backslash at `at`: an escape, a control word or a control symbol.
std::size_t RtfReader::control(std::size_t at) {
    const std::size_t n = text_.size();
    if (at + 1 >= n) return n;  // a backslash at the very end: an ignored symbol
    const char d = text_[at + 1];
    if (d == '\'') return hex_escape(at);
    if (is_ascii_letter(d)) return control_word(at);
    const std::size_t end = at + 1 + char_length(at + 1);
    // Gathering comes before the skip test because a group can do both: the font table's is marked
    // as skipped while its names are collected.
    if (top().collect != State::Collect::None && (d == '\\' || d == '{' || d == '}')) collected_.push_back(d);
    if (top().skip) return end;
    switch (d) {
        case '\r':
        case '\n': {
            if (top().deleted) break;
            // The pending text must be in the draft before its end format is read. With "\r\n"
            // after the backslash, this takes the "\r" and the main loop passes over the "\n",
            // giving one break.
            flush();
            const CharFormat at_end = draft_.format_at_end();
            line_feed(at_end);
            break;
        }
        case '-': add("\u00AD"); break;
        case '_': add("\u2011"); break;
        case '~': add("\u00A0"); break;
        case '\\':
        case '{':
        case '}': add(text_.substr(at + 1, 1)); break;
        default: break;
    }
    return end;
}

// Splits a word into name, number and delimiter: "\fs24 x" gives "fs" and 24, and reading resumes
// at "x".
std::size_t RtfReader::control_word(std::size_t at) {
    const std::size_t n = text_.size();
    std::size_t j = at + 1;
    while (j < n && is_ascii_letter(text_[j])) ++j;
    const std::string_view name = text_.substr(at + 1, j - (at + 1));
    std::optional<std::int64_t> param;
    if (j < n && (text_[j] == '-' || is_ascii_digit(text_[j]))) {
        const std::size_t start = j++;
        while (j < n && is_ascii_digit(text_[j])) ++j;
        std::int64_t value = 0;
        // A lone "-" or a number beyond 64 bits leaves the parameter empty, yet its characters are
        // consumed and do not show up as text.
        const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + j, value);
        if (ec == std::errc() && end == text_.data() + j) param = value;
    }
    // Only one space belongs to the word; a second one is text.
    if (j < n && text_[j] == ' ') ++j;
    word(name, param);
    return j;
}

// A control word, handed to the part of the reader that reads it.
void RtfReader::word(std::string_view name, std::optional<std::int64_t> param) {
    // The order of these tests matters: words inside a style entry or the list tables stop here
    // and never reach the text's formatting below.
    if (entry_ && groups_.size() > sheet_depth_) {
        style_word(name, param);
        return;
    }
    if (list_table_depth_ != 0 && groups_.size() >= list_table_depth_) {
        list_word(name, param);
        return;
    }
    if (font_word(name, param)) return;
    // Destinations are tried before the skip test, since "{\*\fldinst" marks its group as skipped
    // before the word itself is read.
    if (field_destination(name) || destination_word(name)) return;
    if (top().skip) return;
    if (field_word(name)) return;
    if (paragraph_word(name, param) || table_word(name, param)) return;
    // The word is tried on a copy, so the group's state is replaced only for a formatting word,
    // and only through change.
    if (State probe = top(); char_word(probe, name, param)) {
        change([&](State& state) { state = std::move(probe); });
        return;
    }
    if (name == "ftnalt") {
        // Counts only directly in the note's own group; in a group nested deeper the word has no
        // effect.
        if (!notes_.empty() && notes_.back().depth == groups_.size()) {
            notes_.back().endnote = true;
            place_.reset();  // no hyperlink names an endnote's text
        }
        return;
    }
    text_word(name, param);
}

// Notes and tables still open when the text runs out are closed first, so a file cut short keeps
// what was read.
Imported RtfReader::finish() {
    while (!notes_.empty()) close_note();
    while (!tables_.empty()) close_table();
    flush();
    end_paragraph();
    draft_.drop_final_line_feed();
    // A break character ends its paragraph, but add writes the line feed after it only when more
    // text follows. At the end of the text it is supplied here.
    if (ends_with_break()) {
        const CharFormat at_end = draft_.format_at_end();
        draft_.append("\n", at_end);
    }
    Imported out;
    // Taken before the draft is moved from, as the links are finished against this length.
    const std::size_t size = draft_.size();
    out.story = std::move(draft_).finish();
    out.links = std::move(links_).finish(size, warnings_);
    imported_styles(out);
    if (unmapped_symbols_ > 0) {
        warnings_.push_back(fmt::format(
            "{} symbol characters of the RTF file have no Unicode counterpart and were left out.", unmapped_symbols_));
    }
    warn_reserved(warnings_, reserved_);
    // Moved last, because the steps above can still add warnings.
    out.warnings = std::move(warnings_);
    return out;
}

bool RtfReader::ends_with_break() const {
    namespace marks = velmora_doc::story::marks;
    for (const char32_t mark : {marks::kColumnBreak, marks::kFrameBreak, marks::kPageBreak, marks::kOddPageBreak,
                                marks::kEvenPageBreak}) {
        std::string bytes;
        base::utf8::append(bytes, mark);
        if (draft_.ends_with(bytes)) return true;
    }
    return false;
}

std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes) {
    const std::string text =
        base::utf8::lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t next = 0;
        if (!base::utf8::is_white_space(base::utf8::decode(rest, next))) break;
        rest.remove_prefix(next);
    }
    if (!rest.starts_with("{\\rtf")) return std::unexpected(ImportError::unreadable("not an RTF file"));
    // Characters written as UTF-8 in the file; those written as \u codes are replaced as they come.
    std::size_t reserved = 0;
    // The count goes on into the reader, where add_code raises it for reserved characters from
    // escapes, so finish reports one total.
    const std::string clean = text_from_file(text, reserved);
    return RtfReader(clean, reserved).read();
}

}  // namespace rtf
}  // namespace velmora_textimport
