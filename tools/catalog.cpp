/*
 * Holds the tool table and answers lookups on it by id, by shortcut and by panel group. The table
 * is built on first use and the groups are spans cut from it, so row order decides both the panel
 * layout and which of two equal shortcuts wins. The spans, pointers and string views handed out
 * point into static storage and stay valid until static objects are destroyed at exit.
 */
#include "tools/catalog.hpp"

#include <algorithm>
#include <array>

#include "base/json/record.hpp"

namespace velmora_tools::catalog {

std::span<const ToolInfo> tools() {
    // Adding, removing or moving a row shifts the groups cut from the table, so kRunLengths has to
    // be kept in step. The shortcut B stands on two rows and finds contentCollector, which comes
    // first.
    static const std::vector<ToolInfo> rows = {
        {"selection", "Selection Tool", "V", "tool-selection"},
        {"directSelection", "Direct Selection Tool", "A", "tool-direct"},
        {"page", "Page Tool", "Shift+P", "tool-page"},
        {"gap", "Gap Tool", "U", "tool-gap"},
        {"contentCollector", "Content Collector Tool", "B", "tool-collector"},
        {"contentPlacer", "Content Placer Tool", "B", "tool-placer"},
        {"type", "Type Tool", "T", "tool-type"},
        {"typeOnPath", "Type on a Path Tool", "Shift+T", "tool-type-path"},
        {"verticalType", "Vertical Type Tool", std::nullopt, "tool-type-vertical"},
        {"verticalTypeOnPath", "Vertical Type on a Path Tool", std::nullopt, "tool-type-path"},
        {"line", "Line Tool", "\\", "tool-line"},
        {"pen", "Pen Tool", "P", "tool-pen"},
        {"addAnchor", "Add Anchor Point Tool", "=", "tool-pen-add"},
        {"deleteAnchor", "Delete Anchor Point Tool", "-", "tool-pen-delete"},
        {"convertDirection", "Convert Direction Point Tool", "Shift+C", "tool-anchor"},
        {"pencil", "Pencil Tool", "N", "tool-pencil"},
        {"smooth", "Smooth Tool", std::nullopt, "tool-smooth"},
        {"erase", "Erase Tool", std::nullopt, "tool-erase"},
        {"rectangleFrame", "Rectangle Frame Tool", "F", "tool-rect-frame"},
        {"ellipseFrame", "Ellipse Frame Tool", std::nullopt, "tool-ellipse-frame"},
        {"polygonFrame", "Polygon Frame Tool", std::nullopt, "tool-polygon-frame"},
        {"rectangle", "Rectangle Tool", "M", "tool-rect"},
        {"ellipse", "Ellipse Tool", "L", "tool-ellipse"},
        {"polygon", "Polygon Tool", std::nullopt, "tool-polygon"},
        {"scissors", "Scissors Tool", "C", "tool-scissors"},
        {"freeTransform", "Free Transform Tool", "E", "tool-free-transform"},
        {"rotate", "Rotate Tool", "R", "tool-rotate"},
        {"scale", "Scale Tool", "S", "tool-scale"},
        {"shear", "Shear Tool", "O", "tool-shear"},
        {"gradientSwatch", "Gradient Swatch Tool", "G", "tool-gradient"},
        {"gradientFeather", "Gradient Feather Tool", "Shift+G", "tool-gradient-feather"},
        {"note", "Note Tool", std::nullopt, "tool-note"},
        {"colorTheme", "Color Theme Tool", "Shift+I", "tool-color-theme"},
        {"eyedropper", "Eyedropper Tool", "I", "tool-eyedropper"},
        {"measure", "Measure Tool", "K", "tool-measure"},
        {"hand", "Hand Tool", "H", "tool-hand"},
        {"zoom", "Zoom Tool", "Z", "tool-zoom"},
    };
    return rows;
}

const std::vector<std::span<const ToolInfo>>& groups() {
    // Lengths of the consecutive runs; 0 is a section break.
    static constexpr std::array<std::size_t, 22> kRunLengths = {1, 1, 1, 1, 2, 0, 4, 1, 4, 3, 3,
                                                                3, 0, 1, 4, 1, 1, 0, 1, 3, 1, 1};
    static const std::vector<std::span<const ToolInfo>> runs = [] {
        std::vector<std::span<const ToolInfo>> out;
        std::span<const ToolInfo> rest = tools();
        // Each length takes that many rows off the front of what is left: after four runs of 1,
        // the 2 takes contentCollector and contentPlacer, the 0 adds an empty span without moving
        // on, and the 4 takes the type tools. The lengths add up to 37, the number of rows; a
        // larger sum would make first() reach past the end, which is undefined, and a smaller one
        // would leave the last rows out.
        for (std::size_t length : kRunLengths) {
            out.push_back(rest.first(length));
            rest = rest.subspan(length);
        }
        return out;
    }();
    return runs;
}

const ToolInfo* tool_info(std::string_view id) {
    for (const ToolInfo& row : tools())
        if (row.id == id) return &row;
    return nullptr;
}

base::json::Value groups_json() {
    base::json::Array out;
    for (const auto& group : groups()) {
        base::json::Array rows;
        for (const ToolInfo& row : group) {
            auto value = base::json::to_value(row);
            // A row that fails to convert leaves a default Value in its place, so later rows keep
            // their positions.
            rows.push_back(value ? std::move(*value) : base::json::Value());
        }
        out.emplace_back(std::move(rows));
    }
    return base::json::Value(std::move(out));
}

std::optional<std::string_view> tool_for_shortcut(std::string_view shortcut) {
    // The match is exact, so "shift+t" does not find "Shift+T", and a row without a shortcut is
    // not matched even by an empty string.
    for (const ToolInfo& row : tools())
        if (row.shortcut && *row.shortcut == shortcut) return row.id;
    return std::nullopt;
}

}  // namespace velmora_tools::catalog
