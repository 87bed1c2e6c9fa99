/*
 * Pins the JSON form of docking layouts, actions and remembered locations, in both directions.
 * Text goes through read_text, which parses and then reads a typed value, and values go back
 * through compact. Fixed texts check key names, required fields and depth limits; the last test
 * applies random actions and sends each successful result through both helpers. A value that reads
 * well need not be a valid layout, so validity is checked apart with validate.
 */
#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "tovel-libs/ui/docking/json.hpp"
#include "tovel-libs/ui/tests/helpers.hpp"

namespace tovel_ui_test {
namespace {

template <class T>
std::expected<T, base::json::Error> read_text(std::string_view text) {
    auto value = base::json::parse(text);
    if (!value) return std::unexpected(value.error());
    return base::json::read<T>(*value);
}

template <class T>
std::string compact(const T& x) {
    // A failed write is recorded here, and the test goes on with an empty text.
    auto text = base::json::write_compact(x);
    EXPECT_TRUE(text);
    return text ? *text : std::string();
}

TEST(DockingJson, WritesEveryKeyInTheOneKeyForms) {
    // The numbers show how floats are written: 1 gains a decimal as 1.0, and 0.1F comes out as 0.1
    // rather than with the longer digits of its double value.
    const Zavedu z = docked(hsplit(tabs({"a"}), stack({{"s", false, {}}}), FixedSecond{90.5F}),
                            {window({"w"}, 0, {1, 2, 300.25F, 0.1F})});
    EXPECT_EQ(compact(z),
              R"({"root":{"Split":{"axis":"Horizontal","size":{"FixedSecond":90.5},"first":{"Tabs":{"panels":["a"],)"
              R"("active":0}},"second":{"Stack":{"entries":[{"panel":"s","open":false,"height":null}]}}}},)"
              R"("floating":[{"panels":["w"],"active":0,"rect":[1.0,2.0,300.25,0.1]}]})");
    Location l;
    l.placement = at_zone(Zone::Left);
    EXPECT_EQ(compact(l),
              R"({"floating":null,"anchor":null,"placement":{"Split":"Left"},"size":null,"stack":null,"sibling":[]})");
    EXPECT_EQ(compact(Action(action::Open{"a", std::nullopt})), R"({"Open":{"panel":"a","anchor":null}})");
    EXPECT_EQ(compact(Action(action::Move{"a", "b", tab_before()})),
              R"({"Move":{"panel":"a","anchor":"b","placement":{"Tab":{"before":null}}}})");
    // Remembered places are keyed in byte order.
    const Locations places{{"b", l}, {"a", l}, {"A", l}};
    // A is byte 65 and a is byte 97. The location holds no panel names, so the quoted names can
    // match only the keys.
    const std::string text = compact(places);
    EXPECT_LT(text.find("\"A\""), text.find("\"a\""));
    EXPECT_LT(text.find("\"a\""), text.find("\"b\""));
}

TEST(DockingJson, ReadsWhatIsRequiredAndDefaultsTheRest) {
    const struct {
        const char* name;
        const char* text;
        const char* error;  // null: reads
    } layouts[] = {
        {"only floating", R"({"floating": []})", nullptr},
        {"no floating", R"({"root": null})", "missing field `floating`"},
        {"a split without axis",
         R"({"root": {"Split": {"size": {"Ratio": 0.5}, "first": {"Tabs": {"panels": ["a"], "active": 0}},
             "second": {"Tabs": {"panels": ["b"], "active": 0}}}}, "floating": []})",
         "missing field `axis`"},
        {"a split without size",
         R"({"root": {"Split": {"axis": "Vertical", "first": {"Tabs": {"panels": ["a"], "active": 0}},
             "second": {"Tabs": {"panels": ["b"], "active": 0}}}}, "floating": []})",
         "missing field `size`"},
        {"an entry without height", R"({"root": {"Stack": {"entries": [{"panel": "s", "open": true}]}}, "floating": []})",
         nullptr},
        {"a bare tab group name", R"({"root": "Tabs", "floating": []})", ""},
        {"an unknown key in a window",
         R"({"floating": [{"panels": ["w"], "active": 0, "rect": [0, 0, 5, 5], "pinned": true}]})", nullptr},
        {"a negative index", R"({"root": {"Tabs": {"panels": ["a"], "active": -1}}, "floating": []})", ""},
        {"an unknown zone-less kind", R"({"root": {"Grid": {}}, "floating": []})", ""},
    };
    for (const auto& c : layouts) {
        SCOPED_TRACE(c.name);
        const auto read = read_text<Zavedu>(c.text);
        if (c.error == nullptr) {
            EXPECT_TRUE(read) << read.error().text();
        } else {
            ASSERT_FALSE(read);
            // Only a row that gives a message has its wording checked; for the others any failure
            // will do.
            if (*c.error != '\0') {
                EXPECT_NE(read.error().text().find(c.error), std::string::npos) << read.error().text();
            }
        }
    }
    // Index 4 is the row with the entry without height, so a row added above it moves this number.
    // The absent height reads as no value.
    const auto entry = read_text<Zavedu>(layouts[4].text);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(*entry == docked(stack({{"s", true, {}}})));

    const auto no_sibling = read_text<Location>(R"({"anchor": "a", "placement": {"Split": "Top"}})");
    ASSERT_TRUE(no_sibling);
    EXPECT_TRUE(no_sibling->sibling.empty());
    EXPECT_EQ(no_sibling->placement, at_zone(Zone::Top));
    const auto no_placement = read_text<Location>(R"({"anchor": "a"})");
    ASSERT_FALSE(no_placement);
    EXPECT_NE(no_placement.error().text().find("missing field `placement`"), std::string::npos);
    EXPECT_NE(read_text<Location>("5").error().text().find("struct Location"), std::string::npos);
}

