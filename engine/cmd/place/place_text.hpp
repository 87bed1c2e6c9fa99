// Placing text files: the imported text goes to the caret, into a frame or
// into a new frame, its styles mapped onto the document's or added to them,
// optionally linked to its file and flowed onto new pages (autoflow).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "doc/vars/datamerge.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "textimport/src/imported.hpp"

namespace velmora_engine {
class Session;
}
namespace velmora_compose {
class FlowMemo;
}
namespace velmora_engine::cmd::file {
struct PlaceMemo;
struct PreparedText;
}

namespace velmora_engine::cmd::place_text {

using Fingerprint = velmora_doc::datamerge::Fingerprint;
// Imported style name → document style name (paragraph and character alike).
using StyleMap = std::map<std::string, std::string>;

// What becomes of an imported style whose name a document style has.
enum class Conflict : std::uint8_t { UseExisting, Redefine, AutoRename };
// "useExisting" (also the empty text), "redefine" or "autoRename"; anything
// else is the invalid-parameters error of "file.place".
[[nodiscard]] std::expected<Conflict, EngineError> parse_conflict(std::string_view text);
[[nodiscard]] std::string_view conflict_name(Conflict conflict);

// The caller's map plus the names autoRename chose; renames inside the
// imported record and drops the imported definitions of mapped names.
StyleMap map_styles(const velmora_doc::styles::Styles& styles, velmora_textimport::Imported& imported,
                    const StyleMap& caller, Conflict conflict);
// Adds the imported styles the document lacks (redefine also rewrites the
// attributes of the same-named document styles).
void add_styles(Document& doc, const velmora_textimport::Imported& imported, Conflict conflict);
// Replaces the story's content by the imported text.
std::expected<void, EngineError> fill(velmora_doc::story::Story& story, const velmora_doc::story::Story& imported);
// The file's hyperlinks as the document's, over story `story` from byte
// `offset` on (where the imported text `imported` begins); a link in a note
// or cell of the file's text lies in the note or cell made of it. A link to a
// place in the file leads to the page that place is set on; one whose place
// is on no page keeps its text without a link, named in `warnings`.
void add_links(Document& doc, StoryId story, std::size_t offset, const velmora_doc::story::Story& imported,
               const std::vector<velmora_textimport::ImportedLink>& links, std::vector<std::string>& warnings);
// Formatting and styles dropped: default paragraph and character formats.
void strip_styles(velmora_textimport::Imported& imported);
[[nodiscard]] velmora_doc::story::TextFileLink text_link(std::string_view path, std::span<const std::uint8_t> bytes,
                                                         std::optional<Fingerprint> fingerprint,
                                                         const StyleMap& mapping, Conflict conflict,
                                                         bool remove_styles, const velmora_doc::story::Story& story);

// The "file.place" of a text file; `path` only when it was read from a path.
// With `keep`, the import and where the text goes are kept there.
Result place_text(Session& session, const base::json::Value& params, std::string_view name,
                  std::span<const std::uint8_t> bytes, std::optional<std::string> path,
                  std::optional<Fingerprint> fingerprint, file::PlaceMemo* keep = nullptr);
// The same place from what `prepared` kept, on the document as it is now: the
// insertion point is carried over the edits made to its story meanwhile; a
// story or empty frame that has gone (or been filled) gives way to a new frame,
// and the answer says so.
Result place_text_again(Session& session, const base::json::Value& params, const file::PreparedText& prepared);

// Imports the file again into its linked story with the options kept in the
// link, and rewrites the link for this path; the import's warnings.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> reimport(Document& doc, StoryId story,
                                                                            std::string_view path,
                                                                            std::span<const std::uint8_t> bytes,
                                                                            std::optional<Fingerprint> fingerprint);

// Where the composer leaves a story: the offset of the text that did not fit
// (none when all of it did), and the bytes and number of the frames that hold
// ordinary text (a frame ending in a break does not count); the table rows
// placed, once each however many frames a row spans, and the rows still to
// place of the table the overset text starts with (0 when it is no table);
// and how many of the last frames are left with nothing in them.
struct FitReport {
    std::optional<std::size_t> overset;
    std::uint64_t placed = 0;
    std::uint64_t frames = 0;
    std::uint64_t rows = 0;
    std::uint64_t rows_left = 0;
    std::uint64_t empty_tail = 0;
};
// With `memo`, the composition takes over what the last one kept there (the
// same result, sooner when only frames were added).
[[nodiscard]] FitReport fit(const Document& doc, StoryId story, velmora_compose::FlowMemo* memo = nullptr);

// Adds pages after the page of the story's last frame, each with a text
// frame filling its margins threaded to the end of the story, until the story
// fits; at most `page_limit` pages, else "autoflow stopped after {} pages"
// (the copy is then left part done: run it on a copy). Errors are the
// invalid-parameters errors of `command`. Answers the number of pages added.
std::expected<std::uint64_t, EngineError> autoflow(Document& doc, StoryId story, std::uint64_t page_limit,
                                                   std::string_view command);

}  // namespace velmora_engine::cmd::place_text
