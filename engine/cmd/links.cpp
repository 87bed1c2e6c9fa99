/*
 * Lists the commands that inspect, replace, reload, embed and locate linked files, where one
 * command can address either a placed graphic by `asset` or a linked text file by `story`.
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::links {
namespace {

constexpr CommandSpec kLinksSpecs[] = {
    {.name = "links.list",
     .label = "Links",
     .params = "{} → [{asset, name, path, status: ok|modified|missing|embedded, pixels, uses: [{id, page, ppi}]}], then linked text files: [{story, name, path, status (also tooLarge: unchanged size, too big to check), edited (the story was changed in the layout), uses: [{id, page}]}]",
     .enabled = &cmd::has_doc},
    {.name = "links.relink",
     .label = "Relink…",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset | story, path} — use another file for every placement of the graphic, or import another text file into the linked story",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "links.relinkFolder",
     .label = "Relink to Folder…",
     .menu = menus::kMenuWindowLinks,
     .params = "{dir?: folder to look in (default: each link's own folder), extension?: e.g. \\\"tif\\\" (Relink File Extension), assets?: [ids], missingOnly?: bool (default true with `dir`)} → {relinked, notFound: [names]}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "links.update",
     .label = "Update Link",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset? | story?} — reload modified links from their files (all when neither); a linked text file is imported again into its story with the import options it was placed with, replacing edits made in the layout → {updated, warnings}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "links.embed",
     .label = "Embed Link",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset | story} — keep only the copy in the document (a text file: unlink the story)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "links.goTo",
     .label = "Go To Link",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset | story} — selects the frames showing the graphic or the linked text",
     .enabled = &cmd::has_doc,
     .record = true},
};

}  // namespace

// Callers get a view of the table, which lives as long as the program.
std::span<const CommandSpec> specs() { return kLinksSpecs; }

}  // namespace velmora_engine::cmd::links
