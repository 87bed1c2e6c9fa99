#include "pdf/command.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/json/text.hpp"
#include "compose/view/cache.hpp"
#include "engine/session.hpp"
#include "pdf/export.hpp"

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
        auto report = export_::export_pdf_with_report(doc, *s.cache, *options);
        if (!report) return std::unexpected(velmora_engine::EngineError::doc(report.error().text()));
        return velmora_engine::PdfExport{std::move(report->bytes), std::move(report->warnings), report->pages};
    };
}

}  // namespace velmora_pdf::command
