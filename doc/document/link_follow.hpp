// Hyperlink sources that follow their words through text edits.
//
// A text source names byte offsets of its story; an edit of the story moves
// them as it moves the words they cover (story/text_journal.hpp). A source
// whose words were all removed, or whose story went, takes its hyperlink with
// it. Only the sources an edit left as they were are carried: a source the
// edit set itself (a new hyperlink, one moved to another story when frames
// were threaded) is already where it belongs.
#pragma once

#include <optional>
#include <vector>

#include "doc/document/document.hpp"

namespace velmora_doc {

struct FollowedLinks {
    std::vector<Hyperlink> kept;     // the new list, in its order
    std::vector<Hyperlink> removed;  // as they stood before the edit
};

// The hyperlinks of `after` carried through the text edits that lead from
// `before` to it; nothing when no source moves and none goes.
[[nodiscard]] std::optional<FollowedLinks> follow_text_edits(const Document& before, const Document& after);

}  // namespace velmora_doc
