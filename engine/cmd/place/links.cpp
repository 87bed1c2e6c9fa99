// The link commands: the registry rows, and relinking, updating and
// embedding links.
#include "engine/cmd/place/links.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/place/place_text.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "images/images.hpp"

namespace velmora_engine::cmd::links {

using base::json::Array;
using base::json::Object;
using base::json::Value;

namespace {

// The four rows marked undo are the ones whose handlers here change the document through
// session.edit. links.goTo is recorded but has no undo, and links.list has neither flag nor a
// menu. A new row that edits the document should carry both flags like those four.
constexpr CommandSpec kLinksSpecs[] = {
    {.name = "links.list",
     .label = "Links",
     .params = "{} → [{asset, name, path, status: ok|modified|missing|embedded, pixels, uses: [{id, page, ppi}]}], then linked text files: [{story, name, path, status (also tooLarge: unchanged size, too big to check), edited (the story was changed in the layout), uses: [{id, page}]}]",
     .enabled = &cmd::has_doc,
     .run = &list},
    {.name = "links.relink",
     .label = "Relink…",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset | story, path} — use another file for every placement of the graphic, or import another text file into the linked story",
     .enabled = &cmd::has_doc,
     .run = &relink,
     .record = true,
     .undo = true},
    {.name = "links.relinkFolder",
     .label = "Relink to Folder…",
     .menu = menus::kMenuWindowLinks,
     .params = "{dir?: folder to look in (default: each link's own folder), extension?: e.g. \\\"tif\\\" (Relink File Extension), assets?: [ids], missingOnly?: bool (default true with `dir`)} → {relinked, notFound: [names]}",
     .enabled = &cmd::has_doc,
     .run = &relink_folder,
     .record = true,
     .undo = true},
    {.name = "links.update",
     .label = "Update Link",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset? | story?} — reload modified links from their files (all when neither); a linked text file is imported again into its story with the import options it was placed with, replacing edits made in the layout → {updated, warnings}",
     .enabled = &cmd::has_doc,
     .run = &update,
     .record = true,
     .undo = true},
    {.name = "links.embed",
     .label = "Embed Link",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset | story} — keep only the copy in the document (a text file: unlink the story)",
     .enabled = &cmd::has_doc,
     .run = &embed,
     .record = true,
     .undo = true},
    {.name = "links.goTo",
     .label = "Go To Link",
     .menu = menus::kMenuWindowLinks,
     .params = "{asset | story} — selects the frames showing the graphic or the linked text",
     .enabled = &cmd::has_doc,
     .run = &go_to,
     .record = true},
};

// Keeps the order of the warnings, so a note that reimport puts first stays first in the JSON. An
// empty list gives an empty array, not null.
Value link_warning_list(const std::vector<std::string>& warnings) {
    Array out;
    for (const auto& w : warnings) out.emplace_back(Value(w));
    return Value(std::move(out));
}

// The asset takes another file: its bytes, type, size, name and path.
std::expected<void, EngineError> link_take_file(Document& doc, AssetId id, std::string_view path,
                                                const Replacement& file, std::string_view command) {
    auto* handle = doc.assets.find_mut(id);
    // An id can come straight from the caller's parameters, so an asset that does not exist is an
    // error here, reported under the name of the command passed in.
    if (!handle) return std::unexpected(bad(command, "no such graphic"));
    velmora_doc::Asset& asset = handle->make_mut();
    // The type is worked out from the bytes, not from the path, so a file whose extension does not
    // match its content is still typed by what it holds.
    asset.mime = std::string(velmora_images::mime(file.bytes));
    asset.bytes = velmora_doc::Bytes(file.bytes);
    asset.pixels = file.pixels;
    asset.name = file_name(path);
    // The path is stored as the caller gave it, not as LinkBase located it, so a relative link
    // stays relative to the folder of the document's file.
    asset.link = std::string(path);
    return {};
}

