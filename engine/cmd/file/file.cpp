/*
 * Runs the document-level file commands: making, opening, saving, reverting, serialising, closing
 * and recovering documents, with a table that ties command names to the functions. Opening goes
 * from bytes to a Document through `from_bytes`, then relinks what sits beside the file, loads its
 * fonts, and only then hands a DocState to the session. Saving goes the other way: check,
 * serialise, write, and only after a successful write is the session's idea of path and saved
 * state moved. IDML is not handled natively here but passed on to the IDML commands, except in
 * revert, which imports the package itself. Helpers report failure through `std::expected`, and
 * most commands answer a JSON object.
 */
#include "engine/cmd/file/file.hpp"
#include "base/ascii.hpp"
#include "base/json/record.hpp"
#include "engine/cmd/datamerge/datamerge.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "compose/view/cache.hpp"
#include "doc/text/xref_values.hpp"
#include "engine/cmd/file/idml_links.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/cmd/file/formats.hpp"
#include "engine/reach.hpp"
#include "engine/recovery.hpp"
#include "engine/sample/sample.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "format/format.hpp"

namespace velmora_engine::cmd::file {
namespace {

// The rows must name their fields in the order CommandSpec declares them, as C++ demands of
// designated initialisers. `file.save` and `file.saveAs` share one function, so without a `path`
// both fall back to the document's own file. Only the four placing rows (`snippet.place`,
// `place.load`, `place.drop`, `file.place`) set `undo`; rows that merely answer something, such as
// `file.presets` or `file.serialize`, set neither `record` nor `undo`.
constexpr CommandSpec kFileSpecs[] = {
    {.shortcut = "Cmd+N",
     .name = "file.new",
     .label = "Document…",
     .menu = menus::kMenuFileNew,
     .params = "{preset?: \"Letter\"|\"A4\"|…, width?, height?, pages?, facingPages?, columns?, gutter?, margins?: number|{top,bottom,inside,outside}, bleed?, title?}",
     .enabled = &cmd::always,
     .run = &cmd::file::new_document,
     .record = true},
    {.name = "file.newSample",
     .label = "Sample Document",
     .menu = menus::kMenuHelp,
     .params = "{} — a multi-page magazine sample",
     .enabled = &cmd::always,
     .run = &cmd::file::new_sample,
     .record = true},
    {.name = "file.presets",
     .label = "Document Presets",
     .params = "{}",
     .enabled = &cmd::always,
     .run = &cmd::file::list_presets},
    {.shortcut = "Cmd+O",
     .name = "file.open",
     .label = "Open…",
     .menu = menus::kMenuFile,
     .params = "{path} — .velmora or .idml; the fonts in a `Document Fonts` folder beside it load first → {index, documentFonts: faces loaded, warnings: font files skipped (and, for .idml, package parts missing)}",
     .enabled = &cmd::always,
     .run = &cmd::file::open,
     .record = true},
    {.name = "file.openBytes",
     .label = "Open Bytes",
     .params = "{name, base64} — Ambrel Zavedu JSON or an IDML package",
     .enabled = &cmd::always,
     .run = &cmd::file::open_bytes,
     .record = true},
    {.shortcut = "Cmd+S",
     .name = "file.save",
     .label = "Save",
     .menu = menus::kMenuFile,
     .params = "{path?}",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::file_save,
     .record = true},
    {.shortcut = "Cmd+Shift+S",
     .name = "file.saveAs",
     .label = "Save As…",
     .menu = menus::kMenuFile,
     .params = "{path}",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::file_save,
     .record = true},
    {.name = "file.saveACopy",
     .label = "Save a Copy…",
     .menu = menus::kMenuFile,
     .params = "{path} — writes the document without changing which file it is or its unsaved state",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::save_a_copy,
     .record = true},
    {.name = "file.revert",
     .label = "Revert",
     .menu = menus::kMenuFile,
     .params = "{} — back to the last saved version (not undoable)",
     .enabled = &cmd::file::can_revert,
     .run = &cmd::file::file_revert,
     .record = true},
    {.name = "file.recovery.list",
     .label = "Recovery Data",
     .params = "{dir?} → [{uid, path, title, saved}] unsaved documents left by a crash (default: the session's recovery folder)",
     .enabled = &cmd::always,
     .run = &cmd::file::recovery_list},
    {.name = "file.recovery.save",
     .label = "Save Recovery Data",
     .params = "{dir?} — write every unsaved document to the recovery folder (the app does this on a timer)",
     .enabled = &cmd::always,
     .run = &cmd::file::recovery_save,
     .record = true},
    {.name = "file.recovery.open",
     .label = "Recover Documents",
     .params = "{dir?} — reopen documents left in the recovery folder (unsaved)",
     .enabled = &cmd::always,
     .run = &cmd::file::recovery_open,
     .record = true},
    {.name = "file.serialize",
     .label = "Serialize",
     .params = "{} → {base64, bytes} the .velmora file",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::serialize},
    {.shortcut = "Cmd+W",
     .name = "file.close",
     .label = "Close",
     .menu = menus::kMenuFile,
     .params = "{index?}",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::close,
     .record = true},
    {.name = "file.activate",
     .label = "Activate Document",
     .params = "{index}",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::activate,
     .record = true},
    {.name = "snippet.export",
     .label = "Export Selection as Snippet",
     .menu = menus::kMenuFileExport,
     .params = "{path?} — the selected items (with their stories, styles and images) as a .velmora snippet; no path: {base64}",
     .enabled = &cmd::has_selection,
     .run = &cmd::file::snippet_export},
    {.name = "place.styles",
     .label = "Import Options: Styles",
     .params = "{path | base64, name} → {paragraph: [name], character: [name], conflicts: [name]} — the styles a Word/RTF file brings (for styleMap / styleConflicts)",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::place_styles},
    {.name = "snippet.place",
     .label = "Place Snippet",
     .params = "{path | base64, spread?, x?, y?} — items keep their positions unless x/y given (top-left)",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::snippet_place,
     .record = true,
     .undo = true},
    {.name = "place.load",
     .label = "Load Place Cursor",
     .params = "{path | base64, name?} — load a graphic into the place cursor (then click/drag with the placeGun tool)",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::place_load,
     .record = true,
     .undo = true},
    {.name = "place.drop",
     .label = "Place Loaded Graphic",
     .params = "{spread?, x, y, rect?: [x0,y0,x1,y1], frame?: id}",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::place_drop,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+D",
     .name = "file.place",
     .label = "Place…",
     .menu = menus::kMenuFile,
     .params = "{path?|base64?, name?, frame?: id (place into), spread?, x?, y?, width?, pdfPage?: n (1-based, Image Import Options), pdfCrop?: crop|trim|bleed|art|media, loadCursor?: with no frame to fill and no x/y, an image loads into the place cursor (File › Place), zaveduPage?: n (IDML / .velmora: that page's objects as a group)} — places an image (into the selected empty frame if any); text files (.txt, .docx, .rtf, .md) and Excel workbooks (.xlsx, as a table) go into the insertion point, the selected frame or a new frame on `page`/`rect` — {autoflow?: adds pages with threaded frames until the text fits, removeStyles?, styleMap?: {imported name: document style}, styleConflicts?: useExisting|redefine|autoRename, link?: keep the file linked (Links panel; default: the linkTextFiles preference)}",
     .enabled = &cmd::has_doc,
     .run = &cmd::file::file_place,
     .record = true,
     .undo = true},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run and callers need not
// copy the rows.
std::span<const CommandSpec> specs() { return kFileSpecs; }

// The tests go from the broadest reason to the narrowest, so the text shown is the first thing
// that stands in the way: no document, then no file, then nothing to undo. The path test must come
// before a revert in any case, since the file is what gets read again.
Availability can_revert(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->path) return std::unexpected("the document has never been saved");
    if (!state->dirty()) return std::unexpected("no changes since the last save");
    return {};
}

// --- bytes ------------------------------------------------------------------

std::string base64_encode(std::span<const std::uint8_t> bytes) { return base::base64_encode(bytes); }

std::vector<std::uint8_t> base64_decode(std::string_view text) { return base::base64_decode(text); }

// Decodes a base64 parameter, but works out the decoded size first, so an oversized text is
// refused before memory is taken for its bytes. A missing or non-string parameter is no error
// here: it gives an empty vector, and a caller that needs the data must notice that itself.
std::expected<std::vector<std::uint8_t>, EngineError> base64_param(const base::json::Value& params,
                                                                  std::string_view key, std::string_view command,
                                                                  std::uint64_t limit) {
    const base::json::Value* value = params.find(key);
    if (!value || !value->is_string()) return std::vector<std::uint8_t>{};
    const std::string& text = value->as_string();
    // Every four characters of either alphabet give three bytes; nothing else counts.
    std::uint64_t accepted = 0;
    // Characters outside both alphabets, such as line breaks and the `=` padding, are left out of
    // the count, so wrapped or padded text is not measured as larger than it is.
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (letter || c == '+' || c == '/' || c == '-' || c == '_') ++accepted;
    }
    // Whole groups first, then the rest, with integer division rounding down. Ten accepted
    // characters give 10 / 4 * 3 = 6 plus 2 * 3 / 4 = 1, so 7 bytes; a single leftover character
    // adds 3 / 4 = 0. Dividing before multiplying also keeps the sum from overflowing on long
    // input.
    const std::uint64_t decoded = accepted / 4 * 3 + accepted % 4 * 3 / 4;
    if (decoded > limit) {
        return std::unexpected(bad(command, fmt::format("`{}` holds {} bytes, more than the {} a document may hold",
                                                        key, decoded, limit)));
    }
    return base::base64_decode(text);
}

// Gets the bytes of something to be placed or imported, with a name and, when it came from disk,
// its path. The limit is the asset limit of the file format, because what is read here may end up
// embedded in a document.
std::expected<Source, EngineError> read_source(const base::json::Value& params, std::string_view command) {
    constexpr std::uint64_t kLimit = velmora_format::MAX_ASSET_BYTES;
    // Inline data wins when both `base64` and `path` are given, and the path is then not looked
    // at. Such a source has no path, which tells the caller there is no file to link to; its name
    // falls back to "image".
    if (const auto* b64 = params.find("base64"); b64 && b64->is_string()) {
        auto bytes = base64_param(params, "base64", command, kLimit);
        if (!bytes) return std::unexpected(bytes.error());
        const auto name = str_param(params, "name");
        return Source{std::move(*bytes), std::string(name.value_or("image")), std::nullopt};
    }
    const auto given = str_param(params, "path");
    if (!given) return std::unexpected(bad(command, "missing `path` or `base64`"));
    const std::string path(*given);
    // Shared by the two size tests below, so both refusals read alike. Shifting right by 20 turns
    // the byte limit into MiB for the message.
    const auto too_large = [&] {
        return std::unexpected(EngineError::doc(fmt::format("{}: larger than {} MiB", path, kLimit >> 20)));
    };
    // A refusal of the automation check names the path itself.
    if (auto allowed = file_access::check_read(path); !allowed) return std::unexpected(EngineError::doc(allowed.error()));
    // The length first, so that a file too large to embed is never read.
    auto meta = io::metadata(path);
    if (!meta) return std::unexpected(EngineError::doc(meta.error().text_for(path)));
    // Only a regular file's reported size is trusted for an early refusal; for other kinds the
    // capped read below decides.
    if (meta->kind == io::FileKind::File && meta->size > kLimit) return too_large();
    // The file may have grown since: read one byte past the limit to know.
    auto bytes = io::read_capped(path, kLimit);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text_for(path)));
    if (bytes->size() > kLimit) return too_large();
    return Source{std::move(*bytes), std::filesystem::path(path).filename().string(), path};
}

