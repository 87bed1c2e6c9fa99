/*
 * Pins the command catalogue down from outside: its size and flag counts, chosen entries,
 * exact-name lookup, and what a session reports as available. Some tests read the static specs
 * through command_specs and find_command; the others pass a Session to a spec's info or enabled,
 * so the answer depends on the open document and its selection. The expected totals are literals,
 * so adding, removing or reflagging a command means updating them here. Commands without a handler
 * must also match pending_commands.txt in the test data.
 */
#include <fstream>
#include <set>

#include "base/json/record.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

TEST(CatalogueTest, HoldsEveryCommandOnceWithItsFlags) {
    const auto specs = cmd::command_specs();
    ASSERT_EQ(specs.size(), 473u);
    EXPECT_EQ(specs.front().name, "file.new");
    EXPECT_EQ(specs.back().name, "preflight.run");
    std::set<std::string_view> names;
    // The first three tallies split the catalogue by flags, so their expected values add up to its
    // size: 323 + 86 + 64 = 473.
    std::size_t both = 0, record = 0, neither = 0, shortcuts = 0, menus = 0, ellipses = 0, three_words = 0;
    std::set<std::vector<std::string_view>> paths;
    for (const auto& spec : specs) {
        // insert reports false for a name already in the set, which is how a duplicate shows up.
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        // Undo implies record; without this rule a spec with undo alone would fall into none of
        // the three tallies.
        EXPECT_FALSE(spec.undo && !spec.record) << spec.name;
        both += spec.record && spec.undo;
        record += spec.record && !spec.undo;
        neither += !spec.record && !spec.undo;
        // Counts commands that have a shortcut, not distinct shortcuts: transform.again and
        // object.showAll share Cmd+Alt+3 and count twice.
        shortcuts += spec.shortcut.has_value();
        if (!spec.menu.empty()) {
            ++menus;
            // The set keeps one copy of each menu path, so the 194 commands with a menu come down
            // to 54 different paths.
            paths.insert(std::vector<std::string_view>(spec.menu.begin(), spec.menu.end()));
        }
        // Matches the single character …, so a label ending in three full stops would not be
        // counted.
        ellipses += spec.label.ends_with("…");
        // Two dots make three words: zavedu.pages.insert counts, file.open does not.
        three_words += std::count(spec.name.begin(), spec.name.end(), '.') == 2;
        // Checks only that a predicate is present; it is not called here, as that takes a session.
        EXPECT_TRUE(spec.enabled) << spec.name;
        EXPECT_TRUE(spec.params.starts_with("{")) << spec.name;
        EXPECT_FALSE(spec.label.empty()) << spec.name;
    }
    EXPECT_EQ(both, 323u);
    EXPECT_EQ(record, 86u);
    EXPECT_EQ(neither, 64u);
    EXPECT_EQ(shortcuts, 57u);
    EXPECT_EQ(menus, 194u);
    EXPECT_EQ(paths.size(), 54u);
    EXPECT_EQ(ellipses, 79u);
    EXPECT_EQ(three_words, 35u);
}

TEST(CatalogueTest, SpotChecksAgainstTheTable) {
    struct Case {
        const char* name;
        const char* label;
        const char* shortcut;
        bool record, undo;
    };
    // A null label leaves the label unchecked, while a null shortcut asserts that the command has
    // none.
    const Case cases[] = {
        {"file.open", "Open…", "Cmd+O", true, false},
        {"transform.again", "Transform Again", "Cmd+Alt+3", true, true},
        {"object.showAll", "Show All on Spread", "Cmd+Alt+3", true, true},
        {"object.altText", "Alternative Text", nullptr, true, true},
        {"object.exportOptions", "Object Export Options…", nullptr, true, true},
        {"object.findByLabel", "Find by Script Label", nullptr, false, false},
        {"tool.polygonSettings", "Polygon Settings…", nullptr, true, false},
        {"file.exportIdml", "Export IDML…", nullptr, false, false},
        {"file.exportPdf", "Export PDF…", nullptr, true, false},
        {"file.openIdml", "Open IDML", nullptr, true, false},
        {"edit.undo", "Undo", "Cmd+Z", true, false},
        {"text.compose", nullptr, nullptr, false, false},
        {"script.run", "Run Script", nullptr, true, true},
        {"zavedu.pages.insert", "Insert Pages…", "Cmd+Shift+P", true, true},
        {"edit.clear", nullptr, "Delete", true, true},
    };
    for (const Case& c : cases) {
        const auto* spec = cmd::find_command(c.name);
        ASSERT_NE(spec, nullptr) << c.name;
        if (c.label) {
            EXPECT_EQ(spec->label, c.label) << c.name;
        }
        EXPECT_EQ(spec->shortcut.has_value(), c.shortcut != nullptr) << c.name;
        // The expectation above does not stop the test on a mismatch, so both sides are tested
        // before the optional is dereferenced.
        if (c.shortcut && spec->shortcut) {
            EXPECT_EQ(*spec->shortcut, c.shortcut) << c.name;
        }
        EXPECT_EQ(spec->record, c.record) << c.name;
        EXPECT_EQ(spec->undo, c.undo) << c.name;
    }
    const auto* align = cmd::find_command("object.align");
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(std::vector<std::string_view>(align->menu.begin(), align->menu.end()),
              (std::vector<std::string_view>{"Window", "Object & Zavedu", "Align"}));
    // The same parameters give opposite answers for the two commands, so an id counts as a named
    // target only for some commands.
    EXPECT_TRUE(cmd::named_targets(*cmd::find_command("hyperlink.create"), json(R"({"id": 1})")));
    EXPECT_FALSE(cmd::named_targets(*cmd::find_command("guide.add"), json(R"({"id": 1})")));
}

