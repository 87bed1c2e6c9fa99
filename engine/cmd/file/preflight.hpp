// Preflight: the problems of the active document that spoil printed or
// exported output, as a flat list of findings. The Preflight panel and the
// status bar call `check` directly; "preflight.run" wraps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/ids.hpp"
#include "engine/cmd/registry.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_compose::cache {
class Cache;
}
namespace velmora_engine {
class FontScope;
}

namespace velmora_engine::cmd::preflight {

struct Issue {
    std::string_view severity;  // "error" or "warning"
    std::string_view kind;      // "overset", "missingFont", "unsupportedTypography", "missingGlyphs",
                                // "emptyText", "missingLink", "lowResolution", "unembeddedFont", "rgbColor",
                                // "lostCrossReference"
    std::string message;
    std::optional<velmora_doc::ids::ItemId> item;
    std::optional<std::uint64_t> page;

    friend bool operator==(const Issue&, const Issue&) = default;
};

// The findings of the active document in their fixed order: overset story by
// story, missing fonts, unsupported typography, missing glyphs, item findings
// spread by spread, RGB swatches, cross-references that lost their target.
// Empty without an active document.
[[nodiscard]] std::vector<Issue> check(Session& session, double min_ppi);
// The same for one snapshot of a document, its font scope (null: the system's
// fonts) and a composition cache; touches no session, so that another thread
// may check a snapshot the session has already replaced.
[[nodiscard]] std::vector<Issue> check_snapshot(const velmora_doc::Document& doc, const FontScope* font_scope,
                                                velmora_compose::cache::Cache& cache, double min_ppi);

// {"severity", "kind", "message", "item"?, "page"?}.
[[nodiscard]] base::json::Value issue_json(const Issue& issue);

Result run(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::preflight
