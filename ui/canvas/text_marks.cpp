/*
 * Adds editing marks to a sketch by walking the active document's stories, their composed frames,
 * and the lines and glyphs in those. Both passes do nothing unless their switch is on and the
 * session has a document and a cache. Positions start in a frame's text coordinates, go through
 * the item's transform to the canvas and from there to screen points, while byte offsets tie
 * glyphs back to the story. The spelling pass also keeps its findings in the app's canvas state
 * between frames, so unchanged stories are not checked again.
 */
#include "ui/canvas/text_marks.hpp"

#include <algorithm>
#include <cmath>

#include "compose/view/cache.hpp"
#include "engine/cmd/text/spelling.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

using velmora_compose::ComposedStory;
using velmora_compose::FrameText;
using velmora_geom::Affine;
using velmora_geom::Point;

// The text-to-canvas transform of a frame's item, or none.
std::optional<Affine> marks_frame_xf(const velmora_engine::Document& doc,
                                     const velmora_tools::layout::CanvasZavedu& zavedu, const FrameText& frame) {
    const velmora_doc::item::Item* item = doc.item(frame.item);
    if (item == nullptr) return std::nullopt;
    const auto a = item_canvas_xf(doc, zavedu, frame.item);
    if (!a) return std::nullopt;
    return *a * doc.text_xf(*item);
}

ScreenPoint marks_screen(const Xf& xf, const Affine& m, Point p) {
    const Point c = m.apply(p);
    return xf.to_screen({c.x, c.y});
}

// Up to four bytes of the story text from `at`.
std::string marks_bytes(const velmora_doc::story::Story& story, std::size_t at) {
    const std::size_t size = story.text.size();
    // A glyph pointing at or past the end of the text reads as a space, and so gets the mark of a
    // space.
    if (at >= size) return " ";
    return story.text.substr(at, std::min<std::size_t>(size, at + 4));
}

}  // namespace

// Only the start of the view is compared, so whatever follows the first character makes no
// difference. The marks are literals, so the returned view outlives the text passed in.
std::string_view hidden_mark(std::string_view t) {
    if (t.starts_with("\t")) return "»";
    if (t.starts_with(" ")) return "·";
    if (t.starts_with("\xC2\xA0")) return "°";
    if (t.starts_with("\xE2\x80\xA8")) return "¬";
    return {};
}

float hidden_mark_size(double ascent, double zoom) {
    // An ascent of 10 at zoom 2 gives 15; at zoom 0.5 the 3.75 is raised to 6, and at zoom 8 the
    // 60 is cut to 40. NaN is handled apart because clamp would let it through.
    const double v = ascent * 0.75 * zoom;
    return static_cast<float>(std::isnan(v) ? 6.0 : std::clamp(v, 6.0, 40.0));
}

void draw_hidden_characters(Sketch& sketch, CanvasApp& app, const velmora_tools::layout::CanvasZavedu& zavedu,
                            const Xf& xf) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (!app.ui.hidden_characters || state == nullptr || !app.session.cache) return;
    const velmora_engine::Document& doc = *state->doc;
    for (const auto& entry : doc.stories) {
        const velmora_doc::story::Story& story = *entry.value;
        const auto composed = composition_now(app, doc, entry.id).composed;
        if (!composed) continue;
        const std::size_t text_size = story.text.size();
        for (const FrameText& frame : composed->frames) {
            if (frame.lines.empty()) continue;
            const auto m = marks_frame_xf(doc, zavedu, frame);
            if (!m) continue;
            // The item can be dereferenced here because marks_frame_xf gives a transform only for
            // an item the document has.
            const auto rgb = layer_rgb(doc, doc.item(frame.item)->layer);
            const Rgba colour = rgb ? Rgba{(*rgb)[0], (*rgb)[1], (*rgb)[2], 255} : kHiddenDefault;
            for (const auto& line : frame.lines) {
                const float size = hidden_mark_size(line.ascent, xf.zoom);
                const auto put = [&](std::string_view mark, Point at, bool centred) {
                    const ScreenPoint p = marks_screen(xf, *m, at);
                    // The mark's measured height is taken off its y, so the bottom of its text box
                    // rests on the baseline, and half its width is taken off x when it is centred.
                    const ScreenPoint s = sketch.text_size(mark, size);
                    sketch.text({centred ? p.x - s.x / 2 : p.x, p.y - s.y}, std::string(mark), size, colour);
                };
                for (std::size_t gi = 0; gi < line.glyphs.size(); ++gi) {
                    const auto g = line.glyphs[gi];
                    if (g.cluster_len == 0) continue;
                    const std::string bytes = marks_bytes(story, g.cluster);
                    const std::string_view mark = hidden_mark(bytes);
                    if (mark.empty()) continue;
                    // A space's mark sits in the middle of the gap: at x 100 with an advance of 4
                    // it is centred on 102. Other marks begin at the left edge of their glyph.
                    const bool space = mark == "·";
                    put(mark, {space ? g.x + g.advance / 2 : g.x, line.baseline}, space);
                }
                // In a story of 20 bytes, a paragraph's last line ending at 12 gets "¶" and one
                // ending at 20 gets "#". The gap of 1 is added in text coordinates, before the
                // transform.
                if (line.ends_para) put(line.end < text_size ? "¶" : "#", {line.text_end_x + 1.0, line.baseline}, false);
            }
        }
    }
}

