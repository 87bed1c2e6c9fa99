// The glyphs a frame drew through the toolkit's font atlas, read back from the
// windows' draw lists (each glyph quad matched to the atlas glyph it samples),
// and the texts they make: glyphs whose pens follow on from each other on one
// baseline join into one text (a gap of about a space becomes a space).
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/i18n/tables.hpp"

namespace ui_test {

// How a glyph quad of a draw list is known for the atlas glyph it samples: by its whole texture box (a glyph
// cut by a clip rectangle samples a smaller box and is not read), or by its top-left texture corner (a glyph
// cut on the right or at the bottom is read too).
enum class GlyphMatch { whole_box, top_left };

// A glyph quad drawn in a window: the font and the glyph it samples, the index of its first vertex, and its
// top-left and bottom-right corners on the screen.
struct DrawnGlyph {
    const ImFont* font = nullptr;
    const ImFontGlyph* glyph = nullptr;
    int vertex = 0;
    ImVec2 top_left;
    ImVec2 bottom_right;
};

// Reads the glyph quads out of draw lists: every font's visible glyphs and its fallback glyph (which a test
// may have swapped for one of its own), as the atlas holds them when the reader is made.
class GlyphReader {
public:
    explicit GlyphReader(GlyphMatch match) : match_(match) {
        for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
            for (const ImFontGlyph& glyph : font->Glyphs)
                if (glyph.Visible) known_.emplace(key(glyph), Known{font, &glyph});
            if (const ImFontGlyph* fallback = font->FallbackGlyph; fallback != nullptr && fallback->Visible)
                known_.emplace(key(*fallback), Known{font, fallback});
        }
    }

    // The glyph quads of `list`, in drawing order.
    [[nodiscard]] std::vector<DrawnGlyph> read(const ImDrawList& list) const {
        std::vector<DrawnGlyph> glyphs;
        const ImVector<ImDrawVert>& vertices = list.VtxBuffer;
        for (int i = 0; i + 3 < vertices.Size;) {
            const ImDrawVert& first = vertices[i];
            const ImDrawVert& third = vertices[i + 2];
            const auto found = known_.find(key(first.uv, third.uv));
            // A glyph's quad: its first corner at the glyph's top-left coordinates, its third at the bottom-right.
            if (found == known_.end() || third.uv.x <= first.uv.x || third.uv.y <= first.uv.y) {
                ++i;
                continue;
            }
            glyphs.push_back({found->second.font, found->second.glyph, i, first.pos, third.pos});
            i += 4;
        }
        return glyphs;
    }

private:
    struct Known {
        const ImFont* font;
        const ImFontGlyph* glyph;
    };
    [[nodiscard]] std::array<float, 4> key(ImVec2 top_left, ImVec2 bottom_right) const {
        if (match_ == GlyphMatch::top_left) return {top_left.x, top_left.y, 0, 0};
        return {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    }
    [[nodiscard]] std::array<float, 4> key(const ImFontGlyph& glyph) const {
        return key({glyph.U0, glyph.V0}, {glyph.U1, glyph.V1});
    }

    GlyphMatch match_;
    std::map<std::array<float, 4>, Known> known_;
};

// The texts of the last frame's windows (or of `only` and the windows inside it), in drawing order within each.
inline std::vector<std::string> drawn_texts(const ImGuiWindow* only = nullptr) {
    const GlyphReader reader(GlyphMatch::whole_box);
    std::vector<std::string> texts;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->WasActive && !window->Active) continue;
        if (only != nullptr && window->RootWindow != only) continue;
        std::string text;
        float next_pen = 0;
        float baseline = 0;
        float space = 0;
        const auto flush = [&] {
            if (!text.empty()) texts.push_back(std::move(text));
            text.clear();
        };
        for (const DrawnGlyph& drawn : reader.read(*window->DrawList)) {
            const ImFontGlyph& glyph = *drawn.glyph;
            const float width = glyph.X1 - glyph.X0;
            const float scale = width > 0 ? (drawn.bottom_right.x - drawn.top_left.x) / width : 1.0F;
            const float pen = drawn.top_left.x - glyph.X0 * scale;
            const float base = drawn.top_left.y - glyph.Y0 * scale;
            const bool same_line = !text.empty() && std::abs(base - baseline) < 0.5F;
            if (same_line && std::abs(pen - next_pen) < 0.75F) {
                // the next glyph of the same word
            } else if (same_line && pen > next_pen && pen - next_pen < 2.5F * space) {
                text += ' ';
            } else {
                flush();
            }
            base::utf8::append(text, static_cast<char32_t>(glyph.Codepoint));
            next_pen = pen + glyph.AdvanceX * scale;
            baseline = base;
            const ImFontGlyph* blank = drawn.font->FindGlyphNoFallback(' ');
            space = (blank != nullptr ? blank->AdvanceX : 4.0F) * scale;
        }
        flush();
    }
    return texts;
}

// The runs of two or more Latin letters in a text.
inline std::vector<std::string_view> latin_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'));
        if (letter) continue;
        if (i - start >= 2) words.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return words;
}

// Words every interface language writes as English does: the product's name, formats and colour models, units,
// the names of keys and the languages' own names (the Interface Language menu lists them).
inline bool kept_in_every_language(std::string_view word) {
    static constexpr std::string_view kKept[] = {
        "Ambrel", "Zavedu", "PDF", "EPUB", "IDML", "SVG", "HTML", "XML", "JPEG", "PNG", "TIFF", "ICC", "CMYK", "RGB",
        "sRGB", "Lab", "HSB", "URL", "GREP", "DTD", "QR", "OpenType", "PowerPoint", "Launcher", "EN", "mp", "mov",
        "wav", "csv", "rows", "bytes", "ms", "min", "pt", "mm", "cm", "in", "px", "ppi", "dpi",
        "Alt", "Ctrl", "Shift", "Esc", "Tab", "Return", "Delete", "Backspace", "all"};
    if (std::ranges::find(kKept, word) != std::end(kKept)) return true;
    for (const auto& [code, name] : velmora_ui::i18n::languages())
        if (name.find(word) != std::string_view::npos) return true;
    return false;
}

// Whether the tables keep `text` as English in the language on purpose (an icon's letters, a shared word).
inline bool kept_as_english_in(std::string_view language, std::string_view text) {
    for (const auto& [key, codes] : velmora_ui::i18n::tables::same_as_english()) {
        if (key != text) continue;
        if (codes == "*") return true;
        for (std::size_t at = 0; at < codes.size();) {
            const std::size_t space = std::min(codes.find(' ', at), codes.size());
            if (codes.substr(at, space - at) == language) return true;
            at = space + 1;
        }
    }
    return false;
}

// The words of `text` drawn in `language` that are English: a text the tables keep as English there has none.
inline std::vector<std::string_view> english_words(std::string_view language, std::string_view text) {
    std::vector<std::string_view> words;
    if (kept_as_english_in(language, text)) return words;
    for (std::string_view word : latin_words(text))
        if (!kept_in_every_language(word)) words.push_back(word);
    return words;
}

}  // namespace ui_test
