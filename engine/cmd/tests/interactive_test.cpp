// Placed-PDF layers and media frames: the parts of the interactive objects
// that need embedded file bytes, which the case tables cannot carry.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/json/record.hpp"
#include "base/testing/pdf_files.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/interactive/media.hpp"
#include "geom/shapes.hpp"
#include "render/renderer.hpp"
#include "helpers.hpp"

namespace engine_cmd_test {
namespace {

using velmora_doc::item::Graphic;
using velmora_doc::item::Item;
using velmora_geom::Rect;

// A document with graphic frames showing the given files, and one empty frame.
struct PlacedDoc {
    Session session = velmora_engine::new_session();
    // In the order of the files given: frames[i] shows file i.
    std::vector<std::uint64_t> frames;
    // Id of the frame that has no content, used as a target that is neither a placed PDF nor
    // media.
    std::uint64_t empty = 0;
};

// Builds the whole document first and moves it into the session at the end. Nothing is selected
// here, so tests of commands that need a selection set one themselves.
PlacedDoc placed_document(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    PlacedDoc out;
    velmora_engine::Document doc = one_page_document();
    const auto layer = doc.layers->front().id;
    // Frames are 100 high and start 120 apart, so three files take up 0 to 340 and stay clear of
    // the empty frame, which starts at 400. A fourth would lie from 360 to 460 and overlap it.
    double y = 0;
    for (const auto& [mime, bytes] : files) {
        velmora_doc::Asset asset;
        // Asset and item ids come from the document's own counter, so they don't clash with each
        // other.
        asset.id = doc.take_id();
        asset.name = "file";
        asset.mime = mime;
        asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>(bytes));
        doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
        auto frame = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                velmora_geom::shapes::rectangle(Rect{0, y, 300, y + 100}));
        // The graphic has the same 300 by 100 size as its frame.
        frame->content = Graphic{.asset = asset.id, .size = {300, 100}};
        // The id is read before the next statement moves the item away.
        out.frames.push_back(frame->id);
        EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*frame), std::nullopt));
        y += 120;
    }
    auto empty = Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                            velmora_geom::shapes::rectangle(Rect{50, 400, 150, 450}));
    // As above, the id has to be taken before the item is moved into the document.
    out.empty = empty->id;
    EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(*empty), std::nullopt));
    out.session.add_document(DocState(std::move(doc)));
    return out;
}

// JSON text with the keys in the order the writer gives them.
std::string canon(std::string_view text) {
    auto written = base::json::write_compact(json(text));
    return written ? *written : std::string();
}

// Folds success and failure into one string, so a test can state either outcome in a single
// comparison. The "error: " prefix keeps a refusal apart from a written answer.
std::string run_text(Session& s, std::string_view command, std::string_view params) {
    auto r = s.execute(command, json(params));
    if (!r) return "error: " + r.error().text();
    auto text = base::json::write_compact(*r);
    return text ? *text : std::string("(unwritable)");
}

