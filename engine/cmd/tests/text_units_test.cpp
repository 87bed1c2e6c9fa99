// The text module's unit functions and what the case tables cannot judge:
// case mapping against the Unicode data files, word and sentence units, the
// OpenType feature report against fontTools reading the same font file,
// placeholder text against its own rules, and the document check after type
// is removed from one frame of a threaded path.
#include <fstream>
#include <map>
#include <sstream>

#include "base/testing/tools.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/cmd/text/text.hpp"
#include "fonts/fontdb.hpp"

namespace engine_cmd_test {
namespace {

namespace text = velmora_engine::cmd::text;
using velmora_doc::story::ChunkedText;

std::string utf8_of(const std::vector<char32_t>& chars) {
    std::string out;
    for (char32_t c : chars) base::utf8::append(out, c);
    return out;
}

std::vector<char32_t> hex_chars(std::string_view field) {
    std::vector<char32_t> out;
    std::istringstream in{std::string(field)};
    std::string hex;
    while (in >> hex) out.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    return out;
}

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (true) {
        const auto semi = line.find(';', from);
        fields.push_back(line.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    return fields;
}

// Upper and lower case of every character with the Unicode data files: the
// simple mappings of UnicodeData.txt with the unconditional full mappings of
// SpecialCasing.txt in their place. No context: final sigma and the language
// rules (Turkish, Lithuanian) never apply.
TEST(ChangeCase, EveryCharacterMapsAsTheUnicodeDataFilesSay) {
    std::ifstream data("/usr/share/unicode/UnicodeData.txt");
    std::ifstream special("/usr/share/unicode/SpecialCasing.txt");
    if (!data || !special) GTEST_SKIP() << "the unicode-data package is not installed";
    std::map<char32_t, std::pair<std::string, std::string>> full;  // upper, lower
    for (std::string line; std::getline(special, line);) {
        if (line.empty() || line[0] == '#') continue;
        auto fields = split_fields(line.substr(0, line.find('#')));
        if (fields.size() < 4) continue;
        if (fields.size() > 4 && fields[4].find_first_not_of(' ') != std::string::npos) continue;  // conditional
        const char32_t c = hex_chars(fields[0]).at(0);
        full[c] = {utf8_of(hex_chars(fields[3])), utf8_of(hex_chars(fields[1]))};
    }
    std::size_t checked = 0;
    for (std::string line; std::getline(data, line);) {
        const auto fields = split_fields(line);
        if (fields.size() < 14 || fields[1].find(", First>") != std::string::npos) continue;
        const char32_t c = hex_chars(fields[0]).at(0);
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string upper = fields[12].empty() ? utf8_of({c}) : utf8_of(hex_chars(fields[12]));
        std::string lower = fields[13].empty() ? utf8_of({c}) : utf8_of(hex_chars(fields[13]));
        if (auto f = full.find(c); f != full.end()) std::tie(upper, lower) = f->second;
        const std::string one = utf8_of({c});
        ASSERT_EQ(text::case_map(one, text::CaseKind::Upper), std::vector<std::string>{upper}) << std::hex << "U+" << std::uint32_t(c);
        ASSERT_EQ(text::case_map(one, text::CaseKind::Lower), std::vector<std::string>{lower}) << std::hex << "U+" << std::uint32_t(c);
        ++checked;
    }
    EXPECT_GT(checked, 30000u);
}

TEST(ChangeCase, TitleAndSentenceRules) {
    struct Case {
        std::string_view in;
        text::CaseKind kind;
        std::string_view out;
    };
    const Case cases[] = {
        {"ΣΑΣ", text::CaseKind::Lower, "σασ"},                   // no final sigma
        {"o'neill-smith", text::CaseKind::Title, "O'neill-Smith"},
        {"it’s 3rd", text::CaseKind::Title, "It’s 3rd"},         // U+2019 is a word character
        {"ǆemal", text::CaseKind::Title, "Ǆemal"},               // the upper mapping, not the title one
        {"ⴀⴁ ⴂ", text::CaseKind::Title, "ⴀⴁ ⴂ"},                 // Georgian stays small
        {"hello.world! bye\u2028x", text::CaseKind::Sentence, "Hello.World! Bye\u2028X"},
        {"- 'quoted' text", text::CaseKind::Sentence, "- 'Quoted' text"},
        {"\uE00Aa", text::CaseKind::Upper, "\uE00AA"},           // marker characters stay
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& piece : text::case_map(c.in, c.kind)) joined += piece;
        EXPECT_EQ(joined, c.out) << c.in;
    }
}

TEST(SelectionUnits, WordsSpacesAndSentences) {
    auto text_of = [](std::string_view s) {
        ChunkedText t;
        t.assign(s);
        return t;
    };
    using Range = std::pair<std::size_t, std::size_t>;
    const struct {
        std::string_view text;
        std::size_t pos;
        Range word;
        Range sentence;
    } cases[] = {
        {"say hello, world", 6, {4, 9}, {0, 16}},
        {"say hello, world", 9, {9, 10}, {0, 16}},
        {"a   b", 2, {1, 4}, {0, 5}},
        {"one two\nthree", 7, {4, 7}, {0, 7}},            // the end of a paragraph: its last word
        {"one\n\nthree", 4, {4, 4}, {4, 4}},              // an empty paragraph
        {"One. Two? Three", 5, {5, 8}, {5, 10}},          // a sentence start belongs to its sentence
        {"He said \"Stop!\" Then left.", 3, {3, 7}, {0, 16}},
        {"Wait... what?! No", 8, {8, 12}, {8, 15}},
        {"一。二", 6, {6, 9}, {6, 9}},                     // an ideographic full stop ends without a space
        {"e\u0301te ok", 1, {0, 5}, {0, 8}},              // a combining accent stays with its letter
    };
    for (const auto& c : cases) {
        const auto t = text_of(c.text);
        EXPECT_EQ(text::word_or_spaces_at(t, c.pos), c.word) << c.text << " at " << c.pos;
        EXPECT_EQ(text::sentence_bounds(t, c.pos), c.sentence) << c.text << " at " << c.pos;
    }
    EXPECT_EQ(text::para_bounds(text_of("ab\ncd\nef"), 4), (Range{3, 5}));
}

// The fault of removing type from a path: the story must stay for the other
// frames of its thread, and the document must pass its check.
TEST(TypeOnPath, RemovingTypeFromOneFrameOfAThreadKeepsTheStory) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    // Type on the outline of the empty frame 23 (story 26), then frame 24 threaded after it.
    const auto made = s.execute("type.onPath", json(R"({"id": 23, "text": "abc"})"));
    ASSERT_TRUE(made) << error_text(made);
    const auto threaded = s.execute("text.thread", json(R"({"from": 23, "to": 24})"));
    ASSERT_TRUE(threaded) << error_text(threaded);
    const auto removed = s.execute("type.pathOptions", json(R"({"id": 23, "delete": true})"));
    ASSERT_TRUE(removed) << error_text(removed);
    const auto& doc = *s.active_doc()->doc;
    ASSERT_TRUE(doc.check()) << doc.check().error().text();
    ASSERT_NE(doc.story(26), nullptr);
    EXPECT_EQ(doc.story(26)->frames, std::vector<velmora_engine::ItemId>{24});
    EXPECT_TRUE(doc.story(26)->text.str().starts_with("abc"));
    EXPECT_TRUE(std::holds_alternative<velmora_doc::item::Unassigned>(doc.item(23)->content));
    // Removing the type from the last frame that shows the story takes the story with it.
    ASSERT_TRUE(s.execute("line.create", json(R"({"a": [36, 500], "b": [336, 500]})")));
    ASSERT_TRUE(s.execute("type.onPath", json(R"({"id": 27, "text": "xyz"})")));
    ASSERT_TRUE(s.execute("type.pathOptions", json(R"({"id": 27, "delete": true})")));
    EXPECT_EQ(s.active_doc()->doc->story(28), nullptr);
    EXPECT_TRUE(s.active_doc()->doc->check());
}

// The kept text is whole sentences of the filler in their paragraph pattern,
// fits the frame, and one more sentence would not have.
TEST(PlaceholderText, FillsWithWholeSentencesThatFit) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    s.active_doc()->selection.items = {24};
    const auto done = s.execute("type.fillWithPlaceholder", json("{}"));
    ASSERT_TRUE(done) << error_text(done);
    const std::string kept = s.active_doc()->doc->story(25)->text.str();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), '.');
    EXPECT_TRUE(kept.starts_with("Ovra ellum quisque arcet velut tempora sint, ne veriora pareant laudemque fieri. Lorem novum"));
    const auto info = s.execute("story.get", json(R"({"story": 25})"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->find("overset")->is_null());
    // Paragraphs of 2, 2, 3, 3, 5, 2 and 4 sentences: the first line feed follows the second sentence.
    EXPECT_EQ(kept.find('\n'), kept.find("mollit.") + 7);
    // The frame of 260 × 200 pt holds fewer than the 400 sentences.
    EXPECT_LT(kept.size(), 20000u);
}

