// Files that pandoc and LibreOffice write, made at test time from one small
// Markdown source, read by our readers and compared block by block with what
// pandoc reads from the same file: paragraph texts in order, headings, list
// items with their kind, level and start number, table cells by row and
// column, hyperlinks and notes. pandoc's own RTF reader drops lists and
// notes, so an RTF file is compared with pandoc's reading of a Word file of
// the same content: LibreOffice's Word copy of pandoc's RTF, and for
// LibreOffice's RTF the Word file LibreOffice wrote it from (its Word copy of
// its own RTF has list paragraphs pandoc does not take for lists); pandoc's
// RTF headings are compared with pandoc's own reading of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "base/testing/tools.hpp"
#include "base/utf8.hpp"
#include "textimport/src/docx.hpp"
#include "textimport/src/entry.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_textimport_test::FixtureFolder;

constexpr std::string_view kCorpusSource =
    "# Prices\n\n"
    "See [the site](https://example.org/) for more.[^1]\n\n"
    "- Fruit\n    - Apple\n    - Pear\n- Nuts\n\n"
    "3. Third\n4. Fourth\n\n"
    "| Item | Price |\n|------|-------|\n| Tea  | 3.50  |\n| Cake | 2.00  |\n\n"
    "The end.\n\n"
    "[^1]: A note about prices.\n";

// The text with markers, line separators and tabs gone and white space collapsed.
std::string corpus_flat(std::string_view text) {
    std::string spaced;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t from = at;
        const char32_t c = base::utf8::decode(text, at);
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == U'\t' || c == 0x2028 || c == 0xA0) {
            spaced.push_back(' ');
        } else {
            spaced.append(text.substr(from, at - from));
        }
    }
    std::string out;
    for (const char c : spaced) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The outline lines of a story's blocks: paragraphs, headings, list items
