/*
 * Draws the Hyperlinks and Bookmarks bodies, which share one pattern: a row for creating an entry,
 * then the engine's list with a selectable name, a hover text and a Delete button per row. Clicks
 * become commands, except that a click on a bookmark moves the canvas directly. The hyperlink list
 * is a kept query, while the bookmark list is asked for every frame. The URL being typed is kept
 * in UI memory.
 */
#include <imgui.h>

#include <string>

#include "base/json/writer.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/panels/table/kept_query.hpp"
#include "ui/panels/table/panel_bits.hpp"

namespace velmora_ui::panels::interactive {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kHyperlinkUrlWidth = 170;
// Used in both directions: cut off when a hyperlink is created and put back in front of an e-mail
// destination in the hover text.
constexpr std::string_view kMailtoPrefix = "mailto:";

// What a hyperlink leads to, as its row's hover text.
std::string hyperlink_dest_text(const Value* dest) {
    if (dest == nullptr) return {};
    const std::string kind = bits::string_of(bits::member(*dest, "kind"));
    const Value* value = bits::member(*dest, "value");
    if (kind == "url") return bits::string_of(value);
    if (kind == "email") return std::string(kMailtoPrefix) + bits::string_of(value);
    if (kind == "page") {
        // The stored page counts from 0, so the value 2 reads "Page 3". A page value that is not
        // an unsigned number falls through to the JSON text below.
        if (const auto page = bits::unsigned_of(value)) return "Page " + std::to_string(*page + 1);
    }
    // Other kinds show their raw JSON, or nothing if it cannot be written.
    return base::json::to_compact(*dest).value_or(std::string());
}

// The list a list command answers, or nothing when it failed or gave no array.
const base::json::Array& links_listed_array(const velmora_engine::cmd::Result& listed) {
    // Static because the function returns a reference, which must outlive the call. In the other
    // case the reference points into `listed`, so the caller has to keep that result while using
    // the array.
    static const base::json::Array kNothingListed;
    return listed && listed->is_array() ? listed->as_array() : kNothingListed;
}

}  // namespace

void hyperlinks(PanelsApp& app) {
    const std::string& language = app.ui.language;
    std::string* kept = kit::find_context_value<std::string>(ImGui::GetCurrentContext(), "new_hyperlink_url");
    // The starting text is set only when no entry exists yet. Whether the entry exists decides,
    // not whether it is empty, so a field the user has cleared stays clear.
    std::string& url =
        kept != nullptr ? *kept : (kit::context_value<std::string>(ImGui::GetCurrentContext(), "new_hyperlink_url") = "https://");
    const velmora_engine::DocState* state = app.session.active_doc();
    // Selected items enable the button, and so does a text selection, but not a bare text cursor,
    // whose anchor and focus are equal.
    const bool selected =
        state != nullptr && (!state->selection.items.empty() ||
                             (state->selection.text && state->selection.text->anchor != state->selection.text->focus));
    (void)bits::text_field("new_hyperlink_url", url, kHyperlinkUrlWidth);
    ImGui::SameLine();
    // The press is stored and acted on after the tip, so that the tip directly follows its button.
    const bool pressed = bits::button("hyperlink_new", i18n::tr(language, "New"), selected);
    conditions::tip(app, conditions::tips::kHyperlinkNew);
    if (pressed) {
        // A text starting with exactly "mailto:" is sent as `email` without that prefix; anything
        // else goes out unchanged as `url`.
        Value params = url.starts_with(kMailtoPrefix) ? Value(Object{{"email", url.substr(kMailtoPrefix.size())}})
                                                      : Value(Object{{"url", url}});
        (void)bits::run_or_report(app, "Hyperlinks", "hyperlink.create", std::move(params));
    }
    ImGui::Separator();
    // Kept between frames while the document stays the same (the list does not read the
    // selection); only the rows in view are drawn.
    const velmora_engine::cmd::Result& listed = bits::kept_query(app, "hyperlink.list", bits::KeptBy::Document);
    const base::json::Array& links = links_listed_array(listed);
    if (links.empty()) {
        bits::wrapped(i18n::tr(language, "No hyperlinks. Select text or a frame, type a URL and click New."), 11,
                      bits::ink(bits::Ink::Muted), "hyperlinks_none");
        return;
    }
    // One string serves both for measuring in `from_right_edge` and as the button's text; with
    // different texts the button would miss the row's edge.
    const std::string delete_text(i18n::tr(language, "Delete"));
    bits::clipped_rows("hyperlinks_rows", bits::kept_query_runs("hyperlink.list"), links.size(), [&](std::size_t i) {
        const Value& link = links[i];
        // A copy, so both commands below can use it without referring to the list; it is a null
        // value when the link has no `id`.
        const Value id = bits::member(link, "id") != nullptr ? *bits::member(link, "id") : Value();
        if (bits::selectable(kit::probe::indexed("hyperlink", i), bits::string_of(bits::member(link, "name")), false))
            (void)app.run("hyperlink.goToSource", Object{{"id", id}});
        bits::tooltip(hyperlink_dest_text(bits::member(link, "dest")));
        from_right_edge({delete_text});
        if (bits::button(kit::probe::indexed("hyperlink_delete", i), delete_text, true, true))
            (void)app.run("hyperlink.delete", Object{{"id", id}});
    });
}

void bookmarks(PanelsApp& app) {
    const std::string& language = app.ui.language;
    if (bits::button("New Bookmark for This Page", i18n::tr(language, "New Bookmark for This Page"))) {
        // `bookmark.add` gets the current page plus one: index 4 is sent as 5, and without a
        // current page 1 is sent.
        const std::uint64_t page = canvas::current_page(app.canvas_app).value_or(0) + 1;
        (void)app.run("bookmark.add", Object{{"page", page}});
    }
    ImGui::Separator();
    // The result is held in a local because `marks` refers to the array inside it.
    const auto listed = app.session.execute("bookmark.list", Object{});
    const base::json::Array& marks = links_listed_array(listed);
    if (marks.empty()) {
        bits::wrapped(i18n::tr(language, "No bookmarks. They become the PDF outline."), 11,
                      bits::ink(bits::Ink::Muted), "bookmarks_none");
        return;
    }
    const std::string delete_text(i18n::tr(language, "Delete"));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // A missing or unreadable page counts as 0. The value is used as an index, without
        // subtracting one, for both the jump and the page label.
        const std::uint64_t page = bits::unsigned_of(bits::member(marks[i], "page")).value_or(0);
        if (bits::selectable(kit::probe::indexed("bookmark", i), bits::string_of(bits::member(marks[i], "name")), false))
            canvas::go_to_page(app.canvas_app, static_cast<std::size_t>(page));
        bits::tooltip(std::string(i18n::tr(language, "Page")) + " " + app.session.page_label(static_cast<std::size_t>(page)));
        from_right_edge({delete_text});
        // A bookmark is addressed by its position in the list read this frame, so the rows must
        // keep the engine's order; sorting or filtering them here would delete the wrong one.
        if (bits::button(kit::probe::indexed("bookmark_delete", i), delete_text, true, true))
            (void)app.run("bookmark.delete", Object{{"index", static_cast<std::uint64_t>(i)}});
    }
}

}  // namespace velmora_ui::panels::interactive
