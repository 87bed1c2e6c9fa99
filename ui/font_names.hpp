// The families a font menu offers and the name it shows each by: what the
// dialogs that choose a family need without the menu itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fonts/group.hpp"

namespace velmora_ui::panels {

// The families a font menu offers, shared by every menu drawn until they change.
using FontMenuModel = std::shared_ptr<const std::vector<velmora_fonts::group::FamilyInfo>>;

// The name a menu shows: the second name unless names are shown in English.
[[nodiscard]] inline const std::string& font_display_name(const velmora_fonts::group::FamilyInfo& info, bool english) {
    return info.localised && !english ? *info.localised : info.family;
}

}  // namespace velmora_ui::panels
