// "preflight.run": the rules, their order and their messages.
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "compose/flow/composed_story.hpp"
#include "compose/view/cache.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/file/preflight.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "engine/lost_xrefs.hpp"
#include "helpers.hpp"
#include "base/testing/pdf_files.hpp"
#include "images/images.hpp"

namespace engine_cmd_test {
namespace {

using base::json::Object;
using velmora_doc::story::ParaFormat;

// Takes the document by value and moves it into a fresh session. A caller that is finished with
// its document moves it in; one that wants to change it and run again passes a copy.
Session preflight_session(velmora_engine::Document doc) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(doc)));
    return s;
}

// Gives the reply as compact JSON text, or the error text when the command fails, so a failed
// match prints the reason. Callers compare pieces of this text, so they depend on the order in
// which the keys are written: `errors`, `issues`, `warnings`, and within an issue `kind`,
// `message`, `page`, `severity`.
std::string preflight_of(Session& s, std::string_view params = "{}") {
    const auto r = s.execute("preflight.run", json(params));
    return r ? base::json::to_compact(*r).value_or("") : error_text(r);
}

// A story holding `text` with each paragraph's format; in no frame unless `frame` is given.
velmora_doc::ids::StoryId add_story(velmora_engine::Document& doc, std::string_view text,
                                    const std::vector<ParaFormat>& formats = {},
                                    std::optional<velmora_doc::ids::ItemId> frame = std::nullopt) {
    // With a frame, the id is that of the empty story the frame is given; without one it is a
    // fresh id. The first result is dereferenced unchecked, so `frame` must name an item that can
    // take a story.
    const auto id = frame ? *doc.give_empty_story(*frame) : doc.take_id();
    auto story = *velmora_doc::story::Story::with_text(id, text, formats.empty() ? ParaFormat{} : formats[0]);
    // Starts at 1 because `with_text` has already been given `formats[0]`. Formats beyond the last
    // paragraph are ignored.
    for (std::size_t i = 1; i < formats.size() && i < story.paras.size(); ++i) {
        story.paras.set(i, base::Shared<ParaFormat>(formats[i]));
    }
    // The story built here knows nothing of the frame, so the frame list is copied from the
    // document's own story before that story is overwritten. In the other order the link from
    // story to frame would be lost.
    if (frame) {
        story.frames = doc.story(id)->frames;
        *doc.story_mut(id) = std::move(story);
    } else {
        // No frame refers to this story, so none of its text is set anywhere and preflight reports
        // all of it as overset. Tests that compare the whole list of issues have to expect that
        // entry or filter it out.
        doc.stories.insert_or_assign(id, base::Shared<velmora_doc::story::Story>(std::move(story)));
    }
    return id;
}

// A graphic frame on the first spread (or the first parent spread) showing a new asset.
void add_graphic(velmora_engine::Document& doc, std::vector<std::uint8_t> bytes, bool pixels, bool on_parent = false,
                 std::string name = "shot.png") {
    // Name and mime type stay those of a PNG unless the caller changes the name, whatever `bytes`
    // holds. Empty `bytes` stand for a file that is gone, which preflight reports as a missing
    // link.
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = std::move(name);
    asset.mime = "image/png";
    if (pixels) asset.pixels = std::pair<std::uint32_t, std::uint32_t>{2, 2};
    asset.bytes = velmora_doc::Bytes(std::move(bytes));
    // The asset is copied into the map, not moved, because its id is read again below when the
    // graphic is tied to it.
    doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
    auto item = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle({10, 10, 30, 30}));
    velmora_doc::item::Graphic graphic;
    graphic.asset = asset.id;
    // Two pixels across two points make 2 / (2/72) = 72 pixels per inch, the figure the resolution
    // messages quote. A change to this size or to the pixel count changes that number.
    graphic.size = {2, 2};
    item->content = graphic;
    const auto where = on_parent ? velmora_doc::edit::SpreadRef::parent(0) : velmora_doc::edit::SpreadRef::doc(0);
    EXPECT_TRUE(doc.insert_item(where, std::move(*item), std::nullopt));
}

