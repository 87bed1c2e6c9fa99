/*
 * Turns text supplied by a caller into checked export settings, and export errors into messages. A
 * page selection is split at commas, each part is read as a number or a range counted from 1, and
 * the result is a list of 0-based indices or the error of the first part that fails. Standard
 * names are reduced to lower-case letters and digits before they are compared, so differently
 * punctuated spellings meet in one key.
 */
#include "pdf/pdf.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace velmora_pdf {

// Dropping all other characters turns "PDF/X-4:2010" into the key "pdfx42010"; a text of
// punctuation alone leaves an empty key and so gives no standard instead of failing.
std::optional<Standard> Standard::parse(std::string_view text) {
    std::string key;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
        if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
    }
    if (key.empty() || key == "none") return Standard(Standard::None);
    if (key == "x4" || key == "pdfx4" || key == "pdfx42008" || key == "pdfx42010") return Standard(Standard::PdfX4);
    if (key == "a2b" || key == "pdfa2b") return Standard(Standard::PdfA2b);
    return std::nullopt;
}

PdfError::PdfError(const tovel_pdf::write::WriteError& error) : kind(Kind::Write), text_value(error.text()) {}

std::string PdfError::text() const {
    switch (kind) {
        case Kind::NothingToExport: return "nothing to export (no pages selected)";
        case Kind::NoSuchPage: return fmt::format("page {} does not exist", page);
        case Kind::BadPageRange: return fmt::format("bad page range `{}`", text_value);
        case Kind::Write: return fmt::format("PDF writer error: {}", text_value);
    }
    return text_value;
}

namespace {

// An unsigned decimal number with an optional plus sign; none for anything else.
std::optional<std::uint64_t> page_number_of(std::string_view text) {
    // from_chars accepts no plus sign, so one is removed first; "++5" still fails, and so does "+"
    // alone.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error code catches missing digits and values beyond 64 bits; the end pointer catches
    // leftovers, as in "5x".
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) { return base::utf8::trim_white_space(text); }

}  // namespace

std::expected<std::vector<std::uint64_t>, PdfError> parse_page_range(std::string_view text, std::uint64_t count) {
    const std::string_view whole = trimmed(text);
    std::string lower;
    for (const char c : whole) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::vector<std::uint64_t> out;
    if (whole.empty() || lower == "all") {
        // The cap bounds only the memory reserved up front; a larger count still gets all its
        // indices as the vector grows.
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 20)));
        for (std::uint64_t p = 0; p < count; ++p) out.push_back(p);
        return out;
    }
    std::vector<bool> seen;
    std::string_view rest = whole;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view part = trimmed(rest.substr(0, comma));
        if (!part.empty()) {
            std::optional<std::uint64_t> start;
            std::optional<std::uint64_t> end;
            if (const std::size_t dash = part.find('-'); dash != std::string_view::npos) {
                const std::string_view a = trimmed(part.substr(0, dash));
                const std::string_view b = trimmed(part.substr(dash + 1));
                start = a.empty() ? std::optional<std::uint64_t>(1) : page_number_of(a);
                end = b.empty() ? std::optional<std::uint64_t>(count) : page_number_of(b);
            } else {
                start = end = page_number_of(part);
            }
            // With five pages, "4-" becomes 4 to 5, while "7-" becomes 7 to 5 and is refused here.
            // Refusing zero keeps p - 1 below from wrapping.
            if (!start || !end || *start == 0 || *start > *end) return std::unexpected(PdfError::bad_page_range(std::string(text)));
            for (std::uint64_t p = *start; p <= *end; ++p) {
                // Tested before the lookup so that p - 1 stays inside `seen`; "4-9" of five pages
                // fails with page 6.
                if (p > count) return std::unexpected(PdfError::no_such_page(p));
                if (seen.size() < count) seen.resize(static_cast<std::size_t>(count), false);
                if (!seen[static_cast<std::size_t>(p - 1)]) {
                    seen[static_cast<std::size_t>(p - 1)] = true;
                    out.push_back(p - 1);
                }
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace velmora_pdf
