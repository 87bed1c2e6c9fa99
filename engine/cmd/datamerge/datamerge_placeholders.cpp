// Placeholders: where a new one goes, removing one, and keeping all of them
// on their items, text ranges and tokens after every edit.
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "engine/cmd/datamerge/datamerge.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::datamerge {

using base::json::Object;
using base::json::Value;
using velmora_doc::datamerge::DataFieldKind;
using velmora_doc::datamerge::PlaceholderAnchor;
using velmora_doc::datamerge::PlaceholderRole;

namespace {

// The exact text a field leaves in a story or on a frame: field "Name" gives "<<Name>>". Adding,
// finding and removing all build it here, since they compare it character for character.
std::string ph_token(std::string_view field) { return fmt::format("<<{}>>", field); }

// Moves an offset by a signed distance and stops at the ends of the range instead of wrapping: 12
// moved by -5 gives 7, 3 moved by -5 gives 0.
std::uint64_t ph_shifted(std::uint64_t value, std::int64_t distance) {
    if (distance < 0) {
        // Negating the lowest int64 would overflow, so one is added before the sign flips and
        // again after the cast: -5 becomes 4, then 5.
        const auto down = static_cast<std::uint64_t>(-(distance + 1)) + 1;
        return value < down ? 0 : value - down;
    }
    const auto up = static_cast<std::uint64_t>(distance);
    // The room left above `value` is compared first, because the sum itself could wrap round to a
    // small offset.
    return value > std::numeric_limits<std::uint64_t>::max() - up ? std::numeric_limits<std::uint64_t>::max()
                                                                   : value + up;
}

// Matches the lower-case names exactly; anything else, "Text" included, gives none, which
// add_placeholder reports as an unknown role.
std::optional<PlaceholderRole> ph_role_of(std::string_view text) {
    if (text == "text") return PlaceholderRole::Text;
    if (text == "image") return PlaceholderRole::Image;
    if (text == "qr") return PlaceholderRole::Qr;
    if (text == "hyperlink") return PlaceholderRole::Hyperlink;
    return std::nullopt;
}

// The role a frame takes from its field's kind when none is given.
std::expected<PlaceholderRole, std::string> ph_frame_role(DataFieldKind kind) {
    switch (kind) {
        case DataFieldKind::Image: return PlaceholderRole::Image;
        case DataFieldKind::Qr: return PlaceholderRole::Qr;
        // A text field implies no role on a frame, because text placeholders live in stories, so
        // the caller has to name one.
        case DataFieldKind::Text: break;
    }
    return std::unexpected(std::string("say which role to use on this frame"));
}

// Where a text placeholder now stands: its own range while it still holds the
// token, else the one place the token occurs in its story; none otherwise.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ph_token_place(const velmora_doc::story::Story* story,
                                                                      const PlaceholderAnchor::Text& anchor,
                                                                      std::string_view token) {
    // A story that is gone holds no token, and sync_placeholders then drops the placeholder.
    if (!story) return std::nullopt;
    const auto& text = story->text;
    const std::uint64_t size = text.size();
    // The order of these tests matters: start <= end keeps the unsigned subtraction from wrapping,
    // and the bounds and boundary tests come before substr reads the range.
    if (anchor.start <= anchor.end && anchor.end <= size && anchor.end - anchor.start == token.size() &&
        text.is_boundary(anchor.start) && text.is_boundary(anchor.end) &&
        text.substr(anchor.start, anchor.end) == token) {
        return std::pair{anchor.start, anchor.end};
    }
    // A story shorter than the token cannot hold it, so the copy of the whole text below is
    // spared.
    if (size < token.size()) return std::nullopt;
    const std::string all = text.str();
    const std::size_t first = all.find(token);
    if (first == std::string::npos) return std::nullopt;
    // A second occurrence makes the match ambiguous. With two <<Name>> in a story, a placeholder
    // whose own range no longer fits could belong to either, so it gets no place rather than a
    // guessed one.
    if (all.find(token, first + token.size()) != std::string::npos) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{first, first + token.size()};
}

}  // namespace

