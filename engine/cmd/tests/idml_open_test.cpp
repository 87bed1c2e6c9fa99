// Opening, exporting and reverting IDML packages through the commands, and
// where a package's linked files are looked for and read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/zip/reader.hpp"
#include "base/zip/writer.hpp"
#include "compose/flow/compose.hpp"
#include "engine/cmd/file/idml_links.hpp"
#include "engine/cmd/place/place_text.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "images/images.hpp"
#include "render/renderer.hpp"

namespace {

namespace fs = std::filesystem;
using engine_cmd_test::error_text;
using engine_cmd_test::json;
using velmora_engine::cmd::idml_links::packaged_link_candidates;

// Builds small IDML packages in memory, opens them through session commands and checks the
// documents, composed lines, drawn pages and linked images that result. The builders write their
// XML by hand, so ids such as u1 must agree between frame, story part and designmap. The layout
// tests pass a package as base64 and then inspect the session's active document. The folder tests
// use a fixture with real files on disk, because which linked files get read depends on where the
// package lies. This first test calls the link search directly and compares ordered path lists.
TEST(IdmlLinks, CandidatesInOrder) {
    const std::optional<fs::path> folder = fs::path("/jobs/Brochure");
    const auto texts = [&](std::string_view link, const std::optional<fs::path>& in) {
        std::vector<std::string> out;
        for (const fs::path& p : packaged_link_candidates(link, in)) out.push_back(p.string());
        return out;
    };
    struct Case {
        std::string link;
        std::vector<std::string> want;
    };
    // The order is part of what is checked: the link as written comes first, then places under the
    // package folder. Repeats are kept: the first case expects /jobs/Brochure/Links/photo.jpg in
    // both second and fourth place.
    const Case cases[] = {
        // A colon keeps the link from being taken relative to the package.
        {"C:\\Work\\Links\\photo.jpg",
         {"C:\\Work\\Links\\photo.jpg", "/jobs/Brochure/Links/photo.jpg", "/jobs/Brochure/photo.jpg",
          "/jobs/Brochure/Links/photo.jpg"}},
        {"images/photo.jpg",
         {"images/photo.jpg", "/jobs/Brochure/images/photo.jpg", "/jobs/Brochure/photo.jpg",
          "/jobs/Brochure/Links/photo.jpg"}},
        // A last piece named Links gives no Links-folder candidate; ".." no relative one.
        {"a/Links", {"a/Links", "/jobs/Brochure/a/Links", "/jobs/Brochure/Links", "/jobs/Brochure/Links/Links"}},
        {"../x.png", {"../x.png", "/jobs/Brochure/x.png", "/jobs/Brochure/Links/x.png"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(c.link, folder), c.want) << c.link;
    // Without a package folder, only the link as written is left to try.
    EXPECT_EQ(texts("images/photo.jpg", std::nullopt), std::vector<std::string>{"images/photo.jpg"});
    // 131072 bytes (128 × 1024) is the longest link accepted. One byte more gives no candidates at
    // all, not even the link itself, while a link exactly at the limit still gets its four.
    EXPECT_TRUE(texts(std::string(131073, 'a'), folder).empty());
    EXPECT_EQ(texts(std::string(131072, 'a'), folder).size(), 4u);
}

std::string idml_open_png_text() {
    // A row is 2 pixels of 4 bytes, hence 8 values; bytes 3 and 7 are the alpha of 255 and the
    // rest are 40, an opaque dark grey. The row number is ignored, so both rows are alike.
    const auto png = velmora_images::encode_png(2, 2, [](std::uint32_t, std::uint8_t* row) {
        for (int i = 0; i < 8; ++i) row[i] = i % 4 == 3 ? 255 : 40;
    });
    return std::string(png.begin(), png.end());
}

// One page holding a frame whose image is linked (not embedded) as `link`.
std::vector<std::uint8_t> idml_open_linked_package(std::string_view link) {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        add_idml_start(zip, "Linked.indd");
        // The 2 × 2 image is scaled by 5 to fill the 10 × 10 frame. The "file:" prefix is added
        // here, so callers pass a bare path; it goes into the attribute unescaped and must already
        // be valid there.
        const std::string spread =
            "<idPkg:Spread><Spread Self=\"a\"><Page Self=\"p\" GeometricBounds=\"0 0 792 612\"/>"
            "<Rectangle Self=\"r\" ItemTransform=\"1 0 0 1 0 0\"><Properties><PathGeometry><GeometryPathType "
            "PathOpen=\"false\"><PathPointArray><PathPointType Anchor=\"0 0\" LeftDirection=\"0 0\" "
            "RightDirection=\"0 0\"/><PathPointType Anchor=\"0 10\" LeftDirection=\"0 10\" RightDirection=\"0 10\"/>"
            "<PathPointType Anchor=\"10 10\" LeftDirection=\"10 10\" RightDirection=\"10 10\"/><PathPointType "
            "Anchor=\"10 0\" LeftDirection=\"10 0\" RightDirection=\"10 0\"/></PathPointArray></GeometryPathType>"
            "</PathGeometry></Properties><Image Self=\"i\" ItemTransform=\"5 0 0 5 0 0\"><Properties>"
            "<GraphicBounds Left=\"0\" Top=\"0\" Right=\"2\" Bottom=\"2\"/></Properties><Link Self=\"l\" "
            "LinkResourceURI=\"file:" + std::string(link) + "\"/></Image></Rectangle></Spread></idPkg:Spread>";
        EXPECT_TRUE(zip.add("Spreads/Spread_a.xml", std::string_view(spread)));
        EXPECT_TRUE(zip.finish());
    }
    // The writer's scope has ended by now, so the archive is finished before its bytes are moved
    // out of the sink.
    return std::move(sink).take();
}

void idml_open_write(const fs::path& path, std::string_view bytes) {
    // Creating the parent first lets the fixture write into folders that do not exist yet. Opening
    // the stream truncates an existing file, which the fixture relies on when it writes the same
    // package name again with another link.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 300 pt wide frame holding a 48 pt headline; at 46 pt high it is cut to
// the headline as InDesign fits one, its first baseline "AscentOffset"
// (written or by default) being the height of "d".
std::vector<std::uint8_t> idml_headline_package(std::string_view frame_prefs, int height = 46) {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        add_idml_start(zip, "Headline.indd", "Story_u1.xml");
        std::string points;
        // The corners run top-left, bottom-left, bottom-right, top-right. Both direction handles
        // sit on their anchor, which makes the sides straight.
        for (const auto& [x, y] : {std::pair{0, 0}, {0, height}, {300, height}, {300, 0}}) {
            points += fmt::format("<PathPointType Anchor=\"{0} {1}\" LeftDirection=\"{0} {1}\" RightDirection=\"{0} {1}\"/>",
                                  x, y);
        }
        // `frame_prefs` is pasted in as raw XML after the frame's properties, so an empty string
        // leaves the first-baseline rule unwritten and tests the default. The transform puts the
        // frame's own (0, 0) at (72, 72).
        const std::string spread =
            "<idPkg:Spread><Spread Self=\"a\"><Page Self=\"p\" GeometricBounds=\"0 0 792 612\"/>"
            "<TextFrame Self=\"tf\" ParentStory=\"u1\" ItemTransform=\"1 0 0 1 72 72\"><Properties><PathGeometry>"
            "<GeometryPathType PathOpen=\"false\"><PathPointArray>" + points +
            "</PathPointArray></GeometryPathType></PathGeometry></Properties>" + std::string(frame_prefs) +
            "</TextFrame></Spread></idPkg:Spread>";
        EXPECT_TRUE(zip.add("Spreads/Spread_a.xml", std::string_view(spread)));
        EXPECT_TRUE(zip.add("Stories/Story_u1.xml", std::string_view(
            "<idPkg:Story><Story Self=\"u1\"><ParagraphStyleRange><CharacterStyleRange PointSize=\"48\">"
            "<Content>Headline</Content></CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>")));
        EXPECT_TRUE(zip.finish());
    }
    return std::move(sink).take();
}

TEST(IdmlOpen, AscentOffsetSetsTheFirstBaselineAtTheHeightOfD) {
    struct Case {
        std::string_view prefs;
        double least;  // the frame's minimum, which the offset never goes below
    };
    // The first two cases expect the same range, which shows that a missing preference and an
    // explicit AscentOffset are handled alike in a frame this low. The third raises the minimum
    // above the height the glyph alone would give.
    const Case cases[] = {
        {"", 0.0},
        {"<TextFramePreference FirstBaselineOffset=\"AscentOffset\"/>", 0.0},
        {"<TextFramePreference FirstBaselineOffset=\"AscentOffset\" MinimumFirstBaselineOffset=\"40\"/>", 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefs);
        velmora_engine::Session session = velmora_engine::new_session();
        base::json::Object params;
        params.insert_or_assign("base64", base::base64_encode(idml_headline_package(c.prefs)));
        auto opened = session.execute("file.openIdml", base::json::Value(std::move(params)));
        ASSERT_TRUE(opened) << error_text(opened);
        const velmora_doc::Document& doc = *session.active_doc()->doc;
        // The story is reached through begin() next, so an empty list has to stop the test here.
        ASSERT_EQ(doc.stories.size(), 1u);
        const auto& story = *doc.stories.begin()->value;
        const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&doc.item(story.frames.front())->content);
        ASSERT_NE(frame, nullptr);
        // The opened document holds this as a fixed distance: the rule becomes Fixed and the
        // measured height is stored as its minimum.
        EXPECT_EQ(frame->options.first_baseline, velmora_doc::item::FirstBaseline::Fixed);
        // A lower-case ascender: well below the 48 pt em, above the x-height.
        EXPECT_GT(frame->options.first_baseline_min, std::max(0.6 * 48, c.least - 0.01));
        EXPECT_LT(frame->options.first_baseline_min, std::max(0.8 * 48, c.least + 0.01));
        // The frame is 46 pt high and the type 48 pt, so the line fits only because its first
        // baseline was placed higher; no text may be left over.
        EXPECT_FALSE(velmora_engine::cmd::place_text::fit(doc, story.id).overset.has_value()) << "the headline is set";
    }
    // Another first-baseline rule, and the ascent of a frame with room for
    // its first line, are kept as written.
    const std::pair<std::string_view, int> kept[] = {{"<TextFramePreference FirstBaselineOffset=\"CapHeight\"/>", 46},
                                                      {"", 100}};
    // The height also selects the expected rule at the end of the loop: 46 stands for the
    // CapHeight case and 100 for the roomy frame. A further case with another height would be
    // judged as Ascent.
    for (const auto& [prefs, height] : kept) {
        velmora_engine::Session session = velmora_engine::new_session();
        base::json::Object params;
        params.insert_or_assign("base64", base::base64_encode(idml_headline_package(prefs, height)));
        ASSERT_TRUE(session.execute("file.openIdml", base::json::Value(std::move(params))));
        const velmora_doc::Document& doc = *session.active_doc()->doc;
        const auto& story = *doc.stories.begin()->value;
        const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&doc.item(story.frames.front())->content);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->options.first_baseline, height == 46 ? velmora_doc::item::FirstBaseline::CapHeight
                                                              : velmora_doc::item::FirstBaseline::Ascent);
    }
}

