// What the status bar tells a person: a failed file command names the file and
// what happened to it, and a message gives way to the next change.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "ui/messages.hpp"
#include "ui/tests/panel_harness.hpp"

namespace {

using ui_test::json;
using velmora_ui::person_message;

TEST(PersonMessages, NameTheFileAndWhatHappenedToIt) {
    struct Case {
        const char* name;
        const char* params;
        const char* error;
        std::optional<std::string> told;
    };
    const Case cases[] = {
        {"file.place", R"({"name": "report.docx"})",
         "invalid parameters for `file.place`: can't read the file: invalid Zip archive: no end of central directory "
         "record",
         "\u201Creport.docx\u201D is damaged or not a Word file"},
        {"file.open", R"({"path": "/home/a/Issue 4.IDML"})", "can't read the file: not a zip archive",
         "\u201CIssue 4.IDML\u201D is damaged or not an IDML file"},
        {"file.place", R"({"path": "/tmp/gone.png"})", "No such file or directory",
         "\u201Cgone.png\u201D was not found: it may have been moved or renamed"},
        {"file.place", R"({"name": "notes.xyz"})", "can't read the file: bad header",
         "\u201Cnotes.xyz\u201D is damaged or of a kind that cannot be read"},
        // Not a file's failure, or no file named: the command's own text stands.
        {"file.place", R"({"name": "a.docx"})", "no frame is selected", std::nullopt},
        {"layer.set", R"({"path": "x.docx"})", "can't read the file", std::nullopt},
        {"file.place", R"({})", "can't read the file", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(person_message(c.name, json(c.params), c.error), c.told) << c.params;
}

TEST(StatusMessages, AFailedPlaceSaysWhichFileAndGivesWayToTheNextChange) {
    ui_test::PanelHarness h;
    h.open_document();
    const std::vector<std::uint8_t> zip_start{'P', 'K', 3, 4, 20, 0, 0, 0};
    const std::string truncated = base::base64_encode(zip_start);
    const auto placed = h.app.run("file.place", json(R"({"name": "report.docx", "base64": ")" + truncated + "\"}"));
    ASSERT_FALSE(placed.has_value());
    EXPECT_NE(placed.error().find("file.place"), std::string::npos) << "the command surface keeps its own text";
    EXPECT_EQ(h.app.ui.status, "\u201Creport.docx\u201D is damaged or not a Word file");
    // What leaves the document as it is leaves the message; the next change takes it down.
    ASSERT_TRUE(h.app.run("selection.set", json(R"({"ids": []})")));
    ASSERT_TRUE(h.app.run("layer.new", json("{}")));
    EXPECT_EQ(h.app.ui.status, "");
}

}  // namespace
