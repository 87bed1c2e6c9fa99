// The File menu's actions that ask the platform for a file or a folder:
// open, place, save, package and the swatch exchange files.
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <string_view>

#include "base/json/record.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/file_access.hpp"
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/services.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/background.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/files.hpp"
#include "ui/imports.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::menus {

namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// The active document's title in `pattern`, or the empty text without one.
std::string file_action_suggestion(const MenusApp& app, fmt::format_string<const std::string&> pattern) {
    // With the title "Brochure", the pattern "{} copy.velmora" gives "Brochure copy.velmora".
    // Without a document the picker opens with an empty suggestion instead of failing here.
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::string();
    return fmt::format(pattern, state->doc->title);
}

// Runs `command` with the path the save picker gives (once it answers).
Outcome file_action_save_as(MenusApp& app, const std::string& suggested, std::string command) {
    // The command's name is moved into the closure because the picker may answer after this call
    // has returned. Here the engine command itself gets the path and writes the file.
    return app.pick_to_save(suggested, [command = std::move(command)](MenusApp& chosen, const std::string& path) {
        return chosen.run(command, Value(Object{{"path", path}}));
    });
}

// Only the path is folded to lower case, so `ending` must be given in lower case. For
// "Report.DOCX" and ".docx" the tail starts at 11 - 5 = 6 and matches once folded.
bool file_action_lower_ends_with(std::string_view path, std::string_view ending) {
    if (path.size() < ending.size()) return false;
    const std::string_view tail = path.substr(path.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

Value file_action_member(const Value& result, std::string_view key) {
    const Value* found = result.find(key);
    return found != nullptr ? *found : Value();
}

}  // namespace

Outcome save_dialog(MenusApp& app) {
    // Where the platform offers downloads, that route is taken before any picker is considered.
    if (app.services.download) return download_document(app);
    return file_action_save_as(app, file_action_suggestion(app, "{}.velmora"), "file.saveAs");
}

Outcome save_document(MenusApp& app) {
    if (app.services.download) return download_document(app);
    const velmora_engine::DocState* state = app.session.active_doc();
    // A document without a path has never been given a file, so saving turns into asking for one.
    // A missing document takes the same way. `run_ui` may answer nothing, which becomes null here.
    if (state == nullptr || !state->path) {
        if (auto outcome = run_ui(app, "app.saveDialog", Value())) return std::move(*outcome);
        return Value();
    }
    return app.run("file.save", Value(Object{}));
}

Outcome save_copy_dialog(MenusApp& app) {
    return file_action_save_as(app, file_action_suggestion(app, "{} copy.velmora"), "file.saveACopy");
}

Outcome package_dialog(MenusApp& app) {
    // The picked path is used as the folder to make, which is why the suggestion reads like
    // "Brochure Folder" and has no file ending.
    return app.pick_to_save(file_action_suggestion(app, "{} Folder"), [](MenusApp& chosen, const std::string& dir) {
        return package_in_background(chosen, Value(Object{{"dir", dir}}));
    });
}

Outcome package_in_background(MenusApp& app, const Value& params) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const auto dir = control::params::text(params, "dir");
    // Without a document or a folder nothing can be started beside the window, so the command runs
    // directly and gives its own answer or error.
    if (state == nullptr || !dir) return app.run("file.package", params);
    // Two packages into one folder would write over each other's files, so the second is refused
    // until the first has ended.
    if (app.tasks.writing(*dir) != nullptr) {
        app.ui.status = fmt::format("A package into {} is being made: wait for it or cancel it first", *dir);
        return std::unexpected(app.ui.status);
    }
    // The folder stands where an export's spec has its destination file. No serial is given, so
    // this task is not tied to a document as an export is.
    background::Spec spec{fmt::format("Packaging {}", state->doc->title), {}, {}, *dir};
    auto started = app.run_beside("file.package", params, std::move(spec), [](MenusApp& done, background::Outcome outcome) -> Outcome {
            if (!outcome) {
                // Cancelling is told apart from failing by the error's text, which has to be the
                // shared constant.
                done.ui.status = outcome.error() == background::kCancelledText
                                     ? std::string("Package cancelled; the folder is as it was")
                                     : outcome.error();
                return outcome;
            }
            const Value* files = outcome->find("files");
            const Value* where = outcome->find("dir");
            const Value* warnings = outcome->find("warnings");
            // Members that are missing or of another type do not break the message: without a list
            // of files the count reads 0, and without a folder its place stays empty.
            done.ui.status = fmt::format(
                "Packaged {} files into {}{}", files != nullptr && files->is_array() ? files->as_array().size() : 0,
                where != nullptr && where->is_string() ? where->as_string() : std::string(),
                warnings != nullptr && warnings->is_array() ? fmt::format(" ({})", background::kChangedBesideNote) : "");
            return outcome;
        });
    // `params` was passed by reference and is still whole, so the same request can run in the
    // foreground when no task was started.
    return started ? std::move(*started) : app.run("file.package", params);
}

