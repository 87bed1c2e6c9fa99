// The exporters of the session, held by name ("pdf", ...). An exporter makes a
// file's bytes from one immutable snapshot of a document and the composition
// cache, and reads nothing else of the session, so it can run on a worker
// thread while the interface goes on. The formats install their exporters at
// start; the commands and the interface look them up here, so neither the
// session nor its users include any format's header.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "engine/error.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_compose::cache {
class Cache;
}

namespace velmora_engine::exporters {

// What an exporter reads: the snapshot, the cache and the command's parameters.
struct Request {
    const velmora_doc::Document& doc;
    velmora_compose::cache::Cache& cache;
    const base::json::Value& params;
    // When set, called by an exporter that composes page by page once its
    // last page is done, on the thread it runs on: what the export's command
    // still does with the compositions (naming the overset stories) then
    // goes on beside the exporter's last steps.
    std::function<void()> pages_done = nullptr;
};

// What it makes: the file's bytes, its warnings and the members its command
// answers beside them (a PDF's "pages", for one).
struct Exported {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
    base::json::Object answer;
};

using Exporter = std::function<std::expected<Exported, EngineError>(const Request&)>;

class Registry {
public:
    // Installs (or replaces) the exporter of `name`.
    void add(std::string name, Exporter exporter);
    // The exporter of `name`; null when none is installed.
    [[nodiscard]] const Exporter* find(std::string_view name) const;

private:
    std::map<std::string, Exporter, std::less<>> by_name_;
};

}  // namespace velmora_engine::exporters
