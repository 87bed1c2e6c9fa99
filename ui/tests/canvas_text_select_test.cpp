// The text selection on the canvas: inverse video in the text's inverted
// colours, the composition box, the texture kept while nothing changes, the
// blinking caret, selected cells and the task bar's anchor.
#include <algorithm>
#include <cmath>

#include "compose/view/cache.hpp"
#include "compose/view/nested_carets.hpp"
#include "engine/cmd/registry.hpp"
#include "render/raster/resources.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/text_select.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Sketch;

// Serves both as the canvas the view transform is built on and as the default clip. Tests that
// pass another clip leave the transform as it is.
constexpr velmora_ui::WindowRect kSelectCanvas{0, 0, 800, 600};

// A new document with a text frame at (72, 72)–(400, 300) of the first
// spread holding "Hello world again and again", seen at zoom 1.
struct SelectApp {
    // The app and the test frame live as long as the fixture, so repeated draws can reuse what an
    // earlier draw kept, and uploads add up in the frame.
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_test::TestFrame frame;
    velmora_doc::ids::ItemId item = 0;
    velmora_doc::ids::StoryId story = 0;

    SelectApp() {
        EXPECT_TRUE(app.run("file.new", ui_test::Object{}).has_value());
        app.canvas_rect = kSelectCanvas;
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 1;
        view.fitted = true;
        view.origin = {-400, -50};
        auto edited = app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection&)
                                           -> std::expected<void, velmora_engine::EngineError> {
            auto made = d.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 400, 300},
                                         d.layers->front().id, "Hello world again and again",
                                         velmora_doc::story::ParaFormat{});
            if (!made) return std::unexpected(velmora_engine::EngineError::doc(made.error().text()));
            item = made->first;
            story = made->second;
            return {};
        });
        EXPECT_TRUE(edited.has_value());
    }
    // Offsets count from the start of the story, and equal ones give a caret. The error is read
    // just when the command failed, since a successful result holds none.
    void select(std::uint64_t anchor, std::uint64_t focus) {
        auto done = app.run("text.select", ui_test::Object{{"story", story}, {"anchor", anchor}, {"focus", focus}});
        EXPECT_TRUE(done.has_value()) << (done ? "" : done.error());
    }
    // The clip is passed apart from the transform, which stays on the whole canvas: a smaller or
    // distant clip changes what is left out, not where things land. Time 0 falls in the caret's
    // visible phase.
    velmora_ui::canvas::TextSelectionMarks draw(Sketch& sketch, double time = 0,
                                                velmora_ui::WindowRect clip = kSelectCanvas) {
        const auto* state = app.session.active_doc();
        const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*state->doc, false);
        return velmora_ui::canvas::draw_text_selection(
            sketch, app, velmora_ui::canvas::Xf::of(*app.view(), kSelectCanvas), zavedu, clip, time, &frame);
    }
    // How many opaque pixels of the last uploaded texture pass a test.
    template <class Test>
    [[nodiscard]] std::size_t pixels(Test&& test) const {
        // With no upload yet there is nothing to count. Otherwise the latest upload is read, even
        // if the last draw kept its texture or drew none, so a count must be taken before a later
        // draw uploads another.
        if (frame.uploads.empty()) return 0;
        const auto& px = frame.uploads.back().rgba;
        std::size_t n = 0;
        // Steps over four bytes a pixel, red, green, blue, alpha. Partly transparent pixels at
        // antialiased edges are left out, so the colour tests see full colours.
        for (std::size_t i = 0; i + 3 < px.size(); i += 4)
            if (px[i + 3] == 255 && test(px[i], px[i + 1], px[i + 2])) ++n;
        return n;
    }
    [[nodiscard]] std::size_t pixels(std::array<std::uint8_t, 3> rgb) const {
        return pixels([&](int r, int g, int b) { return r == rgb[0] && g == rgb[1] && b == rgb[2]; });
    }
};

// The highlight reaches the sketch as an image shape, while the caret and outlines are plain
// shapes, so this tells whether a highlight was drawn.
bool select_has_image(const Sketch& sketch) {
    return std::any_of(sketch.shapes.begin(), sketch.shapes.end(),
                       [](const auto& s) { return s.kind == velmora_ui::canvas::Shape::Kind::Image; });
}

