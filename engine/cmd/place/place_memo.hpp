// What "file.place" keeps of its work when its session asks for it
// (Session::place_memo): the file read and measured, decoded or imported, and
// where the place was aimed when it began. A place made beside the window
// from a snapshot hands it to the window's session, which runs only the
// insertion again on the document as the user has left it meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/value.hpp"
#include "doc/vars/datamerge.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/placing.hpp"
#include "textimport/src/imported.hpp"

namespace velmora_engine::cmd::file {

// A graphic ready to be put in: its asset (without an identifier yet), its
// natural size in points, the box of a PDF page that shapes a new frame, why
// it can't be drawn, and the frame it fills (none: a new frame).
struct PreparedGraphic {
    velmora_doc::Asset asset;
    double natural_width = 0.0;
    double natural_height = 0.0;
    std::optional<CropBox> crop;
    std::optional<std::string> undrawable;
    bool damaged = false;
    std::optional<ItemId> target;
};

// A text file imported (its styles dropped when asked, not yet mapped onto
// the document's), with what its link records, and where it goes: the
// insertion point, an empty frame, or (neither) a new frame. `aimed_in` is
// the document the place was aimed at, whose text the insertion point
// counts in.
struct PreparedText {
    velmora_textimport::Imported imported;
    std::vector<std::uint8_t> bytes;
    std::string name;
    std::optional<std::string> path;
    std::optional<velmora_doc::datamerge::Fingerprint> fingerprint;
    std::optional<TextSel> caret;
    std::optional<ItemId> target;
    Document aimed_in;
};

// The other layout document whose page's objects are brought in.
struct PreparedLayout {
    Document other;
};

struct PlaceMemo {
    // The parameters the work was done for: a place with others does it anew.
    base::json::Value params;
    std::variant<std::monostate, PreparedGraphic, PreparedText, PreparedLayout> work;

    [[nodiscard]] bool filled() const { return work.index() != 0; }
};

// The warning of a place whose frame or text went while the file was read.
inline constexpr std::string_view kAimGoneNote =
    "the frame or text it was to go into was removed or filled while the file was read: it was placed in a new frame "
    "instead (Undo takes it away)";

// Adds `text` to the "warnings" of a successful answer (made when missing).
void add_place_warning(Result& answer, std::string_view text);

}  // namespace velmora_engine::cmd::file
