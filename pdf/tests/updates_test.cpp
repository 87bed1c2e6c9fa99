// Incremental updates of finished files: page and catalog entries, transitions
// and page transparency groups, judged with qpdf.
#include <gtest/gtest.h>

#include "base/json/parse.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/session.hpp"
#include "pdf/command.hpp"
#include "pdf/tests/helpers.hpp"
#include "pdf/transitions.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using transitions::Bytes;

// A flat tree of `pages` empty pages: catalog 1, tree 2, pages 3….
Bytes pages_pdf(std::size_t pages, const std::string& trailer_extra = "", bool final_newline = true) {
    // Page i becomes object i + 3 because the catalog and the tree take the first two places: for
    // two pages, Kids reads "3 0 R 4 0 R " and Count is 2. The tests below rely on this numbering
    // when they ask for page objects by number.
    std::vector<std::string> objects{"<</Type/Catalog/Pages 2 0 R>>"};
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", i + 3);
    objects.push_back(fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, pages));
    for (std::size_t i = 0; i < pages; ++i) objects.emplace_back("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    return handmade_pdf(objects, trailer_extra, final_newline);
}

// The size comparison has to come first: std::equal reads as many bytes of `out` as `in` holds, so
// a shorter output would be read past its end.
bool begins_with(const Bytes& out, const Bytes& in) {
    return out.size() >= in.size() && std::equal(in.begin(), in.end(), out.begin());
}

// Goes through a scratch file because qpdf reads its input from disk. Both callers check have_tool
// first, since they look for text that can't be found without qpdf's output.
std::string qpdf_json(const Bytes& bytes, const std::string& options = "") {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool("qpdf --json " + options + " " + file.quoted()).value_or("");
}

TEST(Updates, NothingToAddGivesTheInput) {
    const Bytes in = pages_pdf(2);
    // One empty optional per page, so the list has the right length and still asks for nothing.
    // Comparing with the input itself also fails if the call gives no result.
    const std::vector<std::optional<std::string>> none(2);
    EXPECT_EQ(transitions::add_page_entries(in, none), in);
    EXPECT_EQ(transitions::add_catalog_entries(in, ""), in);
    EXPECT_EQ(transitions::add_blend_space(in, {false, false}, true), in);
}

// An appended object header must start on a line of its own. A file that ends without a line feed
// therefore gets one first, and a file that has one must not get a second.
TEST(Updates, LineFeedOnlyWhenMissing) {
    for (const bool newline : {true, false}) {
        const Bytes in = pages_pdf(1, "", newline);
        const auto out = transitions::add_catalog_entries(in, "/PageMode/FullScreen");
        ASSERT_TRUE(out);
        ASSERT_TRUE(begins_with(*out, in));
        // What the update appended, cut off after the input's length. The catalog is object 1 in
        // these files, so its new definition is the first thing expected there.
        const std::string added(out->begin() + static_cast<std::ptrdiff_t>(in.size()), out->end());
        EXPECT_TRUE(added.starts_with(newline ? "1 0 obj\n" : "\n1 0 obj\n")) << added;
        EXPECT_TRUE(qpdf_clean(*out));
    }
}

