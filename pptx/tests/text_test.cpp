// Text frames on slides: composed lines as runs and their properties, kept
// lines in text boxes, reflowed bodies, and the value ranges of both modes.
#include "pptx/tests/helpers.hpp"

#include <cmath>
#include <numbers>

#include "base/utf8.hpp"
#include "compose/flow/composed_story.hpp"
#include "pptx/text.hpp"

namespace {

using namespace velmora_pptx;
using namespace velmora_pptx::testing;
using velmora_doc::attrs::Align;
using velmora_doc::story::ParaFormat;
using velmora_geom::Affine;

// Everything but the alignment keeps its default, so a test that uses this varies one property
// alone.
ParaFormat aligned(Align a) {
    ParaFormat f;
    f.para.align = a;
    return f;
}

// Long enough to wrap several times: in a frame 200 points wide the tests count on at least three
// lines. It ends in a full stop, so no space trails the last line.
constexpr std::string_view kLong =
    "The quick brown fox jumps over the lazy dog while the patient reader waits for the line to end somewhere "
    "near the right edge of the frame.";

// A failed export is recorded as a test failure here, and the caller gets an empty string. Its
// searches then fail in the normal way instead of reading a result that isn't there.
std::string slide_of(const velmora_doc::Document& doc, PptxOptions options = {}) {
    const auto made = export_of(doc, options);
    EXPECT_TRUE(made.has_value());
    return made ? shapes_of(made->bytes) : std::string();
}

// Runs an export of its own, apart from the one in slide_of, and reports a failed export only as
// an empty list. A check that a warning is absent therefore needs a slide_of call on the same
// document beside it to notice the failure.
std::vector<std::string> warnings_for(const velmora_doc::Document& doc, PptxOptions options = {}) {
    const auto made = export_of(doc, options);
    return made ? made->warnings : std::vector<std::string>{};
}

// The composition of a story and the runs of its lines, as the exporter makes them.
struct Composed {
    // Declared ahead of the story, so it is destroyed after it. The exporters in these tests are
    // built on this same cache, which is why it has to live as long as they do.
    velmora_compose::cache::Cache cache;
    velmora_compose::SharedComposed story;
    std::string text;
};

// The result is handed out by pointer, so the cache is never moved or copied on the way to the
// caller and keeps one address for the exporter built on it.
std::unique_ptr<Composed> compose(const velmora_doc::Document& doc, velmora_doc::ids::StoryId id) {
    auto out = std::make_unique<Composed>();
    out->story = out->cache.get(doc, id);
    // The glyphs' cluster values are byte offsets into this text, so it must come from the same
    // story that was just composed, and before that story is edited.
    out->text = doc.story(id)->text.str();
    return out;
}

// The texts of a line's runs, joined by "|".
std::string run_texts(const text::OutLine& line) {
    std::string out;
    // The bar goes in only once something has been written, so a line of one run comes out without
    // it. A line split at a tab reads "ab|\t|cd".
    for (const text::Run& run : line.runs) out += (out.empty() ? "" : "|") + run.text;
    return out;
}

// Plays back what a reader of the slide would do: start at the first glyph, add each character's
// plain advance and the run's spacing, and compare the position after each run with where the
// composer put the next glyph.
TEST(PptxRuns, JustifiedRunsEndWhereTheComposerPutTheGlyphs) {
    velmora_doc::Document doc = single_pages(1);
    const auto id = text_frame(doc, {50, 50, 250, 400}, kLong, aligned(Align::LeftJustified));
    const auto c = compose(doc, id);
    const PptxOptions options;
    slide::Exporter exporter(doc, c->cache, options);
    const auto& lines = c->story->frames.front().lines;
    ASSERT_GE(lines.size(), 3U);
    bool any_spacing = false;
    // The last line is left out because it ends the story and has no break space; it is checked on
    // its own after the loop.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const velmora_compose::Line& line = lines[i];
        const text::OutLine out = text::out_line(exporter.fonts, c->story->styles, c->text, line);
        std::vector<velmora_compose::PlacedGlyph> glyphs(line.glyphs.begin(), line.glyphs.end());
        // One glyph per character in this text: a run's end is the next run's first glyph.
        double pen = glyphs.front().x;
        std::size_t at = 0;
        for (const text::Run& run : out.runs) {
            // Characters are counted, not bytes, because the spacing applies once per character
            // and the glyph index moves on by the same count.
            const std::size_t n = base::utf8::count_chars(run.text);
            double natural = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                const auto& g = glyphs[at + k];
                // decode moves the offset it is given past the character, so it works on a copy of
                // the cluster.
                std::size_t offset = g.cluster;
                const char32_t ch = base::utf8::decode(c->text, offset);
                // The advance is looked up from the character itself, not from the placed glyph,
                // because PowerPoint will lay out the text with the font's own widths and knows
                // nothing of the composer's positions.
                natural += g.face->advance(g.face->glyph_for(ch)) * g.x_scale;
            }
            // Spacing follows every character, the last one of the run included. This is the same
            // sum by which out_line moves its pen, and the two must stay alike.
            pen += natural + run.spacing * static_cast<double>(n);
            at += n;
            // After the last run there is no next glyph to compare with, so the end of the last
            // glyph stands in.
            const double composer = at < glyphs.size() ? glyphs[at].x : glyphs.back().x + glyphs.back().advance;
            // The tolerance equals the drift out_line accepts before it opens a new run.
            // Tightening it here alone would fail on lines that out_line joins on purpose.
            EXPECT_NEAR(pen, composer, 0.3) << "line " << i << " run `" << run.text << "`";
            // Spacing is rounded to hundredths of a point, so the 0.05 keeps a mere rounding
            // remainder from counting as justification.
            any_spacing = any_spacing || run.spacing > 0.05;
        }
        EXPECT_TRUE(out.break_space) << "line " << i << " ends at a space";
    }
    EXPECT_TRUE(any_spacing) << "justification widens the word spaces";
    // The last line's text reaches the end of the story, so there is no character after it that
    // could be a break space.
    EXPECT_FALSE(text::out_line(exporter.fonts, c->story->styles, c->text, lines.back()).break_space);
}

