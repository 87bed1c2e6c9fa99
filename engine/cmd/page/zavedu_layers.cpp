// The layer commands: new layers with their colours in turn, options,
// stacking, deleting with the items on them, merging, dropping unused layers,
// hiding or locking the others, and the session's active layer.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

#include "engine/cmd/layout.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::zavedu {
namespace {

using base::json::Kind;
using base::json::Object;
using base::json::Value;
using velmora_doc::Layer;

// The colours new layers take in turn: Light Blue, Red, Green, Blue, Yellow,
// Magenta, Cyan, Gray, Black, Orange, Dark Green, Teal, Tan, Brown, Violet, Gold.
constexpr std::array<velmora_doc::Rgb, 16> kLayerColours{{
    {43, 155, 255},
    {255, 0, 0},
    {79, 255, 79},
    {0, 0, 255},
    {255, 255, 79},
    {255, 79, 255},
    {0, 255, 255},
    {128, 128, 128},
    {0, 0, 0},
    {255, 102, 0},
    {0, 84, 0},
    {0, 153, 153},
    {204, 153, 102},
    {153, 51, 0},
    {153, 51, 255},
    {255, 153, 0},
}};

// A missing id reads as 0, which the callers that test has_layer then refuse unless some layer
// really has that id.
LayerId layer_id_of(const Value& params) { return id_param(params, "id").value_or(0); }

// Returns the end iterator when the id is unknown. layer_set and layer_move dereference the
// result, so they call has_layer first.
std::vector<Layer>::iterator layer_named(std::vector<Layer>& layers, LayerId id) {
    return std::ranges::find(layers, id, &Layer::id);
}

bool has_layer(const Document& doc, LayerId id) { return std::ranges::find(*doc.layers, id, &Layer::id) != doc.layers->end(); }

// Calls `visit` with every spread (document spreads, then parent spreads)
// that holds a top-level item `wanted` accepts, for change.
template <class Wanted, class Visit>
void spreads_holding(Document& doc, Wanted&& wanted, Visit&& visit) {
    auto walk = [&](velmora_doc::SpreadList& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The test reads through the const view, and make_mut is reached only for a spread
            // with a match, so spreads without one are not opened for change. Items nested in
            // groups are not looked at.
            if (std::ranges::any_of(list[i]->items, [&](const auto& item) { return wanted(*item); })) {
                visit(list.mut(i).make_mut());
            }
        }
    };
    walk(doc.spreads);
    walk(doc.parents);
}

}  // namespace

// The new layer goes to the front of the list and becomes the active one. Its default name and
// colour both follow from the number of layers before it: with 17 present it is called "Layer 18"
// and takes colour 17 % 16 = 1, red.
Result layer_new(Session& session, const Value& params) {
    const auto name = str_param(params, "name");
    LayerId made = 0;
    auto done = session.edit([&](Document& doc, Selection&) -> Result {
        const std::size_t before = doc.layers->size();
        Layer layer;
        layer.id = doc.take_id();
        layer.name = name ? std::string(*name) : fmt::format("Layer {}", before + 1);
        layer.color = kLayerColours[before % kLayerColours.size()];
        auto& layers = doc.layers.make_mut();
        layers.insert(layers.begin(), std::move(layer));
        made = layers.front().id;
        return Value(Object{{"id", Value(std::uint64_t{made})}});
    });
    // The active layer belongs to the session's document state, not to the document, so it is set
    // outside the edit, and only when the edit succeeded. A failed call keeps the previous active
    // layer.
    if (done) session.active_doc()->active_layer = made;
    return done;
}

