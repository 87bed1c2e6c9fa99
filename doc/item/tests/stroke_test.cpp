#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/item/stroke.hpp"
#include "doc/item/stroke_type.hpp"

namespace {

using namespace velmora_doc::item;
namespace json = base::json;
using json::testing::compact;
using json::testing::read_json;

constexpr std::string_view kDefaultText =
    R"({"swatch":"[Black]","tint":1.0,"weight":1.0,"type":{"kind":"solid"},"align":"center","cap":"butt",)"
    R"("join":"miter","miterLimit":4.0,"start":"none","end":"none","gapSwatch":"[None]","gapTint":1.0,)"
    R"("overprint":false)";

// --- Stroke -------------------------------------------------------------------

TEST(StrokeJson, EmptyObjectIsTheDefaultAndWritesTheThirteenKeys) {
    auto stroke = read_json<Stroke>("{}");
    ASSERT_TRUE(stroke) << stroke.error();
    EXPECT_EQ(*stroke, Stroke{});
    EXPECT_EQ(stroke->swatch, "[Black]");
    EXPECT_EQ(compact(*stroke), std::string(kDefaultText) + "}");
    EXPECT_EQ(Stroke::none().swatch, "[None]");
    EXPECT_EQ(read_json<Stroke>(R"({"swatch":"[None]"})"), Stroke::none());

    // The value tree holds the same keys, sorted, with the enumerations as names.
    auto tree = json::to_value(Stroke{});
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->as_object().size(), 13u);
    EXPECT_EQ(*tree->find("end"), json::Value("none"));
    EXPECT_EQ(tree->as_object().begin()->first, "align");
}

TEST(StrokeJson, OptionalKeysAreWrittenInOrderOnlyWhenSetAndReadBack) {
    struct Case {
        void (*set)(Stroke&);
        std::string_view tail;
    };
    const Case cases[] = {
        {[](Stroke& s) { s.gap_overprint = true; }, R"(,"gapOverprint":true})"},
        {[](Stroke& s) { s.gradient_angle = 90.0; }, R"(,"gradientAngle":90.0})"},
        {[](Stroke& s) {
             s.gap_overprint = true;
             s.gradient_angle = 90.0;
         },
         R"(,"gapOverprint":true,"gradientAngle":90.0})"},
        {[](Stroke& s) {
             s.gradient_angle = -45.5;
             s.gradient_vector = std::array<double, 4>{0, 1.5, 100, -2};
         },
         R"(,"gradientAngle":-45.5,"gradientVector":[0.0,1.5,100.0,-2.0]})"},
    };
    for (const Case& c : cases) {
        Stroke stroke;
        c.set(stroke);
        const std::string text = compact(stroke);
        EXPECT_EQ(text, std::string(kDefaultText) + std::string(c.tail));
        EXPECT_EQ(read_json<Stroke>(text), stroke) << text;
    }

    // Every field changed, including 32-bit tints that must come back identical.
    Stroke full;
    full.swatch = "Ocean";
    full.tint = 0.3f;
    full.weight = 2.25;
    full.type = StrokeType::stripes({{0.0, 0.25}, {0.5, 0.5}});
    full.align = StrokeAlign::Outside;
    full.cap = Cap::Projecting;
    full.join = Join::Bevel;
    full.miter_limit = 0.5;
    full.start = Arrowhead::CircleSolid;
    full.end = Arrowhead::Bar;
    full.gap_swatch = "[Paper]";
    full.gap_tint = 0.1f;
    full.overprint = true;
    full.gap_overprint = true;
    full.gradient_vector = std::array<double, 4>{1, 2, 3, 4};
    const std::string text = compact(full);
    EXPECT_NE(text.find(R"("tint":0.3,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("gapTint":0.1,)"), std::string::npos) << text;
    EXPECT_EQ(read_json<Stroke>(text), full);
    auto pretty = json::write_pretty(full);
    ASSERT_TRUE(pretty);
    EXPECT_EQ(read_json<Stroke>(*pretty), full);
}

