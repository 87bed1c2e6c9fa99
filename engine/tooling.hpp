// The bridge between interactive tools and commands: what a tool may ask for
// (actions), the requests the engine queues for the interface, and the gesture
// in progress (an interaction) that previews commands from one starting state.
//
// The tools themselves live above the engine; the session owns the current
// tool through the `Tool` interface below and makes tools with the factory the
// tools component installs (`set_tool_factory`). Until it does, every id makes
// a tool that answers nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/fwd.hpp"
#include "base/json/held.hpp"
#include "base/json/record_form.hpp"
#include "base/shared.hpp"
#include "engine/document.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"
#include "geom/units.hpp"

namespace velmora_compose::cache {
class Cache;
}  // namespace velmora_compose::cache

namespace velmora_engine {

struct Interaction {
    Selection selection;
    std::string label;
    std::optional<std::pair<std::string, base::json::Held>> last_preview;
    base::Shared<Document> snapshot;
    // Whether the last preview ran without error: only then does a commit log it.
    bool last_preview_ok = false;
};

}  // namespace velmora_engine

namespace velmora_engine::tooling {

using Point = velmora_geom::Point;
using Rect = velmora_geom::Rect;

// --- what a tool asks of the session ------------------------------------------

// Starts an interaction; `label` names its undo entry when it is committed.
struct Begin { std::string label; };
// Runs a command on the state at `Begin` as the interaction's live preview.
struct Preview { std::string command; base::json::Held params; };
// Ends the interaction and keeps its result.
struct Commit {};
// Ends the interaction and drops its result.
struct Cancel {};
// Runs a command at once, with its own undo and log entries.
struct Execute { std::string command; base::json::Held params; };
// Asks the interface to open a dialog with these fields.
struct Dialog { std::string id; base::json::Held params; };
// Makes another tool current.
struct SetTool { std::string id; };
// Asks the interface to change the view: {"zoomAt": [x, y], "factor": f},
// {"pan": [dx, dy]} or {"powerZoom": "start" | "move" | "end", "at": [x, y]}.
struct View { base::json::Held value; };
using Action = std::variant<Begin, Preview, Commit, Cancel, Execute, Dialog, SetTool, View>;

struct DialogRequest { std::string kind; base::json::Held params; };
struct ViewRequest { base::json::Held value; };
struct PickFile { std::string purpose; base::json::Held params; };
using UiRequest = std::variant<DialogRequest, ViewRequest, PickFile>;

// --- pointer, keys and cursors -------------------------------------------------

struct Mods {
    bool shift = false, alt = false, cmd = false, ctrl = false, space = false;
    friend bool operator==(const Mods&, const Mods&) = default;
};

// Button pressed, moved while held, released, moved without a button, double click.
enum class Phase : std::uint8_t { Down, Drag, Up, Move, DoubleClick };

// The control port's word for a phase: "down", "drag", "up", "move",
// "dblclick" or "doubleclick".
[[nodiscard]] std::optional<Phase> phase_named(std::string_view word);

struct PointerEvent {
    Point pos;  // canvas coordinates
    std::uint8_t clicks = 1;
    Phase phase = Phase::Move;
    Mods mods;
};

// The keys that reach tools; the canvas sends no others.
enum class ToolKey : std::uint8_t {
    Enter, Escape, Backspace, Delete, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Home, End, Tab,
};

enum class Cursor : std::uint8_t {
    Arrow, ArrowHollow, Move, Crosshair, ResizeH, ResizeV, ResizeNwSe, ResizeNeSw, Rotate,
    Pen, PenAdd, PenDelete, PenClose, PenContinue, PenConvert, PathBracket, Text, Hand,
    HandGrab, ZoomIn, ZoomOut, Eyedropper, LoadedText, ThreadLink, Unthread, LoadedGraphic, NotAllowed,
};

// --- transient drawings --------------------------------------------------------

using Rgb = std::array<std::uint8_t, 3>;

namespace overlay {
struct Marquee { Rect rect; };
struct Path { velmora_geom::BezierPath path; Rgb color{}; bool dashed = false; };
struct Line { Point from; Point to; Rgb color{}; bool dashed = false; };
struct Label { Point at; std::string text; };
struct Guide { Point from; Point to; };
struct Dimension { Point from; Point to; std::string text; };
struct Bounds { Rect rect; };
struct Caption { Point at; std::string text; };
struct Tip { Point at; std::string text; };
// The liquid-layout controls of an object on an object-based page: its resize
// flags, its pins (top, right, bottom, left), its box and the page's box.
struct LiquidPins {
    bool resize_width = false;
    bool resize_height = false;
    std::array<bool, 4> pins{};
    Rect rect;
    Rect page;
};
}  // namespace overlay

// What a tool draws over the document, in canvas coordinates, painted in list order.
using Overlay = std::variant<overlay::Marquee, overlay::Path, overlay::Line, overlay::Label, overlay::Guide,
                             overlay::Dimension, overlay::Bounds, overlay::Caption, overlay::Tip,
                             overlay::LiquidPins>;

// --- the context ---------------------------------------------------------------

// The snapping settings of the interface (ui.json "snapZone", "snapToGuides",
// "snapToDocumentGrid", "guides", "smartGuides", "alignEdges", "alignCenters",
// "smartDimensions", "smartSpacing").
struct SnapSettings {
    double snap_zone = 4.0;  // screen pixels
    bool snap_to_guides = true;
    bool snap_to_document_grid = false;
    bool guides_visible = true;
    bool smart_guides = true;
    bool align_edges = true;
    bool align_centers = true;
    bool smart_dimensions = true;
    bool smart_spacing = true;
};

// What the canvas tells the session with every tool call.
struct ViewInfo {
    double zoom = 1.0;  // screen pixels a canvas unit
    SnapSettings snapping;
    velmora_geom::units::Unit units = velmora_geom::units::Unit::points;
    // The stroke, not the fill, is the tools panel's active colour target.
    bool stroke_active = false;
};

// The least zoom a context carries.
inline constexpr double kLeastToolZoom = 1e-6;

// What a tool may read: built by the session for one call from the active
// document and dropped after it. The snapping settings are its base.
struct ToolContext : SnapSettings {
    double zoom = 1.0;  // screen pixels a canvas unit, never below kLeastToolZoom
    LayerId active_layer = 0;
    base::Shared<Document> doc;
    Selection selection;
    // The shared composition cache (it locks itself); null outside a session.
    std::shared_ptr<velmora_compose::cache::Cache> cache;
    // The canvas shows the parent spreads rather than the document spreads.
    bool parents = false;
    velmora_geom::units::Unit units = velmora_geom::units::Unit::points;
    bool stroke_active = false;

