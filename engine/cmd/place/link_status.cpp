// Whether linked files changed since they were taken in, "links.list" and
// "links.goTo".
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "doc/text/story_order.hpp"
#include "engine/cmd/place/links.hpp"
#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/format.hpp"
#include "images/eps.hpp"
#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "render/pdf/pdf_page.hpp"

namespace velmora_engine::cmd::links {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

namespace {

// One item showing an asset, in listing order, with the horizontal extent of
// its graphic on the spread (NaN when it has none).
struct GraphicUse {
    ItemId id = 0;
    AssetId asset = 0;
    double extent = std::numeric_limits<double>::quiet_NaN();
};

// Maps the graphic's four corners to the spread and returns the width of the box around them.
// Taking the lowest and highest x covers turned and flipped graphics: one of 100 by 50 turned by
// 90 degrees spans 50, and a mirrored one still gives a positive width.
double link_graphic_extent(const velmora_doc::item::Graphic& graphic, const velmora_geom::Affine& to_spread) {
    // The graphic's own transform acts first, then the one that carries its item to the spread, so
    // the factors cannot be swapped.
    const velmora_geom::Affine m = to_spread * graphic.xf;
    const velmora_geom::Point corners[] = {{0.0, 0.0}, {graphic.size[0], 0.0}, {0.0, graphic.size[1]},
                                           {graphic.size[0], graphic.size[1]}};
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const auto& c : corners) {
        const double x = m.apply(c).x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return hi - lo;
}

// Every graphic of the document spreads, then of the parent spreads, each
// spread's items in order and each item before its group's members.
std::vector<GraphicUse> link_graphic_uses(const Document& doc, std::optional<AssetId> only = std::nullopt) {
    std::vector<GraphicUse> out;
    // One run of items still to be visited, with the transform that takes their parent's
    // coordinates to the spread. The walk keeps these on its own stack instead of recursing, so
    // deep groups don't use up the call stack.
    struct Level {
        std::span<const base::Shared<Item>> items;
        velmora_geom::Affine xf;
    };
    for (const auto* list : {&doc.spreads, &doc.parents}) {
        for (const auto& spread : *list) {
            std::vector<Level> pending;
            const auto chunks = spread->items.spans();
            // The last level pushed is visited first, so the chunks go on in reverse to come off
            // in document order. They start with the identity transform.
            for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) pending.push_back({*chunk, {}});
            while (!pending.empty()) {
                auto& top = pending.back();
                if (top.items.empty()) {
                    pending.pop_back();
                    continue;
                }
                const Item& item = *top.items.front();
                // The item is taken off its level before its group's members are pushed, so the
                // walk goes on with the next sibling once the members are done.
                top.items = top.items.subspan(1);
                const velmora_geom::Affine xf = top.xf * item.xf;
                if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content)) {
                    if (!only || graphic->asset == *only) {
                        out.push_back(GraphicUse{item.id, graphic->asset, link_graphic_extent(*graphic, xf)});
                    }
                }
                // Pushing may move the vector's storage and leave `top` dangling, so `top` is not
                // touched after this. `xf` is already a separate copy, and `item` refers to the
                // document, not to the stack.
                if (const auto* group = item.group()) pending.push_back(Level{{group->items.data(), group->items.size()}, xf});
            }
        }
    }
    return out;
}

// An item without a page, such as one on the pasteboard, is listed with a null page rather than a
// name.
Value link_page_value(const Document& doc, std::optional<std::uint64_t> page) {
    return page ? Value(doc.page_name(*page)) : Value();
}