// and tables, each cell followed by the lists and tables it holds, indented.
std::vector<std::string> corpus_blocks(const velmora_doc::story::Story& story, bool headings) {
    using velmora_doc::attrs::ListType;
    const std::string text = story.text.str();
    const auto ranges = story.para_ranges();
    std::vector<std::string> out;
    // List levels: the distinct indents of each run of list paragraphs, in order.
    std::vector<std::size_t> levels(ranges.size(), 0);
    for (std::size_t i = 0; i < ranges.size();) {
        std::size_t end = i;
        std::set<double> indents;
        while (end < ranges.size() && story.paras[end]->para.list_type.value_or(ListType::None) != ListType::None) {
            indents.insert(story.paras[end]->para.left_indent.value_or(0.0));
            ++end;
        }
        for (std::size_t k = i; k < end; ++k) {
            const double indent = story.paras[k]->para.left_indent.value_or(0.0);
            levels[k] = static_cast<std::size_t>(std::distance(indents.begin(), indents.find(indent)));
        }
        i = end == i ? i + 1 : end;
    }
    // The number each numbered paragraph shows (one counter, as the composer
    // counts), and the last shown at each level: pandoc marks where a list of
    // a level starts at a number other than the one after its last item.
    std::uint32_t counter = 0;
    std::vector<std::uint32_t> last_at_level;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto& format = *story.paras[i];
        const ListType kind = format.para.list_type.value_or(ListType::None);
        std::optional<std::uint32_t> shown;
        if (kind == ListType::Numbers) {
            counter = format.para.start_at && *format.para.start_at ? **format.para.start_at : counter + 1;
            shown = counter;
        } else if (kind == ListType::None) {
            counter = 0;
            last_at_level.clear();
        }
        if (format.table) {
            const velmora_doc::table::Table* table = velmora_textimport_test::table_of(story, *format.table);
            if (table == nullptr) continue;
            out.push_back(fmt::format("T {} x {}", table->row_count(), table->column_count()));
            const auto owners = table->owners();
            const auto regions = table->regions();
            for (std::size_t r = 0; r < table->row_count(); ++r) {
                for (std::size_t c = 0; c < table->column_count(); ++c) {
                    const std::size_t at = r * table->column_count() + c;
                    if (owners[at] != velmora_doc::table::Slot{r, c}) continue;  // covered by a merged cell
                    // The cell's paragraphs make its text; its lists and tables follow, indented.
                    std::string cell;
                    std::vector<std::string> inner;
                    for (std::string& line : corpus_blocks(table->cells[at].text, headings)) {
                        if (line.starts_with("P ") || (line.size() > 3 && line[0] == 'H' && line[2] == ' ')) {
                            cell += (cell.empty() ? "" : " ") + line.substr(line.find(' ') + 1);
                        } else {
                            inner.push_back("  " + line);
                        }
                    }
                    out.push_back(fmt::format("C {},{} {}", r, c, cell));
                    for (const auto& region : regions) {
                        if (region.row == r && region.col == c) {
                            out.push_back(fmt::format("M {} x {}", region.row_span, region.col_span));
                        }
                    }
                    out.insert(out.end(), inner.begin(), inner.end());
                }
            }
            continue;
        }
        const std::string line = corpus_flat(std::string_view(text).substr(ranges[i].first, ranges[i].second - ranges[i].first));
        if (line.empty()) continue;
        const ListType list = format.para.list_type.value_or(ListType::None);
        std::string style = format.style;
        std::ranges::transform(style, style.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        if (list != ListType::None) {
            std::string start;
            if (last_at_level.size() <= levels[i]) last_at_level.resize(levels[i] + 1, 0);
            if (shown) {
                if (*shown != last_at_level[levels[i]] + 1) start = fmt::format("@{}", *shown);
                last_at_level[levels[i]] = *shown;
            }
            last_at_level.resize(levels[i] + 1);  // a deeper level starts again after this item
            out.push_back(fmt::format("{}{}{} {}", list == ListType::Bullets ? "LB" : "LN", levels[i], start, line));
        } else if (headings && style.size() == 9 && style.starts_with("heading ") && style[8] >= '1' && style[8] <= '6') {
            out.push_back(fmt::format("H{} {}", style[8], line));
        } else {
            out.push_back(fmt::format("P {}", line));
        }
    }
    return out;
}

// The notes of a story in the order of their marks, those in its tables' cells among them.
void corpus_notes(const velmora_doc::story::Story& story, std::string& out) {
    const std::string text = story.text.str();
    std::size_t footnote = 0, endnote = 0, para = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = base::utf8::decode(text, at);
        if (c == U'\n') ++para;
        if (c == velmora_doc::story::marks::kFootnote && footnote < story.notes.size()) {
            out += "N " + corpus_flat(story.notes[footnote++]->text.text.str()) + "\n";
        } else if (c == velmora_doc::story::marks::kEndnote && endnote < story.endnotes.size()) {
            out += "N " + corpus_flat(story.endnotes[endnote++]->text.text.str()) + "\n";
        } else if (c == velmora_doc::story::marks::kTable && para < story.paras.size() && story.paras[para]->table) {
            const auto* table = velmora_textimport_test::table_of(story, *story.paras[para]->table);
            if (table == nullptr) continue;
            const auto owners = table->owners();
            for (std::size_t k = 0; k < owners.size(); ++k) {
                if (owners[k] == velmora_doc::table::Slot{k / table->column_count(), k % table->column_count()}) {
                    corpus_notes(table->cells[k].text, out);
                }
            }
        }
    }
}

