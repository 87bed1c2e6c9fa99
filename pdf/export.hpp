// The PDF export: the output sheets, the page-content writer that draws a
// spread's items (with their paints and strokes) on a PDF page, the printer
// marks, and the export entry that puts them together.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "color/color.hpp"
#include "compose/composed.hpp"
#include "doc/item/ids.hpp"
#include "geom/affine.hpp"
#include "geom/bezier.hpp"
#include "geom/rect.hpp"
#include "pdf/pdf.hpp"
#include "tovel-libs/pdf/document.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace velmora_doc {
struct Document;
}
namespace velmora_doc::item {
struct Item;
struct Fill;
struct Graphic;
struct TextFrame;
}  // namespace velmora_doc::item
namespace velmora_doc {
struct Asset;
}
namespace velmora_compose::cache {
class Cache;
}
namespace velmora_compose {
struct ComposedStory;
struct FrameText;
struct PlacedGlyph;
struct RunStyle;
}  // namespace velmora_compose
namespace velmora_fonts::fontdb {
class FontFace;
struct ColorBitmap;
}

namespace velmora_pdf::export_ {

// One output page: a document page or a whole spread, in spread coordinates.
struct Sheet {
    std::string name;
    std::size_t spread = 0;
    velmora_geom::Rect trim;
    velmora_geom::Rect bleed;
    velmora_geom::Rect media;
};

// The sheets of an export, in output order.
[[nodiscard]] std::expected<std::vector<Sheet>, PdfError> sheets(const velmora_doc::Document& doc,
                                                                 const PdfOptions& options);
// The spread of every sheet; empty when the sheets cannot be made.
[[nodiscard]] std::vector<std::size_t> sheet_spreads(std::span<const Sheet> sheets);
[[nodiscard]] std::vector<std::size_t> sheet_spreads(const velmora_doc::Document& doc, const PdfOptions& options);

// A document colour as an 8-bit writer colour; CMYK as display RGB when
// `cmyk_to_rgb`.
[[nodiscard]] tovel_pdf::DeviceColor regular(const velmora_color::Color& color, bool cmyk_to_rgb);
// A Bézier path as a writer path; none when it draws nothing.
[[nodiscard]] std::optional<tovel_pdf::Path> to_path(const velmora_geom::BezierPath& path);

struct DeviceConversion;

// A structure entry: a story met for the first time, or a finished figure.
struct StoryEntry {
    velmora_doc::ids::StoryId story = 0;
};
struct FigureEntry {
    std::vector<tovel_pdf::ContentId> content;
    std::optional<std::string> alt;
};
// A table met in a frame: the marked contents of each cell, row by row, and
// which rows are header rows.
struct TableEntry {
    std::vector<std::vector<std::vector<tovel_pdf::ContentId>>> rows;
    std::vector<bool> header;
};
using TagEntry = std::variant<StoryEntry, FigureEntry, TableEntry>;

// A fill reference: swatch, tint and the gradient's placement.
struct FillRef {
    std::string_view swatch;
    float tint = 1.0f;
    std::optional<double> gradient_angle;
    std::optional<std::array<double, 4>> gradient_vector;
};

// How a mark an item paints alone composites with what lies below: the item's opacity and blend mode.
struct Compositing {
    float opacity = 1.0f;
    tovel_pdf::BlendMode blend = tovel_pdf::BlendMode::Normal;
};

// A run of glyphs of a line as the export writes it: its glyphs' range of
// its frame's glyphs, the turn of an upright glyph of vertical text, and,
// when made ahead, the range of the run's text and of its writer glyphs.
struct PreparedRun {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::optional<velmora_geom::Affine> turned;
    bool written = false;
    std::uint32_t text_begin = 0;
    std::uint32_t text_end = 0;
    std::uint32_t writer_begin = 0;
    std::uint32_t writer_end = 0;
    // Written runs: no stretch of the writer glyphs stands for another text (no added hyphen, no
    // right-to-left ligature, not kashida fills alone), so they are drawn as they stand.
    bool plain = false;
};
// A line's runs: a range of its frame's runs.
struct PreparedLine {
    std::uint32_t first_run = 0;
    std::uint32_t runs = 0;
};
// A frame's lines set out: every line's glyphs read out of their packed form
// (one after another), split into runs, and the runs' texts and writer glyphs.
struct PreparedFrame {
    std::vector<velmora_compose::PlacedGlyph> glyphs;
    std::vector<PreparedRun> runs;
    std::vector<PreparedLine> lines;
    std::string text;
    std::vector<tovel_pdf::Glyph> writer;
};
// A run's text and writer glyphs made ahead.
struct WrittenRun {
    std::string_view text;
    std::span<const tovel_pdf::Glyph> glyphs;
    // As `PreparedRun::plain`.
    bool plain = false;
};

// The characters of a face by glyph (the first the face maps to it), for the
// text of glyphs without story text; kNoChar where it maps none.
inline constexpr char32_t kNoChar = 0xFFFFFFFF;
using GlyphChars = std::vector<char32_t>;

class TextPrep;

// The page-content writer of one export.
class Exporter {
public:
    Exporter(const velmora_doc::Document& document, velmora_compose::cache::Cache& cache, const PdfOptions& options,
             bool cmyk_to_rgb, bool interpolate, tovel_pdf::PdfVersion version);
    ~Exporter();

