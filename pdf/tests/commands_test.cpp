// The export, booklet, print and book commands through the session, with
// their services installed; outputs judged with qpdf and Poppler, the print
// spooler replaced by stub programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/cancel.hpp"
#include "base/json/text.hpp"
#include "base/utf8.hpp"
#include "compose/view/xref_index.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/exporters.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "format/format.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/command.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using base::json::Value;

// Takes the parsed value without a check, so the text passed in has to be well-formed JSON.
Value params_of(std::string_view json) { return *base::json::parse(json); }

// An answer without a base64 text gives no bytes rather than an error, so tests that compare files
// also need a check that there is something in them.
std::vector<std::uint8_t> decoded(const Value& answer) {
    const Value* b64 = answer.find("base64");
    if (b64 == nullptr || !b64->is_string()) return {};
    return velmora_engine::cmd::file::base64_decode(b64->as_string());
}

// qpdf's JSON view of every object on one line, without indentation or
// blanks after keys.
std::string qpdf_json_of(const std::vector<std::uint8_t>& bytes) {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    std::string json = base::testing::run_tool("qpdf --json --json-key=qpdf " + file.quoted()).value_or("");
    std::string out;
    out.reserve(json.size());
    // A line end goes together with the indentation after it, and a blank goes when a colon stands
    // before it, so a key, its value and the next key form one searchable run: "/Dur": 2.50
    // becomes "/Dur":2.50. Blanks after a colon inside strings are dropped as well.
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '\n') {
            while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
        } else if (!(json[i] == ' ' && i > 0 && json[i - 1] == ':')) {
            out += json[i];
        }
    }
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one character after each find, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A session whose active document is `doc`, with the PDF services installed.
velmora_engine::Session session_with(velmora_doc::Document doc) {
    // The document is taken by value. A test can pass a copy, go on changing its own and open a
    // second session on the result, as the transition and blend space tests do.
    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(std::move(doc)));
    command::install(session);
    return session;
}

// Success gives empty text, so comparing with an expected message also fails when a command that
// should be refused goes through.
std::string error_of(const velmora_engine::cmd::Result& result) { return result ? "" : result.error().text(); }

// A page number in large type on each page, for pdftotext.
velmora_doc::Document numbered_pages(std::uint64_t pages, double width = 612.0, double height = 792.0) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.width = width;
    params.height = height;
    params.facing_pages = false;
    // The title is what the print tests expect after lp's -t.
    params.title = "Numbers";
    auto made = velmora_doc::Document::make(params);
    EXPECT_TRUE(made);
    // A failed build is recorded by the check above and gives an empty document here, so the
    // missing value is never dereferenced.
    return made ? std::move(*made) : velmora_doc::Document{};
}

TEST(ExportCommand, ViewerSettingsDurationsAndErrors) {
    velmora_engine::Session session = session_with(facing_pages(3));
    // Names are matched with their case, and a text that isn't known is an error that quotes it.
    const auto wrong_case = session.execute("file.exportPdf", params_of(R"({"pageZavedu": "TwoUp"})"));
    EXPECT_EQ(error_of(wrong_case), "invalid parameters for `file.exportPdf`: unknown pageZavedu `TwoUp`");
    const auto flatten = session.execute("file.exportPdf", params_of(R"({"flatten": "ultra"})"));
    EXPECT_EQ(error_of(flatten), "invalid parameters for `file.exportPdf`: `flatten`: high|medium|low or 36–1200 ppi");
    const auto none = session.execute("file.exportPdf", params_of(R"({"pages": []})"));
    EXPECT_EQ(error_of(none), "nothing to export (no pages selected)");

    // Values of the wrong JSON type are passed over and not refused: the number 3 leaves no
    // /PageLayout in the file, and the number 7 as a path leaves no path in the answer. The view
    // and the seconds in the same call still take effect.
    const auto answer = session.execute(
        "file.exportPdf", params_of(R"({"pageZavedu": 3, "view": "fitWidth", "advanceSeconds": 2.5, "path": 7})"));
    ASSERT_TRUE(answer) << error_of(answer);
    EXPECT_EQ(answer->find("path"), nullptr) << "a path that is no string writes nothing";
    EXPECT_EQ(answer->find("pages")->as_u64(), 3U);
    const auto bytes = decoded(*answer);
    EXPECT_EQ(answer->find("bytes")->as_u64(), bytes.size());
    const std::string text = text_of(bytes);
    EXPECT_EQ(text.find("/PageLayout"), std::string::npos);
    const auto first = command::first_page_ref(bytes);
    ASSERT_TRUE(first);
    EXPECT_NE(text.find(fmt::format("/OpenAction[{} 0 R/FitH null]", *first)), std::string::npos);
    // Returns and doesn't skip, so the checks made so far still count where qpdf isn't installed.
    if (!base::testing::have_tool("qpdf")) return;
    EXPECT_TRUE(qpdf_clean(bytes));
    // qpdf sees the open action on the first page object and a duration on every page.
    const std::string json = qpdf_json_of(bytes);
    // The whole array is matched, so the action has to name the same object that first_page_ref
    // found, and the /Kids search below shows that this object leads the page tree.
    EXPECT_EQ(occurrences(json, fmt::format("\"/OpenAction\":[\"{} 0 R\",\"/FitH\",null]", *first)), 1U);
    EXPECT_EQ(occurrences(json, "\"/Dur\":2.50"), 3U);
    EXPECT_EQ(occurrences(json, fmt::format("\"/Kids\":[\"{} 0 R\"", *first)), 1U)
        << "the open action shows the first page";
}

// pdftotext's text of one 1-based page.
std::string page_text(const std::vector<std::uint8_t>& bytes, int page) {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    // {0} serves as both first and last page, and the final "-" sends the text to standard output.
    // -layout keeps the lines as they stand on the page, which the line-by-line checks rely on.
    return base::testing::run_tool(fmt::format("pdftotext -f {0} -l {0} -layout {1} -", page, file.quoted()))
        .value_or("");
}

