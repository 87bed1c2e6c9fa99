// The document file commands: creating, opening, saving, reverting,
// serialising, closing and activating documents, the crash-recovery commands,
// the document fonts folder, and the conversions between documents and the
// bytes of the native file that other modules share.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/placing.hpp"
#include "format/format.hpp"

namespace velmora_engine {
class Session;
class FontScope;
struct DocState;
}  // namespace velmora_engine

namespace velmora_engine::cmd::file {

// Base64 of bytes that travel inside text (command parameters and results,
// the control port): standard alphabet with padding out; tolerant in.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::vector<std::uint8_t> base64_decode(std::string_view text);

// The bytes of a `base64` parameter (absent or not text: none). Text that
// would decode to more than the native file's archive limit is refused with
// the invalid-parameters error of `command` before anything is allocated.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, EngineError> base64_param(const base::json::Value& params,
                                                                                std::string_view key,
                                                                                std::string_view command,
                                                                                std::uint64_t limit = velmora_format::MAX_TOTAL_BYTES);

// A file given to a command that embeds it: its bytes, the name it is known
// by, and the path it came from (none for bytes passed as Base64).
struct Source {
    std::vector<std::uint8_t> bytes;
    std::string name;
    std::optional<std::string> link;
};
// `base64` when it is text (named by `name`, default "image"), else the file
// at `path` after the automation read check (named by its last component,
// linked to the path as given); "missing `path` or `base64`" otherwise.
// Neither may hold more than the native file keeps in one asset
// (velmora_format::MAX_ASSET_BYTES): a larger file is refused from its length
// before it is read ("{path}: larger than 1024 MiB"), larger Base64 text before
// it is decoded. Errors name `command`; a read failure is "{path}: {reason}".
[[nodiscard]] std::expected<Source, EngineError> read_source(const base::json::Value& params,
                                                             std::string_view command);

// The document of native-file bytes, or the reader's error as text. What the
// reader could not take in (an asset entry it could not read) is added to
// `warnings` when given.
[[nodiscard]] std::expected<Document, EngineError> from_bytes(std::span<const std::uint8_t> bytes,
                                                              std::vector<std::string>* warnings = nullptr);
// The native-file bytes of a document; empty when it cannot be written.
[[nodiscard]] std::vector<std::uint8_t> to_bytes(const Document& doc);
// The message for a file that cannot be opened for what it is (InDesign
// documents and templates), or none.
[[nodiscard]] std::optional<std::string> foreign_document(std::string_view path);

// The fonts of the "Document Fonts" folder beside a document's file, loaded
// into a font scope of their own that the document records. Never fails.
struct DocumentFontsLoad {
    std::shared_ptr<const FontScope> scope;
    std::size_t faces = 0;
    std::vector<std::string> messages;
};
DocumentFontsLoad load_document_fonts(Document& doc, std::string_view path);

// The folder of a recovery command: `dir` after the automation checks of the
// access asked for, else the session's recovery folder.
enum class FolderAccess : std::uint8_t { Read, Write, ReadWrite };
[[nodiscard]] std::expected<std::filesystem::path, EngineError> recovery_dir(const Session& session,
                                                                            const base::json::Value& params,
                                                                            FolderAccess access);

// The handlers.
Result new_document(Session& session, const base::json::Value& params);
Result new_sample(Session& session, const base::json::Value& params);
Result list_presets(Session& session, const base::json::Value& params);
Result open(Session& session, const base::json::Value& params);
Result open_bytes(Session& session, const base::json::Value& params);
Result file_save(Session& session, const base::json::Value& params);
Result save_a_copy(Session& session, const base::json::Value& params);
Result file_revert(Session& session, const base::json::Value& params);
Result recovery_list(Session& session, const base::json::Value& params);
Result recovery_save(Session& session, const base::json::Value& params);
Result recovery_open(Session& session, const base::json::Value& params);
Result serialize(Session& session, const base::json::Value& params);
Result close(Session& session, const base::json::Value& params);
Result activate(Session& session, const base::json::Value& params);

// --- placing (place.cpp) ------------------------------------------------------

// Inserts the asset into the active document (one undoable edit; an asset of
// the same file already there is reused), loads it into the place cursor with
// its crop box and natural size in points, and selects the place-gun tool.
// Answers {asset, name, width, height, loaded}.
Result load_cursor(Session& session, velmora_doc::Asset asset, std::optional<CropBox> crop, double natural_width,
                   double natural_height);
// The native-file bytes of the active document's selection, as a reduced
// document whose first spread holds the selected items; fails when the
// writer does.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, EngineError> snippet_bytes(const Session& session);
// The first selected frame that shows nothing yet, which a placement given no
// frame and no point fills; none when no such frame is selected.
[[nodiscard]] std::optional<ItemId> empty_selected_frame(const DocState& state);
Result file_place(Session& session, const base::json::Value& params);
// The name warnings give a placed graphic: its file's, with the page of a PDF file.
[[nodiscard]] std::string graphic_name(const velmora_doc::Asset& asset);
// A warning for each placed PDF page of the document that can't be drawn: a
// page not yet known is drawn small by its helper to find out.
[[nodiscard]] std::vector<std::string> undrawable_pdf_pages(const Document& doc);
Result place_styles(Session& session, const base::json::Value& params);
Result place_load(Session& session, const base::json::Value& params);
Result place_drop(Session& session, const base::json::Value& params);
Result snippet_export(Session& session, const base::json::Value& params);
// Also the placement of library and conveyor items, which pass the item's
// bytes as `base64`. Answers {ids}.
Result snippet_place(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::file
