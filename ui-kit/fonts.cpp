#include "ui-kit/fonts.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

#include "base/utf8.hpp"
#include "fonts/sfnt.hpp"
#include "ui-kit/context.hpp"

namespace velmora_ui::kit {
namespace {

constexpr std::array<float, 4> kBakedSizes = {10.0F, 11.0F, 11.5F, 15.0F};
// Characters every build bakes: Latin, general punctuation, arrows, technical
// symbols (the modifier-key signs), the marker of drop-down buttons (the app
// bar's workspace button shows it from the first frame, which would otherwise
// build the atlas again at once) and the replacement character.
constexpr std::array<std::pair<char32_t, char32_t>, 6> kBaseRanges = {{
    {0x20, 0x24F}, {0x2000, 0x206F}, {0x2190, 0x21FF}, {0x2300, 0x23FF}, {0x25BE, 0x25BE}, {0xFFFD, 0xFFFD}}};
// Shaped glyphs are kept in the atlas under codes of the private use area.
constexpr char32_t kFirstGlyphCode = 0xE000;
constexpr char32_t kLastGlyphCode = 0xF8FF;
// At most this many characters met in texts are baked.
constexpr std::size_t kMostMetChars = 20000;

struct HbFaceHolder {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    unsigned upem = 1000;
    HbFaceHolder() = default;
    HbFaceHolder(const HbFaceHolder&) = delete;
    HbFaceHolder& operator=(const HbFaceHolder&) = delete;
    ~HbFaceHolder() {
        if (font != nullptr) hb_font_destroy(font);
        if (face != nullptr) hb_face_destroy(face);
        if (blob != nullptr) hb_blob_destroy(blob);
    }
};

using GlyphKey = std::pair<std::string, std::uint32_t>;  // (font data name, glyph id)

struct BakedFontEntry {
    Family family;
    float size = 0;
    ImFont* font = nullptr;
};

struct AtlasDeleter {
    void operator()(ImFontAtlas* atlas) const { IM_DELETE(atlas); }
};
using OwnedAtlas = std::unique_ptr<ImFontAtlas, AtlasDeleter>;

// What one build of the atlas reads, taken from the state when it starts: a
// build on a worker reads nothing the interface goes on changing.
struct AtlasInputs {
    FontDefinitions definitions;
    std::set<char32_t> wanted_chars;
    std::map<GlyphKey, ImWchar> glyph_codes;
    std::map<Family, std::set<GlyphKey>> shaped_wanted;
    float pixels_per_point = 1.0F;
    std::uint64_t serial = 0;  // of the definitions taken
};

// What a build leaves beside the atlas it filled.
struct AtlasBuilt {
    std::vector<BakedFontEntry> baked;
    std::set<char32_t> baked_chars;
    std::vector<ImWchar> ranges;
    std::map<Family, std::set<GlyphKey>> shaped_baked;
    ImFont* font_default = nullptr;
    float pixels_per_point = 1.0F;
    std::uint64_t serial = 0;
};

// A build running on a worker, into an atlas of its own; `done` once it is filled.
struct PendingAtlas {
    std::atomic<bool> done{false};
    OwnedAtlas atlas;
    AtlasBuilt built;
};

struct KitFontState {
    std::optional<FontDefinitions> definitions;
    std::uint64_t serial = 0;  // raised with every set of definitions
    bool dirty = false;
    std::set<char32_t> wanted_chars;  // met in texts
    std::set<char32_t> baked_chars;
    std::vector<ImWchar> ranges;
    std::vector<BakedFontEntry> baked;
    std::uint64_t generation = 0;
    std::map<std::string, std::unique_ptr<HbFaceHolder>, std::less<>> shapers;
    std::map<GlyphKey, ImWchar> glyph_codes;
    std::map<Family, std::set<GlyphKey>> shaped_wanted;
    std::map<Family, std::set<GlyphKey>> shaped_baked;
    // Set when builds after the first run on a worker: called once one is done.
    std::function<void()> built_in_background;
    std::shared_ptr<PendingAtlas> pending;
    std::thread worker;