// What "type.openTypeFeatures" reports for text in EB Garamond and in Inter
// agrees with fontTools reading the file the font database chose.
TEST(OpenTypeFeatures, ReportAgreesWithFontTools) {
    const char* python = "/usr/bin/python3";
    if (!base::testing::run_tool(std::string(python) + " -c 'import fontTools'")) GTEST_SKIP() << "fontTools is not installed";
    for (const std::string family : {"EB Garamond", "Inter"}) {
        auto face = velmora_fonts::fontdb::FontDb::global().scoped(0).face(family, "Regular");
        ASSERT_TRUE(face);
        if (face->family != family) GTEST_SKIP() << family << " is not installed";
        // A compiled-in face is read from the file it was compiled from.
        const std::filesystem::path file = face->source.file()
                                               ? *face->source.file()
                                               : std::filesystem::path(VELMORA_TEST_DATA) / "../../../../fonts/data/Inter_400Regular.ttf";
        Session s = velmora_engine::new_session();
        s.add_document(DocState(fixture_document("text.json")));
        ASSERT_TRUE(s.execute("text.select", json(R"({"story": 21, "anchor": 0, "focus": 11})")));
        ASSERT_TRUE(s.execute("type.char", json(R"({"attrs": {"fontFamily": ")" + family + R"(", "fontStyle": "Regular"}})")));
        const auto report = s.execute("type.openTypeFeatures", json("{}"));
        ASSERT_TRUE(report) << error_text(report);
        std::string ours;
        for (const auto& f : report->find("features")->as_array()) ours += f.find("tag")->as_string() + " ";
        ours += "|";
        for (const auto& set : report->find("stylisticSets")->as_array()) {
            const auto* name = set.find("name");
            ours += " " + set.find("tag")->as_string() + "=" + (name->is_null() ? std::string("-") : name->as_string());
        }
        const std::string script =
            "import sys\n"
            "from fontTools.ttLib import TTFont\n"
            "f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))\n"
            "tags, names = set(), {}\n"
            "for t in ('GSUB', 'GPOS'):\n"
            "    if t not in f: continue\n"
            "    for r in f[t].table.FeatureList.FeatureRecord:\n"
            "        tags.add(r.FeatureTag)\n"
            "        p = r.Feature.FeatureParams\n"
            "        if p is not None and getattr(p, 'UINameID', 0):\n"
            "            names[r.FeatureTag] = f['name'].getDebugName(p.UINameID)\n"
            "sets = [t for t in sorted(tags) if len(t) == 4 and t[:2] == 'ss' and t[2:].isdigit() and 1 <= int(t[2:]) <= 20]\n"
            "plain = [t for t in sorted(tags) if not (len(t) == 4 and t[:2] == 'ss' and (t[2:].isdigit() or (t[2] == '+' and t[3].isdigit())))]\n"
            "print(''.join(t + ' ' for t in plain) + '|' + ''.join(' ' + t + '=' + names.get(t, '-') for t in sets), end='')\n";
        base::testing::ScratchFile program(".py");
        std::ofstream(program.path()) << script;
        const auto theirs = base::testing::run_tool(std::string(python) + " " + program.path().string() + " '" + file.string() + "' " + std::to_string(face->index));
        ASSERT_TRUE(theirs) << family;
        EXPECT_EQ(ours, *theirs) << family << " from " << file.string();
    }
}

}  // namespace
}  // namespace engine_cmd_test
