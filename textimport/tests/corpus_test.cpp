// Files that pandoc and LibreOffice write, made at test time from one small
// Markdown source, read by our readers and compared block by block with what
// pandoc reads from the same file: paragraph texts in order, headings, list
// items with their kind, level and start number, table cells by row and
// column, hyperlinks and notes. pandoc's own RTF reader drops lists and
// notes, so an RTF file is compared with pandoc's reading of a Word file of
// the same content: LibreOffice's Word copy of pandoc's RTF, and for
// LibreOffice's RTF the Word file LibreOffice wrote it from (its Word copy of
// its own RTF has list paragraphs pandoc does not take for lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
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
            for (std::size_t r = 0; r < table->row_count(); ++r) {
                for (std::size_t c = 0; c < table->column_count(); ++c) {
                    out += fmt::format("C {},{} {}\n", r, c,
                                       corpus_flat(table->cells[r * table->column_count() + c].text.text.str()));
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

TEST(PandocCorpus, WordAndRtfFilesReadAsPandocReadsThem) {
    for (const std::string_view tool : {"pandoc", "soffice"}) {
        if (!base::testing::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const FixtureFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path().string();
    std::ofstream(folder.path() / "source.md") << kCorpusSource;
    const std::string office = "soffice -env:UserInstallation=file://" + dir + "/profile --headless ";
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
        const auto bytes = corpus_bytes(folder.path() / c.file);
        ASSERT_FALSE(bytes.empty()) << c.file << " was not made";
        const auto imported = velmora_textimport::import(std::filesystem::path(c.file).filename().string(), bytes);
        ASSERT_TRUE(imported) << c.file << ": " << imported.error().text();
        ASSERT_TRUE(imported->story.check()) << c.file;
        const auto expected = base::testing::run_tool("/usr/bin/python3 '" VELMORA_TEST_DATA
                                                      "/make/pandoc_outline.py' '" + dir + "/" + c.witness + "' docx" +
                                                      (c.headings ? "" : " --no-headings"));
        ASSERT_TRUE(expected) << "pandoc could not read " << c.witness;
        EXPECT_EQ(corpus_outline(*imported, c.headings), *expected) << c.file;
        // Whatever was left out is named.
        std::string warnings;
        for (const auto& w : imported->warnings) warnings += w + "\n";
        EXPECT_EQ(warnings, "") << c.file;
    }
}

}  // namespace
