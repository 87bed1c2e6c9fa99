// The object command table as the session describes it; behaviours are in
// the objects_*.jsonl case tables.
#include <algorithm>

#include "engine/cmd/modules.hpp"
#include "engine/cmd/tests/helpers.hpp"

namespace engine_cmd_test {
namespace {

TEST(ObjectTable, HoldsItsRowsInOrder) {
    const auto specs = cmd::object::specs();
    ASSERT_EQ(specs.size(), 67u);
    EXPECT_EQ(specs[0].name, "frame.create");
    EXPECT_EQ(specs[2].name, "transform.move");
    EXPECT_EQ(specs.back().name, "object.setLayer");
    const auto editable = std::ranges::count_if(
        specs, [](const auto& spec) { return spec.enabled == &cmd::object::has_editable_selection; });
    EXPECT_EQ(editable, 2);
}

// Both Cmd+Alt+3 rows keep their shortcut (what engine.commands lists); the
// alternative text has a label of its own.
TEST(ObjectTable, CommandDescriptionsKeepSharedShortcutsAndTheAltTextLabel) {
    Session s = session_with_document();
    const auto infos = s.commands();
    auto entry = [&](std::string_view id) {
        const auto found = std::ranges::find(infos, id, &cmd::CommandInfo::id);
        EXPECT_NE(found, infos.end()) << id;
        return found == infos.end() ? cmd::CommandInfo{} : *found;
    };
    EXPECT_EQ(entry("transform.again").shortcut, "Cmd+Alt+3");
    EXPECT_EQ(entry("object.showAll").shortcut, "Cmd+Alt+3");
    EXPECT_EQ(entry("object.altText").label, "Alternative Text");
    EXPECT_EQ(entry("object.exportOptions").label, "Object Export Options…");
}

}  // namespace
}  // namespace engine_cmd_test
