/*
 * Adds the EPUB and HTML exports to a session's exporters. epub_request turns the parameters into
 * a request, whose fixed flag picks the road: epub_fixed renders pages to PNG and pairs them with
 * their text, while epub_reflowable copies the document, replaces chosen items by pictures,
 * converts images and hands the copy to the package writer. The HTML export copies and converts
 * too, without replacing items. The flowing exports keep the source document beside the copy,
 * because flowing_warnings compares the two to tell what was left out.
 */
#include "epub/command.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <set>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "render/cache_compositions.hpp"
#include "doc/text/story_order.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/read_path.hpp"
#include "engine/exporters.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "images/eps.hpp"
#include "images/images.hpp"
#include "epub/body.hpp"
#include "epub/links.hpp"
#include "epub/package.hpp"
#include "pdf/flatten.hpp"
#include "render/pdf/pdf_page.hpp"
#include "render/raster/pool.hpp"
#include "render/renderer.hpp"

namespace velmora_epub::command {
namespace {

// An EPUB export as "file.exportEpub" and "file.exportFixedEpub" ask for it.
struct EpubRequest {
    // None when the parameter is absent or not a string; like the other optional texts here, it is
    // passed on to the package options as it is.
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::string language = "en";
    std::optional<std::string> identifier;
    std::optional<std::string> toc_title;
    // The checked bytes of "coverImage" (PNG or JPEG).
    std::optional<std::vector<std::uint8_t>> cover_image;
    // The first page rendered as the cover (when no cover image is given).
    bool cover_page = false;
    // Like the two cover fields, filled in only for a flowing export.
    bool embed_fonts = false;
    // Pre-paginated: every page as a picture with its text.
    bool fixed = false;
    // Unix seconds of the export; none before 1970.
    std::optional<std::int64_t> now;
};

// What the EPUB writers hand back; `pages` counts the page pictures
// of a pre-paginated package.
struct EpubExport {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
    // A flowing export leaves it at 0.
    std::uint64_t pages = 0;
};

using velmora_doc::Document;
using velmora_engine::EngineError;

// Renders pages as pictures. One painter serves every page of an export, so
// that its worker threads, scratch memory and glyph masks are made once.
struct EpubPainter {
    // Sets the thread count that epub_fixed also reads to size its batches.
    explicit EpubPainter(velmora_compose::cache::Cache& cache) : compositions(cache) {
        renderer.threads = velmora_render::default_threads();
    }
    std::optional<velmora_render::Rendered> render(const Document& doc, std::uint64_t page) {
        return renderer.render_page(doc, compositions, page, false, kEpubScale,
                                    velmora_render::RenderOptions::page_default());
    }
    velmora_render::CacheCompositions compositions;
    velmora_render::Renderer renderer;
};

// A page that cannot be rendered and one that encodes to nothing both give none. For the cover
// this means a book without one, not an error.
std::optional<std::vector<std::uint8_t>> epub_render_page(const Document& doc, EpubPainter& painter,
                                                          std::uint64_t page) {
    auto image = painter.render(doc, page);
    if (!image) return std::nullopt;
    std::vector<std::uint8_t> png = image->to_png();
    if (png.empty()) return std::nullopt;
    return png;
}

velmora_fonts::fontdb::ScopedFonts epub_fonts_of(const Document& doc) {
    return velmora_fonts::fontdb::FontDb::global().scoped(doc.font_scope);
}

// The PNG a placed file becomes for reading systems; none when it cannot be
// converted.
std::optional<std::vector<std::uint8_t>> epub_png_of(const velmora_doc::Asset& asset) {
    const std::span<const std::uint8_t> bytes(asset.bytes->data(), asset.bytes->size());
    // Decided by the bytes, since the declared type may not match them.
    const std::string_view sniffed = velmora_images::mime(bytes);
    if (sniffed == "application/pdf") {
        const auto size = velmora_render::pdf_page_size(bytes, asset.page);
        if (!size) return std::nullopt;
        // The longer side of the picture in pixels: with a scale of 2, a page of 595 by 842 would
        // give 1684. The clamp keeps a tiny page at one pixel and a huge one at 16,000, which
        // bounds the memory used.
        const double side = std::max(size->first, size->second) * kEpubScale;
        const auto largest = static_cast<std::uint32_t>(std::clamp(std::ceil(side), 1.0, 16000.0));
        return velmora_render::pdf_page_png(bytes, asset.page, largest, {});
    }
    // Declared outside the branch because raster may point into it until the decoding below is
    // done.
    std::vector<std::uint8_t> proxy;
    std::span<const std::uint8_t> raster = bytes;
    if (velmora_images::eps::is_eps(bytes)) {
        auto made = velmora_images::eps::eps_proxy(bytes);
        if (!made) return std::nullopt;
        proxy = std::move(made->bytes);
        // A PNG proxy is already the result; a proxy of another type goes through the same
        // decoding as an ordinary image.
        if (velmora_images::mime(proxy) == "image/png") return proxy;
        raster = proxy;
    }
    auto rgba = velmora_images::decode_rgba(raster);
    if (!rgba) return std::nullopt;
    std::vector<std::uint8_t> png = velmora_images::encode_png(*rgba);
    if (png.empty()) return std::nullopt;
    return png;
}

// The options both kinds of EPUB share. The cover and the fonts are added by epub_reflowable
// alone.
velmora_epub::EpubOptions epub_options(const Document& doc, const EpubRequest& request) {
    velmora_epub::EpubOptions options;
    options.now = request.now;
    options.language = request.language;
    options.title = request.title;
    options.author = request.author;
    options.identifier = request.identifier;
    options.toc_title = request.toc_title;
    options.generic_families = generic_families(doc);
    return options;
}

std::expected<EpubExport, EngineError> epub_fixed(velmora_compose::cache::Cache& cache,
                                                                  const Document& doc,
                                                                  const EpubRequest& request) {
    // Indexed by page number and made up front; the pages take their texts out by moving them.
    std::vector<std::string> texts = page_texts(doc, cache);
    std::vector<velmora_epub::FixedPage> pages;
    EpubPainter painter(cache);
    // Pages are rendered one after another (each on the painter's threads) and
    // encoded as PNG a batch at a time, one page to a thread: encoding is most
    // of the work. A batch holds one bitmap per encoding thread.
    velmora_render::raster::WorkerPool encoders;
    const std::size_t helpers = painter.renderer.threads;
    std::vector<velmora_render::Rendered> batch;
    std::vector<const velmora_doc::page::Page*> batch_pages;
    std::vector<std::uint64_t> batch_indices;
    std::vector<std::vector<std::uint8_t>> encoded;
    const auto encode_batch = [&] {
        // Fresh empty results for each batch, since those of the last one were moved from. A job
        // writes only its own slot, so the jobs need no lock.
        encoded.assign(batch.size(), {});
        encoders.run(batch.size(), helpers, [&](std::size_t i) {
            // Memory can run out on a large page. Caught inside the job, this costs that page and
            // not the whole export.
            try {
                encoded[i] = batch[i].to_small_png();
            } catch (const std::bad_alloc&) {
                encoded[i].clear();  // left out, as a page that cannot be encoded
            }
        });
        // Walked in batch order after the jobs, so the pages keep their sequence whichever was
        // encoded first.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (encoded[i].empty()) continue;
            // The place in the batch is not the page number, because pages that could not be
            // rendered do not enter the batch. A page number comes up once, so its text can be
            // moved out.
            const std::uint64_t p = batch_indices[i];
            pages.push_back({std::move(encoded[i]), p < texts.size() ? std::move(texts[p]) : std::string(),
                             batch_pages[i]->width, batch_pages[i]->height});
        }
        batch.clear();
        batch_pages.clear();
        batch_indices.clear();
    };
    for (std::uint64_t p = 0; p < doc.page_count(); ++p) {
        // Checked before each page; a stop gives an error rather than a book with fewer pages.
        if (base::cancel::ending()) return std::unexpected(EngineError::doc(std::string(base::cancel::kStoppedText)));
        base::progress::report(p, doc.page_count());
        const velmora_doc::page::Page* page = doc.page_at(p);
        if (page == nullptr) continue;
        auto image = painter.render(doc, p);
        if (!image) continue;
        batch.push_back(std::move(*image));
        batch_pages.push_back(page);
        batch_indices.push_back(p);
        // With 4 helpers a batch is encoded once it holds 5 pages, so 12 pages go as 5, 5 and 2.
        // The last 2 are left for the call after the loop.
        if (batch.size() > helpers) encode_batch();
    }
    encode_batch();
    auto bytes = velmora_epub::export_fixed_epub(doc, pages, epub_options(doc, request));
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    // Counts the pictures that were made, which can be fewer than the pages of the document.
    return EpubExport{std::move(*bytes), {}, pages.size()};
}

// Two documents are in play: doc, the source, gives the options, the cover and the fonts, and
// exported is the copy that gets written. Items become pictures first and images are converted
// after that, so the conversion works on the assets the package will use.
std::expected<EpubExport, EngineError> epub_reflowable(velmora_compose::cache::Cache& cache,
                                                                       const Document& doc,
                                                                       const EpubRequest& request) {
    // Items asked for as pictures, on a copy that lives for this export.
    const auto selected = rasterize_where(doc, [&doc](const velmora_doc::item::Item& item) {
        return epub_rasterized(doc, item);
    });
    // A copy is made even when no item is selected, because convert_images changes the document it
    // is given.
    Document exported = selected.empty() ? doc : velmora_pdf::flatten::rasterize_items(doc, cache, selected, kEpubScale).document;
    std::vector<std::string> warnings;
    // Kept apart until the fonts are done, because the font warnings replace the whole of
    // warnings; anything put there earlier would be lost.
    std::vector<std::string> converted = convert_images(exported);

    velmora_epub::EpubOptions options = epub_options(doc, request);
    // A given image wins over the rendered first page.
    if (request.cover_image) {
        options.cover = request.cover_image;
    } else if (request.cover_page && doc.page_count() > 0) {
        EpubPainter painter(cache);
        options.cover = epub_render_page(doc, painter, 0);
    }
    if (request.embed_fonts) {
        auto [fonts, font_warnings] = fonts_to_embed(doc, epub_fonts_of(doc));
        options.fonts = std::move(fonts);
        warnings = std::move(font_warnings);
    }
    warnings.insert(warnings.end(), converted.begin(), converted.end());
    auto bytes = velmora_epub::export_epub(exported, options);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    // Asked of the converted copy: an image that could not be read has no bytes there, so it is
    // not reported a second time for its alt text.
    for (const std::string& name : velmora_epub::images_without_alt(exported)) {
        warnings.push_back(
            fmt::format("{}: no alt text (Object Export Options); exported as decorative (alt=\"\")", name));
    }
    for (std::string& w : flowing_warnings(doc, exported, cache)) warnings.push_back(std::move(w));
    return EpubExport{std::move(*bytes), std::move(warnings), 0};
}

// Whether a story's text holds something to read: a character that is
// neither white space nor a marker (page numbers, anchors, breaks).
bool has_reading(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        if (!base::utf8::is_white_space(c) && (c < 0xE000 || c > 0xF8FF)) return true;
    }
    return false;
}

