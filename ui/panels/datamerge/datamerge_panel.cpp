/*
 * Draws the data merge panel: the source and its fields, the preview with its record controls, and
 * the merge options. Each frame starts by copying what it shows out of the active document, then
 * draws the controls on local values and runs a command when one of them reports a change. The
 * options are sent one key at a time through "data.options", so a change shows up when the next
 * frame reads the document. Apart from the status text, the panel writes no state directly.
 */
#include "ui/panels/datamerge/datamerge_panel.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui-kit/fonts.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/table/panel_bits.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::datamerge {
namespace {

using base::json::Object;
using base::json::Value;
using MergeChoice = std::pair<std::string_view, std::string_view>;

constexpr float kMergeSmallText = 11;
constexpr float kMergeIconSide = 16;
constexpr float kMergeChoiceWidth = 200;
constexpr std::uint32_t kMergeMostLimit = 100000;
constexpr std::string_view kMergeControlHint = "Pass csv, rows, or bytes from the control channel.";

// In each pair the first text is the value stored and sent in commands, and the second is the
// English label, translated for display. The values must match those that the panel compares
// against, such as "one", "range" and "multiple".
constexpr MergeChoice kMergeRecordChoices[] = {{"all", "All records"}, {"one", "One record"}, {"range", "Range"}};
constexpr MergeChoice kMergePerPageChoices[] = {{"single", "Single record"}, {"multiple", "Multiple records"}};
constexpr MergeChoice kMergeArrangeChoices[] = {{"rows", "Rows first"}, {"columns", "Columns first"}};
constexpr MergeChoice kMergeFittingChoices[] = {{"fitProportionally", "Fit proportionally"},
                                     {"fillProportionally", "Fill proportionally"},
                                     {"fitContentToFrame", "Fit content to frame"},
                                     {"none", "None"}};

// Callers pass an object with a single key, so an edit does not send back the other options as
// they were read at the start of the frame.
void merge_options(PanelsApp& app, Value one_key) { (void)app.run("data.options", std::move(one_key)); }

// A spacing for a command: null when it is no finite number.
Value merge_number(double value) { return std::isfinite(value) ? Value(value) : Value(); }

// A drag value over an unsigned record number limited to [low, high]; true when changed.
bool merge_drag_count(std::string_view id, std::uint32_t& value, std::uint32_t low, std::uint32_t high,
                      const std::string& format = "%u", float width = 120) {
    // The id goes in as a begin and end pair because a string_view need not end in a null. It also
    // keeps the controls apart, as they share the label "##d".
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, width));
    // The clamp flag covers numbers typed into the field too, so an edit cannot leave [low, high].
    const bool changed = ImGui::DragScalar("##d", ImGuiDataType_U32, &value, 1.0F, &low, &high, format.c_str(),
                                           ImGuiSliderFlags_AlwaysClamp);
    kit::probe::item(id, std::to_string(value));
    widgets::panel_focus::item(id);
    ImGui::PopID();
    return changed;
}

// A drag value over a number in points, unbounded; true when changed.
bool merge_drag_points(std::string_view id, double& value, const std::string& format = "%.2f") {
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, 120.0F));
    const bool changed = ImGui::DragScalar("##d", ImGuiDataType_Double, &value, 1.0F, nullptr, nullptr, format.c_str());
    kit::probe::item(id, std::to_string(value));
    widgets::panel_focus::item(id);
    ImGui::PopID();
    return changed;
}

// The prefix of a drag value's text: the translated word and a space, escaped for the format.
std::string merge_prefixed(std::string_view language, std::string_view word, std::string_view number) {
    std::string out;
    for (char c : i18n::tr(language, word)) {
        out += c;
        // The result is used as a printf format, where a lone percent sign would start a
        // conversion. "Limit" with "%u" gives "Limit %u", shown as "Limit 25" for 25; a word
        // containing "%" has it doubled and shows it once.
        if (c == '%') out += '%';
    }
    return out + " " + std::string(number);
}

