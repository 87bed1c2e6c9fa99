/*
 * Imports IDML bytes and finds the files their links name, letting the importer read only what
 * lies inside the package's folder. Both import functions hand the importer a callback that ends
 * in read_inside. import_report tries several places for each link and then points the assets at
 * the files found, while import_confined takes each link as it stands and afterwards adjusts first
 * baselines. resolve_packaged_links repoints links without reading the files, and serves as the
 * last step of import_report.
 */
#include "engine/cmd/file/idml_links.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "doc/style/styles.hpp"
#include "engine/file_access.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "engine/io.hpp"
#include "format/format.hpp"
#include "idml/import/package.hpp"

namespace velmora_engine::cmd::idml_links {

namespace fs = std::filesystem;

namespace {

// A piece with a colon may be a drive such as "C:", which on Windows can replace the folder it is
// appended to instead of extending it.
bool idml_link_piece_unsafe(std::string_view piece) {
    return piece == "." || piece == ".." || piece.find(':') != std::string_view::npos;
}

// A candidate made absolute against the working folder, as text.
std::string idml_link_absolute(const fs::path& candidate) {
    std::error_code ec;
    fs::path absolute = candidate.empty() ? candidate : fs::absolute(candidate, ec);
    if (ec) absolute = candidate;
    return with_replacement_characters(absolute.string());
}

// The error_code overload makes a missing or unreachable path answer false rather than throw.
bool idml_link_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

// Candidates come in order of preference, and callers take the first that works. With the folder
// /pkg, "C:\Jobs\Links\a\pic.tif" gives the link itself, /pkg/Links/a/pic.tif, /pkg/pic.tif and
// /pkg/Links/pic.tif; the whole path under /pkg is left out because of "C:". The same path may
// appear twice, which costs only a repeated try.
std::vector<fs::path> packaged_link_candidates(std::string_view link, const std::optional<fs::path>& folder) {
    std::vector<fs::path> out;
    if (link.size() > kMaxLinkBytes) return out;
    out.emplace_back(std::string(link));
    if (!folder) return out;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is closed too. Empty pieces are dropped,
    // so "a//b" gives a and b.
    for (std::size_t i = 0; i <= link.size(); ++i) {
        if (i == link.size() || link[i] == '/' || link[i] == '\\') {
            if (i > start) pieces.push_back(link.substr(start, i - start));
            start = i + 1;
        }
    }
    const auto joined = [&](fs::path base, std::size_t from) {
        for (std::size_t i = from; i < pieces.size(); ++i) base /= std::string(pieces[i]);
        return base;
    };
    // The pieces no longer show a leading separator, so it is tested on the link; otherwise an
    // absolute path would be hung under the folder.
    const bool rooted = !link.empty() && (link.front() == '/' || link.front() == '\\');
    if (!rooted && std::none_of(pieces.begin(), pieces.end(), idml_link_piece_unsafe)) {
        out.push_back(joined(*folder, 0));
    }
    // The last "links" piece wins, in any ASCII case. Only the pieces after it have to pass the
    // check, so "../Links/a.tif" still leads to a.tif in the package's Links folder.
    std::optional<std::size_t> links_at;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string lower(pieces[i]);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "links") links_at = i;
    }
    if (links_at && *links_at + 1 < pieces.size() &&
        std::none_of(pieces.begin() + static_cast<std::ptrdiff_t>(*links_at + 1), pieces.end(),
                     idml_link_piece_unsafe)) {
        out.push_back(joined(*folder / "Links", *links_at + 1));
    }
    if (!pieces.empty() && !idml_link_piece_unsafe(pieces.back())) {
        out.push_back(*folder / std::string(pieces.back()));
        out.push_back(*folder / "Links" / std::string(pieces.back()));
    }
    return out;
}