TEST(Updates, TwoUpdatesChainAndBothEntriesStay) {
    // The /Info reference points at the catalog only because some existing object is needed: the
    // test looks at whether the reference is carried over, not at what it leads to.
    const Bytes in = pages_pdf(3, "/Info 1 0 R/ID[<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]");
    // Entries go by page position: the first page, object 3, gets 2.00, the second is left alone,
    // and the third, object 5, gets 3.00.
    const auto first = transitions::add_page_entries(in, std::vector<std::optional<std::string>>{"/Dur 2.00", {}, "/Dur 3.00"});
    ASSERT_TRUE(first);
    // One transition for three pages, so only object 3 is written again. The update must start
    // from the object 3 of the first update, or its /Dur would be lost.
    const auto second = transitions::add_transitions(
        *first, std::vector<std::optional<velmora_doc::page::PageTransition>>{
                    velmora_doc::page::PageTransition{velmora_doc::page::TransitionKind::Fade, 1.0, false}});
    ASSERT_TRUE(second);
    EXPECT_TRUE(begins_with(*second, *first));
    EXPECT_TRUE(begins_with(*first, in));
    const std::string text = text_of(*second);
    // The second trailer points at the first update's cross-references.
    const std::string first_text = text_of(*first);
    // The leading line feed keeps the search from stopping inside "startxref"; adding 1 steps over
    // it to the "x", the offset that /Prev has to name.
    const std::size_t first_xref = first_text.rfind("\nxref\n") + 1;
    // The closing ">>" belongs to the searched text so that the whole number must match, not just
    // its first digits.
    EXPECT_NE(text.rfind(fmt::format("/Prev {}>>", first_xref)), std::string::npos);
    // Info and identifier carried over.
    const std::string last_trailer = text.substr(text.rfind("trailer"));
    EXPECT_NE(last_trailer.find("/Info 1 0 R/ID[<00112233445566778899AABBCCDDEEFF>"), std::string::npos);
    // Size stays 6 through both updates: the catalog, the tree and three pages make five objects,
    // and entry 0 counts too. Rewriting an object adds no number.
    EXPECT_NE(last_trailer.find("/Size 6/Root 1 0 R"), std::string::npos);
    // The newest page 3 holds both entries.
    const auto page = transitions::object(*second, 3);
    ASSERT_TRUE(page);
    // The pair holds start and end offsets into the file, so the length is their difference.
    // Searching only this slice keeps the older page 3, still in the bytes, from satisfying the
    // checks.
    const std::string body = text.substr(page->first, page->second - page->first);
    EXPECT_NE(body.find("/Dur 2.00"), std::string::npos);
    EXPECT_NE(body.find("/Trans<</Type/Trans/S/Fade/D 1.00>>"), std::string::npos);
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(*second));
        // This duration is on object 5, which the second update doesn't touch: qpdf finds it only
        // by following /Prev back to the first update's table.
        EXPECT_NE(qpdf_json(*second).find("\"/Dur\": 3"), std::string::npos);
    }
    // Without /Info and /ID, neither appears.
    const auto bare = transitions::add_catalog_entries(pages_pdf(1), "/PageMode/UseOutlines");
    ASSERT_TRUE(bare);
    const std::string bare_trailer = text_of(*bare).substr(text_of(*bare).rfind("trailer"));
    EXPECT_EQ(bare_trailer.find("/Info"), std::string::npos);
    EXPECT_EQ(bare_trailer.find("/ID"), std::string::npos);
}

TEST(Updates, TransitionDictionaries) {
    using velmora_doc::page::PageTransition;
    using K = velmora_doc::page::TransitionKind;
    // The transition is given as kind, seconds and a flag. For Split the flag turns Dm from V to H
    // and M from O to I; Blinds with the flag set gives Dm/H.
    struct Case {
        PageTransition t;
        std::string_view expected;
    };
    for (const Case& c : {
             // Durations are held between 0 and 60 seconds and written with two decimals: -1.0
             // becomes 0.00, 2.5 becomes 2.50 and 75.0 becomes 60.00.
             Case{{K::Fade, -1.0, false}, "/Trans<</Type/Trans/S/Fade/D 0.00>>"},
             Case{{K::Dissolve, 2.5, false}, "/Trans<</Type/Trans/S/Dissolve/D 2.50>>"},
             Case{{K::Wipe, 75.0, false}, "/Trans<</Type/Trans/S/Wipe/Di 0/D 60.00>>"},
             Case{{K::Split, 1.0, true}, "/Trans<</Type/Trans/S/Split/Dm/H/M/I/D 1.00>>"},
             Case{{K::Split, 1.0, false}, "/Trans<</Type/Trans/S/Split/Dm/V/M/O/D 1.00>>"},
             Case{{K::Blinds, 1.0, true}, "/Trans<</Type/Trans/S/Blinds/Dm/H/D 1.00>>"},
             Case{{K::Box, 1.0, false}, "/Trans<</Type/Trans/S/Box/M/O/D 1.00>>"},
             Case{{K::Comb, 1.0, false}, "/Trans<</Type/Trans/S/Glitter/Di 0/D 1.00>>"},
             Case{{K::ZoomIn, 1.0, false}, "/Trans<</Type/Trans/S/Fly/M/I/SS 0.01/D 1.00>>"},
             Case{{K::ZoomOut, 1.0, false}, "/Trans<</Type/Trans/S/Fly/M/O/SS 0.01/D 1.00>>"},
         }) {
        EXPECT_EQ(transitions::trans_dict(c.t), c.expected);
    }
}

// Shorter than the needle it is searched with, the case where subtracting the needle's length from
// the haystack's in unsigned arithmetic would wrap around.
Bytes tiny_for_search() { return Bytes{'a', 'b'}; }