// A cross-reference to a paragraph of long words (in lower case, which may be
// hyphenated), in a frame narrower than
// they are: its text breaks across lines where the body text would, at a
// space or with a hyphen where its word may be hyphenated, and stays one mark.
TEST(ExportCommand, ACrossReferencesTextBreaksOnlyWhereBodyTextMay) {
    velmora_doc::Document doc = numbered_pages(2);
    const auto layer = doc.layers->front().id;
    auto target = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(1), {72, 72, 540, 200}, layer,
                                     "understanding typographical conventions", velmora_doc::story::ParaFormat{});
    ASSERT_TRUE(target);
    // The reference is tied to this anchor at the start of the target paragraph, so the anchor has
    // to exist before insert_xref can name it.
    const std::uint64_t anchor = doc.story_mut(target->second)->insert_anchor(0, "target").value();
    // Two lines high, threaded into a second frame below it: the text goes on there.
    auto narrow = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 140, 104}, layer, "See  here.",
                                     velmora_doc::story::ParaFormat{});
    ASSERT_TRUE(narrow);
    auto next = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 300, 140, 500}, layer, "",
                                   velmora_doc::story::ParaFormat{});
    ASSERT_TRUE(next);
    ASSERT_TRUE(doc.thread(narrow->first, next->first));
    // Offset 4 lies between the two spaces of "See  here.", so the mark has a space on each side
    // and the words around it stay apart from the shown text.
    doc.story_mut(narrow->second)->insert_xref(4, velmora_doc::xref::CrossRef{anchor, "Full Paragraph"});
    velmora_engine::Session session = session_with(std::move(doc));

    // The shown text takes several lines, and every glyph of it keeps the mark's place.
    const auto composed = session.cache->get(*session.active_doc()->doc, narrow->second);
    ASSERT_TRUE(composed);
    std::size_t lines_shown = 0;
    std::set<std::size_t> frames_shown;
    for (std::size_t f = 0; f < composed->frames.size(); ++f) {
        for (const auto& line : composed->frames[f].lines) {
            bool shown = false;
            for (const auto& g : line.glyphs) {
                if (g.cluster_len == 0 && g.cluster != 4) continue;  // an added hyphen sits after the mark
                // The mark is one character that takes bytes 4 to 6 of the story. However many
                // glyphs its shown text has, they all carry cluster 4; a 5 or 6 would point into
                // the middle of the character.
                shown = shown || (g.cluster >= 4 && g.cluster < 7);
                EXPECT_FALSE(g.cluster > 4 && g.cluster < 7) << "inside the mark";
            }
            lines_shown += shown ? 1 : 0;
            if (shown) frames_shown.insert(f);
        }
    }
    // The first frame has room for two lines, so at least three lines of shown text and the frame
    // set {0, 1} together show that the text went on through the thread.
    EXPECT_GE(lines_shown, 3U);
    EXPECT_EQ(frames_shown, (std::set<std::size_t>{0, 1})) << "it goes on in the next frame";

    if (!base::testing::have_tool("pdftotext")) return;
    const auto answer = session.execute("file.exportPdf", params_of("{}"));
    ASSERT_TRUE(answer) << error_of(answer);
    std::vector<std::string> lines;
    {
        std::istringstream in(page_text(decoded(*answer), 1));
        for (std::string line; std::getline(in, line);) {
            const auto trimmed = base::utf8::trim_white_space(line);
            // Blank lines and a line holding nothing but 1 are left out, as neither is part of the
            // story.
            if (!trimmed.empty() && trimmed != "1") lines.emplace_back(trimmed);
        }
    }
    ASSERT_GE(lines.size(), 4U) << fmt::format("{}", fmt::join(lines, " | "));
    // Read on over the line ends, the text is the story's, its reference shown once.
    std::string read;
    for (const std::string& line : lines) {
        // A hyphen at a line's end is taken for one added by the break and removed, while other
        // lines are joined with a space. This works because the story's own text has no hyphens.
        if (read.ends_with('-')) {
            read.pop_back();
        } else if (!read.empty()) {
            read += ' ';
        }
        read += line;
    }
    EXPECT_EQ(read, "See \u201Cunderstanding typographical conventions\u201D here.");
    // The words and, for the long ones, where a dictionary hyphenates them.
    const std::map<std::string, std::set<std::size_t>> words{
        {"See", {}}, {"understanding", {2, 5, 10}}, {"typographical", {2, 4, 9, 10}}, {"conventions", {3, 6}},
        {"here", {}}};
    // Keeps letters and hyphens, so the curly quotes and the full stop don't spoil the look-up in
    // `words`. The cast is needed because isalpha isn't defined for negative char values, which
    // the bytes of the quotes can be.
    const auto bare = [](std::string_view t) {
        std::string out;
        for (const char c : t)
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '-') out += c;
        return out;
    };
    std::size_t inside = 0;
    std::string cut;  // the part of a word the line before ended with, its hyphen left out
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(fmt::format("{} / {} of: {}", lines[i], lines[i + 1], fmt::join(lines, " | ")));
        const std::size_t space = lines[i].rfind(' ');
        // A line without a space may hold just the rest of a word, so the part cut off on the line
        // before is put in front. If "under-" is followed by a line "standing", the first gives
        // the cut "under", and the second is then judged as "understanding".
        const std::string last = (space == std::string::npos ? cut : "") +
                                 bare(lines[i].substr(space == std::string::npos ? 0 : space + 1));
        const std::string first = bare(lines[i + 1].substr(0, lines[i + 1].find(' ')));
        cut.clear();
        if (last.ends_with('-')) {
            // The length of the part before the hyphen is the break position looked up in `words`:
            // "under" has 5 letters, and 5 is among the breaks of "understanding".
            cut = last.substr(0, last.size() - 1);
            const std::string word = cut + first;
            ASSERT_TRUE(words.contains(word)) << "a word cut where it may not be";
            EXPECT_TRUE(words.at(word).contains(cut.size())) << "a hyphen where the word has no break";
        } else {
            // (A word that starts the next line and ends it with a hyphen is judged there.)
            EXPECT_TRUE(words.contains(last) && (words.contains(first) || first.ends_with('-')))
                << "a word cut without a hyphen";
        }
        // Breaks right after "See" or right before "here" lie at the edges of the reference and
        // would occur even if its text never broke, so they aren't counted.
        if (last != "See" && first != "here") ++inside;
    }
    EXPECT_GE(inside, 2U) << "lines end inside the cross-reference's text";
}

// Thirty "Head" paragraphs on page 1, each with an index mark of its own
// topic; a table of contents and an index too long for their small frames on
// pages 2 and 3 tell how many entries do not show, and every export says so.
// The PDF exporter says once that its pages are done, before it answers with the file.
TEST(ExportCommand, TheExporterSaysOnceWhenItsPagesAreDone) {
    velmora_engine::Session session = session_with(numbered_pages(3));
    // The exporter is fetched and called directly because the callback is part of its request. A
    // command run through the session gives the test no place to hand one in.
    const velmora_engine::exporters::Exporter* exporter = session.exporters->find("pdf");
    ASSERT_NE(exporter, nullptr);
    int said = 0;
    const Value params = params_of("{}");
    const velmora_engine::exporters::Request request{*session.active_doc()->doc, *session.cache, params,
                                                     [&said] { ++said; }};
    const auto exported = (*exporter)(request);
    ASSERT_TRUE(exported) << exported.error().text();
    EXPECT_EQ(said, 1);
    EXPECT_FALSE(exported->bytes.empty());
    // A refused export draws no page.
    const Value refused = params_of(R"({"pages": [9]})");
    EXPECT_FALSE((*exporter)(velmora_engine::exporters::Request{*session.active_doc()->doc, *session.cache, refused,
                                                                [&said] { ++said; }}));
    EXPECT_EQ(said, 1);
}