// What we read, in the outline pandoc_outline.py writes for pandoc's reading.
std::string corpus_outline(const velmora_textimport::Imported& imported, bool headings) {
    std::string out;
    for (const std::string& line : corpus_blocks(imported.story, headings)) out += line + "\n";
    // pandoc lists a link inside another before it: by where they end, the inner first.
    auto links = imported.links;
    // A note's or cell's links stand where its mark stands.
    const auto span = [&](const velmora_textimport::ImportedLink& link) {
        if (link.in.empty()) return std::pair(link.start, link.end);
        const std::size_t mark = velmora_doc::step_mark(imported.story, link.in.front()).value_or(0);
        return std::pair(mark, mark + 1);
    };
    std::ranges::stable_sort(links, [&](const auto& a, const auto& b) {
        const auto [a_start, a_end] = span(a);
        const auto [b_start, b_end] = span(b);
        return a_end != b_end ? a_end < b_end : a_start > b_start;
    });
    velmora_textimport::Imported ordered;
    ordered.story = imported.story;
    ordered.links = std::move(links);
    for (const auto& [linked, target] : velmora_textimport_test::link_texts(ordered)) {
        out += fmt::format("A {} -> {}\n", corpus_flat(linked), target);
    }
    corpus_notes(imported.story, out);
    return out;
}

std::vector<std::uint8_t> corpus_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string corpus_warnings(const velmora_textimport::Imported& imported) {
    std::string out;
    for (const auto& w : imported.warnings) out += w + "\n";
    return out;
}

// Reads `file` of the folder and compares its outline with pandoc's reading
// of `witness`; the import when it succeeded. The reader replaces private-use
// characters by U+FFFD (they are the story's markers), so pandoc's are too.
std::optional<velmora_textimport::Imported> corpus_compared(const FixtureFolder& folder, const std::string& file,
                                                            const std::string& witness, bool headings) {
    const auto bytes = corpus_bytes(folder.path() / file);
    EXPECT_FALSE(bytes.empty()) << file << " was not made";
    if (bytes.empty()) return std::nullopt;
    auto imported = velmora_textimport::import(std::filesystem::path(file).filename().string(), bytes);
    EXPECT_TRUE(imported) << file << ": " << imported.error().text();
    if (!imported) return std::nullopt;
    EXPECT_TRUE(imported->story.check()) << file;
    auto expected = base::testing::run_tool("/usr/bin/python3 '" VELMORA_TEST_DATA "/make/pandoc_outline.py' '" +
                                            folder.path().string() + "/" + witness + "' docx" +
                                            (headings ? "" : " --no-headings"));
    EXPECT_TRUE(expected) << "pandoc could not read " << witness;
    if (!expected) return std::nullopt;
    std::string pandoc;
    std::size_t at = 0;
    while (at < expected->size()) {
        const std::size_t from = at;
        const char32_t c = base::utf8::decode(*expected, at);
        pandoc += c >= 0xE000 && c <= 0xE1FF ? std::string_view("\uFFFD") : std::string_view(*expected).substr(from, at - from);
    }
    EXPECT_EQ(corpus_outline(*imported, headings), pandoc) << file;
    return std::move(*imported);
}

