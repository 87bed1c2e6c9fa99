// What a menu item shows: whether it is enabled and whether it carries a
// check mark, for the in-window menus and a system menu bar alike; and the
// flat list of every menu item that the Menus dialog offers.
#include <algorithm>
#include <array>

#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/menus/menus_app.hpp"
#include "ui/state.hpp"
#include "ui/control/params.hpp"
#include "ui/menu_tables/menu_tree.hpp"
#include "ui/menus/menus.hpp"

namespace velmora_ui::menus {
namespace {

using base::json::Value;
namespace params = control::params;

// The names of the interface themes as the menu entries give them.
constexpr std::array<std::string_view, 5> kItemBrightnessNames{"dark", "mediumDark", "mediumLight", "light",
                                                               "highContrast"};

// The keys that go to a focused text field instead of the document.
constexpr std::array<std::string_view, 6> kTextEditKeys{"edit.cut",  "edit.copy", "edit.paste",
                                                        "edit.undo", "edit.redo", "edit.selectAll"};

// A parameter that is absent or is not text reads as empty text, so callers can compare the result
// directly without a test for presence.
std::string item_text_param(const Value& given, std::string_view key) {
    return params::text(given, key).value_or(std::string());
}

// Finds an engine command by its exact name with a linear walk of the registry. Null means there
// is no such command, and each caller here takes that as no condition to test, so the item is not
// refused on that account.
const velmora_engine::cmd::CommandSpec* session_command(const velmora_engine::Session& session,
                                                        std::string_view name) {
    for (const auto& spec : session.registry())
        if (spec.name == name) return &spec;
    return nullptr;
}

// The story whose direction the Story Direction items show: the text
// selection's, else the story of the first selected text frame.
const velmora_doc::story::Story* story_in_question(const velmora_engine::DocState& state) {
    const auto& doc = *state.doc;
    // A text selection decides alone: whatever the lookup gives for its story is returned, null
    // included, and the selected frames are not tried after it.
    if (state.selection.text) return doc.story(state.selection.text->story);
    for (const auto id : state.selection.items) {
        const auto* item = doc.item(id);
        // An id in the selection that the document does not resolve is passed over, so a later
        // text frame can still answer.
        if (item == nullptr) continue;
        if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) return doc.story(frame->story);
    }
    return nullptr;
}

// The answer has three values: with Preview current, "preview" gives on, "bleed" gives off, and a
// missing or unknown mode name gives nothing, so that item carries no mark at all. A mode added to
// the enum needs a row here before its item can show a check.
std::optional<bool> screen_mode_check(ScreenMode current, const Value& given) {
    static constexpr std::array<std::pair<std::string_view, ScreenMode>, 5> kModes{{
        {"normal", ScreenMode::Normal},
        {"preview", ScreenMode::Preview},
        {"bleed", ScreenMode::Bleed},
        {"slug", ScreenMode::Slug},
        {"presentation", ScreenMode::Presentation},
    }};
    const auto mode = params::text(given, "mode");
    if (!mode) return std::nullopt;
    for (const auto& [name, value] : kModes)
        if (name == *mode) return current == value;
    return std::nullopt;
}

std::optional<bool> proof_setup_check(const velmora_color::cms::ProofSetup& setup, const Value& given) {
    // The target is looked at first, so an entry that also carries simulatePaper is judged by its
    // target alone.
    if (const auto target = params::text(given, "target")) return *target == setup.target.id();
    // Only the presence of the member matters. Its value is not read, and the mark shows the
    // current setting.
    if (params::member(given, "simulatePaper") != nullptr) return setup.simulatePaper;
    return std::nullopt;
}

// Clear Rotation (angle 0 given as an integer) is on while no spread is turned.
std::optional<bool> rotation_check(const MenusApp& app, const Value& given) {
    const Value* angle = params::member(given, "angle");
    if (angle == nullptr) return std::nullopt;
    // The kind is tested before the value is read, and signed and unsigned integers are separate
    // kinds, so both are accepted. An angle of 90, or a zero stored as a floating-point number,
    // fails the test and the item gets no mark.
    const bool integer_zero = (angle->kind() == base::json::Kind::U64 && angle->as_u64() == 0) ||
                              (angle->kind() == base::json::Kind::I64 && angle->as_i64() == 0);
    if (!integer_zero) return std::nullopt;
    const velmora_engine::DocState* state = app.session.active_doc();
    // Without a document the item still counts as one that can be checked, but is off. The story
    // direction check answers nothing in the same case.
    if (state == nullptr) return false;
    // The rotation is read from the first page of each spread. The empty test must come first,
    // since front() on an empty list is undefined.
    for (const auto& spread : state->doc->spreads)
        if (!spread->pages.empty() && spread->pages.front().view_rotation != 0) return false;
    return true;
}

std::optional<bool> story_direction_check(const MenusApp& app, const Value& given) {
    const Value* vertical = params::member(given, "vertical");
    if (vertical == nullptr || !vertical->is_bool()) return std::nullopt;
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    const auto* story = story_in_question(*state);
    if (story == nullptr) return std::nullopt;
    // Comparing instead of returning the flag lets two entries share this check: for a vertical
    // story, the entry with true is on and the one with false is off.
    return story->vertical == vertical->as_bool();
}

}  // namespace

