/*
 * Turns panel commands into checked changes of the docking layout and stores the result in app.ui.
 * command picks a route: named actions go to change, a serialized docking action goes to dock_raw.
 * Both take a copy from dock_base_layout, edit it through dock_apply and hand it to
 * dock_store_layout, so a failure on the way leaves the stored layout as it was. Places of closed
 * or floated panels are kept in app.ui.docking_hidden, which dock and activate read to put a panel
 * back. Helpers that return an optional string report failure by a set value and success by an
 * empty one.
 */
#include "ui/panel_docking.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>

#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "ui/app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/drawing.hpp"

namespace velmora_ui::panel_docking {
namespace {

namespace model = tovel_ui::docking::model;
using base::json::Object;
using base::json::Value;

// At most this many remembered places are carried through a change.
constexpr std::size_t kDockHiddenKept = 64;
// The longest split path a raw docking action may name.
constexpr std::size_t kDockRawSplitPath = 64;

constexpr const char* kDockPanelError = "panel must name a registered panel";
constexpr const char* kDockInvalidLayout = "saved panel layout is invalid; reset the workspace first";

// Folds only A to Z, so bytes of non-ASCII letters must match exactly; the length test first keeps
// the indexing of b in range.
bool dock_ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// True only for text that already is the id: "Pages" normalizes to "pages", differs from it and is
// refused.
bool dock_canonical(std::string_view id) {
    const auto found = normalize(id);
    return found && *found == id;
}

// The panel a parameter names, when it is a string naming one.
std::optional<std::string> dock_param_panel(const Value& params, std::string_view key) {
    // Absent, non-string and unknown names all give an empty result here; callers that must tell
    // absent from wrong ask dock_has first.
    const Value* given = params.is_object() ? params.find(key) : nullptr;
    const auto* text = given != nullptr ? given->if_string() : nullptr;
    if (text == nullptr) return std::nullopt;
    const auto id = normalize(*text);
    return id ? std::optional<std::string>(std::string(*id)) : std::nullopt;
}

bool dock_has(const Value& params, std::string_view key) { return params.is_object() && params.find(key) != nullptr; }

// The layout a command starts from: the stored one, or the older arrangement's.
std::expected<model::Zavedu, std::string> dock_base_layout(VelmoraApp& app) {
    // The layout built from the older keys is not stored at this point; that happens only if the
    // whole change succeeds.
    if (!app.ui.docking) return legacy(app);
    const model::Zavedu* layout = checked_layout(app);
    if (layout == nullptr) return std::unexpected(kDockInvalidLayout);
    // Returned by value, so the caller edits its own copy and the shared checked layout stays
    // constant.
    return *layout;
}

// A stored place that no longer reads as a location becomes an empty result, which callers treat
// like having no remembered place.
std::optional<model::Location> dock_read_place(const DockingPlace& place) {
    auto read = base::json::read<model::Location>(place.value);
    return read ? std::optional<model::Location>(std::move(*read)) : std::nullopt;
}

std::expected<DockingPlace, std::string> dock_place(const model::Location& location) {
    auto written = base::json::to_value(location);
    if (!written) return std::unexpected(written.error().text());
    return DockingPlace{std::move(*written)};
}

// The remembered places a change works on: recognised keys only, the first
// ones in byte order, at most 64. While the stored map already is that, it is
// read in place rather than copied; the change's own edits wait for the commit,
// so a change that fails leaves the stored map untouched either way.
class DockWorkingPlaces {
public:
    // Walks the stored keys and copies only when needed. Exactly 64 recognised keys pass
    // untouched; a 65th key, or one that names no panel, makes filter build a trimmed map.
    explicit DockWorkingPlaces(const std::map<std::string, DockingPlace>& stored) : stored_(stored) {
        std::size_t recognised = 0;
        for (const auto& [key, place] : stored) {
            if (recognised == kDockHiddenKept || !normalize(key)) {
                filter(stored);
                return;
            }
            ++recognised;
        }
    }

