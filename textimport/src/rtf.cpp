#include "textimport/src/rtf.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/utf8.hpp"
#include "textimport/src/docx_numbering.hpp"
#include "textimport/src/draft.hpp"
#include "textimport/src/symbol_fonts.hpp"

namespace velmora_textimport {

std::optional<char32_t> Utf16Units::push(std::uint32_t unit) {
    const bool had_high = pending;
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

using velmora_doc::story::CharFormat;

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

namespace {

// Bytes 80 to 9F of Windows-1252 as the WHATWG Encoding Standard maps them;
// the five unassigned bytes stand for the C1 controls of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Groups whose text is no text of the document. A table nested in a cell
// comes with the paragraphs readers without nested tables show instead
// (\nonesttables): those are left out.
constexpr std::array<std::string_view, 15> kDestinations = {
    "info",      "pict",      "header",    "footer",       "object",       "nonesttables",      "rsidtbl", "colortbl",
    "xmlnstbl",  "generator", "themedata", "datastore",    "latentstyles", "colorschememapping", "fldinst",
};

// A list level's number format (\levelnfc).
velmora_textimport::docx_numbering::LevelFormat rtf_level_format(std::int64_t nfc) {
    using velmora_doc::attrs::NumberStyle;
    using Format = velmora_textimport::docx_numbering::LevelFormat;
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
    std::size_t length = base::utf8::decode(collected, at);
    std::string out;
    while (at < collected.size() && length > 0) {
        const char32_t c = base::utf8::decode(collected, at);
        --length;
        if (c < 9) {
            out += fmt::format("%{}", static_cast<unsigned>(c) + 1);
        } else {
            base::utf8::append(out, c == 0xB7 ? char32_t{0x2022} : c);  // a Symbol-font bullet reads as a middle dot
        }
        if (out.size() > 4 * velmora_textimport::docx_numbering::kMaxLevelText) break;
    }
    return out;
}

constexpr std::string_view kRtfPageBreak = "\xEE\x80\x84";    // U+E004
constexpr std::string_view kRtfColumnBreak = "\xEE\x80\x82";  // U+E002

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The UTF-8 bytes of a break character that ends its paragraph.
std::string_view rtf_trim(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

bool is_break_text(std::string_view bytes) {
    if (bytes.size() != 3 || bytes[0] != '\xEE' || bytes[1] != '\x80') return false;
    return velmora_doc::story::marks::is_break(0xE000 + (static_cast<unsigned char>(bytes[2]) - 0x80));
}

class RtfReader {
public:
    // `reserved`: characters in the markers' range already replaced in the text.
    RtfReader(std::string_view text, std::size_t reserved) : text_(text), reserved_(reserved) {}

    std::expected<Imported, ImportError> read() {
        const std::size_t n = text_.size();
        std::size_t i = 0;
        bool first_brace = true;
        while (i < n) {
            if (base::cancel::ending()) {
                return std::unexpected(ImportError::unreadable(std::string(base::cancel::kStoppedText)));
            }
            const char c = text_[i];
            if (c == '\r' || c == '\n') {
                ++i;
            } else if (c == '{') {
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
                const std::size_t length = char_length(i);
                literal(text_.substr(i, length));
                i += length;
                i = plain_stretch(i);
            }
        }
        return finish();
    }

private:
    // The paragraph being read: its style number, its outline level,
    // whether it is in a table, its list label and its indents (twips).
    struct RtfPara {
        std::optional<std::int64_t> style;
        std::optional<std::int64_t> outline;
        bool in_table = false;
        std::string label;
        std::optional<std::int64_t> left;
        std::optional<std::int64_t> first;
        // The list (\ls, an entry of the override table) and its level.
        std::optional<std::int64_t> list;
        std::int64_t level = 0;
        // How deep in tables it lies (\itap): 1 in a cell, 2 in a table nested in one.
        std::optional<std::int64_t> itap;

        [[nodiscard]] std::size_t table_depth() const {
            const std::int64_t depth = itap.value_or(in_table ? 1 : 0);
            return depth <= 0 ? (in_table ? 1 : 0) : static_cast<std::size_t>(depth);
        }
    };
    // The list table: the list or override whose group is open, and its level being read.
    struct RtfList {
        std::size_t depth = 0;
        std::string id;
        docx_numbering::Levels levels;
        std::size_t count = 0;  // levels begun
    };
    struct RtfOverride {
        std::size_t depth = 0;
        std::string list_id;
        std::optional<std::int64_t> number;
        std::array<std::optional<std::uint32_t>, docx_numbering::kLevels> starts;
        std::size_t levels = 0;  // \lfolevel groups begun
        bool start_given = false;  // the open \lfolevel restarts its level
    };
    // The style sheet: the group that holds it, the style being read, the styles read.
    struct RtfStyle {
        std::int64_t number = 0;
        bool character = false;
        bool ignored = false;
        std::optional<std::int64_t> based_on;
        State state;
        std::string name;
    };
    // What a text being written keeps while a note or a cell interrupts it:
    // the text itself, the number of its last numbered list paragraph, where
    // its links lead and which text it is (fields end in the text they began in).
    struct RtfText {
        Draft draft;
        std::uint32_t last_number = 0;
        std::optional<TextPlace> place;
        std::uint64_t serial = 0;
    };
    // A cell's definition in its row: its right edge (twips) and how it merges.
    struct RtfCellDef {
        enum class Merge : std::uint8_t { None, First, Continues };
        std::int64_t right = 0;
        Merge across = Merge::None;  // \clmgf, \clmrg
        Merge down = Merge::None;    // \clvmgf, \clvmrg
    };
    struct RtfRow {
        std::vector<velmora_doc::story::Story> cells;
        std::vector<RtfCellDef> defs;
    };
    // A table being read: the text around it, its identifier, where its
    // mark goes in that text, the first link of its cells, its rows and the
    // row being read; a nested table's row definitions come after the row's
    // cells (\nesttableprops).
    struct RtfTable {
        RtfText outer;
        std::uint64_t id = 0;
        std::size_t mark = 0;
        std::size_t first_link = 0;
        std::vector<RtfRow> rows;
        std::vector<velmora_doc::story::Story> row;
        std::vector<RtfCellDef> defs;
        // Cells read; past the most a table may hold, the table is given up
        // (its cells no longer kept) and left out.
        std::uint64_t cells = 0;
        bool too_large = false;
    };
    // Notes open, each with the text, paragraph and tables around it.
    struct RtfNote {
        RtfText outer;
        RtfPara para;
        std::vector<RtfTable> tables;
        std::vector<RtfCellDef> row_defs;
        std::size_t depth = 0;
        bool endnote = false;
    };

    std::size_t char_length(std::size_t at) const {
        const std::size_t length = base::utf8::sequence_length(text_.substr(at));
        return length == 0 ? 1 : length;
    }

    State& top() { return groups_.back(); }

    // After a literal character: the ASCII text that follows it up to the
    // next brace, backslash or line end goes in as it is, when nothing is
    // being skipped (no break character or line feed can be among it).
    std::size_t plain_stretch(std::size_t at) {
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

    void open_group() {
        if (groups_.size() >= kMaxGroupDepth) {
            ++shared_depth_;
            return;
        }
        groups_.push_back(groups_.back());
        // Each group of the style sheet is one style; its text is the style's name.
        if (sheet_depth_ != 0 && groups_.size() == sheet_depth_ + 1) {
            entry_ = RtfStyle{};
            top().collect = State::Collect::StyleName;
            collect_depth_ = groups_.size();
            collected_.clear();
        }
    }

    void close_group() {
        if (shared_depth_ == 0) {
            end_collected();
            if (sheet_depth_ == groups_.size()) sheet_depth_ = 0;
            if (font_table_depth_ == groups_.size()) font_table_depth_ = 0;
            if (nest_props_depth_ == groups_.size()) nest_props_depth_ = 0;
            if (list_table_depth_ != 0) close_list_group();
            if (!notes_.empty() && notes_.back().depth == groups_.size()) close_note();
        }
        if (shared_depth_ > 0) {
            // A skipped destination opened past the depth limit ends with its group.
            if (skip_from_shared_ && shared_depth_ == *skip_from_shared_) {
                top().skip = false;
                skip_from_shared_.reset();
            }
            --shared_depth_;
        } else if (groups_.size() > 1) {
            groups_.pop_back();
        }
        current_ = top().format();
    }

    // The group that gathered an instruction or a bookmark's name closes;
    // so does the group of a field.
    void end_collected() {
        if (collect_depth_ == groups_.size()) {
            collect_depth_ = 0;
            if (top().collect == State::Collect::Instruction && !fields_.empty()) {
                fields_.back().instruction += collected_;
            } else if (top().collect == State::Collect::Bookmark) {
                if (place_) links_.bookmarks.try_emplace(std::string(rtf_trim(collected_)), place_->bookmark(draft_.size()));
            } else if (top().collect == State::Collect::StyleName && entry_) {
                const std::string_view name = rtf_trim(std::string_view(collected_).substr(0, collected_.find(';')));
                if (!entry_->ignored && !name.empty()) {
                    entry_->name = std::string(name);
                    styles_.push_back(std::move(*entry_));
                }
                entry_.reset();
            } else if (top().collect == State::Collect::Label) {
                para_.label = std::string(rtf_trim(collected_));
            } else if (top().collect == State::Collect::LevelText && list_ && level_depth_ != 0 && list_->count > 0 &&
                       list_->count <= docx_numbering::kLevels) {
                if (auto& level = list_->levels[list_->count - 1]) level->text = rtf_level_text(collected_);
            }
            collected_.clear();
        }
        if (!fields_.empty() && fields_.back().depth == groups_.size()) {
            const RtfField field = std::move(fields_.back());
            fields_.pop_back();
            if (field.result && draft_.size() > *field.result) {
                if (auto target = link_instruction(field.instruction)) {
                    // A link in an endnote, or one whose result ran out of the text it began in, keeps no target.
                    if (place_ && field.serial == serial_) {
                        links_.add(*place_, *field.result, draft_.size(), std::move(*target));
                    } else {
                        ++links_.lost;
                    }
                }
            }
        }
    }

    // A destination whose text is gathered (\fldinst, \bkmkstart); none inside skipped text.
    void start_collecting(State::Collect kind) {
        const bool outer_skip = groups_.size() >= 2 && groups_[groups_.size() - 2].skip;
        mark_skip();
        if (outer_skip || shared_depth_ > 0 || top().collect != State::Collect::None) return;
        top().collect = kind;
        collect_depth_ = groups_.size();
        collected_.clear();
    }

    void mark_skip() {
        if (shared_depth_ > 0 && !top().skip) skip_from_shared_ = shared_depth_;
        top().skip = true;
    }

    // A character from the source text (not from an escape or control word).
    void literal(std::string_view bytes) {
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

    // Text of the font table: each entry's name ends with ";".
    void font_name_piece(std::string_view bytes) {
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
    [[nodiscard]] const std::string* symbol_font() const {
        if (symbol_fonts_.empty()) return nullptr;
        const auto found = symbol_fonts_.find(groups_.back().font < 0 ? default_font_ : groups_.back().font);
        return found == symbol_fonts_.end() ? nullptr : &found->second;
    }

    // A code of the symbol font the text is in: the character it shows, or
    // none (counted, for a warning) when it has no Unicode counterpart.
    void symbol_char(char32_t code) {
        const auto c = symbol_font_char(*symbol_font(), code);
        if (c && !velmora_textimport::is_reserved_marker(*c)) {
            add_code(*c);
        } else if (!top().hidden && !top().deleted) {
            ++unmapped_symbols_;
        }
    }

    // A character of the text in the current format.
    void add(std::string_view bytes) {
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

    void warn_once(std::string_view warning) {
        if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end()) warnings_.emplace_back(warning);
    }

    void add_code(char32_t c) {
        std::string bytes;
        if (velmora_textimport::is_reserved_marker(c)) {
            c = 0xFFFD;
            ++reserved_;
        }
        base::utf8::append(bytes, c);
        add(bytes);
    }

    // A paragraph break in `format`.
    void line_feed(const CharFormat& format) {
        settle_table();
        flush();
        end_paragraph();
        break_format_.reset();
        deep_cell_ended_ = false;
        draft_.append("\n", format);
    }

    void flush() {
        if (pending_.empty()) return;
        draft_.append(pending_, current_);
        pending_.clear();
    }

    // The backslash at `at`: an escape, a control word or a control symbol.
    std::size_t control(std::size_t at) {
        const std::size_t n = text_.size();
        if (at + 1 >= n) return n;  // a backslash at the very end: an ignored symbol
        const char d = text_[at + 1];
        if (d == '\'') return hex_escape(at);
        if (is_ascii_letter(d)) return control_word(at);
        const std::size_t end = at + 1 + char_length(at + 1);
        if (top().collect != State::Collect::None && (d == '\\' || d == '{' || d == '}')) collected_.push_back(d);
        if (top().skip) return end;
        switch (d) {
            case '\r':
            case '\n': {
                if (top().deleted) break;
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

    std::size_t hex_escape(std::size_t at) {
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

    std::size_t control_word(std::size_t at) {
        const std::size_t n = text_.size();
        std::size_t j = at + 1;
        while (j < n && is_ascii_letter(text_[j])) ++j;
        const std::string_view name = text_.substr(at + 1, j - (at + 1));
        std::optional<std::int64_t> param;
        if (j < n && (text_[j] == '-' || is_ascii_digit(text_[j]))) {
            const std::size_t start = j++;
            while (j < n && is_ascii_digit(text_[j])) ++j;
            std::int64_t value = 0;
            const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + j, value);
            if (ec == std::errc() && end == text_.data() + j) param = value;
        }
        if (j < n && text_[j] == ' ') ++j;
        word(name, param);
        return j;
    }

    void word(std::string_view name, std::optional<std::int64_t> param) {
        if (entry_ && groups_.size() > sheet_depth_) {
            style_word(name, param);
            return;
        }
        if (list_table_depth_ != 0 && groups_.size() >= list_table_depth_) {
            list_word(name, param);
            return;
        }
        if (font_table_depth_ != 0 && groups_.size() >= font_table_depth_) {
            // An entry's number; its name follows as text.
            if (name == "f" && param) {
                font_entry_ = *param;
                collected_.clear();
            }
            return;
        }
        if (name == "fonttbl") {
            flush();
            mark_skip();
            if (shared_depth_ == 0 && top().collect == State::Collect::None) {
                font_table_depth_ = groups_.size();
                top().collect = State::Collect::FontName;
                collected_.clear();
            }
            return;
        }
        if (name == "deff") {
            default_font_ = param.value_or(0);
            return;
        }
        if (name == "nesttableprops") {
            // A nested table's row definitions, after its cells: read, not skipped.
            const bool outer_skip = groups_.size() >= 2 && groups_[groups_.size() - 2].skip;
            flush();
            if (outer_skip || shared_depth_ > 0) return;
            top().skip = false;
            nest_props_depth_ = groups_.size();
            cell_def_ = RtfCellDef{};
            return;
        }
        if (name == "listtable" || name == "listoverridetable") {
            flush();
            mark_skip();
            if (shared_depth_ == 0) list_table_depth_ = groups_.size();
            return;
        }
        if (name == "stylesheet") {
            flush();
            mark_skip();
            if (shared_depth_ == 0) sheet_depth_ = groups_.size();
            return;
        }
        if (name == "listtext" || name == "pntext") {
            flush();
            start_collecting(State::Collect::Label);
            return;
        }
        if (name == "footnote") {
            open_note();
            return;
        }
        if (name == "fldinst" || name == "bkmkstart") {
            // A bookmark's place is where the paragraph's text goes.
            const bool outer_skip = groups_.size() >= 2 && groups_[groups_.size() - 2].skip;
            if (name == "bkmkstart" && !outer_skip && shared_depth_ == 0) settle_table();
            flush();
            start_collecting(name == "fldinst" ? State::Collect::Instruction : State::Collect::Bookmark);
            return;
        }
        if (std::find(kDestinations.begin(), kDestinations.end(), name) != kDestinations.end()) {
            flush();
            mark_skip();
            if (name == "pict") warn_once(kPictureWarning);
            return;
        }
        if (top().skip) return;
        if (name == "field") {
            flush();
            if (shared_depth_ == 0) fields_.push_back(RtfField{{}, std::nullopt, groups_.size()});
            return;
        }
        if (name == "fldrslt") {
            settle_table();
            flush();
            if (!fields_.empty() && !fields_.back().result) {
                fields_.back().result = draft_.size();
                fields_.back().serial = serial_;
            }
            return;
        }
        if (paragraph_word(name, param)) return;
        if (State probe = top(); char_word(probe, name, param)) {
            change([&](State& state) { state = std::move(probe); });
            return;
        }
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
        } else if (name == "ftnalt") {
            if (!notes_.empty() && notes_.back().depth == groups_.size()) {
                notes_.back().endnote = true;
                place_.reset();  // no hyperlink names an endnote's text
            }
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

    // A word inside the list table or the list override table: lists of
    // levels (kind, start, text, indents) and the overrides paragraphs name.
    void list_word(std::string_view name, std::optional<std::int64_t> param) {
        const std::size_t depth = groups_.size();
        const auto twips = [&] { return static_cast<double>(param.value_or(0)) / 20.0; };
        if (name == "list" && !list_) {
            list_ = RtfList{depth};
        } else if (name == "listoverride" && !override_) {
            override_ = RtfOverride{depth};
        } else if (list_ && name == "listlevel" && level_depth_ == 0) {
            if (list_->count < docx_numbering::kLevels) list_->levels[list_->count].emplace();
            ++list_->count;
            level_depth_ = depth;
        } else if (list_ && level_depth_ != 0 && list_->count <= docx_numbering::kLevels) {
            docx_numbering::Level* level =
                list_->levels[list_->count - 1] ? &*list_->levels[list_->count - 1] : nullptr;
            if (level == nullptr) return;
            if (name == "levelnfc") {
                level->format = rtf_level_format(param.value_or(0));
            } else if (name == "levelstartat") {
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
                top().collect = State::Collect::LevelText;
                collect_depth_ = depth;
                collected_.clear();
            } else if (name == "uc" && param) {
                top().uc = static_cast<std::uint32_t>(
                    std::clamp<std::int64_t>(*param, 0, std::numeric_limits<std::uint32_t>::max()));
            } else if (name == "u" && param) {
                const std::int64_t value = *param < 0 ? *param + 65536 : *param;
                if (top().collect == State::Collect::LevelText && value >= 0 && value <= 0x10FFFF &&
                    (value < 0xD800 || value > 0xDFFF)) {
                    base::utf8::append(collected_, static_cast<char32_t>(value));
                }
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
    void close_list_group() {
        const std::size_t depth = groups_.size();
        if (depth == level_depth_) level_depth_ = 0;
        if (list_ && depth == list_->depth) {
            if (lists_.abstracts.size() < docx_numbering::kMaxDefinitions) {
                lists_.abstracts.insert_or_assign(list_->id, std::move(list_->levels));
            }
            list_.reset();
        }
        if (override_ && depth == override_->depth) {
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

    // A word inside a style of the style sheet.
    void style_word(std::string_view name, std::optional<std::int64_t> param) {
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

    [[nodiscard]] const RtfStyle* style_numbered(std::int64_t number, bool character) const {
        for (const RtfStyle& style : styles_) {
            if (style.number == number && style.character == character) return &style;
        }
        return nullptr;
    }

    // The row definitions \trowd and \cellx write: a nested table's in its
    // \nesttableprops, else those of the next row of the outermost table.
    std::vector<RtfCellDef>& defs_being_read() {
        return nest_props_depth_ != 0 && tables_.size() > 1 ? tables_.back().defs : row_defs_;
    }

    // The paragraph words: styles, tables, indents; false for any other word.
    bool paragraph_word(std::string_view name, std::optional<std::int64_t> param) {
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
        } else if (name == "cell" || name == "nestcell") {
            cell_end();
        } else if (name == "row" || name == "nestrow") {
            row_end();
        } else if (name == "trowd") {
            defs_being_read().clear();
            cell_def_ = RtfCellDef{};
        } else if (name == "clmgf" || name == "clmrg") {
            cell_def_.across = name == "clmgf" ? RtfCellDef::Merge::First : RtfCellDef::Merge::Continues;
        } else if (name == "clvmgf" || name == "clvmrg") {
            cell_def_.down = name == "clvmgf" ? RtfCellDef::Merge::First : RtfCellDef::Merge::Continues;
        } else if (name == "cellx") {
            cell_def_.right = param.value_or(0);
            if (std::vector<RtfCellDef>& defs = defs_being_read(); defs.size() < kMaxRowCells) defs.push_back(cell_def_);
            cell_def_ = RtfCellDef{};
        } else {
            return false;
        }
        return true;
    }

    // Paragraph style and list of the paragraph the draft ends with.
    void end_paragraph() {
        velmora_doc::story::ParaFormat& format = draft_.paras.back().make_mut();
        const RtfStyle* style = style_numbered(para_.style.value_or(0), false);
        format.style = style ? style->name : velmora_doc::story::ParaFormat().style;
        // A paragraph of the default style with an outline level 0 to 5 (as
        // writers without a style sheet mark headings) is a heading of that level.
        if (para_.style.value_or(0) == 0 && para_.outline && *para_.outline >= 0 && *para_.outline <= 5) {
            format.style = fmt::format("Heading {}", *para_.outline + 1);
            outline_styles_.set(static_cast<std::size_t>(*para_.outline));
        }
        velmora_doc::attrs::ParaAttrs attrs;
        velmora_doc::attrs::ParaAttrs indents;
        if (para_.left) indents.left_indent = static_cast<double>(*para_.left) / 20.0;
        if (para_.first) indents.first_line_indent = static_cast<double>(*para_.first) / 20.0;
        // The list the paragraph names in the list tables, else the one its label shows.
        std::optional<std::pair<velmora_doc::attrs::ParaAttrs, std::uint32_t>> listed;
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
            attrs.left_indent = indents.left_indent.value_or(0.0);
            attrs.first_line_indent = indents.first_line_indent.value_or(0.0);
            if (const auto number = label_number(para_.label)) {
                attrs.list_type = velmora_doc::attrs::ListType::Numbers;
                attrs.number_style = number->style;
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
            last_number_ = 0;
        }
        format.para = std::move(attrs);
        // The label belongs to this paragraph only; the rest carries on to the next.
        para_.label.clear();
    }

    // Text of a table paragraph goes into a cell of the table at its depth:
    // tables open down to it, and those deeper close into the cells around
    // them; text after a table puts the table into the text around it.
    void settle_table() {
        const std::size_t depth = std::min(para_.table_depth(), kMaxTableDepth);
        if (depth == tables_.size()) return;
        flush();
        while (tables_.size() > depth) close_table();
        while (tables_.size() < depth) open_table();
    }

    // The text being written, set aside while a cell or a note is read.
    RtfText set_aside() { return RtfText{std::move(draft_), last_number_, std::move(place_), serial_}; }

    // A new text (a cell's or a note's) begins, its links leading to `place`.
    void begin_text(std::optional<TextPlace> place) {
        draft_ = Draft{};
        last_number_ = 0;
        place_ = std::move(place);
        serial_ = ++texts_begun_;
        break_format_.reset();
        deep_cell_ended_ = false;
    }

    void take_back(RtfText text) {
        draft_ = std::move(text.draft);
        last_number_ = text.last_number;
        place_ = std::move(text.place);
        serial_ = text.serial;
        break_format_.reset();
        deep_cell_ended_ = false;
    }

    void open_table() {
        // The table's own paragraph takes no list or style of the one before.
        if (draft_.empty() || draft_.last_byte() == '\n') draft_.paras.back().make_mut() = velmora_doc::story::ParaFormat();
        RtfTable table;
        table.id = ++tables_made_;
        table.mark = draft_.table_mark();
        table.first_link = links_.found.size();
        table.outer = set_aside();
        tables_.push_back(std::move(table));
        begin_cell();
    }

    // The next cell of the innermost table begins. Until the table is
    // placed on its grid, its links name the cell by its row and its place
    // among the row's cells.
    void begin_cell() {
        const RtfTable& table = tables_.back();
        std::optional<TextPlace> place;
        if (table.outer.place) {
            place = table.outer.place->into(
                velmora_doc::hyperlink::CellStep{table.id, table.rows.size(), table.row.size()}, table.mark);
        }
        begin_text(std::move(place));
    }

    // The cell being written ends (\cell, \nestcell); the cells of a table
    // nested deeper than a cell may hold one run on as text.
    void cell_end() {
        settle_table();
        if (para_.table_depth() > kMaxTableDepth) {
            warn_once(kRtfNestedTableWarning);
            deep_cell_ended_ = true;  // a tab before the next cell's text
            return;
        }
        if (tables_.empty()) {
            add("\t");
            return;
        }
        flush();
        end_paragraph();
        finish_cell();
    }

    void finish_cell() {
        // A line feed that ends the cell's text begins no paragraph (the one after a nested table stays).
        const auto& paras = draft_.paras;
        if (paras.size() > 1 && !paras[paras.size() - 2]->table && draft_.last_byte() == '\n') {
            draft_.drop_final_line_feed();
        }
        RtfTable& table = tables_.back();
        if (++table.cells > velmora_doc::story::kMaxTableCells) {
            table.too_large = true;
            table.rows.clear();
            table.row.clear();
        }
        if (!table.too_large) table.row.push_back(std::move(draft_).finish());
        begin_cell();
    }

    // The row of the innermost table ends (\row, \nestrow); that of a table
    // nested too deep ends a paragraph of its text.
    void row_end() {
        if (para_.table_depth() > kMaxTableDepth) {
            warn_once(kRtfNestedTableWarning);
            line_feed(current_);
            return;
        }
        if (tables_.empty()) return;
        flush();
        if (!draft_.empty()) {
            // Text after the row's last cell is one more cell.
            end_paragraph();
            finish_cell();
        }
        end_row();
        begin_cell();
    }

    void end_row() {
        RtfTable& table = tables_.back();
        if (table.too_large) return;
        const std::vector<RtfCellDef>& defs = tables_.size() == 1 ? row_defs_ : table.defs;
        // Empty cells past those the row defines are no cells of it
        // (LibreOffice ends a row whose cell holds a table with one more \cell).
        while (!defs.empty() && table.row.size() > defs.size() && table.row.back().text.size() == 0) {
            table.row.pop_back();
        }
        table.rows.push_back(RtfRow{std::move(table.row), defs});
        table.row.clear();
    }

    void close_table() {
        flush();
        if (!draft_.empty()) finish_cell();  // a cell the file did not end
        if (!tables_.back().row.empty()) end_row();
        RtfTable table = std::move(tables_.back());
        tables_.pop_back();
        take_back(std::move(table.outer));
        if (table.rows.empty() && !table.too_large) return;
        std::vector<velmora_doc::table::Region> regions;
        std::vector<std::vector<CellPlace>> places;
        const std::uint64_t columns = rtf_grid(table.rows, places, regions);
        auto made = velmora_doc::table::Table::create(table.id, table.rows.size(), columns, 0, 0, 300.0);
        if (!made || table.too_large) {
            // More cells than a table may hold: the table goes, and the links of its cells with it.
            warn_once(kRtfTableWarning);
            retarget_cell_links(table, {});
            return;
        }
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            for (std::size_t k = 0; k < table.rows[r].cells.size(); ++k) {
                const CellPlace& at = places[r][k];
                velmora_doc::story::Story& cell = made->cells[at.row * columns + at.col].text;
                if (at.joined) {
                    cell.append_story(std::move(table.rows[r].cells[k]));
                } else {
                    cell = std::move(table.rows[r].cells[k]);
                }
            }
        }
        made->set_regions(regions);
        retarget_cell_links(table, places);
        draft_.add_table(std::move(*made));
    }

    // Where a cell of a row goes on the table's grid: its slot, or the slot
    // of the merged cell it joins (its text after that cell's).
    struct CellPlace {
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        bool joined = false;
    };

    // The links of a closed table's cells now name their cells' grid slots;
    // one in a cell merged into another keeps its text but not its target.
    void retarget_cell_links(const RtfTable& table, const std::vector<std::vector<CellPlace>>& places) {
        std::vector<LinkRecorder::Found>& found = links_.found;
        const auto gone = std::remove_if(found.begin() + static_cast<std::ptrdiff_t>(table.first_link), found.end(),
                                         [&](LinkRecorder::Found& link) {
            for (velmora_doc::hyperlink::StoryStep& step : link.in) {
                auto* cell = std::get_if<velmora_doc::hyperlink::CellStep>(&step);
                if (cell == nullptr || cell->table != table.id) continue;
                if (cell->row >= places.size() || cell->col >= places[cell->row].size() ||
                    places[cell->row][cell->col].joined) {
                    ++links_.lost;
                    return true;
                }
                const CellPlace& at = places[cell->row][cell->col];
                cell->row = at.row;
                cell->col = at.col;
                return false;
            }
            return false;
        });
        found.erase(gone, found.end());
    }

    // The place of each row's cells on the grid the right edges of all rows
    // make, and the merged cells; the grid's column count. A cell reaches
    // from the edge of the one before it to its own, across every column
    // between; merged-away cells join their first.
    static std::uint64_t rtf_grid(const std::vector<RtfRow>& rows, std::vector<std::vector<CellPlace>>& places,
                                  std::vector<velmora_doc::table::Region>& regions) {
        using Merge = RtfCellDef::Merge;
        std::vector<std::int64_t> edges;
        for (const RtfRow& row : rows) {
            for (const RtfCellDef& def : row.defs) edges.push_back(def.right);
        }
        std::ranges::sort(edges);
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        places.assign(rows.size(), {});
        std::uint64_t columns = 1;
        if (!velmora_doc::table::Table::grid_fits(rows.size(), edges.size())) {
            // A grid no table may hold: the cells of each row side by side, as written.
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (std::size_t k = 0; k < rows[r].cells.size(); ++k) places[r].push_back(CellPlace{r, k, false});
                columns = std::max<std::uint64_t>(columns, rows[r].cells.size());
            }
            return columns;
        }
        const auto column_at = [&](std::int64_t edge) {
            return static_cast<std::uint64_t>(std::upper_bound(edges.begin(), edges.end(), edge) - edges.begin());
        };
        // Vertical merges still open, by first column: the region (its column span with it).
        std::unordered_map<std::uint64_t, std::size_t> open;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const RtfRow& row = rows[r];
            struct Placed {
                std::uint64_t col = 0;
                std::uint64_t span = 1;
                Merge down = Merge::None;
            };
            std::vector<Placed> placed;
            // Each cell's index in `placed`, and whether it merged into the cell before it.
            std::vector<std::pair<std::size_t, bool>> owner(row.cells.size());
            std::uint64_t next_col = 0;
            for (std::size_t k = 0; k < row.cells.size(); ++k) {
                Placed cell{next_col, 1, Merge::None};
                if (k < row.defs.size()) {
                    const RtfCellDef& def = row.defs[k];
                    const std::uint64_t end = std::max(column_at(def.right), next_col + 1);
                    cell.span = end - next_col;
                    cell.down = def.down;
                    if (def.across == Merge::Continues && !placed.empty()) {
                        placed.back().span = end - placed.back().col;
                        owner[k] = {placed.size() - 1, true};
                        next_col = end;
                        continue;
                    }
                }
                next_col = cell.col + cell.span;
                owner[k] = {placed.size(), false};
                placed.push_back(cell);
            }
            std::unordered_map<std::uint64_t, std::size_t> still_open;
            std::vector<CellPlace> at(placed.size());
            for (std::size_t p = 0; p < placed.size(); ++p) {
                const Placed& cell = placed[p];
                at[p] = CellPlace{r, cell.col, false};
                const auto above = open.find(cell.col);
                if (cell.down == Merge::Continues && above != open.end() && regions[above->second].col_span == cell.span) {
                    velmora_doc::table::Region& region = regions[above->second];
                    ++region.row_span;
                    at[p] = CellPlace{region.row, region.col, true};
                    still_open.emplace(cell.col, above->second);
                } else if (cell.span > 1 || cell.down == Merge::First) {
                    regions.push_back({r, cell.col, 1, cell.span});
                    if (cell.down == Merge::First) still_open.emplace(cell.col, regions.size() - 1);
                }
            }
            for (const auto& [index, across] : owner) {
                CellPlace place = at[index];
                place.joined = place.joined || across;
                places[r].push_back(place);
            }
            if (!placed.empty()) columns = std::max(columns, placed.back().col + placed.back().span);
            open = std::move(still_open);
        }
        std::erase_if(regions, [](const velmora_doc::table::Region& region) {
            return region.row_span == 1 && region.col_span == 1;
        });
        return columns;
    }

    // A footnote group: its text becomes a note of the text around it, a
    // cell's text included.
    void open_note() {
        const bool outer_skip = groups_.size() >= 2 && groups_[groups_.size() - 2].skip;
        if (outer_skip || shared_depth_ > 0) {
            mark_skip();
            return;
        }
        if (!notes_.empty()) {
            warn_once(kRtfNoteWarning);
            mark_skip();
            return;
        }
        top().skip = false;
        settle_table();  // the mark goes where the paragraph's text goes
        flush();
        std::optional<TextPlace> place;
        if (place_) place = place_->into(velmora_doc::hyperlink::NoteStep{draft_.notes.size() + 1}, draft_.size());
        RtfNote note;
        note.outer = set_aside();
        note.para = std::move(para_);
        note.tables = std::move(tables_);
        note.row_defs = std::move(row_defs_);
        note.depth = groups_.size();
        notes_.push_back(std::move(note));
        para_ = RtfPara{};
        tables_.clear();
        row_defs_.clear();
        begin_text(std::move(place));
    }

    void close_note() {
        while (!tables_.empty()) close_table();
        flush();
        end_paragraph();
        draft_.drop_final_line_feed();
        velmora_doc::story::Story note = std::move(draft_).finish();
        RtfNote open = std::move(notes_.back());
        notes_.pop_back();
        take_back(std::move(open.outer));
        para_ = std::move(open.para);
        tables_ = std::move(open.tables);
        row_defs_ = std::move(open.row_defs);
        if (open.endnote) {
            draft_.add_endnote(std::move(note));
        } else {
            draft_.add_note(std::move(note));
        }
    }

    template <class Op>
    void change(Op op) {
        flush();
        op(top());
        current_ = top().format();
    }

    void unicode_escape(std::int64_t value) {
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

    Imported finish() {
        while (!notes_.empty()) close_note();
        while (!tables_.empty()) close_table();
        flush();
        end_paragraph();
        draft_.drop_final_line_feed();
        if (ends_with_break()) {
            const CharFormat at_end = draft_.format_at_end();
            draft_.append("\n", at_end);
        }
        Imported out;
        const std::size_t size = draft_.size();
        out.story = std::move(draft_).finish();
        out.links = std::move(links_).finish(size, warnings_);
        imported_styles(out);
        if (unmapped_symbols_ > 0) {
            warnings_.push_back(fmt::format(
                "{} symbol characters of the RTF file have no Unicode counterpart and were left out.", unmapped_symbols_));
        }
        warn_reserved(warnings_, reserved_);
        out.warnings = std::move(warnings_);
        return out;
    }

    // The styles of the style sheet the story uses, with their ancestors.
    void imported_styles(Imported& out) const {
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

    bool ends_with_break() const {
        namespace marks = velmora_doc::story::marks;
        for (const char32_t mark : {marks::kColumnBreak, marks::kFrameBreak, marks::kPageBreak, marks::kOddPageBreak,
                                    marks::kEvenPageBreak}) {
            std::string bytes;
            base::utf8::append(bytes, mark);
            if (draft_.ends_with(bytes)) return true;
        }
        return false;
    }

    std::string_view text_;
    std::size_t reserved_ = 0;  // file characters in the markers' range, replaced
    std::vector<State> groups_ = std::vector<State>(1);
    std::size_t shared_depth_ = 0;  // groups opened past the depth limit, still open
    std::optional<std::size_t> skip_from_shared_;
    CharFormat current_;
    std::string pending_;  // text not yet in the draft, in `current_`
    std::optional<CharFormat> break_format_;  // the format of a break character just added
    std::uint32_t fallback_ = 0;
    Utf16Units units_;
    Draft draft_;
    std::vector<std::string> warnings_;
    // Fields still open, by the depth of the group that holds them.
    struct RtfField {
        std::string instruction;
        std::optional<std::size_t> result;  // where the shown result began
        std::size_t depth = 0;
        std::uint64_t serial = 0;  // the text the result began in
    };
    std::vector<RtfField> fields_;
    std::size_t collect_depth_ = 0;  // the group gathering `collected_`; 0 when none
    std::string collected_;
    LinkRecorder links_;
    RtfPara para_;
    std::bitset<6> outline_styles_;  // the outline levels that became heading styles
    // The number of the last numbered list paragraph; 0 after any other.
    std::uint32_t last_number_ = 0;
    std::size_t sheet_depth_ = 0;  // the group of the style sheet; 0 outside it
    std::optional<RtfStyle> entry_;
    std::vector<RtfStyle> styles_;
    std::vector<RtfNote> notes_;
    std::vector<RtfTable> tables_;  // the tables open around the text being written, outermost first
    std::uint64_t tables_made_ = 0;
    // Where the links of the text being written lead (none in an endnote),
    // and which text it is: each cell and note is a text of its own.
    std::optional<TextPlace> place_ = TextPlace{};
    std::uint64_t serial_ = 0;
    std::uint64_t texts_begun_ = 0;
    std::size_t nest_props_depth_ = 0;
    bool deep_cell_ended_ = false;  // a cell of a table nested too deep ended; the row's next cell follows a tab  // the group of a nested table's row definitions; 0 outside one
    // The font table: its group, the entry being read, the symbol fonts by
    // number; the default font; the symbol characters left out.
    std::size_t font_table_depth_ = 0;
    std::optional<std::int64_t> font_entry_;
    std::unordered_map<std::int64_t, std::string> symbol_fonts_;
    std::int64_t default_font_ = 0;
    std::size_t unmapped_symbols_ = 0;
    // The cell definitions of the row being read, and the next one's merges.
    std::vector<RtfCellDef> row_defs_;
    RtfCellDef cell_def_;
    static constexpr std::size_t kMaxRowCells = 4096;
    // The list tables: lists by \listid, overrides by their \ls number.
    docx_numbering::Numbering lists_;
    std::size_t list_table_depth_ = 0;  // the group of a list table; 0 outside one
    std::size_t level_depth_ = 0;       // the group of the level being read; 0 outside one
    std::optional<RtfList> list_;
    std::optional<RtfOverride> override_;
};

}  // namespace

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
    const std::string clean = text_from_file(text, reserved);
    return RtfReader(clean, reserved).read();
}

}  // namespace rtf
}  // namespace velmora_textimport