// The outline of a rectangle from (x0, y0) to (x1, y1) as a page item's properties.
std::string idml_box(int x0, int y0, int x1, int y1) {
    std::string points;
    // Walks down the left side, across the bottom and up the right; the path is marked as not
    // open, so the last side back to (x0, y0) is implied. Coordinates may be negative, which the
    // photo package uses to centre its outline.
    for (const auto& [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}) {
        points += fmt::format("<PathPointType Anchor=\"{0} {1}\" LeftDirection=\"{0} {1}\" RightDirection=\"{0} {1}\"/>",
                              x, y);
    }
    return "<Properties><PathGeometry><GeometryPathType PathOpen=\"false\"><PathPointArray>" + points +
           "</PathPointArray></GeometryPathType></PathGeometry></Properties>";
}

// A 300 pt square frame whose story starts with a 60 × 40 rectangle anchored
// at the column's top-left corner, its bounding-box wrap reaching 8 pt right
// and 6 pt below it, ahead of many lines of text.
std::vector<std::uint8_t> idml_anchored_wrap_package() {
    const auto box = [](int w, int h) { return idml_box(0, 0, w, h); };
    std::string words;
    // The text has to be long enough to leave several lines beside the object and several below
    // it; the test counts both.
    for (int i = 0; i < 80; ++i) words += "word ";
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        add_idml_start(zip, "Wrap.indd", "Story_u1.xml");
        const std::string spread =
            "<idPkg:Spread><Spread Self=\"a\"><Page Self=\"p\" GeometricBounds=\"0 0 792 612\"/>"
            "<TextFrame Self=\"tf\" ParentStory=\"u1\" ItemTransform=\"1 0 0 1 72 72\">" + box(300, 300) +
            "</TextFrame></Spread></idPkg:Spread>";
        EXPECT_TRUE(zip.add("Spreads/Spread_a.xml", std::string_view(spread)));
        // The rectangle stands ahead of the Content element in the same character range, so its
        // anchor is the first thing in the story. Its settings tie the top-left corner to the
        // column edge both ways, which makes the expected position independent of font metrics.
        const std::string story =
            "<idPkg:Story><Story Self=\"u1\"><ParagraphStyleRange><CharacterStyleRange PointSize=\"12\">"
            "<Rectangle Self=\"ar\" ItemTransform=\"1 0 0 1 0 0\">" + box(60, 40) +
            "<TextWrapPreference TextWrapMode=\"BoundingBoxTextWrap\"><Properties><TextWrapOffset Top=\"0\" "
            "Left=\"0\" Bottom=\"6\" Right=\"8\"/></Properties></TextWrapPreference>"
            "<AnchoredObjectSetting AnchoredPosition=\"Anchored\" AnchorPoint=\"TopLeftAnchor\" "
            "HorizontalReferencePoint=\"ColumnEdge\" VerticalReferencePoint=\"ColumnEdge\" "
            "HorizontalAlignment=\"LeftAlign\" VerticalAlignment=\"TopAlign\"/></Rectangle>"
            "<Content>" + words + "</Content></CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>";
        EXPECT_TRUE(zip.add("Stories/Story_u1.xml", std::string_view(story)));
        EXPECT_TRUE(zip.finish());
    }
    return std::move(sink).take();
}

