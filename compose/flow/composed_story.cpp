#include "compose/flow/composed_story.hpp"

#include <fmt/format.h>

namespace velmora_compose {

namespace {

bool same_story(const SharedComposed& a, const SharedComposed& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

}  // namespace

bool operator==(const PlacedNote& a, const PlacedNote& b) {
    const bool same_source = a.source == b.source || (a.source && b.source && *a.source == *b.source);
    return a.label == b.label && same_story(a.text, b.text) && same_source && a.note == b.note &&
           a.index == b.index && a.origin == b.origin && a.rect == b.rect && a.column == b.column;
}

namespace table {

bool operator==(const PlacedCell& a, const PlacedCell& b) {
    const bool same_text = a.text == b.text || (a.text && b.text && *a.text == *b.text);
    return a.fill == b.fill && a.fill_tint == b.fill_tint && a.graphic == b.graphic && same_story(a.story, b.story) && same_text &&
           a.row == b.row && a.column == b.column && a.cell_box == b.cell_box && a.text_origin == b.text_origin &&
           a.content_box == b.content_box && a.overset == b.overset && a.repeated == b.repeated;
}

}  // namespace table

std::optional<std::string> check_invariants(const ComposedStory& story, std::size_t frame_count) {
    if (story.frames.size() != frame_count)
        return fmt::format("{} frame texts for {} frame specs", story.frames.size(), frame_count);
    const Line* previous = nullptr;
    for (std::size_t f = 0; f < story.frames.size(); ++f) {
        const FrameText& frame = story.frames[f];
        if (frame.start > frame.end) return fmt::format("frame {} starts at {} after its end {}", f, frame.start, frame.end);
        for (std::size_t l = 0; l < frame.lines.size(); ++l) {
            const Line& line = frame.lines[l];
            // A table split over columns stands in each of them by a line over its marker.
            const bool same_table = previous && line.glyphs.empty() && line.start == previous->start &&
                                    line.end == previous->end && !frame.tables.empty();
            if (previous && line.start < previous->end && !same_table)
                return fmt::format("line {} of frame {} starts at {} before the previous line's end {}", l, f,
                                   line.start, previous->end);
            if (story.overset_at && line.end > *story.overset_at)
                return fmt::format("line {} of frame {} covers [{}, {}) past the overset offset {}", l, f, line.start,
                                   line.end, *story.overset_at);
            for (const PlacedGlyph& glyph : line.glyphs)
                if (glyph.style >= story.styles.size())
                    return fmt::format("a glyph of line {} of frame {} has style {} of {}", l, f, glyph.style,
                                       story.styles.size());
            previous = &line;
        }
    }
    // Frames after the last one that received text hold no lines by definition;
    // the ordering of lines above is what keeps later frames from holding earlier text.
    return std::nullopt;
}

}  // namespace velmora_compose
