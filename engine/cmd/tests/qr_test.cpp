// The geometry of QR codes made, put into frames and re-encoded.
#include <gtest/gtest.h>

#include "engine/cmd/tests/helpers.hpp"
#include "geom/qr.hpp"

namespace engine_cmd_test {
namespace {

// Bounds are those of the item's own path. A missing item is recorded as a failure and yields an
// empty rectangle, so the caller goes on without dereferencing null.
velmora_geom::Rect qr_test_bounds(const Session& s, std::uint64_t id) {
    const auto* item = s.active_doc()->doc->item(id);
    EXPECT_NE(item, nullptr);
    return item ? item->path.bounds().value_or(velmora_geom::Rect{}) : velmora_geom::Rect{};
}

TEST(QrCode, SymbolIsCentredInTheSquareWithAQuietZone) {
    // The expected numbers below rest on this count: 21 modules plus a quiet zone of 2 on each
    // side make the 25 that divides the side.
    ASSERT_EQ(velmora_geom::qr::qr_modules("hello"), 21);
    Session s = session_with_document();
    auto made = s.execute("object.qrCode", json(R"({"content": "hello", "rect": [0, 0, 100, 60]})"));
    ASSERT_TRUE(made) << error_text(made);
    // Side 60 (the smaller extent), module 60 / 25 = 2.4, the symbol 4.8 inside
    // the square centred in the rectangle (x from 20 to 80).
    const auto box = qr_test_bounds(s, made->find("id")->as_u64());
    EXPECT_NEAR(box.x0, 24.8, 1e-9);
    EXPECT_NEAR(box.y0, 4.8, 1e-9);
    EXPECT_NEAR(box.x1, 24.8 + 21 * 2.4, 1e-9);
    EXPECT_NEAR(box.y1, 4.8 + 21 * 2.4, 1e-9);
}

TEST(QrCode, ReencodingAnUnchangedPayloadKeepsTheSquare) {
    Session s = session_with_document();
    auto made = s.execute("object.qrCode", json(R"({"content": "https://example.org/a", "rect": [10, 20, 80, 90]})"));
    ASSERT_TRUE(made) << error_text(made);
    const std::uint64_t id = made->find("id")->as_u64();
    const auto before = qr_test_bounds(s, id);
    // The later calls pass neither an id nor a rectangle, so the selection is what points them at
    // this code.
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [)" + std::to_string(id) + "]}")));
    // Repeating the call lets a small error add up: a square taken from the symbol without its
    // quiet zone would shrink by 21/25 each round.
    for (int round = 0; round < 5; ++round) {
        auto again = s.execute("object.qrCode", json(R"({"content": "https://example.org/a"})"));
        ASSERT_TRUE(again) << error_text(again);
        // The item is re-encoded in place, so ids held elsewhere stay valid.
        EXPECT_EQ(again->find("id")->as_u64(), id);
    }
    const auto after = qr_test_bounds(s, id);
    EXPECT_NEAR(after.x0, before.x0, 1e-9);
    EXPECT_NEAR(after.y0, before.y0, 1e-9);
    EXPECT_NEAR(after.x1, before.x1, 1e-9);
    EXPECT_NEAR(after.y1, before.y1, 1e-9);
}

TEST(QrCode, AFilledFrameHoldsTheCodeInItsOwnOutline) {
    Session s = session_with_document();
    auto frame = s.execute("frame.create", json(R"({"rect": [100, 100, 300, 200], "content": "unassigned"})"));
    ASSERT_TRUE(frame) << error_text(frame);
    const std::uint64_t id = frame->find("id")->as_u64();
    ASSERT_TRUE(s.execute("selection.set", json(R"({"ids": [)" + std::to_string(id) + "]}")));
    // With no rectangle given, the code goes into the selected frame, which keeps its id.
    auto filled = s.execute("object.qrCode", json(R"({"content": "hello"})"));
    ASSERT_TRUE(filled) << error_text(filled);
    const auto* item = s.active_doc()->doc->item(id);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->group(), nullptr);
    // The frame becomes a group with the code as its one child, while its own path remains the
    // outline.
    ASSERT_EQ(item->group()->items.size(), 1u);
    const auto own = item->path.bounds().value();
    const auto code = item->group()->items[0]->path.bounds().value();
    // The square is the frame's height, centred across its width.
    const double side = own.y1 - own.y0;
    EXPECT_NEAR((code.x0 + code.x1) / 2, (own.x0 + own.x1) / 2, 1e-9);
    EXPECT_NEAR(code.y0, own.y0 + 2 * side / 25, 1e-9);
}

}  // namespace
}  // namespace engine_cmd_test