TEST(PdfLayerOptions, ListsHidesAndRestoresLayers) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G'};
    PlacedDoc d = placed_document({{"application/pdf", three_layer_pdf()},
                                   {"application/pdf", std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', 'x'}},
                                   {"image/png", png}});
    Session& s = d.session;
    const auto pdf = d.frames[0];
    // The listing is offered only with something selected, even for a named item.
    s.active_doc()->selection.items = {d.empty};
    const auto id = [](std::uint64_t n) { return fmt::format("{{\"id\": {}}}", n); };
    // With no override, visible repeats the file's own default: A and B are shown and C is hidden.
    EXPECT_EQ(run_text(s, "object.pdfLayers", id(pdf)),
              canon(R"([{"name":"A","visible":true,"default":true},{"name":"B","visible":true,"default":true},)"
                    R"({"name":"C","visible":false,"default":false}])"));
    // A list overrides the file for every layer; a name the file lacks hides nothing.
    EXPECT_EQ(run_text(s, "object.layerOptions", fmt::format(R"({{"ids": [{}, {}], "hidden": ["A", 3, "Z"]}})", pdf, d.empty)),
              R"({"hidden":["A","Z"]})");
    // C turns visible although its default is false, because the list doesn't name it. The default
    // member goes on giving the file's own state.
    EXPECT_EQ(run_text(s, "object.pdfLayers", id(pdf)),
              canon(R"([{"name":"A","visible":false,"default":true},{"name":"B","visible":true,"default":true},)"
                    R"({"name":"C","visible":true,"default":false}])"));
    // The other target is set as well.
    EXPECT_EQ(s.active_doc()->doc->item(d.empty)->pdf_hidden_layers, (std::vector<std::string>{"A", "Z"}));
    // An empty list takes the override away; it doesn't mean "hide nothing". C is therefore hidden
    // again, as the next check shows.
    EXPECT_EQ(run_text(s, "object.layerOptions", fmt::format(R"({{"ids": [{}], "hidden": []}})", pdf)), R"({"hidden":[]})");
    EXPECT_EQ(run_text(s, "object.pdfLayers", id(pdf)).find(R"("name":"C","visible":false)") != std::string::npos, true);

    // Unreadable PDF bytes have no layers; other items are no placed PDF.
    EXPECT_EQ(run_text(s, "object.pdfLayers", id(d.frames[1])), "[]");
    EXPECT_EQ(run_text(s, "object.pdfLayers", id(d.frames[2])),
              "error: invalid parameters for `object.pdfLayers`: not a placed PDF");
    // Neither target is a placed PDF, so the command refuses, unlike the earlier call in which the
    // empty frame came along with one.
    EXPECT_EQ(run_text(s, "object.layerOptions", fmt::format(R"({{"ids": [{}, {}], "hidden": ["A"]}})", d.frames[2], d.empty)),
              "error: invalid parameters for `object.layerOptions`: select a placed PDF");
    s.active_doc()->selection = {};
    // The id is the same one that worked before; the cleared selection alone makes the command
    // unavailable.
    EXPECT_EQ(run_text(s, "object.pdfLayers", id(pdf)), "error: command `object.pdfLayers` is not available right now: nothing selected");
}

TEST(PdfLayerOptions, AHiddenLayerIsNotDrawn) {
    PlacedDoc d = placed_document({{"application/pdf", three_layer_pdf()}});
    Session& s = d.session;
    // Each call uses a new renderer, so a picture can't come from something an earlier renderer
    // kept. A failed render gives an empty vector.
    const auto png = [&] {
        velmora_render::Renderer renderer;
        velmora_render::NoCompositions compositions;
        const auto image = renderer.render_page(*s.active_doc()->doc, compositions, 0, false, 0.5,
                                                velmora_render::RenderOptions::page_default());
        return image ? image->to_png() : std::vector<std::uint8_t>{};
    };
    const auto before = png();
    // Without this, two failed renders would count as equal in the last comparison.
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(s.execute("object.layerOptions", json(fmt::format(R"({{"ids": [{}], "hidden": ["A"]}})", d.frames[0]))));
    EXPECT_NE(png(), before);
    ASSERT_TRUE(s.execute("object.layerOptions", json(fmt::format(R"({{"ids": [{}], "hidden": []}})", d.frames[0]))));
    // Dropping the override must restore the picture byte for byte, not just bring the layer back.
    EXPECT_EQ(png(), before);
}

// The id must belong to an existing item, as the pointer is dereferenced unchecked. Tests call
// this again after a command instead of holding on to the reference.
const Item& media_item(const Session& s, std::uint64_t id) { return *s.active_doc()->doc->item(id); }

std::string media_base64(std::string_view text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return base::base64_encode(bytes);
}

