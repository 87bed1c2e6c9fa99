// The small records of the document root: layers, embedded assets, colour
// groups, conditions, ink settings, XML settings and articles.
//
// JSON: keys in field order. Layers write all eight keys; assets leave out
// "link" and "pixels" when none and "page" when 0 (their bytes are never part
// of the JSON); ink settings, XML tags, conditions and articles write every
// key; XML settings leave out "dtd" when empty.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/shared.hpp"
#include "doc/document/settings.hpp"
#include "doc/item/ids.hpp"

namespace base::zip {
struct RawEntry;
}

namespace velmora_doc {

struct Layer {
    ids::LayerId id = 0;
    std::string name;
    Rgb color{};
    bool visible = true;
    bool locked = false;
    // Items of a layer that is not printable are left out of output.
    bool printable = true;
    bool show_guides = true;
    // Kept and exchanged; composition does not consult it.
    bool suppress_wrap_when_hidden = false;

    // Whether output (export, print) shows the layer's items: visible and printable.
    [[nodiscard]] bool printed() const { return visible && printable; }

    friend bool operator==(const Layer&, const Layer&) = default;
};

// The embedded bytes of a file: immutable, shared by every asset (and every
// snapshot) that holds the same content.
using Bytes = base::Shared<std::vector<std::uint8_t>>;

// What opening kept of an asset whose archive entry could not be read.
struct DamagedAsset {
    // The entry's name in the archive and why it could not be read.
    std::string entry;
    std::string reason;
    // The entry as it was stored, which saving writes back unchanged so that
    // nothing of the file is lost; null when even that could not be found.
    std::shared_ptr<const base::zip::RawEntry> raw;
};

// A placed file embedded in the document.
struct Asset {
    ids::AssetId id = 0;
    // The file name shown in the links list; no part of the file's identity.
    std::string name;
    // The media type ("image/png", "application/pdf", ...).
    std::string mime;
    // The path the file was placed from; none when it exists only embedded.
    std::optional<std::string> link;
    // Width and height in pixels (for a PDF page: points, rounded, at least 1).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
    // The page of a multi-page file, from 0.
    std::uint32_t page = 0;
    // Empty for a linked file whose bytes are not embedded.
    Bytes bytes;
    // Set when opening could not read the asset's entry (and `bytes` stayed
    // empty); never part of the JSON form.
    std::shared_ptr<const DamagedAsset> damaged;

    // One shared buffer, or equal length and equal bytes.
    [[nodiscard]] static bool same_bytes(const Bytes& a, const Bytes& b);
    // Both stand for the same file: equal media type, page and link, and
    // either the same bytes, or no bytes on both sides and a link.
    [[nodiscard]] static bool same_file(const Asset& a, const Asset& b);

    friend bool operator==(const Asset&, const Asset&) = default;
};

// A named folder of swatches, by swatch name.
struct ColorGroup {
    std::string name;
    std::vector<std::string> swatches;

    friend bool operator==(const ColorGroup&, const ColorGroup&) = default;
};

// A conditional-text condition.
struct Condition {
    std::string name;
    Rgb color{};
    bool visible = true;

    friend bool operator==(const Condition&, const Condition&) = default;
};

// How spot inks print.
struct InkManager {
    bool all_to_process = false;
    // Spot inks printed as process colours.
    std::vector<std::string> to_process;
    // (ink, target): the spot ink prints on the target ink.
    std::vector<std::pair<std::string, std::string>> aliases;

    // All three at their defaults.
    [[nodiscard]] bool is_default() const { return !all_to_process && to_process.empty() && aliases.empty(); }
    // The ink a spot ink prints on, following at most 8 aliases (so a cycle
    // ends), and whether that ink prints as process colours.
    [[nodiscard]] std::pair<std::string, bool> resolve(std::string_view ink) const;

    friend bool operator==(const InkManager&, const InkManager&) = default;
};

struct XmlTag {
    std::string name;
    Rgb color{};

    friend bool operator==(const XmlTag&, const XmlTag&) = default;
};

struct XmlSettings {
    // The root element's name; empty exports as "Root".
    std::string root;
    std::vector<XmlTag> tags;
    // (paragraph style, tag).
    std::vector<std::pair<std::string, std::string>> style_map;
    // The loaded DTD; empty when none.
    std::string dtd;

    [[nodiscard]] bool is_empty() const { return root.empty() && tags.empty() && style_map.empty() && dtd.empty(); }

    friend bool operator==(const XmlSettings&, const XmlSettings&) = default;
};

// A named reading order of page items for export.
struct Article {
    std::string name;
    std::vector<ids::ItemId> items;
    bool export_ = true;

    friend bool operator==(const Article&, const Article&) = default;
};

// --- JSON forms ----------------------------------------------------------------

constexpr auto json_form(base::json::Tag<Layer>) {
    using base::json::field;
    using T = Layer;
    return base::json::record<T>("Layer", field("id", &T::id), field("name", &T::name), field("color", &T::color),
                                 field("visible", &T::visible).or_default(), field("locked", &T::locked).or_default(),
                                 field("printable", &T::printable).or_default(),
                                 field("showGuides", &T::show_guides).or_default(),
                                 field("suppressWrapWhenHidden", &T::suppress_wrap_when_hidden).or_default());
}
BASE_JSON_DECLARE_CODEC(Layer);

constexpr auto json_form(base::json::Tag<Asset>) {
    using base::json::field;
    using T = Asset;
    return base::json::record<T>("Asset", field("id", &T::id), field("name", &T::name), field("mime", &T::mime),
                                 field("link", &T::link).skip_if_none(), field("pixels", &T::pixels).skip_if_none(),
                                 field("page", &T::page).or_default().skip_if_zero());
}
BASE_JSON_DECLARE_CODEC(Asset);

constexpr auto json_form(base::json::Tag<ColorGroup>) {
    using base::json::field;
    return base::json::record<ColorGroup>("ColorGroup", field("name", &ColorGroup::name),
                                          field("swatches", &ColorGroup::swatches));
}
BASE_JSON_DECLARE_CODEC(ColorGroup);

constexpr auto json_form(base::json::Tag<Condition>) {
    using base::json::field;
    return base::json::record<Condition>("Condition", field("name", &Condition::name),
                                         field("color", &Condition::color), field("visible", &Condition::visible));
}
BASE_JSON_DECLARE_CODEC(Condition);

constexpr auto json_form(base::json::Tag<InkManager>) {
    using base::json::field;
    using T = InkManager;
    return base::json::record<T>("InkManager", field("allToProcess", &T::all_to_process).or_default(),
                                 field("toProcess", &T::to_process).or_default(),
                                 field("aliases", &T::aliases).or_default());
}
BASE_JSON_DECLARE_CODEC(InkManager);

constexpr auto json_form(base::json::Tag<XmlTag>) {
    using base::json::field;
    return base::json::record<XmlTag>("XmlTag", field("name", &XmlTag::name), field("color", &XmlTag::color));
}

constexpr auto json_form(base::json::Tag<XmlSettings>) {
    using base::json::field;
    using T = XmlSettings;
    return base::json::record<T>("XmlSettings", field("root", &T::root).or_default(),
                                 field("tags", &T::tags).or_default(), field("styleMap", &T::style_map).or_default(),
                                 field("dtd", &T::dtd).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(XmlSettings);

constexpr auto json_form(base::json::Tag<Article>) {
    using base::json::field;
    return base::json::record<Article>("Article", field("name", &Article::name), field("items", &Article::items),
                                       field("export", &Article::export_).or_default());
}
BASE_JSON_DECLARE_CODEC(Article);

}  // namespace velmora_doc