// Loads native document bytes and repairs stored numbers that lie outside their ranges. The repair
// runs whether or not the caller wants warnings, so passing null silences the messages but does
// not change the document. The loader's warnings come first, the repairs' after them; on failure
// `warnings` is left untouched.
std::expected<Document, EngineError> from_bytes(std::span<const std::uint8_t> bytes,
                                                std::vector<std::string>* warnings) {
    auto loaded = velmora_format::load_with_warnings(bytes);
    if (!loaded) return std::unexpected(EngineError::doc(loaded.error().text()));
    // Numbers an older program stored past their ranges, which drawing and export cannot take.
    std::vector<std::string> moved = reach::bring_within_ranges(loaded->document);
    if (warnings != nullptr) {
        for (std::string& warning : loaded->warnings) warnings->push_back(std::move(warning));
        for (std::string& warning : moved) warnings->push_back(std::move(warning));
    }
    return std::move(loaded->document);
}

// A failed save gives an empty vector and loses the reason. The commands below that must report a
// failure call `velmora_format::save` themselves instead.
std::vector<std::uint8_t> to_bytes(const Document& doc) {
    auto bytes = velmora_format::save(doc);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

namespace {

// Goes by the name alone and ignores ASCII case, so "Book.IDML" counts and the content is not
// consulted. Bytes that arrive without a path are judged by `is_idml_package`.
bool names_idml(std::string_view path) { return base::ascii::lower(path).ends_with(".idml"); }

// The bytes of an IDML package: a zip whose first entry is "mimetype" holding
// the IDML media type, stored.
bool is_idml_package(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kMime = "application/vnd.adobe.indesign-idml-package";
    constexpr std::string_view kName = "mimetype";
    // A zip entry's local header is 30 bytes long and the name follows it; with the 8 letters of
    // "mimetype" that makes 38. This test is what allows the fixed offsets below to be read
    // without further checks.
    if (bytes.size() < 38) return false;
    if (bytes[0] != 'P' || bytes[1] != 'K' || bytes[2] != 3 || bytes[3] != 4) return false;
    if (!std::equal(kName.begin(), kName.end(), bytes.begin() + 30)) return false;
    // The two bytes at 28 and 29 hold the length of the header's extra field, low byte first, and
    // the entry's data starts behind it. With no extra field the media type starts at byte 38;
    // with bytes 4 and 1 there, the length is 4 + 256 = 260 and it starts at 298.
    const std::size_t start = 38 + (std::size_t{bytes[28]} | std::size_t{bytes[29]} << 8);
    // The first half guards the subtraction in the second: the sizes are unsigned, so a start past
    // the end would otherwise wrap round to a huge number and pass.
    if (bytes.size() < start || bytes.size() - start < kMime.size()) return false;
    return std::equal(kMime.begin(), kMime.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
}

// Takes the messages by value so that they can be moved into the array; an empty list gives an
// empty array rather than null, and callers can always iterate the answer.
base::json::Value warnings_array(std::vector<std::string> messages) {
    base::json::Array out;
    for (std::string& message : messages) out.emplace_back(std::move(message));
    return base::json::Value(std::move(out));
}

base::json::Value index_answer(std::size_t index) {
    return base::json::Value(base::json::Object{{"index", static_cast<std::uint64_t>(index)}});
}

// Accepts only a number held as an unsigned integer. A missing index, a string or a negative
// number all give nothing, and the caller chooses the default.
std::optional<std::uint64_t> index_param(const base::json::Value& params) {
    const base::json::Value* value = params.find("index");
    if (!value || value->kind() != base::json::Kind::U64) return std::nullopt;
    return value->as_u64();
}

// The bytes a save writes: a document the file's reader would refuse is not
// written, so a good file is never replaced by one that cannot be opened.
std::expected<std::vector<std::uint8_t>, EngineError> bytes_to_save(const Document& doc, std::string_view target) {
    // Checked before serialising, since the format could write a document its own reader then
    // refuses. The message carries the target, so the user sees which file was left as it was.
    if (auto consistent = doc.check(); !consistent) {
        return std::unexpected(EngineError::doc(
            fmt::format("{}: not saved, the document could not be opened again: {}", target, consistent.error().text())));
    }
    auto bytes = velmora_format::save(doc);
    if (!bytes) return std::unexpected(EngineError::doc(fmt::format("{}: not saved: {}", target, bytes.error().text())));
    return std::move(*bytes);
}

// Everything that can fail in making the bytes happens before the target is touched. Returns the
// number of bytes written, which the commands put into their answer.
std::expected<std::size_t, EngineError> write_document(const Document& doc, const std::string& target) {
    auto bytes = bytes_to_save(doc, target);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = io::write_file(target, *bytes); !written) return std::unexpected(EngineError::doc(written.error()));
    return bytes->size();
}

base::json::Value written_answer(const std::string& path, std::size_t bytes) {
    return base::json::Value(base::json::Object{{"path", path}, {"bytes", static_cast<std::uint64_t>(bytes)}});
}

// Tells FontScope how to give its fonts back without FontScope knowing the font database.
// `call_once` lets every load call this, from whichever thread, while the closer is set a single
// time.
void install_scope_closer() {
    static std::once_flag once;
    std::call_once(once, [] {
        FontScope::set_closer([](std::uint32_t scope) { velmora_fonts::fontdb::FontDb::global().close_scope(scope); });
    });
}

}  // namespace

// Gives a message for file types that can only be refused, nothing for all others. It looks at the
// name only, so it can answer before the file is read, and for `file.openBytes` when there is no
// file at all.
std::optional<std::string> foreign_document(std::string_view path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    // A dot at the start marks a hidden file, not an extension, so ".indd" is not refused here,
    // while "Plan.INDD" is, its extension being lowered to "indd" first.
    if (name == ".." || dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string extension = base::ascii::lower(std::string_view(name).substr(dot + 1));
    if (extension != "indd" && extension != "indt") return std::nullopt;
    return std::string(
        "InDesign documents (.indd) and templates (.indt) can't be opened yet. In InDesign, choose File \u25B8 "
        "Export\u2026 \u25B8 InDesign Markup (IDML) and open the .idml in Ambrel Zavedu.");
}

// --- document fonts -------------------------------------------------------------

DocumentFontsLoad load_document_fonts(Document& doc, std::string_view path_text) {
    namespace fs = std::filesystem;
    constexpr std::string_view kFolder = "Document Fonts";
    const fs::path path{std::string(path_text)};
    // An empty path or a bare root has no folder of its own to look in. The document is returned
    // as it came, its `font_scope` included.
    if (path.empty() || path == path.root_path()) return {};
    const fs::path parent = path.parent_path();
    auto is_folder = [](const fs::path& p) {
        // The overload with an error code is used so that an unreadable or vanished entry counts
        // as no folder instead of throwing.
        std::error_code ec;
        return fs::is_directory(p, ec);
    };
    const fs::path candidate = parent / kFolder;
    std::optional<fs::path> folder;
    // The exact name is tried first, which spares reading the whole parent folder in the usual
    // case.
    if (file_access::check_read(candidate) && is_folder(candidate)) folder = candidate;
    // On a case-sensitive file system the folder may be spelt "document fonts", so the parent is
    // searched for it. A bare file name has an empty parent, which cannot be listed, hence "." in
    // its place.
    if (!folder && file_access::check_read(parent.empty() ? fs::path(".") : parent)) {
        std::error_code ec;
        fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec);
        // Advancing with `increment(ec)` ends the loop on a read error instead of throwing, so a
        // folder that cannot be listed to its end just counts as holding no fonts folder.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Lowering ASCII letters does not change the length, so a name of another length
            // cannot match. This cheap test drops nearly all entries before the folder check,
            // which asks the file system.
            if (name.size() != kFolder.size() || !base::utf8::is_valid(name)) continue;
            if (base::ascii::lower(name) != base::ascii::lower(kFolder) || !is_folder(it->path())) continue;
            folder = parent / name;
            break;
        }
    }
    // Without a folder nothing loads; only a refused check has something to say.
    if (!folder && file_access::check_read(candidate)) {
        doc.font_scope = 0;
        return {};
    }
    const auto check = [](const fs::path& p) -> std::optional<std::string> {
        auto allowed = file_access::check_read(p);
        return allowed ? std::nullopt : std::optional<std::string>(allowed.error());
    };
    // With no folder found, this point is reached only when reading the candidate was refused. It
    // is then passed on anyway, so that the font database runs `check` on it and the refusal comes
    // back among the messages.
    velmora_fonts::fontdb::DocumentFonts loaded =
        velmora_fonts::fontdb::FontDb::global().load_document_fonts(folder.value_or(candidate), check);
    doc.font_scope = loaded.scope;
    DocumentFontsLoad out;
    // Scope 0 means no fonts were loaded for this document and there is nothing to release. For
    // any other value the closer is installed before the FontScope is made, so the scope cannot
    // end without a way to close it. The caller must keep `out.scope` in the DocState, or the
    // fonts go again when the result is dropped.
    if (loaded.scope != 0) {
        install_scope_closer();
        out.scope = std::make_shared<const FontScope>(loaded.scope);
    }
    out.faces = loaded.face_count;
    for (const std::string& message : loaded.messages) out.messages.push_back(fmt::format("{}: {}", kFolder, message));
    return out;
}

