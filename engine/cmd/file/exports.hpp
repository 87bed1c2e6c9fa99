// The road every single-file export takes, on the interface thread or on a
// worker: the format's exporter makes the bytes from one immutable snapshot,
// the road adds the warnings the command answers with and hands the bytes to
// a writer (or answers them). The export commands run it on the active
// document with the ordinary file replacement; the interface's background
// tasks run the same code on a snapshot with a writer that commits only when
// the task was not cancelled first, so both answer alike.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/error.hpp"
#include "engine/exporters.hpp"

namespace velmora_engine {
struct EngineHooks;
class Session;
class SavedXrefPages;
}
namespace velmora_engine::cmd::book {
struct Book;
}

namespace velmora_engine::cmd::export_ {

// Which warnings an answer lists.
enum class Listing : std::uint8_t { Always, WhenAny, Never };

// How one export command makes and answers its file.
struct Delivery {
    std::string_view command;
    // The exporter's name in the session's registry; empty for the formats the
    // engine writes itself (`own`).
    std::string_view exporter;
    std::expected<exporters::Exported, EngineError> (*own)(const exporters::Request&) = nullptr;
    // Without a path the answer holds the file as `text` (UTF-8) rather than `base64`.
    bool text = false;
    Listing warnings = Listing::Always;
    // The overset stories are named among the warnings (laid-out formats).
    bool overset = false;
    // What a background task shows: its title until the first progress
    // report, then "{steps} {n} of {total}".
    std::string_view title;
    std::string_view steps;
};

// The delivery of an export command for its parameters ("file.exportEpub"
// with `fixedZavedu` is the fixed EPUB's); null for other commands.
[[nodiscard]] const Delivery* delivery_of(std::string_view command, const base::json::Value& params);

// Replaces the file at `path` with `bytes`; the error names the path.
using Write = std::function<std::expected<void, std::string>(const std::string& path, std::span<const std::uint8_t> bytes)>;

// The answer of an export made: the file written through `write` when the
// parameters name a string "path" ({path, bytes, …}), else its content
// ({base64 | text, bytes, …}), with the warnings as the delivery lists them
// and the exporter's own members (`answer`).
[[nodiscard]] std::expected<base::json::Value, EngineError> answer_export(
    const Delivery& delivery, const base::json::Value& params, std::span<const std::uint8_t> bytes,
    std::vector<std::string> warnings, base::json::Object answer, const Write& write);

// The whole export of `request`: its exporter run (a failure over a number out
// of range names the first item that holds one), the overset stories added,
// then answer_export. Reads nothing but the request, so it may run on any thread.
[[nodiscard]] std::expected<base::json::Value, EngineError> run_export(const Delivery& delivery,
                                                                       const exporters::Registry& registry,
                                                                       const exporters::Request& request,
                                                                       const Write& write);

// An export command on the active document: its delivery run with the file
// written through the ordinary replacement.
[[nodiscard]] std::expected<base::json::Value, EngineError> export_command(Session& session,
                                                                           std::string_view command,
                                                                           const base::json::Value& params);

// The book's PDF ("book.exportPdf"): every chapter as its file is, in book
// order, under the standard of `params` (written into one file, or exported on
// its own and joined); reads the chapter files and nothing of the session, so
// it may run on any thread. The pages the chapters' cross-references settled
// on are taken from `saved`, and kept there, when given.
[[nodiscard]] std::expected<exporters::Exported, EngineError> book_pdf(const book::Book& book,
                                                                       const EngineHooks& hooks,
                                                                       const base::json::Value& params,
                                                                       SavedXrefPages* saved = nullptr);
// The delivery of "book.exportPdf".
[[nodiscard]] const Delivery& book_delivery();

}  // namespace velmora_engine::cmd::export_
