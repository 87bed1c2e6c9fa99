// The presentation export: every selected page a slide of the first page's
// size, the fonts used embedded where their licences allow, the whole package
// in memory.
#pragma once

#include <expected>

#include "pptx/package.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_compose::cache {
class Cache;
}

namespace velmora_pptx {

// The presentation of the document's selected pages; the document is not changed.
[[nodiscard]] std::expected<PptxExport, PptxError> export_pptx(const velmora_doc::Document& doc,
                                                               velmora_compose::cache::Cache& cache,
                                                               const PptxOptions& options);

}  // namespace velmora_pptx