    std::optional<velmora_doc::ids::StoryId> tag_story;
    std::optional<velmora_geom::Rect> text_box;
    std::vector<std::string> warnings;
    std::vector<std::string> too_new;
    std::vector<TagEntry> tags;
    const velmora_doc::Document& document;
    velmora_compose::cache::Cache& cache;
    const PdfOptions& options;
    std::map<velmora_doc::ids::StoryId, std::vector<tovel_pdf::ContentId>> seen_stories;
    velmora_geom::Rect sheet_box;
    bool cmyk_to_rgb = false;
    bool interpolate = true;
    tovel_pdf::PdfVersion version = tovel_pdf::PdfVersion::V17;

    void spread(tovel_pdf::Surface& surface, std::size_t spread_index);
    void item(tovel_pdf::Surface& surface, const velmora_doc::item::Item& item, const velmora_geom::Affine& transform,
              std::optional<std::uint64_t> page);
    void item_inner(tovel_pdf::Surface& surface, const velmora_doc::item::Item& item,
                    const velmora_geom::Affine& transform, std::optional<std::uint64_t> page);
    void group_frame(tovel_pdf::Surface& surface, const velmora_doc::item::Item& item, const velmora_geom::Affine& t,
                     const velmora_geom::BezierPath& outline, const std::optional<tovel_pdf::Path>& writer_outline,
                     std::optional<std::uint64_t> page);
    void drop_shadow(tovel_pdf::Surface& surface, const velmora_doc::item::Item& item, const velmora_geom::Affine& t,
                     const tovel_pdf::Path& writer_outline);
    void path_text(tovel_pdf::Surface& surface, const velmora_doc::item::Item& item,
                   const velmora_doc::item::TextFrame& text, const velmora_geom::BezierPath& outline,
                   std::optional<std::uint64_t> page);
    // Text (fonts, reverse character maps, paragraph marks and story texts).
    std::map<std::uint32_t, std::optional<tovel_pdf::write::Font>> fonts;
    // The frames of threaded stories set out ahead, on worker threads (see `TextPrep`), and the faces' characters.
    std::unique_ptr<TextPrep> text_prep;
    // The room of a run's text and writer glyphs, kept from run to run.
    std::string run_text_room;
    std::vector<tovel_pdf::Glyph> run_glyphs_room;
    std::map<std::pair<velmora_doc::ids::StoryId, std::size_t>, std::vector<tovel_pdf::ContentId>> paragraph_content;
    std::map<velmora_doc::ids::StoryId, std::shared_ptr<const std::string>> story_texts;

    // Placed graphics: images by asset (null: the asset failed), images by
    // the hash of their bytes with the warning of their conversion, placed
    // PDF pages by asset (none: it failed).
    std::map<velmora_doc::ids::AssetId, tovel_pdf::ImageRef> image_cache;
    std::map<std::string, std::pair<tovel_pdf::ImageRef, std::optional<std::string>>> conversions;
    std::map<velmora_doc::ids::AssetId, std::optional<tovel_pdf::FormRef>> placed_pdfs;
    std::map<velmora_doc::ids::AssetId, std::optional<tovel_pdf::FormRef>> placed_svgs;
    // Placed SVG drawings written as images (null: the drawing failed, the vector path is tried).
    std::map<velmora_doc::ids::AssetId, tovel_pdf::ImageRef> svg_images;
    // The forms drawn from placed files, by object number: the words that name what the user placed
    // ("chart.pdf (its page 1, in the frame “Logo”)"), for the standards' checks.
    std::map<std::uint32_t, std::string> placed_names;
    // The frame whose graphic is being drawn; null elsewhere.
    const velmora_doc::item::Item* graphic_frame = nullptr;
    // The writer document, for embedding placed pages; set by the export.
    tovel_pdf::Document* writer_document = nullptr;

