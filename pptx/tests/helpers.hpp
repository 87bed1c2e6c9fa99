// Shared helpers of the presentation tests: documents and items, sessions
// with the export service, the package's parts, and the independent judges.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/json/text.hpp"
#include "base/testing/tools.hpp"
#include "base/testing/zip_testing.hpp"
#include "base/zip/reader.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "images/images.hpp"
#include "pdf/tests/helpers.hpp"
#include "pptx/command.hpp"
#include "pptx/export.hpp"
#include "pptx/slide.hpp"

namespace velmora_pptx::testing {

using velmora_doc::item::Item;
using velmora_pdf::testing::colour_swatch;
using velmora_pdf::testing::facing_pages;
using velmora_pdf::testing::gradient_swatch;
using velmora_pdf::testing::place;
using velmora_pdf::testing::rect_item;

// One single-sided document of `pages` pages of 612 × 792 points.
inline velmora_doc::Document single_pages(std::uint64_t pages) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    params.facing_pages = false;
    params.title = "Deck";
    params.width = 612;
    params.height = 792;
    auto made = velmora_doc::Document::make(params);
    EXPECT_TRUE(made.has_value());
    velmora_doc::Document doc = made ? std::move(*made) : velmora_doc::Document{};
    doc.swatches.make_mut().push_back(colour_swatch("Red", velmora_color::Color::rgb(1, 0, 0)));
    return doc;
}

// An asset of `bytes` under `name`; returns its id.
inline velmora_doc::ids::AssetId add_asset(velmora_doc::Document& doc, std::string name, std::string mime,
                                           std::vector<std::uint8_t> bytes) {
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = std::move(name);
    asset.mime = std::move(mime);
    asset.bytes = velmora_doc::Bytes(std::move(bytes));
    doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
    return asset.id;
}

// A frame `r` showing the asset at its natural `size`, placed by `xf` inside the frame.
inline Item picture_item(velmora_doc::Document& doc, const velmora_geom::Rect& r, velmora_doc::ids::AssetId asset,
                         std::array<double, 2> size, velmora_geom::Affine xf) {
    Item frame = rect_item(doc, r);
    velmora_doc::item::Graphic graphic;
    graphic.asset = asset;
    graphic.size = size;
    graphic.xf = xf;
    frame.content = graphic;
    return frame;
}

inline std::vector<std::uint8_t> png_bytes(std::uint32_t w = 4, std::uint32_t h = 4) {
    velmora_images::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
    return velmora_images::encode_png(image);
}

// JPEG's signature and a few bytes: enough for the media type; the bytes are copied unread.
inline std::vector<std::uint8_t> jpeg_bytes() { return {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}; }

inline std::vector<std::uint8_t> svg_bytes() {
    const std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#08f"/></svg>)";
    return {text.begin(), text.end()};
}

inline std::expected<PptxExport, PptxError> export_of(const velmora_doc::Document& doc, PptxOptions options = {}) {
    velmora_compose::cache::Cache cache;
    return export_pptx(doc, cache, options);
}

using base::zip::testing::entries_of;
inline std::string part(std::span<const std::uint8_t> bytes, std::string_view name) {
    return base::zip::testing::entry_text(bytes, name);
}

// The shape tree of a slide's part, between the empty tree's group properties and its end.
inline std::string shapes_of(std::span<const std::uint8_t> bytes, int slide = 1) {
    const std::string text = part(bytes, "ppt/slides/slide" + std::to_string(slide) + ".xml");
    const std::size_t from = text.find("</p:grpSpPr>");
    const std::size_t to = text.rfind("</p:spTree>");
    if (from == std::string::npos || to == std::string::npos) return {};
    return text.substr(from + 12, to - from - 12);
}