// Each of the four stories differs from its drawn line in another way: changed case, a marker
// replaced by a number, a tab, and forced breaks. In all of them the runs must follow the drawing
// and not the stored bytes.
TEST(PptxRuns, TextComesFromTheGlyphsTheComposerDrew) {
    velmora_doc::Document doc = single_pages(1);
    ParaFormat caps;
    // The story keeps "abc def" in lower case. The capitals exist only as glyphs, so out_line can
    // learn of them only by asking the font which character a glyph draws.
    caps.chars.capitalization = velmora_doc::attrs::Capitalization::AllCaps;
    const auto upper = text_frame(doc, {50, 50, 300, 100}, "abc def", caps);
    // The three escaped bytes are U+E000, a character in the marker range of text.cpp, for which
    // the composer draws the page number.
    const auto page = text_frame(doc, {50, 150, 300, 200}, "Page \xEE\x80\x80 of");
    const auto tabbed = text_frame(doc, {50, 250, 300, 300}, "ab\tcd");
    // U+2028 breaks the line inside the paragraph and the line feed ends the paragraph, which
    // makes three lines out of two paragraphs.
    const auto forced = text_frame(doc, {50, 350, 300, 400}, "one\xE2\x80\xA8two\nthree");
    const PptxOptions options;

    const auto c1 = compose(doc, upper);
    slide::Exporter e1(doc, c1->cache, options);
    const auto caps_line = text::out_line(e1.fonts, c1->story->styles, c1->text, c1->story->frames[0].lines[0]);
    EXPECT_EQ(run_texts(caps_line).find_first_of("abcdef"), std::string::npos) << run_texts(caps_line);
    EXPECT_TRUE(has(run_texts(caps_line), "A") && has(run_texts(caps_line), "F")) << run_texts(caps_line);

    const auto c2 = compose(doc, page);
    slide::Exporter e2(doc, c2->cache, options);
    std::string joined;
    // Looping straight over the runs of a returned line is sound: binding a reference to a member
    // of a temporary keeps the whole object alive until the loop ends.
    for (const auto& r : text::out_line(e2.fonts, c2->story->styles, c2->text, c2->story->frames[0].lines[0]).runs) {
        joined += r.text;
    }
    // Joined without bars, since the number may or may not share a run with its neighbours; only
    // the text matters here.
    EXPECT_EQ(joined, "Page 1 of");

    const auto c3 = compose(doc, tabbed);
    slide::Exporter e3(doc, c3->cache, options);
    const auto& tab_line = c3->story->frames[0].lines[0];
    const auto tabs = text::out_line(e3.fonts, c3->story->styles, c3->text, tab_line);
    // A tab is a run by itself on both sides: it never joins the run before it, and no text joins
    // a run that ends in a tab.
    EXPECT_EQ(run_texts(tabs), "ab|\t|cd");
    ASSERT_EQ(tabs.tabs.size(), 1U);
    std::vector<velmora_compose::PlacedGlyph> glyphs(tab_line.glyphs.begin(), tab_line.glyphs.end());
    // The glyphs are a, b, the tab and c, so index 3 is the first one after the tab. Exact
    // comparison works because out_line copies that position without any arithmetic.
    EXPECT_DOUBLE_EQ(tabs.tabs[0], glyphs[3].x) << "the stop is where the text after the tab starts";
    EXPECT_EQ(tabs.runs[1].spacing, 0.0);

    const auto c4 = compose(doc, forced);
    slide::Exporter e4(doc, c4->cache, options);
    const auto& forced_lines = c4->story->frames[0].lines;
    ASSERT_EQ(forced_lines.size(), 3U);
    const auto first = text::out_line(e4.fonts, c4->story->styles, c4->text, forced_lines[0]);
    EXPECT_EQ(run_texts(first).find("\xE2\x80\xA8"), std::string::npos) << "a forced break is no text";
    // A space dropped at a line end has to be put back when the text is read as a whole, but a
    // forced break has not, so neither U+2028 here nor the line feed below sets the flag.
    EXPECT_FALSE(first.break_space);
    EXPECT_FALSE(text::out_line(e4.fonts, c4->story->styles, c4->text, forced_lines[1]).break_space);
}

