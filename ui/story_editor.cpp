/*
 * Draws a window for editing the plain text of one story, with a column of paragraph style names
 * on the left. `toggle` sets or clears the story id in the application, and `show` looks that id
 * up again on every frame, closing the editor when the active document has no such story. The text
 * field works on a copy of the story's text. A change is reduced to one replaced byte range and
 * sent as a command after the window has been drawn, so the drawing code never writes to the
 * document.
 */
#include "ui/story_editor.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "doc/item/item.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/text.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view_compositions.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::story_editor {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kDefaultWidth = 560.0F;
constexpr float kDefaultHeight = 520.0F;
constexpr float kStyleLabelSize = 11.0F;
constexpr float kFieldRows = 20.0F;
// Used twice: as the spacer above the overset line and in the height kept free for that line. Both
// uses must agree, or the field pushes the line down.
constexpr float kOversetGap = 6.0F;
// The overset mark is red whatever the theme.
constexpr kit::Color32 kOversetRed{230, 40, 40, 255};

// The story the text selection is in, else the story of the first selected text frame.
std::optional<velmora_doc::ids::StoryId> editor_story_of_selection(const velmora_engine::DocState& state) {
    // A text selection wins over selected items. Ids that no longer resolve and items that are not
    // text frames are passed over, so a selected image followed by a text frame gives the frame's
    // story.
    if (state.selection.text) return state.selection.text->story;
    for (velmora_doc::ids::ItemId id : state.selection.items) {
        const velmora_doc::item::Item* item = state.doc->item(id);
        if (item == nullptr) continue;
        if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) return frame->story;
    }
    return std::nullopt;
}

// Draws `draw` with the proportional interface font at `size` points.
template <class Draw>
void editor_at_size(ImGuiContext* context, float size, Draw draw) {
    float drawn = size;
    ImFont* font = kit::find_font(context, kit::FontId{size, kit::Family::proportional()}, &drawn);
    // Without a usable font the content is still drawn, in the current font. The size test also
    // protects the division below.
    if (font == nullptr || font->FontSize <= 0) {
        draw();
        return;
    }
    ImGui::PushFont(font);
    // Scales the pushed font to the wanted size: a font of size 22 drawn at 11 gets 0.5. The scale
    // belongs to the current window and is set back to 1, not to its earlier value, so calls must
    // not be nested.
    ImGui::SetWindowFontScale(drawn / font->FontSize);
    draw();
    ImGui::SetWindowFontScale(1.0F);
    ImGui::PopFont();
}

// The paragraph style column: one label per paragraph, then the spacers of long paragraphs.
void editor_style_column(const VelmoraApp& app, ImGuiContext* context, const velmora_doc::story::Story& story,
                         const theme::Tokens& tokens) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // Cuts long style names at the column's edge so they don't run into the text field. The huge
    // height leaves the bottom to the enclosing clip rectangle.
    ImGui::PushClipRect(top, ImVec2(top.x + kStyleColumnWidth, top.y + 1e7F), true);
    ImGui::BeginGroup();
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    editor_at_size(context, kStyleLabelSize, [&] {
        const std::vector<velmora_doc::story::ByteRange> ranges = story.para_ranges();
        // The ranges decide how many labels appear. A range without a matching paragraph record
        // gets an empty name instead of an index past the end.
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const std::string_view style = i < story.paras.size() ? std::string_view(story.paras[i]->style) : "";
            rtl::label(style_label(app.ui.language, style));
            for (std::size_t n = filler_labels(ranges[i].second - ranges[i].first); n > 0; --n) rtl::label(" ");
        }
    });
    ImGui::PopStyleColor();
    // Keeps the group at least as wide as the column when all names are short or there are none.
    ImGui::Dummy(ImVec2(kStyleColumnWidth, 0));
    ImGui::EndGroup();
    ImGui::PopClipRect();
}

// The text field over a copy of the whole text; the frame's edit when it changed.
// `below` is the height the overset line takes under it.
std::optional<Edit> editor_text_field(ImGuiContext* context, const std::string& stored, float size, float below) {
    std::string text = stored;
    bool changed = false;
    editor_at_size(context, size, [&] {
        const float rows = kFieldRows * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
        // Fills the space left above the overset line, but never shrinks below twenty rows. With a
        // line height of 14 and a padding of 3 the least height is 286, and the surrounding child
        // window scrolls if that is too tall.
        const float height = std::max(rows, ImGui::GetContentRegionAvail().y - below);
        changed = ImGui::InputTextMultiline("##story_text", &text, ImVec2(-1.0F, height));
        kit::note_text_area();
    });
    if (!changed || text == stored) return std::nullopt;
    return edit_between(stored, text);
}

// The red "OVERSET" and the count of characters that don't fit.
void editor_overset_line(const VelmoraApp& app, const theme::Tokens& tokens, std::size_t characters) {
    ImGui::Dummy(ImVec2(0, kOversetGap));
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(kOversetRed));
    rtl::label(i18n::tr(app.ui.language, "OVERSET"));
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    const std::string_view pattern = i18n::tr(app.ui.language, "{count} characters don't fit");
    std::string counted(pattern);
    // The 7 is the length of "{count}". A translation without the placeholder is shown as it is,
    // without the number.
    if (const std::size_t at = counted.find("{count}"); at != std::string::npos)
        counted.replace(at, 7, std::to_string(characters));
    rtl::label(counted, rtl::WrapMode::Wrap);
    ImGui::PopStyleColor();
}

}  // namespace

