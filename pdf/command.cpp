/*
 * Turns JSON export parameters into a finished PDF and wires that work into an engine session. The
 * main path validates the parameters, runs the document through the flattening, hidden-layer and
 * effect passes, exports what they leave, then patches the written bytes with viewer, timing and
 * transition entries. `install` registers that path as the "pdf" exporter and fills the session's
 * hooks for printing, booklets, chapters and books; those hooks call the exporter directly and
 * skip the passes and the patches. A book written as one file goes through `BookFile`, which keeps
 * a composition cache per chapter so that later chapters can be composed ahead of the one being
 * written.
 */
#include "pdf/command.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/json/text.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/exporters.hpp"
#include "engine/session.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "pdf/export.hpp"
#include "pdf/flatten.hpp"
#include "pdf/transitions.hpp"
#include "render/pdf/pdf_page.hpp"
#include "tovel-libs/print/print.hpp"

namespace velmora_pdf::command {

namespace {

// Names the command in the errors made by `invalid` and in the page errors of
// `options_from_params`, so a bad parameter given to the print hook is also reported under this
// name.
constexpr std::string_view kCommand = "file.exportPdf";

velmora_engine::EngineError invalid(std::string message) {
    return velmora_engine::EngineError::invalid_params(std::string(kCommand), std::move(message));
}

// A value that can't be written as JSON becomes "?", so that building an error message can't
// itself fail.
std::string compact_of(const base::json::Value& value) { return base::json::to_compact(value).value_or("?"); }

// The spooler's job for a print request: collated and scaled to the paper.
tovel_print::Job print_job(const velmora_engine::PrintJob& request) {
    tovel_print::Job job;
    job.title = request.title;
    job.destination = request.printer;
    job.copies = request.copies;
    job.collate = true;
    job.fit_to_page = true;
    return job;
}

// A JSON integer n with 1 ≤ n ≤ count, as a 0-based index.
std::optional<std::uint64_t> page_of(const base::json::Value& value, std::uint64_t count) {
    // The kind is checked before the value is read: a negative number, a string or null is no page
    // number.
    if (value.kind() != base::json::Kind::U64) return std::nullopt;
    const std::uint64_t n = value.as_u64();
    // Testing n ≥ 1 first keeps n - 1 from wrapping round for 0. With count 10, 1 gives 0, 10
    // gives 9, and 0 and 11 give nothing.
    if (n >= 1 && n <= count) return n - 1;
    return std::nullopt;
}

// A missing key and a value of another type both give the fallback: the string "true" or the
// number 1 doesn't switch an option on.
bool bool_or(const base::json::Value& params, std::string_view key, bool fallback) {
    const base::json::Value* v = params.find(key);
    return v != nullptr && v->is_bool() ? v->as_bool() : fallback;
}

// As `bool_or`, but a number that isn't finite gives the fallback too, so callers can compare and
// format the result without testing for NaN or infinity.
double number_or(const base::json::Value& params, std::string_view key, double fallback) {
    const base::json::Value* v = params.find(key);
    if (v == nullptr || !v->is_number()) return fallback;
    const double d = v->as_f64();
    return std::isfinite(d) ? d : fallback;
}

// The book written as one file: each chapter composed with a fresh cache, as a
// chapter's own export is.
class BookFile final : public velmora_engine::BookPdfWriter {
public:
    // Three outcomes: an error, an empty optional passed on when the writer gives no report for
    // the chapter, or the chapter's pages with its warnings and cross-reference index. `upcoming`
    // lists chapters that may be composed ahead while this one is written.
    std::expected<std::optional<velmora_engine::ChapterPages>, velmora_engine::EngineError> add(
        const velmora_doc::Document& doc, std::span<const velmora_doc::Document* const> upcoming) override {
        // The cache the chapter's stories were composed into ahead, or a fresh one. One composed into for
        // another chapter stays until the writer, which stops that work as it goes on, has done with it.
        std::unique_ptr<velmora_compose::cache::Cache> own;
        // Caches are found by the document's address, so a chapter has to be the same object here
        // as it was in an earlier call's `upcoming`; a copy at another address would start from a
        // fresh cache. The cache is moved out of the map before its entry is erased, which leaves
        // this call as its owner.
        if (auto found = caches_.find(&doc); found != caches_.end()) {
            own = std::move(found->second);
            caches_.erase(found);
        } else {
            own = cache_for(doc);
        }
        // The writer gets plain pointers, while `caches_` keeps ownership. Adding further entries
        // to the map doesn't move the caches, so pointers gathered early in the loop stay valid.
        std::vector<export_::BookWriter::Next> next;
        for (const velmora_doc::Document* later : upcoming) {
            std::unique_ptr<velmora_compose::cache::Cache>& cache = caches_[later];
            // A chapter can be upcoming in several calls in a row; its cache is made the first
            // time and used again after that, which keeps what was composed into it.
            if (!cache) cache = cache_for(*later);
            next.push_back({later, cache.get()});
        }
        // `report` is an expected holding an optional, hence the two tests that follow: the first
        // for failure, the second for a chapter without a report.
        auto report = writer_.add(doc, *own, next);
        if (!report) return std::unexpected(velmora_engine::EngineError::doc(report.error().text()));
        if (!*report) return std::nullopt;
        // The index is taken from the cache here because the cache is given away at the end of
        // this method. The overset warnings below need it for the same reason, so both must stay
        // ahead of the hand-over.
        velmora_engine::ChapterPages chapter{(*report)->pages, std::move((*report)->warnings), own->xref_index_built(doc)};
        start_pages_.erase(&doc);
        for (std::string& w : velmora_engine::cmd::export_::overset_warnings(doc, *own))
            chapter.warnings.push_back(std::move(w));
        // Its compositions, every line of every page, take a while to free: a worker does it, while
        // this thread goes on to the next chapter's pages.
        velmora_compose::let_go_on_worker(std::shared_ptr<velmora_compose::cache::Cache>(std::move(own)));
        return chapter;
    }
    // Gives a chapter the cross-reference pages to start from. It has an effect on a chapter's
    // output when called before that chapter's `add`, which takes the cache out of the map.
    void start_xref_pages_from(const velmora_doc::Document& doc,
                               std::shared_ptr<const velmora_compose::xref::XrefIndex> pages) override {
        // A chapter that was already upcoming has its cache, so the index goes straight in.
        // Otherwise it waits in `start_pages_` until `cache_for` makes the cache.
        if (auto made = caches_.find(&doc); made != caches_.end()) {
            made->second->start_xref_index_from(std::move(pages));
        } else {
            // A second call before the cache exists replaces the pages given by the first.
            start_pages_[&doc] = std::move(pages);
        }
    }
    // Uses up the writer, so it is called once, after the last chapter has been added.
    std::expected<std::vector<std::uint8_t>, velmora_engine::EngineError> finish() override {
        auto bytes = std::move(writer_).finish();
        if (!bytes) return std::unexpected(velmora_engine::EngineError::doc(bytes.error().text()));
        return std::move(*bytes);
    }

private:
    // A chapter's cache, starting from the pages given for it.
    std::unique_ptr<velmora_compose::cache::Cache> cache_for(const velmora_doc::Document& doc) {
        // The starting index is set before the cache is handed out, so nothing is composed into it
        // without those pages. The entry is then erased, since its pointer has been moved from.
        auto cache = std::make_unique<velmora_compose::cache::Cache>();
        if (auto given = start_pages_.find(&doc); given != start_pages_.end()) {
            cache->start_xref_index_from(std::move(given->second));
            start_pages_.erase(given);
        }
        return cache;
    }
    // The caches of the chapters after the one written, which the writer composes into ahead: they outlive it.
    std::map<const velmora_doc::Document*, std::unique_ptr<velmora_compose::cache::Cache>> caches_;
    // The pages given for chapters whose caches are not made yet.
    std::map<const velmora_doc::Document*, std::shared_ptr<const velmora_compose::xref::XrefIndex>> start_pages_;
    // Declared after the caches on purpose: members are destroyed in reverse order, so the writer
    // goes first, while the caches it may still be composing into exist. Moving this above
    // `caches_` would break that.
    export_::BookWriter writer_;
};

}  // namespace

// Reads `pages` as a single number, a range string or an array of numbers, all counted from 1, and
// gives 0-based indices. Missing or null gives an empty optional, which stands for the whole
// document; this differs from an empty array, which gives an empty list.
std::expected<std::optional<std::vector<std::uint64_t>>, velmora_engine::EngineError> pages_param(
    std::string_view command, const base::json::Value& params, std::uint64_t page_count) {
    // Reports under the caller's command name, not `kCommand`, because the command is a parameter
    // of this function.
    auto refuse = [&](std::string message) {
        return std::unexpected(velmora_engine::EngineError::invalid_params(std::string(command), std::move(message)));
    };
    const base::json::Value* pages = params.is_object() ? params.find("pages") : nullptr;
    if (pages == nullptr || pages->is_null()) return std::nullopt;
    // Any number is taken here, so that 0 or a negative one is refused as a bad page and not as a
    // malformed `pages`.
    if (pages->is_number()) {
        const auto page = page_of(*pages, page_count);
        if (!page) return refuse(fmt::format("bad page {}", compact_of(*pages)));
        return std::vector<std::uint64_t>{*page};
    }
    if (const auto* text = pages->if_string()) {
        auto parsed = parse_page_range(*text, page_count);
        if (!parsed) return refuse(parsed.error().text());
        return std::move(*parsed);
    }
    if (const base::json::Array* list = pages->if_array()) {
        // Order and duplicates are kept: [3, 1, 3] in a three-page document gives 2, 0, 2. One bad
        // entry refuses the whole list, with that entry in the message.
        std::vector<std::uint64_t> out;
        out.reserve(list->size());
        for (const base::json::Value& v : *list) {
            const auto page = page_of(v, page_count);
            if (!page) return refuse(fmt::format("bad page {}", compact_of(v)));
            out.push_back(*page);
        }
        return out;
    }
    return refuse(fmt::format("bad `pages`: {}", compact_of(*pages)));
}

// Finds the object number of the first child in the first /Kids array of the file, for use as the
// target of an open action. For bytes holding "/Kids[12 0 R" it gives 12. The match is exact, so
// an array written with a blank before the bracket isn't found.
std::optional<std::uint64_t> first_page_ref(std::span<const std::uint8_t> pdf) {
    // Searched in the raw bytes: replacing malformed UTF-8 could never make
    // or break the ASCII key and number looked for.
    const std::string_view text = transitions::as_text(pdf);
    const std::size_t kids = text.find("/Kids[");
    if (kids == std::string_view::npos) return std::nullopt;
    // 6 is the length of "/Kids[", which puts `at` on the first byte inside the array.
    std::size_t at = kids + 6;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (at < text.size() && blank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !blank(text[end])) ++end;
    std::string_view token(text.data() + at, end - at);
    // `from_chars` doesn't accept a leading plus sign, so it is taken off first. A lone "+" leaves
    // nothing and is refused by the next test.
    if (token.starts_with('+')) token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be digits and fit in 64 bits. An empty array, whose token starts with
    // "]", therefore gives no page, and so does a number that overflows.
    if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
    return value;
}

// Builds dictionary text for the PDF catalog and, separately, the tail of an open action, which
// can't be completed until the first page's object number is known. Unknown names are errors,
// while a `pageZavedu` or `view` that isn't a string is ignored.
std::expected<ViewerSettings, velmora_engine::EngineError> viewer_settings_from_params(const base::json::Value& params) {
    ViewerSettings out;
    const bool full_screen = bool_or(params, "fullScreen", false);
    if (full_screen) out.entries += "/PageMode/FullScreen";
    // Both options write the same key, /PageMode, and a dictionary may hold it once, so full
    // screen wins when both are on.
    if (bool_or(params, "bookmarksPanel", false) && !full_screen) out.entries += "/PageMode/UseOutlines";
    // The table maps the parameter's names to ready-made catalog entries; "twoUp", for example,
    // adds "/PageLayout/TwoPageLeft".
    if (const base::json::Value* layout = params.find("pageZavedu"); layout != nullptr && layout->is_string()) {
        const std::string& name = layout->as_string();
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLayouts{{
            {"single", "/PageLayout/SinglePage"},
            {"continuous", "/PageLayout/OneColumn"},
            {"twoUp", "/PageLayout/TwoPageLeft"},
            {"twoUpCover", "/PageLayout/TwoPageRight"},
            {"twoUpContinuous", "/PageLayout/TwoColumnRight"},
        }};
        const auto found = std::find_if(kLayouts.begin(), kLayouts.end(), [&](const auto& l) { return l.first == name; });
        if (found == kLayouts.end()) return std::unexpected(invalid(fmt::format("unknown pageZavedu `{}`", name)));
        out.entries += found->second;
    }
    if (const base::json::Value* view = params.find("view"); view != nullptr && view->is_string()) {
        const std::string& name = view->as_string();
        if (name == "fitPage") {
            // A destination is what follows the page reference in the array, so "fitPage" on page
            // object 12 ends up as "/OpenAction[12 0 R/Fit]".
            out.destination = "/Fit";
        } else if (name == "fitWidth") {
            out.destination = "/FitH null";
        } else if (name == "actual") {
            // The two nulls leave the left and top position unchanged, and 1 is the zoom factor,
            // 100 %.
            out.destination = "/XYZ null null 1";
        } else {
            return std::unexpected(invalid(fmt::format("unknown view `{}` (fitPage, fitWidth, actual)", name)));
        }
    }
    return out;
}

// Patches the exported file in place, each step working on the bytes the one before left. No step
// can fail the export: one that can't be done leaves the bytes as they were and adds a warning.
// `spreads` holds the spread index of each sheet, in file order.
void apply_updates(const velmora_doc::Document& doc, const PdfOptions& options, const base::json::Value& params,
                   const ViewerSettings& viewer, std::span<const std::size_t> spreads, std::vector<std::uint8_t>& bytes,
                   std::vector<std::string>& warnings, const SheetFinds& finds) {
    auto step = [&](std::optional<std::vector<std::uint8_t>> updated, std::string_view warning) {
        if (updated) {
            bytes = std::move(*updated);
        } else {
            warnings.emplace_back(warning);
        }
    };
    // 1. Blend space of the sheets that hold transparency.
    const std::vector<bool>& flags = finds.transparent;
    // A file with no transparent sheet is left without a blend space.
    if (std::find(flags.begin(), flags.end(), true) != flags.end()) {
        // A standard fixes the blend space it allows: CMYK for PDF/X-4 output,
        // RGB for PDF/A (whose colours are written as RGB).
        bool cmyk = doc.settings->blend_space == velmora_doc::BlendSpace::Cmyk;
        // The standard overrides the document's own setting: a document set to CMYK still gets RGB
        // under PDF/A-2b, and one set to RGB gets CMYK under PDF/X-4.
        if (options.standard == Standard::PdfX4) cmyk = true;
        if (options.standard == Standard::PdfA2b) cmyk = false;
        step(transitions::add_blend_space(bytes, flags, cmyk), "the transparency blend space couldn't be set");
    }
    // 2. Viewer settings.
    std::string entries = viewer.entries;
    // Needs the page object number as it stands in the current bytes, so it is looked up after the
    // blend space step has rewritten them. If none is found, the open action is left out and the
    // other entries are still added.
    if (viewer.destination) {
        if (const auto first = first_page_ref(bytes)) {
            entries += fmt::format("/OpenAction[{} 0 R{}]", *first, *viewer.destination);
        }
    }
    if (!entries.empty()) step(transitions::add_catalog_entries(bytes, entries), "the PDF view options couldn't be set");
    // 3. Page timing.
    const double advance = number_or(params, "advanceSeconds", 0.0);
    // Zero, negative, missing and non-numeric values all mean no timing.
    if (advance > 0.0) {
        // Every sheet gets the same entry: with 2.5 seconds, each has "/Dur 2.50".
        const std::vector<std::optional<std::string>> durations(spreads.size(), fmt::format("/Dur {:.2f}", advance));
        step(transitions::add_page_entries(bytes, durations), "page timings couldn't be set");
    }
    // 4. Transitions of each sheet's first page.
    if (!finds.transitions) return;
    std::vector<std::optional<velmora_doc::page::PageTransition>> transitions_of;
    // One entry is pushed per sheet even where there is no transition, so that positions in the
    // list keep matching the sheets. A spread index out of range or a spread without pages gives
    // an empty entry.
    for (const std::size_t spread : spreads) {
        std::optional<velmora_doc::page::PageTransition> t;
        if (spread < doc.spreads.size() && !doc.spreads[spread]->pages.empty()) {
            t = doc.spreads[spread]->pages.front().transition;
        }
        transitions_of.push_back(t);
    }
    // The bytes are rewritten when at least one exported sheet has a transition; the list may be
    // all empty.
    if (std::any_of(transitions_of.begin(), transitions_of.end(), [](const auto& t) { return t.has_value(); })) {
        step(transitions::add_transitions(bytes, transitions_of), "page transitions couldn't be added to this PDF");
    }
}

// Translates the parameters that the exporter itself understands. `flatten`, the viewer settings
// and the page timing are read elsewhere. A bad `pages` or `standard` is refused, while other
// values of the wrong type are ignored or fall back to their defaults.
std::expected<PdfOptions, velmora_engine::EngineError> options_from_params(const base::json::Value& params,
                                                                         std::uint64_t page_count) {
    PdfOptions options;
    auto pages = pages_param(kCommand, params, page_count);
    if (!pages) return std::unexpected(pages.error());
    options.pages = std::move(*pages);
    if (const base::json::Value* title = params.find("title"); title != nullptr && title->is_string()) {
        options.title = title->as_string();
    }
    if (const base::json::Value* author = params.find("author"); author != nullptr && author->is_string()) {
        options.author = author->as_string();
    }
    if (const base::json::Value* marks = params.find("marks")) {
        // `true` turns on the three kinds of mark and leaves weight and offset at the defaults of
        // `PdfOptions`. An object turns on just the kinds it names and brings its own defaults for
        // the two measures.
        if (marks->is_bool() && marks->as_bool()) {
            options.marks.crop = options.marks.bleed = options.marks.page_info = true;
        } else if (marks->is_object()) {
            options.marks.crop = bool_or(*marks, "crop", false);
            options.marks.bleed = bool_or(*marks, "bleed", false);
            options.marks.page_info = bool_or(*marks, "pageInfo", false);
            options.marks.weight = number_or(*marks, "weight", 0.25);
            options.marks.offset = number_or(*marks, "offset", 6.0);
        }
    }
    options.spreads = bool_or(params, "spreads", false);
    options.bleed = bool_or(params, "bleed", false);
    options.compress_images = bool_or(params, "compressImages", false);
    options.tagged = bool_or(params, "tagged", false);
    options.media = bool_or(params, "media", false);
    if (const base::json::Value* standard = params.find("standard"); standard != nullptr && !standard->is_null()) {
        // A standard that is no name is refused, never exported as a plain PDF.
        if (!standard->is_string()) return std::unexpected(invalid("`standard` is a name: none, x4 or a2b"));
        const auto parsed = Standard::parse(standard->as_string());
        if (!parsed) {
            return std::unexpected(invalid(fmt::format("unknown standard `{}` (none, x4, a2b)", standard->as_string())));
        }
        options.standard = *parsed;
    }
    return options;
}

// An empty optional means no flattening, and comes from a missing key, null or `false`. Otherwise
// the result is the resolution in ppi: `true` is the same as "high", 300.
std::expected<std::optional<double>, velmora_engine::EngineError> flatten_from_params(
    const base::json::Value& params) {
    const base::json::Value* flatten = params.is_object() ? params.find("flatten") : nullptr;
    if (flatten == nullptr || flatten->is_null()) return std::nullopt;
    if (flatten->is_bool()) return flatten->as_bool() ? std::optional(300.0) : std::nullopt;
    if (const auto* name = flatten->if_string()) {
        if (*name == "high") return 300.0;
        if (*name == "medium") return 150.0;
        if (*name == "low") return 72.0;
    } else if (flatten->is_number()) {
        const double ppi = flatten->as_f64();
        // Both limits are allowed, so 36 and 1200 pass. A number outside them, like an unknown
        // name or another type, falls through to the refusal below.
        if (ppi >= 36.0 && ppi <= 1200.0) return ppi;
    }
    return std::unexpected(invalid("`flatten`: high|medium|low or 36–1200 ppi"));
}

// Exports the session's active document with the session's cache, so compositions already held
// there can be used again.
std::expected<ExportReport, velmora_engine::EngineError> export_for_params(velmora_engine::Session& session,
                                                                           const base::json::Value& params) {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return std::unexpected(velmora_engine::EngineError::no_document());
    return export_for_params(*state->doc, *session.cache, params);
}

std::expected<ExportReport, velmora_engine::EngineError> export_for_params(const velmora_doc::Document& doc,
                                                                           velmora_compose::cache::Cache& cache,
                                                                           const base::json::Value& params,
                                                                           std::function<void()> pages_done) {
    // Pages and flattening are checked before any pass runs, so a mistake in them is reported
    // without the cost of rasterising or composing.
    auto options = options_from_params(params, doc.page_count());
    if (!options) return std::unexpected(options.error());
    options->pages_done = std::move(pages_done);
    auto resolution = flatten_from_params(params);
    if (!resolution) return std::unexpected(resolution.error());

    // Each pass works on what the previous one left (copies are shallow).
    velmora_doc::Document current = doc;
    // Kept apart from the passes' own counts because the flattening result goes out of scope
    // before the warnings are written.
    std::uint64_t flattened = 0;
    // The outer dereference opens the expected, leaving the optional: this asks whether flattening
    // was requested, not whether parsing succeeded.
    if (*resolution) {
        flatten::Passed passed = flatten::flatten(current, cache, **resolution);
        current = std::move(passed.document);
        flattened = passed.count;
    }
    // These two passes run whether or not flattening was asked for. The effects pass takes the
    // document the hidden-layer pass returned, so what is exported carries the changes of both;
    // `doc` itself is left alone.
    flatten::Passed hidden = flatten::hidden_layers(current);
    flatten::Passed effects = flatten::rasterize_effects(hidden.document, cache);
    current = std::move(effects.document);

    auto report = export_::export_pdf_with_report(current, cache, *options);
    if (!report) return std::unexpected(velmora_engine::EngineError::doc(report.error().text()));
    // Unknown viewer names are reported only now, the PDF made.
    auto viewer = viewer_settings_from_params(params);
    if (!viewer) return std::unexpected(viewer.error());
    // Uses `current`, the document that was exported, so that the sheets' spread indices refer to
    // the same spreads. An unknown viewer name has returned an error by now, and the finished PDF
    // is dropped with it.
    apply_updates(current, *options, params, *viewer, report->sheet_spreads, report->bytes, report->warnings,
                  report->finds);
    if (effects.count > 0) {
        report->warnings.push_back(fmt::format(
            "{} object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images",
            effects.count));
    }
    if (hidden.count > 0) {
        report->warnings.push_back(fmt::format("{} placed PDF(s) with hidden layers exported as images", hidden.count));
    }
    // Flattening that found nothing to rasterise adds no warning.
    if (*resolution && flattened > 0) {
        report->warnings.push_back(fmt::format("transparency flattened: {} region(s) rasterised", flattened));
    }
    return std::move(*report);
}

// Fills in the session's exporter and hooks. The lambdas capture nothing: each gets its session,
// document or job as an argument, so none depends on the session passed here staying at its
// address.
void install(velmora_engine::Session& session) {
    using velmora_engine::EngineError;
    using velmora_engine::PdfExport;
    session.exporters->add("pdf", [](const velmora_engine::exporters::Request& request)
                                      -> std::expected<velmora_engine::exporters::Exported, EngineError> {
        auto report = export_for_params(request.doc, request.cache, request.params, request.pages_done);
        if (!report) return std::unexpected(report.error());
        return velmora_engine::exporters::Exported{
            std::move(report->bytes), std::move(report->warnings), base::json::Object{{"pages", report->pages}}};
    });
    // Imposes the active document as a booklet: two-up in reading order when asked for,
    // saddle-stitched otherwise.
    session.hooks.print_booklet = [](velmora_engine::Session& s, const velmora_engine::BookletRequest& request)
        -> std::expected<PdfExport, EngineError> {
        const velmora_engine::DocState* state = s.active_doc();
        if (state == nullptr) return std::unexpected(EngineError::no_document());
        export_::BookletOptions options;
        options.space_between = request.space_between;
        options.kind = request.two_up_consecutive ? export_::BookletKind::TwoUpConsecutive
                                                  : export_::BookletKind::SaddleStitch;
        auto report = export_::export_booklet(*state->doc, *s.cache, options);
        if (!report) return std::unexpected(EngineError::doc(report.error().text()));
        return PdfExport{std::move(report->bytes), std::move(report->warnings), report->pages};
    };
    // Reads its options as the exporter does, but goes straight to the export, so `flatten` and
    // the viewer parameters have no effect on what is printed.
    session.hooks.print_pdf = [](velmora_engine::Session& s,
                                 const base::json::Value& params) -> std::expected<PdfExport, EngineError> {
        const velmora_engine::DocState* state = s.active_doc();
        if (state == nullptr) return std::unexpected(EngineError::no_document());
        const velmora_doc::Document& doc = *state->doc;
        auto options = options_from_params(params, doc.page_count());
        if (!options) return std::unexpected(options.error());
        auto report = export_::export_pdf_with_report(doc, *s.cache, *options);
        if (!report) return std::unexpected(EngineError::doc(report.error().text()));
        // Counts document pages, not sheets: an eight-page document printed as spreads reports 8,
        // and a selection reports its number of entries.
        const std::uint64_t pages = options->pages ? options->pages->size() : doc.page_count();
        return PdfExport{std::move(report->bytes), {}, pages};
    };
    // Gives the command line as separate words, without running it. It shares `print_job` with
    // `submit_print` below, so both describe the same job.
    session.hooks.print_command = [](const velmora_engine::PrintJob& job) {
        std::vector<std::string> command{"lp"};
        for (std::string& arg : tovel_print::lp_args(print_job(job))) command.push_back(std::move(arg));
        return command;
    };
    session.hooks.submit_print = [](std::span<const std::uint8_t> bytes,
                                    const velmora_engine::PrintJob& job) -> std::expected<void, std::string> {
        auto sent = tovel_print::submit(bytes, print_job(job));
        if (!sent) return std::unexpected(sent.error().text());
        return {};
    };
    session.hooks.printers = [] {
        std::vector<velmora_engine::PrinterEntry> out;
        for (tovel_print::Printer& p : tovel_print::printers()) out.push_back({std::move(p.name), p.is_default});
        return out;
    };
    // Exports one chapter as a file of its own, for `merge_pdfs` below to join. The cache is
    // local, so nothing composed here carries over to the next chapter.
    session.hooks.export_chapter_pdf = [](const velmora_doc::Document& doc, std::string_view standard)
        -> std::expected<velmora_engine::ChapterPdf, EngineError> {
        velmora_compose::cache::Cache fresh;
        PdfOptions options;
        // An unknown name falls back to no standard here, where `options_from_params` would refuse
        // it.
        options.standard = Standard::parse(standard).value_or(Standard(Standard::None));
        auto report = export_::export_pdf_with_report(doc, fresh, options);
        if (!report) return std::unexpected(EngineError::doc(report.error().text()));
        velmora_engine::ChapterPdf chapter;
        // The page sizes from one reading of the chapter's file.
        for (const auto& [w, h] : velmora_render::pdf_page_sizes(report->bytes).value_or(std::vector<std::pair<double, double>>{})) {
            chapter.sizes.push_back({static_cast<float>(w), static_cast<float>(h)});
        }
        // Moved after the page sizes have been read from these bytes; the other way round, the
        // sizes would be read from an emptied buffer.
        chapter.bytes = std::move(report->bytes);
        chapter.warnings = std::move(report->warnings);
        for (std::string& w : velmora_engine::cmd::export_::overset_warnings(doc, fresh))
            chapter.warnings.push_back(std::move(w));
        return chapter;
    };
    // A new writer per call, so two books never share caches or output.
    session.hooks.book_pdf_writer = []() -> std::unique_ptr<velmora_engine::BookPdfWriter> {
        return std::make_unique<BookFile>();
    };
    session.hooks.merge_pdfs = [](std::span<const velmora_engine::ChapterPdf> chapters, std::string_view standard)
        -> std::expected<std::vector<std::uint8_t>, EngineError> {
        // Chapters are joined in the order given, each with the page sizes recorded when it was
        // exported.
        std::vector<export_::MergeInput> inputs;
        for (const velmora_engine::ChapterPdf& chapter : chapters) inputs.push_back({chapter.bytes, chapter.sizes});
        auto merged =
            export_::merge_pdfs(inputs, std::nullopt, Standard::parse(standard).value_or(Standard(Standard::None)));
        if (!merged) return std::unexpected(EngineError::doc(merged.error().text()));
        return std::move(*merged);
    };
}

}  // namespace velmora_pdf::command