// Why the flowing export of `doc` writes no text of a story that has some; the story is named by its
// first words, as the layout shows it.
std::string left_out_story(const Document& doc, const velmora_doc::story::Story& story, bool by_articles) {
    const std::string named = velmora_engine::cmd::export_::named_story(velmora_engine::cmd::export_::first_words(story.text.str()));
    const std::optional<velmora_doc::edit::ItemLoc> at = doc.find(story.frames.front());
    if (!at) return fmt::format("{} is left out: its first frame lies on no spread", named);
    if (at->spread.is_parent()) {
        return fmt::format("{} on parent {} is left out: parent pages are not exported", named,
                           velmora_epub::parent_spread_name(doc.spread(at->spread)));
    }
    const std::optional<std::uint64_t> page = velmora_doc::notes::page_of_item(doc, story.frames.front());
    const std::string where = page ? fmt::format("page {}", doc.page_name(*page)) : std::string("the pasteboard");
    if (by_articles) return fmt::format("{} on {} is in no exported article and was left out", named, where);
    return fmt::format("{} on {} is left out", named, where);
}

}  // namespace

// Sorts each framed story of the source, the endnote story aside, into one case: written, shown as
// a picture, hidden, without anything to read, or left out with a reason. The order of the tests
// matters, since the last case is whatever remains. Image, parent page and link warnings follow.
std::vector<std::string> flowing_warnings(const Document& source, const Document& exported,
                                          velmora_compose::cache::Cache& cache) {
    // Taken from the exported copy, where a frame that became a picture no longer places its
    // story.
    std::set<velmora_doc::ids::StoryId> written;
    for (const Block& block : velmora_epub::reading_order(exported))
        if (const auto* story = std::get_if<StoryBlock>(&block)) written.insert(story->story);
    // A story's own overset text first, then its overset cells.
    std::map<velmora_doc::ids::StoryId, std::vector<velmora_engine::cmd::export_::OversetStory>> overset;
    for (auto& o : velmora_engine::cmd::export_::overset_stories(source, cache)) overset[o.story].push_back(std::move(o));
    // Inside this lambda exported is the flag that picks the wording, and it hides the document of
    // the same name.
    const auto say_overset = [&](const auto& found, bool exported, std::vector<std::string>& out) {
        for (const auto& o : found->second) out.push_back(velmora_engine::cmd::export_::overset_warning(o, exported));
    };
    const bool by_articles = std::ranges::any_of(*source.articles, [](const velmora_doc::Article& a) { return a.export_; });

    std::vector<std::string> out;
    for (const auto id : source.stories.keys()) {
        const velmora_doc::story::Story* story = source.story(id);
        // The endnote story's notes are written with their references.
        if (story == nullptr || story->frames.empty() || (source.endnote_story && *source.endnote_story == id)) continue;
        const auto found = overset.find(id);
        if (written.contains(id)) {
            if (found != overset.end()) say_overset(found, true, out);
            continue;
        }
        // When the source does not find the first frame, the tests that need it are passed over
        // and left_out_story gives the reason.
        const velmora_doc::item::Item* first = source.item(story->frames.front());
        if (first != nullptr && exported.item(first->id) == nullptr) {
            // Exported as a picture of its frame, which shows what the layout shows.
            if (found != overset.end()) say_overset(found, false, out);
            continue;
        }
        // Hidden text is shown nowhere; on the articles' road it is written as any other.
        if (first != nullptr && first->hidden && !by_articles) continue;
        if (!has_reading(story->text.str())) continue;
        out.push_back(left_out_story(source, *story, by_articles));
    }
    // Asked of the source, since convert_images has emptied the unreadable images in the copy and
    // has already warned about them.
    for (std::string& w : velmora_epub::missing_images(source)) out.push_back(std::move(w));
    for (std::string& w : velmora_epub::parent_page_images(source)) out.push_back(std::move(w));
    std::vector<std::uint64_t> pages;
    // Read from the copy again, this time with the pages, which the link check needs beside the
    // order.
    const std::vector<Block> order = velmora_epub::reading_order(exported, &pages);
    for (std::string& w : velmora_epub::book_links(exported, order, pages).left_out) out.push_back(std::move(w));
    return out;
}