// The effective resolution is pixel width over printed width, at 72 points to the inch: 1200
// pixels across 288 points give 1200 * 72 / 288 = 300. Vector formats and assets without a pixel
// size give null.
Value link_ppi(const velmora_doc::Asset& asset, double extent) {
    if (asset.mime == "image/svg+xml" || asset.mime == "application/pdf" || !asset.pixels) return Value();
    // Written as a negated test so that NaN is turned away together with zero and negative
    // extents.
    if (!(extent > 0.0)) return Value();
    const double ppi = std::round(static_cast<double>(asset.pixels->first) * 72.0 / extent);
    // A tiny extent can push the quotient to infinity, which JSON has no number for, so it becomes
    // null.
    return std::isfinite(ppi) ? Value(ppi) : Value();
}

// Whole seconds since the epoch, with a clock set before it read as 0.
std::int64_t link_now_seconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace

// A null state, a document without a path and a path that is a bare file name all leave `folder`
// unset. `locate` then returns relative paths as they are, to be resolved against the process's
// working directory.
LinkBase LinkBase::of(const DocState* state) {
    LinkBase base;
    if (state && state->path && state->path->has_parent_path()) base.folder = state->path->parent_path();
    return base;
}

// Joins relative paths to the document's folder: with the folder "/a/b", "img/x.png" becomes
// "/a/b/img/x.png". Absolute paths pass through, and so does an empty one, which would otherwise
// name the folder itself.
std::filesystem::path LinkBase::locate(std::string_view path) const {
    std::filesystem::path p{std::string(path)};
    if (folder && !path.empty() && p.is_relative()) return *folder / p;
    return p;
}

// 64-bit FNV-1a: the byte is mixed in before the multiplication, and the unsigned product wraps by
// design. The result is padded to 16 digits. `text_status` compares it with the hash stored in a
// link, so a change to the constants, the order or the format would make links with unchanged
// files read as modified.
std::string fnv_hex(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return fmt::format("{:016x}", hash);
}

std::string story_hash(const velmora_doc::story::Story& story) { return velmora_doc::story::story_hash(story); }

// Tells whether a file's time is old enough for an answer about it to be cached. Times are whole
// seconds, so two writes within one second can look alike: with a time of 100 the file is
// unsettled at 101 and settled at 102.
bool settled(const Fingerprint& fingerprint) {
    const std::int64_t now = link_now_seconds();
    // A time ahead of the clock counts as settled. The subtraction below would be negative and
    // keep the answer out of the cache until the clock caught up.
    if (fingerprint.mtime > now) return true;
    return now - fingerprint.mtime >= 2;
}