TEST(Updates, SearchesAndNumbers) {
    EXPECT_EQ(transitions::int_after("/Size 42", "/Size"), 42u);
    EXPECT_EQ(transitions::int_after("/Info 7 0 R", "/Info"), 7u);
    EXPECT_FALSE(transitions::int_after("/Size x", "/Size"));
    // Twenty nines are more than 64 bits can hold (the largest value is 18446744073709551615), so
    // there must be no result instead of a wrapped number.
    EXPECT_FALSE(transitions::int_after("/Size 99999999999999999999", "/Size"));
    const Bytes abc{'a', 'b', 'c', 'a'};
    // Starting at 1 skips the "a" at 0 and finds the one at 3. A start of 5, beyond the four
    // bytes, must find nothing.
    EXPECT_EQ(transitions::find(abc, "a", 1), 3u);
    EXPECT_FALSE(transitions::find(abc, "a", 5));
    EXPECT_EQ(transitions::rfind(abc, "a"), 3u);
    // The reverse search agrees with the library's on overlaps, both ends and misses.
    const std::string hay = "\n12 0 obj x\n2 0 objj aaa\n2 0 ob";
    const Bytes hay_bytes(hay.begin(), hay.end());
    // The haystack ends in a header cut short: "\n2 0 obj" must be found at 11, not at 24 where
    // the "j" is missing, while "\n2 0 ob" is found at 24. In "aaa", which starts at 21, the last
    // "aa" overlaps the first and is at 22.
    for (const char* needle : {"\n2 0 obj", "\n12 0 obj", "aa", "aaa", "aaaa", "\n", "ob", "j", "zz", "\n2 0 ob", ""}) {
        const std::size_t expected = std::string_view(hay).rfind(needle);
        const auto got = transitions::rfind(hay_bytes, needle);
        if (expected == std::string_view::npos) {
            EXPECT_FALSE(got) << needle;
        } else {
            EXPECT_EQ(got, expected) << needle;
        }
    }
    EXPECT_FALSE(transitions::rfind(tiny_for_search(), "longer than it"));
    // Too short, no trailer, a cross-reference stream only: no result.
    const Bytes tiny{'%', 'P', 'D', 'F'};
    EXPECT_FALSE(transitions::add_catalog_entries(tiny, "/PageMode/FullScreen"));
    // "%PDF-1.7\n" is nine bytes long, so startxref 9 leads to the object header and not to an
    // "xref" table.
    const std::string no_trailer = "%PDF-1.7\n1 0 obj\n<</Type/Catalog>>\nendobj\nstartxref\n9\n%%EOF\n";
    EXPECT_FALSE(transitions::add_catalog_entries(Bytes(no_trailer.begin(), no_trailer.end()), "/PageMode/FullScreen"));
    // More entries than pages are ignored; fewer leave the rest alone.
    const auto more = transitions::add_page_entries(pages_pdf(1), std::vector<std::optional<std::string>>{"/Dur 1.00", "/Dur 2.00"});
    ASSERT_TRUE(more);
    EXPECT_EQ(text_of(*more).find("/Dur 2.00"), std::string::npos);
}

// A page that already has the writer's group gets it replaced, never doubled.
TEST(Updates, BlendSpaceReplacesAPagesGroup) {
    // Page 3 comes with an RGB group and page 4 with none, so one call has to cover both replacing
    // and adding.
    const Bytes in = handmade_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>",
                                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]"
                                   "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>>>",
                                   "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>"});
    const auto out = transitions::add_blend_space(in, {true, true}, true);
    ASSERT_TRUE(out);
    for (const std::uint64_t number : {3u, 4u}) {
        const auto page = transitions::object(*out, number);
        ASSERT_TRUE(page);
        const std::string body = text_of(*out).substr(page->first, page->second - page->first);
        // First and last occurrence being the same place means no second group. Both would also be
        // equal if there were none, so the next check is needed to show that the group is there.
        EXPECT_EQ(body.find("/Group<<"), body.rfind("/Group<<")) << body;
        EXPECT_NE(body.find("/Group<</Type/Group/S/Transparency/CS/DeviceCMYK>>"), std::string::npos) << body;
    }
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(*out));
    }
}