// Options left out keep their value.
Result layer_set(Session& session, const Value& params) {
    const LayerId id = layer_id_of(params);
    const auto name = str_param(params, "name");
    const auto visible = bool_param(params, "visible");
    const auto locked = bool_param(params, "locked");
    const auto printable = bool_param(params, "printable");
    std::optional<velmora_doc::Rgb> color;
    if (const auto* object = params.if_object()) {
        const Value* given = object->find("color");
        const auto* parts = given ? given->if_array() : nullptr;
        // A colour counts only as an array of exactly three integers from 0 to 255; the check also
        // makes the casts to 8 bits lossless. Anything else is ignored, while the other options
        // still apply.
        if (parts && parts->size() == 3 && std::ranges::all_of(*parts, [](const Value& v) {
                return v.kind() == Kind::U64 && v.as_u64() <= 255;
            })) {
            color = velmora_doc::Rgb{static_cast<std::uint8_t>((*parts)[0].as_u64()),
                                     static_cast<std::uint8_t>((*parts)[1].as_u64()),
                                     static_cast<std::uint8_t>((*parts)[2].as_u64())};
        }
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (!has_layer(doc, id)) return std::unexpected(bad("layer.set", "no such layer"));
        auto& layer = *layer_named(doc.layers.make_mut(), id);
        if (name) layer.name = std::string(*name);
        if (visible) layer.visible = *visible;
        if (locked) layer.locked = *locked;
        if (printable) layer.printable = *printable;
        if (color) layer.color = *color;
        return Value();
    });
}

Result layer_move(Session& session, const Value& params) {
    const LayerId id = layer_id_of(params);
    const std::uint64_t to = id_param(params, "to").value_or(0);
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (!has_layer(doc, id)) return std::unexpected(bad("layer.move", "no such layer"));
        auto& layers = doc.layers.make_mut();
        const auto at = layer_named(layers, id);
        // The layer is moved out before the erase, which invalidates `at`.
        Layer moving = std::move(*at);
        layers.erase(at);
        // The target position counts in the list without the moving layer, and is cut to its
        // length. With A, B, C, moving A to 1 leaves B, C and gives B, A, C; moving it to 9 gives
        // B, C, A.
        const std::size_t place = std::min<std::uint64_t>(to, layers.size());
        layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(place), std::move(moving));
        return Value();
    });
}

// Refuses to remove the last layer, so items still have one to stand on. The layer's items are
// removed from document and parent spreads alike.
Result layer_delete(Session& session, const Value& params) {
    const LayerId id = layer_id_of(params);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        if (doc.layers->size() < 2) return std::unexpected(bad("layer.delete", "a document needs at least one layer"));
        // Ids are collected first and removed in one call, so the spreads are not changed while
        // they are being walked.
        std::vector<ItemId> doomed;
        for (const auto* list : {&doc.spreads, &doc.parents}) {
            for (const auto& spread : *list) {
                for (const auto& item : spread->items) {
                    if (item->layer == id) doomed.push_back(item->id);
                }
            }
        }
        (void)doc.remove_items(doomed);
        std::erase_if(doc.layers.make_mut(), [&](const Layer& l) { return l.id == id; });
        // The selection may name items that have just been removed, so it is emptied altogether.
        sel = Selection{};
        return Value();
    });
}

// Moves the items of the layers in "ids" to the target and drops the emptied layers. Without
// "into" the first id is the target: ids 4, 5, 6 merge into 4 and report 2 merged.
Result layer_merge(Session& session, const Value& params) {
    std::vector<LayerId> ids;
    if (const auto* object = params.if_object()) {
        if (const Value* given = object->find("ids"); given && given->is_array()) ids = collect_ids(given->as_array());
    }
    const auto given_into = id_param(params, "into");
    if (!given_into && ids.empty()) return std::unexpected(bad("layer.merge", "no layers"));
    // The argument of value_or is evaluated even when "into" is given, so the test for an empty
    // list is needed: front() on an empty vector is undefined.
    const LayerId into = given_into.value_or(ids.empty() ? 0 : ids.front());
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (!has_layer(doc, into) || !std::ranges::all_of(ids, [&](LayerId l) { return has_layer(doc, l); })) {
            return std::unexpected(bad("layer.merge", "no such layer"));
        }
        // The target may itself appear in "ids". It has to be left out here, or the erase below
        // would delete the layer the items were just moved to.
        std::vector<LayerId> sources;
        for (LayerId l : ids) {
            if (l != into) sources.push_back(l);
        }
        const std::set<LayerId> from(sources.begin(), sources.end());
        auto on_source = [&](const velmora_doc::item::Item& item) { return from.contains(item.layer); };
        // Items change layer before the source layers are erased, so none is left pointing at a
        // layer that is gone.
        spreads_holding(doc, on_source, [&](velmora_doc::page::Spread& spread) {
            spread.items.mut_where([&](const auto& item) { return on_source(*item); },
                                   [&](auto& item) { item.make_mut().layer = into; });
        });
        std::erase_if(doc.layers.make_mut(), [&](const Layer& l) { return from.contains(l.id); });
        return Value(Object{{"merged", Value(std::uint64_t{sources.size()})}});
    });
}

