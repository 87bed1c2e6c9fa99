// The document model as the engine names it: the session's snapshots are
// velmora_doc::Document records, its selections velmora_doc selections.
#pragma once

#include <cstdint>

#include "doc/document/document.hpp"
#include "doc/document/selection.hpp"

namespace velmora_engine {

using Document = velmora_doc::Document;
using Selection = velmora_doc::selection::Selection;
using TextSel = velmora_doc::selection::TextSel;
using CellAddr = velmora_doc::selection::CellAddr;
using ItemId = velmora_doc::ids::ItemId;
using StoryId = velmora_doc::ids::StoryId;
using LayerId = velmora_doc::ids::LayerId;

// The table address of a text selection inside a footnote: the largest
// unsigned value as the table, the footnote's id as the row.
inline constexpr std::uint64_t kFootnoteTable = ~std::uint64_t{0};

}  // namespace velmora_engine
