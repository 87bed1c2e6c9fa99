#include <gtest/gtest.h>

#include "apps/velmora/window_loop.hpp"
#include "apps/velmora/window_present.hpp"

namespace {

namespace present = velmora::window::present;

// A frame left undrawn while the layout settles leaves no record of the framebuffer behind it, so the frame
// after it (which the loop draws at once) is drawn whole; never two in a row, never a frame a capture waits
// for, never one drawn in part or without the kept framebuffer.
TEST(SettlingFrames, OneWholeFrameIsLeftUndrawnAndTheNextIsDrawnWhole) {
    velmora::window::Loop loop;
    loop.drawn = velmora::window::redraw::DrawnFrame{};
    loop.settle_frames = 0;
    EXPECT_TRUE(present::leave_undrawn(loop, true, true, true));
    EXPECT_FALSE(loop.drawn.has_value());
    EXPECT_GE(loop.settle_frames, 1);
    EXPECT_FALSE(present::leave_undrawn(loop, true, true, true));  // the next is drawn
    EXPECT_TRUE(present::leave_undrawn(loop, true, true, true));   // and then one may be left again

    struct Case {
        bool settling, whole, kept, capture;
    };
    for (const Case c : {Case{false, true, true, false}, Case{true, false, true, false}, Case{true, true, false, false},
                         Case{true, true, true, true}}) {
        velmora::window::Loop other;
        other.drawn = velmora::window::redraw::DrawnFrame{};
        if (c.capture) other.capture_requests.push_back(1);
        EXPECT_FALSE(present::leave_undrawn(other, c.settling, c.whole, c.kept))
            << c.settling << c.whole << c.kept << c.capture;
        EXPECT_TRUE(other.drawn.has_value());
    }
}

}  // namespace
