/*
 * Runs the export commands: it turns the active document into a file, or into content in the
 * answer, with warnings about text the layout does not show. Most commands only name themselves to
 * export_command, which looks up a Delivery and passes it to run_export; that runs the exporter,
 * stores the bytes through a replaceable `write` function and builds the answer. The booklet uses
 * a session hook and joins this path at the end, through deliver_output, while the text export
 * writes its own output. Overset text is found by reading the compositions in the session's cache,
 * which run_export can do while the file is written.
 */
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <future>
#include <set>
#include <system_error>

#include "base/foreground.hpp"
#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "doc/text/story_order.hpp"
#include "engine/cmd/file/exports.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/read_path.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/exporters.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/lost_xrefs.hpp"
#include "engine/params.hpp"
#include "engine/reach.hpp"
#include "engine/session.hpp"
#include "idml/export/exporter.hpp"

namespace velmora_engine::cmd::export_ {
namespace {

// The export's own warnings followed by those of the active document's overset stories.
std::vector<std::string> with_overset(Session& session, std::vector<std::string> warnings) {
    const DocState* state = session.active_doc();
    if (state == nullptr || !session.cache) return warnings;
    for (std::string& w : overset_warnings(*state->doc, *session.cache)) warnings.push_back(std::move(w));
    return warnings;
}

// The ordinary replacement of an export's file.
std::expected<void, std::string> replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Has the signature of `Write`, so it can be passed where another caller of run_export or
    // answer_export passes a writer of its own.
    return io::write_file(path, bytes);
}

// Whether "file.exportEpub" asks for the pre-paginated package.
bool epub_fixed_param(const base::json::Value& params) {
    // The value has to be a real boolean: the string "true" or the number 1 counts as false and
    // leaves the export reflowable.
    const base::json::Value* value = params.is_object() ? params.find("fixedZavedu") : nullptr;
    return value != nullptr && value->is_bool() && value->as_bool();
}

// The name given here is the key that delivery_of compares with `command` in kDeliveries, so the
// two spellings have to stay the same. The other one-line commands below work the same way.
Result export_pdf_command(Session& session, const base::json::Value& params) {
    return export_command(session, "file.exportPdf", params);
}

// "file.printBooklet": printer spreads of the whole document.
Result print_booklet_command(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.printBooklet";
    BookletRequest request;
    // A missing type and `saddleStitch` both leave the request at its default, and `twoUp` means
    // the same as `twoUpConsecutive`. Another string is an error before anything is made.
    if (const auto type = str_param(params, "type")) {
        if (*type == "twoUpConsecutive" || *type == "twoUp") {
            request.two_up_consecutive = true;
        } else if (*type != "saddleStitch") {
            return std::unexpected(
                bad(kName, fmt::format("unknown type `{}` (saddleStitch, twoUpConsecutive)", *type)));
        }
    }
    // A `spaceBetween` that is not a number is passed over without an error, unlike an unknown
    // type.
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
    // The warnings go in as a present optional, so the answer carries a `warnings` list even when
    // it is empty.
    return deliver_output(params, booklet->bytes, std::move(booklet->warnings), std::move(answer));
}

// "file.exportText": one story as plain text, RTF or tagged text, written to
// `path` or answered as text. The document is not changed.
constexpr std::string_view kExportTextCommand = "file.exportText";
// Shared by export_text_command and has_story_target, so the command and its disabled state give
// the same reason.
constexpr std::string_view kNoStoryTarget = "edit text or select a text frame";

enum class TextForm : std::uint8_t { Plain, Rtf, Tagged };

// An explicit format wins over the path: `txt` with a path ending in `.rtf` gives plain text.
// Without a format only an `.rtf` ending changes the result, so tagged text has to be asked for by
// name. An unknown format is an error and does not fall back to the path.
std::expected<TextForm, EngineError> text_form_of(const base::json::Value& params) {
    if (const std::optional<std::string_view> format = str_param(params, "format")) {
        if (*format == "txt" || *format == "text") return TextForm::Plain;
        if (*format == "rtf") return TextForm::Rtf;
        if (*format == "tagged") return TextForm::Tagged;
        return std::unexpected(EngineError::invalid_params(
            std::string(kExportTextCommand), fmt::format("unknown format `{}` (txt, rtf, tagged)", *format)));
    }
    const std::optional<std::string_view> path = str_param(params, "path");
    // The length test keeps the unsigned `size() - 4` from wrapping. For `notes.RTF` the last four
    // bytes are `.RTF`, which the loop turns into `.rtf`; it changes ASCII letters only, whatever
    // the locale.
    if (path && path->size() >= 4) {
        std::string ending(path->substr(path->size() - 4));
        for (char& c : ending) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (ending == ".rtf") return TextForm::Rtf;
    }
    return TextForm::Plain;
}

// Target, document, story, format and writers are all settled before a writer runs, so a call
// refused for one of these writes no file.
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
    // All three writers have to be there even though one is used: a single missing one refuses
    // every format.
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
    // The size is taken before `text` may be moved into the answer below, after which its content
    // is unspecified.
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

// --- EPUB, HTML and PowerPoint ----------------------------------------------------

Result export_epub_command(Session& session, const base::json::Value& params) {
    return export_command(session, "file.exportEpub", params);
}

Result export_fixed_epub_command(Session& session, const base::json::Value& params) {
    return export_command(session, "file.exportFixedEpub", params);
}

Result export_html_command(Session& session, const base::json::Value& params) {
    return export_command(session, "file.exportHtml", params);
}

// The line-break mode is checked before anything is made (and before the
// exporter is looked for).
Result export_pptx(Session& session, const base::json::Value& params) {
    constexpr std::string_view kName = "file.exportPptx";
    if (session.active_doc() == nullptr) return std::unexpected(EngineError::no_document());
    if (const std::optional<std::string_view> mode = str_param(params, "lineBreaks")) {
        if (*mode != "keep" && *mode != "reflow") {
            return std::unexpected(bad(kName, fmt::format("unknown lineBreaks `{}` (keep, reflow)", *mode)));
        }
    }
    return export_command(session, kName, params);
}

// The entries that go through export_command need a row of the same name in kDeliveries, or they
// answer that they are not an export. `file.printBooklet` and `file.exportText` need none, since
// their functions do not look one up.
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
     .params = "{path?, title?, author?, language?: \"en\", identifier?: str (dc:identifier; a stable urn:uuid by default), coverImage?: path (a PNG or JPEG as the cover), tocTitle?: str (the table of contents' title; from the language by default), cover?: bool (the first page as the cover image), embedFonts?: bool (package the stylesheet's fonts whose licence allows it, whole files), fixedZavedu?: bool (pre-paginated: each page as an image with its text)} → {path, bytes, warnings} (no path: {base64, bytes, warnings}); warnings name images without alt text, exported as decorative, fonts that could not be embedded, overset stories (written whole) and the stories and images left out",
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
     .params = "{path?, title?, language?} — one self-contained page (styles inline, images embedded), stories and graphics in reading order → {path, bytes, warnings?} (no path: {text, bytes, warnings?}); warnings, when there are any, name overset stories (written whole) and the stories and images left out",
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

// The IDML package, which the engine writes itself; `embedImages` other than false embeds.
std::expected<exporters::Exported, EngineError> idml_exporter(const exporters::Request& request) {
    // Images are embedded unless the value is the boolean false: with no value, or with something
    // else such as 0 or "no", embed_images is true.
    const base::json::Value* embed = request.params.is_object() ? request.params.find("embedImages") : nullptr;
    const velmora_idml::export_::IdmlExportOptions options{
        .embed_images = embed == nullptr || !embed->is_bool() || embed->as_bool()};
    auto bytes = velmora_idml::export_::export_idml_with(request.doc, options);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    return exporters::Exported{std::move(*bytes), {}, {}};
}

// `exporter` is the name looked up in the registry, and `own` is a function used when no installed
// exporter is found. `overset` is left off for reflowable EPUB and HTML, whose parameter texts say
// overset stories are written whole, so a warning that text is "not printed" would be untrue
// there.
constexpr Delivery kDeliveries[] = {
    {.command = "file.exportPdf", .exporter = "pdf", .overset = true, .title = "Exporting PDF", .steps = "Exporting page"},
    {.command = "file.exportPptx",
     .exporter = "pptx",
     .overset = true,
     .title = "Exporting PowerPoint",
     .steps = "Exporting slide"},
    {.command = "file.exportEpub", .exporter = "epub", .title = "Exporting EPUB", .steps = "Exporting item"},
    {.command = "file.exportFixedEpub",
     .exporter = "epubFixed",
     .warnings = Listing::WhenAny,
     .overset = true,
     .title = "Exporting EPUB",
     .steps = "Exporting page"},
    {.command = "file.exportHtml",
     .exporter = "html",
     .text = true,
     .warnings = Listing::WhenAny,
     .title = "Exporting HTML",
     .steps = "Exporting item"},
    {.command = "file.exportIdml",
     .own = &idml_exporter,
     .warnings = Listing::Never,
     .title = "Exporting IDML",
     .steps = "Exporting story"},
};

constexpr Delivery kBookDelivery = {
    .command = "book.exportPdf", .title = "Exporting the book", .steps = "Exporting chapter"};

}  // namespace

