/*
 * Builds an input form for a command out of the text that describes its parameters. command_fields
 * cuts that text into CommandField records, and form_classify chooses the entry for each from its
 * name and description. command_form draws one row per record that is not already given, while
 * what the user enters is held in the dialog's fields under the record's name. Hints, problem
 * messages, stepping and the file picker work from a record plus that held text, so the records
 * can be thrown away after each draw.
 */
#include "ui/dialogs/form.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/json/parse.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/text.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/form_prefill.hpp"
#include "ui/dialogs/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Value;

// Decides both what may be a parameter name and what may be a bare alternative. "a_1" passes;
// "3d", an empty text and non-ASCII letters do not.
bool form_is_identifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Added up along a text, the steps give the nesting depth. The three kinds count alike, so "(]"
// balances as "()" does; the callers only ask whether the depth is back at zero.
int form_bracket_step(char c) {
    if (c == '(' || c == '[' || c == '{') return 1;
    if (c == ')' || c == ']' || c == '}') return -1;
    return 0;
}

// Where the quoted text opening at `at` closes; `at` itself when no quote closes it (a lone quote mark is
// an ordinary character). Brackets and commas inside quotes are text, so "1-3,5" stays one value.
std::size_t form_quote_end(std::string_view text, std::size_t at) {
    // `at` must lie inside the text. Callers assign the result to their loop index: they land on
    // the closing quote, which has no bracket step, and the loop's own increment then moves past
    // it.
    if (text[at] != '"') return at;
    const std::size_t close = text.find('"', at + 1);
    return close == std::string_view::npos ? at : close;
}

// Splits at Unicode white space. The words are views into `text`, so they are valid only as long
// as its characters are.
std::vector<std::string_view> form_split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        // decode moves `next` past one whole character, so a multi-byte space is skipped in one
        // piece and never cut in the middle.
        char32_t c = base::utf8::decode(text, next);
        if (base::utf8::is_white_space(c)) {
            at = next;
            continue;
        }
        std::size_t end = at;
        while (end < text.size()) {
            std::size_t after = end;
            if (base::utf8::is_white_space(base::utf8::decode(text, after))) break;
            // Moves on only once the character has proved not to be white space, so `end` finishes
            // just behind the word's last byte.
            end = after;
        }
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// A quoted value among alternatives: letters, digits, "_", "-" and "." between the quotes.
std::optional<std::string_view> form_quoted_value(std::string_view part) {
    // The size test keeps a lone quote mark, which is both front and back, from passing as a
    // quoted value. Two quote marks with nothing between give an empty view, which is a value and
    // differs from nullopt.
    if (part.size() < 2 || part.front() != '"' || part.back() != '"') return std::nullopt;
    const std::string_view inner = part.substr(1, part.size() - 2);
    for (char c : inner)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return std::nullopt;
    return inner;
}

