// A PDF document being written: its settings and metadata, its pages with
// their drawing surfaces, and the serialisation to bytes.
//
// The syntax is fixed (later steps search and patch these bytes): a classic
// cross-reference table and trailer, every object header at the start of a
// line, one flat page tree whose root holds "/Kids[", compact dictionaries,
// transparency groups written as "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>"
// (pages and groups that are not isolated; DeviceCMYK when the settings ask
// for CMYK groups) or with "/I true" after "/Transparency" (isolated groups), unfiltered XMP metadata named by the
// catalog's /Metadata, /Info and /ID in the trailer. /ID is a hash of the
// body, so the same content gives the same bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <string>
#include <vector>

#include "tovel-libs/pdf/path.hpp"
#include "tovel-libs/pdf/types.hpp"

namespace tovel_pdf {

struct PdfDateTime {
    std::uint16_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::int8_t utc_offset_hour = 0;
    std::uint8_t utc_offset_minute = 0;
    friend bool operator==(const PdfDateTime&, const PdfDateTime&) = default;
};

// What the document information dictionary and the XMP metadata carry.
struct Metadata {
    std::optional<std::string> title;
    std::optional<std::string> subject;
    std::optional<std::string> creator;
    std::optional<std::string> producer;
    std::optional<std::string> keywords;
    std::optional<std::string> authors;
    std::optional<std::string> language;
    std::optional<PdfDateTime> created;
};

struct Settings {
    PdfVersion version = PdfVersion::V17;
    std::optional<ConformanceProfile> profile;
    bool compress_content_streams = true;
    // An ICC profile for CMYK output; none writes CMYK as device colour.
    std::optional<std::vector<std::uint8_t>> cmyk_profile;
    bool svg_glyphs_as_bitmaps = false;
    // Transparency groups (pages' and forms') blend in DeviceCMYK, else DeviceRGB.
    bool cmyk_groups = false;
};

// Marked content around drawing.
enum class ArtifactType : std::uint8_t { Pagination, Layout, Page, Background };
struct ContentTag {
    enum class Kind : std::uint8_t { Artifact, Span, Other };
    Kind kind = Kind::Other;
    // Artifacts only: the artifact's type; none writes a plain artifact.
    std::optional<ArtifactType> artifact;
};
// Where a tagged sequence lives: its page, its marked-content identifier and
// the form XObject whose content holds it (0: the page's own content).
struct ContentId {
    std::uint32_t page = 0;
    std::uint32_t mcid = 0;
    std::uint32_t stream = 0;
    friend bool operator==(const ContentId&, const ContentId&) = default;
};

// A font program to embed: the file's bytes, the face's index in a
// collection and its variation coordinates ((axis tag, value) pairs).
struct FontProgram {
    std::vector<std::uint8_t> bytes;
    std::uint32_t index = 0;
    std::vector<std::pair<std::uint32_t, float>> coordinates;
    std::uint32_t glyphs = 0;
    std::uint32_t upem = 0;
};
using FontRef = std::shared_ptr<const FontProgram>;

// One glyph of a run: its id, the byte range of the run text it stands for,
// and its advance and offsets in units of the font size.
struct Glyph {
    std::uint16_t id = 0;
    std::uint32_t text_start = 0;
    std::uint32_t text_end = 0;
    float x_advance = 0.0f;
    float x_offset = 0.0f;
    float y_offset = 0.0f;
    float y_advance = 0.0f;
    // Room past the glyph, in units of the font size, that readers count as
    // the glyph's own (a gap a kashida opens in a word): set as character
    // spacing, which the glyph's advance gives back.
    float reader_space = 0.0f;
};

// An image to embed: a JPEG file passed through, or 8-bit interleaved
// samples (gray, RGB or CMYK) with an optional alpha channel; RGB and gray
// samples may carry an ICC profile.
struct ImageData {
    enum class Kind : std::uint8_t { Jpeg, Samples };
    Kind kind = Kind::Samples;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> alpha;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t components = 3;
    // JPEG only: the Adobe marker says CMYK samples are stored inverted.
    bool inverted = false;
    std::optional<std::vector<std::uint8_t>> icc;
    bool interpolate = false;
};
using ImageRef = std::shared_ptr<const ImageData>;

// A JPEG file as an image: its size and components read from the file; none
// when it is not a baseline or progressive JPEG of 1, 3 or 4 components.
[[nodiscard]] std::optional<ImageData> jpeg_image(std::span<const std::uint8_t> bytes,
                                                  std::optional<std::vector<std::uint8_t>> icc, bool interpolate);

// A page of another PDF file made ready to be drawn as a form XObject: its
// objects as written into this file are made by the export's embedding of
// placed pages (pdf/placed.cpp), which hands the form's object number here.
struct FormRef {
    std::uint32_t object = 0;
};

// A link annotation: its rectangle in PDF page coordinates (y upwards), a URI
// or a destination page (the page's top-left corner, zoom unchanged), and its
// description.
struct LinkAnnotation {
    Rect rect;
    std::variant<std::string, std::uint32_t> target;
    std::string contents;
};

// An outline entry: its title, destination page and children.
struct OutlineNode {
    std::string title;
    std::uint32_t page = 0;
    std::vector<OutlineNode> children;
};

// A node of the structure tree: an element (its standard type, an
// alternate description and a title) with children, or a marked sequence.
struct StructNode {
    std::string type;
    // A table header cell's /Scope attribute: "Column", "Row" or "Both".
    std::optional<std::string> scope;
    std::optional<std::string> alt;
    std::optional<std::string> title;
    std::vector<StructNode> children;
    std::optional<ContentId> content;
};

class Document;
struct SurfaceState;

// The drawing surface of one page: y grows downwards from the page's top-left
// corner. Pushes and pops nest; finish() closes whatever is still open.
class Surface {
public:
    Surface(Surface&&) noexcept;
    ~Surface();

