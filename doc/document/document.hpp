// The document root: one value that holds everything a document is, together
// with the document-wide id counter.
//
// A document is a tree of shared records. Copying a Document copies its top
// level only: the spread lists and the id maps of stories and assets are held
// in shared chunks, every other collection, the settings and the note options
// behind a shared handle. An edit works on the caller's own copy and reaches
// what it changes through the copy-on-write accessors (`spread_mut`,
// `item_mut`, `story_mut`, `settings.make_mut()`, ...), which clone a record
// only while another snapshot still holds it, so an edit costs in proportion
// to the path to what it changes and a reader holding the earlier snapshot
// never sees it. An operation that fails may leave the copy half changed; the
// caller discards it.
//
// Ids: `next_id` holds the last id handed out; a new id is next_id + 1, and
// the counter keeps it. Items, stories, layers, spreads, pages, assets and
// hyperlinks all draw from it.
//
// Pages are addressed by page index: their position counting the pages of the
// document spreads in spread order and within each spread in page order, from
// 0. A document holds at most build::kMaxPages pages.
//
// JSON: "document.json" of the native file, read from a value tree and written
// as pretty text; keys in field order. Required: "title", "settings",
// "spreads", "parents", "layers", "stories", "styles", "swatches",
// "sections", "nextId". Left out when empty: "colorGroups", "articles",
// "strokeStyles", "conditions", "hyperlinks", "bookmarks", "userWords",
// "hyphenationExceptions"; "xml" when all of it is empty, "inks" and
// "dataMerge" when at their defaults, "endnoteStory", "toc" and "index" when
// none. A file without "textVariables" or "xrefFormats" gets the standard ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/json/fwd.hpp"
#include "base/shared.hpp"
#include "color/swatch.hpp"
#include "doc/document/build.hpp"
#include "doc/document/edit.hpp"
#include "doc/document/errors.hpp"
#include "doc/document/id_map.hpp"
#include "doc/document/item_index.hpp"
#include "doc/document/links.hpp"
#include "doc/document/numbering.hpp"
#include "doc/document/page.hpp"
#include "doc/document/page_index.hpp"
#include "doc/document/records.hpp"
#include "doc/document/selection.hpp"
#include "doc/document/settings.hpp"
#include "doc/style/styles.hpp"
#include "doc/document/toc.hpp"
#include "doc/item/ids.hpp"
#include "doc/item/item.hpp"
#include "doc/item/stroke_type.hpp"
#include "doc/story/chunked_vec.hpp"
#include "doc/story/endnotes.hpp"
#include "doc/story/index.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "doc/vars/datamerge.hpp"
#include "doc/vars/vars.hpp"
#include "geom/affine.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace velmora_doc {

using SpreadList = story::ChunkedVec<base::Shared<page::Spread>>;
using StoryMap = IdMap<story::Story>;
using AssetMap = IdMap<Asset>;
template <class T>
using SharedVec = base::Shared<std::vector<T>>;
// Old asset id → new asset id.
using AssetRemap = std::unordered_map<ids::AssetId, ids::AssetId>;

// The largest value `next_id` may hold (2^53, the largest integer every JSON
// reader keeps exactly).
inline constexpr std::uint64_t kMaxNextId = std::uint64_t{1} << 53;

