// The object module's handlers and the edit shapes they share. The command
// table is in object.cpp; the handlers are split by topic: object_create.cpp
// (frames, lines, paths, content, polygon settings, grids), object_attrs.cpp
// (flags, names, labels, layer, output attributes, document-wide settings,
// the eyedropper), object_paint.cpp (fill, stroke, opacity, effects, corners,
// text wrap) and object_frame.cpp (fitting and text frame options).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/session.hpp"
#include "geom/affine.hpp"
#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace velmora_engine::cmd::object {

// --- parameters ----------------------------------------------------------------

// A JSON number (integer or float) as a 64-bit float; none for any other value.
[[nodiscard]] std::optional<double> number_of(const base::json::Value& params, std::string_view key);
// A non-negative JSON integer; none for any other value (floats included).
[[nodiscard]] std::optional<std::uint64_t> count_of(const base::json::Value& params, std::string_view key);
// Sets `field` from the key when its value reads as a T (an enumeration's
// name, a record's JSON form); otherwise leaves it.
template <class T>
void read_variant_into(const base::json::Value& params, std::string_view key, T& field) {
    const base::json::Value* v = params.find(key);
    if (!v) return;
    if (auto read = base::json::read<T>(*v)) field = std::move(*read);
}
// {"changed": n}.
[[nodiscard]] base::json::Value changed_json(std::uint64_t n);

// --- edit shapes ---------------------------------------------------------------

// Whether an item lies on a layer of the document that is locked (an unknown
// layer is not locked).
[[nodiscard]] bool on_locked_layer(const Document& doc, const velmora_doc::item::Item& item);

// The per-target edit: `change` runs on every target that names an item,
// locked ones included; with `deselect` the selection ends empty. Answers
// {"changed": number of target ids that name an item}.
template <class F>
Result set_flag(Session& session, const std::vector<ItemId>& ids, F&& change, bool deselect = false) {
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        std::uint64_t changed = 0;
        for (ItemId id : ids) {
            if (auto* item = doc.item_mut(id)) {
                change(*item);
                ++changed;
            }
        }
        if (deselect) sel = Selection{};
        return changed_json(changed);
    });
}

// The unlocked-only edit: `change` runs on every target that names an item
// that is neither locked nor on a locked layer. Answers {"changed": how many ran}.
template <class F>
Result edit_unlocked(Session& session, const std::vector<ItemId>& ids, F&& change) {
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t changed = 0;
        for (ItemId id : ids) {
            const auto* found = doc.item(id);
            if (!found || found->locked || on_locked_layer(doc, *found)) continue;
            change(*doc.item_mut(id));
            ++changed;
        }
        return changed_json(changed);
    });
}

// --- services other commands call ------------------------------------------------

// The outline of a regular polygon (inset 0 or below) or star stretched to fill `rect`.
[[nodiscard]] velmora_geom::path::PathData polygon_in(const velmora_geom::Rect& rect, std::uint32_t sides,
                                                      double inset);
// One anchor {p, in?, out?}; none for anything else.
[[nodiscard]] std::optional<velmora_geom::path::Anchor> anchor_from(const base::json::Value& value);
// Checks that `name` names a swatch of the document; the error suggests a near match.
[[nodiscard]] std::expected<void, EngineError> known_swatch(const Document& doc, std::string_view name,
                                                            std::string_view command, std::string_view key);
void swap_fill_stroke(velmora_doc::item::Item& item);
void default_fill_stroke(velmora_doc::item::Item& item);
// Empties `item` (a frame or group of `doc`) of its content; each text frame
// it is or holds first leaves its story's thread, and a story left with no
// frame goes with it.
void clear_content(Document& doc, velmora_doc::item::Item& item);

// --- handlers ------------------------------------------------------------------

Result frame_create(Session& session, const base::json::Value& params);
Result line_create(Session& session, const base::json::Value& params);
Result path_create(Session& session, const base::json::Value& params);
Result content_type(Session& session, const base::json::Value& params);
Result polygon_settings(Session& session, const base::json::Value& params);
Result frame_grid(Session& session, const base::json::Value& params);