std::vector<std::uint8_t> tiny_png() {
    // The callback fills one row at a time: 2 pixels of 4 bytes make the 8 bytes written, all with
    // the same value.
    return velmora_images::encode_png(2, 2, [](std::uint32_t, std::uint8_t* row) {
        for (int i = 0; i < 8; ++i) row[i] = 100;
    });
}

TEST(Preflight, EmptyDocumentAndResolution) {
    velmora_engine::Document bare = one_page_document();
    // With no spreads and no swatches there is nothing to report, so the whole reply can be
    // compared, and this also fixes its shape when there are no issues: zero counts and an empty
    // list, not absent keys.
    bare.spreads.clear();
    bare.swatches.make_mut().clear();
    Session empty = preflight_session(std::move(bare));
    EXPECT_EQ(preflight_of(empty), R"({"errors":0,"issues":[],"warnings":0})");

    // An empty `want` means that no `lowResolution` issue may appear at all. Otherwise it is the
    // exact message expected on page 0.
    struct Case {
        std::string_view name;
        std::string_view params;
        velmora_doc::Intent intent;
        std::string bytes;  // "" for a PNG
        std::string_view want;
    };
    const std::string pdf = "%PDF-1.4 tiny";
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>)";
    // The image is at 72 ppi throughout, so only the threshold, the intent or the kind of file
    // decides. A threshold given as text is not used and the default of 150 applies, 0 switches
    // the rule off, and 80.4 is shown as 80. The PDF and SVG cases keep the name, mime type and
    // pixel size of a PNG, so only their bytes can exempt them.
    const Case cases[] = {
        {"default", "{}", velmora_doc::Intent::Print, "", "shot.png: effective 72 ppi (< 150)"},
        {"text minPpi", R"({"minPpi": "300"})", velmora_doc::Intent::Print, "", "shot.png: effective 72 ppi (< 150)"},
        {"minPpi 0", R"({"minPpi": 0})", velmora_doc::Intent::Print, "", ""},
        {"minPpi 80.4", R"({"minPpi": 80.4})", velmora_doc::Intent::Print, "", "shot.png: effective 72 ppi (< 80)"},
        {"web", "{}", velmora_doc::Intent::Web, "", ""},
        {"pdf", "{}", velmora_doc::Intent::Print, pdf, ""},
        {"svg", "{}", velmora_doc::Intent::Print, svg, ""},
    };
    for (const Case& c : cases) {
        velmora_engine::Document doc = one_page_document();
        doc.swatches.make_mut().clear();
        doc.settings.make_mut().intent = c.intent;
        add_graphic(doc, c.bytes.empty() ? tiny_png() : std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()), true);
        Session s = preflight_session(std::move(doc));
        const std::string out = preflight_of(s, c.params);
        if (c.want.empty()) {
            EXPECT_EQ(out.find("lowResolution"), std::string::npos) << c.name << ": " << out;
        } else {
            // The doubled brace at the end is how the format string writes a single one. Matching
            // up to that brace shows that nothing follows `severity` in the issue.
            EXPECT_NE(out.find(fmt::format(R"("kind":"lowResolution","message":"{}","page":0,"severity":"warning"}})",
                                           c.want)),
                      std::string::npos)
                << c.name << ": " << out;
        }
    }
}

