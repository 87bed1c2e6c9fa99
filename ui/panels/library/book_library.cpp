/*
 * Draws the bodies of the Book panel and of the panel that joins the Conveyor with the object
 * library. Each frame the list is fetched from the session by a command, drawn row by row, and
 * clicks are sent back as further commands, so a change made by a row shows when the list is next
 * fetched. Commands that need a file go through a picker whose callback runs them once a path is
 * chosen. Small layout helpers align buttons to the right or wrap them, and they rely on being
 * called right next to the item they concern.
 */
#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/menus/menus.hpp"
#include "ui/panels/library/library_panels.hpp"
#include "ui/panels/table/panel_bits.hpp"

namespace velmora_ui::panels::library {
namespace {

using base::json::Object;
using base::json::Value;

// The width a toolkit button showing `text` takes.
float shelf_button_width(std::string_view text) {
    // Mirrors how ImGui sizes a button, text plus padding on both sides: a text 40 wide with
    // padding 4 gives 48.
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// Moves the layout cursor onto the same line so that buttons of the given
// texts, side by side, end at the region's right edge.
void shelf_from_right(std::initializer_list<std::string_view> texts) {
    float total = 0;
    for (std::string_view text : texts) total += shelf_button_width(text);
    // The gaps number one less than the buttons; the test for an empty list keeps the unsigned
    // subtraction from wrapping round. Widths 50 and 60 with spacing 8 total 118.
    total += ImGui::GetStyle().ItemSpacing.x * static_cast<float>(texts.size() > 0 ? texts.size() - 1 : 0);
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // In a narrow panel the buttons would start left of the cursor and cover what the row already
    // shows, so the cursor is kept where it is and they run past the edge instead.
    ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, bits::row_right_edge() - total), at.y));
}

// Starts a button of a wrapping row: on the same line when it still fits.
void shelf_wrap(std::string_view text, bool first) {
    if (first) return;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Measures from the item drawn last, so this must be called after the previous button and
    // directly before the next one. Without the same-line call ImGui starts the button on a new
    // line.
    const float end = ImGui::GetItemRectMax().x + spacing + shelf_button_width(text);
    if (end <= bits::row_right_edge()) ImGui::SameLine();
}

// Runs `command` with the path a picker gives: the save picker with the
// `asked` name suggested, else the open picker for files of kind `asked`;
// `prefix` names the panel in the status message when the command fails.
void shelf_path_command(PanelsApp& app, bool save, std::string_view asked, std::string_view command,
                        std::optional<std::string_view> prefix) {
    // The command and prefix are copied into strings because the picker may answer after the
    // caller's views have gone.
    PanelsApp::Chosen run = [command = std::string(command), prefix = prefix ? std::optional<std::string>(*prefix)
                                                                           : std::nullopt](PanelsApp& chosen,
                                                                                           const std::string& path) {
        Value params = Object{{"path", path}};
        // An export runs on a worker; its end says on the status line how it went.
        if (auto started = chosen.export_in_background(command, params)) {
            if (!*started && prefix) chosen.ui.status = fmt::format("{}: {}", *prefix, started->error());
            // Failures are handled inside the callback, so the picker is given an empty success
            // value either way.
            return std::expected<Value, std::string>(Value());
        }
        if (prefix)
            bits::run_or_report(chosen, *prefix, command, std::move(params));
        else
            (void)chosen.run(command, std::move(params));
        return std::expected<Value, std::string>(Value());
    };
    if (save)
        (void)app.pick_to_save(asked, std::move(run));
    else
        (void)app.pick_to_open(asked, std::move(run));
}

// The style-source mark over the item drawn last: a diamond, filled for the style source.
void shelf_diamond(bool filled, kit::Color32 colour) {
    // Reads the rectangle of the last item, so no other widget may be drawn between the clickable
    // area and this call.
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    const float cx = (lo.x + hi.x) / 2;
    const float cy = (lo.y + hi.y) / 2;
    // The radius follows the shorter side: an area 16 by 16 gives 5.12, a diamond a little over 10
    // across.
    const float r = std::min(hi.x - lo.x, hi.y - lo.y) * 0.32F;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // `colour` applies to the outline alone; the filled mark takes the text colour of the current
    // style.
    const ImU32 ink = filled ? ImGui::GetColorU32(ImGuiCol_Text) : kit::to_imgui(colour);
    const ImVec2 points[] = {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}};
    if (filled)
        draw.AddConvexPolyFilled(points, 4, ink);
    else
        draw.AddPolyline(points, 4, ink, ImDrawFlags_Closed, 1.0F);
}

}  // namespace

