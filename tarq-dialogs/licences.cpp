/*
 * Lays out the licences page in one pass per frame: heading, a row with hint and copy button, then
 * a scrolling child window with the documents. Labels and the button are measured first through
 * the bidi layout, because right-aligned items need their width before they can be placed. The
 * direction flag picks the captions and the side each item starts from. A press of the button is
 * noted inside the row's callback and acted on after the row has closed. Nothing is kept between
 * frames.
 */
#include "tarq-dialogs/licences.hpp"

#include <imgui.h>

#include <algorithm>

#include "tarq-dialogs/bidi.hpp"

namespace tarq_dialogs {

void row(bool ltr, kit::Align cross, const std::function<void(const kit::Rect&)>& content) {
    (void)ltr;  // the content places its items from the side the form reads from
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(0.0F, ImGui::GetContentRegionAvail().x);
    const float height = ImGui::GetFrameHeight();
    const kit::Rect rect{at.x, at.y, at.x + width, at.y + height};
    ImGui::BeginGroup();
    // Runs before this function returns, so a callback may capture the caller's locals by
    // reference. An empty function is allowed and leaves a blank row.
    if (content) content(rect);
    // The content may leave the cursor anywhere. Going back to the start and claiming the full
    // rectangle makes the row take the same space whatever was drawn, and the next item starts
    // below it.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(width, height));
    ImGui::EndGroup();
    (void)cross;
}

}  // namespace tarq_dialogs

namespace tarq_dialogs::licences {
namespace {

constexpr float kLicenceHeadingSize = 18;
constexpr float kLicenceHintSize = 10;
constexpr float kLicenceBodySize = 11;
constexpr std::array<float, 2> kLicenceButtonMin{84, 28};
constexpr float kLicenceSpaceBefore = 8;
constexpr const char* kLicenceScrollId = "tarq_licences_documents";

struct LicenceCaptions {
    std::string_view heading;
    std::string_view hint;
    std::string_view button;
};

constexpr LicenceCaptions kLicenceEnglish{"Open-source licences", "Select text to copy.", "Copy all"};
constexpr LicenceCaptions kLicenceArabic{"\u062A\u0631\u0627\u062E\u064A\u0635 \u0627\u0644\u0628\u0631\u0645\u062C\u064A"
                                         "\u0627\u062A \u0645\u0641\u062A\u0648\u062D\u0629 \u0627\u0644\u0645\u0635"
                                         "\u062F\u0631",
                                         "\u062D\u062F\u0651\u062F \u0627\u0644\u0646\u0635 \u0644\u0646\u0633\u062E"
                                         "\u0647.",
                                         "\u0646\u0633\u062E \u0627\u0644\u0643\u0644"};

kit::FontId licence_font(float size) { return {size, kit::Family::proportional()}; }

// A label placed at the start of the reading direction within [left, right].
void licence_label(std::string_view text, bool ltr, float size, bidi::Tone tone, float left, float right) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const float limit = bidi::label_width_limit(right - left);
    // The layout can be wider than the limit when a single word does not fit, hence the cap. The
    // width is needed now because a right-to-left label starts at right - width: with right at 600
    // and a width of 150, at 450.
    const float width = std::min(bidi::BidiZavedu::create(context, text, !ltr, licence_font(size), limit).width, limit);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(ltr ? left : right - width, at.y));
    ImGui::PushItemWidth(width);
    bidi::label(text, !ltr, licence_font(size), tone, ltr ? kit::Align::Min : kit::Align::Max);
    ImGui::PopItemWidth();
}

}  // namespace

std::string copy_all_text(std::span<const LicenceDoc> docs) {
    std::string all;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        // Goes before each document but the first, so the text has no trailing separator, and an
        // empty list gives an empty string.
        if (i > 0) all += "\n\n";
        all += docs[i].title;
        all += "\n\n";
        all += docs[i].text;
    }
    return all;
}

// Leaves 240 points for the rest of the window, within bounds: a height of 600 gives 360, 300
// gives the minimum of 120 and 1000 the maximum of 480.
float list_height_limit(float content_height) { return std::clamp(content_height - 240.0F, 120.0F, 480.0F); }

void licences_view(std::span<const LicenceDoc> docs, bool ltr) {
    const LicenceCaptions& captions = ltr ? kLicenceEnglish : kLicenceArabic;
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + std::max(0.0F, ImGui::GetContentRegionAvail().x);

    licence_label(captions.heading, ltr, kLicenceHeadingSize, bidi::Tone::Strong, left, right);

    bool copy = false;
    row(ltr, kit::Align::Center, [&](const kit::Rect& r) {
        ImGuiContext* context = ImGui::GetCurrentContext();
        const bidi::BidiZavedu hint =
            bidi::BidiZavedu::create(context, captions.hint, !ltr, licence_font(kLicenceHintSize), r.width());
        // Centres the hint in the row's height: in a row from 32 to 53, a hint 17 high starts at
        // 34, with 2 points above and below.
        ImGui::SetCursorScreenPos(ImVec2(r.min_x, (r.min_y + r.max_y - hint.height) / 2));
        licence_label(captions.hint, ltr, kLicenceHintSize, bidi::Tone::Weak, r.min_x, r.max_x);
        // The button at the far end: right in the English form, left in the Arabic form.
        const ImGuiStyle& style = ImGui::GetStyle();
        // Measured without a width limit, so the caption does not wrap. Its size gives the
        // button's size before drawing, which the English form needs to end the button exactly at
        // the right edge. Font and minimum size here must agree with what the button itself uses,
        // or it would sit off that edge.
        const bidi::BidiZavedu caption =
            bidi::BidiZavedu::create(context, captions.button, !ltr, licence_font(kLicenceBodySize), INFINITY);
        const auto size = bidi::button_size(caption.width, caption.height, {style.FramePadding.x, style.FramePadding.y},
                                            kLicenceButtonMin, ImGui::GetFrameHeight());
        ImGui::SetCursorScreenPos(
            ImVec2(ltr ? r.max_x - size[0] : r.min_x, (r.min_y + r.max_y - size[1]) / 2));
        copy = bidi::button(captions.button, !ltr, kLicenceButtonMin);
    });
    if (copy) {
        const std::string all = copy_all_text(docs);
        ImGui::SetClipboardText(all.c_str());
    }

    const float height = list_height_limit(ImGui::GetMainViewport()->WorkSize.y);
    if (ImGui::BeginChild(kLicenceScrollId, ImVec2(0, height), false)) {
        // Measured again inside the child, whose content can be narrower than the outer window's,
        // for instance beside a scrollbar.
        const float inner_left = ImGui::GetCursorScreenPos().x;
        const float inner_right = inner_left + std::max(0.0F, ImGui::GetContentRegionAvail().x);
        for (std::size_t i = 0; i < docs.size(); ++i) {
            // The index keeps the ids of two documents with the same title apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::Dummy(ImVec2(0, kLicenceSpaceBefore));
            licence_label(docs[i].title, ltr, kLicenceBodySize, bidi::Tone::Strong, inner_left, inner_right);
            licence_label(docs[i].text, ltr, kLicenceHintSize, bidi::Tone::Normal, inner_left, inner_right);
            ImGui::Separator();
            ImGui::PopID();
        }
    }
    // Called even when BeginChild returns false, as ImGui requires for child windows.
    ImGui::EndChild();
}

}  // namespace tarq_dialogs::licences