TEST(PandocCorpus, WordAndRtfFilesReadAsPandocReadsThem) {
    if (const auto tool = velmora_textimport_test::missing_tool({"pandoc", "soffice"}); !tool.empty()) {
        GTEST_SKIP() << tool << " is not installed";
    }
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path().string();
    const std::string office = velmora_textimport_test::office_command(folder);
    std::ofstream(folder.path() / "source.md") << kCorpusSource;
    const auto run = [&](const std::string& command) {
        EXPECT_TRUE(base::testing::run_tool("cd '" + dir + "' && " + command + " >/dev/null")) << command;
    };
    // The corpus: pandoc's Word and RTF, LibreOffice's Word (from pandoc's
    // OpenDocument) and LibreOffice's RTF (from pandoc's Word).
    run("pandoc source.md -o pandoc.docx && pandoc source.md -s -o pandoc.rtf && pandoc source.md -o pandoc.odt");
    run("mkdir -p office && " + office + "--convert-to docx --outdir office pandoc.odt");
    run(office + "--convert-to rtf --outdir office pandoc.docx");
    // LibreOffice's Word copies of the RTF files, for pandoc to read.
    run("mkdir -p witness && cp pandoc.rtf witness/pandoc-rtf.rtf && " + office +
        "--convert-to docx --outdir witness witness/pandoc-rtf.rtf");
    struct Case {
        std::string file;     // the file we read
        std::string witness;  // the Word file pandoc reads for the comparison
        bool headings;        // whether the file marks its headings by style
    };
    const Case cases[] = {
        {"pandoc.docx", "pandoc.docx", true},
        {"office/pandoc.docx", "office/pandoc.docx", true},
        {"office/pandoc.rtf", "pandoc.docx", true},
        {"pandoc.rtf", "witness/pandoc-rtf.docx", false},
    };
    for (const Case& c : cases) {
        const auto imported = corpus_compared(folder, c.file, c.witness, c.headings);
        if (!imported) continue;
        // Whatever was left out is named.
        EXPECT_EQ(corpus_warnings(*imported), "") << c.file;
    }
    // pandoc marks its RTF headings by outline level alone, and reads them so.
    const auto imported = velmora_textimport::import("pandoc.rtf", corpus_bytes(folder.path() / "pandoc.rtf"));
    ASSERT_TRUE(imported);
    const auto pandoc = base::testing::run_tool("/usr/bin/python3 '" VELMORA_TEST_DATA "/make/pandoc_outline.py' '" +
                                                dir + "/pandoc.rtf' rtf");
    ASSERT_TRUE(pandoc);
    const auto heading_lines = [](std::string_view outline) {
        std::string out;
        for (std::size_t at = 0; at < outline.size();) {
            const std::size_t end = std::min(outline.find('\n', at), outline.size());
            if (outline[at] == 'H') out += std::string(outline.substr(at, end - at)) + "\n";
            at = end + 1;
        }
        return out;
    };
    EXPECT_EQ(heading_lines(corpus_outline(*imported, true)), heading_lines(*pandoc));
    EXPECT_NE(heading_lines(*pandoc), "");
}

// A Word file python-docx writes with the features simple readers lose
// (outline-numbered headings, a hyperlink, a footnote, an endnote, content
// controls inline and around a cell, a framed drop cap, merged cells and a
// private-use character), and LibreOffice's copy of it by way of its own
// format. pandoc reads each of these; what its reading cannot show (which
// note is an endnote, the drop cap) is checked on the story.
TEST(PandocCorpus, WordFeaturesFromPythonDocxAndLibreOfficeReadAsPandocReadsThem) {
    if (const auto tool = velmora_textimport_test::missing_tool({"pandoc", "soffice"}); !tool.empty()) {
        GTEST_SKIP() << tool << " is not installed";
    }
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path().string();
    const std::string office = velmora_textimport_test::office_command(folder);
    ASSERT_TRUE(base::testing::run_tool("cd '" + dir + "' && /usr/bin/python3 '" VELMORA_TEST_DATA
                                        "/make/docx_features.py' features.docx && mkdir -p office && " +
                                        office + "--convert-to odt --outdir office features.docx >/dev/null && " +
                                        "cd office && " + office + "--convert-to docx features.odt >/dev/null"))
        << "python-docx or LibreOffice failed (scripts/setup installs them)";
    for (const std::string_view file : {"features.docx", "office/features.docx"}) {
        const auto imported = corpus_compared(folder, std::string(file), std::string(file), true);
        if (!imported) continue;
        // The symbol font's private-use character is the one loss, and it is named.
        EXPECT_EQ(corpus_warnings(*imported),
                  "1 private-use characters (U+E000 to U+E1FF) of the file were replaced by U+FFFD: "
                  "they would have acted as page numbers, breaks or notes.\n")
            << file;
        const auto& story = imported->story;
        ASSERT_EQ(story.notes.size(), 1u) << file;
        ASSERT_EQ(story.endnotes.size(), 1u) << file;
        EXPECT_EQ(corpus_flat(story.endnotes[0]->text.text.str()), "The market survey.") << file;
        const auto texts = velmora_textimport_test::paragraphs(story);
        const auto drop = std::ranges::find(texts, "Drop cap opens this paragraph.");
        ASSERT_NE(drop, texts.end()) << file;
        // LibreOffice 7.4 reads Word's framed drop cap as plain text and writes none.
        if (file == "features.docx") {
            const auto& para = story.paras[static_cast<std::size_t>(drop - texts.begin())]->para;
            EXPECT_EQ(para.drop_cap_chars, 1u);
            EXPECT_EQ(para.drop_cap_lines, 3u);
        }
    }
}

