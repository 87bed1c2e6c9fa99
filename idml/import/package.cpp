/*
 * Turns the bytes of an IDML package into a checked document, or into an error that says why it
 * was refused. The archive is opened under entry limits and indexed by normalized part name, and
 * each part is then read against one shared byte budget. The designmap sets the order: its own
 * elements and the children of each part it references join one flat list, which the importer runs
 * over once the list is complete. Reading must end before building starts, because the Japanese
 * composer flag depends on what the parts contain. Cancellation and progress are handled along the
 * way.
 */
#include "idml/import/package.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/utf8.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"
#include "idml/xml.hpp"

namespace velmora_idml::import {

namespace {

// The zip reader's refusals as the import shows them.
std::string package_zip_text(const base::zip::Error& error) {
    using base::zip::ErrorKind;
    switch (error.kind) {
        case ErrorKind::Io:
        case ErrorKind::Write: return "i/o error";
        case ErrorKind::Invalid: return fmt::format("invalid Zip archive: {}", error.detail);
        case ErrorKind::Unsupported: return fmt::format("unsupported Zip archive: {}", error.detail);
        case ErrorKind::NotFound: return "specified file not found in archive";
        case ErrorKind::TooManyEntries: return fmt::format("{} entries (at most {})", error.count, error.limit);
        // Leaves the switch for the error's own text below. Package::part words this kind itself
        // before it gets here.
        case ErrorKind::TooLarge: break;
    }
    return error.text();
}

// One text serves both limits, since a part can be refused for its own size or for what remains of
// the package budget.
std::string package_size_text() {
    return fmt::format("larger than the {}-byte part limit (or the package is larger than {} bytes)", kMaxPartBytes,
                       kMaxPackageBytes);
}

// Returns -1 for a character that is not a hexadecimal digit, so that it stays distinct from the
// digit 0.
int package_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string package_lossy(std::string_view raw) {
    if (base::utf8::is_valid(raw)) return std::string(raw);
    std::string out;
    // The decoder moves this position forward as it goes, which is what ends the loop.
    std::size_t at = 0;
    while (at < raw.size()) base::utf8::append(out, base::utf8::decode(raw, at));
    return out;
}

// Unicode lower case (full mappings, no locale) of valid UTF-8.
std::string package_lower(std::string_view text) {
    // Pure ASCII, the usual case for part names, is lowered byte by byte without the trip through
    // UTF-16.
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string out;
    if (ascii) {
        out.reserve(text.size());
        for (const char c : text) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
        return out;
    }
    const std::vector<std::uint16_t> units = base::utf8::to_utf16(text);
    // Lower case can be longer than the source, so the buffer allows three units for each one,
    // with a few to spare for the terminator.
    std::vector<UChar> lowered(units.size() * 3 + 4);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()),
                                   reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                   "", &status);
    // A failed mapping gives the text back unchanged, so a name is then matched with its case as
    // written.
    if (U_FAILURE(status)) return std::string(text);
    return base::utf8::from_utf16(static_cast<std::size_t>(n), [&](std::size_t i) { return lowered[i]; });
}

}  // namespace

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both digits must lie inside the input: "%41" becomes "A", while a trailing "%4" is
        // copied as it stands.
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            const int high = package_hex(bytes[i + 1]);
            const int low = package_hex(bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the byte for "/". The two digits are then
                // skipped here and the "%" by the loop, so decoded output is not decoded again:
                // "%2541" gives "%41".
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(bytes[i]);
    }
    // UTF-8 is checked only now because one character may be spread over several escapes, as in
    // "%C3%A9".
    return package_lossy(out);
}

std::string normalize_part_name(std::string_view name) {
    std::string slashed(name);
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    // Decoding comes before the prefixes are removed, so a leading slash written as "%2F" goes
    // too. For example, ".\Stories\A%20b.xml" ends as "stories/a b.xml".
    std::string decoded = percent_decode(slashed);
    std::string_view rest = decoded;
    // Repeats until neither prefix is left, since they can be stacked as in "/.//a". A leading
    // "../" is kept.
    for (;;) {
        if (rest.starts_with("./")) {
            rest.remove_prefix(2);
        } else if (rest.starts_with("/")) {
            rest.remove_prefix(1);
        } else {
            break;
        }
    }
    return package_lower(rest);
}

// Scans the raw bytes rather than parsed XML, so it can run before a part is parsed. The match is
// case-sensitive and expects double quotes.
bool names_japanese_composer(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr std::string_view kKey = "Composer=\"";
    std::size_t at = text.find(kKey);
    while (at != std::string_view::npos) {
        const std::size_t from = at + kKey.size();
        const std::size_t close = text.find('"', from);
        const std::string value = package_lossy(text.substr(from, close == std::string_view::npos ? text.npos : close - from));
        if (base::utf8::count_chars(value) > 1 && (value.ends_with(" J") || value.find("Japanese") != std::string::npos)) {
            return true;
        }
        if (close == std::string_view::npos) return false;
        // Resumes at the closing quote, so text inside a value just examined cannot start another
        // match.
        at = text.find(kKey, close);
    }
    return false;
}