// Gives font families their CSS generic family. A family listed in several styles is entered once;
// one the font database does not know, or whose class has no CSS word here, gets no entry.
GenericFamilies generic_families(const Document& doc) {
    GenericFamilies out;
    const velmora_fonts::fontdb::ScopedFonts fonts = epub_fonts_of(doc);
    for (const auto& [family, style] : velmora_epub::stylesheet_fonts(doc)) {
        if (out.contains(family)) continue;
        const auto kind = fonts.family_kind(family);
        if (!kind) continue;
        namespace k = velmora_fonts::kind;
        std::string_view generic;
        switch (kind->first.generic) {
            case k::kSerif:
            // CSS has no keyword for slab serifs, so they count as serif.
            case k::kSlabSerif: generic = "serif"; break;
            case k::kSansSerif: generic = "sans-serif"; break;
            case k::kScript: generic = "cursive"; break;
            case k::kMonospace: generic = "monospace"; break;
            case k::kDecorative: generic = "fantasy"; break;
            default: break;
        }
        if (!generic.empty()) out.emplace(family, std::string(generic));
    }
    return out;
}

// Hidden items are left alone even when marked. A text frame whose story runs through two or more
// frames is refused too: a picture would show one frame's share only, and if the first frame were
// replaced, reading_order would have nowhere to place the story.
bool epub_rasterized(const Document& doc, const velmora_doc::item::Item& item) {
    if (item.hidden || !item.export_options.rasterize) return false;
    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        const velmora_doc::story::Story* story = doc.story(frame->story);
        if (story != nullptr && story->frames.size() >= 2) return false;
    }
    return true;
}