TEST(PptxRuns, PageNumbersShowTheDigitsOfTheirPage) {
    // Twelve pages give a number of two digits from a single marker. The second digit has no bytes
    // of its own in the story, which is the case that a page below ten would not reach.
    velmora_doc::Document doc = single_pages(12);
    Item frame = rect_item(doc, {50, 50, 300, 100});
    const auto id = doc.insert_item(velmora_doc::edit::SpreadRef::doc(11), std::move(frame), std::nullopt);
    ASSERT_TRUE(id);
    const auto story = doc.give_empty_story(*id);
    ASSERT_TRUE(story);
    auto filled = velmora_doc::story::Story::with_text(*story, "Page \xEE\x80\x80", ParaFormat{});
    ASSERT_TRUE(filled);
    // The new story replaces the old one as a whole, so the list of frames is carried over first;
    // without it the text would have no frame to be composed in.
    filled->frames = doc.story(*story)->frames;
    *doc.story_mut(*story) = std::move(*filled);
    PptxOptions options;
    // Page indices count from zero, so 11 is the page numbered 12, the same index the frame was
    // inserted at.
    options.pages = std::vector<std::uint64_t>{11};
    const std::string tree = slide_of(doc, options);
    EXPECT_EQ(texts_of(tree), "Page 12");
}

TEST(PptxRuns, RunPropertiesAndTheirLimits) {
    velmora_doc::Document doc = single_pages(1);
    velmora_compose::cache::Cache cache;
    const PptxOptions options;
    slide::Exporter exporter(doc, cache, options);
    // Without a run there is only the paragraph end to describe: language, size and state, with 12
    // points written as 1200 hundredths.
    EXPECT_EQ(text::rpr(exporter, nullptr, "a:endParaRPr", 12, 1, 1),
              "<a:endParaRPr lang=\"en-US\" sz=\"1200\" dirty=\"0\"/>");

    velmora_compose::RunStyle style;
    style.fill = "Red";
    style.stroke = "Red";
    style.stroke_weight = 2000;  // wider than any line DrawingML takes
    style.underline = true;
    style.skew = 12;
    // Size 7, shift -3, style index 0 and spacing 0.5. A negative shift raises the text. The size
    // is written as 1.5 * 7 * 100 = 1050, and the baseline as 3 / (1.5 * 7) * 100000 = 28571.
    text::Run sup{"x", &style, {}, 7, -3, 0, 0.5};
    const std::string raised = text::rpr(exporter, &sup, "a:rPr", 7, 1, 1);
    EXPECT_TRUE(has(raised, "sz=\"1050\"") && has(raised, "baseline=\"28571\"")) << raised;
    // No face is set, so the italic comes from the style's skew alone. The spacing is 0.5 * 100 =
    // 50.
    EXPECT_TRUE(has(raised, " i=\"1\" u=\"sng\" kern=\"400000\" spc=\"50\"")) << raised;
    // At 12700 EMU to the point, 2000 points would be 25400000; the width is held at 20116800,
    // which is 1584 points.
    EXPECT_TRUE(has(raised, "<a:ln w=\"20116800\"><a:solidFill><a:srgbClr val=\"FF0000\"/>")) << raised;
    EXPECT_TRUE(has(raised, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:latin typeface=\"\"/>"))
        << raised;
    EXPECT_FALSE(has(text::rpr(exporter, &sup, "a:endParaRPr", 7, 1, 1), "spc=")) << "spacing only on runs";

    text::Run wide{"x", nullptr, {}, 12, 0, 5, 100};
    // 100 points of spacing at a scale of 50 is far beyond the 4000 points DrawingML takes.
    const std::string spaced = text::rpr(exporter, &wide, "a:rPr", 12, 50, 1);
    // The spacing would be 100 * 50 * 100 = 500000 and stops at 400000, while the size, 12 * 50 *
    // 100 = 60000, is in range and stays.
    EXPECT_TRUE(has(spaced, "spc=\"400000\"") && has(spaced, "sz=\"60000\"")) << spaced;
    EXPECT_FALSE(has(spaced, "solidFill")) << "a run without style keeps the default colour";
    wide.spacing = -100;
    EXPECT_TRUE(has(text::rpr(exporter, &wide, "a:rPr", 12, 50, 1), "spc=\"-400000\""));
    EXPECT_TRUE(has(text::rpr(exporter, &wide, "a:rPr", 1e9, 1, 1), "sz=\"400000\""));
    // A size that is not a number rounds to 0 and is then lifted to the smallest size allowed, so
    // the attribute is always a valid integer.
    EXPECT_TRUE(has(text::rpr(exporter, &wide, "a:rPr", std::nan(""), 1, 1), "sz=\"100\""));
}

