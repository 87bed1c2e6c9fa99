// The RTF reader's state, shared by the files that read each part of the
// file: the scan and its control words (rtf.cpp), groups, destinations and
// notes (rtf_groups.cpp), characters, escapes and fonts (rtf_chars.cpp),
// paragraphs and the style sheet (rtf_paras.cpp), list tables
// (rtf_lists.cpp), tables (rtf_tables.cpp), and fields and bookmarks
// (rtf_fields.cpp).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "textimport/src/docx_numbering.hpp"
#include "textimport/src/draft.hpp"
#include "textimport/src/rtf.hpp"

namespace velmora_textimport::rtf {

using velmora_doc::story::CharFormat;

inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The text without the spaces and tabs around it.
inline std::string_view rtf_trim(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

class RtfReader {
public:
    // `reserved`: characters in the markers' range already replaced in the text.
    RtfReader(std::string_view text, std::size_t reserved) : text_(text), reserved_(reserved) {}

    std::expected<Imported, ImportError> read();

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

    // Where a cell of a row goes on the table's grid: its slot, or the slot
    // of the merged cell it joins (its text after that cell's).
    struct CellPlace {
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        bool joined = false;
    };

    // Fields still open, by the depth of the group that holds them.
    struct RtfField {
        std::string instruction;
        std::optional<std::size_t> result;  // where the shown result began
        std::size_t depth = 0;
        std::uint64_t serial = 0;  // the text the result began in
    };

    State& top() { return groups_.back(); }
    // The text being written, set aside while a cell or a note is read.
    RtfText set_aside() { return RtfText{std::move(draft_), last_number_, std::move(place_), serial_}; }

    // A change of the group's state: the text before it keeps the format it had.
    template <class Op>
    void change(Op op) {
        flush();
        op(top());
        current_ = top().format();
    }

    // The reader's steps, by the file that defines them (each with its comment there).
    // The scan and the control words (textimport/src/rtf.cpp).
    void warn_once(std::string_view warning);
    std::size_t control(std::size_t at);
    std::size_t control_word(std::size_t at);
    void word(std::string_view name, std::optional<std::int64_t> param);
    Imported finish();
    bool ends_with_break() const;

    // Groups, destinations and notes (textimport/src/rtf_groups.cpp).
    void open_group();
    void close_group();
    void end_collected();
    void start_collecting(State::Collect kind);
    void mark_skip();
    bool destination_word(std::string_view name);
    void begin_text(std::optional<TextPlace> place);
    void take_back(RtfText text);
    void open_note();
    void close_note();

    // Characters, escapes and fonts (textimport/src/rtf_chars.cpp).
    std::size_t char_length(std::size_t at) const;
    std::size_t plain_stretch(std::size_t at);
    void literal(std::string_view bytes);
    bool font_word(std::string_view name, std::optional<std::int64_t> param);
    void font_name_piece(std::string_view bytes);
    [[nodiscard]] const std::string* symbol_font() const;
    void symbol_char(char32_t code);
    void add(std::string_view bytes);
    void add_code(char32_t c);
    void line_feed(const CharFormat& format);
    void flush();
    std::size_t hex_escape(std::size_t at);
    void unicode_escape(std::int64_t value);
    void text_word(std::string_view name, std::optional<std::int64_t> param);

    // Paragraphs and the style sheet (textimport/src/rtf_paras.cpp).
    void style_word(std::string_view name, std::optional<std::int64_t> param);
    void collected_style_name();
    [[nodiscard]] const RtfStyle* style_numbered(std::int64_t number, bool character) const;
    bool paragraph_word(std::string_view name, std::optional<std::int64_t> param);
    void end_paragraph();
    void imported_styles(Imported& out) const;

    // Lists (textimport/src/rtf_lists.cpp).
    void list_word(std::string_view name, std::optional<std::int64_t> param);
    void close_list_group();
    void collected_level_text();
    [[nodiscard]] velmora_doc::attrs::ParaAttrs list_attrs(const velmora_doc::attrs::ParaAttrs& indents);

    // Tables (textimport/src/rtf_tables.cpp).
    bool table_word(std::string_view name, std::optional<std::int64_t> param);
    std::vector<RtfCellDef>& defs_being_read();
    void settle_table();
    void open_table();
    void begin_cell();
    void cell_end();
    void finish_cell();
    void row_end();
    void end_row();
    void close_table();
    void retarget_cell_links(const RtfTable& table, const std::vector<std::vector<CellPlace>>& places);
    static std::uint64_t rtf_grid(const std::vector<RtfRow>& rows, std::vector<std::vector<CellPlace>>& places,
                                  std::vector<velmora_doc::table::Region>& regions);

    // Fields and bookmarks (textimport/src/rtf_fields.cpp).
    bool field_destination(std::string_view name);
    bool field_word(std::string_view name);
    void collected_field(State::Collect kind);
    void close_field();

    // The state of the reading.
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
    std::size_t nest_props_depth_ = 0;  // the group of a nested table's row definitions; 0 outside one
    bool deep_cell_ended_ = false;  // a cell of a table nested too deep ended; the row's next cell follows a tab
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

}  // namespace velmora_textimport::rtf