// Bounds of the frame's path, not of its content. The path must have bounds, since the optional is
// not checked.
Rect media_box(const Session& s, std::uint64_t id) { return *media_item(s, id).path.bounds(); }

TEST(MediaFrames, PlacesVideoAndSoundAtTheMarginCorner) {
    PlacedDoc d = placed_document({});
    Session& s = d.session;
    // With an empty frame selected the media would go into that frame, so the selection is cleared
    // before each placing that should make a new one.
    s.active_doc()->selection = {};
    const auto& page = s.active_doc()->doc->spread(velmora_doc::edit::SpreadRef::doc(0))->pages.front();
    // Worked out as plain numbers before anything is placed, so the edits below can't affect them.
    const double left = page.x + page.margins.inside;
    const double top = page.margins.top;
    const std::vector<std::uint8_t> clip{1, 2, 3};

    auto video = velmora_engine::cmd::media::place_media(s, json("{}"), "clip.mp4", "video/mp4", clip, "/m/clip.mp4");
    ASSERT_TRUE(video.has_value()) << video.error().text();
    const auto first = video->find("id")->as_u64();
    // A video placed without a frame gets 320 by 180, with its top left corner where the margins
    // meet.
    EXPECT_EQ(media_box(s, first), (Rect{left, top, left + 320, top + 180}));
    // The new frame becomes the selection, which is why media.get can be called below without an
    // id.
    EXPECT_EQ(s.active_doc()->selection.items, std::vector<std::uint64_t>{first});
    const auto* graphic = std::get_if<Graphic>(&media_item(s, first).content);
    ASSERT_NE(graphic, nullptr);
    // The frame's path lies at page coordinates, while the graphic keeps its size apart and is
    // moved to the same corner by its transform.
    EXPECT_EQ(graphic->xf, velmora_geom::Affine::translate({left, top}));
    EXPECT_EQ(graphic->size, (std::array<double, 2>{320, 180}));
    EXPECT_EQ(run_text(s, "media.get", "{}"),
              canon(R"({"kind":"video","name":"clip.mp4","playOnPageLoad":false,"loop":false,"controls":true,"poster":null})"));

    s.active_doc()->selection = {};
    // Just x is given, so y still comes from the top margin. The box runs from 10 to 10 + 320 =
    // 330.
    auto again = velmora_engine::cmd::media::place_media(s, json(R"({"x": 10})"), "clip.mp4", "video/mp4", clip, "/m/clip.mp4");
    ASSERT_TRUE(again.has_value());
    // Placing the same file a second time makes a new frame but reuses the asset.
    EXPECT_EQ(again->find("asset")->as_u64(), video->find("asset")->as_u64());
    EXPECT_EQ(media_box(s, again->find("id")->as_u64()), (Rect{10, top, 330, top + 180}));

    s.active_doc()->selection = {};
    auto song = velmora_engine::cmd::media::place_media(s, json("{}"), "song.mp3", "audio/mpeg", {9}, std::nullopt);
    ASSERT_TRUE(song.has_value());
    // A sound gets a smaller frame than a video, 200 by 48, at the same corner.
    EXPECT_EQ(media_box(s, song->find("id")->as_u64()), (Rect{left, top, left + 200, top + 48}));
    EXPECT_NE(run_text(s, "media.get", "{}").find(R"("kind":"audio")"), std::string::npos);

    auto bad_spread = velmora_engine::cmd::media::place_media(s, json(R"({"spread": -1})"), "a.mp3", "audio/mpeg", {1}, {});
    // The message names `file.place` although the placer is called directly, because its
    // parameters are those of that command.
    EXPECT_EQ(error_text(bad_spread), "invalid parameters for `file.place`: `spread` must be a non-negative integer");
}