    void warn(std::string text);
    // A paint that the screen overprints (its own overprint, or [Black] at
    // full tint while the document overprints black) is written knocked out:
    // the export says so, once for each kind.
    void knocked_out(std::string_view swatch, float tint, bool own_overprint);
    bool black_knocked_out = false;
    // Characters drawn as the missing glyph, each with the names of the pages
    // where that happened (in export order); `sheet_name` names the sheet
    // being written.
    std::string sheet_name;
    std::vector<std::pair<char32_t, std::vector<std::string>>> missing_glyphs;
    void note_missing_glyphs(std::string_view text);
    // The warning naming those characters and pages; none when there are none.
    [[nodiscard]] std::optional<std::string> missing_glyph_warning() const;
    [[nodiscard]] std::expected<void, PdfError> check_placed_versions() const;

    // Paints.
    [[nodiscard]] std::optional<tovel_pdf::Color> swatch_color(std::string_view name, float tint);
    [[nodiscard]] std::optional<tovel_pdf::Paint> fill_paint_in(const FillRef& fill, const velmora_geom::Rect& box,
                                                                const velmora_geom::Affine& transform);
    void fill_rect(tovel_pdf::Surface& surface, const velmora_geom::Rect& rect, tovel_pdf::Color color);
    void paint_outlines(tovel_pdf::Surface& surface, const velmora_geom::BezierPath& path,
                        const velmora_geom::Affine& transform, std::optional<tovel_pdf::Paint> fill,
                        std::optional<tovel_pdf::Paint> stroke, float width);
    // The stroke of an item along its outline (as Bézier and as writer path), each of its marks composited
    // as `marks` says.
    void stroke(tovel_pdf::Surface& surface, const velmora_doc::item::Item& item,
                const velmora_geom::BezierPath& outline, const tovel_pdf::Path& writer_outline,
                Compositing marks = {});

    // Text frames: the frame's text in its frame coordinates (the surface's
    // transform maps them to the page), one run, and the run's font and paints.
    // `prepared`: the frame's lines set out ahead; null: they are set out here.
    void frame_text(tovel_pdf::Surface& surface, const velmora_compose::ComposedStory& story,
                    const velmora_compose::FrameText& frame, std::string_view text,
                    const PreparedFrame* prepared = nullptr);
    void frame_glyph_runs(tovel_pdf::Surface& surface, const velmora_compose::ComposedStory& story,
                          const velmora_compose::FrameText& frame, std::string_view text,
                          const PreparedFrame* prepared);
    // The text of a frame of a story met in a spread, set out ahead of it when the
    // story's earlier frames were met before.
    void story_frame_text(tovel_pdf::Surface& surface, const std::shared_ptr<const velmora_compose::ComposedStory>& story,
                          const velmora_compose::FrameText& frame, const std::shared_ptr<const std::string>& text);
    void tagged_run(tovel_pdf::Surface& surface, const std::vector<velmora_compose::RunStyle>& styles,
                    std::span<const velmora_compose::PlacedGlyph> glyphs, double baseline, std::string_view text,
                    const WrittenRun* written = nullptr);
    // The colour bitmap glyphs of a run drawn as images at their place and size, slanted by the run's
    // `shear` (x moves by shear × y about each glyph's origin, as its outlines would), the run's characters
    // kept as its text; answers whether every glyph that shows a character was drawn so.
    bool color_glyphs(tovel_pdf::Surface& surface, std::span<const velmora_compose::PlacedGlyph> glyphs,
                      double baseline, double shear, std::string_view text);
    // A colour glyph's picture as the standard being written allows it; null when its pixels are short.
    [[nodiscard]] tovel_pdf::ImageRef color_glyph_image(const velmora_fonts::fontdb::ColorBitmap& bitmap) const;
    // Colour bitmap glyphs as images, by face and glyph (null: the glyph has none).
    std::map<std::pair<std::uint32_t, std::uint32_t>, tovel_pdf::ImageRef> color_glyph_images;
    void run(tovel_pdf::Surface& surface, const std::vector<velmora_compose::RunStyle>& styles,
             std::span<const velmora_compose::PlacedGlyph> glyphs, double baseline, std::string_view text,
             const WrittenRun* written = nullptr);
    [[nodiscard]] std::optional<tovel_pdf::write::Font> font(const velmora_fonts::fontdb::FontFace& face);
    [[nodiscard]] std::optional<tovel_pdf::Paint> text_paint(std::string_view swatch, const velmora_geom::Affine& run,
                                                             const velmora_geom::Rect& box, float tint);
    // The text of a story (made once per export); none for a missing story.
    [[nodiscard]] std::shared_ptr<const std::string> story_text(velmora_doc::ids::StoryId story);
    // One line of plain text the export writes itself (the page information
    // of the printer marks) in a face, with its baseline starting at `origin`
    // and the current fill; false when the face can't be embedded.
    bool plain_text(tovel_pdf::Surface& surface, const velmora_fonts::fontdb::FontFace& face, std::string_view text,
                    velmora_geom::Point origin, double size);

