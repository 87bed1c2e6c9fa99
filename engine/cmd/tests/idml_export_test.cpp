// The IDML export of the sample document, judged part by part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "base/base64.hpp"
#include "base/zip/reader.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "idml/xml.hpp"

namespace {

using engine_cmd_test::error_text;
using engine_cmd_test::json;
using velmora_idml::xml::El;

// Exports the sample document through session commands and checks the package it gives back. The
// first test parses the archive's XML parts, pools their Self and colour attributes with this
// stack-based walk, and compares the pools once the parts have been read; it then hands the same
// bytes to unzip and xmllint. The second test reopens the package in the same session, so that
// source and result can be compared by swatch, story text and style name.
void collect_idml_attrs(const El& el, std::multiset<std::string>& selves, std::set<std::string>& colours) {
    std::vector<const El*> stack{&el};
    while (!stack.empty()) {
        const El* at = stack.back();
        stack.pop_back();
        // A multiset keeps repeats, so a Self found twice still counts as two when the test looks
        // for duplicates; for colours, presence is enough.
        if (auto self = at->get("Self")) selves.emplace(*self);
        for (const auto* key : {"FillColor", "StrokeColor"}) {
            if (auto value = at->get(key)) colours.emplace(*value);
        }
        for (const El& child : at->elements()) stack.push_back(&child);
    }
}

TEST(IdmlExportSample, PartsAreWellFormedSelvesUniqueAndColoursKnown) {
    velmora_engine::Session session = velmora_engine::new_session();
    auto opened = session.execute("file.newSample", json("{}"));
    ASSERT_TRUE(opened) << error_text(opened);
    auto exported = session.execute("file.exportIdml", json("{}"));
    ASSERT_TRUE(exported) << error_text(exported);
    const std::vector<std::uint8_t> bytes = base::base64_decode(exported->find("base64")->as_string());
    EXPECT_EQ(exported->find("bytes")->as_u64(), bytes.size());

    auto archive = base::zip::Archive::open(bytes);
    ASSERT_TRUE(archive.has_value());
    std::multiset<std::string> selves;
    std::set<std::string> colours;
    std::set<std::string> graphic_selves;
    std::size_t spreads = 0;
    for (const auto& entry : archive->entries()) {
        // mimetype is plain text, and the META-INF parts stay out of the Self and colour pools;
        // the xmllint step further down still parses META-INF files ending in .xml.
        if (entry.name == "mimetype" || entry.name.starts_with("META-INF/")) continue;
        spreads += entry.name.starts_with("Spreads/");
        auto data = archive->read(entry, 256u << 20);
        ASSERT_TRUE(data.has_value()) << entry.name;
        auto root = velmora_idml::xml::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        ASSERT_TRUE(root.has_value()) << entry.name;
        collect_idml_attrs(*root, selves, colours);
        // The definitions are also kept apart from the shared pools, since a colour may be used in
        // a part that comes before Graphic.xml in the archive; the comparison waits for the loop
        // to end.
        if (entry.name == "Resources/Graphic.xml") {
            std::multiset<std::string> mine;
            std::set<std::string> unused;
            collect_idml_attrs(*root, mine, unused);
            graphic_selves.insert(mine.begin(), mine.end());
        }
    }
    EXPECT_GT(spreads, 0u);
    for (const std::string& self : selves) EXPECT_EQ(selves.count(self), 1u) << self;
    for (const std::string& colour : colours) EXPECT_TRUE(graphic_selves.contains(colour)) << colour;

    // The outside tools agree: the archive tests sound and every part is well formed.
    const auto dir = std::filesystem::temp_directory_path() / ("velmora_idml_sample_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "sample.idml", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Each std::system call starts its own shell, so both commands have to carry the change of
    // directory themselves.
    const std::string cd = "cd '" + dir.string() + "' && ";
    EXPECT_EQ(std::system((cd + "unzip -tq sample.idml >/dev/null").c_str()), 0);
    EXPECT_EQ(std::system((cd + "unzip -q sample.idml -d x && xmllint --noout $(find x -name '*.xml')").c_str()), 0);
    // Only EXPECT checks lie between creating the folder and here, so a failed check still reaches
    // the cleanup.
    std::filesystem::remove_all(dir);
}

}  // namespace

// Swatches and the fills that use them come back from the package.
TEST(IdmlExportSample, SwatchesAndFillsSurviveTheRoundTrip) {
    velmora_engine::Session session = velmora_engine::new_session();
    ASSERT_TRUE(session.execute("file.newSample", json("{}")));
    auto exported = session.execute("file.exportIdml", json("{}"));
    ASSERT_TRUE(exported) << error_text(exported);
    // This reference is read again after the package is opened, so the sample must stay alive in
    // the session when another document becomes active.
    const velmora_engine::Document& sample = *session.active_doc()->doc;
    base::json::Object params{{"base64", exported->find("base64")->as_string()}};
    auto opened = session.execute("file.openIdml", base::json::Value(std::move(params)));
    ASSERT_TRUE(opened) << error_text(opened);
    const velmora_engine::Document& back = *session.active_doc()->doc;
    // Comparing a document with itself would let the checks below pass without testing the round
    // trip.
    ASSERT_NE(&sample, &back);
    for (const auto& swatch : *sample.swatches) EXPECT_NE(back.swatch(swatch.name), nullptr) << swatch.name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    // Swatch names are compared in item order, so ids may differ between the two documents but the
    // number and order of items may not.
    for (auto id : sample.all_items()) before.push_back(sample.item(id)->fill->swatch);
    for (auto id : back.all_items()) after.push_back(back.item(id)->fill->swatch);
    EXPECT_EQ(after, before);

    // Every story's text byte for byte, in story order, and every style name.
    std::vector<std::string> texts_before;
    std::vector<std::string> texts_after;
    for (const auto& entry : sample.stories) texts_before.push_back(entry.value->text.str());
    for (const auto& entry : back.stories) texts_after.push_back(entry.value->text.str());
    EXPECT_EQ(texts_after, texts_before);
    const auto names = [](const auto& list) {
        std::set<std::string> out;
        for (const auto& style : list) out.insert(style.name);
        return out;
    };
    // The check runs one way: extra styles in the reopened document are accepted.
    for (const auto& name : names(sample.styles->paragraph)) EXPECT_TRUE(names(back.styles->paragraph).contains(name)) << name;
    for (const auto& name : names(sample.styles->character)) EXPECT_TRUE(names(back.styles->character).contains(name)) << name;
}