TEST(MediaFrames, FilePlaceHandsMoviesAndSoundsToTheMediaPlacer) {
    PlacedDoc d = placed_document({});
    Session& s = d.session;
    s.active_doc()->selection = {};
    // No media type is sent and the bytes are just the word "movie", so the name's ending is what
    // marks this as a video.
    auto placed = s.execute("file.place", json(fmt::format(R"({{"base64": "{}", "name": "clip.mp4"}})", media_base64("movie"))));
    ASSERT_TRUE(placed.has_value()) << placed.error().text();
    // The answer carries a media flag, so a caller can tell that the file was placed as media.
    EXPECT_TRUE(placed->find("media") && placed->find("media")->as_bool());
    EXPECT_NE(run_text(s, "media.get", "{}").find(R"("kind":"video")"), std::string::npos);
}

TEST(MediaFrames, FillsTheSelectedEmptyFrameKeepingItsGeometry) {
    PlacedDoc d = placed_document({});
    Session& s = d.session;
    s.active_doc()->selection.items = {d.empty};
    auto placed = velmora_engine::cmd::media::place_media(s, json("{}"), "m.mov", "video/quicktime", {1, 2}, {});
    ASSERT_TRUE(placed.has_value()) << placed.error().text();
    // The answer gives the frame's own id: it was filled, and no new one was made.
    EXPECT_EQ(placed->find("id")->as_u64(), d.empty);
    EXPECT_EQ(media_box(s, d.empty), (Rect{50, 400, 150, 450}));
    // The size comes from the frame, 150 - 50 = 100 by 450 - 400 = 50, and not from the 320 by 180
    // used for a new video frame.
    EXPECT_EQ(std::get<Graphic>(media_item(s, d.empty).content).size, (std::array<double, 2>{100, 50}));
    EXPECT_NE(run_text(s, "media.get", "{}").find(R"("kind":"video")"), std::string::npos);

    s.active_doc()->selection = {};
    // A type that is neither video nor sound is still placed, and media.get then answers with a
    // null kind instead of an error.
    auto other = velmora_engine::cmd::media::place_media(s, json("{}"), "x.bin", "application/x-thing", {1}, {});
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(run_text(s, "media.get", "{}").find(R"("kind":null)"), std::string::npos);
}

TEST(MediaFrames, OptionsAndPosters) {
    PlacedDoc d = placed_document({});
    Session& s = d.session;
    auto placed = velmora_engine::cmd::media::place_media(s, json("{}"), "clip.mp4", "video/mp4", {1}, {});
    ASSERT_TRUE(placed.has_value());
    const auto media = placed->find("id")->as_u64();
    // A piece of JSON that the requests below are put together from.
    const std::string ids = fmt::format(R"("ids": [{}])", media);

    // This is a copy, not a reference, so the comparison after the command is with the earlier
    // state.
    const auto before = media_item(s, media).media;
    // A value of the wrong type is ignored, not refused: the answer is null, as for a real change,
    // so the item itself has to be looked at.
    EXPECT_EQ(run_text(s, "media.options", "{" + ids + R"(, "loop": "yes"})"), "null");
    EXPECT_EQ(media_item(s, media).media, before);
    EXPECT_EQ(run_text(s, "media.options", "{" + ids + R"(, "loop": true, "controls": false})"), "null");
    EXPECT_TRUE(media_item(s, media).media->loop);
    EXPECT_FALSE(media_item(s, media).media->controls);

    EXPECT_EQ(run_text(s, "media.options", fmt::format(R"({{"ids": [{}], "loop": true}})", d.empty)),
              "error: invalid parameters for `media.options`: select a video or sound");
    const std::string text_poster = media_base64("just words");
    // The base64 decodes without trouble; it is the decoded text that is refused, as it isn't an
    // image.
    EXPECT_EQ(run_text(s, "media.options", "{" + ids + R"(, "poster": {"base64": ")" + text_poster + R"(", "name": "p.txt"}})"),
              "error: invalid parameters for `media.options`: the poster isn't a readable image");
    // An empty object is a poster without a source and is an error, unlike null, which removes the
    // poster. The message names `place` and not `media.options`.
    EXPECT_EQ(run_text(s, "media.options", "{" + ids + R"(, "poster": {}})"),
              "error: invalid parameters for `place`: missing `path` or `base64`");

    // A poster is one asset for all targets; null takes it away.
    const std::string svg = media_base64(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10"/></svg>)");
    EXPECT_EQ(run_text(s, "media.options", "{" + ids + R"(, "poster": {"base64": ")" + svg + R"(", "name": "p.svg"}})"), "null");
    ASSERT_TRUE(media_item(s, media).media->poster.has_value());
    // The item holds just the poster's asset id, so type and pixels are read from the document's
    // assets.
    const auto& poster = s.active_doc()->doc->assets.find(*media_item(s, media).media->poster)->get();
    EXPECT_EQ(poster.mime, "image/svg+xml");
    EXPECT_TRUE(poster.pixels.has_value());
    EXPECT_EQ(run_text(s, "media.options", "{" + ids + R"(, "poster": null})"), "null");
    EXPECT_NE(run_text(s, "media.get", fmt::format(R"({{"id": {}}})", media)).find(R"("poster":null)"), std::string::npos);
    // The empty frame has neither a video nor a sound, so naming it is an error. That differs from
    // the null kind given for placed media of an unknown type.
    EXPECT_EQ(run_text(s, "media.get", fmt::format(R"({{"id": {}}})", d.empty)),
              "error: invalid parameters for `media.get`: not a video or sound");
}

