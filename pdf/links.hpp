// The navigation of an exported PDF: link annotations for hyperlinks,
// buttons and cross-references, and the outline made from the bookmarks.
// Links point at output sheets; a page is reached through the first sheet
// that shows it.
#pragma once

#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/document/links.hpp"
#include "geom/rect.hpp"
#include "pdf/export.hpp"

namespace velmora_pdf::links {

// The stories that hold cross-references, in the order of their ids.
using CrossRefStories = std::vector<std::pair<velmora_doc::ids::StoryId, const velmora_doc::story::Story*>>;
[[nodiscard]] CrossRefStories cross_ref_stories(const velmora_doc::Document& doc);

// The link annotations of one sheet, in sheet coordinates (origin at the
// sheet's top-left corner, y downwards); `with_cross_refs` the document's
// stories that hold cross-references, found once for all the sheets.
[[nodiscard]] std::vector<tovel_pdf::LinkAnnotation> annotations(const velmora_doc::Document& doc,
                                                                 velmora_compose::cache::Cache& cache,
                                                                 std::span<const export_::Sheet> sheets,
                                                                 std::size_t sheet,
                                                                 const CrossRefStories& with_cross_refs);
[[nodiscard]] std::vector<tovel_pdf::LinkAnnotation> annotations(const velmora_doc::Document& doc,
                                                                 velmora_compose::cache::Cache& cache,
                                                                 std::span<const export_::Sheet> sheets,
                                                                 std::size_t sheet);

// What the link annotations of each sheet are looked up in, made once for all
// the sheets of an export, so that writing a page reads what lies on that
// page's spread and not the whole document: the hyperlinks whose sources lie
// on each regular spread (a text source by its story's frames), the stories
// holding cross-references with frames on it, and the sheets that show it.
// Each list keeps the order of the document's own.
struct SheetIndex {
    std::unordered_map<std::size_t, std::vector<std::size_t>> hyperlinks;  // into doc.hyperlinks
    std::unordered_map<std::size_t, CrossRefStories> cross_refs;
    std::unordered_map<std::size_t, std::vector<std::size_t>> sheets;
};
[[nodiscard]] SheetIndex index_sheets(const velmora_doc::Document& doc, std::span<const export_::Sheet> sheets);
// The annotations of one sheet, as those above, found through the index.
[[nodiscard]] std::vector<tovel_pdf::LinkAnnotation> annotations(const velmora_doc::Document& doc,
                                                                 velmora_compose::cache::Cache& cache,
                                                                 std::span<const export_::Sheet> sheets,
                                                                 std::size_t sheet, const SheetIndex& index);
// Where a hyperlink source lies on a spread, in spread coordinates.
[[nodiscard]] std::vector<velmora_geom::Rect> source_rects(const velmora_doc::Document& doc,
                                                           velmora_compose::cache::Cache& cache,
                                                           const velmora_doc::HyperlinkSource& source,
                                                           std::size_t spread);
// The outline of the bookmarks; none without bookmarks.
[[nodiscard]] std::optional<std::vector<tovel_pdf::OutlineNode>> outline(const velmora_doc::Document& doc,
                                                                        std::span<const export_::Sheet> sheets);
[[nodiscard]] std::optional<std::vector<tovel_pdf::OutlineNode>> outline(const velmora_doc::Document& doc,
                                                                        std::span<const export_::Sheet> sheets,
                                                                        const SheetIndex& index);
// The sheet that shows a page first; none when it is not exported.
[[nodiscard]] std::optional<std::size_t> sheet_of_page(const velmora_doc::Document& doc,
                                                       std::span<const export_::Sheet> sheets, std::uint64_t page);
// ... looking among the sheets of the page's spread alone.
[[nodiscard]] std::optional<std::size_t> sheet_of_page(const velmora_doc::Document& doc,
                                                       std::span<const export_::Sheet> sheets, std::uint64_t page,
                                                       const SheetIndex& index);

}  // namespace velmora_pdf::links
