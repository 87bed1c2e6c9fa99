#include <fmt/format.h>

#include <chrono>

#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "doc/text/story_order.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/read_path.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/exporters.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/reach.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::export_ {
namespace {

// The export's own warnings followed by those of the active document's overset stories.
std::vector<std::string> with_overset(Session& session, std::vector<std::string> warnings) {
    const DocState* state = session.active_doc();
    if (state == nullptr || !session.cache) return warnings;
    for (std::string& w : overset_warnings(*state->doc, *session.cache)) warnings.push_back(std::move(w));
    return warnings;
}

// "file.exportPdf": the session's "pdf" exporter on the active document.
Result export_pdf_command(Session& session, const base::json::Value& params) {
    const DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    const exporters::Exporter* exporter = session.exporters->find("pdf");
    if (exporter == nullptr) return std::unexpected(EngineError::doc("`file.exportPdf` is not available yet"));
    auto exported = (*exporter)(exporters::Request{*state->doc, *session.cache, params});
    if (!exported) {
        // A number the writer could not write: name the first item whose numbers are out of their ranges.
        const std::string text = exported.error().text();
        if (text.find("not finite") != std::string::npos) {
            if (auto where = reach::first_unfit_item(*state->doc)) {
                return std::unexpected(EngineError::doc(fmt::format("{} ({})", text, *where)));
            }
        }
        return std::unexpected(exported.error());
    }
    exported->warnings = with_overset(session, std::move(exported->warnings));
    return deliver_output(params, exported->bytes, std::move(exported->warnings), std::move(exported->answer));
}

// "file.printBooklet": printer spreads of the whole document.
Result print_booklet_command(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.printBooklet";
    BookletRequest request;
    if (const auto type = str_param(params, "type")) {
        if (*type == "twoUpConsecutive" || *type == "twoUp") {
            request.two_up_consecutive = true;
        } else if (*type != "saddleStitch") {
            return std::unexpected(
                bad(kName, fmt::format("unknown type `{}` (saddleStitch, twoUpConsecutive)", *type)));
        }
    }
    if (const base::json::Value* space = params.find("spaceBetween"); space != nullptr && space->is_number()) {
        request.space_between = space->as_f64();
    }
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    if (!session.hooks.print_booklet) {
        return std::unexpected(EngineError::doc("`file.printBooklet` is not available yet"));
    }
    auto booklet = session.hooks.print_booklet(session, request);
    if (!booklet) return std::unexpected(booklet.error());
    booklet->warnings = with_overset(session, std::move(booklet->warnings));
    base::json::Object answer;
    answer.insert_or_assign("sheets", booklet->pages);
    return deliver_output(params, booklet->bytes, std::move(booklet->warnings), std::move(answer));
}

// "file.exportText": one story as plain text, RTF or tagged text, written to
// `path` or answered as text. The document is not changed.
constexpr std::string_view kExportTextCommand = "file.exportText";
constexpr std::string_view kNoStoryTarget = "edit text or select a text frame";

enum class TextForm : std::uint8_t { Plain, Rtf, Tagged };

std::expected<TextForm, EngineError> text_form_of(const base::json::Value& params) {
    if (const std::optional<std::string_view> format = str_param(params, "format")) {
        if (*format == "txt" || *format == "text") return TextForm::Plain;
        if (*format == "rtf") return TextForm::Rtf;
        if (*format == "tagged") return TextForm::Tagged;
        return std::unexpected(EngineError::invalid_params(
            std::string(kExportTextCommand), fmt::format("unknown format `{}` (txt, rtf, tagged)", *format)));
    }
    const std::optional<std::string_view> path = str_param(params, "path");
    if (path && path->size() >= 4) {
        std::string ending(path->substr(path->size() - 4));
        for (char& c : ending) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (ending == ".rtf") return TextForm::Rtf;
    }
    return TextForm::Plain;
}

Result export_text_command(Session& session, const base::json::Value& params) {
    const std::optional<StoryId> story_id = text::story_of(session, params);
    if (!story_id) {
        return std::unexpected(EngineError::invalid_params(std::string(kExportTextCommand), std::string(kNoStoryTarget)));
    }
    const DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const velmora_doc::story::Story* story = doc.story(*story_id);
    if (story == nullptr) {
        return std::unexpected(
            EngineError::invalid_params(std::string(kExportTextCommand), fmt::format("no story {}", *story_id)));
    }
    const std::expected<TextForm, EngineError> form = text_form_of(params);
    if (!form) return std::unexpected(form.error());
    const StoryWriters& writers = session.hooks.story_writers;
    if (writers.plain == nullptr || writers.rtf == nullptr || writers.tagged == nullptr) {
        return std::unexpected(EngineError::doc("`file.exportText` is not available yet"));
    }
    std::string text;
    switch (*form) {
        case TextForm::Plain: text = writers.plain(*story); break;
        case TextForm::Rtf: text = writers.rtf(doc, *story); break;
        case TextForm::Tagged: text = writers.tagged(doc, *story); break;
    }
    base::json::Object answer;
    answer.insert_or_assign("bytes", static_cast<std::uint64_t>(text.size()));
    if (const std::optional<std::string_view> path = str_param(params, "path")) {
        const std::string target(*path);
        if (auto written = io::write_file(target, std::string_view(text)); !written) {
            return std::unexpected(EngineError::doc(written.error()));
        }
        answer.insert_or_assign("path", target);
    } else {
        answer.insert_or_assign("text", std::move(text));
    }
    return base::json::Value(std::move(answer));
}

// --- EPUB and HTML ------------------------------------------------------------

// The largest "coverImage" file read.
constexpr std::uint64_t kEpubCoverLimit = 268'435'456;

// Seconds since 1970 on the system clock; none when it reads earlier.
std::optional<std::int64_t> epub_clock_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    if (seconds < 0) return std::nullopt;
    return seconds;
}

