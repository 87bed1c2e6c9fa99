// The application as the task bar sees it: the parts of it the bar reads and
// writes, and what it asks of the panels. The application is one; the task
// bar never needs to know the rest of it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "ui/selection_summary.hpp"

namespace velmora_engine {
class Session;
}

namespace velmora_ui {
struct UiState;
namespace dialogs {
struct Dialog;
}
}  // namespace velmora_ui

namespace velmora_ui::taskbar {

// The parts of the application the task bar reads and writes.
struct TaskbarParts {
    velmora_engine::Session& session;
    UiState& ui;
    // The open modal dialog.
    std::optional<dialogs::Dialog>& dialog;
    // The pane being drawn, and the pane last pressed.
    std::uint8_t& active_pane;
    std::uint8_t& wanted_pane;
};

class TaskbarApp : public TaskbarParts {
public:
    using Outcome = std::expected<base::json::Value, std::string>;

    TaskbarApp(const TaskbarApp&) = delete;
    TaskbarApp& operator=(const TaskbarApp&) = delete;

    // A UI action or an engine command, as the application runs them.
    virtual Outcome run(std::string_view name, base::json::Value params) = 0;
    // What the panels know of the selection: the object selection's summary and the attributes at the
    // text selection.
    [[nodiscard]] virtual std::optional<panels::SelInfo> sel_info() const = 0;
    [[nodiscard]] virtual std::shared_ptr<const base::json::Value> selected_text_attrs() = 0;
    // The font menu's contents inside the open popup (the family picked in this frame, if any), and the
    // family applied to the text with its default style.
    virtual std::optional<std::string> font_menu_pick(std::string_view current, float min_width) = 0;
    virtual void apply_text_font_family(std::string_view family) = 0;

protected:
    explicit TaskbarApp(const TaskbarParts& parts) : TaskbarParts(parts) {}
    ~TaskbarApp() = default;
};

}  // namespace velmora_ui::taskbar
