// Swatches renamed throughout a document, swatch exchange files through the
// commands (judged by an independent reader), and the process-wide colour
// settings (judged by LittleCMS's transicc).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/json/record.hpp"
#include "base/testing/tools.hpp"
#include "color/ase.hpp"
#include "color/cms/cms.hpp"
#include "color/cms/lab.hpp"
#include "doc/story/anchored.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/style/style.hpp"
#include "helpers.hpp"

namespace engine_cmd_test {
namespace {

using base::testing::have_tool;
using base::testing::run_tool;
using base::testing::ScratchFile;
using velmora_color::swatch::Swatch;
using velmora_color::swatch::SwatchValue;
using velmora_engine::Document;
namespace style = velmora_engine::cmd::style;

// --- renaming ----------------------------------------------------------------------------

constexpr std::string_view kOld = "Old Blue";

// nested.json with a hidden unnamed swatch `kOld` named by every kind of
// swatch reference a document holds.
Document document_naming_old_everywhere() {
    Document doc = fixture_document("nested.json");
    doc.swatches.make_mut().push_back(Swatch{.name = std::string(kOld),
                                             .value = {SwatchValue::Color{velmora_color::Color::rgb(0, 0, 1), {}}},
                                             .named = false,
                                             .hidden = true});
    // A tint names its base colour, so a swatch that is not itself renamed can still hold the old
    // name in its value.
    doc.swatches.make_mut().push_back(
        Swatch{.name = "Old Tint", .value = {SwatchValue::Tint{std::string(kOld), 0.5f}}, .named = true});
    const std::string old(kOld);
    // The name appears twice with another between, so a rename that stops at the first match in a
    // list is caught. The aliases below likewise hold it once on each side of a pair.
    doc.color_groups.make_mut().push_back({.name = "G", .swatches = {old, "[Black]", old}});
    doc.inks.to_process = {old};
    doc.inks.aliases = {{old, "PMS"}, {"PMS", old}};
    doc.footnote_options.make_mut().rule.color = old;

    // Items: every paint of a frame, and a rectangle inside a group inside a group.
    velmora_doc::item::Item* frame = doc.item_mut(23);
    frame->fill.make_mut().swatch = old;
    frame->stroke.make_mut().swatch = old;
    frame->stroke.make_mut().gap_swatch = old;
    frame->effects.make_mut().drop_shadow.color = old;
    frame->effects.make_mut().satin.color = old;
    frame->effects.make_mut().bevel.shadow = old;
    // The rectangle is copied after the frame's paints were set, so it carries the same
    // references. The ids 90, 91 and 92 are assigned by hand because each copy would otherwise
    // keep the id of its source.
    velmora_doc::item::Item rect = *frame;
    rect.id = 90;
    velmora_doc::item::Item inner = rect;
    inner.id = 91;
    inner.content = velmora_doc::item::Group{{base::Shared<velmora_doc::item::Item>(rect)}};
    // Only the inner group's fill stops naming the old swatch; its stroke and effects still do, as
    // they were copied from the frame. The rectangle already stored inside keeps its own fill,
    // which the rename test reads back through id 90.
    inner.fill.make_mut().swatch = "[None]";
    velmora_doc::item::Item outer = inner;
    outer.id = 92;
    outer.content = velmora_doc::item::Group{{base::Shared<velmora_doc::item::Item>(inner)}};
    EXPECT_TRUE(doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), outer, std::nullopt));
    doc.next_id = std::max<std::uint64_t>(doc.next_id, 92);

