/*
 * Draws the body of a cross-reference dialog and turns its fields into the parameters of
 * "xref.insert". The lists and the confirm step share nothing but the dialog's fields: a chosen
 * row stores its destination as text in "target", and confirm_xref splits that text again when the
 * user accepts. The paragraph list depends on "style" and the document snapshot, and is kept from
 * one frame to the next because the body is drawn anew each frame. A missing destination puts the
 * dialog back with a status message in place of running the command.
 */
#include "ui/dialogs/xref.hpp"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/utf8.hpp"
#include "doc/story/xref.hpp"
#include "engine/session.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/shared.hpp"
#include "ui/dialogs/text_confirm.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// An unsigned decimal number; 0 when the text is not one.
std::uint64_t xref_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check refuses a text that
    // is only partly a number: "12" gives 12, while "12x" and "" give 0. A number too large for 64
    // bits reports an error and gives 0 too.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The stories in ascending id order (the order the map keeps).
template <class Visit>
void xref_each_story(const velmora_doc::Document& doc, Visit&& visit) {
    for (const auto& entry : doc.stories) visit(entry.id, *entry.value);
}

// A list of destinations in an unbounded scroll area; only the rows in view are drawn.
void xref_list(const char* id, const std::vector<XrefDestination>& entries, Dialog& dialog, ImVec2 size) {
    // Read once before the rows are drawn, so a row chosen in this frame is marked as selected
    // from the next frame on.
    const std::string target = dialog.s("target");
    ImGui::BeginChild(id, size, true);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(entries.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const XrefDestination& entry = entries[static_cast<std::size_t>(i)];
            ImGui::PushID(i);
            // The focus key is made of the list's id and the row's position, such as "xr_paras.3",
            // which keeps the rows of the two lists apart.
            if (selectable_stop(dialog, std::string(id) + "." + std::to_string(i), entry.shown, entry.target == target))
                dialog.set_field("target", Value(entry.target));
            ImGui::PopID();
        }
    ImGui::EndChild();
}

// The paragraph list of the last frame: listing a long document again every
// frame is too slow, and it changes only with the snapshot or the filter.
struct XrefListMemo {
    std::optional<base::Shared<velmora_doc::Document>> doc;
    std::string filter;
    std::vector<XrefDestination> entries;
};

// The reference stays good until a call with another snapshot or filter refills the same vector;
// copy the entries to keep them longer.
const std::vector<XrefDestination>& xref_paragraphs_memo(const base::Shared<velmora_doc::Document>& doc,
                                                         const std::string& filter) {
    static XrefListMemo memo;
    // This compares the identity of the snapshot, not its contents, so it costs the same for a
    // long document as for a short one. It relies on an edit giving a new snapshot; a document
    // changed in place would go on showing the old list.
    if (!memo.doc || !memo.doc->ptr_eq(doc) || memo.filter != filter) {
        memo.entries = xref_paragraphs(*doc, filter);
        memo.doc = doc;
        memo.filter = filter;
    }
    return memo.entries;
}

}  // namespace

std::vector<XrefDestination> xref_paragraphs(const velmora_doc::Document& doc, std::string_view filter) {
    std::vector<XrefDestination> out;
    const bool all = filter == kXrefAllParagraphs;
    xref_each_story(doc, [&](std::uint64_t id, const velmora_doc::story::Story& story) {
        const auto ranges = story.para_ranges();
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            // A range without a matching paragraph record has no style to compare, so it is left
            // out under a style filter but still listed under the filter for all paragraphs.
            if (!all && (i >= story.paras.size() || story.paras[i]->style != filter)) continue;
            std::string text = velmora_doc::xref::clean(story.text.substr(ranges[i].first, ranges[i].second));
            if (text.empty()) continue;
            // The cut is made at a byte offset found by counting characters, so a multi-byte UTF-8
            // character at the limit is not split.
            text.resize(base::utf8::offset_of_char(text, kXrefExcerpt));
            // The index is the position among all the story's paragraphs, not among those listed.
            // The third paragraph of story 7 is "7:2" even when the first two were skipped, and
            // xref_params hands that 2 on as "para".
            out.push_back({std::to_string(id) + ":" + std::to_string(i), std::move(text)});
        }
    });
    return out;
}