std::span<const CommandSpec> specs() { return kExportSpecs; }

// The document is tested before the request is built, because building it reads through `state`. A
// name without a row, such as `file.printBooklet`, answers that it is not an export.
Result export_command(Session& session, std::string_view command, const base::json::Value& params) {
    const DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    const Delivery* delivery = delivery_of(command, params);
    if (delivery == nullptr) return std::unexpected(EngineError::doc(fmt::format("`{}` is not an export", command)));
    return run_export(*delivery, *session.exporters, exporters::Request{*state->doc, *session.cache, params},
                      replace_file);
}


// The renaming has to come before the search, so that `file.exportEpub` with `fixedZavedu` true
// finds the `epubFixed` row. The result points into constant data and stays valid; an unknown name
// gives null, which the caller has to test.
const Delivery* delivery_of(std::string_view command, const base::json::Value& params) {
    // A reflowable export asked to be pre-paginated is the fixed one.
    if (command == "file.exportEpub" && epub_fixed_param(params)) command = "file.exportFixedEpub";
    for (const Delivery& delivery : kDeliveries)
        if (delivery.command == command) return &delivery;
    if (command == kBookDelivery.command) return &kBookDelivery;
    return nullptr;
}

const Delivery& book_delivery() { return kBookDelivery; }

namespace {

// The file written through `write` when the parameters name a string "path", else its content in `answer`.
std::expected<void, EngineError> put_bytes(const Delivery& delivery, const base::json::Value& params,
                                           std::span<const std::uint8_t> bytes, base::json::Object& answer,
                                           const Write& write) {
    // A path comes first, then the `text` flag, then Base64. A failed write returns before `path`
    // or `bytes` is entered in the answer.
    if (const std::optional<std::string_view> path = str_param(params, "path")) {
        const std::string target(*path);
        if (auto written = write(target, bytes); !written) return std::unexpected(EngineError::doc(written.error()));
        answer.insert_or_assign("path", target);
    } else if (delivery.text) {
        answer.insert_or_assign("text", std::string(bytes.begin(), bytes.end()));
    } else {
        answer.insert_or_assign("base64", file::base64_encode(bytes));
    }
    // The size is that of the raw output, not of its Base64 form: 4 bytes answer `bytes` 4 beside
    // 8 characters of `base64`.
    answer.insert_or_assign("bytes", static_cast<std::uint64_t>(bytes.size()));
    return {};
}

// Always lists even an empty array, WhenAny leaves the key out when there is nothing to say, and
// Never drops the warnings even when there are some.
base::json::Value with_warnings(const Delivery& delivery, std::vector<std::string> warnings,
                                base::json::Object answer) {
    if (delivery.warnings == Listing::Always || (delivery.warnings == Listing::WhenAny && !warnings.empty())) {
        base::json::Array listed;
        for (std::string& w : warnings) listed.emplace_back(std::move(w));
        answer.insert_or_assign("warnings", base::json::Value(std::move(listed)));
    }
    return base::json::Value(std::move(answer));
}

}  // namespace

