// Opening files: what is no file at all, the limits of hostile archives, the
// format version, the asset entries and the older single-JSON form.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/json/parse.hpp"
#include "base/zip/layout.hpp"
#include "base/zip/reader.hpp"
#include "format/load.hpp"
#include "format/save.hpp"
#include "format/tests/helpers.hpp"

namespace velmora_format {
namespace {

using namespace testing;
using Kind = FormatError::Kind;

// The document text of a fresh document with one paragraph style, "Plain", that
// sets nothing: the version-1 upgrade pins its "keepAllLines".
std::string plain_document_text() {
    // The style is added with nothing but its name set, so its "keepAllLines" stays unset in the
    // text. That makes it a probe for the version the loader worked with: plain_keep_all_lines
    // gives true after the version-1 upgrade and nullopt when the upgrade did not run.
    velmora_doc::Document doc = one_page();
    velmora_doc::styles::ParagraphStyle plain;
    plain.name = "Plain";
    doc.styles_mut().paragraph.push_back(plain);
    return document_text(doc);
}

// An empty result stands for two things here, a style that leaves the member unset and a style
// that is not there. The recorded failure tells them apart; without it a loader that dropped the
// style would pass each case that expects nullopt.
std::optional<bool> plain_keep_all_lines(const velmora_doc::Document& doc) {
    for (const auto& style : doc.styles->paragraph) {
        if (style.name == "Plain") return style.para.keep_all_lines;
    }
    ADD_FAILURE() << "no style Plain";
    return std::nullopt;
}

std::expected<velmora_doc::Document, FormatError> load_text(std::string_view text) { return load(bytes_of(text)); }

TEST(FormatLoad, InputsThatAreNoDocument) {
    // The parser's own message for empty text is fetched at run time, so the first case below pins
    // how load wraps that message and not the parser's wording.
    const auto empty_json = base::json::parse("");
    ASSERT_FALSE(empty_json.has_value());
    const struct {
        std::string input;
        std::string text;  // the whole display text, or its start when it ends in "*"
    } cases[] = {
        {"", "not a Velmora document: " + empty_json.error().text()},
        {"P", "not a Velmora document: *"},
        {"K", "not a Velmora document: *"},
        {std::string("\x00\x01\x02", 3), "not a Velmora document: *"},
        {"{}", "not a Velmora document: *"},
        {"PK", "not a Velmora document: invalid Zip archive: *"},
        {"PK\x03\x04 and then nothing of a zip archive, which is long enough to look at",
         "not a Velmora document: invalid Zip archive: *"},
        // Never tried as JSON once it begins with PK.
        {"PK" + plain_document_text(), "not a Velmora document: invalid Zip archive: *"},
    };
    for (const auto& c : cases) {
        // One input holds a whole document after its "PK", so the trace shows at most its first 20
        // characters; for shorter or empty inputs substr gives what there is.
        SCOPED_TRACE(c.input.substr(0, 20));
        auto doc = load_text(c.input);
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(doc.error().kind, Kind::Invalid);
        // The star itself is cut off before the comparison: "not a Velmora document: *" is checked
        // as a 24-character prefix, and whatever reason follows is left open. Cases that begin
        // with "PK" use a longer prefix, which also demands the Zip reason.
        if (c.text.ends_with('*')) {
            EXPECT_TRUE(doc.error().text().starts_with(c.text.substr(0, c.text.size() - 1))) << doc.error().text();
        } else {
            EXPECT_EQ(doc.error().text(), c.text);
        }
    }
}

// Each case loads the same document text beside a different "meta.json". A version counts only
// when written as a plain non-negative integer that fits 64 bits; strings, 2.0, 2e0, -0 and 2^64
// fall back to 1, as do an absent entry and text that is no JSON. Versions 2, 3 and 4 open without
// the version-1 upgrade, and from 5 on the file is refused.
TEST(FormatLoad, FormatVersionFromMeta) {
    const std::string text = plain_document_text();
    const struct {
        std::optional<std::string> meta;  // none: no "meta.json"
        std::optional<std::uint32_t> version;  // none: refused as newer with `newer`
        // What the error reports, held to 32 bits: 4294967296 is one past the largest such value
        // and is reported as 4294967295, as is the largest 64-bit number.
        std::uint32_t newer = 0;
    } cases[] = {
        {std::nullopt, 1},
        {"this is no JSON", 1},
        {"[2]", 1},
        {"{}", 1},
        {R"({"version":"2"})", 1},
        {R"({"version":2.0})", 1},
        {R"({"version":2e0})", 1},
        {R"({"version":-2})", 1},
        {R"({"version":-0})", 1},
        {R"({"version":18446744073709551616})", 1},
        {R"({"version":0})", 1},
        {R"({"version":1})", 1},
        {R"({"format":"velmora","generator":"Velmora 0.8.0","version":2})", 2},
        {R"({"version":2,"format":"something else"})", 2},
        {R"({"version":3})", 3},
        {R"({"version":4})", 4},
        {R"({"version":5})", std::nullopt, 5},
        {R"({"version":4294967295})", std::nullopt, 4294967295u},
        {R"({"version":4294967296})", std::nullopt, 4294967295u},
        {R"({"version":18446744073709551615})", std::nullopt, 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meta.value_or("(none)"));
        std::vector<RawEntry> entries = {{"mimetype", "application/vnd.velmora+zip", base::zip::Method::Stored}};
        // For the case without a text the entry is left out altogether, not written empty;
        // otherwise it stands between mimetype and document.json, the order head_entries uses.
        if (c.meta) entries.push_back({"meta.json", *c.meta});
        entries.push_back({"document.json", text});
        auto doc = load(raw_archive(entries));
        if (!c.version) {
            ASSERT_FALSE(doc.has_value());
            // Comparing the whole error pins its kind and number; the text below is checked apart,
            // since it is what a user gets to read.
            EXPECT_EQ(doc.error(), FormatError::newer(c.newer));
            EXPECT_EQ(doc.error().text(),
                      fmt::format("document is from a newer Velmora (format {}); please update", c.newer));
            continue;
        }
        ASSERT_TRUE(doc.has_value()) << doc.error().text();
        // The version is seen through its effect. Below 2 the upgrade has pinned the member to
        // true; for 2, 3 and 4 the style comes back as it was written, with the member unset.
        EXPECT_EQ(plain_keep_all_lines(*doc), *c.version < 2 ? std::optional<bool>(true) : std::nullopt);
    }
}

// Four archives lack a usable "document.json" for four different reasons: no such entry, a wrong
// checksum, broken compressed data and an unknown method. All must end in the same message, so a
// reader of the error sees one condition whatever the damage was.
TEST(FormatLoad, UnreadableDocumentJsonIsMissing) {
    const std::string text = plain_document_text();
    std::vector<std::vector<std::uint8_t>> files;
    files.push_back(raw_archive({{"mimetype", "application/vnd.velmora+zip", base::zip::Method::Stored},
                                 {"meta.json", R"({"version":2})"}}));
    files.push_back(raw_archive(head_entries(text)));
    // Just the sum in the central directory changes. The data still inflates to the right text, so
    // this case reaches the comparison of sums and fails there.
    spoil_crc(files.back(), "document.json");
    files.push_back(raw_archive(head_entries(text)));
    {
        auto& bytes = files.back();
        const std::size_t at = data_of(bytes, "document.json");
        // Deflate takes its bits from the low end of a byte: in 0xFF the first bit marks a final
        // block and the next two give type 3, which the format reserves. Decoding therefore stops
        // at the first block.
        for (std::size_t i = 0; i < 16; ++i) bytes[at + i] = 0xFF;  // no valid deflate block type
    }
    files.push_back(raw_archive(head_entries(text)));
    // In a central header the method fills bytes 10 and 11 and the time bytes 12 and 13. The four
    // bytes written are 63 00 00 00, which gives method 99 and a time of zero.
    put_u32(files.back(), central_header_of(files.back(), "document.json") + 10, 99u);  // method 99 (and a time)
    for (const auto& bytes : files) {
        auto doc = load(bytes);
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(doc.error().text(), "not a Velmora document: missing document.json");
    }
    // Text that is there but no document.
    auto doc = load(raw_archive(head_entries("{\"title\": 5}")));
    // Here the entry is read and is well-formed JSON, but its title is a number. The error is of
    // the Invalid kind like the ones above, though the entry is not reported as missing.
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().kind, Kind::Invalid);
    doc = load(raw_archive(head_entries("{\"title\": ")));
    ASSERT_FALSE(doc.has_value());
    // JSON that breaks off must carry the parser's position through to the user. The input has no
    // line break, so the line is 1; the column is left open.
    EXPECT_TRUE(doc.error().text().find(" at line 1 column ") != std::string::npos) << doc.error().text();
}

// Runs the limit from both sides: an archive of exactly 100000 entries opens and one more entry is
// refused, with the message giving both the count found and the limit.
TEST(FormatLoad, EntryCountLimit) {
    const std::string text = plain_document_text();
    for (const std::size_t count : {std::size_t{100'000}, std::size_t{100'001}}) {
        base::zip::MemorySink sink;
        base::zip::Writer zip(sink);
        for (const auto& e : head_entries(text)) ASSERT_TRUE(zip.add(e.name, e.data, {.method = e.method}));
        // Counting starts at 3 because head_entries has already added three entries, so the
        // archive ends up with exactly `count`. The fillers are empty and stored, which keeps a
        // hundred thousand of them cheap, and their names lie outside "assets/".
        for (std::size_t i = 3; i < count; ++i) {
            ASSERT_TRUE(zip.add(fmt::format("x/{}", i), std::string_view(), {.method = base::zip::Method::Stored}));
        }
        // The directory of a Zip archive follows its entries, so the writer has to finish before
        // the bytes are taken from the sink.
        ASSERT_TRUE(zip.finish());
        auto doc = load(std::move(sink).take());
        if (count == 100'000) {
            EXPECT_TRUE(doc.has_value()) << doc.error().text();
        } else {
            ASSERT_FALSE(doc.has_value());
            EXPECT_EQ(doc.error().text(), "not a Velmora document: 100001 entries (at most 100000)");
        }
    }
}

TEST(FormatLoad, EntriesOverTheirLimits) {
    const std::string text = plain_document_text();
    // A declared size one past the limit is refused from the directory, before inflating,
    // as an error of its own kind, whose text names the entry's own limit.
    auto bytes = raw_archive(head_entries(text));
    // 268435456 is 256 MiB, and the declared size is one byte more. The real text is far smaller,
    // so nothing but the declaration can trip the limit.
    declare_size(bytes, "document.json", 268'435'457u);
    {
        // Damaged data too: an entry that were inflated would count as absent
        // ("missing document.json"), so the limit text shows it never was.
        const std::size_t at = data_of(bytes, "document.json");
        for (std::size_t i = 0; i < 16; ++i) bytes[at + i] = 0xFF;
    }
    auto doc = load(bytes);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error(), FormatError::other("document.json is larger than the 268435456-byte limit "
                                              "(or the archive is larger than 4294967296 bytes)"));
    // An error of this kind shows its detail as it is, without the "not a Velmora document: " that
    // the Invalid kind puts in front: the file may well be a document, just too large a one.
    EXPECT_EQ(doc.error().text(), doc.error().detail);

