// The community card of the start screen, and the sort list of the credits.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/about.hpp"
#include "ui/chrome.hpp"
#include "ui/chrome/chrome_app.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/credits.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::chrome {
namespace {

using base::json::Object;
using base::json::Value;

// With these numbers the least card still fits its row exactly: 44 for the mark, 8 for a gap, 502
// for the text, 16 for a gap and 190 for the button make 760. Changing one of them shifts the text
// width that card_text_width works out.
constexpr float kCardPadding = 14.0F;
constexpr float kCardLeastContent = 760.0F;
constexpr float kMarkSide = 44.0F;
constexpr float kSupportWidth = 190.0F;
constexpr float kSupportHeight = 38.0F;
constexpr float kCardLeastText = 120.0F;

// The action is at once the ImGui ID, the probe name and the command that runs, so it must differ
// between entries. The label is painted without translation, and the address only feeds the
// tooltip.
struct CommunityLink {
    const char* label;
    const char* action;
    const char* address;
};

constexpr CommunityLink kCommunityLinks[] = {
    {"Ambrel Zavedu page", "help.appPage", "https://www.ambrel.example/products/saldine/"},
    {"ambrel.example", "help.website", "https://www.ambrel.example/"},
};

}  // namespace

// The row width passed in already excludes the mark and its gap. A row of 708 leaves 708 - 190 -
// 16 = 502 for the text; below 326 the floor of 120 takes over and the text would run into the
// button's space.
float card_text_width(float row_width) { return std::max(row_width - kSupportWidth - 16, kCardLeastText); }

void community_card(ChromeApp& app, bool right_to_left) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const std::string_view language = app.ui.language;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // In a region narrower than 788 the content stays 760 wide, so the card extends past the
    // region instead of squeezing its parts.
    const float content = std::max(ImGui::GetContentRegionAvail().x - 2 * kCardPadding, kCardLeastContent);
    const float text_width = card_text_width(content - kMarkSide - 8);
    // Both texts are laid out before anything is painted, because the card's height depends on how
    // many lines the body wraps into.
    const kit::GalleyPtr title =
        paint::line(i18n::tr(language, "Join the Ambrel community"), theme::semibold(14), tokens.text_strong);
    const kit::GalleyPtr body =
        paint::wrapped(i18n::tr(language, "Get help, share your layouts and shape what we build next."),
                       paint::proportional(12), tokens.text_muted, text_width);
    const float link_height = ImGui::GetTextLineHeight() + 2;
    // A text without a layout counts as zero height here and is skipped when painting, so the two
    // places have to agree. The 4 is the gap above the links, added again to y further down.
    const float text_height = (title ? title->height() : 0) + (body ? body->height() : 0) + 4 + link_height;
    const float row_height = std::max({kMarkSide, kSupportHeight, text_height});
    const kit::Rect card{origin.x, origin.y, origin.x + content + 2 * kCardPadding,
                         origin.y + row_height + 2 * kCardPadding};
    // The background goes first, since later drawing in the same list lands on top of it.
    paint::fill(card, tokens.panel, 10);
    kit::probe::item_rect("community_card", card);
    const float row_top = card.min_y + kCardPadding;
    const float row_left = card.min_x + kCardPadding;
    const float row_right = card.max_x - kCardPadding;
    // The mark at the start edge, the support button at the far one.
    const float mark_x = right_to_left ? row_right - kMarkSide : row_left;
    ImGui::SetCursorScreenPos(ImVec2(mark_x, row_top));
    // The empty item reserves the mark's square, and the rectangle and the probe after it both
    // refer to this last item.
    ImGui::Dummy(ImVec2(kMarkSide, kMarkSide));
    about::paint_mark(ImGui::GetCurrentContext(), paint::item_rect());
    kit::probe::item("mark");
    const float text_x = right_to_left ? mark_x - 8 - text_width : mark_x + kMarkSide + 8;
    float y = row_top;
    if (title) {
        // text_left is given the vertical middle of the line, hence half the height is added
        // before y moves on by the whole height.
        paint::text_left(title, text_x, y + title->height() / 2);
        y += title->height();
    }
    if (body) {
        paint::text_left(body, text_x, y + body->height() / 2);
        y += body->height();
    }
    y += 4;
    float link_x = text_x;
    for (const CommunityLink& link : kCommunityLinks) {
        const kit::GalleyPtr label = paint::line(link.label, paint::proportional(12), tokens.accent);
        ImGui::SetCursorScreenPos(ImVec2(link_x, y));
        // ImGui asserts on an invisible button of zero size, so an empty label still gets a width
        // of one point.
        const bool clicked = ImGui::InvisibleButton(link.action, ImVec2(std::max(paint::width_of(label), 1.0F), link_height));
        kit::probe::item(link.action, link.label);
        paint::text_left(label, link_x, y + link_height / 2);
        // The hover test refers to the last submitted item, so no other item may come between the
        // button and this line.
        if (ImGui::IsItemHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            paint::tooltip(link.address);
        }
        if (clicked) (void)app.run(link.action, Value(Object{}));
        // The links advance rightwards from the text's left edge in both reading directions; only
        // the block as a whole is mirrored.
        link_x += paint::width_of(label) + 8;
    }
    const float support_x = right_to_left ? row_left : row_right - kSupportWidth;
    ImGui::SetCursorScreenPos(ImVec2(support_x, row_top + (row_height - kSupportHeight) / 2));
    const bool support = about::discord_button(i18n::tr(language, "Ambrel support"), kSupportWidth, kSupportHeight);
    kit::probe::item("help.discord");
    if (support) (void)app.run("help.discord", Value(Object{}));
    // The parts were placed by absolute positions, so the cursor returns to the start and one item
    // of the card's size is submitted. Without it the following layout would continue from the
    // support button.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(card.width(), card.height()));
}

void credits_sort_list(credits::View& view) {
    for (std::size_t i = 0; i < credits::kSortKeyCount; ++i) {
        // The cast relies on the sort keys being numbered from 0 without gaps up to kSortKeyCount.
        const auto key = static_cast<credits::SortKey>(i);
        const std::string label(credits::key_info(key).label);
        const bool current = key == view.sort_key;
        const bool picked = ImGui::Selectable(label.c_str(), current);
        kit::probe::item(label, {}, current);
        if (picked) {
            // Picking a key also resets the direction to that key's own default, even when the key
            // was already the current one.
            view.sort_key = key;
            view.ascending = credits::key_info(key).ascending;
        }
    }
}

}  // namespace velmora_ui::chrome
