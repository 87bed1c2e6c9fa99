/*
 * Describes the article commands as a constant table that specs() exposes as a read-only span. All
 * rows are enabled by has_doc, including those whose ids default to the selection.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::articles {
namespace {

// article.list alone leaves out .record and .undo, as it only answers a list; the other rows set
// both. Initializers must follow the field order of CommandSpec.
constexpr CommandSpec kArticlesSpecs[] = {
    {.name = "article.list",
     .label = "Articles",
     .params = "{} → [{name, items, export}]",
     .enabled = &cmd::has_doc},
    {.name = "article.new",
     .label = "New Article",
     .menu = menus::kMenuWindowArticles,
     .params = "{name?, ids? (default: the selection)} → {name}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "article.add",
     .label = "Add Selection to Article",
     .params = "{name, ids? (default: the selection)} — appended in order",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "article.remove",
     .label = "Remove from Article",
     .params = "{name, ids}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "article.options",
     .label = "Article Options",
     .params = "{name, to?: new name, export?: bool, order?: [ids] (reorder)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "article.delete",
     .label = "Delete Article",
     .params = "{name}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// Returns a view of the static table, not a copy, so callers may keep it.
std::span<const CommandSpec> specs() { return kArticlesSpecs; }

}  // namespace velmora_engine::cmd::articles
