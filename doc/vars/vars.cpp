/*
 * Produces the text a document variable shows and the list of variables to start from.
 * variable_value picks a branch by the kind held in the variant; the date kinds go through
 * format_date, which splits a count of seconds into a day number and a time of day and has
 * civil_from_days turn the former into year, month and day. No state is kept between calls. Only
 * now reads from outside, so an output date can change from one call to the next with the same
 * context.
 */
#include "doc/vars/vars.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

namespace velmora_doc::vars {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};

// Floor division and its non-negative remainder, for a positive divisor.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // Integer division truncates toward zero, so a negative remainder means q is one too high: -1
    // by 146097 gives q 0 and remainder -1, and the result is -1.
    const std::int64_t q = a / b;
    return (a % b < 0) ? q - 1 : q;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
};

// The proleptic Gregorian date of a day number counted from 1970-01-01.
constexpr CivilDate civil_from_days(std::int64_t days) {
    // Moves the origin to 0000-03-01, so that counted years begin in March and the leap day comes
    // last. Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which come out as
    // 1970-01-01.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;                                     // 0 to 146096
    // The corrections take out leap days before dividing by 365. The last one matters on the final
    // day of an era: doe 146096 would otherwise give 400 instead of 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 to 399
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);              // 0 to 365
    // Months count from March as 0; five of them in a row from there have 153 days, which lets
    // integer arithmetic stand in for a table of month lengths.
    const std::int64_t mp = (5 * doy + 2) / 153;                                   // 0 to 11
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the added 1.
    return {yoe + 400 * era + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

std::vector<TextVariable> defaults() {
    using K = VarKind;
    // The size must cover the highest position passed to set, which indexes without a check; a
    // further default needs a larger size too.
    std::vector<TextVariable> list(7);
    const auto set = [&list](std::size_t at, std::string_view name, VarKind kind) {
        list[at].name = name;
        list[at].kind = std::move(kind);
    };
    set(0, "Chapter Number", K::ChapterNumber{});
    set(1, "Creation Date", K::CreationDate{"MM/dd/yy"});
    set(2, "File Name", K::FileName{false});
    set(3, "Last Page Number", K::LastPageNumber{false});
    set(4, "Modification Date", K::ModificationDate{"MMMM d, yyyy h:mm aa"});
    set(5, "Output Date", K::OutputDate{"MM/dd/yy"});
    set(6, "Running Header", K::RunningHeader{"[Basic Paragraph]", Use::FirstOnPage, false});
    return list;
}

std::string format_date(std::int64_t time, std::string_view pattern) {
    // Day number and seconds of the day, without forming 86400·day (which
    // overflows near the ends of the range).
    std::int64_t seconds = time % 86400;
    std::int64_t day_number = time / 86400;
    // For time -1 the division leaves second -1 of day 0; the shift makes it second 86399 of day
    // -1, which is 23:59:59 on 1969-12-31.
    if (seconds < 0) {
        seconds += 86400;
        day_number -= 1;
    }
    const CivilDate date = civil_from_days(day_number);
    const auto hour = static_cast<unsigned>(seconds / 3600);
    const auto minute = static_cast<unsigned>(seconds % 3600 / 60);
    const std::string_view month_name = kMonthNames[date.month - 1];
    const unsigned hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    // The remainder keeps the sign of the year, so year -1 gives -1, then 99 after the shift.
    const std::int64_t year_in_century = ((date.year % 100) + 100) % 100;

    struct Token {
        std::string_view pattern;
        std::string text;
    };
    // The search takes the first match, so a longer token must stand before its own prefixes: with
    // "M" ahead of "MMMM", a month name would come out as four month numbers.
    const std::array<Token, 13> tokens = {{
        {"yyyy", fmt::format("{:04}", date.year)},
        {"yy", fmt::format("{:02}", year_in_century)},
        {"MMMM", std::string(month_name)},
        {"MMM", std::string(month_name.substr(0, 3))},
        {"MM", fmt::format("{:02}", date.month)},
        {"M", fmt::format("{}", date.month)},
        {"dd", fmt::format("{:02}", date.day)},
        {"d", fmt::format("{}", date.day)},
        {"HH", fmt::format("{:02}", hour)},
        {"H", fmt::format("{}", hour)},
        {"h", fmt::format("{}", hour12)},
        {"mm", fmt::format("{:02}", minute)},
        {"aa", std::string(seconds < 43200 ? "AM" : "PM")},
    }};

    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t at = 0;
    // Only the pattern is scanned, not the text put in, so the "M" of an inserted "March" is not
    // replaced again. Each pass moves on by at least one byte.
    while (at < pattern.size()) {
        const std::string_view rest = pattern.substr(at);
        const Token* hit = nullptr;
        for (const Token& token : tokens) {
            if (rest.starts_with(token.pattern)) {
                hit = &token;
                break;
            }
        }
        if (hit != nullptr) {
            out += hit->text;
            at += hit->pattern.size();
        } else {
            // Tokens are ASCII, so copying byte by byte keeps every other
            // character whole.
            out += pattern[at];
            ++at;
        }
    }
    return out;
}

std::int64_t now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : seconds;
}

std::optional<std::string> variable_value(const VariableContext& doc, std::size_t index,
                                          std::optional<std::size_t> page) {
    if (index >= doc.variables.size()) return std::nullopt;
    const TextVariable& variable = doc.variables[index];
    using K = VarKind;
    std::string value;
    const K::Kind& kind = variable.kind.kind();
    if (const auto* custom = std::get_if<K::Custom>(&kind)) {
        value = custom->text;
    } else if (const auto* last = std::get_if<K::LastPageNumber>(&kind)) {
        // Returns before the subtraction below, which would wrap around at zero pages.
        if (doc.page_count == 0) return std::string();
        std::size_t label_index = doc.page_count - 1;
        if (last->section) {
            const std::uint64_t p = page.value_or(0);
            std::optional<std::uint64_t> next_start;
            // Finds the smallest start after the page, so the starts need no particular order.
            // With starts 0, 4 and 10 and page 5, next_start is 10 and the label is that of page
            // index 9; in the last section none is found and the document's last page stays.
            for (const std::uint64_t start : doc.section_starts) {
                if (start > p && (!next_start || start < *next_start)) next_start = start;
            }
            if (next_start) label_index = static_cast<std::size_t>(*next_start - 1);
        }
        // Calling an empty std::function would throw; without one the value stays empty but still
        // gets its before and after text.
        if (doc.page_name) value = doc.page_name(label_index);
    } else if (std::holds_alternative<K::ChapterNumber>(kind)) {
        value = fmt::format("{}", doc.chapter_number == 0 ? 1u : doc.chapter_number);
    } else if (const auto* file = std::get_if<K::FileName>(&kind)) {
        value = doc.title;
        if (file->extension) value += ".velmora";
    } else if (const auto* created = std::get_if<K::CreationDate>(&kind)) {
        value = format_date(doc.created, created->format);
    } else if (const auto* modified = std::get_if<K::ModificationDate>(&kind)) {
        // A modification time of zero or less counts as not set and gives way to the creation
        // time.
        value = format_date(doc.modified > 0 ? doc.modified : doc.created, modified->format);
    } else if (const auto* output = std::get_if<K::OutputDate>(&kind)) {
        value = format_date(now(), output->format);
    } else {
        return std::nullopt;  // a running header: the composer's own
    }
    return variable.before + value + variable.after;
}

}  // namespace velmora_doc::vars
