#include "pdf/command.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/json/text.hpp"
#include "compose/view/cache.hpp"
#include "engine/session.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "pdf/export.hpp"
#include "pdf/transitions.hpp"

namespace velmora_pdf::command {

namespace {

constexpr std::string_view kCommand = "file.exportPdf";

velmora_engine::EngineError invalid(std::string message) {
    return velmora_engine::EngineError::invalid_params(std::string(kCommand), std::move(message));
}

std::string compact_of(const base::json::Value& value) { return base::json::to_compact(value).value_or("?"); }

// A whole number n with 1 ≤ n ≤ count, as a 0-based index.
std::optional<std::uint64_t> page_of(const base::json::Value& value, std::uint64_t count) {
    if (value.kind() == base::json::Kind::U64) {
        const std::uint64_t n = value.as_u64();
        if (n >= 1 && n <= count) return n - 1;
        return std::nullopt;
    }
    if (value.kind() == base::json::Kind::F64) {
        const double d = value.as_f64_exact();
        if (std::isfinite(d) && d == std::trunc(d) && d >= 1.0 && d <= static_cast<double>(count)) {
            return static_cast<std::uint64_t>(d) - 1;
        }
    }
    return std::nullopt;
}

bool bool_or(const base::json::Value& params, std::string_view key, bool fallback) {
    const base::json::Value* v = params.find(key);
    return v != nullptr && v->is_bool() ? v->as_bool() : fallback;
}

double number_or(const base::json::Value& params, std::string_view key, double fallback) {
    const base::json::Value* v = params.find(key);
    if (v == nullptr || !v->is_number()) return fallback;
    const double d = v->as_f64();
    return std::isfinite(d) ? d : fallback;
}

}  // namespace

std::expected<ViewerSettings, velmora_engine::EngineError> viewer_settings_from_params(const base::json::Value& params) {
    ViewerSettings out;
    const bool full_screen = bool_or(params, "fullScreen", false);
    if (full_screen) out.entries += "/PageMode/FullScreen";
    if (bool_or(params, "bookmarksPanel", false) && !full_screen) out.entries += "/PageMode/UseOutlines";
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
            out.destination = "/Fit";
        } else if (name == "fitWidth") {
            out.destination = "/FitH null";
        } else if (name == "actual") {
            out.destination = "/XYZ null null 1";
        } else {
            return std::unexpected(invalid(fmt::format("unknown view `{}` (fitPage, fitWidth, actual)", name)));
        }
    }
    return out;
}

void apply_updates(const velmora_doc::Document& doc, const PdfOptions& options, const base::json::Value& params,
                   const ViewerSettings& viewer, std::vector<std::uint8_t>& bytes, std::vector<std::string>& warnings) {
    const std::vector<std::size_t> spreads = export_::sheet_spreads(doc, options);
    auto step = [&](std::optional<std::vector<std::uint8_t>> updated, std::string_view warning) {
        if (updated) {
            bytes = std::move(*updated);
        } else {
            warnings.emplace_back(warning);
        }
    };
    // 1. Blend space of the sheets that hold transparency.
    std::vector<bool> flags;
    for (const std::size_t spread : spreads) {
        bool transparent = false;
        if (spread < doc.spreads.size()) {
            for (const auto& item : doc.spreads[spread]->items) transparent = transparent || item->involves_transparency();
        }
        flags.push_back(transparent);
    }
    if (std::find(flags.begin(), flags.end(), true) != flags.end()) {
        step(transitions::add_blend_space(bytes, flags, doc.settings.blend_space == velmora_doc::BlendSpace::Cmyk),
             "the transparency blend space couldn't be set");
    }
    // 2. Viewer settings.
    std::string entries = viewer.entries;
    if (viewer.destination) {
        const std::string_view text = transitions::as_text(bytes);
        if (const std::size_t kids = text.find("/Kids["); kids != std::string_view::npos) {
            std::size_t at = kids + 6;
            while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
            if (const auto first = transitions::int_after(text.substr(at), "")) {
                entries += fmt::format("/OpenAction[{} 0 R{}]", *first, *viewer.destination);
            }
        }
    }
    if (!entries.empty()) step(transitions::add_catalog_entries(bytes, entries), "the PDF view options couldn't be set");
    // 3. Page timing.
    const double advance = number_or(params, "advanceSeconds", 0.0);
    if (advance > 0.0) {
        const std::vector<std::optional<std::string>> durations(spreads.size(), fmt::format("/Dur {:.2f}", advance));
        step(transitions::add_page_entries(bytes, durations), "page timings couldn't be set");
    }
    // 4. Transitions of each sheet's first page.
    std::vector<std::optional<velmora_doc::page::PageTransition>> transitions_of;
    for (const std::size_t spread : spreads) {
        std::optional<velmora_doc::page::PageTransition> t;
        if (spread < doc.spreads.size() && !doc.spreads[spread]->pages.empty()) {
            t = doc.spreads[spread]->pages.front().transition;
        }
        transitions_of.push_back(t);
    }
    if (std::any_of(transitions_of.begin(), transitions_of.end(), [](const auto& t) { return t.has_value(); })) {
        step(transitions::add_transitions(bytes, transitions_of), "page transitions couldn't be added to this PDF");
    }
}

