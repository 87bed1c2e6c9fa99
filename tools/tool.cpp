/*
 * Adapts this component's tools to the engine's tool interface and picks the tool for an id. A
 * ToolHost owns one tool and forwards the engine's calls to it, first building the richer context
 * with the canvas layout, except when it is asked whether the tool wants text. `install` gives the
 * engine a factory that runs `create` and wraps the result with `session_tool`, together with the
 * check for known ids and the listing of groups. The rest are the defaults a tool inherits when it
 * overrides nothing, and helpers that write numbers as JSON.
 */
#include "tools/tool.hpp"

#include <cmath>

#include "tools/anchors.hpp"
#include "tools/catalog.hpp"
#include "tools/frame.hpp"
#include "tools/gradient.hpp"
#include "tools/nav.hpp"
#include "tools/pen.hpp"
#include "tools/pencil.hpp"
#include "tools/select.hpp"
#include "tools/text.hpp"
#include "tools/xform.hpp"

namespace velmora_tools {
namespace {

// Runs one of our tools as the session's tool: each call gets the context
// with the canvas layout of the document.
class ToolHost final : public tooling::Tool {
public:
    explicit ToolHost(std::unique_ptr<velmora_tools::Tool> tool) : tool_(std::move(tool)) {}

    std::string id() const override { return tool_->id(); }
    std::vector<Action> pointer(const tooling::ToolContext& cx, const PointerEvent& event) override {
        // The context is a temporary built for this one call, so a tool must copy what it wants to
        // remember: a reference into `cx` or its layout is dead once the call returns.
        return tool_->pointer(ToolContext::of(cx), event);
    }
    std::vector<Action> key(const tooling::ToolContext& cx, ToolKey key, Mods mods) override {
        return tool_->key(ToolContext::of(cx), key, mods);
    }
    std::vector<Overlay> overlays(const tooling::ToolContext& cx) const override {
        return tool_->overlays(ToolContext::of(cx));
    }
    Cursor cursor(const tooling::ToolContext& cx, Point at, Mods mods) const override {
        return tool_->cursor(ToolContext::of(cx), at, mods);
    }
    bool busy() const override { return tool_->busy(); }
    // Asked several times a frame: answered from the session's context alone, without the canvas layout.
    bool wants_text(const tooling::ToolContext& cx) const override { return tool_->wants_text(ToolContext{cx, {}}); }

private:
    std::unique_ptr<velmora_tools::Tool> tool_;
};

}  // namespace

// JSON cannot spell NaN or infinity, so these become a default-constructed Value, which is the
// null.
base::json::Value number_json(double v) { return std::isfinite(v) ? base::json::Value(v) : base::json::Value(); }

base::json::Value point_json(Point p) { return base::json::Array{number_json(p.x), number_json(p.y)}; }

std::vector<Action> Tool::key(const ToolContext&, ToolKey, Mods) { return {}; }
std::vector<Overlay> Tool::overlays(const ToolContext&) const { return {}; }
Cursor Tool::cursor(const ToolContext&, Point, Mods) const { return Cursor::Arrow; }
// A tool that holds a gesture between events overrides this, as XformTool does with its drag flag.
bool Tool::busy() const { return false; }
bool Tool::wants_text(const ToolContext&) const { return false; }

std::unique_ptr<Tool> create(std::string_view id) {
    // The tools with behaviour of their own replace these stand-ins as they
    // are built; until then every known id answers itself and does nothing.
    if (id == "selection" || id == "directSelection") return std::make_unique<select::SelectionTool>(id != "selection");
    if (id == "type" || id == "verticalType") return std::make_unique<text::TypeTool>(id == "verticalType");
    // The order matters here: the ids tested below get past this line because frame::kind answers
    // "line" for them. An id to which it gives another kind becomes a FrameTool, even if a later
    // line names it.
    if (frame::kind(id).first != "line" || id == "line") return std::make_unique<frame::FrameTool>(id);
    if (id == "pen") return std::make_unique<pen::PenTool>();
    if (const auto kind = anchors::anchor_kind(id)) return std::make_unique<anchors::AnchorTool>(*kind);
    if (id == "pencil") return std::make_unique<pencil::PencilTool>();
    if (id == "smooth" || id == "erase") return std::make_unique<pencil::PathDragTool>(id == "erase");
    if (id == "gradientSwatch" || id == "gradientFeather")
        return std::make_unique<gradient::GradientTool>(id == "gradientFeather");
    if (id == "rotate" || id == "scale" || id == "shear") return std::make_unique<xform::XformTool>(std::string(id));
    if (id == "eyedropper") return std::make_unique<xform::EyedropperTool>();
    if (id == "page") return std::make_unique<nav::PageTool>();
    if (id == "hand") return std::make_unique<nav::HandTool>();
    if (id == "zoom") return std::make_unique<nav::ZoomTool>();
    if (id == "gap") return std::make_unique<nav::GapTool>();
    if (id == "contentCollector" || id == "contentPlacer")
        return std::make_unique<nav::ConveyorTool>(id == "contentPlacer");
    if (id == "typeOnPath") return std::make_unique<nav::PathTypeTool>();
    if (id == "placeGun") return std::make_unique<nav::PlaceGun>();
    // A catalogued id without a class of its own still answers its own id, taken from the row. The
    // last line answers "selection" instead, for ids the catalogue does not know.
    if (const catalog::ToolInfo* row = catalog::tool_info(id)) return std::make_unique<NoopTool>(row->id);
    return std::make_unique<NoopTool>("selection");
}

std::unique_ptr<tooling::Tool> session_tool(std::unique_ptr<Tool> tool) {
    return std::make_unique<ToolHost>(std::move(tool));
}

void install() {
    tooling::set_tool_factory([](std::string_view id) { return session_tool(create(id)); });
    // "placeGun" is accepted by name, apart from the catalogue lookup. Keep this test in step with
    // `create`: an id accepted here but known to neither would run as a tool that calls itself
    // "selection".
    tooling::set_tool_catalog(tooling::ToolCatalog{
        .accepts = [](std::string_view id) { return id == "placeGun" || catalog::tool_info(id) != nullptr; },
        .groups = &catalog::groups_json,
    });
}

}  // namespace velmora_tools