// Reserves a 16 by 16 item first, so that the layout and the following SameLine work, and then
// paints over it by hand. A kind other than "qr" or "image" gets the letter T.
void merge_field_icon(std::string_view kind, kit::Color32 colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kMergeIconSide, kMergeIconSide));
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImU32 ink = kit::to_imgui(colour);
    const float left = at.x;
    const float top = at.y;
    const float right = at.x + kMergeIconSide;
    const float bottom = at.y + kMergeIconSide;
    const float cx = at.x + kMergeIconSide / 2;
    const float cy = at.y + kMergeIconSide / 2;
    if (kind == "qr") {
        // Five filled squares of side 3, one towards each corner and one in the middle; the pairs
        // are offsets from the icon's top left.
        for (const auto& [x, y] : std::array<std::pair<float, float>, 5>{{{2, 2}, {10, 2}, {2, 10}, {10, 10}, {6, 6}}})
            draw.AddRectFilled(ImVec2(left + x, top + y), ImVec2(left + x + 3, top + y + 3), ink);
    } else if (kind == "image") {
        draw.AddRect(ImVec2(left + 1.5F, top + 1.5F), ImVec2(right - 1.5F, bottom - 1.5F), ink, 1, 0, 1);
        draw.AddCircle(ImVec2(cx - 3, cy - 2), 1.5F, ink, 12, 1);
        const ImVec2 line[] = {{left + 2, bottom - 3}, {cx - 1, cy + 2}, {right - 2, bottom - 5}};
        draw.AddPolyline(line, 3, ink, 0, 1);
    } else {
        const kit::GalleyPtr letter = rtl::plain(ImGui::GetCurrentContext(), "T", theme::semibold(13), colour);
        // Half of the letter's width and height is taken off the centre, so it sits in the middle
        // whatever its size.
        if (letter) kit::paint(ImGui::GetCurrentContext(), draw, *letter, cx - letter->width() / 2,
                               cy - letter->height() / 2);
    }
}

// Lists the fields, each with its icon, name, number of uses and a button that places it. A null
// pointer, a value that is no array and an empty array all lead to the hint instead.
void merge_fields(PanelsApp& app, const Value* fields) {
    const std::string& language = app.ui.language;
    const base::json::Array* list = fields != nullptr ? fields->if_array() : nullptr;
    if (list == nullptr || list->empty()) {
        bits::wrapped(i18n::tr(language, kMergeControlHint), kMergeSmallText, bits::ink(bits::Ink::Muted), "dm_hint");
        return;
    }
    const kit::Color32 icon = theme::Tokens::get(ImGui::GetCurrentContext()).icon;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Value& entry = (*list)[i];
        const std::string name = bits::string_of(entry.find("name"));
        // A missing kind, or one that is not a string, counts as "text".
        std::string kind = entry.find("kind") != nullptr && entry.find("kind")->is_string()
                               ? entry.find("kind")->as_string()
                               : std::string("text");
        const std::uint64_t uses = bits::unsigned_of(entry.find("uses")).value_or(0);
        // The position in the list tells the rows apart, so two fields of the same name do not
        // clash.
        ImGui::PushID(static_cast<int>(i));
        merge_field_icon(kind, icon);
        kit::probe::item(kit::probe::indexed("dm_icon", i), kind);
        ImGui::SameLine();
        bits::label(name, 0, bits::ink(bits::Ink::Text), kit::probe::indexed("dm_field", i));
        ImGui::SameLine();
        bits::label(std::to_string(uses), kMergeSmallText, bits::ink(bits::Ink::Muted), kit::probe::indexed("dm_uses", i));
        ImGui::SameLine();
        // Image and QR fields are bound to a frame, and their command carries no role; the others
        // are inserted with the role "text".
        const bool binds = kind == "image" || kind == "qr";
        const std::string_view label = binds ? "Bind to frame" : "Insert field";
        if (bits::button(kit::probe::indexed("dm_place", i), i18n::tr(language, label), true, true)) {
            Object params{{"field", name}};
            if (!binds) params.insert_or_assign("role", "text");
            (void)app.run("data.placeholder.add", std::move(params));
        }
        ImGui::PopID();
    }
}

}  // namespace

