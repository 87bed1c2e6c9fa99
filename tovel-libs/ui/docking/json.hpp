// The JSON form of the docking records: layouts, remembered places and
// actions, as ui.json, saved workspaces and the panel commands carry them.
// Kinds with fields are objects with the kind's name as their one key; kinds
// without fields are the bare name; every key is written, absent values as null.
#pragma once

#include <map>
#include <string>

#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/model.hpp"

namespace base::json::detail {

// A boxed value reads and writes as the value itself.
template <class T>
struct Codec<tovel_ui::Boxed<T>> {
    // Reads into the boxed value directly, so the box adds no key or level of its own to the JSON.
    static bool read(const Value& v, tovel_ui::Boxed<T>& out, Ctx& cx) { return Codec<T>::read(v, *out, cx); }
    static void write(Sink& s, const tovel_ui::Boxed<T>& x) { Codec<T>::write(s, *x); }
    // The description is that of T as well, so the box does not show there.
    static std::string expecting() { return Codec<T>::expecting(); }
};

}  // namespace base::json::detail

namespace tovel_ui::layout::geometry {

// The strings are the stored form. An enumerator can be renamed in C++ freely, but a changed
// string no longer matches files already written.
constexpr auto json_form(base::json::Tag<SplitAxis>) {
    using namespace base::json;
    return enumeration<SplitAxis>("SplitAxis", value("Horizontal", SplitAxis::Horizontal),
                                  value("Vertical", SplitAxis::Vertical));
}
// The size kinds are written as their bare number, without a field name around it. No range is
// stated here; Zavedu::validate() tests the sizes of a layout.
constexpr auto json_form(base::json::Tag<Ratio>) { return base::json::newtype(&Ratio::value); }
constexpr auto json_form(base::json::Tag<FixedFirst>) { return base::json::newtype(&FixedFirst::value); }
constexpr auto json_form(base::json::Tag<FixedSecond>) { return base::json::newtype(&FixedSecond::value); }
// The kind's name tells the three numbers apart: Ratio{0.375F} becomes {"Ratio": 0.375}.
constexpr auto json_form(base::json::Tag<SplitSize>) {
    using namespace base::json;
    return externally_tagged<SplitSize>("SplitSize", alt<Ratio>("Ratio"), alt<FixedFirst>("FixedFirst"),
                                        alt<FixedSecond>("FixedSecond"));
}

}  // namespace tovel_ui::layout::geometry

