// The edit menu's clipboard and paste services, shared by the edit commands
// and by the exporters of the selection (snippets, library items).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "doc/story/story.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_engine::cmd::edit {

using Story = velmora_doc::story::Story;

// Copies the selected text range (a caret copies nothing) into the text
// clipboard and answers its plain text; none when nothing was copied.
[[nodiscard]] std::expected<std::optional<std::string>, EngineError> copy_text(Session& session);
// The hyperlinks over [lo, hi) of the text a story id and cell address name,
// each cut to that range, their sources as ranges of the copied text (story 0);
// and, whole, those in the notes and tables whose marks lie in the range, the
// first step naming its note or table by place (link_follow.hpp `step_place`).
[[nodiscard]] std::vector<velmora_doc::Hyperlink> links_in_text(const Document& doc, StoryId story,
                                                                const std::optional<CellAddr>& cell, std::size_t lo,
                                                                std::size_t hi);
// Where a source from `links_in_text` lies once the copied text is put in at
// [from, to) of the text `steps` lead to in `story`, `moved` giving where an
// offset of the copy went; none when its words stayed behind.
[[nodiscard]] std::optional<velmora_doc::hyperlink::TextSource> placed_source(
    const Document& doc, StoryId story, const std::vector<velmora_doc::hyperlink::StoryStep>& steps, std::size_t from,
    std::size_t to, const std::function<std::size_t(std::size_t)>& moved, const velmora_doc::hyperlink::TextSource& copied);
// Story text as plain text: private-use markers (U+E000–U+E1FF) dropped,
// forced line breaks turned into line feeds.
[[nodiscard]] std::string plain(std::string_view text);
// The clipboard document of the active document's selection: the document
// reduced to the selected items (at their spread positions, on its first
// spread), the stories they show and the assets they and those stories use.
[[nodiscard]] std::expected<Document, EngineError> clip_doc(const Session& session);

// Text from outside: line ends made line feeds, markers dropped; fails when
// nothing is left.
[[nodiscard]] std::expected<std::string, EngineError> outside_text(std::string_view text);
// The offsets of the marks `strip_objects` takes out of a story, ascending.
[[nodiscard]] std::vector<std::size_t> stripped_marks(const velmora_doc::story::Story& story);
// A copy of a story without its tables, notes and cross-references.
[[nodiscard]] velmora_doc::story::Story strip_objects(const velmora_doc::story::Story& story);
// Pastes at the text insertion point: the copied story or objects when
// `formatted`, otherwise plain text.
Result paste_text(Session& session, std::optional<std::string> text, bool formatted);
Result paste_into(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::edit