// Lines go to the page their frame lies on, so a story over three pages is split where the layout
// splits it. Within a page the text stands story by story, in the order of doc.stories, not by
// position on the page.
std::vector<std::string> page_texts(const Document& doc, velmora_compose::cache::Cache& cache) {
    std::vector<std::string> texts(doc.page_count());
    for (const auto& entry : doc.stories) {
        const velmora_doc::story::Story& story = *entry.value;
        const velmora_compose::SharedComposed composed = cache.get(doc, entry.id, std::nullopt);
        if (!composed) continue;
        std::vector<velmora_doc::ids::ItemId> frames;
        for (const auto& frame : composed->frames) frames.push_back(frame.item);
        const auto pages = velmora_doc::notes::pages_of_items(doc, frames);
        const std::string text = story.text.str();
        for (std::size_t f = 0; f < composed->frames.size(); ++f) {
            // Frames on no page have no text to add to.
            if (f >= pages.size() || !pages[f] || *pages[f] >= texts.size()) continue;
            std::string& out = texts[*pages[f]];
            for (const auto& line : composed->frames[f].lines) {
                // Limits the range to the text and keeps the end from falling before the start:
                // with 10 bytes of text, a line from 8 to 14 gives 8 to 10. Otherwise substr could
                // throw or the length could wrap round.
                const std::size_t a = std::min(line.start, text.size());
                const std::size_t b = std::min(std::max(line.end, a), text.size());
                // Marker characters (page numbers, anchors, breaks) are left out.
                std::string kept;
                const std::string_view piece = std::string_view(text).substr(a, b - a);
                std::size_t at = 0;
                bool visible = false;
                while (at < piece.size()) {
                    const std::size_t start = at;
                    const char32_t c = base::utf8::decode(piece, at);
                    if (c >= 0xE000 && c <= 0xF8FF) continue;
                    if (!base::utf8::is_white_space(c)) visible = true;
                    kept.append(piece.substr(start, at - start));
                }
                // A line of markers or white space alone adds nothing. Any other line ends in
                // exactly one break: those it brought are removed and one is added.
                if (!visible) continue;
                while (!kept.empty() && kept.back() == '\n') kept.pop_back();
                out += kept;
                out += '\n';
            }
        }
    }
    return texts;
}

