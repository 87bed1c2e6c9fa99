// Text frames on slides. A composed line becomes runs of PowerPoint text whose
// sizes, faces, character spacing and tab stops put the glyphs where our own
// composer placed them. Frames are written in one of two ways: "keep" writes
// every composed line as a line of its own, grouping the lines of one column
// box into text boxes; "reflow" writes one text body per frame that
// PowerPoint breaks again, with the story's paragraph properties.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/composed.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace velmora_compose {
struct Line;
struct FrameText;
struct Deco;
struct PlacedObject;
}  // namespace velmora_compose
namespace velmora_doc::item {
struct Item;
struct TextFrame;
}  // namespace velmora_doc::item
namespace velmora_doc::attrs {
struct ParaProps;
}
namespace velmora_doc::story {
struct Story;
}
namespace velmora_pptx::fonts {
class Fonts;
}
namespace velmora_pptx::slide {
class Exporter;
}

namespace velmora_pptx::text {

// The value ranges DrawingML's schema gives the paragraph, body and run
// attributes we write (EMU, thousandths of a percent, hundredths of a point).
inline constexpr std::int64_t kMaxColumns = 16;
inline constexpr std::int64_t kMaxMargin = 51'206'400;
inline constexpr std::int64_t kMaxSpacingPercent = 13'200'000;
inline constexpr std::int64_t kMaxSpacingPoints = 158'400;
inline constexpr std::int64_t kMaxCharSpacing = 400'000;

// A linked byte range of a story's text; `link` indexes the exporter's link targets.
struct LinkSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t link = 0;
};

// One glyph cluster of a composed line, or one tab.
// `style` points into the composed story's style table (null when the
// glyph's index lies outside it); the table outlives the line's runs.
struct Unit {
    std::string text;
    const velmora_compose::RunStyle* style = nullptr;
    velmora_fonts::fontdb::FaceRef face;
    double size = 0.0;
    double shift = 0.0;
    double left = 0.0;
    double right = 0.0;
    double natural = 0.0;
    std::uint32_t style_index = 0;
    bool tab = false;
    bool label = false;  // part of the list or note label the composer set before the line's text
    std::optional<std::size_t> link;  // the exporter's link target of the text
};

// One run of PowerPoint text; `spacing` is the extra space after every
// character, in points.
struct Run {
    std::string text;
    const velmora_compose::RunStyle* style = nullptr;
    velmora_fonts::fontdb::FaceRef face;
    double size = 0.0;
    double shift = 0.0;
    std::uint32_t style_index = 0;
    double spacing = 0.0;
    bool label = false;  // the list or note label the composer set before the line's text
    std::optional<std::size_t> link;
};

// One composed line, converted.
struct OutLine {
    std::vector<Run> runs;
    std::vector<double> tabs;
    double left = 0.0;
    double right = 0.0;
    double baseline = 0.0;
    double descent = 0.0;
    double size = 0.0;
    double leading = 0.0;
    std::size_t para = 0;
    bool ends_para = false;
    bool break_space = false;
    // Where the text after a label starts (the line starts with label runs).
    std::optional<double> text_left;
};

// Consecutive lines of one frame that share a column box: one text box.
struct Segment {
    std::vector<OutLine> lines;
    double left = 0.0;
    double right = 0.0;
    // The story of the lines, for its list paragraphs' properties; none for
    // texts whose labels stay drawn (notes, table cells).
    const velmora_doc::story::Story* story = nullptr;
};

// The labels of the paragraphs of one text body that PowerPoint can draw
// itself: a bullet of one character, or a number in one of PowerPoint's
// numbering schemes (a plain number, "1.", "1)", "(1)", arabic, roman or
// letters) followed by a tab or nothing. Other labels stay drawn text.
class Bullets {
public:
    // The bullet elements of a paragraph's properties for the label runs that
    // start `runs` (its first line in the body), which it then removes; empty
    // when the paragraph has no such label. Numbers count on from the
    // paragraph before while each shows the next number of the same scheme.
    std::string bullet(slide::Exporter& exporter, const velmora_doc::attrs::ParaProps& props, std::vector<Run>& runs);

private:
    std::string scheme_;  // of the numbered paragraph just given, empty after any other
    std::uint32_t start_ = 0;
    std::uint32_t next_ = 0;
};

