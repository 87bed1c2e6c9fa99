// The PDF export as the session's service for "file.exportPdf": the options
// read from the command's parameters, and the export of the active document.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "engine/error.hpp"
#include "pdf/pdf.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_engine {
class Session;
}
namespace velmora_compose::cache {
class Cache;
}

namespace velmora_pdf::command {

// The page selection of "pages" for a document of `page_count` pages: none
// selects every page; the error is `command`'s invalid-parameters error.
[[nodiscard]] std::expected<std::optional<std::vector<std::uint64_t>>, velmora_engine::EngineError> pages_param(
    std::string_view command, const base::json::Value& params, std::uint64_t page_count);

// The object number of the first entry of the first "/Kids[" array of a PDF.
[[nodiscard]] std::optional<std::uint64_t> first_page_ref(std::span<const std::uint8_t> pdf);

// The flattening resolution of "flatten" in pixels per inch; none without
// flattening.
[[nodiscard]] std::expected<std::optional<double>, velmora_engine::EngineError> flatten_from_params(
    const base::json::Value& params);

// "file.exportPdf" on the active document: options, the rewriting passes,
// the writer, the updates of the finished bytes and the passes' warnings.
[[nodiscard]] std::expected<ExportReport, velmora_engine::EngineError> export_for_params(
    velmora_engine::Session& session, const base::json::Value& params);
// The same export of one snapshot: reads nothing but the document, the cache
// and the parameters, so it may run on any thread.
[[nodiscard]] std::expected<ExportReport, velmora_engine::EngineError> export_for_params(
    const velmora_doc::Document& doc, velmora_compose::cache::Cache& cache, const base::json::Value& params,
    std::function<void()> pages_done = nullptr);

// The export options of "file.exportPdf" for a document of `page_count`
// pages; the error is the command's invalid-parameters error.
[[nodiscard]] std::expected<PdfOptions, velmora_engine::EngineError> options_from_params(
    const base::json::Value& params, std::uint64_t page_count);

// The catalog entries of the viewer parameters ("fullScreen",
// "bookmarksPanel", "pageZavedu") and the open action's destination ("view").
struct ViewerSettings {
    std::string entries;
    std::optional<std::string> destination;
};
[[nodiscard]] std::expected<ViewerSettings, velmora_engine::EngineError> viewer_settings_from_params(
    const base::json::Value& params);

// The incremental updates after an export: page transparency groups, viewer
// settings, page durations ("advanceSeconds") and transitions; a step that
// fails leaves the bytes and adds its warning. `spreads`: the document spread
// of each page of the file; `finds`: what the writing of those pages noted
// of them (a flag a page for their transparency).
void apply_updates(const velmora_doc::Document& doc, const PdfOptions& options, const base::json::Value& params,
                   const ViewerSettings& viewer, std::span<const std::size_t> spreads, std::vector<std::uint8_t>& bytes,
                   std::vector<std::string>& warnings, const SheetFinds& finds);

// Installs the "pdf" exporter, the booklet writer, the print spooler and the book's
// chapter export and join as the session's services.
void install(velmora_engine::Session& session);

}  // namespace velmora_pdf::command
