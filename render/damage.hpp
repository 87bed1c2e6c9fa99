// Damage regions: which rectangles of which spreads can look different
// between two document snapshots, so that the canvas redraws only those.
//
// Unchanged records are recognised by their shared references alone, never
// by looking inside them. A change whose effect cannot be bounded cheaply
// (styles, swatches, layers, settings, pages, parent spreads, effects that
// paint outside an item, text wrap, footnote counts, ...) gives no answer,
// which tells the canvas to redraw everything.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/shared.hpp"
#include "doc/document/document.hpp"
#include "geom/rect.hpp"
#include "render/compositions.hpp"

namespace velmora_render::damage {

// Padding of a changed item: this beyond its stroke allowance, and this
// much more for an item holding text.
inline constexpr double kItemPad = 2.0;
inline constexpr double kTextPad = 24.0;
// Padding of a frame whose composed text changed: horizontally this plus
// kFrameShare of its larger side, vertically this alone.
inline constexpr double kFramePad = 24.0;
inline constexpr double kFrameShare = 0.1;

// A rectangle of one document spread, in that spread's coordinates.
struct Damage {
    velmora_doc::edit::SpreadRef spread;
    velmora_geom::Rect rect;
    friend bool operator==(const Damage&, const Damage&) = default;
};

// Whether damage in an area could show to the caller (a canvas showing part of the document).
using Shown = std::function<bool(const Damage&)>;

// The rectangles that changed, in the order found (they may overlap and
// repeat); empty when nothing changed; none when everything must be redrawn.
// `cache` may be null (then a changed story damages every frame of its
// thread). With `shown`, a document-spread frame whose composed text changed
// but whose whole area shows in neither version is passed over without
// comparing its lines: a paragraph added at a long thread's start moves the
// lines of every later frame, of which a view shows one or two.
[[nodiscard]] std::optional<std::vector<Damage>> damage_with(const base::Shared<velmora_doc::Document>& old_doc,
                                                             const base::Shared<velmora_doc::Document>& new_doc,
                                                             Compositions* cache, const Shown& shown = {});

// The padded painted area of an item in its parent's coordinates; none when
// it, or anything inside it, has an effect that paints outside its bounds or
// a text wrap.
[[nodiscard]] std::optional<velmora_geom::Rect> item_area(const velmora_doc::item::Item& item);
// The item's bounds, with the outline of a text item and the painted bounds
// of a group's members, in the parent's coordinates.
[[nodiscard]] velmora_geom::Rect painted_bounds(const velmora_doc::item::Item& item);
// The padded area of a text frame found by id (document spreads first, then
// parent spreads); none when there is no such item.
[[nodiscard]] std::optional<Damage> frame_area(const velmora_doc::Document& document, velmora_doc::ids::ItemId frame);
// The stories of the item and of every text item inside it, depth first.
[[nodiscard]] std::vector<velmora_doc::ids::StoryId> text_stories(const velmora_doc::item::Item& item);

}  // namespace velmora_render::damage