// Lines of one paragraph at the given baselines, size 10, from x 0 to 100.
text::Segment segment_of(std::initializer_list<double> baselines, std::size_t para = 0) {
    text::Segment s;
    s.left = 0;
    s.right = 100;
    for (const double b : baselines) {
        text::OutLine line;
        line.baseline = b;
        line.size = 10;
        line.right = 100;
        line.para = para;
        s.lines.push_back(line);
    }
    // Only the last line closes the paragraph, and back() needs at least one baseline in the list.
    // A test that wants several paragraphs moves the flags itself.
    s.lines.back().ends_para = true;
    return s;
}

TEST(PptxParagraphs, LineSpacingIndentsAndLimits) {
    velmora_doc::Document doc = single_pages(1);
    velmora_compose::cache::Cache cache;
    const PptxOptions options;
    slide::Exporter exporter(doc, cache, options);

    const text::Segment three = segment_of({20, 34, 48});
    EXPECT_EQ(text::line_height(three.lines, 0), 14);
    // No line in the segment answers to 7, so there are no baselines to measure; the expected 12
    // is 1.2 times the line size of 10.
    EXPECT_EQ(text::line_height(three.lines, 7), 12);
    const std::string spaced = text::paragraphs(exporter, three, 0, 1, 1);
    // The percentage is the baseline distance over 1.2 times the size: 14 / 12 = 1.16667, written
    // in thousandths of a percent.
    EXPECT_TRUE(has(spaced, "<a:lnSpc><a:spcPct val=\"116667\"/></a:lnSpc>")) << spaced;
    EXPECT_EQ(count_of(spaced, "<a:p>"), 1U);
    // The two line ends inside the paragraph are breaks, while the end of the third line closes
    // the paragraph and needs none.
    EXPECT_EQ(count_of(spaced, "<a:br>"), 2U);

    // A first-line indent of 12 points, the other lines flush left.
    text::Segment indented = segment_of({20, 34});
    indented.lines[0].left = 12;
    const std::string first = text::paragraphs(exporter, indented, 0, 1, 1);
    // 12 points at 12700 EMU each are 152400. Only the first line is moved, so the paragraph has
    // an indent and no left margin.
    EXPECT_TRUE(has(first, "<a:pPr algn=\"l\" indent=\"152400\">")) << first;

    // Centred and right-aligned lines.
    text::Segment centred = segment_of({20, 34});
    for (auto& line : centred.lines) {
        // Ten points free on either side of a box from 0 to 100 is what makes the lines count as
        // centred.
        line.left = 10;
        line.right = 90;
    }
    EXPECT_TRUE(has(text::paragraphs(exporter, centred, 0, 1, 1), "algn=\"ctr\">"));
    text::Segment right = segment_of({20});
    // The line now runs from 40 to 100: it touches only the right edge, so right alignment is read
    // from its position.
    right.lines[0].left = 40;
    EXPECT_TRUE(has(text::paragraphs(exporter, right, 0, 1, 1), "algn=\"r\">"));

    // Values beyond the schema's ranges are held at its limits.
    text::Segment far = segment_of({20, 34, 30000});
    // segment_of puts all lines in one paragraph, so the numbers and end flags are set anew: two
    // lines in paragraph 0 and one in paragraph 1. The jump from 34 to 30000 then counts as space
    // between paragraphs, not as line spacing.
    far.lines[0].para = far.lines[1].para = 0;
    far.lines[0].ends_para = false;
    far.lines[1].ends_para = true;
    far.lines[2].para = 1;
    far.lines[2].left = far.lines[1].left = -5000;  // left of the box's origin
    const std::string limited = text::paragraphs(exporter, far, 0, 1, 1);
    EXPECT_TRUE(has(limited, "<a:spcBef><a:spcPts val=\"158400\"/></a:spcBef>")) << limited;
    EXPECT_TRUE(has(limited, "marL=\"0\"")) << limited;
    text::Segment tall = segment_of({0, 2000});
    // The lines are 2000 points apart, which would be 2000 / 12 or about 16666667, and the value
    // stops at 13200000.
    EXPECT_TRUE(has(text::paragraphs(exporter, tall, 0, 1, 1), "<a:spcPct val=\"13200000\"/>"));
}