// The bytes of the candidate if it is a regular file inside the folder and within the asset size
// limit, else none. The resolved path, not the candidate as given, is what gets compared, tested
// and read.
std::optional<std::vector<std::uint8_t>> read_inside(const fs::path& candidate, const fs::path& folder) {
    if (candidate.empty()) return std::nullopt;
    // An empty folder stands for the working folder; package_folder gives one for a bare file
    // name.
    auto root = file_access::resolve(folder.empty() ? fs::path(".") : folder);
    if (!root) return std::nullopt;
    auto resolved = file_access::resolve(candidate);
    if (!resolved || !file_access::inside(*resolved, *root) || !idml_link_regular(*resolved)) return std::nullopt;
    auto bytes = io::read_file_within(*resolved, velmora_format::MAX_ASSET_BYTES);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// None for an empty path or a bare root. "/jobs/book.idml" gives "/jobs", and "book.idml" gives an
// empty path, which still counts as a folder.
std::optional<fs::path> package_folder(const fs::path& path) {
    if (!path.has_relative_path()) return std::nullopt;
    return path.parent_path();
}

std::expected<ImportReport, EngineError> import_report(std::span<const std::uint8_t> bytes,
                                                       const std::optional<fs::path>& folder) {
    // Link text as the importer asked for it, with the absolute path its bytes came from. The
    // callback fills it during the import, and the loop below looks links up by the same text.
    std::map<std::string, std::string> found;
    auto reader = [&](std::string_view link) -> std::optional<std::vector<std::uint8_t>> {
        if (!folder) return std::nullopt;
        for (const fs::path& candidate : packaged_link_candidates(link, folder)) {
            if (auto read = read_inside(candidate, *folder)) {
                found.insert_or_assign(std::string(link), idml_link_absolute(candidate));
                return read;
            }
        }
        return std::nullopt;
    };
    auto imported = velmora_idml::import::import_idml_report(bytes, reader);
    if (!imported) return std::unexpected(EngineError::doc(imported.error().text()));
    Document& doc = imported->document;
    std::vector<std::uint64_t> ids;
    for (const auto& entry : doc.assets) ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    for (const std::uint64_t id : ids) {
        auto* asset = doc.assets.find_mut(id);
        if (asset == nullptr || !(*asset)->link) continue;
        if (const auto hit = found.find(*(*asset)->link); hit != found.end()) asset->make_mut().link = hit->second;
    }
    // Covers the links the callback did not find or was not asked for; one set above stays if it
    // passes the check there.
    resolve_packaged_links(doc, folder);
    return ImportReport{std::move(doc), std::move(imported->warnings)};
}

namespace {

// The first line's distance from the top of the text area in InDesign's
// sense and in ours: the height of "d" and the typographic ascent of the
// first paragraph's tallest run, in points.
struct IdmlFirstLine {
    double d_height = 0.0;
    double ascent = 0.0;
};
// Measures the runs of the first paragraph and keeps the greatest of each distance, so the two may
// come from different runs. None when the story is empty or no font could be measured.
std::optional<IdmlFirstLine> idml_first_line(const Document& doc, const velmora_doc::story::Story& story,
                                             const velmora_fonts::fontdb::ScopedFonts& fonts) {
    const auto ranges = story.para_ranges();
    if (ranges.empty() || story.paras.empty()) return std::nullopt;
    const auto& styles = *doc.styles;
    const velmora_doc::attrs::CharProps para_chars = styles.resolve_para(*story.paras[0]).second;
    static constexpr std::array<char32_t, 1> kD{U'd'};
    std::optional<IdmlFirstLine> tallest;
    const auto measure = [&](const velmora_doc::attrs::CharProps& chars) {
        const auto face = fonts.face(chars.font_family, chars.font_style);
        if (!face || !(face->units_per_em > 0)) return;
        const auto font = face->open();
        if (!font) return;
        const auto top = velmora_fonts::fontdb::measured_top(*font, face->location, kD, face->units_per_em);
        if (!top) return;
        // Font units to points: at size 12 with 1000 units per em k is 0.012, so a "d" 700 units
        // high measures 8.4 and an ascent of 750 gives 9. Vertical scale changes only the height
        // of the "d".
        const double k = chars.size / face->units_per_em;
        const double height = *top * k * chars.v_scale;
        const double ascent = face->typo_ascent * k;
        if (!std::isfinite(height) || !(height > 0.0) || !std::isfinite(ascent)) return;
        if (!tallest) tallest = IdmlFirstLine{};
        tallest->d_height = std::max(tallest->d_height, height);
        tallest->ascent = std::max(tallest->ascent, ascent);
    };
    std::size_t at = 0;
    // At least 1, so that an empty first paragraph still has its first run looked at.
    const std::size_t end = std::max<std::size_t>(ranges.front().second, 1);
    for (const auto& run : story.chars) {
        if (at >= end) break;
        if (run->len > 0) measure(styles.resolve_char(para_chars, run->format()));
        at += run->len;
    }
    // With no measurable run, the paragraph's own character format decides.
    if (!tallest) measure(para_chars);
    return tallest;
}

}  // namespace

// Changes a frame only where our ascent would push the first line out and the height of "d" would
// not. With 10 points of height, no insets and no minimum, an ascent of 11 and a "d" of 8.4 make
// the offset fixed at 8.4; an ascent of 9 leaves the frame alone.
void indesign_ascent_offsets(Document& doc, const velmora_fonts::fontdb::ScopedFonts& fonts) {
    using velmora_doc::item::FirstBaseline;
    for (const auto id : doc.all_items()) {
        const velmora_doc::item::Item* found = doc.item(id);
        const auto* frame = found != nullptr ? std::get_if<velmora_doc::item::TextFrame>(&found->content) : nullptr;
        if (frame == nullptr || frame->options.first_baseline != FirstBaseline::Ascent || frame->options.path) continue;
        const velmora_doc::story::Story* story = doc.story(frame->story);
        // The measurement belongs to the story's first paragraph, so only the frame that starts
        // the story qualifies.
        if (story == nullptr || story->vertical || story->frames.empty() || story->frames.front() != id) continue;
        const auto first = idml_first_line(doc, *story, fonts);
        if (!first) continue;
        // Only where InDesign's offset sets a first line that ours leaves out:
        // every other frame keeps the first baseline our documents have.
        const auto bounds = found->path.bounds();
        if (!bounds) continue;
        const auto& o = frame->options;
        // The 0.01 keeps a line that fits exactly from failing through rounding.
        const double room = (bounds->y1 - bounds->y0) - o.inset[0] - o.inset[2] + 0.01;
        const double ours = std::max(first->ascent, o.first_baseline_min);
        const double theirs = std::max(first->d_height, o.first_baseline_min);
        // Written as negations so that a NaN on either side skips the frame.
        if (!(ours > room) || !(theirs <= room)) continue;
        const double height = first->d_height;
        velmora_doc::item::Item* item = doc.item_mut(id);
        auto* content = item != nullptr ? std::get_if<velmora_doc::item::TextFrame>(&item->content) : nullptr;
        if (content == nullptr) continue;
        content->options.first_baseline = FirstBaseline::Fixed;
        // A larger minimum already set on the frame is kept.
        content->options.first_baseline_min = std::max(content->options.first_baseline_min, height);
    }
}

// Unlike import_report, this builds no other candidates, leaves the links as imported and returns
// no warnings.
std::expected<Document, EngineError> import_confined(std::span<const std::uint8_t> bytes,
                                                     const std::optional<fs::path>& folder) {
    auto reader = [&](std::string_view link) -> std::optional<std::vector<std::uint8_t>> {
        if (!folder || link.size() > kMaxLinkBytes) return std::nullopt;
        return read_inside(fs::path(std::string(link)), *folder);
    };
    auto imported = velmora_idml::import::import_idml_report(bytes, reader);
    if (!imported) return std::unexpected(EngineError::doc(imported.error().text()));
    indesign_ascent_offsets(imported->document, velmora_fonts::fontdb::FontDb::global().scoped(0));
    return std::move(imported->document);
}

// A link that can already be read is left alone, and one with no usable candidate keeps its text.
// Without a folder nothing changes.
void resolve_packaged_links(Document& doc, const std::optional<fs::path>& folder) {
    if (!folder) return;
    std::vector<std::uint64_t> ids;
    for (const auto& entry : doc.assets) ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    const auto usable = [](const fs::path& path) {
        return !path.empty() && file_access::check_read(path).has_value() && idml_link_regular(path);
    };
    for (const std::uint64_t id : ids) {
        auto* asset = doc.assets.find_mut(id);
        if (asset == nullptr || !(*asset)->link || (*asset)->link->size() > kMaxLinkBytes) continue;
        const std::string link = *(*asset)->link;
        if (usable(fs::path(link))) continue;
        // The first candidate is the link just refused, so the search really begins with the
        // second.
        for (const fs::path& candidate : packaged_link_candidates(link, folder)) {
            if (!usable(candidate)) continue;
            asset->make_mut().link = idml_link_absolute(candidate);
            break;
        }
    }
}

}  // namespace velmora_engine::cmd::idml_links
