// Incremental updates of finished PDF files (see transitions.hpp).
#include "pdf/transitions.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>

#include <fmt/format.h>

namespace velmora_pdf::transitions {

namespace {

// The six bytes PDF counts as white space, the zero byte among them. int_after, trimmed and the
// token loops below split on exactly this set.
bool pdf_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void append_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// A page dictionary: "/Type/Page" or "/Type /Page" with no letter after
// "Page" (so a "/Type/Pages" node is not taken for a page).
bool names_a_page(std::string_view body) {
    // Both spellings are searched through the whole body, as a "/Type/Pages" hit only moves the
    // search on to the next occurrence.
    for (const std::string_view key : {std::string_view("/Type/Page"), std::string_view("/Type /Page")}) {
        for (auto at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
            const std::size_t after = at + key.size();
            // A key that ends the body counts as a page too; the size test also keeps body[after]
            // in range.
            if (after >= body.size() || !ascii_letter(body[after])) return true;
        }
    }
    return false;
}

// The span of an entry's value that starts at `at` (past the key and its
// white space): a dictionary through its matching ">>"; none otherwise.
std::optional<std::size_t> dictionary_end(std::string_view text, std::size_t at) {
    // `at` may equal the text's size (substr then gives an empty view) but must not exceed it, or
    // substr throws.
    if (text.substr(at, 2) != "<<") return std::nullopt;
    int depth = 0;
    // Both characters of a pair are consumed at once, so ">>>>" closes two levels instead of being
    // read as three overlapping pairs. For "<</A<<>>>>x" the depth goes 1, 2, 1, 0 and the result
    // is 10, the index of "x".
    for (std::size_t i = at; i + 1 < text.size(); ++i) {
        if (text[i] == '<' && text[i + 1] == '<') {
            ++depth;
            ++i;
        } else if (text[i] == '>' && text[i + 1] == '>') {
            if (--depth == 0) return i + 2;
            ++i;
        }
    }
    return std::nullopt;
}

// The page body with `entry` added: before the last ">>", or, when
// `replace_group` and the body already has a "/Group" dictionary, in its place.
std::optional<std::string> patched_page(std::string_view body, std::string_view entry, bool replace_group) {
    // A body that is not a page gives none, which makes update_pages drop the whole update rather
    // than write a wrong object.
    if (!names_a_page(body)) return std::nullopt;
    // The body runs up to "endobj", so its last ">>" closes the page's own dictionary and not a
    // nested one.
    const std::size_t close = body.rfind(">>");
    if (close == std::string_view::npos) return std::nullopt;
    if (replace_group) {
        if (const std::size_t key = body.find("/Group"); key != std::string_view::npos) {
            std::size_t at = key + 6;
            while (at < body.size() && pdf_space(body[at])) ++at;
            const auto end = dictionary_end(body, at);
            // A "/Group" whose value is not written in place, such as "/Group 5 0 R", cannot be
            // swapped here and fails the page.
            if (!end) return std::nullopt;
            // The old key goes along with its value, since `entry` brings its own "/Group" key.
            return fmt::format("{}{}{}", body.substr(0, key), entry, body.substr(*end));
        }
    }
    return fmt::format("{}{}{}", body.substr(0, close), entry, body.substr(close));
}

// The trailer of an appended section. /Prev names the table that was newest until now, which keeps
// the objects not rewritten reachable, and `xref_at` is the new table's own offset. Callers pass
// the old /Size unchanged because they only rewrite existing object numbers. `old.id` already
// holds its "/ID" key, or is empty and adds nothing.
std::string trailer_text(std::uint64_t size, const Trailer& old, std::size_t xref_at) {
    const std::string info = old.info ? fmt::format("/Info {} 0 R", *old.info) : std::string();
    return fmt::format("trailer\n<</Size {}/Root {} 0 R{}{}/Prev {}>>\nstartxref\n{}\n%%EOF\n", size, old.root, info,
                       old.id, old.startxref, xref_at);
}

// Appends a new version of each page that has an entry, then a table and trailer for them; the
// existing bytes stay as they are. entries[i] belongs to the i-th page. One page that cannot be
// found or patched makes the whole result none, so no partly updated file is returned.
std::optional<Bytes> update_pages(ByteView pdf, std::span<const std::optional<std::string>> entries,
                                  bool replace_group) {
    // With nothing to add the file is copied unread, so even one without a readable trailer
    // succeeds here.
    if (std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.has_value(); })) {
        return Bytes(pdf.begin(), pdf.end());
    }
    const auto trailer = last_trailer(pdf);
    if (!trailer) return std::nullopt;
    const auto pages = page_objects(pdf, *trailer);
    if (!pages) return std::nullopt;
    // Entries beyond the last page are ignored, and pages beyond the last entry stay as they are.
    const std::size_t count = std::min(pages->size(), entries.size());
    std::vector<std::uint64_t> wanted;
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i]) wanted.push_back((*pages)[i]);
    }
    // The pages found from the cross-reference tables, or, where they cannot be
    // read, by one backward pass per batch of at most kMaxObjectStarts pages: a
    // whole-file search per page would take minutes on a long document with
    // large pages.
    const Objects objects(pdf);
    // Stays empty when the tables could be read; page_body then asks `objects` instead.
    ObjectStarts starts;
    for (std::size_t from = 0; !objects.indexed() && from < wanted.size(); from += kMaxObjectStarts) {
        const auto batch = std::span(wanted).subspan(from, std::min(kMaxObjectStarts, wanted.size() - from));
        auto found = object_starts(pdf, batch);
        if (!found) return std::nullopt;
        starts.merge(*found);
    }
    // The span between a page's "obj" and its "endobj", as offsets into the file, from whichever
    // of the two lookups is in use. A number that object_starts did not find is present in
    // `starts` without a value, hence the second test.
    const auto page_body = [&](std::uint64_t number) -> std::optional<std::pair<std::size_t, std::size_t>> {
        if (objects.indexed()) return objects.body(number);
        const auto found = starts.find(number);
        if (found == starts.end() || !found->second) return std::nullopt;
        const auto end = find(pdf, "endobj", *found->second);
        if (!end) return std::nullopt;
        return std::pair{*found->second, *end};
    };
    const std::string_view text = as_text(pdf);

    // The original bytes come first and unchanged, so the offsets in the older tables still hold.
    Bytes out(pdf.begin(), pdf.end());
    // The first new object must begin on its own line: object_starts and the search in
    // Objects::body recognise a header only after a line feed.
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    std::vector<std::pair<std::uint64_t, std::size_t>> written;
    for (std::size_t i = 0; i < count; ++i) {
        if (!entries[i]) continue;
        const std::uint64_t number = (*pages)[i];
        const auto body = page_body(number);
        if (!body) return std::nullopt;
        const auto patched = patched_page(text.substr(body->first, body->second - body->first), *entries[i], replace_group);
        if (!patched) return std::nullopt;
        // The offset is noted before the object is appended, so it points at the first digit of
        // its header, as the table requires.
        written.emplace_back(number, out.size());
        // No separators are needed around the body: it was cut right after "obj" and right before
        // "endobj" and still carries its own white space.
        append_text(out, fmt::format("{} 0 obj{}endobj\n", number, *patched));
    }
    const std::size_t xref_at = out.size();
    std::string xref = "xref\n";
    // Each page gets a sub-section of one entry, so the numbers need be neither adjacent nor
    // sorted. An entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, "n" and
    // the two-byte line end. Object 12 at offset 1234 gives "12 1", then "0000001234 00000 n".
    for (const auto& [number, offset] : written) fmt::format_to(std::back_inserter(xref), "{} 1\n{:010} 00000 n\r\n", number, offset);
    append_text(out, xref);
    append_text(out, trailer_text(trailer->size, *trailer, xref_at));
    return out;
}

}  // namespace

