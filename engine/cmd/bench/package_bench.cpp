// "file.package" of a document with 200 embedded 5 MB images and text in up
// to 20 installed font families, beside `cp -r` of the package it wrote into
// a fresh folder, run right after (goal: at most 1.3 × the copy; every font
// file copied once), and beside the same copy with each file flushed to the
// disk as the package does. Then "preflight.run" on 200 pages with 400 stories:
// cold (nothing composed yet) and warm (compositions cached; goal ≤ 300 ms).
// Arguments: [images] [megabytes per image].
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The new item goes on the document's first layer and into the spread with the given index. The
// results of make and insert_item are dereferenced without a check, so callers must pass a spread
// that exists and a document with at least one layer.
velmora_doc::ids::ItemId bench_frame(velmora_doc::Document& doc, std::size_t spread, const velmora_geom::Rect& r) {
    auto item = *velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                                velmora_geom::shapes::rectangle(r));
    return *doc.insert_item(velmora_doc::edit::SpreadRef::doc(spread), std::move(item), std::nullopt);
}

// Gives the frame a story and then swaps in one that already holds the text. The new story keeps
// the id of the empty one, so what refers to the story by id stays valid.
void bench_story(velmora_doc::Document& doc, velmora_doc::ids::ItemId frame, std::string_view text,
                 const velmora_doc::story::ParaFormat& format) {
    const auto id = *doc.give_empty_story(frame);
    auto story = *velmora_doc::story::Story::with_text(id, text, format);
    // The assignment below replaces the whole story, so the list of frames is carried over first;
    // without it the story would lose its tie to the frame.
    story.frames = doc.story(id)->frames;
    *doc.story_mut(id) = std::move(story);
}

// Builds the document to package: images spread over 20 pages, then one short text frame for each
// font family chosen. The number of families used comes back through the last parameter, for the
// printed result.
velmora_doc::Document package_document(std::size_t images, std::size_t megabytes, std::size_t& families) {
    velmora_doc::build::NewDocument params;
    params.pages = 20;
    // The frames below are placed by spread index 0 to 19, so the document needs at least 20
    // spreads.
    params.facing_pages = false;
    params.title = "Bench";
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    for (std::size_t i = 0; i < images; ++i) {
        // Shifting by 20 multiplies by 1,048,576, so 5 megabytes become 5,242,880 bytes, all zero
        // at first.
        std::vector<std::uint8_t> bytes(megabytes << 20);
        // One byte in every 4,096 is set. As k is a multiple of 4,096, its low byte is 0 and the
        // value written is the low byte of i: image 3 holds 3s and image 199 holds 199s. The
        // contents therefore differ between images up to 256 of them; image 256 would repeat image
        // 0.
        for (std::size_t k = 0; k < bytes.size(); k += 4096) bytes[k] = static_cast<std::uint8_t>(i + k);
        velmora_doc::Asset asset;
        asset.id = doc.take_id();
        asset.name = fmt::format("photo-{}.jpg", i);
        asset.mime = "image/jpeg";
        asset.bytes = velmora_doc::Bytes(std::move(bytes));
        doc.assets.insert_or_assign(asset.id, base::Shared<velmora_doc::Asset>(asset));
        // The remainder picks the spread and the quotient the column, 50 units apart. Image 45
        // lands on spread 5 in column 2, from x 120 to x 160.
        const auto frame = bench_frame(doc, i % 20, {20 + static_cast<double>(i / 20) * 50, 20, 60 + static_cast<double>(i / 20) * 50, 60});
        velmora_doc::item::Graphic graphic;
        graphic.asset = asset.id;
        graphic.size = {100, 100};
        doc.item_mut(frame)->content = graphic;
    }
    // Text in the installed families that have a font file of their own.
    const auto scoped = velmora_fonts::fontdb::FontDb::global().scoped(0);
    // Font files already used, so that two families stored in the same file are not both counted.
    std::set<fs::path> files;
    families = 0;
    for (const auto& info : scoped.family_infos()) {
        if (families >= 20) break;
        const auto face = scoped.face(info.family, "Regular");
        const fs::path* file = face->source.file();
        // A family is passed over when its face has no file, when the lookup answered with a face
        // of another family, or when the file was used before. The insert stands last because it
        // changes the set: a file is recorded only once the other tests have passed.
        if (file == nullptr || file->empty() || face->family != info.family || !files.insert(*file).second) continue;
        velmora_doc::story::ParaFormat format;
        format.chars.font_family = face->family;
        format.chars.font_style = face->style;
        bench_story(doc, bench_frame(doc, families % 20, {20, 100 + static_cast<double>(families) * 20, 500, 118}),
                    "Package me", format);
        // Counted only for accepted families, so the spread index taken from it has no gaps.
        ++families;
    }
    return doc;
}