TEST(IdmlOpen, AnchoredObjectsWrapTheLinesBesideThem) {
    velmora_engine::Session session = velmora_engine::new_session();
    base::json::Object params;
    params.insert_or_assign("base64", base::base64_encode(idml_anchored_wrap_package()));
    auto opened = session.execute("file.openIdml", base::json::Value(std::move(params)));
    ASSERT_TRUE(opened) << error_text(opened);
    const velmora_doc::Document& doc = *session.active_doc()->doc;
    ASSERT_EQ(doc.stories.size(), 1u);
    const auto& story = *doc.stories.begin()->value;
    // The rectangle must arrive as an object of the story, not as a separate page item, for its
    // wrap to act on the story's own lines.
    ASSERT_EQ(story.objects.size(), 1u);
    EXPECT_EQ(story.objects[0]->item.wrap.mode, velmora_doc::item::WrapMode::BoundingBox);
    const velmora_compose::ComposedStory composed = velmora_compose::compose_story(doc, story.id, {});
    ASSERT_EQ(composed.frames.size(), 1u);
    const velmora_compose::FrameText& frame = composed.frames[0];
    ASSERT_EQ(frame.objects.size(), 1u);
    const velmora_geom::Rect column = frame.columns[0];
    // Both the object's position and the column rectangle are in the frame's text coordinates, so
    // they can be compared directly.
    EXPECT_EQ(frame.objects[0].pos, (velmora_geom::Point{column.x0, column.y0}));
    std::size_t beside = 0, below = 0;
    for (const velmora_compose::Line& line : frame.lines) {
        // The wrap ends 40 + 6 = 46 pt below the column's top and 60 + 8 = 68 pt from its left
        // edge. A line whose top lies above 46 must start at 68 or further right; the others must
        // return to the column edge.
        if (line.baseline - line.ascent < column.y0 + 46) {
            EXPECT_GE(line.x0, column.x0 + 68);
            ++beside;
        } else {
            EXPECT_DOUBLE_EQ(line.x0, column.x0);
            ++below;
        }
    }
    // Without these counts the loop would also pass if the text never reached one of the two
    // zones, or if no line was composed.
    EXPECT_GT(beside, 1u);
    EXPECT_GT(below, 1u);
}

