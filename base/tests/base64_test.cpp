// The Base64 codec: the encoder's exact output, the tolerant decoder's rules,
// and agreement with coreutils' base64 in both directions.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "base/testing/tools.hpp"

namespace base {
namespace {

std::vector<std::uint8_t> b64_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string b64_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64_encode(b64_bytes(c.in)), c.out) << c.in;
    EXPECT_EQ(base64_encode(std::vector<std::uint8_t>(100, 0)).find('\n'), std::string::npos);
}

TEST(Base64, DecoderSkipsWhatNeitherAlphabetHolds) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYg", "foob"},                      // padding optional
        {"Zm9vYmE", "fooba"},                    // a last group of three gives two bytes
        {"Zm9vY", "foo"},                        // a lone last character gives nothing
        {"Zm9v\nYmFy\r\n", "foobar"},            // line breaks
        {" Z m 9 v\tY=m=F=y ", "foobar"},        // spaces, tabs and "=" anywhere
        {"-_-_", "\xfb\xff\xbf"},                // URL-safe letters
        {"+/-_", "\xfb\xff\xbf"},                // both alphabets mixed
        {"Zg==Zg==", "f\x06`"},                  // padding is no end marker
        {"=== \n\t*!\xc3\xa9", ""},              // nothing of either alphabet
    };
    for (const auto& c : cases) EXPECT_EQ(b64_text(base64_decode(c.in)), c.out) << c.in;
}

TEST(Base64, RandomBytesComeBackAndWrappedOrUrlSafeFormsAgree) {
    std::mt19937 random(7);
    for (const std::size_t size : {1u, 2u, 3u, 57u, 1000u, 4099u}) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const std::string text = base64_encode(bytes);
        EXPECT_EQ(base64_decode(text), bytes);

        std::string wrapped, url_safe, unpadded;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i > 0 && i % 76 == 0) wrapped += "\r\n";
            wrapped += text[i];
        }
        for (const char c : text) {
            if (c != '=') unpadded += c;
            url_safe += c == '+' ? '-' : c == '/' ? '_' : c;
        }
        EXPECT_EQ(base64_decode(wrapped), bytes) << size;
        EXPECT_EQ(base64_decode(url_safe), bytes) << size;
        EXPECT_EQ(base64_decode(unpadded), bytes) << size;
    }
}

TEST(Base64, AgreesWithCoreutilsBothWays) {
    if (!testing::have_tool("base64")) GTEST_SKIP() << "base64 is not installed";
    std::mt19937 random(11);
    for (const std::size_t size : {0u, 1u, 2u, 3u, 100u, 5000u}) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        testing::ScratchFile file(".bin");
        file.write(bytes);
        const auto theirs = testing::run_tool("base64 -w 0 " + file.quoted());
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(base64_encode(bytes), *theirs) << size;
        // Their wrapped output (76 columns) decodes to the same bytes with ours,
        // and ours decodes with theirs.
        const auto wrapped = testing::run_tool("base64 " + file.quoted());
        ASSERT_TRUE(wrapped.has_value());
        EXPECT_EQ(base64_decode(*wrapped), bytes) << size;
        const auto decoded = testing::run_tool("base64 -d", base64_encode(bytes));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, b64_text(bytes)) << size;
    }
}

}  // namespace
}  // namespace base
