// The Table panel: the table at the text insertion point or cell selection of
// the active document, read with "table.get" (afresh whenever the document or
// its selection changed) and edited one command at a time. The sections below are the pieces of its body: the
// size grid, the cell insets grid and the popups of its mode and style boxes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "geom/units.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::table {

// The panel body, drawn once per frame while the panel is visible.
void show(PanelsApp& app);

// The grid of row and column counts, the row height with its mode and the
// column width (three grid rows of four cells).
void sizes_grid(PanelsApp& app, const base::json::Array& rows, const base::json::Value& table,
                const base::json::Array& columns, std::uint64_t r0, std::uint64_t c0, velmora_geom::units::Unit unit);
// The four cell insets (top, left, bottom, right) in two grid rows.
void insets_grid(PanelsApp& app, std::span<const double> insets, velmora_geom::units::Unit unit);
// The entries of the row height mode box.
void row_mode_menu(bool exactly, PanelsApp& app);
// The entries of a table ("table") or cell ("cell") style box.
void style_menu(std::span<const std::string> names, std::string_view current, PanelsApp& app, std::string_view kind,
                const base::json::Value& table);

// The count a rows or columns field commits: rounded half away from zero, at least 1.
[[nodiscard]] std::uint64_t committed_count(double value);
// The count a header or footer rows field commits: at least 0, cut towards zero.
[[nodiscard]] std::uint64_t committed_band(double value);

}  // namespace velmora_ui::panels::table