// Finds the common start and end of both texts and returns what lies between, as byte offsets into
// `stored`. Both cuts move back to character boundaries: changing "é" (C3 A9) to "è" (C3 A8)
// shares the byte C3, but p returns to 0 and the edit replaces bytes 0 to 2.
Edit edit_between(std::string_view stored, std::string_view edited) {
    const std::size_t lo = stored.size();
    const std::size_t ln = edited.size();
    const std::size_t m = std::min(lo, ln);
    std::size_t p = 0;
    while (p < m && stored[p] == edited[p]) ++p;
    while (p > 0 && !(base::utf8::is_boundary(stored, p) && base::utf8::is_boundary(edited, p))) --p;
    // The suffix may not overlap the prefix. From "aa" to "a", p is 1 and m - p is 0, so the edit
    // is an empty text over bytes 1 to 2.
    std::size_t s = 0;
    while (s < m - p && stored[lo - 1 - s] == edited[ln - 1 - s]) ++s;
    while (s > 0 && !(base::utf8::is_boundary(stored, lo - s) && base::utf8::is_boundary(edited, ln - s))) --s;
    return Edit{p, lo - s, std::string(edited.substr(p, ln - s - p))};
}

// Counts the changes from white space to anything else, so "a  b" gives 2 and an empty text gives
// 0. `decode` moves `at` past the character it reads, which is what ends the loop.
std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const bool white = base::utf8::is_white_space(base::utf8::decode(text, at));
        if (!white && !in_word) ++words;
        in_word = !white;
    }
    return words;
}

std::size_t overset_characters(std::string_view text, std::size_t overset_at) {
    // The offset is clamped because `substr` throws when it starts beyond the end. An offset at or
    // past the end counts 0.
    return base::utf8::count_chars(text.substr(std::min(overset_at, text.size())));
}

float text_size(float stored) {
    // Tested first because `std::clamp` would hand a NaN back unchanged. Infinities also get the
    // least size.
    if (!std::isfinite(stored)) return kLeastTextSize;
    return std::clamp(stored, kLeastTextSize, kMostTextSize);
}

std::string_view style_label(std::string_view language, std::string_view style) {
    // Only these built-in names are translated. Any other name is returned as a view of the
    // argument, so the caller's string must outlive the result.
    if (style == "[None]" || style == "[Basic Paragraph]" || style == "[No Paragraph Style]")
        return i18n::tr(language, style);
    return style;
}

std::expected<Value, std::string> toggle(VelmoraApp& app, const Value& params) {
    std::optional<velmora_doc::ids::StoryId> story;
    // A story given as an unsigned number is taken without checking that it exists; `show` clears
    // an unknown one. A value of another kind is ignored and the selection decides.
    if (const Value* given = params.find("story"); given != nullptr && given->kind() == base::json::Kind::U64) {
        story = given->as_u64();
    } else if (const velmora_engine::DocState* state = app.session.active_doc()) {
        story = editor_story_of_selection(*state);
    }
    if (!story) return std::unexpected(std::string("select a text frame or place the cursor in text"));
    if (app.story_editor == story) {
        app.story_editor.reset();
    } else {
        app.story_editor = story;
    }
    return Value();
}

void show(VelmoraApp& app, ImGuiContext* context) {
    if (!app.story_editor) return;
    const velmora_engine::DocState* state = app.session.active_doc();
    const auto* found = state != nullptr ? state->doc->stories.find(*app.story_editor) : nullptr;
    if (found == nullptr) {
        app.story_editor.reset();
        return;
    }
    // Held for the frame: an edit sent below replaces the document's story.
    const base::Shared<velmora_doc::story::Story> story = *found;
    const velmora_doc::ids::StoryId story_id = story->id;
    const std::string stored = story->text.str();
    const theme::Tokens tokens = theme::Tokens::get(context);
    std::optional<std::size_t> overset;
    // While the rest of a long thread is composed, as its last whole composition had it.
    if (app.session.cache) overset = canvas::overset_now(app, *state->doc, story_id);

    // Everything after ### is the window's identity in Dear ImGui, so the window keeps its place
    // and size while the word count in the title changes.
    const std::string title = fmt::format("Story Editor \u2014 {} words###story_editor", word_count(stored));
    ImGui::SetNextWindowSize(ImVec2(kDefaultWidth, kDefaultHeight), ImGuiCond_FirstUseEver);
    bool open = true;
    std::optional<Edit> edit;
    if (ImGui::Begin(title.c_str(), &open)) {
        if (ImGui::BeginChild("##story_editor_body", ImVec2(0, 0))) {
            const float row_left = ImGui::GetCursorPosX();
            editor_style_column(app, context, *story, tokens);
            ImGui::SameLine(row_left + kStyleColumnWidth);
            ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
            ImGui::SameLine();
            // Measured before the field is drawn, since the field takes all the remaining height.
            // It is zero when nothing is overset.
            const float below =
                overset ? kOversetGap + ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y : 0;
            edit = editor_text_field(context, stored, text_size(app.ui.story_editor_size), below);
            if (overset) editor_overset_line(app, tokens, overset_characters(stored, *overset));
        }
        ImGui::EndChild();
    }
    ImGui::End();

    // The offsets refer to `stored`, so the command runs before anything else can change the
    // story. It also comes before the close below, so an edit made in the closing frame is still
    // sent.
    if (edit) {
        (void)app.run("story.replaceRange", Value(Object{{"story", story_id},
                                                         {"start", static_cast<std::uint64_t>(edit->start)},
                                                         {"end", static_cast<std::uint64_t>(edit->end)},
                                                         {"text", std::move(edit->text)}}));
    }
    if (!open) app.story_editor.reset();
}

}  // namespace velmora_ui::story_editor
