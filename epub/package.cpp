/*
 * Builds three exports: a reflowable EPUB, a pre-paginated EPUB and a single HTML page. The
 * reflowable path takes its markup from body_html, cuts it into chapters at marker comments, notes
 * which ids each chapter holds, rewrites links between chapters and only then writes navigation,
 * manifest and spine, which name those files and anchors. The fixed path gives each page image and
 * its text a document of its own. Both end by filling an archive whose entry names must agree with
 * the manifest. The HTML page carries its files inline as data URLs.
 */
#include "epub/package.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/civil_time.hpp"
#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "base/zip/memory_archive.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "doc/document/document.hpp"
#include "epub/story.hpp"

namespace velmora_epub {
namespace {

constexpr std::string_view kXhtmlNs = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOpsNs = "http://www.idpf.org/2007/ops";
constexpr std::string_view kOpfNs = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kRenditionVocab = "http://www.idpf.org/vocab/rendition/#";
// Must stay equal to the literal that StoryWriter::paragraphs writes in front of an h1; otherwise
// the book is no longer cut into chapters. Text can't imitate it, because escape_markup turns "<"
// into "&lt;".
constexpr std::string_view kChapterMarker = "<!--vm:chapter-->";
// The first thing a reading system opens: it names the package document, so full-path has to match
// the entry both exports add as OEBPS/content.opf.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
    "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";

// For element text: apostrophes stay as they are. Neither this nor package_attr turns a line
// separator into a tag, since a break can't stand in a title or an attribute.
std::string package_plain(std::string_view s) { return escape_markup(s, false, false); }
std::string package_attr(std::string_view s) { return escape_markup(s, true, false); }

bool package_blank(std::string_view s) { return base::utf8::trim_white_space(s).empty(); }

// FNV-1a: the byte is mixed in before the multiplication, which wraps modulo 2^64. The basis is a
// parameter so that identifier can get two different hashes of one text.
std::uint64_t package_fnv(std::string_view s, std::uint64_t basis) {
    std::uint64_t h = basis;
    for (const char c : s) {
        // char may be signed; without the cast a byte of 0x80 or more would be sign-extended and
        // flip the upper bits of the hash as well.
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The archive being written; the first failure is kept and ends the export.
using PackageZip = base::zip::MemoryArchive;

// The body cut at the chapter markers.
std::vector<std::string> package_chapters(std::string_view markup) {
    std::vector<std::string> chapters;
    // Markup that belongs to the start of the next chapter: a section's opening tag, moved or
    // written anew.
    std::string carry;
    std::size_t at = 0;
    bool last = false;
    while (!last) {
        std::size_t marker = markup.find(kChapterMarker, at);
        if (marker == std::string_view::npos) {
            marker = markup.size();
            last = true;
        }
        std::string work = std::move(carry);
        // A moved-from string has an unspecified value, so it is emptied by hand before it is used
        // again.
        carry.clear();
        work.append(markup.substr(at, marker - at));
        at = last ? markup.size() : marker + kChapterMarker.size();
        // A cut may fall inside a section. The last opening tag with no closing tag after it is
        // the one left open, and both sides of the cut must still be well-formed.
        const std::size_t open = work.rfind("<section");
        if (open != std::string::npos && work.find("</section>", open) == std::string::npos) {
            std::size_t tag_end = work.find('>', open);
            tag_end = tag_end == std::string::npos ? work.size() : tag_end + 1;
            // With content before the cut, the section is closed here and a plain one, without the
            // first one's attributes, opens in the next chapter. With none, the opening tag itself
            // moves on: "<section id="a">", marker, "<h1>" gives a single chapter that starts with
            // the section and keeps its id.
            if (!package_blank(std::string_view(work).substr(tag_end))) {
                work += "</section>\n";
                carry = "<section>\n";
            } else {
                carry = work.substr(open);
                work.resize(open);
            }
        }
        // Blank pieces make no chapter, so a marker at the very start of the body doesn't produce
        // an empty first file.
        if (!package_blank(work)) chapters.push_back(std::move(work));
    }
    // The last piece can leave a section open too; it is closed at the end of the last chapter.
    if (!package_blank(carry) && !chapters.empty()) chapters.back() += carry + "</section>\n";
    // At least one chapter comes back even for an empty body: the spine needs an item, and the
    // navigation links content.xhtml by name.
    if (chapters.empty()) chapters.emplace_back();
    return chapters;
}

// n counts from 1, and the first file has no number: content.xhtml, content2.xhtml,
// content3.xhtml. The navigation's fallback links rely on that first name.
std::string package_chapter_file(std::size_t n) { return n == 1 ? "content.xhtml" : fmt::format("content{}.xhtml", n); }
std::string package_chapter_id(std::size_t n) { return n == 1 ? "content" : fmt::format("content{}", n); }

// The nested list of the navigation document.
std::string package_nav_list(const std::vector<NavEntry>& nav,
                             const ChapterAnchors& anchors, std::string_view title) {
    // A book without headings still gets one entry, its title, because a navigation list may not
    // be empty.
    if (nav.empty()) return fmt::format("<li><a href=\"content.xhtml\">{}</a></li>", package_plain(title));
    std::string out;
    // The levels of the open items, outermost first. The last item's li is left open so that a
    // deeper entry can put its list inside it.
    std::vector<std::uint8_t> stack;
    for (const NavEntry& entry : nav) {
        const auto found = anchors.find(entry.id);
        // An id in no chapter (a heading whose text was left out) links the first chapter.
        const std::string href = found == anchors.end() ? std::string("content.xhtml")
                                                        : fmt::format("{}#{}", found->second, entry.id);
        const std::string item = fmt::format("<li><a href=\"{}\">{}</a>", href, package_plain(entry.text));
        if (stack.empty()) {
            stack.push_back(entry.level);
        } else if (entry.level > stack.back()) {
            out += "<ol>";
            stack.push_back(entry.level);
        } else {
            // Closes lists while the level around them is as deep as the new entry or deeper.
            // Levels 1, 2, 2, 1 open one inner list at the first 2 and close it at the last 1.
            while (stack.size() >= 2 && stack[stack.size() - 2] >= entry.level) {
                stack.pop_back();
                out += "</li></ol>";
            }
            out += "</li>";
            // An entry between two levels becomes a sibling and lowers the level kept: after 1, 3
            // a 2 stands beside the 3, and a later 3 then nests below that 2.
            stack.back() = std::min(stack.back(), entry.level);
        }
        out += item;
    }
    out += "</li>";
    // The outermost list belongs to the caller, so only the levels above the first are closed
    // here.
    for (std::size_t i = 1; i < stack.size(); ++i) out += "</ol></li>";
    return out;
}

std::string package_creator(const EpubOptions& options) {
    return options.author ? fmt::format("<dc:creator>{}</dc:creator>", package_plain(*options.author)) : std::string();
}

}  // namespace

bool cover_is_jpeg(std::span<const std::uint8_t> bytes) {
    // The size is checked first, so short or empty data is never indexed out of bounds.
    return bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// A given identifier is used as it stands unless blank. Otherwise it is computed from title and
// creation time alone, so exporting the same document again gives the same book id, while a
// changed title gives another.
std::string identifier(const velmora_doc::Document& doc, const EpubOptions& options, std::string_view title) {
    if (options.identifier && !package_blank(*options.identifier)) return *options.identifier;
    const std::string s = fmt::format("{}\n{}", title, doc.created);
    const std::uint64_t h1 = package_fnv(s, 0xcbf29ce484222325ULL);
    // The same basis with its two halves swapped, which gives a second hash for the remaining
    // digits.
    const std::uint64_t h2 = package_fnv(s, 0x84222325cbf29ce4ULL);
    // The third group gets version digit 5 and the fourth the standard variant bits: low bits
    // 0xabc give "5abc", and the fourth always lies between 8000 and bfff. The masks keep every
    // group at its fixed width.
    return fmt::format("urn:uuid:{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", h1 >> 32, (h1 >> 16) & 0xFFFF,
                       (h1 & 0xFFF) + 0x5000, ((h2 >> 48) & 0x3FFF) + 0x8000, h2 & 0xFFFFFFFFFFFFULL);
}

std::string modified(std::int64_t created, std::int64_t modified_at, std::optional<std::int64_t> now) {
    std::int64_t t = 0;
    // A given time wins whatever its value; the document's own times count only from 1 up, so zero
    // and negative values are treated as not set. With none of them the answer is a fixed time,
    // not the clock.
    if (now) {
        t = *now;
    } else if (modified_at >= 1) {
        t = modified_at;
    } else if (created >= 1) {
        t = created;
    } else {
        return "2026-01-01T00:00:00Z";
    }
    return base::civil::w3c_utc(t);
}

// Accepts a first part of 2 to 8 letters and further parts of 1 to 8 letters or digits, joined by
// hyphens; anything else becomes "und", the code for an undetermined language. "en-US" passes,
// while "en_US", "en-" and the empty text don't. The result holds only letters, digits and
// hyphens, which is why the callers write it into attributes without escaping.
std::string language_tag(std::string_view text) {
    if (text.size() > 63) return "und";
    std::size_t start = 0;
    bool first = true;
    while (true) {
        std::size_t end = text.find('-', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view sub = text.substr(start, end - start);
        const bool letters_only = first;
        if (sub.size() < (first ? 2u : 1u) || sub.size() > 8) return "und";
        for (const char c : sub) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            if (!(letter || (!letters_only && digit))) return "und";
        }
        first = false;
        // Leaves before start is moved on. After a trailing hyphen end is not yet the size, so the
        // empty last part is still looked at and refused.
        if (end == text.size()) break;
        start = end + 1;
    }
    return std::string(text);
}

// Takes the option as written, not the checked tag: "de_AT" still gives "Inhalt", although
// language_tag answers "und" for it.
std::string contents_title(std::string_view language) {
    std::string primary(language.substr(0, language.find_first_of("_-")));
    for (char& c : primary) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (primary.size() != 2) return "Contents";
    static constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
        {"nl", "Inhoud"}, {"de", "Inhalt"}, {"fr", "Table des matières"}, {"es", "Índice"},
        {"pt", "Índice"}, {"it", "Indice"}, {"ja", "目次"},                {"zh", "目录"},
    };
    for (const auto& [code, title] : kTitles) {
        if (code == primary) return std::string(title);
    }
    return "Contents";
}

// Has the same signature as html_href because body_html is handed one or the other. The bytes
// aren't needed: export_epub adds the files to the archive itself.
std::string epub_href(std::string_view path, std::string_view, std::span<const std::uint8_t>) {
    return std::string(path);
}

std::string html_href(std::string_view, std::string_view mime, std::span<const std::uint8_t> bytes) {
    return fmt::format("data:{};base64,{}", mime, base::base64_encode(bytes));
}

std::expected<std::vector<std::uint8_t>, std::string> export_epub(const velmora_doc::Document& doc,
                                                                  const EpubOptions& options) {
    const std::string title = options.title.value_or(doc.title);
    const std::string id = identifier(doc, options, title);
    const std::string when = modified(doc.created, doc.modified, options.now);
    Body body = body_html(doc, &epub_href, true);
    // Asked once the body is built, before the work of packaging starts; a stopped export returns
    // the text as its error and no partial book.
    if (base::cancel::ending()) return std::unexpected(std::string(base::cancel::kStoppedText));
    const std::string language = language_tag(options.language);

    // Chapters, their pages and the anchor map.
    std::vector<std::string> chapters = package_chapters(body.markup);
    // Each piece of the book is let go once it has been copied on: the
    // memory is used again for the next, as the book may be larger than the
    // processor's caches.
    std::string().swap(body.markup);
    std::vector<std::string> pages;
    pages.reserve(chapters.size());
    ChapterAnchors anchors;
    const std::string head = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"{}\" xmlns:epub=\"{}\" xml:lang=\"{}\" lang=\"{}\">\n"
        "<head><meta charset=\"utf-8\"/><title>{}</title><link rel=\"stylesheet\" type=\"text/css\" "
        "href=\"style.css\"/></head>\n<body>\n",
        kXhtmlNs, kOpsNs, language, language, package_plain(title));
    constexpr std::string_view kTail = "</body>\n</html>\n";
    for (std::size_t n = 1; n <= chapters.size(); ++n) {
        // Put together in place: a chapter is copied once.
        std::string page;
        page.reserve(head.size() + chapters[n - 1].size() + kTail.size());
        page += head;
        page += chapters[n - 1];
        page += kTail;
        const std::string file = package_chapter_file(n);
        std::size_t at = 0;
        // Collects the ids by scanning the finished page; 5 is the length of the searched text,
        // leading space included. Text can't be taken for an attribute, as escape_markup writes a
        // quote as "&quot;". emplace keeps the first file when an id occurs twice.
        while ((at = page.find(" id=\"", at)) != std::string::npos) {
            at += 5;
            const std::size_t end = std::min(page.find('"', at), page.size());
            anchors.emplace(page.substr(at, end - at), file);
        }
        pages.push_back(std::move(page));
        std::string().swap(chapters[n - 1]);
    }
    // A second pass, because a link may point to a later chapter: the anchor map has to be
    // complete before the first page is rewritten.
    for (std::size_t n = 1; n <= pages.size(); ++n) link_across_chapters(pages[n - 1], package_chapter_file(n), anchors);

    // Navigation document.
    const std::string heading =
        options.toc_title && !package_blank(*options.toc_title) ? *options.toc_title : contents_title(options.language);
    const std::string nav = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"{}\" xmlns:epub=\"{}\" xml:lang=\"{}\">\n"
        "<head><meta charset=\"utf-8\"/><title>{}</title></head>\n"
        "<body><nav epub:type=\"toc\" id=\"toc\"><h1>{}</h1><ol>{}</ol></nav></body>\n</html>\n",
        kXhtmlNs, kOpsNs, language, package_plain(title), package_plain(heading), package_nav_list(body.nav, anchors, title));

