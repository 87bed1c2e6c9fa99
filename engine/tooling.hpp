// The bridge between interactive tools and commands: what a tool may ask for
// (actions), the requests the engine queues for the interface, and the gesture
// in progress (an interaction) that previews commands from one starting state.
//
// The tools themselves live above the engine; the session owns the current
// tool through the `Tool` interface below and makes tools with the factory the
// tools component installs (`set_tool_factory`). Until it does, every id makes
// a tool that answers nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/shared.hpp"
#include "engine/document.hpp"

namespace velmora_engine {

struct Interaction {
    Selection selection;
    std::string label;
    std::optional<std::pair<std::string, base::json::Value>> last_preview;
    base::Shared<Document> snapshot;
    // Whether the last preview ran without error: only then does a commit log it.
    bool last_preview_ok = false;
};

}  // namespace velmora_engine

namespace velmora_engine::tooling {

struct Begin { std::string label; };
struct Preview { std::string command; base::json::Value params; };
struct Commit {};
struct Cancel {};
struct Execute { std::string command; base::json::Value params; };
struct Dialog { std::string name; base::json::Value params; };
struct SetTool { std::string id; };
struct View { base::json::Value value; };
using Action = std::variant<Begin, Preview, Commit, Cancel, Execute, Dialog, SetTool, View>;

struct DialogRequest { std::string kind; base::json::Value params; };
struct ViewRequest { base::json::Value value; };
struct PickFile { std::string purpose; base::json::Value params; };
using UiRequest = std::variant<DialogRequest, ViewRequest, PickFile>;

struct Point { double x = 0, y = 0; };
struct Mods {
    bool shift = false, alt = false, cmd = false, ctrl = false, space = false;
    friend bool operator==(const Mods&, const Mods&) = default;
};
enum class PointerKind : std::uint8_t { Down, Drag, Up, Move, DoubleClick };
struct PointerEvent {
    PointerKind kind = PointerKind::Move;
    Point point;
    Mods mods;
    std::uint8_t clicks = 1;
};
enum class Cursor : std::uint8_t {
    Arrow, ArrowHollow, Move, Crosshair, ResizeH, ResizeV, ResizeNwSe, ResizeNeSw, Rotate,
    Pen, PenAdd, PenDelete, PenClose, PenContinue, PenConvert, PathBracket, Text, Hand,
    HandGrab, ZoomIn, ZoomOut, Eyedropper, LoadedText, ThreadLink, Unthread, LoadedGraphic, NotAllowed,
};
// A transient drawing of the tool, passed to the canvas unchanged.
struct Overlay { base::json::Value shape; };

// The view's snapping settings as the canvas passes them.
struct Snapping {
    double zone = 4.0;
    bool guides = true, grid = false, items = true;
};
struct ViewInfo {
    double zoom = 1.0;
    Snapping snapping;
};

// What a tool may read: built for every call from the active document state.
struct ToolContext {
    base::Shared<Document> doc;
    Selection selection;
    LayerId active_layer = 0;
    bool show_parents = false;
    double zoom = 1.0;  // never below 0.000001
    Snapping snapping;
};

class Tool {
public:
    virtual ~Tool() = default;
    [[nodiscard]] virtual std::string id() const = 0;
    virtual std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) = 0;
    virtual std::vector<Action> key(const ToolContext& cx, std::string_view key, Mods mods) = 0;
    [[nodiscard]] virtual std::vector<Overlay> overlays(const ToolContext& cx) const = 0;
    [[nodiscard]] virtual Cursor cursor(const ToolContext& cx, Mods mods, Point point) const = 0;
    [[nodiscard]] virtual bool busy() const { return false; }
    [[nodiscard]] virtual bool wants_text(const ToolContext& cx) const = 0;
};

// The modifier keys: an object of optional booleans, false when absent.
constexpr auto json_form(base::json::Tag<Mods>) {
    using namespace base::json;
    return defaulted_record<Mods>("Mods", field("shift", &Mods::shift), field("alt", &Mods::alt),
                                  field("cmd", &Mods::cmd), field("ctrl", &Mods::ctrl),
                                  field("space", &Mods::space));
}

// A cursor is written as its variant's name.
constexpr auto json_form(base::json::Tag<Cursor>) {
    using namespace base::json;
    return enumeration<Cursor>(
        "Cursor", value("Arrow", Cursor::Arrow), value("ArrowHollow", Cursor::ArrowHollow),
        value("Move", Cursor::Move), value("Crosshair", Cursor::Crosshair), value("ResizeH", Cursor::ResizeH),
        value("ResizeV", Cursor::ResizeV), value("ResizeNwSe", Cursor::ResizeNwSe),
        value("ResizeNeSw", Cursor::ResizeNeSw), value("Rotate", Cursor::Rotate), value("Pen", Cursor::Pen),
        value("PenAdd", Cursor::PenAdd), value("PenDelete", Cursor::PenDelete), value("PenClose", Cursor::PenClose),
        value("PenContinue", Cursor::PenContinue), value("PenConvert", Cursor::PenConvert),
        value("PathBracket", Cursor::PathBracket), value("Text", Cursor::Text), value("Hand", Cursor::Hand),
        value("HandGrab", Cursor::HandGrab), value("ZoomIn", Cursor::ZoomIn), value("ZoomOut", Cursor::ZoomOut),
        value("Eyedropper", Cursor::Eyedropper), value("LoadedText", Cursor::LoadedText),
        value("ThreadLink", Cursor::ThreadLink), value("Unthread", Cursor::Unthread),
        value("LoadedGraphic", Cursor::LoadedGraphic), value("NotAllowed", Cursor::NotAllowed));
}

using ToolFactory = std::function<std::unique_ptr<Tool>(std::string_view id)>;

// Installs the maker of tools (the tools component does this once at start).
void set_tool_factory(ToolFactory factory);
// Makes the tool for an id with the installed factory.
std::unique_ptr<Tool> create_tool(std::string_view id);

}  // namespace velmora_engine::tooling
