// Links: the files placed graphics and placed text came from. A graphic link
// is an asset with a link path; a text link is a story with a file link. This
// module tells whether such a file changed since it was taken in, lists the
// links and their users, and relinks, updates and embeds them.
//
// A relative link path lies in the folder of the document's file when the
// document has one, else it is used as it stands.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "engine/cmd/datamerge/fingerprint.hpp"
#include "engine/command.hpp"
#include "engine/document.hpp"
#include "engine/error.hpp"

namespace velmora_engine {
class Session;
struct DocState;
}  // namespace velmora_engine

namespace velmora_engine::cmd::links {

using Fingerprint = velmora_doc::datamerge::Fingerprint;
using AssetId = velmora_doc::ids::AssetId;
// Content hashes of linked text files by path, with the fingerprint each was
// taken at; kept by the session, never saved.
using HashCache = std::map<std::string, std::pair<Fingerprint, std::string>>;

// The most of a linked text file that is read: 256 MiB.
inline constexpr std::uint64_t kMaxTextBytes = std::uint64_t{256} << 20;

// Where the link paths of one document lead.
struct LinkBase {
    std::optional<std::filesystem::path> folder;  // the folder of the document's file
    [[nodiscard]] static LinkBase of(const DocState* state);
    [[nodiscard]] std::filesystem::path locate(std::string_view path) const;
};

// "embedded", "missing", "modified" or "ok".
[[nodiscard]] std::string_view status(const velmora_doc::Asset& asset, const LinkBase& base);

// What comparing a linked graphic's file with the asset's bytes found, by
// where the file lies. An entry answers only for the very same bytes record
// and an unchanged fingerprint; kept by the session, never saved.
struct GraphicCheck {
    Fingerprint fingerprint;
    velmora_doc::Bytes bytes;
    bool same = false;
};
using GraphicChecks = std::map<std::string, GraphicCheck>;
// What the session keeps of the last links listing's checks (Session::link_checks).
struct GraphicCheckMemo {
    GraphicChecks checks;
};
// `status`, answering from `seen` where it may and recording in `next` every
// file it looked at that is done being written.
[[nodiscard]] std::string_view status(const velmora_doc::Asset& asset, const LinkBase& base,
                                      const GraphicChecks& seen, GraphicChecks& next);
// "missing", "modified", "ok" or "tooLarge"; reads and fills the cache.
[[nodiscard]] std::string_view text_status(const velmora_doc::story::TextFileLink& link, HashCache& cache,
                                           const LinkBase& base);
// 64-bit FNV-1a of the bytes as 16 lowercase hexadecimal digits.
[[nodiscard]] std::string fnv_hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string story_hash(const velmora_doc::story::Story& story);
// Whether a file of this fingerprint may be taken as finished writing: its
// time lies in the future, or at least two seconds back.
[[nodiscard]] bool settled(const Fingerprint& fingerprint);
// The last component of a path (a trailing "/" ignored) when it is a normal
// name, else the whole path; malformed UTF-8 shown as U+FFFD.
[[nodiscard]] std::string file_name(std::string_view path);

struct TextFile {
    std::vector<std::uint8_t> bytes;
    Fingerprint fingerprint;
};
// A linked text file of at most 256 MiB; failures name `path` as given.
[[nodiscard]] std::expected<TextFile, EngineError> read_text(std::string_view path, const LinkBase& base);

// A graphic file with its size as the asset keeps it.
struct Replacement {
    std::vector<std::uint8_t> bytes;
    std::pair<std::uint32_t, std::uint32_t> pixels;
};
[[nodiscard]] std::expected<Replacement, EngineError> reload(std::string_view path, const LinkBase& base);

// The items showing an asset: document spreads, then parent spreads, each
// item before the members of its group.
[[nodiscard]] std::vector<ItemId> uses(const Document& doc, AssetId asset);

// Imports the file into its linked story again (the story's own import
// options); the warnings, with the note that edits made in the layout were
// replaced first when they were.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> reimport(Document& doc, StoryId story,
                                                                            std::string_view path,
                                                                            std::span<const std::uint8_t> bytes,
                                                                            std::optional<Fingerprint> fingerprint);

Result list(Session& session, const base::json::Value& params);
Result go_to(Session& session, const base::json::Value& params);
Result relink(Session& session, const base::json::Value& params);
Result relink_folder(Session& session, const base::json::Value& params);
Result update(Session& session, const base::json::Value& params);
Result embed(Session& session, const base::json::Value& params);

}  // namespace velmora_engine::cmd::links
