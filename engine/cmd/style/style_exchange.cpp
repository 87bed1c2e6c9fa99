// Swatch exchange files: "swatch.load" merges the colours of a file into the
// document's swatches, "swatch.save" writes chosen swatches as such a file.
// The bytes come from a path or travel as base64 text in the parameters.
#include <fmt/format.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "color/ase.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::style {

using base::json::Object;
using base::json::Value;
using velmora_color::swatch::Swatch;

// Moves swatches between a document and an ASE byte stream. Loading gathers the bytes, with
// `base64` winning when a `path` is given too, parses them, and only then opens a session edit
// that merges by name. Saving makes no edit: it copies the chosen swatches out of the active
// document, encodes them, and either writes them to `path` or returns them as text. Names are the
// only link between file and document, so the merge rules below decide what a repeated name does.
Result load_swatches(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "swatch.load";
    const bool has_base64 = str_param(params, "base64").has_value();
    const auto path = str_param(params, "path");
    if (!has_base64 && !path) return std::unexpected(bad(kCommand, "give `path` or `base64`"));
    std::vector<std::uint8_t> bytes;
    if (has_base64) {
        auto decoded = file::base64_param(params, "base64", kCommand, io::kColorFileLimit);
        if (!decoded) return std::unexpected(decoded.error());
        bytes = std::move(*decoded);
    } else {
        auto read = io::read_file_within(std::string(*path), io::kColorFileLimit);
        if (!read) return std::unexpected(bad(kCommand, read.error()));
        bytes = std::move(*read);
    }
    // The whole file is read before the document is touched: a damaged one adds nothing.
    auto loaded = velmora_color::ase::read(bytes);
    if (!loaded) return std::unexpected(bad(kCommand, loaded.error().text()));
    const bool replace = true_param(params, "replace");

    return session.edit([&](Document& doc, Selection&) -> Result {
        std::vector<Swatch>& swatches = doc.swatches.make_mut();
        // Name → position of the first swatch bearing it.
        std::unordered_map<std::string, std::size_t> index;
        // try_emplace leaves an existing key alone, so when two swatches share a name the earlier
        // one is the one replaced. Positions are stored and not pointers, because the push_back
        // below can move the elements.
        for (std::size_t i = 0; i < swatches.size(); ++i) index.try_emplace(swatches[i].name, i);
        std::uint64_t added = 0;
        std::uint64_t replaced = 0;
        for (Swatch& swatch : *loaded) {
            const auto known = index.find(swatch.name);
            if (known != index.end()) {
                Swatch& existing = swatches[known->second];
                // A skipped swatch counts in neither total. With `replace` set, a document holding
                // A and a locked B, and a file with A, B and C, the reply is added 1, replaced 1.
                if (!replace || existing.locked) continue;
                existing.value = std::move(swatch.value);
                // A replaced swatch keeps its name and position but becomes visible, even if it
                // was hidden before.
                existing.hidden = false;
                ++replaced;
                continue;
            }
            // Must run before the move below empties the name, and while size() is still the new
            // element's position. Indexing it also makes repeats within the file meet the same
            // rules: Red twice into an empty document adds one, and the second replaces it or is
            // dropped.
            index.emplace(swatch.name, swatches.size());
            swatches.push_back(std::move(swatch));
            ++added;
        }
        Object result;
        result.insert_or_assign("added", Value(added));
        result.insert_or_assign("replaced", Value(replaced));
        return Value(std::move(result));
    });
}

Result save_swatches(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "swatch.save";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // Without a `names` array every swatch is offered; the writer keeps the plain colours.
    const Value* names = params.find("names");
    // An empty array still filters and so chooses nothing; a `names` that is not an array is
    // treated as absent.
    const bool filtered = names && names->is_array();
    // Views into the strings held by `params`, which outlives the set.
    std::unordered_set<std::string_view> wanted;
    if (filtered) {
        for (const Value& name : names->as_array()) {
            if (const auto* text = name.if_string()) wanted.insert(*text);
        }
    }
    std::vector<Swatch> chosen;
    for (const Swatch& swatch : *state->doc->swatches) {
        // The result follows document order, not the order of `names`, and a name that matches
        // nothing is passed over without an error.
        if (!filtered || wanted.contains(swatch.name)) chosen.push_back(swatch);
    }
    const std::vector<std::uint8_t> bytes = velmora_color::ase::write(chosen);
    Object result;
    if (const auto path = str_param(params, "path")) {
        if (auto written = io::write_file(std::string(*path), bytes); !written) {
            return std::unexpected(bad(kCommand, written.error()));
        }
        result.insert_or_assign("path", Value(std::string(*path)));
        result.insert_or_assign("bytes", Value(static_cast<std::uint64_t>(bytes.size())));
    } else {
        result.insert_or_assign("base64", Value(file::base64_encode(bytes)));
    }
    return Value(std::move(result));
}

}  // namespace velmora_engine::cmd::style
