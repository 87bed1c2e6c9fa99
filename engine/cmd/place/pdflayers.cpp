// The optional-content layers of placed PDFs: listed with the visibility each
// item gives them, and hidden item by item. The choice lives on the item; the
// page renderer applies it when it draws the placed page.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "render/pdf/pdf_layers.hpp"

namespace velmora_engine::cmd::pdflayers {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// The embedded bytes of a placed PDF, or null when the item is none.
const std::vector<std::uint8_t>* placed_pdf_bytes(const Document& doc, ItemId id) {
    const auto* item = doc.item(id);
    if (item == nullptr) return nullptr;
    const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content);
    if (graphic == nullptr) return nullptr;
    const auto* held = doc.assets.find(graphic->asset);
    if (held == nullptr) return nullptr;
    // The result points into the document's asset storage and copies nothing, so it is meant for
    // immediate use and must not be kept across an edit.
    const std::vector<std::uint8_t>& bytes = (*held)->bytes.get();
    constexpr std::string_view kMagic = "%PDF";
    // The length is tested first because std::equal reads as many bytes as the magic has, however
    // few the asset holds.
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return nullptr;
    return &bytes;
}

Result object_pdf_layers(Session& session, const Value& params) {
    constexpr std::string_view kName = "object.pdfLayers";
    const DocState* state = session.active_doc();
    std::optional<ItemId> id = id_param(params, "id");
    // A missing id falls back to the first selected item; further selected items are not listed.
    if (!id && state && !state->selection.items.empty()) id = state->selection.items.front();
    if (!id) return std::unexpected(bad(kName, "no selection"));
    const std::vector<std::uint8_t>* bytes = state ? placed_pdf_bytes(*state->doc, *id) : nullptr;
    if (bytes == nullptr) return std::unexpected(bad(kName, "not a placed PDF"));
    // The item is known to exist here, since placed_pdf_bytes returned bytes for the same id.
    const std::vector<std::string>& hidden = state->doc->item(*id)->pdf_hidden_layers;
    Array out;
    for (auto& [name, shown] : velmora_render::pdf_layers::pdf_layers(*bytes)) {
        // An empty list means the file's defaults, while a list with names replaces them
        // altogether. With A shown and B hidden by default, an empty list gives A visible and B
        // not, but [A] gives A hidden and B visible.
        const bool visible = hidden.empty() ? shown : std::ranges::find(hidden, name) == hidden.end();
        out.emplace_back(Object{{"name", Value(std::move(name))}, {"visible", Value(visible)}, {"default", Value(shown)}});
    }
    return Value(std::move(out));
}

Result object_layer_options(Session& session, const Value& params) {
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    std::vector<std::string> hidden;
    // A missing or non-array "hidden" leaves the list empty, which puts the items back on the
    // file's own settings; entries that are not strings are skipped.
    if (const Value* given = params.find("hidden"); given && given->is_array()) {
        for (const Value& entry : given->as_array()) {
            if (const auto* name = entry.if_string()) hidden.push_back(*name);
        }
    }
    const DocState* state = session.active_doc();
    // One placed PDF among the targets is enough to go on. The check runs before the edit, so a
    // refused command changes nothing.
    if (!state || std::ranges::none_of(*ids, [&](ItemId id) { return placed_pdf_bytes(*state->doc, id) != nullptr; })) {
        return std::unexpected(bad("object.layerOptions", "select a placed PDF"));
    }
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (const ItemId id : *ids) {
            // The lists are compared first so that an item already holding the same names in the
            // same order is not opened for writing.
            if (const auto* item = doc.item(id); item && item->pdf_hidden_layers != hidden) {
                doc.item_mut(id)->pdf_hidden_layers = hidden;
            }
        }
        Array names;
        for (const std::string& name : hidden) names.emplace_back(name);
        return Value(Object{{"hidden", Value(std::move(names))}});
    });
}

// Listing leaves the document alone, so just the command that changes items sets record and undo.
constexpr CommandSpec kPdflayersSpecs[] = {
    {.name = "object.pdfLayers",
     .label = "Object Layers",
     .params = "{id?} → [{name, visible, default}] — the layers of the selected placed PDF",
     .enabled = &cmd::has_selection,
     .run = &object_pdf_layers},
    {.name = "object.layerOptions",
     .label = "Object Layer Options…",
     .menu = menus::kMenuObject,
     .params = "{ids?, hidden: [layer name]} — layers of placed PDFs to hide ([] = the file's own settings)",
     .enabled = &cmd::has_selection,
     .run = &object_layer_options,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kPdflayersSpecs; }

}  // namespace velmora_engine::cmd::pdflayers