// --- new and opened documents ------------------------------------------------------

Result new_document(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.new";
    // The hyphenation data loads meanwhile, for the first text typed.
    velmora_compose::hyphen::load_data_ahead();
    // The settings start from the defaults or from the preset, and the parameters read below
    // overwrite single fields. A call with a preset and `columns` thus keeps the preset's page
    // size and changes only the columns.
    velmora_doc::build::NewDocument settings;
    if (auto preset = str_param(params, "preset")) {
        auto found = velmora_doc::build::NewDocument::from_preset(*preset);
        if (!found) return std::unexpected(bad(kName, fmt::format("unknown preset `{}`", *preset)));
        settings = std::move(*found);
    }
    // Every field is refused by name when it is of the wrong kind or past its
    // range, never clamped or passed over.
    std::optional<EngineError> refused;
    // These three readers return nothing both for an absent field and for a refused one; the
    // difference is kept in `refused`, which holds the first complaint only. Reading goes on after
    // a refusal, so no settings may be used before `refused` is tested further down.
    const auto number = [&](std::string_view key, const reach::Range& range) -> std::optional<double> {
        auto read = reach::number_param(params, key, range);
        if (!read && !refused) refused = bad(kName, read.error());
        return read ? *read : std::nullopt;
    };
    const auto count = [&](std::string_view key, const reach::Range& range) -> std::optional<std::uint64_t> {
        auto read = reach::count_param(params, key, range);
        if (!read && !refused) refused = bad(kName, read.error());
        return read ? *read : std::nullopt;
    };
    const auto flag = [&](std::string_view key) -> std::optional<bool> {
        const base::json::Value* v = params.find(key);
        if (v == nullptr || v->is_null()) return std::nullopt;
        if (!v->is_bool() && !refused) refused = bad(kName, fmt::format("{} must be true or false", key));
        return v->is_bool() ? std::optional<bool>(v->as_bool()) : std::nullopt;
    };
    // A side given as something other than a number or null (a field's text
    // that reads as no length, "NaN") is out of the page-size range.
    for (const std::string_view key : {"width", "height"}) {
        const base::json::Value* v = params.find(key);
        if (v && !v->is_null() && !v->is_number()) {
            return std::unexpected(bad(kName, std::string(velmora_doc::build::kPageSizeOutOfRange)));
        }
        if (v && v->is_number()) (key == "width" ? settings.width : settings.height) = v->as_f64();
    }
    if (auto v = number("gutter", reach::kPageGutter)) settings.gutter = *v;
    if (auto v = count("pages", reach::kNewPages)) settings.pages = *v;
    if (auto v = count("columns", reach::kPageColumns)) settings.columns = static_cast<std::uint32_t>(*v);
    if (auto v = flag("facingPages")) settings.facing_pages = *v;
    if (auto v = flag("primaryTextFrame")) settings.primary_text_frame = *v;
    if (const base::json::Value* v = params.find("margins"); v && !v->is_null()) {
        if (v->is_number()) {
            // A single number sets all four sides: 36 gives 36 at top, bottom, inside and outside.
            if (auto all = number("margins", reach::kPageMargin)) settings.margins = velmora_doc::page::Margins::all(*all);
        } else if (v->is_object() && v->if_object()->size() == 4) {
            double sides[4] = {};
            // The order of the keys must match the order in which `sides` is put into the margins
            // after the loop; changing one alone would swap sides without any error.
            const char* keys[4] = {"top", "bottom", "inside", "outside"};
            for (int i = 0; i < 4; ++i) {
                auto side = reach::number_param(*v, keys[i], reach::kPageMargin);
                if (!side && !refused) refused = bad(kName, fmt::format("{} {}", keys[i], side.error()));
                if (side && !*side && !refused) refused = bad(kName, fmt::format("margins: missing `{}`", keys[i]));
                if (side && *side) sides[i] = **side;
            }
            settings.margins = {sides[0], sides[1], sides[2], sides[3]};
        } else if (!refused) {
            refused = bad(kName, "margins must be a number or an object of top, bottom, inside and outside");
        }
    }
    if (auto v = number("bleed", reach::kPageBleed)) settings.bleed = {*v, *v, *v, *v};
    // Nothing of the session has been changed up to here, so a refused call does not use up an
    // untitled number.
    if (refused) return std::unexpected(*refused);
    // Slug and first page number are not parameters of this command and are set whatever the
    // preset says.
    settings.slug = {};
    settings.start_page = 1;
    // The counter moves for titled documents as well, so the numbers may have gaps: if it stands
    // at 2, a titled document takes it to 3 and the next one without a title is "Untitled-4".
    ++session.untitled;
    if (auto title = str_param(params, "title")) {
        settings.title = std::string(*title);
    } else {
        settings.title = fmt::format("Untitled-{}", session.untitled);
    }
    if (!velmora_doc::build::page_side_fits(settings.width) || !velmora_doc::build::page_side_fits(settings.height)) {
        return std::unexpected(bad(kName, std::string(velmora_doc::build::kPageSizeOutOfRange)));
    }
    auto doc = Document::make(settings);
    if (!doc) return std::unexpected(EngineError::from(doc.error()));
    if (auto fits = reach::check_changes(nullptr, *doc); !fits) return std::unexpected(bad(kName, fits.error()));
    // Must be read before the next statement, which moves the document into the session and leaves
    // `doc` empty of content.
    const std::uint64_t pages = doc->page_count();
    return base::json::Value(base::json::Object{{"index", static_cast<std::uint64_t>(session.add_document(DocState(std::move(*doc))))},
                                                {"pages", pages}});
}

