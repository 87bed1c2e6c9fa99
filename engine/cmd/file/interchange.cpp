#include <filesystem>

#include "compose/hyphen/hyphen.hpp"
#include "engine/cmd/file/exports.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/file/idml_links.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_engine::cmd::interchange {
namespace {

// Opens an IDML package, from a file or from base64 bytes, as a new active
// document. Linked files are looked for around the package's file and read
// only from inside its folder; a package given as bytes reads none.
Result open_idml(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.openIdml";
    // The hyphenation data loads meanwhile, for the document's first composition (which its first frame draws).
    velmora_compose::hyphen::load_data_ahead();
    std::vector<std::uint8_t> bytes;
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> title;
    const base::json::Value* given = params.is_object() ? params.find("base64") : nullptr;
    const auto path = params.is_object() ? str_param(params, "path") : std::nullopt;
    const bool from_bytes = given != nullptr && given->is_string();
    if (from_bytes) {
        auto decoded = file::base64_param(params, "base64", kName);
        if (!decoded) return std::unexpected(decoded.error());
        bytes = std::move(*decoded);
        if (const auto name = str_param(params, "name")) {
            std::string_view stem = *name;
            while (stem.ends_with(".idml")) stem.remove_suffix(5);
            title = std::string(stem);
        }
    } else if (path) {
        auto read = io::read_file(std::string(*path));
        if (!read) return std::unexpected(EngineError::doc(read.error()));
        bytes = std::move(*read);
        const std::filesystem::path file{std::string(*path)};
        folder = idml_links::package_folder(file);
        title = with_replacement_characters(file.stem().string());
    } else {
        return std::unexpected(bad(kName, "missing `path` or `base64`"));
    }
    auto imported = idml_links::import_report(bytes, folder);
    if (!imported) return std::unexpected(imported.error());
    Document& doc = imported->document;
    if (title) doc.title = *title;
    file::DocumentFontsLoad fonts;
    if (!from_bytes) fonts = file::load_document_fonts(doc, *path);
    base::json::Array warnings;
    for (std::string& warning : imported->warnings) warnings.emplace_back(std::move(warning));
    for (std::string& message : fonts.messages) warnings.emplace_back(std::move(message));
    idml_links::indesign_ascent_offsets(
        doc, velmora_fonts::fontdb::FontDb::global().scoped(fonts.scope ? fonts.scope->number() : 0));
    // Placed PDF pages the helper can't draw are named, as opening a native file names them.
    for (std::string& message : file::undrawable_pdf_pages(doc)) warnings.emplace_back(std::move(message));
    DocState state(std::move(doc));
    state.font_scope = std::move(fonts.scope);
    const std::size_t index = session.add_document(std::move(state));
    return base::json::Value(base::json::Object{{"index", static_cast<std::uint64_t>(index)},
                                                {"documentFonts", static_cast<std::uint64_t>(fonts.faces)},
                                                {"warnings", std::move(warnings)}});
}

// Writes the active document as an IDML package to `path`, or answers its
// bytes in base64. A package that cannot be written whole is an error and no
// file is written. `embedImages` other than false embeds; a `path` that is
// not text counts as absent.
Result export_idml(Session& session, const base::json::Value& params) {
    return export_::export_command(session, "file.exportIdml", params);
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

std::span<const CommandSpec> specs() { return kInterchangeSpecs; }

}  // namespace velmora_engine::cmd::interchange
