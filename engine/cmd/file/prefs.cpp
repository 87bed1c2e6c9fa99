/*
 * Changes the session's preferences and the active document's settings from JSON parameters. The
 * current struct is written out as a JSON value, `merge` lays the caller's keys over it, and the
 * result is read back into the struct, so a patch is either taken whole or refused before anything
 * is stored. Preferences are then assigned to the session directly, while document settings go
 * through `session.edit`. The blend space skips the round trip and writes its one field inside an
 * edit.
 */
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::prefs {
namespace {

// `prefs.set` works without a document and sets no `undo`, since it changes the session and not a
// document. The other two edit the active document, so they need one open and can be undone.
constexpr CommandSpec kPrefsSpecs[] = {
    {.name = "edit.transparencyBlendSpace",
     .label = "Transparency Blend Space",
     .menu = menus::kMenuEditTransparencyBlendSpace,
     .params = "{space: cmyk|rgb} — the colour space transparency is composited in for output",
     .enabled = &cmd::has_doc,
     .run = &prefs::transparency_blend_space,
     .record = true,
     .undo = true},
    {.name = "prefs.set",
     .label = "Preferences",
     .params = "{showHiddenCharacters?, typographersQuotes?, polygonSides?, starInset?, scaleStrokes?, dimensionsIncludeStroke?, transformationsAreTotals?, absolutePageNumbers?, highlightHj?, highlightKeeps?, highlightCustomTracking?, highlightSubstitutedFonts?, richBlackOutput?, favoriteFonts?: [family], showFontNamesInEnglish?, linkTextFiles? (Create Links When Placing Text Files)} → all application preferences",
     .enabled = &cmd::always,
     .run = &prefs::set,
     .record = true},
    {.name = "document.preferences",
     .label = "Document Preferences",
     .params = "{horizontalUnits?, verticalUnits?: points|picas|inches|millimeters|…, keyboardIncrement? (pt), baselineGrid?: {start, increment, relativeTo, color, viewThreshold}, grid?: {horizontal, vertical, subdivisions, color, inBack}, pasteboard?: [h, v], marginColor?, columnColor?, bleedColor?, slugColor?: [r, g, b], advancedType?: {superscriptSize, superscriptPosition, subscriptSize, subscriptPosition} (%), overprintBlack?, glyphFallback? (draw characters the font lacks from fallback fonts; off: as the font's missing-glyph box)} → those settings",
     .enabled = &cmd::has_doc,
     .run = &prefs::document_preferences,
     .record = true,
     .undo = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kPrefsSpecs; }

namespace {

// The thirteen document settings "document.preferences" may change, in this order.
constexpr std::string_view kDocumentPreferenceKeys[] = {
    "horizontalUnits", "verticalUnits", "keyboardIncrement", "baselineGrid", "grid",
    "pasteboard",      "marginColor",   "columnColor",       "bleedColor",   "slugColor",
    "advancedType",    "overprintBlack", "glyphFallback"};

// Filters the answer of `document_preferences`. The same array is handed to `merge` as the allowed
// keys, so a key added there becomes both changeable and reported.
bool is_document_preference(std::string_view key) {
    return std::find(std::begin(kDocumentPreferenceKeys), std::end(kDocumentPreferenceKeys), key) !=
           std::end(kDocumentPreferenceKeys);
}

}  // namespace

// The keys already in `target` are the known names, so a caller passes a complete serialized
// struct; `allowed` narrows them further, and `nullopt` permits each key that exists. If either
// value is not an object, `target` comes back as it was, which makes non-object parameters an
// empty patch.
std::expected<base::json::Value, EngineError> merge(base::json::Value target, std::string_view command,
                                                    const base::json::Value& params,
                                                    std::optional<std::span<const std::string_view>> allowed) {
    auto* into = target.if_object();
    const auto* from = params.if_object();
    if (!into || !from) return target;
    for (const auto& [key, value] : *from) {
        base::json::Value* current = into->find(key);
        bool permitted = !allowed || std::find(allowed->begin(), allowed->end(), key) != allowed->end();
        // One refused key fails the whole call: keys laid over before it are dropped together with
        // `target`.
        if (!current || !permitted) return std::unexpected(bad(command, fmt::format("unknown preference {}", key)));
        // Objects merge one level deep, so a partial object keeps its other members: {start: 36,
        // increment: 12} patched with {increment: 14} gives {start: 36, increment: 14}. Anything
        // else, such as the `pasteboard` pair, is replaced whole. Member names are not compared
        // with the existing ones here; a new one is simply inserted.
        if (current->is_object() && value.is_object()) {
            for (const auto& [member, member_value] : value.as_object()) {
                current->as_object().insert_or_assign(member, member_value);
            }
        } else {
            *current = value;
        }
    }
    return target;
}

Result set(Session& session, const base::json::Value& params) {
    auto current = base::json::to_value(session.prefs);
    if (!current) return std::unexpected(bad("prefs.set", current.error().text()));
    auto merged = merge(std::move(*current), "prefs.set", params, std::nullopt);
    if (!merged) return std::unexpected(merged.error());
    auto prefs = base::json::read<Prefs>(*merged);
    if (!prefs) return std::unexpected(bad("prefs.set", prefs.error().text()));
    // The side count sizes the outline every new polygon is built with.
    if (prefs->polygon_sides < Prefs::kMinPolygonSides || prefs->polygon_sides > Prefs::kMaxPolygonSides) {
        return std::unexpected(bad("prefs.set", fmt::format("`polygonSides` must be {} to {}", Prefs::kMinPolygonSides,
                                                            Prefs::kMaxPolygonSides)));
    }
    // Assigned last, after the read and the range check, so an error leaves the session's
    // preferences untouched.
    session.prefs = std::move(*prefs);
    return std::move(*merged);
}

Result document_preferences(Session& session, const base::json::Value& params) {
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto current = base::json::to_value(*state->doc->settings);
    if (!current) return std::unexpected(bad("document.preferences", current.error().text()));
    auto merged = merge(std::move(*current), "document.preferences", params,
                        std::span<const std::string_view>(kDocumentPreferenceKeys));
    if (!merged) return std::unexpected(merged.error());
    auto settings = base::json::read<velmora_doc::DocSettings>(*merged);
    if (!settings) return std::unexpected(bad("document.preferences", settings.error().text()));
    const auto* object = params.if_object();
    // Empty or non-object parameters make this a query: the settings are returned and no edit is
    // made. A key given with its present value still counts as an edit.
    if (object && !object->empty()) {
        auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
            // Moves out of the captured settings, so the callback is good for one call only.
            doc.settings = std::move(*settings);
            return {};
        });
        if (!edited) return std::unexpected(edited.error());
    }
    // `merged` holds the complete settings; the answer keeps just the listed keys, changed or not.
    base::json::Object out;
    for (const auto& [key, value] : merged->as_object()) {
        if (is_document_preference(key)) out.insert_or_assign(key, value);
    }
    return base::json::Value(std::move(out));
}

Result transparency_blend_space(Session& session, const base::json::Value& params) {
    auto space = str_param(params, "space");
    std::optional<velmora_doc::BlendSpace> chosen;
    // An empty optional equals neither string, so a missing `space` falls through to the same
    // error as an unknown one. The comparison is exact: "CMYK" is refused.
    if (space == "cmyk") chosen = velmora_doc::BlendSpace::Cmyk;
    if (space == "rgb") chosen = velmora_doc::BlendSpace::Rgb;
    if (!chosen) return std::unexpected(bad("edit.transparencyBlendSpace", "`space`: cmyk or rgb"));
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        doc.settings.make_mut().blend_space = *chosen;
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    // `space` has a value here, because `chosen` is set only after it matched a string.
    out.insert_or_assign("space", std::string(*space));
    return base::json::Value(std::move(out));
}

}  // namespace velmora_engine::cmd::prefs
