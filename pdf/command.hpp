// The PDF export as the session's service for "file.exportPdf": the options
// read from the command's parameters, and the export of the active document.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "base/json/value.hpp"
#include "engine/error.hpp"
#include "pdf/pdf.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_pdf::command {

// The export options of "file.exportPdf" for a document of `page_count`
// pages; the error is the command's invalid-parameters error.
[[nodiscard]] std::expected<PdfOptions, velmora_engine::EngineError> options_from_params(
    const base::json::Value& params, std::uint64_t page_count);

// Installs the export as the session's PDF export service.
void install(velmora_engine::Session& session);

}  // namespace velmora_pdf::command
