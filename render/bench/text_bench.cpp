// Text on a 3840 × 2160 view of one spread: 10,000 glyphs of 10-point
// "Source Sans 3" in three threaded frames, drawn by the renderer with 8
// workers the first time (the glyph cache built) and again (from the cache),
// beside the spread without its text;
// building the glyphs alone; and the same glyph runs drawn by cairo directly
// with the same face (cairo_show_glyphs), on one thread.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <time.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "render/renderer.hpp"
#include "render/text.hpp"

namespace {

using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_geom::Affine;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;
// A limit tested before each line, not within it, so the last line can carry the count past it.
constexpr std::size_t kGlyphs = 10'000;
constexpr double kSize = 10.0;
constexpr double kLeading = 12.0;
constexpr std::uint16_t kThreads = 8;

const char* const kWords[] = {"layout", "of",    "pages", "with", "type",  "and",     "images", "in",
                              "frames", "every", "line",  "sets", "words", "between", "margins", "the"};

// Looked up once and kept. Shaping, the placed glyphs and the cairo comparison take their font
// from here, which keeps them on the same outlines.
velmora_fonts::fontdb::FacePtr face() {
    static const auto f = velmora_fonts::fontdb::FontDb::global().scoped(0).face("Source Sans 3", "Regular");
    return f;
}

// One line of words shaped to fill `width` points from (x, baseline).
velmora_compose::Line set_line(std::size_t& word, double x, double baseline, double width) {
    // Font units to points: a face with 1000 units per em gives 0.01, so an advance of 500 units
    // becomes 5 points.
    const double scale = kSize / face()->units_per_em;
    velmora_compose::Line line;
    line.baseline = baseline;
    line.ascent = face()->ascent * scale;
    // The absolute value makes the descent positive whether or not the face stores it as negative.
    line.descent = std::abs(face()->descent) * scale;
    line.x0 = x;
    line.x1 = x + width;
    double pen = x;
    for (;;) {
        const std::string text = std::string(kWords[word % std::size(kWords)]) + " ";
        // A word is shaped by itself with its trailing space, so no kerning reaches from one word
        // into the next.
        const auto shaped = velmora_fonts::shape_with_context(*face(), text, {}, velmora_fonts::identity_map, {});
        double advance = 0.0;
        for (const auto& g : shaped) advance += g.x_advance * scale;
        // Stops before the word that would pass the right edge. The index has not moved on yet, so
        // the next line, even in the next frame, begins with that word. The test for an empty line
        // lets a word wider than the frame through; otherwise the loop for such a line would place
        // nothing.
        if (pen + advance > x + width && !line.glyphs.empty()) break;
        ++word;
        for (const auto& g : shaped) {
            velmora_compose::PlacedGlyph p;
            p.face = velmora_fonts::fontdb::FaceRef::of(face());
            // The offset shifts only this glyph; the pen moves on by the advance alone.
            p.x = pen + g.x_offset * scale;
            // Fonts count y upwards and the page downwards, hence the sign. The value is relative
            // to the baseline, which whoever draws the glyph adds.
            p.y = -g.y_offset * scale;
            p.advance = g.x_advance * scale;
            p.x_scale = p.y_scale = scale;
            p.cluster_len = 1;
            p.glyph = g.glyph_id;
            line.glyphs.push_back(p);
            pen += p.advance;
        }
    }
    line.text_end_x = pen;
    return line;
}

// The document holds the frames and the story holds the lines placed by set_line. OneStory brings
// the two together when the renderer asks for a composition.
struct Scene {
    Document doc;
    std::shared_ptr<const velmora_render::ComposedStory> story;
    std::size_t glyphs = 0;
};

// Spread 1 (two pages) with three frames of 380 × 740 points side by side.
const Scene& scene() {
    static const Scene s = [] {
        Scene out;
        velmora_doc::build::NewDocument params;
        params.pages = 3;
        out.doc = Document::make(params).value();
        out.doc.swatches.make_mut().push_back(
            {"Ink", {velmora_color::swatch::SwatchValue::Color{velmora_color::Color::rgb(0.1f, 0.1f, 0.2f)}}});
        const auto layer = out.doc.layers->front().id;
        auto story = std::make_shared<velmora_render::ComposedStory>();
        velmora_compose::RunStyle style;
        style.fill = "Ink";
        style.stroke = "[None]";
        story->styles.push_back(style);
        std::vector<velmora_doc::ids::ItemId> frames;
        for (int f = 0; f < 3; ++f) {
            // The frames start at 30, 430 and 830 with gaps of 20 points; the last ends at 1210,
            // inside the spread's 1224.
            const double x0 = 30 + 400.0 * f;
            const auto made = out.doc.add_text_frame(SpreadRef::doc(1), {x0, 26, x0 + 380, 766}, layer, "", {});
            frames.push_back(made.value().first);
            // Keeps the story of the first frame, which is the head of the thread made below.
            story->story = f == 0 ? made->second : story->story;
        }
        for (int f = 1; f < 3; ++f) (void)out.doc.thread(frames[f - 1], frames[f]);
        std::size_t word = 0;
        for (int f = 0; f < 3; ++f) {
            velmora_compose::FrameText text;
            text.item = frames[f];
            const double x0 = 30 + 400.0 * f;
            // Baselines run from 38 to 758 in steps of 12, so a frame takes up to 61 lines and the
            // three together 183. Reaching the glyph limit ends the text earlier.
            for (double base = 26 + kLeading; base < 766 && out.glyphs < kGlyphs; base += kLeading) {
                text.lines.push_back(set_line(word, x0, base, 380));
                out.glyphs += text.lines.back().glyphs.size();
            }
            story->frames.push_back(std::move(text));
        }
        out.story = story;
        return out;
    }();
    return s;
}

// Answers each request with the same prepared story, whatever the arguments, so the renderer's
// times include no line composition.
class OneStory final : public velmora_render::Compositions {
public:
    std::shared_ptr<const velmora_render::ComposedStory> get(const Document&, velmora_doc::ids::StoryId,
                                                             std::optional<std::uint64_t>) override {
        return scene().story;
    }
};

// Processor time of all the process's threads, in milliseconds.
double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The scale is 2.727, limited by the height, so 10-point text is drawn about 27 pixels high.
Affine view() { return Affine::scale(std::min(kWidth / 1224.0, kHeight / 792.0)); }

// Shared by the first and the repeated render. With fresh set, each iteration gets a new renderer
// with no glyphs cached; otherwise one renderer serves the whole run.
void render_text(benchmark::State& state, bool fresh) {
    const Scene& s = scene();
    OneStory compositions;
    const velmora_render::Placed placed{SpreadRef::doc(1), Affine::identity()};
    velmora_render::RenderOptions options;
    auto renderer = std::make_unique<velmora_render::Renderer>();
    renderer->threads = kThreads;
    // An untimed render that fills the glyph cache, so that the first measured iteration already
    // draws from it.
    if (!fresh) (void)renderer->render(s.doc, compositions, std::span(&placed, 1), kWidth, kHeight, view(), options);
    double cpu_ms = 0.0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            // Replacing the renderer also destroys the previous one, and both happen while the
            // timer is paused. The thread count has to be set again on the new one.
            renderer = std::make_unique<velmora_render::Renderer>();
            renderer->threads = kThreads;
            state.ResumeTiming();
        }
        // Read after the timer resumes, so cpu_ms leaves out the making of the renderer too.
        const double before = process_cpu_ms();
        const velmora_render::Rendered out =
            renderer->render(s.doc, compositions, std::span(&placed, 1), kWidth, kHeight, view(), options);
        cpu_ms += process_cpu_ms() - before;
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.counters["glyphs"] = static_cast<double>(renderer->glyphs_drawn);
    // The processor time of every thread together: on a machine whose other
    // work takes processors away, wall time / (cpu / 8) shows the loss.
    state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
}