    // Text: runs, paragraph formats, the table's options and cells, cell text,
    // the footnote's text, an anchored object.
    velmora_doc::story::Story* story = doc.story_mut(21);
    story->format_chars(0, 5, [&](velmora_doc::story::CharFormat& f) {
        f.over.fill = old;
        f.over.strikethrough_color = old;
    });
    // A paragraph format holds two sets of attributes, those of the paragraph and the character
    // attributes that go with it. One reference is put in each, and the optional rule has to be
    // created before its colour can be set.
    story->format_paras(0, 0, [&](velmora_doc::story::ParaFormat& f) {
        f.para.shading_color = old;
        f.para.rule_below = velmora_doc::attrs::Rule{};
        f.para.rule_below->color = old;
        f.chars.stroke = old;
    });
    velmora_doc::table::Table* table = story->table_mut(1);
    table->options.border.color = old;
    // One border and, further down, one cell stroke are set at an index other than 0, so a rename
    // that handles only the first side is caught.
    table->options.borders[2] = velmora_doc::table::CellStroke{.color = old};
    table->options.alt_cols = velmora_doc::table::AltFills{.first_color = old};
    table->options.row_strokes = velmora_doc::table::AltStrokes{};
    table->options.row_strokes->next_stroke.color = old;
    table->cells[3].fill = old;
    table->cells[3].strokes[1].color = old;
    // A cell's text is a story of its own, as is shown by nested_cells() below. References here
    // are reached only if the rename descends from the story into its tables.
    table->cells[2].text.format_chars(0, 2, [&](velmora_doc::story::CharFormat& f) { f.over.underline_color = old; });
    velmora_doc::notes::Footnote* note = story->note_mut(story->notes[0]->id);
    note->text.format_chars(0, 4, [&](velmora_doc::story::CharFormat& f) { f.over.fill = old; });
    velmora_doc::anchored::AnchoredObject anchored = velmora_doc::anchored::AnchoredObject::make_default();
    anchored.item.fill.make_mut().swatch = old;
    // The object is inserted after the ranges above were formatted, since an insertion at position
    // 0 could shift the positions they count from.
    story->insert_object(0, anchored);

    // Styles.
    auto& styles = doc.styles_mut();
    styles.paragraph.push_back({.name = "P"});
    styles.paragraph.back().para.border_color = old;
    styles.paragraph.back().chars.fill = old;
    styles.character.push_back({.name = "C"});
    styles.character.back().chars.stroke = old;
    styles.object.push_back({.name = "O", .fill = velmora_doc::item::Fill::from_swatch(old)});
    styles.cell.push_back({.name = "CS", .fill = old});
    styles.cell.back().strokes[0].color = old;
    styles.table.push_back({.name = "TS"});
    styles.table.back().row_fills.next_color = old;
    styles.table.back().column_strokes.first_stroke.color = old;
    return doc;
}

std::string document_text(const Document& doc) {
    // The whole document is compared as text, so the test does not need a list of the places that
    // can name a swatch: a reference left anywhere in the output is found.
    auto text = doc.to_pretty_json();
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string();
}

TEST(SwatchRename, NoReferenceKeepsTheOldName) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(document_naming_old_everywhere()));
    const std::string before = document_text(*s.active_doc()->doc);
    // This proves that the fixture names the swatch at all; otherwise the search after the rename
    // would pass without testing anything. The quotes are part of the pattern, so only a complete
    // string counts as a match.
    ASSERT_NE(before.find("\"Old Blue\""), std::string::npos);
    auto renamed = s.execute("swatch.addToSwatches", json(R"({"swatch": "Old Blue", "name": "Sky"})"));
    ASSERT_TRUE(renamed) << error_text(renamed);
    EXPECT_EQ(*renamed, json(R"({"name": "Sky"})"));
    const Document& doc = *s.active_doc()->doc;
    EXPECT_EQ(document_text(doc).find("\"Old Blue\""), std::string::npos);
    // The group members on the way down were renamed too.
    const auto* outer = doc.item(92);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(doc.item(90)->fill->swatch, "Sky");
    // The swatch began unnamed and hidden, so both flags must have been changed by the command
    // along with the name.
    EXPECT_EQ(doc.swatch("Sky")->named, true);
    EXPECT_EQ(doc.swatch("Sky")->hidden, false);
    // A story that did not name it keeps its revision.
    EXPECT_EQ(doc.story(25)->rev, fixture_document("nested.json").story(25)->rev);
}

// A story whose text holds `levels` tables, each in a cell of the one before;
// the innermost cell's text is coloured with `kOld`.
velmora_doc::story::Story nested_cells(std::size_t levels) {
    velmora_doc::story::Story inner;
    EXPECT_TRUE(inner.insert(0, "x").has_value());
    inner.format_chars(0, 1, [](velmora_doc::story::CharFormat& f) { f.over.fill = std::string(kOld); });
    // The nesting is built from the inside out: each turn moves the story so far into the single
    // cell of a new table, and that table into a new story. With 0 levels the result is just the
    // coloured "x".
    for (std::size_t i = 0; i < levels; ++i) {
        auto table = velmora_doc::table::Table::create(1, 1, 1, 0, 0, 100);
        EXPECT_TRUE(table.has_value());
        table->cells[0].text = std::move(inner);
        velmora_doc::story::Story outer;
        outer.insert_table(0, std::move(*table));
        inner = std::move(outer);
    }
    return inner;
}

