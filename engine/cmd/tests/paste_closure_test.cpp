// A paste into another document brings the whole closure of what the copied
// content names, by every road of pasting.
#include <algorithm>
#include <functional>
#include <string>

#include "base/json/record.hpp"
#include "doc/attrs/grep.hpp"
#include "doc/attrs/nested.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

using base::json::Object;
using velmora_engine::Document;
using velmora_engine::ItemId;

// A source document: "Body" names character styles in its drop cap, nested,
// line and GREP styles and "Next" as its next style, which names "Tail" in
// its drop cap; the text's first word carries the hidden condition "Secret";
// a box filled with "Green".
struct ClosureSource {
    // One session holds both documents. The source is added first and stays docs.front(), while a
    // document added later becomes the active one that commands work on.
    Session s = velmora_engine::new_session();
    ItemId frame = 0, box = 0;
    std::uint64_t story = 0;
    std::string text = "Secret words.\nMore.";

    ClosureSource() {
        s.add_document(DocState(one_page_document()));
        run("swatch.create", R"({"name": "Green", "color": [0, 160, 0]})");
        // No style, text or object names "Unused", so its absence from the target shows that a
        // paste brings what is named and not the whole list.
        for (const char* name : {"Drop", "Lead", "Line", "Grep", "Tail", "Unused"}) {
            run("style.character.create", fmt::format(R"({{"name": "{}"}})", name));
        }
        run("style.paragraph.create", R"({"name": "Next"})");
        run("style.paragraph.create", R"({"name": "Body"})");
        frame = run("frame.create", R"({"rect": [36, 36, 336, 236], "content": "text", "text": "x"})").find("id")->as_u64();
        box = run("frame.create", R"({"rect": [36, 300, 136, 400], "content": "unassigned"})").find("id")->as_u64();
        run("object.fill", fmt::format(R"({{"ids": [{}], "swatch": "Green"}})", box));
        // The references between styles are written straight into the document, by name. "Body"
        // leads to "Next" and "Next" to "Tail", so "Tail" is two steps away from the copied text
        // and is reached only if the closure is followed through.
        auto set = s.edit([&](Document& doc, velmora_engine::Selection&) -> cmd::Result {
            auto& styles = doc.styles_mut();
            for (auto& p : styles.paragraph) {
                if (p.name == "Body") {
                    p.next_style = "Next";
                    p.para.drop_cap_style = "Drop";
                    p.para.nested_styles = std::vector{velmora_doc::attrs::NestedStyle{.style = "Lead"}};
                    p.para.nested_line_styles = std::vector{velmora_doc::attrs::NestedLineStyle{.style = "Line"}};
                    // The text holds no digits, so this pattern matches nothing in it. "Grep" has
                    // to come along because "Body" names it, not because a word wears it.
                    p.para.grep_styles = std::vector{velmora_doc::attrs::GrepStyle{.style = "Grep", .pattern = "\\d+"}};
                } else if (p.name == "Next") {
                    p.para.drop_cap_style = "Tail";
                }
            }
            doc.conditions.make_mut().push_back(velmora_doc::Condition{.name = "Secret", .visible = false});
            story = std::get<velmora_doc::item::TextFrame>(doc.item(frame)->content).story;
            // The text must be replaced before it is formatted: the frame was made with the single
            // character "x", and the range 0 to 6 below means "Secret" only in the new text.
            EXPECT_TRUE(doc.set_story_text(story, text));
            auto* st = doc.story_mut(story);
            st->format_paras(0, 0, [](auto& f) { f.style = "Body"; });
            st->format_chars(0, 6, [](auto& f) { f.over.conditions = std::vector<std::string>{"Secret"}; });
            return Value();
        });
        // A constructor cannot use the ASSERT macros, which return from the function they stand
        // in, so a failed setup is recorded here and the test runs on.
        EXPECT_TRUE(set) << error_text(set);
    }
    // Runs a command with its parameters as JSON text. A failure is recorded with the name and
    // parameters, and the caller then gets an empty Value.
    Value run(std::string_view name, std::string_view params) {
        auto r = s.execute(name, json(params));
        EXPECT_TRUE(r) << name << " " << params << ": " << error_text(r);
        return r ? *r : Value();
    }
    void select(std::string_view selection) {
        auto sel = base::json::read<velmora_engine::Selection>(json(selection));
        ASSERT_TRUE(sel.has_value()) << selection;
        s.active_doc()->selection = *sel;
    }
};

TEST(PasteClosure, TextAndFramesBringWhatTheirStylesNameByEveryRoad) {
    struct Road {
        const char* name;
        // Chooses both what is copied and which checks follow: styles and conditions for the text,
        // the swatch for the box.
        bool text;  // the text is copied (else the box)
        std::function<Value(ClosureSource&)> paste;
    };
    const Road roads[] = {
        {"text at a caret", true,
         [](ClosureSource& c) {
             c.run("frame.create", R"({"rect": [36, 36, 336, 236], "content": "text", "text": "", "caret": true})");
             return c.run("edit.paste", "{}");
         }},
        {"text with no caret", true,
         [](ClosureSource& c) {
             // The text handed over equals the copied text, so the paste still counts as the
             // session's own copy and keeps its formatting. Building the JSON from a Value escapes
             // the line break in it.
             return c.run("edit.paste", base::json::to_compact(Value(Object{{"text", Value(c.text)}})).value_or("{}"));
         }},
        {"a frame pasted into a frame", false,
         [](ClosureSource& c) {
             const ItemId into = c.run("frame.create", R"({"rect": [36, 36, 236, 236], "content": "unassigned"})").find("id")->as_u64();
             return c.run("edit.pasteInto", fmt::format(R"({{"id": {}}})", into));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road gets a new session, so nothing an earlier paste brought can satisfy a later
        // check.
        ClosureSource c;
        if (road.text) {
            c.select(fmt::format(R"({{"text": {{"story": {}, "anchor": 0, "focus": {}}}}})", c.story, c.text.size()));
        } else {
            c.select(fmt::format(R"({{"items": [{}]}})", c.box));
        }
        // The copy must come before the next line, because adding the target makes it the active
        // document and the selection belongs to the source.
        ASSERT_TRUE(c.s.execute("edit.copy", Value()));
        c.s.add_document(DocState(one_page_document()));
        const Value reply = road.paste(c);
        const Document& target = *c.s.active_doc()->doc;
        if (road.text) {
            auto has_char_style = [&](std::string_view name) {
                return std::ranges::any_of(target.styles->character, [&](const auto& st) { return st.name == name; });
            };
            for (const char* name : {"Drop", "Lead", "Line", "Grep", "Tail"}) EXPECT_TRUE(has_char_style(name)) << name;
            EXPECT_FALSE(has_char_style("Unused"));
            // No copied paragraph wears "Next"; it is there only as the next style of "Body".
            EXPECT_NE(target.styles->para("Next"), nullptr);
            EXPECT_TRUE(target.conditions->size() == 1 && !target.conditions->front().visible)
                << "the hidden text stays hidden";
        } else {
            const auto* green = target.swatch("Green");
            // The name alone would not prove much, so the colour value is compared with the
            // source's swatch too.
            EXPECT_TRUE(green && green->value == c.s.docs.front().doc->swatch("Green")->value);
        }
        EXPECT_EQ(reply.find("kept"), nullptr) << "the new document had none of these names";
    }
}

}  // namespace
}  // namespace engine_cmd_test
