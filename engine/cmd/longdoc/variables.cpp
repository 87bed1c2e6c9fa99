/*
 * Lists, defines, deletes and places a document's text variables. A placed variable is one
 * private-use character in story text whose code point carries the variable's position in
 * `doc.text_variables`, so the list and the text have to change together: redefining keeps the
 * position, and deleting rewrites the instances before the list shrinks. Callers pick a variable
 * by name, while the text stores just the position. Defining and deleting work inside
 * `session.edit`; inserting goes through the `text.insert` command and then mends the undo
 * history.
 */
#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/text/story_walk.hpp"
#include "engine/history.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::variables {
namespace {

Result variables_list(Session& session, const base::json::Value& params);
Result variables_define(Session& session, const base::json::Value& params);
Result variables_delete(Session& session, const base::json::Value& params);
Result variables_insert(Session& session, const base::json::Value& params);

// The handlers are declared above because this table takes their addresses. The commands that
// change the document set `record` and `undo`; listing sets neither. Insertion asks for `has_text`
// instead of `has_doc`, as it needs a place to type.
constexpr CommandSpec kVariablesSpecs[] = {
    {.name = "variables.list",
     .label = "Text Variables",
     .params = "{} → [{index, name, type, …, value (page 1)}]",
     .enabled = &cmd::has_doc,
     .run = &variables_list},
    {.name = "variables.define",
     .label = "Define Text Variable…",
     .menu = menus::kMenuTypeTextVariables,
     .params = "{name, type: custom|lastPageNumber|chapterNumber|fileName|creationDate|modificationDate|outputDate|runningHeader, text?, format?, style?, use?: firstOnPage|lastOnPage, character?, section?, extension?, before?, after?} — creates or replaces by name",
     .enabled = &cmd::has_doc,
     .run = &variables_define,
     .record = true,
     .undo = true},
    {.name = "variables.delete",
     .label = "Delete Text Variable",
     .params = "{name} — instances become plain text of their current value",
     .enabled = &cmd::has_doc,
     .run = &variables_delete,
     .record = true,
     .undo = true},
    {.name = "variables.insert",
     .label = "Insert Variable",
     .menu = menus::kMenuTypeTextVariables,
     .params = "{name} — at the text insertion point",
     .enabled = &cmd::has_text,
     .run = &variables_insert,
     .record = true,
     .undo = true},
};

using base::json::Object;
using base::json::Value;
using velmora_doc::story::Story;
using velmora_doc::vars::kFirstInstance;
using velmora_doc::vars::kMaxPlaced;
using velmora_doc::vars::TextVariable;
using velmora_doc::vars::VarKind;

// The date pattern a date variable gets when `format` is not given.
constexpr std::string_view kDefaultDateFormat = "MM/dd/yy";

// Matches the exact name and gives the position that instances in the text carry. On nullopt,
// define appends a new variable, while delete and insert report an error.
std::optional<std::size_t> variable_index(const Document& doc, std::string_view name) {
    const auto& list = *doc.text_variables;
    const auto found = std::find_if(list.begin(), list.end(), [&](const TextVariable& v) { return v.name == name; });
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

// Index 0 gives U+E100 and index 67 gives U+E143. `index` must be below `kMaxPlaced`: insert
// checks that, and delete keeps to it by lowering an index it found in the text.
std::string instance_text(std::size_t index) {
    std::string out;
    base::utf8::append(out, kFirstInstance + static_cast<char32_t>(index));
    return out;
}

// The instances in a story's own text whose index lies in [first, last), by offset.
std::vector<std::pair<std::size_t, std::size_t>> instances_in(const Story& story, std::size_t first, std::size_t last,
                                                              bool stop_at_first) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    // Hits are gathered in ascending order of offset, which deletion relies on when it walks them
    // backwards.
    if (first >= last || !story.text.has_markers()) return found;
    // Story offset of the current piece; adding it turns a hit inside the piece into an offset in
    // the story.
    std::size_t start = 0;
    // The `break` below leaves just the loop over one piece, so this flag makes the pieces that
    // follow skip their search.
    bool done = false;
    story.text.for_each_piece(0, story.text.size(), [&](std::string_view piece) {
        // Pieces are whole characters; U+E100 to U+E1FF are EE 84 80 to EE 87 BF.
        for (std::size_t at = done ? std::string_view::npos : piece.find('\xEE'); at != std::string_view::npos;
             at = piece.find('\xEE', at + 1)) {
            // Keeps the reads of the next two bytes inside the piece. 0xEE is a lead byte and
            // never a continuation byte in UTF-8, so resuming the search one byte later cannot hit
            // the middle of a character.
            if (at + 2 >= piece.size()) break;
            const auto second = static_cast<unsigned char>(piece[at + 1]);
            if (second < 0x84 || second > 0x87) continue;
            // The second byte gives the upper two bits of the index and the third byte the lower
            // six. EE 85 83 gives 1 << 6 | 3 = 67.
            const std::size_t index = static_cast<std::size_t>(second - 0x84) << 6 |
                                      (static_cast<unsigned char>(piece[at + 2]) & 0x3F);
            if (index < first || index >= last) continue;
            found.emplace_back(start + at, index);
            if (stop_at_first) {
                done = true;
                break;
            }
        }
        start += piece.size();
    });
    return found;
}

Result variables_list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    base::json::Array out;
    for (std::size_t i = 0; i < doc.text_variables->size(); ++i) {
        auto written = velmora_doc::vars::json_codec::variable_to_value((*doc.text_variables)[i]);
        // The form has to be an object because two more keys are added to it below. One variable
        // that fails this fails the whole list.
        if (!written || !written->is_object()) {
            return std::unexpected(EngineError::internal("variables.list", "a variable has no JSON form"));
        }
        // Page index 0 is the "page 1" of the parameter text. A variable with no value there is
        // still listed, with a null `value`.
        const auto value = doc.variable_value(i, 0);
        written->as_object().insert_or_assign("index", Value(i));
        written->as_object().insert_or_assign("value", value ? Value(*value) : Value());
        out.push_back(std::move(*written));
    }
    return Value(std::move(out));
}

