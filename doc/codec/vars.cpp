// The codecs of text variables, written flat (the kind's keys beside the
// variable's own), and of data merge settings.
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/json/record.hpp"
#include "doc/vars/datamerge.hpp"
#include "doc/vars/vars.hpp"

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

}  // namespace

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

namespace velmora_doc::datamerge {

BASE_JSON_DEFINE_CODEC(DataSource);
BASE_JSON_DEFINE_CODEC(Placeholder);
BASE_JSON_DEFINE_CODEC(MergeOptions);
BASE_JSON_DEFINE_CODEC(DataMerge);

}  // namespace velmora_doc::datamerge
