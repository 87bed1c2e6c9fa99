/*
 * Builds a four-page magazine as an in-memory document, in one fixed sequence. build() makes the
 * empty document, appends the swatches and styles that later steps refer to by name, fills the
 * parent spread and then lays out the three document spreads in turn. The page builders place
 * things through text(), graphic_frame() and shape(), which insert on top of what is already
 * there, so the order of calls is also the stacking order. A failed step answers a DocError that
 * the builders pass up, and magazine() turns it into a log line and a plain document. Picture
 * bytes come from a process-wide cache behind a mutex.
 */
#include "engine/sample/sample.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/log.hpp"
#include "color/swatch.hpp"
#include "doc/story/table.hpp"
#include "engine/sample/picture.hpp"
#include "geom/shapes.hpp"
#include "render/options.hpp"

namespace velmora_engine::sample {

// Paragraphs are separated by a single newline, with none at the end, and the builders rely on
// that: build_back cuts at the first newline to get the opening paragraph, build_feature cuts at
// the last one to drop the closing paragraph. The test pins the length at 1713 bytes and the
// newlines at five, so an edit here has to be carried over there and to the 20-byte accent range
// in build_feature.
const std::string_view kArticle =
    "Every page begins as an empty field of possibility. Before a single word is placed, the designer decides where things may go: margins that frame the page, columns that pace the reading eye, and a baseline grid on which the lines of every column across the spread sit on the same invisible rails.\n"
    "Typography does the heavy lifting. A well-chosen serif for long reading, a sturdy sans for labels and captions, and a clear ladder of sizes tell the reader what matters before a single word has been read. Leading, tracking and hyphenation settle the texture of the column, line after line, until the gray of the text is even.\n"
    "Images give a spread its pulse. A photograph that bleeds off the edge opens the page outward; a small picture set into the grid asks for a closer look. Text wraps around what it must and steps aside for what deserves the room, and a caption tells the reader what they are looking at.\n"
    "Color holds it all together. A short palette of swatches, repeated in rules, kickers and backgrounds, ties one page to the next and gives the whole issue a voice that the reader recognizes at a glance. Tints stretch a few inks into a full range of quiet tones.\n"
    "Behind the scenes, styles are the secret to working fast. Paragraph and character styles carry every decision about type, so a change made once flows through every story, every page and every issue that uses them. Nobody has to hunt for the one caption set a point too small.\n"
    "And when the layout is done, the document must travel: to a printer as a press-ready PDF, to a screen as a lighter file, or to a colleague as a package that keeps its fonts and images close at hand. A good file arrives at the other end of its trip, just the way it left.";

namespace {

using velmora_doc::DocError;
using velmora_doc::Document;
using velmora_doc::attrs::CharAttrs;
using velmora_doc::attrs::Leading;
using velmora_doc::attrs::ParaAttrs;
using velmora_doc::edit::SpreadRef;
using velmora_doc::item::Item;
using velmora_doc::story::CharFormat;
using velmora_doc::story::ParaFormat;
using velmora_geom::Rect;
namespace item = velmora_doc::item;
namespace swatch = velmora_color::swatch;
namespace table = velmora_doc::table;

constexpr std::string_view kTitle = "Quarterly \u2014 Spring Issue";
// The page-number marker.
constexpr std::string_view kPageNumber = "\uE000";
constexpr std::string_view kFootnoteText =
    "Every image, swatch and paragraph in this sample is generated in code \u2014 no stock assets.";

// Lengths are in points, 612 by 792 being 8.5 by 11 inches at 72 to the inch; the unit chosen at
// the end does not change how these numbers are read. The builders below write their coordinates
// out as literals instead of deriving them from these settings, so a changed size or margin has to
// be followed through there by hand.
velmora_doc::build::NewDocument sample_settings() {
    velmora_doc::build::NewDocument settings;
    settings.title = std::string(kTitle);
    settings.width = 612;
    settings.height = 792;
    settings.pages = 4;
    settings.gutter = 14;
    settings.margins = {.top = 54, .bottom = 54, .inside = 54, .outside = 42};
    // Artwork that runs off the page is drawn out to this same distance: the cover picture spans
    // -9 to 621 across, which is 612 plus 9, and -9 to 801 down, which is 792 plus 9.
    settings.bleed = {9, 9, 9, 9};
    settings.slug = {};
    settings.start_page = 1;
    settings.columns = 3;
    // Facing pages that start at page 1 leave the cover alone on spread 0, put pages 2 and 3 side
    // by side on spread 1 and page 4 alone on spread 2. The builders address their spreads by
    // these indexes, so this flag, the page count and the first page number cannot change without
    // them.
    settings.facing_pages = true;
    settings.primary_text_frame = false;
    settings.intent = velmora_doc::Intent::Print;
    settings.units = velmora_geom::units::Unit::picas;
    return settings;
}

// Inks are fractions from 0 to 1, so the 62 percent cyan that the printed table writes as C62 is
// passed as 0.62.
velmora_color::Color sample_cmyk(float c, float m, float y, float k) { return velmora_color::Color::cmyk(c, m, y, k); }

swatch::Swatch colour_swatch(std::string name, velmora_color::Color colour) {
    return swatch::Swatch{.name = std::move(name),
                          .value = {swatch::SwatchValue::Color{colour, swatch::ColorType::Process}},
                          .named = true};
}

// Appends four swatches after those the new document already has; the test reads them back as the
// last four, in this order. Styles, fills and table cells refer to them by name, so renaming one
// means changing each of those strings. The ink builds are also spelled out as text in
// swatch_table, which does not follow a change made here.
void add_swatches(Document& doc) {
    const velmora_color::Color plum = sample_cmyk(0.62f, 0.95f, 0.30f, 0.25f);
    const velmora_color::Color sunset = sample_cmyk(0, 0.62f, 0.78f, 0);
    auto& list = doc.swatches.make_mut();
    list.push_back(colour_swatch("Ink Plum", plum));
    list.push_back(colour_swatch("Sunset", sunset));
    list.push_back(colour_swatch("Paper Warm", sample_cmyk(0, 0.03f, 0.08f, 0)));
    velmora_color::gradient::Gradient dusk;
    dusk.kind = velmora_color::gradient::GradientKind::Linear;
    // The stops carry the colour values themselves, not the names of the swatches. Both are made
    // from the same two variables, which is what keeps the ends of the gradient equal to Ink Plum
    // and Sunset.
    dusk.stops = {{.offset = 0, .color = plum, .opacity = 1, .midpoint = 0.5f},
                  {.offset = 1, .color = sunset, .opacity = 1, .midpoint = 0.5f}};
    list.push_back(swatch::Swatch{
        .name = "Dusk Gradient", .value = {swatch::SwatchValue::Gradient{std::move(dusk)}}, .named = true});
}

// Sets only family, style and size, plus leading when one is given. Without it the leading
// attribute stays unset instead of becoming zero, as for the Kicker and Folio styles, and whatever
// applies beneath the style decides the line distance.
CharAttrs font(std::string family, std::string style, double size, std::optional<double> leading = std::nullopt) {
    CharAttrs chars;
    chars.font_family = std::move(family);
    chars.font_style = std::move(style);
    chars.size = size;
    if (leading) chars.leading = Leading::points(*leading);
    return chars;
}

// Appends thirteen paragraph styles and two character styles. The test compares the last thirteen
// paragraph style names in order, so a style added, moved or renamed here needs the same change
// there. Attributes left unset in para or chars are not part of the style, which keeps each block
// down to what makes that style different.
void add_styles(Document& doc) {
    using velmora_doc::attrs::Align;
    velmora_doc::styles::Styles& styles = doc.styles_mut();
    auto add = [&](std::string name, std::optional<std::string> based_on, ParaAttrs para, CharAttrs chars) {
        styles.paragraph.push_back(velmora_doc::styles::ParagraphStyle{
            .name = std::move(name), .based_on = std::move(based_on), .para = std::move(para), .chars = std::move(chars)});
    };
    const std::string serif = "Source Serif 4";
    const std::string sans = "Source Sans 3";
    {
        ParaAttrs para;
        para.align = Align::LeftJustified;
        para.first_line_indent = 12;
        para.hyph_min_word = 6;
        add("Body", "[Basic Paragraph]", para, font(serif, "Regular", 9.75, 13.5));
    }
    {
        ParaAttrs para;
        // A hanging indent: the first line starts at 10 - 10 = 0, later lines start at 10, and the
        // tab stop at 10 brings the text after the note's number into line with them. The three
        // values belong together and must change together.
        para.left_indent = 10;
        para.first_line_indent = -10;
        para.tabs = std::vector<velmora_doc::attrs::TabStop>{{.position = 10}};
        add("Footnote", "[Basic Paragraph]", para, font(serif, "Regular", 7, 9));
    }
    {
        ParaAttrs para;
        // Based on Body, this style overrides a single attribute. The zero has to be written out,
        // because an unset indent would take Body's 12; the empty CharAttrs leaves font, size and
        // leading to Body as well.
        para.first_line_indent = 0;
        add("Body First", "Body", para, CharAttrs{});
    }
    {
        ParaAttrs para;
        para.align = Align::Left;
        para.space_after = 10;
        para.hyphenate = false;
        CharAttrs chars = font(serif, "Bold", 46, 46);
        chars.tracking = -20;
        chars.fill = "Ink Plum";
        add("Headline", std::nullopt, para, chars);
    }
    {
        ParaAttrs para;
        para.space_after = 14;
        para.hyphenate = false;
        CharAttrs chars = font(serif, "Italic", 14, 19);
        chars.fill = "[Black]";
        chars.fill_tint = 0.75f;
        add("Deck", std::nullopt, para, chars);
    }
    {
        ParaAttrs para;
        para.space_after = 6;
        para.rule_below = velmora_doc::attrs::Rule{.on = true,
                                                   .weight = 1.5,
                                                   .color = "Sunset",
                                                   .tint = 1,
                                                   .column_width = false,
                                                   .offset = 5,
                                                   .left_indent = 0,
                                                   .right_indent = 0};
        CharAttrs chars = font(sans, "Semibold", 9);
        chars.tracking = 160;
        chars.capitalization = velmora_doc::attrs::Capitalization::AllCaps;
        chars.fill = "Sunset";
        add("Kicker", std::nullopt, para, chars);
    }
    {
        ParaAttrs para;
        para.align = Align::Left;
        para.hyphenate = false;
        CharAttrs chars = font(serif, "Italic", 19, 24);
        chars.fill = "Ink Plum";
        add("Pull Quote", std::nullopt, para, chars);
    }
    {
        CharAttrs chars = font(sans, "Regular", 7.5, 10.5);
        chars.fill_tint = 0.7f;
        add("Caption", std::nullopt, ParaAttrs{}, chars);
    }
    {
        ParaAttrs para;
        para.hyphenate = false;
        CharAttrs chars = font(sans, "Semibold", 7.5, 10);
        chars.tracking = 40;
        chars.fill = "[Paper]";
        add("Table Head", std::nullopt, para, chars);
    }
    {
        ParaAttrs para;
        para.hyphenate = false;
        add("Table Body", std::nullopt, para, font(sans, "Regular", 8.5, 11));
    }
    {
        CharAttrs chars = font(sans, "Semibold", 7.5);
        chars.tracking = 60;
        add("Folio", std::nullopt, ParaAttrs{}, chars);
    }
    {
        ParaAttrs para;
        para.align = Align::Left;
        para.hyphenate = false;
        CharAttrs chars = font(serif, "Bold", 84, 82);
        chars.tracking = -30;
        chars.fill = "[Paper]";
        add("Cover Title", std::nullopt, para, chars);
    }
    {
        ParaAttrs para;
        para.hyphenate = false;
        CharAttrs chars = font(serif, "Italic", 17, 22);
        chars.fill = "[Paper]";
        add("Cover Deck", std::nullopt, para, chars);
    }
    CharAttrs emphasis;
    emphasis.font_style = "Italic";
    styles.character.push_back(velmora_doc::styles::CharacterStyle{.name = "Emphasis", .chars = emphasis});
    // Family and size stay unset, so the text keeps those of its paragraph and changes only in
    // weight and colour.
    CharAttrs accent;
    accent.font_style = "Semibold";
    accent.fill = "Sunset";
    styles.character.push_back(velmora_doc::styles::CharacterStyle{.name = "Accent", .chars = accent});
}

// Answers 0 for a document without layers instead of reading the front of an empty list.
// Everything placed in this file goes on this one layer.
velmora_doc::ids::LayerId first_layer(const Document& doc) { return doc.layers->empty() ? 0 : doc.layers->front().id; }

// Changes every character of a story.
std::expected<void, DocError> format_story(Document& doc, velmora_doc::ids::StoryId id,
                                           const std::function<void(CharFormat&)>& op) {
    velmora_doc::story::Story* story = doc.story_mut(id);
    if (!story) return std::unexpected(DocError::no_such_story(id));
    // The end is the text's current size, so text inserted afterwards is not covered by this call.
    // An empty story gives the empty range 0 to 0.
    story->format_chars(0, story->text.size(), op);
    return {};
}

// Changes the paragraphs that the range from start to end touches. An empty range still reaches
// the paragraph it lies in, which is why callers pass 0, 0 to change just the first one. An
// unknown story id is answered as an error.
std::expected<void, DocError> set_paras(Document& doc, velmora_doc::ids::StoryId id, std::size_t start,
                                        std::size_t end, const std::function<void(ParaFormat&)>& op) {
    velmora_doc::story::Story* story = doc.story_mut(id);
    if (!story) return std::unexpected(DocError::no_such_story(id));
    story->format_paras(start, end, op);
    return {};
}

// Answers null in two cases, when the id is unknown and when the item holds something other than
// text. set_columns therefore reports both as no such item.
item::TextFrame* frame_of(Document& doc, velmora_doc::ids::ItemId id) {
    item::Item* found = doc.item_mut(id);
    return found ? std::get_if<item::TextFrame>(&found->content) : nullptr;
}

// Without a gutter only the column count is written, and the frame keeps the gutter it was created
// with.
std::expected<void, DocError> set_columns(Document& doc, velmora_doc::ids::ItemId id, std::uint32_t columns,
                                          std::optional<double> gutter) {
    item::TextFrame* frame = frame_of(doc, id);
    if (!frame) return std::unexpected(DocError::no_such_item(id));
    frame->options.columns = columns;
    if (gutter) frame->options.gutter = *gutter;
    return {};
}

// Inserts an outline on a document spread, never on a parent one. Without a stroke the item keeps
// the one Item::make gave it, which is not the same as passing an empty Stroke. Item::make has an
// error type of its own, so its text is carried over into a DocError here and wherever else it is
// called.
std::expected<velmora_doc::ids::ItemId, DocError> shape(Document& doc, std::size_t spread, item::Shape kind,
                                                        velmora_geom::path::PathData outline, item::Fill fill,
                                                        std::optional<item::Stroke> stroke) {
    auto made = Item::make(doc.take_id(), first_layer(doc), kind, std::move(outline));
    if (!made) return std::unexpected(DocError::other(made.error().text()));
    made->fill = std::move(fill);
    if (stroke) made->stroke = std::move(*stroke);
    return doc.insert_item(SpreadRef::doc(spread), std::move(*made), std::nullopt);
}

item::Stroke thin_stroke(double weight, float tint) {
    item::Stroke stroke;
    stroke.swatch = "[Black]";
    stroke.weight = weight;
    stroke.tint = tint;
    return stroke;
}

// Fills the parent spread, whose content shows on the pages that use it. Coordinates run across
// the whole spread: the right page begins at x = 612, so its folio ends at 1182, which is 1224
// less the outside margin of 42.
std::expected<void, DocError> build_parent(Document& doc) {
    auto left = text(doc, true, 0, {42, 750, 300, 762}, fmt::format("{}  \u00B7  QUARTERLY", kPageNumber), "Folio");
    if (!left) return std::unexpected(left.error());
    auto right =
        text(doc, true, 0, {924, 750, 1182, 762}, fmt::format("SPRING ISSUE  \u00B7  {}", kPageNumber), "Folio");
    if (!right) return std::unexpected(right.error());
    auto aligned = set_paras(doc, right->second, 0, 0,
                             [](ParaFormat& f) { f.para.align = velmora_doc::attrs::Align::Right; });
    if (!aligned) return aligned;
    for (auto [a, b] : {std::pair{velmora_geom::Point{42, 742}, velmora_geom::Point{558, 742}},
                        std::pair{velmora_geom::Point{654, 742}, velmora_geom::Point{1170, 742}}}) {
        // Made by hand because shape() inserts only on document spreads, while this line has to go
        // on the parent spread.
        auto made = Item::make(doc.take_id(), first_layer(doc), item::Shape::GraphicLine, velmora_geom::shapes::line(a, b));
        if (!made) return std::unexpected(DocError::other(made.error().text()));
        made->stroke = thin_stroke(0.5, 0.4f);
        auto inserted = doc.insert_item(SpreadRef::parent(0), std::move(*made), std::nullopt);
        if (!inserted) return std::unexpected(inserted.error());
    }
    return {};
}

// Lays out spread 0. The picture fills the page and its bleed, so it is inserted first; any text
// placed before it would lie underneath.
std::expected<void, DocError> build_cover(Document& doc) {
    const auto cover = image(doc, "dusk-cover.png", kCoverPicture.width, kCoverPicture.height, kCoverPicture.variant);
    // The size given here has to be that of the picture stored just above, since graphic_frame
    // computes its scale from these numbers and does not look at the asset.
    if (auto framed = graphic_frame(doc, 0, {-9, -9, 621, 801}, cover, 1400, 1812); !framed) {
        return std::unexpected(framed.error());
    }
    auto kicker = text(doc, false, 0, {42, 60, 570, 120}, "THE SPRING ISSUE  \u00B7  NO. 01", "Kicker");
    if (!kicker) return std::unexpected(kicker.error());
    // The Kicker style is coloured Sunset, so the white for the dark picture is set as an override
    // on this one story and the style stays as it is for the other pages.
    if (auto painted = format_story(doc, kicker->second, [](CharFormat& f) { f.over.fill = "[Paper]"; }); !painted) {
        return painted;
    }
    if (auto title = text(doc, false, 0, {42, 420, 570, 698}, "The Quiet\nArt of Zavedu", "Cover Title"); !title) {
        return std::unexpected(title.error());
    }
    auto deck = text(doc, false, 0, {42, 700, 420, 760},
                     "Grids, type and color: how great pages are made \u2014 and the tools that make them.",
                     "Cover Deck");
    if (!deck) return std::unexpected(deck.error());
    return {};
}

// Lays out spread 1, pages 2 and 3 side by side. The left page's text area runs from x = 42 to 558
// and the right page's from 666 to 1182, the right page starting at 612.
std::expected<void, DocError> build_feature(Document& doc) {
    struct Line {
        Rect rect;
        std::string_view text;
        std::string_view style;
    };
    const Line opening[] = {
        {{42, 54, 558, 70}, "Feature  \u00B7  Design", "Kicker"},
        {{42, 80, 558, 190}, "Notes on the Grid", "Headline"},
        {{42, 182, 492, 240},
         "A good layout is invisible. Here is what is going on underneath the page \u2014 from the baseline grid to "
         "the paragraph composer.",
         "Deck"},
    };
    for (const Line& line : opening) {
        if (auto made = text(doc, false, 1, line.rect, line.text, line.style); !made) return std::unexpected(made.error());
    }
    const auto hills = image(doc, "hills.png", kHillsPicture.width, kHillsPicture.height, kHillsPicture.variant);
    if (auto framed = graphic_frame(doc, 1, {42, 252, 558, 552}, hills, 1200, 760); !framed) {
        return std::unexpected(framed.error());
    }
    auto caption = text(doc, false, 1, {42, 558, 558, 572},
                        "Evening light over layered hills \u2014 generated entirely in code for this sample.", "Caption");
    if (!caption) return std::unexpected(caption.error());

    // The article: two frames threaded into one story.
    auto first = text(doc, false, 1, {42, 584, 558, 738}, kArticle, "Body");
    if (!first) return std::unexpected(first.error());
    if (auto set = set_columns(doc, first->first, 2, 14); !set) return set;
    // The second frame starts with an empty story, since its text is to come from the first
    // frame's story once the two are threaded.
    auto second = text(doc, false, 1, {666, 54, 1182, 708}, "", "Body");
    if (!second) return std::unexpected(second.error());
    if (auto set = set_columns(doc, second->first, 3, 14); !set) return set;
    // Threading makes the second frame continue the first one's story. From here on only
    // first->second is used as the article's id; the story id that came with the second frame is
    // not used again.
    if (auto threaded = doc.thread(first->first, second->first); !threaded) return threaded;
    const velmora_doc::ids::StoryId article = first->second;
    if (auto styled = set_paras(doc, article, 0, 0, [](ParaFormat& f) { f.style = "Body First"; }); !styled) {
        return styled;
    }
    velmora_doc::story::Story* story = doc.story_mut(article);
    if (!story) return std::unexpected(DocError::no_such_story(article));
    // The range is in bytes and covers the words "Every page begins as", exactly 20 of them.
    // Clearing the overrides lets the character style alone decide how they look.
    story->format_chars(0, 20, [](CharFormat& f) {
        f.style = "Accent";
        f.over = CharAttrs{};
    });
    // The article over again, and a third time without its last paragraph: the two frames hold it all.
    const std::string_view shortened = kArticle.substr(0, kArticle.rfind('\n'));
    // The leading newline ends the sixth paragraph, so the copies begin paragraphs of their own: 6
    // + 6 + 5 = 17, the count the test expects. The first paragraph's style and the accent were
    // set before this, on ranges at the start of the story that the insertion at the end does not
    // move.
    if (auto added = story->insert(story->text.size(), fmt::format("\n{}\n{}", kArticle, shortened)); !added) {
        return std::unexpected(DocError::other(added.error().text()));
    }
    const std::string whole = story->text.str();
    const std::size_t stop = whole.find_last_of('.');
    // The note goes right after the last full stop, which here is also the end of the text. The
    // case without a full stop is handled apart because npos + 1 wraps round to 0 and would put
    // the note at the very start. The position is taken after the copies are in, or it would fall
    // at the end of the first article.
    const std::size_t at = stop == std::string::npos ? whole.size() : stop + 1;
    ParaFormat note_format;
    note_format.style = "Footnote";
    if (auto noted = story->insert_note(at, kFootnoteText, note_format); !noted) {
        return std::unexpected(DocError::other(noted.error().text()));
    }

    // The pull quote, which the article wraps around.
    auto quote = text(doc, false, 1, {844, 300, 1182, 420},
                      "\u201CThe best layouts disappear. What remains is the story.\u201D", "Pull Quote");
    if (!quote) return std::unexpected(quote.error());
    item::Item* box = doc.item_mut(quote->first);
    if (!box) return std::unexpected(DocError::no_such_item(quote->first));
    box->fill = item::Fill::from_swatch("Paper Warm");
    // Three columns with gutters of 14 in a frame 516 wide are (516 - 28) / 3 = 162.67 each, so
    // the second column starts at 842.67 and the box at 844 covers columns two and three. With the
    // offset of 10 the wrap reaches left to 834, still past the end of column one at 828.67, so
    // that column runs on undisturbed.
    box->wrap = item::TextWrap{.mode = item::WrapMode::BoundingBox, .offsets = {10, 10, 10, 10}};
    // std::get throws when the item holds another kind of content; this one came from text() a few
    // lines above, so it is a text frame.
    auto& options = std::get<item::TextFrame>(box->content).options;
    options.inset = {14, 14, 14, 14};
    options.vertical_justification = item::VerticalJustification::Center;
    options.first_baseline = item::FirstBaseline::Ascent;

    auto band = shape(doc, 1, item::Shape::Rectangle, velmora_geom::shapes::rectangle({666, 720, 1182, 726}),
                      item::Fill::from_swatch("Dusk Gradient"), std::nullopt);
    if (!band) return std::unexpected(band.error());
    return {};
}

// Builds the table on its own, without touching the document; the caller supplies the id and
// inserts the result. The first row of kCells is the header and the other four are the body. The
// build texts repeat the inks of add_swatches as plain strings and have to be kept in step with
// them by hand.
std::expected<table::Table, DocError> swatch_table(std::uint64_t id) {
    static constexpr std::string_view kCells[5][3] = {
        {"SWATCH", "BUILD", "USED FOR"},
        {"Ink Plum", "C62 M95 Y30 K25", "Backgrounds, heads"},
        {"Sunset", "M62 Y78", "Kickers, rules"},
        {"Cyan", "C100", "Charts, links"},
        {"Paper Warm", "M3 Y8", "Pull quotes"},
    };
    // Four body rows and one header row give the five rows filled below, and 258 is the sum of the
    // three column widths, 74 + 90 + 94. A row or column added to kCells needs these numbers and
    // both loop limits changed too.
    auto made = table::Table::create(id, 4, 3, 1, 0, 258);
    if (!made) return std::unexpected(DocError::other(made.error().text()));
    table::Table grid = std::move(*made);
    const double widths[3] = {74, 90, 94};
    for (std::size_t c = 0; c < 3; ++c) grid.columns[c].width = widths[c];
    table::CellStroke rule = table::CellStroke::make_default();
    rule.weight = 0.5;
    rule.color = "Ink Plum";
    rule.tint = 0.35f;
    for (std::size_t r = 0; r < 5; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            ParaFormat format;
            format.style = r == 0 ? "Table Head" : "Table Body";
            auto cell = table::Cell::with_text(kCells[r][c], format);
            if (!cell) return std::unexpected(DocError::other(cell.error().text()));
            cell->insets = {4, 6, 4, 6};
            cell->vj = item::VerticalJustification::Center;
            cell->strokes = {rule, table::CellStroke::none(), rule, table::CellStroke::none()};
            if (r == 0) cell->fill = "Ink Plum";
            // Cells lie row after row, three to a row: row 1, column 0 is index 3, the cell that
            // reads Ink Plum.
            grid.cells[r * 3 + c] = std::move(*cell);
        }
    }
    table::CellStroke border = table::CellStroke::make_default();
    border.color = "Ink Plum";
    border.weight = 1;
    grid.options.border = border;
    grid.options.space_before = 0;
    grid.options.alt_rows = table::AltFills{.first = 1,
                                            .first_color = "Paper Warm",
                                            .first_tint = 1,
                                            .next = 1,
                                            .next_color = "[None]",
                                            .next_tint = 1,
                                            .skip_first = 0,
                                            .skip_last = 0};
    return grid;
}

// Lays out spread 2, the back page. The plum block goes in before the kicker and the title so that
// they lie on top of it.
std::expected<void, DocError> build_back(Document& doc) {
    auto block = shape(doc, 2, item::Shape::Rectangle, velmora_geom::shapes::rectangle({-9, -9, 621, 396}),
                       item::Fill::from_swatch("Ink Plum"), std::nullopt);
    if (!block) return std::unexpected(block.error());
    if (auto kicker = text(doc, false, 2, {42, 80, 400, 100}, "Coming next", "Kicker"); !kicker) {
        return std::unexpected(kicker.error());
    }
    auto title = text(doc, false, 2, {42, 110, 560, 330}, "Color, Ink & Paper", "Cover Title");
    if (!title) return std::unexpected(title.error());
    // Cover Title is set at 84 on 82, so size and leading are both overridden for this one story;
    // with only the size changed the lines would stay 82 apart.
    auto sized = format_story(doc, title->second, [](CharFormat& f) {
        f.over.size = 64;
        f.over.leading = Leading::points(64);
    });
    if (!sized) return sized;

    // Each entry serves as the swatch name for the fill and as the printed label, so it has to
    // match a swatch in the document letter for letter. The third is not one that add_swatches
    // appends and has to be in the list the new document starts with.
    static constexpr std::string_view kChips[4] = {"Ink Plum", "Sunset", "C=100 M=0 Y=0 K=0", "Paper Warm"};
    for (std::size_t k = 0; k < 4; ++k) {
        // Chips are 116 wide and 132 apart, which leaves gaps of 16: they start at 42, 174, 306
        // and 438, and the last one ends at 554.
        const double x = 42 + 132.0 * static_cast<double>(k);
        std::optional<item::Stroke> stroke;
        if (kChips[k] == "Paper Warm") {
            stroke = item::Stroke{};
            stroke->weight = 0.5;
        }
        auto chip = shape(doc, 2, item::Shape::Oval, velmora_geom::shapes::ellipse({x, 440, x + 116, 556}),
                          item::Fill::from_swatch(std::string(kChips[k])), stroke);
        if (!chip) return std::unexpected(chip.error());
        if (auto label = text(doc, false, 2, {x, 566, x + 116, 580}, kChips[k], "Caption"); !label) {
            return std::unexpected(label.error());
        }
    }

    const std::string_view opening = kArticle.substr(0, kArticle.find('\n'));
    auto body = text(doc, false, 2, {42, 610, 570, 730}, opening, "Body First");
    if (!body) return std::unexpected(body.error());
    if (auto set = set_columns(doc, body->first, 2, std::nullopt); !set) return set;
    auto grid = swatch_table(doc.take_id());
    if (!grid) return std::unexpected(grid.error());
    velmora_doc::story::Story* story = doc.story_mut(body->second);
    if (!story) return std::unexpected(DocError::no_such_story(body->second));
    // insert_table answers the position of the table in the text, and the paragraph there is told
    // to start in the next column. The opening paragraph thus stays in the first of the frame's
    // two columns, with the table in the second.
    const std::size_t mark = story->insert_table(story->text.size(), std::move(*grid));
    story->format_paras(mark, mark,
                        [](ParaFormat& f) { f.para.start_paragraph = velmora_doc::attrs::StartParagraph::NextColumn; });
    return {};
}

}  // namespace

