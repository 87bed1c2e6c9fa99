/*
 * Checks how system fonts are chosen per script and where they land in the kit's font families,
 * without reading the fonts of the machine. A fake source answers family lookups from a map;
 * choose_system_fonts turns it into a list of chosen faces, and FontInputs hands that list to
 * install_fonts through a callback. The tests then read the resulting FontDefinitions back from
 * the GUI context and compare the names in each family, order included. The choice is made once
 * and its list must outlive the inputs that refer to it; installing for another language reuses
 * it.
 */
#include <map>
#include <set>

#include "base/utf8.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/theme.hpp"

namespace {

using velmora_ui::kit::Family;
using velmora_ui::kit::FontDefinitions;
using velmora_ui::theme::CatalogFace;
using velmora_ui::theme::SystemFont;

// A font database of made-up families: each answers with a face whose family
// is `face_family` (another name for a substitute) covering `covers`.
class FakeFontSource final : public velmora_ui::theme::UiFontSource {
public:
    struct Entry {
        std::string face_family;
        std::set<char32_t> covers;
        // The default lets `add` give just a family and its coverage; a test that wants a face
        // other than the regular one sets the third member.
        std::string style = "Regular";
    };
    // Set by the tests to play the time before and after the background scan.
    bool pending = false;
    // Counts requests and nothing more: asking for a scan does not end it, so a test clears
    // `pending` itself.
    int scans_asked = 0;
    // Mutable because regular_face is const in the interface yet has to count its calls.
    mutable int faces_asked = 0;
    std::map<std::string, Entry> families;

    // A family of its own name covering the probe characters given.
    void add(const std::string& family, std::set<char32_t> covers) { families[family] = {family, std::move(covers)}; }

    [[nodiscard]] bool scan_pending() const override { return pending; }
    void scan_in_background() override { ++scans_asked; }
    // Looks at the map's key, not at `face_family`, so a substitute still counts as an exact
    // family here and shows itself only in the face that regular_face returns.
    [[nodiscard]] bool has_exact_family(std::string_view family) const override {
        return families.contains(std::string(family));
    }
    [[nodiscard]] std::optional<CatalogFace> regular_face(std::string_view family) const override {
        // Counted before the lookup, so questions about families that are not there count too.
        ++faces_asked;
        auto found = families.find(std::string(family));
        if (found == families.end()) return std::nullopt;
        CatalogFace face;
        face.family = found->second.face_family;
        face.style = found->second.style;
        // Every made-up family carries the bytes of the same real font; what it claims to cover
        // comes from `covers` alone.
        face.blob.bytes = kit_test::embedded("Inter", "Regular");
        // The set is copied into the callback, so the face does not depend on the source staying
        // alive or unchanged.
        face.covers = [covers = found->second.covers](char32_t c) { return covers.contains(c); };
        return face;
    }
};

// One character stands for a whole script: a candidate face has to cover it to be taken for that
// script.
constexpr char32_t kKana = U'\u3042';
constexpr char32_t kHan = U'\u4E2D';
constexpr char32_t kHangul = U'\uD55C';
constexpr char32_t kArabic = U'\u0639';
constexpr char32_t kHebrew = U'\u05D0';
constexpr char32_t kArmenian = U'\u0531';
constexpr char32_t kGeorgian = U'\u10D0';

// Japanese, both Chinese, Korean and Arabic faces.
FakeFontSource cjk_and_arabic() {
    FakeFontSource source;
    // The JP and KR faces cover the Han character as the SC and TC faces do, so that character
    // alone cannot tell the four apart.
    source.add("Noto Sans CJK JP", {kKana, kHan});
    source.add("Noto Sans CJK SC", {kHan});
    source.add("Noto Sans CJK TC", {kHan});
    source.add("Noto Sans CJK KR", {kHangul, kHan});
    source.add("Noto Sans Arabic", {kArabic});
    return source;
}

// Keeps the order of the list, so a test can compare how the system faces follow each other
// without naming the compiled-in faces around them.
std::vector<std::string> system_names(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const std::string& name : list)
        if (name.starts_with("system-")) out.push_back(name);
    return out;
}

// Dereferences without a check, so install_fonts must have run on the same context before.
const FontDefinitions& installed(kit_test::GuiContext& gui) { return *velmora_ui::kit::font_definitions(gui.get()); }

