#include "ui/panels/font_menu.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>

#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/text.hpp"
#include "render/glyphs.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/panel_textures.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_fonts::group::FamilyInfo;

constexpr float kFontRowHeight = 24;
constexpr float kFontMenuMinWidth = 300;
constexpr float kFontSearchWidth = 200;
constexpr float kFontListMaxHeight = 380;
constexpr float kFontComboPopupHeight = 440;
constexpr float kFontNameSize = 12;
constexpr float kFontPreviewPoints = 18;
constexpr std::string_view kFontPreviewText = "Sample";

std::atomic<std::uint64_t> font_preview_render_count{0};
std::atomic<std::uint64_t> font_menu_build_count{0};

// What the menu's families depend on: the fonts' generation, the document's
// font scope and whether names are shown in English.
struct FontMenuKey {
    std::uint64_t generation = 0;
    std::uint32_t scope = 0;
    bool english = false;
    friend bool operator==(const FontMenuKey&, const FontMenuKey&) = default;
};

// The families last built for the menu, kept until their key changes.
struct FontMenuCache {
    FontMenuKey key;
    FontMenuModel families;
};

// A cached preview: the texture handle and its size in pixels.
struct FontPreview {
    std::uintptr_t texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::uint32_t font_active_scope(const PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    return state != nullptr && state->font_scope ? state->font_scope->number() : 0;
}

std::uint32_t font_packed_colour(kit::Color32 c) {
    return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.a} << 24);
}

// The five-pointed star of a row, in a 16 × 16 area at `origin`.
void font_paint_star(ImDrawList& draw, ImVec2 origin, bool favourite, const theme::Tokens& tokens) {
    const ImVec2 centre(origin.x + 8, origin.y + 8);
    std::array<ImVec2, 10> corners{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const double radius = i % 2 == 0 ? 6.5 : 2.73;
        const double angle = (-90.0 + 36.0 * static_cast<double>(i)) * std::numbers::pi / 180.0;
        corners[i] = ImVec2(centre.x + static_cast<float>(radius * std::cos(angle)),
                            centre.y + static_cast<float>(radius * std::sin(angle)));
    }
    if (favourite)
        draw.AddConvexPolyFilled(corners.data(), static_cast<int>(corners.size()), kit::to_imgui(tokens.accent));
    else
        draw.AddPolyline(corners.data(), static_cast<int>(corners.size()), kit::to_imgui(tokens.text_muted),
                         ImDrawFlags_Closed, 1.0F);
}

// The preview texture of a family, rendered and uploaded the first time it is asked for.
FontPreview font_preview(PanelsApp& app, const velmora_fonts::fontdb::ScopedFonts& fonts, std::uint32_t scope,
                         std::string_view family, kit::Color32 colour) {
    const float ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 0.0F);
    const auto hundredths = static_cast<std::uint64_t>(std::max(0.0F, ppp * 100.0F));
    std::string key = "font_preview";
    key += '\x1f';
    key += family;
    key += '\x1f' + std::to_string(scope) + '\x1f' + std::to_string(hundredths) + '\x1f' +
           std::to_string(font_packed_colour(colour));
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (const auto* cached = kit::find_context_value<FontPreview>(context, key)) return *cached;
    const auto pixels = static_cast<std::uint32_t>(std::clamp(std::lround(kFontPreviewPoints * ppp), 1L, 512L));
    velmora_render::Rendered line = velmora_render::glyphs::text_line(fonts, family, "Regular", kFontPreviewText,
                                                                      pixels, font_packed_colour(colour));
    font_preview_render_count.fetch_add(1, std::memory_order_relaxed);
    FontPreview preview{0, line.width, line.height};
    if (line.width > 0 && line.height > 0 && line.pixels.size() >= std::size_t{line.width} * line.height * 4) {
        canvas::unpremultiply(line.pixels);
        preview.texture = upload_panel_texture(app, std::string("font_preview_") + std::string(family), line.width,
                                               line.height, line.pixels);
    }
    kit::context_value<FontPreview>(context, key) = preview;
    return preview;
}

// The keys the open menu takes for itself this frame.
struct FontMenuKeys {
    bool down = false;
    bool up = false;
    bool enter = false;
    bool escape = false;
};