velmora_doc::Document preflight_document() {
    velmora_doc::build::NewDocument params;
    params.pages = 200;
    params.facing_pages = false;
    velmora_doc::Document doc = *velmora_doc::Document::make(params);
    for (std::size_t i = 0; i < 400; ++i) {
        // Two stories share a page: even ones start at 40, odd ones at 390. Each is 330 high,
        // which leaves 20 between them. Story 7 goes on spread 3, from 390 to 720.
        const double top = 40 + static_cast<double>(i % 2) * 350;
        bench_story(doc, bench_frame(doc, i / 2, {40, top, 570, top + 330}),
                    "Preflight reads every story of a long document, its paragraphs, runs and fonts, and the "
                    "composition of each from the cache.\nA second paragraph with a little more text in it.",
                    {});
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t images = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const std::size_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5;
    // The process id in the name keeps runs at the same time out of each other's folders.
    const fs::path work = fs::temp_directory_path() / fmt::format("velmora-package-bench-{}", ::getpid());
    fs::create_directories(work);
    std::printf("%-52s %10s %10s\n", "case", "seconds", "ratio");

    std::size_t families = 0;
    velmora_engine::Session session = velmora_engine::new_session();
    // The document is built and handed over before the clock starts, so making the images is not
    // part of the measure.
    session.add_document(velmora_engine::DocState(package_document(images, megabytes, families)));
    const fs::path out = work / "package";
    const auto start = Clock::now();
    const auto packaged = session.execute(
        "file.package", base::json::Value(base::json::Object{{"dir", base::json::Value(out.string())},
                                                             {"idml", base::json::Value(false)}}));
    const double ours = seconds_since(start);
    if (!packaged) {
        std::fprintf(stderr, "file.package failed: %s\n", packaged.error().text().c_str());
        return 1;
    }
    std::size_t fonts = 0;
    // The folder may be absent when no font was packaged, and iterating over it would then throw;
    // the count stays 0.
    if (fs::exists(out / "Document Fonts")) {
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(out / "Document Fonts")) ++fonts;
    }
    const auto copy_start = Clock::now();
    // The target does not exist yet, so cp makes it the copy itself and does not put the package
    // in a folder inside it.
    const int rc = std::system(fmt::format("cp -r '{}' '{}'", out.string(), (work / "copy").string()).c_str());
    const double peer = seconds_since(copy_start);
    std::printf("%-52s %10.3f %10s   (%zu images, %zu font files for %zu families)\n",
                fmt::format("file.package, {} × {} MB, no IDML", images, megabytes).c_str(), ours, "", images, fonts,
                families);
    // The ratio is our time over that of cp: 2.6 s against 2.0 s prints 1.300. A failed copy
    // prints as not a number.
    std::printf("%-52s %10.3f %10.3f   (goal: ratio at most 1.3)\n", "cp -r of the package, right after", peer,
                rc == 0 && peer > 0 ? ours / peer : NAN);
    // The package flushes every file to the disk before it is renamed into
    // place; cp flushes nothing. The same copy followed by a flush of each
    // copied file shows what the disk itself costs.
    const auto flushed_start = Clock::now();
    // The doubled braces come out of the formatting as the {} that find replaces with file names.
    // Because of the &&, the flush runs only after a successful copy, and a failure of either
    // command reaches the return code.
    const int flushed_rc = std::system(fmt::format("cp -r '{0}' '{1}' && find '{1}' -type f -exec sync {{}} +",
                                                   out.string(), (work / "flushed").string())
                                           .c_str());
    const double flushed = seconds_since(flushed_start);
    std::printf("%-52s %10.3f %10.3f\n", "cp -r, then each copied file flushed", flushed,
                flushed_rc == 0 && flushed > 0 ? ours / flushed : NAN);

    velmora_engine::Session check = velmora_engine::new_session();
    check.add_document(velmora_engine::DocState(preflight_document()));
    const base::json::Value none(base::json::Object{});
    // The first run on this document has to come before the loop below, which measures the same
    // command once its results are cached.
    const auto cold_start = Clock::now();
    (void)check.execute("preflight.run", none);
    const double cold = seconds_since(cold_start);
    // Starts above any real time, so the first run replaces it; the fastest of the five is kept,
    // which leaves out runs slowed by other work on the machine.
    double warm = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Clock::now();
        (void)check.execute("preflight.run", none);
        warm = std::min(warm, seconds_since(t0));
    }
    std::printf("%-52s %10.3f %10s\n", "preflight.run, 200 pages, 400 stories, cold", cold, "");
    std::printf("%-52s %10.3f %10s   (goal: at most 0.300)\n", "preflight.run, warm", warm, "");
    fs::remove_all(work);
    return 0;
}
