#include "compose/next_char.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora_compose {
namespace {

// Walking text by `next_char` gives what base::utf8::decode gives, character by character and
// offset by offset: ASCII, multi-byte sequences, bytes that are no character, and the end.
TEST(NextChar, ReadsAsTheDecoderDoes) {
    const std::string texts[] = {
        "plain text, 1-2",
        "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80!",
        "\x7F\x80\xFF\xC3",          // DEL, a lone continuation, a byte never in UTF-8, a cut sequence
        "\xED\xA0\x80z",             // an encoded surrogate
        std::string("nul\0inside", 10),
    };
    for (const std::string& text : texts) {
        std::size_t ours = 0;
        std::size_t theirs = 0;
        while (theirs < text.size()) {
            const char32_t expected = base::utf8::decode(text, theirs);
            EXPECT_EQ(next_char(text, ours), expected) << text;
            ASSERT_EQ(ours, theirs) << text;
        }
        EXPECT_EQ(next_char(text, ours), base::utf8::decode(text, theirs));
        EXPECT_EQ(ours, text.size());
    }
}

}  // namespace
}  // namespace velmora_compose