Result layer_delete_unused(Session& session, const Value&) {
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Parent spreads count as well: a layer holding nothing but parent items is in use and
        // stays.
        std::set<LayerId> used;
        for (const auto* list : {&doc.spreads, &doc.parents}) {
            for (const auto& spread : *list) {
                for (const auto& item : spread->items) used.insert(item->layer);
            }
        }
        const auto& current = *doc.layers;
        if (current.empty()) return Value(Object{{"deleted", Value(std::uint64_t{0})}});
        std::vector<Layer> kept;
        for (const Layer& l : current) {
            if (used.contains(l.id)) kept.push_back(l);
        }
        // When no layer is used the first one survives, so three empty layers leave one and report
        // 2 deleted. The early return for an empty list makes front() valid here.
        if (kept.empty()) kept.push_back(current.front());
        // Counted before the list is replaced, because `current` refers to that same list.
        const std::uint64_t deleted = current.size() - kept.size();
        if (deleted > 0) doc.layers.make_mut() = std::move(kept);
        return Value(Object{{"deleted", Value(deleted)}});
    });
}

// "show" and "unlock" reach all layers, the named one included, while "hide" and "lock" spare it.
// Showing comes first within the loop, so "show" with "hide" leaves the named layer visible and
// the others hidden.
Result layer_others(Session& session, const Value& params) {
    const LayerId id = layer_id_of(params);
    const bool hide = true_param(params, "hide");
    const bool lock = true_param(params, "lock");
    const bool show = true_param(params, "show");
    const bool unlock = true_param(params, "unlock");
    return session.edit([&](Document& doc, Selection&) -> Result {
        if (!hide && !lock && !show && !unlock) return Value();
        for (Layer& layer : doc.layers.make_mut()) {
            if (show) layer.visible = true;
            if (unlock) layer.locked = false;
            if (layer.id == id) continue;
            if (hide) layer.visible = false;
            if (lock) layer.locked = true;
        }
        return Value();
    });
}

// Replaces the whole selection with the unlocked top-level items of the layer on document spreads;
// parent spreads are not searched. A layer with no such items leaves the selection empty.
Result layer_select_items(Session& session, const Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const LayerId id = layer_id_of(params);
    Selection sel;
    for (const auto& spread : state->doc->spreads) {
        for (const auto& item : spread->items) {
            if (item->layer == id && !item->locked) sel.items.push_back(item->id);
        }
    }
    state->selection = std::move(sel);
    // The selection is changed directly on the state rather than through session.edit, so the
    // revision is raised by hand.
    state->bump_revision();
    return Value();
}

Result layer_activate(Session& session, const Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const LayerId id = layer_id_of(params);
    // Checked before anything is written, so the active layer is not switched to an id the
    // document does not have.
    if (!has_layer(*state->doc, id)) return std::unexpected(bad("layer.activate", "no such layer"));
    state->active_layer = id;
    state->bump_revision();
    return Value();
}

}  // namespace velmora_engine::cmd::zavedu
