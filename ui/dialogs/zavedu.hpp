// The parameters of the Margins and Columns and Create Guides dialogs, and the
// live preview both keep on the document while their Preview box is ticked.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/dialogs/dialog.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui::dialogs {

// The parameters of "zavedu.createGuides" for the kind "createGuides", else of
// "zavedu.marginsAndColumns"; or the message naming the first wrong value.
[[nodiscard]] std::expected<base::json::Value, std::string> zavedu_dialog_params(const Dialog& dialog);

// One frame of the live preview: while "preview" is ticked, runs `command`
// with the dialog's parameters inside one interaction labelled `label`,
// again only when they change; unticked, takes the preview back.
void zavedu_dialog_preview(velmora_engine::Session& session, std::string_view language, Dialog& dialog,
                           std::string_view command, std::string_view label);

// A count field: a number or a decimal text, at least `least` (also for
// anything unreadable), truncated and capped at the largest 64-bit count.
[[nodiscard]] std::uint64_t zavedu_count(const Dialog& dialog, std::string_view key, double least);

// A non-negative whole JSON number, else nothing.
[[nodiscard]] std::optional<std::uint64_t> whole_index(const base::json::Value* value);

}  // namespace velmora_ui::dialogs
