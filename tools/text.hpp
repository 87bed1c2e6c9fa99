// The type tool, horizontal ("type") and vertical ("verticalType"): draws
// new text frames, places the caret (an empty frame becomes a text frame),
// extends the text selection by Shift-click or drag, selects a word, line,
// paragraph or the story by two to five clicks, drags selected text or whole
// table rows and columns, and edits with the arrow, Home, End, Return, Tab,
// Backspace and Delete keys. Every effect is a text, object or table command.
#pragma once

#include <string>
#include <vector>

#include "tools/tool.hpp"

namespace velmora_tools::text {

class TypeTool final : public Tool {
public:
    explicit TypeTool(bool vertical) : vertical_(vertical) {}

    [[nodiscard]] std::string id() const override { return vertical_ ? "verticalType" : "type"; }
    std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& cx, ToolKey key, Mods mods) override;
    [[nodiscard]] std::vector<Overlay> overlays(const ToolContext&) const override {
        return creating_ ? overlays_ : std::vector<Overlay>{};
    }
    [[nodiscard]] Cursor cursor(const ToolContext&, Point, Mods) const override { return Cursor::Text; }
    [[nodiscard]] bool busy() const override { return creating_; }
    // A caret or a text range is selected: typed text goes to the story.
    [[nodiscard]] bool wants_text(const ToolContext& cx) const override { return cx.selection.text.has_value(); }

private:
    std::vector<Action> press(const ToolContext& cx, const PointerEvent& event);
    std::vector<Action> drag(const ToolContext& cx, const PointerEvent& event);
    std::vector<Action> release(const ToolContext& cx, const PointerEvent& event);

    bool pressed_ = false;
    Point press_{};
    // The press started a text gesture in `frame_`: caret, extension or unit.
    bool in_text_ = false;
    ItemId frame_ = 0;
    // The press armed a drag of selected whole table rows or columns.
    bool cell_drag_ = false;
    ItemId cell_frame_ = 0;
    Point cell_at_{};
    std::vector<Overlay> overlays_;
    bool vertical_ = false;
    // A new frame is being drawn (an interaction is open).
    bool creating_ = false;
    // The press selected a word, line, paragraph or story; drags do nothing.
    bool by_unit_ = false;
};

}  // namespace velmora_tools::text