TEST(StrokeJson, ReadingAcceptsTheDocumentedForms) {
    auto with = [](void (*set)(Stroke&)) {
        Stroke s;
        set(s);
        return s;
    };
    struct Case {
        std::string_view text;
        Stroke expected;
        bool buffered = false;
    };
    const Case cases[] = {
        {R"(["[Paper]", 0.5])", with([](Stroke& s) {
             s.swatch = "[Paper]";
             s.tint = 0.5f;
         })},
        {"[]", Stroke{}},
        {R"({"tint": 0.2, "tint": 0.7})", with([](Stroke& s) { s.tint = 0.7f; })},
        {R"({"Weight": 5, "extra": [1, {"a": null}], "weight": 2})", with([](Stroke& s) { s.weight = 2; })},
        {R"({"gradientAngle": null, "gradientVector": null})", Stroke{}},
        {R"({"cap": {"round": null}, "join": "bevel", "align": {"inside": null}})", with([](Stroke& s) {
             s.cap = Cap::Round;
             s.join = Join::Bevel;
             s.align = StrokeAlign::Inside;
         })},
        {R"({"start": "simpleWide", "end": {"bar": null}})", with([](Stroke& s) {
             s.start = Arrowhead::SimpleWide;
             s.end = Arrowhead::Bar;
         })},
        {R"({"tint": 2, "weight": -3, "miterLimit": 0})", with([](Stroke& s) {
             s.tint = 2;
             s.weight = -3;
             s.miter_limit = 0;
         })},
        {R"({"cap": {"round": {}}})", with([](Stroke& s) { s.cap = Cap::Round; }), true},
        {R"({"type": {"kind": 1, "pattern": [2]}})", with([](Stroke& s) { s.type = StrokeType::dashed({2}); }),
         true},
    };
    for (const Case& c : cases) {
        auto stroke = read_json<Stroke>(c.text, c.buffered);
        ASSERT_TRUE(stroke) << c.text << ": " << stroke.error();
        EXPECT_EQ(*stroke, c.expected) << c.text;
    }
}

TEST(StrokeJson, ReadingErrors) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        {R"({"cap": "square"})", "unknown variant `square`, expected one of `butt`, `round`, `projecting`"},
        {R"({"start": "arrow"})",
         "unknown variant `arrow`, expected one of `none`, `simpleWide`, `simple`, `triangle`, `triangleWide`, "
         "`barbed`, `curved`, `circle`, `circleSolid`, `square`, `squareSolid`, `bar`"},
        {R"({"align": "Center"})", "unknown variant `Center`, expected one of `center`, `inside`, `outside`"},
        {R"({"join": 1})", "invalid type: integer `1`, expected string or map"},
        {R"({"end": null})", "invalid type: null, expected string or map"},
        {R"({"cap": {}})", "invalid value: map, expected map with a single key"},
        {R"({"cap": {"round": null, "butt": null}})", "invalid value: map, expected map with a single key"},
        {R"({"cap": {"round": {}}})", "invalid type: map, expected unit"},
        {R"({"gradientVector": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"gradientVector": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"gradientAngle": "90"})", "invalid type: string \"90\", expected f64"},
        {R"({"swatch": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"tint": "x"})", "invalid type: string \"x\", expected f32"},
        {R"({"overprint": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"type": "solid"})", "invalid type: string \"solid\", expected internally tagged enum StrokeType"},
        {R"("stroke")", "invalid type: string \"stroke\", expected struct Stroke"},
        {"null", "invalid type: null, expected struct Stroke"},
        {"[\"a\",1,1,{\"kind\":\"solid\"},\"center\",\"butt\",\"miter\",4,\"none\",\"none\",\"b\",1,false,false,"
         "null,null,0]",
         "invalid length 17, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        auto stroke = read_json<Stroke>(c.text);
        ASSERT_FALSE(stroke) << c.text;
        EXPECT_EQ(stroke.error(), c.error) << c.text;
    }
}

// --- Stroke types ---------------------------------------------------------------