// Carries text placeholders and hyperlink sources along after text was inserted or removed in
// `story`. `at` is in the offsets from before the edit and `distance` is the change in length.
// Inserting 8 at 10 turns a range 10..14 into 18..22.
void shift_after(Document& doc, StoryId story, std::uint64_t at, std::int64_t distance) {
    if (distance == 0) return;
    // The start alone decides, and a range starting exactly at `at` moves too. Both ends then
    // shift by the same distance, so the length stays the same unless ph_shifted stops at a limit.
    auto moves = [&](std::uint64_t start, StoryId of) { return of == story && start >= at; };
    // A read-only pass comes first, so make_mut is called only when at least one placeholder has
    // to move. The hyperlinks below follow the same pattern.
    bool placeholders = false;
    for (const auto& ph : doc.data_merge->placeholders) {
        const auto* t = std::get_if<PlaceholderAnchor::Text>(&ph.anchor.kind);
        placeholders = placeholders || (t && moves(t->start, t->story));
    }
    if (placeholders) {
        for (auto& ph : doc.data_merge.make_mut().placeholders) {
            if (auto* t = std::get_if<PlaceholderAnchor::Text>(&ph.anchor.kind); t && moves(t->start, t->story)) {
                t->start = ph_shifted(t->start, distance);
                t->end = ph_shifted(t->end, distance);
            }
        }
    }
    bool links = false;
    for (const auto& link : *doc.hyperlinks) {
        const auto* t = std::get_if<velmora_doc::hyperlink::TextSource>(&link.source);
        links = links || (t && moves(t->start, t->story));
    }
    if (links) {
        for (auto& link : doc.hyperlinks.make_mut()) {
            if (auto* t = std::get_if<velmora_doc::hyperlink::TextSource>(&link.source); t && moves(t->start, t->story)) {
                t->start = ph_shifted(t->start, distance);
                t->end = ph_shifted(t->end, distance);
            }
        }
    }
}

// Brings the placeholder list back in line with the document in two passes: the first decides a
// fate for each entry without changing anything, the second rebuilds the list. It repairs anchors
// only and never edits story text or items.
void sync_placeholders(Document& doc) {
    const auto& list = doc.data_merge->placeholders;
    if (list.empty()) return;
    // Each placeholder's fate: kept as it is, moved onto its token, or dropped.
    std::vector<std::optional<PlaceholderAnchor>> fates;
    // Each path through the loop pushes exactly one fate, so fates[i] belongs to placeholder i;
    // the rebuild below depends on that.
    fates.reserve(list.size());
    bool changed = false;
    for (const auto& ph : list) {
        if (const auto* item = std::get_if<PlaceholderAnchor::Item>(&ph.anchor.kind)) {
            // A frame placeholder lives as long as its item does; the item's label is not looked
            // at.
            const bool exists = doc.item(item->id) != nullptr;
            fates.push_back(exists ? std::optional(ph.anchor) : std::nullopt);
            changed = changed || !exists;
            continue;
        }
        const auto& text = std::get<PlaceholderAnchor::Text>(ph.anchor.kind);
        const auto* story = doc.story(text.story);
        // Without the Text role there is no token to search for, so the range alone is judged:
        // 4..9 stays in a story of length 9 and is dropped at length 8.
        if (ph.role != PlaceholderRole::Text) {
            const std::uint64_t size = story ? story->text.size() : 0;
            const bool inside = text.start <= text.end && text.end <= size;
            fates.push_back(inside ? std::optional(ph.anchor) : std::nullopt);
            changed = changed || !inside;
            continue;
        }
        const auto place = ph_token_place(story, text, ph_token(ph.field));
        if (!place) {
            fates.push_back(std::nullopt);
            changed = true;
            continue;
        }
        PlaceholderAnchor moved{PlaceholderAnchor::Text{text.story, place->first, place->second}};
        // A token found at its old range yields an equal anchor, which does not count as a change.
        changed = changed || !(moved == ph.anchor);
        fates.push_back(std::move(moved));
    }
    // Leaves before make_mut when each anchor still holds, so a sync with nothing to repair does
    // not touch the list.
    if (!changed) return;
    auto& placeholders = doc.data_merge.make_mut().placeholders;
    std::vector<velmora_doc::datamerge::Placeholder> kept;
    kept.reserve(placeholders.size());
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        // An empty fate means dropped; the others keep their order, id, source, field and role,
        // and take only the new anchor.
        if (!fates[i]) continue;
        placeholders[i].anchor = std::move(*fates[i]);
        kept.push_back(std::move(placeholders[i]));
    }
    placeholders = std::move(kept);
}