    KitFontState() = default;
    KitFontState(const KitFontState&) = delete;
    KitFontState& operator=(const KitFontState&) = delete;
    ~KitFontState() {
        if (worker.joinable()) worker.join();
    }
};

KitFontState& kit_fonts(ImGuiContext* context) {
    return context_value<KitFontState>(context, "velmora.kit.fonts");
}

class CurrentContextSwap {
public:
    explicit CurrentContextSwap(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~CurrentContextSwap() { ImGui::SetCurrentContext(previous_); }
    CurrentContextSwap(const CurrentContextSwap&) = delete;
    CurrentContextSwap& operator=(const CurrentContextSwap&) = delete;

private:
    ImGuiContext* previous_;
};

bool bakeable_char(char32_t c) {
    return c >= 0x20 && c <= 0xFFFF && !(c >= 0x7F && c < 0xA0) && !(c >= kFirstGlyphCode && c <= kLastGlyphCode) &&
           !(c >= 0xD800 && c <= 0xDFFF);
}

std::vector<ImWchar> ranges_of(const std::set<char32_t>& chars) {
    std::vector<ImWchar> out;
    for (auto it = chars.begin(); it != chars.end();) {
        const char32_t first = *it;
        char32_t last = first;
        ++it;
        while (it != chars.end() && *it == last + 1) last = *it++;
        out.push_back(static_cast<ImWchar>(first));
        out.push_back(static_cast<ImWchar>(last));
    }
    out.push_back(0);
    return out;
}

HbFaceHolder* shaper_of(KitFontState& state, const std::string& name, const FontData& data) {
    auto found = state.shapers.find(name);
    if (found != state.shapers.end()) return found->second.get();
    auto holder = std::make_unique<HbFaceHolder>();
    if (!data.blob.bytes.empty() && velmora_fonts::sfnt::Font::open(data.blob.bytes, data.index)) {
        holder->blob = hb_blob_create(reinterpret_cast<const char*>(data.blob.bytes.data()),
                                      static_cast<unsigned>(data.blob.bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                      nullptr);
        holder->face = hb_face_create(holder->blob, data.index);
        holder->upem = std::max(1U, hb_face_get_upem(holder->face));
        holder->font = hb_font_create(holder->face);
        hb_font_set_scale(holder->font, static_cast<int>(holder->upem), static_cast<int>(holder->upem));
    }
    HbFaceHolder* out = holder.get();
    state.shapers.emplace(name, std::move(holder));
    return out;
}

// A glyph rasterised by FreeType for the atlas.
struct RasterGlyph {
    int rect = -1;
    ImFont* font = nullptr;
    ImWchar code = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

class FreeTypeLibrary {
public:
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~FreeTypeLibrary() {
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
    [[nodiscard]] FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

// Rasterises the shaped glyphs a family needs at one size and registers them as custom glyphs of `font`.
void add_shaped_glyphs(ImFontAtlas& atlas, const AtlasInputs& in, const BakedFontEntry& entry, float em_px,
                       FT_Library library, std::vector<RasterGlyph>& out) {
    const FontDefinitions& definitions = in.definitions;
    auto wanted = in.shaped_wanted.find(entry.family);
    if (wanted == in.shaped_wanted.end() || library == nullptr) return;
    std::string current;
    FT_Face face = nullptr;
    auto close_face = [&] {
        if (face != nullptr) FT_Done_Face(face);
        face = nullptr;
    };
    for (const GlyphKey& key : wanted->second) {  // ordered by data name: one face open at a time
        if (key.first != current) {
            close_face();
            current = key.first;
            auto data = definitions.font_data.find(key.first);
            if (data == definitions.font_data.end() || data->second.blob.bytes.empty()) continue;
            if (FT_New_Memory_Face(library, data->second.blob.bytes.data(),
                                   static_cast<FT_Long>(data->second.blob.bytes.size()),
                                   static_cast<FT_Long>(data->second.index), &face) != 0) {
                face = nullptr;
                continue;
            }
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em_px * 64.0F)), 72, 72);
        }
        if (face == nullptr) continue;
        const auto code = in.glyph_codes.find(key);
        if (code == in.glyph_codes.end()) continue;
        if (FT_Load_Glyph(face, key.second, FT_LOAD_DEFAULT) != 0) continue;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        RasterGlyph glyph;
        glyph.font = entry.font;
        glyph.code = code->second;
        glyph.width = std::max(1, static_cast<int>(bitmap.width));
        glyph.height = std::max(1, static_cast<int>(bitmap.rows));
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.height, 0);
        for (unsigned y = 0; y < bitmap.rows; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x)
                glyph.coverage[y * glyph.width + x] = bitmap.buffer[static_cast<int>(y) * bitmap.pitch + x];
        const float advance = static_cast<float>(face->glyph->advance.x) / 64.0F;
        glyph.rect = atlas.AddCustomRectFontGlyph(entry.font, glyph.code, glyph.width, glyph.height, advance,
                                                  ImVec2(static_cast<float>(face->glyph->bitmap_left),
                                                         -static_cast<float>(face->glyph->bitmap_top)));
        out.push_back(std::move(glyph));
    }
    close_face();
}

void finish_shaped_glyphs(ImFontAtlas& atlas, const std::vector<RasterGlyph>& glyphs) {
    if (atlas.TexPixelsAlpha8 == nullptr) return;
    for (const RasterGlyph& glyph : glyphs) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(glyph.rect);
        if (rect == nullptr || !rect->IsPacked()) continue;
        for (int y = 0; y < glyph.height; ++y)
            std::copy_n(glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width, glyph.width,
                        atlas.TexPixelsAlpha8 + static_cast<std::size_t>(rect->Y + y) * atlas.TexWidth + rect->X);
        // Custom glyphs are placed from the top of the line: move the baseline down to the font's.
        auto* baked = const_cast<ImFontGlyph*>(glyph.font->FindGlyphNoFallback(glyph.code));
        if (baked == nullptr) continue;
        const float ascent = std::round(glyph.font->Ascent);
        baked->Y0 += ascent;
        baked->Y1 += ascent;
    }
}

// Dear ImGui indexes a font's glyphs by code point up to its highest glyph,
// six bytes a code point: the replacement character (U+FFFD), baked into every
// font, alone makes each index 384 KB. A code point past the index is drawn
// and measured with the fallback glyph, which is that very glyph, so the index
// stops at the highest other glyph and every code point finds what it found.
void trim_glyph_index(ImFont& font) {
    int top = -1;
    for (const ImFontGlyph& glyph : font.Glyphs)
        if (&glyph != font.FallbackGlyph) top = std::max(top, static_cast<int>(glyph.Codepoint));
    const int size = top + 1;
    if (size >= font.IndexLookup.Size || size > font.IndexAdvanceX.Size) return;
    ImVector<ImWchar> lookup;
    lookup.resize(size);
    std::copy_n(font.IndexLookup.Data, size, lookup.Data);
    ImVector<float> advances;
    advances.resize(size);
    std::copy_n(font.IndexAdvanceX.Data, size, advances.Data);
    font.IndexLookup.swap(lookup);
    font.IndexAdvanceX.swap(advances);
}

// The glyph `font` holds for `c` itself, or none: its fallback is found by its
// own code point too, though the index may end before it.
const ImFontGlyph* own_glyph(const ImFont& font, ImWchar c) {
    if (const ImFontGlyph* glyph = font.FindGlyphNoFallback(c)) return glyph;
    return font.FallbackGlyph != nullptr && font.FallbackGlyph->Codepoint == c ? font.FallbackGlyph : nullptr;
}

// The font bytes the atlas only borrows go back to their owners: Dear ImGui must not free them.
void release_borrowed_fonts(ImFontAtlas& atlas, const std::set<const void*>& borrowed) {
    for (ImFontConfig& config : atlas.ConfigData) {
        if (borrowed.contains(config.FontData)) {
            config.FontDataOwnedByAtlas = false;
            config.FontData = nullptr;
        }
    }
}

// Fills `atlas` (cleared first) from the inputs. Reads no Dear ImGui context,
// so it may run on a worker; Dear ImGui still counts the worker's allocations
// in the allocation metrics of the context current meanwhile (a figure the
// interface never shows), which is why a context is not destroyed while a
// worker builds (`finish_font_build`).
AtlasBuilt build_atlas_into(ImFontAtlas& atlas, const AtlasInputs& in) {
    atlas.Clear();
    AtlasBuilt built;
    built.pixels_per_point = in.pixels_per_point;
    built.serial = in.serial;
    const FontDefinitions& definitions = in.definitions;

    for (const auto& [first, last] : kBaseRanges)
        for (char32_t c = first; c <= last; ++c) built.baked_chars.insert(c);
    for (char32_t c : definitions.code_points)
        if (bakeable_char(c)) built.baked_chars.insert(c);
    built.baked_chars.insert(in.wanted_chars.begin(), in.wanted_chars.end());
    built.ranges = ranges_of(built.baked_chars);

    // One library a build: builds of two contexts, or a worker's and the interface's, may run at once.
    const FreeTypeLibrary freetype;
    std::vector<RasterGlyph> shaped;
    std::set<const void*> borrowed;
    std::vector<FontId> pairs = definitions.baked;
    if (pairs.empty())
        for (const auto& [family, names] : definitions.families)
            for (float size : kBakedSizes) pairs.push_back({size, family});
    // The proportional family first: the atlas's first font is Dear ImGui's fallback.
    std::stable_partition(pairs.begin(), pairs.end(),
                          [](const FontId& id) { return id.family.kind == FamilyKind::Proportional; });
    for (const FontId& pair : pairs) {
        const std::vector<std::string>* listed = definitions.family(pair.family);
        if (listed == nullptr) continue;
        const std::vector<std::string>& names = *listed;
        const Family& family = pair.family;
        const float size = pair.size;
        const float em_px = size * in.pixels_per_point;
        ImFont* target = nullptr;
        for (const std::string& name : names) {
            auto data = definitions.font_data.find(name);
            if (data == definitions.font_data.end()) continue;
            ImFontConfig config;
            config.FontDataOwnedByAtlas = false;
            config.MergeMode = target != nullptr;
            config.GlyphRanges = built.ranges.data();
            config.OversampleH = 2;
            config.OversampleV = 1;
            std::snprintf(config.Name, sizeof(config.Name), "%s %.1f", name.c_str(), static_cast<double>(size));
            ImFont* font = nullptr;
            if (data->second.toolkit_default) {
                config.SizePixels = std::round(em_px * 1.2F);
                font = atlas.AddFontDefault(&config);
            } else {
                const auto& bytes = data->second.blob.bytes;
                const auto pixel_size = size_for_em(bytes, data->second.index, em_px);
                if (!pixel_size) continue;
                // Marked as the atlas's own so that Dear ImGui does not copy the bytes for every
                // font; handed back (`release_borrowed_fonts`) before it could free them.
                config.FontDataOwnedByAtlas = true;
                config.FontData = const_cast<std::uint8_t*>(bytes.data());
                borrowed.insert(config.FontData);
                config.FontDataSize = static_cast<int>(bytes.size());
                config.FontNo = static_cast<int>(data->second.index);
                config.SizePixels = *pixel_size;
                config.GlyphOffset.y = std::round(data->second.y_offset_factor * em_px);
                font = atlas.AddFont(&config);
            }
            if (target == nullptr) target = font;
        }
        if (target != nullptr) {
            built.baked.push_back({family, size, target});
            add_shaped_glyphs(atlas, in, built.baked.back(), em_px, freetype.get(), shaped);
        }
    }
    built.shaped_baked = in.shaped_wanted;
    if (atlas.Fonts.empty() || !atlas.Build()) {
        release_borrowed_fonts(atlas, borrowed);
        atlas.Clear();
        built.baked.clear();
        built.shaped_baked.clear();
        atlas.AddFontDefault();
        atlas.Build();
    }
    finish_shaped_glyphs(atlas, shaped);
    for (ImFont* font : atlas.Fonts) trim_glyph_index(*font);
    // The fonts are built: the inputs (font bytes, ranges, custom rectangles) are no longer needed.
    release_borrowed_fonts(atlas, borrowed);
    atlas.ClearInputData();
    for (const BakedFontEntry& entry : built.baked)
        if (entry.family.kind == FamilyKind::Proportional && entry.size == 11.0F) built.font_default = entry.font;
    return built;
}

AtlasInputs atlas_inputs(const KitFontState& state, float pixels_per_point) {
    return AtlasInputs{*state.definitions, state.wanted_chars, state.glyph_codes, state.shaped_wanted,
                       pixels_per_point, state.serial};
}

// Takes what a build of the current context's atlas left.
void adopt_built(KitFontState& state, AtlasBuilt built) {
    ImGuiIO& io = ImGui::GetIO();
    state.baked = std::move(built.baked);
    state.baked_chars = std::move(built.baked_chars);
    state.ranges = std::move(built.ranges);
    state.shaped_baked = std::move(built.shaped_baked);
    io.FontDefault = built.font_default;
    io.FontGlobalScale = 1.0F / built.pixels_per_point;
    ++state.generation;
}

// Whether the current context's atlas may be replaced by another: the context owns it.
bool atlas_replaceable() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g != nullptr && g->FontAtlasOwnedByContext;
}

// The current context's atlas replaced by a worker's, which the context owns from now on.
void replace_atlas(KitFontState& state, PendingAtlas& done) {
    ImGuiIO& io = ImGui::GetIO();
    OwnedAtlas replaced(io.Fonts);
    io.Fonts = done.atlas.release();
    adopt_built(state, std::move(done.built));
}

// Starts a build on a worker; false when no thread could be had.
bool build_in_background(KitFontState& state, AtlasInputs inputs) {
    auto pending = std::make_shared<PendingAtlas>();
    pending->atlas.reset(IM_NEW(ImFontAtlas)());
    try {
        state.worker = std::thread([pending, in = std::move(inputs), built = state.built_in_background] {
            pending->built = build_atlas_into(*pending->atlas, in);
            pending->done.store(true, std::memory_order_release);
            built();
        });
    } catch (const std::system_error&) {
        return false;
    }
    state.pending = std::move(pending);
    return true;
}

}  // namespace

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions out;
    FontData builtin;
    builtin.toolkit_default = true;
    out.font_data.emplace(std::string(kToolkitDefaultFace), builtin);
    out.families[Family::proportional()] = {std::string(kToolkitDefaultFace)};
    out.families[Family::monospace()] = {std::string(kToolkitDefaultFace)};
    return out;
}

