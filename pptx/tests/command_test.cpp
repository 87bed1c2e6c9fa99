// "file.exportPptx": parameters, the items replaced by pictures before the
// writer runs, the answer, and the sample judged by LibreOffice.
#include "pptx/tests/helpers.hpp"

#include <filesystem>

#include "base/cancel.hpp"
#include "base/testing/pdf_files.hpp"

namespace {

using namespace velmora_pptx;
using namespace velmora_pptx::testing;
using velmora_geom::Affine;

// A PDF of one page, 50 by 50, painted wholly red. The references count the objects from 1 in the
// order of the list, so reordering the entries would break them.
std::vector<std::uint8_t> red_pdf() {
    const std::string content = "1 0 0 rg 0 0 50 50 re f";
    return base::testing::handmade_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 50 50]/Contents 4 0 R>>",
                                        fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content)});
}

Item placed_pdf(velmora_doc::Document& doc, const velmora_geom::Rect& r) {
    const auto asset = add_asset(doc, "flyer.pdf", "application/pdf", red_pdf());
    // The content is 50 by 50 and is only moved to the rectangle's corner, not scaled, so it fills
    // the frame exactly when the rectangle has that size too.
    return picture_item(doc, r, asset, {50, 50}, Affine::translate({r.x0, r.y0}));
}