// Works in three stages: check the field and role, choose between a frame and a story, then edit
// the document and record the placeholder. Failures come back as plain strings, to which
// placeholder_add adds the command name.
std::expected<Value, std::string> add_placeholder(Document& doc, const Selection& sel, const Value& params,
                                                  const std::string& field) {
    const auto& dm = *doc.data_merge;
    if (dm.sources.empty()) return std::unexpected(std::string("select a data source"));
    // Fields are looked up in the first source only.
    const auto& source = dm.sources.front();
    const auto found = std::ranges::find(source.fields, field, &velmora_doc::datamerge::DataField::name);
    if (found == source.fields.end()) return std::unexpected(fmt::format("unknown field \"{}\"", field));
    // Kind and source id are copied out because `found` and `source` point into the data that
    // make_mut is later asked to change.
    const DataFieldKind kind = found->kind;
    const std::uint64_t source_id = source.id;

    std::optional<PlaceholderRole> role;
    if (const auto given = str_param(params, "role")) {
        role = ph_role_of(*given);
        if (!role) return std::unexpected(fmt::format("unknown role \"{}\"", *given));
    }
    const auto item_param = id_param(params, "item");
    const bool story_given = params.find("story") != nullptr;

    // `frame` means the anchor is an item, `token` that <<field>> gets written into the story.
    // Both stay false only for a hyperlink in a story, which covers existing text. An explicit
    // item wins over a story, a story over the role, and the role over the selection.
    bool frame = false, token = false;
    PlaceholderRole chosen = PlaceholderRole::Text;
    std::optional<ItemId> target = item_param;
    if (item_param) {
        frame = true;
        // A missing role compares unequal to Text, so it passes here and is taken from the field's
        // kind below.
        if (role == PlaceholderRole::Text) return std::unexpected(std::string("text placeholders go in a story"));
        if (role) {
            chosen = *role;
        } else {
            auto by_kind = ph_frame_role(kind);
            if (!by_kind) return std::unexpected(by_kind.error());
            chosen = *by_kind;
        }
    } else if (story_given) {
        if (role == PlaceholderRole::Image || role == PlaceholderRole::Qr) {
            return std::unexpected(std::string("image and qr placeholders bind to a frame"));
        }
        chosen = role.value_or(PlaceholderRole::Text);
        token = chosen == PlaceholderRole::Text;
    } else if (role == PlaceholderRole::Image || role == PlaceholderRole::Qr) {
        frame = true;
        chosen = *role;
    } else if (role == PlaceholderRole::Text) {
        token = true;
    } else if (!sel.text && !sel.items.empty()) {
        // The branches above took text, image and qr, so the role is either hyperlink or missing
        // here.
        frame = true;
        if (role) {
            chosen = *role;
        } else {
            auto by_kind = ph_frame_role(kind);
            if (!by_kind) return std::unexpected(by_kind.error());
            chosen = *by_kind;
        }
    } else {
        // Reached with a text selection or with nothing selected; the second case is refused
        // further down, where no story can be found.
        chosen = role.value_or(PlaceholderRole::Text);
        token = chosen == PlaceholderRole::Text;
    }

    PlaceholderAnchor anchor;
    if (frame) {
        // Without an explicit item the first selected one is used, and the rest of the selection
        // is ignored.
        if (!target && !sel.items.empty()) target = sel.items.front();
        if (!target) return std::unexpected(std::string("select text or a frame"));
        velmora_doc::item::Item* item = doc.item_mut(*target);
        if (!item) return std::unexpected(fmt::format("no object with id {}", *target));
        // Image and qr frames show the token as their label; a hyperlink leaves the label alone.
        if (chosen == PlaceholderRole::Image || chosen == PlaceholderRole::Qr) item->label = ph_token(field);
        anchor.kind = PlaceholderAnchor::Item{*target};
    } else {
        StoryId story_id = 0;
        std::uint64_t start = 0, end = 0;
        if (const auto story = id_param(params, "story")) {
            story_id = *story;
            start = id_param(params, "at").value_or(0);
            // A missing `end` gives an empty range, and one before the start is raised to it: at
            // 10 with end 4 becomes 10..10.
            end = std::max(start, id_param(params, "end").value_or(start));
        } else if (sel.text) {
            story_id = sel.text->story;
            // Text may be selected backwards, with the focus before the anchor, so the two are put
            // in order.
            start = std::min(sel.text->anchor, sel.text->focus);
            end = std::max(sel.text->anchor, sel.text->focus);
        } else {
            return std::unexpected(std::string("select text or a frame"));
        }
        auto* story = doc.story_mut(story_id);
        if (!story) return std::unexpected(std::string("no story"));
        const std::uint64_t size = story->text.size();
        // Clamped first, then moved back to a character boundary: an `at` of 50 in a story of
        // length 20 becomes 20.
        start = story->text.floor_boundary(std::min(start, size));
        if (token) {
            const std::string text = ph_token(field);
            // An empty range makes this a pure insertion: the token goes in front of any selected
            // text, which stays.
            if (auto done = story->replace(start, start, text); !done) return std::unexpected(done.error().text());
            // Must run before the new placeholder joins the list. Its start equals `start`, so it
            // would be shifted as well: <<Name>> at 10..18 would end up at 18..26.
            shift_after(doc, story_id, start, static_cast<std::int64_t>(text.size()));
            anchor.kind = PlaceholderAnchor::Text{story_id, start, start + text.size()};
        } else {
            end = std::max(start, story->text.floor_boundary(std::min(end, size)));
            anchor.kind = PlaceholderAnchor::Text{story_id, start, end};
        }
    }
    // The id is taken last, after all checks, so a refused request uses none up.
    const std::uint64_t id = doc.take_id();
    doc.data_merge.make_mut().placeholders.push_back(
        velmora_doc::datamerge::Placeholder{id, source_id, field, chosen, std::move(anchor)});
    return Value(Object{{"id", id}});
}

