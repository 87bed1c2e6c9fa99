// Hidden characters and dynamic spelling marks over composed text.
#include "engine/cmd/registry.hpp"
#include "ui/canvas/text_marks.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using velmora_ui::canvas::ScreenPoint;
using velmora_ui::canvas::Sketch;

// A new document with one text frame holding `text`, at zoom 1.
struct MarksApp {
    velmora_ui::VelmoraApp app{velmora_engine::new_session(), velmora_ui::Services{}};
    velmora_doc::ids::ItemId item = 0;

    // The checks here are EXPECT because a failing ASSERT returns from the function in a way a
    // constructor does not allow. The canvas rectangle and view have to be set before xf() is
    // called, since it dereferences both.
    explicit MarksApp(std::string_view text) {
        EXPECT_TRUE(app.run("file.new", ui_test::Object{}).has_value());
        app.canvas_rect = velmora_ui::WindowRect{0, 0, 800, 600};
        velmora_ui::View& view = *app.view_mut();
        view.zoom = 1;
        view.fitted = true;
        auto edited = app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection&)
                                           -> std::expected<void, velmora_engine::EngineError> {
            auto made = d.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 300, 400},
                                         d.layers->front().id, text, velmora_doc::story::ParaFormat{});
            if (!made) return std::unexpected(velmora_engine::EngineError::doc(made.error().text()));
            item = made->first;
            return {};
        });
        EXPECT_TRUE(edited.has_value());
    }
    // Built anew from the current document at each call, so marks drawn after an edit use the
    // edited layout.
    [[nodiscard]] velmora_tools::layout::CanvasZavedu zavedu() const {
        return velmora_tools::layout::CanvasZavedu::of(*app.session.active_doc()->doc, false);
    }
    [[nodiscard]] velmora_ui::canvas::Xf xf() const {
        return velmora_ui::canvas::Xf::of(*app.view(), *app.canvas_rect);
    }
    // Starts from an empty sketch each time, so the shapes of two calls can be compared without
    // the first call's shapes adding to the second's.
    Sketch hidden() {
        Sketch s;
        velmora_ui::canvas::draw_hidden_characters(s, app, zavedu(), xf());
        return s;
    }
    Sketch spelling() {
        Sketch s;
        velmora_ui::canvas::draw_dynamic_spelling(s, app, zavedu(), xf());
        return s;
    }
};

std::vector<std::string> marks_texts(const Sketch& s) {
    std::vector<std::string> out;
    for (const auto& shape : s.shapes) out.push_back(shape.text);
    return out;
}

TEST(CanvasTextMarks, HiddenCharacters) {
    EXPECT_EQ(velmora_ui::canvas::hidden_mark("\t"), "»");
    EXPECT_EQ(velmora_ui::canvas::hidden_mark("\xE2\x80\xA8x"), "¬");
    EXPECT_EQ(velmora_ui::canvas::hidden_mark("a"), "");
    // The rows fit three quarters of ascent times zoom, held between 6 and 40: 9 at zoom 0.5 gives
    // 3.375, raised to 6; at zoom 1 it gives 6.75; at zoom 10 it gives 67.5, cut to 40.
    const struct {
        double ascent, zoom;
        float size;
    } sizes[] = {{9, 0.5, 6}, {9, 1, 6.75F}, {9, 10, 40}};
    for (const auto& c : sizes) EXPECT_FLOAT_EQ(velmora_ui::canvas::hidden_mark_size(c.ascent, c.zoom), c.size);

    // The literal is split after the no-break space because a hex escape takes in every hex digit
    // that follows, and the letter b is one.
    MarksApp a("a  \t\xC2\xA0" "b\nend");
    a.app.ui.hidden_characters = true;
    Sketch s = a.hidden();
    // Two spaces, tab, no-break space and paragraph end give the first five marks, and the end of
    // the story gives the last. Letters give none.
    EXPECT_EQ(marks_texts(s), (std::vector<std::string>{"·", "·", "»", "°", "¶", "#"}));
    // The frame's layer colour; the dot centred on its space's advance.
    const auto layer = a.app.session.active_doc()->doc->layers->front().color;
    EXPECT_EQ(s.shapes[0].colour, (velmora_ui::canvas::Rgba{layer[0], layer[1], layer[2], 255}));
    // The first dot's centre is its left edge plus half its width, and it has to lie left of where
    // the second dot begins.
    const float dot_width = s.text_size("·", s.shapes[0].size).x;
    EXPECT_LT(s.shapes[0].points[0].x + dot_width / 2, s.shapes[1].points[0].x);
    EXPECT_GT(s.shapes[2].points[0].x, s.shapes[1].points[0].x);

    // A frame on a deleted layer: the default colour.
    auto edited = a.app.session.edit([&](velmora_engine::Document& d, velmora_engine::Selection&)
                                         -> std::expected<void, velmora_engine::EngineError> {
        // No layer of this document has this id, so the colour look-up finds nothing to take a
        // colour from.
        d.item_mut(a.item)->layer = 9999;
        return {};
    });
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(a.hidden().shapes[0].colour, velmora_ui::canvas::kHiddenDefault);
    a.app.ui.hidden_characters = false;
    EXPECT_TRUE(a.hidden().shapes.empty());
}

TEST(CanvasTextMarks, SpellingZigzags) {
    // Two points a step, at least one step.
    auto z = velmora_ui::canvas::zigzag({10, 20}, {11, 20});
    ASSERT_EQ(z.size(), 2U);
    EXPECT_EQ(z[1], (ScreenPoint{11, 22}));
    z = velmora_ui::canvas::zigzag({0, 0}, {10, 0});
    // A length of 10 gives three steps of two points. The third point opens the second step at x =
    // 4, so a step is 4 long and the last one is shortened.
    ASSERT_EQ(z.size(), 6U);
    EXPECT_EQ(z[2], (ScreenPoint{4, 0}));

    MarksApp a("good wrongg text");
    a.app.ui.dynamic_spelling = true;
    Sketch s = a.spelling();
    ASSERT_EQ(s.shapes.size(), 1U);
    EXPECT_EQ(s.shapes[0].colour, velmora_ui::canvas::kSpellingColour);
    // Computed once per story record and dictionary size.
    EXPECT_EQ(a.app.canvas.spelling_checks, 1U);
    (void)a.spelling();
    // The second drawing leaves the counter at 1, so it reused the first check's result.
    EXPECT_EQ(a.app.canvas.spelling_checks, 1U);
    // The story is untouched here. The larger dictionary alone has to bring the second check,
    // which then finds no misspelt word.
    ASSERT_TRUE(a.app.run("spelling.addWord", ui_test::json(R"({"word": "wrongg"})")).has_value());
    EXPECT_TRUE(a.spelling().shapes.empty());
    EXPECT_EQ(a.app.canvas.spelling_checks, 2U);
}

}  // namespace
