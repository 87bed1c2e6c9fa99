// Bringing documents of older files up to the current model, in two steps.
//
// upgrade_json runs on the parsed JSON of every document loaded, before it is
// read: a story whose first frame is a vertical text frame and that says
// nothing about its own direction becomes vertical itself.
//
// upgrade runs on the read document with the file's format version: below
// version 2, "keepAllLines" (true) and "dropCapAlignLeft" (false) are pinned
// explicitly wherever the document leaves them to their defaults, because the
// defaults changed in version 2.
//
// Neither step fails, and a document that needs nothing is left as it is, so
// running a step twice changes nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

#include "base/json/value.hpp"
#include "doc/attrs/para_attrs.hpp"
#include "doc/document/document.hpp"

namespace velmora_format {

// The deepest level of the JSON tree searched for vertical text frames.
inline constexpr std::size_t kMaxVerticalFrameDepth = 256;

// The long arrays of the document (its spread list) are searched on up to
// `threads` threads besides this one.
void upgrade_json(base::json::Value& document, unsigned threads = 0);
// Adds the ids of the vertical text frames at or below `value`, which stands
// at `depth` in the tree.
void vertical_frames(const base::json::Value& value, std::set<std::uint64_t>& frames, std::size_t depth);

void upgrade(velmora_doc::Document& doc, std::uint32_t version);

// The place of one optional paragraph attribute within a set of attributes.
using ParaAttrSelector = std::optional<bool> velmora_doc::attrs::ParaAttrs::*;
// Sets the attribute to `value` in every paragraph style that roots a chain
// leaving it unset, and in the own overrides of every paragraph (of stories,
// their cells and notes, and their endnotes) whose style does not exist and
// that leaves it unset.
void pin_para_default(velmora_doc::Document& doc, ParaAttrSelector attribute, bool value);

}  // namespace velmora_format