Result new_sample(Session& session, const base::json::Value&) {
    velmora_compose::hyphen::load_data_ahead();
    return index_answer(session.add_document(DocState(velmora_engine::sample::magazine())));
}

// One preset that cannot be turned into JSON fails the whole command, so a caller does not take a
// partial list for the full one.
Result list_presets(Session&, const base::json::Value&) {
    base::json::Array out;
    for (const velmora_doc::build::Preset& preset : velmora_doc::build::presets()) {
        auto value = base::json::to_value(preset);
        if (!value) return std::unexpected(EngineError::doc(value.error().text()));
        out.push_back(std::move(*value));
    }
    return base::json::Value(std::move(out));
}

// Opens a file by path. Foreign formats and IDML are sorted out by name before anything is read;
// the rest is loaded as the native format. The document joins the session only in the last steps,
// so a failure on the way leaves the list of open documents as it was.
Result open(Session& session, const base::json::Value& params) {
    auto given = str_param(params, "path");
    if (!given) return std::unexpected(bad("file.open", "missing `path`"));
    const std::string path(*given);
    if (auto message = foreign_document(path)) return std::unexpected(EngineError::doc(fmt::format("{}: {}", path, *message)));
    if (names_idml(path)) return session.execute("file.openIdml", params);
    // The hyphenation data loads meanwhile, for the document's first composition.
    velmora_compose::hyphen::load_data_ahead();
    auto bytes = io::read_file(path);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    std::vector<std::string> damage;
    auto doc = from_bytes(*bytes, &damage);
    // The loader's own error is the fallback. The bytes are first tried as a format that is
    // recognised but not read, since naming that format helps more than a complaint about damaged
    // data.
    if (!doc) {
        if (auto unread = unread_format(*bytes)) return std::unexpected(EngineError::doc(fmt::format("{}: {}", path, *unread)));
        return std::unexpected(doc.error());
    }
    // Placed files found beside the document (a package moved elsewhere keeps its Links folder).
    std::error_code absolute_error;
    // A relative path such as "a.velmora" has an empty parent, so it is made absolute to get at
    // the folder it lies in. If that fails, the links stay as stored and opening goes on.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), absolute_error);
    if (!absolute_error) idml_links::resolve_packaged_links(*doc, absolute.parent_path());
    datamerge::resolve_sources_on_open(*doc, path);
    // Loaded before the DocState is made, because this sets `font_scope` on the document itself.
    // The owning handle then goes into the state, which keeps the fonts loaded as long as the
    // document is open.
    DocumentFontsLoad fonts = load_document_fonts(*doc, path);
    DocState state(std::move(*doc), std::filesystem::path(path));
    state.font_scope = std::move(fonts.scope);
    // Collected while `state` still holds the document; the next line moves it into the session.
    std::vector<std::string> undrawable = undrawable_pdf_pages(*state.doc);
    const std::size_t index = session.add_document(std::move(state));
    base::json::Array warnings;
    for (std::string& message : damage) warnings.emplace_back(std::move(message));
    for (std::string& message : fonts.messages) warnings.emplace_back(std::move(message));
    for (std::string& message : undrawable) warnings.emplace_back(std::move(message));
    return base::json::Value(base::json::Object{{"index", static_cast<std::uint64_t>(index)},
                                                {"documentFonts", static_cast<std::uint64_t>(fonts.faces)},
                                                {"warnings", std::move(warnings)}});
}