// The same spread and frames without their text: what the text adds.
void BM_SpreadWithoutText(benchmark::State& state) {
    const Scene& s = scene();
    // Takes the place of OneStory. Document, view, threads and default options match those of
    // render_text, so the difference in time is the text.
    velmora_render::NoCompositions none;
    const velmora_render::Placed placed{SpreadRef::doc(1), Affine::identity()};
    velmora_render::Renderer renderer;
    renderer.threads = kThreads;
    for (auto _ : state) {
        const velmora_render::Rendered out =
            renderer.render(s.doc, none, std::span(&placed, 1), kWidth, kHeight, view(), {});
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_SpreadWithoutText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextFirstRender(benchmark::State& state) { render_text(state, true); }
void BM_TextRepeatRender(benchmark::State& state) { render_text(state, false); }
BENCHMARK(BM_TextFirstRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextRepeatRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildGlyphs(benchmark::State& state) {
    const Scene& s = scene();
    auto& db = velmora_fonts::fontdb::FontDb::global();
    std::uint64_t cost = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the counter reports one build of the three frames and not a
        // sum over the run.
        cost = 0;
        for (const auto& frame : s.story->frames) cost += velmora_render::text::build(db, *s.story, frame).cost;
        benchmark::DoNotOptimize(cost);
    }
    state.counters["glyphs"] = static_cast<double>(s.glyphs);
    state.counters["elements"] = static_cast<double>(cost);
}
BENCHMARK(BM_BuildGlyphs)->Unit(benchmark::kMillisecond);

// The same glyph runs through cairo's own text path, with the same font file.
void BM_CairoShowGlyphs(benchmark::State& state) {
    const Scene& s = scene();
    FT_Library ft = nullptr;
    FT_Init_FreeType(&ft);
    // FreeType reads the font from this memory without copying it, so it has to stay valid until
    // FT_Done_Face.
    const auto bytes = face()->data.bytes();
    FT_Face ft_face = nullptr;
    FT_New_Memory_Face(ft, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(face()->index),
                       &ft_face);
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
    // One surface serves the run, which is why an iteration begins by clearing it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    const double scale = std::min(kWidth / 1224.0, kHeight / 792.0);
    std::vector<cairo_glyph_t> glyphs;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        // The clear operator would make the text erase as well, so the normal one is put back
        // before drawing.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_font_face(cr, cairo_face);
        // The context itself is not scaled; size and positions are turned into pixels by hand. The
        // positions below use the same factor, so the spacing fits the glyphs.
        cairo_set_font_size(cr, kSize * scale);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.2);
        for (const auto& frame : s.story->frames) {
            for (const auto& line : frame.lines) {
                glyphs.clear();
                for (const auto& g : line.glyphs) {
                    glyphs.push_back({g.glyph, g.x * scale, (line.baseline + g.y) * scale});
                }
                // One call draws a whole line, with the baseline already added to the y of each
                // glyph.
                cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
            }
        }
        // Finishes pending drawing before the pixels are looked at.
        cairo_surface_flush(surface);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.counters["glyphs"] = static_cast<double>(s.glyphs);
    cairo_surface_destroy(surface);
    // The cairo face does not own ft_face, so that is freed separately: first the cairo face that
    // uses it, then the FreeType face, and the library last.
    cairo_font_face_destroy(cairo_face);
    FT_Done_Face(ft_face);
    FT_Done_FreeType(ft);
}
BENCHMARK(BM_CairoShowGlyphs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer's prepared glyph paths filled by cairo directly, one fill a
// line, on one thread: the cost of filling outlines rather than showing
// cached glyph masks. Argument 1 fills with cairo's fast anti-aliasing.
void BM_CairoFillPaths(benchmark::State& state) {
    const Scene& s = scene();
    auto& db = velmora_fonts::fontdb::FontDb::global();
    // The paths of each line's runs, placed before the timing.
    std::vector<velmora_geom::BezierPath> paths;
    // Building the glyphs is kept out of the timing, which leaves only the filling to be measured.
    for (const auto& frame : s.story->frames) {
        const velmora_render::text::FrameGlyphs glyphs = velmora_render::text::build(db, *s.story, frame);
        for (const auto& line : glyphs.lines)
            for (const auto& run : line.runs) paths.push_back(run.path());
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    const double scale = std::min(kWidth / 1224.0, kHeight / 792.0);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // The paths are in points, so the context carries the scale here, unlike in
        // BM_CairoShowGlyphs.
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.2);
        if (state.range(0) == 1) cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
        for (const auto& path : paths) {
            cairo_new_path(cr);
            velmora_geom::Point last;
            for (const auto& el : path) {
                switch (el.kind) {
                    case velmora_geom::PathEl::Kind::MoveTo:
                        cairo_move_to(cr, el.p[0].x, el.p[0].y);
                        last = el.p[0];
                        break;
                    case velmora_geom::PathEl::Kind::LineTo:
                        cairo_line_to(cr, el.p[0].x, el.p[0].y);
                        last = el.p[0];
                        break;
                    case velmora_geom::PathEl::Kind::QuadTo: {
                        // Cairo has no quadratic segment, so the curve is raised to an equal
                        // cubic, which needs the current point in last. From (0, 0) over (0, 6) to
                        // (6, 6) the control points are (0, 4) and (2, 6).
                        const auto c1 = last + (el.p[0] - last) * (2.0 / 3.0);
                        const auto c2 = el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0);
                        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, el.p[1].x, el.p[1].y);
                        last = el.p[1];
                        break;
                    }
                    case velmora_geom::PathEl::Kind::CurveTo:
                        cairo_curve_to(cr, el.p[0].x, el.p[0].y, el.p[1].x, el.p[1].y, el.p[2].x, el.p[2].y);
                        last = el.p[2];
                        break;
                    case velmora_geom::PathEl::Kind::ClosePath:
                        cairo_close_path(cr);
                        break;
                }
            }
            // Fills the path of one run with all its glyphs at once and clears it for the next.
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoFillPaths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
