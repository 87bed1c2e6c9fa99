// A table cell whose text finds no room in its row is named in the exports'
// warnings, with its row, column, story and page, as an overset story is:
// the PDF leaves its last words out (as Poppler reads the file), the HTML
// page writes them all the same and says so.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "base/testing/tools.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/exporters.hpp"
#include "engine/io.hpp"
#include "epub/command.hpp"
#include "pdf/command.hpp"

namespace engine_cmd_test {
namespace {

using base::testing::run_tool;
using base::json::testing::warnings_of;
using base::testing::ScratchFile;

TEST(OversetCells, ExportsNameACellWhoseTextFindsNoRoomInItsRow) {
    if (!base::testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    Session s = session_with_document();
    velmora_pdf::command::install(s);
    velmora_epub::command::install(s);
    auto frame = s.execute("frame.create", json(R"({"rect": [36, 36, 296, 536], "content": "text", "text": "", "caret": true})"));
    ASSERT_TRUE(frame) << error_text(frame);
    ASSERT_TRUE(s.execute("table.insert", json(R"({"rows": 2, "cols": 2})")));
    const std::uint64_t story = frame->find("story")->as_u64();
    const std::uint64_t table = s.active_doc()->doc->story(story)->tables.begin()->table->id;
    const auto select = [&](std::uint64_t row, std::uint64_t col) {
        auto& sel = s.active_doc()->selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = story, .anchor = 0, .focus = 0, .cell = velmora_engine::CellAddr{table, row, col}};
    };
    select(0, 1);
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "Fits"})")));
    // Row 2 is one line high: the cell's second paragraph finds no room.
    const std::string hidden = "\nHiddenword stays out of print";
    select(1, 0);
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "Shown"})")));
    ASSERT_TRUE(s.execute("text.insert", Value(base::json::Object{{"text", Value(hidden)}})));
    auto height = s.execute("table.setRowHeight", json(R"({"height": 26, "mode": "exactly"})"));
    ASSERT_TRUE(height) << error_text(height);

    // The table is all its story holds: it is named as a table on its page.
    const std::string cell = "a cell (row 2, column 1) of a table is overset on page 1: ";
    const ScratchFile pdf(".pdf");
    auto exported = s.execute("file.exportPdf", Value(base::json::Object{{"path", Value(pdf.path().string())}}));
    ASSERT_TRUE(exported) << error_text(exported);
    // The hidden characters: those of the paragraph after the break.
    const std::size_t unshown = hidden.size() - 1;
    EXPECT_THAT(warnings_of(*exported), ::testing::Contains(cell + fmt::format("{} characters are not printed", unshown)));
    EXPECT_THAT(warnings_of(*exported), ::testing::Not(::testing::Contains(::testing::HasSubstr("column 2"))));
    const std::string printed = run_tool("pdftotext " + pdf.quoted() + " -").value_or("");
    EXPECT_NE(printed.find("Shown"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Fits"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Hiddenword"), std::string::npos) << printed;

    auto page = s.execute("file.exportHtml", json("{}"));
    ASSERT_TRUE(page) << error_text(page);
    EXPECT_NE(page->find("text")->as_string().find("Hiddenword"), std::string::npos);
    EXPECT_THAT(warnings_of(*page), ::testing::Contains(cell + fmt::format("the {} characters the layout does not show are exported",
                                                                           unshown)));
}

// An export lists its exporter's own warnings and then the overset stories',
// whether the exporter says when its pages are done or not, and whether the
// file is written or answered; a file that can't be written fails the export,
// and a later export still finds the story.
TEST(OversetWarnings, FollowTheExportersOwnWhereverTheFileGoes) {
    for (const bool says_pages_done : {true, false}) {
        SCOPED_TRACE(says_pages_done ? "pages done" : "not said");
        Session s = session_with_document();
        s.exporters->add("pdf", [says_pages_done](const velmora_engine::exporters::Request& request)
                                    -> std::expected<velmora_engine::exporters::Exported, velmora_engine::EngineError> {
            if (says_pages_done && request.pages_done) request.pages_done();
            return velmora_engine::exporters::Exported{{'%', 'P', 'D', 'F'}, {"the exporter's own"}, {}};
        });
        auto frame = s.execute("frame.create", json(R"({"rect": [36, 36, 136, 56], "content": "text",
            "text": "Spring sale today and every day after it until the very last of the summer days"})"));
        ASSERT_TRUE(frame) << error_text(frame);
        const auto listed_as_expected = [&](const Value& reply) {
            const std::vector<std::string> warnings = warnings_of(reply);
            ASSERT_EQ(warnings.size(), 2u) << base::json::to_compact(reply).value_or("");
            EXPECT_EQ(warnings[0], "the exporter's own");
            EXPECT_THAT(warnings[1], ::testing::StartsWith("the story \u201CSpring sale today and every day after\u2026"
                                                           "\u201D is overset on page 1: "));
            EXPECT_THAT(warnings[1], ::testing::EndsWith(" characters are not printed"));
        };

        const ScratchFile pdf(".pdf");
        auto written = s.execute("file.exportPdf", Value(base::json::Object{{"path", Value(pdf.path().string())}}));
        ASSERT_TRUE(written) << error_text(written);
        listed_as_expected(*written);
        EXPECT_EQ(velmora_engine::io::read_file(pdf.path()).value_or(std::vector<std::uint8_t>{}),
                  (std::vector<std::uint8_t>{'%', 'P', 'D', 'F'}));

        const std::string nowhere = (pdf.path().parent_path() / "no such folder" / "out.pdf").string();
        auto failed = s.execute("file.exportPdf", Value(base::json::Object{{"path", Value(nowhere)}}));
        ASSERT_FALSE(failed);
        EXPECT_THAT(error_text(failed), ::testing::HasSubstr("no such folder"));

        auto answered = s.execute("file.exportPdf", json("{}"));
        ASSERT_TRUE(answered) << error_text(answered);
        listed_as_expected(*answered);
    }
}

// A story is named by its first words: breaks, tabs and anchored objects read as single spaces, and a long
// beginning is cut at a space with an ellipsis.
TEST(OversetWarnings, NameStoriesByTheirFirstWords) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Hello world", "Hello world"},
        {"  Spring\n\tsale\xEF\xBF\xBCtoday ", "Spring sale today"},
        {"Annual report of the garden society for the year two thousand", "Annual report of the garden society for\u2026"},
        {"Supercalifragilisticexpialidociousnessesxyz and more", "Supercalifragilisticexpialidociousnesses\u2026"},
        {"\xEF\xBF\xBC\n", ""},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(velmora_engine::cmd::export_::first_words(text), words) << text;
    velmora_engine::cmd::export_::OversetStory overset{.story = 32, .where = "page 3", .hidden = 4, .words = "Spring sale"};
    EXPECT_EQ(velmora_engine::cmd::export_::overset_warning(overset, false),
              "the story \u201CSpring sale\u201D is overset on page 3: 4 characters are not printed");
    overset.cell = velmora_engine::cmd::export_::OversetStory::Cell{2, 1};
    EXPECT_EQ(velmora_engine::cmd::export_::overset_warning(overset, true),
              "a cell (row 2, column 1) of the table in the story \u201CSpring sale\u201D is overset on page 3: the 4 "
              "characters the layout does not show are exported");
}

}  // namespace
}  // namespace engine_cmd_test