TEST(UiFontsTest, BeforeTheScanOnlyCompiledInFacesAreInstalled) {
    kit_test::GuiContext gui;
    FakeFontSource source = cjk_and_arabic();
    source.pending = true;
    const std::vector<SystemFont> none;
    // The return type is spelled out because a lambda would otherwise return a copy of the vector;
    // as it is, the callback refers to `none`, which has to outlive `inputs`.
    const velmora_ui::theme::FontInputs inputs{&source, {}, [&]() -> const std::vector<SystemFont>& { return none; }};
    // With the scan pending, the answer is false and one scan is requested, although the source
    // already holds five families; none of them may appear in the definitions.
    EXPECT_FALSE(velmora_ui::theme::install_fonts(gui.get(), "de", inputs));
    EXPECT_EQ(source.scans_asked, 1);
    const FontDefinitions& defs = installed(gui);
    for (const auto& [name, data] : defs.font_data) EXPECT_FALSE(name.starts_with("system-")) << name;
    EXPECT_EQ(*defs.family(Family::proportional()), (std::vector<std::string>{"ui", "toolkit-default", "ui-symbols"}));
    EXPECT_EQ(*defs.family(Family::monospace()), (std::vector<std::string>{"mono", "toolkit-default"}));
    EXPECT_EQ(*defs.family(Family::named("semibold")),
              (std::vector<std::string>{"ui-semibold", "ui", "ui-symbols-semibold"}));
    // With no Arabic face the family still exists and falls back to the interface face, so text
    // set in it can be drawn.
    EXPECT_EQ(*defs.family(Family::named("arabic")), (std::vector<std::string>{"ui"}));
    EXPECT_EQ(*defs.family(Family::named("arabic-semibold")), (std::vector<std::string>{"ui-semibold", "ui"}));

    // The scan ends and the choice is made from the same source. Installing again on the same
    // context replaces the first definitions: four CJK faces and one Arabic face give five system
    // names.
    source.pending = false;
    const std::vector<SystemFont> chosen = velmora_ui::theme::choose_system_fonts(source);
    const velmora_ui::theme::FontInputs later{&source, {}, [&]() -> const std::vector<SystemFont>& { return chosen; }};
    EXPECT_TRUE(velmora_ui::theme::install_fonts(gui.get(), "de", later));
    EXPECT_EQ(system_names(*installed(gui).family(Family::proportional())).size(), 5U);
    EXPECT_TRUE(installed(gui).font_data.contains("system-Noto Sans Arabic"));
}

// Symbols that Source Sans 3 lacks, met in an interface text, are baked from the symbols face rather
// than drawn as the fallback glyph.
TEST(UiFontsTest, SymbolsTheInterfaceFaceLacksGetAGlyph) {
    kit_test::GuiContext gui;
    const std::vector<SystemFont> none;
    // A null source is accepted here, which leaves the compiled-in faces as the ones to provide
    // the glyphs.
    const velmora_ui::theme::FontInputs inputs{nullptr, {}, [&]() -> const std::vector<SystemFont>& { return none; }};
    velmora_ui::theme::install_fonts(gui.get(), "de", inputs);
    for (const char32_t symbol : {U'\u21BB', U'\u21BA'}) {
        SCOPED_TRACE(static_cast<unsigned>(symbol));
        std::string text;
        base::utf8::append(text, symbol);
        // The text is noted before the frame begins and the glyph is looked up after the frame
        // ends, so the frame in between can bring the character into the atlas.
        velmora_ui::kit::note_text(gui.get(), text);
        gui.begin_frame();
        gui.end_frame();
        // Read again for each symbol, so no font pointer is kept across a frame that may rebuild
        // the atlas.
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        ASSERT_NE(font, nullptr);
        // FindGlyph would answer with the fallback glyph for a missing character and the check
        // would pass regardless; this call answers null instead.
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(symbol)), nullptr);
    }
}