// The first word of alternatives separated by bars, all identifiers or all quoted values (the empty
// quoted value may join identifiers); the empty value is left out, the combo box offers it first anyway.
std::vector<std::string> form_identifier_choices(std::string_view kind) {
    // Words without a bar are passed over, so "one of left|right" gives left and right. A word
    // with bars that does not qualify does not end the search; the next word is tried.
    for (std::string_view word : form_split_words(kind)) {
        if (word.find('|') == std::string_view::npos) continue;
        std::vector<std::string> parts;
        bool all = true;
        int named = 0;
        int quoted_values = 0;
        std::size_t start = 0;
        // The last part has no bar after it, so the loop ends in the middle, after that part has
        // been handled.
        while (true) {
            const std::size_t bar = word.find('|', start);
            const std::string_view part = word.substr(start, bar == std::string_view::npos ? word.npos : bar - start);
            if (form_is_identifier(part)) {
                parts.emplace_back(part);
                ++named;
            } else if (const auto quoted = form_quoted_value(part)) {
                if (!quoted->empty()) parts.emplace_back(*quoted);
                // The empty quoted value raises neither count. So ""|left|right counts two named
                // and no quoted and is accepted, while index|"first"|"last" counts one and two and
                // is refused.
                quoted_values += quoted->empty() ? 0 : 1;
            } else {
                all = false;
            }
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        // Bare words beside quoted values name kinds of value (index|"first"|"last"), not values.
        if (all && !parts.empty() && (named == 0 || quoted_values == 0)) return parts;
    }
    return {};
}

// Changes ASCII letters only. The bytes of an en dash or a degree sign pass through untouched, so
// form_read_number can still match them afterwards.
std::string form_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// std::from_chars takes no leading plus sign, so it is removed first.
std::optional<double> form_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "12pt" is no number. from_chars also reads "inf" and
    // "nan", which the last test turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "0..8", "0–255" or "1-9": two numbers joined by two points, an en dash or a hyphen.
std::optional<std::pair<double, double>> form_range(std::string_view word) {
    for (std::string_view joint : {"..", "\u2013", "-"}) {
        // The search starts at the second character so that a leading minus sign is not taken for
        // the joint: "-5-5" is split at index 2 into -5 and 5. "1-based" is split too, but "based"
        // is no number, so no range results.
        const std::size_t at = word.find(joint, 1);
        if (at == std::string_view::npos) continue;
        const auto low = form_number(word.substr(0, at));
        const auto high = form_number(word.substr(at + joint.size()));
        if (low && high && *low <= *high) return std::pair{*low, *high};
    }
    return std::nullopt;
}

// The first word of a description without the punctuation that may follow it, and without the
// parentheses of "(0–1)".
std::string_view form_first_word(std::string_view kind) {
    const std::vector<std::string_view> words = form_split_words(kind);
    if (words.empty()) return {};
    std::string_view word = words.front();
    if (word.size() > 2 && word.front() == '(' && word.back() == ')') word = word.substr(1, word.size() - 2);
    while (!word.empty() && (word.back() == ',' || word.back() == ';' || word.back() == ':')) word.remove_suffix(1);
    return word;
}

// A number entry for descriptions that name a number, a unit or a range, with no alternatives.
void form_read_number(CommandField& field) {
    const std::string_view kind = field.kind;
    // A bar means alternatives and an opening bracket or brace a list or an object. Such a field
    // keeps the entry it already has.
    if (kind.empty() || kind.find('|') != std::string_view::npos || kind.front() == '[' || kind.front() == '{')
        return;
    const std::string word = form_lower(form_first_word(kind));
    static constexpr std::string_view kWhole[] = {"int", "integer", "index", "0-based", "1-based"};
    static constexpr std::string_view kReal[] = {"number", "n", "pt", "points", "px", "seconds", "degrees", "%",
                                                 "\u00b0"};
    const bool whole = std::ranges::find(kWhole, word) != std::end(kWhole);
    const auto range = form_range(word);
    // Only the first word is judged: "points from the top" makes a number entry through "points",
    // and a bare numeral does so too. Anything else returns before the field is changed.
    if (!whole && !range && !form_number(word) && std::ranges::find(kReal, word) == std::end(kReal)) return;
    field.entry = FieldEntry::number;
    field.integer = whole;
    // These words carry a lower limit that form_range cannot supply, since they are not ranges.
    if (word == "index" || word == "0-based") field.least = 0;
    if (word == "1-based") field.least = 1;
    // "0..8" sets the limits 0 and 8 and leaves the step alone; "0..1" spans no more than 1 and
    // gets steps of 0.1. Neither sets `integer`, so fractions are accepted within a range.
    if (range) {
        field.least = range->first;
        field.most = range->second;
        // A fraction's range (0..1) steps by tenths.
        if (!whole && range->second - range->first <= 1) field.step = 0.1;
    }
}

// A switch's state when nothing is given: a bare "true", or a description saying its default is true.
bool form_default_true(std::string_view kind) {
    if (kind == "true") return true;
    for (std::string_view said : {"default true)", "default true:", "default true;"})
        if (kind.find(said) != std::string_view::npos) return true;
    return false;
}

// The size limit lets "true" carry one trailing mark, as in "true,". A longer text that begins
// with "true" has to go on as "true|false" or "true (".
bool form_is_switch(std::string_view kind) {
    return kind.starts_with("bool") || kind.starts_with("true|false") || (kind.starts_with("true") && kind.size() <= 5) ||
           kind == "false" || kind.starts_with("true (") || kind.starts_with("false (");
}

// A page selection written as a quoted example such as "1-3,5".
bool form_is_page_range(std::string_view kind) {
    const std::string_view word = form_first_word(kind);
    if (word.size() < 3 || word.front() != '"' || word.back() != '"') return false;
    const std::string_view inner = word.substr(1, word.size() - 2);
    // At least one digit is required, because a quoted "-" alone would satisfy the second test.
    return std::ranges::any_of(inner, [](char c) { return c >= '0' && c <= '9'; }) &&
           std::ranges::all_of(inner, [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == ',' || c == ' '; });
}

// The names "path" and "dir" suffice whatever the description says. Other names need a description
// that opens with "path", and "id" is kept out even then.
bool form_is_path(std::string_view name, std::string_view kind) {
    return name == "path" || name == "dir" || (name != "id" && form_first_word(kind) == "path");
}

// The order decides. "true|false" would also pass as two identifiers, so switches are tested
// before choices. form_read_number comes last, and when it finds nothing the field keeps its
// default entry.
void form_classify(CommandField& field) {
    const std::string_view kind = field.kind;
    field.boolean = form_is_switch(kind);
    if (field.boolean) {
        field.entry = FieldEntry::check;
        field.ticked = form_default_true(kind);
        return;
    }
    field.choices = form_identifier_choices(kind);
    if (!field.choices.empty()) {
        field.entry = FieldEntry::choice;
    } else if (form_is_page_range(kind)) {
        field.entry = FieldEntry::page_range;
    } else if (form_is_path(field.name, kind)) {
        field.entry = FieldEntry::path;
    } else {
        form_read_number(field);
    }
}

}  // namespace

