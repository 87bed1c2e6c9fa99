/*
 * Pins down the JSON form of the data merge state: what is written, what may be left out when
 * reading, and the exact message for each refusal listed. The tests go from the whole state, held
 * in a small host record as a document would hold it, to its sources, placeholders and options.
 * Texts go through the shared JSON helpers, which read a value, give the reading error, write
 * compactly or do a round trip. Refusals sit in tables of text and message, run by a loop that
 * prints the failing text. The tests share one sample placeholder and no mutable state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "base/json/record.hpp"
#include "base/testing/json_testing.hpp"
#include "doc/vars/datamerge.hpp"

namespace {

using namespace velmora_doc::datamerge;
using base::json::testing::compact;
using base::json::testing::expect_round_trip;
using base::json::testing::read_error;
using base::json::testing::read_json;
using base::json::testing::reread;

// A record holding the state the way the document does: under "dataMerge",
// left out while it is the default state.
struct MergeHost {
    std::string title;
    DataMerge data_merge;
    friend bool operator==(const MergeHost&, const MergeHost&) = default;
};

// Ties the two members to their keys. Both may be missing when reading, and dataMerge is also left
// out when writing if is_default() says so. The title has no such rule, so it is written even when
// it is the only key.
constexpr auto json_form(base::json::Tag<MergeHost>) {
    using base::json::field;
    return base::json::record<MergeHost>(
        "MergeHost", field("title", &MergeHost::title).or_default(),
        field("dataMerge", &MergeHost::data_merge).or_default().skip_if([](const DataMerge& m) {
            return m.is_default();
        }));
}

// The sample placeholder shared by several tests. Its numbers (id 3, source 2, story 12, range 40
// to 48) are repeated in the JSON texts those tests expect, so a change here must be carried into
// them.
Placeholder name_placeholder() {
    return Placeholder{.id = 3, .source_id = 2, .field = "Name", .role = PlaceholderRole::Text,
                       .anchor = {PlaceholderAnchor::Text{12, 40, 48}}};
}

// --- The state ----------------------------------------------------------------------

TEST(DataMergeJson, TheDefaultStateIsLeftOutAndAnythingElseIsWritten) {
    // On its own the default state still writes an object, an empty one, since each of its three
    // keys is left out by itself. Leaving out the dataMerge key is the host's doing.
    EXPECT_EQ(compact(DataMerge{}), "{}");
    EXPECT_EQ(compact(MergeHost{"T", {}}), R"({"title":"T"})");

    // One placeholder makes the state differ from the default, so the key appears, but only with
    // the list that has content: neither sources nor options is written.
    MergeHost with_placeholder{"T", {}};
    with_placeholder.data_merge.placeholders.push_back(name_placeholder());
    EXPECT_EQ(compact(with_placeholder),
              R"({"title":"T","dataMerge":{"placeholders":[{"id":3,"sourceId":2,"field":"Name","role":"text",)"
              R"("anchor":{"kind":"text","story":12,"start":40,"end":48}}]}})");
    expect_round_trip(with_placeholder);

    // Options alone make the state worth writing; -0 spacing does not.
    MergeHost centred{"T", {}};
    // One changed option brings out the options object in full, with the other settings at their
    // defaults, rather than the changed key alone. Only limit is absent, because it has no value.
    centred.data_merge.options.center = true;
    EXPECT_EQ(compact(centred), R"({"title":"T","dataMerge":{"options":{"records":"all","one":1,"range":"",)"
                                R"("perPage":"single","arrange":"rows","insets":[36.0,36.0,36.0,36.0],)"
                                R"("columnSpacing":0.0,"rowSpacing":0.0,"fitting":"fitProportionally",)"
                                R"("center":true,"linkImages":true}}})");
    MergeHost negative_zero{"T", {}};
    // Since -0.0 == 0.0 in floating point comparison, the state still counts as default and
    // nothing is written. The sign of the zero is therefore lost, which the comparison of values
    // cannot notice.
    negative_zero.data_merge.options.row_spacing = -0.0;
    EXPECT_EQ(compact(negative_zero), R"({"title":"T"})");
}

TEST(DataMergeJson, ReadsEveryKeyAsOptionalButRefusesNullLists) {
    EXPECT_EQ(read_json<DataMerge>("{}"), DataMerge{});
    EXPECT_EQ(read_json<DataMerge>("[]"), DataMerge{});
    EXPECT_EQ(read_json<MergeHost>("{}"), MergeHost{});
    // A missing list reads as empty, but a list that is present must be a sequence: null is not
    // taken as another way to say empty.
    EXPECT_EQ(read_error<DataMerge>(R"({"sources": null})"), "invalid type: null, expected a sequence");
    EXPECT_EQ(read_error<DataMerge>(R"({"placeholders": {}})"), "invalid type: map, expected a sequence");
    EXPECT_EQ(read_error<MergeHost>(R"({"dataMerge": null})"), "invalid type: null, expected struct DataMerge");
    // The state has three values, so the fourth is refused for its position; its type does not
    // come into it.
    EXPECT_EQ(read_error<DataMerge>("[[], [], {}, 1]"), "invalid length 4, expected fewer elements in array");

    // The array form, up to three values.
    auto state = read_json<DataMerge>(R"([[], [[1, 2, "F", "qr", ["item", 9]]], {"center": true}])");
    // By position the values are sources, placeholders and options, and the placeholder inside is
    // an array too: id, source id, field, role, anchor. The ASSERT lines stop the test before a
    // failed result or an empty list is accessed.
    ASSERT_TRUE(state) << state.error();
    ASSERT_EQ(state->placeholders.size(), 1u);
    EXPECT_EQ(state->placeholders[0].anchor.kind, PlaceholderAnchor::Kind(PlaceholderAnchor::Item{9}));
    EXPECT_TRUE(state->options.center);
}

// --- Sources ------------------------------------------------------------------------

TEST(DataSourceJson, WritesOptionalKeysOnlyWhenPresent) {
    // The empty fields and rows are written because the reader requires both keys. The delimiter
    // and status are written even at their defaults, while the unset path, sheet and fingerprint
    // and the empty warnings are left out.
    DataSource bare;
    bare.id = 5;
    bare.name = "people.csv";
    EXPECT_EQ(compact(bare), R"({"id":5,"name":"people.csv","delimiter":"comma","fields":[],"rows":[],"status":"ok"})");

    DataSource full = bare;
    full.path = "/tmp/people.csv";
    full.relative_path = "people.csv";
    full.delimiter = Delimiter::Semicolon;
    full.sheet = "Sheet1";
    full.fields = {{"Name", DataFieldKind::Text}, {"Photo", DataFieldKind::Image}, {"Link", DataFieldKind::Qr}};
    // There are three fields, yet the rows have two, no and four cells. Rows are neither padded
    // nor cut to the number of fields.
    full.rows = {{"Ann", "a.png"}, {}, {"Bo", "b.png", "x", "extra"}};  // widths as read
    full.fingerprint = Fingerprint{120, -5};
    full.status = SourceStatus::Modified;
    full.warnings = {"row 2 is short"};
    EXPECT_EQ(compact(full),
              R"({"id":5,"path":"/tmp/people.csv","relativePath":"people.csv","name":"people.csv",)"
              R"("delimiter":"semicolon","sheet":"Sheet1","fields":[{"name":"Name","kind":"text"},)"
              R"({"name":"Photo","kind":"image"},{"name":"Link","kind":"qr"}],)"
              R"("rows":[["Ann","a.png"],[],["Bo","b.png","x","extra"]],"fingerprint":{"size":120,"mtime":-5},)"
              R"("status":"modified","warnings":["row 2 is short"]})");
    expect_round_trip(full);

    // An empty field list with rows stays as it is.
    DataSource headless = bare;
    headless.rows = {{"1"}, {"2", "3"}};
    expect_round_trip(headless);
}

TEST(DataSourceJson, ReadsDefaultsAndRefusesWhatIsWrong) {
    // Gives the four required keys, plus a null fingerprint, which reads as absent, and a key that
    // matches no field because of its capital R.
    auto source = read_json<DataSource>(
        R"({"id": 1, "name": "n", "fields": [], "rows": [], "fingerprint": null, "RelativePath": "x"})");
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source->delimiter, Delimiter::Comma);
    EXPECT_EQ(source->status, SourceStatus::Ok);
    EXPECT_FALSE(source->fingerprint);
    EXPECT_FALSE(source->relative_path);  // the key differs in case: skipped
    // Writing back shows that neither the null nor the skipped key survives, and that the defaults
    // filled in while reading do appear.
    EXPECT_EQ(compact(*source), R"({"id":1,"name":"n","delimiter":"comma","fields":[],"rows":[],"status":"ok"})");

    // A plain enum value may also be given as an object with the name as its key and null as its
    // value.
    EXPECT_EQ(read_json<DataSource>(R"({"id":1,"name":"n","fields":[],"rows":[],"delimiter":{"tab":null}})")
                  .value()
                  .delimiter,
              Delimiter::Tab);
    // The array follows the order id, path, relativePath, name, delimiter, sheet, fields, rows. It
    // stops after eight of the eleven values, which is accepted because the last three,
    // fingerprint, status and warnings, are optional.
    EXPECT_EQ(read_json<DataSource>(R"([1, null, null, "n", "tab", null, [["F", "qr"]], [["a"]]])").value().fields,
              (std::vector<DataField>{{"F", DataFieldKind::Qr}}));

    // The first four cases take out one required key or more; the reader names the first one
    // missing in field order. Enum names must match in case, so Tab is refused where tab is read.
    // Among the array cases, three values end before the required name, so the length is reported,
    // whereas twelve values fill all eleven places and fail on the extra one.
    const struct {
        std::string_view json;
        std::string_view error;
    } cases[] = {
        {R"({"fields": [], "rows": []})", "missing field `id`"},
        {R"({"id": 1, "fields": [], "rows": []})", "missing field `name`"},
        {R"({"id": 1, "name": "n", "rows": []})", "missing field `fields`"},
        {R"({"id": 1, "name": "n", "fields": []})", "missing field `rows`"},
        {R"({"id": 1, "name": "n", "fields": [], "rows": [], "delimiter": "Tab"})",
         "unknown variant `Tab`, expected one of `comma`, `tab`, `semicolon`"},
        {R"({"id": 1, "name": "n", "fields": [], "rows": [], "status": "gone"})",
         "unknown variant `gone`, expected one of `ok`, `missing`, `modified`"},
        {R"({"id": 1, "name": "n", "fields": [], "rows": [[1]]})", "invalid type: integer `1`, expected a string"},
        {R"({"id": 1, "name": "n", "fields": [{"name": "F", "kind": "pdf"}], "rows": []})",
         "unknown variant `pdf`, expected one of `text`, `image`, `qr`"},
        {R"({"id": 1, "name": "n", "fields": [{"name": "F"}], "rows": []})", "missing field `kind`"},
        {R"({"id": 1, "name": "n", "fields": [["F"]], "rows": []})",
         "invalid length 1, expected struct DataField with 2 elements"},
        {R"([1, null, null])", "invalid length 3, expected struct DataSource with 11 elements"},
        {R"([1, null, null, "n", "tab", null, [], [], null, "ok", [], 0])",
         "invalid length 12, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct DataSource"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<DataSource>(c.json), c.error) << c.json;
}

// The two numbers have different ranges: a size of -1 is refused as not fitting u64, while a time
// of -5 is read. Both keys are required, in the object and in the array form.
TEST(FingerprintJson, TakesSignedTimesAndUnsignedSizes) {
    EXPECT_EQ(read_json<Fingerprint>(R"({"size": 3, "mtime": -5})"), (Fingerprint{3, -5}));
    EXPECT_EQ(read_json<Fingerprint>("[3, 4]"), (Fingerprint{3, 4}));
    EXPECT_EQ(read_error<Fingerprint>(R"({"size": -1, "mtime": 0})"), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(read_error<Fingerprint>(R"({"size": 1})"), "missing field `mtime`");
    EXPECT_EQ(read_error<Fingerprint>("[1]"), "invalid length 1, expected struct Fingerprint with 2 elements");
    EXPECT_EQ(read_error<Fingerprint>("true"), "invalid type: boolean `true`, expected struct Fingerprint");
}

// --- Placeholders -------------------------------------------------------------------

TEST(PlaceholderJson, AnchorsAreTaggedByKind) {
    // The token of the field Name, <<Name>>, is 8 bytes long.
    EXPECT_EQ(compact(name_placeholder().anchor), R"({"kind":"text","story":12,"start":40,"end":48})");
    // Reads and writes back, which shows that the unknown key note is dropped. The next check
    // gives the kind after two of the values it governs, so the reader cannot depend on the tag
    // coming first.
    EXPECT_EQ(reread<PlaceholderAnchor>(R"({"kind": "item", "id": 7, "note": 1})"), R"({"kind":"item","id":7})");
    EXPECT_EQ(reread<PlaceholderAnchor>(R"({"end": 48, "start": 40, "kind": "text", "story": 12})"),
              R"({"kind":"text","story":12,"start":40,"end":48})");
    // In the array form the tag has to be the first element, followed by the values of that kind
    // in order: story, start, end.
    EXPECT_EQ(read_json<PlaceholderAnchor>(R"(["text", 12, 40, 48])"), name_placeholder().anchor);

    // The reported lengths count differently. When values are missing, the tag is not counted:
    // ["item"] has length 0 and ["text", 12] has length 1. When there are too many, the whole
    // array is counted, so ["item", 1, 2] has length 3.
    const struct {
        std::string_view json;
        std::string_view error;
    } cases[] = {
        {R"({"id": 7})", "missing field `kind`"},
        {R"({"kind": "frame", "id": 7})", "unknown variant `frame`, expected `text` or `item`"},
        {R"({"kind": 1, "id": 7})", "invalid type: integer `1`, expected variant identifier"},
        {R"({"kind": "text", "story": 12, "start": 40})", "missing field `end`"},
        {R"({"kind": "item"})", "missing field `id`"},
        {R"(["item"])", "invalid length 0, expected struct variant PlaceholderAnchor::Item with 1 element"},
        {R"(["text", 12])", "invalid length 1, expected struct variant PlaceholderAnchor::Text with 3 elements"},
        {R"(["item", 1, 2])", "invalid length 3, expected fewer elements in array"},
        {"\"text\"", "invalid type: string \"text\", expected internally tagged enum PlaceholderAnchor"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<PlaceholderAnchor>(c.json), c.error) << c.json;
}

// Takes out the five keys one at a time, which shows that a placeholder has no defaults. What is
// read is checked for shape only; whether a role suits its anchor is left alone, as the round
// trips at the end show.
TEST(PlaceholderJson, EveryKeyIsRequiredAndPairingsAreNotChecked) {
    const struct {
        std::string_view json;
        std::string_view error;
    } cases[] = {
        {R"({"sourceId": 1, "field": "F", "role": "text", "anchor": ["item", 1]})", "missing field `id`"},
        {R"({"id": 1, "field": "F", "role": "text", "anchor": ["item", 1]})", "missing field `sourceId`"},
        {R"({"id": 1, "sourceId": 1, "role": "text", "anchor": ["item", 1]})", "missing field `field`"},
        {R"({"id": 1, "sourceId": 1, "field": "F", "anchor": ["item", 1]})", "missing field `role`"},
        {R"({"id": 1, "sourceId": 1, "field": "F", "role": "text"})", "missing field `anchor`"},
        {R"({"id": 1, "sourceId": 1, "field": "F", "role": "QR", "anchor": ["item", 1]})",
         "unknown variant `QR`, expected one of `text`, `image`, `qr`, `hyperlink`"},
        {R"([1, 1, "F", "text"])", "invalid length 4, expected struct Placeholder with 5 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<Placeholder>(c.json), c.error) << c.json;

    // Two alternative forms meet here inside an ordinary object: the role as a key with a null
    // value, and the anchor as a tagged array.
    auto qr = read_json<Placeholder>(R"({"id": 1, "sourceId": 1, "field": "F", "role": {"qr": null},
                                         "anchor": ["item", 4]})");
    ASSERT_TRUE(qr) << qr.error();
    EXPECT_EQ(qr->role, PlaceholderRole::Qr);

    // A text role on a frame and a reversed range are kept as they are.
    Placeholder odd = name_placeholder();
    odd.anchor = {PlaceholderAnchor::Item{4}};
    expect_round_trip(odd);
    // Start 9 lies after end 2, and both come back in the same places: the codec does not swap or
    // clamp them.
    odd.anchor = {PlaceholderAnchor::Text{1, 9, 2}};
    odd.role = PlaceholderRole::Hyperlink;
    expect_round_trip(odd);
}

// --- Options ------------------------------------------------------------------------

TEST(MergeOptionsJson, DefaultsAreWrittenWithoutLimitAndReadFromNothing) {
    // Of the twelve options only limit has no value by default, so eleven keys are written.
    const MergeOptions defaults;
    EXPECT_TRUE(defaults.is_default());
    EXPECT_EQ(compact(defaults), R"({"records":"all","one":1,"range":"","perPage":"single","arrange":"rows",)"
                                 R"("insets":[36.0,36.0,36.0,36.0],"columnSpacing":0.0,"rowSpacing":0.0,)"
                                 R"("fitting":"fitProportionally","center":false,"linkImages":true})");
    // Four texts that must all give the defaults: no keys, no values, a null limit, which means no
    // limit, and a key given twice. In the last one the later value wins, so multiple is replaced
    // by single, the default.
    const std::string_view defaults_read[] = {"{}", "[]", R"({"limit": null})",
                                              R"({"perPage": "multiple", "perPage": "single"})"};
    for (std::string_view json : defaults_read) {
        auto read = read_json<MergeOptions>(json);
        ASSERT_TRUE(read) << json << ": " << read.error();
        EXPECT_TRUE(read->is_default()) << json;
    }
    // An integer in the text is accepted for a floating point option and becomes 5.0.
    EXPECT_EQ(read_json<MergeOptions>(R"({"columnSpacing": 5})").value().column_spacing, 5.0);
    // The four insets are told apart by position, and right() is the second of them: 2.0 from [1,
    // 2, 3, 4].
    EXPECT_EQ(read_json<MergeOptions>(R"({"insets": [1, 2, 3, 4]})").value().insets.right(), 2.0);
    // The first two places of the array are records and one; the rest keep their defaults.
    EXPECT_EQ(read_json<MergeOptions>(R"(["one", 4])").value().one, 4u);
}

TEST(MergeOptionsJson, AnyChangedFieldIsNotDefault) {
    // Each case starts from fresh defaults and changes one field through a lambda without
    // captures, which converts to the plain function pointer stored here. A field added to
    // MergeOptions needs its own case, since nothing here finds new fields by itself.
    const struct {
        const char* what;
        void (*change)(MergeOptions&);
        bool still_default;
    } cases[] = {
        {"limit 0", [](MergeOptions& o) { o.limit = 0; }, false},
        {"center", [](MergeOptions& o) { o.center = true; }, false},
        {"records", [](MergeOptions& o) { o.records = "every"; }, false},
        {"range", [](MergeOptions& o) { o.range = "1-3"; }, false},
        {"one", [](MergeOptions& o) { o.one = 2; }, false},
        {"inset", [](MergeOptions& o) { o.insets.values[3] = 35; }, false},
        {"linkImages", [](MergeOptions& o) { o.link_images = false; }, false},
        {"NaN spacing", [](MergeOptions& o) { o.column_spacing = std::nan(""); }, false},
        {"-0 spacing", [](MergeOptions& o) { o.column_spacing = -0.0; }, true},
    };
    for (const auto& c : cases) {
        MergeOptions options;
        c.change(options);
        EXPECT_EQ(options.is_default(), c.still_default) << c.what;
        // NaN is not equal to itself, so a value holding it could not compare equal after a round
        // trip. The -0 case does go through, as it compares equal to 0.
        if (!std::isnan(options.column_spacing)) expect_round_trip(options);
    }
    // A limit of 0 is a value and differs from no limit: it is written, and as the last key.
    EXPECT_TRUE(compact(read_json<MergeOptions>(R"({"limit": 0})").value()).ends_with(R"("limit":0})"));
    // The records option is kept as a string, so a word such as every is read and written back
    // rather than refused as an unknown variant.
    EXPECT_TRUE(
        compact(read_json<MergeOptions>(R"({"records": "every"})").value()).starts_with(R"({"records":"every",)"));
}

TEST(MergeOptionsJson, RefusesWrongTypesAndRanges) {
    // The number 4294967296 is one more than the largest u32, 4294967295, and is refused rather
    // than wrapped to 0. Numbers do not turn into strings or booleans, nor strings into numbers.
    // The long array fills all twelve places, with null for limit, so that its thirteenth value
    // alone is at fault.
    const struct {
        std::string_view json;
        std::string_view error;
    } cases[] = {
        {R"({"one": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"one": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"one": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"limit": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"insets": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"insets": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"insets": 36})", "invalid type: integer `36`, expected an array of length 4"},
        {R"({"records": 1})", "invalid type: integer `1`, expected a string"},
        {R"({"center": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"rowSpacing": "0"})", "invalid type: string \"0\", expected f64"},
        {"[\"all\", 1, \"\", \"single\", \"rows\", [36, 36, 36, 36], 0, 0, \"none\", false, true, null, 1]",
         "invalid length 13, expected fewer elements in array"},
        {"null", "invalid type: null, expected struct MergeOptions"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<MergeOptions>(c.json), c.error) << c.json;
}

}  // namespace