TEST(SwatchRename, TextsNestedDeeperThan32LevelsStopTheRename) {
    velmora_doc::story::Story deepest_allowed = nested_cells(32);
    auto changed = style::rename_in_story(deepest_allowed, kOld, "Sky", 0);
    ASSERT_TRUE(changed);
    // A result of true means something was renamed. The only reference sits in the innermost cell,
    // so the descent went through all 32 tables; one table more, below, gives an error instead of
    // a partial answer.
    EXPECT_TRUE(*changed);

    velmora_doc::story::Story too_deep = nested_cells(33);
    auto refused = style::rename_in_story(too_deep, kOld, "Sky", 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "invalid parameters for `swatch.addToSwatches`: story nesting exceeds 32 levels");
}

TEST(SwatchRename, TheTypingFormatFollows) {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(fixture_document("text.json")));
    // Anchor and focus are equal, so this is a caret with no text to colour. The colour is kept in
    // the session's typing format instead, which lies outside the document and has to be renamed
    // as well. #0a141e is 10, 20, 30, hence the swatch name used below.
    s.active_doc()->selection.text = velmora_engine::TextSel{.story = 25, .anchor = 2, .focus = 2};
    ASSERT_TRUE(s.execute("object.color", json(R"({"color": "#0a141e"})")));
    auto renamed = s.execute("swatch.addToSwatches", json(R"({"swatch": "R=10 G=20 B=30", "name": "Sky"})"));
    ASSERT_TRUE(renamed) << error_text(renamed);
    ASSERT_TRUE(s.typing_format.has_value());
    EXPECT_EQ(s.typing_format->attrs.fill, std::optional<std::string>("Sky"));
}

// --- swatch exchange files ---------------------------------------------------------------

// The colour entries of a swatch exchange file as an independent reader
// (Python's struct) sees them: "name|model|v1,v2,…|type" lines.
constexpr std::string_view kAseOracle = R"PY(
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"ASEF", "signature"
count = struct.unpack(">I", data[8:12])[0]
at = 12
for _ in range(count):
    kind, length = struct.unpack(">HI", data[at:at + 6])
    body = data[at + 6:at + 6 + length]
    at += 6 + length
    if kind != 1:
        continue
    units = struct.unpack(">H", body[:2])[0]
    name = body[2:2 + units * 2].decode("utf-16-be").rstrip("\x00")
    rest = body[2 + units * 2:]
    model = rest[:4].decode("ascii").strip()
    n = {"CMYK": 4, "RGB": 3, "LAB": 3, "Gray": 1}[model]
    values = struct.unpack(">" + "f" * n, rest[4:4 + 4 * n])
    ctype = struct.unpack(">H", rest[4 + 4 * n:6 + 4 * n])[0]
    print("%s|%s|%s|%d" % (name, model, ",".join("%.4f" % v for v in values), ctype))
assert at == len(data), "trailing bytes"
)PY";

Session session_with_swatches() {
    Session s = session_with_document();
    // The three swatches cover CMYK, RGB and gray, a spot and two process colours, and a name with
    // characters outside ASCII. The save test looks for each of them in the file.
    for (const char* params : {R"({"name": "Brand Ünïcode", "color": {"c": 10, "m": 20, "y": 30, "k": 40},
                                   "spot": true})",
                               R"({"name": "Sky", "color": "#3366cc"})",
                               R"({"name": "Ash", "color": {"model": "gray", "k": 0.25}})"}) {
        EXPECT_TRUE(s.execute("swatch.create", json(params)));
    }
    return s;
}

