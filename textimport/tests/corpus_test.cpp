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
#include <set>

#include "base/testing/tools.hpp"
#include "base/utf8.hpp"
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

// A cell's text as pandoc_outline.py writes it: its paragraphs flattened,
// the empty ones left out (pandoc reads none), joined by spaces.
std::string corpus_cell(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string para = corpus_flat(text.substr(at, end - at));
        if (!para.empty()) out += (out.empty() ? "" : " ") + para;
        at = end + 1;
    }
    return out;
}

// What we read, in the outline pandoc_outline.py writes for pandoc's reading.
std::string corpus_outline(const velmora_textimport::Imported& imported, bool headings) {
    using velmora_doc::attrs::ListType;
    const auto& story = imported.story;
    const std::string text = story.text.str();
    const auto ranges = story.para_ranges();
    std::string out;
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
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto& format = *story.paras[i];
        if (format.table) {
            const velmora_doc::table::Table* table = velmora_textimport_test::table_of(story, *format.table);
            if (table == nullptr) continue;
            out += fmt::format("T {} x {}\n", table->row_count(), table->column_count());
            const auto owners = table->owners();
            for (std::size_t r = 0; r < table->row_count(); ++r) {
                for (std::size_t c = 0; c < table->column_count(); ++c) {
                    const std::size_t at = r * table->column_count() + c;
                    if (owners[at] != velmora_doc::table::Slot{r, c}) continue;  // covered by a merged cell
                    out += fmt::format("C {},{} {}\n", r, c, corpus_cell(table->cells[at].text.text.str()));
                    for (const auto& region : table->regions()) {
                        if (region.row == r && region.col == c) {
                            out += fmt::format("M {} x {}\n", region.row_span, region.col_span);
                        }
                    }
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
            if (format.para.start_at && *format.para.start_at && **format.para.start_at != 1) {
                start = fmt::format("@{}", **format.para.start_at);
            }
            out += fmt::format("{}{}{} {}\n", list == ListType::Bullets ? "LB" : "LN", levels[i], start, line);
        } else if (headings && style.size() == 9 && style.starts_with("heading ") && style[8] >= '1' && style[8] <= '6') {
            out += fmt::format("H{} {}\n", style[8], line);
        } else {
            out += fmt::format("P {}\n", line);
        }
    }
    for (const auto& [linked, target] : velmora_textimport_test::link_texts(imported)) {
        out += fmt::format("A {} -> {}\n", corpus_flat(linked), target);
    }
    for (const auto& note : story.notes) out += "N " + corpus_flat(note->text.text.str()) + "\n";
    for (const auto& note : story.endnotes) out += "N " + corpus_flat(note->text.text.str()) + "\n";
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

}  // namespace