    // Placed graphics.
    void graphic(tovel_pdf::Surface& surface, const velmora_doc::item::Graphic& drawn);
    void media_placeholder(tovel_pdf::Surface& surface, const velmora_doc::item::Graphic& drawn);
    [[nodiscard]] std::optional<tovel_pdf::ImageData> raster_image(const velmora_doc::Asset& asset,
                                                                   const std::vector<std::uint8_t>& bytes,
                                                                   std::optional<std::string>& note);
    [[nodiscard]] std::optional<tovel_pdf::ImageData> lossless(std::span<const std::uint8_t> bytes, bool interp, bool x4);
    [[nodiscard]] std::optional<tovel_pdf::ImageData> cmyk_tiff(std::span<const std::uint8_t> bytes, bool interp);
    void placed_pdf(tovel_pdf::Surface& surface, const velmora_doc::Asset& asset, const std::vector<std::uint8_t>& bytes,
                    float width, float height);
    // `scale`: the graphic's scale in its frame, so that a drawing written as an image has the output resolution.
    void placed_svg(tovel_pdf::Surface& surface, const velmora_doc::Asset& asset, const std::vector<std::uint8_t>& bytes,
                    float width, float height, double scale = 1.0);
    // How a placed page's device colours become the output intent's: RGB into CMYK under PDF/X-4, CMYK into RGB
    // under PDF/A-2b; else null.
    [[nodiscard]] const DeviceConversion* placed_conversion() const;
    // Whether any colour was written in another space than the document's (CMYK as RGB under PDF/A-2b, a placed
    // page's RGB as CMYK under PDF/X-4).
    bool converted_colours = false;
    void note_converted() { converted_colours = true; }
    // `regular` of this export, noting a CMYK colour written as RGB.
    [[nodiscard]] tovel_pdf::DeviceColor device_color(const velmora_color::Color& color);

    // The structure tree from the tag entries and paragraph marks.
    [[nodiscard]] std::vector<tovel_pdf::StructNode> tag_tree();

