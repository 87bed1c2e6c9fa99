// The Links panel: the stories placed and linked from another story, then the
// files the active document takes its graphics and linked text from, with
// the selected link's actions. The list comes from "links.list", kept for
// half a second or until the document changes, since asking for it reads the
// linked files' state on disk.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/section_kit.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::panels::properties {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using i18n::tr;

constexpr kit::Color32 kLinksAmber = kit::Color32::rgb(0xE8B32C);
constexpr kit::Color32 kLinksRed = kit::Color32::rgb(0xE54B4B);
constexpr kit::Color32 kLinksOutOfDate = kit::Color32::rgb(0xE6A028);
// The list is taken again once it is this old, in seconds.
constexpr double kLinksRefreshSeconds = 0.5;
// Below this effective resolution a graphic's use is shown in amber.
constexpr double kLinksLowPpi = 150;
constexpr float kLinksSmallText = 11;

// The last "links.list" answer and what it was taken for.
struct LinksPanelCache {
    bool taken = false;
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    double at = 0;
    Array list;
};

// The selected link: a graphic's asset id or a linked text file's story id.
struct LinksPanelSelection {
    std::optional<std::uint64_t> id;
};

// A JSON value as it prints compactly; a missing one prints null.
std::string links_printed(const Value* value) {
    if (value == nullptr) return "null";
    auto text = base::json::to_compact(*value);
    return text ? std::move(*text) : std::string("null");
}

// An engine query's answer as a list; an error or anything else is empty.
Array links_query(PanelsApp& app, std::string_view name) {
    auto answer = app.session.execute(name, Value(Object{}));
    if (!answer || !answer->is_array()) return {};
    return std::move(answer->as_array());
}

// A row's identifier: its "asset", else its "story".
std::optional<std::uint64_t> links_row_id(const Value& entry) {
    if (const auto asset = bits::unsigned_of(entry.find("asset"))) return asset;
    return bits::unsigned_of(entry.find("story"));
}

// A one-line label cut to `width` whose tooltip shows the whole text.
void links_cut_label(std::string_view text, float width, kit::Color32 colour, std::string_view id) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const kit::GalleyPtr laid =
        rtl::truncated(context, text, {kLinksSmallText, kit::Family::proportional()}, colour, width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(std::max(laid ? laid->width() : 0.0F, 1.0F), laid ? laid->height() : kLinksSmallText));
    if (laid) kit::paint(context, *ImGui::GetWindowDrawList(), *laid, at.x, at.y);
    kit::probe::item(id, text);
    bits::tooltip(text);
}

// A button that shows `name` at the body size without a frame, `width` wide,
// drawn selected or not; true when clicked.
bool links_name_button(std::string_view id, std::string_view name, bool selected, float width) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const kit::GalleyPtr laid = rtl::truncated(context, name, theme::text_style(context, theme::TextStyle::Body),
                                               bits::ink(bits::Ink::Text), width);
    const float height = laid ? laid->height() : ImGui::GetTextLineHeight();
    const bool clicked = bits::selectable_area(id, name, selected, width, height);
    if (laid) {
        const ImVec2 at = ImGui::GetItemRectMin();
        kit::paint(context, *ImGui::GetWindowDrawList(), *laid, at.x, at.y);
    }
    return clicked;
}

// The "Linked Stories" section, drawn only when some story is linked.
void linked_stories_section(PanelsApp& app, std::string_view lang) {
    const Array stories = links_query(app, "story.links");
    if (stories.empty()) return;
    bits::label(tr(lang, "Linked Stories"), 0, bits::ink(bits::Ink::Strong), "Linked Stories");
    for (std::size_t i = 0; i < stories.size(); ++i) {
        const Value& entry = stories[i];
        ImGui::PushID(static_cast<int>(i));
        const std::string shown =
            fmt::format("Story {} ← story {}", links_printed(entry.find("story")), links_printed(entry.find("parent")));
        bits::label(shown, 0, bits::ink(bits::Ink::Text), kit::probe::indexed("linked_story", i));
        const Value* late = entry.find("outOfDate");
        if (late != nullptr && late->is_bool() && late->as_bool()) {
            ImGui::SameLine();
            bits::label(tr(lang, "⚠ out of date"), 0, kLinksOutOfDate, kit::probe::indexed("linked_story_late", i));
            ImGui::SameLine();
            if (bits::button(kit::probe::indexed("linked_story_update", i), tr(lang, "Update"))) {
                const Value* story = entry.find("story");
                (void)app.run("story.updateLink", Object{{"story", story != nullptr ? *story : Value()}});
            }
        }
        ImGui::PopID();
    }
    detail::separator();
}

