// The data-merge state every document carries: the data sources attached to it
// (their fields and a cached copy of their records), the placeholders that bind
// fields to places in the template, and the options of a merge.
//
// Plain data: the records hold whatever they are given. Identifiers may repeat,
// rows may have any width, a placeholder's role need not suit its anchor and its
// source and field need not exist; the data-merge commands keep those rules.
//
// JSON: every record reads from an object or from an array of its values in
// field order. The state writes "sources" and "placeholders" only when they are
// not empty and "options" only when they are not the default ones, so the empty
// state is "{}"; the document leaves its "dataMerge" key out altogether while
// `DataMerge::is_default` holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"
#include "doc/item/ids.hpp"
#include "geom/sides.hpp"

namespace velmora_doc::datamerge {

// --- Sources ---------------------------------------------------------------------

// What a field's cells hold: text to insert, the file name of an image to
// place, or the content of a QR code.
enum class DataFieldKind : std::uint8_t { Text, Image, Qr };
// The separator of a delimited-text source.
enum class Delimiter : std::uint8_t { Comma, Tab, Semicolon };
// The state of a source's linked file: found unchanged (or no fingerprint is
// stored), not readable, or changed since its rows were read.
enum class SourceStatus : std::uint8_t { Ok, Missing, Modified };

// One field (column) of a source.
struct DataField {
    std::string name;
    DataFieldKind kind = DataFieldKind::Text;

    friend bool operator==(const DataField&, const DataField&) = default;
};

// The size and modification time of a source file when its rows were read.
struct Fingerprint {
    std::uint64_t size = 0;  // bytes
    std::int64_t mtime = 0;  // whole seconds since 1970-01-01T00:00:00Z
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

struct DataSource {
    std::uint64_t id = 0;                       // placeholders name their source by it
    std::optional<std::string> path;            // as last given or resolved
    std::optional<std::string> relative_path;   // relative to the saved document's folder
    std::string name;                           // as shown to the user
    Delimiter delimiter = Delimiter::Comma;
    std::optional<std::string> sheet;           // worksheet of a spreadsheet source
    std::vector<DataField> fields;              // in column order
    std::vector<std::vector<std::string>> rows; // one list of cell texts per record
    std::optional<Fingerprint> fingerprint;
    SourceStatus status = SourceStatus::Ok;
    std::vector<std::string> warnings;          // from the last read

    friend bool operator==(const DataSource&, const DataSource&) = default;
};

// --- Placeholders ------------------------------------------------------------------

// What a field's value becomes.
enum class PlaceholderRole : std::uint8_t { Text, Image, Qr, Hyperlink };

// The two kinds of `PlaceholderAnchor`, declared ahead of it so that their
// defaults are known where the variant is built.
namespace anchors {
// A range of story text in UTF-8 byte offsets, `end` not included; for a text
// placeholder it holds the field's token "<<name>>".
struct Text {
    ids::StoryId story = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const Text&, const Text&) = default;
};
// A page item (a frame).
struct Item {
    ids::ItemId id = 0;
    friend bool operator==(const Item&, const Item&) = default;
};

constexpr auto json_form(base::json::Tag<Text>) {
    using base::json::field;
    using T = Text;
    return base::json::struct_variant<T>("PlaceholderAnchor::Text", field("story", &T::story),
                                         field("start", &T::start), field("end", &T::end));
}
constexpr auto json_form(base::json::Tag<Item>) {
    using base::json::field;
    using I = Item;
    return base::json::struct_variant<I>("PlaceholderAnchor::Item", field("id", &I::id));
}
constexpr auto json_form(base::json::Tag<std::variant<Text, Item>>) {
    using base::json::alt;
    return base::json::internally_tagged<std::variant<Text, Item>>("PlaceholderAnchor", "kind", alt<Text>("text"),
                                                                alt<Item>("item"));
}
}  // namespace anchors

// Where a field's value goes.
struct PlaceholderAnchor {
    using Text = anchors::Text;
    using Item = anchors::Item;
    using Kind = std::variant<Text, Item>;

    Kind kind;

    friend bool operator==(const PlaceholderAnchor&, const PlaceholderAnchor&) = default;
};

struct Placeholder {
    std::uint64_t id = 0;
    std::uint64_t source_id = 0;  // the `DataSource::id` supplying the value
    std::string field;            // the `DataField::name` whose value fills it
    PlaceholderRole role = PlaceholderRole::Text;
    PlaceholderAnchor anchor;

    friend bool operator==(const Placeholder&, const Placeholder&) = default;
};

// --- Options -----------------------------------------------------------------------

// The choices of a merge. The text fields hold free text; the data-merge
// commands accept only the values named beside them, and only finite insets
// and spacings.
struct MergeOptions {
    std::string records = all_records();  // "all", "one" or "range"
    std::uint32_t one = 1;                // the record merged for "one", counted from 1
    std::string range;                    // "1, 3-5" for "range"
    std::string per_page = single_page(); // "single" or "multiple"
    std::string arrange = arrange_rows(); // "rows" or "columns"
    velmora_geom::Trbl insets = velmora_geom::Trbl::of(36, 36, 36, 36);  // page margins of tiling, points
    double column_spacing = 0;            // points between tiled records
    double row_spacing = 0;
    // "none", "fitProportionally", "fitContentToFrame" or "fillProportionally"
    std::string fitting = fit_prop();
    bool center = false;                  // centre a placed image after fitting
    bool link_images = true;              // a placed image keeps its file as a link
    std::optional<std::uint32_t> limit;   // merge only the first this many selected records

