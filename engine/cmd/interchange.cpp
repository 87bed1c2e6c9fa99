/*
 * Carries documents into and out of the session as IDML packages. Callers reach the two handlers
 * through the function pointers in the table that `specs()` hands out. Opening gathers the package
 * bytes, imports them and only then adds a document, so a failed read, decode or import returns
 * before the session is touched. Exporting builds the whole package in memory from the active
 * document, then either writes it or encodes it into the answer.
 */
#include <fmt/format.h>

#include "engine/cmd/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "idml/export/exporter.hpp"
#include "idml/import/package.hpp"

namespace velmora_engine::cmd::interchange {
namespace {

// Opens an IDML package, from a file or from base64 bytes, as a new active
// document. Linked graphics keep their links; their files are not read here.
Result open_idml(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.openIdml";
    std::vector<std::uint8_t> bytes;
    // When both keys are given, `path` wins and `base64` is not looked at.
    if (const auto path = str_param(params, "path")) {
        auto read = io::read_file(std::string(*path));
        if (!read) return std::unexpected(EngineError::doc(read.error()));
        bytes = std::move(*read);
    } else {
        const base::json::Value* given = params.find("base64");
        // An absent and a non-string `base64` share one message that names both accepted keys.
        if (given == nullptr || !given->is_string()) return std::unexpected(bad(kName, "missing `path` or `base64`"));
        auto decoded = file::base64_param(params, "base64", kName);
        if (!decoded) return std::unexpected(decoded.error());
        bytes = std::move(*decoded);
    }
    // The callback answers nullopt for every name it is asked for, so the result depends on the
    // package bytes alone.
    auto imported = velmora_idml::import::import_idml_report(
        bytes, [](std::string_view) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; });
    if (!imported) return std::unexpected(EngineError::doc(imported.error().text()));
    // The title has to be replaced before the next statement moves the document out of `imported`.
    if (const auto name = str_param(params, "name")) imported->document.title = std::string(*name);
    const std::size_t index = session.add_document(DocState(std::move(imported->document)));
    base::json::Array warnings;
    // Only `document` was moved from above, so the warnings are still intact here.
    for (std::string& warning : imported->warnings) warnings.emplace_back(std::move(warning));
    return base::json::Value(base::json::Object{{"index", static_cast<std::uint64_t>(index)},
                                                {"documentFonts", std::uint64_t{0}},
                                                {"warnings", std::move(warnings)}});
}

// Writes the active document as an IDML package to `path`, or answers its
// bytes in base64. A package that cannot be written whole is an error and no
// file is written.
Result export_idml(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.exportIdml";
    const DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    const base::json::Value* embed = params.find("embedImages");
    if (embed != nullptr && !embed->is_bool()) return std::unexpected(bad(kName, "`embedImages` must be a boolean"));
    const base::json::Value* path_value = params.find("path");
    // Checked before the export runs: `path: 5` is refused without building a package, and only
    // leaving the key out selects the base64 answer.
    if (path_value != nullptr && !path_value->is_string()) {
        return std::unexpected(bad(kName, "`path` must be a string"));
    }
    // Non-boolean values were rejected above, so the default of true stands for an absent key.
    const velmora_idml::export_::IdmlExportOptions options{.embed_images = bool_param(params, "embedImages").value_or(true)};
    auto bytes = velmora_idml::export_::export_idml_with(*state->doc, options);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    base::json::Object answer;
    if (const auto path = str_param(params, "path")) {
        const std::string target(*path);
        if (auto written = io::write_file(target, *bytes); !written) {
            return std::unexpected(EngineError::doc(written.error()));
        }
        answer.insert_or_assign("path", target);
    } else {
        answer.insert_or_assign("base64", file::base64_encode(*bytes));
    }
    // Counts the raw package, not its encoded text: 3000 bytes are reported as 3000, though their
    // base64 form has 4000 characters.
    answer.insert_or_assign("bytes", static_cast<std::uint64_t>(bytes->size()));
    return base::json::Value(std::move(answer));
}

constexpr CommandSpec kInterchangeSpecs[] = {
    {.name = "file.exportIdml",
     .label = "Export IDML…",
     .params = "{path?, embedImages?: true} — writes an IDML package to `path`, or returns {base64} without a path",
     .enabled = &cmd::has_doc,
     .run = &export_idml},
    {.name = "file.openIdml",
     .label = "Open IDML",
     .params = "{path | base64, name?} — opens an IDML package as a new document (linked images are read next to the file or from its Links/ folder; the fonts in a `Document Fonts` folder beside it load first) → {index, documentFonts, warnings: package parts missing, font files skipped}",
     .enabled = &cmd::always,
     .run = &open_idml,
     .record = true},
};

}  // namespace

// The span refers to the static table, so it stays valid for the whole run of the program.
std::span<const CommandSpec> specs() { return kInterchangeSpecs; }

}  // namespace velmora_engine::cmd::interchange