    // The pieces join to well-formed JSON of version 2 with a run of 100 spaces under "pad". A
    // "meta.json" whose text is no JSON merely counts as version 1, but one declared over the
    // limit fails the load, as the expectation below shows.
    bytes = raw_archive(head_entries(text, R"({"version":2,"pad":")" + std::string(100, ' ') + "\"}"));
    declare_size(bytes, "meta.json", 268'435'457u);
    doc = load(bytes);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().detail, "meta.json is larger than the 268435456-byte limit "
                                  "(or the archive is larger than 4294967296 bytes)");

    // Exactly the limit is read; one byte less of limit is not.
    bytes = raw_archive(head_entries(text));
    // Sizes are compared as uncompressed bytes, and a size equal to the limit passes. The same
    // limit holds for "meta.json", whose 13 bytes are well below it. Limits not named in the
    // braces keep their defaults.
    EXPECT_TRUE(load_with_limits(bytes, {.max_json_bytes = text.size()}).has_value());
    auto refused = load_with_limits(bytes, {.max_json_bytes = text.size() - 1});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().detail, fmt::format("document.json is larger than the {}-byte limit "
                                                  "(or the archive is larger than 4294967296 bytes)",
                                                  text.size() - 1));

    // The budget is shared: each entry fits its own limit, the two together do not;
    // the text still names the entry's own limit.
    const std::uint64_t meta_size = std::string_view(R"({"version":2})").size();
    // The sum holds the 13 bytes of "meta.json" and the document text but not the 27 bytes of the
    // mimetype entry. That it suffices shows that mimetype is not charged to the budget.
    EXPECT_TRUE(load_with_limits(bytes, {.max_total_bytes = meta_size + text.size()}).has_value());
    // With one byte less, "meta.json" is read first and leaves room for all but one byte of the
    // document text, so "document.json" is the entry named. The message gives the reduced budget
    // as the archive's limit.
    refused = load_with_limits(bytes, {.max_total_bytes = meta_size + text.size() - 1});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().detail,
              fmt::format("document.json is larger than the 268435456-byte limit (or the archive is larger than {} "
                          "bytes)",
                          meta_size + text.size() - 1));
}