namespace tovel_ui::docking::model {

// An entry without a height of its own has null there, as in {"panel": "a", "open": true,
// "height": null}.
constexpr auto json_form(base::json::Tag<StackEntry>) {
    using namespace base::json;
    return record<StackEntry>("StackEntry", field("panel", &StackEntry::panel), field("open", &StackEntry::open),
                              field("height", &StackEntry::height));
}

// active is an index into panels. Nothing here ties the two together, so a window read from JSON
// needs validate() before active is used.
constexpr auto json_form(base::json::Tag<Floating>) {
    using namespace base::json;
    return record<Floating>("Floating", field("panels", &Floating::panels), field("active", &Floating::active),
                            field("rect", &Floating::rect));
}

// The values of a split placement, which is written as one of these names alone.
constexpr auto json_form(base::json::Tag<Zone>) {
    using namespace base::json;
    return enumeration<Zone>("Zone", value("Center", Zone::Center), value("Left", Zone::Left),
                             value("Right", Zone::Right), value("Top", Zone::Top), value("Bottom", Zone::Bottom));
}

namespace node {
// The key in the JSON is the short name given in Node's form below, here "Split". Both children
// are nodes again, so a tree nests to the depth of its splits.
constexpr auto json_form(base::json::Tag<Split>) {
    using namespace base::json;
    return struct_variant<Split>("Node::Split", field("axis", &Split::axis), field("size", &Split::size),
                                 field("first", &Split::first), field("second", &Split::second));
}
// Two tabs with the second in front read {"Tabs": {"panels": ["a", "b"], "active": 1}}.
constexpr auto json_form(base::json::Tag<Tabs>) {
    using namespace base::json;
    return struct_variant<Tabs>("Node::Tabs", field("panels", &Tabs::panels), field("active", &Tabs::active));
}
// A stack has no active index; each entry carries its own open state instead.
constexpr auto json_form(base::json::Tag<Stack>) {
    using namespace base::json;
    return struct_variant<Stack>("Node::Stack", field("entries", &Stack::entries));
}
}  // namespace node

constexpr auto json_form(base::json::Tag<Node>) {
    using namespace base::json;
    return externally_tagged<Node>("Node", alt<node::Split>("Split"), alt<node::Tabs>("Tabs"),
                                   alt<node::Stack>("Stack"));
}
// A node can contain nodes through its splits, so its codec is declared here and defined once in
// json.cpp. A type declared this way needs its line there.
BASE_JSON_DECLARE_CODEC(Node);

namespace placement {
// A null before names no tab to go in front of, and is what Open uses when it joins its anchor's
// group.
constexpr auto json_form(base::json::Tag<Tab>) {
    using namespace base::json;
    return struct_variant<Tab>("Placement::Tab", field("before", &Tab::before));
}
// Written as the zone alone, {"Split": "Left"}, unlike the split node of the same key, which is an
// object with four fields.
constexpr auto json_form(base::json::Tag<Split>) { return base::json::newtype(&Split::zone); }
}  // namespace placement

constexpr auto json_form(base::json::Tag<Placement>) {
    using namespace base::json;
    return externally_tagged<Placement>("Placement", alt<placement::Tab>("Tab"), alt<placement::Split>("Split"));
}

// sibling is the one field marked with a default, so a place saved without that key can still be
// read. A new field needs the same mark if places without it are to stay readable.
constexpr auto json_form(base::json::Tag<Location>) {
    using namespace base::json;
    return record<Location>("Location", field("floating", &Location::floating), field("anchor", &Location::anchor),
                            field("placement", &Location::placement), field("size", &Location::size),
                            field("stack", &Location::stack), field("sibling", &Location::sibling).or_default());
}
BASE_JSON_DECLARE_CODEC(Location);

// root is null when nothing is docked, so an empty layout is {"root": null, "floating": []}.
// Reading gives only the shape: limits, repeated panels and active indices are checked by
// validate().
constexpr auto json_form(base::json::Tag<Zavedu>) {
    using namespace base::json;
    return record<Zavedu>("Zavedu", field("root", &Zavedu::root), field("floating", &Zavedu::floating));
}
BASE_JSON_DECLARE_CODEC(Zavedu);

namespace action {
// The placement nests with its own kind, as in {"Move": {"panel": "a", "anchor": "b", "placement":
// {"Split": "Left"}}}.
constexpr auto json_form(base::json::Tag<Move>) {
    using namespace base::json;
    return struct_variant<Move>("Action::Move", field("panel", &Move::panel), field("anchor", &Move::anchor),
                                field("placement", &Move::placement));
}
constexpr auto json_form(base::json::Tag<Float>) {
    using namespace base::json;
    return struct_variant<Float>("Action::Float", field("panel", &Float::panel), field("rect", &Float::rect));
}
constexpr auto json_form(base::json::Tag<Close>) {
    using namespace base::json;
    return struct_variant<Close>("Action::Close", field("panel", &Close::panel));
}
constexpr auto json_form(base::json::Tag<Activate>) {
    using namespace base::json;
    return struct_variant<Activate>("Action::Activate", field("panel", &Activate::panel));
}
// A null anchor works for a panel that is already in the layout, or for the first one in an empty
// tree.
constexpr auto json_form(base::json::Tag<Open>) {
    using namespace base::json;
    return struct_variant<Open>("Action::Open", field("panel", &Open::panel), field("anchor", &Open::anchor));
}
// Here the anchor is required, since the placement is relative to it.
constexpr auto json_form(base::json::Tag<OpenAt>) {
    using namespace base::json;
    return struct_variant<OpenAt>("Action::OpenAt", field("panel", &OpenAt::panel), field("anchor", &OpenAt::anchor),
                                  field("placement", &OpenAt::placement));
}
constexpr auto json_form(base::json::Tag<MoveFloating>) {
    using namespace base::json;
    return struct_variant<MoveFloating>("Action::MoveFloating", field("panel", &MoveFloating::panel),
                                        field("rect", &MoveFloating::rect));
}
// path is a list of booleans from the root down, true for the second child: {"path": [true,
// false], "size": {"FixedFirst": 180.25}} sizes the split found at the second child's first.
constexpr auto json_form(base::json::Tag<ResizeSplit>) {
    using namespace base::json;
    return struct_variant<ResizeSplit>("Action::ResizeSplit", field("path", &ResizeSplit::path),
                                       field("size", &ResizeSplit::size));
}
constexpr auto json_form(base::json::Tag<SetStackOpen>) {
    using namespace base::json;
    return struct_variant<SetStackOpen>("Action::SetStackOpen", field("panel", &SetStackOpen::panel),
                                        field("open", &SetStackOpen::open));
}
// A null height is a request of its own: it removes the entry's stored height.
constexpr auto json_form(base::json::Tag<ResizeStack>) {
    using namespace base::json;
    return struct_variant<ResizeStack>("Action::ResizeStack", field("panel", &ResizeStack::panel),
                                       field("height", &ResizeStack::height));
}
}  // namespace action

// These names are what saved commands carry. A new action needs its entry here, its own form above
// and a branch in apply_inner().
constexpr auto json_form(base::json::Tag<Action>) {
    using namespace base::json;
    return externally_tagged<Action>(
        "Action", alt<action::Move>("Move"), alt<action::Float>("Float"), alt<action::Close>("Close"),
        alt<action::Activate>("Activate"), alt<action::Open>("Open"), alt<action::OpenAt>("OpenAt"),
        alt<action::MoveFloating>("MoveFloating"), alt<action::ResizeSplit>("ResizeSplit"),
        alt<action::SetStackOpen>("SetStackOpen"), alt<action::ResizeStack>("ResizeStack"));
}
BASE_JSON_DECLARE_CODEC(Action);

// The remembered places of closed panels, keyed by panel id (written in
// ascending byte order of the ids).
using Locations = std::map<std::string, Location>;

}  // namespace tovel_ui::docking::model