// Serves output that already exists: it runs no exporter and looks for no overset text. put_bytes
// fills `answer` by reference, so it has to run before `answer` is moved into with_warnings.
std::expected<base::json::Value, EngineError> answer_export(const Delivery& delivery, const base::json::Value& params,
                                                            std::span<const std::uint8_t> bytes,
                                                            std::vector<std::string> warnings, base::json::Object answer,
                                                            const Write& write) {
    if (auto put = put_bytes(delivery, params, bytes, answer, write); !put) return std::unexpected(put.error());
    return with_warnings(delivery, std::move(warnings), std::move(answer));
}

// Chooses the exporter, runs it, stores its bytes and then joins the warnings. `waited_on` is a
// named local so that it lasts until the return, on the error paths too; an unnamed temporary
// would end at once. What `request` refers to has to live until the return, as another thread may
// read it.
std::expected<base::json::Value, EngineError> run_export(const Delivery& delivery, const exporters::Registry& registry,
                                                         const exporters::Request& request, const Write& write) {
    // Someone waits on it: work done in the background for the window stands aside meanwhile.
    const base::foreground::Busy waited_on;
    const exporters::Exporter* installed = delivery.exporter.empty() ? nullptr : registry.find(delivery.exporter);
    if (installed == nullptr && delivery.own == nullptr)
        return std::unexpected(EngineError::doc(fmt::format("`{}` is not available yet", delivery.command)));
    // The overset stories are looked for on a thread of their own from when
    // the exporter has done its pages (or, when it does not say, from when it
    // is done) while it finishes the file and the file is written (most of
    // which is waiting for the disk): all of them only read the snapshot, its
    // compositions and the bytes.
    const auto find_overset = [&request] { return overset_warnings(request.doc, request.cache); };
    // A future from std::async waits for its running thread in its destructor. So when the
    // exporter fails after the search has begun, the error return still waits, and the thread does
    // not outlive the request it reads.
    std::future<std::vector<std::string>> overset;
    // May be called more than once: the exporter can call it and run_export calls it again later,
    // and `overset.valid()` makes the later call do nothing. For rows with `overset` unset the
    // search is not started.
    const auto start_overset = [&] {
        if (!delivery.overset || overset.valid()) return;
        try {
            // The policy is named because the default one may put the work off until get(), and
            // then nothing would run beside the writing.
            overset = std::async(std::launch::async, find_overset);
        } catch (const std::system_error&) {
            overset = std::async(std::launch::deferred, find_overset);  // no thread to be had: after the file
        }
    };
    // The callback holds references to locals of this function, so an exporter must not keep it
    // for later use.
    exporters::Request told{request.doc, request.cache, request.params, start_overset};
    auto exported = installed != nullptr ? (*installed)(told) : delivery.own(told);
    if (!exported) {
        // A number the writer could not write: name the first item whose numbers are out of their ranges.
        const std::string text = exported.error().text();
        // This rests on the wording of the error: only a text containing `not finite` starts the
        // look for an item, whose place is added in brackets. When none is found, the exporter's
        // error goes out unchanged.
        if (text.find("not finite") != std::string::npos) {
            if (auto where = reach::first_unfit_item(request.doc))
                return std::unexpected(EngineError::doc(fmt::format("{} ({})", text, *where)));
        }
        return std::unexpected(exported.error());
    }
    // Covers exporters that did not make the call themselves. It has to come before put_bytes, or
    // the search would not overlap the writing.
    start_overset();
    auto put = put_bytes(delivery, request.params, exported->bytes, exported->answer, write);
    // get() waits for the search, or runs it here if it was deferred. It comes before the test of
    // `put`, so the search is over whether or not the write succeeded. The overset warnings land
    // after the exporter's own.
    if (overset.valid())
        for (std::string& w : overset.get()) exported->warnings.push_back(std::move(w));
    if (!put) return std::unexpected(put.error());
    return with_warnings(delivery, std::move(exported->warnings), std::move(exported->answer));
}

