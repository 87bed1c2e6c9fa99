// "file.exportText" writing files (the form chosen from the path and the
// format), and the story writers on the sample's stories: tagged text read
// back through the text import entry, RTF read by LibreOffice.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/cmd/tests/helpers.hpp"
#include "engine/sample/sample.hpp"
#include "textimport/src/entry.hpp"
#include "textimport/src/story_export.hpp"
#include "textimport/src/tagged.hpp"

namespace engine_cmd_test {
namespace {

// Reads in binary, so the `\r\n` line ends survive and the string's size can be compared with the
// byte count the command reports. A file that can't be opened gives an empty string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ExportText, PathAndFormatChooseTheForm) {
    Session s = velmora_engine::new_session();
    // The session gets its story writers through this hook, in the order plain text, RTF, tagged
    // text.
    s.hooks.story_writers = {&velmora_textimport::export_::plain_text, &velmora_textimport::export_::rtf,
                             &velmora_textimport::tagged::tagged_text};
    s.add_document(DocState(fixture_document("text.json")));
    // The command is given no story, so the selection decides what is exported: with item 24
    // selected, the plain rows expect "Second story\r\nwith two paragraphs".
    s.active_doc()->selection.items = {24};
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-export-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        std::string name;
        std::string format;  // empty: none given
        bool rtf;
    };
    // A given format wins over the extension: "story.txt" with "rtf" gives RTF, and "story.rtf"
    // with "txt" gives plain text. Without a format the extension decides in any letter case, as
    // "story.RTF" shows.
    const Case cases[] = {
        {"story.RTF", "", true},
        {"story.tagged", "", false},
        {"story.rtf", "txt", false},
        {"story.txt", "rtf", true},
        {"story.txt", "tagged", false},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        // Doubled braces are fmt's escape for a single one. The path goes into the JSON unescaped,
        // so it must hold no quotes or backslashes.
        Value params = json(c.format.empty() ? fmt::format(R"({{"path": "{}"}})", path)
                                             : fmt::format(R"({{"path": "{}", "format": "{}"}})", path, c.format));
        const auto answer = s.execute("file.exportText", params);
        ASSERT_TRUE(answer.has_value()) << error_text(answer);
        const std::string written = file_text(path);
        EXPECT_EQ(answer->find("path")->as_string(), path);
        EXPECT_EQ(answer->find("bytes")->as_u64(), written.size());
        // With a path given, the answer carries the path and the size, and leaves the text itself
        // out.
        EXPECT_EQ(answer->find("text"), nullptr);
        EXPECT_EQ(written.starts_with("{\\rtf1"), c.rtf) << c.name << " " << c.format;
        // This asks about the format and not the extension: "story.tagged" without a format takes
        // the other branch and is expected to be plain text.
        if (c.format == "tagged") {
            EXPECT_TRUE(written.starts_with("<ASCII-WIN>\r\n")) << written;
        } else if (!c.rtf) {
            EXPECT_EQ(written, "Second story\r\nwith two paragraphs");
        }
    }
    std::filesystem::remove_all(dir);
}

// The sample's stories exported as tagged text and placed again as "x.txt":
// the text import entry recognises the tagged text and gives back the text
// and paragraph styles of every story.
TEST(ExportText, SampleStoriesReadBackFromTaggedText) {
    const velmora_doc::Document doc = velmora_engine::sample::magazine();
    ASSERT_FALSE(doc.stories.empty());
    for (const auto& [id, story] : doc.stories) {
        const std::string tagged = velmora_textimport::tagged::tagged_text(doc, *story);
        // The name "x.txt" gives no hint of tagged text, so the import has to recognise it from
        // the content.
        const auto back = velmora_textimport::import(
            "x.txt", std::span(reinterpret_cast<const std::uint8_t*>(tagged.data()), tagged.size()));
        ASSERT_TRUE(back.has_value()) << id;
        EXPECT_EQ(back->story.text.str(), story->text.str()) << id;
        std::vector<std::string> styles;
        for (const auto& format : story->paras) {
            std::string name;
            for (const char c : format->style) {
                // Tagged text uses these three characters for its own syntax, and the names read
                // back lack them: a style "Head: <Big>" is expected as "Head Big".
                if (c != '<' && c != '>' && c != ':') name.push_back(c);
            }
            styles.push_back(name);
        }
        std::vector<std::string> read;
        for (const auto& format : back->story.paras) read.push_back(format->style);
        // Comparing whole lists also catches a paragraph lost or added on the way.
        EXPECT_EQ(read, styles) << id;
        EXPECT_TRUE(back->story.check().has_value()) << id;
    }
}

