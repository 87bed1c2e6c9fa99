// Captions: text frames made beside page items from a template about the item
// (its picture's file name, link, format, pixel size and resolution, its label
// and alternative text). A live caption remembers its source and template and
// is filled again after every undoable command.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/affine.hpp"

namespace velmora_engine::cmd::captions {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Graphic;
using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::Rect;

// Prefixes the errors raised by `caption`. The spec table spells the same name as its own literal,
// so a rename has to touch both.
constexpr std::string_view kCaptionCommand = "object.caption";
// Side captions are this wide, in points.
constexpr double kSideCaptionWidth = 144.0;

// What the template's placeholders about the placed picture resolve to; each
// empty optional is a value that is not known.
struct CaptionFacts {
    std::optional<std::string> name;
    // An asset without a link gives an empty string here, not an empty optional; `fill` prints
    // nothing in either case.
    std::optional<std::string> path;
    std::optional<std::string> format;
    std::optional<std::string> dimensions;
    std::optional<std::string> ppi;
};

// Fills the facts in stages and returns early when a stage has nothing to go on: no graphic or no
// asset leaves them all empty, and an asset without pixel size still gets its name, path and
// format. `xf` must map the item to spread coordinates, because the resolution depends on the size
// shown there.
CaptionFacts caption_facts(const Document& doc, const Item& item, const Affine& xf) {
    CaptionFacts facts;
    const auto* graphic = std::get_if<Graphic>(&item.content);
    if (graphic == nullptr) return facts;
    const auto* held = doc.assets.find(graphic->asset);
    if (held == nullptr) return facts;
    const velmora_doc::Asset& asset = **held;
    facts.name = asset.name;
    facts.path = asset.link.value_or(std::string());
    // Keeps what follows the last slash, in capitals: `image/png` becomes `PNG`. A type without a
    // slash is used whole. The conversion touches ASCII letters only, so it doesn't depend on the
    // locale.
    const std::size_t slash = asset.mime.rfind('/');
    std::string format = slash == std::string::npos ? asset.mime : asset.mime.substr(slash + 1);
    std::transform(format.begin(), format.end(), format.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    facts.format = std::move(format);
    if (!asset.pixels) return facts;
    const auto [width, height] = *asset.pixels;
    facts.dimensions = fmt::format("{} \u00D7 {}", width, height);
    // The displayed width: the graphic's first axis mapped to the spread, times its natural width.
    const Affine to_spread = xf * graphic->xf;
    // `apply_vector` suits a direction: the length of the mapped unit vector is the horizontal
    // scale, and taking it with `hypot` keeps it right for a rotated graphic.
    const velmora_geom::Point axis = to_spread.apply_vector({1.0, 0.0});
    const double natural = graphic->size[0];
    const double shown = std::hypot(axis.x, axis.y) * natural;
    // Keeps a zero or non-finite width out of the division below.
    if (natural > 0 && shown > 0 && std::isfinite(shown)) {
        // Points are 72 to the inch, so 600 pixels shown 144 points wide cover 2 inches and give
        // 300.
        const double ppi = std::round(static_cast<double>(width) / (shown / 72.0));
        // A minute but positive width can still overflow the quotient to infinity, hence the
        // second check.
        if (std::isfinite(ppi)) facts.ppi = fmt::format("{:.0f}", ppi);
    }
    return facts;
}

// The caption frame's rectangle beside `box`, or none for an unknown position.
std::optional<Rect> caption_rect(std::string_view position, const Rect& box, double offset, double height) {
    // Spread y grows downwards, so below means a larger y. A box ending at y 100 with offset 4 and
    // height 24 gives a frame from 104 to 128. The side positions ignore `height` and take the
    // box's own vertical extent.
    if (position == "below") return Rect{box.x0, box.y1 + offset, box.x1, box.y1 + offset + height};
    if (position == "above") return Rect{box.x0, box.y0 - offset - height, box.x1, box.y0 - offset};
    if (position == "left") return Rect{box.x0 - offset - kSideCaptionWidth, box.y0, box.x0 - offset, box.y1};
    if (position == "right") return Rect{box.x1 + offset, box.y0, box.x1 + offset + kSideCaptionWidth, box.y1};
    return std::nullopt;
}

// The item's outline bounds mapped to the spread; an outline without bounds is the point (0, 0).
Rect caption_source_box(const Item& item, const Affine& xf) {
    const Rect local = item.path.bounds().value_or(Rect{});
    // For a rotated item this is the upright box around the turned outline, so the caption itself
    // isn't rotated.
    return xf.transform_rect_bbox(local);
}

// The initial values are the command's defaults for parameters that are left out. `style` is the
// exception: `caption` fills it from the document's default paragraph style.
struct CaptionRequest {
    std::string template_text = "{name}";
    std::string position = "below";
    double offset = 0;
    double height = 24;
    std::string style;
    bool live = false;
};

// Checks the parameters before `session.edit` starts, so a bad position or style is refused
// without touching the document. Inside the edit it makes one text frame per target and then
// selects the new frames.
Result caption(Session& session, const Value& params) {
    auto ids = cmd::targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    CaptionRequest req;
    if (auto text = str_param(params, "text")) req.template_text = std::string(*text);
    if (auto position = str_param(params, "position")) req.position = std::string(*position);
    // A trial call with an empty box tests the position name. Because it passed here, the
    // dereference of `caption_rect` inside the edit can't meet an empty optional.
    if (!caption_rect(req.position, Rect{}, 0, 0)) {
        return std::unexpected(bad(kCaptionCommand, fmt::format("unknown position `{}`", req.position)));
    }
    req.offset = f64_or(params, "offset", 0.0);
    // Heights under one point, negative ones included, are raised to 1, so the frame can't turn
    // upside down.
    req.height = std::max(f64_or(params, "height", 24.0), 1.0);
    req.live = bool_param(params, "live").value_or(false);
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (auto style = str_param(params, "style")) {
        if (state->doc->styles->para(*style) == nullptr) {
            return std::unexpected(bad(kCaptionCommand, fmt::format("no paragraph style `{}`", *style)));
        }
        req.style = std::string(*style);
    } else {
        req.style = state->doc->styles->default_paragraph;
    }
    const LayerId layer = state->active_layer;
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        std::vector<ItemId> made;
        for (const ItemId id : *ids) {
            const auto loc = doc.find(id);
            const Item* item = loc ? doc.item(id) : nullptr;
            // Targets that can't be found are skipped, so the result may hold fewer ids than were
            // asked for; finding none of them is the error after the loop.
            if (item == nullptr) continue;
            const Affine xf = doc.parent_xf(*loc) * item->xf;
            std::string text = fill(doc, *item, xf, req.template_text);
            // `item` points into the document. Everything needed from it is read by this line,
            // before the new frame is inserted.
            const Rect rect = *caption_rect(req.position, caption_source_box(*item, xf), req.offset, req.height);
            velmora_doc::story::ParaFormat format;
            format.style = req.style;
            auto frame = doc.add_text_frame(loc->spread, rect, layer, text, format);
            if (!frame) return std::unexpected(EngineError::from(frame.error()));
            // Stores just the source id and the unfilled template, which is what `refresh_live`
            // needs to fill the text again. Position and size aren't kept, so a refresh changes
            // text and not the frame's place.
            if (req.live) {
                doc.item_mut(frame->first)->live_caption =
                    velmora_doc::item::LiveCaption{.source = id, .template_text = req.template_text};
            }
            made.push_back(frame->first);
        }
        if (made.empty()) return std::unexpected(bad(kCaptionCommand, "nothing to caption"));
        sel = Selection{};
        sel.items = made;
        Array out;
        for (const ItemId id : made) out.emplace_back(std::uint64_t{id});
        return Value(Object{{"ids", Value(std::move(out))}});
    });
}

