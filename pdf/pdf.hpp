// The PDF export's shared records: its options, output standards, result and
// errors, and the reading of a page selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel_pdf::write {
struct WriteError;
}

namespace velmora_pdf {

struct PrinterMarks {
    double weight = 0.25;
    double offset = 6.0;
    bool crop = false;
    bool bleed = false;
    bool page_info = false;

    [[nodiscard]] bool any() const { return crop || bleed || page_info; }
};

class Standard {
public:
    enum Value : std::uint8_t { None, PdfX4, PdfA2b };
    constexpr Standard(Value value = None) : value_(value) {}
    constexpr operator Value() const { return value_; }
    // The standard a name gives (letters and digits only, any case): "none"
    // and "" none; "x4", "pdfx4", "pdfx42008", "pdfx42010" PDF/X-4; "a2b",
    // "pdfa2b" PDF/A-2b; anything else no standard.
    [[nodiscard]] static std::optional<Standard> parse(std::string_view text);

private:
    Value value_;
};

struct PdfOptions {
    // Seconds since 1970-01-01 00:00 UTC; none means the current time.
    std::optional<std::int64_t> timestamp;
    // 0-based page indices in output order; none exports every page.
    std::optional<std::vector<std::uint64_t>> pages;
    std::optional<std::string> title;
    std::optional<std::string> author;
    PrinterMarks marks;
    bool spreads = false;
    bool bleed = false;
    bool compress_images = false;
    bool compress_streams = true;
    bool tagged = false;
    bool media = false;
    Standard standard;
    // Threads that set out the text of a threaded story's later frames while
    // a sheet is written; none: as the machine's cores allow; 0: none, each
    // frame set out as it is written. The file is the same either way.
    std::optional<std::size_t> text_workers;
    // Threads that draw the sheets after the one being written, each apart
    // from the file, for the writer to add in turn; none: as the machine's
    // cores allow; 0: none, each sheet drawn as it is written. The file is
    // the same either way.
    std::optional<std::size_t> page_workers;
    // Called once the last page is written, before the file is finished (see `exporters::Request`).
    std::function<void()> pages_done;
};

// What the writing of the pages noted of each sheet for the passes over the
// finished file, while the sheet's items were at hand: a catalogue's passes
// would otherwise walk its thousands of spreads again, long after they left
// the processor's caches, to find nothing to do.
struct SheetFinds {
    // Per sheet: whether one of its spread's items involves transparency.
    std::vector<bool> transparent;
    // Whether the first page of some sheet's spread has a transition.
    bool transitions = false;
    // Whether a sheet's spread shows an item with a form field, or with media.
    bool form_fields = false;
    bool media = false;
};

struct ExportReport {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
    std::uint64_t pages = 0;
    // The document spread of each page written, in order.
    std::vector<std::size_t> sheet_spreads;
    // What the writing of those pages noted of them (empty `transparent` when nothing was noted).
    SheetFinds finds;
};

struct PdfError {
    enum class Kind : std::uint8_t { NothingToExport, NoSuchPage, BadPageRange, Write };
    Kind kind = Kind::NothingToExport;
    std::uint64_t page = 0;  // NoSuchPage: 1-based
    std::string text_value;  // BadPageRange: the selection; Write: the message

    PdfError() = default;
    PdfError(Kind k, std::uint64_t p, std::string t) : kind(k), page(p), text_value(std::move(t)) {}
    // From the writer's errors: their display text as a writer message.
    PdfError(const tovel_pdf::write::WriteError& error);  // NOLINT: converts like the writer's errors must

    [[nodiscard]] static PdfError nothing_to_export() { return {Kind::NothingToExport, 0, {}}; }
    [[nodiscard]] static PdfError no_such_page(std::uint64_t page) { return {Kind::NoSuchPage, page, {}}; }
    [[nodiscard]] static PdfError bad_page_range(std::string text) { return {Kind::BadPageRange, 0, std::move(text)}; }
    [[nodiscard]] static PdfError write(std::string message) { return {Kind::Write, 0, std::move(message)}; }

    [[nodiscard]] std::string text() const;
    friend bool operator==(const PdfError&, const PdfError&) = default;
};

// A page selection ("1-3, 5", "3-", "all") as 0-based indices in order of
// first mention.
[[nodiscard]] std::expected<std::vector<std::uint64_t>, PdfError> parse_page_range(std::string_view text,
                                                                                   std::uint64_t count);

}  // namespace velmora_pdf