// Opens a document from inline bytes. There is no folder to search, so placed files beside the
// document and document fonts are not looked for, and the state gets no path: the first save has
// to name one.
Result open_bytes(Session& session, const base::json::Value& params) {
    const auto name = str_param(params, "name");
    if (name) {
        if (auto message = foreign_document(*name)) {
            return std::unexpected(EngineError::doc(fmt::format("{}: {}", *name, *message)));
        }
    }
    auto bytes = base64_param(params, "base64", "file.openBytes");
    if (!bytes) return std::unexpected(bytes.error());
    // Told by content, not by `name`, which is optional here and may carry no extension.
    if (is_idml_package(*bytes)) return session.execute("file.openIdml", params);
    velmora_compose::hyphen::load_data_ahead();
    std::vector<std::string> damage;
    auto doc = from_bytes(*bytes, &damage);
    if (!doc) {
        if (auto unread = unread_format(*bytes)) {
            return std::unexpected(EngineError::doc(fmt::format("{}: {}", name.value_or("the file"), *unread)));
        }
        return std::unexpected(doc.error());
    }
    // With no path given, there is no document folder to resolve the data sources against.
    datamerge::resolve_sources_on_open(*doc, std::nullopt);
    // A given name replaces the title stored in the bytes.
    if (name) doc->title = std::string(*name);
    for (std::string& message : undrawable_pdf_pages(*doc)) damage.push_back(std::move(message));
    const std::size_t index = session.add_document(DocState(std::move(*doc)));
    return base::json::Value(base::json::Object{{"index", static_cast<std::uint64_t>(index)},
                                                {"warnings", warnings_array(std::move(damage))}});
}