constexpr CommandSpec kCaptionsSpecs[] = {
    {.name = "object.caption",
     .label = "Generate Static Caption",
     .menu = menus::kMenuObjectCaptions,
     .params = "{text?: template (default \"{name}\"; variables {name} {path} {altText} {label} {ppi} {dimensions} {format}), position?: below|above|left|right, offset? (pt, 0), height? (pt, 24), style?: paragraph style, live?: bool (kept current as the source changes), ids?} → {ids}",
     .enabled = &cmd::has_selection,
     .run = &caption,
     .record = true,
     .undo = true},
};

// An item of the document spreads with its transform to spread coordinates.
struct PlacedItem {
    // Borrowed from the document, so it may be used only while the items stay where they are.
    const Item* item = nullptr;
    Affine xf;
};

}  // namespace

std::span<const CommandSpec> specs() { return kCaptionsSpecs; }

// Copies the template and replaces each `{key}`. An unknown key or an unknown value leaves nothing
// behind: with no resolution known, `{name} ({ppi})` becomes `a.png ()`. There is no escape for a
// literal brace pair.
std::string fill(const Document& doc, const Item& item, const Affine& xf, std::string_view template_text) {
    std::optional<CaptionFacts> facts;  // looked up at the first placeholder that needs them
    std::string out;
    out.reserve(template_text.size());
    std::size_t at = 0;
    while (at < template_text.size()) {
        const std::size_t open = template_text.find('{', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = template_text.find('}', open + 1);
        // An opening brace without a closing one ends the search. `at` hasn't moved, so the append
        // after the loop keeps that brace and the rest as plain text.
        if (close == std::string_view::npos) break;
        out.append(template_text.substr(at, open - at));
        const std::string_view key = template_text.substr(open + 1, close - open - 1);
        if (key == "label") {
            out += item.label;
        } else if (key == "altText") {
            out += item.alt_text;
        } else {
            // The label and alternative text come straight from the item, so templates using just
            // those skip the asset lookup. Later placeholders reuse the first result.
            if (!facts) facts = caption_facts(doc, item, xf);
            const std::optional<std::string>* value = key == "name"         ? &facts->name
                                                      : key == "path"       ? &facts->path
                                                      : key == "format"     ? &facts->format
                                                      : key == "dimensions" ? &facts->dimensions
                                                      : key == "ppi"        ? &facts->ppi
                                                                            : nullptr;
            if (value != nullptr && *value) out += **value;
        }
        at = close + 1;
    }
    out.append(template_text.substr(std::min(at, template_text.size())));
    return out;
}

// Works in two phases: it first reads the whole document and gathers the new texts, then writes
// them. The gathered pointers are no longer used once writing starts. Returns true when at least
// one text was found to differ.
bool refresh_live(Document& doc) {
    // One walk over the document spreads: every item with its transform, and the live captions.
    std::vector<PlacedItem> placed;
    std::vector<const Item*> captions;
    std::vector<PlacedItem> stack;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        const auto& items = doc.spreads[s]->items;
        // Pushed in reverse so that the stack pops the items in stacking order, a group coming
        // before its members.
        for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back({&**it, (*it)->xf});
        while (!stack.empty()) {
            const PlacedItem next = stack.back();
            stack.pop_back();
            placed.push_back(next);
            // The content check matters: the later `std::get<TextFrame>` would throw for an item
            // of another kind.
            if (next.item->live_caption && std::holds_alternative<velmora_doc::item::TextFrame>(next.item->content)) {
                captions.push_back(next.item);
            }
            if (const auto* group = next.item->group()) {
                for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) {
                    // The parent's transform is already complete, so one multiplication per level
                    // carries nested members to spread coordinates.
                    stack.push_back({&**it, next.xf * (*it)->xf});
                }
            }
        }
    }
    // Leaves before the sort, which keeps the call cheap for documents without live captions.
    if (captions.empty()) return false;
    // By id, the first of equal ids first (as a search in stacking order would find it).
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedItem& a, const PlacedItem& b) { return a.item->id < b.item->id; });
    std::vector<std::pair<StoryId, std::string>> changes;
    for (const Item* caption : captions) {
        const ItemId source = caption->live_caption->source;
        PlacedItem found;
        auto hit = std::lower_bound(placed.begin(), placed.end(), source,
                                    [](const PlacedItem& p, ItemId id) { return p.item->id < id; });
        // `lower_bound` gives the first id not less than the source, which may belong to another
        // item, so equality has to be tested.
        if (hit != placed.end() && hit->item->id == source) {
            found = *hit;
        } else if (auto loc = doc.find(source)) {
            // The walk covers `doc.spreads` only; a source held elsewhere is looked up through the
            // document instead.
            found.item = doc.item(source);
            if (found.item != nullptr) found.xf = doc.parent_xf(*loc) * found.item->xf;
        }
        // With its source gone, a caption keeps the text it last had.
        if (found.item == nullptr) continue;
        std::string text = fill(doc, *found.item, found.xf, caption->live_caption->template_text);
        const StoryId story = std::get<velmora_doc::item::TextFrame>(caption->content).story;
        const velmora_doc::story::Story* current = doc.story(story);
        // Equal texts are dropped here, so an up-to-date story isn't opened for writing. `fill`
        // doesn't read story text, so the order in which captions are handled can't alter the
        // outcome.
        if (current != nullptr && !(current->text == std::string_view(text))) changes.emplace_back(story, std::move(text));
    }
    if (changes.empty()) return false;
    for (auto& [story, text] : changes) {
        if (velmora_doc::story::Story* writable = doc.story_mut(story)) {
            (void)writable->replace(0, writable->text.size(), text);
        }
    }
    return true;
}

}  // namespace velmora_engine::cmd::captions