    // Searches the edits from newest to oldest, so the last edit of a panel wins and an erase
    // hides the stored place. The pointer may dangle after the next erase or assign, because the
    // edit list can reallocate.
    [[nodiscard]] const DockingPlace* find(const std::string& panel) const {
        for (auto edit = edits_.rbegin(); edit != edits_.rend(); ++edit)
            if (edit->first == panel) return edit->second ? &*edit->second : nullptr;
        // Both sides are const lvalues of the same map type, so this binds a reference and copies
        // nothing.
        const auto& places = filtered_ ? *filtered_ : stored_;
        const auto found = places.find(panel);
        return found != places.end() ? &found->second : nullptr;
    }
    void erase(const std::string& panel) { edits_.emplace_back(panel, std::nullopt); }
    // Edits are not counted against the limit: 64 kept places plus one new panel commit as 65, and
    // the next change trims them again.
    void assign(const std::string& panel, DockingPlace place) { edits_.emplace_back(panel, std::move(place)); }

    // Replaces the stored map (the one this was made from) by the working places.
    void commit(std::map<std::string, DockingPlace>& stored) && {
        if (filtered_) stored = std::move(*filtered_);
        for (auto& [panel, place] : edits_) {
            if (place) stored.insert_or_assign(panel, std::move(*place));
            else stored.erase(panel);
        }
    }

private:
    void filter(const std::map<std::string, DockingPlace>& stored) {
        filtered_.emplace();
        for (const auto& [key, place] : stored) {
            // The map iterates in byte order of its keys, so stopping at the limit keeps the first
            // 64 recognised ones.
            if (filtered_->size() == kDockHiddenKept) break;
            if (normalize(key)) filtered_->emplace(key, place);
        }
    }