std::expected<PdfOptions, velmora_engine::EngineError> options_from_params(const base::json::Value& params,
                                                                         std::uint64_t page_count) {
    PdfOptions options;
    if (const base::json::Value* pages = params.find("pages"); pages != nullptr && !pages->is_null()) {
        if (pages->is_number()) {
            const auto page = page_of(*pages, page_count);
            if (!page) return std::unexpected(invalid(fmt::format("bad page {}", compact_of(*pages))));
            options.pages = std::vector<std::uint64_t>{*page};
        } else if (const std::string* text = pages->if_string()) {
            auto parsed = parse_page_range(*text, page_count);
            if (!parsed) return std::unexpected(invalid(parsed.error().text()));
            options.pages = std::move(*parsed);
        } else if (const base::json::Array* list = pages->if_array()) {
            std::vector<std::uint64_t> out;
            for (const base::json::Value& v : *list) {
                if (!v.is_number()) return std::unexpected(invalid(fmt::format("bad `pages`: {}", compact_of(*pages))));
                const auto page = page_of(v, page_count);
                if (!page) return std::unexpected(invalid(fmt::format("bad page {}", compact_of(v))));
                out.push_back(*page);
            }
            options.pages = std::move(out);
        } else {
            return std::unexpected(invalid(fmt::format("bad `pages`: {}", compact_of(*pages))));
        }
    }
    if (const base::json::Value* title = params.find("title"); title != nullptr && title->is_string()) {
        options.title = title->as_string();
    }
    if (const base::json::Value* author = params.find("author"); author != nullptr && author->is_string()) {
        options.author = author->as_string();
    }
    if (const base::json::Value* marks = params.find("marks")) {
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
    if (const base::json::Value* standard = params.find("standard"); standard != nullptr && standard->is_string()) {
        const auto parsed = Standard::parse(standard->as_string());
        if (!parsed) {
            return std::unexpected(invalid(fmt::format("unknown standard `{}` (none, x4, a2b)", standard->as_string())));
        }
        options.standard = *parsed;
    }
    return options;
}

void install(velmora_engine::Session& session) {
    session.hooks.export_pdf = [](velmora_engine::Session& s, const base::json::Value& params)
        -> std::expected<velmora_engine::PdfExport, velmora_engine::EngineError> {
        const velmora_engine::DocState* state = s.active_doc();
        if (state == nullptr) return std::unexpected(velmora_engine::EngineError::no_document());
        const velmora_doc::Document& doc = *state->doc;
        auto options = options_from_params(params, doc.page_count());
        if (!options) return std::unexpected(options.error());
        auto viewer = viewer_settings_from_params(params);
        if (!viewer) return std::unexpected(viewer.error());
        auto report = export_::export_pdf_with_report(doc, *s.cache, *options);
        if (!report) return std::unexpected(velmora_engine::EngineError::doc(report.error().text()));
        apply_updates(doc, *options, params, *viewer, report->bytes, report->warnings);
        return velmora_engine::PdfExport{std::move(report->bytes), std::move(report->warnings), report->pages};
    };
}

}  // namespace velmora_pdf::command