const std::vector<std::string>* FontDefinitions::family(const Family& wanted) const {
    auto found = families.find(wanted);
    return found != families.end() ? &found->second : nullptr;
}

std::span<const float> baked_sizes() { return kBakedSizes; }

void set_font_definitions(ImGuiContext* context, FontDefinitions definitions) {
    KitFontState& state = kit_fonts(context);
    state.definitions = std::move(definitions);
    ++state.serial;
    state.shapers.clear();
    state.shaped_wanted.clear();
    // Glyph codes start over: until the atlas is built again, no shaped glyph of it is taken as baked.
    state.glyph_codes.clear();
    state.shaped_baked.clear();
    state.dirty = true;
}

void build_fonts_in_background(ImGuiContext* context, std::function<void()> built) {
    kit_fonts(context).built_in_background = std::move(built);
}

void finish_font_build(ImGuiContext* context) {
    if (context == nullptr) return;
    KitFontState& state = kit_fonts(context);
    if (state.worker.joinable()) state.worker.join();
}

const FontDefinitions* font_definitions(ImGuiContext* context) {
    const KitFontState& state = kit_fonts(context);
    return state.definitions ? &*state.definitions : nullptr;
}

bool prepare_frame(ImGuiContext* context, float pixels_per_point) {
    if (context == nullptr) return false;
    KitFontState& state = kit_fonts(context);
    if (!(pixels_per_point > 0.25F && pixels_per_point < 8.0F)) pixels_per_point = 1.0F;
    CurrentContextSwap swap(context);
    bool rebuilt = false;
    if (state.pending && state.pending->done.load(std::memory_order_acquire)) {
        if (state.worker.joinable()) state.worker.join();
        const std::shared_ptr<PendingAtlas> done = std::move(state.pending);
        // Built from definitions replaced since: its glyph codes are not the current ones.
        if (done->built.serial == state.serial) {
            replace_atlas(state, *done);
            rebuilt = true;
        }
    }
    if (!state.definitions || !state.dirty || state.pending) return rebuilt;
    state.dirty = false;
    // The first atlas is built at once, as is every one when no worker builds them: the
    // interface draws from the last one meanwhile, lacking only what the next one adds.
    if (state.generation > 0 && state.built_in_background && atlas_replaceable() &&
        build_in_background(state, atlas_inputs(state, pixels_per_point)))
        return rebuilt;
    adopt_built(state, build_atlas_into(*ImGui::GetIO().Fonts, atlas_inputs(state, pixels_per_point)));
    return true;
}

