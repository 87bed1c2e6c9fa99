#include "doc/attrs/char_enums.hpp"

#include <array>
#include <span>
#include <string>

namespace velmora_doc::attrs {

namespace {

using base::json::Error;
using base::json::ReadOptions;
using base::json::Value;

constexpr std::array<std::string_view, 4> kKerningKinds{"metrics", "optical", "none", "manual"};
constexpr std::array<std::string_view, 2> kLeadingKinds{"auto", "points"};

// The record kit reads "kind" only as a string (or an index in buffered
// content); it may also be given as a plain name is, {"manual": null} ({} for
// the null in buffered content). Such a kind is turned into its string first.
template <class T>
std::expected<T, Error> read_tagged(const Value& v, const ReadOptions& options,
                                    std::span<const std::string_view> kinds) {
    const Value* source = &v;
    Value rewritten;
    if (const base::json::Object* obj = v.if_object()) {
        const Value* kind = obj->find("kind");
        if (kind != nullptr && kind->is_object()) {
            const base::json::Object& name_object = kind->as_object();
            if (name_object.size() != 1)
                return std::unexpected(base::json::invalid_value(*kind, "map with a single key"));
            const auto& [name, payload] = *name_object.begin();
            bool known = false;
            for (std::string_view k : kinds) known = known || k == name;
            if (!known) return std::unexpected(base::json::unknown_variant(name, kinds));
            const base::json::Object* empty = payload.if_object();
            if (!payload.is_null() && !(options.buffered && empty != nullptr && empty->empty()))
                return std::unexpected(base::json::invalid_type(payload, "unit"));
            rewritten = v;
            rewritten.as_object().insert_or_assign("kind", Value(name));
            source = &rewritten;
        }
    }
    auto variant = base::json::read<typename T::Variant>(*source, options);
    if (!variant) return std::unexpected(std::move(variant.error()));
    return std::visit([](auto alternative) { return T(alternative); }, *variant);
}

// Zero of the digits of a language, from the beginning of its name or tag.
struct NativeDigits {
    std::string_view prefix;
    char32_t zero;
};
constexpr std::array<NativeDigits, 23> kNativeDigits{{
    {"arabic", 0x0660},   {"ar-", 0x0660},       {"persian", 0x06F0},  {"farsi", 0x06F0},  {"urdu", 0x06F0},
    {"fa-", 0x06F0},      {"ur-", 0x06F0},       {"hindi", 0x0966},    {"marathi", 0x0966}, {"nepali", 0x0966},
    {"sanskrit", 0x0966}, {"bengali", 0x09E6},   {"punjabi", 0x0A66},  {"gujarati", 0x0AE6}, {"tamil", 0x0BE6},
    {"telugu", 0x0C66},   {"kannada", 0x0CE6},   {"malayalam", 0x0D66}, {"thai", 0x0E50},   {"lao", 0x0ED0},
    {"tibetan", 0x0F20},  {"burmese", 0x1040},   {"khmer", 0x17E0},
}};

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_folded(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (fold_ascii(text[i]) != lower[i]) return false;
    return true;
}

std::optional<char32_t> native_zero(std::string_view language) {
    if (equals_folded(language, "ar")) return 0x0660;
    if (equals_folded(language, "fa") || equals_folded(language, "ur")) return 0x06F0;
    auto starts = [&](std::string_view prefix) {
        return language.size() >= prefix.size() && equals_folded(language.substr(0, prefix.size()), prefix);
    };
    for (const NativeDigits& d : kNativeDigits)
        if (starts(d.prefix)) return d.zero;
    return std::nullopt;
}

}  // namespace

std::optional<double> Kerning::manual_amount() const {
    if (const Manual* m = std::get_if<Manual>(&value_)) return m->value;
    return std::nullopt;
}

std::optional<double> Leading::fixed() const {
    if (const Points* p = std::get_if<Points>(&value_)) return p->value;
    return std::nullopt;
}

char32_t Digits::map(char32_t c, std::string_view language) const {
    char32_t d = 0;
    if (c >= U'0' && c <= U'9') d = c - U'0';
    else if (c >= 0x0660 && c <= 0x0669) d = c - 0x0660;
    else if (c >= 0x06F0 && c <= 0x06F9) d = c - 0x06F0;
    else return c;
    switch (value_) {
        case Default: return c;
        case Arabic: return U'0' + d;
        case Hindi: return 0x0660 + d;
        case Farsi: return 0x06F0 + d;
        case Native: {
            const std::optional<char32_t> zero = native_zero(language);
            return zero ? *zero + d : c;
        }
    }
    return c;
}

namespace detail {

std::expected<Kerning, Error> read_kerning(const Value& v, const ReadOptions& options) {
    return read_tagged<Kerning>(v, options, kKerningKinds);
}
void write_kerning(base::json::Writer& w, const Kerning& k) { base::json::write(w, k.value()); }
std::expected<Value, Error> kerning_value(const Kerning& k) { return base::json::to_value(k.value()); }

std::expected<Leading, Error> read_leading(const Value& v, const ReadOptions& options) {
    return read_tagged<Leading>(v, options, kLeadingKinds);
}
void write_leading(base::json::Writer& w, const Leading& l) { base::json::write(w, l.value()); }
std::expected<Value, Error> leading_value(const Leading& l) { return base::json::to_value(l.value()); }

}  // namespace detail

}  // namespace velmora_doc::attrs
