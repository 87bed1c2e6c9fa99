#include "format/load.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/json/record.hpp"
#include "base/json/text.hpp"
#include "base/threads.hpp"
#include "base/zip/layout.hpp"
#include "doc/document/assets.hpp"
#include "format/upgrade.hpp"

namespace velmora_format {
namespace {

using velmora_doc::Document;

constexpr std::string_view kAssetPrefix = "assets/";

std::string_view load_text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Equal asset bytes read during one load, so that they end up in one buffer.
// Buffers are first told apart by size and the CRC-32 their entry declares
// (which the read has checked); the first buffer of each pair is hashed only
// once another buffer with the same pair turns up, so a file of distinct
// images is not hashed at all. Buffers are then found by size and hash, and
// compared whole. Every buffer it hands out holds bytes no other one does.
class LoadBufferTable {
public:
    velmora_doc::Bytes share(std::vector<std::uint8_t> bytes, std::uint32_t crc) {
        const std::size_t size = bytes.size();
        auto [first, fresh] = first_of_sum_.try_emplace(Sum{size, crc});
        if (fresh) {
            first->second.buffer = velmora_doc::Bytes(std::move(bytes));
            return first->second.buffer;
        }
        if (!first->second.hashed) {
            remember(first->second.buffer);
            first->second.hashed = true;
        }
        const std::uint64_t key = key_of(bytes);
        if (auto found = by_key_.find(key); found != by_key_.end()) {
            for (const velmora_doc::Bytes& known : found->second) {
                if (*known == bytes) return known;
            }
        }
        velmora_doc::Bytes buffer(std::move(bytes));
        by_key_[key].push_back(buffer);
        return buffer;
    }

private:
    struct Sum {
        std::size_t size = 0;
        std::uint32_t crc = 0;
        friend bool operator==(const Sum&, const Sum&) = default;
    };
    struct SumHash {
        std::size_t operator()(const Sum& sum) const {
            return std::hash<std::uint64_t>{}(sum.size * 0x9E3779B97F4A7C15ull ^ sum.crc);
        }
    };
    struct First {
        velmora_doc::Bytes buffer;
        bool hashed = false;
    };
    static std::uint64_t key_of(const std::vector<std::uint8_t>& bytes) {
        return velmora_doc::assets::hash_bytes(bytes) ^ (bytes.size() * 0x9E3779B97F4A7C15ull);
    }
    void remember(const velmora_doc::Bytes& buffer) { by_key_[key_of(*buffer)].push_back(buffer); }

    std::unordered_map<Sum, First, SumHash> first_of_sum_;
    std::unordered_map<std::uint64_t, std::vector<velmora_doc::Bytes>> by_key_;
};

// Only the characters Base64 text is made of: both alphabets, padding and line breaks.
bool load_base64_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '-' || c == '_' || c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    });
}

void load_set_asset_bytes(Document& doc, std::uint64_t id, velmora_doc::Bytes bytes) {
    if (auto* asset = doc.assets.find_mut(id)) {
        velmora_doc::Asset& record = asset->make_mut();
        record.bytes = std::move(bytes);
        record.damaged.reset();
    }
}

// An asset entry that could not be read: its stored bytes are kept on the
// record, so that saving writes them back rather than dropping the asset, and
// the open reports it. Returns the warning.
std::string load_keep_damaged_asset(Document& doc, std::uint64_t id, const base::zip::Archive& archive,
                                    const base::zip::Entry& entry, std::string damage, std::uint64_t limit,
                                    base::zip::Budget& budget) {
    auto raw = archive.read_raw(entry, limit, &budget);
    std::string warning =
        raw ? fmt::format("asset {} ({}) could not be read: {}; its stored bytes are kept and saved unchanged", id,
                          entry.name, damage)
            : fmt::format("asset {} ({}) could not be read and has no data: {}; the document cannot be saved "
                          "until the asset is replaced or removed",
                          id, entry.name, damage);
    if (auto* asset = doc.assets.find_mut(id); asset != nullptr && (*asset)->bytes->empty()) {
        asset->make_mut().damaged = std::make_shared<const velmora_doc::DamagedAsset>(velmora_doc::DamagedAsset{
            entry.name, std::move(damage),
            raw ? std::make_shared<const base::zip::RawEntry>(std::move(*raw)) : nullptr});
    }
    return warning;
}

