// How a document is shown on the canvas: zoom, the canvas point at the
// canvas area's top-left corner and the quarter turns of the view.
#pragma once

#include <cstdint>
#include <optional>

#include "base/json/record_form.hpp"

namespace velmora_ui {

struct CanvasPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

struct View {
    double zoom = 0.5;
    CanvasPoint origin{-100, -100};
    bool fitted = false;
    std::uint8_t rotation = 0;
    // A zoom asked for before the canvas first showed the view: its first fit applies it.
    std::optional<double> zoom_asked;
    friend bool operator==(const View&, const View&) = default;
};

// A power zoom under way: the zoom it started from and the canvas point the
// view returns to (centred) when it ends.
struct PowerZoom {
    bool active = false;
    double zoom = 1;
    CanvasPoint back;
};

constexpr auto json_form(base::json::Tag<CanvasPoint>) {
    using namespace base::json;
    return record<CanvasPoint>("Point", field("x", &CanvasPoint::x), field("y", &CanvasPoint::y));
}

constexpr auto json_form(base::json::Tag<View>) {
    using namespace base::json;
    return record<View>("View", field("zoom", &View::zoom), field("origin", &View::origin),
                        field("fitted", &View::fitted), field("rotation", &View::rotation));
}

}  // namespace velmora_ui
