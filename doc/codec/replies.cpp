// What commands' replies take from the document as values: a story's summary
// and the hyperlinks an edit removed.
#include "base/json/value.hpp"
#include "doc/document/document.hpp"
#include "doc/document/link_follow.hpp"

namespace velmora_doc {

std::optional<base::json::Value> Document::story_summary(ids::StoryId id) const {
    const story::Story* s = story(id);
    if (s == nullptr) return std::nullopt;
    base::json::Array frames;
    for (const ids::ItemId f : s->frames) frames.emplace_back(f);
    base::json::Object out;
    out.insert_or_assign("direction", base::json::Value(s->direction == attrs::TextDirection::RightToLeft
                                                            ? "rightToLeft"
                                                            : "leftToRight"));
    out.insert_or_assign("frames", base::json::Value(std::move(frames)));
    out.insert_or_assign("id", base::json::Value(s->id));
    // Counted in the same unit as the lengths of character runs, not in paragraphs or frames.
    out.insert_or_assign("length", base::json::Value(s->text.size()));
    out.insert_or_assign("paragraphs", base::json::Value(s->paras.size()));
    out.insert_or_assign("text", base::json::Value(s->text.str()));
    out.insert_or_assign("vertical", base::json::Value(s->vertical));
    return base::json::Value(std::move(out));
}

// Adds the removed links to the reply's "removedHyperlinks" list. With nothing removed it succeeds
// whatever the reply is; otherwise a reply that is neither null nor an object is left unchanged
// and gives false.
bool name_removed_hyperlinks(base::json::Value& reply, std::span<const Hyperlink> removed) {
    if (removed.empty()) return true;
    // A null reply becomes an empty object, so that it has somewhere to hold the list.
    if (reply.is_null()) reply = base::json::Value(base::json::Object{});
    auto* object = reply.if_object();
    if (object == nullptr) return false;
    base::json::Array named;
    // The assignment below replaces the whole member, so entries from an earlier call are carried
    // over first: two earlier ones and one new link give three, the new one last. Repeated ids are
    // not merged, and an earlier value that is not an array is dropped.
    if (const auto* earlier = object->find("removedHyperlinks"); earlier != nullptr && earlier->is_array()) {
        named = earlier->as_array();
    }
    for (const Hyperlink& h : removed) {
        base::json::Object entry;
        entry.insert_or_assign("id", base::json::Value(h.id));
        entry.insert_or_assign("name", base::json::Value(h.name));
        named.emplace_back(std::move(entry));
    }
    object->insert_or_assign("removedHyperlinks", base::json::Value(std::move(named)));
    return true;
}

}  // namespace velmora_doc
