// Documents for the flow tests: new documents with text frames placed and
// threaded, items to wrap around, and the composed story's text per line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "compose/tests/helpers.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"

namespace velmora_compose::flow_testing {

using velmora_doc::Document;
using velmora_geom::Rect;

// A face from Source Sans 3 with "a" to "e" mapped to glyphs 1 to 5; tests read its ascent and descent.
inline shape::FaceRef metrics_face() {
    static const shape::FaceRef face =
        testing::fixture_face({{U'a', 500}, {U'b', 500}, {U'c', 500}, {U'd', 500}, {U'e', 500}});
    return face;
}

// A glyph standing for [cluster, cluster + len) at x with the given advance.
inline PlacedGlyph glyph(std::uint32_t cluster, std::uint32_t len, double x, double advance, double y = 0.0,
                         bool rtl = false, double scale = 0.01) {
    PlacedGlyph g;
    g.face = metrics_face();
    g.cluster = cluster;
    g.cluster_len = len;
    g.x = x;
    g.y = y;
    g.advance = advance;
    g.x_scale = scale;
    g.y_scale = scale;
    g.glyph = 1;
    g.rtl = rtl;
    return g;
}

// A Letter-sized document of single pages.
inline Document blank_document(std::uint64_t pages = 1) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    auto doc = Document::make(params);
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : Document{};
}

inline velmora_doc::ids::LayerId first_layer(const Document& doc) { return doc.layers->front().id; }

// A text frame on a document spread holding a new story with `text`.
inline std::pair<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId> add_frame(Document& doc, const Rect& rect,
                                                                                  std::string_view text = "",
                                                                                  std::size_t spread = 0) {
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(spread), rect, first_layer(doc), text,
                                   velmora_doc::story::ParaFormat{});
    EXPECT_TRUE(made.has_value());
    return made.value_or(std::pair<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId>{0, 0});
}

// Appends `count` frames of the given rectangle, one per page from `first_page`,
// threaded after the story's last frame.
inline void thread_frames(Document& doc, velmora_doc::ids::StoryId story, const Rect& rect, std::size_t first_page,
                          std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        auto [frame, own] = add_frame(doc, rect, "", first_page + i);
        (void)own;
        const auto last = doc.story(story)->frames.back();
        EXPECT_TRUE(doc.thread(last, frame).has_value());
    }
}

// A plain rectangle with a wrap, on top of spread 0.
inline velmora_doc::ids::ItemId add_wrap_item(Document& doc, const Rect& rect, velmora_doc::item::WrapMode mode,
                                              std::array<double, 4> offsets = {}) {
    const auto id = doc.take_id();
    auto item = velmora_doc::item::Item::make(id, first_layer(doc), velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle(rect))
                    .value();
    item.wrap.mode = mode;
    item.wrap.offsets = offsets;
    EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(item), std::nullopt).has_value());
    return id;
}

// The text of every line of a composed story, frame by frame.
inline std::vector<std::string> line_texts(const ComposedStory& composed, std::string_view text) {
    std::vector<std::string> out;
    for (const auto& frame : composed.frames)
        for (const auto& line : frame.lines) out.emplace_back(text.substr(line.start, line.end - line.start));
    return out;
}

}  // namespace velmora_compose::flow_testing

namespace velmora_compose::flow_testing {

// Gives paragraph `index` of the story the format that `change` makes of its current one.
template <class Change>
void change_para(Document& doc, velmora_doc::ids::StoryId story, std::size_t index, Change&& change) {
    auto* s = doc.story_mut(story);
    velmora_doc::story::ParaFormat format = *s->paras[index];
    change(format);
    s->paras.set(index, base::Shared<velmora_doc::story::ParaFormat>(std::move(format)));
}

// Every paragraph of the story the same way.
template <class Change>
void change_paras(Document& doc, velmora_doc::ids::StoryId story, Change&& change) {
    for (std::size_t i = 0; i < doc.story(story)->paras.size(); ++i) change_para(doc, story, i, change);
}

inline velmora_doc::item::TextFrameOptions& frame_options(Document& doc, velmora_doc::ids::ItemId frame) {
    return std::get<velmora_doc::item::TextFrame>(doc.item_mut(frame)->content).options;
}

// Types `text` into the story at `at`, or takes it back out from there.
inline void type_or_take_back(Document& doc, velmora_doc::ids::StoryId story, std::size_t at, std::string_view text,
                              bool type) {
    auto* s = doc.story_mut(story);
    if (type) (void)s->insert(at, text);
    else s->erase(at, at + text.size());
}

// Whether step `step` of a walk up two edits and back down (typed, typed,
// taken back, taken back, and again) types. Unlike typing and taking back in
// turn, no step comes back to the state of the step before the last, so each
// one finds the edges where no placement of the memo had them.
inline bool walk_types(int step) { return step % 4 < 2; }

// All lines of a composed story in order.
inline std::vector<Line> all_lines(const ComposedStory& composed) {
    std::vector<Line> out;
    for (const auto& frame : composed.frames) out.insert(out.end(), frame.lines.begin(), frame.lines.end());
    return out;
}

}  // namespace velmora_compose::flow_testing

#include "compose/flow/compose.hpp"
#include "compose/flow/frame_spec.hpp"

namespace velmora_compose::flow_testing {

// Composes a story and checks the invariants of the result.
inline ComposedStory compose_checked(const Document& doc, velmora_doc::ids::StoryId story, FlowMemo* memo = nullptr) {
    ComposedStory composed = compose_story(doc, story, {}, memo);
    const std::size_t frames = doc.story(story) ? frame_specs(doc, story).size() : 0;
    const auto broken = check_invariants(composed, frames);
    EXPECT_EQ(broken, std::nullopt) << *broken;
    return composed;
}

}  // namespace velmora_compose::flow_testing
