// Find/change beyond the case tables: the cap on listed matches, the stored
// context after a failure, and our offsets judged by independent tools
// (grep for plain searches, pcre2test for GREP searches and templates).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/regex.hpp"
#include "engine/cmd/text/find.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace {

using namespace engine_cmd_test;
using velmora_engine::StoryId;

// A session whose document holds one text story per text, in order of id.
Session session_with_stories(const std::vector<std::string>& texts, std::vector<StoryId>* ids = nullptr) {
    // All frames share one rectangle on spread 0 and the first layer, since the searches care only
    // about the stories inside them. A story that could not be made fails the calling test but
    // does not stop the loop, so `ids` then holds fewer entries than `texts`.
    Session s = session_with_document();
    auto& doc = s.active_doc()->doc.make_mut();
    for (const std::string& text : texts) {
        auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 0, 100, 100}, doc.layers->front().id,
                                       text, velmora_doc::story::ParaFormat{});
        EXPECT_TRUE(made.has_value());
        if (made && ids) ids->push_back(made->second);
    }
    return s;
}

// The words repeat "ing" alone, inside and at the end of words, in mixed case, so case, word and
// lookaround searches each have hits and near misses. One seed gives the same text on every run,
// but `uniform_int_distribution` may pick differently in another standard library. Tests therefore
// derive what they expect from the text instead of storing numbers. There is one space between
// words and none at the end.
std::string words_text(std::size_t count, unsigned seed) {
    const char* words[] = {"singing", "King",   "walking", "ing",   "bring",  "the",  "Singing",
                           "string",  "ringing", "a",      "thing", "Things", "wing", "Ing"};
    std::mt19937 rng(seed);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(rng)];
    }
    return text;
}

// The output of a shell command, and whether it could run.
std::optional<std::string> run_tool(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // A failing exit status counts only when nothing was printed. grep exits with 1 when it
    // selects no line, so a search without matches also comes back as nullopt.
    if (pclose(pipe) != 0 && out.empty()) return std::nullopt;
    return out;
}

bool tool_exists(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Offsets count bytes, with the end exclusive. The story id is dropped, so two lists can be
// compared this way only when the session holds a single story.
std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets_of(const Value& matches) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const Value& m : matches.as_array()) out.emplace_back(m.find("start")->as_u64(), m.find("end")->as_u64());
    return out;
}

TEST(FindText, ListsAtMostTenThousandMatchesInStoryOrder) {
    std::vector<StoryId> ids;
    // There are 12,000 possible matches, because "A" also finds "a" by default. The cap leaves all
    // 7,000 of the first story and 3,000 of the second, so the last one listed starts at 2999.
    Session s = session_with_stories({std::string(7000, 'a'), std::string(5000, 'a')}, &ids);
    auto found = s.execute("find.find", json(R"({"find": "A"})"));
    ASSERT_TRUE(found) << error_text(found);
    const auto& list = found->as_array();
    ASSERT_EQ(list.size(), 10'000u);
    EXPECT_EQ(list[6999].find("story")->as_u64(), ids[0]);
    EXPECT_EQ(list[7000].find("story")->as_u64(), ids[1]);
    EXPECT_EQ(list.back().find("start")->as_u64(), 2999u);
}

TEST(FindText, AFailedStepKeepsTheStoredContext) {
    // The first step matches bytes 0 to 2 and the second 3 to 5. The long run of "a" ending in "b"
    // is there for the failing pattern: `$` cannot match before the "b", and the nested repeats
    // try a huge number of ways to split the run.
    Session s = session_with_stories({"ab ab ab " + std::string(30000, 'a') + "b"});
    ASSERT_TRUE(s.execute("find.next", json(R"({"find": "ab"})")));
    const auto before = *s.find;
    // Another query restarts the context; its runaway pattern fails the step.
    auto failed = s.execute("find.next", json(R"({"find": "(a+)+$", "grep": true})"));
    EXPECT_EQ(error_text(failed), "invalid parameters for `find`: bad GREP: match limit exceeded");
    ASSERT_TRUE(s.find.has_value());
    EXPECT_EQ(s.find->find, before.find);
    EXPECT_EQ(s.find->position, before.position);
    auto next = s.execute("find.next", json(R"({"find": "ab"})"));
    ASSERT_TRUE(next) << error_text(next);
    // A context that had been reset would find the match at 0 again; 3 shows that the step went on
    // from the stored position.
    EXPECT_EQ(next->find("start")->as_u64(), 3u);
    // A failed find.find leaves it too.
    EXPECT_FALSE(s.execute("find.find", json(R"({"find": "(", "grep": true})")));
    EXPECT_EQ(s.find->position, 5u);
}

TEST(FindText, ChangeAllOverManyMatchesIsOneUndoableEdit) {
    Session s = session_with_stories({words_text(3000, 3)});
    const auto before = s.active_doc()->doc;
    // No word contains an "x", so `x*` matches empty before every character and once at the end.
    // "the" would become "ytyhyey": 4 changes and 7 bytes, hence the n + 1 and 2n + 1 below.
    auto changed = s.execute("find.change", json(R"({"find": "x*", "grep": true, "change": "y"})"));
    ASSERT_TRUE(changed) << error_text(changed);
    const auto& story = s.active_doc()->doc->stories.at_index(0).value;
    EXPECT_EQ(changed->find("count")->as_u64(), before->stories.at_index(0).value->text.size() + 1);
    EXPECT_EQ(story->text.size(), 2 * before->stories.at_index(0).value->text.size() + 1);
    EXPECT_TRUE(story->check());
    ASSERT_TRUE(s.execute("edit.undo", Value()));
    // Undo must bring back the very same document object, not merely an equal one.
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));
}