TEST(FormatLoad, AssetThatInflatesPastItsLimitFails) {
    velmora_doc::Document doc = one_page();
    const auto id = placed_asset(doc, "image/tiff", std::vector<std::uint8_t>(1 << 20, 0));
    auto bytes = saved(doc);
    const std::string name = fmt::format("assets/{}.tif", id);
    // The false size of 100 passes the check against the directory, since it is below the 65536
    // set next. The limit therefore has to hold again while the data inflates.
    declare_size(bytes, name, 100);  // declared small; inflates to a mebibyte
    auto refused = load_with_limits(bytes, {.max_asset_bytes = 64 << 10});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), FormatError::other(fmt::format(
                                   "{} is larger than the 65536-byte limit (or the archive is larger than 4294967296 bytes)",
                                   name)));
    // Under the real limits the same lie is only damage: the asset loads without bytes.
    auto loaded = load_with_warnings(bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    // The asset's record stays in the document with empty bytes, so the frame that places it still
    // has an asset to refer to.
    EXPECT_TRUE((*loaded->document.assets.find(id))->bytes->empty());
    ASSERT_EQ(loaded->warnings.size(), 1u);
    EXPECT_NE(loaded->warnings[0].find(name), std::string::npos) << loaded->warnings[0];
}

TEST(FormatLoad, DamagedAssetEntryLoadsWithoutBytesAndAWarning) {
    velmora_doc::Document doc = one_page();
    // random_bytes gives the same bytes for the same size and seed, so the expected content can be
    // made again further down instead of being kept. The two seeds differ, which keeps the assets
    // distinct.
    const auto damaged = placed_asset(doc, "image/png", random_bytes(300, 8));
    const auto sound = placed_asset(doc, "image/jpeg", random_bytes(300, 9));
    auto bytes = saved(doc);
    spoil_crc(bytes, fmt::format("assets/{}.png", damaged));

    auto loaded = load_with_warnings(bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_TRUE((*loaded->document.assets.find(damaged))->bytes->empty());
    // Damage stays with its own entry: the neighbour, read from the same archive, still has its
    // full bytes.
    EXPECT_EQ(*(*loaded->document.assets.find(sound))->bytes, random_bytes(300, 9));
    ASSERT_EQ(loaded->warnings.size(), 1u);
    EXPECT_NE(loaded->warnings[0].find(fmt::format("assets/{}.png", damaged)), std::string::npos);
    EXPECT_NE(loaded->warnings[0].find("CRC-32"), std::string::npos) << loaded->warnings[0];
    // The plain load opens the damaged file as well. A caller that wants to learn of the damage
    // has to use load_with_warnings.
    EXPECT_TRUE(load(bytes).has_value());
    // A sound file loads without warnings.
    EXPECT_TRUE(load_with_warnings(saved(doc))->warnings.empty());
}

// The stored bytes of an entry, read as they are.
std::vector<std::uint8_t> stored_entry(std::span<const std::uint8_t> file, std::string_view name) {
    // Reads without inflating or checking the sum, so that damaged entries can be compared byte
    // for byte as they lie in the file. The lookup is tested for null first because its result is
    // dereferenced further down; a name that is not found fails the test.
    auto archive = base::zip::Archive::open(file);
    EXPECT_TRUE(archive.has_value());
    if (!archive || archive->find(name) == nullptr) {
        ADD_FAILURE() << "no entry " << name;
        return {};
    }
    auto raw = archive->read_raw(*archive->find(name), 1 << 20);
    return raw ? raw->data : std::vector<std::uint8_t>{};
}

// An asset whose entry cannot be read is reported, and saving writes its entry
// back as it was stored: the file never loses an asset it was opened with.
TEST(FormatLoad, DamagedAssetEntriesSurviveSaving) {
    struct Damage {
        const char* what;
        const char* mime;
        // Has to match the extension saving picks for the media type, "tif" for "image/tiff" for
        // instance, or the entry name built from it would not be found.
        const char* extension;
        // A plain function pointer is enough because the lambdas below capture nothing; the
        // conversion also fixes the types of their `auto` parameters.
        void (*spoil)(std::vector<std::uint8_t>&, std::string_view);
        const char* reason;
    };
    // Each kind of damage hits a different stage of reading: the sum after decoding, the
    // compressed data itself, and the choice of a decoder. The method case changes only the low
    // byte of the field at offset 10, so the time next to it stays as saved.
    const Damage damages[] = {
        {"CRC-32", "image/png", "png", [](auto& bytes, auto name) { spoil_crc(bytes, name); }, "CRC-32 mismatch"},
        {"deflate stream", "image/tiff", "tif", [](auto& bytes, auto name) { put_u32(bytes, data_of(bytes, name), 0xFFFFFFFF); },
         "damaged deflate data"},
        {"method", "application/pdf", "pdf", [](auto& bytes, auto name) { bytes[central_header_of(bytes, name) + 10] = 14; },
         "compression method 14"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        velmora_doc::Document doc = one_page();
        const auto id = placed_asset(doc, d.mime, random_bytes(4000, 3));
        const std::string name = fmt::format("assets/{}.{}", id, d.extension);
        auto bytes = saved(doc);
        d.spoil(bytes, name);
        auto opened = load_with_warnings(bytes);
        ASSERT_TRUE(opened.has_value()) << opened.error().text();
        ASSERT_EQ(opened->warnings.size(), 1u);
        EXPECT_NE(opened->warnings[0].find(name), std::string::npos) << opened->warnings[0];
        EXPECT_NE(opened->warnings[0].find(d.reason), std::string::npos) << opened->warnings[0];
        // Tells the user that the stored bytes were kept. The entry whose bytes cannot be found,
        // further down, must say "cannot be saved" instead.
        EXPECT_NE(opened->warnings[0].find("kept"), std::string::npos) << opened->warnings[0];

        const auto again = saved(opened->document);
        // Compares the stored bytes, not the decoded ones, as the entry cannot be decoded.
        // Equality shows that saving passed the entry through and did not write the asset's empty
        // bytes.
        EXPECT_EQ(stored_entry(again, name), stored_entry(bytes, name));
        auto reopened = load_with_warnings(again);
        ASSERT_TRUE(reopened.has_value());
        // The damage must still be there after a save: the copied entry is unreadable for the same
        // reason, is reported again and, in the next line, survives a second round of opening and
        // saving.
        EXPECT_EQ(reopened->warnings.size(), 1u);
        EXPECT_EQ(stored_entry(saved(reopened->document), name), stored_entry(bytes, name));
    }

    // An entry whose stored bytes cannot even be found: saving is refused, naming the asset.
    velmora_doc::Document doc = one_page();
    const auto id = placed_asset(doc, "image/png", random_bytes(500, 4));
    const std::string name = fmt::format("assets/{}.png", id);
    auto bytes = saved(doc);
    // Steps back from the data over the name and the 30 fixed bytes to the start of the local
    // header. This holds for entries whose local header has no extra field, as one would lie
    // between the name and the data.
    const std::size_t local = data_of(bytes, name) - 30 - name.size();
    // Overwrites the first letter of the header's "PK" signature. The directory is untouched, so
    // the archive still opens and lists the entry, but the place of its data can no longer be
    // worked out and there is nothing to carry over into a new file.
    bytes[local] = 'X';
    auto opened = load_with_warnings(bytes);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    ASSERT_EQ(opened->warnings.size(), 1u);
    EXPECT_NE(opened->warnings[0].find("cannot be saved"), std::string::npos) << opened->warnings[0];
    // Saving fails outright here: writing the file without the entry would lose the asset
    // silently. The message names the asset and the cause, so the user knows which one to replace
    // or remove.
    auto refused = save(opened->document);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(),
              fmt::format("cannot save: asset {} ({}) could not be read when the document was opened (invalid Zip "
                          "archive: damaged local header of {}); replace or remove it first",
                          id, name, name));
    // Once the asset is replaced, the document saves.
    opened->document.assets.find_mut(id)->make_mut().bytes = velmora_doc::Bytes(random_bytes(500, 4));
    // The step before assigned new bytes and nothing else, so giving the asset content is enough
    // to lift the refusal.
    EXPECT_TRUE(save(opened->document).has_value());
}

// Files whose entries share bytes or whose local headers name other entries are
// refused when opened, before any entry is inflated.
TEST(FormatLoad, HostileArchivesAreRefusedAtOnce) {
    velmora_doc::Document doc = one_page();
    // The two assets are filled with different values, 0 and 1, so that they remain two assets
    // with an entry each; entries of equal bytes would be merged into one on loading.
    const auto first = placed_asset(doc, "image/tiff", std::vector<std::uint8_t>(1 << 20, 0));
    const auto second = placed_asset(doc, "image/tiff", std::vector<std::uint8_t>(1 << 20, 1));
    const std::string first_name = fmt::format("assets/{}.tif", first);
    const std::string second_name = fmt::format("assets/{}.tif", second);
    const auto good = saved(doc);
    // Offsets are worked out in the unchanged file and used on its copies. That is sound because
    // the edits below overwrite bytes in place and move nothing. It too counts on local headers
    // without an extra field.
    const auto local_of = [&](std::string_view name) { return data_of(good, name) - 30 - name.size(); };

    auto shared = good;  // the second entry's directory record points at the first one's data
    // Offset 42 of a central header holds the position of the entry's local header. The second
    // record now leads to the first asset's header, where the first asset's name is found.
    put_u32(shared, central_header_of(shared, second_name) + 42, static_cast<std::uint32_t>(local_of(first_name)));
    auto renamed = good;
    // Thirty bytes of header and the seven of "assets/" lead to the first digit of the id.
    // Flipping its lowest bit gives the neighbouring digit, 4 for 5 for instance, so the name
    // remains well formed but no longer agrees with the directory.
    renamed[local_of(second_name) + 30 + 7] ^= 1;
    const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
        {shared, fmt::format("the local header of {} names another entry", second_name)},
        {renamed, fmt::format("the local header of {} names another entry", second_name)},
    };
    // Both edits end in the same disagreement between a directory name and a local name, hence the
    // same message with the second entry's name in it.
    for (const auto& [bytes, reason] : cases) {
        auto refused = load(bytes);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().text(), "not a Velmora document: invalid Zip archive: " + reason);
    }
}