// A magazine page's shape: a 120 × 100 photo anchored after the first word of
// the story's first paragraph, its top-left corner at the text frame's left
// edge and 9 pt above the anchor line's baseline, its bounding-box wrap
// reaching 10 pt right and 6 pt below it; its outline is centred on its own
// origin, moved by its transform, as layout programs write it. Two
// paragraphs of text run on for many lines beside and below it.
std::vector<std::uint8_t> idml_anchored_photo_package(std::string_view before) {
    const auto& box = idml_box;
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word ";
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        add_idml_start(zip, "Photo.indd", "Story_u1.xml");
        const std::string spread =
            "<idPkg:Spread><Spread Self=\"a\"><Page Self=\"p\" GeometricBounds=\"0 0 792 612\"/>"
            "<TextFrame Self=\"tf\" ParentStory=\"u1\" ItemTransform=\"1 0 0 1 72 72\">" + box(0, 0, 400, 300) +
            "</TextFrame></Spread></idPkg:Spread>";
        EXPECT_TRUE(zip.add("Spreads/Spread_a.xml", std::string_view(spread)));
        // The outline runs from (-60, -50) to (60, 50), giving 120 × 100 around its own origin.
        // The transform's 150.5 and -80.25 are deliberately unlike the place the anchor settings
        // give, so a position taken from the transform would fail the test. AnchorYoffset -9 means
        // 9 pt above the baseline, as y grows downwards.
        const std::string story =
            "<idPkg:Story><Story Self=\"u1\"><ParagraphStyleRange><CharacterStyleRange PointSize=\"10\">"
            "<Content>" + std::string(before) + "</Content>"
            "<Rectangle Self=\"photo\" ContentType=\"GraphicType\" ItemTransform=\"1 0 0 1 150.5 -80.25\">" +
            box(-60, -50, 60, 50) +
            "<TextWrapPreference Inverse=\"false\" ApplyToMasterPageOnly=\"false\" TextWrapSide=\"BothSides\" "
            "TextWrapMode=\"BoundingBoxTextWrap\"><Properties><TextWrapOffset Top=\"0\" Left=\"0\" Bottom=\"6\" "
            "Right=\"10\"/></Properties></TextWrapPreference>"
            "<AnchoredObjectSetting AnchoredPosition=\"Anchored\" SpineRelative=\"false\" LockPosition=\"false\" "
            "PinPosition=\"false\" AnchorPoint=\"TopLeftAnchor\" HorizontalAlignment=\"LeftAlign\" "
            "HorizontalReferencePoint=\"TextFrame\" VerticalAlignment=\"TopAlign\" "
            "VerticalReferencePoint=\"LineBaseline\" AnchorXoffset=\"0\" AnchorYoffset=\"-9\" "
            "AnchorSpaceAbove=\"0\"/></Rectangle>"
            "<Content>" + words + "</Content><Br/><Content>" + words + words +
            "</Content></CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>";
        EXPECT_TRUE(zip.add("Stories/Story_u1.xml", std::string_view(story)));
        EXPECT_TRUE(zip.finish());
    }
    return std::move(sink).take();
}

