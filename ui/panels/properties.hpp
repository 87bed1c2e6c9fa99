// Pieces of the Properties panel that the menus share.
#pragma once

#include <expected>
#include <string>

#include "base/json/value.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::panels::properties {

// Updates links ({"asset"}, {"story"} or {} for every link): when the update
// would replace edits made in the layout to a linked text file that changed,
// the Update Link dialog asks first; otherwise the update runs at once.
void update_links(VelmoraApp& app, const base::json::Value& params);
// Runs the link update and shows its first warning as the status message.
std::expected<base::json::Value, std::string> run_update_links(VelmoraApp& app, const base::json::Value& params);

}  // namespace velmora_ui::panels::properties