bool font_build_due(ImGuiContext* context) {
    if (context == nullptr) return false;
    const KitFontState& state = kit_fonts(context);
    return state.definitions && state.dirty && !state.pending;
}

std::uint64_t font_generation(ImGuiContext* context) { return kit_fonts(context).generation; }

ImFont* find_font(ImGuiContext* context, const FontId& id, float* draw_size) {
    const KitFontState& state = kit_fonts(context);
    const BakedFontEntry* best = nullptr;
    for (const Family& family : {id.family, Family::proportional()}) {
        for (const BakedFontEntry& entry : state.baked) {
            if (entry.family != family) continue;
            if (best == nullptr || std::abs(entry.size - id.size) < std::abs(best->size - id.size)) best = &entry;
        }
        if (best != nullptr) break;
    }
    ImFont* font = nullptr;
    float baked_size = id.size;
    if (best != nullptr) {
        font = best->font;
        baked_size = best->size;
    } else {
        CurrentContextSwap swap(context);
        ImGuiIO& io = ImGui::GetIO();
        font = io.FontDefault != nullptr ? io.FontDefault : (io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0]);
        if (font != nullptr) baked_size = font->FontSize;
    }
    if (draw_size != nullptr && font != nullptr)
        *draw_size = font->FontSize * (baked_size > 0 ? id.size / baked_size : 1.0F);
    return font;
}

