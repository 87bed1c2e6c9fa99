#include "doc/vars/vars.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "base/json/record.hpp"

namespace velmora_doc::vars {

namespace {

// The keys of a variable beside its kind (the kind reads from the same object).
struct VariableHead {
    std::string name;
    std::string before;
    std::string after;
};

constexpr auto json_form(base::json::Tag<VariableHead>) {
    using base::json::field;
    return base::json::record<VariableHead>("TextVariable", field("name", &VariableHead::name),
                                            field("before", &VariableHead::before).or_default(),
                                            field("after", &VariableHead::after).or_default());
}

// A variable as it is written: every key the kinds have, each present only for
// its own kind, in the order name, type, the kind's keys, before, after.
struct VariableWire {
    std::string name;
    std::string type;
    std::optional<std::string> text;
    std::optional<bool> section;
    std::optional<bool> extension;
    std::optional<std::string> format;
    std::optional<std::string> style;
    std::optional<Use> use;
    std::optional<bool> character;
    std::string before;
    std::string after;
};

constexpr auto json_form(base::json::Tag<VariableWire>) {
    using base::json::field;
    using W = VariableWire;
    return base::json::record<W>(
        "TextVariable", field("name", &W::name), field("type", &W::type), field("text", &W::text).skip_if_none(),
        field("section", &W::section).skip_if_none(), field("extension", &W::extension).skip_if_none(),
        field("format", &W::format).skip_if_none(), field("style", &W::style).skip_if_none(),
        field("use", &W::use).skip_if_none(), field("character", &W::character).skip_if_none(),
        field("before", &W::before).or_default().skip_if_empty(),
        field("after", &W::after).or_default().skip_if_empty());
}

VariableWire wire_of(const TextVariable& x) {
    VariableWire w;
    w.name = x.name;
    w.type = json_form(base::json::Tag<VarKind::Kind>{}).names[x.kind.index()];
    std::visit(
        [&w]<class K>(const K& k) {
            if constexpr (std::is_same_v<K, VarKind::Custom>) {
                w.text = k.text;
            } else if constexpr (std::is_same_v<K, VarKind::LastPageNumber>) {
                w.section = k.section;
            } else if constexpr (std::is_same_v<K, VarKind::FileName>) {
                w.extension = k.extension;
            } else if constexpr (std::is_same_v<K, VarKind::CreationDate> ||
                                 std::is_same_v<K, VarKind::ModificationDate> ||
                                 std::is_same_v<K, VarKind::OutputDate>) {
                w.format = k.format;
            } else if constexpr (std::is_same_v<K, VarKind::RunningHeader>) {
                w.style = k.style;
                w.use = k.use;
                w.character = k.character;
            }
        },
        x.kind.kind());
    w.before = x.before;
    w.after = x.after;
    return w;
}

constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};

// Floor division and its non-negative remainder, for a positive divisor.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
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
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;                                     // 0 to 146096
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 to 399
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);              // 0 to 365
    const std::int64_t mp = (5 * doy + 2) / 153;                                   // 0 to 11
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + 400 * era + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

std::vector<TextVariable> defaults() {
    using K = VarKind;
    std::vector<TextVariable> list;
    list.reserve(7);
    list.emplace_back("Chapter Number", K::ChapterNumber{});
    list.emplace_back("Creation Date", K::CreationDate{"MM/dd/yy"});
    list.emplace_back("File Name", K::FileName{false});
    list.emplace_back("Last Page Number", K::LastPageNumber{false});
    list.emplace_back("Modification Date", K::ModificationDate{"MMMM d, yyyy h:mm aa"});
    list.emplace_back("Output Date", K::OutputDate{"MM/dd/yy"});
    list.emplace_back("Running Header", K::RunningHeader{"[Basic Paragraph]", Use::FirstOnPage, false});
    return list;
}

std::string format_date(std::int64_t time, std::string_view pattern) {
    // Day number and seconds of the day, without forming 86400·day (which
    // overflows near the ends of the range).
    std::int64_t seconds = time % 86400;
    std::int64_t day_number = time / 86400;
    if (seconds < 0) {
        seconds += 86400;
        day_number -= 1;
    }
    const CivilDate date = civil_from_days(day_number);
    const auto hour = static_cast<unsigned>(seconds / 3600);
    const auto minute = static_cast<unsigned>(seconds % 3600 / 60);
    const std::string_view month_name = kMonthNames[date.month - 1];
    const unsigned hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    const std::int64_t year_in_century = ((date.year % 100) + 100) % 100;

    struct Token {
        std::string_view pattern;
        std::string text;
    };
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
        if (doc.page_count == 0) return std::string();
        std::size_t label_index = doc.page_count - 1;
        if (last->section) {
            const std::uint64_t p = page.value_or(0);
            std::optional<std::uint64_t> next_start;
            for (const std::uint64_t start : doc.section_starts) {
                if (start > p && (!next_start || start < *next_start)) next_start = start;
            }
            if (next_start) label_index = static_cast<std::size_t>(*next_start - 1);
        }
        if (doc.page_name) value = doc.page_name(label_index);
    } else if (std::holds_alternative<K::ChapterNumber>(kind)) {
        value = fmt::format("{}", doc.chapter_number == 0 ? 1u : doc.chapter_number);
    } else if (const auto* file = std::get_if<K::FileName>(&kind)) {
        value = doc.title;
        if (file->extension) value += ".velmora";
    } else if (const auto* created = std::get_if<K::CreationDate>(&kind)) {
        value = format_date(doc.created, created->format);
    } else if (const auto* modified = std::get_if<K::ModificationDate>(&kind)) {
        value = format_date(doc.modified > 0 ? doc.modified : doc.created, modified->format);
    } else if (const auto* output = std::get_if<K::OutputDate>(&kind)) {
        value = format_date(now(), output->format);
    } else {
        return std::nullopt;  // a running header: the composer's own
    }
    return variable.before + value + variable.after;
}

namespace json_codec {

std::expected<TextVariable, base::json::Error> read_variable(const base::json::Value& v,
                                                             const base::json::ReadOptions& options) {
    if (!v.is_object()) return std::unexpected(base::json::invalid_type(v, "struct TextVariable"));
    auto head = base::json::read<VariableHead>(v, options);
    if (!head) return std::unexpected(std::move(head.error()));
    // Every other key belongs to the kind, read as buffered content: the tag
    // may be the kind's index and a data-less "use" may carry {}.
    auto kind = base::json::read<VarKind::Kind>(v, base::json::ReadOptions{.buffered = true});
    if (!kind) return std::unexpected(std::move(kind.error()));
    TextVariable out(std::move(head->name), std::move(*kind));
    out.before = std::move(head->before);
    out.after = std::move(head->after);
    return out;
}

void write_variable(base::json::Writer& w, const TextVariable& x) { base::json::write(w, wire_of(x)); }

std::expected<base::json::Value, base::json::Error> variable_to_value(const TextVariable& x) {
    return base::json::to_value(wire_of(x));
}

}  // namespace json_codec

}  // namespace velmora_doc::vars