    // Manifest and spine.
    std::string manifest =
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
        "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n";
    std::string spine;
    // Manifest id, href and archive name come from the same two functions, and the spine lists the
    // chapters in reading order.
    for (std::size_t n = 1; n <= pages.size(); ++n) {
        manifest += fmt::format("<item id=\"{}\" href=\"{}\" media-type=\"application/xhtml+xml\"/>\n",
                                package_chapter_id(n), package_chapter_file(n));
        spine += fmt::format("<itemref idref=\"{}\"/>\n", package_chapter_id(n));
    }
    // The ids are numbered because a path contains a slash, which an XML id can't.
    std::size_t i = 0;
    for (const auto& [path, file] : body.assets) {
        manifest += fmt::format("<item id=\"img{}\" href=\"{}\" media-type=\"{}\"/>\n", i++, package_attr(path), package_attr(file.mime));
    }
    for (std::size_t f = 0; f < options.fonts.size(); ++f) {
        // Called again with the same index when the archive is filled; the two results have to
        // agree, or the manifest would name a file that isn't there.
        const auto [path, type] = font_file(f, options.fonts[f]);
        manifest += fmt::format("<item id=\"font{}\" href=\"{}\" media-type=\"{}\"/>\n", f, package_attr(path), type);
    }
    std::string cover_path;
    std::string cover_itemref;
    if (options.cover) {
        const bool jpeg = cover_is_jpeg(*options.cover);
        cover_path = jpeg ? "images/cover.jpg" : "images/cover.png";
        manifest += fmt::format(
            "<item id=\"cover-img\" href=\"{}\" media-type=\"{}\" properties=\"cover-image\"/>\n"
            "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n",
            cover_path, jpeg ? "image/jpeg" : "image/png");
        // Put in front of the chapters in the spine, so the book opens on the cover.
        cover_itemref = "<itemref idref=\"cover\"/>\n";
    }
    const std::string opf = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"{}\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"{}\">\n"
        "<metadata xmlns:dc=\"{}\">\n<dc:identifier id=\"bookid\">{}</dc:identifier>\n<dc:title>{}</dc:title>\n"
        "<dc:language>{}</dc:language>{}\n<meta property=\"dcterms:modified\">{}</meta>\n"
        "<meta name=\"generator\" content=\"Ambrel Zavedu\"/>\n</metadata>\n<manifest>\n{}</manifest>\n"
        "<spine>\n{}{}</spine>\n</package>\n",
        kOpfNs, language, kDcNs, package_plain(id), package_plain(title), language, package_creator(options), when, manifest,
        cover_itemref, spine);
    const std::string css = stylesheet_with(doc, options.generic_families, options.fonts);