TEST(UiFontsTest, TheInterfaceLanguageOrdersTheHanFaces) {
    FakeFontSource source = cjk_and_arabic();
    const std::vector<SystemFont> chosen = velmora_ui::theme::choose_system_fonts(source);
    // Taken after the choice and before the seven installs, so the comparison at the end covers
    // the installs alone.
    const int asked = source.faces_asked;
    const velmora_ui::theme::FontInputs inputs{&source, {}, [&]() -> const std::vector<SystemFont>& { return chosen; }};
    const std::string jp = "system-Noto Sans CJK JP", sc = "system-Noto Sans CJK SC", tc = "system-Noto Sans CJK TC",
                      kr = "system-Noto Sans CJK KR", ar = "system-Noto Sans Arabic";
    // The face of the preferred script moves to the front and the others keep the order JP, SC,
    // TC, KR, Arabic: "zh-tw" gives TC, JP, SC, KR, Arabic. Codes are compared with their case, so
    // "ZH" is ordered like "de" and the empty code, with Japanese first.
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"zh", {sc, jp, tc, kr, ar}}, {"ja", {jp, sc, tc, kr, ar}}, {"de", {jp, sc, tc, kr, ar}},
        {"", {jp, sc, tc, kr, ar}},   {"zh-tw", {tc, jp, sc, kr, ar}}, {"ZH", {jp, sc, tc, kr, ar}},
        {"ko", {kr, jp, sc, tc, ar}},
    };
    for (const auto& [language, order] : cases) {
        // A fresh context for each language, so an order left by the previous one cannot satisfy
        // the check.
        kit_test::GuiContext gui;
        EXPECT_TRUE(velmora_ui::theme::install_fonts(gui.get(), language, inputs));
        EXPECT_EQ(system_names(*installed(gui).family(Family::proportional())), order) << language;
        // "arabic" starts with the Arabic face, then "ui", and holds it nowhere else.
        const auto& arabic = *installed(gui).family(Family::named("arabic"));
        ASSERT_GE(arabic.size(), 2U);
        EXPECT_EQ(arabic[0], ar);
        EXPECT_EQ(arabic[1], "ui");
        EXPECT_EQ(std::count(arabic.begin(), arabic.end(), ar), 1);
        const auto& semibold = *installed(gui).family(Family::named("arabic-semibold"));
        EXPECT_EQ((std::vector<std::string>(semibold.begin(), semibold.begin() + 3)),
                  (std::vector<std::string>{ar, "ui-semibold", "ui"}));
    }
    EXPECT_EQ(source.faces_asked, asked) << "a change of language reorders without searching again";
}

TEST(UiFontsTest, SubstitutesAndFacesTakenByAnEarlierScriptAreNotChosen) {
    FakeFontSource source;
    // "Geeza Pro" is known but the database hands back another family for it.
    source.families["Geeza Pro"] = {"Source Sans 3", {kArabic}};
    // "Arial" has no regular face here: the database's nearest is a condensed one.
    source.families["Arial"] = {"Arial", {kArabic}, "Condensed"};
    source.add("Segoe UI", {kArabic, kHebrew, kArmenian, kGeorgian});
    // This family and "Noto Sans Hebrew" could each serve a script, yet neither is chosen: a
    // script whose first match is already taken stops there and does not try its next candidate.
    source.add("Sylfaen", {kArmenian, kGeorgian});
    source.add("Noto Sans Hebrew", {kHebrew});
    // A face without the probe character is skipped.
    source.add("Hiragino Sans", {kHan});
    const std::vector<SystemFont> chosen = velmora_ui::theme::choose_system_fonts(source);
    std::vector<std::pair<std::string, std::string>> got;
    for (const SystemFont& font : chosen) got.emplace_back(font.script, font.name);
    // Hebrew and Armenian reach "Segoe UI" first and add nothing; Georgian's first candidate is "Segoe UI".
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"Arab", "Segoe UI"}}));
    // The vertical shift has to stay within half a unit either way, whatever the chosen face.
    for (const SystemFont& font : chosen) {
        EXPECT_GE(font.data.y_offset_factor, -0.5F);
        EXPECT_LE(font.data.y_offset_factor, 0.5F);
    }
}

