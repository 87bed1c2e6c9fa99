// Bringing documents of older files up to the current model, in two steps.
//
// upgrade_json runs on the parsed JSON of every document loaded, before it is
// read: a story whose first frame is a vertical text frame and that says
// nothing about its own direction becomes vertical itself.
//
// load_zip splits that search around reading the document instead
// (VerticalFrameSearch), with the same stories vertical in the end.
//
// upgrade runs on the read document with the file's format version: below
// version 2, "keepAllLines" (true) and "dropCapAlignLeft" (false) are pinned
// explicitly wherever the document leaves them to their defaults, because the
// defaults changed in version 2.
//
// Version 3 changed only how a file writes its tables (compact, with runs of
// cells sharing their attributes): an older file's tables, in the full form,
// are read as they always were, into the same tables, so no step is needed
// for them. Version 4 did the same for page items (their keys only where they
// differ from the defaults, which reading fills in).
//
// Neither step fails, and a document that needs nothing is left as it is, so
// running a step twice changes nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "base/json/fwd.hpp"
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

// upgrade_json's step for a tree that is read letting go of its items: the
// items of the root's lists are searched by the threads that read them, just
// before they are let go of (`before_letting_go()`, for the read's options),
// and `finish` searches what is left of the tree once the document is read and
// makes vertical the stories of the document that upgrade_json would have
// made vertical in the tree.
class VerticalFrameSearch {
public:
    // `document` is the tree the document will be read from.
    explicit VerticalFrameSearch(const base::json::Value& document);
    VerticalFrameSearch(const VerticalFrameSearch&) = delete;
    VerticalFrameSearch& operator=(const VerticalFrameSearch&) = delete;

    [[nodiscard]] const std::function<bool(const base::json::Array&, const base::json::Value&)>* before_letting_go()
        const {
        return &search_item_;
    }
    // `doc` was read from `document`, searching its lists' items with up to
    // `threads` threads besides this one.
    void finish(base::json::Value& document, velmora_doc::Document& doc, unsigned threads);

private:
    // The root's lists, whose items stand two levels down.
    std::vector<const base::json::Array*> lists_;
    std::mutex mutex_;
    std::set<std::uint64_t> frames_;
    std::function<bool(const base::json::Array&, const base::json::Value&)> search_item_;
};

void upgrade(velmora_doc::Document& doc, std::uint32_t version);

// The place of one optional paragraph attribute within a set of attributes.
using ParaAttrSelector = std::optional<bool> velmora_doc::attrs::ParaAttrs::*;
// Sets the attribute to `value` in every paragraph style that roots a chain
// leaving it unset, and in the own overrides of every paragraph (of stories,
// their cells and notes, and their endnotes) whose style does not exist and
// that leaves it unset.
void pin_para_default(velmora_doc::Document& doc, ParaAttrSelector attribute, bool value);

}  // namespace velmora_format