    PackageZip zip;
    std::size_t data_bytes = opf.size() + nav.size() + css.size() + (options.cover ? options.cover->size() : 0);
    for (const auto& page : pages) data_bytes += page.size();
    for (const auto& entry : body.assets) data_bytes += entry.second.bytes->size();
    for (const auto& font : options.fonts) data_bytes += font.data.size();
    // The 8 leaves room for the entries outside the three lists: mimetype, container, package
    // document, navigation, stylesheet, cover image and cover page make seven.
    zip.reserve(PackageZip::estimate(data_bytes, pages.size() + body.assets.size() + options.fonts.size() + 8));
    // The EPUB container format wants this entry first and uncompressed, so it must stay ahead of
    // the other calls.
    zip.add("mimetype", "application/epub+zip", true);
    zip.add("META-INF/container.xml", kContainer);
    zip.add("OEBPS/content.opf", opf);
    zip.add("OEBPS/nav.xhtml", nav);
    zip.add("OEBPS/style.css", css);
    // Hrefs in the manifest are relative to content.opf, so the archive names are the same paths
    // with "OEBPS/" in front.
    for (std::size_t n = 1; n <= pages.size(); ++n) zip.add("OEBPS/" + package_chapter_file(n), pages[n - 1]);
    for (const auto& [path, file] : body.assets) zip.add("OEBPS/" + path, std::span<const std::uint8_t>(*file.bytes), true);
    for (std::size_t f = 0; f < options.fonts.size(); ++f) {
        zip.add("OEBPS/" + font_file(f, options.fonts[f]).first, options.fonts[f].data, false);
    }
    if (options.cover) {
        zip.add("OEBPS/" + cover_path, *options.cover, true);
        // Doubled braces in the format string come out as single ones in the CSS.
        zip.add("OEBPS/cover.xhtml",
                fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                            "<html xmlns=\"{}\" xmlns:epub=\"{}\" xml:lang=\"{}\">\n"
                            "<head><meta charset=\"utf-8\"/><title>{}</title><style>body{{margin:0;text-align:center}} "
                            "img{{max-width:100%;max-height:100vh}}</style></head>\n"
                            "<body epub:type=\"cover\"><img src=\"{}\" alt=\"{}\"/></body>\n</html>\n",
                            kXhtmlNs, kOpsNs, language, package_plain(title), cover_path, package_attr(title)));
    }
    return zip.finish();
}

