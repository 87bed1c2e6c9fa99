// The PDF export as the session's service for "file.exportPdf": the options
// read from the command's parameters, and the export of the active document.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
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

namespace velmora_pdf::command {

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
// fails leaves the bytes and adds its warning.
void apply_updates(const velmora_doc::Document& doc, const PdfOptions& options, const base::json::Value& params,
                   const ViewerSettings& viewer, std::vector<std::uint8_t>& bytes, std::vector<std::string>& warnings);

// Installs the export as the session's PDF export service.
void install(velmora_engine::Session& session);

}  // namespace velmora_pdf::command