namespace {

// The Import Options dialog of a Word or RTF file, with the styles it holds.
void file_action_import_options(MenusApp& app, const std::string& path, const Value& styles) {
    // The dialog carries the path in its fields, as the picker is finished by the time the user
    // confirms. The other fields set its starting state: existing styles win a conflict, no styles
    // are removed, and no style is mapped to another.
    dialogs::open(app.dialogs_app, dialogs::Dialog::create("importOptions",
                                               Value(Object{{"path", path},
                                                            {"styles", file_action_member(styles, "paragraph")},
                                                            {"charStyles", file_action_member(styles, "character")},
                                                            {"conflicts", file_action_member(styles, "conflicts")},
                                                            {"styleConflicts", "useExisting"},
                                                            {"removeStyles", false},
                                                            {"map", Object{}}})));
}

Outcome place_with_options_at(MenusApp& app, const std::string& path) {
    const Value params(Object{{"path", path}});
    // The kind of file is judged by its name alone. Files other than Word and RTF have no import
    // options here and are placed at once, beside the window if possible and otherwise directly.
    if (!file_action_lower_ends_with(path, ".docx") && !file_action_lower_ends_with(path, ".rtf")) {
        if (auto started = app.place_beside(params, false)) return std::move(*started);
        return app.run("file.place", params);
    }
    // The file's styles are read beside the window; the dialog opens once they are in.
    const std::string display = file_display_name(params);
    background::Spec spec{fmt::format("Reading the styles of {}", display), {}, {}, {}};
    // The path and the display name are captured by value, as the callback runs after this
    // function has returned. On success it answers null: the styles go to the dialog, not to the
    // caller.
    auto started = app.run_beside("place.styles", params, std::move(spec),
        [path, display](MenusApp& done, background::Outcome outcome) -> background::Outcome {
            if (!outcome) {
                done.ui.status = outcome.error() == background::kCancelledText
                                     ? fmt::format("Reading the styles of {} was cancelled", display)
                                     : outcome.error();
                return outcome;
            }
            file_action_import_options(done, path, *outcome);
            return Value();
        });
    // An error inside `started` is returned as well. Only when nothing was started are the styles
    // read in the foreground, so one request does not read the file twice.
    if (started) return std::move(*started);
    auto styles = app.run("place.styles", params);
    if (!styles) return std::unexpected(styles.error());
    file_action_import_options(app, path, *styles);
    return Value();
}

}  // namespace

Outcome place_with_options(MenusApp& app) {
    return app.pick_to_open("place", [](MenusApp& chosen, const std::string& path) {
        return place_with_options_at(chosen, path);
    });
}

Outcome graphic_cell(MenusApp& app) {
    // Tested up front so that the caller gets a clear error where no picker can answer with a
    // path.
    if (!app.can_pick(false)) return std::unexpected(std::string("needs a file picker"));
    return app.pick_to_open("place", [](MenusApp& chosen, const std::string& path) {
        return chosen.run("table.placeGraphic", Value(Object{{"path", path}}));
    });
}

