// Hyperlinks whose words lie in a footnote or a table cell: a Word file's
// links there keep their targets, as pandoc reads them, and become link
// annotations over their words in the PDF; the native file keeps them, and
// they follow their words through edits of the note's or cell's text.
#include <fstream>
#include <string>
#include <vector>

#include "base/testing/pdf_probe.hpp"
#include "base/testing/tools.hpp"
#include "doc/document/link_follow.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "format/format.hpp"
#include "pdf/command.hpp"

namespace engine_cmd_test {
namespace {

using base::json::Object;
using base::testing::run_tool;
using base::testing::ScratchFile;
using velmora_doc::hyperlink::TextSource;

// A Word file written by python-docx: a footnote holding a web link and a
// link to a bookmark, a table whose cells hold the same two kinds, and the
// bookmarked paragraph.
constexpr const char* kMakeDocx = R"PY(
import sys
import docx
from docx.opc.constants import CONTENT_TYPE as CT
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.opc.packuri import PackURI
from docx.opc.part import Part
from docx.oxml import parse_xml

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS = f'xmlns:w="{W}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'

def run(text):
    return f'<w:r {NS}><w:t xml:space="preserve">{text}</w:t></w:r>'

document = docx.Document()
notes = Part(PackURI("/word/footnotes.xml"), CT.WML_FOOTNOTES, b"", document.part.package)
note_link = notes.relate_to("https://note.example/", RT.HYPERLINK, is_external=True)
notes._blob = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:footnotes {NS}>'
    '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>'
    '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>'
    f'<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r>{run(" Read ")}'
    f'<w:hyperlink r:id="{note_link}">{run("notesite")}</w:hyperlink>{run(" and ")}'
    f'<w:hyperlink w:anchor="target">{run("notejump")}</w:hyperlink>{run(" here.")}</w:p></w:footnote>'
    '</w:footnotes>').encode("utf-8")
document.part.relate_to(notes, RT.FOOTNOTES)

intro = document.add_paragraph("Intro")
intro._p.append(parse_xml(f'<w:r {NS}><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
                          f'<w:footnoteReference w:id="1"/></w:r>'))
table = document.add_table(rows=1, cols=2)
cell_link = document.part.relate_to("https://cell.example/", RT.HYPERLINK, is_external=True)
first = table.cell(0, 0).paragraphs[0]
first.add_run("Cell ")
first._p.append(parse_xml(f'<w:hyperlink {NS} r:id="{cell_link}">{run("cellsite")}</w:hyperlink>'))
second = table.cell(0, 1).paragraphs[0]
second._p.append(parse_xml(f'<w:hyperlink {NS} w:anchor="target">{run("celljump")}</w:hyperlink>'))
target = document.add_paragraph()
target._p.append(parse_xml(f'<w:bookmarkStart {NS} w:id="7" w:name="target"/>'))
target._p.append(parse_xml(run("Target paragraph")))
target._p.append(parse_xml(f'<w:bookmarkEnd {NS} w:id="7"/>'))
document.save(sys.argv[1])
)PY";

// pandoc's links, one "words -> address" line each ("place" for a link within the file), in order.
constexpr const char* kPandocLinks = R"PY(
import json, subprocess, sys
tree = json.loads(subprocess.run(["pandoc", "-f", "docx", "-t", "json", sys.argv[1]], check=True,
                                 capture_output=True, text=True).stdout)
def words(inlines):
    return "".join(i.get("c", " ") if i["t"] == "Str" else " " if i["t"] == "Space" else "" for i in inlines)
def walk(node):
    if isinstance(node, dict):
        if node.get("t") == "Link":
            target = node["c"][2][0]
            print(words(node["c"][1]) + " -> " + ("place" if target.startswith("#") else target))
        for value in node.values():
            walk(value)
    elif isinstance(node, list):
        for value in node:
            walk(value)
walk(tree["blocks"])
)PY";

// The rectangles of the link annotations of a PDF with their targets (the
// address, or "page" for a jump), as qpdf writes them out.
std::vector<std::pair<std::string, base::testing::PdfBox>> pdf_links(const ScratchFile& pdf) {
    const std::string qdf = run_tool("qpdf --qdf --object-streams=disable " + pdf.quoted() + " -").value_or("");
    std::vector<std::pair<std::string, base::testing::PdfBox>> out;
    for (const auto& [dict, rect] : base::testing::pdf_annotations(qdf)) {
        const std::size_t uri = dict.find("/URI (");
        out.emplace_back(uri == std::string::npos ? "page" : dict.substr(uri + 6, dict.find(')', uri) - uri - 6), rect);
    }
    return out;
}