// The list, taken again when the document changed or the cached one is half a second old.
const Array& links_list(PanelsApp& app, const velmora_engine::DocState& state) {
    auto& cache = kit::context_value<LinksPanelCache>(ImGui::GetCurrentContext(), "links_panel");
    const double now = ImGui::GetTime();
    const bool fresh = cache.taken && cache.serial == state.serial && cache.revision == state.revision &&
                       now - cache.at < kLinksRefreshSeconds && now >= cache.at;
    if (!fresh) {
        cache.list = links_query(app, "links.list");
        cache.serial = state.serial;
        cache.revision = state.revision;
        cache.at = now;
        cache.taken = true;
    }
    return cache.list;
}

// The entry whose "asset" or "story" is `id`.
const Value* links_entry_of(const Array& list, std::uint64_t id) {
    for (const Value& entry : list) {
        if (bits::unsigned_of(entry.find("asset")) == id || bits::unsigned_of(entry.find("story")) == id) return &entry;
    }
    return nullptr;
}

// The target of the selected link: a story when some entry has it as its "story".
Value links_target(const Array& list, std::uint64_t id) {
    const bool story = std::any_of(list.begin(), list.end(),
                                   [id](const Value& entry) { return bits::unsigned_of(entry.find("story")) == id; });
    return Value(Object{{story ? "story" : "asset", Value(id)}});
}

// Runs `then` with the file the open-file picker gives for relinking; nothing when cancelled or without a picker.
void links_pick(PanelsApp& app, PanelsApp::Chosen then) { (void)app.pick_to_open("relink", std::move(then)); }

// Keeps the next button of the action row on this line when it fits, else
// lets it start the next line.
void links_row_next(std::string_view shown) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float needed = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x + 2 * style.FramePadding.x;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + needed <= right) ImGui::SameLine();
}

void links_actions(PanelsApp& app, std::string_view lang, const Array& list, std::uint64_t id) {
    const Value target = links_target(list, id);
    const bool story = target.find("story") != nullptr;
    if (bits::button("Relink…", tr(lang, "Relink…"))) {
        links_pick(app, [target](PanelsApp& chosen, const std::string& path) {
            Object params = target.as_object();
            params.insert_or_assign("path", Value(path));
            (void)chosen.run("links.relink", Value(std::move(params)));
            return std::expected<Value, std::string>(Value());
        });
    }
    links_row_next(tr(lang, "Go To"));
    if (bits::button("Go To", tr(lang, "Go To"))) (void)app.run("links.goTo", target);
    links_row_next(tr(lang, "Update"));
    const bool update = bits::button("Update", tr(lang, "Update"));
    const bool edited_story = std::any_of(list.begin(), list.end(), [id](const Value& entry) {
        const Value* edited = entry.find("edited");
        return bits::unsigned_of(entry.find("story")) == id && edited != nullptr && edited->is_bool() && edited->as_bool();
    });
    if (edited_story)
        bits::tooltip(tr(lang, "This story was edited in the layout: you'll be asked before those edits are replaced"));
    if (update) update_links(app, target);
    const std::string_view last = story ? "Unlink" : "Embed";
    links_row_next(tr(lang, last));
    if (bits::button(last, tr(lang, last))) (void)app.run("links.embed", target);
}

void links_relink_folder(PanelsApp& app, std::string_view lang) {
    const bool clicked = bits::button("Relink to Folder…", tr(lang, "Relink to Folder…"));
    bits::tooltip(tr(lang, "Pick a file in the folder holding the moved graphics"));
    if (!clicked) return;
    links_pick(app, [](PanelsApp& answered, const std::string& picked) {
        const std::filesystem::path chosen(picked);
        // A root or a bare name has no folder to look in.
        if (!chosen.has_relative_path() || chosen.parent_path().empty()) return std::expected<Value, std::string>(Value());
        const std::string dir = base::utf8::lossy(chosen.parent_path().string());
        auto done = answered.run("links.relinkFolder", Object{{"dir", dir}});
        if (done) answered.ui.status = fmt::format("Relinked {}", links_printed(done->find("relinked")));
        return std::expected<Value, std::string>(Value());
    });
}

}  // namespace

LinkCell link_status_cell(std::string_view language, std::string_view status, bool bad) {
    if (bad && status != "missing") return {std::string(tr(language, "⚠ Can't draw")), LinkInk::Red};
    if (status == "modified") return {std::string(tr(language, "▲ Modified")), LinkInk::Amber};
    if (status == "missing") return {std::string(tr(language, "⚠ Missing")), LinkInk::Red};
    if (status == "tooLarge") return {std::string(tr(language, "Too large to check")), LinkInk::Amber};
    if (status == "embedded") return {std::string(tr(language, "Embedded")), LinkInk::Weak};
    return {std::string(tr(language, "OK")), LinkInk::Weak};
}

LinkCell link_row_status_cell(std::string_view language, const Value& entry) {
    const Value* bad = entry.find("bad");
    return link_status_cell(language, bits::string_of(entry.find("status")), bad != nullptr && bad->is_string());
}