void note_text(ImGuiContext* context, std::string_view text) {
    KitFontState& state = kit_fonts(context);
    if (!state.definitions) return;
    std::size_t at = 0;
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        if (!bakeable_char(c) || state.baked_chars.contains(c)) continue;
        if (state.wanted_chars.size() >= kMostMetChars) return;
        if (state.wanted_chars.insert(c).second) state.dirty = true;
    }
}

std::optional<ShapedRun> shape_rtl(ImGuiContext* context, const FontId& id, std::string_view text, char32_t probe) {
    KitFontState& state = kit_fonts(context);
    if (!state.definitions) return std::nullopt;
    const std::vector<std::string>* names = state.definitions->family(id.family);
    if (names == nullptr) names = state.definitions->family(Family::proportional());
    if (names == nullptr) return std::nullopt;
    for (const std::string& name : *names) {
        auto data = state.definitions->font_data.find(name);
        if (data == state.definitions->font_data.end() || data->second.toolkit_default) continue;
        HbFaceHolder* shaper = shaper_of(state, name, data->second);
        hb_codepoint_t probe_glyph = 0;
        if (shaper->font == nullptr || !hb_font_get_nominal_glyph(shaper->font, probe, &probe_glyph)) continue;

        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
        hb_shape(shaper->font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        const float scale = id.size / static_cast<float>(shaper->upem);
        ShapedRun run;
        float pen = 0;
        bool complete = true;
        float drawn = 0;
        ImFont* plain = nullptr;
        for (unsigned i = 0; i < count; ++i) {
            // A character the face lacks (a symbol in an Arabic label, say) comes from the family's other faces,
            // as the atlas merged them: drawn by its own code at that face's advance.
            if (infos[i].codepoint == 0) {
                std::size_t at = infos[i].cluster;
                const char32_t c = at < text.size() ? base::utf8::decode(text, at) : char32_t{0};
                if (plain == nullptr) plain = find_font(context, id, &drawn);
                const ImFontGlyph* glyph =
                    plain != nullptr && bakeable_char(c) ? own_glyph(*plain, static_cast<ImWchar>(c)) : nullptr;
                if (glyph != nullptr && plain->FontSize > 0) {
                    run.glyphs.push_back({static_cast<ImWchar>(c), pen, 0});
                    pen += glyph->AdvanceX * drawn / plain->FontSize;
                    continue;
                }
                if (bakeable_char(c) && !state.baked_chars.contains(c) && state.wanted_chars.size() < kMostMetChars) {
                    if (state.wanted_chars.insert(c).second) state.dirty = true;
                    run.baked = false;
                }
            }
            const GlyphKey key{name, infos[i].codepoint};
            auto code = state.glyph_codes.find(key);
            if (code == state.glyph_codes.end()) {
                const std::size_t next = kFirstGlyphCode + state.glyph_codes.size();
                if (next > kLastGlyphCode) {
                    complete = false;
                    break;
                }
                code = state.glyph_codes.emplace(key, static_cast<ImWchar>(next)).first;
            }
            if (!state.shaped_baked[id.family].contains(key)) {
                run.baked = false;
                if (state.shaped_wanted[id.family].insert(key).second) state.dirty = true;
            }
            run.glyphs.push_back({code->second, pen + static_cast<float>(positions[i].x_offset) * scale,
                                  -static_cast<float>(positions[i].y_offset) * scale});
            pen += static_cast<float>(positions[i].x_advance) * scale;
        }
        hb_buffer_destroy(buffer);
        if (!complete) return std::nullopt;
        run.width = pen;
        return run;
    }
    return std::nullopt;
}

std::optional<float> size_for_em(std::span<const std::uint8_t> bytes, std::uint32_t index, float em) {
    const auto font = velmora_fonts::sfnt::Font::open(bytes, index);
    if (!font) return std::nullopt;
    const auto head = font->table(velmora_fonts::sfnt::tag("head"));
    const auto hhea = font->table(velmora_fonts::sfnt::tag("hhea"));
    if (!head || head->size() < 20 || !hhea || hhea->size() < 8) return std::nullopt;
    const float upem = std::max<float>(1, velmora_fonts::sfnt::be16(head->data() + 18));
    const auto ascent = static_cast<std::int16_t>(velmora_fonts::sfnt::be16(hhea->data() + 4));
    const auto descent = static_cast<std::int16_t>(velmora_fonts::sfnt::be16(hhea->data() + 6));
    const float height = static_cast<float>(ascent - descent);
    if (!(height > 0)) return std::nullopt;
    return em * height / upem;
}

}  // namespace velmora_ui::kit
