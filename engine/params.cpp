/*
 * Reads a command's JSON parameters into typed values, picks the items the command acts on, and
 * tells whether it can run in the current session. The readers look their keys up through
 * `param_member` and check the kind of the value before they take it, so an absent key and a
 * malformed value mostly give the same answer: none, the empty text or the fallback.
 * `spread_param` is stricter and answers a malformed value with an error built by `bad`. `targets`
 * and the predicates also read the active document's selection from the session, which nothing
 * here changes.
 */
#include "engine/params.hpp"

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd {
namespace {

using base::json::Kind;
using base::json::Value;

// Parameters that are not an object count as having no members, so callers need only one null
// test. The result points into `params` and must not outlive it.
const Value* param_member(const Value& params, std::string_view key) {
    const auto* object = params.if_object();
    return object ? object->find(key) : nullptr;
}

// ASCII only and independent of the locale; an underscore is not a word character.
bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Matches `ids` as a whole word: "grids" does not count, but "item_ids" does, because the
// underscore splits it.
bool documents_ids(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !is_word_char(text[i])) ++i;
        // After trailing separators `start` equals the size; `substr` then gives an empty word,
        // which matches nothing.
        std::size_t start = i;
        while (i < text.size() && is_word_char(text[i])) ++i;
        if (text.substr(start, i - start) == "ids") return true;
    }
    return false;
}

// Locates an item through the spread lists and the group path, as the document model's `find` does.
const velmora_doc::item::Item* locate(const Document& doc, ItemId id) { return doc.item(id); }

}  // namespace

