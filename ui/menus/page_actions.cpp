// Menu entries and one-key shortcuts that fill in an engine command from the
// view (the page or spread in view), the frame-fitting entries, and the colour
// shortcuts of the fill and stroke proxy.
#include "ui/menus/menus_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/control/params.hpp"
#include "ui/menus/menus.hpp"
#include "ui/toolbar/colour_actions.hpp"

namespace velmora_ui::menus {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

// The spread holding the page in view (page 0 without one); spread 0 when
// the page lies past the last spread.

Outcome page_delete_all_guides(MenusApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::unexpected(std::string("no document open"));
    // The command takes two forms of spread: an object naming a parent by kind and index while
    // parents are shown, or a bare zero-based index for a document spread.
    Value spread = state->show_parents ? Value(Object{{"kind", "parent"}, {"index", 0}})
                                       : Value(static_cast<std::uint64_t>(page_spread_in_view(app, *state->doc)));
    return app.run("guide.deleteAll", Object{{"spread", std::move(spread)}});
}

Outcome page_delete(MenusApp& app) {
    if (app.session.active_doc() == nullptr) return std::unexpected(std::string("no document open"));
    Array pages;
    // Page indexes count from 0, and without a current page this falls back to 0. The command
    // takes a list, so the single page is wrapped in an array.
    pages.emplace_back(static_cast<std::uint64_t>(canvas::current_page(app.canvas_app).value_or(0)));
    return app.run("zavedu.pages.delete", Object{{"pages", std::move(pages)}});
}

Outcome page_duplicate_spread(MenusApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::unexpected(std::string("no document open"));
    const auto spread = static_cast<std::uint64_t>(page_spread_in_view(app, *state->doc));
    return app.run("zavedu.pages.duplicateSpread", Object{{"spread", spread}});
}

// The mode goes to the engine unchecked, so the strings in the table below must be spelled as
// object.fit expects them.
Outcome page_fit(MenusApp& app, std::string_view mode) {
    return app.run("object.fit", Object{{"mode", std::string(mode)}});
}

using PageActionFn = Outcome (*)(MenusApp&, const Value&);
// A plain function pointer is enough because the table's lambdas capture nothing; that also lets
// the table be constexpr. An entry that needs parameters reads them from the second argument, and
// the others ignore it.
struct PageAction {
    std::string_view key;
    PageActionFn run;
};

constexpr PageAction kPageActions[] = {
    {"app.deleteAllGuides", [](MenusApp& app, const Value&) { return page_delete_all_guides(app); }},
    {"app.deletePage", [](MenusApp& app, const Value&) { return page_delete(app); }},
    {"app.duplicateSpread", [](MenusApp& app, const Value&) { return page_duplicate_spread(app); }},
    {"app.insertCurrentPageNumber",
     [](MenusApp& app, const Value&) { return app.run("text.insert", Object{{"text", "\uE000"}, {"raw", true}}); }},
    {"fit.fillFrameProportionally", [](MenusApp& app, const Value&) { return page_fit(app, "fillProportionally"); }},
    {"fit.contentProportionally", [](MenusApp& app, const Value&) { return page_fit(app, "fitProportionally"); }},
    {"fit.frameToContent", [](MenusApp& app, const Value&) { return page_fit(app, "fitFrameToContent"); }},
    {"fit.contentToFrame", [](MenusApp& app, const Value&) { return page_fit(app, "fitContentToFrame"); }},
    {"fit.centerContent", [](MenusApp& app, const Value&) { return page_fit(app, "centerContent"); }},
    {"app.formattingAffectsText",
     [](MenusApp& app, const Value& given) -> Outcome {
         // The fallback is the opposite of the present setting, so a call without `on` toggles
         // while an explicit `on` sets. With the setting true and no `on`, it becomes false and
         // {"on": false} is returned.
         app.ui.formatting_affects_text =
             control::params::flag(given, "on", !app.ui.formatting_affects_text);
         return Value(Object{{"on", app.ui.formatting_affects_text}});
     }},
    {"color.defaultFillStroke", [](MenusApp& app, const Value&) { return toolbar::default_fill_stroke(app.toolbar_app); }},
    {"color.swapFillStroke", [](MenusApp& app, const Value&) { return toolbar::swap_fill_stroke(app.toolbar_app); }},
    {"color.toggleFillStroke", [](MenusApp& app, const Value&) { return toolbar::toggle_fill_stroke(app.toolbar_app); }},
    {"color.applyColor", [](MenusApp& app, const Value&) { return toolbar::apply_color(app.toolbar_app); }},
    {"color.applyGradient", [](MenusApp& app, const Value&) { return toolbar::apply_gradient(app.toolbar_app); }},
    {"color.applyNone",
     [](MenusApp& app, const Value&) -> Outcome {
         // The proxy's front side decides the target: the flag is handed over as it stands when
         // the key is pressed, so the same shortcut can act on stroke or fill.
         return app.apply_swatch(app.ui.stroke_in_front, "[None]", std::nullopt);
     }},
};

}  // namespace

// Walks the spreads with a running page count. With spreads of 1, 2 and 2 pages, page 2 gives
// totals 1 and then 3, so the result is spread 1. Page 5 is never exceeded by the final total of 5
// and ends at the fallback 0, as does a document without spreads.
std::size_t page_spread_in_view(const MenusApp& app, const velmora_engine::Document& doc) {
    const std::size_t page = canvas::current_page(app.canvas_app).value_or(0);
    std::size_t total = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        total += doc.spreads[i]->pages.size();
        // The comparison is strict because `page` is an index and `total` a count: a first spread
        // of one page holds page 0 but not page 1. A spread without pages adds nothing and is
        // never chosen.
        if (total > page) return i;
    }
    return 0;
}

// An empty optional means that the key is not in this table, which differs from an action that ran
// and returned an error. Keys are compared exactly and the first match runs.
std::optional<Outcome> page_action(MenusApp& app, std::string_view key, const Value& given) {
    for (const PageAction& action : kPageActions)
        if (action.key == key) return action.run(app, given);
    return std::nullopt;
}

}  // namespace velmora_ui::menus
