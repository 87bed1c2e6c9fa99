// The JSON form of paths: what is written, the lenient reading forms and the
// reading errors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/json/text.hpp"
#include "base/testing/json_testing.hpp"
#include "geom/path.hpp"
#include "geom/path_bounds.hpp"

namespace velmora_geom::path {
namespace {

using base::json::testing::read_error;
using base::json::testing::read_json;

// Each anchor of the first sub-path tests one rule of omission. The plain corner needs only its
// point. The smooth one has both handles on its point, so only "kind" is added. The third has a
// moved "in" handle and the fourth a moved "out" handle, and each writes just that handle.
TEST(PathJson, WrittenFormLeavesOutRetractedHandlesAndCorner) {
    // The values stand in the order point, in handle, out handle, kind. The last anchor's out
    // handle is off its point by 1e-12 and must still be written, so a handle counts as retracted
    // only on exact equality, not within a tolerance.
    const PathData p{{SubPath{{Anchor::corner({1, 2}),
                               {{3, 4}, {3, 4}, {3, 4}, AnchorKind::Smooth},
                               {{5, 6}, {4.5, 6}, {5, 6}, AnchorKind::Corner},
                               {{7, 8}, {7, 8}, {7 + 1e-12, 8}, AnchorKind::Corner}},
                              true},
                      SubPath{{}, false}}};
    // Whole numbers keep a decimal part, as in 1.0, and "anchors" and "closed" are written even
    // when empty or false. The pieces are adjacent string literals that join into one line, so a
    // change to the key order or spacing breaks the match.
    EXPECT_EQ(base::json::write_compact(p).value(),
              R"({"subpaths":[{"anchors":[{"p":[1.0,2.0]},{"p":[3.0,4.0],"kind":"Smooth"},)"
              R"({"p":[5.0,6.0],"in":[4.5,6.0]},{"p":[7.0,8.0],"out":[7.000000000001,8.0]}],"closed":true},)"
              R"({"anchors":[],"closed":false}]})");
    // Text and value tree both read back to the same record.
    EXPECT_EQ(read_json<PathData>(base::json::write_pretty(p).value()), p);
    EXPECT_EQ(base::json::read<PathData>(base::json::to_value(p).value()).value(), p);
    // A coordinate that is not finite cannot be written.
    const PathData bad{{SubPath{{Anchor::corner({std::nan(""), 0})}, false}}};
    // JSON has no form for NaN, so both the text writer and the value-tree writer must report
    // failure instead of writing null or a partial result.
    EXPECT_FALSE(base::json::write_compact(bad));
    EXPECT_FALSE(base::json::to_value(bad));
}

// Each case holds the JSON of a single anchor. The loop wraps it in a path with one sub-path, so a
// case tests the anchor reader through the whole path reader.
TEST(PathJson, LenientReadingForms) {
    struct Case {
        const char* json;
        Anchor expected;
    };
    // A handle that is missing or null falls back to the point: with "p" at [1, 2] and "in" null,
    // the in handle becomes (1, 2). The array form takes point, in, out and kind by position and
    // may stop after the point. Keys are case-sensitive, so "P" is skipped as an unknown key and
    // does not override "p".
    const Case cases[] = {
        {R"([[1, 2]])", Anchor::corner({1, 2})},
        {R"({"p": {"x": 1, "y": 2, "z": 3}})", Anchor::corner({1, 2})},
        {R"({"p": [1, 2], "in": null, "out": [3, 4]})", {{1, 2}, {1, 2}, {3, 4}, AnchorKind::Corner}},
        {R"({"p": [0, 0], "in": [-1, 0], "out": [1, 0]})", {{0, 0}, {-1, 0}, {1, 0}, AnchorKind::Corner}},  // kind not recomputed
        {R"({"kind": {"Smooth": null}, "p": [1.5, -2]})", {{1.5, -2}, {1.5, -2}, {1.5, -2}, AnchorKind::Smooth}},
        {R"([[1, 2], null, [3, 4], "Smooth"])", {{1, 2}, {1, 2}, {3, 4}, AnchorKind::Smooth}},
        {R"({"p": [1, 2], "P": [9, 9], "extra": true})", Anchor::corner({1, 2})},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"subpaths": [{"anchors": [)") + c.json + "]}]}";
        const auto p = read_json<PathData>(text);
        // The assertion stops the test at the first unreadable case, since the lines below look
        // inside the result.
        ASSERT_TRUE(p) << c.json << ": " << p.error();
        ASSERT_EQ(p->subpaths.size(), 1u);
        EXPECT_FALSE(p->subpaths[0].closed);  // "closed" missing: open
        EXPECT_EQ(p->subpaths[0].anchors, std::vector<Anchor>{c.expected}) << c.json;
    }
    // Array forms of sub-paths and paths, an extra key beside "subpaths", empty lists.
    EXPECT_EQ(read_json<PathData>(R"([[[[[[0, 0]], [[1, 1]]], true], [[]]]])"),
              (PathData{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({1, 1})}, true}, SubPath{{}, false}}}));
    EXPECT_EQ(read_json<PathData>(R"({"name": "x", "subpaths": []})"), PathData{});
}