std::optional<std::string> epub_text_param(const base::json::Value& params, std::string_view key) {
    if (const auto value = str_param(params, key)) return std::string(*value);
    return std::nullopt;
}

bool epub_bool_param(const base::json::Value& params, std::string_view key) {
    const base::json::Value* value = params.find(key);
    return value != nullptr && value->is_bool() && value->as_bool();
}

// "file.exportEpub" and "file.exportFixedEpub" (`fixed` forces the
// pre-paginated package).
Result epub_export(Session& session, const base::json::Value& params, bool fixed) {
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    EpubRequest request;
    request.fixed = fixed || epub_bool_param(params, "fixedZavedu");
    if (!request.fixed) {
        if (const auto cover = str_param(params, "coverImage")) {
            auto bytes = datamerge::read_path_capped(*cover, kEpubCoverLimit);
            if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
            const auto& b = *bytes;
            const bool png = b.size() >= 4 && b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47;
            const bool jpeg = b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
            if (!png && !jpeg) return std::unexpected(EngineError::doc("the cover image must be a PNG or JPEG file"));
            request.cover_image = std::move(*bytes);
        } else {
            request.cover_page = epub_bool_param(params, "cover");
        }
        request.embed_fonts = epub_bool_param(params, "embedFonts");
    }
    request.title = epub_text_param(params, "title");
    request.author = epub_text_param(params, "author");
    request.language = epub_text_param(params, "language").value_or("en");
    request.identifier = epub_text_param(params, "identifier");
    request.toc_title = epub_text_param(params, "tocTitle");
    request.now = epub_clock_now();
    if (!session.hooks.export_epub) return std::unexpected(EngineError::doc("EPUB export is not available"));
    auto exported = session.hooks.export_epub(session, request);
    if (!exported) return std::unexpected(exported.error());
    base::json::Object answer;
    if (request.fixed) {
        answer.insert_or_assign("pages", exported->pages);
        // The pages say nothing of their own; overset stories are named when there are any.
        std::vector<std::string> overset = with_overset(session, {});
        return deliver_output(params, exported->bytes,
                              overset.empty() ? std::nullopt : std::optional(std::move(overset)), std::move(answer));
    }
    return deliver_output(params, exported->bytes, std::move(exported->warnings), std::move(answer));
}

Result export_epub_command(Session& session, const base::json::Value& params) {
    return epub_export(session, params, false);
}

Result export_fixed_epub_command(Session& session, const base::json::Value& params) {
    return epub_export(session, params, true);
}

// "file.exportHtml": one self-contained page.
Result export_html_command(Session& session, const base::json::Value& params) {
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    HtmlRequest request;
    request.title = epub_text_param(params, "title");
    request.language = epub_text_param(params, "language");
    if (!session.hooks.export_html) return std::unexpected(EngineError::doc("HTML export is not available"));
    auto exported = session.hooks.export_html(session, request);
    if (!exported) return std::unexpected(exported.error());
    base::json::Object answer;
    const std::vector<std::uint8_t>& bytes = exported->bytes;
    if (const std::optional<std::string_view> path = str_param(params, "path")) {
        const std::string target(*path);
        if (auto written = io::write_file(target, bytes); !written) {
            return std::unexpected(EngineError::doc(written.error()));
        }
        answer.insert_or_assign("path", target);
    } else {
        answer.insert_or_assign("text", std::string(bytes.begin(), bytes.end()));
    }
    answer.insert_or_assign("bytes", static_cast<std::uint64_t>(bytes.size()));
    // Images that could not be converted for the page are named here.
    if (!exported->warnings.empty()) {
        base::json::Array listed;
        for (std::string& w : exported->warnings) listed.emplace_back(std::move(w));
        answer.insert_or_assign("warnings", base::json::Value(std::move(listed)));
    }
    return base::json::Value(std::move(answer));
}

// --- PowerPoint ------------------------------------------------------------------