// Upgrades, merges duplicate assets and checks: the common end of both branches.
// `shared` when equal asset bytes already share one buffer.
std::expected<void, FormatError> load_finish(Document& doc, std::uint32_t version, bool shared) {
    upgrade(doc, version);
    if (shared) doc.merge_duplicate_assets_of_shared_buffers();
    else doc.merge_duplicate_assets();
    if (auto checked = doc.check(); !checked) return std::unexpected(FormatError::invalid(checked.error().text()));
    return {};
}

// Threads besides this one that reading the document's tree takes.
unsigned load_threads() { return base::cores_up_to(8) - 1; }

std::expected<Document, FormatError> load_decode(base::json::Value& value, std::uint32_t version) {
    // The spread list is read on several threads, which search its items for
    // vertical frames and let go of them as they read them.
    VerticalFrameSearch search(value);
    // Records read in the form of the file's version: tables of version 3 on in
    // their compact form, those of older files in the full form only.
    base::json::ReadOptions options{.threads = load_threads(), .form_version = version};
    options.before_letting_go = search.before_letting_go();
    auto doc = base::json::read_letting_go<Document>(value, options);
    if (!doc) return std::unexpected(FormatError::invalid(doc.error().text()));
    search.finish(value, *doc, load_threads());
    return std::move(*doc);
}

// Lets go of a document's tree, the items of its long arrays on threads.
void load_release_tree(base::json::Value& tree) {
    if (base::json::Object* root = tree.if_object()) {
        for (auto& [key, member] : *root) {
            if (!member.is_array()) continue;
            base::json::Array& list = member.as_array();
            if (list.size() < base::json::detail::kFewestThreadedItems) continue;
            base::json::detail::read_in_runs(list.size(), load_threads(),
                                             [&](std::size_t, std::size_t first, std::size_t last) {
                                                 for (std::size_t i = first; i < last; ++i) list[i] = base::json::Value();
                                             });
        }
    }
    tree = base::json::Value();
}

}  // namespace

std::optional<std::uint64_t> parse_asset_id(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (id > (UINT64_MAX - digit) / 10) return std::nullopt;
        id = id * 10 + digit;
    }
    return id;
}

std::uint32_t meta_version(std::string_view meta_json) {
    auto value = base::json::parse(meta_json);
    if (!value) return 1;
    const base::json::Value* version = value->find("version");
    if (version == nullptr || version->kind() != base::json::Kind::U64) return 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(version->as_u64(), UINT32_MAX));
}

namespace {

// An entry read by `read`: absent (with the damage told) when it cannot be
// opened or read, an error when it is over its limit.
template <class Read>
auto load_read_entry(const base::zip::Archive& archive, const base::zip::Entry& entry, std::string* damage, Read read)
    -> std::expected<std::optional<typename decltype(read())::value_type>, FormatError> {
    using Bytes = typename decltype(read())::value_type;
    const auto absent = [&](const base::zip::Error& error) {
        if (damage != nullptr) *damage = error.text();
        return std::optional<Bytes>();
    };
    if (auto openable = archive.check(entry); !openable) return absent(openable.error());
    auto bytes = read();
    if (!bytes) {
        if (bytes.error().kind == base::zip::ErrorKind::TooLarge) {
            return std::unexpected(FormatError::other(bytes.error().text()));
        }
        return absent(bytes.error());
    }
    return std::move(*bytes);
}

}  // namespace

std::expected<std::optional<std::vector<std::uint8_t>>, FormatError> read_entry(
    const base::zip::Archive& archive, const base::zip::Entry& entry, std::uint64_t limit, base::zip::Budget& budget,
    std::string* damage) {
    return load_read_entry(archive, entry, damage, [&] { return archive.read(entry, limit, &budget); });
}

std::expected<std::optional<std::vector<std::uint8_t>>, FormatError> read_entry(
    const base::zip::Archive& archive, std::string_view name, std::uint64_t limit, base::zip::Budget& budget,
    std::string* damage) {
    const base::zip::Entry* entry = archive.find(name);
    if (entry == nullptr) return std::optional<std::vector<std::uint8_t>>();
    return read_entry(archive, *entry, limit, budget, damage);
}