    // A reference, not a copy: the map must outlive this object and stay unmodified until commit.
    const std::map<std::string, DockingPlace>& stored_;
    // Set only when the stored map needed trimming; a set but empty map still replaces the stored
    // one on commit.
    std::optional<std::map<std::string, DockingPlace>> filtered_;
    // In call order; an empty place stands for an erase.
    std::vector<std::pair<std::string, std::optional<DockingPlace>>> edits_;
};

// Copies just the root into an empty layout, so contains can answer for docked panels without
// counting those in floating windows.
bool dock_in_tree(const model::Zavedu& layout, std::string_view panel) {
    if (!layout.root) return false;
    model::Zavedu tree;
    tree.root = layout.root;
    return tree.contains(panel);
}

// Returns the error text, or nothing on success, so callers test it as "if (auto failed = ...)".
std::optional<std::string> dock_apply(model::Zavedu& layout, model::Action action) {
    if (auto done = layout.apply(std::move(action)); !done) return done.error().text();
    return std::nullopt;
}

// Stores a layout and the older keys that follow it. Every layout stored here
// came out of a checked docking change on a valid layout, with catalogue ids
// only, so it is kept beside its value as checked.
std::expected<Value, std::string> dock_store_layout(VelmoraApp& app, model::Zavedu layout) {
    // Serializing comes first because it can fail, and at this point nothing in app.ui has been
    // touched.
    auto written = base::json::to_value(layout);
    if (!written) return std::unexpected(written.error().text());
    // Must run before the next line moves the layout away.
    app.ui.floating = sync_legacy(layout);
    // Value and checked layout are replaced together, so checked_layout never returns a layout
    // that belongs to an older value.
    app.ui.docking = DockingLayout{*written, std::make_shared<const model::Zavedu>(std::move(layout))};
    return std::move(*written);
}

std::expected<Value, std::string> dock_commit(VelmoraApp& app, std::string_view action, const std::string& panel,
                                              model::Zavedu layout, DockWorkingPlaces kept) {
    // The one step here that can fail, so it runs before the remembered places and the view state
    // are changed.
    auto written = dock_store_layout(app, std::move(layout));
    if (!written) return std::unexpected(written.error());
    std::move(kept).commit(app.ui.docking_hidden);
    // The flyout belongs to the older arrangement; legacy has already merged its panel into the
    // tabs if the change started from there.
    app.ui.open_panel.reset();
    // Closing clears the visible panel and the focus request; the other actions point both at the
    // panel and expand the dock, float included.
    const bool closing = action == "close";
    app.ui.visible_panel = closing ? std::nullopt : std::optional<std::string>(panel);
    app.ui.panel_focus = closing ? std::nullopt : std::optional<std::string>(panel);
    if (!closing) app.ui.dock_expanded = true;
    base::json::Array floating;
    // dock_store_layout has just refilled this list from the new layout, so the reply names the
    // panels floating after the change.
    for (const auto& pair : app.ui.floating) floating.push_back(Value(pair.first));
    return Value(Object{{"floating", Value(std::move(floating))}, {"zavedu", std::move(*written)}, {"panel", panel}});
}

// Steps shared by dock and move once the remembered place is not used.
std::optional<std::string> dock_to_anchor(const Value& params, model::Zavedu& layout, const std::string& panel) {
    // Parameter "anchor" wins over "onto". One that is given but names no panel is an error rather
    // than a reason to pick another anchor.
    std::optional<std::string> anchor;
    if (dock_has(params, "anchor") || dock_has(params, "onto")) {
        anchor = dock_param_panel(params, dock_has(params, "anchor") ? "anchor" : "onto");
        if (!anchor) return "anchor must name a registered panel";
    } else {
        // The panel itself is left out, so it is never chosen as its own anchor.
        anchor = first_root(layout, panel);
    }
    // Read before the anchor is looked at, so a bad zone is refused even when there is no anchor
    // to apply it to.
    auto place = placement(params);
    if (!place) return place.error();
    if (anchor) {
        // A closed panel has to be in the layout before Move can relocate it.
        if (auto failed = ensure(layout, panel)) return failed;
        return dock_apply(layout, model::action::Move{panel, *anchor, std::move(*place)});
    }
    // No other panel is docked, so there is nothing to move beside. A panel still held, for
    // example in a floating window, is closed first and then opened without an anchor.
    if (layout.contains(panel))
        if (auto failed = dock_apply(layout, model::action::Close{panel})) return failed;
    return dock_apply(layout, model::action::Open{panel, std::nullopt});
}

// Whether a raw action names only catalogue ids and a bounded split path.
bool dock_raw_action_sound(const model::Action& action) {
    return std::visit(
        [](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            // A split, or a tab without "before", carries no panel id to check; a "before" id must
            // be spelled exactly, since raw actions are applied without normalizing.
            const auto placement_sound = [](const model::Placement& p) {
                const auto* tab = std::get_if<model::placement::Tab>(&p);
                return tab == nullptr || !tab->before || dock_canonical(*tab->before);
            };
            // A resize is checked by its path length alone: 64 steps pass, 65 are refused.
            if constexpr (std::is_same_v<A, model::action::ResizeSplit>) {
                return a.path.size() <= kDockRawSplitPath;
            } else if constexpr (std::is_same_v<A, model::action::Move> || std::is_same_v<A, model::action::OpenAt>) {
                return dock_canonical(a.panel) && dock_canonical(a.anchor) && placement_sound(a.placement);
            } else if constexpr (std::is_same_v<A, model::action::Open>) {
                return dock_canonical(a.panel) && (!a.anchor || dock_canonical(*a.anchor));
            } else {
                // Catches the remaining action types. A new type without a panel member fails to
                // compile here; one with further ids needs its own branch, or only its panel is
                // checked.
                return dock_canonical(a.panel);
            }
        },
        static_cast<const model::Action::variant&>(action));
}

// Applies one action exactly as given: unlike change it neither opens a missing panel first nor
// restores a remembered place. The steps that can fail run before app.ui is written.
std::expected<Value, std::string> dock_raw(VelmoraApp& app, const Value& params) {
    const Value* given = params.is_object() ? params.find("action") : nullptr;
    if (given == nullptr) return std::unexpected("action is required");
    auto action = base::json::read<model::Action>(*given);
    if (!action) return std::unexpected(action.error().text());
    if (!dock_raw_action_sound(*action))
        return std::unexpected("docking action contains an unknown panel or an excessive split path");
    auto layout = dock_base_layout(app);
    if (!layout) return std::unexpected(layout.error());

    // Taken before the action is applied, because afterwards the old place can no longer be asked
    // for.
    std::optional<std::pair<std::string, model::Location>> remembered;
    // A close remembers any place; a float remembers only a docked one, so moving an already
    // floating window does not overwrite the way back to the dock. A failed lookup remembers
    // nothing and leaves the error to dock_apply.
    const auto remember = [&](const std::string& panel, bool floating_too) {
        auto found = layout->location(panel);
        if (found && (floating_too || !found->floating)) remembered.emplace(panel, std::move(*found));
    };
    if (const auto* close = std::get_if<model::action::Close>(&*action)) remember(close->panel, true);
    if (const auto* floated = std::get_if<model::action::Float>(&*action)) remember(floated->panel, false);
    const bool shows = std::holds_alternative<model::action::Activate>(*action) ||
                       std::holds_alternative<model::action::Open>(*action) ||
                       std::holds_alternative<model::action::OpenAt>(*action);
    // Copied out here because the action is moved into dock_apply below. Actions without a panel
    // give an empty string, which is not used since they do not count as showing one.
    const std::string shown =
        std::visit([](const auto& a) -> std::string {
            if constexpr (requires { a.panel; }) return a.panel;
            else return {};
        }, static_cast<const model::Action::variant&>(*action));
    if (auto failed = dock_apply(*layout, std::move(*action))) return std::unexpected(*failed);

    std::optional<DockingPlace> place;
    // Serialized before the layout is stored, so a failure here still leaves app.ui unchanged.
    if (remembered) {
        auto written = dock_place(remembered->second);
        if (!written) return std::unexpected(written.error());
        place = std::move(*written);
    }
    auto stored = dock_store_layout(app, std::move(*layout));
    if (!stored) return std::unexpected(stored.error());
    if (place) app.ui.docking_hidden.insert_or_assign(remembered->first, std::move(*place));
    if (shows) {
        app.ui.visible_panel = shown;
        app.ui.panel_focus = shown;
        app.ui.dock_expanded = true;
    } else if (app.ui.visible_panel && !app.ui.docking->checked->contains(*app.ui.visible_panel)) {
        // The action removed the panel that was showing, for example a close of "pages" while
        // "pages" was visible. The checked layout read in the condition was set by
        // dock_store_layout just above.
        app.ui.visible_panel.reset();
    }
    app.ui.open_panel.reset();
    return Value(Object{{"zavedu", std::move(*stored)}});
}

bool dock_stored_holds(VelmoraApp& app, std::string_view panel) {
    if (!app.ui.docking) return false;
    if (const model::Zavedu* layout = checked_layout(app)) return layout->contains(panel);
    // The value did not pass as valid, but if it can still be read its panels are asked all the
    // same.
    auto layout = base::json::read<model::Zavedu>(app.ui.docking->value);
    return layout && layout->contains(panel);
}

}  // namespace

// Compares each row's id and label and returns the first match, so "paragraph styles" gives
// "paragraphStyles" through its label. The view points into PANELS and stays usable after the text
// is gone.
std::optional<std::string_view> normalize(std::string_view text) {
    const std::string_view trimmed = base::utf8::trim_white_space(text);
    for (const PanelRow& row : PANELS)
        if (dock_ascii_iequal(trimmed, row.id) || dock_ascii_iequal(trimmed, row.label)) return row.id;
    return std::nullopt;
}

const model::Zavedu* checked_layout(VelmoraApp& app) {
    if (!app.ui.docking) return nullptr;
    DockingLayout& stored = *app.ui.docking;
    // Only success is kept: a value that fails is read and checked again on each call. The
    // returned pointer lasts until app.ui.docking is replaced, so take a copy before running a
    // change.
    if (!stored.checked) {
        auto layout = base::json::read<model::Zavedu>(stored.value);
        if (!layout || !valid(*layout)) return nullptr;
        stored.checked = std::make_shared<const model::Zavedu>(std::move(*layout));
    }
    return stored.checked.get();
}

bool valid(const model::Zavedu& layout) {
    if (!layout.validate()) return false;
    // Requires exact ids because later lookups compare strings directly; a layout holding "Pages"
    // is refused although normalize would accept the name.
    return std::ranges::all_of(layout.panels(), [](const model::PanelId* id) { return dock_canonical(*id); });
}

std::optional<std::string> first_root(const model::Zavedu& layout, std::string_view panel) {
    if (!layout.root) return std::nullopt;
    // The root is copied into a layout without floating windows, so panels lists docked ones only.
    // The ids point into this local copy, hence the result is a string of its own.
    model::Zavedu tree;
    tree.root = layout.root;
    for (const model::PanelId* id : tree.panels())
        if (*id != panel) return *id;
    return std::nullopt;
}

// With only "pages" docked, ensuring "layers" passes "pages" as the anchor, while ensuring "pages"
// itself passes none.
std::optional<std::string> ensure(model::Zavedu& layout, std::string_view panel) {
    return dock_apply(layout, model::action::Open{std::string(panel), first_root(layout, panel)});
}

model::Zavedu legacy(const VelmoraApp& app) {
    model::Zavedu layout;
    // The first tab stays active when dock_tab matches none of the three.
    model::node::Tabs tabs{{"properties", "pages", "layers"}, 0};
    for (std::size_t i = 0; i < tabs.panels.size(); ++i)
        if (tabs.panels[i] == app.ui.dock_tab) tabs.active = i;
    // Set before the loop so that contains already sees the fixed tabs. The root gets a copy; tabs
    // is still needed for the flyout's panel.
    layout.root = model::Node(tabs);
    for (const auto& [written, corner] : app.ui.floating) {
        const auto id = normalize(written);
        // Skips unknown names, non-finite corners and panels already placed, be it as a fixed tab
        // or by an earlier entry, so no panel ends up in the layout twice.
        if (!id || layout.contains(*id) || !std::isfinite(corner[0]) || !std::isfinite(corner[1])) continue;
        // One window per panel: a corner of (100, 50) becomes the rectangle 100, 50, 280, 360.
        layout.floating.push_back(
            model::Floating{{std::string(*id)}, 0, {corner[0], corner[1], kLegacyFloatWidth, kLegacyFloatHeight}});
    }
    if (app.ui.open_panel) {
        const auto id = normalize(*app.ui.open_panel);
        if (id && !layout.contains(*id)) {
            tabs.panels.emplace_back(*id);
            // With the three fixed tabs the flyout's panel becomes the fourth, so index 3 is
            // active. The root is then built anew, as it holds the earlier copy.
            tabs.active = tabs.panels.size() - 1;
            layout.root = model::Node(std::move(tabs));
        }
    }
    return layout;
}

std::vector<std::pair<std::string, std::array<float, 2>>> sync_legacy(const model::Zavedu& layout) {
    std::vector<std::pair<std::string, std::array<float, 2>>> pairs;
    // Panels sharing a window get the same corner: a window at (400, 140) with two panels gives
    // two pairs. Its size and active tab are not carried over.
    for (const model::Floating& window : layout.floating)
        for (const std::string& panel : window.panels) pairs.emplace_back(panel, std::array{window.rect[0], window.rect[1]});
    return pairs;
}

std::expected<float, std::string> number(const Value& params, std::string_view key, float fallback) {
    const Value* given = params.is_object() ? params.find(key) : nullptr;
    if (given == nullptr) return fallback;
    // A value of the wrong type turns into NaN, so the finite test below refuses it with the same
    // message. The range is tested as a double, before narrowing to float.
    const double value = given->is_number() ? given->as_f64() : NAN;
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(model::kMaxCoordinate))
        return std::unexpected(fmt::format("{} must be a finite coordinate", key));
    return static_cast<float>(value);
}

