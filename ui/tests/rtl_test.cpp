/*
 * Checks how text with right-to-left parts is detected, put into visual order, wrapped, cut,
 * cached and shown as a widget. The ordering checks need no font: they build a one-line request
 * and compare the sections that come back, left to right. The layout checks run inside a begun
 * ImGui frame with fonts installed, and read the rows and runs of the finished galley. Comparing
 * galley pointers instead of contents tells whether a result was shared or laid out anew.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "ui-kit/tests/helpers.hpp"
#include "ui/rtl.hpp"

namespace {

namespace kit = velmora_ui::kit;
namespace rtl = velmora_ui::rtl;
using kit::Family;

// A frame of a context with "ui" and, when installed, the system's Arabic face.
struct RtlFixture {
    kit_test::GuiContext gui;
    RtlFixture() {
        // Fonts go in before the frame begins, so each layout in a test finds them ready.
        kit::set_font_definitions(gui.get(), kit_test::test_definitions(kit_test::arabic_face_bytes()));
        gui.begin_frame();
    }
    [[nodiscard]] ImGuiContext* context() const { return gui.get(); }
};

// The texts and families of a request's sections, in order.
std::vector<std::pair<std::string, Family>> pieces_of(const kit::LayoutJob& job) {
    std::vector<std::pair<std::string, Family>> out;
    // begin and end are byte offsets into the job's text, with end excluded, so a piece may hold
    // fewer letters than bytes.
    for (const kit::Section& s : job.sections)
        out.emplace_back(job.text.substr(s.begin, s.end - s.begin), s.format.font.family);
    return out;
}

kit::LayoutJob one_line(std::string text, Family family = Family::proportional()) {
    // Infinite width means no wrapping; tests that want rows narrow wrap.max_width themselves.
    return kit::LayoutJob::single(std::move(text), kit_test::format_of(11, std::move(family)), INFINITY);
}

// Treats the whole text as one row, bytes 0 to size, and returns its sections in the order they
// are drawn.
kit::LayoutJob visual(const kit::LayoutJob& job) {
    const rtl::Analysis analysis(job.text);
    return rtl::visual_line(job, analysis, 0, job.text.size());
}

TEST(RtlTest, DetectionAndIsolation) {
    EXPECT_FALSE(rtl::may_have_rtl("plain ASCII"));
    // U+200E is a direction mark too, but a left-to-right one, so it does not trigger detection.
    EXPECT_FALSE(rtl::may_have_rtl("caf\u00e9 \u200E 123"));
    // may_have_rtl is the coarser test: Arabic-Indic digits pass it and are then turned down by
    // needs_rtl.
    EXPECT_TRUE(rtl::may_have_rtl("Page \u0661\u0662"));
    EXPECT_FALSE(rtl::needs_rtl("Page \u0661\u0662")) << "Arabic-Indic digits alone raise no level to odd";
    EXPECT_TRUE(rtl::may_have_rtl("\u200F"));
    EXPECT_TRUE(rtl::needs_rtl("שלום"));
    // The wrapping pair is U+2068, first strong isolate, and U+2069, pop directional isolate. Text
    // that needs no right-to-left handling comes back unchanged, digits included.
    EXPECT_EQ(rtl::isolate("שלום"), "\u2068שלום\u2069");
    EXPECT_EQ(rtl::isolate("مرحبا"), "\u2068مرحبا\u2069");
    EXPECT_EQ(rtl::isolate("Report"), "Report");
    EXPECT_EQ(rtl::isolate("١٢٣"), "١٢٣");
}

TEST(RtlTest, LeftToRightTextsTakeTheToolkitsPath) {
    RtlFixture f;
    const kit::GalleyPtr ascii = rtl::zavedu(f.context(), one_line("Hello"));
    // Equal pointers show that both calls ended in the same shared galley, and the empty cache
    // below shows that no second copy was kept.
    EXPECT_EQ(ascii, kit::layout(f.context(), one_line("Hello"))) << "the font system's own result";
    EXPECT_TRUE(rtl::cache_of(f.context()).entries.empty());

    const kit::GalleyPtr digits = rtl::zavedu(f.context(), one_line("Page \u0661\u0662"));
    ASSERT_EQ(digits->rows.size(), 1U);
    // One run in the order typed: the digits need no reordering even though detection let them
    // through.
    EXPECT_EQ(digits->rows[0].runs[0].text, "Page \u0661\u0662");
    EXPECT_EQ(rtl::cache_of(f.context()).entries.size(), 1U) << "small texts that pass detection are cached";
}

TEST(RtlTest, VisualOrderOfARightToLeftParagraph) {
    const Family arabic = Family::named("arabic");
    const Family ui = Family::proportional();
    // The first strong letter is Arabic, so the paragraph runs right to left and its last word is
    // drawn leftmost. Only whole pieces change places: each Arabic piece keeps its letters in
    // typed order, and the spaces beside it belong to it.
    EXPECT_EQ(pieces_of(visual(one_line("سلام hello world مرحبا"))),
              (std::vector<std::pair<std::string, Family>>{{" مرحبا", arabic}, {"hello world", ui}, {"سلام ", arabic}}));
    // A neutral piece at an odd level is reversed and mirrored: the opening parenthesis closes.
    EXPECT_EQ(pieces_of(visual(one_line("مرحبا hello ("))),
              (std::vector<std::pair<std::string, Family>>{{") ", arabic}, {"hello", ui}, {"مرحبا ", arabic}}));
    // Right-to-left pieces of semibold text take "arabic-semibold" at weight 600.
    kit::LayoutJob mixed = one_line("Total ");
    mixed.append("مرحبا", 0, kit_test::format_of(15, Family::named("semibold")));
    const kit::LayoutJob row = visual(mixed);
    // "Total " comes first and makes the paragraph left-to-right, so here the Arabic piece stays
    // second.
    ASSERT_EQ(row.sections.size(), 2U);
    EXPECT_EQ(row.sections[0].format.font.family, Family::proportional());
    EXPECT_EQ(row.sections[1].format.font.family, Family::named("arabic-semibold"));
    EXPECT_EQ(row.sections[1].format.variations, (std::vector<kit::Variation>{{"wght", 600.0F}}));
}

// The marks that steer the bidirectional algorithm (isolates around a document's name, say) are never drawn:
// the interface faces have no glyphs for them.
TEST(RtlTest, DirectionMarksAreNotDrawn) {
    RtlFixture f;
    // Letters inside an isolate do not decide the paragraph's direction, so x does, and the row
    // runs left to right. Were the marks simply removed beforehand, the Arabic word would decide
    // and " x" would move to the left.
    EXPECT_EQ(pieces_of(visual(one_line("\u2068\u0645\u0631\u062D\u0628\u0627\u2069 x"))),
              (std::vector<std::pair<std::string, Family>>{{"\u0645\u0631\u062D\u0628\u0627", Family::named("arabic")},
                                                           {" x", Family::proportional()}}));
    // Covers isolates around Arabic and around plain Latin text, bare marks, and a forced
    // right-to-left isolate. Several of these hold no right-to-left letter at all, yet their marks
    // must vanish as well.
    for (const char* text : {"Ambrel Zavedu \u2014 \u2068\u0628\u0644\u0627 \u0639\u0646\u0648\u0627\u0646\u2069",
                             "\u2068report.docx\u2069", "\u200Fa\u200E", "*\u2067x\u2069"}) {
        SCOPED_TRACE(text);
        const kit::GalleyPtr laid = rtl::zavedu(f.context(), one_line(text));
        ASSERT_FALSE(laid->rows.empty());
        for (const kit::Row& row : laid->rows)
            for (const kit::Run& run : row.runs)
                for (const char* mark : {"\u2066", "\u2067", "\u2068", "\u2069", "\u200E", "\u200F"})
                    EXPECT_EQ(run.text.find(mark), std::string::npos);
    }
}

TEST(RtlTest, LineFeedsRowsAndTruncation) {
    RtlFixture f;
    kit::LayoutJob ended = one_line("مرحبا\n");
    ended.break_on_newline = true;
    const kit::GalleyPtr two = rtl::zavedu_uncached(f.context(), ended);
    // The line feed at the end opens a second, empty row, which still takes the full row height of
    // the font.
    ASSERT_EQ(two->rows.size(), 2U);
    EXPECT_TRUE(two->rows[1].runs.empty() || two->rows[1].runs[0].text.empty());
    EXPECT_FLOAT_EQ(two->rows[1].height, kit::row_height(f.context(), {11, Family::proportional()}));
    EXPECT_EQ(two->job, ended) << "the result keeps the request it was made for";

    kit::LayoutJob joined = one_line("مرحبا\nhello");
    EXPECT_EQ(rtl::zavedu_uncached(f.context(), joined)->rows.size(), 1U) << "without break on newline: one row";

    const std::string sentence = "هذه جملة طويلة جدا للتجربة";
    const float full = rtl::plain(f.context(), sentence, {11, Family::proportional()}, kit::Color32::rgb(0xD8D8D8))->width();
    // A third of the measured width guarantees that the sentence has to be cut, whatever the
    // font's metrics are.
    const float limit = full / 3;
    const kit::GalleyPtr cut = rtl::truncated(f.context(), sentence, {11, Family::proportional()},
                                              kit::Color32::rgb(0xD8D8D8), limit);
    ASSERT_EQ(cut->rows.size(), 1U);
    EXPECT_TRUE(cut->elided);
    // The small margin allows for rounding in the float widths.
    EXPECT_LE(cut->width(), limit + 0.01F);
    ASSERT_FALSE(cut->rows[0].runs.empty());
    // The ellipsis ends the row in reading order: leftmost in a right-to-left row.
    EXPECT_EQ(cut->rows[0].runs.front().text, "…");

    // A NaN width leaves room for nothing, and in both directions the result must shrink to the
    // ellipsis alone.
    for (std::string_view text : {"ab", "مرحبا"}) {
        const kit::GalleyPtr dot = rtl::truncated(f.context(), text, {11, Family::proportional()},
                                                  kit::Color32::rgb(0xD8D8D8), std::nanf(""));
        ASSERT_EQ(dot->rows.size(), 1U) << text;
        ASSERT_EQ(dot->rows[0].runs.size(), 1U) << text;
        EXPECT_EQ(dot->rows[0].runs[0].text, "…") << text;
    }

    kit::LayoutJob none = one_line("مرحبا");
    none.wrap.max_rows = 0;
    const kit::GalleyPtr empty = rtl::zavedu_uncached(f.context(), none);
    EXPECT_TRUE(empty->rows.empty());
    // Having no rows still counts as elided, because the text was left out.
    EXPECT_TRUE(empty->elided);
}

TEST(RtlTest, WrappedRowsAreRightAligned) {
    RtlFixture f;
    kit::LayoutJob job = one_line("مرحبا بكم في البرنامج الجديد");
    // Wide enough for the first three words, with one unit to spare against rounding, so the
    // remaining two need another row.
    job.wrap.max_width = rtl::plain(f.context(), "مرحبا بكم في", {11, Family::proportional()}, {})->width() + 1;
    const kit::GalleyPtr rows = rtl::zavedu_uncached(f.context(), job);
    ASSERT_GE(rows->rows.size(), 2U);
    // Rows of different widths share their right edge with the whole galley.
    for (const kit::Row& row : rows->rows) EXPECT_FLOAT_EQ(row.rect.max_x, rows->rect.max_x);
}

TEST(RtlTest, TheCacheSharesResultsAndEvictsTheLeastRecentlyUsed) {
    RtlFixture f;
    const kit::GalleyPtr first = rtl::zavedu(f.context(), one_line("مرحبا"));
    EXPECT_EQ(rtl::zavedu(f.context(), one_line("مرحبا")), first);
    // Same text in another colour: the format is part of the cache key, so this makes a second
    // entry.
    kit::LayoutJob red = one_line("مرحبا");
    red.sections[0].format.color = kit::Color32::rgb(0xFF0000);
    EXPECT_NE(rtl::zavedu(f.context(), red), first);
    EXPECT_EQ(rtl::cache_of(f.context()).entries.size(), 2U);

    // Each filler text is new and adds one entry to the two already there, until the cache is
    // exactly full.
    for (int i = 0; rtl::cache_of(f.context()).entries.size() < rtl::kCacheCapacity; ++i)
        (void)rtl::zavedu(f.context(), one_line("نص " + std::to_string(i)));
    (void)rtl::zavedu(f.context(), one_line("مرحبا"));  // the red entry is now the least recently used
    (void)rtl::zavedu(f.context(), one_line("النص الأخير"));
    const rtl::ZaveduCache& cache = rtl::cache_of(f.context());
    EXPECT_EQ(cache.entries.size(), rtl::kCacheCapacity);
    // The last new text pushed out one entry. The red one had gone unused longest, while the plain
    // one was asked for again just before and so survived.
    EXPECT_FALSE(cache.entries.contains(kit::hash_job(red)));
    EXPECT_TRUE(cache.entries.contains(kit::hash_job(one_line("مرحبا"))));

    // Texts above the limits are laid out every time.
    const std::string long_text(rtl::kMostCachedBytes + 1, 'a');
    // Both galleys are alive during the comparison, so differing pointers really mean two layouts
    // and not a reused address.
    EXPECT_NE(rtl::zavedu(f.context(), one_line(long_text + "مرحبا")), rtl::zavedu(f.context(), one_line(long_text + "مرحبا")));
}

TEST(RtlTest, AnElidedLabelShowsItsFullTextAsATooltip) {
    RtlFixture f;
    const std::string sentence = "هذه جملة طويلة جدا للتجربة في التلميح";
    const auto frame = [&](ImVec2 mouse) {
        // Set before the frame begins, so hovering in that frame is judged by this position.
        ImGui::GetIO().MousePos = mouse;
        f.gui.begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // The fixed place and the 80-wide window make the sentence too long and put the point (20,
        // 12) over the label.
        ImGui::SetNextWindowSize(ImVec2(80, 60));
        ImGui::Begin("narrow", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
        const bool hovered = rtl::label(sentence, rtl::WrapMode::Truncate);
        ImGui::End();
        return hovered;
    };
    const kit::GalleyPtr shown = [&] {
        frame(ImVec2(-100, -100));
        // A second Begin with the same name in one frame appends to that window, so the widget is
        // laid out at the same narrow width.
        ImGui::Begin("narrow");
        kit::GalleyPtr laid = rtl::widget(sentence, rtl::WrapMode::Truncate);
        ImGui::End();
        return laid;
    }();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->elided);
    EXPECT_EQ(shown->rows.size(), 1U);
    EXPECT_FALSE(frame(ImVec2(-100, -100)));
    EXPECT_TRUE(frame(ImVec2(20, 12)));
    // Dear ImGui's internal name for its first tooltip window.
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    // A window object outlives the frame that showed it; Active tells that it was submitted in
    // this one.
    EXPECT_TRUE(tooltip->Active);
    // An ASCII label takes Dear ImGui's own path and shows no tooltip of ours.
    EXPECT_FALSE(rtl::widget("plain"));
}

TEST(RtlTest, MalformedTextIsLaidOutWithoutFailing) {
    RtlFixture f;
    // Invalid lead bytes, sequences cut short in the middle and at the end, and mixed line breaks.
    for (std::string text : {std::string("\xff\xfe \u0645\u0631\u062d\u0628\u0627 \xc3"),
                             std::string("\u05e9\xe2\x80 (\xf0\x9f"), std::string("\u0645\n\r\n\xe2")}) {
        kit::LayoutJob job = one_line(text);
        job.break_on_newline = true;
        // Narrow enough to force breaks close to the damaged bytes.
        job.wrap.max_width = 5;
        const kit::GalleyPtr laid = rtl::zavedu(f.context(), job);
        EXPECT_GE(laid->rows.size(), 1U);
        EXPECT_EQ(rtl::truncated(f.context(), text, {11, Family::proportional()}, {}, 3)->rows.size(), 1U);
    }
}

}  // namespace
