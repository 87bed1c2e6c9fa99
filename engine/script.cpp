/*
 * Turns a text of commands into steps and runs them in order, letting a later step take values
 * from the results of earlier ones. parse reads either one JSON array or a step per line, and
 * leaves references in the parameters untouched. run then takes the steps in turn: resolve walks
 * the parameters, resolve_string finds the references, lookup follows each path into the results
 * so far, and the caller's execute does the work. The growing list of results is the only state
 * that passes between steps. Errors travel up as plain text, and the first one ends the parse or
 * the run.
 */
#include "engine/script.hpp"

#include <charconv>

#include <fmt/format.h>

#include "base/debug_text.hpp"
#include "base/json/text.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"

namespace velmora_engine::script {
namespace {

using base::json::Value;

// Limits only the values quoted in lookup's error messages; a value put into a parameter is never
// shortened.
constexpr std::size_t kShownResultBytes = 120;

// The Unicode White_Space property.
bool script_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Works on whole decoded characters rather than bytes, since much of this white space takes two or
// three bytes in UTF-8. The result is a view into the caller's text, so it lives no longer than
// that text.
std::string_view script_trim(std::string_view text) {
    while (!text.empty()) {
        std::size_t at = 0;
        if (!script_space(base::utf8::decode(text, at))) break;
        text.remove_prefix(at);
    }
    while (!text.empty()) {
        // Steps back to the start of the last character, then decodes it forward; start stays put
        // because decode moves its own copy, and the suffix is cut from there.
        std::size_t start = base::utf8::prev_boundary(text, text.size());
        std::size_t at = start;
        if (!script_space(base::utf8::decode(text, at))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// An unsigned decimal number that fits 64 bits, with at most one leading "+".
std::optional<std::uint64_t> script_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    // from_chars takes no sign for an unsigned type, so "-1" and "++1" both fail here. The check
    // on end refuses trailing characters such as "2x", and a number past 64 bits comes back as an
    // error in ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

bool script_digit(char c) { return c >= '0' && c <= '9'; }

bool script_segment_char(char c) {
    return script_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

// "$", then "last" or digits, then ".segment" any number of times, and nothing else.
bool whole_string_reference(std::string_view s) {
    if (!s.starts_with('$')) return false;
    s.remove_prefix(1);
    if (s.starts_with("last")) {
        s.remove_prefix(4);
    } else {
        std::size_t digits = 0;
        while (digits < s.size() && script_digit(s[digits])) ++digits;
        if (digits == 0) return false;
        s.remove_prefix(digits);
    }
    while (!s.empty()) {
        if (s.front() != '.') return false;
        s.remove_prefix(1);
        std::size_t length = 0;
        while (length < s.size() && script_segment_char(s[length])) ++length;
        // An empty segment is refused, so neither "$0..x" nor a trailing dot makes a reference.
        if (length == 0) return false;
        s.remove_prefix(length);
    }
    return true;
}

// Hands the writer's error on as plain text, the error type shared by resolve_string and its
// callers.
std::expected<std::string, std::string> compact_text(const Value& value) {
    auto text = base::json::to_compact(value);
    if (!text) return std::unexpected(text.error().text());
    return std::move(*text);
}

std::string shown_value(const Value& value) {
    // This text only decorates an error message, so a value that can't be written shows as "?"
    // instead of replacing the error being reported.
    std::string text = compact_text(value).value_or("?");
    if (text.size() <= kShownResultBytes) return text;
    // Cuts at a character boundary at or below the limit, so the message stays valid UTF-8; the
    // ellipsis comes on top of the limit.
    text.resize(base::utf8::floor_boundary(text, kShownResultBytes));
    return text + "…";
}

std::expected<Value, std::string> resolve_string(const std::string& s, const base::json::Array& results) {
    // Must come first: here the value keeps its kind, so "$0.id" can yield a number or an object,
    // while "${0.id}" below always yields text.
    if (whole_string_reference(s)) return lookup(std::string_view(s).substr(1), results);
    // Without either marker nothing can change, so text with a lone "$", such as "US$ 5", is
    // returned as it is.
    if (s.find("${") == std::string::npos && s.find("$$") == std::string::npos) return Value(s);
    std::string out;
    // Copies the text between dollars and replaces what follows each one. "a$$b${0.n}" with n = 7
    // gives "a$b7", and "$$0.id" gives the plain text "$0.id". Inserted text isn't scanned again,
    // so a "$" in a result stays as it is.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t dollar = s.find('$', i);
        if (dollar == std::string::npos) {
            out.append(s, i);
            break;
        }
        out.append(s, i, dollar - i);
        // The zero stands for the end of the string, so a "$" in last place falls to the final
        // branch and is kept.
        const char next = dollar + 1 < s.size() ? s[dollar + 1] : '\0';
        if (next == '$') {
            out += '$';
            i = dollar + 2;
        } else if (next == '{') {
            // The first "}" closes the reference. What lies between is split only at dots by
            // lookup, so a key with a space, as in "${0.my key}", can be reached this way but not
            // by the whole-string form.
            const std::size_t close = s.find('}', dollar + 2);
            if (close == std::string::npos) return std::unexpected(fmt::format("unclosed `${{` in {}", base::debug_quoted(s)));
            auto value = lookup(std::string_view(s).substr(dollar + 2, close - dollar - 2), results);
            if (!value) return std::unexpected(value.error());
            // A string goes in bare, without JSON quotes or escapes; other kinds go in as compact
            // JSON.
            if (const auto* text = value->if_string()) {
                out += *text;
            } else {
                auto text_of = compact_text(*value);
                if (!text_of) return std::unexpected(text_of.error());
                out += *text_of;
            }
            i = close + 1;
        } else {
            out += '$';
            i = dollar + 1;
        }
    }
    return Value(std::move(out));
}

}  // namespace

std::expected<Step, std::string> step_of(const Value& value) {
    const Value* command = value.find("command");
    if (!command || !command->is_string()) return std::unexpected(std::string("missing `command`"));
    const Value* params = value.find("params");
    if (params && !params->is_null() && !params->is_object()) {
        return std::unexpected(std::string("`params` must be an object"));
    }
    // Absent and null parameters both become an empty object, so a step read from JSON always
    // carries an object.
    return Step{command->as_string(), params && params->is_object() ? *params : Value(base::json::Object())};
}

std::expected<std::vector<Step>, std::string> parse(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = script_trim(text);
    std::vector<Step> steps;
    // An opening bracket makes the whole text one JSON document, which may span lines; in the
    // other form each step must fit on its own line. Messages here count elements from 0, as
    // references do, while the line form counts from 1.
    if (text.starts_with('[')) {
        auto value = base::json::parse(text);
        if (!value) return std::unexpected(fmt::format("script: {}", value.error().text()));
        const base::json::Array& elements = value->as_array();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            auto step = step_of(elements[i]);
            if (!step) return std::unexpected(fmt::format("step {}: {}", i, step.error()));
            steps.push_back(std::move(*step));
        }
        return steps;
    }

    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // On the last line end is npos and substr takes all that is left. The trim also removes
        // the "\r" of Windows line ends.
        std::string_view line = script_trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before the skip below, so blank lines and comments between steps still count in
        // error messages.
        ++number;
        if (line.empty() || line.starts_with('#') || line.starts_with("//")) continue;
        if (line.starts_with('{')) {
            auto value = base::json::parse(line);
            if (!value) return std::unexpected(fmt::format("line {}: {}", number, value.error().text()));
            auto step = step_of(*value);
            if (!step) return std::unexpected(fmt::format("line {}: {}", number, step.error()));
            steps.push_back(std::move(*step));
            continue;
        }
        // The name runs to the first blank or "=", or to the end of the line when there is
        // neither: "edit.undo" alone is a step with empty parameters.
        const std::size_t name_end = std::min(line.find_first_of(" \t="), line.size());
        Step step{std::string(line.substr(0, name_end)), Value(base::json::Object())};
        std::string_view rest = line.substr(name_end);
        // Skips any mix of blanks and "=", so `name {"x": 1}`, `name={"x": 1}` and `name = {"x":
        // 1}` read the same.
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '=')) {
            rest.remove_prefix(1);
        }
        rest = script_trim(rest);
        if (!rest.empty()) {
            auto value = base::json::parse(rest);
            if (!value) return std::unexpected(fmt::format("line {}: {}", number, value.error().text()));
            step.params = std::move(*value);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Walks the results by pointer, one segment at a time. For "0.items.2", head picks result 0,
// "items" is looked up as a key, and "2" is read as an index because the value reached is an
// array.
std::expected<Value, std::string> lookup(std::string_view reference, const base::json::Array& results) {
    const std::size_t dot = reference.find('.');
    const std::string_view head = reference.substr(0, dot);
    const Value* current = nullptr;
    if (head == "last") {
        if (results.empty()) return std::unexpected(std::string("`$last` before any step"));
        current = &results.back();
    } else {
        auto step = script_number(head);
        if (!step) return std::unexpected(fmt::format("bad reference `${}`", reference));
        // run adds a result only after its step succeeds, so a step that names itself or a later
        // one ends here.
        if (*step >= results.size()) {
            return std::unexpected(
                fmt::format("`${}`: step {} hasn't run (only {} have)", reference, *step, results.size()));
        }
        current = &results[static_cast<std::size_t>(*step)];
    }
    if (dot == std::string_view::npos) return *current;

    std::string_view path = reference.substr(dot + 1);
    for (;;) {
        const std::size_t next = path.find('.');
        const std::string_view segment = path.substr(0, next);
        const Value* found = nullptr;
        if (const base::json::Object* object = current->if_object()) {
            found = object->find(segment);
        } else if (const base::json::Array* array = current->if_array()) {
            auto index = script_number(segment);
            if (index && *index < array->size()) found = &(*array)[static_cast<std::size_t>(*index)];
        }
        // A missing key, an index that is no number or too large, and a path that goes on below a
        // plain value all arrive here with found still null.
        if (!found) {
            return std::unexpected(fmt::format("`${}`: no `{}` in {}", reference, segment, shown_value(*current)));
        }
        current = found;
        if (next == std::string_view::npos) return *current;
        path.remove_prefix(next + 1);
    }
}

// Rebuilds arrays and objects with their strings resolved, and stops at the first reference that
// fails. Object keys are not resolved, and a value fetched from a result isn't walked again, so
// references inside it stay text.
std::expected<Value, std::string> resolve(const Value& value, const base::json::Array& results) {
    switch (value.kind()) {
        case base::json::Kind::String:
            return resolve_string(value.as_string(), results);
        case base::json::Kind::Array: {
            base::json::Array out;
            out.reserve(value.as_array().size());
            for (const Value& element : value.as_array()) {
                auto resolved = resolve(element, results);
                if (!resolved) return resolved;
                out.push_back(std::move(*resolved));
            }
            return Value(std::move(out));
        }
        case base::json::Kind::Object: {
            base::json::Object out;
            for (const auto& [key, member] : value.as_object()) {
                auto resolved = resolve(member, results);
                if (!resolved) return resolved;
                out.insert_or_assign(key, std::move(*resolved));
            }
            return Value(std::move(out));
        }
        default:
            return value;
    }
}

// On failure results holds exactly the steps before the failed one, so its size equals
// failure->step; nothing those steps did is undone here. An empty list gives no results and no
// failure.
ScriptRun run(const std::vector<Step>& steps, const Execute& execute) {
    ScriptRun out;
    out.results.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Resolved only now, because the references may need the result of the step just before.
        auto params = resolve(step.params, out.results);
        if (!params) {
            out.failure = Failure{i, step.command, params.error()};
            return out;
        }
        auto result = execute(step.command, *params);
        if (!result) {
            out.failure = Failure{i, step.command, result.error().text()};
            return out;
        }
        out.results.push_back(std::move(*result));
    }
    return out;
}

}  // namespace velmora_engine::script

namespace velmora_engine {

script::ScriptRun Session::run_script(const std::vector<script::Step>& steps) {
    // Capturing this is enough, as run calls the function only before it returns.
    return script::run(steps, [this](std::string_view name, const base::json::Value& params) {
        return execute(name, params);
    });
}

}  // namespace velmora_engine
