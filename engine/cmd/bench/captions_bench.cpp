// The time 500 live captions add to one "text.insert" when no caption text
// changes: the same keystroke with the live-caption refresh installed and
// without it, medians of many runs. Goal: at most 2 ms added.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;

// The pictures and their captions are made in pairs, so the document gets 500 of each, besides one
// body frame.
constexpr std::size_t kCaptions = 500;
// An odd count, so that the sorted times have a true middle: index 41 / 2 = 20, with 20 runs on
// either side.
constexpr int kRuns = 41;

// Answers the document together with the id of the body story, which the keystrokes need for their
// selection. The first step that fails ends the build with its error text.
std::expected<std::pair<Document, std::uint64_t>, std::string> make_document() {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Captions", .pages = 20});
    if (!made) return std::unexpected(made.error().text());
    Document doc = std::move(*made);
    const auto layer = doc.layers->front().id;
    for (std::size_t n = 0; n < kCaptions; ++n) {
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.name = "picture-" + std::to_string(n) + ".jpg";
        asset.mime = "image/jpeg";
        // Only the size in pixels is declared, with no image data. Placed at 300 x 200 below, the
        // picture has ten pixels to the unit both ways, which gives the caption's {dimensions} and
        // {ppi} something to work from.
        asset.pixels = std::pair<std::uint32_t, std::uint32_t>{3000, 2000};
        doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
        // Deals the pairs out over the spreads in turn. Pairs on one spread lie exactly on top of
        // each other, since the rectangles do not depend on n.
        const std::size_t spread = n % doc.spreads.size();
        auto picture = velmora_doc::item::Item::make(doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                                     velmora_geom::shapes::rectangle({0, 0, 300, 200}));
        if (!picture) return std::unexpected(picture.error().text());
        picture->content = velmora_doc::item::Graphic{.asset = asset.id, .size = {300, 200}};
        picture->label = "Picture " + std::to_string(n);
        // The id is taken before the picture is moved into the document, because the caption must
        // name it afterwards.
        const auto source = picture->id;
        if (auto put = doc.insert_item(velmora_doc::edit::SpreadRef::doc(spread), std::move(*picture), std::nullopt); !put) {
            return std::unexpected(put.error().text());
        }
        // Starts empty, 4 units below the picture; main fills in the text with one refresh before
        // timing begins.
        auto caption = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(spread), {0, 204, 300, 228}, layer, "", {});
        if (!caption) return std::unexpected(caption.error().text());
        doc.item_mut(caption->first)->live_caption =
            velmora_doc::item::LiveCaption{source, "{name} ({dimensions}, {ppi} ppi) {label}"};
    }
    auto body = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 300, 500, 700}, layer,
                                   "The body text the keystrokes go into.", {});
    if (!body) return std::unexpected(body.error().text());
    return std::pair{std::move(doc), body->second};
}

// Times only the insert. The selection is put back to offset 0 before each run, outside the clock,
// so every keystroke goes in at the same place although the story grows by one character a run. A
// failed insert ends the series with -1, which no measured time can be.
double median_insert_ms(Session& session, std::uint64_t story) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        (void)session.execute("text.select", base::json::Value(base::json::Object{{"story", story}, {"anchor", std::uint64_t{0}},
                                                                                  {"focus", std::uint64_t{0}}}));
        const auto start = std::chrono::steady_clock::now();
        auto typed = session.execute("text.insert", base::json::Value(base::json::Object{{"text", "a"}}));
        const auto end = std::chrono::steady_clock::now();
        if (!typed) {
            std::fprintf(stderr, "text.insert failed: %s\n", typed.error().text().c_str());
            return -1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    auto made = make_document();
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }
    Session session = velmora_engine::new_session();
    session.add_document(DocState(std::move(made->first)));
    // Bring every caption up to date once, so that the measured keystrokes change none.
    {
        Document copy = *session.active_doc()->doc;
        // The hook edits the document it is given, so it works on a copy, and the session's shared
        // document is replaced only when the hook reports a change.
        if (session.hooks.refresh_live_captions(copy)) session.active_doc()->doc = base::Shared<Document>(std::move(copy));
    }
    // The hook is kept so that it can be put back after the second series. Both series type into
    // the same session, so the second starts with a body 41 characters longer.
    const auto refresh = session.hooks.refresh_live_captions;
    const double with = median_insert_ms(session, made->second);
    session.hooks.refresh_live_captions = nullptr;
    const double without = median_insert_ms(session, made->second);
    session.hooks.refresh_live_captions = refresh;
    std::printf("%-44s %10s\n", "live captions on one keystroke", "ms");
    std::printf("%-44s %10.3f\n", "text.insert, 500 live captions", with);
    std::printf("%-44s %10.3f\n", "text.insert, refresh not installed", without);
    // A difference of two medians, so noise can make it slightly negative when the refresh costs
    // almost nothing.
    std::printf("%-44s %10.3f   (goal <= 2)\n", "added by the refresh", with - without);
    return 0;
}
