/*
 * Logs exceptions that reach the terminate handler and extracts message text from exceptions. The
 * installed handler looks for a source location, gets the text from panic_message, writes one
 * error line and hands over to the handler it displaced. That earlier handler is kept in a global,
 * filled in once at installation.
 */
#include "engine/guard.hpp"

#include <fmt/format.h>

#include <mutex>

#include "engine/log.hpp"

namespace velmora_engine::guard {
namespace {

std::terminate_handler g_previous_terminate = nullptr;

void report_terminate() {
    std::exception_ptr fault = std::current_exception();
    std::string location;
    if (fault) {
        try {
            // Rethrowing gives access to the exception's type. Without an InternalFault the
            // location stays empty, and the line begins with "panic:" alone.
            std::rethrow_exception(fault);
        } catch (const InternalFault& e) {
            location = fmt::format(" at {}:{}", e.where().file_name(), e.where().line());
        } catch (...) {
        }
    }
    log::write(log::Level::Error, "velmora_engine::guard",
               fmt::format("panic{}: {}", location, fault ? panic_message(fault) : std::string("unknown panic")));
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

}  // namespace

InternalFault::InternalFault(const std::string& what, std::source_location where)
    : std::logic_error(what), where_(where) {}

void install_panic_hook() {
    static std::once_flag once;
    std::call_once(once, [] { g_previous_terminate = std::set_terminate(report_terminate); });
}

std::string panic_message(std::exception_ptr fault) {
    if (!fault) return "unknown panic";
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? std::string(text) : std::string("unknown panic");
    } catch (...) {
        return "unknown panic";
    }
}

}  // namespace velmora_engine::guard
