// The spread walk and the items on a PDF page: culling, transforms,
// transparency groups, gradient feathers, drop shadows, fills, contents and
// the hand-over to the stroke writer, with the structure tagging of each item.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/path_text.hpp"
#include "doc/document/document.hpp"
#include "doc/story/anchored.hpp"
#include "geom/corners.hpp"
#include "pdf/export.hpp"
#include "pdf/text.hpp"

namespace velmora_pdf::export_ {

namespace {

using velmora_doc::item::Item;
using velmora_geom::Affine;
using velmora_geom::BezierPath;
using velmora_geom::Rect;

// Opacity at or above this counts as opaque.
constexpr float kOpaqueAt = 0.999f;

// The matrix narrows from double to float only here, coefficient for coefficient, so callers
// finish composing transforms in double first. Coefficients 4 and 5 are the translation, which
// drop_shadow shifts before it comes here.
tovel_pdf::Transform writer_transform(const Affine& a) {
    const auto& c = a.c;
    return tovel_pdf::Transform::from_row(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                          static_cast<float>(c[3]), static_cast<float>(c[4]), static_cast<float>(c[5]));
}


// One corner with a shape and a size above zero is enough; a shape with size zero, or a NaN size,
// counts as plain. item_inner then takes the path as it is instead of running it through
// corners::apply.
bool corner_effect_on(const velmora_geom::corners::CornerOptions& options) {
    return std::any_of(options.corners.begin(), options.corners.end(), [](const velmora_geom::corners::Corner& c) {
        return c.shape != velmora_geom::corners::CornerShape::none && c.size > 0.0;
    });
}

// The emptiness test is needed because std::all_of is true for an empty range, which would make an
// item without subpaths count as closed. One open subpath among several closed ones makes the
// whole item unfillable.
bool every_subpath_closed(const Item& item) {
    return !item.path.subpaths.empty() &&
           std::all_of(item.path.subpaths.begin(), item.path.subpaths.end(), [](const auto& s) { return s.closed; });
}

// A group without items counts as no group, so item_inner sends such an item down the branch for
// plain shapes and frames.
bool holds_group(const Item& item) {
    const velmora_doc::item::Group* g = item.group();
    return g != nullptr && !g->items.empty();
}

// Whether all an item draws lies within its bounds widened by the stroke's and the drop shadow's margin: a
// shape or a graphic (clipped to its frame) with no effect but the shadow. Text (overhanging glyphs, anchored
// objects) and groups may reach further.
bool bounded_by_outline(const Item& item) {
    if (std::holds_alternative<velmora_doc::item::TextFrame>(item.content) || holds_group(item)) return false;
    // Works on a copy so that the shadow can be reset without touching the item; whatever differs
    // from the defaults after that is an effect other than the shadow. A false result costs only
    // the group's bounding box, so false is the answer to give in doubt.
    velmora_doc::item::Effects others = *item.effects;
    others.drop_shadow = {};
    return others == velmora_doc::item::Effects{};
}

// Whether an item paints at most one mark (a fill, or a stroke drawn as one line or one outline): then its opacity
// and blend mode composite that mark as a group of it would, and it needs no group. More marks that may overlap
// (a fill with a stroke, a dash gap, arrowheads, a drop shadow, content), effects, or an isolated or knockout
// item keep their group.
bool paints_one_mark(const Item& item) {
    if (item.shape == velmora_doc::item::Shape::Group || item.isolate || item.knockout) return false;
    if (!std::holds_alternative<velmora_doc::item::Unassigned>(item.content)) return false;
    if (*item.effects != velmora_doc::item::Effects{}) return false;
    const velmora_doc::item::Stroke& st = *item.stroke;
    // Mirrors the fill condition of item_inner: an open path with a fill swatch paints no fill
    // there, so it mustn't count as a mark here. The two tests have to change together.
    const bool fills = item.fill->swatch != "[None]" && every_subpath_closed(item);
    const bool strokes = st.swatch != "[None]" && st.weight > 0.0;
    // Without a stroke at most the fill is left. An item with neither also ends here, and its
    // opacity and blend mode then go unused.
    if (!strokes) return true;
    const bool one_line = st.start == velmora_doc::item::Arrowhead::None &&
                          st.end == velmora_doc::item::Arrowhead::None && st.gap_swatch == "[None]";
    // A closed, filled rectangle with a 1 pt stroke gives false, since fill and stroke overlap and
    // would show through each other at reduced opacity. The same stroke on an open path, or with
    // the fill at [None], gives true.
    return !fills && one_line;
}

// Boxes that merely touch count as meeting: x from 0 to 10 meets x from 10 to 20. A NaN edge makes
// a comparison false, so such a box meets nothing.
bool boxes_meet(const Rect& a, const Rect& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

tovel_pdf::Rect float_rect(const Rect& r) {
    return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1), static_cast<float>(r.y1)};
}

}  // namespace

