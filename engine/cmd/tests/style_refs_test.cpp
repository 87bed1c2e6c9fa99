// Renaming and deleting styles leave no field naming the old name: a document
// whose every style-name field names X, then each delete and rename command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/style/styles.hpp"
#include "engine/cmd/style/style.hpp"
#include "helpers.hpp"

namespace engine_cmd_test {
namespace {

using velmora_engine::cmd::style::StyleKind;

// Every place the walker and the text step look at, set to `name`.
void name_everything(velmora_engine::Document& doc, StyleKind kind, const std::string& name) {
    // This first pass reaches only the fields the one-page document already has. The records added
    // below do not exist yet, which is why the walk is repeated at the end.
    velmora_engine::cmd::style::visit_style_refs(doc, kind, [&](std::string& field) { field = name; });
    auto& styles = doc.styles_mut();
    if (kind == StyleKind::Paragraph) {
        // The commands under test name the style in their parameters, so a real record called
        // `name` has to be in the list. "Child" then refers to it as parent and as next style.
        styles.paragraph.push_back({.name = name, .based_on = "[Basic Paragraph]"});
        styles.paragraph.push_back({.name = "Child", .based_on = name, .next_style = name});
        styles.object.push_back({.name = "O", .paragraph_style = name});
        styles.cell.push_back({.name = "C", .paragraph_style = name});
        doc.toc = velmora_doc::Toc{.entries = {{.style = name, .entry_style = name}}, .title_style = name};
        doc.xml.make_mut().style_map.emplace_back(name, "h1");
    } else {
        styles.character.push_back({.name = name});
        styles.character.push_back({.name = "Child", .based_on = name});
        velmora_doc::styles::ParagraphStyle drop{.name = "Drop"};
        drop.para.drop_cap_style = name;
        // These lists are optional: emplace(1) creates the list with one default entry, so front()
        // on the next line has an element to refer to.
        drop.para.nested_styles.emplace(1);
        drop.para.nested_styles->front().style = name;
        drop.para.grep_styles.emplace(1);
        drop.para.grep_styles->front().style = name;
        drop.para.nested_line_styles.emplace(1);
        drop.para.nested_line_styles->front().style = name;
        styles.paragraph.push_back(drop);
    }
    // An export tag is found by a key built from the style's name and its kind, not by a field
    // that holds the name. A rename therefore has to move the entry to a new key, and leftovers()
    // looks for the old key on its own.
    styles.export_tags[velmora_doc::styles::Styles::export_tag_key(name, kind == StyleKind::Character)] = {"h2", ""};
    velmora_doc::vars::TextVariable header("Header", velmora_doc::vars::VarKind::RunningHeader{
                                                          .style = name, .character = kind == StyleKind::Character});
    doc.text_variables.make_mut().push_back(header);
    // Fill the rest through the walker again: it now reaches the new records.
    velmora_engine::cmd::style::visit_style_refs(doc, kind, [&](std::string& field) { field = name; });
}

// The names that still equal `old` anywhere the walker, the style lists'
// parents and the export tags look.
std::vector<std::string> leftovers(const velmora_engine::Document& doc, StyleKind kind, const std::string& old) {
    // The walker hands out writable strings and so needs a document it may change. Walking a copy
    // keeps `doc` const, and the visitor here only compares.
    velmora_engine::Document copy = doc;
    std::vector<std::string> found;
    velmora_engine::cmd::style::visit_style_refs(copy, kind, [&](std::string& field) {
        if (field == old) found.push_back("field");
    });
    const auto& styles = *doc.styles;
    const bool character = kind == StyleKind::Character;
    if (styles.export_tags.contains(velmora_doc::styles::Styles::export_tag_key(old, character))) {
        found.push_back("export tag");
    }
    // Only the list of the given kind is searched. A style is reported when its own name or its
    // parent is the old one, so "Child" shows up if a command drops X but forgets its children.
    if (character) {
        for (const auto& style : styles.character) {
            if (style.name == old || style.based_on == old) found.push_back("character style " + style.name);
        }
    } else {
        for (const auto& style : styles.paragraph) {
            if (style.name == old || style.based_on == old) found.push_back("paragraph style " + style.name);
        }
    }
    return found;
}

TEST(StyleRefs, NoFieldNamesTheOldNameAfterADeleteOrRename) {
    struct Case {
        const char* command;
        StyleKind kind;
        const char* params;
    };
    // style.group is listed with the deletes and renames because, once X is put in group G, the
    // test expects no field to equal the plain "X" any more.
    const Case cases[] = {
        {"style.paragraph.delete", StyleKind::Paragraph, R"({"name": "X"})"},
        {"style.paragraph.edit", StyleKind::Paragraph, R"({"name": "X", "rename": "Y"})"},
        {"style.group", StyleKind::Paragraph, R"({"names": ["X"], "group": "G"})"},
        {"style.character.delete", StyleKind::Character, R"({"name": "X"})"},
        {"style.character.edit", StyleKind::Character, R"({"name": "X", "rename": "Y"})"},
        {"style.group", StyleKind::Character, R"({"kind": "character", "names": ["X"], "group": "G"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        velmora_engine::Document doc = one_page_document();
        name_everything(doc, c.kind, "X");
        // Without this check the test could pass for nothing: if name_everything() set no field,
        // the search after the command would find no leftovers either.
        ASSERT_FALSE(leftovers(doc, c.kind, "X").empty());
        Session s = velmora_engine::new_session();
        s.add_document(DocState(std::move(doc)));
        const auto done = s.execute(c.command, json(c.params));
        ASSERT_TRUE(done.has_value()) << error_text(done);
        EXPECT_EQ(leftovers(*s.active_doc()->doc, c.kind, "X"), std::vector<std::string>{});
        // The walker's fields now name the new style, none is left empty.
        velmora_engine::Document after = *s.active_doc()->doc;
        // Blanking a field would also satisfy leftovers(), so this second walk rules that out.
        // After a delete too, the fields the walker visits must hold some name.
        velmora_engine::cmd::style::visit_style_refs(after, c.kind,
                                                     [&](std::string& field) { EXPECT_FALSE(field.empty()); });
    }
}

}  // namespace
}  // namespace engine_cmd_test