namespace {

// An asset entry of the archive and the asset it holds the bytes of.
struct LoadAssetEntry {
    const base::zip::Entry* entry = nullptr;
    std::uint64_t id = 0;
};

// The asset entries, in directory order, that hold bytes of the document's assets.
std::vector<LoadAssetEntry> load_asset_entries(const Document& doc, const base::zip::Archive& archive) {
    std::vector<LoadAssetEntry> out;
    for (const base::zip::Entry& entry : archive.entries()) {
        std::string_view name = entry.name;
        if (!name.starts_with(kAssetPrefix)) continue;
        name.remove_prefix(kAssetPrefix.size());
        const auto id = parse_asset_id(name.substr(0, name.find('.')));
        if (id && doc.assets.contains(*id)) out.push_back({&entry, *id});
    }
    return out;
}

using LoadRead = std::expected<std::optional<std::vector<std::uint8_t>>, FormatError>;

// Reads a run of stored entries side by side, each with the budget it would have
// left if every read before it succeeded. Answers the reads and how many of them,
// from the first on, succeeded.
std::pair<std::vector<LoadRead>, std::size_t> load_stored_run(const base::zip::Archive& archive,
                                                                std::span<const LoadAssetEntry> run,
                                                                std::uint64_t limit, const base::zip::Budget& budget) {
    std::vector<std::uint64_t> left(run.size());
    std::uint64_t remaining = budget.left();
    for (std::size_t i = 0; i < run.size(); ++i) {
        left[i] = remaining;
        remaining -= std::min(run[i].entry->size, remaining);
    }
    std::vector<LoadRead> reads(run.size());
    base::json::detail::read_in_runs(run.size(), load_threads(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            base::zip::Budget own(budget.total());
            own.spend(budget.total() - left[i]);
            reads[i] = read_entry(archive, *run[i].entry, limit, own, nullptr);
        }
    });
    std::size_t read = 0;
    while (read < reads.size() && reads[read] && *reads[read]) ++read;
    return {std::move(reads), read};
}

// Reads the bytes of the document's assets. Runs of stored entries (images are
// not deflated) are read side by side; the reads that follow one that fails are
// done again in turn, so damage, budget and errors come out as reading each entry
// in turn gives them.
std::expected<void, FormatError> load_assets(Document& doc, const base::zip::Archive& archive, const Limits& limits,
                                             base::zip::Budget& budget, std::vector<std::string>& warnings) {
    const std::vector<LoadAssetEntry> wanted = load_asset_entries(doc, archive);
    LoadBufferTable buffers;
    std::string damage;
    for (std::size_t at = 0; at < wanted.size();) {
        std::size_t end = at;
        while (end < wanted.size() && wanted[end].entry->method == base::zip::layout::kMethodStored) ++end;
        if (end - at >= 2) {
            auto [reads, read] = load_stored_run(archive, std::span(wanted).subspan(at, end - at), limits.max_asset_bytes,
                                                 budget);
            for (std::size_t i = 0; i < read; ++i) {
                const base::zip::Entry& entry = *wanted[at + i].entry;
                budget.spend(entry.size);
                load_set_asset_bytes(doc, wanted[at + i].id, buffers.share(std::move(**reads[i]), entry.crc));
            }
            at += read;
            if (read == reads.size()) continue;
        }
        // One entry in turn: deflated, or where a read side by side failed.
        const LoadAssetEntry& next = wanted[at++];
        damage.clear();
        auto asset = read_entry(archive, *next.entry, limits.max_asset_bytes, budget, &damage);
        if (!asset) return std::unexpected(asset.error());
        if (!*asset) {
            warnings.push_back(load_keep_damaged_asset(doc, next.id, archive, *next.entry, std::move(damage),
                                                       limits.max_asset_bytes, budget));
            continue;
        }
        load_set_asset_bytes(doc, next.id, buffers.share(std::move(**asset), next.entry->crc));
    }
    return {};
}

}  // namespace