std::optional<std::string_view> str_param(const Value& params, std::string_view key) {
    const Value* v = param_member(params, key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string_view(v->as_string());
}

// Line ends become single line feeds: "a\r\nb\rc" gives "a\nb\nc". Absent and non-string values
// give the same empty text as an empty string.
std::string text_param(const Value& params, std::string_view key) {
    auto text = str_param(params, key);
    if (!text) return {};
    std::string out;
    out.reserve(text->size());
    for (std::size_t i = 0; i < text->size(); ++i) {
        char c = (*text)[i];
        if (c == '\r') {
            out += '\n';
            // Skips the line feed of a pair, which would otherwise give two line ends. The bounds
            // test comes first for a carriage return at the very end.
            if (i + 1 < text->size() && (*text)[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool true_param(const Value& params, std::string_view key) { return bool_param(params, key).value_or(false); }

std::optional<bool> bool_param(const Value& params, std::string_view key) {
    const Value* v = param_member(params, key);
    if (!v || !v->is_bool()) return std::nullopt;
    return v->as_bool();
}

// A number held as I64 or F64 gives none instead of being converted, so -1 or 2.5 can never turn
// into some other id.
std::optional<std::uint64_t> id_param(const Value& params, std::string_view key) {
    const Value* v = param_member(params, key);
    if (!v || v->kind() != Kind::U64) return std::nullopt;
    return v->as_u64();
}

double f64_or(const Value& params, std::string_view key, double fallback) {
    const Value* v = param_member(params, key);
    if (!v || !v->is_number()) return fallback;
    return v->as_f64();
}

std::optional<Point> point_param(const Value& params, std::string_view key) {
    const Value* v = param_member(params, key);
    const auto* array = v ? v->if_array() : nullptr;
    // The size test must precede the indexing. Elements after the second are ignored: [1, 2, 3]
    // gives x 1, y 2.
    if (!array || array->size() < 2 || !(*array)[0].is_number() || !(*array)[1].is_number()) return std::nullopt;
    return Point{(*array)[0].as_f64(), (*array)[1].as_f64()};
}

std::optional<std::array<double, 4>> rect_param(const Value& params, std::string_view key) {
    const Value* v = param_member(params, key);
    const auto* array = v ? v->if_array() : nullptr;
    if (!array || array->size() < 4) return std::nullopt;
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        // One element that is not a number voids the whole rectangle; a fifth element and beyond
        // are not looked at.
        if (!(*array)[i].is_number()) return std::nullopt;
        out[i] = (*array)[i].as_f64();
    }
    return out;
}

std::expected<SpreadRef, EngineError> spread_param(const Value& params, std::string_view command) {
    const Value* v = param_member(params, "spread");
    // Only an absent key means document spread 0; an explicit null goes on to the default case and
    // is refused.
    if (!v) return SpreadRef{};
    switch (v->kind()) {
        case Kind::U64:
            return SpreadRef{SpreadRef::Kind::Doc, v->as_u64()};
        case Kind::I64:
        case Kind::F64:
            return std::unexpected(bad(command, "`spread` must be a non-negative integer"));
        case Kind::Object: {
            // The index is checked before the kind, so an empty object is refused for its missing
            // index.
            const Value* index = v->find("index");
            if (!index) return std::unexpected(bad(command, "missing `spread.index`"));
            if (index->kind() != Kind::U64) {
                return std::unexpected(bad(command, "`spread.index` must be a non-negative integer"));
            }
            const Value* kind = v->find("kind");
            // An absent kind or one that is not a string leaves `name` null and is refused like an
            // unknown name; the object form does not fall back to `doc`.
            const auto* name = kind ? kind->if_string() : nullptr;
            if (name && *name == "doc") return SpreadRef{SpreadRef::Kind::Doc, index->as_u64()};
            if (name && *name == "parent") return SpreadRef{SpreadRef::Kind::Parent, index->as_u64()};
            return std::unexpected(bad(command, "`spread.kind` must be `doc` or `parent`"));
        }
        default:
            return std::unexpected(
                bad(command, "`spread` must be a non-negative integer or {kind: doc|parent, index}"));
    }
}

// Works on a copy, so `params` stays as it was. An existing member is replaced, and parameters
// that are not an object give an object holding just this key.
Value with_param(const Value& params, std::string_view key, Value value) {
    base::json::Object out;
    if (const auto* object = params.if_object()) out = *object;
    out.insert_or_assign(std::string(key), std::move(value));
    return Value(std::move(out));
}

EngineError bad(std::string_view command, std::string message) {
    return EngineError::invalid_params(std::string(command), std::move(message));
}

std::vector<std::uint64_t> collect_ids(const base::json::Array& array) {
    std::vector<std::uint64_t> out;
    for (const Value& v : array) {
        if (v.kind() == Kind::U64) out.push_back(v.as_u64());
    }
    return out;
}

std::expected<std::vector<ItemId>, EngineError> targets(const Session& session, const Value& params) {
    // An `ids` array wins even when nothing usable is in it: [] gives no targets, not the
    // selection. An `ids` of another kind is passed over in favour of `id`. Neither form needs an
    // open document or checks that the items exist.
    if (const Value* ids = param_member(params, "ids"); ids && ids->is_array()) return collect_ids(ids->as_array());
    if (auto id = id_param(params, "id")) return std::vector<ItemId>{*id};
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    return state->selection.items;
}

std::optional<std::vector<ItemId>> named_targets(const CommandSpec& spec, const Value& params) {
    if (!documents_ids(spec.params)) return std::nullopt;
    if (const Value* ids = param_member(params, "ids"); ids && ids->is_array()) {
        auto out = collect_ids(ids->as_array());
        // Unlike in `targets`, an empty list counts as naming nothing, and `id` is not tried after
        // it.
        if (out.empty()) return std::nullopt;
        return out;
    }
    if (auto id = id_param(params, "id")) return std::vector<ItemId>{*id};
    return std::nullopt;
}

Availability always(const Session&) { return {}; }

// An empty result means available; otherwise the error is the reason as text.
Availability has_doc(const Session& session) {
    if (!session.active_doc()) return std::unexpected("no document open");
    return {};
}

Availability has_selection(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (state->selection.items.empty()) return std::unexpected("nothing selected");
    return {};
}

Availability has_text(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->selection.text) return std::unexpected("no text insertion point");
    return {};
}

Availability has_text_or_frames(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    // An insertion point is enough by itself, whatever items are selected.
    if (state->selection.text) return {};
    for (ItemId id : state->selection.items) {
        const velmora_doc::item::Item* item = locate(*state->doc, id);
        // One text frame among the selected items suffices. An id that no longer finds an item is
        // skipped.
        if (item && std::holds_alternative<velmora_doc::item::TextFrame>(item->content)) return {};
    }
    return std::unexpected("select text or a text frame");
}

}  // namespace velmora_engine::cmd
