// The document root's special members, lookups of spreads, stories and
// swatches, and the largest id it holds.
#include "doc/document/document.hpp"

#include <algorithm>

namespace velmora_doc {

Document::Document() = default;
Document::Document(const Document&) = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(const Document&) = default;
Document& Document::operator=(Document&&) noexcept = default;

// Out of line: the copy of every style it may make is instantiated here once, not in each source that
// includes this header.
styles::Styles& Document::styles_mut() { return styles.make_mut(); }
Document::~Document() = default;

// Compares member by member, so the counter and the never-stored font_scope count too: documents
// with the same content but a different next_id are unequal.
bool operator==(const Document& a, const Document& b) = default;

// The reference holds a position, not a spread id, so it may name another spread once spreads are
// inserted or removed. With 3 spreads, position 3 gives null.
const page::Spread* Document::spread(const edit::SpreadRef& ref) const {
    const SpreadList& list = ref.is_parent() ? parents : spreads;
    const std::uint64_t i = ref.position();
    return i < list.size() ? &*list[i] : nullptr;
}

page::Spread* Document::spread_mut(const edit::SpreadRef& ref) {
    SpreadList& list = ref.is_parent() ? parents : spreads;
    const std::uint64_t i = ref.position();
    // Two levels are made private, first the list's place for the handle, then the record behind
    // it; otherwise the edit would show in snapshots sharing either. The range test comes first
    // because mut needs a valid index.
    return i < list.size() ? &list.mut(i).make_mut() : nullptr;
}

const story::Story* Document::story(ids::StoryId id) const {
    const auto* found = stories.find(id);
    // The map holds shared handles: one dereference reaches the handle, the second the story.
    return found == nullptr ? nullptr : &**found;
}

story::Story* Document::story_mut(ids::StoryId id) {
    auto* found = stories.find_mut(id);
    return found == nullptr ? nullptr : &found->make_mut();
}

const velmora_color::swatch::Swatch* Document::swatch(std::string_view name) const {
    const auto& list = *swatches;
    // Names match exactly, case included; among equal names the first in list order wins.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.name == name; });
    return it == list.end() ? nullptr : &*it;
}

std::uint64_t Document::largest_counter_id() const {
    std::uint64_t largest = largest_counter_id_besides_items();
    for (const SpreadList* list : {&spreads, &parents}) {
        for (const auto& spread : *list) {
            for (const auto& top : spread->items) {
                // The walk goes into groups, so nested items count as well.
                top->walk([&largest](const item::Item& it) { largest = std::max(largest, it.id); });
            }
        }
    }
    return largest;
}

std::uint64_t Document::largest_counter_id_besides_items() const {
    std::uint64_t largest = 0;
    // A new kind of record that draws ids from next_id has to be seen here too, or check() would
    // accept a counter that can hand out its id again.
    auto see = [&largest](std::uint64_t id) { largest = std::max(largest, id); };
    for (const SpreadList* list : {&spreads, &parents}) {
        for (const auto& spread : *list) {
            see(spread->id);
            for (const page::Page& p : spread->pages) see(p.id);
        }
    }
    for (const Layer& layer : *layers) see(layer.id);
    see(stories.last_id());
    see(assets.last_id());
    for (const Hyperlink& link : *hyperlinks) see(link.id);
    for (const datamerge::DataSource& source : data_merge->sources) see(source.id);
    for (const datamerge::Placeholder& placeholder : data_merge->placeholders) see(placeholder.id);
    return largest;
}

}  // namespace velmora_doc
