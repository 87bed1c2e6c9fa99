// The Story Editor: a floating window showing one story of the active
// document as plain text, its paragraph styles in a column beside it, the
// word count in the title and its overset text counted below. Every change
// made in its text field goes to the document at once as the smallest
// "story.replaceRange" that turns the stored text into the edited one.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

struct ImGuiContext;

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::story_editor {

// Text sizes the field is drawn at, in points.
inline constexpr float kLeastTextSize = 8.0F;
inline constexpr float kMostTextSize = 36.0F;
// Width of the paragraph style column, in points.
inline constexpr float kStyleColumnWidth = 130.0F;

// The bytes [start, end) of the stored text are replaced by `text`.
struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    friend bool operator==(const Edit&, const Edit&) = default;
};

// The smallest edit that turns `stored` into `edited`: the range lies after
// their longest common prefix and before their longest common suffix (the
// two never overlap), both on character boundaries of both texts.
[[nodiscard]] Edit edit_between(std::string_view stored, std::string_view edited);

// Maximal runs of characters that are not Unicode white space.
[[nodiscard]] std::size_t word_count(std::string_view text);

// The single-space labels after a paragraph's style name in the style column,
// so the column roughly keeps pace with the wrapped lines of long paragraphs.
[[nodiscard]] constexpr std::size_t filler_labels(std::size_t paragraph_bytes) {
    return paragraph_bytes > 59 ? paragraph_bytes / 60 : 0;
}

// The characters (not bytes) from the first one that found no room to the end.
[[nodiscard]] std::size_t overset_characters(std::string_view text, std::size_t overset_at);

// The size the text field is drawn at for the stored setting.
[[nodiscard]] float text_size(float stored);

// A paragraph style name as the column shows it: the built-in names translated.
[[nodiscard]] std::string_view style_label(std::string_view language, std::string_view style);

// "app.storyEditor": `story` (a story id), else the story of the text
// selection or of a selected text frame; shows it, or closes the editor when
// it already shows that story.
std::expected<base::json::Value, std::string> toggle(VelmoraApp& app, const base::json::Value& params);

// Draws the window while the editor holds a story and sends the frame's edit;
// closes the editor when its window is closed or the story is gone.
void show(VelmoraApp& app, ImGuiContext* context);

}  // namespace velmora_ui::story_editor