// No warnings and an empty list differ here: std::nullopt leaves the `warnings` key out, while an
// empty vector gives an empty array.
Result deliver_output(const base::json::Value& params, std::span<const std::uint8_t> bytes,
                      std::optional<std::vector<std::string>> warnings, base::json::Object answer) {
    const Delivery listed{.warnings = warnings ? Listing::Always : Listing::Never};
    return answer_export(listed, params, bytes, std::move(warnings).value_or(std::vector<std::string>{}),
                         std::move(answer), replace_file);
}

namespace {

// The overset cells of the tables a composition placed, and of the tables in
// their cells, each once (a repeated header row shows cells counted where
// the row first stands; a row split over frames shows a cell once a frame).
void add_overset_cells(const velmora_compose::ComposedStory& composed, const velmora_doc::Document& doc,
                       velmora_doc::ids::StoryId story, std::set<std::array<std::uint64_t, 3>>& seen,
                       std::vector<OversetStory>& out, std::size_t depth = 0) {
    // Tables nest through their cells, and this ends the recursion once it is deeper than
    // kMaxNesting; a call at exactly that depth is still carried out.
    if (depth > velmora_doc::story::kMaxNesting) return;
    for (const velmora_compose::FrameText& frame : composed.frames) {
        // Filled at the first reported cell of a frame and reused for the others in it, so frames
        // with nothing to report skip the page lookup.
        std::optional<std::string> where;
        for (const velmora_compose::table::TableFrag& fragment : frame.tables) {
            for (const velmora_compose::table::FragRow& row : fragment.cells.rows()) {
                // Rows set relative to their top hold no overset cell.
                if (row.repeated || !row.cells || row.cells->relative) continue;
                for (const velmora_compose::table::PlacedCell& cell : row.cells->placed) {
                    if (!cell.story) continue;
                    // The insert comes last in the condition, so only a cell that passed the other
                    // tests enters `seen`. A cell met again in a later frame finds its table, row
                    // and column there and is not reported twice.
                    if (cell.story->overset_at && cell.overset && cell.text &&
                        seen.insert({fragment.table, cell.row, cell.column}).second) {
                        // Clamped because substr throws when the start is past the end: with 10
                        // bytes of text and overset_at 12, `from` is 10, `hidden` is 0 and nothing
                        // is reported. The offset counts bytes, `hidden` counts characters.
                        const std::size_t from = std::min(*cell.story->overset_at, cell.text->size());
                        const std::size_t hidden = base::utf8::count_chars(std::string_view(*cell.text).substr(from));
                        if (hidden > 0) {
                            if (!where) {
                                const auto page = velmora_doc::notes::page_of_item(doc, frame.item);
                                where = page ? fmt::format("page {}", doc.page_name(*page)) : "the pasteboard";
                            }
                            // Rows and columns count from 0 in the composition and from 1 in
                            // messages: row 0, column 2 is shown as row 1, column 3. The story is
                            // the outermost one, even for a cell of a nested table.
                            out.push_back({story, *where, hidden, OversetStory::Cell{cell.row + 1, cell.column + 1}});
                        }
                    }
                    // Runs for cells already in `seen` as well, and passes the same set on, so
                    // cells of nested tables are also reported once.
                    if (!cell.story->frames.empty() && !cell.story->frames.front().tables.empty())
                        add_overset_cells(*cell.story, doc, story, seen, out, depth + 1);
                }
            }
        }
    }
}

}  // namespace