TEST(IdmlOpen, EveryLineBesideACustomAnchoredPhotoFlowsAroundIt) {
  // The short lead leaves the anchor near the start of the first line. The long one fills much of
  // that line, so moving the text aside can push the anchor down to the next line while the photo
  // must stay where it was.
  for (const std::string_view before : {"Lead ", "Lead words that fill the first line of the paragraph as far as here and on "}) {
    SCOPED_TRACE(before);
    velmora_engine::Session session = velmora_engine::new_session();
    base::json::Object params;
    params.insert_or_assign("base64", base::base64_encode(idml_anchored_photo_package(before)));
    auto opened = session.execute("file.openIdml", base::json::Value(std::move(params)));
    ASSERT_TRUE(opened) << error_text(opened);
    const velmora_doc::Document& doc = *session.active_doc()->doc;
    const auto& story = *doc.stories.begin()->value;
    const velmora_compose::ComposedStory composed = velmora_compose::compose_story(doc, story.id, {});
    ASSERT_EQ(composed.frames.size(), 1u);
    const velmora_compose::FrameText& frame = composed.frames[0];
    ASSERT_EQ(frame.objects.size(), 1u);
    const auto& photo = frame.objects[0];
    const velmora_geom::Rect column = frame.columns[0];
    // Guards the access to the first line, whose baseline fixes the photo's expected height on the
    // page.
    ASSERT_FALSE(frame.lines.empty());
    const auto& first = frame.lines[0];
    // Where the settings put it: at the frame's left edge, 9 pt above the
    // first baseline, where its anchor stands before the text moves aside
    // (then the anchor may go on to the next line, its photo stays).
    EXPECT_DOUBLE_EQ(photo.pos.x, column.x0);
    EXPECT_DOUBLE_EQ(photo.pos.y, first.baseline - 9);
    EXPECT_DOUBLE_EQ(photo.size.width, 120);
    EXPECT_DOUBLE_EQ(photo.size.height, 100);
    // The photo's size plus its wrap offsets: 120 + 10 = 130 wide and 100 + 6 = 106 high. The top
    // and left offsets are 0, so those edges are the photo's own.
    const velmora_geom::Rect wrap{photo.pos.x, photo.pos.y, photo.pos.x + 130, photo.pos.y + 106};
    std::size_t beside = 0, below = 0;
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        const velmora_compose::Line& line = frame.lines[i];
        const double top = line.baseline - line.ascent, bottom = line.baseline + line.descent;
        // A line counts as beside when its ascent-to-descent band overlaps the wrap vertically;
        // merely touching an edge does not count. The first line qualifies: the wrap starts 9 pt
        // above its baseline, so the line's bottom lies below that edge.
        if (top < wrap.y1 && bottom > wrap.y0) {
            // The small tolerance absorbs rounding in the sum that gives the wrap's right edge.
            EXPECT_GE(line.x0, wrap.x1 - 1e-6) << "line " << i << " runs under the photo";
            ++beside;
        } else {
            EXPECT_DOUBLE_EQ(line.x0, column.x0) << "line " << i;
            ++below;
        }
    }
    // Requiring seven lines makes sure the whole height of the photo is tested, not just the line
    // that holds the anchor.
    EXPECT_GE(beside, 7u);
    EXPECT_GT(below, 1u);

    // On the page: no ink inside the photo's wrap box, ink beside and below it.
    // The page drawn with the composition just checked.
    struct Checked final : velmora_render::Compositions {
        std::shared_ptr<const velmora_compose::ComposedStory> story;
        // The arguments are ignored: whichever story the renderer asks for, it receives the stored
        // composition. That is enough here because the document has a single story.
        std::shared_ptr<const velmora_compose::ComposedStory> get(const velmora_doc::Document&, velmora_doc::ids::StoryId,
                                                                  std::optional<std::uint64_t>) override {
            return story;
        }
    } compositions;
    // Has to be set before rendering, since the pointer starts out null. Handing over the measured
    // composition makes the pixel checks speak about the very lines examined above, not a second
    // layout.
    compositions.story = std::make_shared<const velmora_compose::ComposedStory>(composed);
    velmora_render::Renderer renderer;
    const double scale = 2.0;
    const auto page = renderer.render_page(doc, compositions, 0, false, scale, velmora_render::RenderOptions::page_default());
    ASSERT_TRUE(page);
    // The frame's text coordinates are the page's, offset by the frame's place (72, 72).
    const auto ink = [&](double x0, double y0, double x1, double y1) {
        // Counts dark pixels in a rectangle given in points from the column's corner. At scale 2
        // the column's left edge falls on pixel (72 + 0) × 2 = 144. Pixels outside the page are
        // skipped, so a region that runs past the edge is not an error.
        std::size_t dark = 0;
        for (auto y = static_cast<std::uint32_t>((72 + y0) * scale); y < static_cast<std::uint32_t>((72 + y1) * scale); ++y) {
            for (auto x = static_cast<std::uint32_t>((72 + x0) * scale); x < static_cast<std::uint32_t>((72 + x1) * scale); ++x) {
                if (x >= page->width || y >= page->height) continue;
                // Pixels are stored row by row, 4 bytes each. Testing the first channel alone is
                // enough to tell dark text from a light page.
                const std::size_t at = (static_cast<std::size_t>(y) * page->width + x) * 4;
                if (page->pixels[at] < 128) ++dark;
            }
        }
        return dark;
    };
    // The region is drawn in by 1 pt at the left, right and bottom, which keeps softened glyph
    // edges along the border out of the count, and starts 12 pt below the top. The rectangle was
    // written without an image, so dark pixels here would point to text.
    EXPECT_EQ(ink(wrap.x0 - column.x0 + 1, wrap.y0 - column.y0 + 12, wrap.x1 - column.x0 - 1, wrap.y1 - column.y0 - 1), 0u)
        << "text shows inside the photo's wrap box";
    // Ink beside and below proves that the text was really drawn; on a blank page the zero above
    // would mean nothing.
    EXPECT_GT(ink(wrap.x1 - column.x0, wrap.y0 - column.y0 + 12, column.width(), wrap.y1 - column.y0), 0u);
    EXPECT_GT(ink(0, wrap.y1 - column.y0 + 2, column.width(), wrap.y1 - column.y0 + 40), 0u);
  }
}

