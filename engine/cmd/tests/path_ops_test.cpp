// Path operations judged by independent tools: pathfinder areas against
// shapely, text outlines against fontTools' reading of the same glyphs, and
// clipping paths traced from an image ImageMagick draws. The commands'
// parameters, messages and document changes are in the paths_*.jsonl tables.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

#include "base/json/writer.hpp"
#include "base/testing/tools.hpp"
#include "compose/flow/compose.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "fonts/face.hpp"
#include "geom/path.hpp"

namespace engine_cmd_test {
namespace {

using velmora_engine::ItemId;
using velmora_engine::StoryId;
using velmora_geom::Point;
using velmora_geom::path::PathData;
namespace testing_tools = base::testing;

// Both the import probe and the oracle run go through this absolute path, so a module the probe
// finds is one the script can import too; another python3 on the PATH cannot get between them.
constexpr const char* kSystemPython = "/usr/bin/python3";

// The module name lands inside single quotes within a shell command, so it must be a plain module
// name without quotes. Callers turn a false result into a skipped test, not a failed one.
bool python_can_import(const std::string& module) {
    return testing_tools::run_tool(std::string(kSystemPython) + " -c 'import " + module + "'").has_value();
}

// Runs a Python script with `input` on its standard input; its output parsed as JSON.
Value run_python_oracle(const std::string& script, const std::string& input) {
    // The script goes to a file because standard input is already taken by the data. The scratch
    // file has to stay in scope until the tool has finished reading it.
    testing_tools::ScratchFile file(".py");
    file.write(script);
    const auto out = testing_tools::run_tool(std::string(kSystemPython) + " " + file.quoted(), input);
    // A function that returns a value cannot use ASSERT, so a failed run is recorded here and a
    // default Value is returned. Callers then stop on their own is_object or is_array check before
    // reading any fields.
    EXPECT_TRUE(out.has_value()) << "the Python oracle failed";
    return out ? json(*out) : Value();
}

// Returns 0 after recording a failure, so the test carries on with an id that names no created
// item. A successful result must hold an "id" entry, since the lookup is dereferenced unchecked.
ItemId made_item_id(const cmd::Result& r) {
    EXPECT_TRUE(r.has_value()) << error_text(r);
    return r ? r->find("id")->as_u64() : 0;
}

// The reference points into the session's active document, so callers fetch the item again after a
// command instead of holding it across one. The static empty item gives the failure case something
// to refer to that outlives the call.
const velmora_doc::item::Item& item_in_session(const Session& s, ItemId id) {
    const auto* item = s.active_doc()->doc->item(id);
    EXPECT_NE(item, nullptr) << id;
    static const velmora_doc::item::Item none;
    return item ? *item : none;
}

// [[[x, y], …], …]: every sub-path flattened, each taken as closed.
base::json::Value flattened_polygons_json(const PathData& path) {
    base::json::Array polys;
    for (const auto& sp : path.subpaths) {
        // Works on a copy, because the path is const and its own closed flag must stay as it was.
        auto closed = sp;
        closed.closed = true;
        base::json::Array poly;
        // Wrapping one sub-path at a time keeps the point lists apart. Flattening leaves only
        // moves and straight lines, whose end point is p[0]. The tolerance of 0.001 is far below
        // the area margin the test allows.
        PathData{{closed}}.to_bezpath().flatten(0.001, [&](const velmora_geom::PathEl& el) {
            // ClosePath brings no new point, and shapely joins the last point of a ring to the
            // first by itself.
            if (el.kind == velmora_geom::PathEl::Kind::ClosePath) return;
            poly.push_back(Value(base::json::Array{Value(el.p[0].x), Value(el.p[0].y)}));
        });
        polys.push_back(Value(std::move(poly)));
    }
    return Value(std::move(polys));
}

// Reads the operands from back to front: "subtract" keeps the first and "minusBack" the last. The
// final branch serves "exclude" by folding symmetric differences, so a region covered by all three
// shapes stays and one covered by exactly two goes. Sub-paths of one operand are united, which
// suits outlines without holes. buffer(0) rebuilds each polygon as valid geometry before it is
// combined.
constexpr const char* kShapelyOracle = R"(
import json, sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
data = json.load(sys.stdin)
shapes = [unary_union([Polygon(p).buffer(0) for p in operand]) for operand in data["operands"]]
op = data["op"]
if op == "add":
    r = unary_union(shapes)
elif op == "subtract":
    r = shapes[0].difference(unary_union(shapes[1:]))
elif op == "minusBack":
    r = shapes[-1].difference(unary_union(shapes[:-1]))
elif op == "intersect":
    r = shapes[0]
    for s in shapes[1:]:
        r = r.intersection(s)
else:
    r = shapes[0]
    for s in shapes[1:]:
        r = r.symmetric_difference(s)
print(json.dumps({"area": r.area, "perimeter": r.length}))
)";

TEST(PathfinderOracle, ResultAreasAgreeWithShapely) {
    if (!python_can_import("shapely")) GTEST_SKIP() << "no python3 shapely";
    for (const char* op : {"add", "subtract", "intersect", "exclude", "minusBack"}) {
        SCOPED_TRACE(op);
        // Each operation gets a new session, because the command changes the items it combines.
        Session s = session_with_document();
        const ItemId circle = made_item_id(s.execute("frame.create", json(R"({"rect": [40, 40, 160, 160], "shape": "ellipse", "content": "unassigned"})")));
        const ItemId rect = made_item_id(s.execute("frame.create", json(R"({"rect": [50, 20, 250, 120], "content": "unassigned"})")));
        const ItemId star = made_item_id(s.execute("frame.create", json(R"({"rect": [60, 60, 200, 200], "shape": "polygon", "sides": 5, "starInset": 50, "content": "unassigned"})")));
        base::json::Array operands;
        // The outlines are captured before the pathfinder command runs, while the operands still
        // have their original shapes. The order circle, rect, star matches the ids passed to the
        // command and decides what the script treats as first and last.
        for (const ItemId id : {circle, rect, star}) operands.push_back(flattened_polygons_json(item_in_session(s, id).path));
        const ItemId survivor = made_item_id(s.execute(
            "object.pathfinder", json(std::string(R"({"op": ")") + op + R"(", "ids": [)" + std::to_string(circle) + "," +
                                      std::to_string(rect) + "," + std::to_string(star) + "]}")));
        const PathData& result = item_in_session(s, survivor).path;
        double area = 0.0;
        // Signed areas are summed so that a hole, wound against its outer contour, is taken off:
        // an outer area of 100 and a hole of -30 give 70. Taking absolute values per sub-path
        // would give 130.
        for (const auto& sp : result.subpaths) area += sp.signed_area();
        const Value request(base::json::Object{{"op", Value(op)}, {"operands", Value(std::move(operands))}});
        const Value oracle = run_python_oracle(kShapelyOracle, base::json::to_compact(request).value_or(""));
        ASSERT_TRUE(oracle.is_object());
        const double want = oracle.find("area")->as_f64();
        const double perimeter = oracle.find("perimeter")->as_f64();
        // Rules out an empty result, where two areas of zero would agree without proving anything.
        EXPECT_GT(want, 1.0);
        // The margin grows with the outline's length, as an error in placing the boundary does. A
        // perimeter of 400 allows an area difference of 4, the same as moving the whole edge by
        // about 0.01.
        EXPECT_NEAR(area, want, 0.01 * perimeter);
    }
}

// --- text outlines -----------------------------------------------------------------

constexpr const char* kFontToolsOracle = R"(
import json, math, sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen

class Recorder(BasePen):
    def __init__(self, glyphs):
        super().__init__(glyphs)
        self.subpaths = []
    def _moveTo(self, p):
        self.subpaths.append([[p, p, p]])
    def _lineTo(self, p):
        self.subpaths[-1].append([p, p, p])
    def _curveToOne(self, c1, c2, p):
        anchors = self.subpaths[-1]
        anchors[-1][2] = c1
        anchors.append([p, c2, p])
    def _closePath(self):
        anchors = self.subpaths[-1]
        if len(anchors) > 1 and math.dist(anchors[-1][0], anchors[0][0]) <= 1e-7:
            anchors[0][1] = anchors[-1][1]
            anchors.pop()
    def _endPath(self):
        pass

data = json.load(sys.stdin)
font = TTFont(data["font"])
glyphs = font.getGlyphSet()
order = font.getGlyphOrder()
lines = []
for line in data["lines"]:
    out = []
    for g in line:
        pen = Recorder(glyphs)
        glyphs[order[g["glyph"]]].draw(pen)
        sx, sy, gx, gy = g["sx"], g["sy"], g["x"], g["y"]
        # Font units are y-up; on the page y points down.
        place = lambda q: [sx * q[0] + gx, -sy * q[1] + gy]
        for sub in pen.subpaths:
            out.append([[place(a[0]), place(a[1]), place(a[2])] for a in sub])
    lines.append(out)
print(json.dumps(lines))
)";

TEST(OutlinesOracle, GlyphOutlinesMatchFontTools) {
    constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(kDejaVu) || !python_can_import("fontTools")) GTEST_SKIP() << "no DejaVu Sans or fontTools";
    Session s = session_with_document();
    const auto made = s.execute("frame.create", json(R"({"rect": [20, 30, 320, 230], "content": "text", "text": "Rag & Bone\nqued?", "caret": false})"));
    ASSERT_TRUE(made) << error_text(made);
    const ItemId frame = made->find("id")->as_u64();
    const StoryId story = made->find("story")->as_u64();
    // Selects the whole story so that the style reaches every character: 10 in the first line, 1
    // for the line break and 5 in the second make 16. Changing the text means changing this focus.
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = story, .anchor = 0, .focus = 16, .frame = frame};
    const auto styled = s.execute("type.char", json(R"({"attrs": {"fontFamily": "DejaVu Sans", "fontStyle": "Book", "size": 24}})"));
    ASSERT_TRUE(styled) << error_text(styled);

    // What the composer placed, as the oracle's input.
    const auto composed = velmora_compose::compose_story(*s.active_doc()->doc, story, {});
    // The composition is taken before type.createOutlines changes the document.
    const auto text = std::ranges::find(composed.frames, frame, &velmora_compose::FrameText::item);
    ASSERT_NE(text, composed.frames.end());
    ASSERT_EQ(text->lines.size(), 2u);
    base::json::Array lines;
    for (const auto& line : text->lines) {
        base::json::Array glyphs;
        for (const velmora_compose::PlacedGlyph& g : line.glyphs) {
            ASSERT_TRUE(g.face);
            const auto* file = g.face->source.file();
            // Glyph numbers mean something only within their own font. A glyph taken from a
            // fallback face would be looked up in the wrong file by the oracle, so the test stops
            // here.
            ASSERT_TRUE(file && file->filename() == "DejaVuSans.ttf") << g.face->family;
            if (!g.visible) continue;
            // The scales take font units to page units, and x and y give the glyph's origin. With
            // sy 0.01 and an origin at y 50, a point 700 units above the baseline lands at 50 - 7
            // = 43.
            glyphs.push_back(Value(base::json::Object{{"glyph", Value(std::uint64_t{g.glyph})},
                                                      {"sx", Value(g.x_scale)},
                                                      {"sy", Value(g.y_scale)},
                                                      {"x", Value(g.x)},
                                                      {"y", Value(line.baseline + g.y)}}));
        }
        lines.push_back(Value(std::move(glyphs)));
    }
    const Value request(base::json::Object{{"font", Value(kDejaVu)}, {"lines", Value(std::move(lines))}});
    // The script records each contour as anchors of three points: position, incoming handle,
    // outgoing handle. On straight segments the handles equal the position. BasePen turns the
    // font's quadratic curves into cubic ones before the recorder sees them.
    const Value want = run_python_oracle(kFontToolsOracle, base::json::to_compact(request).value_or(""));
    ASSERT_TRUE(want.is_array());

    const auto outlined = s.execute("type.createOutlines", json("{\"ids\": [" + std::to_string(frame) + "]}"));
    ASSERT_TRUE(outlined) << error_text(outlined);
    const ItemId group = outlined->find("ids")->as_array()[0].as_u64();
    const auto& members = item_in_session(s, group).group()->items;
    ASSERT_EQ(members.size(), 2u);  // one path per line, all black
    // The group carries the frame's text transform; its members none of their own.
    EXPECT_EQ(item_in_session(s, group).xf, velmora_geom::Affine{});
    // The loop below compares raw path coordinates with composed positions, which works only while
    // no transform lies between them.
    EXPECT_EQ(members[1]->xf, velmora_geom::Affine{});
    for (std::size_t line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        const PathData& got = members[line]->path;
        const auto& expected = want.as_array()[line].as_array();
        // Contours are matched by index, so the outlines must follow glyph order along the line
        // and then the font's own contour order.
        ASSERT_EQ(got.subpaths.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const auto& anchors = expected[k].as_array();
            // A closing anchor that falls on the first one is merged into it, passing on its
            // incoming handle. A move followed by three curves back to the start thus counts as
            // three anchors, not four.
            ASSERT_EQ(got.subpaths[k].anchors.size(), anchors.size()) << "contour " << k;
            for (std::size_t i = 0; i < anchors.size(); ++i) {
                const auto& a = got.subpaths[k].anchors[i];
                // The order position, in, out has to match the triples the script writes.
                const Point points[3] = {a.p, a.in, a.out};
                for (std::size_t j = 0; j < 3; ++j) {
                    const auto& xy = anchors[i].as_array()[j].as_array();
                    EXPECT_NEAR(points[j].x, xy[0].as_f64(), 1e-6) << "contour " << k << " anchor " << i;
                    EXPECT_NEAR(points[j].y, xy[1].as_f64(), 1e-6) << "contour " << k << " anchor " << i;
                }
            }
        }
    }
}

