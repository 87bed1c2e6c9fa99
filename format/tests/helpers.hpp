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

#include "base/json/writer.hpp"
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

// Offset of the central header of the entry with this name (the test fails without one).
inline std::size_t central_header_of(std::span<const std::uint8_t> bytes, std::string_view name) {
    for (std::size_t i = 0; i + 46 <= bytes.size(); ++i) {
        if (bytes[i] != 'P' || bytes[i + 1] != 'K' || bytes[i + 2] != 1 || bytes[i + 3] != 2) continue;
        const std::size_t length = bytes[i + 28] | (bytes[i + 29] << 8);
        if (i + 46 + length <= bytes.size() && text_of(bytes.subspan(i + 46, length)) == name) return i;
    }
    ADD_FAILURE() << "no central header for " << name;
    return 0;
}

inline void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where the data of an entry starts (after its local header).
inline std::size_t data_of(std::span<const std::uint8_t> bytes, std::string_view name) {
    const std::size_t central = central_header_of(bytes, name);
    const std::size_t local = bytes[central + 42] | (bytes[central + 43] << 8) | (bytes[central + 44] << 16) |
                              (static_cast<std::size_t>(bytes[central + 45]) << 24);
    return local + 30 + (bytes[local + 26] | (bytes[local + 27] << 8)) + (bytes[local + 28] | (bytes[local + 29] << 8));
}

// Sets the uncompressed size the central directory declares for an entry.
inline void declare_size(std::vector<std::uint8_t>& bytes, std::string_view name, std::uint32_t size) {
    put_u32(bytes, central_header_of(bytes, name) + 24, size);
}

// Spoils the CRC-32 the central directory gives for an entry.
inline void spoil_crc(std::vector<std::uint8_t>& bytes, std::string_view name) {
    const std::size_t at = central_header_of(bytes, name) + 16;
    bytes[at] ^= 0x5A;
}

}  // namespace velmora_format::testing