// A placed PDF whose page names fonts without carrying them is listed before any export refuses it: each font
// once, by the file and its page; a page whose fonts are embedded or are drawings of its own says nothing.
TEST(Preflight, PlacedPdfFontsThatAreNotEmbedded) {
    // Objects are numbered by their place in the list: 5 is Helvetica with no font file, 6 the
    // form X1, 7 a TrueType font whose descriptor (8) leads to font data (9), and 10 a Type 3
    // font. Adding an object anywhere but at the end shifts the references after it. `fonts` fills
    // only the page's own font dictionary; the form names 5 and 7 whatever is passed.
    const auto page_with = [](std::string fonts) {
        return base::testing::handmade_pdf(
            {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
             "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources<</Font<<" + fonts +
                 ">>/XObject<</X1 6 0 R>>>>>>",
             "<</Length 0>>\nstream\n\nendstream",
             "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
             "<</Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<</Font<</G1 5 0 R/G2 7 0 R>>>>/Length 0>>\nstream\n"
             "\nendstream",
             "<</Type/Font/Subtype/TrueType/BaseFont/ABCDEF+Gentium/FontDescriptor 8 0 R>>",
             "<</Type/FontDescriptor/FontName/ABCDEF+Gentium/FontFile2 9 0 R>>",
             "<</Length 0>>\nstream\n\nendstream",
             "<</Type/Font/Subtype/Type3/FontBBox[0 0 1 1]/FontMatrix[1 0 0 1 0 0]/CharProcs<<>>/Encoding<<>>"
             "/FirstChar 0/LastChar 0/Widths[0]>>"},
            "", true, "1.4");
    };
    struct Case {
        std::string_view name;
        std::string fonts;
        std::size_t listed;
    };
    // The first case reaches Helvetica twice, from the page and from the form, and must list it
    // once. In the second the page names only fonts that need no warning, so the one entry comes
    // from the form, which shows that the search goes into a page's forms.
    const Case cases[] = {
        {"Helvetica on the page and in its form", "/F1 5 0 R", 1},
        {"an embedded font and a Type 3 font", "/F1 7 0 R/F2 10 0 R", 1},
    };
    for (const Case& c : cases) {
        velmora_engine::Document doc = one_page_document();
        add_graphic(doc, page_with(c.fonts), true, false, "chart.pdf");
        Session s = preflight_session(std::move(doc));
        const std::string out = preflight_of(s);
        std::size_t listed = 0;
        // Counts issues by their kind. The message says "Font not embedded", which does not
        // contain the searched word, so each issue adds exactly one.
        for (auto at = out.find("unembeddedFont"); at != std::string::npos; at = out.find("unembeddedFont", at + 1)) ++listed;
        EXPECT_EQ(listed, c.listed) << c.name << ": " << out;
        EXPECT_NE(out.find(R"("kind":"unembeddedFont","message":"Font not embedded: Helvetica in chart.pdf (its page 1); )"
                           R"(PDF/X-4 and PDF/A-2b exports refuse it","page":0,"severity":"warning"})"),
                  std::string::npos)
            << c.name << ": " << out;
    }
    // Without Helvetica anywhere: nothing.
    velmora_engine::Document doc = one_page_document();
    add_graphic(doc,
                base::testing::handmade_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                             "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources<<>>>>"},
                                            "", true, "1.4"),
                true, false, "plain.pdf");
    Session s = preflight_session(std::move(doc));
    EXPECT_EQ(preflight_of(s).find("unembeddedFont"), std::string::npos);
}

TEST(Preflight, LinksSwatchesAndParentItems) {
    velmora_engine::Document doc = one_page_document();
    doc.swatches.make_mut().clear();
    velmora_color::swatch::Swatch rgb;
    rgb.name = "Screen";
    rgb.value.value = velmora_color::swatch::SwatchValue::Color{velmora_color::Color::rgb(0, 1, 0)};
    doc.swatches.make_mut().push_back(rgb);
    // Empty bytes make this a missing link. The same graphic goes on the page and on the parent
    // spread, so a rule that also looked at parent spreads would report two errors instead of one.
    add_graphic(doc, {}, true);
    add_graphic(doc, {}, true, true);  // on the parent spread: no finding
    // Passes a copy, because the same document is run again below with its intent set to Web.
    Session s = preflight_session(doc);
    const std::string out = preflight_of(s);
    EXPECT_NE(out.find(R"("kind":"missingLink","message":"Missing link: shot.png","page":0,"severity":"error"})"),
              std::string::npos)
        << out;
    // A swatch sits on no page, so its issue has no `page` key; the match from brace to brace
    // would fail if one were written.
    EXPECT_NE(out.find(R"({"kind":"rgbColor","message":"RGB swatch in a print document: Screen","severity":"warning"})"),
              std::string::npos);
    EXPECT_NE(out.find(R"("errors":1,)"), std::string::npos) << "the parent spread's frame gives nothing: " << out;

    doc.settings.make_mut().intent = velmora_doc::Intent::Web;
    Session web = preflight_session(doc);
    const std::string web_out = preflight_of(web);
    EXPECT_EQ(web_out.find("rgbColor"), std::string::npos);
    EXPECT_NE(web_out.find("missingLink"), std::string::npos) << "missing links count in every intent";
}