// A package folder P with Links/photo.png, and a PNG outside it.
class IdmlOpenFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("velmora_idml_open_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left; create_symlink would
        // otherwise throw on an existing link.
        fs::remove_all(root);
        package = root / "P";
        idml_open_write(package / "Links" / "photo.png", idml_open_png_text());
        idml_open_write(root / "outside" / "secret.png", idml_open_png_text());
        // Writing photo.png has already created the Links folder, which the symbolic link needs.
        // Its target is a real PNG, so a test that sees no bytes cannot blame a missing file.
        fs::create_symlink(root / "outside" / "secret.png", package / "Links" / "x.png");
    }
    void TearDown() override { fs::remove_all(root); }

    // The asset of the package opened from P with its image linked as `link`.
    velmora_doc::Asset open_linked(std::string_view link, bool as_bytes = false) {
        const auto bytes = idml_open_linked_package(link);
        const fs::path file = package / "Brochure.idml";
        // The package is written to the folder even when it is passed as bytes, so the two ways of
        // opening differ only in the parameters given to the command.
        idml_open_write(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        base::json::Object params;
        if (as_bytes) params.insert_or_assign("base64", base::base64_encode(bytes));
        else params.insert_or_assign("path", file.string());
        auto opened = session.execute("file.openIdml", base::json::Value(std::move(params)));
        EXPECT_TRUE(opened) << error_text(opened);
        // Opening makes the new package the active document, so the asset comes from this package
        // although the session is shared by the test's earlier calls.
        const auto& assets = session.active_doc()->doc->assets;
        EXPECT_EQ(assets.size(), 1u);
        // Returns a copy, which the caller can keep while it opens further packages. The empty
        // case avoids dereferencing begin() after the size check above has failed, since EXPECT
        // does not stop the test.
        return assets.empty() ? velmora_doc::Asset{} : *assets.begin()->value;
    }

    fs::path root;
    // The folder that holds the .idml file, not the file itself.
    fs::path package;
    // Shared by the calls within one test, while each test gets a fixture, and so a session, of
    // its own.
    velmora_engine::Session session = velmora_engine::new_session();
};