// Page sizes "file.new" refuses are refused in files too, with its message.
TEST(FormatLoad, PageSizesOutOfRangeAreRefused) {
    const std::string text = document_text(one_page());
    // 612 points are the 8.5 inches of a Letter page at 72 points to the inch. The opening quote
    // keeps this key from matching inside "pageWidth".
    const std::string page_width = "\"width\": 612.0";
    // The replacement below relies on finding the key; should the number ever be written
    // differently, this stops the test with a clear failure.
    ASSERT_NE(text.find(page_width), std::string::npos);
    // Zero and a negative width lie below the range, the others above it: 216 inches are 15552
    // points, so 15552.5 is over by half a point.
    for (const char* width : {"0.0", "-612.0", "1e308", "15552.5"}) {
        // The width is held in two places, the document's settings and a page. Each is spoiled
        // alone, so a check of just one of them would not pass.
        for (const std::string& key : {std::string("\"pageWidth\": 612.0"), page_width}) {
            std::string spoiled = text;
            // Keeps the key with its colon and space and swaps the number, so `"width": 612.0`
            // becomes `"width": 0.0`. Just the first occurrence changes.
            spoiled.replace(spoiled.find(key), key.size(), key.substr(0, key.find(':') + 2) + width);
            auto refused = load(raw_archive(head_entries(spoiled)));
            ASSERT_FALSE(refused.has_value()) << key << " " << width;
            EXPECT_EQ(refused.error().text(), "not a Velmora document: page size out of range (0 < size \u2264 216 in)");
        }
    }
}

