// The data-merge command table, the source commands and the readers that
// take a source from command parameters, and the hooks that keep a source's
// file paths in step when its document is opened and saved.
#include "engine/cmd/datamerge/datamerge.hpp"

#include <filesystem>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "textimport/src/xlsx.hpp"

namespace velmora_engine::cmd::datamerge {

using base::json::Array;
using base::json::Object;
using base::json::Value;

namespace {

// The `run` handlers are named here ahead of their definitions, so each needs its declaration in
// an included header. A command that changes the document sets both `record` and `undo`;
// data.fields and data.preview set neither.
constexpr CommandSpec kDatamergeSpecs[] = {
    {.name = "data.source.select",
     .label = "Select Data Source…",
     .params = "{path | bytes|base64, name, delimiter?: comma|tab|semicolon, sheet?} → {fields, records, warnings}",
     .enabled = &cmd::has_doc,
     .run = &source_select,
     .record = true,
     .undo = true},
    {.name = "data.source.update",
     .label = "Update Data Source",
     .params = "{} → re-read the linked file",
     .enabled = &cmd::has_doc,
     .run = &source_update,
     .record = true,
     .undo = true},
    {.name = "data.source.remove",
     .label = "Remove Data Source",
     .params = "{} → drop the source; placeholders stay",
     .enabled = &cmd::has_doc,
     .run = &source_remove,
     .record = true,
     .undo = true},
    {.name = "data.fields",
     .label = "Data Fields",
     .params = "{csv? | rows? | path? | bytes?, name?} → [{name, kind, uses}]; no params reads the linked source and does not attach one",
     .enabled = &cmd::has_doc,
     .run = &fields},
    {.name = "data.placeholder.add",
     .label = "Insert Field",
     .params = "{field, role?: text|image|qr|hyperlink, story?, at?, end?, item?} → {id}",
     .enabled = &cmd::has_doc,
     .run = &placeholder_add,
     .record = true,
     .undo = true},
    {.name = "data.placeholder.remove",
     .label = "Remove Field",
     .params = "{id}",
     .enabled = &cmd::has_doc,
     .run = &placeholder_remove,
     .record = true,
     .undo = true},
    {.name = "data.options",
     .label = "Data Merge Options",
     .params = "{records?, one?, range?, perPage?, arrange?, insets?, columnSpacing?, rowSpacing?, fitting?, center?, linkImages?, limit?}",
     .enabled = &cmd::has_doc,
     .run = &options_cmd,
     .record = true,
     .undo = true},
    {.name = "data.preview",
     .label = "Preview Record",
     .params = "{record?: n} → fill the template with that record (session only)",
     .enabled = &cmd::has_doc,
     .run = &preview_cmd},
    {.name = "data.preview.stop",
     .label = "Stop Preview",
     .params = "{} → restore the unfilled template",
     .enabled = &cmd::has_doc,
     .run = &preview_stop,
     .record = true},
    {.name = "data.merge",
     .label = "Create Merged Document…",
     .params = "{csv? | rows? | path? | bytes?, name?, records?, one?, range?, perPage?, arrange?, insets?, columnSpacing?, rowSpacing?, fitting?, center?, linkImages?, limit?} → {records, pages, missingImages, oversetStories, warnings}",
     .enabled = &cmd::has_doc,
     .run = &merge_cmd,
     .record = true,
     .undo = true},
};

// Text leaves the switch and shares the final return, which also covers a value outside the
// enumeration. With no default label, a compiler can warn when a new kind is not handled.
std::string_view dm_kind_name(parse::DataFieldKind kind) {
    switch (kind) {
        case parse::DataFieldKind::Image: return "image";
        case parse::DataFieldKind::Qr: return "qr";
        case parse::DataFieldKind::Text: break;
    }
    return "text";
}

// The file name of a path when it is a normal name.
std::optional<std::string> dm_normal_name(std::string_view path) {
    // "/a/list.csv" gives "list.csv". "/a/" has an empty file name and "/a/.." has "..", and both
    // give nothing.
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

// A regular file the read check allows.
bool dm_regular_file(const std::filesystem::path& path) {
    // The read check comes before the metadata call, so a refused path is not even looked up. A
    // failed lookup counts as no file.
    if (!file_access::check_read(path)) return false;
    auto meta = io::metadata(path);
    return meta && meta->kind == io::FileKind::File;
}

// Must be called while the table still holds its contents: the callers move fields, rows and
// warnings out of it afterwards.
Value dm_source_answer(const parse::Table& table) {
    Array warnings;
    for (const auto& w : table.warnings) warnings.emplace_back(w);
    return Value(Object{{"fields", field_pairs(table.fields)},
                        {"records", static_cast<std::uint64_t>(table.rows.size())},
                        {"warnings", std::move(warnings)}});
}

}  // namespace

std::span<const CommandSpec> specs() { return kDatamergeSpecs; }

// --- readers ---------------------------------------------------------------------------

std::expected<std::optional<parse::Delimiter>, std::string> delim_param(const Value& params) {
    // The result has two layers: an error for an unknown word, an empty optional when no delimiter
    // was given, and otherwise the delimiter. The match is exact, so "Comma" is an error.
    const auto given = str_param(params, "delimiter");
    if (!given) return std::nullopt;
    if (*given == "comma") return parse::Delimiter::Comma;
    if (*given == "tab") return parse::Delimiter::Tab;
    if (*given == "semicolon") return parse::Delimiter::Semicolon;
    return std::unexpected(fmt::format("unknown delimiter \"{}\"", *given));
}

std::expected<TakenFile, std::string> take_file(const Value& params) {
    // An empty path counts as not given, so the call goes on to `bytes` and `base64`.
    if (auto path = str_param(params, "path"); path && !path->empty()) {
        auto bytes = read_path_capped(*path, kSourceReadCap);
        if (!bytes) return std::unexpected(bytes.error());
        const auto name = dm_normal_name(*path);
        // The path is kept as given beside the name, as it is needed for the fingerprint and for
        // later updates. Without a normal file name the whole path stands in as the name.
        return TakenFile{std::move(*bytes), name ? base::utf8::lossy(*name) : std::string(*path), std::string(*path)};
    }
    auto text = str_param(params, "bytes");
    if (!text) text = str_param(params, "base64");
    if (!text) return std::unexpected(std::string("pass path or bytes"));
    // Bytes bring no file name, yet parse_file picks the reader by the name's extension, so one is
    // required here.
    const auto name = str_param(params, "name");
    if (!name || name->empty()) return std::unexpected(std::string("missing `name`"));
    return TakenFile{file::base64_decode(*text), std::string(*name), std::nullopt};
}

std::expected<parse::Table, std::string> parse_file(std::span<const std::uint8_t> bytes, std::string_view name,
                                                  std::optional<parse::Delimiter> delimiter,
                                                  std::optional<std::string_view> sheet) {
    const std::string ext = parse::extension(name);
    // The delimiter parameter plays no part for a workbook; the table records Comma because it has
    // to carry some delimiter. `sheet` in turn matters only on this branch.
    if (ext == "xlsx") {
        auto grid = velmora_textimport::xlsx::records(bytes, sheet);
        if (!grid) return std::unexpected(grid.error().text());
        return parse::table_from_grid(std::move(*grid), parse::Delimiter::Comma);
    }
    // Refused by name, since these would otherwise reach the reader for delimited text below.
    if (ext == "xlsm" || ext == "xls") return std::unexpected(fmt::format("{} workbooks are not supported", ext));
    return parse::table_from_bytes(bytes, name, delimiter);
}

// Looks at the presence of keys and not at their values. {"path": ""} therefore counts as inline,
// and load_inline then fails with "pass path or bytes" instead of falling back to the linked
// source. `name` alone does not count.
bool names_inline_source(const Value& params) {
    const auto* object = params.if_object();
    if (!object) return false;
    for (const char* key : {"rows", "csv", "bytes", "base64", "path"}) {
        if (object->contains(key)) return true;
    }
    return false;
}

// When several sources are given, `rows` wins over `csv`, and `csv` over `path`, `bytes` and
// `base64`. A value of the wrong type in `rows` or `csv` is an error and does not lead on to the
// next one.
std::expected<InlineSource, std::string> load_inline(const Value& params) {
    if (const Value* rows = params.find("rows")) {
        const Array* array = rows->if_array();
        if (!array) return std::unexpected(std::string("rows must be an array"));
        auto table = parse::table_from_objects(*array);
        if (!table) return std::unexpected(table.error());
        return InlineSource{std::move(*table), std::nullopt};
    }
    if (const Value* csv = params.find("csv")) {
        const auto* text = csv->if_string();
        if (!text) return std::unexpected(std::string("csv must be a string"));
        // The text goes straight to table_from_bytes and past parse_file, so even a name ending in
        // .xlsx is not read as a workbook here.
        const std::string name(str_param(params, "name").value_or("data.csv"));
        auto delimiter = delim_param(params);
        if (!delimiter) return std::unexpected(delimiter.error());
        auto table = parse::table_from_bytes(
            std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), name, *delimiter);
        if (!table) return std::unexpected(table.error());
        return InlineSource{std::move(*table), std::nullopt};
    }
    const auto sheet = str_param(params, "sheet");
    auto delimiter = delim_param(params);
    if (!delimiter) return std::unexpected(delimiter.error());
    auto file = take_file(params);
    if (!file) return std::unexpected(file.error());
    auto table = parse_file(file->bytes, file->name, *delimiter, sheet);
    if (!table) return std::unexpected(table.error());
    // The folder is known only for a source read from a path; rows, csv and bytes leave it empty.
    return InlineSource{std::move(*table), file->path ? parent_dir(*file->path) : std::nullopt};
}

// "/data/list.csv" gives "/data". A bare "list.csv" has no parent and "/data/" has no file name,
// so both give nothing, and callers must be ready for that.
std::optional<std::string> parent_dir(std::string_view path) {
    const std::filesystem::path p(path);
    if (!p.has_filename()) return std::nullopt;
    const std::filesystem::path parent = p.parent_path();
    if (parent.empty()) return std::nullopt;
    return parent.string();
}

Value field_pairs(std::span<const parse::DataField> fields) {
    Array out;
    for (const auto& f : fields) out.emplace_back(Object{{"name", f.name}, {"kind", std::string(dm_kind_name(f.kind))}});
    return Value(std::move(out));
}

// Uses are matched by field name. A null `placeholders` means that there is nothing to count
// against, and every field then reports 0.
Value fields_json(std::span<const parse::DataField> fields, const std::vector<Placeholder>* placeholders) {
    std::unordered_map<std::string_view, std::uint64_t> uses;
    if (placeholders) {
        // The map's keys are views of the placeholders' own strings, so the loop has to take each
        // placeholder by reference; a copy would leave the key dangling after its turn.
        for (const auto& ph : *placeholders) ++uses[ph.field];
    }
    Array out;
    for (const auto& f : fields) {
        const auto found = uses.find(f.name);
        out.emplace_back(Object{{"name", f.name},
                                {"kind", std::string(dm_kind_name(f.kind))},
                                {"uses", found == uses.end() ? std::uint64_t{0} : found->second}});
    }
    return Value(std::move(out));
}

// --- hooks -------------------------------------------------------------------------------

void resolve_sources_on_open(Document& doc, const std::optional<std::string>& doc_path) {
    // Read through the shared handle first, so that a document without sources does not go through
    // make_mut.
    if (doc.data_merge->sources.empty()) return;
    const std::optional<std::string> folder = doc_path ? parent_dir(*doc_path) : std::nullopt;
    auto& sources = doc.data_merge.make_mut().sources;
    for (auto& source : sources) {
        // The stored path is tried first. The fingerprint is left as it was, so that status_of can
        // compare the file with the state last read.
        if (source.path && dm_regular_file(*source.path)) {
            source.status = parse::status_of(*source.path, source.fingerprint);
            continue;
        }
        if (source.relative_path && folder) {
            // Covers a document moved together with its data: opened from /b with the relative
            // path "data/list.csv", it finds /b/data/list.csv. Path and fingerprint then follow
            // the file found, so the status is Ok without a comparison with the old fingerprint.
            const std::filesystem::path candidate = std::filesystem::path(*folder) / *source.relative_path;
            if (dm_regular_file(candidate)) {
                source.path = base::utf8::lossy(candidate.string());
                source.fingerprint = parse::fingerprint_of(*source.path);
                source.status = parse::SourceStatus::Ok;
                source.relative_path = parse::relative_between(*folder, *source.path);
                continue;
            }
        }
        // Reached when neither place has the file. A source that came as bytes has no path and
        // keeps its status.
        if (source.path) source.status = parse::SourceStatus::Missing;
    }
}

// Does nothing when `target` has no folder part. Otherwise each source with a path gets it anew
// relative to the target's folder, so that resolve_sources_on_open can find the file from there.
void refresh_relative_paths(Document& doc, std::string_view target) {
    if (doc.data_merge->sources.empty()) return;
    const auto folder = parent_dir(target);
    if (!folder) return;
    // A first pass only compares, so that saving to the same folder leaves the shared merge data
    // alone; make_mut is called once a path really differs.
    bool changes = false;
    for (const auto& source : doc.data_merge->sources) {
        if (source.path && source.relative_path != parse::relative_between(*folder, *source.path)) changes = true;
    }
    if (!changes) return;
    for (auto& source : doc.data_merge.make_mut().sources) {
        if (source.path) source.relative_path = parse::relative_between(*folder, *source.path);
    }
}

void remember_source_status(Session& session, parse::SourceStatus status) {
    DocState* state = session.active_doc();
    if (!state) return;
    const auto& sources = state->doc->data_merge->sources;
    // An unchanged status ends here, which avoids a new snapshot and a new revision for nothing.
    if (sources.empty() || sources.front().status == status) return;
    // Swaps in a changed copy directly and not through session.edit. Holders of the old snapshot
    // keep seeing the old status. `sources` refers into that old snapshot, so it must not be used
    // after the assignment below.
    Document copy = *state->doc;
    copy.data_merge.make_mut().sources.front().status = status;
    state->doc = base::Shared<Document>(std::move(copy));
    state->bump_revision();
}

// --- source commands ------------------------------------------------------------------------

Result source_select(Session& session, const Value& params) {
    constexpr std::string_view kName = "data.source.select";
    const auto sheet = str_param(params, "sheet");
    auto delimiter = delim_param(params);
    if (!delimiter) return std::unexpected(bad(kName, delimiter.error()));
    auto file = take_file(params);
    if (!file) return std::unexpected(bad(kName, file.error()));
    auto table = parse_file(file->bytes, file->name, *delimiter, sheet);
    if (!table) return std::unexpected(bad(kName, table.error()));
    const auto fingerprint = file->path ? parse::fingerprint_of(*file->path) : std::nullopt;
    // Built before the edit, which moves the fields, rows and warnings out of the table;
    // afterwards the answer would come out empty.
    Value answer = dm_source_answer(*table);
    return session.edit([&](Document& doc, Selection&) -> Result {
        const bool had = !doc.data_merge->sources.empty();
        // A replacement takes over the id of the source before it, and a new id is drawn only for
        // the first source.
        const std::uint64_t id = had ? doc.data_merge->sources.front().id : doc.take_id();
        DataSource source;
        source.id = id;
        source.path = file->path;
        source.name = file->name;
        source.delimiter = table->delimiter;
        if (sheet) source.sheet = std::string(*sheet);
        source.fields = std::move(table->fields);
        source.rows = std::move(table->rows);
        source.fingerprint = fingerprint;
        source.status = parse::SourceStatus::Ok;
        source.warnings = std::move(table->warnings);
        auto& sources = doc.data_merge.make_mut().sources;
        // The list holds at most one source after this, which is why the other commands read just
        // front().
        sources.clear();
        sources.push_back(std::move(source));
        return answer;
    });
}

Result source_update(Session& session, const Value&) {
    constexpr std::string_view kName = "data.source.update";
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& sources = state->doc->data_merge->sources;
    if (sources.empty()) return std::unexpected(bad(kName, "select a data source"));
    const DataSource& source = sources.front();
    if (!source.path) return std::unexpected(bad(kName, "this source has no file to update"));
    const std::string path = *source.path;
    auto bytes = read_path_capped(path, kSourceReadCap);
    if (!bytes) return std::unexpected(bad(kName, bytes.error()));
    // The stored name, delimiter and sheet are used again, so the file is read in the way it was
    // selected. All reading and parsing comes before the edit: a failure leaves the old rows in
    // place.
    auto table = parse_file(*bytes, source.name, source.delimiter,
                            source.sheet ? std::optional<std::string_view>(*source.sheet) : std::nullopt);
    if (!table) return std::unexpected(bad(kName, table.error()));
    Value answer = dm_source_answer(*table);
    const auto fingerprint = parse::fingerprint_of(path);
    return session.edit([&](Document& doc, Selection&) -> Result {
        auto& sources = doc.data_merge.make_mut().sources;
        // Checked again because the edit works on the document it is handed, and front() on an
        // empty list would be undefined.
        if (sources.empty()) return std::unexpected(bad(kName, "select a data source"));
        DataSource& first = sources.front();
        // Id, name, path and sheet stay. Placeholders are not touched either, so one may name a
        // field that the file no longer has.
        first.fields = std::move(table->fields);
        first.rows = std::move(table->rows);
        first.warnings = std::move(table->warnings);
        first.delimiter = table->delimiter;
        first.fingerprint = fingerprint;
        first.status = parse::SourceStatus::Ok;
        return answer;
    });
}

Result source_remove(Session& session, const Value&) {
    return session.edit([&](Document& doc, Selection&) -> Result {
        // Removing when there is no source succeeds too, and the check spares the shared merge
        // data a make_mut.
        if (!doc.data_merge->sources.empty()) doc.data_merge.make_mut().sources.clear();
        return Value();
    });
}

Result fields(Session& session, const Value& params) {
    if (names_inline_source(params)) {
        auto loaded = load_inline(params);
        if (!loaded) return std::unexpected(bad("data.fields", loaded.error()));
        // Placeholders belong to the linked source, so an inline one is listed with 0 uses
        // throughout.
        return fields_json(loaded->table.fields, nullptr);
    }
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& dm = *state->doc->data_merge;
    // No linked source is a normal state here and gives an empty list, whereas source_update
    // treats it as an error. The fields come from the stored source; the file is not read again.
    if (dm.sources.empty()) return Value(Array{});
    return fields_json(dm.sources.front().fields, &dm.placeholders);
}

Result preview_stop(Session&, const Value&) { return Value(); }

}  // namespace velmora_engine::cmd::datamerge
