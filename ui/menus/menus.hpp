// The menu layer: the static tables of UI actions and menus, the activation
// that every way of choosing an action shares, and the dispatcher of the UI
// actions (the actions the interface carries out itself).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "ui/menu_tables/tables.hpp"

struct ImGuiContext;

namespace velmora_ui {
class Frame;
}
namespace velmora_ui::menus {
class MenusApp;
}
namespace velmora_engine {
class Session;
}
namespace velmora_doc {
struct Document;
}
namespace velmora_ui::dialogs {
struct Dialog;
}

namespace velmora_ui::menus {

using Outcome = std::expected<base::json::Value, std::string>;

// Whether an engine command chosen without parameters asks for them in a form: its label ends in "…", or
// it has a required parameter.
[[nodiscard]] bool asks_in_form(std::string_view key);

// Carries out an action key with its parameters as choosing it in a menu
// would: with null parameters, a command that needs input opens its form
// instead. The outcome is not reported.
void activate(MenusApp& app, std::string_view key, const base::json::Value& params);

// Asks to close the document at `index` (default the active one): one with
// unsaved changes opens the Unsaved Changes dialog, any other is closed.
void close_document(MenusApp& app, std::optional<std::size_t> index);

// `activate` without dropping the find context of a Find/Change dialog it replaced.
void activate_inner(MenusApp& app, std::string_view key, const base::json::Value& params);
// The entry of a system menu bar: with a text field focused (or, for Cut,
// Copy and Paste, while the current tool takes typed text) the editing keys
// go to that text field; everything else is activated.
void activate_native(MenusApp& app, Frame& frame, std::string_view key, const base::json::Value& params);
// Once a frame, before anything is drawn: a key press bound to an action is
// taken out of the frame and activates it; a plain key no action claims picks
// its tool; Escape returns to the selection tool. Nothing while a text field
// has the keyboard or a dialog or the palette is open.
void shortcuts(MenusApp& app, Frame& frame);
// Hands Cut, Copy, Paste, Undo, Redo or Select All to the focused text field
// as the key presses it understands; false for any other key.
bool forward_to_text_edit(MenusApp& app, Frame& frame, std::string_view key);

// Runs a UI action; nothing when the key is not one (the caller then hands
// it to the engine).
std::optional<Outcome> run_ui(MenusApp& app, std::string_view key, const base::json::Value& params);
// The dispatcher itself, without the find-context rule of `run_ui`.
std::optional<Outcome> run_ui_inner(MenusApp& app, std::string_view key, const base::json::Value& params);

// --- Item state -------------------------------------------------------------

// The check mark of a menu item: on, off, or nothing when the item carries none.
[[nodiscard]] std::optional<bool> checked(const MenusApp& app, std::string_view key, const base::json::Value& params);
// Whether an item may be chosen now.
[[nodiscard]] bool menu_enabled(const velmora_engine::Session& session, std::string_view key);
// Why an action of the interface that needs a suitable selection (Edit in Story Editor, Create Table…, the
// Fitting items and the like) can do nothing with the active document as it is; none when it can, or when the
// action needs nothing of the kind.
[[nodiscard]] std::optional<std::string> action_unavailable(const velmora_engine::Session& session,
                                                            std::string_view key);
// The same knowing the view, for the actions on the spread in view as well (Delete All Guides on Spread needs
// guides there).
[[nodiscard]] std::optional<std::string> action_unavailable(const MenusApp& app, std::string_view key);
[[nodiscard]] bool menu_enabled(const MenusApp& app, std::string_view key);
// The index of the document spread holding the page in view (the first when there is none).
[[nodiscard]] std::size_t page_spread_in_view(const MenusApp& app, const velmora_doc::Document& doc);
// The same for a system menu bar: the text-editing items stay enabled while a
// text field has the keyboard, since they go to that field.
[[nodiscard]] bool native_menu_enabled(const velmora_engine::Session& session, const Frame& frame,
                                       std::string_view key);

// --- Quick Apply --------------------------------------------------------------

// One candidate of the Quick Apply palette.
struct QuickItem {
    std::string label;
    std::string key;  // a UI action key or an engine command name
    base::json::Value params;
    std::optional<std::string> shortcut;  // the default shortcut, never the user's override
    std::string_view kind;                // "Paragraph Style", "Character Style", "Object Style" or empty
};

// The palette's candidates for `query` (at most 14): styles of the active
// document once something is typed, then registry commands with a shortcut
// or a menu path, then UI actions; each whose label or key contains the query
// regardless of case.
[[nodiscard]] std::vector<QuickItem> quick_apply_items(const MenusApp& app, std::string_view query);
// Draws the palette while its query is present and runs the chosen candidate
// once the palette has closed.
void palette(MenusApp& app, ImGuiContext* context);

// The page as a PNG file: `page` (0-based, default the page in view), `scale`
// (default 2) and `path` (else the save picker is asked). Its outcome holds
// `path`, `width` and `height`, or null when no path was chosen.
Outcome export_png(MenusApp& app, const base::json::Value& params);
// What is done with the text of an export that failed once it had its path
// (at once, or when its worker ends); a cancelled export is no failure.
using Refused = std::function<void(MenusApp& app, const std::string& error)>;
// The document as PDF: `params` are the members of "file.exportPdf" (`path`
// among them); bleed and tags default to on, and the flattener chosen in the
// menu applies unless `flatten` is given. Its outcome holds `path`, `bytes`,
// `pages` and `warnings`, or null when no path was chosen. `refused` hears
// of a failure after the path was chosen.
Outcome export_pdf(MenusApp& app, const base::json::Value& params, Refused refused = nullptr);
// An export command ("file.exportPdf") run on a worker from the active
// document's snapshot when the session holds its exporter: `params` as the
// command takes them (`path` among them, else the answer carries the bytes).
// Nothing when the command has no exporter or its `path` is no text: it then
// runs as any command does. The task's end answers as the command would, and
// `shape` (when given) turns that answer into the caller's; `refused` (when
// given) hears of a failure at the task's end.
std::optional<Outcome> export_in_background(MenusApp& app, std::string_view command, const base::json::Value& params,
                                            std::function<Outcome(base::json::Value)> shape = nullptr,
                                            Refused refused = nullptr);
// The document as IDML; `path` as for the others. Outcome `path`, `bytes`.
Outcome export_idml(MenusApp& app, const base::json::Value& params);
// The content `command` returns, saved with `extension` offered to the picker.
Outcome export_bytes(MenusApp& app, const base::json::Value& params, std::string_view extension,
                     std::string_view command);
// Hands the serialized document to the platform's download function and
// records it as saved under its file name.
Outcome download_document(MenusApp& app);

// The File menu's open, place and save actions.
Outcome save_document(MenusApp& app);
Outcome save_dialog(MenusApp& app);
Outcome save_copy_dialog(MenusApp& app);
Outcome package_dialog(MenusApp& app);
// "file.package" with `params` on a worker from the active document's
// snapshot (background::run_beside): "Packaging {title}" in the status bar,
// every file of the package made before any replaces what the folder held, so
// a cancel leaves the folder as it was. Refused while another task writes
// that folder; run as any command without an active document.
Outcome package_in_background(MenusApp& app, const base::json::Value& params);
Outcome place_with_options(MenusApp& app);
Outcome graphic_cell(MenusApp& app);
Outcome place_and_link(MenusApp& app);
Outcome load_swatches(MenusApp& app);
Outcome save_swatches(MenusApp& app, const base::json::Value& params);

// The actions that open a dialog of their own (Find/Change, Insert Table,
// Paragraph Rules, Color Settings, ...); nothing when `key` is not one.
std::optional<Outcome> dialog_action(MenusApp& app, std::string_view key, const base::json::Value& params);

// The View menu's zoom, fit, navigation, screen-mode and display actions and
// the document cycling of the Window menu; nothing when `key` is not one.
std::optional<Outcome> view_action(MenusApp& app, std::string_view key, const base::json::Value& params);
// The page, frame-fitting and colour shortcuts; nothing when `key` is not one.
std::optional<Outcome> page_action(MenusApp& app, std::string_view key, const base::json::Value& params);
// Panels, bars, windows, workspaces, interface settings, shortcut overrides,
// help pages and the About window; nothing when `key` is not one.
std::optional<Outcome> window_action(MenusApp& app, std::string_view key, const base::json::Value& params);
// Asks every canvas pane for a full render on the next frame.
void rerender(MenusApp& app);

// The Preferences dialog's fields, and the dialog opened with them.
[[nodiscard]] base::json::Value preference_fields(MenusApp& app);
Outcome open_preferences(MenusApp& app);

// The File menu's export actions built on those.
Outcome export_pdf_action(MenusApp& app, const base::json::Value& params);
Outcome export_interactive_pdf(MenusApp& app, const base::json::Value& params);
Outcome export_epub(MenusApp& app, const base::json::Value& params);
Outcome choose_flattener(MenusApp& app, const base::json::Value& params);

}  // namespace velmora_ui::menus