// Reads `type` and then just the fields that belong to it, so a `format` given with `fileName` is
// ignored. A missing `type` means custom; an unknown one is an error.
std::expected<VarKind, EngineError> kind_param(const Value& params) {
    const std::string_view type = str_param(params, "type").value_or("custom");
    const auto date_format = [&] { return std::string(str_param(params, "format").value_or(kDefaultDateFormat)); };
    if (type == "custom") return VarKind(VarKind::Custom{text_param(params, "text")});
    if (type == "lastPageNumber") return VarKind(VarKind::LastPageNumber{bool_param(params, "section").value_or(false)});
    if (type == "chapterNumber") return VarKind(VarKind::ChapterNumber{});
    if (type == "fileName") return VarKind(VarKind::FileName{bool_param(params, "extension").value_or(false)});
    if (type == "creationDate") return VarKind(VarKind::CreationDate{date_format()});
    if (type == "modificationDate") return VarKind(VarKind::ModificationDate{date_format()});
    if (type == "outputDate") return VarKind(VarKind::OutputDate{date_format()});
    if (type == "runningHeader") {
        const auto style = str_param(params, "style");
        if (!style) return std::unexpected(bad("variables.define", "runningHeader needs `style`"));
        // Anything but the exact string `lastOnPage`, a missing `use` included, selects the first
        // on the page.
        const auto use = str_param(params, "use") == std::optional<std::string_view>("lastOnPage")
                             ? velmora_doc::vars::Use::LastOnPage
                             : velmora_doc::vars::Use::FirstOnPage;
        return VarKind(VarKind::RunningHeader{std::string(*style), use, bool_param(params, "character").value_or(false)});
    }
    return std::unexpected(bad("variables.define", fmt::format("unknown type `{}`", type)));
}