TEST(StrokeTypeJson, WritesKindFirstAndPayloadSecond) {
    struct Case {
        StrokeType type;
        std::string_view text;
    };
    const Case cases[] = {
        {StrokeType{}, R"({"kind":"solid"})"},
        {StrokeType::ThickThin{}, R"({"kind":"thickThin"})"},
        {StrokeType::ThickThinThick{}, R"({"kind":"thickThinThick"})"},
        {StrokeType::dashed({}), R"({"kind":"dashed","pattern":[]})"},
        {StrokeType::dashed({4, 2.5}), R"({"kind":"dashed","pattern":[4.0,2.5]})"},
        {StrokeType::stripes({{0, 0.25}, {0.5, 0.5}}), R"({"kind":"stripes","bands":[[0.0,0.25],[0.5,0.5]]})"},
        {StrokeType::stripes({}), R"({"kind":"stripes","bands":[]})"},
        {StrokeType::style("Rail \"A\""), R"({"kind":"style","name":"Rail \"A\""})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact(c.type), c.text);
        EXPECT_EQ(read_json<StrokeType>(c.text), c.type) << c.text;
    }
    // Every kind round-trips by its name.
    const std::string_view names[] = {"solid",      "dashed",        "dotted",         "thickThin", "thinThick",
                                      "thinThin",   "thickThick",    "thinThickThin",  "thickThinThick",
                                      "wavy",       "hashed",        "stripes",        "style"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string text = std::string(R"({"bands":[],"name":"n","pattern":[],"kind":")") +
                                 std::string(names[i]) + "\"}";
        auto type = read_json<StrokeType>(text);
        ASSERT_TRUE(type) << text << ": " << type.error();
        EXPECT_EQ(type->index(), i);
        EXPECT_EQ(compact(*type).substr(0, 9 + names[i].size()), R"({"kind":")" + std::string(names[i]));
    }
}