void book_row_buttons(PanelsApp& app, std::size_t index) {
    if (bits::button(kit::probe::indexed("book_remove", index), i18n::tr(app.ui.language, "Remove")))
        (void)app.run("book.remove", Object{{"index", index}});
}

// `index` is what the commands receive, while `row` merely gives the two buttons distinct probe
// names.
void library_row_buttons(PanelsApp& app, const Value& index, std::size_t row) {
    const std::string_view remove = i18n::tr(app.ui.language, "Delete");
    const std::string_view place = i18n::tr(app.ui.language, "Place");
    shelf_from_right({place, remove});
    // The click on Place is remembered and acted on last, so that both buttons are drawn before
    // the library is asked to place anything.
    const bool placed = bits::button(kit::probe::indexed("library_place", row), place);
    ImGui::SameLine();
    if (bits::button(kit::probe::indexed("library_delete", row), remove))
        (void)app.run("library.remove", Object{{"index", index}});
    if (placed) bits::run_or_report(app, "Library", "library.place", Object{{"index", index}});
}

void book(PanelsApp& app) {
    const std::string& language = app.ui.language;
    const auto tr = [&](std::string_view text) { return i18n::tr(language, text); };
    if (bits::button("New Book…", tr("New Book…")))
        shelf_path_command(app, true, "Book.vmbook", "book.new", "Book");
    ImGui::SameLine();
    if (bits::button("Open…", tr("Open…"))) shelf_path_command(app, false, "book", "book.open", "Book");

    // Fetched after the buttons above, so a book opened by a picker that answers at once is listed
    // in the same frame. Any failure of the command is shown as no open book, and the rows and
    // actions below are then left out.
    auto listed = app.session.execute("book.list", Object{});
    if (!listed) {
        bits::label(tr("No book open."), 11, bits::ink(bits::Ink::Muted), "book_none");
        return;
    }
    // When the book gives no style source, the first document is marked as the source.
    const std::uint64_t source = bits::unsigned_of(listed->find("styleSource")).value_or(0);
    // Static so that `list` can refer to it beyond this statement; a missing or malformed list is
    // then drawn as an empty book.
    static const base::json::Array kNoDocuments;
    const Value* documents = listed->find("documents");
    const base::json::Array& list = documents != nullptr && documents->is_array() ? documents->as_array() : kNoDocuments;

    ImGui::Separator();
    const kit::Color32 muted = bits::ink(bits::Ink::Muted);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Value& document = list[i];
        const std::string path = bits::string_of(document.find("path"));
        const std::uint64_t first = bits::unsigned_of(document.find("firstPage")).value_or(1);
        const std::uint64_t pages = bits::unsigned_of(document.find("pages")).value_or(0);
        // The last page is counted inclusively: first page 5 with 3 pages gives 5–7. With 0 pages
        // nothing is subtracted, which avoids unsigned wrap, and the row reads 5–5.
        const std::uint64_t last = first + (pages > 0 ? pages - 1 : 0);
        ImGui::PushID(static_cast<int>(i));
        const bool is_source = i == source;
        const float side = ImGui::GetTextLineHeight();
        // The clickable area is a square one text line high; the diamond is then painted over it.
        if (bits::selectable_area(kit::probe::indexed("book_source", i), is_source ? "◆" : "◇", is_source, side, side))
            (void)app.run("book.styleSource", Object{{"index", i}});
        shelf_diamond(is_source, muted);
        bits::tooltip(tr("Style source"));
        ImGui::SameLine();
        // The row shows the file name without its folder, but the command gets the full path.
        if (bits::selectable(kit::probe::indexed("book_doc", i), bits::file_stem(path), false))
            (void)app.run("file.open", Object{{"path", path}});
        bits::tooltip(tr("Open"));
        ImGui::SameLine();
        bits::label(std::to_string(first) + "–" + std::to_string(last), 10.5F, muted,
                    kit::probe::indexed("book_pages", i));
        // The text measured here must match the button drawn by the next call, or that button will
        // not end at the right edge.
        shelf_from_right({tr("Remove")});
        book_row_buttons(app, i);
        ImGui::PopID();
    }
    ImGui::Separator();
    bool first = true;
    // The width is measured on the translated text, which is what the button shows. `first` is
    // cleared by the first call, so calls must follow the drawing order.
    const auto action = [&](std::string_view label) {
        const std::string_view shown = tr(label);
        shelf_wrap(shown, first);
        first = false;
        return bits::button(label, shown);
    };
    if (action("Add Document…")) shelf_path_command(app, false, "open", "book.add", "Book");
    if (action("Update Numbering")) (void)app.run("book.paginate", Object{});
    if (action("Synchronize")) (void)app.run("book.syncStyles", Object{});
    if (action("Export PDF…")) shelf_path_command(app, true, "Book.pdf", "book.exportPdf", "Book");
}