Result variables_define(Session& session, const Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad("variables.define", "missing name"));
    // Parsed ahead of the edit, so that bad parameters return before one is started.
    auto kind = kind_param(params);
    if (!kind) return std::unexpected(kind.error());
    TextVariable variable(std::string(*name), std::move(*kind));
    variable.before = text_param(params, "before");
    variable.after = text_param(params, "after");

    std::size_t index = 0;
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        // Replacing in place keeps the position, so instances already in the text stand for the
        // new definition. The limit below does not apply here: a full list can still be redefined.
        if (auto found = variable_index(doc, variable.name)) {
            index = *found;
            doc.text_variables.make_mut()[index] = variable;
            return {};
        }
        // A new variable takes the position `size()`, which must stay below `kMaxPlaced` to be
        // placeable.
        if (doc.text_variables->size() >= kMaxPlaced) return std::unexpected(bad("variables.define", "too many variables"));
        index = doc.text_variables->size();
        doc.text_variables.make_mut().push_back(variable);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"index", Value(index)}});
}

Result variables_delete(Session& session, const Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad("variables.delete", "missing name"));
    // The order matters: read the value while the variable still exists, rewrite the text by the
    // old positions, then shrink the list. A failed replacement returns before the list is
    // touched.
    auto done = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const auto index = variable_index(doc, *name);
        if (!index) return std::unexpected(bad("variables.delete", fmt::format("no variable `{}`", *name)));
        const std::size_t k = *index;
        // Instances name the variables up to the last one that can stand in text.
        const std::size_t placed = std::min(doc.text_variables->size(), kMaxPlaced);
        if (k < placed) {
            const std::string value = doc.variable_value(k, 0).value_or("");
            std::expected<void, EngineError> failed;
            // The test stops at a story's first hit, since one is enough to want the change; the
            // change itself gathers the rest.
            story_walk::change_wanted(
                doc, [&](const Story& story) { return !instances_in(story, k, placed, true).empty(); },
                [&](Story& story) {
                    // From the end, so that earlier offsets stay where they were.
                    const auto found = instances_in(story, k, placed, false);
                    for (auto it = found.rbegin(); it != found.rend() && failed; ++it) {
                        const auto& [at, j] = *it;
                        // An instance is three bytes long. Those of `k` become the value, and
                        // later ones move down by one: with k = 2, an instance of variable 5
                        // becomes the character for 4, its position after the erase.
                        auto replaced = story.replace(at, at + 3, j == k ? value : instance_text(j - 1));
                        if (!replaced) failed = std::unexpected(EngineError::from(replaced.error()));
                    }
                });
            if (!failed) return failed;
        }
        auto& list = doc.text_variables.make_mut();
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value();
}

Result variables_insert(Session& session, const Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad("variables.insert", "missing name"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto index = variable_index(*state->doc, *name);
    if (!index) return std::unexpected(bad("variables.insert", fmt::format("no variable `{}`", *name)));
    if (*index >= kMaxPlaced) return std::unexpected(bad("variables.insert", "too many variables"));

    // Typing the instance makes an undo entry of its own over the same earlier
    // snapshot as this command's; only this command's entry stays.
    const std::uint64_t serial = state->serial;
    // Kept from before the nested command, so that a history replaced by it shows up below as a
    // different pointer.
    const base::Shared<History> history = state->history;
    auto typed = session.execute("text.insert", Value(Object{{"text", Value(instance_text(*index))}}));
    if (!typed) return typed;
    DocState* after = session.active_doc();
    // The serial confirms that the same document is still active. An unchanged history pointer
    // means there is nothing to put back.
    if (after && after->serial == serial && !after->history.ptr_eq(history)) {
        // The typed entry may have pushed the oldest entry out at the limit:
        // the lists go back to what they were, whole.
        after->history = history;
    }
    return typed;
}

}  // namespace

std::span<const CommandSpec> specs() { return kVariablesSpecs; }

}  // namespace velmora_engine::cmd::variables
