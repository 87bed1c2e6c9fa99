// Shared pieces of the tools' tests: small documents built in code, and
// contexts over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/text.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"
#include "tools/snap.hpp"
#include "tools/tool.hpp"

namespace tools_test {

using base::json::Value;
using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;
using velmora_doc::item::Item;
using velmora_doc::page::Page;
using velmora_doc::page::PageSide;
using velmora_doc::page::Spread;
using velmora_geom::Affine;
using velmora_geom::Point;
using velmora_geom::Rect;

inline Value json(std::string_view text) {
    auto v = base::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

inline Page page_at(double x, PageSide side, double width = 612, double height = 792) {
    Page page;
    page.width = width;
    page.height = height;
    page.x = x;
    page.side = side;
    page.show_parent_items = false;
    return page;
}

inline Spread spread_of(std::vector<Page> pages) {
    Spread spread;
    spread.pages = std::move(pages);
    return spread;
}

// A document of these spreads and no parents, with one layer (1).
inline Document document_of(std::vector<Spread> spreads) {
    Document doc;
    doc.layers = velmora_doc::SharedVec<velmora_doc::Layer>(
        std::vector<velmora_doc::Layer>{velmora_doc::Layer{.id = 1, .name = "Layer 1"}});
    std::vector<base::Shared<Spread>> list;
    for (Spread& s : spreads) list.emplace_back(std::move(s));
    doc.spreads = velmora_doc::SpreadList(list);
    doc.parents = velmora_doc::SpreadList();
    return doc;
}

// A rectangle without stroke on layer 1.
inline Item rect_item(velmora_doc::ids::ItemId id, const Rect& r) {
    return Item::make(id, 1, velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle(r)).value();
}

inline void add_item(Document& doc, std::size_t spread, Item item) {
    doc.spreads.update(spread, [&](base::Shared<Spread>& s) { s.make_mut().items.emplace_back(std::move(item)); });
}

// A context over a document at a zoom, with the default snapping settings
// except that guides, margins and columns are off unless asked for.
inline velmora_tools::ToolContext context_of(const Document& doc, double zoom = 1.0, bool guides = false) {
    velmora_engine::tooling::ToolContext base;
    base.doc = base::Shared<Document>(doc);
    base.zoom = zoom;
    base.snap_to_guides = guides;
    return velmora_tools::ToolContext::of(base);
}

// --- scripted gestures and golden action lists -----------------------------------

namespace tooling = velmora_engine::tooling;

// One action as JSON: {"begin": label}, {"preview": command, "params": ...},
// "commit", "cancel", {"execute": command, "params": ...}, {"dialog": id,
// "params": ...}, {"setTool": id} or {"view": value}.
inline Value action_json(const tooling::Action& action) {
    using base::json::Object;
    if (const auto* a = std::get_if<tooling::Begin>(&action)) return Object{{"begin", a->label}};
    if (const auto* a = std::get_if<tooling::Preview>(&action))
        return Object{{"preview", a->command}, {"params", a->params}};
    if (std::holds_alternative<tooling::Commit>(action)) return "commit";
    if (std::holds_alternative<tooling::Cancel>(action)) return "cancel";
    if (const auto* a = std::get_if<tooling::Execute>(&action))
        return Object{{"execute", a->command}, {"params", a->params}};
    if (const auto* a = std::get_if<tooling::Dialog>(&action)) return Object{{"dialog", a->id}, {"params", a->params}};
    if (const auto* a = std::get_if<tooling::SetTool>(&action)) return Object{{"setTool", a->id}};
    return Object{{"view", std::get<tooling::View>(action).value}};
}

inline Value actions_json(const std::vector<tooling::Action>& actions) {
    base::json::Array out;
    for (const auto& a : actions) out.push_back(action_json(a));
    return out;
}

// One pointer event of a script.
struct Step {
    tooling::Phase phase;
    Point at;
    tooling::Mods mods{};
    std::uint8_t clicks = 1;
};

inline Step down(Point at, tooling::Mods mods = {}, std::uint8_t clicks = 1) {
    return {tooling::Phase::Down, at, mods, clicks};
}
inline Step drag(Point at, tooling::Mods mods = {}) { return {tooling::Phase::Drag, at, mods, 1}; }
inline Step up(Point at, tooling::Mods mods = {}) { return {tooling::Phase::Up, at, mods, 1}; }

// Sends the steps to a tool in one context; one array of actions per step.
inline Value run_steps(velmora_tools::Tool& tool, const velmora_tools::ToolContext& cx,
                       const std::vector<Step>& steps) {
    base::json::Array out;
    for (const Step& s : steps)
        out.push_back(actions_json(tool.pointer(cx, {.pos = s.at, .clicks = s.clicks, .phase = s.phase, .mods = s.mods})));
    return out;
}

// The text of a golden file: one line per element of the top-level array.
inline std::string golden_text(const Value& value) {
    if (!value.is_array()) return base::json::to_compact(value).value_or("") + "\n";
    std::string out = "[\n";
    const auto& items = value.as_array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += "  " + base::json::to_compact(items[i]).value_or("null");
        out += i + 1 < items.size() ? ",\n" : "\n";
    }
    return out + "]\n";
}

// Compares a value with tools/tests/data/<name>.json; with VELMORA_UPDATE_GOLDEN
// set in the environment the file is written instead.
inline void expect_golden(std::string_view name, const Value& actual) {
    const std::string path = std::string(VELMORA_TEST_DATA) + "/" + std::string(name) + ".json";
    if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path) << golden_text(actual);
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "no golden file " << path;
    std::stringstream text;
    text << in.rdbuf();
    const auto expected = base::json::parse(text.str());
    ASSERT_TRUE(expected.has_value()) << path;
    EXPECT_EQ(*expected, actual) << name << ": got\n" << golden_text(actual);
}

}  // namespace tools_test