// Draws a combo box over value and label pairs and returns the newly picked value, or nothing when
// there is no change. The caller sends the command, so the box holds no state.
std::optional<std::string> choice(std::string_view id, std::string_view current, std::span<const MergeChoice> entries,
                                  std::string_view language) {
    // A current value that is not among the entries is shown as it stands, untranslated.
    std::string shown(current);
    for (const auto& [value, label] : entries)
        if (value == current) shown = i18n::tr(language, label);
    std::optional<std::string> picked;
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, kMergeChoiceWidth));
    const bool open = ImGui::BeginCombo("##choice", shown.c_str());
    kit::probe::item(id, shown);
    widgets::panel_focus::item(id);
    if (open) {
        for (const auto& [value, label] : entries) {
            // The item's id joins the box's id and the value, such as "dm_records:one", so it does
            // not depend on the language.
            if (bits::selectable(std::string(id) + ":" + std::string(value), i18n::tr(language, label),
                                 value == current))
                picked = std::string(value);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    // Picking the current value again counts as no change, which spares the caller a command.
    if (picked && *picked == current) picked.reset();
    return picked;
}

// Draws the whole panel from top to bottom; without an active document it shows the "No data
// source" label and stops. The helpers above draw the fields and the single controls, and report
// edits back here.
void show(PanelsApp& app) {
    const std::string language = app.ui.language;
    const auto tr = [&](std::string_view text) { return i18n::tr(language, text); };
    const kit::Color32 muted = bits::ink(bits::Ink::Muted);
    const kit::Color32 label_ink = bits::ink(bits::Ink::Text);
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) {
        bits::label(tr("No data source"), kMergeSmallText, muted, "dm_source");
        return;
    }
    // Copies of what the panel shows: the commands below may replace the document.
    const velmora_doc::datamerge::DataMerge& merge = *state->doc->data_merge;
    const bool has_source = !merge.sources.empty();
    const std::string source_name = has_source ? merge.sources.front().name : std::string();
    const std::size_t rows = has_source ? merge.sources.front().rows.size() : 0;
    // The highest record number. It is at least 1 so that the range from 1 to count is valid even
    // without rows: 0 rows give 1, and 250 rows give 250. The inner minimum keeps a huge row count
    // from wrapping in 32 bits.
    const std::uint32_t count = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::min<std::size_t>(rows, UINT32_MAX)), 1);
    // Records are numbered from 1, so 0 is free to mean that no preview is running.
    const std::uint32_t stored_preview = state->merge_preview.value_or(0);
    const bool previewing = stored_preview != 0;
    const velmora_doc::datamerge::MergeOptions options = merge.options;

    // Fetched before the buttons are drawn, so the field list of this frame does not yet reflect a
    // source selected, updated or removed in it. A failed call becomes a null pointer below and
    // shows the hint.
    auto fields = app.session.execute("data.fields", Object{});

    if (has_source)
        bits::label(source_name, 0, bits::ink(bits::Ink::Strong), "dm_source");
    else
        bits::label(tr("No data source"), 0, muted, "dm_source");

    if (bits::button("Select Data Source…", tr("Select Data Source…"))) {
        // Where no file can be picked, the status text gives the hint instead. The callback
        // captures nothing and works on the app it is handed.
        if (app.can_pick(false))
            (void)app.pick_to_open("dataMerge", [](PanelsApp& chosen, const std::string& path) {
                return chosen.run("data.source.select", Object{{"path", path}});
            });
        else
            app.ui.status = tr(kMergeControlHint);
    }
    ImGui::SameLine();
    if (bits::button("Update", tr("Update"), has_source)) (void)app.run("data.source.update", Object{});
    ImGui::SameLine();
    if (bits::button("Remove", tr("Remove"), has_source)) (void)app.run("data.source.remove", Object{});
    ImGui::Separator();

    merge_fields(app, fields ? &*fields : nullptr);
    ImGui::Separator();

    bool preview = previewing;
    if (bits::checkbox("Preview", tr("Preview"), preview)) {
        // Ticking the box starts at record 1, whichever record was shown before.
        if (preview)
            (void)app.run("data.preview", Object{{"record", 1}});
        else
            (void)app.run("data.preview.stop", Object{});
    }

    // The stored record can lie beyond the rows of the present source: a stored 12 with 5 rows is
    // shown as 5.
    const std::uint32_t current = previewing ? std::min(stored_preview, count) : 1;
    // The navigation controls write here instead of running a command themselves, so together they
    // cause at most one in a frame.
    std::optional<std::uint32_t> picked;
    // Greys out the drag field and the label too, which take no enabled argument of their own.
    ImGui::BeginDisabled(!previewing);
    if (bits::button("First", tr("First"), previewing, true)) picked = 1;
    ImGui::SameLine();
    // current is at least 1, so the unsigned subtraction cannot wrap; from record 1 it gives 0,
    // which is raised to 1 again.
    if (bits::button("Previous", tr("Previous"), previewing, true)) picked = std::max<std::uint32_t>(current - 1, 1);
    ImGui::SameLine();
    std::uint32_t dragged = current;
    if (merge_drag_count("dm_record", dragged, 1, count, "%u", 48)) picked = dragged;
    ImGui::SameLine();
    bits::label(tr("Record"), 0, label_ink);
    // In a narrow panel Next moves to a new line when it does not fit; Last is handled the same
    // way.
    bits::same_line_if_fits(bits::button_width(tr("Next")));
    // Stops at the last record: with 5 rows, 4 goes to 5 and 5 stays at 5.
    if (bits::button("Next", tr("Next"), previewing, true)) picked = std::min(current + 1, count);
    bits::same_line_if_fits(bits::button_width(tr("Last")));
    if (bits::button("Last", tr("Last"), previewing, true)) picked = count;
    ImGui::EndDisabled();
    // Compared with the stored number, not with current. Next on the last record therefore sends
    // nothing, while a stored 12 shown as 5 can still be corrected by pressing Last.
    if (picked && *picked != stored_preview) (void)app.run("data.preview", Object{{"record", *picked}});
    ImGui::Separator();

    bits::label(tr("Merge options"), 0, bits::ink(bits::Ink::Strong), "dm_heading");
    if (auto value = choice("dm_records", options.records, kMergeRecordChoices, language))
        merge_options(app, Object{{"records", *value}});
    // Tests the copy from the start of the frame, so the control for a newly picked choice appears
    // in a later frame.
    if (options.records == "one") {
        // Record numbers start at 1, so a stored 0 is shown as 1; it is sent only when the user
        // changes it.
        std::uint32_t one = std::max<std::uint32_t>(options.one, 1);
        if (merge_drag_count("dm_one", one, 1, count, merge_prefixed(language, "Record", "%u")))
            merge_options(app, Object{{"one", one}});
    } else if (options.records == "range") {
        // The text is edited in a copy and passed on as typed; its form is not checked here.
        std::string range = options.range;
        if (bits::text_field("dm_range", range, std::min(ImGui::GetContentRegionAvail().x, kMergeChoiceWidth)))
            merge_options(app, Object{{"range", range}});
    }
    bits::label(tr("Records per page"), 0, label_ink);
    if (auto value = choice("dm_per_page", options.per_page, kMergePerPageChoices, language))
        merge_options(app, Object{{"perPage", *value}});
    // Arrangement, insets and spacings matter when several records share a page, so they are
    // hidden otherwise.
    if (options.per_page == "multiple") {
        if (auto value = choice("dm_arrange", options.arrange, kMergeArrangeChoices, language))
            merge_options(app, Object{{"arrange", *value}});
        static constexpr std::string_view kSides[] = {"Top", "Right", "Bottom", "Left"};
        // The insets are paired with kSides by index, so both must keep the order top, right,
        // bottom, left.
        std::array<double, 4> insets = options.insets.values;
        bool moved = false;
        for (std::size_t i = 0; i < 4; ++i) {
            bits::label(tr(kSides[i]), 0, label_ink);
            ImGui::SameLine();
            if (merge_drag_points(kit::probe::indexed("dm_inset", i), insets[i])) moved = true;
        }
        // The four sides go out as one array even if a single one moved: dragging Right from 0 to
        // 5 in 10, 0, 10, 0 sends 10, 5, 10, 0.
        if (moved) {
            base::json::Array four;
            for (double side : insets) four.push_back(merge_number(side));
            merge_options(app, Object{{"insets", std::move(four)}});
        }
        double column_spacing = options.column_spacing;
        // The name is part of the number's format, so the control needs no label of its own.
        if (merge_drag_points("dm_column_spacing", column_spacing, merge_prefixed(language, "Column spacing", "%.2f")))
            merge_options(app, Object{{"columnSpacing", merge_number(column_spacing)}});
        double row_spacing = options.row_spacing;
        if (merge_drag_points("dm_row_spacing", row_spacing, merge_prefixed(language, "Row spacing", "%.2f")))
            merge_options(app, Object{{"rowSpacing", merge_number(row_spacing)}});
    }
    if (auto value = choice("dm_fitting", options.fitting, kMergeFittingChoices, language))
        merge_options(app, Object{{"fitting", *value}});
    bool center = options.center;
    if (bits::checkbox("Center in frame", tr("Center in frame"), center)) merge_options(app, Object{{"center", center}});
    bool link = options.link_images;
    if (bits::checkbox("Link images", tr("Link images"), link)) merge_options(app, Object{{"linkImages", link}});
    // An absent limit is shown as 0, and one above the maximum as 100000.
    std::uint32_t limit = std::min(options.limit.value_or(0), kMergeMostLimit);
    if (merge_drag_count("dm_limit", limit, 0, kMergeMostLimit, merge_prefixed(language, "Limit", "%u")))
        merge_options(app, Object{{"limit", limit >= 1 ? Value(limit) : Value()}});
    ImGui::Dummy(ImVec2(0, 6));
    // Takes no parameters, as each option was already sent when it changed.
    if (bits::button("Create Merged Document…", tr("Create Merged Document…"))) (void)app.run("data.merge", Object{});
}

}  // namespace velmora_ui::panels::datamerge
