// Files that a platform picker delivers later, as a name and bytes: the
// request that remembers the document the pick was started for, the queue the
// files arrive through, and their routing to the engine's commands.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace velmora_ui {
class VelmoraApp;

// What the asynchronous picker is handed.
struct ImportRequest {
    std::optional<std::uint64_t> target;  // serial of the document active when the pick began
    std::string kind;                     // "open", "place", "swatches"
};

// What the platform delivers: the request's target and kind (or kind "drop"), the file's name and content.
struct ImportedFile {
    std::optional<std::uint64_t> target;
    std::string kind;
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Files in arrival order; the platform appends from any thread, the frame loop takes them all.
struct ImportQueue {
    std::mutex lock;
    std::vector<ImportedFile> files;

    void push(ImportedFile file);
    [[nodiscard]] std::vector<ImportedFile> take_all();
};

namespace imports {

// A request for the active document (if any) and `kind`.
[[nodiscard]] ImportRequest import_request(const VelmoraApp& app, std::string_view kind);

// Makes the request's document active again; an error (also the status
// message) when it has closed or there was none.
std::expected<void, std::string> activate_import_target(VelmoraApp& app, const ImportRequest& request);

// Places the PDF waiting for its page choice at `page` (at least 1) with the page box `box`.
std::expected<base::json::Value, std::string> confirm_pdf_import(VelmoraApp& app, std::uint64_t page,
                                                                  std::string_view box);

// Once a frame: drops a pending PDF whose dialog or document is gone, then routes the arrived files.
void import_step(VelmoraApp& app);

// Routes one arrived file to its command.
void route_imported(VelmoraApp& app, ImportedFile file);

}  // namespace imports
}  // namespace velmora_ui
