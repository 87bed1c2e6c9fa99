// Text variables: named pieces of generated text a document defines once and
// its stories show wherever an instance stands (a custom text, a date, the
// chapter number, the file name, the last page number, a running header), the
// date patterns they are shown with, and the value of a variable on a page.
//
// The document keeps its variables in one ordered list; the position in that
// list is a variable's identity in story text: the character U+E100 + i stands
// for the variable at position i (`kFirstInstance`, `kMaxPlaced`).
//
// JSON: a variable is one object, its kind flattened into it and tagged by
// "type": {"name": "Ch", "type": "chapterNumber"}, {"name": "D", "type":
// "outputDate", "format": "MM/dd/yy", "before": "("}. "type" may stand anywhere
// and may also be the kind's index 0 to 7; the kind's keys, "before" and
// "after" stand beside it, the last two written only when not empty. A
// variable reads only from an object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"

namespace velmora_doc::vars {

// The instance character of the variable at position 0; positions up to
// kMaxPlaced − 1 can stand in text.
inline constexpr char32_t kFirstInstance = 0xE100;
inline constexpr std::size_t kMaxPlaced = 256;

// Which occurrence of a style on the page a running header shows.
enum class Use : std::uint8_t { FirstOnPage, LastOnPage };

constexpr auto json_form(base::json::Tag<Use>) {
    using namespace base::json;
    return enumeration<Use>("Use", value("firstOnPage", Use::FirstOnPage), value("lastOnPage", Use::LastOnPage));
}

// The kinds of `VarKind`, declared ahead of it so that their defaults are
// known where the variant is built.
namespace kinds {
struct Custom {
    std::string text;  // the fixed value
    friend bool operator==(const Custom&, const Custom&) = default;
};
// The last page of the document, or with `section` that of the
// page-numbering section the instance stands in.
struct LastPageNumber {
    bool section = false;
    friend bool operator==(const LastPageNumber&, const LastPageNumber&) = default;
};
struct ChapterNumber {
    friend bool operator==(const ChapterNumber&, const ChapterNumber&) = default;
};
// The document's title, with `extension` followed by ".velmora".
struct FileName {
    bool extension = false;
    friend bool operator==(const FileName&, const FileName&) = default;
};
// The three dates, each shown with a date pattern (`format_date`).
struct CreationDate {
    std::string format;
    friend bool operator==(const CreationDate&, const CreationDate&) = default;
};
struct ModificationDate {
    std::string format;
    friend bool operator==(const ModificationDate&, const ModificationDate&) = default;
};
struct OutputDate {
    std::string format;
    friend bool operator==(const OutputDate&, const OutputDate&) = default;
};
// The text in a paragraph style (or with `character` a character style)
// on the page; the composer resolves it.
struct RunningHeader {
    std::string style;
    Use use = Use::FirstOnPage;
    bool character = false;
    friend bool operator==(const RunningHeader&, const RunningHeader&) = default;
};

constexpr auto json_form(base::json::Tag<Custom>) {
    using K = Custom;
    return base::json::struct_variant<K>("VarKind::Custom", base::json::field("text", &K::text));
}
constexpr auto json_form(base::json::Tag<LastPageNumber>) {
    using K = LastPageNumber;
    return base::json::struct_variant<K>("VarKind::LastPageNumber",
                                         base::json::field("section", &K::section).or_default());
}
constexpr auto json_form(base::json::Tag<ChapterNumber>) {
    return base::json::unit_variant<ChapterNumber>("VarKind::ChapterNumber");
}
constexpr auto json_form(base::json::Tag<FileName>) {
    using K = FileName;
    return base::json::struct_variant<K>("VarKind::FileName",
                                         base::json::field("extension", &K::extension).or_default());
}
constexpr auto json_form(base::json::Tag<CreationDate>) {
    using K = CreationDate;
    return base::json::struct_variant<K>("VarKind::CreationDate", base::json::field("format", &K::format));
}
constexpr auto json_form(base::json::Tag<ModificationDate>) {
    using K = ModificationDate;
    return base::json::struct_variant<K>("VarKind::ModificationDate", base::json::field("format", &K::format));
}
constexpr auto json_form(base::json::Tag<OutputDate>) {
    using K = OutputDate;
    return base::json::struct_variant<K>("VarKind::OutputDate", base::json::field("format", &K::format));
}
constexpr auto json_form(base::json::Tag<RunningHeader>) {
    using base::json::field;
    using K = RunningHeader;
    return base::json::struct_variant<K>("VarKind::RunningHeader", field("style", &K::style),
                                         field("use", &K::use).or_default(),
                                         field("character", &K::character).or_default());
}

// The kinds tagged by "type", in declaration order.
using AnyKind = std::variant<Custom, LastPageNumber, ChapterNumber, FileName, CreationDate, ModificationDate,
                             OutputDate, RunningHeader>;
constexpr auto json_form(base::json::Tag<AnyKind>) {
    using base::json::alt;
    return base::json::internally_tagged<AnyKind>(
        "VarKind", "type", alt<Custom>("custom"), alt<LastPageNumber>("lastPageNumber"),
        alt<ChapterNumber>("chapterNumber"), alt<FileName>("fileName"), alt<CreationDate>("creationDate"),
        alt<ModificationDate>("modificationDate"), alt<OutputDate>("outputDate"),
        alt<RunningHeader>("runningHeader"));
}
}  // namespace kinds

// What a variable shows, with its settings. The kinds in declaration order;
// the index is the kind's number on reading.
class VarKind {
public:
    using Custom = kinds::Custom;
    using LastPageNumber = kinds::LastPageNumber;
    using ChapterNumber = kinds::ChapterNumber;
    using FileName = kinds::FileName;
    using CreationDate = kinds::CreationDate;
    using ModificationDate = kinds::ModificationDate;
    using OutputDate = kinds::OutputDate;
    using RunningHeader = kinds::RunningHeader;

