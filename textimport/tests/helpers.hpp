// Shared helpers of the text import tests: packages made in the test.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/testing/tools.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "doc/document/document.hpp"
#include "doc/story/story.hpp"
#include "doc/style/styles.hpp"
#include "doc/story/table.hpp"
#include "doc/document/link_follow.hpp"
#include "textimport/src/imported.hpp"

namespace velmora_textimport_test {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A zip archive of the parts, in order, deflated.
inline std::vector<std::uint8_t> zip_of(const Parts& parts) {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        for (const auto& [name, text] : parts) {
            if (!zip.add(name, std::string_view(text))) return {};
        }
        if (!zip.finish()) return {};
    }
    return std::move(sink).take();
}

inline constexpr std::string_view kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A document part whose body holds `body`.
inline std::string document_xml(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + std::string(kWordNs) +
           "><w:body>" + std::string(body) + "</w:body></w:document>";
}

// A part with a w-prefixed root element holding `inner`.
inline std::string word_part(std::string_view root, std::string_view inner) {
    return "<w:" + std::string(root) + " " + std::string(kWordNs) + ">" + std::string(inner) + "</w:" +
           std::string(root) + ">";
}

// A paragraph of one run holding `text`, with optional paragraph and run properties.
inline std::string para_xml(std::string_view text, std::string_view ppr = "", std::string_view rpr = "") {
    std::string out = "<w:p>";
    if (!ppr.empty()) out += "<w:pPr>" + std::string(ppr) + "</w:pPr>";
    if (!text.empty()) {
        out += "<w:r>";
        if (!rpr.empty()) out += "<w:rPr>" + std::string(rpr) + "</w:rPr>";
        out += "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
    }
    return out + "</w:p>";
}

// A DOCX package of a body and optional further parts (styles, numbering, footnotes).
inline std::vector<std::uint8_t> docx_of(std::string_view body, const Parts& more = {}) {
    Parts parts{{"word/document.xml", document_xml(body)}};
    parts.insert(parts.end(), more.begin(), more.end());
    return zip_of(parts);
}

// The texts of the story's paragraphs.
inline std::vector<std::string> paragraphs(const velmora_doc::story::Story& story) {
    std::vector<std::string> out;
    const std::string text = story.text.str();
    for (const auto& [from, to] : story.para_ranges()) out.push_back(text.substr(from, to - from));
    return out;
}

// The paragraph style names of the story, in order.
inline std::vector<std::string> para_styles(const velmora_doc::story::Story& story) {
    std::vector<std::string> out;
    for (const auto& format : story.paras) out.push_back(format->style);
    return out;
}

// The story's table under `id`, or null.
inline const velmora_doc::table::Table* table_of(const velmora_doc::story::Story& story, std::uint64_t id) {
    const auto* found = story.tables.find(id);
    return found == nullptr ? nullptr : &**found;
}

// The bytes of a text.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A document with the default style set and no stories.
inline velmora_doc::Document styled_document() {
    velmora_doc::Document doc;
    doc.styles = base::Shared<velmora_doc::styles::Styles>(velmora_doc::styles::Styles::make_default());
    return doc;
}

// A story holding `text` (line feeds end paragraphs) in the default formats.
inline velmora_doc::story::Story story_with(std::string_view text) {
    velmora_doc::story::Story story(1);
    (void)story.insert(0, text);
    return story;
}

// The text of each run of the story with its format.
inline std::vector<std::pair<std::string, velmora_doc::story::CharFormat>> runs_of(
    const velmora_doc::story::Story& story) {
    std::vector<std::pair<std::string, velmora_doc::story::CharFormat>> out;
    for (const auto& span : story.runs()) {
        if (span.run->len == 0) continue;
        out.emplace_back(story.text.substr(span.start, span.start + span.run->len), span.run->format());
    }
    return out;
}

// Each hyperlink as (its text, where it leads): the address, or for a place
// in the file "place: " and the text from there to the end of its paragraph.
inline std::vector<std::pair<std::string, std::string>> link_texts(const velmora_textimport::Imported& imported) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string text = imported.story.text.str();
    for (const auto& link : imported.links) {
        std::string target = link.url;
        if (link.place) {
            const std::size_t end = std::min(text.find('\n', *link.place), text.size());
            target = "place: " + text.substr(*link.place, end - *link.place);
        }
        // A link in a note or a cell covers words of that text.
        const velmora_doc::story::Story* in = velmora_doc::nested_story(imported.story, link.in);
        const std::string words = in == nullptr ? std::string("<no such text>") : in->text.str();
        out.emplace_back(link.end <= words.size() ? words.substr(link.start, link.end - link.start) : "<outside the text>",
                         std::move(target));
    }
    return out;
}

