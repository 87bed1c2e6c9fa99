/*
 * Declares the export commands and runs two of them, PDF and booklet, through functions installed
 * as session hooks. Each handler checks its preconditions, calls its hook and starts an answer
 * with its own count. deliver_output then finishes the answer: it writes the bytes to a file or
 * encodes them into the answer, and adds size and warnings. An error at any step returns at once,
 * so no partial answer comes back.
 */
#include <fmt/format.h>

#include "engine/cmd/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::export_ {
namespace {

// "file.exportPdf": the PDF export installed as a session service.
Result export_pdf_command(Session& session, const base::json::Value& params) {
    // The document is checked before the hook, so with neither present the caller hears about the
    // document.
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    // An empty hook would throw when called, so it is tested and reported as an ordinary error.
    if (!session.hooks.export_pdf) return std::unexpected(EngineError::doc("`file.exportPdf` is not available yet"));
    auto exported = session.hooks.export_pdf(session, params);
    if (!exported) return std::unexpected(exported.error());
    base::json::Object answer;
    answer.insert_or_assign("pages", exported->pages);
    // The bytes travel as a span, so `exported` has to stay alive until deliver_output returns;
    // warnings and answer are moved, as nothing here needs them afterwards.
    return deliver_output(params, exported->bytes, std::move(exported->warnings), std::move(answer));
}

// "file.printBooklet": printer spreads of the whole document.
Result print_booklet_command(Session& session, const base::json::Value& params) {
    // Parameters are read before the document is checked, so an unknown type is reported even with
    // no document open.
    constexpr std::string_view kName = "file.printBooklet";
    BookletRequest request;
    if (const auto type = str_param(params, "type")) {
        // "twoUp" is accepted as a short form of "twoUpConsecutive". "saddleStitch" and a missing
        // type both leave the request at its default.
        if (*type == "twoUpConsecutive" || *type == "twoUp") {
            request.two_up_consecutive = true;
        } else if (*type != "saddleStitch") {
            return std::unexpected(
                bad(kName, fmt::format("unknown type `{}` (saddleStitch, twoUpConsecutive)", *type)));
        }
    }
    // A `spaceBetween` that is not a number is passed over without an error, and the request keeps
    // its default spacing.
    if (const base::json::Value* space = params.find("spaceBetween"); space != nullptr && space->is_number()) {
        request.space_between = space->as_f64();
    }
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    if (!session.hooks.print_booklet) {
        return std::unexpected(EngineError::doc("`file.printBooklet` is not available yet"));
    }
    auto booklet = session.hooks.print_booklet(session, request);
    if (!booklet) return std::unexpected(booklet.error());
    base::json::Object answer;
    // The hook's page count is reported as `sheets`, where the PDF export reports its count as
    // `pages`.
    answer.insert_or_assign("sheets", booklet->pages);
    return deliver_output(params, booklet->bytes, std::move(booklet->warnings), std::move(answer));
}

// Most entries need only an open document; text export uses has_story_target instead, as it must
// know which story to write. None sets .undo.
constexpr CommandSpec kExportSpecs[] = {
    {.name = "file.exportPdf",
     .label = "Export PDF…",
     .menu = menus::kMenuFile,
     .params = "{path?, pages?: \"1-3,5\" | [1,3] (1-based positions; default all), flatten?: high|medium|low|ppi (Transparency Flattener: spreads with transparency are rasterised), spreads?: bool, fullScreen?: bool, bookmarksPanel?: bool, pageZavedu?: single|continuous|twoUp|twoUpCover|twoUpContinuous, view?: fitPage|fitWidth|actual, advanceSeconds?: number (interactive PDF), bleed?: bool (document bleed), marks?: bool | {crop?, bleed?, pageInfo?, weight?, offset?}, standard?: \"none\"|\"x4\"|\"a2b\", compressImages?: bool, tagged?: bool (structure tree: stories as paragraphs, figures with alt text), media?: bool (interactive: embed placed video and sound), title?, author?} → {path, bytes, pages, warnings} (no path: {base64, …})",
     .enabled = &cmd::has_doc,
     .run = &export_pdf_command,
     .record = true},
    {.name = "file.exportEpub",
     .label = "Export EPUB (Reflowable)…",
     .menu = menus::kMenuFile,
     .params = "{path?, title?, author?, language?: \"en\", identifier?: str (dc:identifier; a stable urn:uuid by default), coverImage?: path (a PNG or JPEG as the cover), tocTitle?: str (the table of contents' title; from the language by default), cover?: bool (the first page as the cover image), embedFonts?: bool (package the stylesheet's fonts whose licence allows it, whole files), fixedZavedu?: bool (pre-paginated: each page as an image with its text)} → {path, bytes, warnings} (no path: {base64, bytes, warnings}); warnings name images without alt text, exported as decorative, and fonts that could not be embedded",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "file.exportFixedEpub",
     .label = "Export EPUB (Fixed Zavedu)…",
     .menu = menus::kMenuFile,
     .params = "{path?, title?, author?, language?} — pre-paginated EPUB → {path, bytes} (no path: {base64, bytes})",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "file.printBooklet",
     .label = "Print Booklet…",
     .menu = menus::kMenuFile,
     .params = "{path?, type?: saddleStitch|twoUpConsecutive, spaceBetween? (pt)} — printer spreads as PDF (pages imposed in booklet order) → {path, bytes, sheets} (no path: {base64, …})",
     .enabled = &cmd::has_doc,
     .run = &print_booklet_command,
     .record = true},
    {.name = "file.exportHtml",
     .label = "Export HTML…",
     .menu = menus::kMenuFile,
     .params = "{path?, title?, language?} — one self-contained page (styles inline, images embedded), stories and graphics in reading order → {path, bytes} (no path: {text, bytes})",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "file.exportPptx",
     .label = "Export PowerPoint…",
     .menu = menus::kMenuFile,
     .params = "{path?, pages?: \"1-3,5\" | [1,3] (1-based positions; default all), lineBreaks?: keep|reflow (keep: Ambrel Zavedu's lines, spacing and leading; reflow: one box per frame, PowerPoint sets the lines), rasterize?: bool (default true: objects PowerPoint can't show — placed PDF/EPS, type on a path, some effects — go in as 300 ppi images), embedFonts?: bool (default true: the TrueType fonts whose licences allow it), title?, author?} — every page as a slide of editable shapes, pictures, text boxes and tables → {path, bytes, slides, warnings} (no path: {base64, …})",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "file.exportText",
     .label = "Export Text…",
     .menu = menus::kMenuFile,
     .params = "{path?, format?: \"txt\"|\"rtf\"|\"tagged\" (Tagged Text; default from the path, else txt), story?, frame?} — the story being edited or of the selected frame → {path, bytes} (no path: {text, bytes})",
     .enabled = &cmd::export_::has_story_target,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kExportSpecs; }

// Finishes the answer for an export. The caller passes in `answer` with its own keys, and this
// adds either `path` or `base64`, then `bytes`, and `warnings` if a list was given.
Result deliver_output(const base::json::Value& params, std::span<const std::uint8_t> bytes,
                      std::optional<std::vector<std::string>> warnings, base::json::Object answer) {
    if (const std::optional<std::string_view> path = str_param(params, "path")) {
        const std::string target(*path);
        // A failed write returns here, so `path` appears in an answer only after the file was
        // written.
        if (auto written = io::write_file(target, bytes); !written) {
            return std::unexpected(EngineError::doc(written.error()));
        }
        answer.insert_or_assign("path", target);
    } else {
        answer.insert_or_assign("base64", file::base64_encode(bytes));
    }
    // Counts the raw output and not the encoded text: 3 bytes are reported as 3, though their
    // base64 form has 4 characters.
    answer.insert_or_assign("bytes", static_cast<std::uint64_t>(bytes.size()));
    // No list and an empty list differ: without one the key is left out, while an empty one gives
    // an empty array.
    if (warnings) {
        base::json::Array listed;
        // The strings are moved out one by one, which is possible because the list was passed by
        // value.
        for (std::string& w : *warnings) listed.emplace_back(std::move(w));
        answer.insert_or_assign("warnings", base::json::Value(std::move(listed)));
    }
    return base::json::Value(std::move(answer));
}

Availability has_story_target(const Session& session) {
    // Only the outcome of the shared check is used; its reason is replaced by one that tells the
    // user what to do for a text export.
    if (cmd::has_text_or_frames(session)) return {};
    return std::unexpected("edit text or select a text frame");
}

}  // namespace velmora_engine::cmd::export_