// The listing is kept while the document's hyperlinks stay the same list:
// after each change it answers what the list itself holds, entry by entry.
TEST(HyperlinkListing, FollowsEveryChangeOfTheList) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(one_page_document()));
    // Builds the expected listing from the stored links on every call and keeps nothing between
    // steps, so a stale listing shows up as a difference.
    const auto listed_as_stored = [&] {
        base::json::Array out;
        for (const velmora_doc::Hyperlink& link : s.active_doc()->doc->hyperlinks.get())
            out.push_back(base::json::to_value(link).value_or(Value()));
        return Value(std::move(out));
    };
    const auto link_id = [&](std::size_t i) { return s.active_doc()->doc->hyperlinks.get().at(i).id; };
    const std::vector<std::pair<std::string_view, std::function<std::string()>>> steps = {
        {"hyperlink.create", [] { return R"({"url": "https://example.org/\"q\"", "ids": [20, 21]})"; }},
        {"hyperlink.create", [] { return R"({"email": "a@b.c", "name": "Mail \u00e9", "ids": [22]})"; }},
        {"hyperlink.create", [] { return R"({"page": 3, "ids": [23]})"; }},
        {"selection.set", [] { return R"({"ids": [20]})"; }},
        {"hyperlink.edit", [&] { return fmt::format(R"({{"id": {}, "name": "Renamed"}})", link_id(0)); }},
        {"hyperlink.delete", [&] { return fmt::format(R"({{"id": {}}})", link_id(1)); }},
        {"edit.undo", [] { return "{}"; }},
        {"edit.redo", [] { return "{}"; }},
    };
    for (const auto& [command, params] : steps) {
        // Called right before its step and just once, so the trace shows exactly what the command
        // was sent.
        const std::string sent = params();
        SCOPED_TRACE(std::string(command) + " " + sent);
        auto done = s.execute(command, json(sent));
        ASSERT_TRUE(done) << error_text(done);
        // The listing is asked for after every step, so one is already kept when the next change
        // comes. The selection step leaves the links as they are, and undo and redo change them
        // without a hyperlink command.
        auto listed = s.execute("hyperlink.list", json("{}"));
        ASSERT_TRUE(listed) << error_text(listed);
        EXPECT_EQ(*listed, listed_as_stored());
    }
    EXPECT_EQ(s.execute("hyperlink.list", json("{}"))->as_array().size(), 3u);
}

}  // namespace
}  // namespace engine_cmd_test