// A scratch folder, removed again when it goes.
class FixtureFolder {
public:
    FixtureFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-textimport-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~FixtureFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The first of `tools` that is not installed, or empty when all are.
inline std::string_view missing_tool(std::initializer_list<std::string_view> tools) {
    for (const std::string_view tool : tools) {
        if (!base::testing::have_tool(tool)) return tool;
    }
    return {};
}

// The start of a headless LibreOffice command line whose profile lives in the
// folder, so tests running side by side never share one.
inline std::string office_command(const FixtureFolder& folder) {
    return "soffice -env:UserInstallation=file://" + folder.path().string() + "/profile --headless ";
}

// --- RTF files in the shapes word processors write -------------------------

// A list paragraph as Word writes it: the label group, then (for the first
// item of a level) \pard with the paragraph's own properties.
inline std::string word_item(std::string_view label, std::string_view text, std::string_view pard = "") {
    return "{\\listtext\\pard\\plain\\ltrpar \\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\hich\\af0\\dbch\\af0\\loch\\f0 " +
           std::string(label) + "\\tab}" + std::string(pard) + "{\\insrsid1 " + std::string(text) + "\\par }\n";
}

// The paragraph properties of a first-level item of Word's numbered list.
inline constexpr std::string_view kWordListPard =
    "\\pard\\plain \\ltrpar\\s34\\ql \\fi-360\\li720\\ri0\\widctlpar\\ls1\\adjustright\\lin720 ";

// An RTF file as Word writes lists: a numbered list from 3 with a lettered
// second level that resumes at 4, and a Symbol-font bullet list. The
// override table comes before the list table when `override_first`, as
// some writers put it.
inline std::string word_rtf_lists(bool override_first) {
    const std::string overrides = "{\\*\\listoverridetable{\\listoverride\\listid200\\listoverridecount0\\ls2}"
                                  "{\\listoverride\\listid100\\listoverridecount0\\ls1}}\n";
    const std::string lists =
        "{\\*\\listtable{\\list\\listtemplateid-1\\listhybrid{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0"
        "\\levelfollow0\\levelstartat3{\\leveltext\\leveltemplateid67698703\\'02\\'00.;}{\\levelnumbers\\'01;}"
        "\\fi-360\\li720\\lin720 }{\\listlevel\\levelnfc4\\levelfollow0\\levelstartat1\\lvltentative"
        "{\\leveltext\\leveltemplateid67698713\\'02\\'01.;}{\\levelnumbers\\'01;}\\fi-360\\li1440\\lin1440 }"
        "{\\listname ;}\\listid100}\n"
        "{\\list\\listtemplateid-2\\listhybrid{\\listlevel\\levelnfc23\\levelfollow0\\levelstartat1"
        "{\\leveltext\\leveltemplateid67698689\\'01\\u-3913 ?;}{\\levelnumbers;}\\f3\\fi-360\\li720\\lin720 }"
        "{\\listname ;}\\listid200}}\n";
    const std::string pard2 =
        "\\pard\\plain \\ltrpar\\s34\\ql \\fi-360\\li1440\\ri0\\widctlpar\\ls1\\ilvl1\\adjustright\\lin1440 ";
    const std::string bullets = "\\pard\\plain \\ltrpar\\s34\\ql \\fi-360\\li720\\ri0\\ls2\\lin720 ";
    const std::string body = "\\pard\\plain \\ltrpar\\ql \\li0\\ri0 ";
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f3\\froman\\fcharset2 Symbol;}}\n" +
           (override_first ? overrides + lists : lists + overrides) + body + "{\\insrsid1 Steps:\\par }\n" +
           word_item("3.", "Open the box", kWordListPard) + word_item("a.", "Check the parts", pard2) +
           word_item("b.", "Count the screws") + word_item("4.", "Build it", kWordListPard) + body +
           "{Needs:\\par }" + word_item("\\'b7", "A screwdriver", bullets) + word_item("\\'b7", "Patience") + body +
           "{Done.\\par }}";
}

// An RTF file as macOS TextEdit writes a bullet list: no \pard between
// items, "\" and a line end as paragraph ends, the label's bullet as a \u
// escape inside the label group.
inline constexpr std::string_view kTextEditRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 "
    "Helvetica;}\n{\\*\\expandedcolortbl;;}\n{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel"
    "\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0"
    "{\\*\\levelmarker \\{disc\\}}{\\leveltext\\leveltemplateid1\\'01\\uc0\\u8226 ;}{\\levelnumbers;}\\fi-360"
    "\\li720\\lin720 }{\\listname ;}\\listid1}}\n{\\*\\listoverridetable{\\listoverride\\listid1"
    "\\listoverridecount0\\ls1}}\n\\pard\\pardeftab720\\partightenfactor0\n\n\\f0\\fs24 \\cf0 Before\\\n"
    "\\pard\\tx220\\tx720\\pardeftab720\\li720\\fi-720\\partightenfactor0\n\\ls1\\ilvl0\\cf0 "
    "{\\listtext\t\\uc0\\u8226 \t}One\\\n{\\listtext\t\\uc0\\u8226 \t}Two\\\n"
    "\\pard\\pardeftab720\\partightenfactor0\n\\cf0 After}";

// An RTF table whose rows have different cell edges (2000, 3000, 4000 and
// 6000 make four columns) and cells merged across and down.
inline constexpr std::string_view kMergedRtf =
    "{\\rtf1\\ansi\\pard Before\\par\n"
    "\\trowd\\trgaph108\\clmgf\\cellx2000\\clmrg\\cellx4000\\cellx6000\\pard\\intbl Wide\\cell\\cell Right\\cell\\row\n"
    "\\trowd\\trgaph108\\clvmgf\\cellx2000\\cellx3000\\cellx4000\\cellx6000\\pard\\intbl Tall\\cell B\\cell C\\cell "
    "D\\cell\\row\n"
    "\\trowd\\trgaph108\\clvmrg\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl \\cell EF\\cell G\\cell"
    "{\\trowd\\clvmrg\\cellx2000\\cellx4000\\cellx6000\\row}\n"
    "\\pard After\\par}";

}  // namespace velmora_textimport_test