// Each family and style the stylesheet uses gives either a font or a warning, and a font that
// cannot be embedded does not stop the export.
std::pair<std::vector<EmbeddedFont>, std::vector<std::string>> fonts_to_embed(
    const Document& doc, const velmora_fonts::fontdb::ScopedFonts& fonts) {
    std::pair<std::vector<EmbeddedFont>, std::vector<std::string>> out;
    for (const auto& [family, style] : velmora_epub::stylesheet_fonts(doc)) {
        const velmora_fonts::fontdb::FacePtr face = fonts.face(family, style);
        // A face of another family, letter case aside, counts as not available: embedding it would
        // show a different design under this family's name.
        if (!face || base::ascii::lower(face->family) != base::ascii::lower(family)) {
            out.second.push_back(fmt::format("font `{} {}` is not available; not embedded", family, style));
            continue;
        }
        if (face->restricted_licence() || face->bitmap_only()) {
            out.second.push_back(
                fmt::format("font `{} {}`: its licence doesn't allow embedding; not embedded", family, style));
            continue;
        }
        const auto data = face->data.bytes();
        // The letters ttcf open a font collection, a file that holds several faces. The size is
        // tested first so that a very short file is not read past its end.
        if (data.size() >= 4 && data[0] == 't' && data[1] == 't' && data[2] == 'c' && data[3] == 'f') {
            out.second.push_back(
                fmt::format("font `{} {}` is part of a font collection; not embedded", family, style));
            continue;
        }
        // Keeps the family name as the stylesheet has it, so that the two match, and takes the
        // style from the face that was found.
        out.first.push_back({family, face->style, {data.begin(), data.end()}});
    }
    return out;
}