// The result counts from the beginning of `haystack`, not from `start`.
std::optional<std::size_t> find(ByteView haystack, std::string_view needle, std::size_t start) {
    if (start > haystack.size()) return std::nullopt;
    const std::size_t at = as_text(haystack).find(needle, start);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

std::optional<std::size_t> rfind(ByteView haystack, std::string_view needle) {
    // The library's reverse search compares the needle at every byte; on a
    // file of hundreds of megabytes jumping between occurrences of the
    // needle's last byte (for object headers the rare "j", where the first
    // byte would be a line feed) is many times faster.
    if (needle.empty()) return haystack.size();
    // From here on the needle has a last byte and fits, so `tail` below cannot wrap and the search
    // has room for a match.
    if (needle.size() > haystack.size()) return std::nullopt;
    const char* data = reinterpret_cast<const char*>(haystack.data());
    const std::size_t tail = needle.size() - 1;
    std::size_t limit = haystack.size();  // the needle's last byte lies below
    while (limit > tail) {
        // The search begins at data + tail, so a hit leaves room for the rest of the needle before
        // it and last - tail cannot go below zero. Looking for "obj" in "objxj", the "j" at 4 is
        // tried first and fails on "jx", limit drops to 4, and the "j" at 2 matches, giving 0.
        const void* hit = memrchr(data + tail, needle.back(), limit - tail);
        if (hit == nullptr) return std::nullopt;
        const auto last = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if (std::memcmp(data + last - tail, needle.data(), tail) == 0) return last - tail;
        limit = last;
    }
    return std::nullopt;
}

// Follows the chain of tables from the newest back through each /Prev. Every early return leaves
// the object unindexed; entries gathered up to then may remain, but body and ranges consult them
// only once indexed_ is set.
Objects::Objects(ByteView pdf) : pdf_(pdf) {
    if (pdf.size() <= 8) return;
    const std::string_view text = as_text(pdf);
    const auto last = rfind(pdf, "startxref");
    if (!last) return;
    std::optional<std::uint64_t> at = int_after(text.substr(*last), "startxref");
    // A chain of tables; one seen twice ends it.
    std::set<std::size_t> seen;
    while (at) {
        // An offset outside the file or a /Prev that leads back to a table already read gives up
        // the index, which also guarantees that the loop ends.
        if (*at >= pdf.size() || !seen.insert(static_cast<std::size_t>(*at)).second) return;
        std::optional<std::uint64_t> previous;
        if (!read_section(static_cast<std::size_t>(*at), previous)) return;
        // A table's own offset is a bound too, so the range of an object standing right before a
        // table stops there.
        bounds_.push_back(static_cast<std::size_t>(*at));
        at = previous;
    }
    // The file's end bounds the last object. range_end searches by bisection and needs the bounds
    // sorted.
    bounds_.push_back(pdf.size());
    std::sort(bounds_.begin(), bounds_.end());
    bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
    indexed_ = true;
}

// One table at `at` ("xref", sub-sections of "first count" and entries of
// offset, generation and n or f, then its trailer): its entries for numbers
// no newer table gave, and the trailer's /Prev. False when it cannot be read.
bool Objects::read_section(std::size_t at, std::optional<std::uint64_t>& previous) {
    const std::string_view text = as_text(pdf_);
    // Only the plain table form is read; anything else at this offset leaves the lookups to the
    // text search.
    if (text.substr(at, 4) != "xref") return false;
    const std::size_t trailer_at = text.find("trailer", at + 4);
    if (trailer_at == std::string_view::npos) return false;
    std::vector<std::string_view> tokens;
    const std::string_view table = text.substr(at + 4, trailer_at - at - 4);
    // Splitting at white space rather than by fixed widths accepts tables whose line ends or
    // padding differ.
    for (std::size_t i = 0; i < table.size();) {
        while (i < table.size() && pdf_space(table[i])) ++i;
        std::size_t end = i;
        while (end < table.size() && !pdf_space(table[end])) ++end;
        if (end > i) tokens.push_back(table.substr(i, end - i));
        i = end;
    }
    // The whole token must be digits: int_after alone stops at the first other character and would
    // read "12a" as 12.
    const auto number = [](std::string_view token) -> std::optional<std::uint64_t> {
        if (token.empty() || !std::all_of(token.begin(), token.end(), ascii_digit)) return std::nullopt;
        return int_after(token, "");
    };
    for (std::size_t i = 0; i < tokens.size();) {
        if (i + 1 >= tokens.size()) return false;
        const auto first = number(tokens[i]);
        const auto count = number(tokens[i + 1]);
        if (!first || !count) return false;
        i += 2;
        // Checked before the loop so that tokens[i + 2] stays in range whatever count the file
        // claims. Dividing the tokens left avoids the overflow that count * 3 could have: with 6
        // tokens left a count of 2 passes and 3 fails.
        if (*count > (tokens.size() - i) / 3) return false;
        for (std::uint64_t e = 0; e < *count; ++e, i += 3) {
            const auto offset = number(tokens[i]);
            const auto generation = number(tokens[i + 1]);
            if (!offset || !generation || (tokens[i + 2] != "n" && tokens[i + 2] != "f")) return false;
            const std::uint64_t n = *first + e;
            // An entry marked "n" whose offset lies past the file's end is not used, yet its
            // number is still marked decided below, so an older table does not supply it either.
            const bool used = tokens[i + 2] == "n" && *offset < pdf_.size();
            // Older definitions bound the ranges too.
            if (used) bounds_.push_back(static_cast<std::size_t>(*offset));
            // A newer table's entry, in use or free, stands.
            if (!decided_.insert(n).second) continue;
            if (used) in_use_.emplace(n, Entry{static_cast<std::size_t>(*offset), *generation});
        }
    }
    // Cut at "startxref" so that a /Prev belonging to a section further on in the file is not
    // taken for this one's.
    const std::size_t end = text.find("startxref", trailer_at);
    const std::string_view trailer = text.substr(trailer_at, end == std::string_view::npos ? end : end - trailer_at);
    if (trailer.find("/Prev") != std::string_view::npos) {
        previous = int_after(trailer, "/Prev");
        // A /Prev without a readable number fails the section; ending the chain here instead would
        // quietly lose the objects of the older tables.
        if (!previous) return false;
    }
    return true;
}

// The first bound strictly after `start`, as `start` is itself a bound. With bounds 15, 200 and
// 900, range_end(200) is 900.
std::size_t Objects::range_end(std::size_t start) const {
    const auto next = std::upper_bound(bounds_.begin(), bounds_.end(), start);
    return next == bounds_.end() ? pdf_.size() : *next;
}

std::optional<std::pair<std::size_t, std::size_t>> Objects::indexed_body(std::uint64_t number) const {
    const auto found = in_use_.find(number);
    if (found == in_use_.end()) return std::nullopt;
    const std::string_view text = as_text(pdf_);
    const std::size_t start = found->second.offset;
    // Limited to the object's own range, so an object lacking its "endobj" does not run on into
    // the next one.
    const std::string_view object = text.substr(start, range_end(start) - start);
    const std::string header = fmt::format("{} {} obj", number, found->second.generation);
    // The table is checked against the file: if this object's header is not exactly at the offset,
    // the answer is none and `body` goes on to search the text.
    if (!object.starts_with(header)) return std::nullopt;
    const std::size_t end = object.find("endobj", header.size());
    if (end == std::string_view::npos) return std::nullopt;
    // Offsets into the whole file: the first byte after "obj" and the first byte of "endobj".
    return std::pair{start + header.size(), start + end};
}

std::optional<std::pair<std::size_t, std::size_t>> Objects::body(std::uint64_t number) const {
    if (indexed_) {
        if (auto found = indexed_body(number)) return found;
    }
    // The leading line feed keeps object 12 from matching inside "112 0 obj". The last match is
    // taken because updates are appended, which puts the newest version of an object furthest back
    // in the file.
    const std::string header = fmt::format("\n{} 0 obj", number);
    const auto at = rfind(pdf_, header);
    if (!at) return std::nullopt;
    const std::size_t start = *at + header.size();
    if (pdf_.size() - start < 6) return std::nullopt;
    const auto end = find(pdf_, "endobj", start);
    if (!end) return std::nullopt;
    return std::pair{start, *end};
}

// Where each object in use lies, ordered by offset and taken from its newest entry. A range runs
// to the next bound, so it may include bytes after "endobj". Empty when the tables could not be
// read.
std::vector<std::pair<std::size_t, std::size_t>> Objects::ranges() const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (!indexed_) return out;
    out.reserve(in_use_.size());
    for (const auto& [number, entry] : in_use_) out.emplace_back(entry.offset, range_end(entry.offset));
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> object(ByteView pdf, std::uint64_t number) {
    // The tables are read anew on each call; for several lookups in one file, keep an Objects and
    // ask it, as page_objects does.
    return Objects(pdf).body(number);
}

// The unsigned number after the first occurrence of `key`, white space between them skipped:
// "/Root 7 0 R" with "/Root" gives 7. None when the key is missing, no digit follows (a sign is
// not accepted) or the number does not fit 64 bits. An empty key reads from the start of the text.
std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    at += key.size();
    while (at < text.size() && pdf_space(text[at])) ++at;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && ascii_digit(text[at]); ++at, ++digits) {
        const auto d = static_cast<std::uint64_t>(text[at] - '0');
        // Tests value * 10 + d before computing it. For value 1844674407370955161 a digit 5 still
        // gives the largest 64-bit number, while 6 is refused.
        if (value > (UINT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// Finds many objects in one pass from the file's end, line by line, and stops once all are found.
// Each wanted number is a key of the result, without a value when no header was met. Only
// generation 0 headers at the start of a line count.
std::optional<ObjectStarts> object_starts(ByteView pdf, std::span<const std::uint64_t> wanted) {
    ObjectStarts out;
    for (const std::uint64_t n : wanted) {
        // The limit is on distinct numbers; a repeated one adds no key and is accepted even when
        // the map is full.
        if (out.size() == kMaxObjectStarts && !out.contains(n)) return std::nullopt;
        out.emplace(n, std::nullopt);
    }
    std::size_t missing = out.size();
    const char* data = reinterpret_cast<const char*>(pdf.data());
    std::size_t end = pdf.size();
    constexpr std::string_view kObj = " 0 obj";
    while (missing > 0 && end > 0) {
        // `end` is exclusive and becomes the position of the line feed just found, so each round
        // handles the line before the previous one. A first line with no line feed before it is
        // not looked at, which agrees with the search in Objects::body.
        const void* nl = memrchr(data, '\n', end);
        if (nl == nullptr) break;
        const std::size_t line = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
        const std::string_view text(data + line, end - line);
        end = line - 1;
        std::size_t digits = 0;
        std::uint64_t value = 0;
        bool fits = true;
        while (digits < text.size() && ascii_digit(text[digits])) {
            const auto d = static_cast<std::uint64_t>(text[digits] - '0');
            // The digits are still counted after an overflow, and the wrapped value is discarded
            // by the test below.
            if (value > (UINT64_MAX - d) / 10) fits = false;
            value = value * 10 + d;
            ++digits;
        }
        // A number with leading zeros, as in "012 0 obj", is passed over, so only the form that
        // Objects::body would search for is matched.
        if (digits == 0 || !fits || (digits > 1 && text[0] == '0')) continue;
        if (text.substr(digits, kObj.size()) != kObj) continue;
        const auto slot = out.find(value);
        // Going backwards, the first header met is the newest version; older ones further up must
        // not replace it.
        if (slot == out.end() || slot->second) continue;
        // Just past "obj", where the body starts: for "12 0 obj" on a line at offset 100 this is
        // 100 + 2 + 6 = 108.
        slot->second = line + digits + kObj.size();
        --missing;
    }
    return out;
}

// Reads the newest trailer, the last in the file, from its keyword to the file's end so that the
// "startxref" after it is covered too. /Size, /Root and startxref are required, as trailer_text
// needs all three; /Info and /ID may be absent.
std::optional<Trailer> last_trailer(ByteView pdf) {
    if (pdf.size() < 7) return std::nullopt;
    const auto at = rfind(pdf, "trailer");
    if (!at) return std::nullopt;
    const std::string_view text = as_text(pdf).substr(*at);
    Trailer t;
    const auto size = int_after(text, "/Size");
    const auto root = int_after(text, "/Root");
    const auto startxref = int_after(text, "startxref");
    if (!size || !root || !startxref) return std::nullopt;
    t.size = *size;
    t.root = *root;
    t.startxref = *startxref;
    if (text.find("/Info") != std::string_view::npos) t.info = int_after(text, "/Info");
    if (const std::size_t id = text.find("/ID"); id != std::string_view::npos) {
        if (const std::size_t close = text.find(']', id); close != std::string_view::npos) {
            // Kept as raw text from the key through the "]", to be written back unchanged.
            t.id = std::string(text.substr(id, close + 1 - id));
        }
    }
    return t;
}

// Goes from the catalog to its /Pages node and returns the object numbers in that node's /Kids, in
// page order. The tree is read one level deep: a kid is not opened here, and patched_page refuses
// one whose body is not a page.
std::optional<std::vector<std::uint64_t>> page_objects(ByteView pdf, const Trailer& trailer) {
    const std::string_view text = as_text(pdf);
    const Objects objects(pdf);
    const auto catalog = objects.body(trailer.root);
    if (!catalog) return std::nullopt;
    const auto pages = int_after(text.substr(catalog->first, catalog->second - catalog->first), "/Pages");
    if (!pages) return std::nullopt;
    const auto tree = objects.body(*pages);
    if (!tree) return std::nullopt;
    const std::string_view body = text.substr(tree->first, tree->second - tree->first);
    const std::size_t kids = body.find("/Kids");
    if (kids == std::string_view::npos) return std::nullopt;
    const std::size_t open = body.find('[', kids);
    const std::size_t close = body.find(']', kids);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    const std::string_view inside = body.substr(open + 1, close - open - 1);
    std::size_t at = 0;
    while (at < inside.size()) {
        while (at < inside.size() && pdf_space(inside[at])) ++at;
        std::size_t end = at;
        while (end < inside.size() && !pdf_space(inside[end])) ++end;
        std::string_view token = inside.substr(at, end - at);
        at = end;
        if (!token.empty() && token.front() == '+') token.remove_prefix(1);
        // Drops the "R" of each reference, leaving its object number and generation.
        if (token.empty() || !std::all_of(token.begin(), token.end(), ascii_digit)) continue;
        if (const auto n = int_after(token, "")) numbers.push_back(*n);
    }
    std::vector<std::uint64_t> out;
    // Every second number is a generation: "[3 0 R 7 0 R]" leaves 3, 0, 7, 0 and yields 3 and 7.
    for (std::size_t i = 0; i < numbers.size(); i += 2) out.push_back(numbers[i]);
    return out;
}

// Returns a view into the caller's text, which must outlive it; text of white space alone becomes
// empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && pdf_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && pdf_space(text.back())) text.remove_suffix(1);
    return text;
}

// The /Trans entry for a page dictionary, key included, ready to be inserted as it is. A
// horizontal Split of 1.5 seconds gives "/Trans<</Type/Trans/S/Split/Dm/H/M/I/D 1.50>>".
std::string trans_dict(const velmora_doc::page::PageTransition& transition) {
    using K = velmora_doc::page::TransitionKind;
    const std::string_view dimension = transition.horizontal ? "/H" : "/V";
    const std::string_view motion = transition.horizontal ? "/I" : "/O";
    std::string style;
    switch (transition.kind) {
        case K::Blinds: style = fmt::format("/S/Blinds/Dm{}", dimension); break;
        case K::Box: style = fmt::format("/S/Box/M{}", motion); break;
        // PDF has no comb style, so Glitter stands in for it.
        case K::Comb: style = "/S/Glitter/Di 0"; break;
        case K::Cover: style = "/S/Cover/Di 0"; break;
        case K::Dissolve: style = "/S/Dissolve"; break;
        case K::Fade: style = "/S/Fade"; break;
        case K::Push: style = "/S/Push/Di 0"; break;
        case K::Split: style = fmt::format("/S/Split/Dm{}/M{}", dimension, motion); break;
        case K::Uncover: style = "/S/Uncover/Di 0"; break;
        case K::Wipe: style = "/S/Wipe/Di 0"; break;
        // PDF has no zoom style either; both zooms become Fly with a scale (/SS) of 0.01, and /M
        // tells in from out.
        case K::ZoomIn: style = "/S/Fly/M/I/SS 0.01"; break;
        case K::ZoomOut: style = "/S/Fly/M/O/SS 0.01"; break;
    }
    // NaN is handled first because std::clamp would let it through into the text. Other values are
    // held to 0 to 60 seconds, so 75 is written as 60.00.
    const double seconds = std::isnan(transition.duration) ? 0.0 : std::clamp(transition.duration, 0.0, 60.0);
    return fmt::format("/Trans<</Type/Trans{}/D {:.2f}>>", style, seconds);
}

// Each entry is raw dictionary text, key and value, and is inserted unchecked before the page
// dictionary's closing ">>".
std::optional<Bytes> add_page_entries(ByteView pdf, std::span<const std::optional<std::string>> entries) {
    return update_pages(pdf, entries, false);
}

std::optional<Bytes> add_transitions(ByteView pdf,
                                     std::span<const std::optional<velmora_doc::page::PageTransition>> transitions) {
    std::vector<std::optional<std::string>> entries;
    entries.reserve(transitions.size());
    // A page without a transition gets no entry and is therefore not rewritten.
    for (const auto& t : transitions) entries.push_back(t ? std::optional(trans_dict(*t)) : std::nullopt);
    return update_pages(pdf, entries, false);
}

// Flagged pages get a transparency group with the chosen colour space; flags[i] belongs to the
// i-th page.
std::optional<Bytes> add_blend_space(ByteView pdf, const std::vector<bool>& flags, bool cmyk) {
    const std::string entry =
        fmt::format("/Group<</Type/Group/S/Transparency/CS/{}>>", cmyk ? "DeviceCMYK" : "DeviceRGB");
    std::vector<std::optional<std::string>> entries;
    entries.reserve(flags.size());
    for (const bool f : flags) entries.push_back(f ? std::optional(entry) : std::nullopt);
    // A page may already have a /Group, and a dictionary must not hold a key twice, so the old one
    // is replaced. Its other settings go with it.
    return update_pages(pdf, entries, true);
}

// Rewrites the catalog under its own number with `entries`, raw key and value text, added at its
// end, then appends a table and trailer as update_pages does for pages.
std::optional<Bytes> add_catalog_entries(ByteView pdf, std::string_view entries) {
    if (entries.empty()) return Bytes(pdf.begin(), pdf.end());
    const auto trailer = last_trailer(pdf);
    if (!trailer) return std::nullopt;
    const auto catalog = object(pdf, trailer->root);
    if (!catalog) return std::nullopt;
    const std::string_view body = as_text(pdf).substr(catalog->first, catalog->second - catalog->first);
    // As in patched_page, the last ">>" closes the outer dictionary.
    const std::size_t close = body.rfind(">>");
    if (close == std::string_view::npos) return std::nullopt;
    Bytes out(pdf.begin(), pdf.end());
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    // Taken after the line feed is added and before the object is, so the table entry points at
    // the header itself.
    const std::size_t catalog_at = out.size();
    // Both halves are trimmed because the format supplies the line breaks around them, unlike in
    // update_pages, where the body keeps its own.
    append_text(out, fmt::format("{} 0 obj\n{}{}{}\nendobj\n", trailer->root, trimmed(body.substr(0, close)), entries,
                                 trimmed(body.substr(close))));
    const std::size_t xref_at = out.size();
    append_text(out, fmt::format("xref\n{} 1\n{:010} 00000 n\r\n", trailer->root, catalog_at));
    append_text(out, trailer_text(trailer->size, *trailer, xref_at));
    return out;
}

}  // namespace velmora_pdf::transitions
