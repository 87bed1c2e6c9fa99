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
        out.emplace_back(text.substr(link.start, link.end - link.start), std::move(target));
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

}  // namespace velmora_textimport_test