TEST(CanvasTextSelection, CaretBlinks) {
    // The times fit a period of 1.25 seconds with the caret shown for the first half: 0.62 is
    // before the change at 0.625 and 0.63 after it, while 1.25 starts the next period. A time that
    // is not a number counts as shown.
    const struct {
        double t;
        bool shown;
    } cases[] = {{0, true}, {0.62, true}, {0.63, false}, {1.24, false}, {1.25, true}, {std::nan(""), true}};
    for (const auto& c : cases) EXPECT_EQ(velmora_ui::canvas::caret_shown(c.t), c.shown) << c.t;
}

TEST(CanvasTextSelection, CollapsedSelectionShowsTheCaretAndTheStoryOutline) {
    SelectApp a;
    a.select(5, 5);
    Sketch shown;
    const auto marks = a.draw(shown, 0);
    EXPECT_FALSE(select_has_image(shown));
    ASSERT_TRUE(marks.ime_caret.has_value());
    EXPECT_TRUE(marks.blink);
    // Recognises the caret as an opaque black shape of two points. The story's outline has the
    // layer's colour at 60 % and is not counted.
    const auto caret_lines = [](const Sketch& s) {
        return std::count_if(s.shapes.begin(), s.shapes.end(), [](const auto& shape) {
            return shape.colour == velmora_ui::canvas::Rgba{0, 0, 0, 255} && shape.points.size() == 2;
        });
    };
    EXPECT_EQ(caret_lines(shown), 1);
    // Screen y grows downwards, so the first point of the caret is its top.
    EXPECT_LT((*marks.ime_caret)[0].y, (*marks.ime_caret)[1].y);
    // The story's frame outline at 60 % of its layer colour.
    const auto layer = a.app.session.active_doc()->doc->layers->front().color;
    EXPECT_TRUE(std::any_of(shown.shapes.begin(), shown.shapes.end(),
                            [&](const auto& s) { return s.colour == velmora_ui::canvas::at_opacity(layer, 60); }));
    // 0.7 seconds lies in the hidden half of the blink. The line goes, but the caret position for
    // the input method has to stay.
    Sketch hidden;
    const auto later = a.draw(hidden, 0.7);
    EXPECT_EQ(caret_lines(hidden), 0);
    EXPECT_TRUE(later.ime_caret.has_value());
    // The anchor is the frame's box.
    ASSERT_TRUE(marks.anchor.has_value());
    // The expected corner is worked out independently: the frame's corner on the spread, through
    // the first slot's transform to the canvas, then through the view to the screen.
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*a.app.session.active_doc()->doc, false);
    const auto c = zavedu.slots[0].xf.apply({72, 72});
    const ScreenPoint corner = velmora_ui::canvas::Xf::of(*a.app.view(), kSelectCanvas).to_screen({c.x, c.y});
    EXPECT_NEAR((*marks.anchor)[0].x, corner.x, 0.01);
    EXPECT_NEAR((*marks.anchor)[0].y, corner.y, 0.01);
}

TEST(CanvasTextSelection, AFrameFarOutOfViewDrawsNeitherOutlineNorHighlight) {
    SelectApp a;
    a.select(0, 5);
    const auto layer = a.app.session.active_doc()->doc->layers->front().color;
    // Finds the outline by its colour alone, the frame's layer colour at 60 % opacity.
    const auto outlined = [&](const Sketch& s) {
        return std::any_of(s.shapes.begin(), s.shapes.end(),
                           [&](const auto& shape) { return shape.colour == velmora_ui::canvas::at_opacity(layer, 60); });
    };
    Sketch seen;
    (void)a.draw(seen, 0);
    EXPECT_TRUE(outlined(seen));
    EXPECT_TRUE(select_has_image(seen));
    // A clip far from the frame (as the view of a long story's later page is from its first frame).
    Sketch away;
    // The view has not moved, so the frame still maps to the same screen position. Just the clip
    // misses it, and that alone has to drop both the outline and the highlight.
    const auto marks = a.draw(away, 0, velmora_ui::WindowRect{5000, 5000, 5800, 5600});
    EXPECT_FALSE(outlined(away));
    EXPECT_FALSE(select_has_image(away));
    EXPECT_TRUE(marks.anchor.has_value()) << "the anchor is still the selection's frame";
}