// The cases a second round of real files showed lost: python-docx's Word
// file of formatted cells, a row in a content control, a note in a cell, a
// list and a table in cells, links to bookmarks and a table-of-contents
// entry, a link in a note, symbol characters, a deleted paragraph mark and a
// picture in alternate content, with LibreOffice's Word and RTF copies of it; and RTF as
// Word writes lists (the override table before the list table and after
// it), as TextEdit writes bullets, a table of merged cells and uneven rows,
// and a tracked deletion of a paragraph mark. Each is compared with pandoc's
// reading of a Word file of the same content (pandoc's RTF reader knows no
// merges or tracked changes): LibreOffice's Word copy, for the lists with
// the override table first the copy of the other order (LibreOffice's own
// reading of that order misnumbers them), for the tracked deletion a Word
// file written here. Where we lose what pandoc keeps, a warning names it;
// where the file itself says otherwise than its Word copy, the test shows the
// file's words.
TEST(PandocCorpus, CellsFieldsAndRtfShapesReadAsPandocReadsThem) {
    if (const auto tool = velmora_textimport_test::missing_tool({"pandoc", "soffice"}); !tool.empty()) {
        GTEST_SKIP() << tool << " is not installed";
    }
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path().string();
    const auto write = [&](const std::string& name, std::string_view bytes) {
        std::ofstream(folder.path() / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    write("word-lists.rtf", velmora_textimport_test::word_rtf_lists(true));
    write("word-lists-ordered.rtf", velmora_textimport_test::word_rtf_lists(false));
    write("textedit.rtf", velmora_textimport_test::kTextEditRtf);
    write("merged.rtf", velmora_textimport_test::kMergedRtf);
    write("tracked.rtf", "{\\rtf1\\ansi{\\*\\revtbl{Unknown;}{A;}}\\pard One {\\deleted\\revauth1 gone}two "
                         "{\\deleted\\revauth1\\par}\\pard three\\par\\pard Four\\par}");
    const std::string deleted_mark = "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>";
    const auto tracked = velmora_textimport_test::docx_of(
        "<w:p><w:pPr>" + deleted_mark + "</w:pPr><w:r><w:t xml:space=\"preserve\">One </w:t></w:r><w:del w:id=\"2\" "
        "w:author=\"A\"><w:r><w:delText>gone</w:delText></w:r></w:del><w:r><w:t xml:space=\"preserve\">two </w:t>"
        "</w:r></w:p>" + velmora_textimport_test::para_xml("three") + velmora_textimport_test::para_xml("Four"),
        {{"[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Override PartName=\"/word/"
          "document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+"
          "xml\"/></Types>"},
         {"_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>"}});
    write("tracked.docx", std::string_view(reinterpret_cast<const char*>(tracked.data()), tracked.size()));
    // One LibreOffice run converts every file that needs a copy.
    ASSERT_TRUE(base::testing::run_tool("cd '" + dir + "' && /usr/bin/python3 '" VELMORA_TEST_DATA
                                        "/make/docx_cells.py' cells.docx && mkdir -p office && " +
                                        velmora_textimport_test::office_command(folder) +
                                        "--convert-to docx --outdir office cells.docx word-lists-ordered.rtf "
                                        "textedit.rtf merged.rtf >/dev/null && " + velmora_textimport_test::office_command(folder) +
                                        "--convert-to rtf --outdir office cells.docx >/dev/null"))
        << "python-docx or LibreOffice failed (scripts/setup installs them)";
    const std::string images = std::string(velmora_textimport::docx::kImageWarning);
    const std::string symbol = "1 symbol characters of the Word file have no Unicode counterpart and were left out.";
    struct Loss {
        std::string warning;
        std::string pandoc_line;  // what pandoc reads that the warning says we lose; empty for none
    };
    // Where the file itself says otherwise than the Word file pandoc reads:
    // the pattern of the file that says it, pandoc's line and ours.
    struct Written {
        std::string shape;
        std::string pandoc_line;
        std::string line;
    };
    struct Case {
        std::string file;
        std::string witness;
        bool headings;
        std::vector<Loss> losses;  // every warning, in order
        std::vector<Written> written;
    };
    // The link in the note keeps its target, as pandoc reads it.
    const std::vector<Loss> cell_losses = {{images, ""}, {symbol, ""}};
    const Case cases[] = {
        {"cells.docx", "cells.docx", true, cell_losses},
        // LibreOffice writes the symbol elements as text in their fonts, read
        // as Word reads it: the Wingdings character without a counterpart goes.
        {"office/cells.docx", "office/cells.docx", true, {cell_losses[0], {symbol, "\uF027"}}},
        // The Wingdings character has no Unicode counterpart. LibreOffice
        // writes the deleted paragraph mark as deleted text before a mark that
        // stays (and reads its file so itself).
        {"office/cells.rtf",
         "office/cells.docx",
         true,
         {{"1 symbol characters of the RTF file have no Unicode counterpart and were left out.", "\uF027"}},
         {{R"(\{[^{}]*\\deleted[^{}]*Joined \}\s*\\par)", "P Joined together.\n", "P together.\n"}}},
        {"word-lists.rtf", "office/word-lists-ordered.docx", false, {}},
        {"word-lists-ordered.rtf", "office/word-lists-ordered.docx", false, {}},
        {"textedit.rtf", "office/textedit.docx", false, {}},
        {"merged.rtf", "office/merged.docx", false, {}},
        {"tracked.rtf", "tracked.docx", false, {}},
        {"tracked.docx", "tracked.docx", false, {}},
    };
    for (const Case& c : cases) {
        const auto bytes = corpus_bytes(folder.path() / c.file);
        ASSERT_FALSE(bytes.empty()) << c.file << " was not made";
        const auto imported = velmora_textimport::import(c.file.substr(c.file.rfind('/') + 1), bytes);
        ASSERT_TRUE(imported) << c.file << ": " << imported.error().text();
        EXPECT_TRUE(imported->story.check()) << c.file;
        auto pandoc = base::testing::run_tool("/usr/bin/python3 '" VELMORA_TEST_DATA "/make/pandoc_outline.py' '" + dir +
                                              "/" + c.witness + "' docx" + (c.headings ? "" : " --no-headings"));
        ASSERT_TRUE(pandoc) << "pandoc could not read " << c.witness;
        std::string warnings;
        for (const Loss& loss : c.losses) {
            warnings += loss.warning + "\n";
            if (loss.pandoc_line.empty()) continue;
            const std::size_t at = pandoc->find(loss.pandoc_line);
            ASSERT_NE(at, std::string::npos) << c.witness << " lacks " << loss.pandoc_line;
            pandoc->erase(at, loss.pandoc_line.size());
        }
        for (const Written& written : c.written) {
            EXPECT_TRUE(std::regex_search(std::string(bytes.begin(), bytes.end()), std::regex(written.shape)))
                << c.file << " no longer says " << written.shape;
            const std::size_t at = pandoc->find(written.pandoc_line);
            ASSERT_NE(at, std::string::npos) << c.witness << " lacks " << written.pandoc_line;
            pandoc->replace(at, written.pandoc_line.size(), written.line);
        }
        EXPECT_EQ(corpus_outline(*imported, c.headings), *pandoc) << c.file;
        EXPECT_EQ(corpus_warnings(*imported), warnings) << c.file;
    }
}

}  // namespace
