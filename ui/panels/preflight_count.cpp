#include "ui/app.hpp"
#include "ui/panels/panels.hpp"

namespace velmora_ui::panels {

// The document checks are not part of the engine yet, so no document has an
// error; the count will be kept per document serial and revision once they are.
std::uint64_t preflight_errors(VelmoraApp& app) {
    (void)app;
    return 0;
}

}  // namespace velmora_ui::panels