struct Document {
    std::string title;
    base::Shared<DocSettings> settings;
    SpreadList spreads;
    // The parent (master) spreads; each carries its ParentInfo.
    SpreadList parents;
    // From the top (frontmost, index 0) to the bottom.
    SharedVec<Layer> layers;
    StoryMap stories;
    base::Shared<styles::Styles> styles;
    SharedVec<velmora_color::swatch::Swatch> swatches;
    SharedVec<ColorGroup> color_groups;
    base::Shared<XmlSettings> xml;
    SharedVec<Article> articles;
    SharedVec<item::StrokeStyleDef> stroke_styles;
    InkManager inks;
    base::Shared<endnotes::EndnoteOptions> endnote_options;
    // The generated endnote story.
    std::optional<ids::StoryId> endnote_story;
    SharedVec<Condition> conditions;
    SharedVec<page::Section> sections;
    AssetMap assets;
    SharedVec<Hyperlink> hyperlinks;
    base::Shared<datamerge::DataMerge> data_merge;
    SharedVec<Bookmark> bookmarks;
    SharedVec<std::string> user_words;
    // Words with "~" where they may break.
    SharedVec<std::string> hyphenation_exceptions;
    std::optional<Toc> toc;
    SharedVec<vars::TextVariable> text_variables;
    base::Shared<notes::FootnoteOptions> footnote_options;
    SharedVec<xref::XrefFormat> xref_formats;
    std::optional<index::IndexSpec> index;
    // Whole seconds since 1970-01-01T00:00:00Z; a `modified` not above 0 is
    // not recorded.
    std::int64_t created = 0;
    std::int64_t modified = 0;
    // The last id handed out.
    std::uint64_t next_id = 0;
    // The document's font scope in the font database; never stored.
    std::uint32_t font_scope = 0;
    // Where each item stands, built as lookups need it; never stored.
    ItemIndexCache item_index;
    // Where each spread's pages start, built as lookups need it; never stored.
    PageIndexCache page_index;

    // Out of line: a record this large costs every includer compile time when
    // its copies and comparison are inline.
    Document();
    Document(const Document&);
    Document(Document&&) noexcept;
    Document& operator=(const Document&);
    Document& operator=(Document&&) noexcept;
    ~Document();

    // --- new documents ---------------------------------------------------------

    // A complete new document: settings, layer "Layer 1", parent spread
    // "A"/"Parent", the pages in spreads, the default swatches, styles,
    // variables and formats, one numbering section, and with a primary text
    // frame one threaded frame per page. Refused when more than kMaxPages pages
    // are asked for or a size, margin, gutter, bleed or slug is not finite.
    [[nodiscard]] static std::expected<Document, DocError> make(const build::NewDocument& params);

    // --- JSON (with the codecs, doc/codec/document_json.cpp) -------------------

    [[nodiscard]] static std::expected<Document, base::json::Error> from_json(const base::json::Value& value);
    [[nodiscard]] std::expected<std::string, base::json::Error> to_pretty_json() const;

    // --- identifiers -----------------------------------------------------------

    // Hands out the next id.
    ids::ItemId take_id() { return ++next_id; }

    // --- pages, spreads and repagination ---------------------------------------

    [[nodiscard]] std::size_t page_count() const;
    // The spread index and the position in it of a page index.
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> locate_page(std::uint64_t page) const;
    // The page index of the first page of document spread `spread` (the page
    // count for `spread` past the last).
    [[nodiscard]] std::uint64_t first_page_of(std::size_t spread) const;
    [[nodiscard]] const page::Page* page_at(std::uint64_t page) const;
    // Inserts `count` pages after page `after` (at the start without it),
    // shaped like the page before them; returns their ids in order. Refused
    // when the document would hold more than kMaxPages pages.
    std::expected<std::vector<ids::PageId>, DocError> insert_pages(std::optional<std::uint64_t> after,
                                                                   std::uint64_t count,
                                                                   std::optional<ids::SpreadId> parent);
    // Deletes pages by index with the items on them; at least one page stays.
    std::expected<void, DocError> delete_pages(std::span<const std::uint64_t> pages);
    // Moves the page at `from` so that it stands at `to`. A spread kept whole
    // moves whole and is never split; a page never lands inside one.
    std::expected<void, DocError> move_page(std::uint64_t from, std::uint64_t to);
    // Appends a page to another spread (at most 10 pages), which then keeps
    // its pages together.
    std::expected<void, DocError> page_to_spread(std::uint64_t page, std::uint64_t spread);
    // Gives every page its side and regroups the pages into spreads; spreads
    // kept whole stay as they are.
    void repaginate();

    // --- parent spreads ----------------------------------------------------------