TEST(PathJson, ReadingErrors) {
    const std::string point = R"(a point as [x, y] or {"x": x, "y": y})";
    struct Case {
        const char* json;
        std::string error;
    };
    // The cases go from the innermost value outwards: point, handles, kind, sub-path, path. In the
    // first one, [1, 2] is taken as the array form of an anchor, so its first element 1 is read as
    // the point and refused. Arrays that are too short name the expected shape, while those that
    // are too long report "expected fewer elements in array". A null "kind" is an error, although
    // a null handle is accepted.
    const Case cases[] = {
        {R"({"subpaths": [{"anchors": [[1, 2]]}]})", "invalid type: integer `1`, expected " + point},
        {R"({"subpaths": [{"anchors": [{"p": "a"}]}]})", "invalid type: string \"a\", expected " + point},
        {R"({"subpaths": [{"anchors": [{"p": null}]}]})", "invalid type: null, expected " + point},
        {R"({"subpaths": [{"anchors": [{"p": [1]}]}]})", "invalid length 1, expected " + point},
        {R"({"subpaths": [{"anchors": [{"p": []}]}]})", "invalid length 0, expected " + point},
        {R"({"subpaths": [{"anchors": [{"p": [1, 2, 3]}]}]})", "invalid length 3, expected fewer elements in array"},
        {R"({"subpaths": [{"anchors": [{"p": [1, "2"]}]}]})", "invalid type: string \"2\", expected f64"},
        {R"({"subpaths": [{"anchors": [{"p": {"y": 2}}]}]})", "missing field `x`"},
        {R"({"subpaths": [{"anchors": [{"p": {"x": 1}}]}]})", "missing field `y`"},
        {R"({"subpaths": [{"anchors": [{"p": {"x": true, "y": 1}}]}]})", "invalid type: boolean `true`, expected f64"},
        {R"({"subpaths": [{"anchors": [{"in": [1, 2]}]}]})", "missing field `p`"},
        {R"({"subpaths": [{"anchors": [5]}]})", "invalid type: integer `5`, expected struct AnchorRepr"},
        {R"({"subpaths": [{"anchors": [[]]}]})", "invalid length 0, expected struct AnchorRepr with 4 elements"},
        {R"({"subpaths": [{"anchors": [[[0, 0], null, null, "Corner", 1]]}]})",
         "invalid length 5, expected fewer elements in array"},
        {R"({"subpaths": [{"anchors": [{"p": [0, 0], "kind": "smooth"}]}]})",
         "unknown variant `smooth`, expected `Corner` or `Smooth`"},
        {R"({"subpaths": [{"anchors": [{"p": [0, 0], "kind": null}]}]})", "invalid type: null, expected string or map"},
        {R"({"subpaths": [{"anchors": [{"p": [0, 0], "kind": {"Smooth": 1}}]}]})",
         "invalid type: integer `1`, expected unit"},
        {R"({"subpaths": [{"closed": true}]})", "missing field `anchors`"},
        {R"({"subpaths": [{"anchors": {}}]})", "invalid type: map, expected a sequence"},
        {R"({"subpaths": [{"anchors": [], "closed": 1}]})", "invalid type: integer `1`, expected a boolean"},
        {R"({"subpaths": ["x"]})", "invalid type: string \"x\", expected struct SubPath"},
        {R"({"subpaths": [[]]})", "invalid length 0, expected struct SubPath with 2 elements"},
        {R"({"subpaths": [[[], true, 1]]})", "invalid length 3, expected fewer elements in array"},
        {R"({})", "missing field `subpaths`"},
        {R"(7)", "invalid type: integer `7`, expected struct PathData"},
        {R"([])", "invalid length 0, expected struct PathData with 1 element"},
        {R"([[], []])", "invalid length 2, expected fewer elements in array"},
    };
    // The full message is compared, so rewording an error in the reader means changing this table
    // as well.
    for (const Case& c : cases) EXPECT_EQ(read_error<PathData>(c.json), c.error) << c.json;
}

}  // namespace
}  // namespace velmora_geom::path