Result lock(Session& session, const base::json::Value& params);
Result hide(Session& session, const base::json::Value& params);
Result unlock_all(Session& session, const base::json::Value& params);
Result show_all(Session& session, const base::json::Value& params);
Result set_flags(Session& session, const base::json::Value& params);
Result set_layer(Session& session, const base::json::Value& params);
Result rename(Session& session, const base::json::Value& params);
Result label(Session& session, const base::json::Value& params);
Result alt_text(Session& session, const base::json::Value& params);
Result find_by_label(Session& session, const base::json::Value& params);
Result attributes(Session& session, const base::json::Value& params);
Result transparency_group(Session& session, const base::json::Value& params);
Result export_options(Session& session, const base::json::Value& params);
Result primary_text_frame(Session& session, const base::json::Value& params);
Result global_light(Session& session, const base::json::Value& params);
Result match_attributes(Session& session, const base::json::Value& params);

Result fill(Session& session, const base::json::Value& params);
Result stroke(Session& session, const base::json::Value& params);
Result opacity(Session& session, const base::json::Value& params);
Result swap_fill_stroke_cmd(Session& session, const base::json::Value& params);
Result default_fill_stroke_cmd(Session& session, const base::json::Value& params);
Result drop_shadow(Session& session, const base::json::Value& params);
Result inner_shadow(Session& session, const base::json::Value& params);
Result outer_glow(Session& session, const base::json::Value& params);
Result inner_glow(Session& session, const base::json::Value& params);
Result bevel(Session& session, const base::json::Value& params);
Result satin(Session& session, const base::json::Value& params);
Result directional_feather(Session& session, const base::json::Value& params);
Result feather(Session& session, const base::json::Value& params);
Result corner_options(Session& session, const base::json::Value& params);
Result text_wrap(Session& session, const base::json::Value& params);

Result fit(Session& session, const base::json::Value& params);
Result fitting_options(Session& session, const base::json::Value& params);
Result text_frame_options(Session& session, const base::json::Value& params);

// --- copying and detaching items (object_copy.cpp) ---------------------------------
//
// Both run inside a document edit, on the working copy; a failure leaves the
// copy half changed for the failing edit to discard.

// Source story id → the story made for it in the destination, for one copy call.
using StoryRemap = std::map<StoryId, StoryId>;

// Copies the items `ids` names in `source` (looked up anywhere: document
// spreads first, then parent spreads, inside groups too) into `dest`, each
// moved by `offset` and put on top of the items of `spread` of `dest`. Every
// copy and everything inside it gets fresh ids from `dest`; the text frames
// copied in one call share one new story per source story (a full copy of
// its text), assets come over by content, and a copy whose layer `dest` lacks
// goes on the first layer of `dest`. A copy always lands at the top level,
// with its own transform. Ids `source` lacks are skipped. Answers the copies'
// ids in order; fails only with the error of inserting into `spread` ("no
// spread {}"). `source` may be an unchanged copy of `dest` taken before the call.
[[nodiscard]] std::expected<std::vector<ItemId>, EngineError> duplicate_from(
    Document& dest, const Document& source, std::span<const ItemId> ids,
    const velmora_doc::edit::SpreadRef& spread, velmora_geom::Point offset);
// One copy of an item for `duplicate_each`: where it goes and how far it moves.
struct CopyOrder {
    ItemId id = 0;
    velmora_doc::edit::SpreadRef spread;
    velmora_geom::Point offset;
};
// What one `duplicate_from` call for each order in turn makes (each copy
// with stories of its own), with one walk of `source` for all the originals
// and one insertion into each spread.
[[nodiscard]] std::expected<std::vector<ItemId>, EngineError> duplicate_each(Document& dest, const Document& source,
                                                                            std::span<const CopyOrder> orders);
// Gives one copied item (owned by the caller) and everything inside it fresh
// ids from `dest`, brings over the stories and assets it needs from `source`
// and points it at them. Never fails.
void renumber(Document& dest, const Document& source, velmora_doc::item::Item& item, StoryRemap& stories);
// Takes a top-level item off its spread and hands it back, leaving its story
// and thread as they are, so the caller can put the frame elsewhere. Fails
// with "no such item {}", or "nested items can't be detached" (invalid
// parameters of "object") for an item inside a group.
[[nodiscard]] std::expected<base::Shared<velmora_doc::item::Item>, EngineError> remove_item_keep_story(
    Document& doc, ItemId id);

// --- transform geometry (object_geometry.cpp) --------------------------------------
//
// Maps in the parent's coordinates are the item's transform × a local map:
// L = X⁻¹ × M × X. The services that need X⁻¹ answer false, and leave the item
// as it was, when the item's transform can't be inverted; callers then fail
// with `singular_transform`.