// --- saving, reverting, serialising ------------------------------------------------

namespace {

// The pages the document's cross-references settled on while its own index
// is not built: the last one the cache built when every anchor that one
// places is the document's (an earlier snapshot's, a few edits back); none
// when it is not at hand (nothing is composed for them).
std::shared_ptr<const velmora_compose::xref::XrefIndex> earlier_xref_pages(velmora_compose::cache::Cache& cache,
                                                                           const Document& doc) {
    auto last = cache.last_xref_index();
    if (!last || last->anchors.empty()) return nullptr;
    // Built once for the loop, so each lookup below can use it rather than go through the document
    // again for every anchor.
    const velmora_doc::xref::AnchorIndex anchors = velmora_doc::xref::anchor_index(doc);
    for (const auto& entry : last->anchors)
        if (!velmora_doc::xref::find_anchor(doc, entry.first, anchors)) return nullptr;
    return last;
}

// Remembers the pages the saved document's cross-references settle on for
// the file: its own index when built, else those at hand now and, once its
// index is built (its composition is under way), those of its own index.
void remember_saved_xref_pages(Session& session, const std::string& target, const base::Shared<Document>& saved) {
    // The best case: the index for exactly this snapshot is at hand, so its pages are recorded and
    // nothing is left to do later.
    if (auto built = session.cache->xref_index_built(*saved)) {
        (void)session.saved_xref_pages->remember(target, std::move(built));
        return;
    }
    // The result is handed to `settle_later`, tying the later update to this very record. Without
    // it there is nothing to update, and the function ends.
    const auto written = session.saved_xref_pages->remember(target, earlier_xref_pages(*session.cache, *saved));
    if (!written) return;
    // A document without cross-references has no pages to settle, so no later work is queued for
    // it.
    const bool shows_xrefs = std::any_of(saved->stories.begin(), saved->stories.end(),
                                         [](const auto& entry) { return entry.value->xrefs.size() > 0; });
    if (shows_xrefs) session.saved_xref_pages->settle_later(target, *written, saved, session.cache);
}

}  // namespace

