#include "ui/panels/pages/thumbs.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/session.hpp"
#include "render/renderer.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/texture.hpp"

namespace velmora_ui::panels::pages {

namespace {

struct ThumbKey {
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    std::uint64_t page = 0;
    friend bool operator==(const ThumbKey&, const ThumbKey&) = default;
};

// Seeded once per process, so that keys from documents cannot be chosen to collide.
struct ThumbKeyHash {
    std::uint64_t seed = std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32);
    std::size_t operator()(const ThumbKey& k) const noexcept {
        std::uint64_t h = seed;
        for (const std::uint64_t part : {k.serial, k.revision, k.page}) {
            h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            h *= 0xff51afd7ed558ccdULL;
        }
        return static_cast<std::size_t>(h ^ (h >> 33));
    }
};

struct ThumbEntry {
    std::uint64_t name = 0;  // the window texture's name
    Thumb thumb;
};

// The table, the window texture names given back by evicted entries (the
// window replaces a texture when its name is reused), and the render count.
struct ThumbTable {
    std::unordered_map<ThumbKey, ThumbEntry, ThumbKeyHash> entries;
    std::vector<std::uint64_t> free_names;
    std::uint64_t next_name = kThumbTextureBase;
    std::uint64_t renders = 0;
};

std::mutex THUMBS_LOCK;
std::optional<ThumbTable> THUMBS;

// A page as it prints, drawn at the quick quality, its text lines greeked
// below 3 pixels as the canvas greeks them: the picture is tiny.
velmora_render::RenderOptions thumb_render_options(double pixels_per_point) {
    velmora_render::RenderOptions options = velmora_render::RenderOptions::page_default();
    options.quality = velmora_render::DisplayQuality::Fast;
    options.greek_threshold = 3.0 * pixels_per_point;
    return options;
}

ThumbTable& thumb_table() {
    if (!THUMBS) THUMBS.emplace();
    return *THUMBS;
}

}  // namespace

std::optional<Thumb> thumbnail(Frame& frame, const velmora_engine::DocState& state,
                               velmora_render::Compositions& compositions, std::uint64_t page,
                               double pixels_per_point) {
    const std::lock_guard lock(THUMBS_LOCK);
    ThumbTable& table = thumb_table();
    const ThumbKey key{state.serial, state.revision, page};
    if (const auto hit = table.entries.find(key); hit != table.entries.end()) return hit->second.thumb;

    const velmora_doc::Document& doc = *state.doc;
    const velmora_doc::page::Page* found = doc.page_at(page);
    if (found == nullptr) return std::nullopt;
    // A height that is not a positive finite number (a damaged file) has no
    // scale to draw at; a very wide page is drawn no wider than a texture may be.
    if (!(found->height > 0) || !std::isfinite(found->height) || !(found->width > 0) || !std::isfinite(found->width))
        return std::nullopt;
    const double ppp = pixels_per_point > 0 && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0;
    double scale = ppp * kThumbHeight / found->height;
    const double widest = static_cast<double>(frame.max_texture_side());
    if (found->width * scale > widest) scale = widest / found->width;

    velmora_render::Renderer renderer;
    std::optional<velmora_render::Rendered> drawn =
        renderer.render_page(doc, compositions, page, false, scale, thumb_render_options(ppp));
    ++table.renders;
    if (!drawn || drawn->width == 0 || drawn->height == 0 ||
        drawn->pixels.size() != std::size_t{drawn->width} * drawn->height * 4)
        return std::nullopt;
    canvas::unpremultiply(drawn->pixels);

    // The document's entries of other revisions go, their names with them.
    std::erase_if(table.entries, [&](const auto& entry) {
        const bool stale = entry.first.serial == state.serial && entry.first.revision != state.revision;
        if (stale) table.free_names.push_back(entry.second.name);
        return stale;
    });
    std::uint64_t name = 0;
    if (!table.free_names.empty()) {
        name = table.free_names.back();
        table.free_names.pop_back();
    } else {
        name = table.next_name++;
    }
    ThumbEntry entry{name, {frame.upload_rgba(name, drawn->width, drawn->height, drawn->pixels), drawn->width,
                            drawn->height}};
    if (entry.thumb.texture == 0) {
        table.free_names.push_back(name);
        return std::nullopt;
    }
    table.entries.insert_or_assign(key, entry);
    return entry.thumb;
}

ThumbStats thumb_stats() {
    const std::lock_guard lock(THUMBS_LOCK);
    const ThumbTable& table = thumb_table();
    return {table.entries.size(), table.renders};
}

std::size_t thumb_entries(std::uint64_t serial) {
    const std::lock_guard lock(THUMBS_LOCK);
    return static_cast<std::size_t>(
        std::ranges::count_if(thumb_table().entries, [&](const auto& entry) { return entry.first.serial == serial; }));
}

void drop_thumbnails_except(std::span<const std::uint64_t> open) {
    const std::lock_guard lock(THUMBS_LOCK);
    if (!THUMBS) return;
    ThumbTable& table = *THUMBS;
    std::erase_if(table.entries, [&](const auto& entry) {
        const bool closed = std::find(open.begin(), open.end(), entry.first.serial) == open.end();
        if (closed) table.free_names.push_back(entry.second.name);
        return closed;
    });
}

}  // namespace velmora_ui::panels::pages
