/*
 * Turns engine errors into sentences a person can act on, in the interface language. An error
 * value is worded according to its kind, with a FailureContext supplying the command's label and
 * the file concerned. Error text that has already been printed is first parsed back into an error
 * value, then takes the same path. Text that fits no known form counts as the document's own
 * wording. The functions keep no state between calls; the registry and language are passed in each
 * time.
 */
#include "ui/messages.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "ui/i18n/i18n.hpp"
#include "ui/rtl.hpp"

namespace velmora_ui {
namespace {

using velmora_engine::EngineError;

std::string lower_text(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII text can be.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Only the text is lowered, so the words must be given in lower case. They match anywhere, even
// inside a longer word: "corrupt" also finds "corrupted".
bool says_any(std::string_view text, std::initializer_list<std::string_view> words) {
    const std::string low = lower_text(text);
    return std::ranges::any_of(words, [&](std::string_view word) { return low.find(word) != std::string::npos; });
}

// The translated template with each "{name}" replaced by its value (values are not scanned again).
std::string filled(std::string_view language, std::string_view key,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values = {}) {
    const std::string_view pattern = i18n::tr(language, key);
    std::string out;
    out.reserve(pattern.size() + 32);
    std::size_t at = 0;
    while (at < pattern.size()) {
        if (pattern[at] == '{') {
            // A brace without a partner, or around a name not in the values, is no error: control
            // falls to the plain copy below and the text appears as written.
            const std::size_t close = pattern.find('}', at);
            if (close != std::string_view::npos) {
                const std::string_view name = pattern.substr(at + 1, close - at - 1);
                const auto value = std::ranges::find(values, name, &std::pair<std::string_view, std::string_view>::first);
                if (value != values.end()) {
                    out += value->second;
                    // Continuing after the closing brace of the template is what keeps inserted
                    // values from being scanned: a file named "a{file}.txt" comes out unchanged.
                    at = close + 1;
                    continue;
                }
            }
        }
        out += pattern[at++];
    }
    return out;
}

// The cast is needed for the same reason as in lower_text: std::isalnum is undefined for negative
// char values.
bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// "facingPages" as a person reads it: "Facing pages".
std::string field_words(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_') {
            out += ' ';
        } else if (std::isupper(static_cast<unsigned char>(c)) != 0 && i > 0) {
            out += ' ';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string field_label(std::string_view language, std::string_view name) {
    // The English words are themselves the translation key, so a catalogue has to list "Facing
    // pages", not "facingPages".
    const std::string words = field_words(name);
    return std::string(i18n::tr(language, words));
}

// The name a message gives a missing value: "`width` required", "missing name", "give `pages` (1-based)".
std::optional<std::string> missing_field(std::string_view message) {
    // Accepts a quoted name only if the word "required" follows it directly. "`width` required"
    // gives "width", while "`width` must be positive" gives nothing and goes on to the other
    // wordings.
    auto quoted_at_start = [&]() -> std::optional<std::string> {
        if (!message.starts_with('`')) return std::nullopt;
        const std::size_t close = message.find('`', 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = message.substr(close + 1);
        if (rest == " required" || rest == " is required" || rest.starts_with(" required") ||
            rest.starts_with(" is required"))
            return std::string(message.substr(1, close - 1));
        return std::nullopt;
    };
    if (auto name = quoted_at_start()) return name;
    // For "give `pages` (1-based)" the lead and the backtick are cut, five identifier characters
    // are counted, and the backtick after them confirms the end, giving "pages".
    for (std::string_view lead : {std::string_view("missing "), std::string_view("give ")}) {
        if (!message.starts_with(lead)) continue;
        std::string_view rest = message.substr(lead.size());
        if (rest.starts_with('`')) rest.remove_prefix(1);
        std::size_t end = 0;
        while (end < rest.size() && identifier_char(rest[end])) ++end;
        if (end == 0) continue;
        const std::string_view after = rest.substr(end);
        // The name must end at a backtick, a space or the end of the message. "missing a.b" is
        // passed over, as the dot shows that "a" is only part of something longer.
        if (!after.empty() && after.front() != '`' && after.front() != ' ') continue;
        return std::string(rest.substr(0, end));
    }
    return std::nullopt;
}

// A command's reason for being unavailable, as the sentence of what to do.
struct Reason {
    // Compared whole and case-sensitively with the engine's reason, so a change of wording there
    // sends it to the general path in window_text.
    std::string_view reason;
    // Serves as the translation key as well as the English text.
    std::string_view sentence;
};
constexpr std::array kReasons{
    Reason{"no document open", "Open or create a document first."},
    Reason{"nothing selected", "Select an object first."},
    Reason{"no text insertion point", "Click in text first."},
    Reason{"select text or a text frame", "Select text or a text frame first."},
    Reason{"place the insertion point in a table", "Click in a table first."},
    Reason{"not in a table cell", "Click in a table first."},
    Reason{"nothing to undo", "There is nothing to undo."},
    Reason{"nothing to redo", "There is nothing to redo."},
    Reason{"clipboard is empty", "The clipboard is empty: copy something first."},
    Reason{"the selected objects are locked", "The selected objects are locked: unlock them first."},
};

// A text with its first letter upper-case and a full stop at its end.
std::string sentence_of(std::string_view text) {
    // Trailing blanks and stops go first, so the result ends in exactly one stop: "not ready.. "
    // becomes "Not ready." A text of nothing else returns empty, without a lone stop.
    std::string out(text);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    if (out.empty()) return out;
    if (std::islower(static_cast<unsigned char>(out[0])) != 0)
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
}

// A command's message without its backticks: a quoted parameter as its field's label, a command as its label,
// any other quoted value between quotation marks.
std::string plain_detail(std::string_view language, velmora_engine::cmd::Registry registry, std::string_view text) {
    // Copies the text between backtick pairs as it is and rewrites what each pair encloses. A last
    // backtick without a partner is dropped and the text after it kept.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('`', at);
        if (open == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::size_t close = text.find('`', open + 1);
        if (close == std::string_view::npos) {
            out += text.substr(open + 1);
            break;
        }
        const std::string_view quoted = text.substr(open + 1, close - open - 1);
        // Only a word that starts in lower case is taken for a parameter: `facingPages` becomes
        // "Facing pages", while `A4` fails this test and is put between quotation marks.
        const bool identifier = !quoted.empty() && std::islower(static_cast<unsigned char>(quoted[0])) != 0 &&
                                std::ranges::all_of(quoted, identifier_char);
        // Command names are looked up only when there is a dot in the quoted text. A dotted value
        // that isn't a command also fails the identifier test, so it ends up in quotation marks.
        const velmora_engine::cmd::CommandSpec* command =
            quoted.find('.') != std::string_view::npos ? velmora_engine::cmd::find_in(registry, quoted) : nullptr;
        if (command != nullptr) {
            std::string label(command->label);
            // The ellipsis takes three bytes in UTF-8. It is cut before translation, so the label
            // without it is the key that is looked up.
            if (label.ends_with("\u2026")) label.resize(label.size() - 3);
            out += i18n::tr(language, label);
        } else if (identifier) {
            out += field_label(language, quoted);
        } else {
            out += "\u201C" + std::string(quoted) + "\u201D";
        }
        at = close + 1;
    }
    return out;
}

std::string quoted_file(std::string_view language, std::string_view file) {
    // The quotation marks are part of a translatable template, so a language can supply its own.
    // The name is isolated first, to keep its writing direction from disturbing the sentence
    // around it.
    return filled(language, "\u201C{file}\u201D", {{"file", rtl::isolate(file)}});
}

// Chooses the first wording that fits: a file problem, a missing field, a range, then the general
// sentence. The file tests apply only when the context names a file.
std::string invalid_text(std::string_view language, velmora_engine::cmd::Registry registry, std::string_view message,
                         const FailureContext& context) {
    if (!context.file.empty()) {
        const std::string file = quoted_file(language, context.file);
        // The order of these tests decides mixed messages: "can't read x: no such file" must be
        // reported as a missing file, not as a damaged one, so the more precise causes come before
        // "can't read".
        if (says_any(message, {"no such file", "not found", "does not exist", "doesn't exist"}))
            return filled(language, "{file} wasn't found. It may have been moved or renamed; choose it again.",
                          {{"file", file}});
        if (says_any(message, {"permission denied", "not allowed", "outside the folders"}))
            return filled(language,
                          "{file} can't be read: you don't have permission to open it. Ask its owner for access, "
                          "or copy it to a folder of yours.",
                          {{"file", file}});
        if (says_any(message, {"can't read", "cannot read", "invalid zip", "damaged", "unreadable", "corrupt",
                               "not a ", "bad header", "truncated", "malformed"}))
            return filled(language,
                          "{file} is damaged and can't be read. Try opening it in its own program and saving it "
                          "again.",
                          {{"file", file}});
        // Reached only by messages without any of the words above, so one that says both "can't
        // read" and "unsupported" is described as damage.
        if (says_any(message, {"unsupported", "unknown file type", "can't place", "cannot place"}))
            return filled(language,
                          "{file} is of a kind that can't be opened or placed here. Save it in another format and "
                          "try again.",
                          {{"file", file}});
    }
    if (auto field = missing_field(message))
        return filled(language, "{field} is needed. Fill it in and try again.",
                      {{"field", field_label(language, *field)}});
    if (const std::size_t range_at = message.find("out of range"); range_at != std::string_view::npos) {
        // The search starts at the phrase itself, so brackets earlier in the message are ignored.
        // "size out of range (1 to 8)" gives "1 to 8".
        const std::size_t open = message.find('(', range_at);
        // A missing opening bracket passes its npos on, so the single test below covers both
        // brackets; without a full pair the sentence names no limits.
        const std::size_t close = open == std::string_view::npos ? open : message.find(')', open);
        if (close != std::string_view::npos) {
            const std::string range = plain_detail(language, registry, message.substr(open + 1, close - open - 1));
            return filled(language, "A value is out of range: it must be {range}. Change it and try again.",
                          {{"range", range}});
        }
        return std::string(i18n::tr(language, "A value is out of range. Change it and try again."));
    }
    return filled(language, "This couldn't be done: {detail}. Check what you entered and try again.",
                  {{"detail", plain_detail(language, registry, message)}});
}

std::string label_of(std::string_view language, const FailureContext& context) {
    // An empty label occurs when failure_context didn't find the command; the general words keep
    // the sentence whole.
    if (context.label.empty()) return std::string(i18n::tr(language, "This action"));
    return std::string(i18n::tr(language, context.label));
}

}  // namespace

std::string window_text(std::string_view language, velmora_engine::cmd::Registry registry, const EngineError& error,
                        const FailureContext& context) {
    // std::visit needs an overload for every error kind, so a new kind without one here stops the
    // build. The views and the reference held here are used only while the call lasts.
    struct Visit {
        std::string_view language;
        velmora_engine::cmd::Registry registry;
        const FailureContext& context;
        std::string operator()(const EngineError::UnknownCommand&) const {
            return std::string(i18n::tr(language, "This action isn't available in this version of Ambrel Zavedu."));
        }
        std::string operator()(const EngineError::Unavailable& e) const {
            // A listed reason has its own translated advice. Any other is cleaned of backticks and
            // made a sentence, so "layer is hidden" would read "Layer is hidden."
            const auto known = std::ranges::find(kReasons, std::string_view(e.reason), &Reason::reason);
            const std::string what = known != kReasons.end() ? std::string(i18n::tr(language, known->sentence))
                                                             : sentence_of(plain_detail(language, registry, e.reason));
            return filled(language, "{label} can't be used now. {reason}",
                          {{"label", label_of(language, context)}, {"reason", what}});
        }
        std::string operator()(const EngineError::InvalidParams& e) const {
            return invalid_text(language, registry, e.message, context);
        }
        std::string operator()(const EngineError::NoDocument&) const {
            return std::string(i18n::tr(language, "There is no document open. Open or create a document first."));
        }
        std::string operator()(const EngineError::Doc& e) const {
            // The document's own texts are written for people already; one about a file or naming a value
            // the way the command surface does is worded as an invalid value is.
            if (!context.file.empty() || e.text.find('`') != std::string::npos)
                return invalid_text(language, registry, e.text, context);
            return e.text;
        }
        // The error's own detail is left out on purpose of the wording: the user sees only the
        // label and what to do next.
        std::string operator()(const EngineError::Internal&) const {
            return filled(language,
                          "Something went wrong in {label}; the document was kept as it was. Try again, and if it "
                          "happens again, save your work and restart Ambrel Zavedu.",
                          {{"label", label_of(language, context)}});
        }
    };
    return std::visit(Visit{language, registry, context}, error.kind());
}

// Reads an error's printed form back into its kind. The text must begin with the form exactly;
// shown_text cuts off what stands before it. There is no failure result, as anything unrecognised
// becomes a Doc error holding the whole text.
EngineError error_of_text(std::string_view text) {
    // Each kind's display form: a lead, the quoted command name, and what follows it.
    auto quoted = [&](std::string_view lead, std::string_view after) -> std::optional<std::pair<std::string, std::string>> {
        if (!text.starts_with(lead)) return std::nullopt;
        const std::size_t close = text.find('`', lead.size());
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = text.substr(close + 1);
        if (!rest.starts_with(after)) return std::nullopt;
        // "command `edit.undo` is not available right now: nothing to undo" yields "edit.undo" and
        // "nothing to undo". The name ends at the first backtick after the lead.
        return std::pair{std::string(text.substr(lead.size(), close - lead.size())),
                         std::string(rest.substr(after.size()))};
    };
    if (auto parts = quoted("invalid parameters for `", ": "))
        return EngineError::invalid_params(std::move(parts->first), std::move(parts->second));
    if (auto parts = quoted("command `", " is not available right now: "))
        return EngineError::unavailable(std::move(parts->first), std::move(parts->second));
    if (auto parts = quoted("internal error in `", " (the document was kept as it was): "))
        return EngineError::internal(std::move(parts->first), std::move(parts->second));
    // With an empty `after` whatever follows the name is returned as the second part, so it must
    // be checked here: trailing text means this isn't the plain form.
    if (auto parts = quoted("unknown command `", ""); parts && parts->second.empty())
        return EngineError::unknown_command(std::move(parts->first));
    if (text == "no active document") return EngineError::no_document();
    return EngineError::doc(std::string(text));
}

// True for text that parses as any kind but Doc, the kind error_of_text falls back to.
bool is_surface_error(std::string_view text) { return !error_of_text(text).is<EngineError::Doc>(); }

// Gathers what window_text needs for its wording. Either field may stay empty: an unknown command
// gives no label, and a command outside "file." gives no file.
FailureContext failure_context(velmora_engine::cmd::Registry registry, std::string_view name,
                               const base::json::Value& params) {
    FailureContext context;
    if (const velmora_engine::cmd::CommandSpec* spec = velmora_engine::cmd::find_in(registry, name)) {
        context.label = std::string(spec->label);
        if (context.label.ends_with("\u2026")) context.label.resize(context.label.size() - 3);
    }
    if (name.starts_with("file.") && params.is_object()) {
        const base::json::Value* path = params.find("path");
        // "name" stands in when "path" is missing or isn't a string. An empty "path" string isn't
        // replaced, and then no file is set.
        if (path == nullptr || !path->is_string()) path = params.find("name");
        // Only the last component is shown: "docs/report.pdf" becomes "report.pdf".
        if (path != nullptr && path->is_string() && !path->as_string().empty())
            context.file = std::filesystem::path(path->as_string()).filename().string();
    }
    return context;
}

std::string shown_text(std::string_view language, velmora_engine::cmd::Registry registry, std::string_view text) {
    // These repeat the openings that error_of_text recognises. A new form has to be added in both
    // places, or it won't be found inside a longer text.
    constexpr std::array<std::string_view, 5> kLeads{"invalid parameters for `", "command `", "internal error in `",
                                                     "unknown command `", "no active document"};
    std::size_t first = std::string_view::npos;
    // npos is the largest value of its type, so a lead that isn't found never wins the minimum,
    // and npos remains only if none is found.
    for (std::string_view lead : kLeads) first = std::min(first, text.find(lead));
    if (first == std::string_view::npos) return std::string(text);
    const std::string_view surface = text.substr(first);
    const EngineError error = error_of_text(surface);
    // A lead alone proves little: "the command `x` failed" contains one but doesn't parse, so the
    // text is returned whole and unchanged.
    if (error.is<EngineError::Doc>()) return std::string(text);
    // Only these two kinds put a label in their sentence, so only their command names are fetched;
    // for the others the context stays empty.
    std::string name;
    if (const auto* unavailable = std::get_if<EngineError::Unavailable>(&error.kind())) name = unavailable->name;
    if (const auto* internal = std::get_if<EngineError::Internal>(&error.kind())) name = internal->name;
    // Text before the error is kept as it was, and everything from the lead on is replaced. The
    // null parameters mean that no file is named in the result.
    return std::string(text.substr(0, first)) + window_text(language, registry, error, failure_context(registry, name, {}));
}

}  // namespace velmora_ui