TEST(FindText, PlainOffsetsAgreeWithGrep) {
    if (!tool_exists("grep")) GTEST_SKIP() << "grep is not installed";
    const std::string text = words_text(2000, 1);
    const std::string path = ::testing::TempDir() + "velmora-find-plain.txt";
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before grep reads it.
    std::ofstream(path, std::ios::binary) << text;
    Session s = session_with_stories({text});
    // `-o` prints each match on its own line, `-b` puts its byte offset in front, `-F` takes the
    // word literally and `-i` ignores case, which is our default when "caseSensitive" is not
    // given.
    for (const auto& [word, flags, params] :
         {std::tuple{"ing", "-obF", R"({"find": "ing", "caseSensitive": true})"},
          std::tuple{"ing", "-obiF", R"({"find": "ing"})"}, std::tuple{"King", "-obF", R"({"find": "King", "caseSensitive": true})"}}) {
        const auto out = run_tool(std::string("grep ") + flags + " '" + word + "' '" + path + "'");
        ASSERT_TRUE(out.has_value());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
        std::size_t line_start = 0;
        while (line_start < out->size()) {
            const std::size_t line_end = out->find('\n', line_start);
            const std::string line = out->substr(line_start, line_end - line_start);
            const std::uint64_t at = std::stoull(line.substr(0, line.find(':')));
            // In "singing King" grep prints "8:King", which gives 8 to 12. The length of the word
            // serves under `-i` too, since upper and lower case ASCII letters take one byte each.
            expected.emplace_back(at, at + std::string_view(word).size());
            line_start = line_end + 1;
        }
        auto found = s.execute("find.find", json(params));
        ASSERT_TRUE(found) << error_text(found);
        EXPECT_EQ(offsets_of(*found), expected) << params;
    }
}