TEST(SwatchFiles, SaveThenLoadIntoAnEmptyDocumentRestoresTheColours) {
    Session s = session_with_swatches();
    ScratchFile file(".ase");
    auto saved = s.execute("swatch.save", json(fmt::format(R"({{"path": "{}"}})", file.path().string())));
    ASSERT_TRUE(saved) << error_text(saved);
    // The reported count has to match the size on disk, so a file written short would be noticed.
    EXPECT_EQ(saved->as_object().find("bytes")->as_u64(), std::filesystem::file_size(file.path()));

    // Without Python only this outside check is left out, and the round trip below still runs. The
    // outside reader matters because a mistake made alike in writing and reading would cancel out
    // in a round trip.
    if (have_tool("python3")) {
        ScratchFile script(".py");
        script.write(kAseOracle);
        const auto seen = run_tool("python3 " + script.quoted() + " " + file.quoted());
        ASSERT_TRUE(seen);
        // The new document's unlocked process colours come first; the locked built-ins are not written.
        EXPECT_EQ(seen->find("[Black]"), std::string::npos);
        EXPECT_NE(seen->find("C=100 M=0 Y=0 K=0|CMYK|1.0000,0.0000,0.0000,0.0000|2\n"), std::string::npos) << *seen;
        EXPECT_NE(seen->find("Brand Ünïcode|CMYK|0.1000,0.2000,0.3000,0.4000|1\n"), std::string::npos) << *seen;
        // #3366cc is 51, 102 and 204 of 255, which gives 0.2, 0.4 and 0.8. The last field is 2 for
        // a process colour and 1 for the spot colour above.
        EXPECT_NE(seen->find("Sky|RGB|0.2000,0.4000,0.8000|2\n"), std::string::npos) << *seen;
        // The file keeps a gray as its lightness: 25 % ink is 0.75.
        EXPECT_NE(seen->find("Ash|Gray|0.7500|2\n"), std::string::npos) << *seen;
    }

    Session empty = velmora_engine::new_session();
    Document blank;
    // The target starts without swatches, so no name can clash and each entry in the file has to
    // be counted as added.
    blank.swatches.make_mut().clear();
    empty.add_document(DocState(std::move(blank)));
    auto loaded = empty.execute("swatch.load", json(fmt::format(R"({{"path": "{}"}})", file.path().string())));
    ASSERT_TRUE(loaded) << error_text(loaded);
    const auto& original = *s.active_doc()->doc->swatches;
    std::vector<Swatch> written;
    // This is the rule the save is expected to follow: locked and hidden swatches stay out. Order
    // counts too, since the lists are compared index by index below.
    for (const Swatch& swatch : original) {
        if (!swatch.locked && !swatch.hidden) written.push_back(swatch);
    }
    EXPECT_EQ(*loaded, json(fmt::format(R"({{"added": {}, "replaced": 0}})", written.size())));
    const auto& restored = *empty.active_doc()->doc->swatches;
    ASSERT_EQ(restored.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(restored[i].name, written[i].name);
        // Values are compared exactly. "Ash" is the telling case: 25 % ink is written as 0.75 and
        // has to be turned back into 0.25 on loading.
        EXPECT_EQ(restored[i].value, written[i].value) << written[i].name;
        EXPECT_TRUE(restored[i].named && !restored[i].hidden && !restored[i].locked);
    }

    // The same bytes as base64 text give the same answer; loading them again adds nothing.
    auto as_text = s.execute("swatch.save", json("{}"));
    ASSERT_TRUE(as_text);
    // The path does not exist, so the load can succeed only if `base64` takes precedence when both
    // are given. The names are all present by now, and without `replace` they are left alone.
    auto again = empty.execute("swatch.load", json(fmt::format(R"({{"base64": "{}", "path": "/nonexistent"}})",
                                                               as_text->as_object().find("base64")->as_string())));
    ASSERT_TRUE(again) << error_text(again);
    EXPECT_EQ(*again, json(R"({"added": 0, "replaced": 0})"));
}