// Changes doc in place, so callers pass a copy. Afterwards a used picture that had bytes is a PNG,
// JPEG, GIF or SVG declared as such, or it has no bytes left and the markup leaves it out.
std::vector<std::string> convert_images(Document& doc) {
    std::vector<std::string> warnings;
    for (const velmora_doc::ids::AssetId id : doc.used_assets()) {
        const base::Shared<velmora_doc::Asset>* found = doc.assets.find(id);
        if (found == nullptr || (*found)->bytes->empty()) continue;
        const velmora_doc::Asset& asset = **found;
        const std::string declared = velmora_epub::safe_mime(asset.mime);
        // Video and audio are not pictures to decode and keep their files.
        if (declared.starts_with("video/") || declared.starts_with("audio/")) continue;
        const std::span<const std::uint8_t> bytes(asset.bytes->data(), asset.bytes->size());
        std::string_view sniffed = velmora_images::mime(bytes);
        // is_svg is asked as well, for an SVG that mime names differently.
        if (sniffed == "image/svg+xml" || velmora_images::is_svg(bytes)) sniffed = "image/svg+xml";
        // These are picture types EPUB readers are required to support, so the bytes stay as they
        // are; any other type is turned into a PNG.
        if (sniffed == "image/png" || sniffed == "image/jpeg" || sniffed == "image/gif" || sniffed == "image/svg+xml") {
            // Declared as what the file is, so that readers take it.
            if (declared != sniffed) doc.assets.find_mut(id)->make_mut().mime = std::string(sniffed);
            continue;
        }
        // Made before the record is changed, from the bytes that are replaced below.
        auto png = epub_png_of(asset);
        velmora_doc::Asset& changed = doc.assets.find_mut(id)->make_mut();
        if (!png) {
            warnings.push_back(fmt::format("`{}` could not be read; left out", asset.name));
            // Emptied rather than removed: the record keeps its name, and body_asset takes an
            // asset without bytes as one to leave out.
            changed.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>{});
            continue;
        }
        changed.mime = "image/png";
        changed.bytes = velmora_doc::Bytes(std::move(*png));
    }
    return warnings;
}

namespace {

using velmora_engine::exporters::Exported;
using velmora_engine::exporters::Request;

// The largest "coverImage" file read.
constexpr std::uint64_t kEpubCoverLimit = 268'435'456;

// Seconds since 1970 on the system clock; none when it reads earlier.
std::optional<std::int64_t> epub_clock_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    if (seconds < 0) return std::nullopt;
    return seconds;
}

// A value of the wrong type counts as absent and raises no error, and so does everything when
// params is not an object.
std::optional<std::string> epub_text_param(const base::json::Value& params, std::string_view key) {
    const base::json::Value* value = params.is_object() ? params.find(key) : nullptr;
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->as_string();
}

// Only a real true counts: a missing key, the number 1 or the text "true" gives false.
bool epub_bool_param(const base::json::Value& params, std::string_view key) {
    const base::json::Value* value = params.is_object() ? params.find(key) : nullptr;
    return value != nullptr && value->is_bool() && value->as_bool();
}