// A nested tree: the first kid is a "/Type/Pages" node, which is no page.
TEST(Updates, PageTreeNodeIsNoPage) {
    // "/Type/Pages" begins with "/Type/Page", so a plain prefix test would take object 3 for a
    // page and put /Dur on a tree node. The update must give no result instead.
    const Bytes in = handmade_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                   "<</Type/Pages/Parent 2 0 R/Kids[4 0 R]/Count 1>>",
                                   "<</Type/Page/Parent 3 0 R/MediaBox[0 0 200 200]>>"});
    EXPECT_FALSE(transitions::add_page_entries(in, std::vector<std::optional<std::string>>{"/Dur 1.00"}));
}

// Objects are found from the cross-reference tables, the newest definition
// through /Prev winning, each searched within its own range; where the table
// misleads or cannot be read, by their headers.
TEST(Updates, ObjectsFromTheTables) {
    const Bytes in = pages_pdf(3);
    const std::string text = text_of(in);
    const transitions::Objects objects(in);
    ASSERT_TRUE(objects.indexed());
    const auto ranges = objects.ranges();
    // One range for each of the five objects in use; the free entry 0 gets none.
    ASSERT_EQ(ranges.size(), 5u);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Here ranges[i] belongs to object i + 1, as the objects stand in the file in the order of
        // their numbers.
        EXPECT_TRUE(text.substr(ranges[i].first).starts_with(fmt::format("{} 0 obj", i + 1)));
        // Up to the next object, the last up to the table.
        EXPECT_EQ(ranges[i].second, i + 1 < ranges.size() ? ranges[i + 1].first : text.rfind("\nxref") + 1);
        const auto body = objects.body(i + 1);
        ASSERT_TRUE(body);
        // A body ends where "endobj" starts, so the keyword is not part of it, and that end must
        // lie inside the object's own range.
        EXPECT_EQ(text.substr(body->second, 6), "endobj");
        EXPECT_LT(body->second, ranges[i].second);
    }
    EXPECT_FALSE(transitions::Objects(in).body(9));

    // After an update: the new page 4 and the old one's bytes left out of every range.
    const auto updated = transitions::add_page_entries(in, std::vector<std::optional<std::string>>{{}, "/Dur 2.00", {}});
    ASSERT_TRUE(updated);
    const std::string after = text_of(*updated);
    const transitions::Objects newer(*updated);
    ASSERT_TRUE(newer.indexed());
    const auto page = newer.body(4);
    ASSERT_TRUE(page);
    // An offset beyond the input's length can only lie in the appended bytes, so this is the new
    // definition.
    EXPECT_GT(page->first, in.size());
    EXPECT_NE(after.substr(page->first, page->second - page->first).find("/Dur 2.00"), std::string::npos);
    const auto newer_ranges = newer.ranges();
    EXPECT_EQ(newer_ranges.size(), 5u);
    const std::size_t old_page = text.find("\n4 0 obj") + 1;
    // Ranges are half-open. Object 3's range must stop before the replaced page 4: if it ran on to
    // the next object still in use, it would take in the old page's bytes.
    for (const auto& [start, end] : newer_ranges) EXPECT_FALSE(start <= old_page && old_page < end);

    // A table whose offset misses the header, and a table that cannot be read.
    Bytes shifted = in;
    const std::string shifted_text = text_of(shifted);
    // Finds the entry of object 3: past the table's head and the free entry, then past two entries
    // of 20 bytes each, for objects 1 and 2.
    const std::size_t entry = shifted_text.rfind("\nxref") + std::string("\nxref\n0 6\n0000000000 65535 f\r\n").size() +
                              2 * std::string("0000000000 00000 n\r\n").size();
    // Changes the last of the offset's ten digits: 4 becomes 5, and 9 becomes 0 so that it stays a
    // digit. The table still parses but points beside the header.
    shifted[entry + 9] = static_cast<std::uint8_t>(shifted[entry + 9] == '9' ? '0' : shifted[entry + 9] + 1);
    Bytes unreadable = in;
    unreadable[text.rfind("\nxref") + 1] = 'X';
    for (const Bytes& damaged : {shifted, unreadable}) {
        const transitions::Objects found(damaged);
        const auto body = found.body(3);
        ASSERT_TRUE(body);
        // Both kinds of damage overwrite single bytes without moving anything, so the body must be
        // at the same offsets as in the intact file.
        EXPECT_EQ(*body, *objects.body(3));
    }
    EXPECT_FALSE(transitions::Objects(unreadable).indexed());
    // Without a readable table there are no ranges to give, although body() still finds objects by
    // their headers.
    EXPECT_TRUE(transitions::Objects(unreadable).ranges().empty());
}