TEST(PptxCommand, ParametersAndAnswer) {
    velmora_engine::Session session = session_with(single_pages(3));
    // The names are matched with their case: `Reflow` is refused where `reflow` is accepted.
    const auto reflow = session.execute("file.exportPptx", params_of(R"({"lineBreaks": "Reflow"})"));
    EXPECT_NE(error_of(reflow).find("unknown lineBreaks `Reflow` (keep, reflow)"), std::string::npos)
        << error_of(reflow);
    const auto bad_pages = session.execute("file.exportPptx", params_of(R"({"pages": [7]})"));
    EXPECT_NE(error_of(bad_pages).find("bad page 7"), std::string::npos) << error_of(bad_pages);
    // An empty list is an error and not the same as leaving `pages` out, which exports all three
    // pages further down.
    const auto none = session.execute("file.exportPptx", params_of(R"({"pages": []})"));
    EXPECT_NE(error_of(none).find("the document has no pages to export"), std::string::npos) << error_of(none);

    // `lineBreaks` also takes a number, and `pages` takes a range in a string as well as a list.
    const auto answer = session.execute("file.exportPptx", params_of(R"({"lineBreaks": 1, "pages": "1-2",
        "title": "Quarter", "author": "Ann"})"));
    ASSERT_TRUE(answer) << error_of(answer);
    EXPECT_EQ(answer->find("slides")->as_u64(), 2U);
    const std::vector<std::uint8_t> bytes = decoded(*answer);
    // The count is of the decoded file, not of the longer base64 text in the answer.
    EXPECT_EQ(answer->find("bytes")->as_u64(), bytes.size());
    EXPECT_EQ(warnings_of(*answer), "[]");
    const std::string core = part(bytes, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>Quarter</dc:title><dc:creator>Ann</dc:creator>"), std::string::npos) << core;
    EXPECT_EQ(core.find("dcterms:created"), std::string::npos);

    base::testing::ScratchFile file(".pptx");
    // The doubled braces are for fmt, which turns them into the single ones of the JSON.
    const auto written = session.execute(
        "file.exportPptx", params_of(fmt::format(R"({{"path": "{}", "embedFonts": false}})", file.path().string())));
    ASSERT_TRUE(written) << error_of(written);
    EXPECT_EQ(written->find("slides")->as_u64(), 3U);
    // With a path the file goes to disk, so the answer holds only its size and not its content.
    EXPECT_EQ(written->find("base64"), nullptr);
    EXPECT_EQ(std::filesystem::file_size(file.path()), written->find("bytes")->as_u64());
}

TEST(PptxCommand, StopsBetweenSlidesWhenTheProgramIsEnding) {
    velmora_engine::Session session = session_with(single_pages(2));
    // The flag is global. It is put back before the result is checked, so that neither the second
    // export here nor later tests find it set.
    base::cancel::ENDING = true;
    const auto stopped = session.execute("file.exportPptx", params_of("{}"));
    base::cancel::ENDING = false;
    EXPECT_NE(error_of(stopped).find(base::cancel::kStoppedText), std::string::npos) << error_of(stopped);
    // A stopped export must leave the session usable, so the same command succeeds once the flag
    // is cleared.
    EXPECT_TRUE(session.execute("file.exportPptx", params_of("{}")));
}

TEST(PptxCommand, ItemsGoInAsPictures) {
    velmora_doc::Document doc = single_pages(1);
    // The first of the three pictures expected below. The others are the group and the square that
    // asks for it.
    place(doc, 0, placed_pdf(doc, {20, 20, 70, 70}));
    // A PDF inside a group makes the whole group a picture.
    Item inner = placed_pdf(doc, {100, 20, 150, 70});
    Item group = rect_item(doc, {0, 0, 1, 1});
    group.shape = velmora_doc::item::Shape::Group;
    ASSERT_TRUE(group.set_group({base::Shared<Item>(inner)}));
    place(doc, 0, group);
    // Hidden: neither replaced nor counted.
    Item hidden = placed_pdf(doc, {200, 20, 250, 70});
    hidden.hidden = true;
    place(doc, 0, hidden);
    // Asked for by its export options.
    Item asked = rect_item(doc, {20, 200, 60, 240}, "Red");
    // A plain square that the writer could draw as a shape, so only this option makes it a
    // picture.
    asked.export_options.rasterize = true;
    place(doc, 0, asked);
    // Too large for 60,000,000 pixels at 300 ppi: left as it is.
    Item huge = rect_item(doc, {0, 300, 2000, 2300}, "Red");
    huge.export_options.rasterize = true;
    place(doc, 0, huge);
    // Taken before the export, to show that the pictures made for it are not added to the open
    // document.
    const std::size_t assets_before = doc.assets.size();

    velmora_engine::Session session = session_with(doc);
    const auto answer = session.execute("file.exportPptx", base::json::Value(base::json::Object{}));
    ASSERT_TRUE(answer) << error_of(answer);
    const base::json::Array& warnings = answer->find("warnings")->as_array();
    ASSERT_FALSE(warnings.empty());
    // The summary comes after the other warnings, so it is looked for at the end of the list.
    EXPECT_EQ(warnings.back().as_string(), "3 object(s) went in as images") << warnings_of(*answer);
    EXPECT_EQ(session.active_doc()->doc->assets.size(), assets_before) << "the open document is not changed";
    const std::vector<std::uint8_t> bytes = decoded(*answer);
    const std::string tree = shapes_of(bytes);
    EXPECT_EQ(count_of(tree, "<p:pic>"), 3U) << tree;
    EXPECT_EQ(tree.find("<p:grpSp>"), std::string::npos) << "the group went in as one picture";
    // The text searched for is that of a filled rectangle. A second match would mean that the
    // square marked for rasterizing had been drawn as a shape too.
    EXPECT_EQ(count_of(tree, "prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill>"), 1U) << "the huge square stays";
    // An empty answer from the judge means that it found nothing to object to.
    EXPECT_EQ(judged("check", bytes), "");

    // Switching `rasterize` off stops the automatic replacement, but an item that asks through its
    // own export options still becomes a picture. The PDFs then reach the writer, which can't
    // place them and says so.
    const auto only_asked = session.execute("file.exportPptx", params_of(R"({"rasterize": false})"));
    ASSERT_TRUE(only_asked) << error_of(only_asked);
    const base::json::Array& fewer = only_asked->find("warnings")->as_array();
    ASSERT_FALSE(fewer.empty());
    EXPECT_EQ(fewer.back().as_string(), "1 object(s) went in as images") << warnings_of(*only_asked);
    EXPECT_NE(warnings_of(*only_asked).find("`flyer.pdf` (PDF, EPS or an unknown format) can't be placed"),
              std::string::npos);
}

TEST(PptxCommand, SamplePassesTheJudgesAndLibreOffice) {
    velmora_engine::Session session = velmora_engine::new_session();
    // This session does not come from the session_with() helper, so the commands are installed
    // here before the first one is executed.
    command::install(session);
    ASSERT_TRUE(session.execute("file.newSample", base::json::Value(base::json::Object{})));
    const auto answer = session.execute("file.exportPptx", params_of(R"({"pages": "1-2"})"));
    ASSERT_TRUE(answer) << error_of(answer);
    EXPECT_EQ(answer->find("slides")->as_u64(), 2U);
    const std::vector<std::uint8_t> bytes = decoded(*answer);
    EXPECT_EQ(judged("check", bytes), "");
    const std::string pages = judged("slides", bytes);
    // An empty answer here means that the program is absent, so the test is skipped. The
    // structural check above has already run by then.
    if (pages.empty()) GTEST_SKIP() << "LibreOffice Impress is not installed";
    // The judge prints the number of pages followed by a line break, and that must match the two
    // slides asked for.
    EXPECT_EQ(pages, "2\n");
}


TEST(PptxCommand, LibreOfficeShowsListLabelsAndNoteNumbers) {
    velmora_doc::Document doc = single_pages(1);
    velmora_doc::story::ParaFormat numbered;
    numbered.para.list_type = velmora_doc::attrs::ListType::Numbers;
    // The pattern stands for the number, a full stop and a tab.
    numbered.para.number_expression = "^#.^t";
    const auto story = text_frame(doc, {50, 50, 400, 500}, "Alpha\nBeta", numbered);
    velmora_engine::Session session = session_with(std::move(doc));
    // Offset 5 lies just after the five letters of `Alpha`, so the note's number follows the word
    // and the text reads `Alpha1`.
    const auto select = session.execute("text.select", params_of(fmt::format(R"({{"story": {}, "anchor": 5}})", story)));
    ASSERT_TRUE(select) << error_of(select);
    const auto note = session.execute("footnote.insert", params_of(R"({"text": "Noted below."})"));
    ASSERT_TRUE(note) << error_of(note);
    for (const std::string_view mode : {"keep", "reflow"}) {
        const auto answer = session.execute("file.exportPptx", params_of(fmt::format(R"({{"lineBreaks": "{}"}})", mode)));
        ASSERT_TRUE(answer) << error_of(answer);
        const std::string shown = judged("text", decoded(*answer));
        if (shown.empty()) GTEST_SKIP() << "LibreOffice Impress or pdftotext is not installed";
        // pdftotext may run the label into the text or keep its tab as a space.
        std::string flat;
        // With the white space gone, the checks don't depend on how the text tool spaces or breaks
        // the lines.
        for (const char c : shown) {
            if (c != ' ' && c != '\t' && c != '\n') flat.push_back(c);
        }
        // Kept lines put each label in a box of its own, which pdftotext may read apart from its text.
        EXPECT_TRUE(has(flat, "1.") && has(flat, "2.") && has(flat, "Alpha1") && has(flat, "Beta")) << mode << ":\n"
                                                                                                  << shown;
        // The number must stand directly before the note's own text, not merely somewhere on the
        // slide.
        EXPECT_TRUE(has(flat, "Alpha11Notedbelow.") || has(flat, "1Notedbelow.")) << "the note's number, " << mode
                                                                                     << ":\n" << shown;
    }
}

// PowerPoint draws the labels of plain numbered and bulleted lists itself,
// in kept lines and reflowed text; a label of another form stays text.
TEST(PptxCommand, ListsCarryPowerPointBullets) {
    using velmora_doc::attrs::ListType;
    using velmora_doc::attrs::NumberStyle;
    // One story covers the cases: Alpha and Beta are numbered from 3, Gamma is a bullet, Delta has
    // a label PowerPoint can't make itself, Epsilon is numbered in Roman from 4, and Zeta is
    // plain.
    velmora_doc::Document doc = single_pages(1);
    const std::string text = "Alpha\nBeta\nGamma\nDelta\nEpsilon\nZeta";
    const auto story = text_frame(doc, {50, 50, 400, 500}, text);
    const auto list = [&](std::string_view para, const std::function<void(velmora_doc::attrs::ParaAttrs&)>& set) {
        const std::size_t at = text.find(para);
        // The range is empty and sits at the paragraph's first letter, which is enough to format
        // that paragraph alone.
        doc.story_mut(story)->format_paras(at, at, [&](velmora_doc::story::ParaFormat& format) {
            // A hanging indent: the first line starts at 18 - 18 = 0, where the label goes, and
            // the other lines start at 18.
            format.para.left_indent = 18.0;
            format.para.first_line_indent = -18.0;
            set(format.para);
        });
    };
    for (const std::string_view para : {"Alpha", "Beta"}) {
        list(para, [](auto& p) {
            p.list_type = ListType::Numbers;
            p.number_expression = "^#.^t";
        });
    }
    // Offset 0 reaches only Alpha, so Beta has no start of its own and must go on to 4.
    doc.story_mut(story)->format_paras(0, 0, [](velmora_doc::story::ParaFormat& format) {
        format.para.start_at = base::json::Nullable<std::uint32_t>::set(3);
    });
    list("Gamma", [](auto& p) { p.list_type = ListType::Bullets; });
    list("Delta", [](auto& p) {
        p.list_type = ListType::Numbers;
        p.number_expression = "Step ^#:^t";
    });
    list("Epsilon", [](auto& p) {
        p.list_type = ListType::Numbers;
        p.number_style = NumberStyle::LowerRoman;
        p.number_expression = "(^#)^t";
        // A start of 4 in lower-case Roman inside parentheses gives `(iv)`.
        p.start_at = base::json::Nullable<std::uint32_t>::set(4);
    });
    velmora_engine::Session session = session_with(std::move(doc));
    for (const std::string_view mode : {"keep", "reflow"}) {
    SCOPED_TRACE(mode);
    const auto answer = session.execute("file.exportPptx", params_of(fmt::format(R"({{"lineBreaks": "{}"}})", mode)));
    ASSERT_TRUE(answer) << error_of(answer);
    const auto bytes = decoded(*answer);
    const std::string tree = shapes_of(bytes);
    EXPECT_TRUE(has(tree, "<a:buAutoNum type=\"arabicPeriod\" startAt=\"3\"/>")) << tree;
    // Both paragraphs carry the same start value, because PowerPoint counts up along a run of
    // equal bullets: the first shows 3 and the second 4.
    EXPECT_EQ(count_of(tree, "<a:buAutoNum type=\"arabicPeriod\" startAt=\"3\"/>"), 2U) << "Beta counts on";
    EXPECT_TRUE(has(tree, "<a:buChar char=\"\u2022\"/>")) << tree;
    EXPECT_TRUE(has(tree, "<a:buAutoNum type=\"romanLcParenBoth\" startAt=\"4\"/>")) << tree;
    // The three are Alpha, Beta and Epsilon. Delta's label must stay text.
    EXPECT_EQ(count_of(tree, "<a:buAutoNum"), 3U) << "\"Step 5:\" is no PowerPoint scheme";
    const std::string texts = texts_of(tree);
    // A label that the viewer draws must not be in the text as well, or it would show twice.
    for (const std::string_view drawn : {"3.", "4.", "(iv)", "\u2022"}) {
        EXPECT_FALSE(has(texts, drawn)) << drawn << " is no longer drawn: " << texts;
    }
    EXPECT_TRUE(has(texts, "Step 5:Delta")) << texts;  // the numbering runs on past the bullet
    EXPECT_EQ(judged("check", bytes), "");
    const std::string shown = judged("text", bytes);
    if (shown.empty()) GTEST_SKIP() << "LibreOffice Impress or pdftotext is not installed";
    std::string flat;
    for (const char c : shown) {
        if (c != ' ' && c != '\t' && c != '\n') flat.push_back(c);
    }
    // The numbers are gone from the text runs, so finding them next to the words shows that
    // LibreOffice made them from the bullet settings. Gamma is looked for without its bullet sign.
    for (const std::string_view seen : {"3.Alpha", "4.Beta", "Gamma", "Step5:Delta", "(iv)Epsilon", "Zeta"}) {
        EXPECT_TRUE(has(flat, seen)) << seen << " in:\n" << shown;
    }
    }
}

}  // namespace