std::vector<XrefDestination> xref_anchors(const velmora_doc::Document& doc) {
    std::vector<XrefDestination> out;
    xref_each_story(doc, [&](std::uint64_t, const velmora_doc::story::Story& story) {
        for (const auto& anchor : story.anchors) out.push_back({"a:" + std::to_string(anchor->id), anchor->name});
    });
    return out;
}

// The first colon divides the target: "a:12" gives anchor 12, and "7:2" gives story 7, paragraph
// 2. A part that does not read as a number becomes 0 and still yields parameters, so an empty
// result means just that the colon is missing.
std::optional<Value> xref_params(std::string_view target, std::string_view format) {
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view before = target.substr(0, colon);
    const std::string_view after = target.substr(colon + 1);
    if (before == "a") return Value(Object{{"anchor", Value(xref_number(after))}, {"format", std::string(format)}});
    return Value(Object{{"story", Value(xref_number(before))},
                        {"para", Value(xref_number(after))},
                        {"format", std::string(format)}});
}

void insert_xref(DialogsApp& app, Dialog& dialog) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    const velmora_doc::Document& doc = *state->doc;
    const std::string_view language = app.ui.language;
    const ImU32 muted = kit::to_imgui(theme::Tokens::get(ImGui::GetCurrentContext()).text_muted);

    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, "Link To:"));
    ImGui::SameLine();
    const Choice link_to[] = {{"paragraph", std::string(i18n::tr(language, "Paragraph"))},
                              {"anchor", std::string(i18n::tr(language, "Text Anchor"))}};
    combo(dialog, "linkTo", link_to);
    ImGui::Dummy(ImVec2(1, 6));

    // Any value other than "anchor", an empty one included, shows the paragraph lists.
    if (dialog.s("linkTo") != "anchor") {
        std::vector<std::string> filters{std::string(kXrefAllParagraphs)};
        for (const auto& style : doc.styles->paragraph) filters.push_back(style.name);
        const std::string style = dialog.s("style");
        // An empty style stands for all paragraphs, so the first row is marked before the user has
        // chosen a filter.
        const std::string filter = style.empty() ? std::string(kXrefAllParagraphs) : style;
        ImGui::BeginChild("xr_styles", ImVec2(180, 220), true);
        for (std::size_t i = 0; i < filters.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (selectable_stop(dialog, "style." + std::to_string(i), std::string(i18n::builtin_name(language, filters[i])), filters[i] == filter))
                dialog.set_field("style", Value(filters[i]));
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::SameLine(0, 8);
        xref_list("xr_paras", xref_paragraphs_memo(state->doc, filter), dialog, ImVec2(330, 220));
    } else {
        const std::vector<XrefDestination> anchors = xref_anchors(doc);
        if (anchors.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, muted);
            rtl::label(i18n::tr(language, "No text anchors in this document."));
            ImGui::PopStyleColor();
        } else {
            xref_list("xr_anchors", anchors, dialog, ImVec2(460, 220));
        }
    }

    ImGui::Dummy(ImVec2(1, 8));
    section_heading(i18n::tr(language, "Cross-Reference Format"));
    std::vector<Choice> formats;
    for (const auto& format : *doc.xref_formats) formats.push_back({format.name, format.name});
    // The first format is stored as soon as the body is drawn with an empty field, so a format is
    // sent even if the user never opens the combo box. With no formats in the document the field
    // stays empty.
    if (dialog.s("format").empty()) dialog.set_field("format", Value(formats.empty() ? std::string() : formats[0].value));
    ImGui::AlignTextToFramePadding();
    rtl::label(i18n::tr(language, "Format:"));
    ImGui::SameLine();
    combo(dialog, "format", formats);
    status_line(dialog);
}

std::expected<Value, std::string> confirm_xref(DialogsApp& app, Dialog dialog) {
    auto params = xref_params(dialog.s("target"), dialog.s("format"));
    if (!params) {
        dialog.set_field("status", Value("Choose a destination paragraph or text anchor."));
        // The dialog was handed over by value, so moving it back into the app is what keeps it
        // open, with the user's other choices intact and the status set above.
        app.dialog = std::move(dialog);
        return std::unexpected(std::string("no destination chosen"));
    }
    return app.run("xref.insert", std::move(*params));
}

}  // namespace velmora_ui::dialogs