Result placeholder_add(Session& session, const Value& params) {
    constexpr std::string_view kName = "data.placeholder.add";
    const auto field = str_param(params, "field");
    if (!field) return std::unexpected(bad(kName, "missing `field`"));
    const std::string name(*field);
    return session.edit([&](Document& doc, Selection& sel) -> Result {
        auto added = add_placeholder(doc, sel, params, name);
        if (!added) return std::unexpected(bad(kName, added.error()));
        return std::move(*added);
    });
}

// Deletes the record, and for a text placeholder also its token, provided the stored range still
// holds it. If the text there has changed, the story is left as it is and only the record goes.
Result placeholder_remove(Session& session, const Value& params) {
    constexpr std::string_view kName = "data.placeholder.remove";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(kName, "missing `id`"));
    return session.edit([&](Document& doc, Selection&) -> Result {
        const auto& list = doc.data_merge->placeholders;
        const auto found = std::ranges::find(list, *id, &velmora_doc::datamerge::Placeholder::id);
        if (found == list.end()) return std::unexpected(bad(kName, "no placeholder"));
        const auto* text = std::get_if<PlaceholderAnchor::Text>(&found->anchor.kind);
        if (text && found->role == PlaceholderRole::Text) {
            // Anchor and token are copied because shift_after may change the list that `found`
            // points into.
            const auto anchor = *text;
            const std::string token = ph_token(found->field);
            if (auto* story = doc.story_mut(anchor.story); story && anchor.start <= anchor.end &&
                                                          anchor.end <= story->text.size() &&
                                                          story->text.is_boundary(anchor.start) &&
                                                          story->text.is_boundary(anchor.end) &&
                                                          story->text.substr(anchor.start, anchor.end) == token) {
                if (auto done = story->replace(anchor.start, anchor.end, ""); !done) {
                    return std::unexpected(EngineError::doc(done.error().text()));
                }
                // Offsets at or after the old end move back by the token's length: with <<Name>>
                // removed from 10..18, a link at 18..25 becomes 10..17.
                shift_after(doc, anchor.story, anchor.end, -static_cast<std::int64_t>(token.size()));
            }
        }
        // Erases by id, since the iterator found earlier may no longer belong to the list make_mut
        // returns.
        std::erase_if(doc.data_merge.make_mut().placeholders,
                      [&](const velmora_doc::datamerge::Placeholder& ph) { return ph.id == *id; });
        return Value();
    });
}

}  // namespace velmora_engine::cmd::datamerge