Exporter::Exporter(const velmora_doc::Document& doc, velmora_compose::cache::Cache& composition,
                   const PdfOptions& export_options, bool cmyk_as_rgb, bool allow_interpolation,
                   tovel_pdf::PdfVersion written_version)
    : document(doc),
      cache(composition),
      options(export_options),
      cmyk_to_rgb(cmyk_as_rgb),
      interpolate(allow_interpolation),
      version(written_version) {
    text_prep = std::make_unique<TextPrep>(export_options);
}

// Defaulted here, where TextPrep is a complete type, which a std::unique_ptr to it needs in order
// to destroy it.
Exporter::~Exporter() = default;

// Keeps the first of equal texts, in the order they came. Only an exact match is dropped, so a
// text that names an item or a page gives one entry for each distinct name.
void Exporter::warn(std::string text) {
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(std::move(text));
}

// Reports ink that was asked to overprint but was written without it. The item's own overprint
// setting is tested first and leaves black_knocked_out alone, so a later run of plain [Black] can
// still raise the second message. [Black] at a tint of 0.5 raises neither, unless the item itself
// overprints.
void Exporter::knocked_out(std::string_view swatch, float tint, bool own_overprint) {
    // Full tint as Overprint Preview counts it.
    constexpr float kBlackOverprintTint = 0.999F;
    if (own_overprint) {
        warn("overprint is not exported yet");
    } else if (!black_knocked_out && swatch == "[Black]" && tint >= kBlackOverprintTint &&
               document.settings->overprint_black) {
        // Said once: every run of black text comes here.
        black_knocked_out = true;
        warn("overprint is not exported yet: [Black], which the document overprints (overprintBlack), was written "
             "knocked out");
    }
}

void Exporter::note_missing_glyphs(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // decode takes the position by reference and moves it past the character; this is the
        // loop's sole progress, so it has to come before the continue below.
        const char32_t c = base::utf8::decode(text, at);
        if (base::utf8::is_white_space(c)) continue;
        auto found = std::find_if(missing_glyphs.begin(), missing_glyphs.end(),
                                  [c](const auto& entry) { return entry.first == c; });
        if (found == missing_glyphs.end()) {
            missing_glyphs.push_back({c, {}});
            found = std::prev(missing_glyphs.end());
        }
        // The last page noted is compared first because repeated misses tend to come from the
        // sheet being written; the full search runs only when that differs. A page name is thus
        // listed once per character, however often the character is missing there.
        if (found->second.empty() || found->second.back() != sheet_name) {
            if (std::find(found->second.begin(), found->second.end(), sheet_name) == found->second.end()) {
                found->second.push_back(sheet_name);
            }
        }
    }
}

std::optional<std::string> Exporter::missing_glyph_warning() const {
    if (missing_glyphs.empty()) return std::nullopt;
    // Caps the list so that a text in an unsupported script doesn't flood the message: with 23
    // characters recorded, 20 are named and the end reads "; and 3 more".
    constexpr std::size_t kNamed = 20;
    std::string out = "characters without a glyph in their font or any fallback font were drawn as missing-glyph boxes "
                      "(their text is kept): ";
    for (std::size_t i = 0; i < missing_glyphs.size() && i < kNamed; ++i) {
        const auto& [c, pages] = missing_glyphs[i];
        if (i > 0) out += "; ";
        std::string glyph;
        // Control characters, below U+0020 and from U+007F to U+009F, are given by their code
        // alone, since putting them into the message would garble it. Others follow their code in
        // quotation marks, as in U+00E9 “é”.
        if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) base::utf8::append(glyph, c);
        out += fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
        if (!glyph.empty()) out += " \u201C" + glyph + "\u201D";
        out += pages.size() == 1 ? " on page " : " on pages ";
        for (std::size_t k = 0; k < pages.size(); ++k) out += (k > 0 ? ", " : "") + pages[k];
    }
    if (missing_glyphs.size() > kNamed) out += fmt::format("; and {} more", missing_glyphs.size() - kNamed);
    return out;
}