    void push_transform(const Transform& transform);
    void push_clip_path(const Path& path, FillRule rule);
    // Transparency groups: what is drawn until the matching pop is composited
    // as one with that opacity, blend mode or isolation.
    // `bounds` (in the current user space): a box that holds all the group will draw, which then bounds the
    // group's form; none: the page's area.
    void push_opacity(float opacity, std::optional<Rect> bounds = std::nullopt);
    void push_blend_mode(BlendMode mode, std::optional<Rect> bounds = std::nullopt);
    void push_isolated(std::optional<Rect> bounds = std::nullopt);
    // One group composited with a blend mode and an opacity together.
    void push_transparency(BlendMode mode, float opacity, bool isolated, std::optional<Rect> bounds = std::nullopt);
    // A luminosity soft mask: `draw` paints the mask (in the current
    // coordinates) on a surface of its own.
    template <class F>
    void push_luminosity_mask(F&& draw) {
        begin_mask();
        draw(*this);
        end_mask();
    }
    void pop();

    void set_fill(std::optional<Fill> fill);
    void set_stroke(std::optional<Stroke> stroke);
    void draw_path(const Path& path);

    // Draws glyphs of a font from `origin`, the run text given for
    // /ActualText where a glyph's text differs from the font's map; with the
    // current fill and stroke (neither: nothing is drawn).
    void draw_glyphs(Point origin, std::span<const Glyph> glyphs, const FontRef& font, std::string_view text,
                     float size);
    // The same, the glyphs standing together for `actual_text` (a word the
    // setting changed: stretched by kashidas, joined in a ligature): one /Span
    // with that /ActualText inside the text object, which readers extract in
    // place of the glyphs' own text.
    void draw_glyphs_as(Point origin, std::span<const Glyph> glyphs, const FontRef& font, std::string_view text,
                        float size, std::string_view actual_text);
    // While set, glyphs are drawn invisible (text render mode 3) whatever the
    // fill and stroke: text laid over what shows it another way, for search
    // and copying.
    void set_text_invisible(bool invisible);
    // Draws an image into the rectangle.
    void draw_image(const ImageRef& image, const Rect& into);
    // Draws a form XObject (a placed page's `FormRef`) in the current coordinates.
    void draw_form(FormRef form);

    // Marked content; the answer identifies tagged (non-artifact) content.
    std::optional<ContentId> start_tagged(const ContentTag& tag);
    void end_tagged();
    // Marks what follows, up to the matching `end_tagged`, as standing for
    // `text` (a /Span with /ActualText): text drawn as outlines stays
    // searchable and copyable.
    void start_actual_text(std::string_view text);

