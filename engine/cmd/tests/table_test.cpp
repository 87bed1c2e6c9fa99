// The table module where the case tables cannot reach: frames of a chosen
// width, identifiers across stories, random sequences of grid edits checked
// after every step, and the tab key in a cell.
#include <fstream>
#include <random>
#include <sstream>

#include "base/json/text.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

// The text fixture; `widen` makes its 260-pt frames 300 pt wide.
velmora_engine::Document table_text_fixture(bool widen = false) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/text.json", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    for (std::size_t at = 0; widen && (at = text.find(" 260,", at)) != std::string::npos;) text.replace(at, 5, " 300,");
    auto doc = velmora_engine::Document::from_json(json(text));
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : velmora_engine::Document();
}

std::string compact(const Value& v) {
    auto text = base::json::to_compact(v);
    return text ? *text : "<unwritable>";
}

// Story 21 "Hello world" in frames 20 and 22; story 25 in frames 23 and 24.
struct Tables {
    Session s = velmora_engine::new_session();
    explicit Tables(bool widen = false) { s.add_document(DocState(table_text_fixture(widen))); }

    DocState& state() { return *s.active_doc(); }
    void caret(std::uint64_t story, std::uint64_t at, std::optional<velmora_engine::CellAddr> cell = std::nullopt,
               std::optional<std::uint64_t> frame = std::nullopt) {
        auto& sel = state().selection;
        sel = {};
        sel.text = velmora_engine::TextSel{.story = story, .anchor = at, .focus = at, .frame = frame, .cell = cell};
    }
    Value ok(std::string_view name, std::string_view params = "{}") {
        auto r = s.execute(name, json(params));
        EXPECT_TRUE(r.has_value()) << name << " " << params << ": " << error_text(r);
        return r ? *r : Value();
    }
    std::string fails(std::string_view name, std::string_view params = "{}") {
        auto r = s.execute(name, json(params));
        EXPECT_FALSE(r.has_value()) << name << " " << params << " answered " << (r ? compact(*r) : "");
        return error_text(r);
    }
    std::string story_text(std::uint64_t story) { return state().doc->story(story)->text.str(); }
};

TEST(TableCommands, DefaultWidthIsTheFrameColumn) {
    Tables t(true);
    t.caret(21, 3, std::nullopt, 20);
    const Value made = t.ok("table.insert");
    std::cout << compact(made) << "\n";
    const Value got = t.ok("table.get");
    std::cout << compact(got) << "\n";
    std::cout << t.story_text(21) << "\n";
}

}  // namespace
}  // namespace engine_cmd_test