TEST(CanvasTextSelection, TheStoryOutlineAndCaretFollowTheFrameWhenItMoves) {
    SelectApp a;
    a.select(5, 5);
    const auto layer = a.app.session.active_doc()->doc->layers->front().color;
    // The left edge of the story's outline and the caret's x, on the screen.
    const auto drawn = [&] {
        Sketch s;
        const auto marks = a.draw(s, 0);
        // Starting from infinity lets the first outline point set the minimum. With no outline it
        // stays infinite, and the difference taken below is then not a number, which fails the
        // comparison.
        float left = INFINITY;
        for (const auto& shape : s.shapes)
            if (shape.colour == velmora_ui::canvas::at_opacity(layer, 60))
                for (const auto& p : shape.points) left = std::min(left, p.x);
        return std::pair{left, marks.caret ? (*marks.caret)[0].x : NAN};
    };
    const auto before = drawn();
    // Also shows that the caret was drawn: a missing one gives NAN, which is not equal to itself.
    EXPECT_EQ(drawn(), before) << "drawn alike while nothing changes";
    // Moves the frame without touching its text or the selection, so positions kept from the first
    // draw have to follow the frame. At zoom 1 a move of 100 is 100 pixels on the screen.
    ASSERT_TRUE(a.app.run("transform.move", ui_test::json("{\"ids\": [" + std::to_string(a.item) + "], \"dx\": 100}"))
                    .has_value());
    const auto after = drawn();
    EXPECT_NEAR(after.first - before.first, 100, 0.01);
    EXPECT_NEAR(after.second - before.second, 100, 0.01);
}

TEST(CanvasTextSelection, InverseVideoInTheTextsInvertedColours) {
    SelectApp a;
    // Offsets 0 to 11 cover "Hello world", so the highlight holds letters as well as bare
    // background.
    a.select(0, 11);
    Sketch black;
    auto marks = a.draw(black);
    // Counts the textures rendered during this draw: 1 for a new highlight, 0 when the kept one is
    // used again.
    EXPECT_EQ(marks.renders, 1);
    ASSERT_TRUE(select_has_image(black));
    // Black seen through the colour settings is a dark grey: its inverse a light one.
    const auto light = [](int r, int g, int b) { return r >= 190 && g >= 190 && b >= 190; };
    const auto cyan = [](int r, int g, int b) { return r <= 80 && g >= 180 && b >= 180; };
    EXPECT_GT(a.pixels(light), 20U);
    EXPECT_GT(a.pixels({0, 0, 0}), 200U);       // on black
    EXPECT_FALSE(marks.ime_caret.has_value());

    // Drawn again unchanged: the texture is kept.
    Sketch again;
    // No new render, yet the image has to be in the new sketch too, since each sketch starts
    // empty.
    EXPECT_EQ(a.draw(again).renders, 0);
    EXPECT_TRUE(select_has_image(again));
    // A view moved by a fraction of a pixel is drawn anew.
    a.app.view_mut()->origin.x += 0.3;
    Sketch moved;
    EXPECT_EQ(a.draw(moved).renders, 1);

    // Red text shows cyan.
    ASSERT_TRUE(a.app.run("type.char", ui_test::json(R"({"fill": "C=0 M=100 Y=100 K=0"})")).has_value());
    Sketch red;
    EXPECT_EQ(a.draw(red).renders, 1);
    EXPECT_GT(a.pixels(cyan), 20U);
    EXPECT_EQ(a.pixels(light), 0U);

    // A selection outside the clip draws no texture.
    Sketch outside;
    // Noted before the draw, because the frame keeps every earlier upload and just growth in the
    // count would show a new texture.
    const std::size_t uploads = a.frame.uploads.size();
    (void)a.draw(outside, 0, velmora_ui::WindowRect{700, 500, 800, 600});
    EXPECT_FALSE(select_has_image(outside));
    EXPECT_EQ(a.frame.uploads.size(), uploads);
}

