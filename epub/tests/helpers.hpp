// Shared helpers of the EPUB tests: sessions with the export services, the
// package's entries and the independent judges.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "base/testing/tools.hpp"
#include "base/testing/zip_testing.hpp"
#include "base/zip/reader.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "epub/command.hpp"

namespace velmora_epub::testing {

// The text must be valid JSON, because the parse result is dereferenced without a check; the tests
// pass literals only.
inline base::json::Value params_of(std::string_view json) { return *base::json::parse(json); }

// Gives an empty string on success, so a caller can stream it into an assertion without asking
// first whether there is an error to read.
inline std::string error_of(const velmora_engine::cmd::Result& result) {
    return result ? std::string() : result.error().text();
}

// A session whose active document is `doc`, with the EPUB services installed.
inline velmora_engine::Session session_with(velmora_doc::Document doc) {
    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(std::move(doc)));
    command::install(session);
    return session;
}

// A session holding the sample document.
inline velmora_engine::Session sample_session() {
    velmora_engine::Session session = velmora_engine::new_session();
    command::install(session);
    const auto made = session.execute("file.newSample", base::json::Value(base::json::Object{}));
    // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and can't stand
    // in a function that returns one. The helpers below follow the same rule and hand back a
    // fallback value or carry on.
    EXPECT_TRUE(made) << error_of(made);
    return session;
}

// An answer with no `base64` member, or with one that isn't a string, gives an empty vector, so
// the failure shows up in the caller's later checks on the bytes.
inline std::vector<std::uint8_t> decoded(const base::json::Value& answer) {
    const base::json::Value* b64 = answer.find("base64");
    if (b64 == nullptr || !b64->is_string()) return {};
    return velmora_engine::cmd::file::base64_decode(b64->as_string());
}

using base::zip::testing::entries_of;
inline std::string entry(std::span<const std::uint8_t> bytes, std::string_view name) {
    return base::zip::testing::entry_text(bytes, name);
}

// The judges' complaints about a package ("epub") or an HTML page ("html");
// none when python3 is missing.
inline std::string judged(std::string_view kind, std::span<const std::uint8_t> bytes) {
    // An empty answer also means "no complaints", so a test that compares with "" passes on a
    // machine without python3, with nothing judged.
    if (!base::testing::have_tool("python3")) return {};
    // Every kind other than "epub" gets the .html suffix.
    base::testing::ScratchFile file(kind == "epub" ? ".epub" : ".html");
    file.write(bytes);
    // The script's path is put in single quotes so that spaces in the data directory survive the
    // shell. If the tool gives no result, the fallback text is not empty, so a comparison with ""
    // fails and doesn't pass by accident.
    return base::testing::run_tool(std::string("python3 '") + VELMORA_TEST_DATA + "/../judge_epub.py' " +
                                   std::string(kind) + " " + file.quoted())
        .value_or("judge failed to run");
}

}  // namespace velmora_epub::testing

#include "doc/document/document.hpp"
#include "geom/shapes.hpp"

namespace velmora_epub::testing {

// A one-page Letter document without frames.
inline velmora_doc::Document blank_document(std::uint64_t pages = 1) {
    velmora_doc::build::NewDocument params;
    params.pages = pages;
    // Pages are not paired, and linked_book relies on this: it puts its second chapter on spread 1
    // and links to it as page 1, both counted from zero.
    params.facing_pages = false;
    params.title = "Test";
    auto made = velmora_doc::Document::make(params);
    EXPECT_TRUE(made.has_value());
    // After a failed make the test goes on with a default document; the expectation above has
    // already recorded the failure.
    return made ? std::move(*made) : velmora_doc::Document{};
}

// A frame over `r` on the first spread (or `spread`); its id.
inline velmora_doc::ids::ItemId frame_at(velmora_doc::Document& doc, const velmora_geom::Rect& r,
                                         velmora_doc::edit::SpreadRef spread = velmora_doc::edit::SpreadRef::doc(0)) {
    // The frame goes on the document's first layer, so the document must have at least one. Its id
    // comes from the document's own counter, the same one graphic_frame uses for assets.
    auto made = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id,
                                              velmora_doc::item::Shape::Rectangle, velmora_geom::shapes::rectangle(r));
    EXPECT_TRUE(made.has_value());
    const auto id = doc.insert_item(spread, std::move(*made), std::nullopt);
    EXPECT_TRUE(id.has_value());
    // 0 stands for a failed insertion, which has been recorded by then.
    return id.value_or(0);
}

// A text frame over `r` whose story holds `text`, every paragraph in `style`.
inline velmora_doc::ids::StoryId text_frame(velmora_doc::Document& doc, const velmora_geom::Rect& r,
                                            std::string_view text, std::string style = "[Basic Paragraph]") {
    const auto frame = frame_at(doc, r);
    const auto story = doc.give_empty_story(frame);
    EXPECT_TRUE(story.has_value());
    velmora_doc::story::ParaFormat format;
    // The style is stored by name only and is not created here; paragraph_style adds one.
    format.style = std::move(style);
    auto filled = velmora_doc::story::Story::with_text(*story, text, format);
    EXPECT_TRUE(filled.has_value());
    velmora_doc::story::Story* target = doc.story_mut(*story);
    // The story built from the text knows nothing of the frame, so the frame list is carried over
    // before the old story is overwritten. Without this the story would lose its frame, and
    // linked_book, which reads `frames.front()`, would have nothing to find.
    filled->frames = target->frames;
    *target = std::move(*filled);
    return *story;
}

// A graphic frame over `r` showing a new asset, on the first spread (or `spread`).
inline velmora_doc::ids::ItemId graphic_frame(velmora_doc::Document& doc, const velmora_geom::Rect& r,
                                              std::string name, std::string mime, std::vector<std::uint8_t> bytes,
                                              velmora_doc::edit::SpreadRef spread = velmora_doc::edit::SpreadRef::doc(0)) {
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = std::move(name);
    asset.mime = std::move(mime);
    asset.bytes = velmora_doc::Bytes(std::move(bytes));
    // The id is copied out first because the next statement moves the asset away, and the graphic
    // below still needs it.
    const auto asset_id = asset.id;
    doc.assets.insert_or_assign(asset_id, base::Shared<velmora_doc::Asset>(std::move(asset)));
    const auto frame = frame_at(doc, r, spread);
    velmora_doc::item::Graphic graphic;
    graphic.asset = asset_id;
    // A fixed size, whatever the bytes hold: the image is never decoded here, so even invalid
    // bytes can be placed.
    graphic.size = {10, 10};
    doc.item_mut(frame)->content = graphic;
    return frame;
}

// Adds the style at the end of the list without looking for one of the same name, and returns the
// name so that a caller can pass it straight on.
inline std::string paragraph_style(velmora_doc::Document& doc, std::string name,
                                   const std::function<void(velmora_doc::styles::ParagraphStyle&)>& set = {}) {
    velmora_doc::styles::ParagraphStyle style;
    style.name = name;
    // `set` runs after the name is filled in, so it can override any field. The default is an
    // empty function, and calling that would throw.
    if (set) set(style);
    doc.styles.make_mut().paragraph.push_back(std::move(style));
    return name;
}

// The key is made from the style's name and its kind together. A second call with the same pair
// replaces the first entry.
inline void export_tag(velmora_doc::Document& doc, std::string_view style, bool character, std::string tag,
                       std::string class_name = {}) {
    doc.styles.make_mut().export_tags[velmora_doc::styles::Styles::export_tag_key(style, character)] = {
        std::move(tag), std::move(class_name)};
}

}  // namespace velmora_epub::testing