TEST(ExportCommand, OversetGeneratedStoriesAreCountedAndWarnedAbout) {
    velmora_doc::Document doc = numbered_pages(3);
    doc.styles_mut().paragraph.push_back(velmora_doc::styles::ParagraphStyle{.name = "Head"});
    std::string text;
    for (int i = 1; i <= 30; ++i) text += fmt::format("{}Topic {:02}\uE00D", i == 1 ? "" : "\n", i);
    velmora_doc::story::ParaFormat head;
    head.style = "Head";
    auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 540, 720}, doc.layers->front().id,
                                   text, head);
    ASSERT_TRUE(made);
    velmora_doc::story::Story* heads = doc.story_mut(made->second);
    heads->index_refs.clear();  // the blank records made for the marks
    for (int i = 1; i <= 30; ++i) {
        // One record for each mark, in the order of the marks in the text, so that the index has
        // thirty topics to list.
        heads->index_refs.push_back(velmora_doc::index::IndexRef{.topics = {fmt::format("Topic {:02}", i)}});
    }
    velmora_engine::Session session = session_with(std::move(doc));
    // Pages are counted from 1 here, while SpreadRef::doc above counts from 0. The frame is 128
    // points high, far too little for thirty entries, and the limits below ask that some entries
    // show and most don't.
    const auto toc = session.execute(
        "toc.generate", params_of(R"({"styles": ["Head"], "page": 2, "rect": [72, 72, 300, 200]})"));
    ASSERT_TRUE(toc) << error_of(toc);
    const auto index = session.execute("index.generate", params_of(R"({"page": 3, "rect": [72, 72, 300, 200]})"));
    ASSERT_TRUE(index) << error_of(index);
    const std::uint64_t toc_hidden = toc->find("overset")->as_u64();
    const std::uint64_t index_hidden = index->find("overset")->as_u64();
    EXPECT_EQ(toc->find("entries")->as_u64(), 30U);
    EXPECT_EQ(index->find("entries")->as_u64(), 30U);
    EXPECT_GT(toc_hidden, 10U);
    EXPECT_LT(toc_hidden, 30U);
    EXPECT_GT(index_hidden, 10U);
    EXPECT_LT(index_hidden, 30U);

    const auto answer = session.execute("file.exportPdf", params_of("{}"));
    ASSERT_TRUE(answer) << error_of(answer);
    const std::string warnings = base::json::to_compact(*answer->find("warnings")).value_or("");
    const std::uint64_t toc_story = toc->find("story")->as_u64();
    const std::uint64_t index_story = index->find("story")->as_u64();
    // Each story by its first words.
    const auto named = [&](std::uint64_t story) {
        // The text is read from the session's document, because the two generated stories were
        // made there and don't exist in the document this test built.
        return fmt::format("the story \u201C{}\u201D is overset",
                           velmora_engine::cmd::export_::first_words(session.active_doc()->doc->story(story)->text.str()));
    };
    EXPECT_NE(warnings.find(named(toc_story) + " on page 2"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find(named(index_story) + " on page 3"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find(named(made->second)), std::string::npos) << "the headings all show";
    EXPECT_EQ(warnings.find("story s"), std::string::npos) << warnings;
    // The booklet lays out the same pages by another command, so it has to give the same warning.
    const auto booklet = session.execute("file.printBooklet", params_of("{}"));
    ASSERT_TRUE(booklet) << error_of(booklet);
    EXPECT_NE(base::json::to_compact(*booklet->find("warnings")).value_or("").find(named(toc_story)), std::string::npos);
    if (!base::testing::have_tool("pdftotext")) return;
    // What prints is what the replies say: the entries less those that do not show.
    const auto bytes = decoded(*answer);
    // Ties three things together: the entries made, the number reported as hidden and the text
    // really on the page. If 18 of 30 were reported hidden, pdftotext would have to find 12.
    EXPECT_EQ(occurrences(page_text(bytes, 2), "Topic "), 30U - toc_hidden);
    EXPECT_EQ(occurrences(page_text(bytes, 3), "Topic "), 30U - index_hidden);
}

// A character found only in a face of colour bitmaps is written as the face's
// picture with its text kept: pdftotext finds it and no warning says it was
// left out or drawn as outlines. A sequence the face draws as one picture (a
// family joined by ZWJ, a flag, a skin tone, a flag with a variation
// selector) is one picture carrying the whole sequence.
TEST(ExportCommand, TextOfAColourBitmapFaceIsPrintedAndExtracted) {
    const velmora_fonts::fontdb::FacePtr emoji =
        velmora_fonts::fontdb::FontDb::global().scoped(0).fallback_for(U'\U0001F389', 0, std::nullopt);
    // The expectations hold for this one face. Where the fallback finds no face, or another one,
    // the test has nothing to judge.
    if (!emoji || emoji->family != "Noto Color Emoji") GTEST_SKIP() << "no colour emoji face is installed";
    const std::string_view sequences[] = {
        "\xF0\x9F\x8E\x89",                                                                  // party popper
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6",  // family
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5",                                              // flag of Japan
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                                              // thumbs up, medium skin
        "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88",                // rainbow flag
    };
    std::string line = "Party";
    // A space before each sequence keeps it from joining its neighbour into a longer one, so the
    // five stay five pictures.
    for (const std::string_view seq : sequences) line += " " + std::string(seq);
    line += " time";
    velmora_doc::Document doc = numbered_pages(1);
    ASSERT_TRUE(doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 540, 200}, doc.layers->front().id,
                                   line, {}));
    velmora_engine::Session session = session_with(std::move(doc));
    const auto answer = session.execute("file.exportPdf", params_of("{}"));
    ASSERT_TRUE(answer) << error_of(answer);
    for (const Value& w : answer->find("warnings")->as_array()) EXPECT_FALSE(w.as_string().contains("Emoji")) << w.as_string();
    if (!base::testing::have_tool("pdftotext") || !base::testing::have_tool("pdfimages")) return;
    const auto bytes = decoded(*answer);
    const std::string text = page_text(bytes, 1);
    EXPECT_NE(text.find("Party"), std::string::npos) << text;
    EXPECT_NE(text.find("time"), std::string::npos) << text;
    for (const std::string_view seq : sequences) EXPECT_NE(text.find(seq), std::string::npos) << seq << " in " << text;
    // One picture a sequence, each with its soft mask.
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    const std::string images = base::testing::run_tool("pdfimages -list " + file.quoted()).value_or("");
    // Each picture adds a soft mask row to pdfimages' list, so counting the rows counts the
    // pictures. A family drawn as separate people would give more than five.
    EXPECT_EQ(occurrences(images, " smask "), std::size(sequences)) << images;
}

// One colour emoji costs neither standard: under PDF/X-4 its picture is sRGB by an ICC profile (which the
// CMYK intent allows), under PDF/A-2b RGB under the file's sRGB intent, never asking to be smoothed; the
// file is sound and the picture's colours print.
TEST(ExportCommand, ColourEmojiExportsUnderEachStandard) {
    const velmora_fonts::fontdb::FacePtr emoji =
        velmora_fonts::fontdb::FontDb::global().scoped(0).fallback_for(U'\U0001F389', 0, std::nullopt);
    if (!emoji || emoji->family != "Noto Color Emoji") GTEST_SKIP() << "no colour emoji face is installed";
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdfimages") ||
        !base::testing::have_tool("pdftoppm")) {
        GTEST_SKIP() << "qpdf or Poppler missing";
    }
    velmora_doc::Document doc = numbered_pages(1);
    velmora_doc::story::ParaFormat big;
    // Set large so that the picture covers enough pixels at 72 dpi for the colour counts below to
    // be clear of their limit of 20.
    big.chars.size = 48.0;
    ASSERT_TRUE(doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {72, 72, 540, 300}, doc.layers->front().id,
                                   "Party \xF0\x9F\x8E\x89", big));
    // The second value is what pdfimages shows in its colour column: "icc" for a picture with a
    // profile of its own, "rgb" for plain device RGB.
    const std::pair<std::string_view, std::string_view> cases[] = {{"x4", "icc"}, {"a2b", "rgb"}};
    for (const auto& [standard, space] : cases) {
        velmora_engine::Session session = session_with(doc);
        const auto answer = session.execute("file.exportPdf", params_of(fmt::format(R"({{"standard": "{}"}})", standard)));
        ASSERT_TRUE(answer) << standard << ": " << error_of(answer);
        const auto bytes = decoded(*answer);
        EXPECT_TRUE(qpdf_clean(bytes)) << standard;
        EXPECT_EQ(text_of(bytes).find("/Interpolate true"), std::string::npos) << standard;
        base::testing::ScratchFile file(".pdf");
        file.write(bytes);
        // pdfimages: "page num type width height color comp bpc enc interp object ID …", one row a picture.
        const std::string images = base::testing::run_tool("pdfimages -list " + file.quoted()).value_or("");
        std::istringstream rows(images);
        std::string row;
        std::size_t pictures = 0;
        while (std::getline(rows, row)) {
            std::istringstream cells(row);
            std::string page, num, type, width, height, color, comp, bpc, enc, interp;
            // The ruled line under the headings has too few cells and fails to read. The heading
            // row does read, but its third cell is "type", so the next check drops it along with
            // the soft masks.
            if (!(cells >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp)) continue;
            if (type != "image") continue;
            ++pictures;
            EXPECT_EQ(color, space) << standard << ": " << row;
            EXPECT_EQ(interp, "no") << standard << ": " << row;
        }
        EXPECT_EQ(pictures, 1U) << images;
        // The party popper's warm and cool colours in Poppler's drawing of the page.
        const std::string ppm = base::testing::run_tool("pdftoppm -r 72 " + file.quoted()).value_or("");
        int w = 0, h = 0, max = 0, consumed = 0;
        ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &consumed), 3) << standard;
        const std::size_t start = static_cast<std::size_t>(consumed) + 1;
        ASSERT_GE(ppm.size(), start + 3 * std::size_t(w) * std::size_t(h));
        // Counts pixels in which red and blue lie more than 80 apart, in each direction. Black
        // text and white paper have them about equal and add to neither, so both counts rise only
        // if the picture's colours are really drawn.
        std::size_t warm = 0, cool = 0;
        for (std::size_t i = start; i + 2 < ppm.size(); i += 3) {
            const int r = static_cast<unsigned char>(ppm[i]), b = static_cast<unsigned char>(ppm[i + 2]);
            warm += r > b + 80;
            cool += b > r + 80;
        }
        EXPECT_GT(warm, 20U) << standard;
        EXPECT_GT(cool, 20U) << standard;
    }
}