TEST(Preflight, FontsAndTypographyNotes) {
    velmora_engine::Document doc = one_page_document();
    // The full list of issues is compared below, so the swatches are cleared to keep any
    // `rgbColor` issue out of it.
    doc.swatches.make_mut().clear();
    velmora_doc::cjk::CompositeFont mix;
    mix.name = "Mix";
    mix.entries.resize(2);
    mix.entries[0].family = "Nowhere Sans";
    mix.entries[1].family = "Nowhere Serif";
    doc.styles_mut().composite_fonts.push_back(mix);
    ParaFormat composite;
    // The composite font is named once with the `CompositeFont/` prefix and once by its bare name.
    // Both must resolve to its entries, so the missing fonts are the two families inside it and
    // never "Mix" itself.
    composite.chars.font_family = "CompositeFont/Mix";
    ParaFormat plain_mix;
    plain_mix.chars.font_family = "Mix";
    ParaFormat japanese;
    japanese.para.mojikumi = "Zeta";
    japanese.para.kinsoku_type = "PushInFirst";
    ParaFormat arabic_default;
    // `DefaultJustification` and an empty policy both count as no special policy, so neither gives
    // a message about Arabic justification. The Kashida width set beside them still does.
    arabic_default.para.arabic_justification = "DefaultJustification";
    arabic_default.para.paragraph_kashida_width = base::json::Nullable<double>::set(2.0);
    ParaFormat arabic_empty;
    arabic_empty.para.arabic_justification = "";
    arabic_empty.para.paragraph_kashida_width = base::json::Nullable<double>::set(2.0);
    // Copied from `arabic_empty`, so it has a Kashida width as well as the Naskh policy. Its
    // paragraph holds only Latin text, and the absence of a Naskh message below shows that these
    // settings matter only where there is right-to-left text.
    ParaFormat latin_kashida = arabic_empty;
    latin_kashida.para.arabic_justification = "Naskh";
    add_story(doc, "a\nb\nc\nd\n\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n\xD8\xB3\xD9\x84\nlatin only",
              {composite, plain_mix, japanese, japanese, arabic_default, arabic_empty, latin_kashida});
    Session s = preflight_session(std::move(doc));
    const auto r = s.execute("preflight.run", json("{}"));
    ASSERT_TRUE(r) << error_text(r);
    std::vector<std::string> messages;
    for (const Value& issue : r->find("issues")->as_array()) {
        messages.push_back(issue.find("kind")->as_string() + ": " + issue.find("message")->as_string());
    }
    // Comparing whole vectors checks order and repetition as well as wording. Two paragraphs share
    // the Japanese settings and two the Kashida width, yet each message comes once. The overset
    // count is in characters, line breaks included: 8 for the four single letters, 5 and 3 for the
    // Arabic paragraphs with their breaks, and 10 for the last, 26 in all, although the text is 32
    // bytes long.
    const std::vector<std::string> want{
        "overset: Overset text: 26 characters",
        "missingFont: Missing font: Nowhere Sans",
        "missingFont: Missing font: Nowhere Serif",
        "unsupportedTypography: Kinsoku priority `PushInFirst` is preserved, but push-in/push-out priority is not applied",
        "unsupportedTypography: Mojikumi `Zeta` is preserved, but its spacing table is not applied",
        "unsupportedTypography: Paragraph Kashida width preset is preserved; automatic elongation uses the engine's "
        "bounded allocation",
    };
    EXPECT_EQ(messages, want);
    const Value& overset = r->find("issues")->as_array().front();
    EXPECT_EQ(overset.find("item"), nullptr) << "a story without frames names no item";
    EXPECT_EQ(overset.find("page"), nullptr);
}