// The composed line as runs. Without `measured`, runs are cut only where the
// look changes and carry no spacing (text that PowerPoint sets again).
// `links`: the story's linked ranges, in text order.
[[nodiscard]] OutLine out_line(fonts::Fonts& fonts, std::span<const velmora_compose::RunStyle> styles,
                               std::string_view story_text, const velmora_compose::Line& line, bool measured = true,
                               std::span<const LinkSpan> links = {});
// A run's character properties ("a:rPr" or "a:endParaRPr"); `run` none for an
// empty line or paragraph end.
[[nodiscard]] std::string rpr(slide::Exporter& exporter, const Run* run, std::string_view element, double size,
                              double scale, double opacity);

// Whether the text's last character is Unicode white space.
[[nodiscard]] bool ends_with_white_space(std::string_view text);

// The frame's uniform scale under `transform`, and whether the transform shears
// (or is not finite).
struct FrameScale {
    double scale = 1.0;
    bool skewed = false;
};
[[nodiscard]] FrameScale frame_scale(const velmora_geom::Affine& transform);

[[nodiscard]] std::vector<Segment> segments(slide::Exporter& exporter, std::span<const velmora_compose::RunStyle> styles,
                                            const velmora_compose::FrameText& frame, std::string_view story_text,
                                            std::span<const std::size_t> skip,
                                            const velmora_doc::story::Story* story = nullptr);
[[nodiscard]] velmora_geom::Rect seg_rect(const Segment& segment);
[[nodiscard]] double line_height(std::span<const OutLine> lines, std::size_t index);
[[nodiscard]] std::string paragraphs(slide::Exporter& exporter, const Segment& segment, double origin_x, double scale,
                                     double opacity);
// `insets`: left, top, right, bottom in points.
[[nodiscard]] std::string body(slide::Exporter& exporter, const Segment& segment, double origin_x,
                               const std::array<double, 4>& insets, double scale, double opacity);
void text_box(slide::Exporter& exporter, const Segment& segment, const velmora_geom::Affine& transform,
              std::string_view prefix, double scale, double opacity);
void decos(slide::Exporter& exporter, std::span<const velmora_compose::Deco> decorations,
           const velmora_geom::Affine& transform, double opacity);
void anchored(slide::Exporter& exporter, std::uint64_t story, std::span<const velmora_compose::PlacedObject> objects,
              const velmora_geom::Affine& combined, double opacity);

// Writes a text frame: its shape and its text in the export's line-break mode.
void frame(slide::Exporter& exporter, const velmora_doc::item::Item& item, const velmora_doc::item::TextFrame& content,
           const velmora_geom::Affine& combined, double opacity);
// The frame as one text body in its own shape, for PowerPoint to break again.
// The footnotes placed in a frame's text, each line kept where the composer set it ("Footnote" boxes);
// `story` is the document's story of the frame text (its notes give the notes' links), null when there is none.
void placed_notes(slide::Exporter& exporter, const velmora_compose::FrameText& frame_text,
                  const velmora_geom::Affine& transform, double scale, double opacity,
                  const velmora_doc::story::Story* story);
void reflow(slide::Exporter& exporter, const velmora_doc::item::Item& item, const velmora_doc::item::TextFrame& content,
            const velmora_compose::FrameText& frame_text, std::span<const velmora_compose::RunStyle> styles,
            std::string_view story_text, const velmora_geom::Affine& combined, bool vertical, double opacity);

}  // namespace velmora_pptx::text