// Succeeds while too_new is empty; otherwise every recorded name goes into a single error, so that
// the user can replace all the files before trying again.
std::expected<void, PdfError> Exporter::check_placed_versions() const {
    if (too_new.empty()) return {};
    std::string names;
    for (const std::string& n : too_new) {
        if (!names.empty()) names += ", ";
        names += n;
    }
    const std::string written = fmt::format("PDF {}", tovel_pdf::version_text(version));
    return std::unexpected(PdfError::write(fmt::format(
        "a placed PDF is newer than the {} this export writes ({}): save it as {} or older and place it again", written,
        names, written)));
}

// --- the spread walk -------------------------------------------------------------------

void Exporter::spread(tovel_pdf::Surface& surface, std::size_t spread_index) {
    const velmora_doc::Document& doc = document;
    if (spread_index >= doc.spreads.size()) return;
    const velmora_doc::page::Spread& sp = *doc.spreads[spread_index];
    const std::uint64_t first_page = doc.first_page_of(spread_index);

    const auto& layers = *doc.layers;
    // Walks the layer list backwards because later marks cover earlier ones: the last layer is
    // painted first and the first layer ends on top. Within a layer the parent items go first, so
    // the spread's own items lie over them.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!layer->printed()) continue;

        // 1. Parent-spread items, page by page.
        for (std::size_t position = 0; position < sp.pages.size(); ++position) {
            const velmora_doc::page::Page& page = sp.pages[position];
            if (!page.show_parent_items || !page.parent) continue;
            const velmora_doc::page::Spread* parent = nullptr;
            for (std::size_t i = 0; i < doc.parents.size(); ++i) {
                if (doc.parents[i]->id == *page.parent) parent = &*doc.parents[i];
            }
            if (parent == nullptr || parent->pages.empty()) continue;
            // Picks the parent page that stands behind this page: a single-page parent gives index
            // 0, a two-page parent gives 1 for a right-hand page and 0 for any other side.
            const std::size_t chosen = parent->pages.size() == 1                         ? 0
                                       : page.side == velmora_doc::page::PageSide::Right ? parent->pages.size() - 1
                                                                                         : 0;
            // Moves parent items sideways from their own page to this one. With the page at x =
            // 600 and the chosen parent page at x = 0, each item shifts by 600; the vertical
            // position is kept.
            const double dx = page.x - parent->pages[chosen].x;
            // The page index goes down with each parent item so that its text is composed for this
            // page; the spread's own items pass no page instead.
            const std::uint64_t p = first_page + position;
            for (const base::Shared<Item>& shared : parent->items) {
                const Item& it = *shared;
                if (it.layer != layer->id) continue;
                if (std::find(page.overridden.begin(), page.overridden.end(), it.id) != page.overridden.end()) continue;
                // On a parent with several pages an item belongs to the page that holds its
                // centre. An item straddling the fold is therefore drawn for one side and not
                // twice.
                if (parent->pages.size() >= 2 && parent->page_at_x(it.bounds().center().x) != chosen) continue;
                // Items that item_inner would skip are not wrapped, which avoids empty tagged
                // sequences. The start and end calls test the same flag, so they stay paired.
                const bool wrap = options.tagged && !it.hidden && !it.nonprinting;
                if (wrap) surface.start_tagged({tovel_pdf::ContentTag::Kind::Artifact, tovel_pdf::ArtifactType::Page});
                item(surface, it, Affine::translate({dx, 0.0}), p);
                if (wrap) surface.end_tagged();
            }
        }

        // 2. The spread's own items.
        for (const base::Shared<Item>& shared : sp.items) {
            const Item& it = *shared;
            if (it.layer != layer->id) continue;
            if (!options.tagged || it.hidden || it.nonprinting) {
                item(surface, it, Affine::identity(), std::nullopt);
                continue;
            }
            const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it.content);
            const bool graphic = std::holds_alternative<velmora_doc::item::Graphic>(it.content);
            const bool frame_of_group = holds_group(it) && it.shape != velmora_doc::item::Shape::Group;
            // Tested first, so the artifact setting wins over a text frame's story and over
            // alternative text: nothing is added to tags, and tag_story stays unset.
            if (it.export_options.artifact) {
                surface.start_tagged({tovel_pdf::ContentTag::Kind::Artifact, std::nullopt});
                item(surface, it, Affine::identity(), std::nullopt);
                surface.end_tagged();
            } else if (text != nullptr) {
                // A story threaded through three frames gets one StoryEntry, placed where its
                // first frame is met. The emplace reports whether the story is new, and the empty
                // list it stores makes later frames of the story fail that test.
                if (seen_stories.emplace(text->story, std::vector<tovel_pdf::ContentId>{}).second) {
                    tags.emplace_back(StoryEntry{text->story});
                }
                // Set for the length of this call: item_inner reads it to mark the frame's fill,
                // shadow and stroke as artifacts, apart from the text. Left set, it would affect
                // the items that follow.
                tag_story = text->story;
                item(surface, it, Affine::identity(), std::nullopt);
                tag_story.reset();
            } else if (!it.alt_text.empty() || graphic || frame_of_group) {
                FigureEntry figure;
                // start_tagged may give no identifier; the figure is then still entered in tags,
                // with no content.
                if (auto id = surface.start_tagged({tovel_pdf::ContentTag::Kind::Other, std::nullopt})) {
                    figure.content.push_back(*id);
                }
                item(surface, it, Affine::identity(), std::nullopt);
                surface.end_tagged();
                if (!it.alt_text.empty()) figure.alt = it.alt_text;
                tags.emplace_back(std::move(figure));
            } else {
                // What reaches this branch is a shape without alternative text, or a plain group;
                // it is marked as an artifact and gets no entry in tags.
                surface.start_tagged({tovel_pdf::ContentTag::Kind::Artifact, std::nullopt});
                item(surface, it, Affine::identity(), std::nullopt);
                surface.end_tagged();
            }
        }
    }
}

