// The composed text of a table cell, as the table's placement and the lists
// of its rows kept between compositions both read it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compose/flow/composed_story.hpp"

namespace velmora_compose::table {

// The composed text of one cell.
struct CellZavedu {
    std::vector<double> needs;  // per line: the content height showing the lines up to it
    SharedComposed story;
    std::shared_ptr<const std::string> text;  // the cell's text as it was composed
    double height = 0.0;
};

using CellLayouts = std::vector<std::shared_ptr<const CellZavedu>>;

}  // namespace velmora_compose::table