TEST(PptxTextBoxes, OneColumnThatFitsGoesIntoTheFramesOwnShape) {
    velmora_doc::Document doc = single_pages(1);
    text_frame(doc, {50, 50, 250, 400}, std::string(kLong) + "\nSecond paragraph.");
    const std::string tree = slide_of(doc);
    EXPECT_EQ(count_of(tree, "<p:sp>"), 1U) << tree;
    // The lines are kept as composed, with wrapping off and a break at each line end, so
    // PowerPoint cannot break them elsewhere.
    EXPECT_TRUE(has(tree, "<a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"")) << tree;
    EXPECT_EQ(count_of(tree, "<a:p>"), 2U);
    // The first paragraph fills at least three lines and so has two breaks or more; the second
    // fits on one line and adds none.
    EXPECT_GE(count_of(tree, "<a:br>"), 2U);
    EXPECT_TRUE(has(texts_of(tree), "Second paragraph."));
}

TEST(PptxTextBoxes, ColumnsAlignmentAndTransforms) {
    struct Case {
        // One row per layout. text_boxes is the number of separate boxes expected beside the
        // frame, with 0 meaning that the text sits in the frame's own shape; an empty warning
        // means that none is looked for by text.
        std::string_view name;
        std::uint32_t columns;
        Align align;
        Affine xf;
        std::size_t text_boxes;
        std::string_view needle;
        std::string_view warning;
    };
    // The needle of the rotated case follows from this angle: 30 degrees in steps of 1/60000
    // degree are 1800000.
    const double turn = 30.0 * std::numbers::pi / 180.0;
    const Case cases[] = {
        {"two columns", 2, Align::Left, Affine::identity(), 2, "name=\"Text ", ""},
        {"centred", 1, Align::Center, Affine::identity(), 0, "algn=\"ctr\"", ""},
        {"right", 1, Align::Right, Affine::identity(), 0, "algn=\"r\"", ""},
        {"justified", 1, Align::LeftJustified, Affine::identity(), 0, "algn=\"l\"", ""},
        {"rotated", 2, Align::Left, Affine::rotate(turn), 2, "rot=\"1800000\"", ""},
        {"sheared", 1, Align::Left, Affine::from_coeffs(1, 0, 0.5, 1, 0, 0), 0, "<p:txBody>",
         "skewed text frames are exported unskewed"},
    };
    for (const Case& c : cases) {
        velmora_doc::Document doc = single_pages(1);
        const auto story =
            text_frame(doc, {50, 50, 350, 200}, std::string(kLong) + " " + std::string(kLong), aligned(c.align), c.xf);
        frame_options(doc, story).columns = c.columns;
        const std::string tree = slide_of(doc);
        // With the text in the frame's own shape, that shape is itself the single match, so 1 is
        // taken off to reach 0. If there were no match at all, the unsigned subtraction would wrap
        // to a huge number and the check would still fail.
        EXPECT_EQ(count_of(tree, "txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm") - (c.text_boxes == 0 ? 1 : 0),
                  c.text_boxes)
            << c.name;
        EXPECT_TRUE(has(tree, c.needle)) << c.name;
        const auto warnings = warnings_for(doc);
        const bool warned = std::find(warnings.begin(), warnings.end(), c.warning) != warnings.end();
        EXPECT_EQ(warned, !c.warning.empty()) << c.name;
        // A justified line is written with left alignment, since its width is already fixed by the
        // composer. The stretch shows up only as character spacing on its runs.
        if (c.align == Align::LeftJustified) {
            EXPECT_TRUE(has(tree, " spc=\"")) << c.name;
        }
    }
}

}  // namespace

namespace {

// A second frame over `r` that continues the story.
void thread_into(velmora_doc::Document& doc, velmora_doc::ids::StoryId story, const velmora_geom::Rect& r) {
    Item frame = rect_item(doc, r);
    // The link between story and frame has two sides: the frame names its story here, and the
    // story lists the frame below. The list's order is the order in which the text flows.
    frame.content = velmora_doc::item::TextFrame{story, {}};
    const auto id = doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(frame), std::nullopt);
    ASSERT_TRUE(id);
    doc.story_mut(story)->frames.push_back(*id);
}

void set_para(velmora_doc::Document& doc, velmora_doc::ids::StoryId story, std::size_t i, const ParaFormat& format) {
    // This hands over a whole format and not a change to the old one, so a field the caller leaves
    // alone has its default value.
    doc.story_mut(story)->paras.set(i, base::Shared<ParaFormat>(format));
}

// The text bodies of the slide, in order.
std::vector<std::string> bodies_of(std::string_view tree) {
    std::vector<std::string> out;
    for (std::size_t at = tree.find("<p:txBody>"); at != std::string_view::npos; at = tree.find("<p:txBody>", at + 1)) {
        // Each piece starts with its opening tag and stops short of the closing one. If the
        // closing tag were absent, the length would be so large that substr takes the rest of the
        // string.
        out.emplace_back(tree.substr(at, tree.find("</p:txBody>", at) - at));
    }
    return out;
}

TEST(PptxReflow, ParagraphPropertiesComeFromTheStory) {
    velmora_doc::Document doc = single_pages(1);
    const auto story = text_frame(doc, {50, 50, 350, 300}, "Centred\nSpine\nIndented\nLast");
    // Each paragraph covers another rule: the first loses its space before at the top of the body,
    // the second maps an alignment that PowerPoint lacks, the third holds values out of range, and
    // the last keeps the defaults.
    ParaFormat centre = aligned(Align::CenterJustified);
    centre.para.space_before = 6;
    set_para(doc, story, 0, centre);
    ParaFormat spine = aligned(Align::TowardsSpine);
    spine.para.space_before = 6;
    set_para(doc, story, 1, spine);
    ParaFormat odd;
    odd.para.left_indent = -6;
    odd.para.space_after = 2000;
    odd.para.first_line_indent = 12;
    set_para(doc, story, 2, odd);
    frame_options(doc, story).columns = 2;
    frame_options(doc, story).gutter = 12;
    PptxOptions options;
    options.reflow = true;
    const std::string tree = slide_of(doc, options);
    const auto bodies = bodies_of(tree);
    ASSERT_EQ(bodies.size(), 1U) << tree;
    const std::string& b = bodies[0];
    // The columns stay in one body in this mode, so the gutter of 12 points appears as spcCol, 12
    // * 12700 = 152400.
    EXPECT_TRUE(has(b, "<a:bodyPr wrap=\"square\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" rtlCol=\"0\" numCol=\"2\" "
                       "spcCol=\"152400\" anchor=\"t\"><a:noAutofit/></a:bodyPr>"))
        << b;
    EXPECT_TRUE(has(b, "<a:p><a:pPr algn=\"just\"><a:lnSpc>")) << "the first paragraph has no space before";
    EXPECT_TRUE(has(b, "<a:pPr algn=\"l\"><a:lnSpc><a:spcPct val=\"100000\"/></a:lnSpc><a:spcBef><a:spcPts "
                       "val=\"600\"/></a:spcBef></a:pPr>"))
        << b;
    // The left indent of -6 is held at 0, but the first-line indent of 12 points is in range and
    // written in full.
    EXPECT_TRUE(has(b, "<a:pPr algn=\"l\" marL=\"0\" indent=\"152400\">")) << b;
    // 2000 points of space after would be 200000 hundredths; the limit is 1584 points, or 158400.
    EXPECT_TRUE(has(b, "<a:spcAft><a:spcPts val=\"158400\"/></a:spcAft>")) << b;
    EXPECT_EQ(count_of(b, "<a:p>"), 4U);
    // Line breaking is left to PowerPoint in this mode, so the composed line ends must not appear
    // as breaks.
    EXPECT_EQ(count_of(b, "<a:br>"), 0U);
    EXPECT_EQ(texts_of(b), "CentredSpineIndentedLast");
    EXPECT_EQ(judged("check", export_of(doc, options)->bytes), "");

    // Twenty columns: more than the sixteen a text body takes.
    frame_options(doc, story).columns = 20;
    frame_options(doc, story).gutter = 1;
    EXPECT_TRUE(has(slide_of(doc, options), " numCol=\"16\" spcCol=\"12700\"")) << slide_of(doc, options);
}

TEST(PptxReflow, ThreadsHyphensAndVerticalFrames) {
    velmora_doc::Document doc = single_pages(1);
    std::string text;
    // Thirteen paragraphs with the closing one are far too many for a frame 100 points high, so
    // the story has to run on into the second frame.
    for (int i = 0; i < 12; ++i) text += "Paragraph number " + std::to_string(i) + " of the threaded story.\n";
    text += "End";
    ParaFormat spaced;
    spaced.para.space_before = 6;
    const auto story = text_frame(doc, {50, 50, 250, 150}, text, spaced);
    thread_into(doc, story, {300, 50, 550, 750});
    PptxOptions options;
    options.reflow = true;
    const auto bodies = bodies_of(slide_of(doc, options));
    ASSERT_EQ(bodies.size(), 2U);
    const std::string first = texts_of(bodies[0]);
    const std::string second = texts_of(bodies[1]);
    EXPECT_TRUE(first.starts_with("Paragraph number 0")) << first;
    EXPECT_FALSE(has(first, "End"));
    EXPECT_TRUE(second.ends_with("End")) << second;
    EXPECT_FALSE(has(second, "number 0 ")) << "only this frame's paragraphs";
    // The cut at the first closing pPr leaves only the properties of the frame's first paragraph.
    // Space before is dropped at the top of each body, not just at the start of the story, while
    // the paragraphs further down keep it.
    EXPECT_FALSE(bodies[1].substr(0, bodies[1].find("</a:pPr>")).contains("spcBef")) << bodies[1].substr(0, 400);
    EXPECT_TRUE(has(bodies[1], "spcBef"));
    // Both frames' texts make the story again, each paragraph once.
    std::string story_text = text;
    // texts_of puts nothing between paragraphs, so the line feeds go. Spaces go from both sides as
    // well, because the frame may change in the middle of a paragraph, where a space can fall
    // away.
    std::erase(story_text, '\n');
    std::string both = first + second;
    std::erase(both, ' ');
    std::erase(story_text, ' ');
    EXPECT_EQ(both, story_text);

    // A narrow frame that hyphenates: the composer's hyphens stay out of the reflowed text.
    velmora_doc::Document narrow = single_pages(1);
    ParaFormat hyphens;
    hyphens.para.hyphenate = true;
    const auto word = text_frame(narrow, {50, 50, 110, 400},
                                 "Internationalisation characteristically overcomplicates responsibilities", hyphens);
    const auto c = compose(narrow, word);
    const auto& lines = c->story->frames.front().lines;
    // With no hyphenated line the two exports would be alike in this respect and the comparison
    // would prove nothing.
    if (std::none_of(lines.begin(), lines.end(), [](const auto& l) { return l.hyphenated; })) {
        GTEST_SKIP() << "no hyphenation patterns for the test language";
    }
    // The same document is exported twice. Kept lines need the hyphen, as it is part of the drawn
    // line, whereas in flowing text it would land in the middle of a word.
    const std::string kept = texts_of(slide_of(narrow));
    const std::string reflowed = texts_of(slide_of(narrow, options));
    EXPECT_TRUE(has(kept, "-")) << kept;
    EXPECT_FALSE(has(reflowed, "-")) << reflowed;
    EXPECT_TRUE(has(reflowed, "Internationalisation characteristically")) << reflowed;

    // A vertical story is reflowed in either mode.
    velmora_doc::Document upright = single_pages(1);
    const auto tall = text_frame(upright, {50, 50, 150, 400}, "縦書きのテキスト");
    upright.story_mut(tall)->vertical = true;
    const std::string tree = slide_of(upright);
    EXPECT_TRUE(has(tree, " vert=\"eaVert\"")) << tree;
    const auto warnings = warnings_for(upright);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "vertical text frames are exported with PowerPoint's vertical text (line breaks may differ)"),
              warnings.end());
}