std::expected<Package, IdmlError> Package::open(std::span<const std::uint8_t> bytes) {
    auto archive = base::zip::Archive::open(bytes, base::zip::Limits{.max_entries = kMaxEntries});
    if (!archive) return std::unexpected(IdmlError::not_package(package_zip_text(archive.error())));
    if (archive->size() > kMaxEntries) {
        return std::unexpected(
            IdmlError::not_package(fmt::format("{} entries (at most {})", archive->size(), kMaxEntries)));
    }
    Package package(std::move(*archive));
    for (const base::zip::Entry& entry : package.archive_.entries()) {
        // Folder entries are not parts and stay out of the index. Of several names that normalize
        // alike, the first in archive order is kept.
        if (entry.name.ends_with('/')) continue;
        package.part_names_.try_emplace(normalize_part_name(entry.name), entry.name);
    }
    return package;
}

// Three outcomes must be told apart: an error for a part that cannot be delivered, an empty
// optional for one that is absent, and the bytes, which may be zero in number.
std::expected<std::optional<std::vector<std::uint8_t>>, IdmlError> Package::part(std::string_view name) {
    const base::zip::Entry* entry = nullptr;
    // A name ending in "/" skips the exact lookup, which could otherwise return a folder entry.
    if (!name.ends_with('/')) entry = archive_.find(name);
    if (entry == nullptr) {
        const auto found = part_names_.find(normalize_part_name(name));
        if (found == part_names_.end()) return std::optional<std::vector<std::uint8_t>>();
        entry = archive_.find(found->second);
        if (entry == nullptr) return std::optional<std::vector<std::uint8_t>>();
    }
    if (auto usable = archive_.check(*entry); !usable) {
        return std::unexpected(IdmlError::not_package(package_zip_text(usable.error())));
    }
    // The smaller cap applies: with 100 bytes of budget left, a part of 101 bytes is refused
    // although it is far below the part limit.
    const std::uint64_t limit = std::min(budget_.left(), kMaxPartBytes);
    if (entry->size > limit) return std::unexpected(IdmlError::in_part(entry->name, package_size_text()));
    // The read gets both caps as well, so the size the entry states is not the only thing relied
    // on.
    auto bytes = archive_.read(*entry, kMaxPartBytes, &budget_);
    if (!bytes) {
        if (bytes.error().kind == base::zip::ErrorKind::TooLarge) {
            return std::unexpected(IdmlError::in_part(entry->name, package_size_text()));
        }
        return std::unexpected(IdmlError::in_part(entry->name, package_zip_text(bytes.error())));
    }
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

namespace {

// The text of a story with its notes and table cells, in bytes.
std::uint64_t package_story_text(const velmora_doc::story::Story& story, int depth) {
    std::uint64_t total = story.text.size();
    // Bounds the recursion. Stories at depth 0 to 8 descend into their notes and cells; one at
    // depth 9 adds its own text and goes no further.
    if (depth > 8) return total;
    for (const auto* list : {&story.notes, &story.endnotes}) {
        for (std::size_t i = 0; i < list->size(); ++i) total += package_story_text((*list)[i]->text, depth + 1);
    }
    for (const std::uint64_t key : story.tables.keys()) {
        const auto* table = story.tables.find(key);
        if (table == nullptr) continue;
        for (const auto& cell : (*table)->cells) total += package_story_text(cell.text, depth + 1);
    }
    return total;
}

// Memory exceptions are let through here; import_idml_report turns them into errors.
std::expected<ImportResult, IdmlError> import_idml_unguarded(std::span<const std::uint8_t> bytes,
                                                             LinkReader link_reader) {
    auto package = Package::open(bytes);
    if (!package) return std::unexpected(package.error());

    auto mimetype = package->part("mimetype");
    if (!mimetype) return std::unexpected(mimetype.error());
    // A package without a mimetype part is accepted; one that has it must match, apart from
    // surrounding white space.
    if (*mimetype) {
        const std::string text = package_lossy(
            std::string_view(reinterpret_cast<const char*>((*mimetype)->data()), (*mimetype)->size()));
        const std::string_view trimmed = base::utf8::trim_white_space(text);
        if (trimmed != kIdmlMediaType) {
            return std::unexpected(IdmlError::not_package(fmt::format("unexpected mimetype `{}`", trimmed)));
        }
    }

    auto designmap_bytes = package->part("designmap.xml");
    if (!designmap_bytes) return std::unexpected(designmap_bytes.error());
    if (!*designmap_bytes) return std::unexpected(IdmlError::not_package("missing designmap.xml"));
    const std::vector<std::uint8_t>& designmap_data = **designmap_bytes;
    auto designmap = xml::parse(
        std::string_view(reinterpret_cast<const char*>(designmap_data.data()), designmap_data.size()));
    if (!designmap) return std::unexpected(IdmlError::in_part("designmap.xml", designmap.error()));
    if (designmap->local() != "Document") {
        return std::unexpected(IdmlError::not_package(fmt::format("designmap root is <{}>", designmap->name)));
    }

    std::vector<std::string> warnings;
    std::vector<El> spliced;
    std::uint64_t story_bytes = 0;
    bool japanese = names_japanese_composer(designmap_data);
    // Progress: the parts read are the first half of the way, the stories and spreads built the second.
    const auto elements = designmap->elements();
    // Counts every child, not just part references, because the loop below reports once for each.
    std::uint64_t parts = 0;
    for ([[maybe_unused]] const El& child : elements) ++parts;
    std::uint64_t read = 0;
    for (const El& child : elements) {
        if (base::cancel::ending()) return std::unexpected(IdmlError::invalid(std::string(base::cancel::kStoppedText)));
        base::progress::report(read++, 2 * parts);
        if (!child.name.starts_with("idPkg:")) {
            // Content held directly in the designmap keeps its place among the spliced parts.
            spliced.push_back(child);
            continue;
        }
        const auto src = child.get("src");
        // A reference without a source is passed over without a warning.
        if (!src) continue;
        auto part_bytes = package->part(*src);
        // A part that is present but unreadable ends the import, while an absent one only adds a
        // warning.
        if (!part_bytes) return std::unexpected(part_bytes.error());
        if (!*part_bytes) {
            warnings.push_back(fmt::format(
                "{}: listed in designmap.xml but missing from the package; its contents were not imported", *src));
            continue;
        }
        const std::vector<std::uint8_t>& data = **part_bytes;
        if (child.name == "idPkg:Story") {
            // A story's part holds at least its text: refused before it is parsed.
            story_bytes += data.size();
            // The sum runs over all story listings, so a part listed twice counts twice. The shift
            // by 20 turns bytes into MiB for the message.
            if (story_bytes > kMaxStoryPartBytes) {
                return std::unexpected(IdmlError::invalid(fmt::format(
                    "its stories are larger than {} MiB, more than a document may hold", kMaxStoryPartBytes >> 20)));
            }
        }
        // Once one part has matched, the later ones are not scanned.
        japanese = japanese || names_japanese_composer(data);
        auto part_root = xml::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (!part_root) return std::unexpected(IdmlError::in_part(std::string(*src), part_root.error()));
        for (xml::Node& node : part_root->children) {
            // Only element children are taken; the part's root and any loose text are dropped.
            // Moving is fine because the parsed tree is discarded after this loop.
            if (El* el = node.el()) spliced.push_back(std::move(*el));
        }
    }

    Importer importer = Importer::make(std::move(link_reader));
    importer.japanese_composer = japanese;
    importer.run(spliced, [parts](std::size_t done, std::size_t steps) {
        // With 10 elements, reading covers 0 to 9 of 20; step 3 of 6 then reports 10 + 10 * 3 / 6
        // = 15 of 20. The minimum of 1 avoids dividing by zero when there are no steps.
        base::progress::report(parts + parts * done / std::max<std::size_t>(steps, 1), 2 * parts);
    });
    // Copied before finish consumes the importer; the missing-part warnings stay in front.
    warnings.insert(warnings.end(), importer.warnings.begin(), importer.warnings.end());
    if (base::cancel::ending()) return std::unexpected(IdmlError::invalid(std::string(base::cancel::kStoppedText)));
    auto doc = std::move(importer).finish(designmap->attrs);
    if (!doc) {
        IdmlError error = doc.error();
        // A failed import returns no ImportResult to carry warnings, so they go into the message,
        // as in "reason (first; second)".
        if (error.kind == IdmlError::Kind::Invalid && !warnings.empty()) {
            std::string joined;
            for (const std::string& warning : warnings) {
                if (!joined.empty()) joined += "; ";
                joined += warning;
            }
            error.message = fmt::format("{} ({})", error.message, joined);
        }
        return std::unexpected(std::move(error));
    }
    if (auto checked = doc->check(); !checked) return std::unexpected(IdmlError::invalid(checked.error().text()));
    // Measured on the built document, since the earlier story limit counted markup as well as
    // text.
    std::uint64_t text = 0;
    for (const auto& entry : doc->stories) text += package_story_text(*entry.value, 0);
    if (text > kMaxDocumentText) {
        return std::unexpected(IdmlError::invalid(fmt::format("its stories hold {} MiB of text, more than the {} MiB a "
                                                              "document may hold",
                                                              (text + (1 << 20) - 1) >> 20, kMaxDocumentText >> 20)));
    }
    return ImportResult{std::move(*doc), std::move(warnings)};
}

}  // namespace

std::expected<ImportResult, IdmlError> import_idml_report(std::span<const std::uint8_t> bytes, LinkReader link_reader) {
    // Sizes are checked before building; memory that runs out all the same ends the import, not the program.
    try {
        return import_idml_unguarded(bytes, std::move(link_reader));
    } catch (const std::bad_alloc&) {
        return std::unexpected(IdmlError::invalid("there is not enough memory to import it"));
    } catch (const std::length_error&) {
        // Containers throw this when asked to grow past their maximum size, so it is reported like
        // exhausted memory.
        return std::unexpected(IdmlError::invalid("there is not enough memory to import it"));
    }
}

}  // namespace velmora_idml::import