// Saves under the given path or the document's own. The state changes (path, saved snapshot, saved
// revision) all come after the write, so a failed save leaves the document as unsaved as it was.
Result file_save(Session& session, const base::json::Value& params) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& doc = **state;
    std::string target;
    if (auto given = str_param(params, "path")) {
        target = std::string(*given);
    } else if (doc.path) {
        target = doc.path->string();
    } else {
        return std::unexpected(bad("file.save", "missing `path` (document has never been saved)"));
    }
    // An .idml name gets an IDML package (the native format there could be
    // opened neither as IDML nor by revert); the document is then that file's.
    if (names_idml(target)) {
        // The export runs as a command of its own and may touch the session, so the state is
        // fetched again afterwards instead of using `doc` from above. The saved marks are then set
        // by hand, as the export itself is also used for plain copies, which must not set them.
        auto exported = session.execute("file.exportIdml", base::json::Value(base::json::Object{{"path", target}}));
        if (!exported) return exported;
        auto again = session.doc_mut();
        if (!again) return std::unexpected(again.error());
        DocState& saved = **again;
        saved.path = std::filesystem::path(target);
        saved.saved = saved.doc;
        saved.saved_revision = saved.revision;
        if (session.active) recovery::discard_document(session, *session.active, session.recovery_dir);
        return exported;
    }
    if (auto allowed = file_access::check_write(target); !allowed) return std::unexpected(EngineError::doc(allowed.error()));
    // The data sources' paths relative to the new place go into the file too.
    Document relinked = *doc.doc;
    datamerge::refresh_relative_paths(relinked, target);
    // Only a real difference makes the copy the open document. A save to the same place usually
    // changes no path, and the document then keeps its snapshot and revision.
    const bool relink = !(*relinked.data_merge == *doc.doc->data_merge);
    auto written = write_document(relink ? relinked : *doc.doc, target);
    if (!written) return std::unexpected(written.error());
    if (relink) {
        doc.doc = base::Shared<Document>(std::move(relinked));
        // Must come before `saved_revision` is taken below; the other way round the document would
        // count as changed right after its save.
        doc.bump_revision();
    }
    doc.path = std::filesystem::path(target);
    doc.saved = doc.doc;
    doc.saved_revision = doc.revision;
    // A book's export of the file starts composing it from the pages its cross-references settled on.
    remember_saved_xref_pages(session, target, doc.doc);
    // The file now holds everything the recovery data did. Discarding it any earlier would lose
    // the only copy if the write failed.
    if (session.active) recovery::discard_document(session, *session.active, session.recovery_dir);
    return written_answer(target, *written);
}

