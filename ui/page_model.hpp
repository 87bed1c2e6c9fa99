// The pages of an editing session's document in the document model, for the
// page renderer. The session's document does not yet carry the model, so its
// pages (count per spread and page size) are rebuilt as blank pages of the
// model; once it does, the renderer is given the snapshot itself.
#pragma once

#include "doc/document/document.hpp"
#include "engine/document.hpp"

namespace velmora_ui {

[[nodiscard]] velmora_doc::Document page_model(const velmora_engine::Document& doc);

}  // namespace velmora_ui
