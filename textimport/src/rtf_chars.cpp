// Characters and character formatting of the RTF reader: the formatting
// words a group sets, literal text, hexadecimal and Unicode escapes, the
// words that stand for special characters and breaks, hidden and deleted
// text, and the font table with the symbol fonts whose codes map to Unicode.
#include <algorithm>
#include <array>
#include <limits>

#include "base/utf8.hpp"
#include "textimport/src/rtf_reader.hpp"
#include "textimport/src/symbol_fonts.hpp"

namespace velmora_textimport::rtf {

namespace {

// Bytes 80 to 9F of Windows-1252 as the WHATWG Encoding Standard maps them;
// the five unassigned bytes stand for the C1 controls of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::string_view kRtfPageBreak = "\xEE\x80\x84";    // U+E004
constexpr std::string_view kRtfColumnBreak = "\xEE\x80\x82";  // U+E002

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the UTF-8 bytes are a break character that ends its paragraph.
bool is_break_text(std::string_view bytes) {
    if (bytes.size() != 3 || bytes[0] != '\xEE' || bytes[1] != '\x80') return false;
    return velmora_doc::story::marks::is_break(0xE000 + (static_cast<unsigned char>(bytes[2]) - 0x80));
}

}  // namespace

CharFormat State::format() const {
    CharFormat out;
    out.over.size = size;
    if (bold && italic) out.over.font_style = "Bold Italic";
    else if (bold) out.over.font_style = "Bold";
    else if (italic) out.over.font_style = "Italic";
    if (underline) out.over.underline = true;
    if (strike) out.over.strikethrough = true;
    if (!char_style.empty()) out.style = char_style;
    return out;
}

bool char_word(State& s, std::string_view name, std::optional<std::int64_t> param) {
    const bool on = !param || *param != 0;
    if (name == "b") s.bold = on;
    else if (name == "i") s.italic = on;
    else if (name == "ul") s.underline = on;
    else if (name == "strike") s.strike = on;
    else if (name == "ulnone") s.underline = false;
    else if (name == "fs") s.size = param ? std::optional<double>(static_cast<double>(*param) / 2.0) : std::nullopt;
    else if (name == "f") s.font = param.value_or(-1);
    else if (name == "plain") {
        s.size.reset();
        s.font = -1;
        s.bold = s.italic = s.underline = s.strike = s.hidden = s.deleted = false;
        s.char_style.clear();
    } else {
        return false;
    }
    return true;
}

std::size_t RtfReader::char_length(std::size_t at) const {
    const std::size_t length = base::utf8::sequence_length(text_.substr(at));
    return length == 0 ? 1 : length;
}

// After a literal character: the ASCII text that follows it up to the
// next brace, backslash or line end goes in as it is, when nothing is
// being skipped (no break character or line feed can be among it).
std::size_t RtfReader::plain_stretch(std::size_t at) {
    if (fallback_ > 0 || top().skip || top().hidden || top().deleted || break_format_ || symbol_font()) return at;
    std::size_t end = at;
    while (end < text_.size()) {
        const auto b = static_cast<unsigned char>(text_[end]);
        if (b >= 0x80 || b == '{' || b == '}' || b == '\\' || b == '\r' || b == '\n') break;
        ++end;
    }
    pending_.append(text_.substr(at, end - at));
    return end;
}

// A character from the source text (not from an escape or control word).
void RtfReader::literal(std::string_view bytes) {
    if (fallback_ > 0) {
        --fallback_;
        return;
    }
    if (top().collect == State::Collect::FontName) {
        font_name_piece(bytes);
        return;
    }
    if (top().collect != State::Collect::None) {
        collected_.append(bytes);
        return;
    }
    if (top().skip) return;
    units_.pending = false;
    // Letters in a symbol font stand for the font's characters.
    if (bytes.size() == 1 && bytes[0] >= 0x20 && bytes[0] < 0x7F && symbol_font()) {
        symbol_char(static_cast<unsigned char>(bytes[0]));
        return;
    }
    add(bytes);
}

// The font table's words (an entry's number, its name following as text),
// the table itself (\fonttbl) and the default font (\deff); false for any other word.
bool RtfReader::font_word(std::string_view name, std::optional<std::int64_t> param) {
    if (font_table_depth_ != 0 && groups_.size() >= font_table_depth_) {
        if (name == "f" && param) {
            font_entry_ = *param;
            collected_.clear();
        }
        return true;
    }
    if (name == "fonttbl") {
        flush();
        mark_skip();
        if (shared_depth_ == 0 && top().collect == State::Collect::None) {
            font_table_depth_ = groups_.size();
            top().collect = State::Collect::FontName;
            collected_.clear();
        }
        return true;
    }
    if (name == "deff") {
        default_font_ = param.value_or(0);
        return true;
    }
    return false;
}

// Text of the font table: each entry's name ends with ";".
void RtfReader::font_name_piece(std::string_view bytes) {
    if (bytes != ";") {
        if (collected_.size() < 256) collected_.append(bytes);
        return;
    }
    const std::string_view name = rtf_trim(collected_);
    if (font_entry_ && is_symbol_font(name) && symbol_fonts_.size() < 256) {
        symbol_fonts_.insert_or_assign(*font_entry_, std::string(name));
    }
    font_entry_.reset();
    collected_.clear();
}

// The symbol font the text is in; null for any other font.
const std::string* RtfReader::symbol_font() const {
    if (symbol_fonts_.empty()) return nullptr;
    const auto found = symbol_fonts_.find(groups_.back().font < 0 ? default_font_ : groups_.back().font);
    return found == symbol_fonts_.end() ? nullptr : &found->second;
}

// A code of the symbol font the text is in: the character it shows, or
// none (counted, for a warning) when it has no Unicode counterpart.
void RtfReader::symbol_char(char32_t code) {
    const auto c = symbol_font_char(*symbol_font(), code);
    if (c && !velmora_textimport::is_reserved_marker(*c)) {
        add_code(*c);
    } else if (!top().hidden && !top().deleted) {
        ++unmapped_symbols_;
    }
}

// A character of the text in the current format.
void RtfReader::add(std::string_view bytes) {
    settle_table();
    if (bytes == "\n") {
        line_feed(current_);
        return;
    }
    if (top().hidden) {
        warn_once(kHiddenWarning);
        return;
    }
    if (top().deleted) return;
    if (deep_cell_ended_) {
        deep_cell_ended_ = false;
        pending_.push_back('\t');
    }
    if (break_format_) {
        flush();
        end_paragraph();
        draft_.append("\n", *break_format_);
        break_format_.reset();
    }
    pending_.append(bytes);
    if (is_break_text(bytes)) break_format_ = current_;
}

void RtfReader::add_code(char32_t c) {
    std::string bytes;
    if (velmora_textimport::is_reserved_marker(c)) {
        c = 0xFFFD;
        ++reserved_;
    }
    base::utf8::append(bytes, c);
    add(bytes);
}

// A paragraph break in `format`.
void RtfReader::line_feed(const CharFormat& format) {
    settle_table();
    flush();
    end_paragraph();
    break_format_.reset();
    deep_cell_ended_ = false;
    draft_.append("\n", format);
}

void RtfReader::flush() {
    if (pending_.empty()) return;
    draft_.append(pending_, current_);
    pending_.clear();
}

std::size_t RtfReader::hex_escape(std::size_t at) {
    std::size_t end = at + 2;
    for (int k = 0; k < 2 && end < text_.size(); ++k) end += char_length(end);
    if (fallback_ > 0) {
        --fallback_;
        return end;
    }
    const bool collecting = top().collect != State::Collect::None;
    if (end - at != 4 || (top().skip && !collecting)) return end;
    const int high = hex_digit_value(text_[at + 2]);
    const int low = hex_digit_value(text_[at + 3]);
    if (high < 0 || low < 0) return end;
    const auto byte = static_cast<std::uint32_t>(high * 16 + low);
    if (collecting) {
        base::utf8::append(collected_, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
        return end;
    }
    units_.pending = false;
    if (byte >= 0x20 && symbol_font()) {
        symbol_char(byte);
    } else {
        add_code(byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
    }
    return end;
}

void RtfReader::unicode_escape(std::int64_t value) {
    if (value < 0) value += 65536;
    const auto unit = value < 0 || value > std::numeric_limits<std::uint32_t>::max()
                          ? std::uint32_t{0xFFFF'FFFF}
                          : static_cast<std::uint32_t>(value);
    if (const std::optional<char32_t> c = units_.push(unit)) {
        // A symbol font's characters as Word and LibreOffice write them:
        // F020 to F0FF, or the codes themselves (20 to FF).
        if (((*c >= 0xF020 && *c <= 0xF0FF) || (*c >= 0x20 && *c <= 0xFF)) && symbol_font()) {
            symbol_char(*c);
        } else {
            add_code(*c);
        }
    }
    fallback_ = top().uc;
}

// The words of the text: hidden and deleted text, Unicode escapes and the
// characters after them, paragraph ends, tabs, breaks and special characters.
void RtfReader::text_word(std::string_view name, std::optional<std::int64_t> param) {
    const bool on = !param || *param != 0;
    if (name == "v") top().hidden = on;
    else if (name == "deleted") top().deleted = on;
    else if (name == "uc") {
        if (param) {
            top().uc = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(*param, 0, std::numeric_limits<std::uint32_t>::max()));
        }
    } else if (name == "u") {
        if (param) unicode_escape(*param);
    } else if (name == "par" || name == "sect") {
        // A deleted paragraph mark joins the paragraph to the next.
        if (!top().deleted) line_feed(current_);
    } else if (name == "tab") {
        add("\t");
    } else if (name == "line") {
        add("\u2028");
    } else if (name == "page" || name == "column") {
        // A break in a cell ends the cell's paragraph.
        if (!tables_.empty()) {
            if (!top().deleted) line_feed(current_);
        } else {
            add(name == "page" ? kRtfPageBreak : kRtfColumnBreak);
        }
    } else if (name == "emdash") {
        add("\u2014");
    } else if (name == "endash") {
        add("\u2013");
    } else if (name == "bullet") {
        add("\u2022");
    } else if (name == "lquote") {
        add("\u2018");
    } else if (name == "rquote") {
        add("\u2019");
    } else if (name == "ldblquote") {
        add("\u201C");
    } else if (name == "rdblquote") {
        add("\u201D");
    }
}

}  // namespace velmora_textimport::rtf
