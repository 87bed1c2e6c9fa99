#include "doc/document/link_follow.hpp"

#include <unordered_map>

namespace velmora_doc {

std::optional<FollowedLinks> follow_text_edits(const Document& before, const Document& after) {
    if (before.hyperlinks->empty() || after.hyperlinks->empty()) return std::nullopt;
    std::unordered_map<std::uint64_t, const hyperlink::TextSource*> earlier;
    for (const Hyperlink& h : *before.hyperlinks) {
        if (const auto* src = std::get_if<hyperlink::TextSource>(&h.source)) earlier.emplace(h.id, src);
    }
    if (earlier.empty()) return std::nullopt;

    FollowedLinks out;
    bool changed = false;
    for (const Hyperlink& h : *after.hyperlinks) {
        const auto* src = std::get_if<hyperlink::TextSource>(&h.source);
        const auto was = src == nullptr ? earlier.end() : earlier.find(h.id);
        if (was == earlier.end() || !(*was->second == *src) || src->start >= src->end) {
            out.kept.push_back(h);
            continue;
        }
        const story::Story* old_story = before.story(src->story);
        const story::Story* new_story = after.story(src->story);
        if (old_story == new_story || old_story == nullptr) {
            out.kept.push_back(h);
            continue;
        }
        if (new_story == nullptr) {
            out.removed.push_back(h);
            changed = true;
            continue;
        }
        const auto edits =
            new_story->journal.since(old_story->journal, old_story->rev, old_story->text.size(), new_story->text.size());
        if (!edits) {
            out.kept.push_back(h);
            continue;
        }
        const auto moved = story::follow_range(src->start, src->end, *edits);
        if (!moved) {
            out.removed.push_back(h);
            changed = true;
            continue;
        }
        Hyperlink carried = h;
        auto& text = std::get<hyperlink::TextSource>(carried.source);
        changed = changed || text.start != moved->first || text.end != moved->second;
        text.start = moved->first;
        text.end = moved->second;
        out.kept.push_back(std::move(carried));
    }
    if (!changed) return std::nullopt;
    return out;
}

}  // namespace velmora_doc
