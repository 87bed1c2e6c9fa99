/*
 * Builds small IDML packages in memory and runs each through the importer, checking either the
 * document that comes back or the wording of the error. A package is an ordered list of part names
 * and contents; it is zipped to bytes, handed to the import, and tests spoil one entry at a time
 * by its position: 0 is the mimetype, 1 the designmap, 2 the first spread. Cancellation and
 * progress reach the import from outside its arguments, through a shared flag and scope objects,
 * so tests that use them must reset them or let them go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "idml/import/package.hpp"
#include "idml/tests/helpers.hpp"

namespace {

using velmora_idml::IdmlError;
using velmora_idml::import::import_idml_report;
using velmora_idml_test::designmap;
using velmora_idml_test::kLetterPage;
using velmora_idml_test::minimal_parts;
using velmora_idml_test::Parts;
using velmora_idml_test::spread_part;
using velmora_idml_test::zip_of;
namespace import = velmora_idml::import;

// Passes no link reader, so this route suits packages whose pictures do not matter. Tests that
// count link requests call import_idml_report themselves.
std::expected<import::ImportResult, IdmlError> import_parts(const Parts& parts) {
    const std::vector<std::uint8_t> bytes = zip_of(parts);
    return import_idml_report(bytes, nullptr);
}

// A successful import yields the text "(imported)", so a test that expects an error fails with a
// readable mismatch instead of reading an error that is not there.
std::string import_error(const Parts& parts) {
    auto result = import_parts(parts);
    return result ? std::string("(imported)") : result.error().text();
}

TEST(IdmlPackage, StopsWhenTheProgramIsEnding) {
    // The flag is shared by the whole program. It goes back to false before the first expectation,
    // since the last import here, and tests that run later, would otherwise be stopped as well.
    base::cancel::ENDING = true;
    const std::string stopped = import_error(minimal_parts());
    base::cancel::ENDING = false;
    EXPECT_NE(stopped.find(base::cancel::kStoppedText), std::string::npos) << stopped;
    EXPECT_TRUE(import_parts(minimal_parts()));
}

// Three spreads, each with a picture linked to a file of its own.
Parts linked_spreads() {
    Parts parts{{"mimetype", "application/vnd.adobe.indesign-idml-package"}};
    std::vector<std::string> srcs;
    for (int n = 1; n <= 3; ++n) srcs.push_back("Spreads/Spread_s" + std::to_string(n) + ".xml");
    parts.emplace_back("designmap.xml", designmap(srcs));
    for (int n = 1; n <= 3; ++n) {
        const std::string id = std::to_string(n);
        // Each picture links to its own file, /links/1.png to /links/3.png, so the number of link
        // requests tells how many spreads were built.
        std::string spread = spread_part("<Page Self=\"p" + id +
                                         "\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/>"
                                         "<Rectangle Self=\"r" + id + "\"><Image Self=\"i" + id +
                                         "\"><Link LinkResourceURI=\"file:/links/" + id + ".png\"/></Image></Rectangle>");
        // spread_part names its spread s1, and the three spreads need ids of their own. The 9 is
        // the length of Self="s1" with its quotes; if that text were absent, find would give npos
        // and replace would throw.
        spread.replace(spread.find("Self=\"s1\""), 9, "Self=\"s" + id + "\"");
        parts.emplace_back(srcs[static_cast<std::size_t>(n - 1)], std::move(spread));
    }
    return parts;
}

TEST(IdmlPackage, ReportsItsProgressAndStopsBetweenSpreads) {
    const std::vector<std::uint8_t> bytes = zip_of(linked_spreads());
    int asked = 0;
    std::atomic<bool> stop{false};
    // Counts the requests and supplies no data. The import still succeeds, so a picture whose file
    // cannot be had is not an error.
    const import::LinkReader reader = [&](std::string_view) -> std::optional<std::vector<std::uint8_t>> {
        ++asked;
        return std::nullopt;
    };
    {
        base::progress::Counters counters;
        // The watch lasts for this block only, so the second import below does not add to these
        // counters.
        const base::progress::Scope watch(&counters);
        auto whole = import_idml_report(bytes, reader);
        ASSERT_TRUE(whole) << whole.error().text();
        EXPECT_EQ(whole->document.spreads.size(), 3U);
        EXPECT_EQ(asked, 3);
        // Three spread parts read and three spreads built make 6, which leaves no step for the
        // mimetype or the designmap.
        EXPECT_EQ(counters.total.load(), 6U) << "each part read and each spread built is a step";
        EXPECT_EQ(counters.done.load(), counters.total.load());
    }
    // Asked to stop while the first spread is built, the import reads no further spread.
    asked = 0;
    // Raises the flag in the middle of the first spread, at its link request, then passes the
    // request on so that it is still counted.
    const import::LinkReader stopping = [&](std::string_view path) {
        stop = true;
        return reader(path);
    };
    // The scope holds the address of stop, which is declared earlier and therefore outlives it.
    const base::cancel::RequestScope scope(&stop);
    auto stopped = import_idml_report(bytes, stopping);
    ASSERT_FALSE(stopped);
    EXPECT_NE(stopped.error().text().find(base::cancel::kStoppedText), std::string::npos) << stopped.error().text();
    // One request means the links of the second and third spreads were not reached after the flag
    // went up.
    EXPECT_EQ(asked, 1);
}

TEST(IdmlPackage, MimetypeAndDesignmap) {
    auto plain = import_parts(minimal_parts());
    ASSERT_TRUE(plain) << plain.error().text();
    EXPECT_TRUE(plain->warnings.empty());
    EXPECT_EQ(plain->document.title, "Report");

    // A package without a mimetype entry is accepted, and so is one whose mimetype ends in a line
    // feed. A mimetype with other content is refused, and the error quotes it.
    Parts without = minimal_parts();
    without.erase(without.begin());
    EXPECT_TRUE(import_parts(without));
    Parts line_feed = minimal_parts();
    line_feed[0].second += "\n";
    EXPECT_TRUE(import_parts(line_feed));
    Parts text = minimal_parts();
    text[0].second = "text/plain";
    EXPECT_EQ(import_error(text), "not an IDML package: unexpected mimetype `text/plain`");

    EXPECT_EQ(import_error({{"mimetype", "application/vnd.adobe.indesign-idml-package"}}),
              "not an IDML package: missing designmap.xml");
    Parts doc_root = minimal_parts();
    doc_root[1].second = "<Doc/>";
    EXPECT_EQ(import_error(doc_root), "not an IDML package: designmap root is <Doc>");
    // The prefix idPkg is not declared here, yet the root still counts as Document and the spread
    // reference is followed.
    Parts prefixed = minimal_parts();
    prefixed[1].second = "<idPkg:Document><idPkg:Spread src=\"Spreads/Spread_s1.xml\"/></idPkg:Document>";
    EXPECT_TRUE(import_parts(prefixed));
    Parts broken = minimal_parts();
    broken[1].second = "<Document><a></Document>";
    // The position counts bytes from zero: <Document> fills 0 to 9 and <a> fills 10 to 12, so the
    // end tag that does not match starts at 13.
    EXPECT_EQ(import_error(broken), "IDML part designmap.xml: XML error at 13: end tag </Document> does not match <a>");
    Parts broken_part = minimal_parts();
    broken_part[2].second = "<x>";
    EXPECT_EQ(import_error(broken_part), "IDML part Spreads/Spread_s1.xml: unexpected end of document");

    // The start of a local file header and nothing after it. Only the beginning of the message is
    // compared, because the rest is the Zip reader's own detail.
    const std::vector<std::uint8_t> garbage = {'P', 'K', 3, 4, 0};
    const auto refused = import_idml_report(garbage, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("not an IDML package: invalid Zip archive: ")) << refused.error().text();
}

TEST(IdmlPackage, PartNamesAndMissingParts) {
    const std::string spread = spread_part(kLetterPage);
    // The designmap still asks for Spreads/Spread_s1.xml; a stored name that differs in case, has
    // a leading "./" or uses backslashes must match it.
    for (const char* stored : {"spreads/spread_s1.xml", "./Spreads/Spread_s1.xml", "Spreads\\Spread_s1.xml"}) {
        Parts parts = minimal_parts();
        parts[2].first = stored;
        auto result = import_parts(parts);
        ASSERT_TRUE(result) << stored << ": " << result.error().text();
        EXPECT_EQ(result->document.spreads.size(), 1u) << stored;
    }
    Parts escaped = minimal_parts();
    // The escape is on the referring side this time: %2F has to become a slash before the name is
    // looked up.
    escaped[1].second = designmap({"Spreads%2FSpread_s1.xml"});
    EXPECT_TRUE(import_parts(escaped));

    // Of two names that differ in case only, an exact src reaches either, another the first stored.
    const std::string two_pages = spread_part(std::string(kLetterPage) + std::string(kLetterPage));
    for (const auto& [src, pages] : {std::pair{"Spreads/Spread_s1.xml", 2u}, std::pair{"spreads/spread_S1.xml", 1u},
                                     std::pair{"SPREADS/SPREAD_s1.xml", 2u}}) {
        const Parts cased = {{"designmap.xml", designmap({src})},
                             {"Spreads/Spread_s1.xml", two_pages},
                             {"spreads/spread_S1.xml", spread}};
        EXPECT_EQ(import_parts(cased)->document.page_count(), pages) << src;
    }

    Parts missing = minimal_parts();
    // The absent spread is listed twice and gives two warnings, one for each listing. The story
    // reference without a src adds none, and the one spread that exists keeps the import going.
    missing[1].second = designmap({"Spreads/Spread_a.xml", "Spreads/Spread_s1.xml", "Spreads/Spread_a.xml"},
                                  "<idPkg:Story/>\n");
    auto warned = import_parts(missing);
    ASSERT_TRUE(warned) << warned.error().text();
    const std::string warning =
        "Spreads/Spread_a.xml: listed in designmap.xml but missing from the package; its contents were not imported";
    EXPECT_EQ(warned->warnings, (std::vector<std::string>{warning, warning}));

    // With no spread left the import fails, and the warning gathered so far is added to the error
    // in brackets. An empty designmap list gives the same error without brackets.
    Parts only_missing = minimal_parts();
    only_missing[1].second = designmap({"Spreads/Spread_a.xml"});
    EXPECT_EQ(import_error(only_missing), "invalid IDML document: document has no spreads (" + warning + ")");
    only_missing[1].second = designmap({});
    EXPECT_EQ(import_error(only_missing), "invalid IDML document: document has no spreads");

    // Leading "/" and "./" go, backslashes become slashes, %5F becomes an underscore and letters
    // become lower case. A leading ".." stays, and lower-casing covers letters beyond ASCII, as
    // with the accented E.
    EXPECT_EQ(import::normalize_part_name("/./Stories\\Story%5Fu1.XML"), "stories/story_u1.xml");
    EXPECT_EQ(import::normalize_part_name("../A"), "../a");
    EXPECT_EQ(import::normalize_part_name("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    // Escapes that are not two hex digits stay as written. A decoded byte that is not valid UTF-8,
    // such as FF, becomes U+FFFD, and a plus sign is not turned into a space.
    EXPECT_EQ(import::percent_decode("a%zz%4"), "a%zz%4");
    EXPECT_EQ(import::percent_decode("%FF+"), "\xEF\xBF\xBD+");
}

TEST(IdmlPackage, EntryCountAndSizeLimits) {
    // 100,001 entries are refused before anything is read.
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        // The loop includes its upper bound, which gives one entry more than the limit. The
        // entries are empty and stored, so the archive stays small.
        for (int i = 0; i <= 100'000; ++i) {
            ASSERT_TRUE(zip.add(std::to_string(i), std::string_view(), {.method = base::zip::Method::Stored}));
        }
        // finish writes the central directory, so it has to come before the bytes are taken from
        // the sink.
        ASSERT_TRUE(zip.finish());
    }
    const std::vector<std::uint8_t> many = std::move(sink).take();
    EXPECT_EQ(import_idml_report(many, nullptr).error().text(),
              "not an IDML package: 100001 entries (at most 100000)");

    // A part that declares 536,870,913 bytes fails before inflating.
    std::vector<std::uint8_t> big = zip_of(minimal_parts());
    int patched = 0;
    // One byte more than 512 MiB (536,870,912).
    const std::uint32_t declared = 536'870'913;
    // A central directory record has 46 fixed bytes and a local header 30, so this bound keeps the
    // fixed fields read below inside the buffer.
    for (std::size_t i = 0; i + 46 < big.size(); ++i) {
        const bool central = std::memcmp(big.data() + i, "PK\x01\x02", 4) == 0;
        const bool local = std::memcmp(big.data() + i, "PK\x03\x04", 4) == 0;
        if (!central && !local) continue;
        const std::size_t name_at = i + (central ? 46 : 30);
        const std::size_t length_at = i + (central ? 28 : 26);
        const std::uint16_t name_length = big[length_at] | (big[length_at + 1] << 8);
        if (std::string_view(reinterpret_cast<const char*>(big.data() + name_at), name_length) != "designmap.xml") {
            continue;
        }
        // Zip states the unpacked size in both headers, at offset 24 in the central record and 22
        // in the local one. Both are changed so that they agree.
        const std::size_t size_at = i + (central ? 24 : 22);
        // Zip numbers are little-endian: 0x20000001 is written as 01 00 00 20.
        for (int k = 0; k < 4; ++k) big[size_at + k] = static_cast<std::uint8_t>(declared >> (8 * k));
        ++patched;
    }
    // One central and one local header must have been changed; otherwise the import below would
    // not be testing the limit.
    ASSERT_EQ(patched, 2);
    EXPECT_EQ(import_idml_report(big, nullptr).error().text(),
              "IDML part designmap.xml: larger than the 536870912-byte part limit (or the package is larger than "
              "2147483648 bytes)");
}

TEST(IdmlPackage, JapaneseComposer) {
    auto flag = [](std::string_view text) {
        return import::names_japanese_composer(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    EXPECT_TRUE(flag("<P Composer=\"Line J\"/>"));
    // The longer attribute name ParagraphComposer counts too. As for values, "Line J" matches
    // while a bare "J" and "Paragraph" do not.
    EXPECT_TRUE(flag("<P ParagraphComposer=\"Japanese Single\"/>"));
    EXPECT_FALSE(flag("<P Composer=\"J\"/>"));
    EXPECT_FALSE(flag("<P Composer=\"Paragraph\"/>"));
    // The search goes on after a Composer that does not match, and accepts a value cut off by the
    // end of the data. Single-quoted values are not recognised.
    EXPECT_TRUE(flag("<P Composer=\"x\"/><Q Composer=\"Adobe J"));
    EXPECT_FALSE(flag("<P Composer='Line J'/>"));
}

}  // namespace

namespace {

// Damaged parts never end the program: every import gives a checked document or
// an error.
TEST(IdmlPackage, DamagedPartsGiveDocumentsOrErrors) {
    // There is no mimetype entry, so the damage always falls in XML. The parts hold many kinds of
    // element and number, to give it varied places to land.
    const Parts sound = {
        {"designmap.xml",
         designmap({"Spreads/Spread_s1.xml"},
                   "<DocumentPreference PageWidth=\"500\" FacingPages=\"true\"/><Layer Self=\"ua\" Name=\"A\"/>"
                   "<ViewPreference RulerOrigin=\"PageOrigin\"/><MarginPreference Top=\"20\" ColumnCount=\"3\"/>"
                   "<MasterSpread Self=\"m\" Name=\"B-Body\"><Page Self=\"mp\" GeometricBounds=\"0 0 792 612\"/>"
                   "</MasterSpread><Section PageStart=\"p1\" PageNumberStart=\"3\" ContinueNumbering=\"false\"/>")},
        {"Spreads/Spread_s1.xml",
         spread_part("<Page Self=\"p1\" AppliedMaster=\"m\" GeometricBounds=\"0 0 792 612\" "
                     "ItemTransform=\"1 0 0 1 -612 -396\" OverrideList=\"x y\"><Guide Location=\"10\" "
                     "Orientation=\"Horizontal\" ItemLayer=\"ua\"/></Page>"
                     "<Page Self=\"p2\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 0 -396\"/>")},
    };
    // The undamaged package has to import, or the errors below would say nothing about the damage.
    ASSERT_TRUE(import_parts(sound));
    const char replacements[] = {'<', '>', '"', '/', '-', '9', 'e', '.', ' ', '&', 'N', '\0'};
    // A fixed start value makes each run damage the same places, so a failing round number can be
    // repeated.
    std::uint64_t seed = 7;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The unsigned product wraps at 64 bits by design. The upper bits are used because the low
        // bits of such a generator repeat after short periods.
        return static_cast<std::size_t>(seed >> 33);
    };
    int documents = 0;
    for (int round = 0; round < 300; ++round) {
        Parts damaged = sound;
        std::string& text = damaged[next() % damaged.size()].second;
        // Bytes are overwritten in place, so the length stays the same. Up to three change, since
        // a position can be drawn twice or receive the character it already had.
        for (int k = 0; k < 3; ++k) text[next() % text.size()] = replacements[next() % sizeof replacements];
        auto result = import_parts(damaged);
        if (result) {
            ++documents;
            EXPECT_TRUE(result->document.check()) << round;
            EXPECT_TRUE(result->document.to_pretty_json()) << round;
        }
    }
    // Without this the test would also pass if each damaged package were simply refused and no
    // document were checked.
    EXPECT_GT(documents, 0);
}

}  // namespace

namespace {

TEST(IdmlPackage, AStoryPastTheTextALayoutCanHoldIsRefused) {
    // The story is one unbroken run of x, so the number of bytes passed in is also the amount of
    // text in the document.
    const auto with_story = [](std::size_t bytes) {
        Parts parts = minimal_parts("<idPkg:Story src=\"Stories/Story_u1.xml\"/>");
        parts.emplace_back("Stories/Story_u1.xml",
                           "<idPkg:Story xmlns:idPkg=\"" + std::string(velmora_idml_test::kPackaging) +
                               "\"><Story Self=\"u1\"><ParagraphStyleRange><CharacterStyleRange><Content>" +
                               std::string(bytes, 'x') + "</Content></CharacterStyleRange></ParagraphStyleRange>"
                               "</Story></idPkg:Story>");
        return parts;
    };
    const auto small = import_parts(with_story(1 << 20));
    ASSERT_TRUE(small) << small.error().text();
    // One byte over the limit of 16 MiB is reported as 17 MiB, so the amount in the message is
    // rounded up.
    const std::string refused = import_error(with_story(import::kMaxDocumentText + 1));
    EXPECT_NE(refused.find("its stories hold 17 MiB of text, more than the 16 MiB a document may hold"),
              std::string::npos)
        << refused;
}

}  // namespace
