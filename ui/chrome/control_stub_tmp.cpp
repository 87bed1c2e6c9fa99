/*
 * Supplies empty control_text and control_object for VelmoraApp, and a column_count of 1.
 */
#include "ui/chrome/control_bar.hpp"
namespace velmora_ui::chrome {
void control_text(VelmoraApp&) {}
void control_object(VelmoraApp&) {}
std::uint64_t column_count(double) { return 1; }
}