// The frame gets a story of its own, and both ids are answered because callers go on to change
// either the frame's options or the story's formatting. The parent flag decides whether the spread
// index counts parent or document spreads.
std::expected<std::pair<velmora_doc::ids::ItemId, velmora_doc::ids::StoryId>, DocError> text(
    Document& doc, bool parent, std::size_t spread, const Rect& rect, std::string_view text, std::string_view style) {
    ParaFormat format;
    format.style = std::string(style);
    const SpreadRef ref = parent ? SpreadRef::parent(spread) : SpreadRef::doc(spread);
    return doc.add_text_frame(ref, rect, first_layer(doc), text, format);
}

// Scales the picture by one factor for both directions, so it covers the frame without being
// distorted; what hangs over is split evenly between opposite sides. Width and height are the
// picture's own pixels.
std::expected<velmora_doc::ids::ItemId, DocError> graphic_frame(Document& doc, std::size_t spread, const Rect& rect,
                                                                velmora_doc::ids::AssetId asset, std::uint32_t width,
                                                                std::uint32_t height) {
    auto made = Item::make(doc.take_id(), first_layer(doc), item::Shape::Rectangle,
                           velmora_geom::shapes::rectangle(rect));
    if (!made) return std::unexpected(DocError::other(made.error().text()));
    const double w = width;
    const double h = height;
    const double frame_w = rect.x1 - rect.x0;
    const double frame_h = rect.y1 - rect.y0;
    const double across = frame_w / w;
    const double down = frame_h / h;
    // The larger ratio wins, since the smaller one would leave part of the frame bare. The cover
    // gives 630 / 1400 = 0.45 and 810 / 1812 = 0.447, so 0.45 is taken. A frame and a picture that
    // are both zero high make 0 / 0, and then the width alone decides.
    const double s = std::isnan(down) ? across : std::max(across, down);
    item::Graphic graphic;
    graphic.asset = asset;
    graphic.size = {w, h};
    // Half of the difference between frame and scaled picture centres it, and the difference is
    // negative where the picture hangs over. For the cover 1812 * 0.45 = 815.4 against 810, so its
    // top lies at -9 - 2.7 = -11.7.
    graphic.xf = velmora_geom::Affine::from_coeffs(s, 0, 0, s, rect.x0 + (frame_w - s * w) * 0.5,
                                                   rect.y0 + (frame_h - s * h) * 0.5);
    graphic.auto_fit = item::Fitting::FillProportionally;
    graphic.fit_align = 4;
    graphic.crop = {0, 0, 0, 0};
    made->content = std::move(graphic);
    made->object_style = "[Basic Graphics Frame]";
    return doc.insert_item(SpreadRef::doc(spread), std::move(*made), std::nullopt);
}

