// Helpers shared by the tests of the native file: documents with assets,
// archives built entry by entry, and reading fixtures.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/text.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "doc/document/document.hpp"
#include "format/format.hpp"
#include "geom/shapes.hpp"

namespace velmora_format::testing {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The bytes of a file of tests/data.
inline std::string data_file(std::string_view name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/" + std::string(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

// A new one-page Letter document.
inline velmora_doc::Document one_page(std::uint64_t pages = 1) {
    auto params = velmora_doc::build::NewDocument::from_preset("Letter").value();
    params.pages = pages;
    auto doc = velmora_doc::Document::make(params);
    EXPECT_TRUE(doc.has_value());
    return doc ? std::move(*doc) : velmora_doc::Document{};
}

// Adds an asset (not yet placed) and returns its id.
inline std::uint64_t add_asset(velmora_doc::Document& doc, std::string mime, std::vector<std::uint8_t> bytes,
                               std::string name = "image") {
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = std::move(name);
    asset.mime = std::move(mime);
    asset.pixels = std::pair<std::uint32_t, std::uint32_t>{10, 10};
    asset.bytes = velmora_doc::Bytes(std::move(bytes));
    doc.assets.insert_or_assign(asset.id, asset);
    return asset.id;
}

// Places an asset in a new graphic frame on the first spread; returns the frame's id.
inline std::uint64_t place_asset(velmora_doc::Document& doc, std::uint64_t asset) {
    using namespace velmora_doc;
    const ids::ItemId id = doc.take_id();
    item::Item frame =
        item::Item::make(id, doc.layers->front().id, item::Shape::Rectangle,
                         velmora_geom::shapes::rectangle({0, 0, 100, 100}))
            .value();
    frame.content = item::Graphic{.asset = asset, .size = {10, 10}};
    auto placed = doc.insert_item(edit::SpreadRef::doc(0), std::move(frame), std::nullopt);
    EXPECT_TRUE(placed.has_value()) << (placed ? "" : placed.error().text());
    return id;
}

// Adds and places an asset.
inline std::uint64_t placed_asset(velmora_doc::Document& doc, std::string mime, std::vector<std::uint8_t> bytes) {
    const auto id = add_asset(doc, std::move(mime), std::move(bytes));
    place_asset(doc, id);
    return id;
}

// A document with a text frame and placed assets of several media types.
inline velmora_doc::Document document_with_assets() {
    velmora_doc::Document doc = one_page(2);
    auto added = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {10, 10, 200, 200},
                                    doc.layers->front().id, "Hello\nworld", {});
    EXPECT_TRUE(added.has_value());
    placed_asset(doc, "image/jpeg", random_bytes(3000, 1));
    placed_asset(doc, "image/png", random_bytes(200, 2));
    placed_asset(doc, "application/pdf", std::vector<std::uint8_t>(5000, 'p'));
    placed_asset(doc, "image/JPEG", std::vector<std::uint8_t>(700, 'j'));
    return doc;
}

inline std::vector<std::uint8_t> saved(const velmora_doc::Document& doc) {
    auto bytes = save(doc);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().text());
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

inline velmora_doc::Document loaded(std::span<const std::uint8_t> bytes) {
    auto doc = load(bytes);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().text());
    return doc ? std::move(*doc) : velmora_doc::Document{};
}

// The pretty JSON of a document (its "document.json").
inline std::string document_text(const velmora_doc::Document& doc) {
    auto text = doc.to_pretty_json();
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string();
}

// An archive of these entries in this order, as our zip writer makes it.
struct RawEntry {
    std::string name;
    std::string data;
    base::zip::Method method = base::zip::Method::Deflated;
};
inline std::vector<std::uint8_t> raw_archive(const std::vector<RawEntry>& entries) {
    base::zip::MemorySink sink;
    base::zip::Writer zip(sink);
    for (const RawEntry& e : entries) {
        auto added = zip.add(e.name, e.data, {.method = e.method});
        EXPECT_TRUE(added.has_value()) << e.name;
    }
    EXPECT_TRUE(zip.finish().has_value());
    return std::move(sink).take();
}

// The usual first entries of a file: mimetype, meta.json of this version text, document.json.
inline std::vector<RawEntry> head_entries(std::string_view document_json, std::string_view meta = R"({"version":2})") {
    return {{"mimetype", "application/vnd.velmora+zip", base::zip::Method::Stored},
            {"meta.json", std::string(meta)},
            {"document.json", std::string(document_json)}};
}

}  // namespace velmora_format::testing
