// Coverage drawn by cairo: a path filled in opaque black onto an alpha
// surface, whose levels are then how much of each pixel the path covers.
#pragma once

#include <cairo.h>

namespace velmora_render::raster {

// Fills the current path of `cr` in opaque black under `rule`, then lets go
// of `cr` and `surface` (whose memory the caller keeps); false when cairo
// could not draw it.
inline bool fill_coverage(cairo_t* cr, cairo_surface_t* surface, cairo_fill_rule_t rule) {
    cairo_set_fill_rule(cr, rule);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return drawn;
}

}  // namespace velmora_render::raster
