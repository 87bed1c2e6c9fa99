/*
 * Draws the Media and Articles bodies. Each asks the engine for its data anew every frame, fills
 * its widgets from the answer and sends a command when one changes, so no widget state is kept
 * here and the next frame shows the outcome. Media edits the options of the selected video or
 * sound, and Articles lists the articles and adds the selected items to them.
 */
#include <imgui.h>

#include <array>
#include <string>

#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::interactive {
namespace {

using base::json::Object;
using base::json::Value;

// `key` has three uses: the member read from `media.get`, the parameter sent to `media.options`
// and the checkbox's id. `label` is only the text to translate.
struct MediaSwitch {
    std::string_view label;
    std::string_view key;
};
constexpr std::array<MediaSwitch, 3> kMediaSwitches = {{
    {"Play on Page Load", "playOnPageLoad"},
    {"Loop", "loop"},
    {"Show Controls", "controls"},
}};

// A missing member or one that is not a boolean counts as off.
bool media_is_true(const Value* value) { return value != nullptr && value->is_bool() && value->as_bool(); }

}  // namespace

void media(PanelsApp& app) {
    const std::string& language = app.ui.language;
    const auto got = app.session.execute("media.get", Object{});
    // A failed query is the normal case when no media is selected, so it leads to the hint and not
    // to an error.
    if (!got) {
        bits::wrapped(i18n::tr(language, "Select a placed video or sound (File › Place a .mp4, .mov, .mp3, .wav …)."),
                      11, bits::ink(bits::Ink::Muted), "media_hint");
        return;
    }
    bits::label(bits::string_of(bits::member(*got, "kind")) + " — " + bits::string_of(bits::member(*got, "name")), 0,
                bits::ink(bits::Ink::Strong), "media_title");
    for (const MediaSwitch& each : kMediaSwitches) {
        bool on = media_is_true(bits::member(*got, each.key));
        // Sends the one switch that changed, with its new state, and leaves the other options out
        // of the command.
        if (bits::checkbox(each.key, i18n::tr(language, each.label), on))
            (void)app.run("media.options", Object{{std::string(each.key), on}});
    }
    bits::plain(i18n::tr(language, "Poster"), "media_poster_label");
    ImGui::SameLine();
    // The callback captures nothing and works on the `PanelsApp` it is handed, so it does not
    // depend on this frame's locals. It returns an empty value whatever the command did, since
    // `run_or_report` has already dealt with the result.
    if (bits::button("Choose Image…", i18n::tr(language, "Choose Image…")))
        (void)app.pick_to_open("place", [](PanelsApp& chosen, const std::string& path) {
            (void)bits::run_or_report(chosen, "Media", "media.options", Object{{"poster", Object{{"path", path}}}});
            return std::expected<Value, std::string>(Value());
        });
    const Value* poster = bits::member(*got, "poster");
    // An absent poster and a null one both hide the None button, which itself sends null as the
    // poster.
    if (poster != nullptr && !poster->is_null()) {
        ImGui::SameLine();
        if (bits::button("media_poster_none", i18n::tr(language, "None"), true, true))
            (void)app.run("media.options", Object{{"poster", Value()}});
    }
    bits::wrapped(i18n::tr(language, "Plays in EPUB export; print and PDF show the poster."), 10.5F,
                  bits::ink(bits::Ink::Muted), "media_footnote");
}

void articles(PanelsApp& app) {
    const std::string& language = app.ui.language;
    const velmora_engine::DocState* state = app.session.active_doc();
    // Enables both New Article and the Add button of every row, as both work on the selected
    // items.
    const bool has_items = state != nullptr && !state->selection.items.empty();
    if (bits::button("New Article from Selection", i18n::tr(language, "New Article from Selection"), has_items))
        (void)app.run("article.new", Object{});
    ImGui::Separator();
    const auto listed = app.session.execute("article.list", Object{});
    // A failed query, an answer that is not an array and an empty list all end in the same hint,
    // so the loop below can rely on an array.
    if (!listed || !listed->is_array() || listed->as_array().empty()) {
        bits::wrapped(i18n::tr(language, "No articles: exports follow page order."), 11, bits::ink(bits::Ink::Muted),
                      "articles_none");
        return;
    }
    const std::string add_text(i18n::tr(language, "Add"));
    const std::string delete_text(i18n::tr(language, "Delete"));
    const base::json::Array& list = listed->as_array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Value& article = list[i];
        const std::string name = bits::string_of(bits::member(article, "name"));
        const Value* exported = bits::member(article, "export");
        // Here a missing or non-boolean `export` counts as on, the opposite of the media switches.
        bool on = exported == nullptr || !exported->is_bool() || exported->as_bool();
        // Every row uses the label "##export", so the row number has to set the ids apart. The
        // matching `PopID` ends the loop body; an early `continue` would have to pop as well.
        ImGui::PushID(static_cast<int>(i));
        const bool toggled = ImGui::Checkbox("##export", &on);
        // Reports `on` after the checkbox has updated it, so the probe sees the new state in the
        // frame of the click.
        kit::probe::item(kit::probe::indexed("article_export", i), {}, on);
        widgets::panel_focus::item(kit::probe::indexed("article_export", i));
        conditions::tip(app, conditions::tips::kArticleExport);
        // Article commands find their article by name, not by row number.
        if (toggled) (void)app.run("article.options", Object{{"name", name}, {"export", on}});
        ImGui::SameLine();
        bits::label(name, 0, bits::ink(bits::Ink::Strong), kit::probe::indexed("article_name", i));
        ImGui::SameLine();
        const Value* items = bits::member(article, "items");
        // Anything but an array counts as no objects.
        const std::uint64_t count = items != nullptr && items->is_array() ? items->as_array().size() : 0;
        bits::label(i18n::count_label(language, "objects", count), 10.5F, bits::ink(bits::Ink::Muted),
                    kit::probe::indexed("article_count", i));
        // Needs the texts of both buttons, because Add must start far enough left for Delete to
        // end at the row's edge. A further button would have to be listed here too.
        from_right_edge({add_text, delete_text});
        const bool add = bits::button(kit::probe::indexed("article_add", i), add_text, has_items, true);
        conditions::tip(app, conditions::tips::kArticleAdd);
        if (add) (void)app.run("article.add", Object{{"name", name}});
        ImGui::SameLine();
        if (bits::button(kit::probe::indexed("article_delete", i), delete_text, true, true))
            (void)app.run("article.delete", Object{{"name", name}});
        ImGui::PopID();
    }
}

}  // namespace velmora_ui::panels::interactive