// --- items ------------------------------------------------------------------------------

void Exporter::item(tovel_pdf::Surface& surface, const Item& it, const Affine& transform,
                    std::optional<std::uint64_t> page) {
    // Wraps item_inner in a luminosity mask when the item has a gradient feather. Children and
    // anchored objects come back through this method, so a feather inside a feathered group adds
    // its own mask within the outer one.
    const velmora_doc::item::GradientFeather& feather = it.effects->gradient_feather;
    if (it.hidden || it.nonprinting || !feather.on) {
        item_inner(surface, it, transform, page);
        return;
    }
    const Rect fb = it.feather_bounds();
    const double w = fb.width();
    const double h = fb.height();
    const double cx = 0.5 * (fb.x0 + fb.x1);
    const double cy = 0.5 * (fb.y0 + fb.y1);
    // Turns an opacity into a grey for the mask: 1 gives 255, which keeps what lies under it, 0
    // hides it, and 0.5 gives 128. NaN counts as opaque; it has to be caught before the clamp,
    // which would pass it through to the integer cast.
    const auto luminance = [](float opacity) {
        const float o = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
        return tovel_pdf::DeviceColor{tovel_pdf::Luma{static_cast<std::uint8_t>(std::round(o * 255.0f))}};
    };
    std::vector<tovel_pdf::GradientStop> stops{{luminance(feather.start), 0.0f, 1.0f},
                                               {luminance(feather.end), 1.0f, 1.0f}};
    // The gradient's points are in the item's own coordinates, so it takes the same transform as
    // the item's marks and turns and scales with them.
    const tovel_pdf::Transform gt = writer_transform(transform * it.xf);
    tovel_pdf::Paint paint;
    if (!feather.radial) {
        tovel_pdf::LinearGradient g;
        if (feather.vector) {
            const auto& v = *feather.vector;
            g.start = {static_cast<float>(v[0]), static_cast<float>(v[1])};
            g.end = {static_cast<float>(v[2]), static_cast<float>(v[3])};
        } else {
            const double a = feather.angle * std::numbers::pi / 180.0;
            // Half the length of the box projected on the gradient's direction, so that the stops
            // fall on the box's extremes at any angle. For a box 100 wide and 50 high, 0 degrees
            // gives 50, from the left edge to the right; 90 degrees gives 25, from the larger y to
            // the smaller.
            const double e = (h * std::abs(std::sin(a)) + w * std::abs(std::cos(a))) / 2.0;
            g.start = {static_cast<float>(cx - e * std::cos(a)), static_cast<float>(cy + e * std::sin(a))};
            g.end = {static_cast<float>(cx + e * std::cos(a)), static_cast<float>(cy - e * std::sin(a))};
        }
        g.transform = gt;
        g.stops = std::move(stops);
        paint = std::move(g);
    } else {
        tovel_pdf::RadialGradient g;
        double r = 0.0;
        velmora_geom::Point c{cx, cy};
        if (feather.vector) {
            const auto& v = *feather.vector;
            c = {v[0], v[1]};
            r = std::hypot(v[2] - v[0], v[3] - v[1]);
        } else {
            r = std::max(w, h) / 2.0;
        }
        // Written so that NaN fails the comparison and takes the minimum too; a box without size,
        // or a vector whose ends coincide, would otherwise give a radius of zero.
        r = r >= 0.001 ? r : 0.001;
        // A focal circle of radius zero on the centre itself makes a plain radial gradient,
        // starting at the middle.
        g.focal_centre = g.centre = {static_cast<float>(c.x), static_cast<float>(c.y)};
        g.focal_radius = 0.0f;
        g.radius = static_cast<float>(r);
        g.transform = gt;
        g.stops = std::move(stops);
        paint = std::move(g);
    }
    // The mask is painted over the whole sheet, not over the item's box, because strokes, shadows
    // and overhanging glyphs beyond that box have to be faded as well. If no such path can be
    // made, the item is drawn without its feather.
    const std::optional<tovel_pdf::Path> box = tovel_pdf::PathBuilder::rect(float_rect(sheet_box));
    if (!box) {
        item_inner(surface, it, transform, page);
        return;
    }
    surface.push_luminosity_mask([&](tovel_pdf::Surface& mask) {
        mask.set_stroke(std::nullopt);
        mask.set_fill(tovel_pdf::Fill{paint, 1.0f, tovel_pdf::FillRule::NonZero});
        mask.draw_path(*box);
        mask.set_fill(std::nullopt);
    });
    item_inner(surface, it, transform, page);
    surface.pop();
}

