// The view highlights and markers of composed text: boxes behind text in a
// missing font, with manual tracking or tracked insertions, behind lines that
// break keeps or spacing limits, brackets around tagged text, pins at
// editorial-note anchors and bars under conditional text.
#include <algorithm>
#include <array>
#include <cmath>

#include "doc/document/document.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"
#include "render/text.hpp"

namespace velmora_render::text {

namespace {

using velmora_compose::PlacedGlyph;
using velmora_compose::RunStyle;
using velmora_geom::Rect;
using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kSubstitutedFont{255, 166, 214};
constexpr Rgb kKeepsViolation{255, 236, 120};
// Indexed by level minus one; draw_markers caps the level at 3, so higher levels share the last,
// strongest yellow.
constexpr std::array<Rgb, 3> kHjLevels{Rgb{255, 246, 176}, Rgb{255, 234, 112}, Rgb{255, 216, 48}};
constexpr Rgb kCustomTracking{176, 236, 176};
constexpr Rgb kUndefinedTag{100, 100, 220};
constexpr Rgb kInserted{120, 190, 255};
// Translucent, unlike the opaque highlights drawn before it, so a keeps, spacing or tracking box
// under inserted text still shows through.
constexpr std::uint8_t kInsertedAlpha = 110;
constexpr Rgb kNoteAnchor{232, 160, 32};
// The editorial-note marker character.
constexpr char32_t kEditorialNote = U'\uE010';

double line_top(const Line& line) { return line.baseline - line.ascent; }
double line_bottom(const Line& line) { return line.baseline + line.descent; }

// Boxes behind every glyph with an advance whose run style has the flag.
template <class Flag>
void glyph_boxes(raster::RenderContext& ctx, const ComposedStory& story, const FrameText& frame, Flag flag,
                 Rgb rgb, std::uint8_t alpha) {
    // When no style carries the flag, the paint stays untouched and the glyph scan is skipped.
    if (std::none_of(story.styles.begin(), story.styles.end(), flag)) return;
    ctx.set_paint(screen_color(rgb, alpha));
    for (const Line& line : frame.lines) {
        for (const PlacedGlyph& g : line.glyphs) {
            // The style index is checked before it is used, so a glyph with an index outside the
            // table gets no box.
            if (g.advance > 0.0 && g.style < story.styles.size() && flag(story.styles[g.style])) {
                // The height comes from the line, not from the glyph, so neighbouring flagged
                // glyphs form one even band.
                ctx.fill_rect({g.x, line_top(line), g.x + g.advance, line_bottom(line)});
            }
        }
    }
}

// A non-null result points at an optional that holds a value, so callers may dereference twice. It
// points into story.styles and lasts only as long as that table is unchanged.
const std::optional<std::string>* tag_of(const ComposedStory& story, const PlacedGlyph& g) {
    if (g.style >= story.styles.size() || !story.styles[g.style].xml_tag) return nullptr;
    return &story.styles[g.style].xml_tag;
}

void tag_brackets(raster::RenderContext& ctx, const velmora_doc::Document& document, const ComposedStory& story,
                  const FrameText& frame, double px) {
    // Without a tagged style there is nothing to bracket, and document.xml is never dereferenced.
    if (std::none_of(story.styles.begin(), story.styles.end(), [](const RunStyle& s) { return s.xml_tag.has_value(); })) {
        return;
    }
    // The stroke is one output pixel wide but at least 0.3 units. At a scale of 2, px is 0.5 and w
    // is 0.5; at a scale of 10, px is 0.1 and w stays 0.3.
    const double w = std::max(px, 0.3);
    const double t = 2.5 * px;
    const auto bracket = [&](const Line& line, const std::string& name, double xs, double xe) {
        Rgb rgb = kUndefinedTag;
        // The first tag with the name gives the colour; a name absent from the document's list
        // keeps kUndefinedTag, so the text is still bracketed.
        for (const velmora_doc::XmlTag& tag : document.xml->tags) {
            if (tag.name == name) {
                rgb = tag.color;
                break;
            }
        }
        ctx.set_paint(screen_color(rgb, 255));
        const double top = line_top(line);
        const double bottom = line_bottom(line);
        // The uprights are centred on the ends of the group, while the short arms point inwards
        // from them, forming "[" and "]".
        ctx.fill_rect({xs - w / 2, top, xs + w / 2, bottom});
        ctx.fill_rect({xs, top, xs + t, top + w});
        ctx.fill_rect({xs, bottom - w, xs + t, bottom});
        ctx.fill_rect({xe - w / 2, top, xe + w / 2, bottom});
        ctx.fill_rect({xe - t, top, xe, top + w});
        ctx.fill_rect({xe - t, bottom - w, xe, bottom});
    };
    for (const Line& line : frame.lines) {
        // The open group: its tag name, its first glyph's x and its last glyph's end.
        std::optional<std::string> name;
        double xs = 0.0;
        double xe = 0.0;
        // Does nothing when no group is open, so it can be called at each possible end of a group
        // without a check.
        const auto close = [&] {
            if (name) bracket(line, *name, xs, xe);
            name.reset();
        };
        for (const PlacedGlyph& g : line.glyphs) {
            if (g.cluster_len == 0) continue;  // no text of its own: neither opens nor breaks a group
            const std::optional<std::string>* tag = tag_of(story, g);
            if (tag == nullptr) {
                close();
                continue;
            }
            // Names are compared, not style indices: adjacent runs of different styles under the
            // same tag name share one pair of brackets.
            if (name && **tag != *name) close();
            if (!name) {
                name = **tag;
                xs = g.x;
            }
            xe = g.x + g.advance;
        }
        // A group never outlives its line; a tag that runs over two lines gets a pair of brackets
        // on each.
        close();
    }
}

void note_pins(raster::RenderContext& ctx, const velmora_doc::Document& document, const ComposedStory& story,
               const FrameText& frame) {
    const velmora_doc::story::Story* source = document.story(story.story);
    if (source == nullptr || source->editorial.size() == 0) return;
    const auto& text = source->text;
    ctx.set_paint(screen_color(kNoteAnchor, 255));
    for (const Line& line : frame.lines) {
        for (const PlacedGlyph& g : line.glyphs) {
            // The order matters: has_at is asked only about an offset that lies inside the text
            // and on a boundary.
            if (g.cluster >= text.size() || !text.is_boundary(g.cluster) || !text.has_at(g.cluster, kEditorialNote)) {
                continue;
            }
            // The pin scales with the ascent, but never below 4 units, so it stays visible in tiny
            // text. With an ascent of 10 the head is 5 wide, from 10 above the baseline down to
            // its tip at 5.5 above.
            const double a = std::max(line.ascent, 4.0);
            const double x = g.x;
            const double base = line.baseline;
            ctx.fill_path(velmora_geom::BezierPath{velmora_geom::PathEl::move_to({x - a / 4, base - a}),
                                                   velmora_geom::PathEl::line_to({x + a / 4, base - a}),
                                                   velmora_geom::PathEl::line_to({x, base - 0.55 * a}),
                                                   velmora_geom::PathEl::close_path()});
            // The stem starts at 0.6 a, slightly above the tip at 0.55 a, so head and stem overlap
            // without a gap.
            ctx.fill_rect({x - 0.03 * a, base - 0.6 * a, x + 0.03 * a, base + line.descent / 2});
        }
    }
}

void condition_bars(raster::RenderContext& ctx, const velmora_doc::Document& document, const ComposedStory& story,
                    const FrameText& frame, double px) {
    const std::vector<velmora_doc::Condition>& conditions = *document.conditions;
    if (conditions.empty()) return;
    for (const Line& line : frame.lines) {
        // With a descent of 5 the bar starts 3 units below the baseline; it is two output pixels
        // thick at whatever scale.
        const double y0 = line.baseline + 0.6 * line.descent;
        for (const PlacedGlyph& g : line.glyphs) {
            if (!g.visible || !(g.advance > 0.0) || g.style >= story.styles.size()) continue;
            const std::optional<std::string>& name = story.styles[g.style].condition;
            if (!name) continue;
            const auto found = std::find_if(conditions.begin(), conditions.end(),
                                            [&](const velmora_doc::Condition& c) { return c.name == *name; });
            // A condition name that the document does not define gets no bar, unlike an undefined
            // tag, which gets a fallback colour.
            if (found == conditions.end()) continue;
            ctx.set_paint(screen_color(found->color, 255));
            ctx.fill_rect({g.x, y0, g.x + g.advance, y0 + 2 * px});
        }
    }
}

}  // namespace

// The steps run from back to front: where two opaque highlights cover the same place, the later
// one hides the earlier. Brackets, pins and bars need the document and are skipped without one;
// the other highlights need only the composed story.
void draw_markers(raster::RenderContext& ctx, const DrawPass& pass, const ComposedStory& story, const FrameText& frame,
                  const velmora_geom::Affine& m) {
    const RenderOptions& o = *pass.options;
    const velmora_doc::Document* document = pass.document;
    // The size of one output pixel in the units of the text: the root of the determinant is the
    // mean scale, so a fourfold enlargement (determinant 16) gives 0.25. The absolute value admits
    // mirrored transforms, and the floor avoids a division by zero for a collapsed one.
    const double px = 1.0 / std::max(std::sqrt(std::abs(m.determinant())), 1e-9);
    ctx.set_transform(m);

    if (o.highlight_substituted_fonts) {
        glyph_boxes(ctx, story, frame, [](const RunStyle& s) { return s.missing_font; }, kSubstitutedFont, 255);
    }
    if (o.highlight_keeps &&
        std::any_of(frame.lines.begin(), frame.lines.end(), [](const Line& l) { return l.keep_violation; })) {
        ctx.set_paint(screen_color(kKeepsViolation, 255));
        for (const Line& line : frame.lines) {
            if (line.keep_violation) ctx.fill_rect({line.x0, line_top(line), line.x1, line_bottom(line)});
        }
    }
    if (o.highlight_hj) {
        for (const Line& line : frame.lines) {
            if (line.hj_level == 0) continue;
            // Level 0 has already been skipped, so k is 1 to 3 and k - 1 stays inside the table; a
            // level of 5 uses entry 2.
            const std::size_t k = std::min<std::size_t>(line.hj_level, 3);
            ctx.set_paint(screen_color(kHjLevels[k - 1], 255));
            // At least one unit wide, so a line whose text ends at its start still shows a mark.
            ctx.fill_rect({line.x0, line_top(line), std::max(line.text_end_x, line.x0 + 1.0), line_bottom(line)});
        }
    }
    if (o.highlight_custom_tracking) {
        glyph_boxes(ctx, story, frame, [](const RunStyle& s) { return s.custom_tracking; }, kCustomTracking, 255);
    }
    if (o.tag_markers && document != nullptr) tag_brackets(ctx, *document, story, frame, px);
    if (o.show_added_text) {
        glyph_boxes(ctx, story, frame, [](const RunStyle& s) { return s.inserted; }, kInserted, kInsertedAlpha);
    }
    if (o.show_note_anchors && document != nullptr) note_pins(ctx, *document, story, frame);
    if (o.condition_indicators && document != nullptr) condition_bars(ctx, *document, story, frame, px);
}

}  // namespace velmora_render::text
