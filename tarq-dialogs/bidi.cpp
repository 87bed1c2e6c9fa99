/*
 * Lays out and paints text that mixes right-to-left Arabic with left-to-right runs, as Dear ImGui
 * widgets. BidiZavedu::create splits the text at newlines, has pieces cut each paragraph into runs
 * of one direction, measures them, breaks them into rows and lets visual_order arrange each row.
 * Rows are broken in reading order first and reordered afterwards, so words move to the next row
 * in the order they are read. The result holds placed galleys without a final colour; paint aligns
 * and draws them. Both label and button go through this path, with the caller choosing the base
 * direction.
 */
#include "tarq-dialogs/bidi.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"

namespace tarq_dialogs::bidi {
namespace {

// Extra height of each row. It is added in create and taken off again in paint, so both places
// must use the same value.
constexpr float kRowExtra = 2.0F;

std::vector<char32_t> chars_of(std::string_view text) {
    std::vector<char32_t> out;
    // The loop ends only because decode moves `at` forward through its reference.
    std::size_t at = 0;
    while (at < text.size()) out.push_back(base::utf8::decode(text, at));
    return out;
}

std::string text_of(const std::vector<char32_t>& chars) {
    std::string out;
    for (char32_t c : chars) base::utf8::append(out, c);
    return out;
}

// The infinite width stops the layout from wrapping by itself; row breaking belongs to create.
kit::GalleyPtr lay_piece(ImGuiContext* painter, std::string text, const kit::FontId& font, kit::Color32 color) {
    kit::TextFormat format;
    format.font = font;
    format.color = color;
    return kit::layout(painter, kit::LayoutJob::single(std::move(text), std::move(format), INFINITY));
}

kit::Color32 bidi_color(const ImVec4& c) {
    // Premultiplies by alpha with rounding: a channel of 1 at alpha 0.5 becomes 128.
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255)); };
    return {byte(c.x * c.w), byte(c.y * c.w), byte(c.z * c.w), byte(c.w)};
}

}  // namespace

