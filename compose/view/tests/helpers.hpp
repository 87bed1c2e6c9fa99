// Hand-made composed text for the view tests: glyphs and lines built field by
// field, a face with known metrics, and a stand-in composer for the cache.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "compose/flow/composed_story.hpp"
#include "compose/flow/tests/helpers.hpp"
#include "compose/tests/helpers.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"

namespace velmora_compose::view_testing {

using velmora_doc::Document;

using flow_testing::glyph;
using flow_testing::metrics_face;

// A line holding the glyphs, its box 9 above and 3 below the baseline.
inline Line line(std::vector<PlacedGlyph> glyphs, std::size_t start, std::size_t end, double baseline,
                 double text_end_x, bool ends_para = true) {
    Line l;
    l.glyphs = GlyphList(std::move(glyphs));
    l.start = start;
    l.end = end;
    l.baseline = baseline;
    l.ascent = 9;
    l.descent = 3;
    l.x0 = 0;
    l.x1 = 200;
    l.text_end_x = text_end_x;
    l.ends_para = ends_para;
    return l;
}

// Left-to-right glyphs of one byte each, 10 pt wide, from `first` at x0.
inline std::vector<PlacedGlyph> run(std::uint32_t first, std::uint32_t count, double x0 = 0.0) {
    std::vector<PlacedGlyph> out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(glyph(first + i, 1, x0 + 10.0 * i, 10.0));
    return out;
}

inline ComposedStory story_of(std::vector<FrameText> frames) {
    ComposedStory s;
    s.frames = std::move(frames);
    s.styles.resize(1);
    return s;
}

inline FrameText frame_of(std::vector<Line> lines, velmora_doc::ids::ItemId item = 1) {
    FrameText f;
    f.lines = std::move(lines);
    f.item = item;
    f.columns = {velmora_geom::Rect{0, 0, 200, 200}};
    return f;
}

// A stand-in for the composition run: one line per paragraph, paragraph i in
// frame min(i, frames − 1), baselines 20 pt apart from 20; it counts its calls
// and records the last request (calls may come from several threads).
struct FakeComposer {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<ComposeOptions> last = std::make_shared<ComposeOptions>();
    std::shared_ptr<std::mutex> last_mutex = std::make_shared<std::mutex>();

    SharedComposed operator()(const Document& doc, velmora_doc::ids::StoryId id,
                              const ComposeOptions& request) const {
        ++*calls;
        {
            std::lock_guard lock(*last_mutex);
            *last = request;
        }
        auto out = std::make_shared<ComposedStory>();
        out->story = id;
        out->styles.resize(1);
        const auto* story = doc.story(id);
        if (!story) return out;
        out->rev = story->rev;
        out->text_len = story->text.size();
        for (const auto frame : story->frames) {
            FrameText f;
            f.item = frame;
            out->frames.push_back(f);
        }
        if (out->frames.empty()) return out;
        const auto ranges = story->para_ranges();
        for (std::size_t p = 0; p < ranges.size(); ++p) {
            auto& frame = out->frames[std::min(p, out->frames.size() - 1)];
            Line l;
            l.start = ranges[p].first;
            l.end = ranges[p].second;
            l.para = p;
            l.ends_para = true;
            l.baseline = 20.0 * static_cast<double>(frame.lines.size() + 1);
            l.ascent = 9;
            l.descent = 3;
            l.text_end_x = 5;
            frame.lines.push_back(l);
        }
        return out;
    }
};

}  // namespace velmora_compose::view_testing
