// "file.exportText" writing files: the form chosen from the path and the
// format, and the file's bytes.
#include <unistd.h>

#include <filesystem>

#include "engine/cmd/tests/helpers.hpp"
#include "textimport/src/story_export.hpp"
#include "textimport/src/tagged.hpp"

namespace engine_cmd_test {
namespace {

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ExportText, PathAndFormatChooseTheForm) {
    Session s = velmora_engine::new_session();
    s.hooks.story_writers = {&velmora_textimport::export_::plain_text, &velmora_textimport::export_::rtf,
                             &velmora_textimport::tagged::tagged_text};
    s.add_document(DocState(fixture_document("text.json")));
    s.active_doc()->selection.items = {24};
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-export-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        std::string name;
        std::string format;  // empty: none given
        bool rtf;
    };
    const Case cases[] = {
        {"story.RTF", "", true},
        {"story.tagged", "", false},
        {"story.rtf", "txt", false},
        {"story.txt", "rtf", true},
        {"story.txt", "tagged", false},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        Value params = json(c.format.empty() ? fmt::format(R"({{"path": "{}"}})", path)
                                             : fmt::format(R"({{"path": "{}", "format": "{}"}})", path, c.format));
        const auto answer = s.execute("file.exportText", params);
        ASSERT_TRUE(answer.has_value()) << error_text(answer);
        const std::string written = file_text(path);
        EXPECT_EQ(answer->find("path")->as_string(), path);
        EXPECT_EQ(answer->find("bytes")->as_u64(), written.size());
        EXPECT_EQ(answer->find("text"), nullptr);
        EXPECT_EQ(written.starts_with("{\\rtf1"), c.rtf) << c.name << " " << c.format;
        if (c.format == "tagged") {
            EXPECT_TRUE(written.starts_with("<ASCII-WIN>\r\n")) << written;
        } else if (!c.rtf) {
            EXPECT_EQ(written, "Second story\r\nwith two paragraphs");
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine_cmd_test