TEST(ExportCommand, TransitionsFromTheFirstPageOfASpreadOnly) {
    velmora_doc::Document doc = facing_pages(3);
    // Spread 1 holds pages 2 and 3: a transition on its second page only.
    doc.spread_mut(velmora_doc::edit::SpreadRef::doc(1))->pages[1].transition = velmora_doc::page::PageTransition{};
    // The session gets a copy, so the change to `doc` further down doesn't reach it, and a second
    // session is needed to see that change.
    velmora_engine::Session session = session_with(doc);
    const auto answer = session.execute("file.exportPdf", params_of("{}"));
    ASSERT_TRUE(answer) << error_of(answer);
    // The transition set on the spread's second page has no effect by itself, not even on that
    // page.
    EXPECT_EQ(text_of(decoded(*answer)).find("/Trans"), std::string::npos);

    doc.spread_mut(velmora_doc::edit::SpreadRef::doc(1))->pages[0].transition = velmora_doc::page::PageTransition{};
    velmora_engine::Session first = session_with(doc);
    const auto both = first.execute("file.exportPdf", params_of("{}"));
    ASSERT_TRUE(both) << error_of(both);
    const std::string text = text_of(decoded(*both));
    std::size_t count = 0;
    for (std::size_t at = text.find("/Trans<<"); at != std::string::npos; at = text.find("/Trans<<", at + 1)) ++count;
    EXPECT_EQ(count, 2U) << "both pages of the spread take its first page's transition";
}

// The page groups follow the standard: CMYK for PDF/X-4 whatever the
// document's blend space, RGB for PDF/A, else the document's own.
TEST(ExportCommand, BlendSpaceGroupsFollowTheStandard) {
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf missing";
    velmora_doc::Document doc = facing_pages(3);
    // Half-opaque with a fill and a stroke: a group of its own.
    velmora_doc::item::Item half = rect_item(doc, {100, 100, 200, 150}, "Red");
    half.opacity = 0.5f;
    half.stroke.make_mut().swatch = "Red";
    half.stroke.make_mut().weight = 2.0;
    place(doc, 1, std::move(half));
    // A half-opaque Multiply fill: a mark that blends by itself, no group.
    velmora_doc::item::Item lone = rect_item(doc, {100, 200, 200, 250}, "Blue");
    lone.opacity = 0.5f;
    lone.blend = velmora_color::blend::BlendMode::Multiply;
    place(doc, 1, std::move(lone));
    struct Case {
        velmora_doc::BlendSpace space;
        std::string_view standard;
        std::string_view group;
    };
    // The first and third rows have the document's blend space at odds with the standard, and the
    // standard wins. The rows with "none" show that the document's own space is used otherwise.
    const Case cases[] = {
        {velmora_doc::BlendSpace::Rgb, "x4", "/DeviceCMYK"},   {velmora_doc::BlendSpace::Rgb, "none", "/DeviceRGB"},
        {velmora_doc::BlendSpace::Cmyk, "a2b", "/DeviceRGB"},  {velmora_doc::BlendSpace::Cmyk, "none", "/DeviceCMYK"},
    };
    for (const Case& c : cases) {
        // `doc` is changed in place for each case and then copied into a fresh session, so no case
        // sees a composition or setting left over from the one before.
        doc.settings.make_mut().blend_space = c.space;
        velmora_engine::Session session = session_with(doc);
        const auto answer =
            session.execute("file.exportPdf", params_of(fmt::format(R"({{"standard": "{}"}})", c.standard)));
        ASSERT_TRUE(answer) << error_of(answer);
        const auto bytes = decoded(*answer);
        EXPECT_TRUE(qpdf_clean(bytes)) << c.standard;
        if (base::testing::have_tool("gs")) {
            EXPECT_TRUE(gs_clean(bytes)) << c.standard;
        }
        const std::string json = qpdf_json_of(bytes);
        // These searches rely on qpdf writing a dictionary's keys in sorted order, which puts /BM
        // before /Type and /ca after both.
        EXPECT_EQ(occurrences(json, "\"/BM\":\"/Multiply\",\"/Type\":\"/ExtGState\",\"/ca\":0.5"), 1U)
            << c.standard << ": the fill's own state";
        const std::string other = c.group == "/DeviceRGB" ? "/DeviceCMYK" : "/DeviceRGB";
        auto page_groups = [&](std::string_view space) {
            // The /MediaBox right after the group ties the match to page objects. A form's group
            // has the same content but no media box after it, so it doesn't count here.
            return occurrences(json, fmt::format("\"/Group\":{{\"/CS\":\"{}\",\"/S\":\"/Transparency\","
                                                 "\"/Type\":\"/Group\"}},\"/MediaBox\"",
                                                 space));
        };
        EXPECT_EQ(page_groups(c.group), 2U) << c.standard << ": the two pages of the frame's spread";
        EXPECT_EQ(page_groups(other), 0U) << c.standard;
        // The half-opaque frame's own group too: every group blends in the one space.
        EXPECT_GT(occurrences(json, fmt::format("\"/CS\":\"{}\"", c.group)), 2U) << c.standard;
        EXPECT_EQ(occurrences(json, fmt::format("\"/CS\":\"{}\"", other)), 0U) << c.standard;
    }
}

TEST(BookletCommand, SheetsOrderAndSizes) {
    velmora_engine::Session session = session_with(numbered_pages(5, 595.276, 841.89));
    // The type's name is matched with its case: "TwoUp" is refused here, while "twoUp" is accepted
    // below.
    const auto wrong = session.execute("file.printBooklet", params_of(R"({"type": "TwoUp"})"));
    EXPECT_EQ(error_of(wrong),
              "invalid parameters for `file.printBooklet`: unknown type `TwoUp` (saddleStitch, twoUpConsecutive)");
    // A type that isn't text falls back to saddle stitch: 5 pages are filled up to 8 places, two
    // to a sheet side, which gives 4. Two pages side by side in order need only 3, the last one
    // half empty.
    const auto saddle = session.execute("file.printBooklet", params_of(R"({"type": 1})"));
    ASSERT_TRUE(saddle) << error_of(saddle);
    EXPECT_EQ(saddle->find("sheets")->as_u64(), 4U);
    EXPECT_TRUE(saddle->find("warnings")->is_array());
    const auto two_up = session.execute("file.printBooklet", params_of(R"({"type": "twoUp"})"));
    ASSERT_TRUE(two_up) << error_of(two_up);
    EXPECT_EQ(two_up->find("sheets")->as_u64(), 3U);

    if (!base::testing::have_tool("qpdf")) return;
    EXPECT_TRUE(qpdf_clean(decoded(*saddle)));
    // Two pages of 595.276 make 1190.552, and a space of 18 brings that to 1208.552. A negative
    // space counts as none, so -10 leaves the width at 1190.552.
    for (const auto& [space, width] : {std::pair{18.0, 1208.552}, std::pair{-10.0, 1190.552}}) {
        const auto answer = session.execute("file.printBooklet", params_of(fmt::format(R"({{"spaceBetween": {}}})", space)));
        ASSERT_TRUE(answer) << error_of(answer);
        const std::string json = qpdf_json_of(decoded(*answer));
        const std::size_t box = json.find("\"/MediaBox\":[");
        ASSERT_NE(box, std::string::npos);
        double numbers[4] = {};
        // 13 is the length of the text searched for, so this starts at the first number. With the
        // commas turned into blanks the stream reads four numbers and ignores whatever else was
        // cut out with them.
        std::string rest = json.substr(box + 13, 200);
        std::replace(rest.begin(), rest.end(), ',', ' ');
        std::istringstream in(rest);
        in >> numbers[0] >> numbers[1] >> numbers[2] >> numbers[3];
        EXPECT_NEAR(numbers[2] - numbers[0], width, 0.001) << space;
        EXPECT_NEAR(numbers[3] - numbers[1], 841.89, 0.001) << space;
    }
}

