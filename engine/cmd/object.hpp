// The object module's handlers and the edit shapes they share. The command
// table is in object.cpp; the handlers are split by topic: object_create.cpp
// (frames, lines, paths, content, polygon settings, grids), object_attrs.cpp
// (flags, names, labels, layer, output attributes, document-wide settings,
// the eyedropper), object_paint.cpp (fill, stroke, opacity, effects, corners,
// text wrap) and object_frame.cpp (fitting and text frame options).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"
#include "engine/session.hpp"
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
// {"changed": number of target ids}.
template <class F>
Result set_flag(Session& session, const std::vector<ItemId>& ids, F&& change, bool deselect = false) {
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        for (ItemId id : ids) {
            if (auto* item = doc.item_mut(id)) change(*item);
        }
        if (deselect) sel = Selection{};
        return changed_json(ids.size());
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

}  // namespace velmora_engine::cmd::object
