#include "apps/velmora/logging.hpp"

#include <cstdlib>
#include <string>

namespace velmora::logging {

AppLogger* install() {
    static AppLogger* made = nullptr;
    if (made == nullptr) {
        const std::string variable(kFilterVariable);
        // Never freed: records may be written until the process ends.
        made = new AppLogger(Filter::from_setting(std::getenv(variable.c_str())));
    }
    if (!base::log::set_logger(*made, made->filter().max_level())) return nullptr;
    return made;
}

}  // namespace velmora::logging