TEST(CatalogueTest, LookupIsExact) {
    EXPECT_NE(cmd::find_command("file.open"), nullptr);
    // Wrong case, a trailing space, a bare prefix and the empty name must each miss: lookup
    // neither trims, folds case nor completes.
    for (const char* name : {"File.open", "file.open ", "file", ""}) EXPECT_EQ(cmd::find_command(name), nullptr);
    Session s = velmora_engine::new_session();
    EXPECT_EQ(error_text(s.execute("File.open", Value())), "unknown command `File.open`");
}

// Returns the file's lines in order, without empty ones and those whose first character is #. A
// file that cannot be opened gives an empty list, so the comparison then fails as long as some
// command lacks a handler.
std::vector<std::string> pending_list() {
    std::ifstream in(VELMORA_TEST_DATA "/pending_commands.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() != '#') out.push_back(line);
    }
    return out;
}

// The commands whose subsystems are not built yet; the list only shrinks.
TEST(CatalogueTest, CommandsWithoutHandlersAreExactlyThePendingList) {
    std::vector<std::string> pending;
    for (const auto& spec : cmd::command_specs()) {
        if (!spec.run) pending.emplace_back(spec.name);
    }
    // Vectors compare in order, so the file must list the names in catalogue order, and a command
    // that gains a handler must leave it.
    EXPECT_EQ(pending, pending_list());
}

TEST(CatalogueTest, DescriptionsFollowAvailability) {
    Session s = velmora_engine::new_session();
    const auto infos = s.commands();
    ASSERT_EQ(infos.size(), 473u);
    EXPECT_EQ(infos.front().id, "file.new");
    EXPECT_TRUE(infos.front().enabled);
    EXPECT_FALSE(infos.front().disabled_reason);
    const auto* save = cmd::find_command("file.save");
    auto info = save->info(s);
    EXPECT_FALSE(info.enabled);
    EXPECT_EQ(info.disabled_reason, "no document open");
    // Fixes the member order of the JSON as well as its values. The next check shows the two kinds
    // of absence: a missing shortcut is written as null, whereas disabled_reason is left out when
    // the command is enabled.
    EXPECT_EQ(base::json::write_compact(info).value(),
              R"({"id":"file.save","label":"Save","menu":["File"],"shortcut":"Cmd+S","params":"{path?}",)"
              R"("enabled":false,"disabled_reason":"no document open"})");
    EXPECT_EQ(base::json::write_compact(cmd::find_command("file.presets")->info(s)).value(),
              R"({"id":"file.presets","label":"Document Presets","menu":[],"shortcut":null,"params":"{}",)"
              R"("enabled":true})");
    EXPECT_EQ(cmd::find_command("edit.undo")->info(s).disabled_reason, "nothing to undo");
}

TEST(CatalogueTest, ModulePredicatesReadTheSelection) {
    Session s = session_with_document();
    // Calls the predicate without running the command, so the answers below change only through
    // the edits to the selection.
    auto reason = [&](const char* name) -> std::string {
        auto r = cmd::find_command(name)->enabled(s);
        return r ? "ok" : r.error();
    };
    EXPECT_EQ(reason("file.revert"), "the document has never been saved");
    EXPECT_EQ(reason("table.insertRow"), "place the insertion point in a table");
    EXPECT_EQ(reason("footnote.insert"), "no text insertion point");
    EXPECT_EQ(reason("edit.pasteInto"), "clipboard is empty");
    EXPECT_EQ(reason("xml.validate"), "load a DTD first");
    EXPECT_EQ(reason("xml.deleteDtd"), "no DTD loaded");
    EXPECT_EQ(reason("book.close"), "no book open");
    EXPECT_EQ(reason("object.color"), "nothing selected");
    // A reference to the live selection: the next call of reason sees what is written through it.
    auto& sel = s.active_doc()->selection;
    // A cell address whose table is kFootnoteTable puts the insertion point in a footnote's text
    // rather than in a real table cell.
    sel.text = velmora_engine::TextSel{.story = 1, .cell = velmora_engine::CellAddr{.table = velmora_engine::kFootnoteTable, .row = 1}};
    EXPECT_EQ(reason("footnote.insert"), "footnotes can't be inserted in table cells or other footnotes");
    EXPECT_EQ(reason("footnote.goToReference"), "ok");
    EXPECT_EQ(reason("table.nextCell"), "not in a table cell");
    // Changing only the table id turns the footnote position into a table cell, so table.nextCell
    // and footnote.goToReference swap answers.
    sel.text->cell->table = 3;
    EXPECT_EQ(reason("table.nextCell"), "ok");
    EXPECT_EQ(reason("footnote.goToReference"), "the insertion point is not in footnote text");
    EXPECT_EQ(reason("xref.insert"), "cross-references go in story text (not table cells or footnotes yet)");
    EXPECT_EQ(reason("object.color"), "ok");
}

}  // namespace
}  // namespace engine_cmd_test