TEST(FindText, GrepOffsetsAndTemplatesAgreeWithPcre2test) {
    if (!tool_exists("pcre2test")) GTEST_SKIP() << "pcre2test is not installed";
    const std::string text = words_text(90, 2);  // pcre2test substitutes into a buffer of about a kilobyte
    Session s = session_with_stories({text});
    const std::string path = ::testing::TempDir() + "velmora-find-grep.pcre";
    {
        // The block closes the file before pcre2test opens it. The blank line after the first
        // subject ends its data; without it the second pattern would be read as another subject.
        std::ofstream input(path, std::ios::binary);
        input << "/\\b\\w+ing\\b/gi,utf,ucp,replace=<$0>\n" << text << "\n\n";
        input << "/(\\w+) (\\w+)/g,utf,ucp,replace=$2 $1\n" << text << "\n";
    }
    const auto out = run_tool("pcre2test -q '" + path + "'");
    ASSERT_TRUE(out.has_value());
    std::vector<std::string> replaced;
    // Each result line is the count, ": " and the text.
    std::size_t at = 0;
    while (at < out->size()) {
        // A last line without a newline gives npos, which is clamped to the size; `at` then passes
        // the size and the loop ends.
        const std::size_t end = std::min(out->find('\n', at), out->size());
        const std::string line = out->substr(at, end - at);
        const std::size_t colon = line.find(": ");
        // pcre2test echoes patterns and subjects as well. Only a line with nothing but spaces and
        // digits before its first ": " is a result, such as " 3: <King> a".
        if (colon != std::string::npos && line.find_first_not_of(" 0123456789") == colon) {
            replaced.push_back(line.substr(colon + 2));
        }
        at = end + 1;
    }
    ASSERT_EQ(replaced.size(), 2u) << *out;

    // The first substitution marks every match: its offsets are ours.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    // `plain` counts bytes of the original text, leaving out the marks, which no word contains. "a
    // <King> the" gives start 2 and end 6.
    std::uint64_t plain = 0, start = 0;
    for (const char c : replaced[0]) {
        if (c == '<') {
            start = plain;
        } else if (c == '>') {
            expected.emplace_back(start, plain);
        } else {
            ++plain;
        }
    }
    auto found = s.execute("find.find", json(R"({"find": "\\b\\w+ing\\b", "grep": true})"));
    ASSERT_TRUE(found) << error_text(found);
    // Two empty lists would agree without proving anything.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(offsets_of(*found), expected);

    // The `js` delimiter is needed because the pattern contains `)"`, which would end a plain raw
    // string. The earlier find left the text alone, so this change starts from the same text
    // pcre2test was given.
    auto swapped = s.execute("find.change", json(R"js({"find": "(\\w+) (\\w+)", "grep": true, "change": "$2 $1"})js"));
    ASSERT_TRUE(swapped) << error_text(swapped);
    EXPECT_EQ(s.active_doc()->doc->stories.at_index(0).value->text.str(), replaced[1]);
}