bool font_key_pressed(ImGuiKey key) { return kit::key_pressed(key, true); }

FontMenuKeys font_take_keys(PanelsApp& app) {
    FontMenuKeys keys;
    const ImGuiIO& io = ImGui::GetIO();
    const bool modified = io.KeyCtrl || io.KeyAlt || io.KeyShift || io.KeySuper;
    if (!modified) {
        keys.down = font_key_pressed(ImGuiKey_DownArrow);
        keys.up = font_key_pressed(ImGuiKey_UpArrow);
        keys.enter = font_key_pressed(ImGuiKey_Enter) || font_key_pressed(ImGuiKey_KeyPadEnter);
        keys.escape = font_key_pressed(ImGuiKey_Escape);
    }
    // Nothing drawn later in the frame sees them.
    if (Frame* frame = app.drawing_frame) {
        const auto events = frame->events();
        for (std::size_t i = events.size(); i-- > 0;) {
            const auto* key = std::get_if<KeyEvent>(&events[i]);
            if (key == nullptr || !key->pressed || key->modifiers != Modifiers{}) continue;
            if (key->key == Key::Down || key->key == Key::Up || key->key == Key::Enter || key->key == Key::Escape)
                frame->consume(i);
        }
    }
    return keys;
}

}  // namespace

FontMenuModel font_menu(PanelsApp& app) {
    velmora_fonts::fontdb::FontDb& db = velmora_fonts::fontdb::FontDb::global();
    // Read before building: a change while the list is built gives it a stale key, so the
    // next call builds again.
    const FontMenuKey key{db.generation(), font_active_scope(app), app.session.prefs.show_font_names_in_english};
    FontMenuCache& cache = kit::context_value<FontMenuCache>(ImGui::GetCurrentContext(), "font_menu_model");
    if (cache.families && cache.key == key) return cache.families;
    std::vector<FamilyInfo> families = db.scoped(key.scope).family_infos();
    std::erase_if(families, [](const FamilyInfo& info) { return info.family.starts_with('.'); });
    velmora_fonts::group::sort_for_menu(families, key.english);
    font_menu_build_count.fetch_add(1, std::memory_order_relaxed);
    cache.key = key;
    cache.families = std::make_shared<const std::vector<FamilyInfo>>(std::move(families));
    return cache.families;
}

std::string font_shown_name(std::span<const FamilyInfo> families, std::string_view family, bool english) {
    if (family.empty()) return "\u2014";
    for (const FamilyInfo& info : families)
        if (info.family == family) return font_display_name(info, english);
    return std::string(family);
}