// --- clipping paths ------------------------------------------------------------------

// A session whose document holds a graphic frame placing the PNG file given.
struct PlacedPngFrame {
    Session session = session_with_document();
    ItemId frame = 0;
};

// Builds the placed image by editing the document directly. Returns nullopt if the file is missing
// or empty, the frame cannot be created or the edit fails.
std::optional<PlacedPngFrame> place_png_frame(const std::filesystem::path& png, double width, double height) {
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    PlacedPngFrame placed;
    const auto made = placed.session.execute(
        "frame.create", json("{\"rect\": [0, 0, " + std::to_string(width) + ", " + std::to_string(height) + "]}"));
    if (!made) return std::nullopt;
    placed.frame = made->find("id")->as_u64();
    // Asset and frame content change in a single edit. The callback moves the bytes out of the
    // enclosing function, so it can deliver them only once.
    auto done = placed.session.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
        const velmora_doc::ids::AssetId asset = doc.take_id();
        doc.assets.insert_or_assign(asset, base::Shared<velmora_doc::Asset>(velmora_doc::Asset{
                                               .id = asset, .name = "disc.png", .mime = "image/png",
                                               .bytes = velmora_doc::Bytes(std::move(bytes))}));
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset;
        // The graphic is given the same size as the frame; callers pass the image's pixel
        // dimensions, so one pixel equals one document unit.
        graphic.size = {width, height};
        // Starts with automatic fitting on, so that the disc test can see the command turn it off.
        graphic.auto_fit = velmora_doc::item::Fitting::FillProportionally;
        doc.item_mut(placed.frame)->content = graphic;
        return Value();
    });
    if (!done) return std::nullopt;
    return placed;
}