TEST(SwatchFiles, DamagedAndHostileFilesAreRefused) {
    Session s = session_with_swatches();
    auto saved = s.execute("swatch.save", json(R"({"names": ["Sky"]})"));
    ASSERT_TRUE(saved);
    std::vector<std::uint8_t> bytes =
        velmora_engine::cmd::file::base64_decode(saved->as_object().find("base64")->as_string());
    // Cutting three bytes off the end leaves the signature and the entry count intact, so the
    // reader gets as far as the last entry before it runs out of data.
    bytes.resize(bytes.size() - 3);

    // One colour entry more than a file may hold: a header and 100,001 tiny gray entries.
    std::vector<Swatch> many(velmora_color::ase::kMaxColors + 1,
                             Swatch{.name = "g", .value = {SwatchValue::Color{velmora_color::Color::gray(0.5f), {}}}});
    const std::vector<std::uint8_t> crowded = velmora_color::ase::write(many);

    ScratchFile sparse(".ase");
    // The file grows to 1 GiB without its contents being written, far above the limit of 67108864
    // bytes (64 MiB). The refusal must come from the size, as its bytes would not make a valid
    // file anyway.
    std::filesystem::resize_file(sparse.path(), std::uint64_t{1} << 30);
    const auto fifo = std::filesystem::temp_directory_path() / fmt::format("velmora-swatch-fifo-{}", ::getpid());
    // mkfifo() fails if the path already exists, so a leftover from an earlier run under the same
    // process id is removed first.
    std::filesystem::remove(fifo);
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here. The load must check what kind of file it is first, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        std::string params;
        std::string error;
    } cases[] = {
        {R"({"replace": true})", "give `path` or `base64`"},
        {fmt::format(R"({{"base64": "{}"}})", velmora_engine::cmd::file::base64_encode(bytes)), "the file ends early"},
        {fmt::format(R"({{"base64": "{}"}})", velmora_engine::cmd::file::base64_encode(crowded)),
         "the file holds more than 100000 colors"},
        {R"({"base64": "bm90IGFuIEFTRSBmaWxl"})", "not a swatch exchange file"},
        {fmt::format(R"({{"path": "{}"}})", fifo.string()), fifo.string() + ": not a regular file"},
        {fmt::format(R"({{"path": "{}"}})", sparse.path().string()),
         sparse.path().string() + ": larger than the 67108864-byte limit"},
    };
    // The count is taken once before the loop, so it also shows that no refused load left a few
    // swatches behind for the next case.
    const std::size_t count = s.active_doc()->doc->swatches->size();
    for (const auto& c : cases) {
        auto refused = s.execute("swatch.load", json(c.params));
        // Only the start of the parameters is printed on a failure, because the case with 100,001
        // entries makes a very long text.
        EXPECT_EQ(error_text(refused), "invalid parameters for `swatch.load`: " + c.error) << c.params.substr(0, 80);
        EXPECT_EQ(s.active_doc()->doc->swatches->size(), count);
    }
    std::filesystem::remove(fifo);

    // A colour profile is read under the same cap.
    auto profile = s.execute("color.loadProfile", json(fmt::format(R"({{"path": "{}"}})", sparse.path().string())));
    EXPECT_EQ(error_text(profile), "invalid parameters for `color.loadProfile`: " + sparse.path().string() +
                                       ": larger than the 67108864-byte limit");
}

TEST(SwatchFiles, LoadMergesByExactName) {
    Session s = session_with_document();
    // A file holding Sky twice and sky once.
    std::vector<Swatch> file = {
        Swatch{.name = "Sky", .value = {SwatchValue::Color{velmora_color::Color::rgb(0, 0, 1), {}}}, .named = true},
        Swatch{.name = "Sky", .value = {SwatchValue::Color{velmora_color::Color::rgb(0, 1, 0), {}}}, .named = true},
        Swatch{.name = "sky", .value = {SwatchValue::Color{velmora_color::Color::rgb(1, 0, 0), {}}}, .named = true},
        Swatch{.name = "[Black]", .value = {SwatchValue::Color{velmora_color::Color::rgb(1, 0, 0), {}}}, .named = true},
    };
    const std::string text = velmora_engine::cmd::file::base64_encode(velmora_color::ase::write(file));
    auto kept = s.execute("swatch.load", json(fmt::format(R"({{"base64": "{}"}})", text)));
    ASSERT_TRUE(kept);
    // The first "Sky" and "sky" are added, as names differ by case. The second "Sky" meets the
    // first one and is skipped like "[Black]", which the document already has, so the value stays
    // that of entry 0.
    EXPECT_EQ(*kept, json(R"({"added": 2, "replaced": 0})"));
    EXPECT_EQ(s.active_doc()->doc->swatch("Sky")->value, file[0].value);

    auto replaced = s.execute("swatch.load", json(fmt::format(R"({{"base64": "{}", "replace": true}})", text)));
    ASSERT_TRUE(replaced);
    // Both Sky entries replace the value in turn; the locked [Black] keeps its own.
    EXPECT_EQ(*replaced, json(R"({"added": 0, "replaced": 3})"));
    // The count of 3 is Sky, Sky and sky, so an entry counts each time it replaces a value. The
    // entries are applied in file order, and the last "Sky" wins.
    EXPECT_EQ(s.active_doc()->doc->swatch("Sky")->value, file[1].value);
    EXPECT_EQ(s.active_doc()->doc->swatch("[Black]")->value.value.index(), 3u);
    EXPECT_NE(s.active_doc()->doc->swatch("[Black]")->value, file[3].value);
}