    ids::SpreadId add_parent(std::string_view prefix, std::string_view name, std::uint32_t columns, double gutter,
                             const page::Margins& margins);
    // "A" to "Z", the first one-letter prefix no parent has; else "P{count + 1}".
    [[nodiscard]] std::string next_parent_prefix() const;
    std::expected<void, DocError> apply_parent(std::span<const std::uint64_t> pages,
                                               std::optional<ids::SpreadId> parent);
    // The parent page serving a page: (index into `parents`, page position).
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> parent_page_for(std::uint64_t page) const;
    [[nodiscard]] std::vector<page::Guide> inherited_guides(std::uint64_t page) const;

    // --- page numbers and sections ---------------------------------------------

    [[nodiscard]] std::optional<page::Section> section_of(std::uint64_t page) const;
    [[nodiscard]] std::uint32_t page_number(std::uint64_t page) const;
    [[nodiscard]] std::string page_name(std::uint64_t page) const;

    // --- text variables ----------------------------------------------------------

    // The text the variable at `index` of `text_variables` shows on the
    // zero-based page `page` (none: no page); none past the list and for a
    // running header, which the composer resolves itself.
    [[nodiscard]] std::optional<std::string> variable_value(std::size_t index, std::optional<std::size_t> page) const;

    // --- items by id -------------------------------------------------------------

    // Through the item index; the same place as the walk through every spread.
    [[nodiscard]] std::optional<edit::ItemLoc> find(ids::ItemId id) const;
    // The walk through every spread, without the index.
    [[nodiscard]] std::optional<edit::ItemLoc> find_by_walk(ids::ItemId id) const;
    // The first item whose place in the index differs from the walk's.
    [[nodiscard]] std::optional<ids::ItemId> index_disagreement() const;
    [[nodiscard]] const item::Item* item(ids::ItemId id) const;
    // `item` of each id, in order (null where there is none): the index is
    // taken once for them all, which a selection of thousands notices.
    [[nodiscard]] std::vector<const item::Item*> items(std::span<const ids::ItemId> ids) const;
    // The item made private to this document along its path, or null.
    [[nodiscard]] item::Item* item_mut(ids::ItemId id);
    [[nodiscard]] std::optional<ids::ItemId> top_level_of(ids::ItemId id) const;
    // Every item on the document spreads, each group before its members.
    [[nodiscard]] std::vector<ids::ItemId> all_items() const;
    [[nodiscard]] const page::Spread* spread(const edit::SpreadRef& ref) const;
    [[nodiscard]] page::Spread* spread_mut(const edit::SpreadRef& ref);
    [[nodiscard]] const story::Story* story(ids::StoryId id) const;
    [[nodiscard]] story::Story* story_mut(ids::StoryId id);
    [[nodiscard]] styles::Styles& styles_mut();
    [[nodiscard]] const velmora_color::swatch::Swatch* swatch(std::string_view name) const;
    // The transform of the groups around an item (outermost applied last).
    [[nodiscard]] velmora_geom::Affine parent_xf(const edit::ItemLoc& loc) const;
    // From text coordinates to the frame's own: a rotation for a vertical
    // frame's text, the identity otherwise.
    [[nodiscard]] velmora_geom::Affine text_local(const item::Item& item) const;
    [[nodiscard]] velmora_geom::Affine text_xf(const item::Item& item) const;
    // The top-level item of a document spread under a point, front first by
    // layer; hidden items and items on hidden or locked layers never count.
    [[nodiscard]] std::optional<ids::ItemId> hit_item(std::size_t spread, velmora_geom::Point point,
                                                      double tolerance) const;
    // Puts an item on a spread at `index` (the front without it). Mints no id
    // and does not check it; callers do.
    std::expected<ids::ItemId, DocError> insert_item(const edit::SpreadRef& ref, item::Item item,
                                                     std::optional<std::size_t> index);
    // Puts items on a spread together, in order from `index` (the front
    // without it), with one check of their ids against the document's.
    std::expected<void, DocError> insert_items(const edit::SpreadRef& ref, std::vector<item::Item> items,
                                               std::optional<std::size_t> index);
    // Takes an item out, with the stories whose last frame it held.
    std::expected<base::Shared<item::Item>, DocError> remove_item(ids::ItemId id);
    // Takes many items out in one walk over the spreads (ids not found are
    // passed over; a group's members go with it), with the stories whose last
    // frame they held; returns the items taken, in document order.
    std::vector<base::Shared<item::Item>> remove_items(std::span<const ids::ItemId> ids);