TEST(ClippingPathOracle, AnOpaqueDiscTracesToItsArea) {
    if (!testing_tools::have_tool("convert")) GTEST_SKIP() << "no ImageMagick";
    testing_tools::ScratchFile disc(".png");
    // The circle is given by its centre and a point on its edge, so the radius is 250 - 50 = 200.
    // PNG32 keeps the alpha channel, which separates the disc from its transparent surroundings.
    ASSERT_TRUE(testing_tools::run_tool("convert -size 500x500 xc:none -fill black -draw 'circle 250,250 250,50' PNG32:" +
                                        disc.quoted()));
    auto placed = place_png_frame(disc.path(), 500, 500);
    ASSERT_TRUE(placed);
    const auto r = placed->session.execute("object.clippingPath", json("{\"ids\": [" + std::to_string(placed->frame) + "]}"));
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(*r, json(R"({"changed": 1})"));
    const auto& item = item_in_session(placed->session, placed->frame);
    EXPECT_EQ(item.shape, velmora_doc::item::Shape::Path);
    ASSERT_EQ(item.path.subpaths.size(), 1u);
    const double want = std::numbers::pi * 200 * 200;
    // The absolute value leaves the direction of the traced outline open. An area error of 2%
    // corresponds to about 1% of the radius, or 2 units out of 200.
    EXPECT_NEAR(std::abs(item.path.subpaths[0].signed_area()) / want, 1.0, 0.02);
    const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->auto_fit, velmora_doc::item::Fitting::None);
}