// Adds for each story first its own overset text, then its overset cells, and the warnings keep
// that order. A story without frames is passed over, and so is one for which the cache gives no
// composition.
std::vector<OversetStory> overset_stories(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache) {
    std::vector<OversetStory> out;
    for (const auto id : doc.stories.keys()) {
        const velmora_doc::story::Story* story = doc.story(id);
        if (story == nullptr || story->frames.empty()) continue;
        const velmora_compose::SharedComposed composed = cache.get(doc, id);
        if (!composed) continue;
        const std::size_t before = out.size();
        // What does not fit is left over after the last frame, so the page of that frame is named,
        // or the pasteboard when it is on none. For the text `abcdef` with overset_at 4, two
        // characters are hidden.
        if (composed->overset_at) {
            const std::string text = story->text.str();
            const std::size_t from = std::min(*composed->overset_at, text.size());
            const std::size_t hidden = base::utf8::count_chars(std::string_view(text).substr(from));
            const std::optional<std::uint64_t> page = velmora_doc::notes::page_of_item(doc, story->frames.back());
            out.push_back({id, page ? fmt::format("page {}", doc.page_name(*page)) : std::string("the pasteboard"), hidden});
        }
        if (!story->tables.empty()) {
            std::set<std::array<std::uint64_t, 3>> seen;
            add_overset_cells(*composed, doc, id, seen, out);
        }
        // `before` marks where this story's entries start, so the words are cut once, and only for
        // a story with something to report.
        if (out.size() > before) {
            const std::string words = first_words(story->text.str());
            for (std::size_t i = before; i < out.size(); ++i) out[i].words = words;
        }
    }
    return out;
}

