#include <imgui.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/conditions/pieces.hpp"
#include "ui/panels/interactive/interactive.hpp"
#include "ui/panels/table/kept_query.hpp"
#include "ui/panels/table/panel_bits.hpp"

namespace velmora_ui::panels::interactive {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kTagsNameWidth = 140;
constexpr float kTagsChip = 12;
constexpr float kTagsChipRadius = 2;
constexpr float kTagsSmallText = 11;
// Element texts are cut to this many characters before layout.
constexpr std::size_t kTagsElementChars = 40;

// Validation problems kept between frames: absent until the first validation.
struct TagsProblems {
    std::optional<std::vector<std::string>> lines;
};

// A row of the structure: its label, made from its element's tag and text.
struct TagsRow {
    std::size_t at = 0;  // where the label starts in the rows' labels
    std::size_t size = 0;
    std::size_t tag_size = 0;
    // The label shows the whole text; else it shows the first characters.
    bool whole = false;
    // The characters shown are whole UTF-8 sequences: any text that starts
    // with them shows the same cut.
    bool sequences = false;
    // The label is not the one the row had with the answer before.
    bool relabelled = true;
};

// The rows of the structure for one answer, their labels one after another.
struct TagsRows {
    bool made = false;
    std::uint64_t runs = 0;
    std::vector<TagsRow> rows;
    std::string labels;

    [[nodiscard]] std::string_view label(std::size_t i) const {
        return std::string_view(labels).substr(rows[i].at, rows[i].size);
    }
};

// Appends a row's label to `labels`: its tag and the first characters of its text.
void tags_label_row(TagsRow& row, std::string& labels, std::string_view tag, std::string_view text) {
    const std::string_view cut = text.substr(0, base::utf8::offset_of_char(text, kTagsElementChars));
    row.at = labels.size();
    labels.append("  <").append(tag).append("> ").append(cut);
    row.size = labels.size() - row.at;
    row.tag_size = tag.size();
    row.whole = cut.size() == text.size();
    row.sequences = base::utf8::is_valid(cut);
}

// Whether the label `label` of `row` is the one an element with `tag` and
// `text` shows, told without counting the text's characters.
bool tags_label_stands(const TagsRow& row, std::string_view label, std::string_view tag, std::string_view text) {
    if (label.size() < row.tag_size + 5 || label.substr(3, row.tag_size) != tag) return false;
    const std::string_view cut = label.substr(row.tag_size + 5);
    return row.whole ? text == cut : row.sequences && text.starts_with(cut);
}

// An element's tag or text, empty when it is none.
std::string_view tags_element_string(const Value& element, std::string_view key) {
    const Value* value = bits::member(element, key);
    return value != nullptr && value->is_string() ? std::string_view(value->as_string()) : std::string_view();
}

// The rows for a new answer: a row keeps its label while its element shows
// the same, and is marked when its label changes.
void tags_relabel(TagsRows& kept, const base::json::Array& list) {
    const bool same_count = kept.made && kept.rows.size() == list.size();
    if (!same_count) kept.rows.assign(list.size(), TagsRow{});
    std::string labels;
    labels.reserve(kept.labels.size() + kept.labels.size() / 8);
    for (std::size_t i = 0; i < list.size(); ++i) {
        TagsRow& row = kept.rows[i];
        const std::string_view tag = tags_element_string(list[i], "tag");
        const std::string_view text = tags_element_string(list[i], "text");
        const std::string_view before = same_count ? kept.label(i) : std::string_view();
        if (same_count && tags_label_stands(row, before, tag, text)) {
            row.at = labels.size();
            labels.append(before);
            row.relabelled = false;
            continue;
        }
        tags_label_row(row, labels, tag, text);
        row.relabelled = !same_count || std::string_view(labels).substr(row.at, row.size) != before;
    }
    kept.labels = std::move(labels);
    kept.made = true;
}

// A tag's colour square, reported with its colour ("r,g,b") or nothing when empty.
void tags_chip(const Value* colour, std::size_t index) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kTagsChip, kTagsChip));
    std::string shown;
    if (const auto rgb = tag_colour(colour)) {
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + kTagsChip, at.y + kTagsChip),
                                                  IM_COL32((*rgb)[0], (*rgb)[1], (*rgb)[2], 255), kTagsChipRadius);
        shown = std::to_string((*rgb)[0]) + "," + std::to_string((*rgb)[1]) + "," + std::to_string((*rgb)[2]);
    }
    kit::probe::item_rect(kit::probe::indexed("tag_chip", index), {at.x, at.y, at.x + kTagsChip, at.y + kTagsChip},
                          shown);
}