TEST(DockingJson, AClosedStackEntryComesBackFromItsJson) {
    // The text gives no size, and the split that restore makes equals the builder's default, a
    // ratio of 0.5. Bottom makes it vertical with s second, and the false in the pair keeps the
    // entry closed.
    const auto where = read_text<Location>(
        R"({"anchor": "a", "placement": {"Split": "Bottom"}, "stack": [false, null], "sibling": ["a"]})");
    ASSERT_TRUE(where) << where.error().text();
    Zavedu z = docked(tabs({"a"}));
    ASSERT_TRUE(z.restore("s", *where));
    EXPECT_TRUE(z == docked(vsplit(tabs({"a"}), stack({{"s", false, {}}}))));
}

// A layout whose root is a chain of `depth` splits down their "first" side.
std::string first_chain(int depth) {
    // Each level adds its opening to head and its closing, with an empty second side, to tail, so
    // the innermost group ends up between them without recursion.
    std::string head = R"({"floating":[],"root":)";
    std::string tail = R"({"Tabs":{"panels":["x"],"active":0}})";
    for (int i = 0; i < depth; ++i) {
        head += R"({"Split":{"axis":"Vertical","size":{"Ratio":0.5},"first":)";
        tail += R"(,"second":{"Tabs":{"panels":[],"active":0}}}})";
    }
    return head + tail + "}";
}

TEST(DockingJson, DeepDamageStopsAtTheParserOrAtValidation) {
    // Each split nests two objects, so 250 splits are about 500 levels and still parse, while 300
    // make about 600. Reading accepts the deep tree as a value; validate is what reports it.
    const auto read = read_text<Zavedu>(first_chain(250));
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->validate().error(), DockError::TooLarge);
    EXPECT_FALSE(read_text<Zavedu>(first_chain(300))) << "deeper than the parser allows";
}

// Random actions on a layout of 39 panels: every success leaves a valid layout
// that reads back equal from its JSON; every failure leaves the JSON unchanged.
TEST(DockingJson, RandomActionSequencesStayValidAndRoundTrip) {
    RandomActions actions(20261217);
    std::size_t succeeded = 0;
    for (int sequence = 0; sequence < 1000; ++sequence) {
        // Sequences 0, 8, 16 and so on, 125 of the 1000, start from a default-constructed layout.
        Zavedu z = sequence % 8 == 0 ? Zavedu{} : application_like_layout();
        for (int step = 0; step < 20; ++step) {
            const std::string before = compact(z);
            const Action a = actions.next();
            const auto result = z.apply(a);
            if (!result) {
                ASSERT_EQ(compact(z), before) << compact(a);
                continue;
            }
            ++succeeded;
            ASSERT_TRUE(z.validate()) << compact(a);
            const auto back = read_text<Zavedu>(compact(z));
            ASSERT_TRUE(back && *back == z) << compact(z);
            // The action makes the round trip only once it has succeeded: a random one may hold
            // infinity, which JSON cannot write as a number.
            const auto action_back = read_text<Action>(compact(a));
            ASSERT_TRUE(action_back && *action_back == a) << compact(a);
        }
    }
    // Of the 20,000 actions drawn, more than a quarter must succeed, or the checks on success
    // would hardly run.
    EXPECT_GT(succeeded, 5000U) << succeeded << " actions succeeded: the sequences must do real work";
}

}  // namespace
}  // namespace tovel_ui_test