std::expected<model::Placement, std::string> placement(const Value& params) {
    // Parameter "before" wins: when it is given, "zone" is not read at all.
    if (dock_has(params, "before")) {
        auto before = dock_param_panel(params, "before");
        if (!before) return std::unexpected("before must name a panel");
        return model::Placement(model::placement::Tab{std::move(*before)});
    }
    if (dock_has(params, "zone")) {
        const auto* zone = params.find("zone")->if_string();
        if (zone == nullptr) return std::unexpected("zone must be a string");
        if (*zone == "tab") return model::Placement(model::placement::Tab{});
        // Zone names are matched with their exact case, unlike panel names. "center" gives a split
        // placement with the center zone, not the plain tab placement that "tab" gives.
        constexpr std::pair<std::string_view, model::Zone> kDockZones[] = {
            {"center", model::Zone::Center}, {"left", model::Zone::Left},     {"right", model::Zone::Right},
            {"top", model::Zone::Top},       {"bottom", model::Zone::Bottom},
        };
        for (const auto& [name, value] : kDockZones)
            if (*zone == name) return model::Placement(model::placement::Split{value});
        return std::unexpected("zone must be tab, center, left, right, top or bottom");
    }
    return model::Placement(model::placement::Tab{});
}

// Works on a copy of the layout and on pending edits of the remembered places; dock_commit writes
// both at the end, so an early return leaves app.ui as it was.
std::expected<Value, std::string> change(VelmoraApp& app, std::string_view action, const Value& params) {
    const auto named = dock_param_panel(params, "panel");
    if (!named) return std::unexpected(kDockPanelError);
    const std::string& panel = *named;
    auto base = dock_base_layout(app);
    if (!base) return std::unexpected(base.error());
    model::Zavedu& layout = *base;
    DockWorkingPlaces kept(app.ui.docking_hidden);
    const auto fail = [](std::string text) -> std::expected<Value, std::string> { return std::unexpected(std::move(text)); };

    if (action == "activate") {
        if (!layout.contains(panel)) {
            // A failed restore is ignored on purpose: ensure below then opens the panel beside the
            // first docked one.
            if (const DockingPlace* found = kept.find(panel))
                if (auto location = dock_read_place(*found)) (void)layout.restore(panel, *location);
        }
        if (auto failed = ensure(layout, panel)) return fail(*failed);
        // Dropped even when the panel was already present, so activating a floating panel forgets
        // its docked place.
        kept.erase(panel);
    } else if (action == "close") {
        // Read before Close removes the panel; a panel that is not in the layout ends the action
        // here with the model's error.
        auto location = layout.location(panel);
        if (!location) return fail(location.error().text());
        auto place = dock_place(*location);
        if (!place) return fail(place.error());
        kept.assign(panel, std::move(*place));
        if (auto failed = dock_apply(layout, model::action::Close{panel})) return fail(*failed);
    } else if (action == "float") {
        model::FloatRect rect{};
        // The order must match the rectangle's: x, y, width, height. With only x given as 50 the
        // window gets 50, 140, 300, 400.
        constexpr std::pair<std::string_view, float> kDockFloatKeys[] = {
            {"x", 400.0F}, {"y", 140.0F}, {"width", 300.0F}, {"height", 400.0F}};
        for (std::size_t i = 0; i < rect.size(); ++i) {
            auto value = number(params, kDockFloatKeys[i].first, kDockFloatKeys[i].second);
            if (!value) return fail(value.error());
            rect[i] = *value;
        }
        // Opens a closed panel first, so the place remembered below can be the one it was just
        // given, replacing an older one.
        if (auto failed = ensure(layout, panel)) return fail(*failed);
        // An already floating panel keeps its earlier docked place, so a later dock can still
        // return to it.
        if (auto location = layout.location(panel); location && !location->floating) {
            auto place = dock_place(*location);
            if (!place) return fail(place.error());
            kept.assign(panel, std::move(*place));
        }
        if (auto failed = dock_apply(layout, model::action::Float{panel, rect})) return fail(*failed);
    } else {
        // Dock and move share this branch. Only "anchor" and "onto" count as a destination; a zone
        // alone does not, so dock tries the remembered place first and reads the zone only if that
        // fails.
        const bool destined = dock_has(params, "anchor") || dock_has(params, "onto");
        if (action == "move" && !destined) return fail("move requires a destination panel");
        bool restored = false;
        if (!destined) {
            const DockingPlace* found = kept.find(panel);
            std::optional<model::Location> location = found != nullptr ? dock_read_place(*found) : std::nullopt;
            // Usable only if it was docked and its anchor, if it had one, is still docked; an
            // anchor since closed or floated sends the panel to dock_to_anchor.
            if (location && !location->floating && (!location->anchor || dock_in_tree(layout, *location->anchor))) {
                // Tried on a copy, so a failed restore leaves the layout intact for
                // dock_to_anchor. The panel may still be held elsewhere, hence the close before
                // the restore.
                model::Zavedu copy = layout;
                if (copy.contains(panel))
                    if (auto failed = dock_apply(copy, model::action::Close{panel})) return fail(*failed);
                if (copy.restore(panel, *location)) {
                    layout = std::move(copy);
                    kept.erase(panel);
                    restored = true;
                }
            }
        }
        if (!restored)
            if (auto failed = dock_to_anchor(params, layout, panel)) return fail(*failed);
    }
    return dock_commit(app, action, panel, std::move(layout), std::move(kept));
}