// A folder of stub spooler programs first on PATH for one test.
class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name together keep tests that run at the same time out
        // of each other's folders.
        dir_ = fs::temp_directory_path() / ("velmora-print-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        const char* path = std::getenv("PATH");
        // Copied into a string at once, because the text getenv points to may change when setenv
        // is called. An unset PATH is kept as an empty one.
        old_path_ = path != nullptr ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }
    // The environment belongs to the whole process, so PATH has to be put back or later tests
    // would look for their tools in a folder that is gone.
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void stub(std::string_view name, std::string_view body) {
        const fs::path file = dir_ / name;
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete before it is made executable. Stubbing a name again replaces the earlier
        // script. In the body, $D is the test's folder.
        std::ofstream(file) << "#!/bin/sh\nD='" << dir_.string() << "'\n" << body << "\n";
        ::chmod(file.c_str(), 0755);
    }
    fs::path dir_;
    std::string old_path_;
};

TEST_F(PrintCommand, DryRunsCopiesAndPages) {
    // The stub leaves a file behind when it runs, which tells a dry run from a real one. It reads
    // its input to the end so that the command can hand over the whole document.
    stub("lp", R"(touch "$D/printed"; cat > /dev/null)");
    velmora_engine::Session session = session_with(numbered_pages(5));
    const auto dry = session.execute("file.print", params_of(R"({"dryRun": true, "printer": 4})"));
    ASSERT_TRUE(dry) << error_of(dry);
    // A printer that isn't text counts as none: the command line has no -d and the answer's
    // printer is null.
    EXPECT_EQ(base::json::to_compact(*dry->find("command")),
              R"(["lp","-n","1","-t","Numbers","-o","collate=true","-o","print-scaling=auto-fit"])");
    EXPECT_TRUE(dry->find("printer")->is_null());
    EXPECT_EQ(dry->find("pages")->as_u64(), 5U);
    EXPECT_GT(dry->find("bytes")->as_u64(), 0U);
    EXPECT_FALSE(fs::exists(dir_ / "printed"));

    struct Case {
        std::string_view json;
        std::uint64_t copies;
        std::uint64_t pages;
    };
    // Copies are held between 1 and 999: 0 and -3 become 1, and 5000 becomes 999. A count that
    // isn't a whole number isn't rounded but replaced by 1, as 2.5 shows. The page range "1-3,5"
    // selects 3 + 1 = 4 pages.
    const Case cases[] = {
        {R"({"dryRun": true, "copies": 0})", 1, 5},
        {R"({"dryRun": true, "copies": 5000})", 999, 5},
        {R"({"dryRun": true, "copies": 2.5})", 1, 5},
        {R"({"dryRun": true, "copies": -3})", 1, 5},
        {R"({"dryRun": true, "copies": 12, "pages": "1-3,5"})", 12, 4},
    };
    for (const Case& c : cases) {
        const auto answer = session.execute("file.print", params_of(c.json));
        ASSERT_TRUE(answer) << c.json << ": " << error_of(answer);
        EXPECT_EQ(answer->find("copies")->as_u64(), c.copies) << c.json;
        EXPECT_EQ(answer->find("pages")->as_u64(), c.pages) << c.json;
    }
    // This call isn't a dry run, so the missing file below shows that an empty page selection is
    // refused before lp is started.
    const auto empty = session.execute("file.print", params_of(R"({"pages": []})"));
    EXPECT_EQ(error_of(empty), "nothing to export (no pages selected)");
    EXPECT_FALSE(fs::exists(dir_ / "printed"));
    // "dryRun" given as text prints.
    const auto printed = session.execute("file.print", params_of(R"({"dryRun": "true"})"));
    ASSERT_TRUE(printed) << error_of(printed);
    EXPECT_TRUE(fs::exists(dir_ / "printed"));
}

TEST_F(PrintCommand, SubmitsTheDocumentAndReportsTheSpooler) {
    // The stub writes each argument with a zero byte after it, because the title contains a line
    // break and lines couldn't tell the arguments apart. The raw string needs its own delimiter,
    // as the script itself contains a bracket followed by a quote.
    stub("lp", R"sh(printf '%s\0' "$@" > "$D/argv"; cat > "$D/job.pdf"; echo "request id is Office_Laser-42 (1 file(s))")sh");
    velmora_doc::Document doc = numbered_pages(2);
    // Quotes, a semicolon, a command substitution and a line break: if the arguments passed
    // through a shell on their way to lp, this title would be split or run.
    doc.title = "Q3 \"; $(rm x)\nreport";
    velmora_engine::Session session = session_with(doc);
    const auto answer = session.execute("file.print", params_of(R"({"printer": "Office_Laser", "copies": 2})"));
    ASSERT_TRUE(answer) << error_of(answer);
    EXPECT_EQ(answer->find("printer")->as_string(), "Office_Laser");
    std::ifstream argv_in(dir_ / "argv", std::ios::binary);
    const std::string argv((std::istreambuf_iterator<char>(argv_in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (const std::string& arg : {std::string("-d"), std::string("Office_Laser"), std::string("-n"), std::string("2"),
                                   std::string("-t"), doc.title, std::string("-o"), std::string("collate=true"),
                                   std::string("-o"), std::string("print-scaling=auto-fit")}) {
        expected += arg;
        // Added as a single character, since a zero byte in a string literal would end the text
        // there.
        expected += '\0';
    }
    EXPECT_EQ(argv, expected) << "the title arrives as one argument, untouched";
    std::ifstream pdf_in(dir_ / "job.pdf", std::ios::binary);
    const std::vector<std::uint8_t> job((std::istreambuf_iterator<char>(pdf_in)), std::istreambuf_iterator<char>());
    // What reached lp's input is as long as the answer says, so nothing was cut off on the way.
    EXPECT_EQ(job.size(), answer->find("bytes")->as_u64());
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(job));
    }

    // This replaces the first stub. What the spooler writes to its error output becomes the
    // command's message, including the "lp: " that the stub prints itself.
    stub("lp", R"(echo "lp: The printer or class does not exist." >&2; exit 1)");
    EXPECT_EQ(error_of(session.execute("file.print", params_of("{}"))),
              "invalid parameters for `file.print`: lp: The printer or class does not exist.");
    ::setenv("PATH", dir_.c_str(), 1);
    // PATH now holds this folder alone, so without the stub no lp can be found, not even one
    // installed on the system.
    fs::remove(dir_ / "lp");
    EXPECT_EQ(error_of(session.execute("file.print", params_of("{}"))),
              "invalid parameters for `file.print`: the print spooler is not available: No such file or directory");
    // With no lpstat to ask, the list of printers is empty and the default null. Unlike printing,
    // this is not an error.
    const auto none = session.execute("file.printers", params_of("{}"));
    ASSERT_TRUE(none);
    EXPECT_EQ(base::json::to_compact(*none), R"({"default":null,"printers":[]})");
}

TEST_F(PrintCommand, PrinterList) {
    // The two calls overlap: -p names the printers and the default, -e adds names such as
    // Office_Laser/duplex. The expected list has the names from -p first, then those from -e that
    // aren't there yet, so Office_Laser appears once.
    stub("lpstat", R"(case "$1" in
-p) printf 'printer Office_Laser is idle.\nprinter Lobby is idle.\nsystem default destination: Lobby\n';;
-e) printf 'Office_Laser\nOffice_Laser/duplex\n';;
esac)");
    // No document is opened, as listing printers doesn't need one.
    velmora_engine::Session session = velmora_engine::new_session();
    command::install(session);
    const auto answer = session.execute("file.printers", params_of("{}"));
    ASSERT_TRUE(answer) << error_of(answer);
    EXPECT_EQ(base::json::to_compact(*answer),
              R"({"default":"Lobby","printers":["Office_Laser","Lobby","Office_Laser/duplex"]})");
}