std::optional<std::string> font_menu_body(PanelsApp& app, std::span<const FamilyInfo> families,
                                          std::string_view current, float min_width) {
    const std::uint32_t scope = font_active_scope(app);
    const velmora_fonts::fontdb::ScopedFonts fonts = velmora_fonts::fontdb::FontDb::global().scoped(scope);
    std::vector<std::string> favourites = app.session.prefs.favorite_fonts;
    const bool english = app.session.prefs.show_font_names_in_english;
    const std::string_view language = app.ui.language;
    ImGuiContext* context = ImGui::GetCurrentContext();
    const theme::Tokens tokens = theme::Tokens::get(context);

    FontMenuState state = kit::context_value<FontMenuState>(context, "font_menu_state");
    const auto frame_number = static_cast<std::uint64_t>(ImGui::GetFrameCount());
    if (!state.last_frame || *state.last_frame + 1 < frame_number) {
        state.search.clear();
        state.highlight.reset();
    }
    state.last_frame = frame_number;

    const float width = std::max(min_width, kFontMenuMinWidth);
    const FontMenuKeys keys = font_take_keys(app);

    ImGui::PushID("font_menu");
    ImGui::SetNextItemWidth(kFontSearchWidth);
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const std::string before = state.search;
    ImGui::InputTextWithHint("##font_search", std::string(i18n::tr(language, "Search fonts")).c_str(), &state.search);
    kit::probe::item("font_search", state.search);
    const bool search_changed = state.search != before;
    ImGui::SameLine();
    if (state.favorites_only) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    const bool toggled = ImGui::Button(std::string(i18n::tr(language, "Favorites")).c_str());
    if (state.favorites_only) ImGui::PopStyleColor();
    kit::probe::item("Favorites", {}, state.favorites_only);
    if (ImGui::IsItemHovered()) {
        const std::string tip(i18n::tr(language, "Show Favorites Only"));
        ImGui::SetTooltip("%s", tip.c_str());
        kit::probe::tooltip(tip);
    }
    if (toggled) state.favorites_only = !state.favorites_only;
    ImGui::Dummy(ImVec2(width, 0));

    const std::string query = velmora_fonts::text::to_lower(state.search);
    std::vector<const FamilyInfo*> rows;
    rows.reserve(families.size());
    for (const FamilyInfo& info : families) {
        if (!info.matches(query)) continue;
        if (state.favorites_only && std::ranges::find(favourites, info.family) == favourites.end()) continue;
        rows.push_back(&info);
    }
    if (search_changed) state.highlight = state.search.empty() ? std::nullopt : std::optional<std::size_t>(0);

    std::optional<std::string> picked;
    const bool arrow = keys.down || keys.up;
    if (rows.empty()) {
        state.highlight.reset();
    } else {
        if (state.highlight) {
            std::size_t at = std::min(*state.highlight, rows.size() - 1);
            if (keys.down && at + 1 < rows.size()) ++at;
            if (keys.up && at > 0) --at;
            state.highlight = at;
        } else if (keys.down) {
            state.highlight = 0;
        }
        if (keys.enter && state.highlight) picked = rows[*state.highlight]->family;
    }

    bool favourites_changed = false;
    const float list_height = std::min(kFontListMaxHeight, kFontRowHeight * static_cast<float>(rows.size()) +
                                                               ImGui::GetStyle().ItemSpacing.y * 0);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild("font_list", ImVec2(width, std::max(list_height, 1.0F)), false);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float row_width = ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FamilyInfo& info = *rows[i];
        if (i > 0 && rows[i - 1]->group != info.group) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            draw.AddLine(at, ImVec2(at.x + row_width, at.y), kit::to_imgui(tokens.divider));
            ImGui::Dummy(ImVec2(row_width, 1));
        }
        const bool highlighted = state.highlight == i;
        if (highlighted && arrow) ImGui::SetScrollHereY(0.5F);
        if (!ImGui::IsRectVisible(ImVec2(row_width, kFontRowHeight))) {
            ImGui::Dummy(ImVec2(row_width, kFontRowHeight));
            continue;
        }
        ImGui::PushID(static_cast<int>(i));
        const ImVec2 top_left = ImGui::GetCursorScreenPos();
        const bool clicked = ImGui::InvisibleButton("##font_row", ImVec2(row_width, kFontRowHeight));
        const bool hovered = ImGui::IsItemHovered();
        const std::string& shown = font_display_name(info, english);
        kit::probe::item("font:" + info.family, shown, info.family == current);
        if (shown != info.family && hovered) {
            ImGui::SetTooltip("%s", info.family.c_str());
            kit::probe::tooltip(info.family);
        }
        const ImVec2 bottom_right(top_left.x + row_width, top_left.y + kFontRowHeight);
        if (info.family == current)
            draw.AddRectFilled(top_left, bottom_right, kit::to_imgui(tokens.selection));
        else if (highlighted || hovered)
            draw.AddRectFilled(top_left, bottom_right, kit::to_imgui(tokens.hover));
        const ImVec2 star_at(top_left.x + 2, top_left.y + 4);
        const bool favourite = std::ranges::find(favourites, info.family) != favourites.end();
        font_paint_star(draw, star_at, favourite, tokens);
        kit::probe::item_rect("font_star:" + info.family, {star_at.x, star_at.y, star_at.x + 16, star_at.y + 16}, {},
                              favourite);
        draw.AddText(ImGui::GetFont(), kFontNameSize, ImVec2(top_left.x + 22, top_left.y + 12 - kFontNameSize / 2),
                     kit::to_imgui(tokens.text), shown.c_str());
        const FontPreview preview = font_preview(app, fonts, scope, info.family, tokens.text);
        if (preview.texture != 0) {
            const float ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 0.01F);
            const float w = static_cast<float>(preview.width) / ppp;
            const float h = static_cast<float>(preview.height) / ppp;
            const float right = bottom_right.x - 4;
            const float top = top_left.y + (kFontRowHeight - h) / 2;
            draw.AddImage(reinterpret_cast<ImTextureID>(preview.texture), ImVec2(right - w, top),
                          ImVec2(right, top + h));
        }
        if (clicked) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            const bool on_star =
                mouse.x >= star_at.x && mouse.x < star_at.x + 16 && mouse.y >= star_at.y && mouse.y < star_at.y + 16;
            if (on_star) {
                if (favourite)
                    std::erase(favourites, info.family);
                else
                    favourites.push_back(info.family);
                favourites_changed = true;
            } else {
                picked = info.family;
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopID();

    kit::context_value<FontMenuState>(context, "font_menu_state") = state;
    if (favourites_changed) {
        Array list;
        for (std::string& name : favourites) list.emplace_back(std::move(name));
        (void)app.run("prefs.set", Object{{"favoriteFonts", std::move(list)}});
    }
    if (keys.escape || picked) ImGui::CloseCurrentPopup();
    return picked;
}