std::vector<ScreenPoint> zigzag(ScreenPoint a, ScreenPoint b) {
    const double span = double{b.x} - a.x;
    const double steps = std::max(span / 2, 1.0);
    // At least one step is kept, so the division below never meets 0, and a span that is not
    // finite also falls back to one step. From x 0 to 10 there are 5 steps and six points, at 0,
    // 2, 4, 6, 8 and 10, with the second, fourth and sixth lowered.
    const auto n = static_cast<std::size_t>(std::isfinite(steps) ? std::min(steps, 1e5) : 1.0);
    std::vector<ScreenPoint> out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        out.push_back({static_cast<float>(a.x + span * static_cast<double>(i) / static_cast<double>(n)),
                       a.y + (i % 2 == 1 ? 2.0F : 0.0F)});
    return out;
}

void draw_dynamic_spelling(Sketch& sketch, CanvasApp& app, const velmora_tools::layout::CanvasZavedu& zavedu,
                           const Xf& xf) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (!app.ui.dynamic_spelling || state == nullptr || !app.session.cache) return;
    const velmora_engine::Document& doc = *state->doc;
    if (doc.stories.empty()) return;
    const std::span<const std::string> words(*doc.user_words);
    auto& memo = app.canvas.misspelt;
    std::vector<CanvasCache::Misspelt> kept;
    for (const auto& entry : doc.stories) {
        const velmora_doc::story::Story* record = &*entry.value;
        // A finding is reused when it belongs to the very same story record, compared by address,
        // and was made with the same number of user words.
        auto found = std::find_if(memo.begin(), memo.end(), [&](const CanvasCache::Misspelt& m) {
            return &*m.story == record && m.words == words.size();
        });
        CanvasCache::Misspelt now;
        if (found != memo.end()) {
            now = *found;
        } else {
            now = {entry.value, words.size(),
                   std::make_shared<const std::vector<std::pair<std::size_t, std::size_t>>>(
                       velmora_engine::cmd::spelling::misspellings(doc, *record, words))};
            // Counts real checks only; a reused finding leaves it as it was.
            ++app.canvas.spelling_checks;
        }
        // Kept before the skips below, so a story without misspellings or without a composition
        // still has its finding next frame.
        kept.push_back(now);
        const auto& ranges = *now.ranges;
        if (ranges.empty()) continue;
        const auto composed = composition_now(app, doc, entry.id).composed;
        if (!composed) continue;
        for (const FrameText& frame : composed->frames) {
            if (frame.lines.empty()) continue;
            const auto m = marks_frame_xf(doc, zavedu, frame);
            if (!m) continue;
            for (const auto& line : frame.lines)
                for (const auto& [start, end] : ranges) {
                    if (!(start < line.end && line.start < end)) continue;
                    // Starting inside out lets the first glyph set both ends, and the least and
                    // greatest hold in whatever order the glyphs come. If no glyph of the word is
                    // found, x1 stays below x0 and nothing is drawn.
                    double x0 = INFINITY;
                    double x1 = -INFINITY;
                    for (std::size_t gi = 0; gi < line.glyphs.size(); ++gi) {
                        const auto g = line.glyphs[gi];
                        if (g.cluster_len == 0 || g.cluster < start || g.cluster >= end) continue;
                        x0 = std::min(x0, g.x);
                        x1 = std::max(x1, g.x + g.advance);
                    }
                    if (!(x1 >= x0)) continue;
                    const double y = line.baseline + line.descent * 0.5;
                    // The ends are turned into screen points before the zigzag is made, so its
                    // teeth keep their size at any zoom.
                    sketch.polyline(zigzag(marks_screen(xf, *m, {x0, y}), marks_screen(xf, *m, {x1, y})),
                                    kSpellingColour, 1);
                }
        }
    }
    // Replaced only after the loop, which still searches the old list. Findings for stories not
    // met in this pass are dropped here, so the list does not grow from frame to frame.
    memo = std::move(kept);
}

}  // namespace velmora_ui::canvas
