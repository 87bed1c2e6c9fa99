#include "engine/cmd/file/idml_links.hpp"

#include <map>

#include "engine/file_access.hpp"
#include "engine/io.hpp"
#include "format/format.hpp"
#include "idml/import/package.hpp"

namespace velmora_engine::cmd::idml_links {

namespace fs = std::filesystem;

namespace {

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

bool idml_link_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::vector<fs::path> packaged_link_candidates(std::string_view link, const std::optional<fs::path>& folder) {
    std::vector<fs::path> out;
    if (link.size() > kMaxLinkBytes) return out;
    out.emplace_back(std::string(link));
    if (!folder) return out;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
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
    const bool rooted = !link.empty() && (link.front() == '/' || link.front() == '\\');
    if (!rooted && std::none_of(pieces.begin(), pieces.end(), idml_link_piece_unsafe)) {
        out.push_back(joined(*folder, 0));
    }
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

std::optional<std::vector<std::uint8_t>> read_inside(const fs::path& candidate, const fs::path& folder) {
    if (candidate.empty()) return std::nullopt;
    auto root = file_access::resolve(folder.empty() ? fs::path(".") : folder);
    if (!root) return std::nullopt;
    auto resolved = file_access::resolve(candidate);
    if (!resolved || !file_access::inside(*resolved, *root) || !idml_link_regular(*resolved)) return std::nullopt;
    auto bytes = io::read_file_within(*resolved, velmora_format::MAX_ASSET_BYTES);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<fs::path> package_folder(const fs::path& path) {
    if (!path.has_relative_path()) return std::nullopt;
    return path.parent_path();
}

std::expected<ImportReport, EngineError> import_report(std::span<const std::uint8_t> bytes,
                                                       const std::optional<fs::path>& folder) {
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
    resolve_packaged_links(doc, folder);
    return ImportReport{std::move(doc), std::move(imported->warnings)};
}

std::expected<Document, EngineError> import_confined(std::span<const std::uint8_t> bytes,
                                                     const std::optional<fs::path>& folder) {
    auto reader = [&](std::string_view link) -> std::optional<std::vector<std::uint8_t>> {
        if (!folder || link.size() > kMaxLinkBytes) return std::nullopt;
        return read_inside(fs::path(std::string(link)), *folder);
    };
    auto imported = velmora_idml::import::import_idml_report(bytes, reader);
    if (!imported) return std::unexpected(EngineError::doc(imported.error().text()));
    return std::move(imported->document);
}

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
        for (const fs::path& candidate : packaged_link_candidates(link, folder)) {
            if (!usable(candidate)) continue;
            asset->make_mut().link = idml_link_absolute(candidate);
            break;
        }
    }
}

}  // namespace velmora_engine::cmd::idml_links