std::expected<std::vector<std::uint8_t>, std::string> export_fixed_epub(const velmora_doc::Document& doc,
                                                                        std::span<const FixedPage> pages,
                                                                        const EpubOptions& options) {
    // A package needs at least one item in its spine.
    if (pages.empty()) return std::unexpected(std::string("the document has no pages to export"));
    const std::string title = options.title.value_or(doc.title);
    const std::string language = language_tag(options.language);
    const std::string id = identifier(doc, options, title);
    const std::string when = modified(doc.created, doc.modified, options.now);
    // Rounds a page side to whole pixels within bounds: 612.4 gives 612, and 0.2 gives 1 when
    // least is 1. The negated comparison also catches NaN, and the upper limit keeps the
    // conversion to an integer defined.
    const auto side = [](double v, double least) {
        double r = std::round(v);
        if (!(r >= least)) r = least;
        return static_cast<std::uint64_t>(std::min(r, 4294967295.0));
    };
    std::string manifest =
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
    std::string spine;
    std::string items;
    std::vector<std::string> documents;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t n = i + 1;
        const FixedPage& page = pages[i];
        const std::uint64_t w = side(page.width, 1.0);
        const std::uint64_t h = side(page.height, 1.0);
        // Escaping comes first: the breaks put in below are markup, and escaping them afterwards
        // would show them as text. Newlines pass through escape_markup unchanged, so the loop
        // still finds them.
        std::string text = escape_markup(page.text, false, true);
        std::string broken;
        for (const char c : text) {
            if (c == '\n') {
                broken += "<br/>";
            } else {
                broken.push_back(c);
            }
        }
        // The image and the viewport share one size, and the page's text lies over the image in
        // transparent letters, so it is present without being seen.
        documents.push_back(fmt::format(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
            "<html xmlns=\"{}\" xml:lang=\"{}\" lang=\"{}\">\n"
            "<head><meta charset=\"utf-8\"/><meta name=\"viewport\" content=\"width={}, height={}\"/><title>{} \u2014 "
            "{}</title>\n"
            "<style>body{{margin:0;width:{}px;height:{}px;position:relative}} "
            "img{{position:absolute;left:0;top:0;width:{}px;height:{}px}} "
            ".t{{position:absolute;left:0;top:0;width:{}px;color:transparent;font-size:1px;overflow:hidden}}</style>"
            "</head>\n<body><img src=\"pages/p{}.png\" alt=\"\"/><div class=\"t\">{}</div></body>\n</html>\n",
            kXhtmlNs, language, language, w, h, package_plain(title), n, w, h, w, h, w, n, broken));
        // The first page's image is declared the cover; options.cover isn't read on this path.
        manifest += fmt::format(
            "<item id=\"page{}\" href=\"page{}.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
            "<item id=\"pimg{}\" href=\"pages/p{}.png\" media-type=\"image/png\"{}/>\n",
            n, n, n, n, i == 0 ? " properties=\"cover-image\"" : "");
        spine += fmt::format("<itemref idref=\"page{}\"/>\n", n);
        items += fmt::format("<li><a href=\"page{}.xhtml\">{}</a></li>", n, n);
    }
    // The resolution is that of the first page. Here a side may be 0, where the page documents use
    // at least 1.
    const std::uint64_t rw = side(pages.front().width, 0.0);
    const std::uint64_t rh = side(pages.front().height, 0.0);
    // Reading systems find the pages through the table of contents, which
    // every package must have.
    const std::string nav = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"{}\" xmlns:epub=\"{}\" xml:lang=\"{}\">\n"
        "<head><meta charset=\"utf-8\"/><title>{}</title></head>\n"
        "<body><nav epub:type=\"toc\" id=\"toc\"><h1>Pages</h1><ol>{}</ol></nav></body>\n</html>\n",
        kXhtmlNs, kOpsNs, language, package_plain(title), items);
    const std::string opf = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"{}\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"{}\" prefix=\"rendition: {}\">\n"
        "<metadata xmlns:dc=\"{}\">\n<dc:identifier id=\"bookid\">{}</dc:identifier>\n<dc:title>{}</dc:title>\n"
        "<dc:language>{}</dc:language>{}\n<meta property=\"dcterms:modified\">{}</meta>\n"
        "<meta property=\"rendition:layout\">pre-paginated</meta>\n<meta property=\"rendition:spread\">auto</meta>\n"
        "<meta name=\"original-resolution\" content=\"{}x{}\"/>\n<meta name=\"generator\" content=\"Ambrel Zavedu\"/>\n"
        "</metadata>\n<manifest>\n{}</manifest>\n<spine>\n{}</spine>\n</package>\n",
        kOpfNs, language, kRenditionVocab, kDcNs, package_plain(id), package_plain(title), language, package_creator(options), when,
        rw, rh, manifest, spine);

    PackageZip zip;
    std::size_t data_bytes = opf.size() + nav.size();
    for (std::size_t i = 0; i < pages.size(); ++i) data_bytes += pages[i].png.size() + documents[i].size();
    // Two entries a page, document and image, plus the four fixed ones added first.
    zip.reserve(PackageZip::estimate(data_bytes, 2 * pages.size() + 4));
    zip.add("mimetype", "application/epub+zip", true);
    zip.add("META-INF/container.xml", kContainer);
    zip.add("OEBPS/content.opf", opf);
    zip.add("OEBPS/nav.xhtml", nav);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Numbers start at 1 here as in the manifest and in the page's img tag; the three must
        // change together.
        zip.add(fmt::format("OEBPS/page{}.xhtml", i + 1), documents[i]);
        zip.add(fmt::format("OEBPS/pages/p{}.png", i + 1), pages[i].png, true);
    }
    return zip.finish();
}