TEST(SwatchFiles, ReplacingShowsAHiddenColourAndSavingSkipsWhatIsNoColour) {
    Document doc = one_page_document();
    doc.swatches.make_mut().push_back(
        Swatch{.name = "Mist", .value = {SwatchValue::Color{velmora_color::Color::gray(0.1f), {}}}, .hidden = true});
    doc.swatches.make_mut().push_back(Swatch{.name = "Half", .value = {SwatchValue::Tint{"[Black]", 0.5f}}});
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(doc)));
    const std::vector<Swatch> file = {
        Swatch{.name = "Mist", .value = {SwatchValue::Color{velmora_color::Color::rgb(0, 1, 0), {}}}, .named = true}};
    const std::string text = velmora_engine::cmd::file::base64_encode(velmora_color::ase::write(file));
    auto replaced = s.execute("swatch.load", json(fmt::format(R"({{"base64": "{}", "replace": true}})", text)));
    ASSERT_TRUE(replaced) << error_text(replaced);
    EXPECT_EQ(*replaced, json(R"({"added": 0, "replaced": 1})"));
    const Swatch* mist = s.active_doc()->doc->swatch("Mist");
    EXPECT_EQ(mist->value, file[0].value);
    // Replacing the value brings the hidden swatch into view, but its `named` flag stays as it
    // was, although the entry the file was made from had it set.
    EXPECT_FALSE(mist->hidden);
    EXPECT_FALSE(mist->named);

    // Only a tint offered: a valid file without colour entries, written under the path as given.
    ScratchFile target(".swatches");
    // Neither name yields a colour: "Half" is a tint and 3 is not a string. The save still
    // succeeds, and the file it writes has to be readable.
    auto saved = s.execute("swatch.save",
                           json(fmt::format(R"({{"names": ["Half", 3], "path": "{}"}})", target.path().string())));
    ASSERT_TRUE(saved) << error_text(saved);
    // The unusual extension is kept as given; the command does not put its own in place of it.
    EXPECT_EQ(saved->as_object().find("path")->as_string(), target.path().string());
    std::ifstream in(target.path(), std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read = velmora_color::ase::read(bytes);
    ASSERT_TRUE(read);
    // A file without entries has to be read as an empty list, not refused as damaged.
    EXPECT_TRUE(read->empty());
}

// --- colour settings -----------------------------------------------------------------------

TEST(ColorSettings, ConvertToLabAgreesWithTransicc) {
    if (!have_tool("transicc")) GTEST_SKIP() << "transicc is not installed";
    Session s = velmora_engine::new_session();
    // The settings belong to the process, not to the session, so the RGB profile is set explicitly
    // to match the one given to transicc instead of relying on what an earlier test left.
    ASSERT_TRUE(s.execute("color.settings", json(R"({"rgb": "sRGB IEC61966-2.1"})")));
    const int levels[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 128, 64}, {51, 102, 204}, {200, 180, 20}};
    std::ostringstream input;
    // transicc is given the levels as 0..255, one colour a line, while the command takes the same
    // numbers divided by 255. The loop below runs over the same array, so each line of output
    // meets its own colour.
    for (const auto& l : levels) input << l[0] << ' ' << l[1] << ' ' << l[2] << '\n';
    const auto output = run_tool("transicc -n -c0 -t1 -i'*sRGB' -o'*Lab'", input.str());
    ASSERT_TRUE(output);
    std::istringstream lines(*output);
    for (const auto& l : levels) {
        const std::string params =
            fmt::format(R"({{"color": {{"model": "rgb", "r": {}, "g": {}, "b": {}}}, "to": "lab"}})", l[0] / 255.0,
                        l[1] / 255.0, l[2] / 255.0);
        auto lab = s.execute("color.convert", json(params));
        ASSERT_TRUE(lab) << error_text(lab);
        const auto& o = lab->as_object();
        velmora_color::cms::lab::Lab ours{static_cast<float>(o.find("l")->as_f64()),
                                          static_cast<float>(o.find("a")->as_f64()),
                                          static_cast<float>(o.find("b")->as_f64())};
        velmora_color::cms::lab::Lab oracle{};
        ASSERT_TRUE(lines >> oracle[0] >> oracle[1] >> oracle[2]);
        // Two separate implementations do not round alike, so the distance between the colours is
        // limited instead of comparing components. A CIEDE2000 difference below 0.5 is generally
        // too small to see.
        EXPECT_LT(velmora_color::cms::lab::delta_e2000(ours, oracle), 0.5f) << l[0] << ' ' << l[1] << ' ' << l[2];
        EXPECT_TRUE(o.find("outOfGamut")->is_bool());
    }
}