// The ranges include the Arabic digits, so true here does not mean right-to-left. piece_texts
// relies on that to spot digits in a left-to-right piece.
bool arabic_block(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

Class class_of(char32_t c) {
    // Digits must be tested first, because the Arabic ones also lie inside arabic_block and would
    // otherwise be classed as right-to-left.
    if ((c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return Class::Ltr;
    // The Arabic decimal and thousands separators are let through and end up Neutral, so between
    // two digits they take the digits' direction and the number stays in one run.
    if (c != 0x066B && c != 0x066C && arabic_block(c)) return Class::Rtl;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Class::Ltr;
    // Characters below 0xAA that are not ASCII letters or digits skip the property lookup and fall
    // through to Neutral.
    if (c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return Class::Ltr;
    return Class::Neutral;
}

// Works in both directions, so mirroring twice gives back the same character.
char32_t mirror(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kPairs[] = {
        {U'(', U')'}, {U'<', U'>'}, {U'[', U']'}, {U'{', U'}'}, {U'\u00AB', U'\u00BB'}};
    for (const auto& [a, b] : kPairs) {
        if (c == a) return b;
        if (c == b) return a;
    }
    return c;
}

std::vector<Piece> pieces(std::string_view text, bool rtl) {
    const std::vector<char32_t> chars = chars_of(text);
    const Class base = rtl ? Class::Rtl : Class::Ltr;
    std::vector<Class> resolved(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) resolved[i] = class_of(chars[i]);
    // Resolves each stretch of neutral characters as a whole: it takes the direction of its
    // neighbours when both agree, otherwise the paragraph's. In a right-to-left paragraph the
    // space in "one two" becomes Ltr, while a space between a Latin and an Arabic word becomes
    // Rtl.
    for (std::size_t i = 0; i < chars.size();) {
        if (resolved[i] != Class::Neutral) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < chars.size() && resolved[j] == Class::Neutral) ++j;
        // The paragraph's edges act like neighbours of the base direction, so a leading or
        // trailing full stop follows the paragraph. Neighbours to the left are already resolved at
        // this point.
        const Class before = i == 0 ? base : resolved[i - 1];
        const Class after = j == chars.size() ? base : resolved[j];
        const Class taken = before == after ? before : base;
        std::fill(resolved.begin() + static_cast<std::ptrdiff_t>(i), resolved.begin() + static_cast<std::ptrdiff_t>(j),
                  taken);
        i = j;
    }
    std::vector<Piece> out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool is_rtl = resolved[i] == Class::Rtl;
        // Every space stands alone, so rows can be broken and trimmed by whole pieces. A
        // right-to-left run is also cut where Arabic meets other characters, because piece_texts
        // reverses the latter but not the former.
        const bool starts = out.empty() || out.back().rtl != is_rtl || c == U' ' || out.back().space ||
                            (is_rtl && i > 0 && arabic_block(c) != arabic_block(chars[i - 1]));
        if (starts) out.push_back({std::string(), is_rtl, c == U' '});
        base::utf8::append(out.back().text, c);
    }
    return out;
}

// Returns indices into the list, from left to right. Runs at or above each level are reversed,
// highest level first, as in the Unicode bidirectional algorithm.
std::vector<std::size_t> visual_order(const std::vector<Piece>& list, bool rtl) {
    std::vector<int> levels;
    // Odd levels run right to left. In a right-to-left paragraph the Ltr pieces sit at 2, so they
    // are reversed twice and keep their own order.
    for (const Piece& piece : list) levels.push_back(rtl ? (piece.rtl ? 1 : 2) : (piece.rtl ? 1 : 0));
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const int highest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    // With levels 1, 2, 2, 2 the pass for 2 gives 0, 3, 2, 1 and the pass for 1 gives 1, 2, 3, 0:
    // the three Ltr pieces read left to right, and the first piece ends up at the far right. Level
    // 0 is never reversed.
    for (int level = highest; level >= 1; --level) {
        for (std::size_t i = 0; i < order.size();) {
            // Levels are looked up through the current order, since earlier passes have already
            // moved pieces.
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

// Gives the strings to lay out for one piece, in the order they stand from left to right.
std::vector<std::string> piece_texts(const Piece& piece) {
    std::vector<char32_t> chars = chars_of(piece.text);
    const bool arabic = std::any_of(chars.begin(), chars.end(), arabic_block);
    if (piece.rtl) {
        // An Arabic piece stays in reading order; other right-to-left characters are reversed by
        // hand. The text ")." is turned into ".)" and then mirrored to ".(".
        if (!arabic) std::reverse(chars.begin(), chars.end());
        std::transform(chars.begin(), chars.end(), chars.begin(), mirror);
        return {text_of(chars)};
    }
    if (!arabic) return {piece.text};
    std::vector<std::string> out;  // digits of Arabic form one by one, so they stay left to right
    // One Arabic digit is enough to split the whole piece, including any Latin characters in it.
    for (char32_t c : chars) out.push_back(text_of({c}));
    return out;
}

std::vector<kit::GalleyPtr> piece_galleys(ImGuiContext* painter, const Piece& piece, const kit::FontId& font,
                                          kit::Color32 color) {
    std::vector<kit::GalleyPtr> out;
    for (std::string& text : piece_texts(piece)) out.push_back(lay_piece(painter, std::move(text), font, color));
    return out;
}

BidiZavedu BidiZavedu::create(ImGuiContext* painter, std::string_view text, bool rtl, const kit::FontId& font,
                              float max_width) {
    // Used for measuring only; the colour to draw with is handed to paint.
    const kit::Color32 placeholder{0, 0, 0, 255};
    const kit::GalleyPtr space = lay_piece(painter, " ", font, placeholder);
    const float space_height = space->height();
    // The advance of a space between two letters, taken as a difference: if "a a" is 20 wide and
    // "aa" is 12, a space is 8.
    const float space_advance =
        lay_piece(painter, "a a", font, placeholder)->width() - lay_piece(painter, "aa", font, placeholder)->width();

    BidiZavedu out;
    std::size_t start = 0;
    // Runs at least once, so empty text still gives one empty line, and a trailing newline adds
    // another.
    while (true) {
        const std::size_t feed = text.find('\n', start);
        const std::string_view paragraph =
            text.substr(start, feed == std::string_view::npos ? text.npos : feed - start);
        const std::vector<Piece> list = pieces(paragraph, rtl);
        std::vector<std::vector<kit::GalleyPtr>> parts(list.size());
        std::vector<float> widths(list.size(), 0);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].space) {
                // The floor of 1 keeps spaces from vanishing or moving text backwards in a font
                // where the difference comes out near zero or negative.
                widths[i] = std::max(space_advance, 1.0F);
                continue;
            }
            parts[i] = piece_galleys(painter, list[i], font, placeholder);
            for (const kit::GalleyPtr& part : parts[i]) widths[i] += part->width();
        }
        // Rows break only at spaces of the paragraph's direction.
        const auto break_space = [&](std::size_t i) { return list[i].space && list[i].rtl == rtl; };
        // Starting with one row gives an empty paragraph its own line.
        std::vector<std::vector<std::size_t>> rows(1);
        float running = 0;
        for (std::size_t i = 0; i < list.size();) {
            if (break_space(i)) {
                // A breaking space is added without checking the limit; if it ends up at the end
                // of a row it is trimmed later.
                running += widths[i];
                rows.back().push_back(i++);
                continue;
            }
            // A word reaches up to the next breaking space, so it can contain spaces of the other
            // direction: an English phrase inside a right-to-left paragraph moves to the next row
            // as a whole.
            std::size_t j = i;
            float word = 0;
            while (j < list.size() && !break_space(j)) word += widths[j++];
            // A row without a word is never broken off, as that would leave a blank line. A word
            // wider than the limit therefore gets its own row and runs past the limit instead of
            // being split.
            const bool holds_word = std::any_of(rows.back().begin(), rows.back().end(),
                                                [&](std::size_t k) { return !list[k].space; });
            // With a limit of 100, a row at 70 and a word of 40 come to 110, so the word opens a
            // new row. An infinite limit never triggers this.
            if (running + word > max_width && holds_word) {
                rows.emplace_back();
                running = 0;
            }
            for (std::size_t k = i; k < j; ++k) rows.back().push_back(k);
            running += word;
            i = j;
        }
        // Spaces at both ends are removed before reordering, while the ends are still those of the
        // reading order. Line widths then span words only, which right and centre alignment depend
        // on.
        for (std::vector<std::size_t>& row : rows) {
            while (!row.empty() && list[row.front()].space) row.erase(row.begin());
            while (!row.empty() && list[row.back()].space) row.pop_back();
            std::vector<Piece> kept;
            for (std::size_t k : row) kept.push_back(list[k]);
            Line line;
            float x = 0;
            // Starting from the height of a space gives blank lines a normal height.
            float tallest = space_height;
            for (std::size_t v : visual_order(kept, rtl)) {
                // visual_order numbers the kept pieces of this row; the row maps that number back
                // to the paragraph's list, which indexes widths and parts.
                const std::size_t k = row[v];
                if (list[k].space) {
                    x += widths[k];
                    continue;
                }
                for (const kit::GalleyPtr& part : parts[k]) {
                    line.placed.emplace_back(part, x);
                    x += part->width();
                    tallest = std::max(tallest, part->height());
                }
            }
            line.width = x;
            line.height = tallest + kRowExtra;
            out.width = std::max(out.width, line.width);
            out.height += line.height;
            out.lines.push_back(std::move(line));
        }
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    return out;
}

void BidiZavedu::paint(ImGuiContext* painter, ImDrawList& draw, const kit::Rect& rect, kit::Align align,
                       kit::Color32 color) const {
    float y = rect.min_y;
    for (const Line& line : lines) {
        // Each line is aligned by its own width, not by the width of the whole block.
        const float x0 = align == kit::Align::Min      ? rect.min_x
                         : align == kit::Align::Center ? (rect.min_x + rect.max_x) / 2 - line.width / 2
                                                       : rect.max_x - line.width;
        for (const auto& [part, x] : line.placed) {
            if (part->job.text.empty()) continue;
            // Centres shorter galleys within the row's text height and leaves the extra below. For
            // a row of 18 and a galley of 12 the offset is (16 - 12) / 2 = 2.
            kit::paint(painter, draw, *part, x0 + x, y + ((line.height - kRowExtra) - part->height()) / 2, color);
        }
        y += line.height;
    }
}

// Keeps a usable wrapping width in a very narrow or exhausted region; a NaN also yields 10.
float label_width_limit(float available) { return available > 10.0F ? available : 10.0F; }

std::array<float, 2> button_size(float layout_width, float layout_height, std::array<float, 2> padding,
                                 std::array<float, 2> min_size, float interaction_height) {
    // Padding counts on both sides: a caption of 60 with padding 4 needs 68, which a minimum of 80
    // would raise to 80.
    const float width = std::max({layout_width + 2 * padding[0], min_size[0], 0.0F});
    const float height = std::max({layout_height + 2 * padding[1], min_size[1], interaction_height});
    return {width, height};
}

bool label(std::string_view text, bool rtl, const kit::FontId& font, Tone tone, kit::Align align) {
    ImGuiContext* painter = ImGui::GetCurrentContext();
    const ImGuiStyle& style = ImGui::GetStyle();
    kit::Color32 color = bidi_color(style.Colors[ImGuiCol_Text]);
    if (tone == Tone::Weak) color = bidi_color(style.Colors[ImGuiCol_TextDisabled]);
    const float limit = label_width_limit(ImGui::GetContentRegionAvail().x);
    const BidiZavedu laid = BidiZavedu::create(painter, text, rtl, font, limit);
    // A centred label claims the full limit so that its lines centre in the available space.
    // Otherwise the item shrinks to the text, and right-aligned lines meet the right edge of that
    // narrower box.
    const float width = align == kit::Align::Center ? limit : std::min(laid.width, limit);
    // Read before Dummy, which moves the cursor on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, laid.height));
    // Refers to the last submitted item, so it has to come before any other item is added.
    const bool hovered = ImGui::IsItemHovered();
    const kit::Rect rect{at.x, at.y, at.x + width, at.y + laid.height};
    // A label scrolled out of view still takes up its space but skips the drawing.
    if (ImGui::IsRectVisible(ImVec2(rect.min_x, rect.min_y), ImVec2(rect.max_x, rect.max_y)))
        laid.paint(painter, *ImGui::GetWindowDrawList(), rect, align, color);
    return hovered;
}

bool button(std::string_view caption, bool rtl, std::array<float, 2> min_size) {
    ImGuiContext* painter = ImGui::GetCurrentContext();
    const ImGuiStyle& style = ImGui::GetStyle();
    // No wrapping here: a caption breaks only at its own newlines.
    const BidiZavedu laid = BidiZavedu::create(painter, caption, rtl, {11.0F, kit::Family::proportional()}, INFINITY);
    const auto size = button_size(laid.width, laid.height, {style.FramePadding.x, style.FramePadding.y}, min_size,
                                  ImGui::GetFrameHeight());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The fixed button name is shared, so the caption is what tells buttons apart; two with equal
    // captions in one window need different ID scopes around them. The begin and end form is used
    // because a string_view need not be null-terminated.
    ImGui::PushID(caption.data(), caption.data() + caption.size());
    const bool clicked = ImGui::InvisibleButton("##bidi-button", ImVec2(size[0], size[1]));
    ImGui::PopID();
    // PopID does not submit an item, so these two queries still refer to the button.
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const ImVec2 end(at.x + size[0], at.y + size[1]);
    if (ImGui::IsRectVisible(at, end)) {
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        // Active is tested first, since a pressed button is usually hovered as well.
        const ImGuiCol fill = active ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
        draw.AddRectFilled(at, end, ImGui::GetColorU32(fill), style.FrameRounding);
        if (style.FrameBorderSize > 0)
            draw.AddRect(at, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0, style.FrameBorderSize);
        const float cx = (at.x + end.x) / 2;
        const float cy = (at.y + end.y) / 2;
        // paint starts at the top of the rectangle it gets, so vertical centring has to come from
        // a rectangle exactly as high as the text.
        const kit::Rect centred{cx - laid.width / 2, cy - laid.height / 2, cx + laid.width / 2, cy + laid.height / 2};
        laid.paint(painter, draw, centred, kit::Align::Center, bidi_color(style.Colors[ImGuiCol_Text]));
    }
    return clicked;
}

}  // namespace tarq_dialogs::bidi