// The fonts of character runs and right-to-left text are found in every
// paragraph of a story: a run in a later paragraph, a run across a paragraph
// break, Arabic after Latin text in one paragraph.
TEST(Preflight, RunFontsAndRightToLeftInLaterParagraphs) {
    velmora_engine::Document doc = one_page_document();
    doc.swatches.make_mut().clear();
    ParaFormat naskh;
    naskh.para.arabic_justification = "Naskh";
    const std::string text = "one\ntwo words\nthree\nfour \xD8\xB3\xD9\x84\nfive";
    const auto id = add_story(doc, text, {ParaFormat{}, ParaFormat{}, ParaFormat{}, naskh, ParaFormat{}});
    velmora_doc::story::Story& story = *doc.story_mut(id);
    // Offsets are in bytes and `end` is exclusive. `story` refers into the document, so these
    // calls have to come before the document is moved into the session.
    const auto font = [&story](std::size_t start, std::size_t end, const char* family) {
        story.format_chars(start, end, [family](velmora_doc::story::CharFormat& f) { f.over.font_family = family; });
    };
    // The first "wo" is inside "two", so this run covers bytes 5 to 7, in the second paragraph.
    font(text.find("wo"), text.find("wo") + 2, "Nowhere Mono");
    // Runs from byte 17 to 22, the "ee" of "three", the line break and the "fo" of "four", so one
    // run touches two paragraphs and its font must still be listed once.
    font(text.find("ee"), text.find("fo") + 2, "Nowhere Slab");
    Session s = preflight_session(std::move(doc));
    const auto r = s.execute("preflight.run", json("{}"));
    ASSERT_TRUE(r) << error_text(r);
    std::vector<std::string> messages;
    // The story is in no frame, so an overset issue is expected; it is left out because this test
    // is about fonts and scripts.
    for (const Value& issue : r->find("issues")->as_array())
        if (issue.find("kind")->as_string() != "overset")
            messages.push_back(issue.find("kind")->as_string() + ": " + issue.find("message")->as_string());
    const std::vector<std::string> want{
        "missingFont: Missing font: Nowhere Mono",
        "missingFont: Missing font: Nowhere Slab",
        "unsupportedTypography: Arabic justification policy `Naskh` is preserved; vendor-specific Naskh/Arabic "
        "algorithms are not implemented",
    };
    EXPECT_EQ(messages, want);
}

// A composition stand-in: the story's text overset from three characters
// before its end, and glyph 0 for 25 different letters of one face.
velmora_compose::SharedComposed stand_in(const velmora_doc::Document& doc, velmora_doc::ids::StoryId id,
                                         const velmora_compose::ComposeOptions&) {
    // Serves as the cache's composer, so the test decides what is overset and which glyphs are
    // missing, whatever fonts the machine has.
    auto out = std::make_shared<velmora_compose::ComposedStory>();
    out->story = id;
    const std::string text = doc.story(id)->text.str();
    out->text_len = text.size();
    std::size_t from = text.size();
    // Steps back by whole characters, stopping at the start of a shorter text. For the text used
    // below, é, é and € take 2 + 2 + 3 = 7 bytes, so `from` goes from 37 to 30.
    for (int k = 0; k < 3 && from > 0; ++k) from = base::utf8::prev_boundary(text, from);
    out->overset_at = from;
    out->styles.emplace_back();
    velmora_compose::FrameText frame;
    velmora_compose::Line line;
    const auto face = velmora_fonts::fontdb::FaceRef::of(velmora_fonts::fontdb::last_resort_face());
    // Places one glyph per character and stops at `from`, so overset characters have no glyph and
    // cannot be listed as missing. `at` advances in the body, and the cluster length is taken
    // after that step because it is the difference between the new and the old offset.
    for (std::size_t at = 0; at < from;) {
        velmora_compose::PlacedGlyph g;
        g.face = face;
        g.cluster = static_cast<std::uint32_t>(at);
        at = base::utf8::next_boundary(text, at);
        g.cluster_len = static_cast<std::uint32_t>(at - g.cluster);
        line.glyphs.push_back(g);
    }
    frame.lines.push_back(line);
    out->frames.push_back(frame);
    return out;
}

