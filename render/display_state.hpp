// The display state of the thread that renders: the separation view, the
// rich-black display and the hidden layers of the placed PDF being drawn.
// Each thread has its own values (a new thread starts with all off); a render
// sets them at its start from its options, so that renders on different
// threads never see each other's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora_render {

struct SeparationState {
    bool on = false;
    // 0 cyan, 1 magenta, 2 yellow, 3 black; 4 the cyan, magenta and yellow
    // plates together (used only by the CMYK blend-space drawing).
    std::uint8_t plate = 0;
};

inline thread_local SeparationState SEPARATION;
inline thread_local bool RICH_BLACK = false;
// Empty except while the placed graphic of an item with hidden PDF layers is
// drawn.
inline thread_local std::vector<std::string> HIDDEN_LAYERS;

}  // namespace velmora_render