namespace {

// Every picture is a pure function of its size and variant: the sample's own
// were encoded when the program was built, any other is drawn and encoded
// once per process; every sample document shares them.
velmora_doc::Bytes picture_png(const PictureSpec& spec) {
    static std::mutex lock;
    static std::map<PictureSpec, velmora_doc::Bytes> drawn;
    {
        // The guard lasts only for this lookup, and the answer is copied out while it is still
        // held. Drawing and encoding below run without the lock, so a slow picture does not hold
        // up threads that ask for another one.
        std::lock_guard guard(lock);
        if (auto found = drawn.find(spec); found != drawn.end()) return found->second;
    }
    const std::span<const std::uint8_t> built = built_in_png(spec);
    velmora_doc::Bytes bytes(built.empty()
                                 ? velmora_render::Rendered{picture(spec.width, spec.height, spec.variant), spec.width,
                                                            spec.height}
                                       .to_png()
                                 : std::vector<std::uint8_t>(built.begin(), built.end()));
    std::lock_guard guard(lock);
    // Two threads may both miss and draw the same picture. try_emplace keeps whichever entry came
    // first, and both threads answer that one.
    return drawn.try_emplace(spec, std::move(bytes)).first->second;
}

}  // namespace

// Each call adds a new asset under a fresh id, even for a picture stored before; only the encoded
// bytes come from the cache.
velmora_doc::ids::AssetId image(Document& doc, std::string_view name, std::uint32_t width, std::uint32_t height,
                                float variant) {
    const velmora_doc::ids::AssetId id = doc.take_id();
    velmora_doc::Asset asset;
    asset.id = id;
    asset.name = std::string(name);
    asset.mime = "image/png";
    asset.pixels = std::pair{width, height};
    asset.bytes = picture_png(PictureSpec{width, height, variant});
    doc.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(std::move(asset)));
    return id;
}