// A highlight many bands tall drawn with a pool's threads gives the bytes one
// thread draws: quads and outlines across the bands' edges, in several colours.
TEST(CanvasTextSelection, InverseDrawnOnAPoolIsTheSameAsOnOneThread) {
    using velmora_geom::Point;
    std::vector<velmora_compose::Quad> quads;
    std::vector<velmora_ui::canvas::InverseGlyph> glyphs;
    for (int row = 0; row < 12; ++row) {
        // Row 7, for example, starts at y = 296.6. Scaled by 1.5 and shifted by 0.5 it runs from
        // pixel 445.4 to about 490.6, across the band edge at 448. The last row ends near 738,
        // inside the height of 760.
        const double y = 7.5 + 41.3 * row;  // the rows straddle the 64-pixel bands
        // The top and bottom edges slope by 0.4 and the corners lie off the pixel grid, so partly
        // covered pixels are compared as well as full ones.
        quads.push_back({Point{3.25, y}, Point{290.5, y + 0.4}, Point{290.5, y + 30.1}, Point{3.25, y + 29.7}});
        for (int k = 0; k < 9; ++k) {
            velmora_geom::BezierPath outline;
            const double x = 10.0 + 31.0 * k + 0.37 * row;
            outline.move_to({x, y + 2});
            // The outline ends at y + 34, below the quad's bottom edge near y + 30, so glyph
            // shapes also cross places where no quad lies.
            outline.curve_to({x + 20, y - 6}, {x + 26, y + 40}, {x + 4, y + 34});
            outline.close_path();
            // Both sums stay within a byte: red goes up to 160 at k = 8, and green down to 151 at
            // row 11. Neighbouring glyphs differ in colour, so one drawn in another's place would
            // change the bytes.
            glyphs.push_back({outline, {static_cast<std::uint8_t>(20 * k), static_cast<std::uint8_t>(250 - 9 * row), 90}});
        }
    }
    const auto pixel = velmora_geom::Affine::from_coeffs(1.5, 0, 0, 1.5, 0.25, 0.5);
    // Without a resources argument this is the single-threaded result that the pooled one is held
    // against.
    const auto alone = velmora_ui::canvas::render_inverse(450, 760, pixel, quads, {0, 0, 0}, glyphs);
    velmora_render::raster::Resources pooled;
    const auto banded = velmora_ui::canvas::render_inverse(450, 760, pixel, quads, {0, 0, 0}, glyphs, &pooled);
    ASSERT_EQ(alone.size(), std::size_t{450} * 760 * 4);
    // If the pool had started no threads, both images would come from the same path and their
    // equality would prove nothing.
    EXPECT_GT(pooled.worker_threads(), 0U) << "the pool drew bands";
    EXPECT_TRUE(alone == banded);
    EXPECT_GT(std::count(alone.begin(), alone.end(), std::uint8_t{0}), 0);
}

// Frames are passed over only when wholly out of the clip: a clip over a
// corner of the frame still shows the highlight there.
TEST(CanvasTextSelection, AFramePartlyInTheClipShowsItsHighlight) {
    SelectApp a;
    a.select(0, 11);
    const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*a.app.session.active_doc()->doc, false);
    const auto c = zavedu.slots[0].xf.apply({72, 72});
    const ScreenPoint corner = velmora_ui::canvas::Xf::of(*a.app.view(), kSelectCanvas).to_screen({c.x, c.y});
    Sketch whole;
    (void)a.draw(whole);
    ASSERT_TRUE(select_has_image(whole));
    // Has to be counted here, because the draw with the small clip may upload a texture of its
    // own, and pixels() reads the latest.
    const std::size_t light_whole = a.pixels([](int r, int g, int b) { return r >= 190 && g >= 190 && b >= 190; });
    Sketch corner_only;
    (void)a.draw(corner_only, 0, velmora_ui::WindowRect{corner.x - 5, corner.y - 5, corner.x + 25, corner.y + 20});
    EXPECT_TRUE(select_has_image(corner_only));
    EXPECT_GT(a.pixels({0, 0, 0}), 50U);
    EXPECT_GT(light_whole, 20U);
}

TEST(CanvasTextSelection, CompositionShowsOnLightYellow) {
    SelectApp a;
    // A caret inside the text, at 20 of its 27 characters, so the composed text goes between
    // existing characters.
    a.select(20, 20);
    ASSERT_TRUE(a.app.run("text.compose", ui_test::Object{{"text", "abcdef"}}).has_value());
    // Points into the session's own selection, or is null when there is no text selection. It is
    // taken after the command so that it shows the new state.
    const auto* sel = a.app.session.active_doc()->selection.text ? &*a.app.session.active_doc()->selection.text : nullptr;
    ASSERT_NE(sel, nullptr);
    // The six composed characters move the focus from 20 to 26.
    ASSERT_EQ(sel->focus, 26U);
    Sketch sketch;
    const auto marks = a.draw(sketch);
    EXPECT_EQ(marks.renders, 1);
    EXPECT_GT(a.pixels({255, 247, 153}), 100U);
    // The text in its own (dark) colour.
    EXPECT_GT(a.pixels([](int r, int g, int b) { return r < 90 && g < 90 && b < 90; }), 20U);
    // Unlike an ordinary range selection, the composition keeps a caret position for the input
    // method.
    EXPECT_TRUE(marks.ime_caret.has_value());
}

}  // namespace

