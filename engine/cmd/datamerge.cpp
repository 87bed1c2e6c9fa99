/*
 * Describes the data merge commands in a constant table that specs() hands out as a span. The rows
 * cover a merge from start to end: a source is attached, placeholders are put into the template,
 * records are previewed and the merged document is made.
 */
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::datamerge {
namespace {

// Every row asks for has_doc and nothing more, so a missing source or an unknown placeholder id is
// not caught by `enabled`. The flags differ with the effect: data.fields and data.preview set
// neither `record` nor `undo`, data.preview.stop sets `record` alone, and the rest set both.
constexpr CommandSpec kDatamergeSpecs[] = {
    {.name = "data.source.select",
     .label = "Select Data Source…",
     .params = "{path | bytes|base64, name, delimiter?: comma|tab|semicolon, sheet?} → {fields, records, warnings}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "data.source.update",
     .label = "Update Data Source",
     .params = "{} → re-read the linked file",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "data.source.remove",
     .label = "Remove Data Source",
     .params = "{} → drop the source; placeholders stay",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "data.fields",
     .label = "Data Fields",
     .params = "{csv? | rows? | path? | bytes?, name?} → [{name, kind, uses}]; no params reads the linked source and does not attach one",
     .enabled = &cmd::has_doc},
    {.name = "data.placeholder.add",
     .label = "Insert Field",
     .params = "{field, role?: text|image|qr|hyperlink, story?, at?, end?, item?} → {id}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "data.placeholder.remove",
     .label = "Remove Field",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "data.options",
     .label = "Data Merge Options",
     .params = "{records?, one?, range?, perPage?, arrange?, insets?, columnSpacing?, rowSpacing?, fitting?, center?, linkImages?, limit?}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "data.preview",
     .label = "Preview Record",
     .params = "{record?: n} → fill the template with that record (session only)",
     .enabled = &cmd::has_doc},
    {.name = "data.preview.stop",
     .label = "Stop Preview",
     .params = "{} → restore the unfilled template",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "data.merge",
     .label = "Create Merged Document…",
     .params = "{csv? | rows? | path? | bytes?, name?, records?, one?, range?, perPage?, arrange?, insets?, columnSpacing?, rowSpacing?, fitting?, center?, linkImages?, limit?} → {records, pages, missingImages, oversetStories, warnings}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The span points into a constant with static storage, so it stays valid for the whole run of the
// program.
std::span<const CommandSpec> specs() { return kDatamergeSpecs; }

}  // namespace velmora_engine::cmd::datamerge