TEST(FormatLoad, AssetEntryNames) {
    velmora_doc::Document doc = one_page();
    // The asset starts without bytes, so whatever it holds after loading came from an entry of the
    // archive.
    const auto id = add_asset(doc, "image/png", {});
    place_asset(doc, id);
    const std::string text = document_text(doc);
    const struct {
        // "{}" stands for the asset's id. The id may carry a plus sign or leading zeros and may be
        // followed by no extension or several; no digits, a minus sign, a space after the id, a
        // capital in "Assets" or a number past 64 bits keep an entry from being matched.
        std::vector<std::string> names;  // entries in directory order, each holding its own name as bytes
        std::string expected;            // the asset's bytes after loading
    } cases[] = {
        {{"assets/x.png", "assets/.png", "Assets/{}.png", "assets/18446744073709551616.bin", "assets/-{}.png",
          "assets/{} .png", "assets/"},
         ""},
        {{"assets/+{}.png"}, "assets/+{}.png"},
        {{"assets/00{}.png"}, "assets/00{}.png"},
        {{"assets/{}"}, "assets/{}"},
        {{"assets/{}.tar.gz"}, "assets/{}.tar.gz"},
        {{"assets/{}.png", "assets/{}.jpg"}, "assets/{}.jpg"},  // the last in directory order wins
        {{"assets/{}.jpg", "assets/x.png"}, "assets/{}.jpg"},
    };
    for (const auto& c : cases) {
        std::vector<RawEntry> entries = head_entries(text);
        for (const auto& pattern : c.names) {
            // The patterns are picked at run time, so the format check at compile time has to be
            // waived. Those without "{}" simply leave the id unused.
            const std::string name = fmt::format(fmt::runtime(pattern), id);
            // With its own name as content, the loaded asset tells which entry it was filled from;
            // that is how the cases with two matching entries show the winner.
            entries.push_back({name, name});
        }
        const auto loaded = load(raw_archive(entries));
        ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
        const std::string expected = fmt::format(fmt::runtime(c.expected), id);
        EXPECT_EQ(text_of(*(*loaded->assets.find(id))->bytes), expected) << c.names.front();
    }
}

