// Captions of the shared About window and licences view, in English or
// Arabic, laid out by a small bidirectional scheme of their own: the caller
// states the paragraph direction; characters are Arabic, left-to-right or
// neutral; neutrals take the direction of their surroundings; the text is cut
// into pieces at every space and every change of direction; rows break at
// spaces and are put in visual order; each piece is laid out on its own in
// the caller's font and the pieces are placed side by side. Nothing is
// cached: the layout is rebuilt on every call.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/text.hpp"

struct ImGuiContext;
struct ImDrawList;

namespace tarq_dialogs::bidi {

namespace kit = velmora_ui::kit;

enum class Class : std::uint8_t { Rtl, Ltr, Neutral };

struct Piece {
    std::string text;
    bool rtl = false;
    bool space = false;
    friend bool operator==(const Piece&, const Piece&) = default;
};

struct Line {
    std::vector<std::pair<kit::GalleyPtr, float>> placed;
    float width = 0;
    float height = 0;
};

enum class Tone : std::uint8_t { Normal, Strong, Weak };

struct BidiZavedu {
    std::vector<Line> lines;
    float width = 0;
    float height = 0;

    // Lays out a text in the font, rows no wider than `max_width` where spaces allow.
    static BidiZavedu create(ImGuiContext* painter, std::string_view text, bool rtl, const kit::FontId& font,
                             float max_width);
    // Draws the rows from the top of `rect`, each aligned within it.
    void paint(ImGuiContext* painter, ImDrawList& draw, const kit::Rect& rect, kit::Align align,
               kit::Color32 color) const;
};

// Whether the character lies in one of the Arabic blocks.
[[nodiscard]] bool arabic_block(char32_t c);
[[nodiscard]] Class class_of(char32_t c);
[[nodiscard]] char32_t mirror(char32_t c);

// The pieces of one paragraph.
[[nodiscard]] std::vector<Piece> pieces(std::string_view text, bool rtl);
// Indices into `pieces` in visual order, left to right.
[[nodiscard]] std::vector<std::size_t> visual_order(const std::vector<Piece>& pieces, bool rtl);
// The texts a piece is laid out as, placed left to right.
[[nodiscard]] std::vector<std::string> piece_texts(const Piece& piece);
[[nodiscard]] std::vector<kit::GalleyPtr> piece_galleys(ImGuiContext* painter, const Piece& piece,
                                                        const kit::FontId& font, kit::Color32 color);

// The widest a label may be: the available width, or 10 points when that is not more.
[[nodiscard]] float label_width_limit(float available);
// A button's size from its layout's size, the button padding, its minimum size and the interaction height.
[[nodiscard]] std::array<float, 2> button_size(float layout_width, float layout_height, std::array<float, 2> padding,
                                               std::array<float, 2> min_size, float interaction_height);

// A label at the layout cursor; true while hovered.
bool label(std::string_view text, bool rtl, const kit::FontId& font, Tone tone, kit::Align align);
// A button at the layout cursor; true when clicked.
bool button(std::string_view caption, bool rtl, std::array<float, 2> min_size);

}  // namespace tarq_dialogs::bidi