TEST(Preflight, OversetAndMissingGlyphsCountCharacters) {
    velmora_engine::Document doc = one_page_document();
    doc.swatches.make_mut().clear();
    // Holds the letters A to Y, then A, B and C again with a space and a tab between them, and the
    // three characters that will be overset. Repeats and white space must not be counted, which
    // leaves 25 different letters: 20 are printed and 5 become "and 5 more".
    add_story(doc, "ABCDEFGHIJKLMNOPQRSTUVWXYA B\tC\xC3\xA9\xC3\xA9\xE2\x82\xAC");
    Session s = preflight_session(std::move(doc));
    // Has to replace the session's cache before the command runs, since preflight reads the
    // composed text through it.
    s.cache = std::make_shared<velmora_compose::cache::Cache>(velmora_compose::cache::Composer(&stand_in));
    const auto r = s.execute("preflight.run", json("{}"));
    ASSERT_TRUE(r) << error_text(r);
    const auto& issues = r->find("issues")->as_array();
    // Only the first and last issues are checked; the lower bound makes both exist without fixing
    // what may stand between them.
    ASSERT_GE(issues.size(), 2U) << base::json::to_compact(*r).value_or("");
    EXPECT_EQ(issues[0].find("message")->as_string(), "Overset text: 3 characters") << "é, é and € count one each";
    const auto& glyphs = issues.back();
    EXPECT_EQ(glyphs.find("kind")->as_string(), "missingGlyphs");
    const auto face = velmora_fonts::fontdb::last_resort_face();
    EXPECT_EQ(glyphs.find("message")->as_string(),
              fmt::format("Missing glyphs in {} {}: A B C D E F G H I J K L M N O P Q R S T and 5 more", face->family,
                          face->style));
}

}  // namespace
}  // namespace engine_cmd_test