// A frame holding a group: its fill, the group clipped to its outline, its stroke.
void Exporter::group_frame(tovel_pdf::Surface& surface, const Item& it, const Affine& t, const BezierPath& outline,
                           const std::optional<tovel_pdf::Path>& writer_outline, std::optional<std::uint64_t> page) {
    const tovel_pdf::Transform wt = writer_transform(t);
    const auto& st = *it.stroke;
    surface.push_transform(wt);
    if (it.fill->swatch != "[None]" && writer_outline) {
        const FillRef ref{it.fill->swatch, it.fill->tint, it.fill->gradient_angle, it.fill->gradient_vector};
        if (auto paint = fill_paint_in(ref, outline.bounding_box(), Affine::identity())) {
            surface.set_stroke(std::nullopt);
            surface.set_fill(tovel_pdf::Fill{std::move(*paint), 1.0f, tovel_pdf::FillRule::NonZero});
            surface.draw_path(*writer_outline);
            surface.set_fill(std::nullopt);
        }
    }
    // The frame's transform ends before the children are drawn: each child gets t through item and
    // applies it itself, so leaving it pushed would place them twice transformed.
    surface.pop();
    std::optional<tovel_pdf::Path> clip;
    {
        // No transform is in force at this point, so the outline's points are mapped by t here to
        // put the clip where the frame lies on the sheet.
        BezierPath mapped;
        for (const velmora_geom::PathEl& el : outline) {
            velmora_geom::PathEl m = el;
            for (auto& p : m.p) p = t.apply(p);
            mapped.push(m);
        }
        clip = to_path(mapped);
    }
    // Without a usable clip path the children are left out rather than drawn beyond the frame.
    if (clip) {
        surface.push_clip_path(*clip, tovel_pdf::FillRule::NonZero);
        for (const base::Shared<Item>& child : it.group()->items) item(surface, *child, t, page);
        surface.pop();
    }
    // The stroke comes after the group and outside its clip, so it covers the edge of the contents
    // and keeps its full width.
    if (st.swatch != "[None]" && st.weight > 0.0 && writer_outline) {
        surface.push_transform(wt);
        stroke(surface, it, outline, *writer_outline);
        surface.pop();
    }
}