std::string export_html(const velmora_doc::Document& doc, const HtmlOptions& options) {
    const std::string title = options.title.value_or(doc.title);
    const std::string language = language_tag(options.language.value_or("en"));
    // The font list passed is empty: the single page embeds no font files.
    std::string css = stylesheet_with(doc, options.generic_families, {});
    // Puts the closing style tag on a line of its own; an empty stylesheet adds nothing.
    if (!css.empty() && css.back() != '\n') css += '\n';
    std::string head = fmt::format(
        "<!DOCTYPE html>\n<html lang=\"{}\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"Ambrel Zavedu\">\n<title>{}</title>\n<style>\n"
        "body {{ max-width: 40em; margin: 2em auto; padding: 0 1em; }}\n"
        "figure {{ margin: 1em 0; }} figure img {{ max-width: 100%; height: auto; }}\n"
        "{}</style>\n</head>\n<body>\n",
        language, package_plain(title), css);
    // The body (images inline) is most of the page: it is written after the
    // head in place, never copied.
    const std::size_t body_start = head.size();
    // head is moved from in this call, so its length had to be taken before. body_html writes
    // behind the head and hands back the whole page.
    std::string page = body_html(doc, &html_href, false, std::move(head)).markup;
    // Applies only when a body was written, since the head already ends with a newline.
    if (page.size() > body_start && page.back() != '\n') page += '\n';
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace velmora_epub
