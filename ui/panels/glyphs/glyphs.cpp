#include "ui/panels/glyphs/glyphs.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "render/glyphs.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/panel_text.hpp"
#include "ui/panels/panel_textures.hpp"
#include "ui/panels/panels.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::glyphs {
namespace {

using base::json::Object;
using base::json::Value;

constexpr float kGlyphGridMaxHeight = 320;

std::atomic<std::uint64_t> glyph_grid_render_count{0};
std::atomic<std::uint64_t> glyph_grid_bytes_held{0};

// A rendered grid: its texture and its size in pixels.
struct GlyphGridTexture {
    std::uintptr_t texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

bool glyph_is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string glyph_text_of(char32_t c) {
    std::string out;
    base::utf8::append(out, c);
    return out;
}

// The code point of a "U+…" search, when the rest reads as a 32-bit hexadecimal number.
std::optional<char32_t> glyph_searched_code(std::string_view trimmed) {
    if (base::utf8::count_chars(trimmed) <= 2) return std::nullopt;
    if (!trimmed.starts_with("U+") && !trimmed.starts_with("u+")) return std::nullopt;
    std::string_view rest = trimmed.substr(2);
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : rest) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

std::uint32_t glyph_packed(kit::Color32 c) {
    return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.a} << 24);
}

std::uint32_t glyph_scope(const PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    return state != nullptr && state->font_scope ? state->font_scope->number() : 0;
}

// The first showing takes the font at the text selection.
void glyph_initial_font(PanelsApp& app, State& state) {
    state.family = "Source Serif 4";
    state.style = "Regular";
    const auto attrs = text_attrs(app);
    const Value* chars = attrs ? attrs->find("chars") : nullptr;
    if (chars == nullptr) return;
    if (const Value* family = chars->find("fontFamily"); family != nullptr && family->is_string())
        state.family = family->as_string();
    if (const Value* style = chars->find("fontStyle"); style != nullptr && style->is_string())
        state.style = style->as_string();
}

// The grid's texture for these inputs, rendered the first time they are asked for.
GlyphGridTexture glyph_grid_texture(PanelsApp& app, const velmora_fonts::fontdb::ScopedFonts& fonts,
                                    const State& state, std::uint32_t scope, std::string_view trimmed,
                                    std::span<const char32_t> shown, std::uint32_t columns, std::uint32_t cell_px,
                                    kit::Color32 colour, std::uint32_t max_side) {
    const std::string key = fmt::format("glyph_grid\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", state.family,
                                        state.style, scope, trimmed, columns, cell_px, glyph_packed(colour));
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (const auto* cached = kit::find_context_value<GlyphGridTexture>(context, key)) return *cached;
    const std::vector<std::uint32_t> code_points(shown.begin(), shown.end());
    velmora_render::Rendered grid = velmora_render::glyphs::glyph_grid(fonts, state.family, state.style, code_points,
                                                                       columns, cell_px, glyph_packed(colour));
    glyph_grid_render_count.fetch_add(1, std::memory_order_relaxed);
    GlyphGridTexture made{0, grid.width, grid.height};
    if (grid.width > 0 && grid.height > 0 && grid.pixels.size() >= std::size_t{grid.width} * grid.height * 4) {
        canvas::unpremultiply(grid.pixels);
        widgets::RgbaImage image{grid.width, grid.height, std::move(grid.pixels)};
        if (std::max(image.width, image.height) > max_side) image = widgets::fit_texture(image, max_side);
        made.texture = upload_panel_texture(app, key, image.width, image.height, image.rgba);
        glyph_grid_bytes_held.fetch_add(image.rgba.size(), std::memory_order_relaxed);
    }
    kit::context_value<GlyphGridTexture>(context, key) = made;
    return made;
}

}  // namespace

std::vector<char32_t> usable_chars(std::vector<char32_t> chars) {
    std::erase_if(chars, glyph_is_control);
    std::ranges::sort(chars);
    const auto [first, last] = std::ranges::unique(chars);
    chars.erase(first, last);
    return chars;
}

