// The session's check of what a command changed: a result that could not be
// drawn is refused, while values that came with the document from its file
// stay the reader's business and never block edits elsewhere.
#include <fmt/format.h>

#include "engine/cmd/tests/helpers.hpp"
#include "engine/reach.hpp"

namespace engine_cmd_test {
namespace {

TEST(Reach, OnlyWhatACommandChangedIsChecked) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100]})")));
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [200, 0, 300, 100]})")));
    const auto ids = s.active_doc()->doc->spreads[0]->items;
    ASSERT_EQ(ids.size(), 2U);
    const std::uint64_t far = ids[0]->id, near = ids[1]->id;
    // A frame far beyond reach, as a file might hold it.
    auto placed = s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
        EXPECT_TRUE(doc.item_mut(far)->set_xf(velmora_geom::Affine::translate({1e39, 0})));
        return Value();
    });
    ASSERT_TRUE(placed);
    EXPECT_FALSE(velmora_engine::reach::check_changes(nullptr, *s.active_doc()->doc));

    // Editing the other frame is not held up by it; moving the far one is refused.
    EXPECT_TRUE(s.execute("transform.move", json(fmt::format(R"({{"dx": 5, "dy": 0, "ids": [{}]}})", near))));
    const auto before = s.active_doc()->doc;
    EXPECT_EQ(error_text(s.execute("transform.move", json(fmt::format(R"({{"dx": 5, "dy": 0, "ids": [{}]}})", far)))),
              "invalid parameters for `transform.move`: " + std::string(velmora_engine::reach::kCoordinateOutOfRange));
    EXPECT_TRUE(s.active_doc()->doc.ptr_eq(before));

    // Within reach at the edge, beyond it just past.
    EXPECT_TRUE(s.execute("transform.move", json(fmt::format(R"({{"dx": 9999999695, "dy": 0, "ids": [{}]}})", near))));
    EXPECT_FALSE(s.execute("transform.move", json(fmt::format(R"({{"dx": 1, "dy": 0, "ids": [{}]}})", near))));
}

}  // namespace
}  // namespace engine_cmd_test