// The package "file.exportEpub" and "file.exportFixedEpub" ask for (`fixed`
// forces the pre-paginated one); the cover image is read and checked here.
std::expected<EpubRequest, EngineError> epub_request(const base::json::Value& params, bool fixed) {
    EpubRequest request;
    // The exporter or the parameter can ask for fixed pages, so the plain EPUB exporter can give a
    // pre-paginated package too.
    request.fixed = fixed || epub_bool_param(params, "fixedZavedu");
    // With fixed pages the cover and font parameters are not looked at, so a cover file that
    // cannot be read does not stop that export.
    if (!request.fixed) {
        if (const auto cover = epub_text_param(params, "coverImage")) {
            // The limit comes to 256 MiB. A failed read ends the export with its message instead
            // of leaving the cover out.
            auto bytes = velmora_engine::cmd::datamerge::read_path_capped(*cover, kEpubCoverLimit);
            if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
            const auto& b = *bytes;
            // The first bytes decide, not the file name: 89 50 4E 47 opens a PNG and FF D8 FF a
            // JPEG. The length is tested before them, so a shorter file is refused.
            const bool png = b.size() >= 4 && b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47;
            const bool jpeg = b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
            if (!png && !jpeg) return std::unexpected(EngineError::doc("the cover image must be a PNG or JPEG file"));
            // Moved only after the checks, because b refers to the same buffer.
            request.cover_image = std::move(*bytes);
        } else {
            request.cover_page = epub_bool_param(params, "cover");
        }
        request.embed_fonts = epub_bool_param(params, "embedFonts");
    }
    request.title = epub_text_param(params, "title");
    request.author = epub_text_param(params, "author");
    request.language = epub_text_param(params, "language").value_or("en");
    request.identifier = epub_text_param(params, "identifier");
    request.toc_title = epub_text_param(params, "tocTitle");
    request.now = epub_clock_now();
    return request;
}

std::expected<Exported, EngineError> epub_exporter(const Request& request, bool fixed) {
    auto asked = epub_request(request.params, fixed);
    if (!asked) return std::unexpected(asked.error());
    // The flag in the request decides, not the argument, since the parameters may have turned it
    // on.
    auto made = asked->fixed ? epub_fixed(request.cache, request.doc, *asked)
                             : epub_reflowable(request.cache, request.doc, *asked);
    if (!made) return std::unexpected(made.error());
    base::json::Object answer;
    if (asked->fixed) answer.insert_or_assign("pages", made->pages);
    return Exported{std::move(made->bytes), std::move(made->warnings), std::move(answer)};
}

std::expected<Exported, EngineError> html_exporter(const Request& request) {
    // A copy, because convert_images changes its document and flowing_warnings compares the result
    // with the untouched one.
    Document doc = request.doc;
    std::vector<std::string> warnings = convert_images(doc);
    velmora_epub::HtmlOptions options;
    options.title = epub_text_param(request.params, "title");
    options.language = epub_text_param(request.params, "language");
    options.generic_families = generic_families(doc);
    const std::string page = velmora_epub::export_html(doc, options);
    // body_html breaks off between blocks when the program is asked to end and still returns what
    // it has. Checking after the page is made keeps a page cut short from being handed over as a
    // finished one.
    if (base::cancel::ending()) return std::unexpected(EngineError::doc(std::string(base::cancel::kStoppedText)));
    for (std::string& w : flowing_warnings(request.doc, doc, request.cache)) warnings.push_back(std::move(w));
    return Exported{{page.begin(), page.end()}, std::move(warnings), {}};
}

}  // namespace

void install(velmora_engine::Session& session) {
    // One function serves both EPUB names: "epub" leaves the kind to the parameters, and
    // "epubFixed" forces fixed pages.
    session.exporters->add("epub", [](const Request& request) { return epub_exporter(request, false); });
    session.exporters->add("epubFixed", [](const Request& request) { return epub_exporter(request, true); });
    session.exporters->add("html", &html_exporter);
}

}  // namespace velmora_epub::command