// "words -> address" for each hyperlink of the document, "place" for one to a page.
std::vector<std::string> our_links(const velmora_engine::Document& doc) {
    std::vector<std::string> out;
    for (const auto& h : *doc.hyperlinks) {
        const auto& src = std::get<TextSource>(h.source);
        const auto* text = velmora_doc::source_story(doc, src);
        const std::string all = text ? text->text.str() : "";
        const std::string words = src.end <= all.size() ? all.substr(src.start, src.end - src.start) : "<outside>";
        const auto* url = std::get_if<velmora_doc::hyperlink::Url>(&h.dest);
        out.push_back(words + " -> " + (url ? url->value : std::string("place")));
    }
    return out;
}

TEST(NestedLinks, AWordFilesLinksInNotesAndCellsKeepTheirTargetsInTheDocumentAndThePdf) {
    for (const char* tool : {"pandoc", "qpdf", "pdftotext"}) {
        if (!base::testing::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const ScratchFile maker(".py"), reader(".py"), file(".docx");
    maker.write(std::string_view(kMakeDocx));
    reader.write(std::string_view(kPandocLinks));
    ASSERT_TRUE(run_tool("/usr/bin/python3 " + maker.quoted() + " " + file.quoted())) << "python-docx is missing";
    const auto pandoc = run_tool("/usr/bin/python3 " + reader.quoted() + " " + file.quoted());
    ASSERT_TRUE(pandoc);

    Session s = session_with_document();
    velmora_pdf::command::install(s);
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto placed = s.execute("file.place", Value(Object{{"base64", Value(cmd::file::base64_encode(bytes))},
                                                       {"name", Value("notes.docx")}}));
    ASSERT_TRUE(placed) << error_text(placed);
    for (const Value& warning : placed->find("warnings")->as_array()) {
        EXPECT_EQ(std::string(warning.as_string()).find("target"), std::string::npos) << warning.as_string();
    }
    const auto& doc = *s.active_doc()->doc;
    std::string ours;
    for (const std::string& line : our_links(doc)) ours += line + "\n";
    EXPECT_EQ(ours, *pandoc);
    for (const auto& h : *doc.hyperlinks) {
        const auto& src = std::get<TextSource>(h.source);
        ASSERT_EQ(src.in.size(), 1u) << "each link lies in a note or a cell";
    }

    // The native file keeps where they lie; a file without the steps reads as before.
    auto saved = velmora_format::save(doc);
    ASSERT_TRUE(saved);
    auto reopened = velmora_format::load(*saved);
    ASSERT_TRUE(reopened) << reopened.error().text();
    EXPECT_EQ(*reopened->hyperlinks, *doc.hyperlinks);

    // The PDF: a web link over each linked word, a jump for the other two.
    const ScratchFile pdf(".pdf");
    auto exported = s.execute("file.exportPdf", Value(Object{{"path", Value(pdf.path().string())}}));
    ASSERT_TRUE(exported) << error_text(exported);
    const auto links = pdf_links(pdf);
    const std::string boxes = run_tool("pdftotext -bbox " + pdf.quoted() + " -").value_or("");
    std::vector<std::string> found;
    for (const char* word : {"notesite", "notejump", "cellsite", "celljump"}) {
        const auto centre = base::testing::pdf_word_centre(boxes, word);
        ASSERT_TRUE(centre) << word << "\n" << boxes;
        std::string over = "-";
        for (const auto& [target, r] : links) {
            if (base::testing::pdf_box_covers(r, *centre)) over = target;
        }
        found.push_back(std::string(word) + " under " + over);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"notesite under https://note.example/", "notejump under page",
                                               "cellsite under https://cell.example/", "celljump under page"}));
    EXPECT_EQ(links.size(), 4u);
}

