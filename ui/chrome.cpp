#include "ui/chrome.hpp"

#include <imgui.h>

#include "ui-kit/text.hpp"
#include "ui/app.hpp"
#include "ui/panel_docking.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/theme.hpp"

namespace velmora_ui {


}  // namespace velmora_ui