Outcome place_and_link(MenusApp& app) {
    const auto refused = [] { return Outcome(std::unexpected(std::string("select a text frame"))); };
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr || state->selection.items.empty()) return refused();
    const velmora_engine::Document& doc = *state->doc;
    // Only the first selected item counts; a larger selection is not refused, but its other items
    // are ignored.
    const auto id = state->selection.items.front();
    // Both lookups are needed: the item gives the frame's story and bounds, the location gives the
    // spread for the new frame. An id that no longer resolves is refused like an empty selection.
    const auto* item = doc.item(id);
    const auto loc = doc.find(id);
    if (item == nullptr || !loc) return refused();
    const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content);
    if (frame == nullptr) return refused();
    const velmora_geom::Rect bounds = item->bounds();
    // Shifting all four edges by 24 moves the rectangle without resizing it: bounds of 10, 20,
    // 110, 220 become 34, 44, 134, 244. JSON has no infinity or NaN, so such an edge is sent as
    // null.
    Array rect;
    for (double v : {bounds.x0, bounds.y0, bounds.x1, bounds.y1})
        rect.emplace_back(std::isfinite(v + 24) ? Value(v + 24) : Value());
    // A spread that cannot be converted is sent as null and does not stop the action.
    auto spread = base::json::to_value(loc->spread);
    auto done = app.run("story.placeAndLink", Value(Object{{"story", frame->story},
                                                           {"rect", std::move(rect)},
                                                           {"spread", spread ? std::move(*spread) : Value()}}));
    // Its failure was reported by the gateway; the action itself answers null.
    if (!done) return Value();
    return done;
}

Outcome load_swatches(MenusApp& app) {
    if (!app.can_pick(false)) {
        // The platform's own picker delivers the file later, to this document.
        if (app.services.pick_file_async) app.services.pick_file_async(app.import_request("swatches"));
        // Null means only that the request was handed over, not that swatches were loaded; the
        // file arrives later.
        return Value();
    }
    return app.pick_to_open("swatches", [](MenusApp& chosen, const std::string& path) {
        return chosen.run("swatch.load", Value(Object{{"path", path}}));
    });
}

Outcome save_swatches(MenusApp& app, const Value& params) {
    // One function serves both the caller's path and the picker's. It captures nothing and takes
    // the app as an argument, so the picker can keep it until the user answers.
    const auto save = [](MenusApp& chosen, const std::string& path) -> Outcome {
        // The command is run without a path and answers base64, so the file is written here,
        // through the platform's writer.
        auto result = chosen.run("swatch.save", Value(Object{}));
        if (!result) return std::unexpected(result.error());
        const Value* encoded = result->find("base64");
        const auto bytes = velmora_engine::cmd::file::base64_decode(
            encoded != nullptr && encoded->is_string() ? std::string_view(encoded->as_string()) : std::string_view());
        if (!chosen.services.write_file) return std::unexpected(std::string("no writer"));
        // The view points into `bytes`, which must live until the write has returned. Its length
        // is given explicitly, so zero bytes in the content do not cut it short.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (auto written = chosen.services.write_file(path, text); !written) return std::unexpected(written.error());
        // Counts the decoded bytes: eight base64 characters without padding are reported as 6.
        return Value(Object{{"path", path}, {"bytes", static_cast<std::uint64_t>(bytes.size())}});
    };
    if (auto wanted = control::params::text(params, "path")) {
        // A path that arrives with the request is checked as commands check theirs.
        if (auto allowed = velmora_engine::file_access::check_write(*wanted); !allowed)
            return std::unexpected(allowed.error());
        return save(app, *wanted);
    }
    return app.pick_to_save("Swatches.ase", save);
}

}  // namespace velmora_ui::menus