// The last component of a path, for display: "a/b.txt" gives "b.txt" and "a/b/" gives "b". Where
// no usable name is left, as with "/" or "..", the path is returned as given.
std::string file_name(std::string_view path) {
    std::string_view rest = path;
    // The size test keeps a lone "/" whole.
    if (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const auto slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::string(path);
    return with_replacement_characters(last);
}

namespace {

// A placed EPS file is held as the picture made from it (its preview, its rectangles or the placeholder): the
// file is unchanged while it still makes that picture.
bool link_eps_unchanged(const std::filesystem::path& at, const velmora_doc::Bytes& held) {
    // If the asset holds the EPS itself, the byte comparison made before this call has already
    // settled the matter.
    if (velmora_images::eps::is_eps(*held)) return false;
    auto bytes = io::read_capped(at, velmora_format::MAX_ASSET_BYTES);
    // The size is tested again on what was read, since the caller's metadata may be out of date by
    // now.
    if (!bytes || bytes->size() > velmora_format::MAX_ASSET_BYTES || !velmora_images::eps::is_eps(*bytes)) return false;
    const auto proxy = velmora_images::eps::eps_proxy(*bytes);
    return proxy && proxy->bytes == *held;
}

// Shared by both `status` overloads. `seen` holds the previous answers and `next` collects those
// worth keeping; they are either both null or both set, and the code relies on that when it uses
// `next` after testing `seen` alone.
std::string_view graphic_link_status(const velmora_doc::Asset& asset, const LinkBase& base, const GraphicChecks* seen,
                                     GraphicChecks* next) {
    if (!asset.link) return "embedded";
    const std::filesystem::path at = base.locate(*asset.link);
    if (!file_access::check_read(at)) return "missing";
    // Only a regular file can hold the graphic (links followed).
    auto meta = io::metadata(at);
    if (!meta || meta->kind != io::FileKind::File) return "missing";
    const Fingerprint now = datamerge::parse::fingerprint_from(*meta);
    std::string key;
    if (seen) {
        key = at.string();
        // An old answer holds only if the file's fingerprint is the same and the asset still
        // shares the very buffer that was compared. Reloading the asset gives it another buffer,
        // so the file is compared anew. Assets linked to one path share a key, and the last one
        // stored keeps the entry.
        if (const auto found = seen->find(key);
            found != seen->end() && found->second.fingerprint == now && found->second.bytes.ptr_eq(asset.bytes)) {
            // Carried over to the new cache, because the caller replaces the old one and the
            // answer would be lost after one listing.
            next->insert_or_assign(key, found->second);
            return found->second.same ? "ok" : "modified";
        }
    }
    // Compared as it is read: a file that grew since or differs is modified.
    bool same = false;
    // Differing sizes already prove a difference, so the file is not read for them.
    if (meta->size == asset.bytes->size()) {
        auto compared = io::same_content(at, *asset.bytes);
        if (!compared) return "missing";
        same = *compared;
    }
    // Tried after any mismatch, differing sizes included, since a picture made from an EPS file
    // rarely has that file's length.
    if (!same) same = link_eps_unchanged(at, asset.bytes);
    // A file written within the last seconds may change again without a
    // new size or time, so only a settled file's answer is kept.
    if (next && settled(now)) next->insert_or_assign(std::move(key), GraphicCheck{now, asset.bytes, same});
    return same ? "ok" : "modified";
}

}  // namespace

std::string_view status(const velmora_doc::Asset& asset, const LinkBase& base) {
    return graphic_link_status(asset, base, nullptr, nullptr);
}

std::string_view status(const velmora_doc::Asset& asset, const LinkBase& base, const GraphicChecks& seen,
                        GraphicChecks& next) {
    return graphic_link_status(asset, base, &seen, &next);
}

// Reads a linked text file whole, refusing whatever is not a regular file or exceeds the limit.
// Messages show the path as the caller gave it, not the resolved one.
std::expected<TextFile, EngineError> read_text(std::string_view path, const LinkBase& base) {
    const std::string shown(path);
    const std::filesystem::path at = base.locate(path);
    const auto too_large = [&] {
        // The shift by 20 turns bytes into MiB: 1048576 bytes become 1.
        return std::unexpected(EngineError::doc(fmt::format("{}: larger than {} MiB", shown, kMaxTextBytes >> 20)));
    };
    if (auto allowed = file_access::check_read(at); !allowed) return std::unexpected(EngineError::doc(allowed.error()));
    auto meta = io::metadata(at);
    if (!meta) return std::unexpected(EngineError::doc(meta.error().text_for(shown)));
    if (meta->kind != io::FileKind::File) return std::unexpected(EngineError::doc(fmt::format("{}: not a file", shown)));
    if (meta->size > kMaxTextBytes) return too_large();
    auto bytes = io::read_capped(at, kMaxTextBytes);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text_for(shown)));
    // Checked a second time because the file may have grown between the metadata call and the
    // read.
    if (bytes->size() > kMaxTextBytes) return too_large();
    // The fingerprint was taken before the read. If the file is written in between, its later
    // metadata will normally differ from this one, so the text is not taken for the newer state.
    return TextFile{std::move(*bytes), datamerge::parse::fingerprint_from(*meta)};
}