    // A document colour as the file carries it: under PDF/X-4, RGB is
    // separated into the working CMYK so that nothing breaks the output intent.
    [[nodiscard]] velmora_color::Color output_color(const velmora_color::Color& color) const;

private:
    [[nodiscard]] std::optional<tovel_pdf::Color> resolved_color(std::string_view name, float tint);
    [[nodiscard]] std::optional<tovel_pdf::Color> swatch_color_anew(std::string_view name, float tint);
    // The colours of the swatches met so far by name, each with its tints (as their bits).
    std::map<std::string, std::vector<std::pair<std::uint32_t, std::optional<tovel_pdf::Color>>>, std::less<>>
        swatch_colors_;
};

// Draws the printer marks of a sheet: crop and bleed marks and the page
// information line.
void printer_marks(tovel_pdf::Surface& surface, const Sheet& sheet, const PdfOptions& options, Exporter& exporter,
                   const std::array<double, 4>& bleed_amounts);

// The export.
[[nodiscard]] std::expected<ExportReport, PdfError> export_pdf_with_report(const velmora_doc::Document& doc,
                                                                           velmora_compose::cache::Cache& cache,
                                                                           const PdfOptions& options);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PdfError> export_pdf(const velmora_doc::Document& doc,
                                                                            velmora_compose::cache::Cache& cache,
                                                                            const PdfOptions& options);

// The export's steps on the finished bytes: CMYK transparency groups, form
// fields and media, PDF/X-4 output and its check; warnings are appended.
// The sheets are looked through for form fields and media only when the
// writing of their pages saw some (`finds`).
// Fails, naming what the check found, when a PDF/X-4 file doesn't conform.
[[nodiscard]] std::expected<void, PdfError> finish_bytes(const velmora_doc::Document& doc,
                                                         std::span<const Sheet> sheets, const PdfOptions& options,
                                                         std::string_view title, std::vector<std::uint8_t>& bytes,
                                                         std::vector<std::string>& warnings,
                                                         const std::map<std::uint32_t, std::string>& placed_names,
                                                         const SheetFinds& finds);

// The document information of an export: creator and producer, the author
// option, the title (empty: none) and the creation time.
[[nodiscard]] tovel_pdf::write::DocumentInfo document_info(const PdfOptions& options, const std::string& title);

// Booklets: printer spreads of the whole document in booklet order.
enum class BookletKind : std::uint8_t { SaddleStitch, TwoUpConsecutive };
struct BookletOptions {
    std::optional<std::string> title;
    // Points between the two pages of a sheet; negative counts as 0.
    double space_between = 0.0;
    BookletKind kind = BookletKind::SaddleStitch;
};
// The pages (0-based, none for a blank half) of every booklet sheet.
[[nodiscard]] std::vector<std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>> booklet_sheets(
    std::uint64_t pages, BookletKind kind);
[[nodiscard]] std::expected<ExportReport, PdfError> export_booklet(const velmora_doc::Document& doc,
                                                                   velmora_compose::cache::Cache& cache,
                                                                   const BookletOptions& options);

// Merging: every listed page of every file, each on a page of its own size
// with its trim and bleed boxes. Under a standard the joined file is made and
// checked as one export is (PDF/X-4: version 1.6, the CMYK output intent and
// its identification; PDF/A-2b: the sRGB output intent and the PDF/A
// identification); it fails naming what the check found.
struct MergeInput {
    std::vector<std::uint8_t> bytes;
    // Width and height in points of each page to copy, in page order.
    std::vector<std::array<float, 2>> sizes;
};
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PdfError> merge_pdfs(std::span<const MergeInput> inputs,
                                                                            const std::optional<std::string>& title,
                                                                            Standard standard = Standard::None);

// A book's PDF written as one file, chapter after chapter: the pages of each
// chapter, exported with the default options, go straight into it (as the
// join of the chapters' own files has them: no links, outline or structure,
// the book's own document information), and a face the chapters share is
// embedded once, its subset holding the glyphs of all of them.
class BookWriter {
public:
    struct State;
    BookWriter();
    ~BookWriter();
    BookWriter(const BookWriter&) = delete;
    BookWriter& operator=(const BookWriter&) = delete;
    // A chapter after the one being added: its stories are composed through
    // its cache on a worker while this one is written. Both must outlive its
    // own `add` (or this writer).
    struct Next {
        const velmora_doc::Document* doc = nullptr;
        velmora_compose::cache::Cache* cache = nullptr;
    };
    // The chapter's pages written, composed through `cache`: its report (no
    // bytes). None, with nothing written, for a chapter whose transparency
    // blends in another space than the first chapter's: the book is then
    // joined from the chapters' own files. `upcoming` are the chapters after
    // it, in book order, that may be composed meanwhile (those a call before
    // started go on).
    [[nodiscard]] std::expected<std::optional<ExportReport>, PdfError> add(const velmora_doc::Document& doc,
                                                                          velmora_compose::cache::Cache& cache,
                                                                          std::span<const Next> upcoming);
    // The whole file; "nothing to export" without a page.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, PdfError> finish() &&;

private:
    std::unique_ptr<State> state_;
};

// The creation time of an export as a UTC calendar time (year clamped to 0–9999).
[[nodiscard]] tovel_pdf::PdfDateTime utc_date(std::int64_t seconds);

}  // namespace velmora_pdf::export_