// A drop shadow: the outline filled, offset on the page.
void Exporter::drop_shadow(tovel_pdf::Surface& surface, const Item& it, const Affine& t,
                           const tovel_pdf::Path& writer_outline) {
    const auto& shadow = it.effects->drop_shadow;
    // A shadow whose swatch yields no colour is not drawn.
    if (auto colour = swatch_color(shadow.color, 1.0f)) {
        const double angle =
            (shadow.global_light ? document.settings->global_light : shadow.angle) * std::numbers::pi / 180.0;
        // The offset is added to the finished matrix, not multiplied in, so a rotated or scaled
        // item casts its shadow in the same direction and at the same distance as an upright one.
        // With distance 10, an angle of 0 moves it by -10 in x, and 90 degrees by +10 in y.
        Affine shifted = t;
        shifted.c[4] += -shadow.distance * std::cos(angle);
        shifted.c[5] += shadow.distance * std::sin(angle);
        const float shadow_opacity =
            std::isnan(shadow.opacity) ? 1.0f : std::clamp(shadow.opacity, 0.0f, 1.0f);
        surface.push_transform(writer_transform(shifted));
        surface.set_stroke(std::nullopt);
        surface.set_fill(tovel_pdf::Fill{std::move(*colour), shadow_opacity, tovel_pdf::FillRule::NonZero});
        surface.draw_path(writer_outline);
        surface.set_fill(std::nullopt);
        surface.pop();
    }
}

// Text set on a path: glyph outlines in their runs' fills.
void Exporter::path_text(tovel_pdf::Surface& surface, const Item& it, const velmora_doc::item::TextFrame& text,
                         const BezierPath& outline, std::optional<std::uint64_t> page) {
    // The page selects the composition, so a parent item's text on a path can differ from page to
    // page. Where nothing was composed, or no frame of the composition carries this item's id,
    // nothing is drawn.
    const auto composed = cache.get(document, text.story, page);
    const velmora_compose::FrameText* frame = nullptr;
    if (composed) {
        for (const velmora_compose::FrameText& f : composed->frames) {
            if (f.item == it.id) frame = &f;
        }
    }
    if (frame != nullptr) {
        for (const auto& [style_index, glyphs] :
             velmora_compose::path_glyphs(*composed, *frame, outline, *text.options.path)) {
            if (style_index >= composed->styles.size()) continue;
            const velmora_compose::RunStyle& style = composed->styles[style_index];
            const std::optional<tovel_pdf::Path> drawn = to_path(glyphs);
            if (!drawn) continue;
            // A gradient fill spans the box of these glyphs, not that of the frame. The outlines
            // are in the item's own coordinates, which suits the transform item_inner has already
            // pushed.
            auto paint = fill_paint_in(FillRef{style.fill, style.fill_tint}, glyphs.bounding_box(),
                                       Affine::identity());
            if (!paint) continue;
            surface.set_stroke(std::nullopt);
            surface.set_fill(tovel_pdf::Fill{std::move(*paint), 1.0f, tovel_pdf::FillRule::NonZero});
            surface.draw_path(*drawn);
            surface.set_fill(std::nullopt);
        }
    }
}