LinkCell link_use_cell(std::string_view language, const Value& entry) {
    const Value* uses = entry.find("uses");
    const Array* list = uses != nullptr ? uses->if_array() : nullptr;
    if (list == nullptr || list->empty()) return {std::string(tr(language, "unused")), LinkInk::Weak};
    const Value& first = list->front();
    const Value* page = first.find("page");
    std::string text = page != nullptr && page->is_string() ? page->as_string() : std::string("PB");
    LinkInk ink = LinkInk::Weak;
    if (const auto ppi = bits::number_of(first.find("ppi"))) {
        text += fmt::format(" · {:.0f} ppi", std::round(*ppi));
        if (*ppi < kLinksLowPpi) ink = LinkInk::Amber;
    }
    if (list->size() > 1) text += fmt::format(" (+{})", list->size() - 1);
    return {std::move(text), ink};
}

std::optional<std::uint64_t> links_grid_rows(PanelsApp& app, const Array& list, std::optional<std::uint64_t> selected,
                                             float name_width, kit::Color32 weak) {
    const std::string_view lang = detail::language(app);
    const auto colour = [weak](LinkInk ink) {
        return ink == LinkInk::Amber ? kLinksAmber : ink == LinkInk::Red ? kLinksRed : weak;
    };
    std::optional<std::uint64_t> clicked;
    ImGui::TableNextRow();
    for (const std::string_view caption : {"Name", "Status", "Page · PPI"}) {
        ImGui::TableNextColumn();
        bits::label(tr(lang, caption), kLinksSmallText, weak, caption);
    }
    // A long list is laid out only where it shows: a row out of view keeps
    // its height and draws nothing.
    ImGuiContext* context = ImGui::GetCurrentContext();
    const float name_height = kit::row_height(context, theme::text_style(context, theme::TextStyle::Body));
    const float path_height = kit::row_height(context, {kLinksSmallText, kit::Family::proportional()});
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Value& entry = list[i];
        const Value* path_value = entry.find("path");
        const bool has_path = path_value != nullptr && path_value->is_string() && !path_value->as_string().empty();
        const float height = name_height + (has_path ? spacing + path_height : 0.0F);
        ImGui::TableNextRow(ImGuiTableRowFlags_None, height);
        ImGui::TableNextColumn();
        if (!ImGui::IsRectVisible(ImVec2(1, height))) continue;
        const std::optional<std::uint64_t> id = links_row_id(entry);
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginGroup();
        const std::string name = bits::string_of(entry.find("name"));
        bool hit = links_name_button(kit::probe::indexed("link", i), name, id && selected == id, name_width);
        if (has_path) links_cut_label(path_value->as_string(), name_width, weak, kit::probe::indexed("link_path", i));
        ImGui::EndGroup();
        hit = hit || ImGui::IsItemClicked();
        if (hit) clicked = id.value_or(0);
        ImGui::TableNextColumn();
        const LinkCell status = link_row_status_cell(lang, entry);
        bits::label(status.text, kLinksSmallText, colour(status.ink), kit::probe::indexed("link_status", i));
        ImGui::TableNextColumn();
        const LinkCell use = link_use_cell(lang, entry);
        bits::label(use.text, kLinksSmallText, colour(use.ink), kit::probe::indexed("link_use", i));
        ImGui::PopID();
    }
    return clicked;
}

void links_panel(PanelsApp& app) {
    const std::string_view lang = detail::language(app);
    linked_stories_section(app, lang);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const Array& list = links_list(app, *state);
    const kit::Color32 weak = bits::ink(bits::Ink::Muted);
    if (list.empty()) {
        bits::label(tr(lang, "No placed graphics."), 0, weak, "No placed graphics.");
        return;
    }
    auto& selection = kit::context_value<LinksPanelSelection>(ImGui::GetCurrentContext(), "links_panel_sel");
    const float name_width = std::max(detail::available() - 160, 50.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 4));
    if (ImGui::BeginTable("links_grid", 3, ImGuiTableFlags_SizingFixedFit)) {
        if (const auto clicked = links_grid_rows(app, list, selection.id, name_width, weak)) selection.id = *clicked;
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    detail::advance(6);
    if (selection.id) {
        const Value* entry = links_entry_of(list, *selection.id);
        const std::string path = entry != nullptr ? bits::string_of(entry->find("path")) : std::string();
        if (!path.empty()) {
            bits::label(path, kLinksSmallText, weak, "link_selected_path");
            detail::advance(6);
        }
        links_actions(app, lang, list, *selection.id);
    } else {
        bits::label(tr(lang, "Choose a link."), kLinksSmallText, weak, "Choose a link.");
    }
    links_relink_folder(app, lang);
}

}  // namespace velmora_ui::panels::properties