// Runs a command on the session without going through the application.
Value tags_query(PanelsApp& app, std::string_view name, bool& ok) {
    auto answer = app.session.execute(name, Object{});
    ok = answer.has_value();
    return ok ? std::move(*answer) : Value();
}

// Runs `then` with the file the open picker gives for `kind`.
void tags_pick(PanelsApp& app, std::string_view kind, std::function<void(PanelsApp&, const std::string&)> then) {
    (void)app.pick_to_open(kind, [then = std::move(then)](PanelsApp& chosen, const std::string& path) {
        then(chosen, path);
        return std::expected<Value, std::string>(Value());
    });
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> tag_colour(const Value* colour) {
    if (colour == nullptr || !colour->is_array() || colour->as_array().size() != 3) return std::nullopt;
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i)
        rgb[i] = static_cast<std::uint8_t>(bits::unsigned_of(&colour->as_array()[i]).value_or(0) & 0xFFU);
    return rgb;
}

void tags(PanelsApp& app) {
    const std::string& language = app.ui.language;
    const kit::Color32 muted = bits::ink(bits::Ink::Muted);
    // The tag list and the structure are kept between frames while the document stays the same;
    // neither command reads the selection, so a selection change does not ask again.
    const velmora_engine::cmd::Result& tags_answer = bits::kept_query(app, "xml.tags", bits::KeptBy::Document);
    if (!tags_answer) return;
    const Value& listed = *tags_answer;
    const velmora_engine::DocState* state = app.session.active_doc();
    const bool items = state != nullptr && !state->selection.items.empty();
    const bool text = state != nullptr && state->selection.text && state->selection.text->anchor != state->selection.text->focus;
    const std::string_view tag_command = text ? "xml.tagText" : "xml.tag";

    std::string& next = kit::context_value<std::string>(ImGui::GetCurrentContext(), "new_tag_name");
    (void)bits::text_field("new_tag_name", next, kTagsNameWidth, i18n::tr(language, "New tag"));
    ImGui::SameLine();
    if (bits::button("tag_new", i18n::tr(language, "New"))) {
        const std::string trimmed(base::utf8::trim_white_space(next));
        if (!trimmed.empty() && bits::run_or_report(app, "Tags", "xml.newTag", Object{{"name", trimmed}})) next.clear();
    }

    const Value* tag_list = bits::member(listed, "tags");
    const std::string delete_text(i18n::tr(language, "Delete"));
    if (tag_list != nullptr && tag_list->is_array()) {
        const base::json::Array& entries = tag_list->as_array();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string name = bits::string_of(bits::member(entries[i], "name"));
            ImGui::PushID(static_cast<int>(i));
            tags_chip(bits::member(entries[i], "color"), i);
            ImGui::SameLine();
            const bool pressed = bits::selectable(kit::probe::indexed("tag", i), name, false, items || text);
            conditions::tip(app, conditions::tips::kTagButton);
            if (pressed) (void)app.run(tag_command, Object{{"tag", name}});
            from_right_edge({delete_text});
            if (bits::button(kit::probe::indexed("tag_delete", i), delete_text, true, true))
                (void)app.run("xml.deleteTag", Object{{"name", name}});
            ImGui::PopID();
        }
    }
    if ((items || text) && bits::button("Untag Selection", i18n::tr(language, "Untag Selection"), true, true))
        (void)app.run(tag_command, Object{{"tag", Value()}});
    bool markers = app.ui.tag_markers;
    if (bits::checkbox("Show Tag Markers", i18n::tr(language, "Show Tag Markers"), markers))
        (void)app.run("view.tagMarkers", Object{{"on", markers}});

    ImGui::Separator();
    bits::label(i18n::tr(language, "Structure"), 0, bits::ink(bits::Ink::Strong), "tags_structure");
    const velmora_engine::cmd::Result& structure = bits::kept_query(app, "xml.structure", bits::KeptBy::Document);
    const bool structured = structure.has_value();
    const Value* root = structured ? bits::member(*structure, "root") : nullptr;
    bits::label(root != nullptr && root->is_string() ? root->as_string() : std::string("Root"), kTagsSmallText, muted,
                "tags_root");
    const Value* elements = structured ? bits::member(*structure, "elements") : nullptr;
    if (elements != nullptr && elements->is_array()) {
        const base::json::Array& list = elements->as_array();
        // The rows' labels, made again per answer only for elements that
        // show otherwise; a row whose label stayed keeps its measured height.
        auto& rows = kit::context_value<TagsRows>(ImGui::GetCurrentContext(), "tags_element_rows");
        const std::uint64_t runs = bits::kept_query_runs("xml.structure");
        if (!rows.made || rows.runs != runs) {
            tags_relabel(rows, list);
            rows.runs = runs;
        }
        // Thousands of elements: only those in view are laid out.
        bits::clipped_rows(
            "tags_elements", runs, list.size(),
            [&](std::size_t i) {
                if (bits::selectable(kit::probe::indexed("element", i), rows.label(i), false)) {
                    const Value* id = bits::member(list[i], "id");
                    (void)app.run("selection.set", Object{{"ids", base::json::Array{id != nullptr ? *id : Value()}}});
                }
            },
            [&](std::size_t i) { return !rows.rows[i].relabelled; });
    }

    auto& problems = kit::context_value<TagsProblems>(ImGui::GetCurrentContext(), "dtd_problems");
    const Value* dtd = bits::member(listed, "dtd");
    const bool has_dtd = dtd != nullptr && dtd->is_bool() && dtd->as_bool();
    if (bits::button("Load DTD…", i18n::tr(language, "Load DTD…"))) {
        tags_pick(app, "dtd", [](PanelsApp& chosen, const std::string& path) {
            if (bits::run_or_report(chosen, "Load DTD", "xml.loadDtd", Object{{"path", path}}))
                kit::context_value<TagsProblems>(ImGui::GetCurrentContext(), "dtd_problems").lines.reset();
        });
    }
    ImGui::SameLine();
    if (bits::button("Validate", i18n::tr(language, "Validate"), has_dtd)) {
        bool valid_run = false;
        const Value result = tags_query(app, "xml.validate", valid_run);
        if (valid_run) problems.lines = problem_lines(bits::member(result, "problems"));
    }
    if (has_dtd) {
        ImGui::SameLine();
        if (bits::button("Delete DTD", i18n::tr(language, "Delete DTD"), true, true)) {
            (void)app.run("xml.deleteDtd", Object{});
            problems.lines.reset();
        }
    }
    if (problems.lines) {
        if (problems.lines->empty())
            bits::label(i18n::tr(language, "The structure is valid."), kTagsSmallText, muted, "tags_valid");
        for (std::size_t i = 0; i < problems.lines->size(); ++i)
            bits::label("⚠ " + (*problems.lines)[i], kTagsSmallText, bits::ink(bits::Ink::Text),
                        kit::probe::indexed("tags_problem", i));
    }

    ImGui::Separator();
    if (bits::button("Export XML…", i18n::tr(language, "Export XML…"))) (void)app.run("app.exportXml", Object{});
    ImGui::SameLine();
    if (bits::button("Import XML…", i18n::tr(language, "Import XML…"))) {
        tags_pick(app, "xml", [](PanelsApp& chosen, const std::string& path) {
            (void)bits::run_or_report(chosen, "Import XML", "file.importXml", Object{{"path", path}});
        });
    }
}

}  // namespace velmora_ui::panels::interactive