TEST(ClippingPathOracle, AnEmptyImageHasNothingToTrace) {
    if (!testing_tools::have_tool("convert")) GTEST_SKIP() << "no ImageMagick";
    testing_tools::ScratchFile clear(".png");
    ASSERT_TRUE(testing_tools::run_tool("convert -size 64x64 xc:none PNG32:" + clear.quoted()));
    auto placed = place_png_frame(clear.path(), 64, 64);
    ASSERT_TRUE(placed);
    // Copies the document itself, not the pointer to it, so that the comparison at the end has the
    // earlier state to check against.
    const auto before = *placed->session.active_doc()->doc;
    const auto r = placed->session.execute("object.clippingPath", json("{\"ids\": [" + std::to_string(placed->frame) + "]}"));
    // The whole message is compared, so any change to its wording has to be made here too.
    EXPECT_EQ(error_text(r), "invalid parameters for `object.clippingPath`: nothing to trace (the image is empty at this threshold)");
    EXPECT_TRUE(*placed->session.active_doc()->doc == before);
}

// --- collapsed items ----------------------------------------------------------------------

// A failed command on an item scaled to nothing leaves a document that saves.
TEST(CollapsedItems, AFailedEditLeavesADocumentThatSaves) {
    Session s = session_with_document();
    const ItemId id = made_item_id(s.execute("frame.create", json(R"({"rect": [0, 0, 100, 100], "content": "unassigned"})")));
    // The four zero coefficients send every point of the item to (10, 10), so the transform has no
    // inverse. The anchor is then requested at that very point.
    auto set = s.edit([&](velmora_engine::Document& doc, velmora_engine::Selection&) -> cmd::Result {
        (void)doc.item_mut(id)->set_xf(velmora_geom::Affine::from_coeffs(0, 0, 0, 0, 10, 10));
        return Value();
    });
    ASSERT_TRUE(set);
    const auto r = s.execute("path.addAnchor", json("{\"id\": " + std::to_string(id) + ", \"at\": [10, 10]}"));
    EXPECT_EQ(error_text(r), "invalid parameters for `path.addAnchor`: the object's transform cannot be inverted");
    // Saving runs in the same session, straight after the rejected command, so it sees whatever
    // state that command left behind.
    const auto saved = s.execute("file.serialize", Value(base::json::Object{}));
    ASSERT_TRUE(saved) << error_text(saved);
    EXPECT_GT(saved->find("bytes")->as_u64(), 0u);
}

}  // namespace
}  // namespace engine_cmd_test
