// Fields and bookmarks of the RTF reader: a field's instruction and where
// its shown result lies, a hyperlink field made a link of the text when the
// field's group closes, and the place each bookmark names.
#include "textimport/src/rtf_reader.hpp"

namespace velmora_textimport::rtf {

// The destinations of a field's instruction and a bookmark's name, whose
// text is gathered; false for any other word.
bool RtfReader::field_destination(std::string_view name) {
    if (name != "fldinst" && name != "bkmkstart") return false;
    // A bookmark's place is where the paragraph's text goes.
    const bool outer_skip = groups_.size() >= 2 && groups_[groups_.size() - 2].skip;
    if (name == "bkmkstart" && !outer_skip && shared_depth_ == 0) settle_table();
    flush();
    start_collecting(name == "fldinst" ? State::Collect::Instruction : State::Collect::Bookmark);
    return true;
}

// A field begins (\field), or its shown result (\fldrslt); false for any other word.
bool RtfReader::field_word(std::string_view name) {
    if (name == "field") {
        flush();
        if (shared_depth_ == 0) fields_.push_back(RtfField{{}, std::nullopt, groups_.size()});
        return true;
    }
    if (name == "fldrslt") {
        settle_table();
        flush();
        if (!fields_.empty() && !fields_.back().result) {
            fields_.back().result = draft_.size();
            fields_.back().serial = serial_;
        }
        return true;
    }
    return false;
}

// The gathered text of a field's instruction or a bookmark's name, as its group closes.
void RtfReader::collected_field(State::Collect kind) {
    if (kind == State::Collect::Instruction && !fields_.empty()) {
        fields_.back().instruction += collected_;
    } else if (kind == State::Collect::Bookmark && place_) {
        links_.bookmarks.try_emplace(std::string(rtf_trim(collected_)), place_->bookmark(draft_.size()));
    }
}

// The group of a field closes: a hyperlink's result becomes a link.
void RtfReader::close_field() {
    if (fields_.empty() || fields_.back().depth != groups_.size()) return;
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

}  // namespace velmora_textimport::rtf
