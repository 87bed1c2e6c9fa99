// The open-source licences view of the About window: a heading, a row with a
// hint and a "Copy all" button, and a scrolling list of every licence
// document (its title and its full text), in the English form (left to
// right) or the Arabic form (right to left).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "ui-kit/text.hpp"

namespace tarq_dialogs {

namespace kit = velmora_ui::kit;

// One horizontal row as wide as the available width and as high as the
// interaction height; `content` draws its items into the given rectangle,
// from the left in the English form and from the right in the Arabic form.
void row(bool ltr, kit::Align cross, const std::function<void(const kit::Rect&)>& content);

}  // namespace tarq_dialogs

namespace tarq_dialogs::licences {

// One licence document; the texts belong to the caller.
struct LicenceDoc {
    std::string_view title;
    std::string_view text;
};

// Draws the view at the layout cursor of the current window.
void licences_view(std::span<const LicenceDoc> docs, bool ltr);

// What "Copy all" puts on the clipboard: each document's title, two line
// feeds and its text, the documents joined by two line feeds.
[[nodiscard]] std::string copy_all_text(std::span<const LicenceDoc> docs);
// The most the list may be high in a window whose content is `content_height` points high.
[[nodiscard]] float list_height_limit(float content_height);

}  // namespace tarq_dialogs::licences