    using Kind = kinds::AnyKind;

    VarKind() = default;  // custom, with an empty text
    template <class K>
        requires std::is_constructible_v<Kind, K&&>
    VarKind(K&& kind) : value_(std::forward<K>(kind)) {}

    [[nodiscard]] const Kind& kind() const { return value_; }
    [[nodiscard]] Kind& kind() { return value_; }
    [[nodiscard]] std::size_t index() const { return value_.index(); }
    template <class K>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<K>(value_);
    }
    template <class K>
    [[nodiscard]] const K* get_if() const {
        return std::get_if<K>(&value_);
    }

    friend bool operator==(const VarKind&, const VarKind&) = default;

    friend constexpr auto json_form(base::json::Tag<VarKind>) { return base::json::newtype(&VarKind::value_); }

private:
    Kind value_;
};

struct TextVariable {
    std::string name;    // shown to users; the commands find a variable by it
    VarKind kind;
    std::string before;  // put in front of the value
    std::string after;   // put behind the value

    TextVariable() = default;
    // A variable of that name and kind with nothing before or after it.
    TextVariable(std::string name, VarKind kind) : name(std::move(name)), kind(std::move(kind)) {}

    friend bool operator==(const TextVariable&, const TextVariable&) = default;
};

// The built-in set every new document starts with, in this order: "Chapter
// Number", "Creation Date" (MM/dd/yy), "File Name", "Last Page Number",
// "Modification Date" (MMMM d, yyyy h:mm aa), "Output Date" (MM/dd/yy) and
// "Running Header" (first "[Basic Paragraph]" on the page).
[[nodiscard]] std::vector<TextVariable> defaults();

// --- Dates --------------------------------------------------------------------------

// A point in time as text, in UTC with English month names. `time` is in whole
// seconds since 1970-01-01T00:00:00Z (proleptic Gregorian calendar, year 0
// exists). The pattern is read from the start; at each place the first of
// these tokens that the rest begins with is replaced, any other character is
// copied (there is no quoting):
//   yyyy  year, zero-padded to four characters, a minus sign inside ("-001")
//   yy    year modulo 100 (0 to 99 also for negative years), two digits
//   MMMM  month name ("January")     MMM  its first three letters ("Jan")
//   MM    month, two digits          M    month
//   dd    day, two digits            d    day
//   HH    hour 0-23, two digits      H    hour 0-23
//   h     hour 1-12                  mm   minute, two digits
//   aa    "AM" or "PM"
// Every time and every pattern gives a text.
[[nodiscard]] std::string format_date(std::int64_t time, std::string_view pattern);

// The real-time clock in whole seconds since the Unix epoch; 0 before it.
[[nodiscard]] std::int64_t now();

// --- Values -------------------------------------------------------------------------

// What a variable's value needs from the document snapshot. The document gives
// these from its own fields: its list of text variables, the number of pages of
// its spreads (parent spreads not counted), the start page index of each
// page-numbering section, its page labels (`Document::page_name`), the
// settings' chapter number, its title and its creation and modification times.
struct VariableContext {
    std::span<const TextVariable> variables;
    std::size_t page_count = 0;
    std::span<const std::uint64_t> section_starts;
    std::function<std::string(std::size_t page)> page_name;
    std::uint32_t chapter_number = 0;
    std::string_view title;
    std::int64_t created = 0;
    std::int64_t modified = 0;
};

// The text of the variable at `index` shown on the zero-based page `page`
// (none: no page, as in an export without pages): its before text, its value
// and its after text. None for an index past the list and for a running
// header, which the composer resolves itself. A last-page-number variable of a
// document without pages gives the empty text, without before and after.
[[nodiscard]] std::optional<std::string> variable_value(const VariableContext& doc, std::size_t index,
                                                        std::optional<std::size_t> page);

// --- JSON forms --------------------------------------------------------------------

// The flattened form of a variable (see the top of this file); its reader and
// writers are compiled once, with the codecs (doc/codec/vars.cpp).
namespace json_codec {
std::expected<TextVariable, base::json::Error> read_variable(const base::json::Value& v,
                                                             const base::json::ReadOptions& options);
void write_variable(base::json::Writer& w, const TextVariable& x);
std::expected<base::json::Value, base::json::Error> variable_to_value(const TextVariable& x);
}  // namespace json_codec

constexpr auto json_form(base::json::Tag<TextVariable>) {
    return base::json::custom<TextVariable>("struct TextVariable", json_codec::read_variable,
                                            json_codec::write_variable, json_codec::variable_to_value);
}

}  // namespace velmora_doc::vars