    // Closes open pushes and tagged sequences.
    void finish();

private:
    friend class Page;
    friend class ApartPage;
    friend class ApartDrawing;
    friend class Document;
    Surface(Document& doc, std::uint32_t page, float height);
    void write_glyphs(Point origin, std::span<const Glyph> glyphs, const FontRef& font, std::string_view text,
                      float size, const std::string_view* actual_text);
    void begin_mask();
    void end_mask();
    std::unique_ptr<SurfaceState> state_;
};

struct PageSettings {
    float width = 595.0f;
    float height = 842.0f;
    // In page coordinates (y downwards from the top-left corner).
    std::optional<Rect> trim_box;
    std::optional<Rect> bleed_box;
};

class Page {
public:
    Page(Page&&) noexcept;
    ~Page();
    // The page's one drawing surface.
    Surface& surface() { return surface_; }
    // Ends the page (its surface first).
    void finish();
    void add_link(LinkAnnotation link);

private:
    friend class Document;
    Page(Document& doc, PageSettings settings, std::uint32_t index);
    Document* doc_;
    PageSettings settings_;
    Surface surface_;
    std::vector<LinkAnnotation> links_;
    bool finished_ = false;
};

struct DocumentState;
struct ApartFonts;
struct ApartDrawingState;
class ApartDrawing;

// A page drawn apart from its document, on another thread than the one that
// writes the document, and added to it afterwards, in page order
// (`Document::add_apart`), as the same bytes as a page drawn on the document
// itself. It may draw glyphs of the fonts the document had embedded when its
// drawing began; a page that needed anything else of the document (a font met
// for the first time, a graphics state, a colour space, a pattern, an image, a
// group, a form, marked content) is not addable, and is to be drawn on the
// document itself instead.
class ApartPage {
public:
    ApartPage(ApartPage&&) noexcept;
    ~ApartPage();
    Surface& surface() { return surface_; }
    // Ends the drawing (its surface's open pushes closed).
    void finish();
    [[nodiscard]] bool addable() const;

private:
    friend class ApartDrawing;
    friend class Document;
    ApartPage(std::shared_ptr<Document> scratch, PageSettings settings);
    // What the drawing wrote beyond its own content goes here, never to the document.
    std::shared_ptr<Document> scratch_;
    PageSettings settings_;
    Surface surface_;
    bool finished_ = false;
    bool addable_ = false;
};

// One thread's drawing of pages apart from a document: the fonts of the
// document it draws with, and a scratch document that takes whatever else a
// page's drawing writes (which makes that page unaddable).
class ApartDrawing {
public:
    explicit ApartDrawing(const Settings& settings);
    ApartDrawing(ApartDrawing&&) noexcept;
    ~ApartDrawing();
    // A page drawn with `fonts` (`Document::apart_fonts`, taken on the document's thread).
    ApartPage start_page(const PageSettings& settings, std::shared_ptr<const ApartFonts> fonts);
    // The document the drawing's own objects go to (a placed file's page embedded by the caller):
    // anything written to it makes the page being drawn unaddable.
    Document& scratch();
    // A new scratch document, once a page was not addable: what its drawing
    // wrote to the old one (and what the caller kept of it) is to be let go.
    void renew();

private:
    std::unique_ptr<ApartDrawingState> state_;
};

class Document {
public:
    Document(Settings settings, Metadata metadata);
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    [[nodiscard]] const Settings& settings() const;
    Page start_page(const PageSettings& settings);
    [[nodiscard]] std::size_t page_count() const;

    // Writes an object and answers its number (for embedded forms: the
    // objects of a placed page, copied).
    std::uint32_t reserve_object();
    void write_object(std::uint32_t object, std::string_view body);
    std::uint32_t add_stream(std::string_view entries, std::string_view data);
    // The fonts embedded so far as pages drawn apart may use them; the same
    // handle as long as no font and no glyph's text was added.
    [[nodiscard]] std::shared_ptr<const ApartFonts> apart_fonts();
    // Adds a page drawn apart (finished) as the next page, with its links
    // (taken); false, with nothing added or taken, when it is not addable or the document's
    // fonts came to stand for its glyphs otherwise than its drawing took them
    // to (the page is then to be drawn on the document itself).
    [[nodiscard]] bool add_apart(ApartPage& page, std::vector<LinkAnnotation>& links);
    void set_outline(std::vector<OutlineNode> outline);
    void set_structure(std::vector<StructNode> structure);

    // The whole file; an error text names a conformance violation or a fault.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> finish() &&;

private:
    friend class Surface;
    friend struct SurfaceState;
    friend class Page;
    friend class ApartPage;
    friend class ApartDrawing;
    std::unique_ptr<DocumentState> state_;
};

}  // namespace tovel_pdf