TEST(Updates, FiveThousandPagesAllUpdated) {
    const Bytes in = pages_pdf(5000);
    const std::vector<std::optional<std::string>> entries(5000, std::string("/Dur 1.50"));
    const auto out = transitions::add_page_entries(in, entries);
    ASSERT_TRUE(out);
    EXPECT_TRUE(begins_with(*out, in));
    std::size_t count = 0;
    const std::string text = text_of(*out);
    // Counts in the whole output; the input holds no /Dur, so each hit is one the update wrote.
    for (auto at = text.find("/Dur 1.50"); at != std::string::npos; at = text.find("/Dur 1.50", at + 1)) ++count;
    EXPECT_EQ(count, 5000u);
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(*out));
        const std::string json = qpdf_json(*out, "--json-key=pages");
        // Pages start at object 3, so the last of 5000 is object 5002.
        EXPECT_NE(json.find("\"object\": \"5002 0 R\""), std::string::npos);
    }
    // One pass maps at most its cap of numbers (the update asks in batches).
    std::vector<std::uint64_t> wanted;
    for (std::uint64_t n = 3; n < 5003; ++n) wanted.push_back(n);
    // Asking for all 5000 numbers at once must be refused as a whole, not answered in part.
    EXPECT_FALSE(transitions::object_starts(in, wanted));
    const auto starts = transitions::object_starts(in, std::span(wanted).first(10));
    ASSERT_TRUE(starts);
    // The result is looked up by object number, not by position, and must agree with the search
    // for a single object.
    EXPECT_EQ(*starts->at(3), transitions::object(in, 3)->first);
}

}  // namespace

namespace {

// The export service applies viewer settings, durations and transitions.
TEST(Updates, ExportCommandAppliesThem) {
    velmora_engine::Session session = velmora_engine::new_session();
    ASSERT_TRUE(session.execute("file.newSample", base::json::Value(base::json::Object{})));
    velmora_pdf::command::install(session);
    const auto refused = session.execute("file.exportPdf", *base::json::parse(R"({"pageZavedu": "diagonal"})"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("unknown pageZavedu `diagonal`"), std::string::npos);
    const auto bad_view = session.execute("file.exportPdf", *base::json::parse(R"({"view": "zoom"})"));
    ASSERT_FALSE(bad_view);
    EXPECT_NE(bad_view.error().text().find("unknown view `zoom` (fitPage, fitWidth, actual)"), std::string::npos);
    // Full screen and the bookmarks panel are both asked for, but a catalog has one /PageMode:
    // full screen must win, which the check for /UseOutlines below confirms.
    const auto answer = session.execute(
        "file.exportPdf",
        *base::json::parse(R"({"fullScreen": true, "bookmarksPanel": true, "pageZavedu": "twoUp", "view": "fitPage",
                               "advanceSeconds": 3})"));
    ASSERT_TRUE(answer) << answer.error().text();
    const auto bytes = velmora_engine::cmd::file::base64_decode(answer->find("base64")->as_string());
    const std::string text(bytes.begin(), bytes.end());
    // The open action shows the first page, the first reference of the page tree.
    const std::size_t kids = text.find("/Kids[");
    ASSERT_NE(kids, std::string::npos);
    // Skips the six characters of "/Kids[" to read the number of the first page reference.
    const auto first = velmora_pdf::transitions::int_after(text.substr(kids + 6), "");
    ASSERT_TRUE(first);
    // Expects the entries side by side and in this order: twoUp gives TwoPageLeft, and fitPage
    // gives an open action ending in /Fit.
    EXPECT_NE(text.find(fmt::format("/PageMode/FullScreen/PageLayout/TwoPageLeft/OpenAction[{} 0 R/Fit]", *first)),
              std::string::npos);
    EXPECT_EQ(text.find("/UseOutlines"), std::string::npos);
    EXPECT_NE(text.find("/Dur 3.00"), std::string::npos);
    // The sample's overset story and its black text, written knocked out, are all there is to say.
    for (const base::json::Value& warning : answer->find("warnings")->as_array()) {
        const std::string& w = warning.as_string();
        // Any warning of another kind fails the test, so a new export warning that the sample sets
        // off has to be allowed here.
        EXPECT_TRUE((w.starts_with("the story \u201C") && w.find(" is overset on page ") != std::string::npos) ||
                    w.starts_with("overprint is not exported yet"))
            << w;
    }
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(velmora_pdf::testing::qpdf_clean(bytes));
    }
}

}  // namespace
