/*
 * Joins the modules' command lists into one process-wide table, indexes it by name, and builds
 * sessions over it. The table is built on first use; the index is then built from it and points
 * into it, so the table has to stay unchanged afterwards. A new session gets the table plus hooks
 * that lead back to the placeholder, flex and caption code of the command modules.
 */
#include "engine/cmd/registry.hpp"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/cmd/datamerge/datamerge.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/native.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd {

Registry command_specs() {
    // A function-local static: exactly one caller builds it, others wait.
    static const std::vector<CommandSpec> registry = [] {
        // The order here is the registry order, and it settles duplicates: of two commands with
        // one name, find_command returns the one whose list comes first.
        const std::span<const CommandSpec> lists[] = {
        file::specs(),
        interchange::specs(),
        export_::specs(),
        edit::specs(),
        endnotes::specs(),
        editorial::specs(),
        object::specs(),
        anchors::specs(),
        articles::specs(),
        paths::specs(),
        flex::specs(),
        book::specs(),
        buttons::specs(),
        captions::specs(),
        colorsettings::specs(),
        changes::specs(),
        conditions::specs(),
        library::specs(),
        lists::specs(),
        linked::specs(),
        mathexpr::specs(),
        media::specs(),
        pdflayers::specs(),
        liquid::specs(),
        xml::specs(),
        strokes::specs(),
        scripts::specs(),
        states::specs(),
        transitions::specs(),
        path_type::specs(),
        qr::specs(),
        select::specs(),
        package::specs(),
        print::specs(),
        text::specs(),
        thread::specs(),
        style::specs(),
        table::specs(),
        zavedu::specs(),
        overrides::specs(),
        prefs::specs(),
        inspect::specs(),
        find::specs(),
        variables::specs(),
        toc::specs(),
        notes::specs(),
        xref::specs(),
        index::specs(),
        anchored::specs(),
        guides::specs(),
        links::specs(),
        fonts::specs(),
        spelling::specs(),
        datamerge::specs(),
        interactive::specs(),
        preflight::specs(),
        };
        std::vector<CommandSpec> all;
        // The lists are views, so the entries themselves are copied into the joined table.
        for (auto list : lists) all.insert(all.end(), list.begin(), list.end());
        return all;
    }();
    return registry;
}

const CommandSpec* find_command(std::string_view name) {
    // The menus look up every entry each frame: an index by name, built once
    // beside the registry; the first command of a name is the one found.
    static const std::unordered_map<std::string_view, const CommandSpec*> by_name = [] {
        std::unordered_map<std::string_view, const CommandSpec*> index;
        // emplace leaves an existing key alone, which is what makes the first command of a name
        // win; assigning through operator[] would let the last one win.
        for (const CommandSpec& spec : command_specs()) index.emplace(spec.name, &spec);
        return index;
    }();
    const auto found = by_name.find(name);
    return found != by_name.end() ? found->second : nullptr;
}

}  // namespace velmora_engine::cmd

namespace velmora_engine {

Session new_session() {
    // Reopened recovery documents load their fonts as opened files do.
    static std::once_flag installed;
    // The font loader is installed for the process rather than on a session, so later new_session
    // calls skip this step, and concurrent first calls wait for it.
    std::call_once(installed, [] {
        native::install({.load_fonts = [](Document& doc, const std::filesystem::path& file) {
            return cmd::file::load_document_fonts(doc, file.string()).scope;
        }});
    });
    Session session(cmd::command_specs());
    session.hooks.sync_placeholders = &cmd::datamerge::sync_placeholders;
    // With a document to compare against, sync_changes gets both; a null `synced` leaves sync to
    // work from the document alone.
    session.hooks.flex_sync = [](Document& doc, const Document* synced) {
        if (synced != nullptr) {
            cmd::flex::sync_changes(doc, *synced);
        } else {
            cmd::flex::sync(doc);
        }
    };
    session.hooks.refresh_live_captions = &cmd::captions::refresh_live;
    return session;
}

}  // namespace velmora_engine