void show(PanelsApp& app) {
    const std::string& language = app.ui.language;
    const auto tr = [&](std::string_view text) { return i18n::tr(language, text); };
    const auto& conveyor = app.session.conveyor;
    const std::string header = std::string(tr("Conveyor")) + " (" + std::to_string(conveyor.size()) + ")";
    bits::label(header, 0, bits::ink(bits::Ink::Strong), "conveyor_count");
    const kit::Color32 muted = bits::ink(bits::Ink::Muted);
    if (!conveyor.empty()) {
        std::string names;
        for (const auto& [name, bytes] : conveyor) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        // `names` is a string of its own and the loop over the Conveyor has ended, so Clear can
        // empty the Conveyor here without disturbing either.
        bits::wrapped(names, 10.5F, bits::ink(bits::Ink::Text), "conveyor_names");
        if (bits::button("Clear", tr("Clear"), true, true)) (void)app.run("conveyor.clear", Object{});
    } else {
        bits::wrapped(tr("Collect objects with the Content Collector (B); place them with the Content Placer."), 10.5F,
                      muted, "conveyor_hint");
    }
    ImGui::Separator();
    if (bits::button("New Library…", tr("New Library…")))
        shelf_path_command(app, true, "Library.vmlib", "library.new", std::nullopt);
    ImGui::SameLine();
    if (bits::button("Open…", tr("Open…")))
        shelf_path_command(app, false, "library", "library.open", "Library");

    // As with the book, a failed listing is taken as no open library and ends the panel here,
    // which leaves out Add Selection and the rows.
    auto listed = app.session.execute("library.list", Object{});
    if (!listed) {
        bits::label(tr("No library open."), 11, muted, "library_none");
        return;
    }
    const velmora_engine::DocState* state = app.session.active_doc();
    // Adding needs an active document with at least one selected item.
    const bool can_add = state != nullptr && !state->selection.items.empty();
    // The list was fetched before this button, so an item added now appears in the next frame.
    if (bits::button("Add Selection", tr("Add Selection"), can_add))
        bits::run_or_report(app, "Library", "library.add", Object{});
    ImGui::Separator();
    static const base::json::Array kNoItems;
    const base::json::Array& items = listed->is_array() ? listed->as_array() : kNoItems;
    if (items.empty()) {
        bits::wrapped(tr("The library is empty. Select objects and Add Selection."), 11, muted, "library_empty");
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Value& item = items[i];
        // Commands are sent the index the library reported and not the position in this loop, so
        // the two need not agree.
        const Value* index = item.find("index");
        ImGui::PushID(static_cast<int>(i));
        bits::plain(bits::string_of(item.find("name")), kit::probe::indexed("library_item", i));
        library_row_buttons(app, index != nullptr ? *index : Value(), i);
        ImGui::PopID();
    }
}

}  // namespace velmora_ui::panels::library
