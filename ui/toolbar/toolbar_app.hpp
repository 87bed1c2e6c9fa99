// The application as the Tools panel and the colour operations see it: the
// parts of it they read and write, and what they ask of the panels and the
// menus. The application is one; the tools never need to know the rest of it.
#pragma once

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

namespace velmora_ui::toolbar {

// The parts of the application the tools read and write.
struct ToolbarParts {
    velmora_engine::Session& session;
    UiState& ui;
    // The open modal dialog.
    std::optional<dialogs::Dialog>& dialog;
};

class ToolbarApp : public ToolbarParts {
public:
    using Outcome = std::expected<base::json::Value, std::string>;

    ToolbarApp(const ToolbarApp&) = delete;
    ToolbarApp& operator=(const ToolbarApp&) = delete;

    // A UI action or an engine command, as the application runs them.
    virtual Outcome run(std::string_view name, base::json::Value params) = 0;
    // Makes a tool current and closes the tool panel's flyout.
    virtual void select_tool(std::string_view tool) = 0;
    // A menu item as the menus carry it out, and whether a UI action shows checked (none: it has no mark).
    virtual void activate_menu_item(std::string_view key) = 0;
    [[nodiscard]] virtual std::optional<bool> ui_action_checked(std::string_view key) const = 0;
    // What the panels know of the selection: whether colours go to text, the fill and stroke of the
    // colour target, and the attributes at the text selection.
    [[nodiscard]] virtual bool colors_go_to_text() const = 0;
    [[nodiscard]] virtual std::optional<panels::ColorTarget> colour_target() = 0;
    [[nodiscard]] virtual std::shared_ptr<const base::json::Value> selected_text_attrs() = 0;
    // Applies a swatch to the fill (or the stroke) of the colour target, as the swatch panels do.
    virtual Outcome apply_swatch(bool stroke, std::string_view name, std::optional<float> tint) = 0;

protected:
    explicit ToolbarApp(const ToolbarParts& parts) : ToolbarParts(parts) {}
    ~ToolbarApp() = default;
};

}  // namespace velmora_ui::toolbar