// The file name with its extension replaced; an empty extension removes the
// old one with its dot.
std::string link_with_extension(std::string name, std::string_view extension) {
    const auto dot = name.rfind('.');
    // Only the last dot counts, and a leading one is part of the name. With "tif", "a.b.jpg"
    // becomes "a.b.tif" and ".scan" becomes ".scan.tif"; with an empty extension "a.jpg" becomes
    // "a".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    if (!extension.empty()) name += fmt::format(".{}", extension);
    return name;
}

// The last component of a path when it is a normal name.
std::optional<std::string> link_last_name(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A path such as "img/" or "img/.." names no file, so the caller gets nothing and falls back
    // to the asset's own name.
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

}  // namespace

std::span<const CommandSpec> specs() { return kLinksSpecs; }

// Wraps place_text::reimport, which does the import itself, and adds the note about lost layout
// edits. Both relink and update go through here, so the note appears whichever command replaced
// the text.
std::expected<std::vector<std::string>, EngineError> reimport(Document& doc, StoryId story_id, std::string_view path,
                                                              std::span<const std::uint8_t> bytes,
                                                              std::optional<Fingerprint> fingerprint) {
    const auto* story = doc.story(story_id);
    // This has to be worked out before the import replaces the text, because it compares the story
    // as it stands now with the hash its link recorded. A story that is absent or has no file link
    // counts as not edited.
    const bool edited = story && story->file_link && links::story_hash(*story) != (*story->file_link)->story_hash;
    auto warnings = place_text::reimport(doc, story_id, path, bytes, fingerprint);
    if (!warnings) return std::unexpected(warnings.error());
    if (edited) {
        // Placed ahead of the import's own warnings, so the loss of layout edits is the first
        // thing reported.
        warnings->insert(warnings->begin(),
                         fmt::format("{}: edits made to story {} in the layout were replaced by the file's text",
                                     file_name(path), story_id));
    }
    return warnings;
}

// Handles one link, a story if `story` is given, else a graphic; with both, `asset` is ignored.
// The new file is read before session.edit is entered, so an unreadable file returns its error
// without starting an edit.
Result relink(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "links.relink";
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(kCommand, "missing path"));
    const LinkBase base = LinkBase::of(session.active_doc());
    if (const auto story = id_param(params, "story")) {
        auto file = read_text(*path, base);
        if (!file) return std::unexpected(file.error());
        const std::string name = file_name(*path);
        return session.edit([&](Document& doc, Selection&) -> Result {
            // The fingerprint taken when the file was read goes along with its bytes, so both
            // describe the same reading of the file.
            auto warnings = reimport(doc, *story, *path, file->bytes, file->fingerprint);
            if (!warnings) return std::unexpected(warnings.error());
            return Value(Object{{"name", Value(name)}, {"warnings", link_warning_list(*warnings)}});
        });
    }
    if (const auto asset = id_param(params, "asset")) {
        auto file = reload(*path, base);
        if (!file) return std::unexpected(file.error());
        return session.edit([&](Document& doc, Selection&) -> Result {
            if (auto taken = link_take_file(doc, *asset, *path, *file, kCommand); !taken) {
                return std::unexpected(taken.error());
            }
            return Value(Object{{"name", Value(file_name(*path))}});
        });
    }
    return std::unexpected(bad(kCommand, "missing asset"));
}