TEST(PptxTextBoxes, FitToleranceNotesAndEmptyParagraphs) {
    // A column reaching 0.02 points beyond the frame gets a box of its own; 0.01 stays in the frame.
    for (const double reach : {0.02, 0.01}) {
        velmora_doc::Document doc = single_pages(1);
        const auto story = text_frame(doc, {50, 50, 250, 300}, "Short text");
        // The negative inset pushes the text area past the frame's edge by that amount, which sets
        // the reach to either side of the tolerance.
        frame_options(doc, story).inset = {0, 0, 0, -reach};
        const std::string tree = slide_of(doc);
        // This only tells the two values of the loop apart. In the second case the small overhang
        // must also come out as an inset of 0 and not as a negative one.
        if (reach > 0.015) {
            EXPECT_EQ(count_of(tree, "name=\"Text "), 1U) << tree;
        } else {
            EXPECT_EQ(count_of(tree, "<p:sp>"), 1U) << tree;
            EXPECT_TRUE(has(tree, " rIns=\"0\" ")) << tree;
        }
    }

    // An empty paragraph ends with only its language, size and state.
    velmora_doc::Document doc = single_pages(1);
    text_frame(doc, {50, 50, 250, 300}, "Above\n\nBelow");
    const std::string tree = slide_of(doc);
    EXPECT_EQ(count_of(tree, "<a:p>"), 3U);
    // The end properties directly after the closing pPr show that there is no run in between,
    // which is what an empty paragraph looks like.
    const std::size_t empty = tree.find("</a:pPr><a:endParaRPr lang=\"en-US\" sz=\"");
    ASSERT_NE(empty, std::string::npos) << tree;
    // The text searched for is 39 characters long, so offset 40 is the second digit of the size,
    // and the next quote closes it. The 18 characters after that must end the element and the
    // paragraph, leaving no room for a font or a fill.
    EXPECT_EQ(tree.substr(tree.find('"', empty + 40) + 1, 18), " dirty=\"0\"/></a:p>") << tree.substr(empty, 100);
}

}  // namespace