    // --- text frames and threads -------------------------------------------------

    // A rectangular text frame with a new story holding `text`, on top of a
    // spread; returns (frame, story).
    std::expected<std::pair<ids::ItemId, ids::StoryId>, DocError> add_text_frame(
        const edit::SpreadRef& ref, const velmora_geom::Rect& rect, ids::LayerId layer, std::string_view text,
        const story::ParaFormat& format);
    // Replaces a story's whole text; every paragraph and the one run take the
    // formats of the story's first ones, and the records of inline objects
    // follow the marks of the new text.
    std::expected<void, DocError> set_story_text(ids::StoryId id, std::string_view text);
    std::expected<ids::StoryId, DocError> give_empty_story(ids::ItemId frame);
    [[nodiscard]] std::optional<ids::ItemId> next_frame(ids::ItemId frame) const;
    [[nodiscard]] std::optional<ids::ItemId> prev_frame(ids::ItemId frame) const;
    // Whether frame b may follow frame a.
    [[nodiscard]] std::expected<void, DocError> check_thread(ids::ItemId a, ids::ItemId b) const;
    [[nodiscard]] std::expected<void, DocError> check_thread_links(ids::ItemId a, ids::ItemId b, bool keep) const;
    // b follows a; b's story is merged into a's.
    std::expected<void, DocError> thread(ids::ItemId a, ids::ItemId b);
    // b follows a; b's story survives when a is empty and b starts its thread.
    std::expected<void, DocError> thread_keeping_story(ids::ItemId a, ids::ItemId b);
    std::expected<void, DocError> unthread_after(ids::ItemId a);
    std::expected<void, DocError> remove_from_thread(ids::ItemId a);
    // Moves links, hyperlinks, placeholders and the primary story from a story
    // whose text now stands at `offset` of another.
    void remap_thread_story_refs(ids::StoryId old_story, ids::StoryId new_story, std::uint64_t offset);
    // The summary a command gives of a story, built with the codecs
    // (doc/codec/replies.cpp); none for an unknown story.
    [[nodiscard]] std::optional<base::json::Value> story_summary(ids::StoryId id) const;

    // --- hyphenation exceptions and strokes ---------------------------------------

    // Word (lower case, no tildes) → its break positions in characters.
    [[nodiscard]] std::unordered_map<std::string, std::vector<std::size_t>> hyphenation_exception_map() const;
    // A stroke type with any style reference resolved ("solid" when it cannot be).
    [[nodiscard]] item::StrokeType stroke_kind(const item::StrokeType& type) const;

    // --- embedded assets -----------------------------------------------------------

    // The id of the same file in this document, adopting it from `source` with
    // a new id when there is none; none when `source` lacks the id.
    std::expected<std::optional<ids::AssetId>, DocError> adopt_asset(const Document& source, ids::AssetId id);
    // Every asset referred to; all of them when a branch lies too deep to walk.
    [[nodiscard]] std::set<ids::AssetId> used_assets() const;
    void remap_assets(const AssetRemap& map);
    // Merges assets that hold the same file into the one with the smallest id.
    std::size_t merge_duplicate_assets();
    // The same for a document whose equal asset bytes already share one buffer,
    // as opening leaves them: buffers are told apart by where they lie, not hashed.
    std::size_t merge_duplicate_assets_of_shared_buffers();
    // Merges duplicates, then drops every asset nothing refers to.
    void compact_assets();

    // --- consistency ---------------------------------------------------------------