std::expected<Loaded, FormatError> load_zip(std::span<const std::uint8_t> bytes, const Limits& limits) {
    auto archive = base::zip::Archive::open(bytes, {.max_entries = limits.max_entries});
    if (!archive) return std::unexpected(FormatError::invalid(archive.error().text()));
    Loaded out;
    base::zip::Budget budget(limits.max_total_bytes);

    std::string damage;
    auto meta = read_entry(*archive, "meta.json", limits.max_json_bytes, budget, &damage);
    if (!meta) return std::unexpected(meta.error());
    if (!damage.empty()) {
        out.warnings.push_back(fmt::format("meta.json could not be read and was taken as format 1: {}", damage));
    }
    const std::uint32_t version = *meta ? meta_version(load_text_of(**meta)) : 1;
    if (version > FORMAT_VERSION) return std::unexpected(FormatError::newer(version));

    // The text is read into memory that is not cleared first, which the threads
    // that inflate it fill side by side.
    std::expected<std::optional<base::zip::EntryBytes>, FormatError> text = std::optional<base::zip::EntryBytes>();
    if (const base::zip::Entry* entry = archive->find("document.json")) {
        text = load_read_entry(*archive, *entry, nullptr,
                               [&] { return archive->read_fresh(*entry, limits.max_json_bytes, &budget); });
    }
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::unexpected(FormatError::invalid("missing document.json"));
    auto value = base::json::parse_on_threads(load_text_of((*text)->bytes()), load_threads());
    if (!value) return std::unexpected(FormatError::invalid(value.error().text()));
    text->reset();
    auto doc = load_decode(*value, version);
    if (!doc) return std::unexpected(doc.error());
    // The tree is let go on other threads while the assets are read and the
    // document is merged and checked; opening ends once it is gone.
    std::jthread releasing;
    try {
        releasing = std::jthread([tree = std::move(*value)]() mutable { load_release_tree(tree); });
    } catch (const std::system_error&) {
        // No thread to spare: the tree went when the work handed to it did.
    }

    if (auto read = load_assets(*doc, *archive, limits, budget, out.warnings); !read) {
        return std::unexpected(read.error());
    }

    if (auto finished = load_finish(*doc, version, true); !finished) return std::unexpected(finished.error());
    out.document = std::move(*doc);
    return out;
}

std::expected<Loaded, FormatError> load_legacy(std::span<const std::uint8_t> bytes) {
    auto value = base::json::parse(load_text_of(bytes));
    if (!value) return std::unexpected(FormatError::invalid(value.error().text()));
    // The legacy form counts as version 1.
    auto doc = load_decode(*value, 1);
    if (!doc) return std::unexpected(doc.error());
    std::vector<std::string> warnings;
    if (const base::json::Value* data = value->find("assetData"); data != nullptr && data->is_object()) {
        std::unordered_map<std::uint64_t, std::size_t> given;
        for (const auto& [key, text] : data->as_object()) {
            const auto id = parse_asset_id(key);
            if (!id || !text.is_string() || !doc->assets.contains(*id)) continue;
            const std::string_view encoded = text.as_string();
            // The decoder skips what is not Base64, as it must for wrapped text; a file
            // whose data holds anything else is damaged, and the open says so.
            if (!load_base64_text(encoded)) {
                warnings.push_back(fmt::format("asset {} could not be read: its data is not Base64 text; what "
                                               "could be decoded is kept",
                                               *id));
            }
            if (++given[*id] == 2) {
                warnings.push_back(fmt::format("asset {} has its data more than once in the file; the last copy is "
                                               "kept",
                                               *id));
            }
            load_set_asset_bytes(*doc, *id, velmora_doc::Bytes(base::base64_decode(encoded)));
        }
    }
    if (auto finished = load_finish(*doc, 1, false); !finished) return std::unexpected(finished.error());
    return Loaded{std::move(*doc), std::move(warnings)};
}

std::expected<Loaded, FormatError> load_with_limits(std::span<const std::uint8_t> bytes, const Limits& limits) {
    if (bytes.size() >= 2 && bytes[0] == 0x50 && bytes[1] == 0x4B) return load_zip(bytes, limits);
    return load_legacy(bytes);
}

std::expected<Loaded, FormatError> load_with_warnings(std::span<const std::uint8_t> bytes) {
    return load_with_limits(bytes, {});
}

std::expected<Document, FormatError> load(std::span<const std::uint8_t> bytes) {
    auto loaded = load_with_limits(bytes, {});
    if (!loaded) return std::unexpected(loaded.error());
    return std::move(loaded->document);
}

}  // namespace velmora_format