// The two endings read, for one hidden character, `the 1 character the layout does not show is
// exported` and `1 character is not printed`; for 12 they change to `characters` and `are`.
std::string overset_warning(const OversetStory& overset, bool exported) {
    const bool one = overset.hidden == 1;
    const std::string fate =
        exported ? fmt::format("the {} character{} the layout does not show {} exported", overset.hidden,
                               one ? "" : "s", one ? "is" : "are")
                 : fmt::format("{} character{} not printed", overset.hidden, one ? " is" : "s are");
    // A story is named by its first words, as the layout shows it.
    const std::string story = named_story(overset.words);
    // A cell whose story has no first words is named without the story: `a cell (row 2, column 3)
    // of a table is overset on page 4: 12 characters are not printed`.
    if (overset.cell)
        return fmt::format("a cell (row {}, column {}) of {} is overset on {}: {}", overset.cell->row,
                           overset.cell->column, overset.words.empty() ? "a table" : "the table in " + story,
                           overset.where, fate);
    return fmt::format("{} is overset on {}: {}", story, overset.where, fate);
}

// Passes false, so the texts say `not printed`. Lost cross references follow the overset stories,
// so the `overset` flag of a Delivery and the booklet's warnings bring them too.
std::vector<std::string> overset_warnings(const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache) {
    std::vector<std::string> out;
    for (const OversetStory& overset : overset_stories(doc, cache)) out.push_back(overset_warning(overset, false));
    for (const LostCrossRef& lost : lost_cross_refs(doc, &cache)) out.push_back(lost_cross_ref_text(lost));
    return out;
}

// Only the selection counts: the first selected item is a text frame, or no
// item is selected and text is.
Availability has_story_target(const Session& session) {
    // The empty object names no story or frame, which leaves story_of only the session to go by;
    // export_text_command passes the caller's own parameters instead.
    if (text::story_of(session, base::json::Value(base::json::Object{}))) return {};
    return std::unexpected(std::string(kNoStoryTarget));
}

}  // namespace velmora_engine::cmd::export_