TEST_F(IdmlOpenFolder, LinkedFilesAreReadOnlyFromInsideThePackageFolder) {
    // Found inside P: read, and linked where it was found.
    velmora_doc::Asset inside = open_linked("Links/photo.png");
    EXPECT_FALSE(inside.bytes->empty());
    // The link was written relative to the package but is stored as the absolute path of the file
    // that was found.
    EXPECT_EQ(inside.link, fs::absolute(package / "Links" / "photo.png").string());
    // With no name given, the title is the file name without its .idml ending.
    EXPECT_EQ(session.active_doc()->doc->title, "Brochure");

    struct Case {
        std::string what;
        std::string link;
        bool as_bytes;
    };
    // All three links lead to PNG files that exist, so empty bytes can only come from the rule
    // being tested. The last link is the one that was read successfully above; given as base64,
    // the package has no folder to search.
    const Case refused[] = {
        {"an absolute link outside the folder", (root / "outside" / "secret.png").string(), false},
        {"a symbolic link in the folder that leads outside", "Links/x.png", false},
        {"any link of a package given as bytes", "Links/photo.png", true},
    };
    for (const Case& c : refused) {
        const velmora_doc::Asset asset = open_linked(c.link, c.as_bytes);
        EXPECT_TRUE(asset.bytes->empty()) << c.what;
        // A refused file costs the image its bytes, not its link, so the document still records
        // what the image refers to.
        EXPECT_TRUE(asset.link.has_value()) << c.what;
    }
}