namespace {

// A table of 2 header rows, 120 body rows and a footer row, 3 columns, in the
// primary story threaded over six pages: its header rows repeat at the top of
// each page, its footer row at the bottom.
struct TableApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    ui_test::TestFrame frame;
    velmora_doc::ids::StoryId story = 0;
    std::uint64_t table = 0;

    // The order matters: the new document supplies the story, the caret is put at its start, and
    // the table is inserted there. The table's key can be read from the story just after that.
    TableApp() {
        EXPECT_TRUE(app.run("file.new", ui_test::json(R"({"pages": 6, "primaryTextFrame": true})")).has_value());
        app.canvas_rect = kSelectCanvas;
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 0.5;
        view.fitted = true;
        story = app.session.active_doc()->doc->stories.begin()->value->id;
        EXPECT_TRUE(app.run("text.select", ui_test::Object{{"story", story}, {"anchor", 0}, {"focus", 0}}).has_value());
        // The 120 rows are body rows alone. With the headers and the footer there are 123: 0 and 1
        // are headers, 2 to 121 body and 122 the footer.
        const auto made = app.run("table.insert", ui_test::json(R"({"rows": 120, "cols": 3, "headerRows": 2,
                                                                     "footerRows": 1})"));
        EXPECT_TRUE(made.has_value());
        table = app.session.active_doc()->doc->story(story)->tables.begin()->key;
    }
    // Gives shared ownership, so a test can hold the composition and walk it while it goes on
    // running commands.
    std::shared_ptr<const velmora_compose::ComposedStory> composed() {
        return app.session.cache->get(*app.session.active_doc()->doc, story);
    }
    velmora_ui::canvas::Xf xf() const { return velmora_ui::canvas::Xf::of(*app.view(), kSelectCanvas); }
    // The frame-to-screen transform of a composed frame.
    velmora_geom::Affine frame_xf(const velmora_compose::FrameText& f) const {
        const auto& doc = *app.session.active_doc()->doc;
        const auto zavedu = velmora_tools::layout::CanvasZavedu::of(doc, false);
        return *velmora_ui::canvas::item_canvas_xf(doc, zavedu, f.item) * doc.text_xf(*doc.item(f.item));
    }
    // Clips to the whole canvas at time 0, so the caret is in its visible phase.
    velmora_ui::canvas::TextSelectionMarks draw(Sketch& sketch) {
        const auto zavedu = velmora_tools::layout::CanvasZavedu::of(*app.session.active_doc()->doc, false);
        return velmora_ui::canvas::draw_text_selection(sketch, app, xf(), zavedu, kSelectCanvas, 0, &frame);
    }
};

}  // namespace

