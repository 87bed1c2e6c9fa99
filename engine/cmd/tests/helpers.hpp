// Shared pieces of the command modules' tests.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json/text.hpp"
#include "base/testing/pdf_files.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace engine_cmd_test {

using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Session;
namespace cmd = velmora_engine::cmd;

inline Value json(std::string_view text) {
    auto v = base::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

inline std::string error_text(const cmd::Result& r) { return r ? std::string("(success)") : r.error().text(); }

inline velmora_engine::Document one_page_document() {
    auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{});
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : velmora_engine::Document();
}

// A fixture document of engine/cmd/tests/data read from its JSON.
inline velmora_engine::Document fixture_document(std::string_view file) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + std::string(file), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto doc = velmora_engine::Document::from_json(json(bytes.str()));
    EXPECT_TRUE(doc.has_value()) << file;
    return doc ? std::move(*doc) : velmora_engine::Document();
}

// Starts an IDML package in `zip`: its mimetype and a designmap naming one spread and, unless `story` is
// empty, one story part.
inline void add_idml_start(base::zip::Writer& zip, std::string_view name, std::string_view story = {}) {
    EXPECT_TRUE(zip.add("mimetype", std::string_view("application/vnd.adobe.indesign-idml-package"),
                        {.method = base::zip::Method::Stored}));
    std::string map = "<Document Name=\"" + std::string(name) + "\"><idPkg:Spread src=\"Spreads/Spread_a.xml\"/>";
    if (!story.empty()) map += "<idPkg:Story src=\"Stories/" + std::string(story) + "\"/>";
    map += "</Document>";
    EXPECT_TRUE(zip.add("designmap.xml", std::string_view(map)));
}

// An IDML package of one letter page, with a listed part missing.
inline std::vector<std::uint8_t> idml_package() {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        add_idml_start(zip, "Flyer.indd", "Story_gone.xml");
        EXPECT_TRUE(zip.add("Spreads/Spread_a.xml", std::string_view(
            "<idPkg:Spread><Spread Self=\"a\"><Page Self=\"p\" GeometricBounds=\"0 0 792 612\"/></Spread>"
            "</idPkg:Spread>")));
        EXPECT_TRUE(zip.finish());
    }
    return std::move(sink).take();
}

// A Word document of the given body and style definitions (the inner XML of
// w:body and w:styles).
inline std::vector<std::uint8_t> docx_bytes(std::string_view body, std::string_view styles) {
    const std::string ns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        EXPECT_TRUE(zip.add("word/document.xml", "<w:document " + ns + "><w:body>" + std::string(body) +
                                                     "</w:body></w:document>"));
        EXPECT_TRUE(zip.add("word/styles.xml", "<w:styles " + ns + ">" + std::string(styles) + "</w:styles>"));
        EXPECT_TRUE(zip.finish());
    }
    return std::move(sink).take();
}

inline Session session_with_document() {
    Session s = velmora_engine::new_session();
    s.add_document(DocState(one_page_document()));
    return s;
}

// One page whose three squares are painted in layers A, B and C (C off by default);
// `note` goes into its content as a comment, which makes a file of a test's own.
inline std::vector<std::uint8_t> three_layer_pdf(std::string_view note = "") {
    const std::string content = "/OC /A BDC 1 0 0 rg 0 0 100 100 re f EMC /OC /B BDC 0 1 0 rg 100 0 100 100 re f EMC "
                                "/OC /C BDC 0 0 1 rg 200 0 100 100 re f EMC" +
                                (note.empty() ? std::string() : fmt::format("\n% {}", note));
    return base::testing::handmade_pdf({
        "<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[5 0 R 6 0 R 7 0 R]/D<</OFF[7 0 R]>>>>>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents 4 0 R/Resources<</Properties<</A 5 0 R/B 6 0 R/C 7 0 R>>>>>>",
        fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content),
        "<</Type/OCG/Name(A)>>",
        "<</Type/OCG/Name(B)>>",
        "<</Type/OCG/Name(C)>>",
    });
}

}  // namespace engine_cmd_test