TEST(FormatLoad, EntriesOfUnknownIdsAreNeverRead) {
    velmora_doc::Document doc = one_page();
    const auto id = placed_asset(doc, "image/png", random_bytes(50, 10));
    auto bytes = raw_archive([&] {
        auto entries = head_entries(document_text(doc));
        entries.push_back({"assets/999999.png", "declared huge"});
        entries.push_back({"assets/999998.png", "damaged"});
        entries.push_back({fmt::format("assets/{}.png", id), text_of(random_bytes(50, 10))});
        return entries;
    }());
    // 4294967280 bytes are about four times the asset limit. The load below would be refused if
    // the size of an entry without an asset were looked at.
    declare_size(bytes, "assets/999999.png", 0xFFFFFFF0u);
    spoil_crc(bytes, "assets/999998.png");
    auto loaded = load_with_warnings(bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    // The second unknown entry has a spoiled sum, so reading it would have left a warning. An
    // empty list shows that it was passed over.
    EXPECT_TRUE(loaded->warnings.empty());
    EXPECT_EQ(*(*loaded->document.assets.find(id))->bytes, random_bytes(50, 10));
    // A known id declared over the asset limit is an error.
    declare_size(bytes, fmt::format("assets/{}.png", id), 0xFFFFFFF0u);
    auto refused = load(bytes);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().detail, fmt::format("assets/{}.png is larger than the 1073741824-byte limit (or the "
                                                  "archive is larger than 4294967296 bytes)",
                                                  id));
}