// For example "{page: index, size?: [w, h]}" gives a required number `page` of at least 0 and an
// optional `size` described as "[w, h]". A text without an opening brace gives no fields.
std::vector<CommandField> command_fields(std::string_view params) {
    const std::size_t open = params.find('{');
    if (open == std::string_view::npos) return {};
    int depth = 0;
    // If the brace is never closed, this value stands and everything after the brace is taken as
    // content.
    std::size_t end = params.size();
    for (std::size_t i = open; i < params.size(); ++i) {
        // Jumping over quoted text first keeps a brace inside quotes from changing the depth.
        i = form_quote_end(params, i);
        depth += form_bracket_step(params[i]);
        if (depth == 0) {
            end = i;
            break;
        }
    }
    const std::string_view content = params.substr(open + 1, end - open - 1);

    std::vector<std::string_view> segments;
    depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        i = form_quote_end(content, i);
        depth += form_bracket_step(content[i]);
        // Only commas outside nested brackets separate parameters. The one in "[w, h]" is met at
        // depth 1 and stays in its segment.
        if (content[i] == ',' && depth == 0) {
            segments.push_back(content.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last parameter has no comma after it. For "{}" this adds an empty segment, which the
    // identifier test below drops.
    segments.push_back(content.substr(start));

    std::vector<CommandField> fields;
    for (std::string_view raw : segments) {
        const std::string_view segment = base::utf8::trim_white_space(raw);
        // The name runs up to white space, "(" or ":", so a "?" is still part of it at this point.
        std::size_t name_end = 0;
        while (name_end < segment.size()) {
            std::size_t next = name_end;
            const char32_t c = base::utf8::decode(segment, next);
            if (base::utf8::is_white_space(c) || c == '(' || c == ':') break;
            name_end = next;
        }
        std::string_view name = segment.substr(0, name_end);
        std::string_view rest = base::utf8::trim_white_space(segment.substr(name_end));
        // Accepts both "name (kind)" and "name: kind": one outer pair of parentheses or the colon
        // is removed, and the remainder is the description.
        if (rest.size() > 1 && rest.front() == '(' && rest.back() == ')') {
            rest = rest.substr(1, rest.size() - 2);
        } else if (!rest.empty() && rest.front() == ':') {
            rest = rest.substr(1);
        }
        CommandField field;
        field.kind = std::string(base::utf8::trim_white_space(rest));
        // Has to be read before the next line strips the question marks from the name.
        field.optional = name.ends_with('?');
        while (name.ends_with('?')) name.remove_suffix(1);
        // Drops segments that name no parameter, such as an "..." at the end of a list.
        if (!form_is_identifier(name)) continue;
        bool repeated = false;
        // The first of several equal names wins. The name is the key of the value in the dialog
        // and the ImGui ID of the row, so two fields with one name would share both.
        for (const CommandField& earlier : fields) repeated = repeated || earlier.name == name;
        if (repeated) continue;
        field.name = std::string(name);
        // Needs the name as well as the description, so it runs after both are filled in.
        form_classify(field);
        fields.push_back(std::move(field));
    }
    return fields;
}

namespace {

// A page number as parse_page_range reads one: digits, perhaps after a "+".
std::optional<std::uint64_t> form_page_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A minus sign, a fraction, trailing letters and a number too large for 64 bits all give
    // nullopt, which form_page_problem reports as not being a page range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A message of the form in the interface language: the translation of `english` with the named values put
// in (the English text where a translation's placeholders do not fit them).
template <class... Named>
std::string form_message(std::string_view language, std::string_view english, const Named&... named) {
    // The translated text is known only at run time, so a wrong placeholder shows up as an
    // exception here, not at compile time. Arguments a text does not use do no harm: form_no_page
    // passes `count` even for its singular sentence.
    try {
        return fmt::format(fmt::runtime(i18n::tr(language, english)), named...);
    } catch (const fmt::format_error&) {
        return fmt::format(fmt::runtime(english), named...);
    }
}

std::string form_no_page(std::string_view language, std::string_view label, std::uint64_t page,
                         std::uint64_t count) {
    return form_message(language,
                        count == 1 ? "{label}: there is no page {page} (the document has 1 page)"
                                   : "{label}: there is no page {page} (the document has {count} pages)",
                        fmt::arg("label", label), fmt::arg("page", page), fmt::arg("count", count));
}

// The problem of a page selection: "all", pages and ranges ("1-3, 5", "3-", "-2") or a JSON list of pages.
std::string form_page_problem(std::string_view language, std::string_view label, std::string_view text,
                              std::optional<std::uint64_t> count) {
    // `text` must be trimmed and not empty, since its first character is read below; field_problem
    // sees to both. Without a `count` the checks against the document's length are skipped and the
    // others still apply.
    const std::string bad =
        form_message(language,
                     "{label}: \u201c{text}\u201d is not a page range; write all, or pages and ranges such as 1-3, 5",
                     fmt::arg("label", label), fmt::arg("text", text));
    if (form_lower(text) == "all") return {};
    if (text.front() == '[') {
        auto parsed = base::json::parse(text);
        if (!parsed || !parsed->is_array()) return bad;
        for (const Value& page : parsed->as_array()) {
            // Only unsigned whole numbers from 1 pass: "[1, 2]" is accepted, "[0]" and "[1.5]" are
            // not. An empty list has nothing to refuse and passes.
            if (page.kind() != base::json::Kind::U64 || page.as_u64() == 0) return bad;
            if (count && page.as_u64() > *count) return form_no_page(language, label, page.as_u64(), *count);
        }
        return {};
    }
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view part = base::utf8::trim_white_space(rest.substr(0, comma));
        // Empty parts are ignored, so "1,,3" and a trailing comma are no problem.
        if (!part.empty()) {
            std::optional<std::uint64_t> first;
            std::optional<std::uint64_t> last;
            bool open_end = false;
            // "1-3" gives first 1 and last 3, and "-2" starts at page 1. In "1-2-3" the split is
            // at the first hyphen, and "2-3" is then no page number.
            if (const std::size_t dash = part.find('-'); dash != std::string_view::npos) {
                const std::string_view a = base::utf8::trim_white_space(part.substr(0, dash));
                const std::string_view b = base::utf8::trim_white_space(part.substr(dash + 1));
                first = a.empty() ? std::optional<std::uint64_t>(1) : form_page_number(a);
                open_end = b.empty();
                // An open range takes its first page as its last, so the checks below test that
                // page alone: "3-" in a document of two pages is reported as page 3 missing.
                last = open_end ? first : form_page_number(b);
            } else {
                first = last = form_page_number(part);
            }
            // Only the first page is compared with zero here. A zero at the end, as in "2-0", is
            // smaller than the first page and is reported as running backwards.
            if (!first || !last || *first == 0) return bad;
            if (*first > *last)
                return form_message(language,
                                    "{label}: the range \u201c{range}\u201d runs backwards; write the first page first",
                                    fmt::arg("label", label), fmt::arg("range", part));
            // Tested after the order of the two pages, so "9-2" is called backwards even where
            // page 9 does not exist.
            if (count && *first > *count) return form_no_page(language, label, *first, *count);
            if (count && *last > *count) return form_no_page(language, label, *last, *count);
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return {};
}

// Reports the first problem only: not a number, then not whole, then outside the limits.
std::string form_number_problem(std::string_view language, const CommandField& field, std::string_view label,
                                std::string_view text) {
    const std::optional<double> value = form_number(text);
    if (!value)
        return form_message(language, "{label}: \u201c{text}\u201d is not a number", fmt::arg("label", label),
                            fmt::arg("text", text));
    // Compares values, not spelling, so "3.0" counts as whole and "2.5" does not.
    if (field.integer && *value != std::floor(*value))
        return form_message(language, "{label}: give a whole number", fmt::arg("label", label));
    const bool low = field.least && *value < *field.least;
    const bool high = field.most && *value > *field.most;
    if (!low && !high) return {};
    // The fallback 0 is never shown: each message below prints only limits that are set.
    const double least = field.least.value_or(0);
    const double most = field.most.value_or(0);
    if (field.least && field.most)
        return form_message(language, "{label}: give a number from {least} to {most}", fmt::arg("label", label),
                            fmt::arg("least", least), fmt::arg("most", most));
    if (field.least)
        return form_message(language, "{label}: give a number of at least {least}", fmt::arg("label", label),
                            fmt::arg("least", least));
    return form_message(language, "{label}: give a number of at most {most}", fmt::arg("label", label),
                        fmt::arg("most", most));
}

// What a command writes at its path, by the name's last part.
struct FormWrittenFile {
    std::string_view command;
    std::string_view extension;
};
constexpr FormWrittenFile kFormWrittenFiles[] = {
    {"file.exportPdf", "pdf"},   {"file.printBooklet", "pdf"}, {"book.exportPdf", "pdf"},
    {"file.exportEpub", "epub"}, {"file.exportFixedEpub", "epub"}, {"file.exportIdml", "idml"},
    {"file.exportHtml", "html"}, {"file.exportPptx", "pptx"},  {"file.exportText", "txt"},
    {"file.exportXml", "xml"},   {"swatch.save", "ase"},       {"file.saveACopy", "velmora"},
};

// The name the save picker suggests: what the field holds, else the document's title with the extension
// of what the command writes.
std::string form_suggested_name(const DialogsApp& app, std::string_view command, std::string_view current) {
    // A path already in the field is offered again. Otherwise a document titled "Report" gives
    // "Report.pdf" for "file.exportPdf", and a command that is not in the table gets the title
    // without an extension.
    if (!current.empty()) return std::string(current);
    const velmora_engine::DocState* state = app.session.active_doc();
    std::string name = state != nullptr ? state->title() : std::string();
    if (name.empty()) name = "Untitled";
    for (const FormWrittenFile& written : kFormWrittenFiles)
        if (written.command == command) return fmt::format("{}.{}", name, written.extension);
    return name;
}

// Asks the picker for the field's path; the answer lands in the field of the dialog that asked.
void form_browse(DialogsApp& app, Dialog& dialog, std::string_view command, const CommandField& field) {
    const std::string current = dialog.s(field.name);
    // writes_path chooses between asking where to save, with a suggested name, and asking for
    // something that exists, with the kind of file to offer.
    PickAsk ask = writes_path(command, field) ? PickAsk{true, {}, form_suggested_name(app, command, current)}
                                              : PickAsk{false, std::string(picked_kind(command, field)), {}};
    // The callback keeps its own copy of the name, because `field` belongs to a list that
    // command_form builds anew for each draw and that may be gone when the answer arrives.
    app.ask_for_dialog(dialog, ask, [name = field.name](DialogsApp&, Dialog& asked, const std::string& path) {
        asked.set_field(name, Value(path));
    });
}

// The hint of a path entry: the description without a leading "path" and its parentheses.
std::string form_path_hint(std::string_view kind) {
    if (form_first_word(kind) != "path") return std::string(kind);
    // 4 is the length of "path". "path (the folder)" becomes "the folder", and "path" alone leaves
    // an empty hint.
    std::string_view rest = base::utf8::trim_white_space(kind.substr(4));
    if (rest.size() > 1 && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
    return std::string(rest);
}

// A path entry and its Browse button, a keyboard stop of its own that Space presses.
void form_path_row(DialogsApp& app, Dialog& dialog, std::string_view command, const CommandField& field) {
    const std::string_view language = app.ui.language;
    const std::string caption = std::string(i18n::tr(language, "Browse\u2026"));
    const bool can_pick = app.can_pick(writes_path(command, field));
    // The button and the gap before it are taken out of the entry's 240 units, so the row keeps
    // its width until a long caption brings the entry down to its minimum of 120.
    const float button = can_pick ? ImGui::CalcTextSize(caption.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x +
                                        ImGui::GetStyle().ItemSpacing.x
                                  : 0.0F;
    text_field(dialog, field.name, std::max(120.0F, 240.0F - button), i18n::tr(language, field_hint(field)));
    if (!can_pick) return;
    ImGui::SameLine();
    // Names from command_fields contain no dots, so this key cannot collide with the key of
    // another field. The same holds for ".less" and ".more" in form_number_row.
    const std::string key = field.name + ".browse";
    (void)focus_stop(dialog, key);
    bool pressed = ImGui::Button((caption + "##browse").c_str());
    if (focus_keys_reach(dialog, key) && kit::key_pressed(ImGuiKey_Space, false)) pressed = true;
    focus_stop_drawn(dialog, key, false);
    if (!pressed) return;
    form_browse(app, dialog, command, field);
}

// A numeric entry with its − and + buttons after it, each a keyboard stop of its own that Space presses.
void form_number_row(Dialog& dialog, const CommandField& field, std::string_view language) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFrameHeight();
    // Leaves room for two buttons and their gaps: with a frame height of 20 and a spacing of 8 the
    // entry is 240 - 56 = 184 wide.
    text_field(dialog, field.name, 240 - 2 * (button + style.ItemSpacing.x), i18n::tr(language, field_hint(field)), true);
    struct Spin {
        std::string_view suffix;
        std::string_view caption;
        int direction;
    };
    for (const Spin& spin : {Spin{".less", "\u2212", -1}, Spin{".more", "+", 1}}) {
        ImGui::SameLine();
        kit::note_text(ImGui::GetCurrentContext(), spin.caption);
        const std::string key = field.name + std::string(spin.suffix);
        // ImGui shows only what stands before "##". The hidden part is the same in every number
        // row; the PushID with the field's name in command_form keeps the buttons of different
        // rows apart.
        if (button_stop(dialog, key, fmt::format("{}##{}", spin.caption, spin.suffix.substr(1))))
            dialog.set_field(field.name, Value(stepped_number(field, dialog.s(field.name), spin.direction)));
    }
}

// No value means that no document is open, which turns off the page limit in form_page_problem.
std::optional<std::uint64_t> form_page_count(const DialogsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return std::nullopt;
    return state->doc->page_count();
}

// The entry of one field, in the right-hand column.
void form_entry(DialogsApp& app, Dialog& dialog, std::string_view command, const CommandField& field) {
    const std::string_view language = app.ui.language;
    // The page range and number cases leave the switch with `break` to reach the problem line at
    // the end. The others return, since field_problem has nothing to say about them.
    switch (field.entry) {
        case FieldEntry::check:
            check(dialog, field.name, "", field.ticked);
            return;
        case FieldEntry::choice: {
            // The empty value comes first so that the field can be left unset. Only the label is
            // made readable and translated; the dialog holds the choice as the command spells it.
            std::vector<Choice> choices{{"", "\u2014"}};
            for (const std::string& choice : field.choices)
                choices.push_back({choice, std::string(i18n::tr(language, humanize(choice)))});
            combo(dialog, field.name, choices);
            return;
        }
        case FieldEntry::names: {
            // The document's own names, shown as they are; a value the document no longer has stays shown.
            std::vector<Choice> choices{{"", "\u2014"}};
            for (const std::string& name : field.choices) choices.push_back({name, name});
            // form_classify does not choose this entry itself. The held value is added at the end
            // of the list only if it is missing there, so it does not appear twice.
            const std::string held = dialog.s(field.name);
            if (!held.empty() && std::ranges::find(field.choices, held) == field.choices.end())
                choices.push_back({held, held});
            combo(dialog, field.name, choices);
            return;
        }
        case FieldEntry::path:
            form_path_row(app, dialog, command, field);
            return;
        case FieldEntry::page_range:
            text_field(dialog, field.name, 240, i18n::tr(language, field_hint(field)));
            break;
        case FieldEntry::number:
            form_number_row(dialog, field, language);
            break;
        case FieldEntry::text:
            text_field(dialog, field.name, 240, i18n::tr(language, field_hint(field)));
            return;
    }
    // The field is read again after its entry was drawn, so the message matches the text as it
    // stands after this frame's typing.
    show_field_problem(field_problem(field, dialog.s(field.name), form_page_count(app), language));
}

}  // namespace

void show_field_problem(std::string_view problem) {
    // Returns before anything is pushed; past this point each push needs its pop below.
    if (problem.empty()) return;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
    rtl::label(problem, rtl::WrapMode::Wrap);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// The text is returned in English, and the entries that show it pass it through i18n::tr. Checks
// and lists have no place for a hint and get an empty text.
std::string field_hint(const CommandField& field) {
    switch (field.entry) {
        case FieldEntry::path:
            return form_path_hint(field.kind);
        case FieldEntry::page_range:
            return "All pages, or pages such as 1-3, 5";
        case FieldEntry::number:
        case FieldEntry::text:
            return field.kind;
        case FieldEntry::check:
        case FieldEntry::choice:
        case FieldEntry::names:
            break;
    }
    return {};
}

std::string field_problem(const CommandField& field, std::string_view text, std::optional<std::uint64_t> page_count,
                          std::string_view language) {
    const std::string_view typed = base::utf8::trim_white_space(text);
    // A blank entry is no problem here, whether or not the field is optional. It also keeps empty
    // text away from form_page_problem.
    if (typed.empty()) return {};
    // Named as the form's row names it.
    const std::string label(i18n::tr(language, humanize(field.name)));
    if (field.entry == FieldEntry::page_range) return form_page_problem(language, label, typed, page_count);
    if (field.entry == FieldEntry::number) return form_number_problem(language, field, label, typed);
    return {};
}

// With limits 0 and 1 and a step of 0.1, "0.95" stepped up becomes 1.05 and is held at 1. The
// result is text, because that is what the entry edits.
std::string stepped_number(const CommandField& field, std::string_view text, int direction) {
    const std::optional<double> typed = form_number(base::utf8::trim_white_space(text));
    double value = 0;
    if (typed) {
        value = *typed + direction * field.step;
    } else if (field.least) {
        // With nothing readable typed, either button puts in the lower limit, or 0 where there is
        // none, without adding a step.
        value = *field.least;
    }
    // The limits are applied to every result, so a typed value far outside them returns to the
    // nearest limit at the first press.
    if (field.least) value = std::max(value, *field.least);
    if (field.most) value = std::min(value, *field.most);
    // Steps of a tenth leave no binary remainders in the text (0.30000000000000004).
    value = field.integer ? std::round(value) : std::round(value * 1e9) / 1e9;
    // Adding 0.0 turns a negative zero, which rounding a tiny negative value can leave, into plain
    // zero, so "-0" does not appear in the entry.
    return fmt::format("{}", value + 0.0);
}

// Decides whether the picker asks for a place to save or for something existing. A path field with
// a name other than "path" or "dir" counts as read, even in an export command.
bool writes_path(std::string_view command, const CommandField& field) {
    if (field.entry != FieldEntry::path || (field.name != "path" && field.name != "dir")) return false;
    // Only the part after the last dot is compared: "file.exportPdf" gives "exportPdf", which
    // starts with "export".
    const std::size_t dot = command.rfind('.');
    const std::string_view verb = dot == std::string_view::npos ? command : command.substr(dot + 1);
    for (std::string_view writing : {"export", "save", "print", "package", "new", "copyTo"})
        if (verb.starts_with(writing)) return true;
    // For other commands the description decides, by containing "to create".
    return field.kind.find("to create") != std::string::npos;
}

std::string_view picked_kind(std::string_view command, const CommandField& field) {
    // Tested before the table, so a folder field gets "folder" whichever command it belongs to.
    if (field.name == "dir") return "folder";
    struct Picked {
        std::string_view command;
        std::string_view kind;
    };
    // form_browse comes here only for fields that writes_path turned down. The row for
    // "file.exportEpub" therefore serves its path fields not named "path" or "dir".
    static constexpr Picked kPicked[] = {
        {"color.loadProfile", "icc"}, {"swatch.load", "swatches"},  {"data.source.select", "dataMerge"},
        {"book.open", "book"},        {"library.open", "library"},  {"file.importXml", "xml"},
        {"file.openIdml", "document"}, {"book.add", "document"},    {"table.placeGraphic", "place"},
        {"links.relink", "place"},    {"file.exportEpub", "place"},
    };
    for (const Picked& picked : kPicked)
        if (picked.command == command) return picked.kind;
    return "any";
}

std::string_view form_params_text(const Dialog& dialog) {
    // The command's name follows the prefix: "cmd:file.exportPdf" looks up "file.exportPdf".
    // Another kind of dialog or an unknown command gives an empty text, from which command_fields
    // makes no fields.
    if (!dialog.id.starts_with("cmd:")) return {};
    const auto* spec = velmora_engine::cmd::find_command(std::string_view(dialog.id).substr(4));
    return spec != nullptr ? spec->params : std::string_view();
}

void command_form(DialogsApp& app, Dialog& dialog) {
    const std::string_view language = app.ui.language;
    // substr throws when its start lies beyond the end, so the start is limited to the length; an
    // ID shorter than four characters gives an empty command.
    const std::string_view command = std::string_view(dialog.id).substr(std::min<std::size_t>(4, dialog.id.size()));
    const std::vector<CommandField> fields = form_fields(app, dialog);
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    // Why the last OK was refused, above the options as they were typed.
    if (const Value* status = dialog.fields.find("status"); status != nullptr && status->is_string()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(tokens.text_muted));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
        rtl::label(status->as_string(), rtl::WrapMode::Wrap);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 4));
    }
    ImGui::PushID("cmdform");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    // Hints in the secondary text colour.
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, kit::to_imgui(tokens.text_muted));
    // Avoids opening a table without rows when every field is already given or there are none.
    const bool any_drawn = std::ranges::any_of(fields, [](const CommandField& field) { return !field.given; });
    if (any_drawn && ImGui::BeginTable("cmdform", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (const CommandField& field : fields) {
            // What the selection gives is sent without being shown.
            if (field.given) continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            std::string label(i18n::tr(language, humanize(field.name)));
            // The star only marks the field as required; drawing goes on whether or not it is
            // filled in.
            if (!field.optional) label += " *";
            rtl::label(label);
            ImGui::TableNextColumn();
            // Gives each row its own ID scope. Without it, widgets with equal labels, such as the
            // step and Browse buttons, would clash between rows.
            ImGui::PushID(field.name.c_str());
            form_entry(app, dialog, command, field);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // These undo the pushes made before the table and run even when no table was drawn, so they
    // stay outside its block.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopID();
}

}  // namespace velmora_ui::dialogs
