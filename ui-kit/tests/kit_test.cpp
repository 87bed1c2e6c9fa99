#include <imgui.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "fonts/sfnt.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/tests/helpers.hpp"

namespace kit_test {
namespace {

struct CountedValue {
    static inline int alive = 0;
    CountedValue() { ++alive; }
    ~CountedValue() { --alive; }
    int value = 0;
};

TEST(KitContext, ValuesBelongToTheirContextAndGoWithIt) {
    ASSERT_EQ(CountedValue::alive, 0);
    {
        GuiContext first;
        GuiContext second;
        context_value<CountedValue>(first.get(), "a").value = 1;
        context_value<CountedValue>(second.get(), "a").value = 2;
        EXPECT_EQ(context_value<CountedValue>(first.get(), "a").value, 1);
        EXPECT_EQ(context_value<CountedValue>(second.get(), "a").value, 2);
        EXPECT_EQ(find_context_value<CountedValue>(first.get(), "b"), nullptr);
        // The same id under another type is another value.
        EXPECT_EQ(find_context_value<int>(first.get(), "a"), nullptr);
        EXPECT_EQ(CountedValue::alive, 2);
    }
    EXPECT_EQ(CountedValue::alive, 0);
}

TEST(KitFonts, SizeForEmUsesTheAscentToDescentHeight) {
    const auto bytes = embedded("Source Sans 3", "Regular");
    const auto font = velmora_fonts::sfnt::Font::open(bytes, 0);
    ASSERT_TRUE(font);
    const auto hhea = font->table(velmora_fonts::sfnt::tag("hhea"));
    const auto head = font->table(velmora_fonts::sfnt::tag("head"));
    ASSERT_TRUE(hhea && head);
    const auto asc = static_cast<std::int16_t>(velmora_fonts::sfnt::be16(hhea->data() + 4));
    const auto desc = static_cast<std::int16_t>(velmora_fonts::sfnt::be16(hhea->data() + 6));
    const float upem = velmora_fonts::sfnt::be16(head->data() + 18);
    const auto size = size_for_em(bytes, 0, 11.0F);
    ASSERT_TRUE(size);
    EXPECT_NEAR(*size, 11.0F * static_cast<float>(asc - desc) / upem, 1e-4);
    EXPECT_FALSE(size_for_em(std::span<const std::uint8_t>(), 0, 11.0F));
}

TEST(KitFonts, AtlasBakesEveryFamilyAtTheStyleSizesAndTextsMetLater) {
    GuiContext gui;
    set_font_definitions(gui.get(), test_definitions());
    EXPECT_TRUE(prepare_frame(gui.get(), 1.0F));
    EXPECT_FALSE(prepare_frame(gui.get(), 1.0F)) << "nothing changed: no second build";
    // The drop-down marker that the chrome draws from its first frame is baked from the start.
    note_text(gui.get(), "Essentials \u25BE");
    EXPECT_FALSE(prepare_frame(gui.get(), 1.0F)) << "the marker of drop-down buttons needs no second build";
    const std::uint64_t generation = font_generation(gui.get());

    for (float size : baked_sizes()) {
        float draw = 0;
        ImFont* font = find_font(gui.get(), {size, Family::proportional()}, &draw);
        ASSERT_NE(font, nullptr);
        EXPECT_FLOAT_EQ(draw, font->FontSize);
        EXPECT_NE(font->FindGlyphNoFallback(u'é'), nullptr);
    }
    // A family without a baked font draws with the proportional one.
    float draw = 0;
    EXPECT_EQ(find_font(gui.get(), {11, Family::named("nothing")}, &draw),
              find_font(gui.get(), {11, Family::proportional()}, nullptr));
    EXPECT_EQ(ImGui::GetIO().FontDefault, find_font(gui.get(), {11, Family::proportional()}, nullptr));

    // A character outside the base set is baked by the next build, between frames.
    ImFont* body = find_font(gui.get(), {11, Family::proportional()}, nullptr);
    EXPECT_EQ(body->FindGlyphNoFallback(u'Ω'), nullptr);
    note_text(gui.get(), "Ω");
    EXPECT_TRUE(prepare_frame(gui.get(), 1.0F));
    EXPECT_GT(font_generation(gui.get()), generation);
    body = find_font(gui.get(), {11, Family::proportional()}, nullptr);
    EXPECT_NE(body->FindGlyphNoFallback(u'Ω'), nullptr);

    // A font's index by code point ends at its highest glyph other than its fallback (the
    // replacement character where the face has one): code points past it draw and measure with
    // the fallback, as the replacement character itself does. Every glyph is found as before.
    const auto noto = noto_face_bytes("NotoSans-Regular.ttf");
    if (!noto) GTEST_SKIP() << "Noto Sans is not installed";
    FontDefinitions definitions = test_definitions();
    definitions.font_data["noto"] = shared_face(noto);
    definitions.families[Family::proportional()].push_back("noto");
    set_font_definitions(gui.get(), definitions);
    EXPECT_TRUE(prepare_frame(gui.get(), 1.0F));
    bool replacement = false;
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        ASSERT_NE(font->FallbackGlyph, nullptr);
        replacement = replacement || font->FallbackGlyph->Codepoint == 0xFFFD;
        unsigned top = 0;
        for (const ImFontGlyph& glyph : font->Glyphs) {
            if (&glyph != font->FallbackGlyph) top = std::max(top, static_cast<unsigned>(glyph.Codepoint));
            const auto code = static_cast<ImWchar>(glyph.Codepoint);
            EXPECT_EQ(font->FindGlyph(code)->Codepoint, glyph.Codepoint);
            EXPECT_EQ(font->GetCharAdvance(code), font->FindGlyph(code)->AdvanceX);
        }
        EXPECT_EQ(font->IndexLookup.Size, static_cast<int>(top) + 1) << font->GetDebugName();
        EXPECT_EQ(font->IndexAdvanceX.Size, static_cast<int>(top) + 1) << font->GetDebugName();
        EXPECT_EQ(font->FindGlyph(0x4E00), font->FallbackGlyph) << "a character no face here has";
    }
    EXPECT_TRUE(replacement) << "a face with the replacement character";
}

// Counts the builds a worker reports done, and waits for the next one.
class BuiltBuilds {
public:
    std::function<void()> callback() {
        return [this] {
            const std::lock_guard lock(mutex_);
            ++done_;
            changed_.notify_all();
        };
    }
    bool wait_for(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return done_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;
};

TEST(KitFonts, LaterBuildsRunOnAWorkerWhileTheLastAtlasDraws) {
    GuiContext gui;
    BuiltBuilds builds;
    build_fonts_in_background(gui.get(), builds.callback());
    set_font_definitions(gui.get(), test_definitions());
    EXPECT_TRUE(prepare_frame(gui.get(), 1.0F)) << "the first atlas is built at once";
    const ImFontAtlas* first = ImGui::GetIO().Fonts;
    const std::uint64_t generation = font_generation(gui.get());

    EXPECT_FALSE(font_build_due(gui.get()));
    note_text(gui.get(), "Ω");
    // A character met in a frame: only the next frame starts its build, so one must follow.
    EXPECT_TRUE(font_build_due(gui.get()));
    EXPECT_FALSE(prepare_frame(gui.get(), 1.0F)) << "the next build runs on a worker";
    EXPECT_FALSE(font_build_due(gui.get())) << "the worker's end asks for the frame that takes its atlas";
    const auto lacks = [&](char16_t c) {
        return find_font(gui.get(), {11, Family::proportional()}, nullptr)->FindGlyphNoFallback(c) == nullptr;
    };
    EXPECT_TRUE(lacks(u'Ω'));
    EXPECT_EQ(ImGui::GetIO().Fonts, first);
    ASSERT_TRUE(builds.wait_for(1));
    EXPECT_TRUE(prepare_frame(gui.get(), 1.0F)) << "the worker's atlas is taken between frames";
    EXPECT_NE(ImGui::GetIO().Fonts, first);
    EXPECT_FALSE(lacks(u'Ω'));
    EXPECT_EQ(font_generation(gui.get()), generation + 1);
    gui.begin_frame();
    EXPECT_EQ(ImGui::GetFont()->ContainerAtlas, ImGui::GetIO().Fonts);
    gui.end_frame();

    // Definitions handed over while a worker builds: its atlas, made with the glyph codes of the
    // definitions before, is never taken; the one built from the new definitions is.
    note_text(gui.get(), "Ж");
    EXPECT_FALSE(prepare_frame(gui.get(), 1.0F));
    set_font_definitions(gui.get(), test_definitions());
    EXPECT_FALSE(font_build_due(gui.get())) << "a build is under way; its end asks for a frame";
    ASSERT_TRUE(builds.wait_for(2));
    EXPECT_FALSE(prepare_frame(gui.get(), 1.0F)) << "the stale atlas is dropped and a new build starts";
    EXPECT_TRUE(lacks(u'Ж'));
    ASSERT_TRUE(builds.wait_for(3));
    EXPECT_TRUE(prepare_frame(gui.get(), 1.0F));
    EXPECT_FALSE(lacks(u'Ж'));
    EXPECT_FALSE(lacks(u'Ω'));
    EXPECT_EQ(font_generation(gui.get()), generation + 2);

    // A build still running when the context goes is waited for.
    note_text(gui.get(), "ß→Ǆ");
    note_text(gui.get(), "ψ");
    EXPECT_FALSE(prepare_frame(gui.get(), 1.0F));
}

TEST(KitText, WrapsAtSpacesAndElidesWithTheOverflowCharacter) {
    GuiContext gui;
    set_font_definitions(gui.get(), test_definitions());
    gui.begin_frame();
    const float word = layout(gui.get(), LayoutJob::single("alpha", format_of(11), INFINITY))->width();

    LayoutJob job = LayoutJob::single("alpha beta gamma", format_of(11), word * 1.5F);
    GalleyPtr wrapped = layout_uncached(gui.get(), job);
    ASSERT_EQ(wrapped->rows.size(), 3U);
    EXPECT_FALSE(wrapped->elided);
    EXPECT_EQ(wrapped->rows[0].runs[0].text, "alpha ");
    EXPECT_EQ(wrapped->rows[2].runs[0].text, "gamma");

    job.wrap.max_rows = 1;
    GalleyPtr cut = layout_uncached(gui.get(), job);
    ASSERT_EQ(cut->rows.size(), 1U);
    EXPECT_TRUE(cut->elided);
    EXPECT_TRUE(cut->rows[0].runs.back().text.ends_with("…"));
    EXPECT_LE(cut->width(), word * 1.5F);

    // Line feeds break rows; a final one leaves an empty last row of the font's height.
    LayoutJob lines = LayoutJob::single("one\ntwo\n", format_of(11), INFINITY);
    lines.break_on_newline = true;
    GalleyPtr three = layout_uncached(gui.get(), lines);
    ASSERT_EQ(three->rows.size(), 3U);
    EXPECT_TRUE(three->rows[2].runs.empty());
    EXPECT_FLOAT_EQ(three->rows[2].height, row_height(gui.get(), {11, Family::proportional()}));
}

TEST(KitText, TheFontSystemHandsBackTheSameResultUntilTheFontsChange) {
    GuiContext gui;
    set_font_definitions(gui.get(), test_definitions());
    gui.begin_frame();
    const LayoutJob job = LayoutJob::single("same", format_of(11), INFINITY);
    GalleyPtr first = layout(gui.get(), job);
    EXPECT_EQ(layout(gui.get(), job), first);
    LayoutJob other_colour = job;
    other_colour.sections[0].format.color = Color32::rgb(0xFF0000);
    EXPECT_NE(hash_job(other_colour), hash_job(job));
    EXPECT_NE(layout(gui.get(), other_colour), first);

    gui.begin_frame();
    EXPECT_EQ(layout(gui.get(), job), first) << "used in the previous frame: kept";
    gui.begin_frame();
    gui.begin_frame();
    EXPECT_NE(layout(gui.get(), job), first) << "unused for a whole frame: dropped";

    GalleyPtr again = layout(gui.get(), job);
    note_text(gui.get(), "Ж");
    gui.begin_frame();  // rebuilds the atlas
    EXPECT_NE(layout(gui.get(), job), again);
}

TEST(KitText, ArabicRunsAreShapedJoinedAndBakedByGlyph) {
    const auto arabic = arabic_face_bytes();
    if (!arabic) GTEST_SKIP() << "Noto Sans Arabic is not installed";
    GuiContext gui;
    set_font_definitions(gui.get(), test_definitions(arabic));
    gui.begin_frame();
    const FontId id{11, Family::named("arabic")};
    auto run = shape_rtl(gui.get(), id, "مرحبا", U'م');
    ASSERT_TRUE(run);
    EXPECT_EQ(run->glyphs.size(), 5U);
    EXPECT_FALSE(run->baked) << "the glyphs are new to the atlas";
    // Joined forms: the word is narrower than its letters shaped one by one.
    float isolated = 0;
    for (std::string_view letter : {"م", "ر", "ح", "ب", "ا"}) isolated += shape_rtl(gui.get(), id, letter, U'م')->width;
    EXPECT_LT(run->width, isolated);
    // Glyphs come in visual order, left to right.
    EXPECT_LT(run->glyphs.front().x, run->glyphs.back().x);

    gui.begin_frame();  // bakes the glyphs
    auto again = shape_rtl(gui.get(), id, "مرحبا", U'م');
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->baked);
    ImFont* font = find_font(gui.get(), id, nullptr);
    for (const ShapedGlyph& glyph : again->glyphs)
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(glyph.code)), nullptr);

    // A family without a face for the letter shapes nothing.
    EXPECT_FALSE(shape_rtl(gui.get(), {11, Family::proportional()}, "مرحبا", U'م'));
}