    // N screen pixels in canvas units.
    [[nodiscard]] double pixels(double n) const { return n / std::max(zoom, 1e-9); }
    // How near to an item a point hits it: 4 screen pixels.
    [[nodiscard]] double hit_tolerance() const { return pixels(4.0); }
    // The snapping distance in canvas units.
    [[nodiscard]] double snap_zone_points() const { return pixels(snap_zone); }
};

// --- the tool ------------------------------------------------------------------

// The session's current tool. It never changes the document itself: it answers
// actions, which the session runs.
class Tool {
public:
    virtual ~Tool() = default;
    // The catalogue id the tool was made for.
    [[nodiscard]] virtual std::string id() const = 0;
    virtual std::vector<Action> pointer(const ToolContext& cx, const PointerEvent& event) = 0;
    virtual std::vector<Action> key(const ToolContext& cx, ToolKey key, Mods mods);
    [[nodiscard]] virtual std::vector<Overlay> overlays(const ToolContext& cx) const;
    [[nodiscard]] virtual Cursor cursor(const ToolContext& cx, Point at, Mods mods) const;
    // A gesture is in progress.
    [[nodiscard]] virtual bool busy() const;
    // Typed text goes to the tool rather than to the shortcuts.
    [[nodiscard]] virtual bool wants_text(const ToolContext& cx) const;
};

// {"kind": "doc" | "parent", "index": n}.
[[nodiscard]] base::json::Value spread_json(const velmora_doc::edit::SpreadRef& spread);
// [x0, y0, x1, y1]; a coordinate that is not finite is written as null.
[[nodiscard]] base::json::Value rect_json(const Rect& rect);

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

// --- what the tools component installs -----------------------------------------

using ToolFactory = std::function<std::unique_ptr<Tool>(std::string_view id)>;

// Installs the maker of tools (the tools component does this once at start).
void set_tool_factory(ToolFactory factory);
// Makes the tool for an id with the installed factory; without one, or when
// it makes nothing, a tool that does nothing and answers the id.
std::unique_ptr<Tool> create_tool(std::string_view id);

// The tool catalogue as "tool.select" and "tool.list" read it.
struct ToolCatalog {
    // Whether "tool.select" takes the id.
    std::function<bool(std::string_view id)> accepts;
    // The tool groups as "tool.list" answers them.
    std::function<base::json::Value()> groups;
};

// Installs the catalogue (the tools component does this with its factory).
void set_tool_catalog(ToolCatalog catalog);
// The installed catalogue; its functions are empty until one is installed.
[[nodiscard]] ToolCatalog tool_catalog();

}  // namespace velmora_engine::tooling
