// Groups and destinations of the RTF reader: each group's state opened and
// closed, the text a destination gathers (a style's name, a list label, a
// level text, an instruction, a bookmark's name) delivered when it closes,
// skipped destinations, and footnotes and endnotes, each a text of its own
// set aside from the text around it.
#include <algorithm>
#include <array>

#include "textimport/src/rtf_reader.hpp"

namespace velmora_textimport::rtf {

namespace {

// Groups whose text is no text of the document. A table nested in a cell
// comes with the paragraphs readers without nested tables show instead
// (\nonesttables): those are left out.
constexpr std::array<std::string_view, 15> kDestinations = {
    "info",      "pict",      "header",    "footer",       "object",       "nonesttables",      "rsidtbl", "colortbl",
    "xmlnstbl",  "generator", "themedata", "datastore",    "latentstyles", "colorschememapping", "fldinst",
};

}  // namespace

void RtfReader::open_group() {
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

void RtfReader::close_group() {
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

// The group that gathered an instruction, a name or a label closes: what it
// gathered goes where it belongs; so does the group of a field.
void RtfReader::end_collected() {
    if (collect_depth_ == groups_.size()) {
        collect_depth_ = 0;
        switch (const State::Collect kind = top().collect) {
            case State::Collect::Instruction:
            case State::Collect::Bookmark: collected_field(kind); break;
            case State::Collect::StyleName: collected_style_name(); break;
            case State::Collect::Label: para_.label = std::string(rtf_trim(collected_)); break;
            case State::Collect::LevelText: collected_level_text(); break;
            case State::Collect::None:
            case State::Collect::FontName: break;
        }
        collected_.clear();
    }
    close_field();
}

// A destination whose text is gathered (\fldinst, \bkmkstart); none inside skipped text.
void RtfReader::start_collecting(State::Collect kind) {
    const bool outer_skip = groups_.size() >= 2 && groups_[groups_.size() - 2].skip;
    mark_skip();
    if (outer_skip || shared_depth_ > 0 || top().collect != State::Collect::None) return;
    top().collect = kind;
    collect_depth_ = groups_.size();
    collected_.clear();
}

void RtfReader::mark_skip() {
    if (shared_depth_ > 0 && !top().skip) skip_from_shared_ = shared_depth_;
    top().skip = true;
}

// The destinations: groups whose text is read by a part of the reader of
// its own, or is no text of the document; false for any other word.
bool RtfReader::destination_word(std::string_view name) {
    if (name == "nesttableprops") {
        // A nested table's row definitions, after its cells: read, not skipped.
        const bool outer_skip = groups_.size() >= 2 && groups_[groups_.size() - 2].skip;
        flush();
        if (outer_skip || shared_depth_ > 0) return true;
        top().skip = false;
        nest_props_depth_ = groups_.size();
        cell_def_ = RtfCellDef{};
        return true;
    }
    if (name == "listtable" || name == "listoverridetable") {
        flush();
        mark_skip();
        if (shared_depth_ == 0) list_table_depth_ = groups_.size();
        return true;
    }
    if (name == "stylesheet") {
        flush();
        mark_skip();
        if (shared_depth_ == 0) sheet_depth_ = groups_.size();
        return true;
    }
    if (name == "listtext" || name == "pntext") {
        flush();
        start_collecting(State::Collect::Label);
        return true;
    }
    if (name == "footnote") {
        open_note();
        return true;
    }
    if (std::find(kDestinations.begin(), kDestinations.end(), name) != kDestinations.end()) {
        flush();
        mark_skip();
        if (name == "pict") warn_once(kPictureWarning);
        return true;
    }
    return false;
}


// A new text (a cell's or a note's) begins, its links leading to `place`.
void RtfReader::begin_text(std::optional<TextPlace> place) {
    draft_ = Draft{};
    last_number_ = 0;
    place_ = std::move(place);
    serial_ = ++texts_begun_;
    break_format_.reset();
    deep_cell_ended_ = false;
}

void RtfReader::take_back(RtfText text) {
    draft_ = std::move(text.draft);
    last_number_ = text.last_number;
    place_ = std::move(text.place);
    serial_ = text.serial;
    break_format_.reset();
    deep_cell_ended_ = false;
}

// A footnote group: its text becomes a note of the text around it, a
// cell's text included.
void RtfReader::open_note() {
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

void RtfReader::close_note() {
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

}  // namespace velmora_textimport::rtf