// A link made on a cell's words follows them through typing in the cell,
// goes to the cell again, and goes with its words.
TEST(NestedLinks, ALinkInACellFollowsItsWordsAndLeadsBackToThem) {
    Session s = session_with_document();
    auto frame = s.execute("frame.create", json(R"({"rect": [36, 36, 336, 336], "content": "text", "text": "", "caret": true})"));
    ASSERT_TRUE(frame) << error_text(frame);
    ASSERT_TRUE(s.execute("table.insert", json(R"({"rows": 1, "columns": 2})")));
    const std::uint64_t story = frame->find("story")->as_u64();
    const auto& table = *s.active_doc()->doc->story(story)->tables.begin()->table;
    const velmora_engine::CellAddr cell{table.id, 0, 1};
    auto select = [&](std::uint64_t a, std::uint64_t f) {
        auto& sel = s.active_doc()->selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = story, .anchor = a, .focus = f, .cell = cell};
    };
    select(0, 0);
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "alpha beta"})")));
    select(6, 10);
    auto made = s.execute("hyperlink.create", json(R"({"url": "https://beta.example/"})"));
    ASSERT_TRUE(made) << error_text(made);
    const std::uint64_t id = made->find("ids")->as_array().at(0).as_u64();
    const auto covered = [&] { return our_links(*s.active_doc()->doc); };
    EXPECT_EQ(covered(), std::vector<std::string>{"beta -> https://beta.example/"});
    EXPECT_EQ(s.active_doc()->doc->story(story)->text.str().find("beta"), std::string::npos)
        << "the words are the cell's, not the story's";

    select(0, 0);
    ASSERT_TRUE(s.execute("text.insert", json(R"({"text": "New "})")));
    EXPECT_EQ(covered(), std::vector<std::string>{"beta -> https://beta.example/"});
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    EXPECT_EQ(covered(), std::vector<std::string>{"beta -> https://beta.example/"});

    s.active_doc()->selection = {};
    ASSERT_TRUE(s.execute("hyperlink.goToSource", json(fmt::format(R"({{"id": {}}})", id))));
    const auto& went = s.active_doc()->selection.text;
    ASSERT_TRUE(went.has_value());
    EXPECT_EQ(went->cell, std::optional(cell));
    EXPECT_EQ(went->anchor, 6u);
    EXPECT_EQ(went->focus, 10u);

    select(5, 10);
    auto deleted = s.execute("text.delete", json("{}"));
    ASSERT_TRUE(deleted) << error_text(deleted);
    EXPECT_NE(deleted->find("removedHyperlinks"), nullptr);
    EXPECT_TRUE(covered().empty());
}

// Breaking a thread and joining stories by threading keep the links in notes
// and cells on their words. The text fixture's story 21 runs through frames 20
// and 22: "stays" with a note and a table before a frame break, "moves" with
// a note and a table after it; story 25 in frame 24 holds "joins" with a
// note and a table. Each note and cell has one linked word.
TEST(NestedLinks, BreakingAndJoiningThreadsKeepLinksInNotesAndCellsOnTheirWords) {
    for (const char* tool : {"qpdf", "pdftotext"}) {
        if (!base::testing::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    velmora_pdf::command::install(s);
    auto run = [&](std::string_view name, std::string_view params) {
        auto r = s.execute(name, json(params));
        EXPECT_TRUE(r) << name << " " << params << ": " << error_text(r);
    };
    auto select = [&](std::uint64_t story, std::uint64_t a, std::uint64_t f, std::optional<velmora_engine::CellAddr> cell) {
        auto& sel = s.active_doc()->selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = story, .anchor = a, .focus = f, .cell = cell};
    };
    // A note and a table at the end of `story`, each with `word` linked in it.
    auto add_part = [&](std::uint64_t story, std::string_view word) {
        const auto end = [&] { return s.active_doc()->doc->story(story)->text.size(); };
        select(story, end(), end(), std::nullopt);
        auto note = s.execute("footnote.insert", json(fmt::format(R"({{"text": "see note{}"}})", word)));
        ASSERT_TRUE(note) << error_text(note);
        select(story, 4, 8 + word.size(), velmora_engine::CellAddr{velmora_engine::kFootnoteTable, note->find("id")->as_u64(), 0});
        run("hyperlink.create", fmt::format(R"({{"url": "https://example.org/note{}"}})", word));
        select(story, end(), end(), std::nullopt);
        run("table.insert", R"({"rows": 1, "columns": 2})");
        const auto& text = *s.active_doc()->doc->story(story);
        std::uint64_t table = 0;  // the table last in the text
        for (const auto& entry : text.tables) {
            if (text.table_anchor(entry.table->id) > text.table_anchor(table)) table = entry.table->id;
        }
        select(story, 0, 0, velmora_engine::CellAddr{table, 0, 1});
        run("text.insert", fmt::format(R"({{"text": "cell{}"}})", word));
        select(story, 0, 4 + word.size(), velmora_engine::CellAddr{table, 0, 1});
        run("hyperlink.create", fmt::format(R"({{"url": "https://example.org/cell{}"}})", word));
    };
    run("story.setText", R"({"story": 21, "text": "stays"})");
    add_part(21, "stays");
    select(21, s.active_doc()->doc->story(21)->text.size(), s.active_doc()->doc->story(21)->text.size(), std::nullopt);
    run("text.insert", R"({"text": "\ue003moves", "raw": true})");
    add_part(21, "moves");
    run("story.setText", R"({"story": 25, "text": "joins"})");
    add_part(25, "joins");
    ASSERT_EQ(s.active_doc()->doc->hyperlinks->size(), 6u);

    const char* const words[] = {"notestays", "cellstays", "notemoves", "cellmoves", "notejoins", "celljoins"};
    // "word: address" for each word as the document's links and the PDF's show
    // them ("-": no link over it, "not shown": the PDF does not show the word).
    auto ours = [&] { return our_links(*s.active_doc()->doc); };
    auto drawn = [&] {
        const ScratchFile pdf(".pdf");
        run("file.exportPdf", fmt::format(R"({{"path": "{}"}})", pdf.path().string()));
        const auto links = pdf_links(pdf);
        const std::string boxes = run_tool("pdftotext -bbox " + pdf.quoted() + " -").value_or("");
        std::vector<std::string> out;
        for (const char* word : words) {
            const auto centre = base::testing::pdf_word_centre(boxes, word);
            std::string over = centre ? "-" : "not shown";
            for (const auto& [target, r] : links) {
                if (centre && base::testing::pdf_box_covers(r, *centre)) over = target;
            }
            out.push_back(std::string(word) + ": " + over);
        }
        return out;
    };
    using Strings = std::vector<std::string>;
    const Strings linked = {"notestays -> https://example.org/notestays", "cellstays -> https://example.org/cellstays",
                            "notemoves -> https://example.org/notemoves", "cellmoves -> https://example.org/cellmoves",
                            "notejoins -> https://example.org/notejoins", "celljoins -> https://example.org/celljoins"};
    Strings all_drawn;
    for (const char* word : words) all_drawn.push_back(std::string(word) + ": https://example.org/" + word);
    ASSERT_EQ(ours(), linked);
    EXPECT_EQ(drawn(), all_drawn);
    const auto first = *s.active_doc()->doc->hyperlinks;

    // Breaking the thread after frame 20: the text stays in story 21, the
    // later part overset, so its words are not drawn; nothing moves.
    run("text.unthread", R"({"frame": 20})");
    EXPECT_EQ(*s.active_doc()->doc->hyperlinks, first);
    Strings broken = all_drawn;
    broken[2] = "notemoves: not shown";
    broken[3] = "cellmoves: not shown";
    EXPECT_EQ(drawn(), broken);
    run("edit.undo", "{}");
    EXPECT_EQ(*s.active_doc()->doc->hyperlinks, first);
    run("edit.redo", "{}");
    EXPECT_EQ(*s.active_doc()->doc->hyperlinks, first);
    // Threading again joins frame 22's empty story: the words show there once more.
    run("text.thread", R"({"from": 20, "to": 22})");
    EXPECT_EQ(*s.active_doc()->doc->hyperlinks, first);
    EXPECT_EQ(drawn(), all_drawn);

    // Joining story 25 after frame 22: its note and table become story 21's,
    // numbered anew, and its links go along onto the same words.
    run("text.thread", R"({"from": 22, "to": 24})");
    const auto joined = *s.active_doc()->doc->hyperlinks;
    EXPECT_EQ(ours(), linked);
    for (const auto& h : joined) EXPECT_EQ(std::get<TextSource>(h.source).story, 21u);
    EXPECT_NE(joined, first);
    EXPECT_EQ(drawn(), all_drawn);
    run("edit.undo", "{}");
    EXPECT_EQ(*s.active_doc()->doc->hyperlinks, first) << "undo gives back the exact addresses";
    run("edit.redo", "{}");
    EXPECT_EQ(*s.active_doc()->doc->hyperlinks, joined);
    auto saved = velmora_format::save(*s.active_doc()->doc);
    ASSERT_TRUE(saved);
    auto reopened = velmora_format::load(*saved);
    ASSERT_TRUE(reopened) << reopened.error().text();
    EXPECT_EQ(*reopened->hyperlinks, joined);
    EXPECT_EQ(our_links(*reopened), linked);
}

}  // namespace
}  // namespace engine_cmd_test
