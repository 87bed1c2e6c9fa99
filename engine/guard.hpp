// Fault reporting: a fault inside a command is an exception, caught by the
// dispatcher alone. This module gives its message and reports faults with
// their source location.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace velmora_engine::guard {

// The engine's own fault: a broken internal rule, with where it was found.
class InternalFault : public std::logic_error {
public:
    explicit InternalFault(const std::string& what, std::source_location where = std::source_location::current());
    [[nodiscard]] const std::source_location& where() const { return where_; }

private:
    std::source_location where_;
};

// Throws an InternalFault unless `condition` holds (in place of assert).
inline void check(bool condition, const char* what, std::source_location where = std::source_location::current()) {
    if (!condition) throw InternalFault(what, where);
}

// Installs, once per process, the reporter that logs faults escaping to the
// terminate handler ("panic at {file}:{line}: {message}") and then passes
// them on to the handler installed before. Later calls do nothing.
void install_panic_hook();

// The message of a caught fault: its text when it carries one, else "unknown panic".
std::string panic_message(std::exception_ptr fault);

}  // namespace velmora_engine::guard

namespace velmora_engine {
using guard::install_panic_hook;
}
