// Incremental updates of finished PDF files: page entries (durations, page
// transparency groups, transitions) and catalog entries, appended as new
// object versions with a classic cross-reference section and a chained
// trailer. The bytes already in the file are never changed; an update that
// cannot find what it needs gives no result. The byte searches here serve
// the other post-processing steps as well.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document/page.hpp"

namespace velmora_pdf::transitions {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The bytes as text (no copy).
[[nodiscard]] inline std::string_view as_text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first occurrence of `needle` at or after `start`; none past the end.
[[nodiscard]] std::optional<std::size_t> find(ByteView haystack, std::string_view needle, std::size_t start = 0);
// Where the last occurrence of `needle` begins.
[[nodiscard]] std::optional<std::size_t> rfind(ByteView haystack, std::string_view needle);
// The objects of a file found from its classic cross-reference tables: the
// table at startxref, then each older one through /Prev, the newest entry of
// a number winning. Each object in use has a range, from its header to the
// next place any table names (another object, an older definition, a table)
// or the end of the file, and what it holds is searched for only there, so
// that a step over many objects costs what the objects hold. A file whose
// tables cannot be read is searched by object headers instead.
class Objects {
public:
    // Reads the tables of `pdf`, which must outlive this (its bytes may
    // change, its length not).
    explicit Objects(ByteView pdf);

    // Whether the tables could be read.
    [[nodiscard]] bool indexed() const { return indexed_; }
    // The body (after "N G obj", up to "endobj") of the newest definition of
    // object `number`, as (start, end) offsets: within the object's range
    // when the table has it there, else by the last header in the file.
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> body(std::uint64_t number) const;
    // The range [start, end) of every object in use, in the order of the
    // file; none when the tables could not be read.
    [[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> ranges() const;

private:
    struct Entry {
        std::size_t offset = 0;
        std::uint64_t generation = 0;
    };
    [[nodiscard]] bool read_section(std::size_t at, std::optional<std::uint64_t>& previous);
    [[nodiscard]] std::size_t range_end(std::size_t start) const;
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> indexed_body(std::uint64_t number) const;

    ByteView pdf_;
    bool indexed_ = false;
    std::map<std::uint64_t, Entry> in_use_;
    // The numbers some table gave, in use or free.
    std::set<std::uint64_t> decided_;
    // Every offset the tables name and the end of the file, ascending.
    std::vector<std::size_t> bounds_;
};

// The body (after "N 0 obj", up to "endobj") of the newest definition of an
// object, as (start, end) offsets (Objects::body).
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> object(ByteView pdf, std::uint64_t number);
// The unsigned number after the first occurrence of `key` (white space skipped).
[[nodiscard]] std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key);

// Wanted object number → offset just past its newest " 0 obj" header, found
// in one backward pass; none for more than kMaxObjectStarts numbers (callers
// with more ask in batches).
using ObjectStarts = std::map<std::uint64_t, std::optional<std::size_t>>;
inline constexpr std::size_t kMaxObjectStarts = 4096;
[[nodiscard]] std::optional<ObjectStarts> object_starts(ByteView pdf, std::span<const std::uint64_t> wanted);

// The last trailer of a file with classic cross-reference tables.
struct Trailer {
    std::uint64_t size = 0;
    std::uint64_t root = 0;
    std::uint64_t startxref = 0;
    std::optional<std::uint64_t> info;
    // "/ID[…]" through its "]", or empty.
    std::string id;
};
[[nodiscard]] std::optional<Trailer> last_trailer(ByteView pdf);
// The page object numbers listed by the page-tree root's "/Kids" (a flat tree).
[[nodiscard]] std::optional<std::vector<std::uint64_t>> page_objects(ByteView pdf, const Trailer& trailer);
// Text with white space removed at both ends.
[[nodiscard]] std::string_view trimmed(std::string_view text);

// The "/Trans" entry of one page.
[[nodiscard]] std::string trans_dict(const velmora_doc::page::PageTransition& transition);

// One optional text of dictionary entries per page, in page order.
[[nodiscard]] std::optional<Bytes> add_page_entries(ByteView pdf, std::span<const std::optional<std::string>> entries);
[[nodiscard]] std::optional<Bytes> add_transitions(
    ByteView pdf, std::span<const std::optional<velmora_doc::page::PageTransition>> transitions);
// A transparency group in the blend space on every flagged page; a page that
// already has a group gets its entry replaced, never a second one.
[[nodiscard]] std::optional<Bytes> add_blend_space(ByteView pdf, const std::vector<bool>& flags, bool cmyk);
[[nodiscard]] std::optional<Bytes> add_catalog_entries(ByteView pdf, std::string_view entries);

}  // namespace velmora_pdf::transitions