// Goes from cheap to costly: size, then time, then the content's hash. A file that was merely
// touched, with the same size and a new time, therefore still ends as "ok".
std::string_view text_status(const velmora_doc::story::TextFileLink& link, HashCache& cache, const LinkBase& base) {
    const std::filesystem::path at = base.locate(link.path);
    if (!file_access::check_read(at)) return "missing";
    auto meta = io::metadata(at);
    if (!meta || meta->kind != io::FileKind::File) return "missing";
    const Fingerprint now = datamerge::parse::fingerprint_from(*meta);
    if (now.size != link.size) return "modified";
    // A stored time of 0 is never taken as a match and leads on to the hash.
    if (link.mtime != 0 && link.mtime == now.mtime) return "ok";
    // The cache is keyed by where the file lies, so that one relative path
    // in two documents of different folders never shares an entry.
    const std::string key = at.string();
    std::string hash;
    if (const auto cached = cache.find(key); cached != cache.end() && cached->second.first == now) {
        hash = cached->second.second;
    } else {
        // Reached only when the size equals the linked one, so a file that grew past the limit is
        // reported as modified instead.
        if (now.size > kMaxTextBytes) return "tooLarge";
        auto read = read_text(link.path, base);
        if (!read) return "missing";
        hash = fnv_hex(read->bytes);
        // An unsettled file is hashed again on the next call, as it could change without a new
        // fingerprint.
        if (settled(read->fingerprint)) cache.insert_or_assign(key, std::pair{read->fingerprint, hash});
    }
    return hash == link.hash ? "ok" : "modified";
}

std::vector<ItemId> uses(const Document& doc, AssetId asset) {
    std::vector<ItemId> out;
    for (const auto& use : link_graphic_uses(doc, asset)) out.push_back(use.id);
    return out;
}

// Reads the new bytes and their image size without touching the document; putting them into the
// asset is left to the caller.
std::expected<Replacement, EngineError> reload(std::string_view path, const LinkBase& base) {
    const std::string shown(path);
    const std::filesystem::path at = base.locate(path);
    constexpr std::uint64_t kLimit = velmora_format::MAX_ASSET_BYTES;
    if (auto allowed = file_access::check_read(at); !allowed) return std::unexpected(EngineError::doc(allowed.error()));
    // An asset larger than the document file can hold is refused unread.
    const auto too_large = [&] {
        return std::unexpected(EngineError::doc(fmt::format("{}: larger than {} MiB", shown, kLimit >> 20)));
    };
    // Failed metadata is not reported here; the read below then runs and supplies the message.
    if (auto meta = io::metadata(at); meta && meta->kind == io::FileKind::File && meta->size > kLimit) return too_large();
    auto bytes = io::read_capped(at, kLimit);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text_for(shown)));
    if (bytes->size() > kLimit) return too_large();
    // Also serves as the check that the bytes are an image the renderer can measure, so a broken
    // file never becomes a replacement.
    const auto size = velmora_render::image_size(*bytes);
    if (!size) return std::unexpected(bad("links", fmt::format("{}: unsupported or corrupt image", shown)));
    return Replacement{std::move(*bytes), *size};
}