    static std::string all_records() { return "all"; }
    static std::string single_page() { return "single"; }
    static std::string arrange_rows() { return "rows"; }
    static std::string fit_prop() { return "fitProportionally"; }

    // Every field equals the default's; numbers compare numerically (-0 is 0,
    // a NaN is never default).
    [[nodiscard]] bool is_default() const { return *this == MergeOptions{}; }

    friend bool operator==(const MergeOptions&, const MergeOptions&) = default;
};

// --- The state ---------------------------------------------------------------------

struct DataMerge {
    std::vector<DataSource> sources;
    std::vector<Placeholder> placeholders;
    MergeOptions options;

    // No sources, no placeholders and default options: what a new document
    // holds, and what the document leaves out of its file.
    [[nodiscard]] bool is_default() const {
        return sources.empty() && placeholders.empty() && options.is_default();
    }

    friend bool operator==(const DataMerge&, const DataMerge&) = default;
};

// --- JSON forms --------------------------------------------------------------------

constexpr auto json_form(base::json::Tag<DataFieldKind>) {
    using namespace base::json;
    return enumeration<DataFieldKind>("DataFieldKind", value("text", DataFieldKind::Text),
                                      value("image", DataFieldKind::Image), value("qr", DataFieldKind::Qr));
}
constexpr auto json_form(base::json::Tag<Delimiter>) {
    using namespace base::json;
    return enumeration<Delimiter>("Delimiter", value("comma", Delimiter::Comma), value("tab", Delimiter::Tab),
                                  value("semicolon", Delimiter::Semicolon));
}
constexpr auto json_form(base::json::Tag<SourceStatus>) {
    using namespace base::json;
    return enumeration<SourceStatus>("SourceStatus", value("ok", SourceStatus::Ok),
                                     value("missing", SourceStatus::Missing),
                                     value("modified", SourceStatus::Modified));
}
constexpr auto json_form(base::json::Tag<DataField>) {
    using base::json::field;
    return base::json::record<DataField>("DataField", field("name", &DataField::name),
                                         field("kind", &DataField::kind));
}
constexpr auto json_form(base::json::Tag<Fingerprint>) {
    using base::json::field;
    return base::json::record<Fingerprint>("Fingerprint", field("size", &Fingerprint::size),
                                           field("mtime", &Fingerprint::mtime));
}
constexpr auto json_form(base::json::Tag<DataSource>) {
    using base::json::field;
    using S = DataSource;
    return base::json::record<S>(
        "DataSource", field("id", &S::id), field("path", &S::path).skip_if_none(),
        field("relativePath", &S::relative_path).skip_if_none(), field("name", &S::name),
        field("delimiter", &S::delimiter).or_default(), field("sheet", &S::sheet).skip_if_none(),
        field("fields", &S::fields), field("rows", &S::rows), field("fingerprint", &S::fingerprint).skip_if_none(),
        field("status", &S::status).or_default(), field("warnings", &S::warnings).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(DataSource);

constexpr auto json_form(base::json::Tag<PlaceholderRole>) {
    using namespace base::json;
    return enumeration<PlaceholderRole>("PlaceholderRole", value("text", PlaceholderRole::Text),
                                        value("image", PlaceholderRole::Image), value("qr", PlaceholderRole::Qr),
                                        value("hyperlink", PlaceholderRole::Hyperlink));
}
constexpr auto json_form(base::json::Tag<PlaceholderAnchor>) {
    return base::json::newtype(&PlaceholderAnchor::kind);
}
constexpr auto json_form(base::json::Tag<Placeholder>) {
    using base::json::field;
    using P = Placeholder;
    return base::json::record<P>("Placeholder", field("id", &P::id), field("sourceId", &P::source_id),
                                 field("field", &P::field), field("role", &P::role), field("anchor", &P::anchor));
}
BASE_JSON_DECLARE_CODEC(Placeholder);

constexpr auto json_form(base::json::Tag<MergeOptions>) {
    using base::json::field;
    using O = MergeOptions;
    return base::json::record<O>(
        "MergeOptions", field("records", &O::records).defaults_to(&O::all_records),
        field("one", &O::one).or_default(), field("range", &O::range).or_default(),
        field("perPage", &O::per_page).defaults_to(&O::single_page),
        field("arrange", &O::arrange).defaults_to(&O::arrange_rows), field("insets", &O::insets).or_default(),
        field("columnSpacing", &O::column_spacing).or_default(), field("rowSpacing", &O::row_spacing).or_default(),
        field("fitting", &O::fitting).defaults_to(&O::fit_prop), field("center", &O::center).or_default(),
        field("linkImages", &O::link_images).or_default(), field("limit", &O::limit).skip_if_none());
}
BASE_JSON_DECLARE_CODEC(MergeOptions);

constexpr auto json_form(base::json::Tag<DataMerge>) {
    using base::json::field;
    using M = DataMerge;
    return base::json::record<M>(
        "DataMerge", field("sources", &M::sources).or_default().skip_if_empty(),
        field("placeholders", &M::placeholders).or_default().skip_if_empty(),
        field("options", &M::options).or_default().skip_if([](const MergeOptions& o) { return o.is_default(); }));
}
BASE_JSON_DECLARE_CODEC(DataMerge);

}  // namespace velmora_doc::datamerge