// Stored asset entries, several of which are read side by side: a damaged one
// spends its read and the read of its stored bytes, and a budget that runs out
// names the entry it runs out at, as reading them one by one does.
TEST(FormatLoad, StoredAssetsSpendTheBudgetAsReadInTurn) {
    velmora_doc::Document doc = one_page();
    std::vector<std::uint64_t> ids;
    // A seed of its own for each asset keeps the six contents distinct, so none are merged and an
    // asset given another's bytes would be noticed.
    for (unsigned i = 0; i < 6; ++i) ids.push_back(placed_asset(doc, "image/jpeg", random_bytes(1000, 20 + i)));
    const std::string text = document_text(doc);
    std::vector<RawEntry> entries = head_entries(text);
    for (unsigned i = 0; i < 6; ++i) {
        entries.push_back({fmt::format("assets/{}.jpg", ids[i]), text_of(random_bytes(1000, 20 + i)),
                           base::zip::Method::Stored});
    }
    auto bytes = raw_archive(entries);
    spoil_crc(bytes, fmt::format("assets/{}.jpg", ids[1]));
    // meta.json, document.json, six assets and the damaged one's stored bytes once more.
    const std::uint64_t needed = std::string_view(R"({"version":2})").size() + text.size() + 7 * 1000;

    auto opened = load_with_limits(bytes, {.max_total_bytes = needed});
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    ASSERT_EQ(opened->warnings.size(), 1u);
    EXPECT_NE(opened->warnings[0].find(fmt::format("assets/{}.jpg", ids[1])), std::string::npos);
    for (unsigned i = 0; i < 6; ++i) {
        const auto& asset = **opened->document.assets.find(ids[i]);
        EXPECT_EQ(*asset.bytes, i == 1 ? std::vector<std::uint8_t>{} : random_bytes(1000, 20 + i)) << i;
        // The damage record is set on the asset that could not be read and is null on the others,
        // however the reads were spread out.
        EXPECT_EQ(asset.damaged != nullptr, i == 1) << i;
    }
    // The assets cost 1000, 2000 for the damaged second one, then 1000 each, 7000 in all. With
    // 6999 left for them the first five use 6000 and the sixth does not fit. With 5999 the first
    // four use 5000 and the fifth is the one that fails.
    for (const auto& [budget, last] : {std::pair{needed - 1, ids[5]}, std::pair{needed - 1001, ids[4]}}) {
        auto refused = load_with_limits(bytes, {.max_total_bytes = budget});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().detail, fmt::format("assets/{}.jpg is larger than the 1073741824-byte limit (or "
                                                      "the archive is larger than {} bytes)",
                                                      last, budget));
    }
}

// Entries of equal bytes load as one asset; entries of equal size and CRC-32 but
// other bytes stay apart, each with its own bytes.
TEST(FormatLoad, AssetEntriesOfEqualBytesMergeAndEqualSumsStayApart) {
    velmora_doc::Document doc = one_page();
    // The four assets start with different contents so that the document has four records, each
    // placed in a frame. The contents that matter are those of the entries added below.
    const auto a = placed_asset(doc, "image/jpeg", random_bytes(400, 30));
    const auto b = placed_asset(doc, "image/jpeg", random_bytes(400, 31));
    const auto c = placed_asset(doc, "image/jpeg", random_bytes(400, 32));
    const auto d = placed_asset(doc, "image/jpeg", random_bytes(400, 33));
    const std::vector<std::uint8_t> bytes = random_bytes(400, 30);
    // Adding the CRC-32 polynomial leaves the sum as it is.
    std::vector<std::uint8_t> same_sum = bytes;
    // The polynomial has 33 bits, so it is spread over five bytes, lowest first: 41 06 71 DB 01.
    // That matches the order in which CRC-32 takes in bits.
    for (int i = 0; i < 5; ++i) same_sum[100 + i] ^= static_cast<std::uint8_t>(0x1DB710641ull >> (8 * i));
    // Checks the premise: if the sums differed, the test would no longer show that equal size and
    // sum are not enough for a merge.
    ASSERT_EQ(base::zip::layout::crc32_update(0, same_sum), base::zip::layout::crc32_update(0, bytes));
    std::vector<RawEntry> entries = head_entries(document_text(doc));
    const std::pair<std::uint64_t, const std::vector<std::uint8_t>*> held[] = {
        {a, &bytes}, {b, &same_sum}, {c, &bytes}, {d, &same_sum}};
    for (const auto method : {base::zip::Method::Stored, base::zip::Method::Deflated}) {
        SCOPED_TRACE(method == base::zip::Method::Stored ? "stored" : "deflated");
        // Cuts the list back to the three head entries, so the second round does not add its
        // assets to those of the first.
        entries.resize(3);
        for (const auto& [id, data] : held) entries.push_back({fmt::format("assets/{}.jpg", id), text_of(*data), method});
        const velmora_doc::Document back = loaded(raw_archive(entries));
        ASSERT_TRUE(back.assets.contains(a) && back.assets.contains(b));
        // The later asset of each equal pair is gone: c was merged into a and d into b.
        EXPECT_FALSE(back.assets.contains(c) || back.assets.contains(d));
        EXPECT_EQ(*(*back.assets.find(a))->bytes, bytes);
        EXPECT_EQ(*(*back.assets.find(b))->bytes, same_sum);
        // All four frames are still there, so a set of just a and b shows that the frames of c and
        // d now refer to the assets that were kept.
        EXPECT_EQ(back.used_assets(), (std::set<velmora_doc::ids::AssetId>{a, b}));
    }
}

// The single-JSON form: the document text with "assetData" added to its root.
std::string legacy_text(const velmora_doc::Document& doc, const std::vector<std::pair<std::string, std::string>>& data) {
    auto value = base::json::parse(document_text(doc)).value();
    base::json::Object assets;
    // Keys are taken as text, so "+7", "07" and "7" stay three members. That lets a test give one
    // asset its data more than once, which one repeated key could not do.
    for (const auto& [key, text] : data) assets.insert_or_assign(key, text);
    value.as_object().insert_or_assign("assetData", std::move(assets));
    return base::json::to_pretty(value).value();
}