// Works in three passes: pick a candidate path for each chosen asset, read all the candidates,
// then change the assets in one edit. Only graphics are considered; linked stories are left alone.
Result relink_folder(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "links.relinkFolder";
    const auto dir = str_param(params, "dir");
    std::optional<std::string> extension;
    if (const auto given = str_param(params, "extension")) {
        std::string_view e = *given;
        while (!e.empty() && e.front() == '.') e.remove_prefix(1);
        // Leading dots are dropped, so "tif" and ".tif" mean the same. A given but empty extension
        // still counts as given, and it strips the old extension from the names looked for.
        extension = std::string(e);
    }
    std::optional<std::vector<std::uint64_t>> only;
    // Anything but an array leaves the filter unset and all assets stay candidates, whereas an
    // empty array sets a filter that matches none.
    if (const Value* list = params.is_object() ? params.find("assets") : nullptr; list && list->is_array()) {
        only = collect_ids(list->as_array());
    }
    if (!dir && !extension) return std::unexpected(bad(kCommand, "give `dir` and/or `extension`"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const LinkBase base = LinkBase::of(state);
    if (dir) {
        // A folder that may not be read fails the whole command here. Without this test each
        // candidate in it would merely be listed as not found.
        if (auto allowed = file_access::check_read(base.locate(*dir)); !allowed) {
            return std::unexpected(EngineError::doc(allowed.error()));
        }
    }
    // With `dir` alone, only missing links are searched for. With an extension, alone or together
    // with `dir`, the default covers links that are still in order, since changing "tif" for "jpg"
    // makes sense for those too. An explicit `missingOnly` overrides both.
    const bool missing_only = bool_param(params, "missingOnly").value_or(dir && !extension);

    // The path is the candidate before it is located, because it becomes the asset's new link and
    // a relative one must stay relative.
    struct Found {
        AssetId id;
        std::string path;
    };
    std::vector<Found> found;
    Array not_found;
    for (const auto& entry : state->doc->assets) {
        const velmora_doc::Asset& asset = *entry.value;
        if (only && std::ranges::find(*only, entry.id) == only->end()) continue;
        if (missing_only && status(asset, base) != "missing") continue;
        // An asset without a link path is looked for by its name, so unless missingOnly rules it
        // out, an embedded graphic can gain a link here.
        const std::string reference = asset.link.value_or(asset.name);
        std::string name = link_last_name(reference).value_or(asset.name);
        if (extension) name = link_with_extension(std::move(name), *extension);
        std::string folder;
        if (dir) {
            folder = std::string(*dir);
        } else if (const auto slash = reference.rfind('/'); slash != std::string::npos) {
            // The folder comes from the old link: "img/a.tif" gives "img". For "/a.tif" the slash
            // is at 0 and is kept, as an empty folder would turn an absolute path into a relative
            // one.
            folder = reference.substr(0, slash == 0 ? 1 : slash);
        }
        std::string candidate = folder.empty() ? name : (std::filesystem::path(folder) / name).string();
        const auto at = base.locate(candidate);
        // A candidate that may not be read or does not exist is only noted in notFound, and the
        // others go on.
        if (file_access::check_read(at) && io::metadata(at)) {
            found.push_back(Found{entry.id, std::move(candidate)});
        } else {
            not_found.emplace_back(Value(with_replacement_characters(name)));
        }
    }
    // Every file is read and measured before anything changes, so that a
    // candidate that turns out unusable leaves every link as it was.
    std::vector<Replacement> files;
    for (const auto& f : found) {
        auto file = reload(f.path, base);
        if (!file) return std::unexpected(file.error());
        files.push_back(std::move(*file));
    }
    const Value result(Object{{"relinked", Value(std::uint64_t{found.size()})}, {"notFound", Value(std::move(not_found))}});
    // With nothing to relink the result, including the names not found, is returned without
    // entering session.edit.
    if (found.empty()) return result;
    return session.edit([&](Document& doc, Selection&) -> Result {
        for (std::size_t k = 0; k < found.size(); ++k) {
            if (auto taken = link_take_file(doc, found[k].id, found[k].path, files[k], "links.relink"); !taken) {
                return std::unexpected(taken.error());
            }
        }
        return result;
    });
}

// Collects and reads every modified file first and edits afterwards, so one that cannot be read
// ends the command before session.edit is entered. Links that are missing, embedded or unchanged
// are passed over without an error, even when named by id.
Result update(Session& session, const Value& params) {
    const auto asset_id = id_param(params, "asset");
    const auto story_id = id_param(params, "story");
    const bool all = !asset_id && !story_id;
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const LinkBase base = LinkBase::of(state);
    const Document& current = *state->doc;

    std::vector<std::pair<AssetId, Replacement>> graphics;
    for (const auto& entry : current.assets) {
        // When only a story was asked for, asset_id is empty and differs from every id, so no
        // graphic is taken. The story loop below relies on the same comparison the other way
        // round.
        if (!all && asset_id != entry.id) continue;
        if (!entry.value->link || status(*entry.value, base) != "modified") continue;
        auto file = reload(*entry.value->link, base);
        if (!file) return std::unexpected(file.error());
        graphics.emplace_back(entry.id, std::move(*file));
    }
    // Holds its own copy of the path, because the link it comes from belongs to the document that
    // the edit is about to change.
    struct TextUpdate {
        StoryId story;
        std::string path;
        TextFile file;
    };
    std::vector<TextUpdate> texts;
    for (const auto& entry : current.stories) {
        if (!all && story_id != entry.id) continue;
        if (!entry.value->file_link) continue;
        const auto& link = **entry.value->file_link;
        // text_status reads and fills the session's hash cache, so this check can change session
        // state even when no story turns out to be modified.
        if (text_status(link, session.link_hashes, base) != "modified") continue;
        auto file = read_text(link.path, base);
        if (!file) return std::unexpected(file.error());
        texts.push_back(TextUpdate{entry.id, link.path, std::move(*file)});
    }
    // This early result has no `warnings` member, unlike the one after an edit, so a caller must
    // allow for its absence.
    if (graphics.empty() && texts.empty()) return Value(Object{{"updated", Value(std::uint64_t{0})}});
    return session.edit([&](Document& doc, Selection&) -> Result {
        std::uint64_t updated = 0;
        std::vector<std::string> warnings;
        for (auto& [id, file] : graphics) {
            auto* handle = doc.assets.find_mut(id);
            if (!handle) continue;
            velmora_doc::Asset& asset = handle->make_mut();
            // The bytes are moved out of `graphics`, so this callback can do its work only once.
            asset.bytes = velmora_doc::Bytes(std::move(file.bytes));
            asset.pixels = file.pixels;
            ++updated;
        }
        for (auto& text : texts) {
            auto more = reimport(doc, text.story, text.path, text.file.bytes, text.file.fingerprint);
            if (!more) return std::unexpected(more.error());
            warnings.insert(warnings.end(), more->begin(), more->end());
            // Graphics and stories share one count: two graphics and one story give updated 3.
            ++updated;
        }
        return Value(Object{{"updated", Value(updated)}, {"warnings", link_warning_list(warnings)}});
    });
}

// Cuts the tie to the file and leaves the content alone, since the document already holds the
// asset's bytes and the story's text. No file is read, so a link whose file is missing can be
// embedded too. As in relink, `story` wins over `asset`.
Result embed(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "links.embed";
    if (const auto story_id = id_param(params, "story")) {
        return session.edit([&](Document& doc, Selection&) -> Result {
            auto* story = doc.story_mut(*story_id);
            if (!story) return std::unexpected(bad(kCommand, "no such story"));
            // Without a file link, update skips the story from now on, and reimport has no
            // recorded hash to compare for layout edits.
            story->file_link.reset();
            return Value();
        });
    }
    if (const auto asset_id = id_param(params, "asset")) {
        return session.edit([&](Document& doc, Selection&) -> Result {
            auto* handle = doc.assets.find_mut(*asset_id);
            if (!handle) return std::unexpected(bad(kCommand, "no such graphic"));
            handle->make_mut().link.reset();
            return Value();
        });
    }
    return std::unexpected(bad(kCommand, "missing asset"));
}

}  // namespace velmora_engine::cmd::links