TEST(UiFontsTest, CompiledInFacesGoBetweenThePreferredAndTheOtherSystemFaces) {
    // German with Japanese, traditional Chinese and Arabic system faces and no compiled-in faces.
    FakeFontSource source;
    // Each face covers just the probe of its own script, and Korean has none, so three faces are
    // chosen.
    source.add("Noto Sans CJK JP", {kKana});
    source.add("Noto Sans CJK TC", {kHan});
    source.add("Noto Sans Arabic", {kArabic});
    const std::vector<SystemFont> chosen = velmora_ui::theme::choose_system_fonts(source);
    kit_test::GuiContext gui;
    const velmora_ui::theme::FontInputs inputs{&source, {}, [&]() -> const std::vector<SystemFont>& { return chosen; }};
    ASSERT_TRUE(velmora_ui::theme::install_fonts(gui.get(), "de", inputs));
    const auto& proportional = *installed(gui).family(Family::proportional());
    EXPECT_EQ((std::vector<std::string>(proportional.end() - 3, proportional.end())),
              (std::vector<std::string>{"system-Noto Sans CJK JP", "system-Noto Sans CJK TC", "system-Noto Sans Arabic"}));
    EXPECT_EQ(*installed(gui).family(Family::named("arabic")),
              (std::vector<std::string>{"system-Noto Sans Arabic", "ui", "system-Noto Sans CJK JP",
                                        "system-Noto Sans CJK TC"}));

    // With compiled-in faces: the preferred system faces before them, the others after; "semibold" takes Bold first.
    const auto bytes = kit_test::embedded("Inter", "Regular");
    // The list names IPAexGothic before BIZ UDPGothic, but the expected families have BIZ
    // UDPGothic first, so the order within a script does not come from this list.
    const std::vector<velmora_fonts::TovelFont> compiled = {
        {"IPAexGothic", "Regular", {"Jpan"}, bytes},
        {"BIZ UDPGothic", "Regular", {"Jpan"}, bytes},
        {"BIZ UDPGothic", "Bold", {"Jpan"}, bytes},
        {"Noto Naskh", "Regular", {"Arab"}, bytes},
    };
    // The definitions are put together by hand here because this part supplies its own list of
    // compiled-in faces; "ui" and "semibold" are set up first as the entries that the later steps
    // extend.
    FontDefinitions defs = FontDefinitions::defaults();
    defs.families[Family::proportional()].insert(defs.families[Family::proportional()].begin(), "ui");
    defs.families[Family::named("semibold")] = {"ui-semibold", "ui"};
    // Compiled-in faces go in first. add_system_fallbacks then places the preferred JP face ahead
    // of them and the TC and Arabic faces after them, so it needs them to be there already.
    velmora_ui::theme::font_definitions(defs, compiled, "Jpan");
    velmora_ui::theme::add_system_fallbacks(defs, chosen, "Jpan");
    EXPECT_EQ(*defs.family(Family::proportional()),
              (std::vector<std::string>{"ui", "toolkit-default", "system-Noto Sans CJK JP",
                                        "tovel-BIZ UDPGothic-Regular", "tovel-BIZ UDPGothic-Bold",
                                        "tovel-IPAexGothic-Regular", "tovel-Noto Naskh-Regular",
                                        "system-Noto Sans CJK TC", "system-Noto Sans Arabic"}));
    const auto& semibold = *defs.family(Family::named("semibold"));
    EXPECT_EQ(semibold[2], "system-Noto Sans CJK JP");
    EXPECT_EQ(semibold[3], "tovel-BIZ UDPGothic-Bold");
    EXPECT_EQ(semibold[4], "tovel-BIZ UDPGothic-Regular");
    // Both Arabic faces come before "ui", the system one first. Behind "ui" the preference for
    // system faces does not hold: the compiled-in Japanese faces precede the JP system face.
    EXPECT_EQ(*defs.family(Family::named("arabic")),
              (std::vector<std::string>{"system-Noto Sans Arabic", "tovel-Noto Naskh-Regular", "ui",
                                        "tovel-BIZ UDPGothic-Regular", "tovel-BIZ UDPGothic-Bold",
                                        "tovel-IPAexGothic-Regular", "system-Noto Sans CJK JP",
                                        "system-Noto Sans CJK TC"}));
    EXPECT_TRUE(defs.font_data.contains("tovel-BIZ UDPGothic-Bold"));
}

TEST(UiFontsTest, CjkScriptsOfLanguageCodes) {
    // Plain "zh" means simplified Chinese, and a Taiwan, Hong Kong or Hant suffix means
    // traditional. Whatever matches no code gives "Jpan", including the empty code, upper case and
    // a language that is not CJK, such as "ar".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"zh", "Hans"}, {"zh-cn", "Hans"}, {"zh-hans", "Hans"}, {"zh-tw", "Hant"}, {"zh-hk", "Hant"},
        {"zh-hant", "Hant"}, {"ko", "Kore"}, {"ja", "Jpan"}, {"", "Jpan"}, {"ZH", "Jpan"}, {"ar", "Jpan"},
    };
    for (const auto& [language, script] : cases) EXPECT_EQ(velmora_ui::theme::cjk_script(language), script) << language;
}

}  // namespace