// Looks the key up first among the switches, which ignore the parameters, then among the keys
// whose mark depends on parameters or on the document. A key found in neither gives nothing, which
// differs from off. The switch table is rebuilt on each call because it holds current values, not
// references.
std::optional<bool> checked(const MenusApp& app, std::string_view key, const Value& given) {
    const UiState& ui = app.ui;
    // The plain switches of the interface state.
    const std::pair<std::string_view, bool> switches[] = {
        {"view.rulers", ui.rulers},
        {"view.guides", ui.guides},
        {"view.frameEdges", ui.frame_edges},
        {"view.textThreads", ui.text_threads},
        {"view.baselineGrid", ui.baseline_grid},
        {"view.taggedFrames", ui.tagged_frames},
        {"view.tagMarkers", ui.tag_markers},
        {"view.hiddenCharacters", ui.hidden_characters},
        {"view.proofColors", ui.proof_colors},
        {"view.overprintPreview", ui.overprint_preview},
        {"view.flattenerPreview", ui.flattener_preview},
        {"view.smartGuides", ui.smart_guides},
        {"view.snapToGuides", ui.snap_to_guides},
        {"view.snapToDocumentGrid", ui.snap_to_document_grid},
        {"view.fastDisplay", ui.display_quality == DisplayQuality::Fast},
        {"view.typicalDisplay", ui.display_quality == DisplayQuality::Typical},
        {"view.highQualityDisplay", ui.display_quality == DisplayQuality::High},
        {"view.togglePreview", ui.screen_mode == ScreenMode::Preview},
        {"edit.dynamicSpelling", ui.dynamic_spelling},
        {"window.controlBar", ui.control_bar},
        {"window.taskBar", ui.task_bar},
        {"window.taskBarPin", ui.task_bar_pin.has_value()},
        {"window.toolsDoubleColumn", ui.tools_double_column},
        {"window.split", app.split_view},
        {"window.newWindow", app.second_window},
    };
    for (const auto& [name, on] : switches)
        if (name == key) return on;

    if (key == "view.screenMode") return screen_mode_check(ui.screen_mode, given);
    if (key == "view.proofSetup") return proof_setup_check(ui.proof_setup, given);
    if (key == "view.rotateSpread") return rotation_check(app, given);
    if (key == "window.workspace") {
        const auto name = params::text(given, "name");
        // A missing name gives off here, not nothing, because the whole expression is a bool.
        return name && *name == ui.workspace;
    }
    if (key == "window.brightness") {
        const auto name = params::text(given, "brightness");
        // The enum value is used as an index without a bounds check, so the names must stay in the
        // order of the enumerators, with one for each. Value 0 reads "dark", value 4
        // "highContrast".
        return name && *name == kItemBrightnessNames[static_cast<std::size_t>(ui.brightness)];
    }
    if (key == "app.language") return item_text_param(given, "lang") == ui.language;
    if (key == "app.flattener") return item_text_param(given, "preset") == ui.flattener;
    if (key == "changes.track") {
        const velmora_engine::DocState* state = app.session.active_doc();
        return state != nullptr && state->doc->settings->track_changes;
    }
    if (key == "type.storyDirection") return story_direction_check(app, given);
    return std::nullopt;
}