TEST(StrokeTypeJson, ReadingForms) {
    struct Case {
        std::string_view text;
        std::optional<StrokeType> expected;  // none: fails
        std::string_view error = {};
        bool buffered = false;
    };
    const Case cases[] = {
        {R"({"pattern": [3, 2], "kind": "dashed"})", StrokeType::dashed({3, 2})},
        {R"(["dashed", [3, 2]])", StrokeType::dashed({3, 2})},
        {R"(["solid"])", StrokeType{}},
        {R"({"kind": "solid", "pattern": [1]})", StrokeType{}},
        {R"(["stripes", [[0, 0.5]]])", StrokeType::stripes({{0, 0.5}})},
        {R"(["style", "Rail"])", StrokeType::style("Rail")},
        {R"({"kind": 3})", StrokeType::ThickThin{}, {}, true},
        {R"({"kind": 3})", std::nullopt, "invalid type: integer `3`, expected variant identifier"},
        {R"({"kind": 13})", std::nullopt, "invalid value: integer `13`, expected variant index 0 <= i < 13", true},
        {R"(["solid", 1])", std::nullopt, "invalid length 2, expected fewer elements in array"},
        {"[]", std::nullopt, "missing field `kind`"},
        {R"({"pattern": []})", std::nullopt, "missing field `kind`"},
        {R"({"kind": "dashed"})", std::nullopt, "missing field `pattern`"},
        {R"({"kind": "stripes"})", std::nullopt, "missing field `bands`"},
        {R"({"kind": "style"})", std::nullopt, "missing field `name`"},
        {R"(["dashed"])", std::nullopt, "invalid length 0, expected struct variant StrokeType::Dashed with 1 element"},
        {R"(["stripes"])", std::nullopt,
         "invalid length 0, expected struct variant StrokeType::Stripes with 1 element"},
        {R"(["style"])", std::nullopt, "invalid length 0, expected struct variant StrokeType::Style with 1 element"},
        {R"(["dashed", [1], [2]])", std::nullopt, "invalid length 3, expected fewer elements in array"},
        {R"({"kind": "Solid"})", std::nullopt,
         "unknown variant `Solid`, expected one of `solid`, `dashed`, `dotted`, `thickThin`, `thinThick`, "
         "`thinThin`, `thickThick`, `thinThickThin`, `thickThinThick`, `wavy`, `hashed`, `stripes`, `style`"},
        {R"("solid")", std::nullopt, "invalid type: string \"solid\", expected internally tagged enum StrokeType"},
        {R"({"kind": "dashed", "pattern": null})", std::nullopt, "invalid type: null, expected a sequence"},
        {R"({"kind": "dashed", "pattern": [1, "2"]})", std::nullopt, "invalid type: string \"2\", expected f64"},
        {R"({"kind": "stripes", "bands": [[0, 1, 2]]})", std::nullopt,
         "invalid length 3, expected fewer elements in array"},
        {R"({"kind": "stripes", "bands": [[0]]})", std::nullopt, "invalid length 1, expected a tuple of size 2"},
        {R"({"kind": "style", "name": null})", std::nullopt, "invalid type: null, expected a string"},
    };
    for (const Case& c : cases) {
        auto type = read_json<StrokeType>(c.text, c.buffered);
        if (c.expected) {
            ASSERT_TRUE(type) << c.text << ": " << type.error();
            EXPECT_EQ(*type, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(type) << c.text;
            EXPECT_EQ(type.error(), c.error) << c.text;
        }
    }
}

TEST(StrokeTypeJson, StyleDefinitionsAndTheirList) {
    const StrokeStyleDef def{"Rails", StrokeType::stripes({{0.0, 0.2}, {0.8, 0.2}})};
    EXPECT_EQ(compact(def), R"({"name":"Rails","kind":{"kind":"stripes","bands":[[0.0,0.2],[0.8,0.2]]}})");
    EXPECT_EQ(read_json<StrokeStyleDef>(compact(def)), def);
    EXPECT_EQ(read_json<StrokeStyleDef>(R"({"kind": {"kind": "style", "name": "x"}, "name": "Loop"})"),
              (StrokeStyleDef{"Loop", StrokeType::style("x")}));
    EXPECT_EQ(read_json<StrokeStyleDef>(R"(["Dots", ["dotted"]])"), (StrokeStyleDef{"Dots", StrokeType::Dotted{}}));

    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        {R"({"name": "A"})", "missing field `kind`"},
        {R"({"kind": {"kind": "solid"}})", "missing field `name`"},
        {R"({"name": "A", "kind": {"kind": "Solid"}})",
         "unknown variant `Solid`, expected one of `solid`, `dashed`, `dotted`, `thickThin`, `thinThick`, "
         "`thinThin`, `thickThick`, `thinThickThin`, `thickThinThick`, `wavy`, `hashed`, `stripes`, `style`"},
        {R"(["A"])", "invalid length 1, expected struct StrokeStyleDef with 2 elements"},
        {R"(["A", {"kind": "solid"}, 3])", "invalid length 3, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct StrokeStyleDef"},
    };
    for (const Case& c : cases) {
        auto d = read_json<StrokeStyleDef>(c.text);
        ASSERT_FALSE(d) << c.text;
        EXPECT_EQ(d.error(), c.error) << c.text;
    }

    // The document's list: an array, failing at its first bad element.
    using List = std::vector<StrokeStyleDef>;
    EXPECT_EQ(read_json<List>(R"([{"name": "A", "kind": {"kind": "wavy"}}])"),
              (List{{"A", StrokeType::Wavy{}}}));
    EXPECT_FALSE(read_json<List>("null"));
    EXPECT_FALSE(read_json<List>(R"([{"name": "A", "kind": {"kind": "wavy"}}, {"name": "B"}])"));
}