// Gives each test a folder for its chapters and a session with the PDF services installed. The
// folder is named by the process alone, so tests in one process use the same path one after
// another, and TearDown has to empty it for the next.
class BookCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmora-book-pdf-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        command::install(session_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void chapter(const std::string& name, std::uint64_t pages) { chapter(name, numbered_pages(pages)); }
    void chapter(const std::string& name, const velmora_doc::Document& doc) {
        const auto bytes = velmora_format::save(doc);
        // A failed ASSERT in a helper leaves only the helper. The test itself goes on and then
        // fails where it uses the chapter.
        ASSERT_TRUE(bytes);
        // The stream closes when the helper returns, so the chapter is completely on disk before
        // book.add or an export reads it.
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    velmora_engine::cmd::Result run(std::string_view name, const std::string& json) {
        return session_.execute(name, params_of(json));
    }
    fs::path dir_;
    velmora_engine::Session session_ = velmora_engine::new_session();
};

TEST_F(BookCommand, ChaptersJoinedInOrder) {
    ASSERT_TRUE(run("book.new", fmt::format(R"({{"path": "{}"}})", (dir_ / "b.vmbook").string())));
    // A new book has no chapters and is refused with the same message as a selection without
    // pages.
    EXPECT_EQ(error_of(run("book.exportPdf", "{}")), "nothing to export (no pages selected)");
    chapter("one.vmd", 3);
    chapter("two.vmd", 5);
    // The chapter is named relative to the book, whose file lies in the same folder.
    ASSERT_TRUE(run("book.add", R"({"path": "one.vmd"})"));
    ASSERT_TRUE(run("book.add", R"({"path": "two.vmd"})"));
    const auto answer = run("book.exportPdf", "{}");
    ASSERT_TRUE(answer) << error_of(answer);
    EXPECT_EQ(answer->find("pages")->as_u64(), 8U);
    // Without a path the file comes back in the answer as base64. With one, as below, the answer
    // names the path and the bytes are on disk.
    EXPECT_EQ(answer->find("path"), nullptr);
    EXPECT_EQ(base::json::to_compact(*answer->find("warnings")), "[]");
    const auto bytes = decoded(*answer);
    EXPECT_EQ(answer->find("bytes")->as_u64(), bytes.size());
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(bytes));
    }
    const fs::path target = dir_ / "book.pdf";
    const auto written = run("book.exportPdf", fmt::format(R"({{"path": "{}"}})", target.string()));
    ASSERT_TRUE(written) << error_of(written);
    EXPECT_EQ(written->find("path")->as_string(), target.string());
    EXPECT_EQ(fs::file_size(target), written->find("bytes")->as_u64());

    // A program asked to end stops between chapters.
    base::cancel::ENDING = true;
    const auto stopped = run("book.exportPdf", "{}");
    // Cleared before any check is made. The flag belongs to the whole process, so leaving it set
    // would stop the exports of later tests too.
    base::cancel::ENDING = false;
    EXPECT_NE(error_of(stopped).find(base::cancel::kStoppedText), std::string::npos) << error_of(stopped);
}

// Chapters that blend alike go straight into the book's file, a face they
// share embedded once; a chapter that blends in another space sends the book
// the way of the chapters' own files joined, each with its own fonts.
TEST_F(BookCommand, OneFileForChaptersThatBlendAlike) {
    ASSERT_TRUE(run("book.new", fmt::format(R"({{"path": "{}"}})", (dir_ / "b.vmbook").string())));
    const auto with_words = [&](const std::string& name, std::uint64_t pages, const std::string& words,
                                velmora_doc::BlendSpace blend) {
        velmora_doc::Document doc = numbered_pages(pages);
        doc.settings.make_mut().blend_space = blend;
        // The words go on the chapter's last page: each page is a spread of its own here and
        // spreads count from 0, hence pages - 1.
        ASSERT_TRUE(doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(pages - 1), {72, 72, 540, 200},
                                       doc.layers->front().id, words, {}));
        chapter(name, doc);
        ASSERT_TRUE(run("book.add", fmt::format(R"({{"path": "{}"}})", name)));
    };
    with_words("one.vmd", 2, "Alpha chapter words", velmora_doc::BlendSpace::Cmyk);
    with_words("two.vmd", 1, "Beta chapter words", velmora_doc::BlendSpace::Cmyk);
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdftotext")) GTEST_SKIP() << "no qpdf or pdftotext";
    struct Expected {
        std::uint64_t pages;
        std::size_t faces;  // embedded font programs
        bool joined;        // pages drawn as forms of the chapters' files
    };
    const auto check = [&](const Expected& want, const std::vector<std::pair<int, std::string>>& texts) {
        const auto answer = run("book.exportPdf", "{}");
        ASSERT_TRUE(answer) << error_of(answer);
        EXPECT_EQ(answer->find("pages")->as_u64(), want.pages);
        const auto bytes = decoded(*answer);
        EXPECT_TRUE(qpdf_clean(bytes));
        const std::string json = qpdf_json_of(bytes);
        // Each embedded face has one font descriptor, so their number tells whether the chapters
        // share a face or bring their own.
        EXPECT_EQ(occurrences(json, R"("/Type":"/FontDescriptor")"), want.faces);
        // A page made from a chapter's finished file draws that file's page as a form named /Fx0,
        // so the name shows which of the two ways the book took.
        EXPECT_EQ(json.find("/Fx0") != std::string::npos, want.joined);
        for (const auto& [page, text] : texts) EXPECT_NE(page_text(bytes, page).find(text), std::string::npos) << page;
    };
    // Two chapters in the same blend space give 2 + 1 pages and share one face. The first
    // chapter's words are on its second page, and the second chapter starts on page 3.
    check({3, 1, false}, {{2, "Alpha chapter words"}, {3, "Beta chapter words"}});
    with_words("three.vmd", 1, "Gamma chapter words", velmora_doc::BlendSpace::Rgb);
    // One chapter in another space changes the way for the whole book: all three are joined as
    // files, so the same face is now embedded three times.
    check({4, 3, true}, {{2, "Alpha chapter words"}, {3, "Beta chapter words"}, {4, "Gamma chapter words"}});
    // A chapter that can't be read ends the export while the one before it is being composed ahead.
    fs::remove(dir_ / "three.vmd");
    // The message has to name the file that couldn't be read, as the book has several.
    EXPECT_NE(error_of(run("book.exportPdf", "{}")).find("three.vmd"), std::string::npos);
}