std::vector<char32_t> search_chars(std::span<const char32_t> chars, std::string_view search) {
    const std::string_view trimmed = base::utf8::trim_white_space(search);
    if (trimmed.empty()) return {chars.begin(), chars.end()};
    const std::optional<char32_t> code = glyph_searched_code(trimmed);
    std::vector<char32_t> in_text;
    for (std::size_t at = 0; at < trimmed.size();) in_text.push_back(base::utf8::decode(trimmed, at));
    std::string upper(trimmed);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::vector<char32_t> kept;
    for (const char32_t c : chars) {
        if ((code && c == *code) || std::ranges::find(in_text, c) != in_text.end() ||
            fmt::format("{:04X}", static_cast<std::uint32_t>(c)).find(upper) != std::string::npos)
            kept.push_back(c);
    }
    return kept;
}

std::string code_label(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

void remember(std::vector<char32_t>& recent, char32_t c) {
    std::erase(recent, c);
    recent.insert(recent.begin(), c);
    if (recent.size() > kMostRecent) recent.resize(kMostRecent);
}

std::uint32_t columns_for(float available) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float scroll_bar = style.ScrollbarSize + style.ItemInnerSpacing.x + style.ItemSpacing.x;
    const float room = std::floor((available - scroll_bar) / kCell);
    return room >= 1 ? static_cast<std::uint32_t>(room) : 1U;
}