std::optional<std::string> close_visible(VelmoraApp& app) {
    // Without a docking layout only the flyout can be showing; clearing it here avoids turning the
    // older arrangement into a stored layout.
    if (!app.ui.docking) {
        app.ui.open_panel.reset();
        return std::nullopt;
    }
    if (!app.ui.visible_panel) return std::nullopt;
    // The parameters carry their own copy of the name, as dock_commit clears visible_panel during
    // the call. After a failure it stays set.
    auto closed = change(app, "close", Value(Object{{"panel", *app.ui.visible_panel}}));
    if (!closed) return closed.error();
    return std::nullopt;
}

// The outer optional says whether the key is answered here, the inner expected how the change
// went.
std::optional<std::expected<Value, std::string>> command(VelmoraApp& app, std::string_view key, const Value& params) {
    constexpr std::pair<std::string_view, std::string_view> kDockCommands[] = {
        {"window.panel.activate", "activate"}, {"window.panel.dock", "dock"},   {"window.panel.move", "move"},
        {"window.panel.float", "float"},       {"window.panel.close", "close"}, {"window.dockPanel", "dock"},
        {"window.floatPanel", "float"},
    };
    for (const auto& [name, action] : kDockCommands)
        if (key == name) return change(app, action, params);
    if (key == "window.panel.zavedu") return dock_raw(app, params);
    // The commands above work without a stored layout and create one from the older keys; the two
    // below are left unanswered until there is one.
    if (!app.ui.docking) return std::nullopt;
    if (key == "window.panel") return change(app, "activate", params);
    // A toggle that ignores its parameters: a table panel held in the layout, docked or floating,
    // is closed, otherwise it is activated.
    if (key == "app.tablePanel")
        return change(app, dock_stored_holds(app, "table") ? "close" : "activate", Value(Object{{"panel", "table"}}));
    return std::nullopt;
}

