#include "ui/dialogs/dialog.hpp"

#include <utility>

#include "base/json/text.hpp"
#include "base/utf8.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// Every kind that has default fields; all other kinds start with the fields given.
const std::vector<std::pair<std::string_view, Object>>& kind_defaults() {
    static const std::vector<std::pair<std::string_view, Object>> table = {
        {"qrCode", Object{{"type", "url"}, {"content", "https://"}, {"color", "[Black]"}}},
        {"goToPage", Object{{"page", "1"}}},
        {"pdfExport", Object{{"preset", "Desktop Printing"},
                             {"standard", "none"},
                             {"compressImages", false},
                             {"flatten", ""},
                             {"spreads", false},
                             {"bleed", true},
                             {"marksCrop", false},
                             {"marksBleed", false},
                             {"marksPageInfo", false},
                             {"marksWeight", "0.25"},
                             {"marksOffset", "6"},
                             {"tagged", true}}},
        {"insertXref", Object{{"linkTo", "paragraph"}, {"style", ""}, {"target", ""}, {"format", ""}}},
        {"findChange", Object{{"find", ""},
                              {"change", ""},
                              {"grep", false},
                              {"caseSensitive", false},
                              {"wholeWord", false},
                              {"scope", "document"}}},
        {"newDocument", Object{{"preset", "Letter"},
                               {"width", "51p0"},
                               {"height", "66p0"},
                               {"pages", 1},
                               {"facingPages", true},
                               {"columns", 1},
                               {"gutter", "1p0"},
                               {"marginTop", "3p0"},
                               {"marginBottom", "3p0"},
                               {"marginInside", "3p0"},
                               {"marginOutside", "3p0"},
                               {"bleed", "0p0"},
                               {"primaryTextFrame", false}}},
        {"insertTable", Object{{"bodyRows", 4}, {"columns", 4}, {"headerRows", 0}, {"footerRows", 0}}},
    };
    return table;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void normalise_footnote_options(Object& fields) {
    if (const Value* rule = fields.find("rule")) {
        Value taken = *rule;
        fields.erase("rule");
        if (const Object* members = taken.if_object())
            for (const auto& [name, value] : *members) fields.insert_or_assign("rule." + name, value);
    }
    const Value* separator = fields.find("separator");
    std::string text = separator != nullptr && separator->is_string() ? separator->as_string() : std::string();
    text = replace_all(std::move(text), "\t", "^t");
    text = replace_all(std::move(text), "\u2003", "^m");
    text = replace_all(std::move(text), "\u2002", "^>");
    fields.insert_or_assign("separator", std::move(text));
    if (!fields.contains("tab")) fields.insert_or_assign("tab", "numbering");
}

// What Find/Change searches, as far as the find context cares: the object
// mode, and the domain (the document, the selection, or one story).
struct FindDomain {
    bool object_mode = false;
    std::string scope;  // "document", "selection" or "story"
    Value story;
    friend bool operator==(const FindDomain&, const FindDomain&) = default;
};

FindDomain find_domain(const Dialog& dialog) {
    FindDomain domain;
    domain.object_mode = dialog.b("objectMode");
    const std::string scope = dialog.s("scope");
    domain.scope = scope == "selection" || scope == "story" ? scope : "document";
    if (domain.scope == "story") {
        if (const Value* story = dialog.fields.find("story")) domain.story = *story;
    }
    return domain;
}

bool is_identifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

int bracket_step(char c) {
    if (c == '(' || c == '[' || c == '{') return 1;
    if (c == ')' || c == ']' || c == '}') return -1;
    return 0;
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        char32_t c = base::utf8::decode(text, next);
        if (base::utf8::is_white_space(c)) {
            at = next;
            continue;
        }
        std::size_t end = at;
        while (end < text.size()) {
            std::size_t after = end;
            if (base::utf8::is_white_space(base::utf8::decode(text, after))) break;
            end = after;
        }
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<std::string> identifier_choices(std::string_view kind) {
    for (std::string_view word : split_words(kind)) {
        if (word.find('|') == std::string_view::npos) continue;
        std::vector<std::string> parts;
        bool all = true;
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = word.find('|', start);
            const std::string_view part = word.substr(start, bar == std::string_view::npos ? word.npos : bar - start);
            all = all && is_identifier(part);
            parts.emplace_back(part);
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        if (all) return parts;
    }
    return {};
}

// The generic form's value of a dialog field for its command.
Value form_parameter(const Value& field) {
    if (!field.is_string()) return field;
    const std::string_view trimmed = base::utf8::trim_white_space(field.as_string());
    auto parsed = base::json::parse(trimmed);
    if (parsed && !parsed->is_string()) return std::move(*parsed);
    return Value(trimmed);
}

std::expected<Value, std::string> confirm_command_form(VelmoraApp& app, Dialog dialog) {
    const std::string name = dialog.id.substr(4);
    const auto* spec = velmora_engine::cmd::find_command(name);
    const std::string_view params_text = spec != nullptr ? spec->params : std::string_view();
    Object params;
    for (const CommandField& field : command_fields(params_text)) {
        const Value* value = dialog.fields.find(field.name);
        if (value == nullptr) continue;
        if (value->is_string() && base::utf8::trim_white_space(value->as_string()).empty()) continue;
        params.insert_or_assign(field.name, form_parameter(*value));
    }
    auto result = app.run(name, Value(std::move(params)));
    if (!result) {
        dialog.fields.as_object().insert_or_assign("status", result.error());
        app.dialog = std::move(dialog);
    }
    return result;
}

}  // namespace

Dialog Dialog::create(std::string_view kind, Value given) {
    Dialog dialog;
    dialog.id = std::string(kind);
    Object fields = given.is_object() ? std::move(given.as_object()) : Object{};
    for (const auto& [name, defaults] : kind_defaults()) {
        if (name != kind) continue;
        for (const auto& [key, value] : defaults)
            if (!fields.contains(key)) fields.insert_or_assign(key, value);
    }
    if (kind == "paragraphStyleOptions" || kind == "characterStyleOptions") {
        if (!fields.contains("section")) fields.insert_or_assign("section", "general");
    } else if (kind == "footnoteOptions") {
        normalise_footnote_options(fields);
    } else if (kind == "frameSize") {
        for (std::string_view key : {"width", "height"}) {
            const Value* value = fields.find(key);
            if (value != nullptr && value->is_number())
                fields.insert_or_assign(std::string(key), velmora_geom::units::format_measure_prec(
                                                              value->as_f64(), velmora_geom::units::Unit::picas, 3));
        }
    }
    dialog.fields = Value(std::move(fields));
    return dialog;
}

bool Dialog::set_field(std::string_view key, Value value) {
    const bool finds = id == "findChange" && (key == "objectMode" || key == "scope" || key == "story");
    const FindDomain before = finds ? find_domain(*this) : FindDomain{};
    fields.as_object().insert_or_assign(std::string(key), std::move(value));
    return finds && find_domain(*this) != before;
}

std::string Dialog::s(std::string_view key) const {
    const Value* value = fields.find(key);
    if (value == nullptr) return {};
    if (value->is_string()) return value->as_string();
    auto text = base::json::to_compact(*value);
    return text ? std::move(*text) : std::string();
}

bool Dialog::b(std::string_view key) const {
    const Value* value = fields.find(key);
    return value != nullptr && value->is_bool() && value->as_bool();
}

std::vector<CommandField> command_fields(std::string_view params) {
    const std::size_t open = params.find('{');
    if (open == std::string_view::npos) return {};
    int depth = 0;
    std::size_t end = params.size();
    for (std::size_t i = open; i < params.size(); ++i) {
        depth += bracket_step(params[i]);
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
        depth += bracket_step(content[i]);
        if (content[i] == ',' && depth == 0) {
            segments.push_back(content.substr(start, i - start));
            start = i + 1;
        }
    }
    segments.push_back(content.substr(start));

    std::vector<CommandField> fields;
    for (std::string_view raw : segments) {
        const std::string_view segment = base::utf8::trim_white_space(raw);
        std::size_t name_end = 0;
        while (name_end < segment.size()) {
            std::size_t next = name_end;
            const char32_t c = base::utf8::decode(segment, next);
            if (base::utf8::is_white_space(c) || c == '(' || c == ':') break;
            name_end = next;
        }
        std::string_view name = segment.substr(0, name_end);
        std::string_view rest = base::utf8::trim_white_space(segment.substr(name_end));
        if (rest.size() > 1 && rest.front() == '(' && rest.back() == ')') {
            rest = rest.substr(1, rest.size() - 2);
        } else if (!rest.empty() && rest.front() == ':') {
            rest = rest.substr(1);
        }
        CommandField field;
        field.kind = std::string(base::utf8::trim_white_space(rest));
        field.optional = name.ends_with('?');
        while (name.ends_with('?')) name.remove_suffix(1);
        if (!is_identifier(name)) continue;
        bool repeated = false;
        for (const CommandField& earlier : fields) repeated = repeated || earlier.name == name;
        if (repeated) continue;
        field.name = std::string(name);
        const std::string_view kind = field.kind;
        field.boolean = kind.starts_with("bool") || kind.starts_with("true|false") ||
                        (kind.starts_with("true") && kind.size() <= 5);
        if (!field.boolean) field.choices = identifier_choices(kind);
        fields.push_back(std::move(field));
    }
    return fields;
}

std::expected<Value, std::string> confirm(VelmoraApp& app) {
    if (!app.dialog) return std::unexpected(std::string("no dialog open"));
    Dialog dialog = std::move(*app.dialog);
    app.dialog.reset();
    if (dialog.id == "alert") return Value();
    // The confirmations of the other kinds come with their dialogs.
    if (dialog.id.starts_with("cmd:")) return confirm_command_form(app, std::move(dialog));
    return std::unexpected("unknown dialog " + dialog.id);
}

void cancel(VelmoraApp& app) {
    if (!app.dialog) return;
    if (app.dialog->id == "findChange") app.session.find.reset();
    const bool previewed = app.dialog->fields.find("_previewed") != nullptr;
    app.dialog.reset();
    if (previewed) app.session.cancel_interaction();
}

}  // namespace velmora_ui::dialogs