namespace engine_cmd_test {
namespace {

TEST(LostCrossReferences, AnExportWarnsOfOneWhoseTargetParagraphWasDeleted) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    ASSERT_TRUE(s.execute("story.setText", json(R"({"story": 21, "text": "Target words here"})")));
    ASSERT_TRUE(s.execute("story.setText", json(R"({"story": 25, "text": "See more\nother"})")));
    ASSERT_TRUE(s.execute("text.select", json(R"({"story": 25, "anchor": 4})")));
    ASSERT_TRUE(s.execute("xref.insert", json(R"({"paragraph": "Target"})")));
    // The target still exists, so there must be no warning yet. Without this check the one after
    // the deletion could have been there from the start.
    EXPECT_EQ(velmora_engine::cmd::export_::overset_warnings(*s.active_doc()->doc, *s.cache),
              std::vector<std::string>{});
    // Replacing the whole text takes the target paragraph away, and with it the anchor the
    // reference points to.
    ASSERT_TRUE(s.execute("story.setText", json(R"({"story": 21, "text": "Gone"})")));
    EXPECT_EQ(velmora_engine::cmd::export_::overset_warnings(*s.active_doc()->doc, *s.cache),
              std::vector<std::string>{"The cross-reference on page 1 (\u201CSee ??more other\u201D) has lost the paragraph "
                                       "it pointed to and prints \u201C??\u201D"});
    // Set on no page, it is named by its story's first words, never by the story's id.
    velmora_engine::LostCrossRef nowhere{25, 4, std::nullopt, {}, "See ??more other", "a footnote", "See more other"};
    // Tests the wording alone, from a hand-filled value with no page, so no document has to be
    // brought into that state.
    EXPECT_EQ(velmora_engine::lost_cross_ref_text(nowhere),
              "The cross-reference in a footnote in the story \u201CSee more other\u201D (on no page) (\u201CSee "
              "??more other\u201D) has lost the paragraph it pointed to and prints \u201C??\u201D");
}

// One in a table cell, a footnote or an endnote is named as one in the story's
// own text is: in the delete's reply, by preflight and among the export's warnings.
TEST(LostCrossReferences, OnesInCellsAndNotesAreNamedToo) {
    using velmora_doc::story::Story;
    struct Case {
        const char* in;
        // Puts a cross-reference to `anchor` into a text story 25 holds, after "See ".
        std::function<void(Story&, std::uint64_t anchor)> place;
    };
    // Works on any text beginning with "See ", since the reference is put at offset 4. The cell
    // and the notes are all given "See more" for this reason.
    const auto xref = [](Story& text, std::uint64_t anchor) {
        text.insert_xref(4, velmora_doc::xref::CrossRef{anchor, "Full Paragraph"});
    };
    // The returned function outlives this call, so `foot` is captured by value; a reference to it
    // would dangle. `xref` may be captured by reference because it lives as long as the test.
    const auto in_note = [&](bool foot) {
        return [&, foot](Story& story, std::uint64_t anchor) {
            auto made = foot ? story.insert_note(story.text.size(), "See more", velmora_doc::story::ParaFormat{})
                             : story.insert_endnote(story.text.size(), "See more", velmora_doc::story::ParaFormat{});
            // A failed ASSERT returns only from this function, not from the test, so the checks
            // that follow would still run.
            ASSERT_TRUE(made);
            auto& list = foot ? story.notes : story.endnotes;
            // The list holds shared notes, so the note is copied, changed and written back in
            // place of the old one. It is the last in the list because it was inserted at the end
            // of the story.
            velmora_doc::notes::Footnote note = *list[list.size() - 1];
            xref(note.text, anchor);
            list.set(list.size() - 1, base::Shared<velmora_doc::notes::Footnote>(std::move(note)));
        };
    };
    const Case cases[] = {
        {"a table cell",
         [&](Story& story, std::uint64_t anchor) {
             // Two rows of two columns give four cells, so index 3 is the last one. `cell` refers
             // into `table`, so it must be filled before the table is moved into the story.
             velmora_doc::table::Table table = velmora_doc::table::Table::create(1, 2, 2, 0, 0, 200).value();
             Story& cell = table.cells[3].text;
             ASSERT_TRUE(cell.replace(0, cell.text.size(), "See more"));
             xref(cell, anchor);
             story.insert_table(story.text.size(), std::move(table));
         }},
        {"a footnote", in_note(true)},
        {"an endnote", in_note(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        velmora_engine::Document doc = fixture_document("text.json");
        ASSERT_TRUE(doc.set_story_text(21, "Target words here"));
        ASSERT_TRUE(doc.set_story_text(25, "Text"));
        // Comes after `set_story_text`, because replacing the text later would remove the anchor,
        // as the "Gone" step below does on purpose.
        const std::uint64_t anchor = doc.story_mut(21)->insert_anchor(0, "target").value();
        c.place(*doc.story_mut(25), anchor);
        Session s = velmora_engine::new_session();
        s.add_document(DocState(std::move(doc)));
        // Built once and compared in three places, so the command's reply, the export warnings and
        // preflight have to use exactly the same wording.
        const std::string message = fmt::format("The cross-reference in {} on page 1 (\u201CSee ??more\u201D) has lost the "
                                                "paragraph it pointed to and prints \u201C??\u201D",
                                                c.in);
        EXPECT_EQ(velmora_engine::cmd::export_::overset_warnings(*s.active_doc()->doc, *s.cache),
                  std::vector<std::string>{});

        const auto gone = s.execute("story.setText", json(R"({"story": 21, "text": "Gone"})"));
        ASSERT_TRUE(gone) << error_text(gone);
        const Value* lost = gone->find("lostCrossReferences");
        // The null test comes first, so a reply without the key fails here with its text printed
        // instead of crashing on the next access.
        ASSERT_TRUE(lost != nullptr && lost->as_array().size() == 1) << base::json::to_compact(*gone).value_or("");
        EXPECT_EQ(lost->as_array()[0].find("message")->as_string(), message);
        EXPECT_EQ(velmora_engine::cmd::export_::overset_warnings(*s.active_doc()->doc, *s.cache),
                  std::vector<std::string>{message});
        const auto preflight = s.execute("preflight.run", json("{}"));
        ASSERT_TRUE(preflight) << error_text(preflight);
        std::vector<std::string> named;
        for (const Value& issue : preflight->find("issues")->as_array())
            if (issue.find("kind")->as_string() == "lostCrossReference") named.push_back(issue.find("message")->as_string());
        EXPECT_EQ(named, std::vector<std::string>{message});
    }
}

// One in a cell of a table that runs on from page 1 into a frame on page 2 is
// named on the page its cell is set on.
TEST(LostCrossReferences, OneInACellIsNamedOnTheCellsPage) {
    velmora_doc::build::NewDocument params;
    params.pages = 2;
    // Without facing pages each page has its own spread, so spread 1 below is page 2.
    params.facing_pages = false;
    auto doc = velmora_engine::Document::make(params);
    ASSERT_TRUE(doc);
    const auto layer = doc->layers->front().id;
    auto target = doc->add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 500, 540, 600}, layer, "Target words",
                                      velmora_doc::story::ParaFormat{});
    auto table_story = doc->add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 540, 200}, layer, "Rows",
                                           velmora_doc::story::ParaFormat{});
    auto later = doc->add_text_frame(velmora_doc::edit::SpreadRef::doc(1), {72, 72, 540, 700}, layer, "",
                                     velmora_doc::story::ParaFormat{});
    ASSERT_TRUE(target && table_story && later);
    // Links the short frame on page 1 to the tall one on page 2, so rows that do not fit in the
    // first continue in the second.
    ASSERT_TRUE(doc->thread(table_story->first, later->first));
    const std::uint64_t anchor = doc->story_mut(target->second)->insert_anchor(0, "target").value();
    // The first frame is 200 - 72 = 128 points high, so all 20 rows would fit only at 6.4 points
    // each or less, even without the line that says "Rows".
    constexpr std::uint64_t kRows = 20;  // more than page 1's frame holds
    velmora_doc::table::Table table = velmora_doc::table::Table::create(1, kRows, 1, 0, 0, 200).value();
    // The reference goes in the last row, the one sure to be carried over. In an early row it
    // would stay on page 1, and the test could not tell the cell's page from the page where the
    // table starts.
    velmora_doc::story::Story& last = table.cells[kRows - 1].text;
    ASSERT_TRUE(last.replace(0, last.text.size(), "See more"));
    last.insert_xref(4, velmora_doc::xref::CrossRef{anchor, "Full Paragraph"});
    velmora_doc::story::Story& rows = *doc->story_mut(table_story->second);
    rows.insert_table(rows.text.size(), std::move(table));
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*doc)));
    // The story id is known only at run time, so the JSON is formatted, with its own braces
    // doubled. `target` holds plain ids and stays usable after the document has been moved.
    ASSERT_TRUE(s.execute("story.setText", json(fmt::format(R"({{"story": {}, "text": "Gone"}})", target->second))));
    EXPECT_EQ(velmora_engine::cmd::export_::overset_warnings(*s.active_doc()->doc, *s.cache),
              std::vector<std::string>{"The cross-reference in a table cell on page 2 (\u201CSee ??more\u201D) has lost "
                                       "the paragraph it pointed to and prints \u201C??\u201D"});
}

}  // namespace
}  // namespace engine_cmd_test