namespace {

// Values far outside what the format takes, in both modes: the judge reads
// every numeric attribute against the schema's ranges.
TEST(PptxTextLimits, BothModesStayWithinTheSchema) {
    velmora_doc::Document doc = single_pages(1);
    ParaFormat odd;
    odd.para.left_indent = -6;
    odd.para.right_indent = -4;
    odd.para.first_line_indent = -30;
    odd.para.space_before = 300;
    odd.para.space_after = 2000;
    odd.chars.size = 40;
    odd.chars.tracking = 3000;
    const auto many = text_frame(doc, {20, 20, 590, 380}, std::string(kLong) + "\n" + std::string(kLong), odd);
    // Twenty columns with 19 gutters of 1 point in 570 points leave about 27.5 points for each,
    // narrower than the 40-point text is high, so the lines become as awkward as they can get.
    frame_options(doc, many).columns = 20;
    frame_options(doc, many).gutter = 1;
    ParaFormat tabbed;
    tabbed.para.left_indent = 30;
    // A tab, two empty paragraphs in a row and a rotated frame bring stops, bare paragraph ends
    // and the transform under the same check.
    text_frame(doc, {20, 400, 590, 780}, "Left\tof a tab\nx\n\n\nfar below", tabbed, Affine::rotate(0.2));
    // The two modes build their paragraph properties from different sources, composed lines in one
    // and the story's formats in the other, so each needs its own pass.
    for (const bool reflow : {false, true}) {
        PptxOptions options;
        options.reflow = reflow;
        const auto made = export_of(doc, options);
        ASSERT_TRUE(made);
        EXPECT_EQ(judged("check", made->bytes), "") << (reflow ? "reflow" : "keep");
    }
}


TEST(PptxRuns, ListLabelsComeOutAsDrawnOrAsPowerPointBullets) {
    velmora_doc::Document doc = single_pages(1);
    ParaFormat numbered;
    numbered.para.list_type = velmora_doc::attrs::ListType::Numbers;
    // The label is a number, a full stop and a tab. It is not in the story text; the composer sets
    // it in front of each paragraph as glyphs of no length.
    numbered.para.number_expression = "^#.^t";
    ParaFormat bulleted;
    bulleted.para.list_type = velmora_doc::attrs::ListType::Bullets;
    const auto numbers = text_frame(doc, {50, 50, 300, 150}, "alpha\nbeta", numbered);
    const auto bullets = text_frame(doc, {50, 200, 300, 300}, "gamma", bulleted);
    const PptxOptions options;
    const auto c1 = compose(doc, numbers);
    slide::Exporter e1(doc, c1->cache, options);
    const auto& lines = c1->story->frames[0].lines;
    ASSERT_EQ(lines.size(), 2U);
    std::vector<std::string> firsts;
    for (const auto& line : lines) {
        const auto out = text::out_line(e1.fonts, c1->story->styles, c1->text, line);
        std::string joined;
        for (const auto& run : out.runs) joined += run.text;
        firsts.push_back(joined);
    }
    ASSERT_EQ(firsts.size(), 2U);
    // The first line must carry its label ahead of its own text, and the second must have counted
    // on to 2.
    EXPECT_TRUE(firsts[0].starts_with("1.") && has(firsts[0], "alpha")) << firsts[0];
    EXPECT_TRUE(firsts[1].starts_with("2.") && has(firsts[1], "beta")) << firsts[1];

    const auto c2 = compose(doc, bullets);
    slide::Exporter e2(doc, c2->cache, options);
    const auto out = text::out_line(e2.fonts, c2->story->styles, c2->text, c2->story->frames[0].lines[0]);
    std::string joined;
    for (const auto& run : out.runs) joined += run.text;
    EXPECT_TRUE(joined.starts_with("\u2022") && has(joined, "gamma")) << joined;
    // Whole slides in both line-break modes leave these labels to PowerPoint.
    for (const bool reflow : {false, true}) {
        PptxOptions mode;
        mode.reflow = reflow;
        const std::string slide = slide_of(doc, mode);
        // Here PowerPoint draws the labels, so they must be missing from the runs, or each
        // paragraph would show its label twice.
        EXPECT_EQ(texts_of(slide), "alphabetagamma");
        EXPECT_EQ(count_of(slide, "<a:buAutoNum type=\"arabicPeriod\"/>"), 2U) << slide;
        EXPECT_EQ(count_of(slide, "<a:buChar char=\"\u2022\"/>"), 1U) << slide;
    }
}

}  // namespace