// Invalid parameters of `command`: "the object's transform can't be inverted".
[[nodiscard]] EngineError singular_transform(std::string_view command);
// Applies `local` to the item's geometry in its own coordinates: every anchor
// and handle, and the fill's and stroke's gradient vectors. The transform,
// content and stroke weight stay. An outline that would not be finite is not written.
void bake(velmora_doc::item::Item& item, const velmora_geom::Affine& local);
// Applies `m` (parent coordinates): shapes, lines, paths and empty frames are
// baked (a placed graphic following its frame); text frames and groups take
// `m` into their transform. With `scale_strokes` the baked items' stroke
// weight is multiplied by `weight_factor`; without it, text frames and groups
// divide every stroke weight inside them by it (above 1e-9) so they draw as before.
[[nodiscard]] bool scale_item(velmora_doc::item::Item& item, const velmora_geom::Affine& m, bool scale_strokes,
                              double weight_factor);
// Multiplies the stroke weight of the item and of everything inside it.
void scale_weights(velmora_doc::item::Item& item, double factor);
// Bakes `m` into a flexible-layout container and makes its width or height
// fixed where that size changed.
[[nodiscard]] bool resize_container(velmora_doc::item::Item& item, const velmora_geom::Affine& m);
// (P, P × the item's transform): P is the enclosing groups' transform with
// `totals`, else the identity. None when the id names no item.
[[nodiscard]] std::optional<std::pair<velmora_geom::Affine, velmora_geom::Affine>> measured_xf(const Document& doc,
                                                                                             ItemId id, bool totals);
// {"rotation", "scaleX", "scaleY", "shear"} of a transform: degrees and
// percent, rounded to four decimals; a value that is not finite is null.
[[nodiscard]] base::json::Value values_json(const velmora_geom::Affine& xf);
// The union of the bounds of the items the ids name anywhere in the document
// (each in its own parent's coordinates); none when no id names an item.
[[nodiscard]] std::optional<velmora_geom::Rect> union_bounds(const Document& doc, std::span<const ItemId> ids);
// The rectangle "object.align" lines up with: the targets' union (`to`
// "selection" and every fallback), the page under its centre ("page"), that
// page's margins ("margins"), the spread's pages ("spread") or the key
// object ("keyObject"). None when no target names an item or the first target
// is on no spread.
[[nodiscard]] std::optional<velmora_geom::Rect> align_reference(const Document& doc, std::span<const ItemId> ids,
                                                                std::string_view to, std::optional<ItemId> key);
// The same, given the targets' union (`all`, none when no target names an
// item) and the first target.
[[nodiscard]] std::optional<velmora_geom::Rect> align_reference(const Document& doc,
                                                                const std::optional<velmora_geom::Rect>& all,
                                                                ItemId first, std::string_view to,
                                                                std::optional<ItemId> key);

// --- transform, duplication, stacking, align and gap handlers ----------------------

// "transform.move": {dx, dy, copy?, ids?, toSpread?} → {ids, moved}. Other
// commands (the edit menu's duplicate) may run it through the session.
Result transform_move(Session& session, const base::json::Value& params);
Result transform_resize(Session& session, const base::json::Value& params);
Result transform_rotate(Session& session, const base::json::Value& params);
Result transform_scale(Session& session, const base::json::Value& params);
Result transform_shear(Session& session, const base::json::Value& params);
Result transform_flip(Session& session, const base::json::Value& params);
Result clear_transformations(Session& session, const base::json::Value& params);
Result transform_set(Session& session, const base::json::Value& params);
Result transform_info(Session& session, const base::json::Value& params);
Result transform_again(Session& session, const base::json::Value& params);
Result step_and_repeat(Session& session, const base::json::Value& params);

Result arrange(Session& session, const base::json::Value& params);
Result bring_to_front(Session& session, const base::json::Value& params);
Result bring_forward(Session& session, const base::json::Value& params);
Result send_backward(Session& session, const base::json::Value& params);
Result send_to_back(Session& session, const base::json::Value& params);
Result group(Session& session, const base::json::Value& params);
Result ungroup(Session& session, const base::json::Value& params);
Result align(Session& session, const base::json::Value& params);
Result distribute(Session& session, const base::json::Value& params);
Result gap_move(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::object
