// The interface's fonts over Dear ImGui: named font data, families that list
// font data front to back (the first face with a glyph draws it), and the
// atlas Dear ImGui draws from, baked between frames from those definitions.
//
// Dear ImGui bakes (face, size) pairs and shapes nothing. So the atlas holds
// every family at the sizes of the text styles, with the faces of a family
// merged in list order, for the characters of a base set, of the interface
// language and of every text drawn since the last build; right-to-left runs
// shaped by HarfBuzz add their glyphs to the atlas by glyph id.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;
struct ImFont;

namespace velmora_ui::kit {

// Font file bytes, kept alive by `owner` (nothing for bytes compiled into the program).
struct FontBlob {
    std::shared_ptr<const void> owner;
    std::span<const std::uint8_t> bytes;
};

struct FontData {
    FontBlob blob;
    std::uint32_t index = 0;
    // The face's glyphs move down by this factor times the font size.
    float y_offset_factor = 0;
    // Dear ImGui's own built-in face (no bytes).
    bool toolkit_default = false;
    // Where the bytes came from, as reports name it: an installed file's path, or
    // "compiled: " and the family and style of a face compiled into the program.
    std::string origin;
};

enum class FamilyKind : std::uint8_t { Proportional, Monospace, Named };

struct Family {
    FamilyKind kind = FamilyKind::Proportional;
    std::string name;  // named families only

    static Family proportional() { return {FamilyKind::Proportional, {}}; }
    static Family monospace() { return {FamilyKind::Monospace, {}}; }
    static Family named(std::string_view name) { return {FamilyKind::Named, std::string(name)}; }
    friend auto operator<=>(const Family&, const Family&) = default;
    friend bool operator==(const Family&, const Family&) = default;
};

// A font: a size in points and a family.
struct FontId {
    float size = 11;
    Family family;
    friend bool operator==(const FontId&, const FontId&) = default;
};

// The name of Dear ImGui's built-in face in the default definitions.
inline constexpr std::string_view kToolkitDefaultFace = "toolkit-default";

struct FontDefinitions {
    std::map<std::string, FontData, std::less<>> font_data;
    std::map<Family, std::vector<std::string>> families;
    // Characters the interface language's texts use, baked beside the base set.
    std::vector<char32_t> code_points;
    // The (family, size) pairs the atlas holds; empty: every family at every baked size.
    std::vector<FontId> baked;

    // Dear ImGui's defaults: its built-in face in the proportional and monospace families.
    static FontDefinitions defaults();
    [[nodiscard]] const std::vector<std::string>* family(const Family& family) const;
};

// The sizes a family is baked at when the definitions name no pairs (the text styles' sizes).
[[nodiscard]] std::span<const float> baked_sizes();

// Hands definitions to the toolkit; the atlas is built from them before the next frame.
void set_font_definitions(ImGuiContext* context, FontDefinitions definitions);
// The definitions last handed over; null before any.
[[nodiscard]] const FontDefinitions* font_definitions(ImGuiContext* context);

// Between frames only: builds the atlas again when the definitions changed or
// when texts met since the last build need characters or glyphs it lacks.
// True when it was built, so the renderer must upload its texture again.
// With builds in the background, the builds after the first run on a worker
// and a later call takes the atlas the worker filled.
bool prepare_frame(ImGuiContext* context, float pixels_per_point);

// From now on the atlas is built again on a worker, and the interface draws
// from the last one meanwhile; `built` is called (on the worker) when a build
// is done, so that a frame comes to take it. The context must own its atlas.
void build_fonts_in_background(ImGuiContext* context, std::function<void()> built);
// Waits for the worker building the context's atlas, if one is; called before
// another context is destroyed (a worker's allocations are counted in the
// current context).
void finish_font_build(ImGuiContext* context);

// Whether the atlas lacks what the last frame asked of it (definitions handed
// over, characters or glyphs met) and no build is under way: only the next
// frame's `prepare_frame` starts that build, so a frame must follow.
[[nodiscard]] bool font_build_due(ImGuiContext* context);

// Raised at every build of the atlas.
[[nodiscard]] std::uint64_t font_generation(ImGuiContext* context);

// The baked font that draws `id` and the size to draw it at: the family at its
// nearest baked size, else the proportional family, else the toolkit's
// default font. Never null inside a frame.
[[nodiscard]] ImFont* find_font(ImGuiContext* context, const FontId& id, float* draw_size);

// Notes the characters of a text about to be drawn, for the next build.
void note_text(ImGuiContext* context, std::string_view text);

// A glyph of a shaped run: the character code the atlas keeps it under and
// its pen position in points (y down, from the baseline).
struct ShapedGlyph {
    std::uint32_t code = 0;
    float x = 0;
    float y = 0;
};

struct ShapedRun {
    std::vector<ShapedGlyph> glyphs;
    float width = 0;
    // Every glyph is in the atlas already (else the next build adds them).
    bool baked = true;
};

// Shapes a right-to-left text with the first face of the family that has a
// glyph for `probe`; nothing when no face of the family has one.
[[nodiscard]] std::optional<ShapedRun> shape_rtl(ImGuiContext* context, const FontId& id, std::string_view text,
                                                 char32_t probe);

// The size Dear ImGui must be given for a face to have the em `em` (it sizes a
// face by its ascent-to-descent height); nothing when the face can't be read.
[[nodiscard]] std::optional<float> size_for_em(std::span<const std::uint8_t> bytes, std::uint32_t index, float em);

}  // namespace velmora_ui::kit