std::optional<std::string> font_combo(PanelsApp& app, std::string_view id, std::string_view current, float width) {
    const FontMenuModel families = font_menu(app);
    const std::string shown = font_shown_name(*families, current, app.session.prefs.show_font_names_in_english);
    ImGui::PushID(std::string(id).c_str());
    ImGui::SetNextItemWidth(width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, kFontComboPopupHeight));
    const bool open = ImGui::BeginCombo("##font_combo", shown.c_str());
    kit::probe::item(id, shown);
    widgets::panel_focus::item(id);
    std::optional<std::string> picked;
    if (open) {
        picked = font_menu_body(app, *families, current, width);
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return picked;
}

std::string font_popup_description(PanelsApp& app, std::string_view current) {
    if (current.empty()) return "\u2014";
    return font_shown_name(*font_menu(app), current, app.session.prefs.show_font_names_in_english);
}

std::optional<std::string> font_popup_body(PanelsApp& app, std::string_view current, float button_width) {
    const FontMenuModel families = font_menu(app);
    return font_menu_body(app, *families, current, button_width);
}

std::string default_font_style(std::span<const velmora_fonts::fontdb::StyleTraits> styles) {
    for (const auto& style : styles)
        if (style.name == "Regular") return style.name;
    return styles.empty() ? std::string() : styles.front().name;
}

namespace {

std::vector<velmora_fonts::fontdb::StyleTraits> font_family_styles(PanelsApp& app, std::string_view family) {
    return velmora_fonts::fontdb::FontDb::global().scoped(font_active_scope(app)).style_traits(family);
}

}  // namespace

void apply_font_family(PanelsApp& app, std::string_view family) {
    const std::string style = default_font_style(font_family_styles(app, family));
    (void)app.run("type.char",
                  Object{{"attrs", Object{{"fontFamily", std::string(family)}, {"fontStyle", style}}}});
}

void font_style_picker(PanelsApp& app, std::string_view family, std::string_view current, float width) {
    const auto styles = font_family_styles(app, family);
    const std::string shown = current.empty() ? std::string("\u2014") : std::string(current);
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##font_style", shown.c_str());
    kit::probe::item("font_style", shown);
    widgets::panel_focus::item("font_style");
    if (!open) return;
    std::optional<std::string> picked;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const bool selected = styles[i].name == current;
        if (ImGui::Selectable(styles[i].name.c_str(), selected)) picked = styles[i].name;
        kit::probe::item("font_style:" + styles[i].name, {}, selected);
        ImGui::PopID();
    }
    ImGui::EndCombo();
    if (picked) (void)app.run("type.char", Object{{"attrs", Object{{"fontStyle", *picked}}}});
}

std::uint64_t font_preview_renders() { return font_preview_render_count.load(std::memory_order_relaxed); }

std::uint64_t font_menu_builds() { return font_menu_build_count.load(std::memory_order_relaxed); }

}  // namespace velmora_ui::panels