TEST(KitText, CharactersTheArabicFaceLacksComeFromTheFamilysOtherFaces) {
    const auto arabic = arabic_face_bytes();
    if (!arabic) GTEST_SKIP() << "Noto Sans Arabic is not installed";
    GuiContext gui;
    set_font_definitions(gui.get(), test_definitions(arabic));
    gui.begin_frame();
    const FontId id{11, Family::named("arabic")};
    // A Latin letter is not in the Arabic face: the next build bakes it from "ui".
    const auto first = shape_rtl(gui.get(), id, "مرحبا Z", U'م');
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->baked);
    gui.begin_frame();
    const auto run = shape_rtl(gui.get(), id, "مرحبا Z", U'م');
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->baked);
    float draw = 0;
    ImFont* font = find_font(gui.get(), id, &draw);
    ASSERT_NE(font, nullptr);
    const ImFontGlyph* z = font->FindGlyphNoFallback(u'Z');
    ASSERT_NE(z, nullptr);
    // Drawn by its own code, leftmost (the end of the right-to-left run), the next glyph one advance on.
    ASSERT_GE(run->glyphs.size(), 2U);
    EXPECT_EQ(run->glyphs[0].code, std::uint32_t{u'Z'});
    EXPECT_NEAR(run->glyphs[1].x - run->glyphs[0].x, z->AdvanceX * draw / font->FontSize, 0.01);

    // So is the replacement character, the merged font's fallback, which its index by code point
    // need not reach: it is drawn by its own code too.
    const auto noto = noto_face_bytes("NotoSans-Regular.ttf");
    if (!noto) GTEST_SKIP() << "Noto Sans is not installed";
    FontDefinitions definitions = test_definitions(arabic);
    definitions.font_data["noto"] = shared_face(noto);
    definitions.families[Family::named("arabic")].push_back("noto");
    set_font_definitions(gui.get(), definitions);
    gui.begin_frame();
    (void)shape_rtl(gui.get(), id, "مرحبا \uFFFD", U'م');
    gui.begin_frame();
    const auto replaced = shape_rtl(gui.get(), id, "مرحبا \uFFFD", U'م');
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->baked);
    ASSERT_GE(replaced->glyphs.size(), 1U);
    EXPECT_EQ(replaced->glyphs[0].code, std::uint32_t{0xFFFD});
}

}  // namespace
}  // namespace kit_test