TEST_F(IdmlOpenFolder, OpenAndExportParameters) {
    EXPECT_EQ(error_text(session.execute("file.openIdml", json("{}"))),
              "invalid parameters for `file.openIdml`: missing `path` or `base64`");

    const auto bytes = idml_open_linked_package("Links/photo.png");
    const std::string encoded = base::base64_encode(bytes);
    // Base64 wins over a path, reads no fonts; the name loses its ".idml" endings only.
    for (const auto& [name, title] : {std::pair<std::string, std::string>{"Brochure.idml.idml", "Brochure"},
                                      {"Brochure.IDML", "Brochure.IDML"}}) {
        // The path names a file that does not exist, so a successful open shows that it was never
        // read.
        base::json::Object params{{"base64", encoded}, {"path", (root / "missing.idml").string()}, {"name", name}};
        auto opened = session.execute("file.openIdml", base::json::Value(std::move(params)));
        ASSERT_TRUE(opened) << error_text(opened);
        EXPECT_EQ(opened->find("documentFonts")->as_u64(), 0u);
        // Both lower-case endings are removed from "Brochure.idml.idml", while "Brochure.IDML" is
        // kept whole because the match is case-sensitive.
        EXPECT_EQ(session.active_doc()->doc->title, title);
    }

    // A document with a placed image that has bytes and a link: "no" is not false, so it embeds.
    open_linked("Links/photo.png");
    const auto exported = [&](std::string_view params) {
        auto answer = session.execute("file.exportIdml", json(params));
        EXPECT_TRUE(answer) << error_text(answer);
        // The package must come back in the answer itself: a path of 7 is not a string and is
        // treated as if no path had been given.
        EXPECT_TRUE(answer && answer->find("base64") != nullptr) << params;
        return answer && answer->find("base64") ? answer->find("base64")->as_string() : std::string();
    };
    const std::string embedded = exported("{\"embedImages\": \"no\", \"path\": 7}");
    // Comparing whole packages requires the export to be repeatable: the same document and options
    // must give the same bytes.
    EXPECT_EQ(embedded, exported("{}"));
    // Without this difference, the equality above would also hold if the option had no effect at
    // all.
    EXPECT_NE(embedded, exported("{\"embedImages\": false}"));
}

TEST_F(IdmlOpenFolder, RevertReopensTheExportedPackage) {
    ASSERT_TRUE(session.execute("file.newSample", json("{}")));
    const std::string path = (package / "a.idml").string();
    base::json::Object target{{"path", path}};
    // Saving comes first and ties the document to this path; the export then puts an IDML package
    // in the same place, and that package is what the revert has to read.
    ASSERT_TRUE(session.execute("file.save", base::json::Value(target)));
    ASSERT_TRUE(session.execute("file.exportIdml", base::json::Value(target)));
    // The edit to be undone: it adds a condition after both files were written, so the package
    // does not contain it.
    ASSERT_TRUE(session.execute("condition.new", json("{\"name\": \"Draft\"}")));
    const std::uint64_t revision = session.active_doc()->revision;
    auto reverted = session.execute("file.revert", json("{}"));
    ASSERT_TRUE(reverted) << error_text(reverted);
    // A revert moves the revision forward by one instead of restoring an older number, yet leaves
    // the document counted as unchanged.
    EXPECT_EQ(session.active_doc()->revision, revision + 1);
    EXPECT_FALSE(session.active_doc()->dirty());
    // Holds on to the reverted document, because the next command makes another one active.
    const auto reverted_doc = session.active_doc()->doc;
    // The package's document: the sample's pages, without the edit.
    auto again = session.execute("file.openIdml", base::json::Value(target));
    ASSERT_TRUE(again) << error_text(again);
    const auto& opened = *session.active_doc()->doc;
    // A fresh open of the same file is the yardstick. Had the revert kept "Draft", its condition
    // count would be one higher.
    EXPECT_EQ(reverted_doc->conditions->size(), opened.conditions->size());
    EXPECT_EQ(reverted_doc->all_items().size(), opened.all_items().size());
}

}  // namespace