void Exporter::item_inner(tovel_pdf::Surface& surface, const Item& it, const Affine& transform,
                          std::optional<std::uint64_t> page) {
    // 1. Hidden and non-printing items.
    if (it.hidden || it.nonprinting) return;

    // 2. Culling against the sheet.
    const Rect bounds = transform.transform_rect_bbox(it.bounds());
    const auto& st = *it.stroke;
    // The full weight is more than a centred stroke reaches, and arrowheads reach further still. A
    // weight of 2 with an arrowhead gives 11, then 13 with the fixed 2; a shadow at distance 7 and
    // size 5 makes it 25.
    double margin = st.weight;
    if (st.start != velmora_doc::item::Arrowhead::None || st.end != velmora_doc::item::Arrowhead::None) {
        margin = std::max(st.weight, 0.5) * 5.5;
    }
    margin += 2.0;
    const auto& shadow = it.effects->drop_shadow;
    if (shadow.on) margin += std::abs(shadow.distance) + std::abs(shadow.size);
    // Catches a negative margin, and through the negated comparison NaN as well, which would
    // otherwise make boxes_meet false and drop the item.
    if (!(margin >= 0.0)) margin = 0.0;
    // Comes before anything is pushed on the surface, so this return owes no pop.
    if (!boxes_meet(bounds.inflate(margin), sheet_box)) return;

    // 3.–4. Transform and outline.
    const Affine t = transform * it.xf;
    const BezierPath outline = corner_effect_on(it.corners) ? velmora_geom::corners::apply(it.path, it.corners)
                                                            : it.path.to_bezpath();
    // May be empty when the outline gives no drawable path; fill, shadow, stroke and graphic each
    // test it before they use it.
    const std::optional<tovel_pdf::Path> writer_outline = to_path(outline);
    const tovel_pdf::Transform wt = writer_transform(t);

    // 5. Transparency: a single mark carries the item's opacity and blend mode itself; more marks are
    // composited in one group, bounded by what the item draws (its bounds with the stroke's and the shadow's
    // margin) where nothing else it holds (effects besides the shadow) may reach further. An opaque item that
    // blends is an isolated group: what it holds blends with the item's own marks only.
    int pushes = 0;
    const float opacity = std::isnan(it.opacity) ? 1.0f : std::clamp(it.opacity, 0.0f, 1.0f);
    // An opacity of 0.9995 is raised to 1, which spares a transparency group whose effect nobody
    // could see.
    const float item_opacity = opacity < kOpaqueAt ? opacity : 1.0f;
    const bool blends = it.blend != velmora_color::blend::BlendMode::Normal;
    Compositing mark;
    // The opacity and blend mode go either into mark or into the group below, never into both, as
    // they would then be applied twice. With a group, mark keeps its defaults for the fill and the
    // stroke.
    if (paints_one_mark(it)) {
        mark = {item_opacity, it.blend};
    } else if (blends || item_opacity < 1.0f) {
        std::optional<tovel_pdf::Rect> group_box;
        // Uses the same margin as the culling, in sheet coordinates, as the item's transform isn't
        // pushed yet. Without a box the group has no stated limit.
        if (bounded_by_outline(it)) group_box = float_rect(bounds.inflate(margin));
        surface.push_transparency(it.blend, item_opacity, blends && item_opacity >= 1.0f, group_box);
        ++pushes;
    }

    // 6. By kind.
    if (it.shape == velmora_doc::item::Shape::Group && holds_group(it)) {
        if (it.isolate || it.knockout) {
            surface.push_isolated();
            // Every push here is counted because the closing loop pops exactly this many; a push
            // added without the count would leave the surface unbalanced for all later items.
            ++pushes;
        }
        for (const base::Shared<Item>& child : it.shown_children()) item(surface, *child, t, page);
    } else if (holds_group(it)) {
        group_frame(surface, it, t, outline, writer_outline, page);
    } else {
        // Opens an artifact around the shadow and the fill, and closes it before the content, so
        // that the story's text isn't written inside an artifact. The stroke gets one of its own
        // further down.
        if (tag_story) surface.start_tagged({tovel_pdf::ContentTag::Kind::Artifact, std::nullopt});
        // Drawn before the item's transform is pushed, since drop_shadow pushes a shifted one
        // itself, and before the fill, so that it lies beneath.
        if (shadow.on && writer_outline) drop_shadow(surface, it, t, *writer_outline);
        surface.push_transform(wt);
        // Fill: closed outlines only.
        if (it.fill->swatch != "[None]" && writer_outline && every_subpath_closed(it)) {
            const FillRef ref{it.fill->swatch, it.fill->tint, it.fill->gradient_angle, it.fill->gradient_vector};
            if (auto paint = fill_paint_in(ref, outline.bounding_box(), Affine::identity())) {
                // Called once a paint is certain, so a swatch that can't be drawn raises no
                // overprint warning.
                knocked_out(it.fill->swatch, it.fill->tint, it.fill->overprint);
                surface.set_stroke(std::nullopt);
                surface.set_fill(
                    tovel_pdf::Fill{std::move(*paint), mark.opacity, tovel_pdf::FillRule::NonZero, mark.blend});
                surface.draw_path(*writer_outline);
                surface.set_fill(std::nullopt);
            }
        }
        if (tag_story) surface.end_tagged();
        // Content: text set on a path as glyph outlines in their runs' fills;
        // the text of other frames and placed graphics come from the text and
        // graphics writers; empty frames and shapes have none.
        if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it.content); text != nullptr && !text->options.path) {
            const auto composed = cache.get(document, text->story, page);
            const velmora_compose::FrameText* frame = nullptr;
            if (composed) {
                for (const velmora_compose::FrameText& f : composed->frames) {
                    if (f.item == it.id) frame = &f;
                }
            }
            // The text a story set out ahead was set out with, else the story's own, kept for the export.
            std::shared_ptr<const std::string> source = frame != nullptr && text_prep ? text_prep->text_of(composed) : nullptr;
            const bool set_out = source != nullptr;
            if (!set_out) source = story_text(text->story);
            if (frame != nullptr && source) {
                const Affine local = document.text_local(it);
                // A frame scaled to nothing has no inverse, and its text is skipped.
                if (const std::optional<Affine> to_text = local.inverse()) {
                    const std::optional<Rect> saved = text_box;
                    // The outline's box is brought into the coordinates the text is written in,
                    // and the former value is put back afterwards, so that the box holds for this
                    // frame's text alone.
                    text_box = to_text->transform_rect_bbox(outline.bounding_box());
                    surface.push_transform(writer_transform(local));
                    story_frame_text(surface, composed, *frame, source);
                    surface.pop();
                    text_box = saved;
                }
            }
            // Reported whenever the text came from text_prep, even if nothing could be drawn, and
            // last, because source is moved away.
            if (set_out) text_prep->written_text(std::move(source));
        } else if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&it.content)) {
            const velmora_doc::item::Graphic* drawn = graphic;
            std::optional<velmora_doc::item::Graphic> poster;
            if (it.media) {
                poster = it.drawn_graphic([&](velmora_doc::ids::AssetId id)
                                              -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
                    const auto* found = document.assets.find(id);
                    if (found == nullptr) return std::nullopt;
                    return (*found)->pixels;
                });
                // An item with media shows what drawn_graphic returns in place of its own graphic,
                // and nothing if that is empty. The pointer leads into poster, which therefore has
                // to outlive the drawing below.
                drawn = poster ? &*poster : nullptr;
            }
            // The graphic shows inside the frame's outline only.
            if (drawn != nullptr && writer_outline) {
                surface.push_clip_path(*writer_outline, tovel_pdf::FillRule::NonZero);
                // Tells the graphics writer which frame it draws for, and is cleared right after,
                // so that no pointer to the item stays behind.
                graphic_frame = &it;
                // The local variable graphic hides the method of the same name, hence the explicit
                // this.
                this->graphic(surface, *drawn);
                graphic_frame = nullptr;
                surface.pop();
            }
        }
        if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it.content); text != nullptr && text->options.path)
            path_text(surface, it, *text, outline, page);
        // Stroke.
        if (st.swatch != "[None]" && st.weight > 0.0 && writer_outline) {
            if (tag_story) surface.start_tagged({tovel_pdf::ContentTag::Kind::Artifact, std::nullopt});
            stroke(surface, it, outline, *writer_outline, mark);
            if (tag_story) surface.end_tagged();
        }
        surface.pop();
    }

    // 7. The transparency pushes.
    for (int i = 0; i < pushes; ++i) surface.pop();

    // 8. The anchored objects a text frame carries.
    if (const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it.content)) {
        const velmora_doc::story::Story* source = document.story(text->story);
        if (source == nullptr || source->objects.empty()) return;
        const auto composed = cache.get(document, text->story, page);
        if (!composed) return;
        for (const velmora_compose::FrameText& frame : composed->frames) {
            if (frame.item != it.id) continue;
            for (const velmora_compose::PlacedObject& placed : frame.objects) {
                if (placed.object >= source->objects.size()) continue;
                // The placed position is in the frame's coordinates, so it is applied before t: an
                // object in a rotated frame turns with it. Going through item gives the object its
                // own culling, feather and transparency.
                item(surface, source->objects[placed.object]->item, t * Affine::translate(placed.pos), page);
            }
            // The first entry for this item suffices; going on could draw the objects a second
            // time.
            break;
        }
    }
}

}  // namespace velmora_pdf::export_