void show(PanelsApp& app) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const theme::Tokens tokens = theme::Tokens::get(context);
    const std::string_view language = app.ui.language;
    State state;
    if (const State* stored = kit::find_context_value<State>(context, "glyphs_panel")) state = *stored;
    if (state.family.empty()) glyph_initial_font(app, state);

    const std::uint32_t scope = glyph_scope(app);
    const velmora_fonts::fontdb::ScopedFonts fonts = velmora_fonts::fontdb::FontDb::global().scoped(scope);

    ImGui::PushID("glyphs_panel");
    if (auto picked = font_combo(app, "glyph_family", state.family, 140)) {
        state.family = std::move(*picked);
        const auto styles = fonts.style_traits(state.family);
        state.style = styles.empty() ? std::string("Regular") : styles.front().name;
    }
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < 80) ImGui::NewLine();
    ImGui::SetNextItemWidth(80);
    const bool style_open = ImGui::BeginCombo("##glyph_style", state.style.c_str());
    kit::probe::item("glyph_style", state.style);
    widgets::panel_focus::item("glyph_style");
    if (style_open) {
        const auto styles = fonts.style_traits(state.family);
        for (std::size_t i = 0; i < styles.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const bool selected = styles[i].name == state.style;
            if (ImGui::Selectable(styles[i].name.c_str(), selected)) state.style = styles[i].name;
            kit::probe::item("glyph_style:" + styles[i].name, {}, selected);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }

    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0F));
    ImGui::InputTextWithHint("##glyph_search", std::string(i18n::tr(language, "Search: character or U+code")).c_str(),
                             &state.search);
    kit::probe::item("glyph_search", state.search);
    widgets::panel_focus::item("glyph_search", true);

    std::vector<char32_t> mapped;
    if (const auto face = fonts.face(state.family, state.style))
        for (const auto& [c, glyph] : face->chars()) mapped.push_back(c);
    std::vector<char32_t> shown = search_chars(usable_chars(std::move(mapped)), state.search);
    if (shown.size() > kMostGlyphs) shown.resize(kMostGlyphs);

    std::optional<char32_t> insert;
    if (!state.recent.empty()) {
        panel_label(i18n::tr(language, "Recently Used"), 10.5F, tokens.text_muted);
        for (std::size_t i = 0; i < state.recent.size(); ++i) {
            ImGui::SameLine();
            if (ImGui::GetContentRegionAvail().x < kCell) ImGui::NewLine();
            ImGui::PushID(static_cast<int>(i));
            const bool clicked = ImGui::Button(glyph_text_of(state.recent[i]).c_str());
            kit::probe::item(kit::probe::indexed("recent", i), glyph_text_of(state.recent[i]));
            widgets::panel_focus::item(kit::probe::indexed("recent", i));
            if (ImGui::IsItemHovered()) {
                const std::string tip = code_label(state.recent[i]);
                ImGui::SetTooltip("%s", tip.c_str());
                kit::probe::tooltip(tip);
            }
            ImGui::PopID();
            if (clicked) insert = state.recent[i];
        }
    }

    const std::uint32_t columns = columns_for(ImGui::GetContentRegionAvail().x);
    const float ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 0.0F);
    const auto cell_px = static_cast<std::uint32_t>(std::max(1.0, std::round(double{kCell} * ppp)));
    const std::uint32_t max_side = app.drawing_frame != nullptr ? app.drawing_frame->max_texture_side() : 2048;
    const std::size_t rows_per_texture = std::max<std::size_t>(1, max_side / cell_px);
    if (shown.size() > rows_per_texture * columns) shown.resize(rows_per_texture * columns);
    const std::size_t rows = (shown.size() + columns - 1) / columns;

    if (rows > 0) {
        const std::string_view trimmed = base::utf8::trim_white_space(state.search);
        const GlyphGridTexture grid = glyph_grid_texture(app, fonts, state, scope, trimmed, shown, columns, cell_px,
                                                         tokens.text_strong, max_side);
        const float width = static_cast<float>(columns) * kCell;
        const float height = static_cast<float>(rows) * kCell;
        ImGui::BeginChild("glyph_grid_area",
                          ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0F), std::min(kGlyphGridMaxHeight, height)),
                          false);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const bool clicked = ImGui::InvisibleButton("##glyph_grid", ImVec2(width, height));
        const bool hovered = ImGui::IsItemHovered();
        kit::probe::item("glyph_grid", std::to_string(shown.size()));
        ImDrawList& draw = *ImGui::GetWindowDrawList();
        const ImVec2 end(at.x + width, at.y + height);
        draw.AddRectFilled(at, end, kit::to_imgui(tokens.panel_deep));
        if (grid.texture != 0) draw.AddImage(reinterpret_cast<ImTextureID>(grid.texture), at, end);
        const std::uint32_t divider = kit::to_imgui(tokens.divider);
        for (std::uint32_t c = 1; c < columns; ++c) {
            const float x = at.x + static_cast<float>(c) * kCell;
            draw.AddLine(ImVec2(x, at.y), ImVec2(x, end.y), divider, 1.0F);
        }
        for (std::size_t r = 1; r < rows; ++r) {
            const float y = at.y + static_cast<float>(r) * kCell;
            draw.AddLine(ImVec2(at.x, y), ImVec2(end.x, y), divider, 1.0F);
        }
        const auto cell_at = [&](ImVec2 p) -> std::optional<std::size_t> {
            const auto column = std::min<std::size_t>(static_cast<std::size_t>(std::max(0.0F, (p.x - at.x) / kCell)),
                                                      columns - 1);
            const auto row = static_cast<std::size_t>(std::max(0.0F, (p.y - at.y) / kCell));
            const std::size_t index = row * columns + column;
            if (index >= shown.size()) return std::nullopt;
            return index;
        };
        if (hovered) {
            if (const auto index = cell_at(ImGui::GetIO().MousePos)) {
                const float x = at.x + static_cast<float>(*index % columns) * kCell;
                const float y = at.y + static_cast<float>(*index / columns) * kCell;
                draw.AddRect(ImVec2(x, y), ImVec2(x + kCell, y + kCell), kit::to_imgui(tokens.accent), 0, 0, 1.5F);
                const std::string tip = code_label(shown[*index]);
                ImGui::SetTooltip("%s", tip.c_str());
                kit::probe::tooltip(tip);
            }
        }
        if (clicked)
            if (const auto index = cell_at(ImGui::GetIO().MouseClickedPos[0])) insert = shown[*index];
        ImGui::EndChild();
    }

    if (insert) {
        auto done = app.run("text.insert", Object{{"text", glyph_text_of(*insert)}, {"raw", true}});
        if (done)
            remember(state.recent, *insert);
        else
            app.ui.status = "Glyphs: " + done.error();
    }

    std::string count(i18n::tr(language, "{count} glyphs \u2014 click to insert at the text cursor"));
    if (const auto at = count.find("{count}"); at != std::string::npos) count.replace(at, 7, std::to_string(shown.size()));
    panel_label(count, 10.5F, tokens.text_muted, "glyph_count");
    ImGui::PopID();

    kit::context_value<State>(context, "glyphs_panel") = std::move(state);
}

std::uint64_t grid_renders() { return glyph_grid_render_count.load(std::memory_order_relaxed); }
std::uint64_t grid_texture_bytes() { return glyph_grid_bytes_held.load(std::memory_order_relaxed); }

}  // namespace velmora_ui::panels::glyphs