TEST(FindText, SteppingThroughALongStoryFindsWhatListingFinds) {
    // Over 40 KB, so that "find.next" looks at the text window by window.
    std::string text;
    for (unsigned p = 0; p < 60; ++p) text += words_text(90, 10 + p) + (p % 7 == 3 ? " a" : "") + "\n";
    // This tail is a single match of 30,002 bytes for `a\.+b`, which stepping must report whole.
    text += "a" + std::string(30'000, '.') + "b";
    for (const char* params :
         {R"js({"find": "\\b\\w+ing\\b", "grep": true})js", R"js({"find": "ing$", "grep": true})js",
          R"js({"find": "^\\w", "grep": true})js", R"js({"find": "(?<=g )s\\w*", "grep": true})js",
          R"js({"find": "a\\.+b", "grep": true})js", R"js({"find": "(?=ring)|x+", "grep": true})js",
          R"js({"find": "thing", "wholeWord": true})js"}) {
        // Each query gets a new session, so that stepping starts without a stored context.
        Session s = session_with_stories({text});
        auto listed = s.execute("find.find", json(params));
        ASSERT_TRUE(listed) << error_text(listed);
        // A list cut off at the cap could not be compared with the steps.
        ASSERT_LT(listed->as_array().size(), 10'000u) << params;
        base::json::Array stepped;
        while (true) {
            auto next = s.execute("find.next", json(params));
            ASSERT_TRUE(next) << error_text(next);
            if (next->is_null()) break;
            stepped.push_back(*next);
            // This stops the loop if stepping ever repeats a match, as could happen with the empty
            // matches of `(?=ring)`.
            ASSERT_LE(stepped.size(), listed->as_array().size()) << params;
        }
        EXPECT_EQ(offsets_of(Value(stepped)), offsets_of(*listed)) << params;
    }
}

// The matches of one unbounded matcher call per match, every empty match
// right after a match left out: what listing must find, however it splits
// its calls.
std::vector<std::pair<std::uint64_t, std::uint64_t>> one_call_matches(const std::string& pattern,
                                                                     const std::string& text) {
    namespace rx = velmora_compose::regex;
    auto code = rx::Pattern::compile(pattern, {.caseless = true, .multiline = true, .unicode_classes = true});
    EXPECT_TRUE(code.has_value());
    rx::Matcher matcher(*code, {});
    matcher.set_subject(text);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    std::size_t at = 0;
    // The end of the text is a valid starting point too, because an empty match can stand there.
    while (at <= text.size()) {
        auto found = matcher.find(at);
        if (!found || !*found) break;
        const auto [s, e] = *matcher.group(0);
        // For `x*` on "xa" the match 0 to 1 is kept, the empty one at 1 touches it and is dropped,
        // and the empty one at 2 is kept.
        if (s == e && !out.empty() && out.back().second == s) {
            if (s >= text.size()) break;
            at = base::utf8::next_boundary(text, s);
            continue;
        }
        out.emplace_back(s, e);
        // After an empty match the search moves on by a whole character, so it neither finds the
        // same place again nor starts inside a UTF-8 sequence. At the end of the text, size + 1
        // ends the loop.
        at = s == e ? (s >= text.size() ? text.size() + 1 : base::utf8::next_boundary(text, s)) : e;
    }
    return out;
}

TEST(FindText, ListingAndChangingAcrossCallBoundsFindWhatOneCallFinds) {
    // Each matcher call tries a bounded run of starting points: matches near
    // where one call stops and the next begins, over several-byte characters,
    // must be those of a single call.
    std::string text;
    for (unsigned p = 0; p < 40; ++p) {
        text += words_text(120, 30 + p) + (p % 3 == 0 ? " \u00e9t\u00e9 caf\u00e9" : " na\u00efve") + "\n";
    }
    text += std::string(9000, '.') + "\u00e9\n";
    // If the run per call grew too large for this text, few or no call bounds would be crossed and
    // the comparison would lose its point.
    ASSERT_GT(text.size(), 4 * velmora_engine::cmd::find::kFindStartsPerCall);
    for (const std::string pattern : {"\\b\\w+ing\\b", "\\w*\u00e9", "(?<=\\.)\u00e9", "^\\w", "\\w$", "x*",
                                      "(?=ing)", "\\.{100}\u00e9|ing \\w"}) {
        const auto expected = one_call_matches(pattern, text);
        // `one_call_matches` ends its list early when a call fails, so an empty list must not pass
        // as a result.
        ASSERT_FALSE(expected.empty()) << pattern;
        Value params = json(R"({"grep": true, "change": "<$0>"})");
        params.as_object().insert_or_assign("find", Value(pattern));
        Session s = session_with_stories({text});
        auto listed = s.execute("find.find", params);
        ASSERT_TRUE(listed) << error_text(listed);
        // `x*` matches at every character, far beyond the cap, so for it only the count of changes
        // below is compared. Listing comes before changing because the change rewrites the text.
        if (expected.size() < velmora_engine::cmd::find::kMostListedMatches) {
            EXPECT_EQ(offsets_of(*listed), expected) << pattern;
        }
        auto changed = s.execute("find.change", params);
        ASSERT_TRUE(changed) << error_text(changed);
        EXPECT_EQ(changed->find("count")->as_u64(), expected.size()) << pattern;
    }
}

TEST(FindText, ASearchWhoseEveryStartIsCostlyStopsWithTheBudgetMessage) {
    // Each starting point takes tens of thousands of steps, below the limit of
    // one start, but all of them together would take minutes: the command's
    // running time stops it.
    Session s = session_with_stories({std::string(300'000, 'a')});
    for (const char* command : {"find.find", "find.next", "find.change"}) {
        const auto started = std::chrono::steady_clock::now();
        auto failed = s.execute(command, json(R"js({"find": "\\w{0,50000}+(?<=z)", "grep": true, "change": "x"})js"));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The message differs from "match limit exceeded", which tells the budget of the whole
        // command from the limit on a single match.
        EXPECT_EQ(error_text(failed), "invalid parameters for `find`: bad GREP: step budget exceeded") << command;
        EXPECT_LT(seconds, 30.0) << command;
    }
    EXPECT_EQ(s.active_doc()->doc->stories.at_index(0).value->text.size(), 300'000u);
}

TEST(FindText, MetacharsApplyTheCodesInTableOrder) {
    namespace find = velmora_engine::cmd::find;
    // "^^p" becomes a caret and a newline, not "^p": the code "^p" is replaced before a doubled
    // caret could be read as one.
    EXPECT_EQ(find::metachars("^^p^^t^_^=", false), "^\n^\t\u2014\u2013");
    EXPECT_EQ(find::metachars("~b\\r~=~_~S~x~E", true), "\n\n\u2014\u2014\u00A0\uE001\uE012");
    // Outside GREP the "~" codes stay as typed and only the "^" codes apply.
    EXPECT_EQ(find::metachars("~b^p", false), "~b\n");
}

}  // namespace