void panel_menu(VelmoraApp& app, std::string_view panel) {
    const auto id = normalize(panel);
    if (!id) return;
    const std::string_view language = app.ui.language;
    // Closes the popup whether or not the command worked; the status text changes only on failure.
    const auto report = [&](const std::expected<Value, std::string>& outcome) {
        if (!outcome) app.ui.status = outcome.error();
        ImGui::CloseCurrentPopup();
    };
    // The entries take the interface language, laid out right to left where it is.
    if (menus::menu_item("dock.floatPanel", std::string(i18n::tr(language, "Float Panel"))))
        report(app.run("window.panel.float", Object{{"panel", std::string(*id)}}));
    (void)menus::clipped_submenu(i18n::tr(language, "Group with"), [&] {
        // One row for each other panel, 38 in all. At 20 pixels a row that would be 760, so the
        // list is capped at 360 and scrolls.
        const float rows = static_cast<float>(PANELS.size() - 1) * ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("##group-with", ImVec2(220, std::min(rows, 360.0F)));
        for (const PanelRow& row : PANELS) {
            if (row.id == *id) continue;
            if (!menus::menu_item(row.id, std::string(i18n::tr(language, row.label)))) continue;
            auto outcome = app.run("window.panel.activate", Object{{"panel", std::string(row.id)}});
            // The target is activated first so that it is in the layout to serve as anchor. If
            // that fails the move is skipped and the activation's error is the one reported.
            if (outcome)
                outcome =
                    app.run("window.panel.move", Object{{"panel", std::string(*id)}, {"anchor", std::string(row.id)}});
            report(outcome);
        }
        ImGui::EndChild();
    }, "dock.groupWith");
}

}  // namespace velmora_ui::panel_docking