inline bool has(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The text of every `a:t` element, in order.
inline std::string texts_of(std::string_view xml) {
    std::string out;
    for (std::size_t at = xml.find("<a:t>"); at != std::string_view::npos; at = xml.find("<a:t>", at + 1)) {
        out += xml.substr(at + 5, xml.find("</a:t>", at) - at - 5);
    }
    return out;
}

inline std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The judge's complaints ("check") or LibreOffice's page count ("slides");
// empty when python3 is missing.
inline std::string judged(std::string_view mode, std::span<const std::uint8_t> bytes) {
    if (!base::testing::have_tool("python3")) return {};
    base::testing::ScratchFile file(".pptx");
    file.write(bytes);
    return base::testing::run_tool(std::string("python3 '") + VELMORA_TEST_DATA + "/judge_pptx.py' " +
                                   std::string(mode) + " " + file.quoted())
        .value_or("judge failed to run");
}

inline base::json::Value params_of(std::string_view json) { return *base::json::parse(json); }

inline std::string error_of(const velmora_engine::cmd::Result& r) { return r ? std::string() : r.error().text(); }

inline velmora_engine::Session session_with(velmora_doc::Document doc) {
    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(std::move(doc)));
    command::install(session);
    return session;
}

inline std::vector<std::uint8_t> decoded(const base::json::Value& answer) {
    const base::json::Value* b64 = answer.find("base64");
    if (b64 == nullptr || !b64->is_string()) return {};
    return velmora_engine::cmd::file::base64_decode(b64->as_string());
}

inline std::string warnings_of(const base::json::Value& answer) {
    const base::json::Value* w = answer.find("warnings");
    return w == nullptr ? std::string() : base::json::to_compact(*w).value_or(std::string());
}

}  // namespace velmora_pptx::testing

#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_pptx::testing {

// A text frame over `r` on the first spread whose story holds `text`, every
// paragraph in `format`; the story's id.
inline velmora_doc::ids::StoryId text_frame(velmora_doc::Document& doc, const velmora_geom::Rect& r,
                                            std::string_view text,
                                            const velmora_doc::story::ParaFormat& format = {},
                                            velmora_geom::Affine xf = velmora_geom::Affine::identity()) {
    Item frame = rect_item(doc, r);
    frame.xf = xf;
    const auto id = doc.insert_item(velmora_doc::edit::SpreadRef::doc(0), std::move(frame), std::nullopt);
    EXPECT_TRUE(id.has_value());
    const auto story = doc.give_empty_story(id.value_or(0));
    EXPECT_TRUE(story.has_value());
    auto filled = velmora_doc::story::Story::with_text(story.value_or(0), text, format);
    EXPECT_TRUE(filled.has_value());
    velmora_doc::story::Story* target = doc.story_mut(story.value_or(0));
    if (target == nullptr || !filled) return 0;
    filled->frames = target->frames;
    *target = std::move(*filled);
    return story.value_or(0);
}

// A table of `rows` × `cols` cells holding `texts` (row by row).
inline velmora_doc::table::Table table_holding(std::uint64_t id, std::size_t rows, std::size_t cols,
                                               const std::vector<velmora_doc::story::Story>& texts) {
    velmora_doc::table::Table table;
    table.id = id;
    for (std::size_t r = 0; r < rows; ++r) table.rows.push_back({.height = 20, .mode = {}, .kind = {}});
    for (std::size_t c = 0; c < cols; ++c) table.columns.push_back({120});
    table.cells.resize(rows * cols);
    for (std::size_t i = 0; i < table.cells.size() && i < texts.size(); ++i) table.cells[i].text = texts[i];
    return table;
}

// A story of a cell or a note holding `text`.
inline velmora_doc::story::Story table_text(std::string_view text) {
    return velmora_doc::story::Story::with_text(0, text, {}).value();
}

// The options of the text frame showing `story` (its first frame), for change.
inline velmora_doc::item::TextFrameOptions& frame_options(velmora_doc::Document& doc, velmora_doc::ids::StoryId story) {
    Item* frame = doc.item_mut(doc.story(story)->frames.front());
    return std::get<velmora_doc::item::TextFrame>(frame->content).options;
}

}  // namespace velmora_pptx::testing