TEST(FormatLoad, SingleJsonForm) {
    velmora_doc::Document doc = one_page();
    velmora_doc::styles::ParagraphStyle plain;
    plain.name = "Plain";
    doc.styles_mut().paragraph.push_back(plain);
    const auto bytes = random_bytes(1000, 12);
    const auto a = placed_asset(doc, "image/png", {});
    const auto b = placed_asset(doc, "image/jpeg", {});
    const auto c = placed_asset(doc, "image/gif", {});
    const auto d = placed_asset(doc, "image/gif", {});
    // Lies beyond the ids handed out so far, so its data belongs to no asset and has to be
    // ignored.
    const auto unused_id = doc.next_id + 100;

    std::string wrapped;  // 76 columns, CR LF, padded
    const std::string standard = base::base64_encode(bytes);
    // 1000 bytes make 1336 characters of Base64, so there are 18 lines; the last is shorter and
    // also ends in CR LF.
    for (std::size_t i = 0; i < standard.size(); i += 76) wrapped += standard.substr(i, 76) + "\r\n";
    std::string url_safe;  // URL-safe letters, no padding
    for (const char ch : standard) {
        if (ch != '=') url_safe += ch == '+' ? '-' : ch == '/' ? '_' : ch;
    }
    // Without a "+" or "/" in the text, the URL-safe form would differ just by its padding and its
    // two special letters would go untested.
    ASSERT_NE(standard.find_first_of("+/"), std::string::npos);
    const std::string text = legacy_text(doc, {{std::to_string(a), wrapped},
                                               {std::to_string(b), url_safe},
                                               {"+" + std::to_string(c), "Zmlyc3Q="},   // "first"
                                               {"0" + std::to_string(c), "c2Vjb25k"},   // "second"
                                               {std::to_string(c), "dGhpcmQ"},          // "third": last in key order
                                               {std::to_string(unused_id), "AAAA"},
                                               {"x", "AAAA"}});
    auto loaded = load(bytes_of(text));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_EQ(*(*loaded->assets.find(a))->bytes, bytes);
    EXPECT_EQ(*(*loaded->assets.find(b))->bytes, bytes);
    EXPECT_EQ(text_of(*(*loaded->assets.find(c))->bytes), "third");
    // No data was given for this asset, which is no error: its record loads with empty bytes.
    EXPECT_TRUE((*loaded->assets.find(d))->bytes->empty());
    // Equal bytes are not shared at this step, but the records a and b stay apart (other media types).
    EXPECT_EQ(loaded->assets.size(), 4u);
    // Always the version-1 upgrades.
    EXPECT_EQ(plain_keep_all_lines(*loaded), true);
    // The form without "assetData" is just the document.
    auto bare = load(bytes_of(document_text(doc)));
    // A bare document carries no version either, so it is upgraded like the form with "assetData".
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(plain_keep_all_lines(*bare), true);
}

TEST(FormatLoad, SingleJsonDataThatIsNotBase64OrGivenTwiceWarns) {
    velmora_doc::Document doc = one_page();
    const auto a = placed_asset(doc, "image/png", {});
    const auto b = placed_asset(doc, "image/png", {});
    const auto c = placed_asset(doc, "image/png", {});
    const std::string text = legacy_text(doc, {{std::to_string(a), "AQID\r\nBA=="},   // wrapped: sound
                                               {std::to_string(b), "not base64!"},
                                               {"+" + std::to_string(c), "Zmlyc3Q="},
                                               {std::to_string(c), "dGhpcmQ"}});
    auto loaded = velmora_format::load_with_warnings(bytes_of(text));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    // The whole list is compared, so the count and order are fixed too. The wrapped text for the
    // first asset, which decodes to the bytes 1 2 3 4, must not appear: line breaks are part of
    // sound data.
    EXPECT_EQ(loaded->warnings,
              (std::vector<std::string>{
                  fmt::format("asset {} could not be read: its data is not Base64 text; what could be decoded is kept", b),
                  fmt::format("asset {} has its data more than once in the file; the last copy is kept", c)}));
    EXPECT_EQ(text_of(*(*loaded->document.assets.find(c))->bytes), "third");
}

TEST(FormatLoad, DeepNestingFailsCleanly) {
    // Brackets are balanced in both texts, so depth is what strains the parser. One that went down
    // a level of its own stack for each bracket without a bound could run out of stack, and the
    // test would crash instead of getting an error.
    std::string deep_array = std::string(100'000, '[') + std::string(100'000, ']');
    std::string deep_object;
    // Objects are nested as well as arrays, since a limit kept for one kind would not show that
    // the other is held too.
    for (int i = 0; i < 20'000; ++i) deep_object += "{\"a\":";
    deep_object += "1" + std::string(20'000, '}');
    for (const std::string* text : {&deep_array, &deep_object}) {
        // Each text goes in twice, as a bare JSON file and as the "document.json" of an archive,
        // because both ways lead to the JSON reader.
        for (const auto& bytes : {std::vector<std::uint8_t>(text->begin(), text->end()),
                                  raw_archive(head_entries(*text))}) {
            auto doc = load(bytes);
            ASSERT_FALSE(doc.has_value());
            EXPECT_EQ(doc.error().kind, Kind::Invalid);
        }
    }
}

}  // namespace
}  // namespace velmora_format