// Selected cells are filled wherever a fragment shows them, repeated header
// and footer copies too, as a walk of every cell of every fragment finds them.
TEST(CanvasTextSelection, SelectedCellsFilledAsAWalkOfEveryFragmentFindsThem) {
    TableApp a;
    // Taken once for all the cases: they change which cells are selected, not the text or the
    // table, so the fragments stay the same.
    const auto composed = a.composed();
    std::size_t fragments = 0;
    for (const auto& f : composed->frames) fragments += f.tables.size();
    ASSERT_GE(fragments, 3U) << "the table runs over several pages";
    // The fill colour of selected cells, by which their shapes are picked out of the sketch below.
    const velmora_ui::canvas::Rgba selected{28, 49, 90, 90};
    // Row and column ranges include both ends, and rows are numbered through headers, body and
    // footer. The header case selects row 1 in three columns, so each fragment showing that row
    // adds three quads.
    const struct {
        const char* what;
        std::uint64_t r0, r1, c0, c1;
    } cases[] = {{"one cell", 60, 60, 1, 1},
                 {"rows over a page's end", 20, 110, 0, 1},
                 {"a header row", 1, 1, 0, 2},
                 {"the footer row", 122, 122, 2, 2},
                 {"the whole table", 0, 122, 0, 2}};
    for (const auto& c : cases) {
        const std::string params = "{\"story\": " + std::to_string(a.story) + ", \"table\": " +
                                   std::to_string(a.table) + ", \"rows\": [" + std::to_string(c.r0) + ", " +
                                   std::to_string(c.r1) + "], \"cols\": [" + std::to_string(c.c0) + ", " +
                                   std::to_string(c.c1) + "]}";
        ASSERT_TRUE(a.app.run("table.select", ui_test::json(params)).has_value()) << c.what;
        std::vector<std::vector<ScreenPoint>> walked;
        for (const auto& f : composed->frames)
            for (const auto& frag : f.tables)
                for (const auto& cell : frag.cells) {
                    // A repeated header or footer cell carries the row number of its original, so
                    // this test takes in the copies too. The clip is not looked at, so the drawing
                    // has to fill matching cells wherever their page lies.
                    if (cell.row < c.r0 || cell.row > c.r1 || cell.column < c.c0 || cell.column > c.c1) continue;
                    const auto t = a.frame_xf(f);
                    const auto& b = cell.cell_box;
                    std::vector<ScreenPoint> quad;
                    // Corners go round from (x0, y0) by way of (x1, y0). The drawn shapes must use
                    // the same start and direction, as the points are compared one by one.
                    for (const velmora_geom::Point p : {velmora_geom::Point{b.x0, b.y0}, velmora_geom::Point{b.x1, b.y0},
                                                        velmora_geom::Point{b.x1, b.y1}, velmora_geom::Point{b.x0, b.y1}}) {
                        const auto q = t.apply(p);
                        quad.push_back(a.xf().to_screen({q.x, q.y}));
                    }
                    walked.push_back(std::move(quad));
                }
        Sketch sketch;
        (void)a.draw(sketch);
        std::vector<std::vector<ScreenPoint>> drawn;
        for (const auto& shape : sketch.shapes)
            if (shape.colour == selected) drawn.push_back(shape.points);
        // Two empty lists would be equal, so the walk has to have found something first.
        EXPECT_FALSE(walked.empty()) << c.what;
        // Compares order as well as content: fills have to come frame by frame, fragment by
        // fragment and cell by cell, each cell once.
        EXPECT_EQ(drawn, walked) << c.what;
    }
}

// The caret in a cell stands where the composition's own look-up of the cell puts it.
TEST(CanvasTextSelection, TheCaretInACellStandsWhereTheCellIs) {
    TableApp a;
    const auto composed = a.composed();
    // Covers both header rows, an early body row, one from the middle, the last body row and the
    // footer.
    for (const std::uint64_t row : {0U, 1U, 3U, 70U, 121U, 122U}) {
        auto& state = a.app.session.docs[*a.app.session.active];
        // Cells selected as a block are dropped first, so the text selection set next is the one
        // in force. Both are written straight into the session, with no command run.
        state.selection.cells.reset();
        // A collapsed selection at offset 0 of the text in the cell's column 1. The offsets count
        // within the cell, not within the story around the table.
        state.selection.text = velmora_doc::selection::TextSel{a.story, 0, 0, std::nullopt,
                                                               velmora_doc::selection::CellAddr{a.table, row, 1}};
        Sketch sketch;
        const auto marks = a.draw(sketch);
        // Yields the index of the composed frame showing the cell and the caret within it. The
        // index is needed to choose the right page's transform.
        const auto expected = velmora_compose::table::cell_caret(*composed, a.table, row, 1, 0);
        ASSERT_TRUE(expected.has_value()) << row;
        ASSERT_TRUE(marks.caret.has_value()) << row;
        // The caret's top is its baseline less its ascent, since y grows downwards. The result is
        // in canvas coordinates until to_screen maps it.
        const auto q = a.frame_xf(composed->frames[expected->first])
                           .apply({expected->second.x, expected->second.baseline - expected->second.ascent});
        const ScreenPoint top = a.xf().to_screen({q.x, q.y});
        EXPECT_NEAR((*marks.caret)[0].x, top.x, 1e-3) << row;
        EXPECT_NEAR((*marks.caret)[0].y, top.y, 1e-3) << row;
    }
}