// The chapters after the one written are loaded and composed ahead, several
// at once: each chapter's words still land on its own pages, in book order,
// however many chapters are past the ones under way, and a chapter that
// can't be read well ahead of the one written still ends the export.
TEST_F(BookCommand, ChaptersComposedAheadKeepToTheirOwnPages) {
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdftotext")) GTEST_SKIP() << "no qpdf or pdftotext";
    ASSERT_TRUE(run("book.new", fmt::format(R"({{"path": "{}"}})", (dir_ / "b.vmbook").string())));
    constexpr int kChapters = 7;
    for (int c = 0; c < kChapters; ++c) {
        // Chapters alternate between 2 and 1 pages, so a chapter put in the wrong place would
        // shift the pages after it. Four of 2 and three of 1 make the 11 expected below.
        const std::uint64_t pages = c % 2 == 0 ? 2 : 1;
        velmora_doc::Document doc = numbered_pages(pages);
        for (std::uint64_t p = 0; p < pages; ++p) {
            ASSERT_TRUE(doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(p), {72, 72, 540, 200},
                                           doc.layers->front().id, fmt::format("Chapter{}page{} words", c, p), {}));
        }
        chapter(fmt::format("c{}.vmd", c), doc);
        ASSERT_TRUE(run("book.add", fmt::format(R"({{"path": "c{}.vmd"}})", c)));
    }
    const auto answer = run("book.exportPdf", "{}");
    ASSERT_TRUE(answer) << error_of(answer);
    ASSERT_EQ(answer->find("pages")->as_u64(), 11U);
    const auto bytes = decoded(*answer);
    EXPECT_TRUE(qpdf_clean(bytes));
    // Runs on through all the chapters, while `p` starts again in each, so every page is checked
    // for its own chapter and page number.
    int page = 1;
    for (int c = 0; c < kChapters; ++c) {
        for (int p = 0; p < (c % 2 == 0 ? 2 : 1); ++p, ++page) {
            const std::string text = page_text(bytes, page);
            EXPECT_NE(text.find(fmt::format("Chapter{}page{} words", c, p)), std::string::npos) << page << ": " << text;
        }
    }
    // This is the sixth of seven chapters, far enough back that chapters before it are still being
    // written when reading it fails.
    fs::remove(dir_ / "c5.vmd");
    EXPECT_NE(error_of(run("book.exportPdf", "{}")).find("c5.vmd"), std::string::npos);
}

// A book exported twice is the same file byte for byte (its dates and the /ID they enter aside),
// however the threads that load, compose, set out and deflate its chapters ahead of the writer
// happened to run: chapters of threaded stories over several pages each.
TEST_F(BookCommand, TheSameBookIsTheSameFileWhateverTheThreadsDid) {
    ASSERT_TRUE(run("book.new", fmt::format(R"({{"path": "{}"}})", (dir_ / "b.vmbook").string())));
    constexpr int kChapters = 4;
    for (int c = 0; c < kChapters; ++c) {
        // Chapters of 3, 4, 3 and 4 pages make the 14 expected below, and the text grows with the
        // chapter, so the threads have unequal amounts of work.
        const std::size_t pages = 3 + c % 2;
        chapter(fmt::format("n{}.vmd", c),
                velmora_pdf::bench::novel(velmora_pdf::bench::novel_text(pages * 1300 + 700 * c), pages));
        ASSERT_TRUE(run("book.add", fmt::format(R"({{"path": "n{}.vmd"}})", c)));
    }
    // Takes out what may differ between two exports of the same book: the dates in PDF strings up
    // to the closing bracket, the dates in the XMP metadata up to the next tag, and both halves of
    // the /ID.
    const auto undated = [](const std::vector<std::uint8_t>& bytes) {
        std::string text(bytes.begin(), bytes.end());
        text = std::regex_replace(text, std::regex(R"(D:\d{14}[^)]*)"), "D:");
        text = std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[^<]*)"), "T");
        return std::regex_replace(text, std::regex(R"(/ID\[<[0-9A-Fa-f]+><[0-9A-Fa-f]+>\])"), "/ID");
    };
    std::vector<std::string> files;
    for (int round = 0; round < 2; ++round) {
        const auto answer = run("book.exportPdf", "{}");
        ASSERT_TRUE(answer) << error_of(answer);
        EXPECT_EQ(answer->find("pages")->as_u64(), 14U);
        files.push_back(undated(decoded(*answer)));
    }
    // Two empty files would be equal as well, so the size is checked before the comparison.
    EXPECT_GT(files[0].size(), 10000U);
    EXPECT_TRUE(files[0] == files[1]) << "the files differ from byte " << std::ranges::mismatch(files[0], files[1]).in1 - files[0].begin();
}

// A chapter's cross-reference shows the page its target prints on, whether
// the book's export starts from the pages kept when the chapter was saved,
// from those the last export settled on, from pages that no longer hold, or
// from none.
TEST_F(BookCommand, CrossReferencesShowTheirTargetsPages) {
    if (!base::testing::have_tool("pdftotext")) GTEST_SKIP() << "no pdftotext";
    std::string text = "Where it is: [x].";
    // Thirty long paragraphs push the heading well away from the reference on page 1. The test
    // needs it on page 3 or later.
    for (int p = 0; p < 30; ++p) {
        text += "\n";
        for (int s = 0; s < 9; ++s) text += "The quick brown fox jumps over the lazy dog near the river bank. ";
    }
    text += "\nTarget heading.";
    // A failed command, a missing key or a value of another kind gives 0, so that the tests can
    // put the number straight into the next command.
    const auto number = [](const velmora_engine::cmd::Result& answer, std::string_view key) -> std::uint64_t {
        const base::json::Value* value = answer ? answer->find(key) : nullptr;
        return value != nullptr && value->kind() == base::json::Kind::U64 ? value->as_u64() : 0;
    };
    ASSERT_TRUE(run("file.new", R"({"preset": "Letter", "pages": 2})"));
    const auto made = run("frame.create", R"({"rect": [54, 54, 558, 738], "content": "text", "text": )" +
                                              base::json::to_compact(base::json::Value(text)).value() + "}");
    ASSERT_TRUE(made) << error_of(made);
    const std::uint64_t story = number(made, "story");
    // The document starts with two pages. The heading is expected on page 3 or later, so the text
    // has to flow on past the frame made here.
    ASSERT_TRUE(run("text.thread", fmt::format(R"({{"from": {}, "rect": [54, 54, 558, 738], "spread": 1, "autoflow": true}})",
                                               number(made, "id"))));
    ASSERT_TRUE(run("xref.defineFormat", R"({"name": "Page", "definition": "see page <pageNum />"})"));
    const std::size_t token = text.find("[x]");
    // Selects the three characters of [x], so that the reference ends up right before the full
    // stop, which the search below counts on.
    ASSERT_TRUE(run("text.select", fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})", story, token, token + 3)));
    const auto inserted = run("xref.insert", R"({"paragraph": "Target heading.", "format": "Page"})");
    ASSERT_TRUE(inserted) << error_of(inserted);
    ASSERT_TRUE(run("xref.list", "{}"));  // the pages settled, as the window's composition settles them
    const fs::path file = dir_ / "xrefs.vmd";
    ASSERT_TRUE(run("file.saveAs", fmt::format(R"({{"path": "{}"}})", file.string())));
    ASSERT_TRUE(session_.saved_xref_pages->of(file)) << "kept as saved";
    // With the document closed, the book has to take the chapter from its file, together with the
    // pages kept for that file.
    ASSERT_TRUE(run("file.close", "{}"));
    ASSERT_TRUE(run("book.new", fmt::format(R"({{"path": "{}"}})", (dir_ / "b.vmbook").string())));
    ASSERT_TRUE(run("book.add", R"({"path": "xrefs.vmd"})"));

    velmora_compose::xref::XrefIndex wrong;
    // Puts the heading on the first page, labelled "1", which can't be right, as the heading is on
    // page 3 or later.
    wrong.anchors[number(inserted, "target")] = {0, "1"};
    struct Case {
        std::string_view start;
        std::shared_ptr<const velmora_compose::xref::XrefIndex> pages;  // put in place of the kept ones, unless null
        bool forget;
    };
    // The order matters: the second case changes nothing and starts from what the first export
    // left behind. The third and fourth replace or remove the kept pages before they export.
    const Case cases[] = {{"as saved", nullptr, false},
                          {"as the last export settled them", nullptr, false},
                          {"pages that do not hold", std::make_shared<const velmora_compose::xref::XrefIndex>(wrong), false},
                          {"none", nullptr, true}};
    for (const Case& c : cases) {
        if (c.pages) session_.saved_xref_pages->remember(file, c.pages);
        if (c.forget) session_.saved_xref_pages->remember(file, nullptr);
        const auto answer = run("book.exportPdf", "{}");
        ASSERT_TRUE(answer) << error_of(answer);
        const auto bytes = decoded(*answer);
        const auto pages = static_cast<int>(answer->find("pages")->as_u64());
        // The page is found from the printed text and not from any index, so it is independent of
        // what the export believed. The reference shows only a number, so page 1 doesn't match the
        // heading's words.
        int target = 0;
        for (int page = 1; page <= pages; ++page)
            if (page_text(bytes, page).find("Target heading.") != std::string::npos) target = page;
        EXPECT_GE(target, 3) << c.start;
        const std::string first = page_text(bytes, 1);
        // The full stop is part of the search, so "see page 1" isn't found in "see page 12".
        EXPECT_NE(first.find(fmt::format("see page {}.", target)), std::string::npos) << c.start << ": " << first;
        EXPECT_TRUE(session_.saved_xref_pages->of(file)) << c.start << ": kept as exported";
    }
}