    // The first inconsistency, or nothing.
    [[nodiscard]] std::expected<void, DocError> check() const;
    // The largest id drawn from the counter that the document holds (items,
    // stories, layers, spreads, pages, assets, hyperlinks); 0 when none.
    [[nodiscard]] std::uint64_t largest_counter_id() const;
    // The same over every record but the items.
    [[nodiscard]] std::uint64_t largest_counter_id_besides_items() const;

    // Page numbers by section, made once per sections record (numbering.hpp).
    NumberingCache numbering_cache;

    friend bool operator==(const Document& a, const Document& b);
};

namespace edit {

// Depth-first pre-order search of `items` and their groups; on success `path`
// holds the indexes down to the item.
bool find_in(std::span<const base::Shared<item::Item>> items, ids::ItemId id, std::vector<std::size_t>& path);
bool find_in(const page::ItemList& items, ids::ItemId id, std::vector<std::size_t>& path);

// Whether a point, in the coordinates of the item's parent, hits the item.
[[nodiscard]] bool item_hit(const item::Item& item, velmora_geom::Point point, double tolerance);

}  // namespace edit

namespace document_json {
SharedVec<vars::TextVariable> standard_variables();
SharedVec<xref::XrefFormat> standard_formats();
}  // namespace document_json

constexpr auto json_form(base::json::Tag<Document>) {
    using base::json::field;
    using T = Document;
    return base::json::record<T>(
        "Document", field("title", &T::title), field("settings", &T::settings), field("spreads", &T::spreads),
        field("parents", &T::parents), field("layers", &T::layers), field("stories", &T::stories),
        field("styles", &T::styles), field("swatches", &T::swatches),
        field("colorGroups", &T::color_groups).or_default().skip_if([](const SharedVec<ColorGroup>& v) {
            return v->empty();
        }),
        field("xml", &T::xml).or_default().skip_if([](const base::Shared<XmlSettings>& x) { return x->is_empty(); }),
        field("articles", &T::articles).or_default().skip_if([](const SharedVec<Article>& v) { return v->empty(); }),
        field("strokeStyles", &T::stroke_styles).or_default().skip_if([](const SharedVec<item::StrokeStyleDef>& v) {
            return v->empty();
        }),
        field("inks", &T::inks).or_default().skip_if([](const InkManager& m) { return m.is_default(); }),
        field("endnoteOptions", &T::endnote_options).or_default(),
        field("endnoteStory", &T::endnote_story).skip_if_none(),
        field("conditions", &T::conditions).or_default().skip_if([](const SharedVec<Condition>& v) {
            return v->empty();
        }),
        field("sections", &T::sections), field("assets", &T::assets).or_default(),
        field("hyperlinks", &T::hyperlinks).or_default().skip_if([](const SharedVec<Hyperlink>& v) {
            return v->empty();
        }),
        field("dataMerge", &T::data_merge).or_default().skip_if([](const base::Shared<datamerge::DataMerge>& d) {
            return d->is_default();
        }),
        field("bookmarks", &T::bookmarks).or_default().skip_if([](const SharedVec<Bookmark>& v) {
            return v->empty();
        }),
        field("userWords", &T::user_words).or_default().skip_if([](const SharedVec<std::string>& v) {
            return v->empty();
        }),
        field("hyphenationExceptions", &T::hyphenation_exceptions)
            .or_default()
            .skip_if([](const SharedVec<std::string>& v) { return v->empty(); }),
        field("toc", &T::toc).skip_if_none(),
        field("textVariables", &T::text_variables).defaults_to(&document_json::standard_variables),
        field("footnoteOptions", &T::footnote_options).or_default(),
        field("xrefFormats", &T::xref_formats).defaults_to(&document_json::standard_formats),
        field("index", &T::index).skip_if_none(), field("created", &T::created).or_default(),
        field("modified", &T::modified).or_default(), field("nextId", &T::next_id));
}
BASE_JSON_DECLARE_CODEC(Document);

// The identity of a hyphenation exception entry: the text without its "~"
// marks and without white space at both ends, each character in lower case.
// The keys of Document::hyphenation_exception_map are identities.
[[nodiscard]] std::string hyphenation_identity(std::string_view entry);

}  // namespace velmora_doc