// Swatches come before the styles that name them, and both before the pages. Every step returns at
// once on an error, so a half-built document is dropped and never handed out.
std::expected<Document, DocError> build() {
    auto made = Document::make(sample_settings());
    if (!made) return std::unexpected(made.error());
    Document doc = std::move(*made);
    doc.title = std::string(kTitle);
    add_swatches(doc);
    add_styles(doc);
    doc.footnote_options.make_mut().para_style = "Footnote";
    if (auto done = build_parent(doc); !done) return std::unexpected(done.error());
    const std::uint64_t cover_page[] = {0};
    // Page 0, the cover, is given no parent, which keeps the folios and their lines off the
    // picture. The other pages keep the parent they were created with.
    if (auto done = doc.apply_parent(cover_page, std::nullopt); !done) return std::unexpected(done.error());
    if (auto done = build_cover(doc); !done) return std::unexpected(done.error());
    if (auto done = build_feature(doc); !done) return std::unexpected(done.error());
    if (auto done = build_back(doc); !done) return std::unexpected(done.error());
    return doc;
}

Document magazine() {
    auto built = build();
    if (built) return std::move(*built);
    base::log::error("velmora_engine::sample", "sample document: {}", built.error().text());
    auto plain = Document::make(velmora_doc::build::NewDocument{});
    // If even the plain document cannot be made, a default-constructed one is answered, so callers
    // have no error to handle.
    return plain ? std::move(*plain) : Document();
}

}  // namespace velmora_engine::sample