// A chapter's story that runs out of room is named in the book's warnings,
// with its document and page, and the joined file prints only what shows.
TEST_F(BookCommand, OversetStoriesOfEveryChapterAreNamed) {
    ASSERT_TRUE(run("book.new", fmt::format(R"({{"path": "{}"}})", (dir_ / "b.vmbook").string())));
    chapter("one.vmd", 1);
    velmora_doc::Document doc = numbered_pages(2);
    std::string text = "Shown words";
    // Sixty lines and a last word in a frame 68 points high: the first words fit, while
    // "Unprintedword" is sure to be among those that don't.
    for (int i = 0; i < 60; ++i) text += fmt::format("\nLine {} of the story", i);
    text += "\nUnprintedword";
    const auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(1), {72, 72, 300, 140},
                                         doc.layers->front().id, text, {});
    ASSERT_TRUE(made);
    chapter("two.vmd", doc);
    ASSERT_TRUE(run("book.add", R"({"path": "one.vmd"})"));
    ASSERT_TRUE(run("book.add", R"({"path": "two.vmd"})"));
    const auto answer = run("book.exportPdf", "{}");
    ASSERT_TRUE(answer) << error_of(answer);
    const base::json::Value* warnings = answer->find("warnings");
    ASSERT_NE(warnings, nullptr);
    std::vector<std::string> listed;
    for (const Value& w : warnings->as_array()) listed.push_back(w.as_string());
    // The chapter's own warnings come along, each under its document's name.
    EXPECT_THAT(listed, ::testing::Each(::testing::StartsWith("two.vmd: "))) << "one.vmd has nothing to say";
    EXPECT_THAT(listed, ::testing::Contains(::testing::StartsWith("two.vmd: overprint is not exported yet")));
    // The page in a warning is counted within the chapter: page 2 of two.vmd is page 3 of the
    // book, as the one page of one.vmd comes first. The text checks below therefore look at page
    // 3.
    EXPECT_THAT(listed, ::testing::Contains(::testing::AllOf(
                            ::testing::StartsWith("two.vmd: the story \u201CShown words Line 0 of the story Line 1\u2026\u201D is "
                                                   "overset on page 2: "),
                            ::testing::EndsWith(" characters are not printed"))));
    if (!base::testing::have_tool("pdftotext")) return;
    const auto bytes = decoded(*answer);
    EXPECT_NE(page_text(bytes, 3).find("Shown words"), std::string::npos);
    EXPECT_EQ(page_text(bytes, 3).find("Unprintedword"), std::string::npos);
}

// A book under PDF/X-4 or PDF/A-2b: every chapter and the joined file carry
// the standard's version, output intent and identification, and each page
// keeps its trim box; what the command does not take is refused.
TEST_F(BookCommand, StandardsForEveryChapterAndTheJoinedFile) {
    ASSERT_TRUE(run("book.new", fmt::format(R"({{"path": "{}"}})", (dir_ / "b.vmbook").string())));
    chapter("one.vmd", 2);
    chapter("two.vmd", 1);
    ASSERT_TRUE(run("book.add", R"({"path": "one.vmd"})"));
    ASSERT_TRUE(run("book.add", R"({"path": "two.vmd"})"));
    // A misspelt parameter is refused and not ignored, as the book would otherwise be exported
    // without the standard that was asked for.
    EXPECT_EQ(error_of(run("book.exportPdf", R"({"standrd": "x4"})")),
              "invalid parameters for `book.exportPdf`: unknown parameter `standrd` (path, standard)");
    EXPECT_EQ(error_of(run("book.exportPdf", R"({"standard": "x1a"})")),
              "invalid parameters for `book.exportPdf`: `standard`: \"none\", \"x4\" or \"a2b\"");
    struct Case {
        std::string_view standard;
        std::string_view version;
        std::string_view identification;
        std::string_view intent;
    };
    for (const Case c : {Case{"x4", "1.6", "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>", "/GTS_PDFX"},
                         Case{"a2b", "1.7", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
                              "/GTS_PDFA1"}}) {
        SCOPED_TRACE(c.standard);
        const auto answer = run("book.exportPdf", fmt::format(R"({{"standard": "{}"}})", c.standard));
        ASSERT_TRUE(answer) << error_of(answer);
        EXPECT_EQ(answer->find("pages")->as_u64(), 3U);
        const auto bytes = decoded(*answer);
        // Goes on to the next standard and doesn't skip the test, so the export itself is still
        // checked for both when the tools are missing.
        if (!base::testing::have_tool("pdfinfo") || !base::testing::have_tool("qpdf")) continue;
        EXPECT_TRUE(qpdf_clean(bytes));
        const std::string info = pdfinfo_of(bytes, "-f 1 -l 3 -box");
        // The blanks are part of the search, because this text comes from pdfinfo directly and its
        // columns are padded.
        EXPECT_NE(info.find(fmt::format("PDF version:     {}", c.version)), std::string::npos) << info;
        // Page 1 comes from the first chapter and page 3 is the only page of the second, so both
        // chapters are covered.
        for (const int page : {1, 3}) EXPECT_EQ(box_of(info, page, "TrimBox"), (std::array<double, 4>{0, 0, 612, 792}));
        // pdfinfo shows a trim box even for a page that has none, as it then falls back on another
        // box. Counting the entries in the file shows that all three pages really carry one.
        EXPECT_EQ(occurrences(qpdf_json_of(bytes), "\"/TrimBox\":[0,0,612,792]"), 3U) << "a trim box of its own";
        EXPECT_NE(pdfinfo_of(bytes, "-meta").find(c.identification), std::string::npos);
        EXPECT_NE(qpdf_json_of(bytes).find(fmt::format("\"/S\":\"{}\"", c.intent)), std::string::npos);
    }
    // Without a standard the same book has no output intent, so the ones found above come from the
    // parameter.
    const auto plain = run("book.exportPdf", "{}");
    ASSERT_TRUE(plain) << error_of(plain);
    EXPECT_EQ(qpdf_json_of(decoded(*plain)).find("/OutputIntents"), std::string::npos);
}

}  // namespace