// No reason is returned when there is no active document. That case is left to menu_enabled, which
// decides it by the kind of key.
std::optional<std::string> action_unavailable(const velmora_engine::Session& session, std::string_view key) {
    const velmora_engine::DocState* state = session.active_doc();
    if (state == nullptr) return std::nullopt;
    // Null when nothing is selected or the first id does not resolve, so both flags below test it
    // before reading the content.
    const velmora_doc::item::Item* first =
        state->selection.items.empty() ? nullptr : state->doc->item(state->selection.items.front());
    const bool first_text_frame =
        first != nullptr && std::holds_alternative<velmora_doc::item::TextFrame>(first->content);
    const bool first_graphic = first != nullptr && std::holds_alternative<velmora_doc::item::Graphic>(first->content);
    if (key == "app.insertTableDialog" || key == "app.insertXrefDialog" || key == "app.insertCurrentPageNumber") {
        if (!state->selection.text) return "place the insertion point in text";
        return std::nullopt;
    }
    if (key == "app.storyEditor") {
        // One text frame anywhere in the selection is enough. With a graphic selected first and a
        // text frame second, the Story Editor is allowed, while app.placeAndLink, which looks at
        // the first item only, is refused.
        const bool text_frame = std::ranges::any_of(state->selection.items, [&](velmora_doc::ids::ItemId id) {
            const velmora_doc::item::Item* item = state->doc->item(id);
            return item != nullptr && std::holds_alternative<velmora_doc::item::TextFrame>(item->content);
        });
        if (!state->selection.text && !text_frame) return "select a text frame or place the cursor in text";
        return std::nullopt;
    }
    if (key == "app.placeAndLink") {
        if (!first_text_frame) return "select a text frame";
        return std::nullopt;
    }
    if (key.starts_with("fit.")) {
        const bool graphic = std::ranges::any_of(state->selection.items, [&](velmora_doc::ids::ItemId id) {
            const velmora_doc::item::Item* item = state->doc->item(id);
            return item != nullptr && std::holds_alternative<velmora_doc::item::Graphic>(item->content);
        });
        if (!graphic) return "select a frame with a placed graphic";
        return std::nullopt;
    }
    if (key == "app.layerOptions") {
        if (!first_graphic) return "select a frame with a placed graphic";
        return std::nullopt;
    }
    if (key == "app.graphicCell") {
        const auto* spec = session_command(session, "table.placeGraphic");
        // The item borrows the test of the engine command table.placeGraphic. A command without a
        // test sets no condition, and calling an empty one must be avoided.
        if (spec != nullptr && spec->enabled != nullptr) {
            if (!spec->enabled(session)) return "place the insertion point in a table cell";
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> action_unavailable(const MenusApp& app, std::string_view key) {
    if (key == "app.deleteAllGuides") {
        const velmora_engine::DocState* state = app.session.active_doc();
        if (state == nullptr) return std::nullopt;
        // The spread the action deletes from: the first parent while parents are shown, else the one in view.
        const velmora_doc::edit::SpreadRef ref =
            state->show_parents ? velmora_doc::edit::SpreadRef::parent(0)
                                : velmora_doc::edit::SpreadRef::doc(page_spread_in_view(app, *state->doc));
        // The lookup may find no spread. That is treated like a spread without guides and gives
        // the same reason.
        const velmora_doc::page::Spread* spread = state->doc->spread(ref);
        const bool any = spread != nullptr && std::ranges::any_of(spread->pages, [](const velmora_doc::page::Page& page) {
                             return !page.guides.empty();
                         });
        if (!any) return "the spread in view has no guides";
        return std::nullopt;
    }
    return action_unavailable(app.session, key);
}

// Adds the check that needs the view, then defers to the session overload, which repeats the
// selection checks. A caller that uses the session overload directly does not get the guide check.
bool menu_enabled(const MenusApp& app, std::string_view key) {
    return !action_unavailable(app, key) && menu_enabled(app.session, key);
}

// The order of the tests matters: a missing selection refuses first, then come the fitting keys,
// the UI actions and the engine commands. A key that is both a UI action and a command is
// therefore judged as a UI action.
bool menu_enabled(const velmora_engine::Session& session, std::string_view key) {
    const auto passes = [&](const velmora_engine::cmd::CommandSpec& spec) {
        return spec.enabled == nullptr || spec.enabled(session).has_value();
    };
    if (action_unavailable(session, key)) return false;
    // The fitting keys share the test of the one command object.fit, and stay enabled if the
    // registry lacks it.
    if (key.starts_with("fit.")) {
        const auto* fit = session_command(session, "object.fit");
        return fit == nullptr || passes(*fit);
    }
    if (find_ui_action(key) != nullptr) {
        if (session.active_doc() != nullptr) return true;
        // With no document the prefix decides: window.split passes, view.rulers would not.
        return key.starts_with("app.") || key.starts_with("window.") || key.starts_with("help.");
    }
    if (const auto* spec = session_command(session, key)) return passes(*spec);
    // A key that neither table knows is left enabled.
    return true;
}

// The focus test comes first, so Undo stays enabled for the field even when the document would
// refuse it. Keys outside the list, such as edit.pasteInPlace, follow the usual rules even while a
// field has the focus.
bool native_menu_enabled(const velmora_engine::Session& session, const Frame& frame, std::string_view key) {
    if (frame.text_field_focused() && std::ranges::find(kTextEditKeys, key) != kTextEditKeys.end()) return true;
    return menu_enabled(session, key);
}

}  // namespace velmora_ui::menus