TEST(StrokeTypeBands, FixedKindsStripesAndKindsWithoutBands) {
    using Bands = std::vector<Band>;
    struct Case {
        StrokeType type;
        std::optional<Bands> bands;
    };
    const Case cases[] = {
        {StrokeType::ThickThin{}, Bands{{0, 0.5}, {0.75, 0.25}}},
        {StrokeType::ThinThick{}, Bands{{0, 0.25}, {0.5, 0.5}}},
        {StrokeType::ThinThin{}, Bands{{0, 1.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}}},
        {StrokeType::ThickThick{}, Bands{{0, 0.4}, {0.6, 0.4}}},
        {StrokeType::ThinThickThin{}, Bands{{0, 0.2}, {0.35, 0.3}, {0.8, 0.2}}},
        {StrokeType::ThickThinThick{}, Bands{{0, 0.35}, {0.45, 0.1}, {0.65, 0.35}}},
        {StrokeType::stripes({{0.9, -1}, {0.1, 2}}), Bands{{0.9, -1}, {0.1, 2}}},
        {StrokeType::stripes({}), Bands{}},
        {StrokeType{}, std::nullopt},
        {StrokeType::dashed({3, 2}), std::nullopt},
        {StrokeType::Dotted{}, std::nullopt},
        {StrokeType::Wavy{}, std::nullopt},
        {StrokeType::Hashed{}, std::nullopt},
        {StrokeType::style("Rails"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type.bands(), c.bands) << compact(c.type);
    }
}

// --- Dashes as drawn --------------------------------------------------------------

TEST(StrokeDashes, DegeneratePatternsDrawAContinuousLine) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using V = std::vector<double>;
    struct Case {
        StrokeType type;
        double weight;
        double length;
        V expected;
    };
    const Case cases[] = {
        {StrokeType::dashed({3, 2}), 1, 100, V{3, 2}},
        {StrokeType::dashed({3}), 1, 100, V{3}},
        {StrokeType::dashed({0, 4}), 1, 100, V{0, 4}},
        {StrokeType::Dotted{}, 1.5, 100, V{0, 3}},
        {StrokeType::dashed({}), 1, 100, V{}},
        {StrokeType::dashed({0, 0}), 1, 100, V{}},
        {StrokeType::dashed({3, -1}), 1, 100, V{}},
        {StrokeType::dashed({-3, 5}), 1, 100, V{}},
        {StrokeType::dashed({3, nan}), 1, 100, V{}},
        {StrokeType::dashed({inf, 1}), 1, 100, V{}},
        {StrokeType::dashed({1e308, 1e308}), 1, 100, V{}},
        {StrokeType::dashed({1e-300, 1e-300}), 1, 100, V{}},
        {StrokeType::dashed({1e-4, 1e-4}), 1, 100, V{}},
        {StrokeType::dashed({0.01, 0.01}), 1, 1e4, V{}},          // a million dashes
        {StrokeType::dashed({0.01, 0.01}), 1, 100, V{0.01, 0.01}},  // ten thousand
        {StrokeType::dashed(V(200'000, 1.0)), 1, 10, V{}},
        {StrokeType::dashed({3, 2}), 1, inf, V{}},
        {StrokeType::dashed({3, 2}), 1, nan, V{}},
        {StrokeType::dashed({3, 2}), 1, -1, V{}},
        {StrokeType::dashed({3, 2}), 1, 0, V{3, 2}},
        {StrokeType::Dotted{}, 0, 100, V{}},
        {StrokeType::Dotted{}, -1, 100, V{}},
        {StrokeType::Dotted{}, nan, 100, V{}},
        {StrokeType{}, 1, 100, V{}},
        {StrokeType::ThinThin{}, 1, 100, V{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dash_array(c.type, c.weight, c.length), c.expected)
            << "kind " << c.type.index() << " weight " << c.weight << " length " << c.length;
    }
}

}  // namespace

namespace {

// --- Outlines -------------------------------------------------------------------

using velmora_geom::BezierPath;
using velmora_geom::PathEl;
using velmora_geom::Point;

// Area covered by a path under the non-zero rule, by horizontal scanlines
// through the path flattened to 0.001 (open contours are closed, as a fill
// closes them).
double filled_area(const BezierPath& path, double row = 0.02) {
    struct Edge {
        Point a, b;
    };
    std::vector<Edge> edges;
    Point start{}, last{};
    bool open = false;
    auto close = [&] {
        if (open && !(last == start)) edges.push_back({last, start});
        open = false;
    };
    path.flatten(0.001, [&](const PathEl& el) {
        switch (el.kind) {
            case PathEl::Kind::MoveTo:
                close();
                start = last = el.p[0];
                open = true;
                break;
            case PathEl::Kind::LineTo:
                edges.push_back({last, el.p[0]});
                last = el.p[0];
                break;
            default:
                close();
                break;
        }
    });
    close();
    if (edges.empty()) return 0.0;
    double y0 = edges[0].a.y, y1 = y0;
    for (const Edge& e : edges) {
        y0 = std::min({y0, e.a.y, e.b.y});
        y1 = std::max({y1, e.a.y, e.b.y});
    }
    double area = 0.0;
    std::vector<std::pair<double, int>> hits;
    for (double y = y0 + row / 2; y < y1; y += row) {
        hits.clear();
        for (const Edge& e : edges) {
            if ((e.a.y <= y) == (e.b.y <= y)) continue;
            const double x = e.a.x + (y - e.a.y) / (e.b.y - e.a.y) * (e.b.x - e.a.x);
            hits.emplace_back(x, e.b.y > e.a.y ? 1 : -1);
        }
        std::sort(hits.begin(), hits.end());
        int winding = 0;
        for (std::size_t i = 0; i + 1 < hits.size(); ++i) {
            winding += hits[i].second;
            if (winding != 0) area += (hits[i + 1].first - hits[i].first) * row;
        }
    }
    return area;
}

double shoelace(const std::vector<Point>& poly) {
    double twice = 0.0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        twice += a.x * b.y - a.y * b.x;
    }
    return std::abs(twice) / 2;
}

// The polyline moved sideways by d along (t.y, −t.x), its corners mitred: the
// exact offset of a polyline whose corners stay within the miter limit.
std::vector<Point> offset_polyline(const std::vector<Point>& pts, double d) {
    auto side = [](Point a, Point b) {
        const Point t = (b - a) / velmora_geom::distance(a, b);
        return Point{t.y, -t.x};
    };
    std::vector<Point> out;
    out.push_back(pts[0] + d * side(pts[0], pts[1]));
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const Point n0 = side(pts[i - 1], pts[i]), n1 = side(pts[i], pts[i + 1]);
        const Point bisector = n0 + n1;
        out.push_back(pts[i] + bisector * (d / velmora_geom::dot(bisector, n0)));
    }
    out.push_back(pts.back() + d * side(pts[pts.size() - 2], pts.back()));
    return out;
}

// The area of each band of the stroke, as a buffer of the polyline between
// the band's two edges.
double buffer_area(const std::vector<Point>& pts, const std::vector<Band>& bands, double weight) {
    double area = 0.0;
    for (const auto& [start, width] : bands) {
        if (!(width > 0)) continue;
        std::vector<Point> poly = offset_polyline(pts, (0.5 - start) * weight);
        std::vector<Point> inner = offset_polyline(pts, (0.5 - start - width) * weight);
        poly.insert(poly.end(), inner.rbegin(), inner.rend());
        area += shoelace(poly);
    }
    return area;
}

// An offset path joins the offsets of consecutive segments by straight lines,
// so at a corner a band departs from the exact mitred buffer by an area of the
// order of the weight squared; with legs long against the weight that stays
// well inside the 1 % allowed here, while a misplaced or mis-sized band does not.
TEST(StrokeOutline, BandsOfAPolylineWithACornerMatchABufferInArea) {
    const std::vector<Point> corner = {{0, 0}, {200, 0}, {200, 150}};
    BezierPath path;
    path.move_to(corner[0]);
    for (std::size_t i = 1; i < corner.size(); ++i) path.line_to(corner[i]);
    const double weight = 6;
    const StrokeType types[] = {
        StrokeType::ThickThin{},     StrokeType::ThinThick{},      StrokeType::ThinThin{},
        StrokeType::ThickThick{},    StrokeType::ThinThickThin{},  StrokeType::ThickThinThick{},
        StrokeType::stripes({{0.0, 0.25}, {0.5, 0.5}}),
        StrokeType::stripes({{0.1, 0.2}, {0.4, 0.0}, {0.6, -1.0}, {0.7, 0.3}}),
    };
    for (const StrokeType& type : types) {
        SCOPED_TRACE(compact(type));
        auto outline = type.outline(path, weight, 0.05);
        ASSERT_TRUE(outline);
        const double expected = buffer_area(corner, *type.bands(), weight);
        EXPECT_NEAR(filled_area(*outline), expected, 0.01 * expected);
    }
}

TEST(StrokeOutline, BandsLieOnTheirOwnSide) {
    // Along a path running towards +x a positive offset is towards −y: the
    // thick band of "thickThin" lies above the path on the page, that of
    // "thinThick" below it.
    const BezierPath path{PathEl::move_to({0, 0}), PathEl::line_to({100, 0})};
    const double w = 8;
    auto thick_thin = StrokeType(StrokeType::ThickThin{}).outline(path, w, 0.05);
    auto thin_thick = StrokeType(StrokeType::ThinThick{}).outline(path, w, 0.05);
    ASSERT_TRUE(thick_thin && thin_thick);
    EXPECT_NE(thick_thin->winding({50, -0.45 * w}), 0);   // thick band: offsets 0 … 0.5 w
    EXPECT_NE(thick_thin->winding({50, -0.05 * w}), 0);
    EXPECT_EQ(thick_thin->winding({50, 0.1 * w}), 0);     // the gap
    EXPECT_NE(thick_thin->winding({50, 0.4 * w}), 0);     // thin band
    EXPECT_EQ(thin_thick->winding({50, -0.1 * w}), 0);    // the gap
    EXPECT_NE(thin_thick->winding({50, -0.4 * w}), 0);    // thin band
    EXPECT_NE(thin_thick->winding({50, 0.3 * w}), 0);     // thick band
}

TEST(StrokeOutline, WhichKindsHaveAnOutline) {
    const BezierPath path{PathEl::move_to({0, 0}), PathEl::line_to({100, 0}), PathEl::line_to({100, 50})};
    for (const StrokeType& type : {StrokeType{}, StrokeType::dashed({3, 2}), StrokeType(StrokeType::Dotted{}),
                                   StrokeType::style("Rails")}) {
        EXPECT_FALSE(type.outline(path, 4, 0.05)) << compact(type);
    }
    // An empty band list draws nothing (and is not a plain stroke either).
    auto empty = StrokeType::stripes({}).outline(path, 4, 0.05);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Bands of width 0 or less add nothing.
    EXPECT_EQ(StrokeType::stripes({{0.0, 0.25}, {0.5, 0.0}, {0.7, -0.2}}).outline(path, 4, 0.05),
              StrokeType::stripes({{0.0, 0.25}}).outline(path, 4, 0.05));
    for (const StrokeType& type : {StrokeType(StrokeType::Wavy{}), StrokeType(StrokeType::Hashed{})}) {
        auto shape = type.outline(path, 4, 0.05);
        ASSERT_TRUE(shape);
        EXPECT_FALSE(shape->empty());
        EXPECT_GT(filled_area(*shape, 0.05), 0.0);
    }
}

TEST(StrokeOutline, HugeWeightsAndBandsFromAFileStayBounded) {
    const BezierPath path{PathEl::move_to({0, 0}), PathEl::line_to({120, 0}),
                          PathEl::curve_to({200, 0}, {200, 50}, {120, 90})};
    struct Case {
        StrokeType type;
        double weight;
    };
    const Case cases[] = {
        {StrokeType::ThinThin{}, 1e300},
        {StrokeType::stripes({{0, 1e300}}), 10},
        {StrokeType::stripes({{-1e300, 1}, {1e300, 1}}), 10},
        {StrokeType::Wavy{}, 1e300},
        {StrokeType::Hashed{}, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        auto shape = c.type.outline(path, c.weight, 0.05);
        ASSERT_TRUE(shape);
        EXPECT_LT(shape->size(), 20'000u) << compact(c.type);
    }
    // Within the limits the outline is built as asked: the same as at the limit.
    EXPECT_EQ(StrokeType::stripes({{0, 1e300}}).outline(path, 10, 0.05),
              StrokeType::stripes({{0, kMaxBandSpan}}).outline(path, 10, 0.05));
    auto none = StrokeType(StrokeType::ThinThin{}).outline(path, std::numeric_limits<double>::quiet_NaN(), 0.05);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
