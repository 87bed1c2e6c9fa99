// The frame-fitting choices the bars and the Properties panel all offer, as
// plain values.
#pragma once

#include <array>
#include <string_view>

namespace velmora_ui::panels {

// An icon button that sends one value: its icon, its tooltip (untranslated)
// and the value ("mode") it sends.
struct IconChoice {
    std::string_view icon;
    std::string_view tooltip;
    std::string_view mode;
};
// The frame-fitting buttons of the bars and the Properties panel, in their
// order; each sends "object.fit" with its mode.
inline constexpr std::array<IconChoice, 5> kFitChoices{{
    {"fit-fill", "Fill Frame Proportionally", "fillProportionally"},
    {"fit-prop", "Fit Content Proportionally", "fitProportionally"},
    {"fit-content", "Fit Content to Frame", "fitContentToFrame"},
    {"fit-frame", "Fit Frame to Content", "fitFrameToContent"},
    {"fit-center", "Center Content", "centerContent"},
}};

}  // namespace velmora_ui::panels