// Lists the used assets first, then the stories linked to text files. The document is not changed,
// but the session's two caches are.
Result list(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    const LinkBase base = LinkBase::of(state);
    Array out;

    const auto used = doc.used_assets();
    // The graphics' answers are kept for the next listing, and only those of
    // this one, so the cache never holds more than the document's own bytes.
    links::GraphicChecks checks;
    // Gives `seen` something to refer to on a first listing; it is static so that the reference
    // stays valid.
    static const links::GraphicChecks kNoChecks;
    const links::GraphicChecks& seen = session.link_checks ? session.link_checks->checks : kNoChecks;
    const auto graphic_uses = link_graphic_uses(doc);
    std::vector<ItemId> use_ids;
    for (const auto& use : graphic_uses) use_ids.push_back(use.id);
    // The pages come back in the order of the ids, so one index serves `graphic_uses` and
    // `use_pages` alike.
    const auto use_pages = velmora_doc::notes::pages_of_items(doc, use_ids);
    // The uses of each asset in listing order, found in one pass.
    std::unordered_map<AssetId, std::vector<std::size_t>> uses_of;
    for (std::size_t k = 0; k < graphic_uses.size(); ++k) uses_of[graphic_uses[k].asset].push_back(k);
    for (const auto& entry : doc.assets) {
        // Assets that nothing uses are left out. One that is used other than by an item's graphic
        // is still listed, with empty uses.
        if (!used.contains(entry.id)) continue;
        const velmora_doc::Asset& asset = *entry.value;
        Array asset_uses;
        if (const auto found = uses_of.find(entry.id); found != uses_of.end()) {
            for (const std::size_t k : found->second) {
                asset_uses.emplace_back(Object{{"id", Value(graphic_uses[k].id)},
                                               {"page", link_page_value(doc, use_pages[k])},
                                               {"ppi", link_ppi(asset, graphic_uses[k].extent)}});
            }
        }
        Value pixels;
        if (asset.pixels) pixels = Value(Array{Value(std::uint64_t{asset.pixels->first}), Value(std::uint64_t{asset.pixels->second})});
        Object listed{{"asset", Value(entry.id)},
                      {"name", Value(asset.name)},
                      {"path", asset.link ? Value(*asset.link) : Value()},
                      {"status", Value(std::string(status(asset, base, seen, checks)))},
                      {"pixels", std::move(pixels)},
                      {"uses", Value(std::move(asset_uses))}};
        // A graphic that cannot be drawn (shown as a crossed box): why not.
        if (auto reason = velmora_images::bad_graphic(std::span<const std::uint8_t>(*asset.bytes), asset.page)) {
            listed.insert_or_assign("bad", Value(*reason));
        }
        out.emplace_back(std::move(listed));
    }
    // Must come after the loop: `seen` refers into the memo that this assignment replaces.
    session.link_checks = std::make_shared<GraphicCheckMemo>(GraphicCheckMemo{std::move(checks)});

    for (const auto& entry : doc.stories) {
        const velmora_doc::story::Story& story = *entry.value;
        if (!story.file_link) continue;
        const auto& link = **story.file_link;
        const auto pages = velmora_doc::notes::pages_of_items(doc, story.frames);
        Array frame_uses;
        for (std::size_t k = 0; k < story.frames.size(); ++k) {
            frame_uses.emplace_back(Object{{"id", Value(story.frames[k])}, {"page", link_page_value(doc, pages[k])}});
        }
        out.emplace_back(Object{{"story", Value(entry.id)},
                                {"name", Value(file_name(link.path))},
                                {"path", Value(link.path)},
                                {"status", Value(std::string(text_status(link, session.link_hashes, base)))},
                                {"edited", Value(links::story_hash(story) != link.story_hash)},
                                {"uses", Value(std::move(frame_uses))}});
    }
    return Value(std::move(out));
}

// Selects the items that show an asset, or the frames of a story; if both parameters are given,
// the story wins.
Result go_to(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "links.goTo";
    DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;
    std::vector<ItemId> ids;
    if (const auto story_id = id_param(params, "story")) {
        // An unknown story leaves `ids` empty and ends in the same error as something that isn't
        // placed.
        if (const auto* story = doc.story(*story_id)) ids = story->frames;
    } else if (const auto asset = id_param(params, "asset")) {
        ids = uses(doc, *asset);
    } else {
        return std::unexpected(bad(kCommand, "missing asset"));
    }
    if (ids.empty()) return std::unexpected(bad(kCommand, "the graphic isn't placed"));
    // Starting from a fresh selection drops whatever other selection state was there. This happens
    // after all the checks, so a failed call leaves the selection alone.
    state->selection = Selection{};
    state->selection.items = ids;
    // The selection is set directly rather than through `session.edit`, so the revision has to be
    // raised by hand.
    state->bump_revision();
    Array out;
    for (const ItemId id : ids) out.emplace_back(Value(id));
    return Value(Object{{"ids", Value(std::move(out))}});
}

}  // namespace velmora_engine::cmd::links
