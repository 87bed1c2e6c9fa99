/*
 * Keeps two collections in the session, an object library and a conveyor, and offers the commands
 * that fill, list, place and empty them. Both hold items as snippets made by `file::snippet_bytes`
 * and placed by `file::snippet_place`; the library stores them as base64 text, the conveyor as raw
 * bytes. A library that has a path is written to its file before a change takes effect in the
 * session, so a failed write leaves the session as it was. Reading runs the other way: parse, look
 * for repeated keys, convert to typed data, and on failure scan the text again to say where.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/place/library.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::library {

// These key names are spelled again in `library_duplicate`; a new field has to be added there too
// if its repetition should be reported.
constexpr auto json_form(base::json::Tag<LibraryItem>) {
    using base::json::field;
    return base::json::record<LibraryItem>("LibraryItem", field("name", &LibraryItem::name),
                                           field("description", &LibraryItem::description),
                                           field("snippet", &LibraryItem::snippet));
}

// Only `items` is listed, so a library's `path` isn't part of the JSON; `library_open` sets it
// after reading.
constexpr auto json_form(base::json::Tag<Library>) {
    using base::json::field;
    return base::json::record<Library>("Library", field("items", &Library::items));
}

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// Declared ahead because the constexpr table below takes the handlers' addresses, while their
// definitions follow in a later block of the same unnamed namespace.
Result library_new(Session& session, const Value& params);
Result library_open(Session& session, const Value& params);
Result library_list(Session& session, const Value& params);
Result library_json(Session& session, const Value& params);
Result library_add(Session& session, const Value& params);
Result library_place(Session& session, const Value& params);
Result library_remove(Session& session, const Value& params);
Result conveyor_collect(Session& session, const Value& params);
Result conveyor_place(Session& session, const Value& params);
Result conveyor_list(Session& session, const Value& params);
Result conveyor_clear(Session& session, const Value& params);
Result library_close(Session& session, const Value& params);

// The availability check and the handler cover different ground: `library.add` asks for a
// selection and `library.place` for a document, so both handlers test for an open library
// themselves.
constexpr CommandSpec kLibrarySpecs[] = {
    {.name = "library.new",
     .label = "New Library",
     .menu = menus::kMenuFileNew,
     .params = "{path?} — an empty Object Library (saved to `path` when given)",
     .enabled = &cmd::always,
     .run = &library_new,
     .record = true},
    {.name = "library.open",
     .label = "Open Library",
     .params = "{path | json} → {items}",
     .enabled = &cmd::always,
     .run = &library_open,
     .record = true},
    {.name = "library.list",
     .label = "Library Items",
     .params = "{} → [{index, name, description}]",
     .enabled = &cmd::library::has_library,
     .run = &library_list},
    {.name = "library.json",
     .label = "Library Contents",
     .params = "{} → the library as JSON text (to save where there's no file system)",
     .enabled = &cmd::library::has_library,
     .run = &library_json},
    {.name = "library.add",
     .label = "Add Item",
     .params = "{name?, description?} — the selection → {index}",
     .enabled = &cmd::has_selection,
     .run = &library_add,
     .record = true},
    {.name = "library.place",
     .label = "Place Item",
     .params = "{index, spread?, x?, y?} — at its original position unless x/y (top-left) are given",
     .enabled = &cmd::has_doc,
     .run = &library_place,
     .record = true,
     .undo = true},
    {.name = "library.remove",
     .label = "Delete Item",
     .params = "{index}",
     .enabled = &cmd::library::has_library,
     .run = &library_remove,
     .record = true},
    {.name = "conveyor.collect",
     .label = "Collect",
     .params = "{ids? (default: the selection)} — each object onto the Content Collector conveyor → {count}",
     .enabled = &cmd::has_selection,
     .run = &conveyor_collect,
     .record = true},
    {.name = "conveyor.place",
     .label = "Place",
     .params = "{index? (0), spread?, x?, y?, keep?: bool (stay on the conveyor)} — the Content Placer: the collected object at x/y (top-left)",
     .enabled = &cmd::has_doc,
     .run = &conveyor_place,
     .record = true,
     .undo = true},
    {.name = "conveyor.list",
     .label = "Conveyor",
     .params = "{} → [name]",
     .enabled = &cmd::always,
     .run = &conveyor_list},
    {.name = "conveyor.clear",
     .label = "Clear Conveyor",
     .params = "{}",
     .enabled = &cmd::always,
     .run = &conveyor_clear,
     .record = true},
    {.name = "library.close",
     .label = "Close Library",
     .params = "{}",
     .enabled = &cmd::library::has_library,
     .run = &library_close,
     .record = true},
};

// --- positions in the library text ------------------------------------------
//
// The value tree carries no positions, so a reading error is placed by
// walking the text again to where the offending value ends.

struct LibraryScan {
    std::string_view text;
    // Byte offset of the next unread character. A backslash at the very end can carry it one past
    // the size, so bounds are tested with `<` or `>=`, not for equality.
    std::size_t at = 0;

    void blanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    // Past one string literal (at its opening quote); its raw contents.
    std::string_view string() {
        // Requires `at` to be on the opening quote. A backslash takes the following byte with it,
        // so in `"a\"b"` the escaped quote doesn't end the literal. The result is a view into
        // `text`, with escapes left undecoded.
        const std::size_t start = ++at;
        while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
        const std::string_view raw = text.substr(start, std::min(at, text.size()) - start);
        if (at < text.size()) ++at;
        return raw;
    }
    // Past one value of the (already parsed, so well-formed) text.
    void value() {
        blanks();
        if (at >= text.size()) return;
        if (text[at] == '"') {
            string();
            return;
        }
        if (text[at] == '{' || text[at] == '[') {
            // One counter serves both bracket kinds, which is enough because the text has already
            // parsed and its brackets match. Strings are stepped over whole, so the inner brace in
            // `{"a":"}"}` isn't counted.
            std::size_t depth = 0;
            while (at < text.size()) {
                const char c = text[at];
                if (c == '"') {
                    string();
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                if (c == '}' || c == ']') {
                    if (--depth == 0) {
                        // Steps over the closing bracket, so `at` ends one past the value.
                        ++at;
                        return;
                    }
                }
                ++at;
            }
            return;
        }
        while (at < text.size() && std::string_view(",]} \t\r\n").find(text[at]) == std::string_view::npos) ++at;
    }
};

// "at line {} column {}" of the last character before `end`.
std::string library_position(std::string_view text, std::size_t end) {
    const std::size_t last = end == 0 ? 0 : end - 1;
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size() && i <= last; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    // The leading space lets callers append the result directly to a message.
    return fmt::format(" at line {} column {}", line, column);
}

// The members of the object at the scanner: calls `member(key)` with the
// scanner on each value, which must step past it; stops early when it
// answers false. The scanner ends past the closing brace.
template <class F>
void library_members(LibraryScan& scan, F&& member) {
    scan.blanks();
    // A value that isn't an object is stepped over without calling `member`, so a caller looping
    // over an array still moves forward.
    if (scan.at >= scan.text.size() || scan.text[scan.at] != '{') {
        scan.value();
        return;
    }
    ++scan.at;
    while (true) {
        scan.blanks();
        if (scan.at >= scan.text.size()) return;
        if (scan.text[scan.at] == '}') {
            ++scan.at;
            return;
        }
        // Commas are simply skipped; their placement was already checked by the parser.
        if (scan.text[scan.at] == ',') {
            ++scan.at;
            continue;
        }
        const std::string_view key = scan.string();
        scan.blanks();
        if (scan.at < scan.text.size() && scan.text[scan.at] == ':') ++scan.at;
        scan.blanks();
        // On a stop the scanner stays where the callback left it, not past the brace.
        // `library_to_entries` relies on this to end up on the value of `items`.
        if (!member(key)) return;
    }
}

// The first repeated key of the library object or of one of its entries,
// with where its key ends.
std::optional<std::string> library_duplicate(std::string_view text) {
    // Both lambdas share this scanner and `found`. Whichever sets `found` first also stops its own
    // walk, and the enclosing loops then end because `found` is set.
    LibraryScan scan{text};
    std::optional<std::string> found;
    auto check_item = [&] {
        std::vector<std::string_view> keys;
        library_members(scan, [&](std::string_view key) {
            // Only the three keys of an entry are reported when repeated; other keys may occur
            // more than once.
            if (std::ranges::find(keys, key) != keys.end() &&
                (key == "name" || key == "description" || key == "snippet")) {
                found = fmt::format("duplicate field `{}`{}", key, library_position(text, scan.at));
                return false;
            }
            keys.push_back(key);
            scan.value();
            return true;
        });
    };
    bool seen_items = false;
    scan.blanks();
    if (scan.at >= text.size() || text[scan.at] != '{') return std::nullopt;
    library_members(scan, [&](std::string_view key) {
        if (key != "items") {
            scan.value();
            return true;
        }
        if (seen_items) {
            found = fmt::format("duplicate field `items`{}", library_position(text, scan.at));
            return false;
        }
        seen_items = true;
        scan.blanks();
        // An `items` value that isn't an array is passed over here and left for the typed read to
        // judge.
        if (scan.at >= text.size() || text[scan.at] != '[') {
            scan.value();
            return true;
        }
        ++scan.at;
        // `check_item` may set `found` part-way through an entry, where the scanner is no longer
        // between entries, so the loop must not go on.
        while (!found) {
            scan.blanks();
            if (scan.at >= text.size()) break;
            if (text[scan.at] == ']') {
                ++scan.at;
                break;
            }
            if (text[scan.at] == ',') {
                ++scan.at;
                continue;
            }
            check_item();
        }
        return !found;
    });
    return found;
}

// Where the entries array (or, for the array form, the library's only
// element) begins; the scanner stands on it.
bool library_to_entries(LibraryScan& scan) {
    scan.blanks();
    if (scan.at >= scan.text.size()) return false;
    // Steps inside the outer bracket of the array form: for `[[a, b]]` the scanner lands on the
    // inner array, the same element that `read_library` picks.
    if (scan.text[scan.at] == '[') {
        ++scan.at;
        scan.blanks();
        return true;
    }
    bool found = false;
    library_members(scan, [&](std::string_view key) {
        // Stops before the value is stepped over, which leaves the scanner on it.
        if (key == "items") {
            found = true;
            return false;
        }
        scan.value();
        return true;
    });
    return found;
}

// The end of entry `index` of the entries array at the scanner.
std::size_t library_entry_end(LibraryScan& scan, std::size_t index) {
    // In `[{"a":1},{"b":2}]` with index 1, the first pass ends at offset 8, the comma moves the
    // scanner to 9, and the second pass returns 16, one past the second brace. Running out of text
    // returns the offset reached, so the unbounded loop ends for a large index as well.
    scan.blanks();
    if (scan.at < scan.text.size() && scan.text[scan.at] == '[') ++scan.at;
    for (std::size_t i = 0;; ++i) {
        scan.blanks();
        if (scan.at >= scan.text.size()) return scan.at;
        if (scan.text[scan.at] == ',') {
            ++scan.at;
            scan.blanks();
        }
        scan.value();
        if (i == index) return scan.at;
    }
}

}  // namespace

// The order matters: the scanners assume well-formed text, so parsing comes first. Repeated keys
// are looked for in the text before the typed read. The slower search for a position runs only
// once that read has failed.
std::expected<Library, std::string> read_library(std::string_view text) {
    auto parsed = base::json::parse(text);
    if (!parsed) return std::unexpected(parsed.error().text());
    if (auto duplicate = library_duplicate(text)) return std::unexpected(std::move(*duplicate));
    auto read = base::json::read<Library>(*parsed);
    if (read) return std::move(*read);

    // Find the first entry that fails on its own, to say where.
    LibraryScan whole{text};
    // The fallback position is the end of the whole value, used when no single entry can be
    // blamed, for instance when `items` isn't an array.
    whole.value();
    std::size_t end = whole.at;
    const Value* entries = nullptr;
    if (const auto* object = parsed->if_object()) {
        entries = object->find("items");
    } else if (const auto* array = parsed->if_array(); array && array->size() == 1) {
        entries = &(*array)[0];
    }
    if (const auto* list = entries ? entries->if_array() : nullptr) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            // Reads the entries one by one to find the first that fails alone. Its index then
            // leads the text scanner to the same entry, since both count from zero in document
            // order.
            if (base::json::read<LibraryItem>((*list)[i])) continue;
            LibraryScan scan{text};
            if (library_to_entries(scan)) end = library_entry_end(scan, i);
            break;
        }
    }
    // The wording comes from the failed read of the whole library and the position from the search
    // above.
    return std::unexpected(read.error().text() + library_position(text, end));
}

// The indented form goes to files; `library_json` writes the compact form instead.
std::expected<std::string, std::string> library_text(const Library& library) {
    auto text = base::json::write_pretty(library);
    if (!text) return std::unexpected(text.error().text());
    return std::move(*text);
}

std::expected<void, EngineError> save_library(const Library& library) {
    // A library without a path counts as saved, so callers can save unconditionally and handle
    // just real failures.
    if (!library.path) return {};
    auto text = library_text(library);
    if (!text) return std::unexpected(EngineError::doc(text.error()));
    if (auto written = io::write_file(*library.path, std::string_view(*text)); !written) {
        return std::unexpected(EngineError::doc(written.error()));
    }
    return {};
}

// Content is tested before shape, so a picture in an oval frame is an `image`, not an `ellipse`.
// The switch has no default, which lets a compiler point out an unhandled enumerator; the final
// return covers values outside the list. `library_add` and `conveyor_collect` use the result as a
// name.
std::string item_kind(const velmora_doc::item::Item& item) {
    using namespace velmora_doc::item;
    if (std::holds_alternative<TextFrame>(item.content)) return "text frame";
    if (std::holds_alternative<Graphic>(item.content)) return "image";
    if (std::holds_alternative<Group>(item.content)) return "group";
    switch (item.shape) {
        case Shape::Rectangle: return "rectangle";
        case Shape::Oval: return "ellipse";
        case Shape::Polygon: return "polygon";
        case Shape::GraphicLine: return "line";
        case Shape::Path: return "path";
        case Shape::Group: return "group";
    }
    return "path";
}

namespace {

Result library_new(Session& session, const Value& params) {
    Library library;
    if (const auto path = str_param(params, "path")) library.path = std::string(*path);
    // Saving first means a path that can't be written leaves the library that was open in place.
    if (auto saved = save_library(library); !saved) return std::unexpected(saved.error());
    session.library = std::move(library);
    return Value();
}

Result library_open(Session& session, const Value& params) {
    constexpr std::string_view kName = "library.open";
    std::string text;
    std::optional<std::string> path;
    // `json` wins when both are given, and `path` is then ignored. A library opened that way has
    // no path, so later changes stay in memory.
    if (const auto json = str_param(params, "json")) {
        text = std::string(*json);
    } else if (const auto given = str_param(params, "path")) {
        path = std::string(*given);
        auto read = io::read_to_string(*path);
        if (!read) return std::unexpected(EngineError::doc(read.error()));
        text = std::move(*read);
    } else {
        return std::unexpected(bad(kName, "`path` or `json` required"));
    }
    auto library = read_library(text);
    if (!library) return std::unexpected(bad(kName, fmt::format("not a library: {}", library.error())));
    // Set after reading because the text doesn't hold it; from here on, adding and removing write
    // back to this file.
    library->path = std::move(path);
    // Taken before the library is moved into the session, after which `library` may no longer be
    // read for it.
    const std::uint64_t count = library->items.size();
    session.library = std::move(*library);
    return Value(Object{{"items", Value(count)}});
}

Result library_list(Session& session, const Value&) {
    if (!session.library) return std::unexpected(EngineError::doc("no library open"));
    Array out;
    for (std::size_t i = 0; i < session.library->items.size(); ++i) {
        const LibraryItem& item = session.library->items[i];
        // The index is the current position and not a lasting id: it shifts when an earlier item
        // is removed, so callers should list again after a removal.
        out.emplace_back(Object{{"index", Value(static_cast<std::uint64_t>(i))},
                                {"name", Value(item.name)},
                                {"description", Value(item.description)}});
    }
    return Value(std::move(out));
}

Result library_json(Session& session, const Value&) {
    if (!session.library) return std::unexpected(EngineError::doc("no library open"));
    auto text = base::json::write_compact(*session.library);
    if (!text) return std::unexpected(EngineError::doc(text.error().text()));
    return Value(Object{{"json", Value(std::move(*text))}});
}

// `index` as a position in a list of `size`.
std::expected<std::size_t, EngineError> library_index(const Value& params, std::size_t size, std::string_view command) {
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad(command, "`index` required"));
    // Since the test is `>=`, an empty list refuses any index, and a returned position can be used
    // without a further check.
    if (*index >= size) return std::unexpected(bad(command, fmt::format("no item {}", *index)));
    return static_cast<std::size_t>(*index);
}

// Serialises the selection, then works on a copy of the library that replaces the open one only
// after a successful save. The name is chosen in this order: the given one, a count such as `3
// objects` for two or more, then the single item's label, or its kind when the label is empty.
Result library_add(Session& session, const Value& params) {
    constexpr std::string_view kName = "library.add";
    if (!session.library) return std::unexpected(bad(kName, "no library open"));
    auto bytes = file::snippet_bytes(session);
    if (!bytes) return std::unexpected(bytes.error());
    const DocState* state = session.active_doc();
    std::string fallback;
    if (state && !state->selection.items.empty()) {
        if (const auto* item = state->doc->item(state->selection.items.front())) {
            fallback = item->label.empty() ? item_kind(*item) : item->label;
        }
    }
    std::string name;
    if (const auto given = str_param(params, "name")) {
        name = std::string(*given);
    } else if (state && state->selection.items.size() >= 2) {
        name = fmt::format("{} objects", state->selection.items.size());
    } else {
        name = std::move(fallback);
    }
    Library copy = *session.library;
    // The size before the append is the new item's position: with four items stored, the new one
    // gets index 4.
    const std::uint64_t index = copy.items.size();
    copy.items.push_back(
        LibraryItem{std::move(name), std::string(str_param(params, "description").value_or("")), file::base64_encode(*bytes)});
    if (auto saved = save_library(copy); !saved) return std::unexpected(saved.error());
    session.library = std::move(copy);
    return Value(Object{{"index", Value(index)}});
}

Result library_place(Session& session, const Value& params) {
    constexpr std::string_view kName = "library.place";
    if (!session.library) return std::unexpected(bad(kName, "no library open"));
    auto index = library_index(params, session.library->items.size(), kName);
    if (!index) return std::unexpected(index.error());
    // Copied out of the session, so the text doesn't depend on the library while `snippet_place`
    // works on that same session.
    const std::string snippet = session.library->items[*index].snippet;
    // Adds the snippet to the caller's own parameters, so `spread`, `x` and `y` are passed along
    // with it.
    return file::snippet_place(session, with_param(params, "base64", Value(snippet)));
}

Result library_remove(Session& session, const Value& params) {
    constexpr std::string_view kName = "library.remove";
    if (!session.library) return std::unexpected(bad(kName, "no library open"));
    auto index = library_index(params, session.library->items.size(), kName);
    if (!index) return std::unexpected(index.error());
    Library copy = *session.library;
    // Later items move down by one: removing index 1 from A, B, C leaves C at index 1.
    copy.items.erase(copy.items.begin() + static_cast<std::ptrdiff_t>(*index));
    if (auto saved = save_library(copy); !saved) return std::unexpected(saved.error());
    session.library = std::move(copy);
    return Value();
}

Result library_close(Session& session, const Value&) {
    // Nothing is written here, because adding and removing have already saved to the path. The
    // contents of a library without a path are dropped.
    session.library.reset();
    return Value();
}

// `snippet_bytes` takes a session and no ids, so each target is made the sole selection in turn
// and serialised by itself. That gives one conveyor entry per object, and the user's selection is
// put back afterwards.
Result conveyor_collect(Session& session, const Value& params) {
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Selection saved = state->selection;
    std::optional<EngineError> failed;
    for (const ItemId id : *ids) {
        // Fetched again on each pass, so the pointer isn't carried over from before the previous
        // `snippet_bytes` call.
        state = session.active_doc();
        if (!state) {
            failed = EngineError::no_document();
            break;
        }
        const auto* item = state->doc->item(id);
        std::string name = item ? item_kind(*item) : std::string();
        state->selection = Selection{};
        state->selection.items = {id};
        auto bytes = file::snippet_bytes(session);
        if (!bytes) {
            // Recorded rather than returned, so that control still reaches the line that restores
            // the selection. Entries added before the failure stay on the conveyor.
            failed = bytes.error();
            break;
        }
        session.conveyor.emplace_back(std::move(name), std::move(*bytes));
    }
    if (DocState* now = session.active_doc()) now->selection = saved;
    if (failed) return std::unexpected(std::move(*failed));
    // This is the conveyor's total length, not the number just added: collecting three objects
    // onto a conveyor of two answers 5.
    return Value(Object{{"count", Value(static_cast<std::uint64_t>(session.conveyor.size()))}});
}

Result conveyor_place(Session& session, const Value& params) {
    const std::uint64_t index = id_param(params, "index").value_or(0);
    if (index >= session.conveyor.size()) return std::unexpected(bad("conveyor.place", "the conveyor is empty"));
    // The conveyor holds raw bytes, while the parameter handed to `snippet_place` is base64 text,
    // so the entry is encoded at this point.
    const std::string text = file::base64_encode(session.conveyor[index].second);
    auto placed = file::snippet_place(session, with_param(params, "base64", Value(text)));
    // Returning here keeps the entry on the conveyor, so a failed placement can be tried again.
    if (!placed) return std::unexpected(placed.error());
    // The size is tested again because `snippet_place` had the session in between. After the erase
    // the next entry takes this index, so repeated calls with the default index 0 place the
    // objects in the order they were collected.
    if (!true_param(params, "keep") && index < session.conveyor.size()) {
        session.conveyor.erase(session.conveyor.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return placed;
}

Result conveyor_list(Session& session, const Value&) {
    Array out;
    // The first half of an entry is the kind name stored by `conveyor_collect`, which is empty if
    // the item wasn't found; the second half, the snippet bytes, isn't exposed.
    for (const auto& entry : session.conveyor) out.emplace_back(Value(entry.first));
    return Value(std::move(out));
}

Result conveyor_clear(Session& session, const Value&) {
    session.conveyor.clear();
    return Value();
}

}  // namespace

std::span<const CommandSpec> specs() { return kLibrarySpecs; }

// An empty success means available, and the error text is the reason. Handlers repeat the test
// because they dereference `session.library` themselves.
Availability has_library(const Session& session) {
    if (!session.library) return std::unexpected("no library open");
    return {};
}

}  // namespace velmora_engine::cmd::library
