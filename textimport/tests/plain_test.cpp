/*
 * Checks that plain text becomes a story of unstyled paragraphs with no warnings, and that the
 * import errors put their detail text into a fixed message.
 */
#include <gtest/gtest.h>

#include "textimport/src/imported.hpp"
#include "textimport/tests/helpers.hpp"

namespace {

using velmora_textimport_test::paragraphs;

TEST(PlainText, LineEndsAndByteOrderMarks) {
    struct Case {
        std::string_view text;
        std::vector<std::string> paras;
    };
    // In the second case CRLF, CR and LF each end one paragraph, and the final LF leaves an empty
    // fourth one. In the third, the three leading byte order marks go but the one after x stays.
    const Case cases[] = {
        {"", {""}},
        {"a\r\nb\rc\n", {"a", "b", "c", ""}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFx\xEF\xBB\xBFy", {"x\xEF\xBB\xBFy"}},
        {"tab\there\f", {"tab\there\f"}},
    };
    for (const Case& c : cases) {
        const velmora_textimport::Imported imported = velmora_textimport::plain(c.text);
        EXPECT_EQ(paragraphs(imported.story), c.paras) << c.text;
        EXPECT_TRUE(imported.warnings.empty());
        EXPECT_TRUE(imported.para_styles.empty() && imported.char_styles.empty());
        for (const auto& format : imported.story.paras) EXPECT_EQ(format->style, "[Basic Paragraph]");
    }
}

TEST(PlainText, ErrorsDisplayThroughTheirTemplates) {
    EXPECT_EQ(velmora_textimport::ImportError::unreadable("no document body").text(),
              "can't read the file: no document body");
    EXPECT_EQ(velmora_textimport::ImportError::unsupported("legacy Word .doc (save it as .docx)").text(),
              "unsupported text file: legacy Word .doc (save it as .docx)");
}

}  // namespace