// Writes the document elsewhere and takes the state as const, so path, revision and recovery data
// stay as they are. The refreshed data source paths go into the copy alone.
Result save_a_copy(Session& session, const base::json::Value& params) {
    auto given = str_param(params, "path");
    if (!given) return std::unexpected(bad("file.saveACopy", "missing `path`"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::string target(*given);
    if (names_idml(target)) {
        return session.execute("file.exportIdml", base::json::Value(base::json::Object{{"path", target}}));
    }
    if (auto allowed = file_access::check_write(target); !allowed) return std::unexpected(EngineError::doc(allowed.error()));
    Document relinked = *state->doc;
    datamerge::refresh_relative_paths(relinked, target);
    auto written = write_document(relinked, target);
    if (!written) return std::unexpected(written.error());
    return written_answer(target, *written);
}

// Reads the file again and puts the result in the place of the active document. The new state is
// built completely before the old one is given up, so an unreadable or damaged file leaves the
// edited document open.
Result file_revert(Session& session, const base::json::Value&) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& old = **state;
    if (!old.path) return std::unexpected(bad("file.revert", "the document has never been saved"));
    const std::string path = old.path->string();
    auto bytes = io::read_file(path);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    std::vector<std::string> damage;
    // A package's linked files are read at their stored paths, from inside its folder only.
    auto doc = names_idml(path) ? idml_links::import_confined(*bytes, idml_links::package_folder(*old.path))
                                : from_bytes(*bytes, &damage);
    if (!doc) return std::unexpected(doc.error());
    DocumentFontsLoad fonts = load_document_fonts(*doc, path);
    DocState fresh(std::move(*doc), old.path);
    fresh.font_scope = std::move(fonts.scope);
    // The serial is kept, so the reverted document still counts as the same one. The revision
    // carries on from the old and is bumped, not started afresh, so that anything remembered for
    // an earlier revision is not taken for the new content. Taking `saved_revision` after the bump
    // marks the document as unchanged.
    fresh.serial = old.serial;
    fresh.revision = old.revision;
    fresh.bump_revision();
    fresh.saved_revision = fresh.revision;
    const std::size_t index = *session.active;
    // Done while the old state still sits at this index. The assignment after it ends `old`, which
    // refers to that same slot, so nothing may use `old` from there on.
    recovery::discard_document(session, index, session.recovery_dir);
    session.docs[index] = std::move(fresh);
    return base::json::Value(base::json::Object{{"path", path}, {"warnings", warnings_array(std::move(damage))}});
}

Result serialize(Session& session, const base::json::Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // While a preview is running, the document set aside for it is written, not the one showing
    // the preview's passing changes.
    const Document& doc = state->preview_stash ? **state->preview_stash : *state->doc;
    // As a save: what the reader would refuse, or what cannot be written, is
    // an error, never an empty success.
    if (auto consistent = doc.check(); !consistent) {
        return std::unexpected(EngineError::doc(
            fmt::format("not serialised, the document could not be opened again: {}", consistent.error().text())));
    }
    auto bytes = velmora_format::save(doc);
    if (!bytes) return std::unexpected(EngineError::doc(fmt::format("not serialised: {}", bytes.error().text())));
    return base::json::Value(
        base::json::Object{{"base64", base64_encode(*bytes)}, {"bytes", static_cast<std::uint64_t>(bytes->size())}});
}

// Without a usable `index` the active document is closed, and index 0 is passed on when none is
// active.
Result close(Session& session, const base::json::Value& params) {
    session.close_document(index_param(params).value_or(session.active.value_or(0)));
    return base::json::Value();
}

Result activate(Session& session, const base::json::Value& params) {
    // A missing index means the first document. One past the end changes nothing and is no error,
    // as the answer is null either way.
    const std::uint64_t index = index_param(params).value_or(0);
    if (index < session.docs.size()) session.set_active(static_cast<std::size_t>(index));
    return base::json::Value();
}

// --- recovery ------------------------------------------------------------------------

std::expected<std::filesystem::path, EngineError> recovery_dir(const Session& session, const base::json::Value& params,
                                                              FolderAccess access) {
    if (auto dir = str_param(params, "dir")) {
        const std::filesystem::path folder{std::string(*dir)};
        // Each test excludes the one access that does not need it, so `ReadWrite` goes through
        // both: `Read` asks only for reading, `Write` only for writing. The checks apply to a
        // folder named in the parameters; the session's own folder is returned directly.
        if (access != FolderAccess::Write) {
            if (auto allowed = file_access::check_read(folder); !allowed) {
                return std::unexpected(EngineError::doc(allowed.error()));
            }
        }
        if (access != FolderAccess::Read) {
            if (auto allowed = file_access::check_write(folder); !allowed) {
                return std::unexpected(EngineError::doc(allowed.error()));
            }
        }
        return folder;
    }
    if (session.recovery_dir) return *session.recovery_dir;
    return std::unexpected(bad("file.recovery", "no recovery folder (give `dir`)"));
}

Result recovery_list(Session& session, const base::json::Value& params) {
    auto folder = recovery_dir(session, params, FolderAccess::Read);
    if (!folder) return std::unexpected(folder.error());
    base::json::Array out;
    for (auto& [uid, record] : recovery::list(*folder)) {
        // The uid is the key of the listing and not part of the record, so it is added here for
        // the caller to tell the entries apart.
        record.insert_or_assign("uid", uid);
        out.emplace_back(std::move(record));
    }
    return base::json::Value(std::move(out));
}

Result recovery_save(Session& session, const base::json::Value& params) {
    auto folder = recovery_dir(session, params, FolderAccess::Write);
    if (!folder) return std::unexpected(folder.error());
    // Answers how many documents were saved, so the caller can tell a run with nothing to save
    // from a failure, which comes back as an error.
    auto saved = recovery::save_tracked(session, *folder);
    if (!saved) return std::unexpected(saved.error());
    return base::json::Value(base::json::Object{{"saved", static_cast<std::uint64_t>(*saved)}});
}

// Needs both kinds of access to the folder, as reopening works on the recovery data there and not
// just reads a list. The answer gives the session indices of the reopened documents, in the order
// they were opened.
Result recovery_open(Session& session, const base::json::Value& params) {
    auto folder = recovery_dir(session, params, FolderAccess::ReadWrite);
    if (!folder) return std::unexpected(folder.error());
    auto opened = recovery::open(session, *folder);
    if (!opened) return std::unexpected(opened.error());
    base::json::Array indices;
    for (std::size_t index : *opened) indices.emplace_back(static_cast<std::uint64_t>(index));
    return base::json::Value(base::json::Object{{"opened", std::move(indices)}});
}

}  // namespace velmora_engine::cmd::file