// "file.exportPptx": the presentation installed as a session service; the
// line-break mode is checked here, before anything is made.
Result export_pptx(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.exportPptx";
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    if (const std::optional<std::string_view> mode = str_param(params, "lineBreaks")) {
        if (*mode != "keep" && *mode != "reflow") {
            return std::unexpected(bad(kName, fmt::format("unknown lineBreaks `{}` (keep, reflow)", *mode)));
        }
    }
    const exporters::Exporter* exporter = session.exporters->find("pptx");
    if (exporter == nullptr) return std::unexpected(EngineError::doc("PowerPoint export is not available"));
    auto exported = (*exporter)(exporters::Request{*session.active_doc()->doc, *session.cache, params});
    if (!exported) return std::unexpected(exported.error());
    exported->warnings = with_overset(session, std::move(exported->warnings));
    return deliver_output(params, exported->bytes, std::move(exported->warnings), std::move(exported->answer));
}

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
     .run = &export_epub_command,
     .record = true},
    {.name = "file.exportFixedEpub",
     .label = "Export EPUB (Fixed Zavedu)…",
     .menu = menus::kMenuFile,
     .params = "{path?, title?, author?, language?} — pre-paginated EPUB → {path, bytes, warnings?} (no path: {base64, bytes, warnings?}); warnings, when there are any, name overset stories",
     .enabled = &cmd::has_doc,
     .run = &export_fixed_epub_command,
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
     .run = &export_html_command,
     .record = true},
    {.name = "file.exportPptx",
     .label = "Export PowerPoint…",
     .menu = menus::kMenuFile,
     .params = "{path?, pages?: \"1-3,5\" | [1,3] (1-based positions; default all), lineBreaks?: keep|reflow (keep: Ambrel Zavedu's lines, spacing and leading; reflow: one box per frame, PowerPoint sets the lines), rasterize?: bool (default true: objects PowerPoint can't show — placed PDF/EPS, type on a path, some effects — go in as 300 ppi images), embedFonts?: bool (default true: the TrueType fonts whose licences allow it), title?, author?} — every page as a slide of editable shapes, pictures, text boxes and tables → {path, bytes, slides, warnings} (no path: {base64, …})",
     .enabled = &cmd::has_doc,
     .run = &export_pptx,
     .record = true},
    {.name = "file.exportText",
     .label = "Export Text…",
     .menu = menus::kMenuFile,
     .params = "{path?, format?: \"txt\"|\"rtf\"|\"tagged\" (Tagged Text; default from the path, else txt), story?, frame?} — the story being edited or of the selected frame → {path, bytes} (no path: {text, bytes})",
     .enabled = &cmd::export_::has_story_target,
     .run = &export_text_command,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kExportSpecs; }

Result deliver_output(const base::json::Value& params, std::span<const std::uint8_t> bytes,
                      std::optional<std::vector<std::string>> warnings, base::json::Object answer) {
    if (const std::optional<std::string_view> path = str_param(params, "path")) {
        const std::string target(*path);
        if (auto written = io::write_file(target, bytes); !written) {
            return std::unexpected(EngineError::doc(written.error()));
        }
        answer.insert_or_assign("path", target);
    } else {
        answer.insert_or_assign("base64", file::base64_encode(bytes));
    }
    answer.insert_or_assign("bytes", static_cast<std::uint64_t>(bytes.size()));
    if (warnings) {
        base::json::Array listed;
        for (std::string& w : *warnings) listed.emplace_back(std::move(w));
        answer.insert_or_assign("warnings", base::json::Value(std::move(listed)));
    }
    return base::json::Value(std::move(answer));
}

std::vector<std::string> overset_warnings(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache) {
    std::vector<std::string> out;
    for (const auto id : doc.stories.keys()) {
        const velmora_doc::story::Story* story = doc.story(id);
        if (story == nullptr || story->frames.empty()) continue;
        const velmora_compose::SharedComposed composed = cache.get(doc, id);
        if (!composed || !composed->overset_at) continue;
        const std::string text = story->text.str();
        const std::size_t from = std::min(*composed->overset_at, text.size());
        const std::size_t hidden = base::utf8::count_chars(std::string_view(text).substr(from));
        const std::optional<std::uint64_t> page = velmora_doc::notes::page_of_item(doc, story->frames.back());
        const std::string where = page ? fmt::format("page {}", doc.page_name(*page)) : std::string("the pasteboard");
        out.push_back(fmt::format("story s{} is overset on {}: {} character{} not printed", id, where, hidden,
                                  hidden == 1 ? " is" : "s are"));
    }
    return out;
}

// Only the selection counts: the first selected item is a text frame, or no
// item is selected and text is.
Availability has_story_target(const Session& session) {
    if (text::story_of(session, base::json::Value(base::json::Object{}))) return {};
    return std::unexpected(std::string(kNoStoryTarget));
}

}  // namespace velmora_engine::cmd::export_