TEST(ColorSettings, ConvertAndSettingsAnswerAndRefuse) {
    Session s = velmora_engine::new_session();
    // A colour already in the target model comes back unchanged; no `to` means RGB.
    auto same = s.execute(
        "color.convert", json(R"({"color": {"model": "cmyk", "c": 0.1, "m": 0.2, "y": 0.3, "k": 0.4}, "to": "cmyk"})"));
    ASSERT_TRUE(same) << error_text(same);
    // The comparison is exact, so a conversion through a profile and back, which would shift the
    // components slightly, would fail here.
    EXPECT_EQ(base::json::read<velmora_color::Color>(*same), velmora_color::Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f));
    auto rgb = s.execute("color.convert", json(R"({"color": {"model": "gray", "k": 1}})"));
    ASSERT_TRUE(rgb) << error_text(rgb);
    EXPECT_EQ(rgb->as_object().find("model")->as_string(), "rgb");
    // The shorthand colour forms of other commands are not read here.
    EXPECT_TRUE(error_text(s.execute("color.convert", json(R"({"color": "#ff0000", "to": "lab"})")))
                    .starts_with("invalid parameters for `color.convert`: "));

    // The intent is accepted with capitals and in its long form, and is reported in the short one.
    // The number 5 is no profile name, yet the call succeeds and the RGB profile is still sRGB.
    auto settings = s.execute("color.settings", json(R"({"intent": "Absolute-Colorimetric", "bpc": false, "rgb": 5})"));
    ASSERT_TRUE(settings) << error_text(settings);
    const auto& o = settings->as_object();
    EXPECT_EQ(o.find("intent")->as_string(), "absolute");
    EXPECT_EQ(o.find("bpc")->as_bool(), false);
    EXPECT_EQ(o.find("rgb")->as_string(), "sRGB IEC61966-2.1");
    EXPECT_EQ(o.find("profiles")->as_array().front(),
              json(R"({"name": "sRGB IEC61966-2.1", "kind": "rgb", "builtin": true})"));

    // The second parameter is valid on its own. It is there to show that settings are applied
    // together or not at all: the check further down expects `bpc` to be false still.
    EXPECT_EQ(error_text(s.execute("color.settings", json(R"({"intent": "vivid", "bpc": true})"))),
              "invalid parameters for `color.settings`: unknown intent `vivid`");
    EXPECT_EQ(error_text(s.execute("color.settings", json(R"({"cmyk": "Nope"})"))),
              "invalid parameters for `color.settings`: unknown colour profile: Nope");
    // Neither failure changed the engine.
    EXPECT_EQ(velmora_color::cms::active_settings().bpc, false);
    EXPECT_EQ(velmora_color::cms::active_settings().intent, velmora_color::cms::Intent::AbsoluteColorimetric);
    // The settings outlive the session, so the defaults are put back here. Otherwise later tests
    // in the same process would convert colours with the absolute intent.
    ASSERT_TRUE(velmora_color::cms::set_active({}));

    EXPECT_EQ(error_text(s.execute("color.loadProfile", json("{}"))),
              "invalid parameters for `color.loadProfile`: `path` required");
    const std::filesystem::path gray = "/usr/share/color/icc/ghostscript/default_gray.icc";
    // The profile comes from the system's Ghostscript installation and may be absent, in which
    // case the refusal of gray profiles is not tested.
    if (std::filesystem::exists(gray)) {
        EXPECT_EQ(error_text(s.execute("color.loadProfile", json(fmt::format(R"({{"path": "{}"}})", gray.string())))),
                  "invalid parameters for `color.loadProfile`: "
                  "unsupported: grayscale profiles can't be working spaces yet");
    }
}

}  // namespace
}  // namespace engine_cmd_test