// LibreOffice reads our RTF of the sample's longest story: the text it
// converts to is the story's (paragraphs as lines, markers dropped), and the
// PDF it makes uses the bold and italic faces our runs ask for.
TEST(ExportText, LibreOfficeReadsTheSampleStoryAsRtf) {
    // `command -v` exits with 0 when the tool is found, so anything else skips the test.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0 ||
        std::system("command -v pdffonts >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "soffice or pdffonts not installed";
    }
    const velmora_doc::Document doc = velmora_engine::sample::magazine();
    const velmora_doc::story::Story* longest = nullptr;
    for (const auto& [id, story] : doc.stories) {
        // The pointer refers into `doc`, which must outlive it. With the strict comparison, the
        // first of several equally long stories is kept.
        if (longest == nullptr || story->text.size() > longest->text.size()) longest = &*story;
    }
    ASSERT_NE(longest, nullptr);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmora-export-text-rtf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // LibreOffice starts.
        std::ofstream(dir / "story.rtf", std::ios::binary) << velmora_textimport::export_::rtf(doc, *longest);
    }
    // A profile of its own keeps the conversion away from the user's settings and from a
    // LibreOffice already running on them.
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    // The two conversions are joined by `&&`, so the exit status is 0 only if both succeed. The
    // `cd` lets the input and output names be relative.
    const std::string convert = "cd '" + dir.string() + "' && soffice '" + profile +
                                "' --headless --convert-to txt:Text --outdir . story.rtf >/dev/null 2>&1 && soffice '" +
                                profile + "' --headless --convert-to pdf --outdir . story.rtf >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    std::stringstream converted;
    converted << std::ifstream(dir / "story.txt", std::ios::binary).rdbuf();
    std::string got = converted.str();
    // Drops the three-byte UTF-8 mark at the start of the converted text, which the story doesn't
    // have.
    if (got.starts_with("\xEF\xBB\xBF")) got.erase(0, 3);
    std::string want = velmora_textimport::export_::plain_text(*longest);
    // LibreOffice writes LF line ends and a final one.
    std::string got_lines;
    for (const char c : got) {
        if (c != '\r') got_lines.push_back(c);
    }
    std::string want_lines;
    for (const char c : want) {
        if (c != '\r') want_lines.push_back(c);
    }
    while (got_lines.ends_with('\n')) got_lines.pop_back();
    while (want_lines.ends_with('\n')) want_lines.pop_back();
    EXPECT_EQ(got_lines, want_lines);

    // The faces our runs ask for, as the RTF says them.
    const std::string written = velmora_textimport::export_::rtf(doc, *longest);
    // A control word ends at a space or at the next backslash. Looking for both forms finds `\b `
    // and `\b\i`, but not `\b0` or a longer word such as `\blue`.
    const bool bold = written.find("\\b ") != std::string::npos || written.find("\\b\\") != std::string::npos;
    const bool italic = written.find("\\i ") != std::string::npos || written.find("\\i\\") != std::string::npos;
    // Without this check, a story with neither face would pass the font checks below without
    // testing anything.
    EXPECT_TRUE(bold || italic) << "the sample's longest story has no bold or italic run";
    const std::string fonts_file = (dir / "fonts.txt").string();
    // `std::system` returns just a status, so the font list goes through a file.
    ASSERT_EQ(std::system(("pdffonts '" + (dir / "story.pdf").string() + "' > '" + fonts_file + "'").c_str()), 0);
    std::stringstream fonts;
    fonts << std::ifstream(fonts_file).rdbuf();
    if (bold) {
        EXPECT_NE(fonts.str().find("Bold"), std::string::npos) << fonts.str();
    }
    if (italic) {
        EXPECT_TRUE(fonts.str().find("Italic") != std::string::npos || fonts.str().find("Oblique") != std::string::npos)
            << fonts.str();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine_cmd_test
