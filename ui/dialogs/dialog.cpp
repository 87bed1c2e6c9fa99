/*
 * Reads and writes a dialog's fields, which arrive either as JSON values or as the text a user
 * typed. The readers take both forms and answer with an empty result, not an error, when a field
 * is missing or does not parse. Writes go through set_field, also for the character settings, and
 * it compares the Find/Change domain before and after so the caller knows when a running search no
 * longer fits. The remaining helpers work out labels, free style names and whether a field was
 * edited.
 */
#include "ui/dialogs/dialog.hpp"

#include <charconv>
#include <utility>
#include <fmt/format.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/json/writer.hpp"
#include "base/utf8.hpp"
#include "compose/regex.hpp"
#include "doc/style/styles.hpp"
#include "engine/find_context.hpp"
#include "ui/dialogs/find_change.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// What Find/Change searches, as far as the find context cares: the object
// mode, and the domain its find parameters give.
struct FindDomain {
    bool object_mode = false;
    velmora_engine::cmd::find::Domain domain;
    friend bool operator==(const FindDomain&, const FindDomain&) = default;
};

// Goes through find_change_params, so two sets of fields that lead to the same domain compare
// equal even when the raw values differ.
FindDomain find_domain(const Dialog& dialog) {
    return FindDomain{dialog.b("objectMode"), velmora_engine::cmd::find::Domain::from_params(find_change_params(dialog))};
}

// A decimal number with an optional sign and exponent, nothing else.
std::optional<double> dialog_decimal(std::string_view text) {
    text = base::utf8::trim_white_space(text);
    if (text.empty()) return std::nullopt;
    // Keeps out words such as "inf" and "nan", which std::from_chars would accept as numbers.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return std::nullopt;
    // std::from_chars takes no leading plus, so one is dropped here. The check for a following
    // minus stops "+-5" from being read as -5.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing has to use up the whole text: "1.5.2" stops after "1.5" and is refused, and "1e999"
    // is refused as out of range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> dialog_measure(const Value& fields, std::string_view key, velmora_geom::units::Unit unit) {
    const Value* value = fields.find(key);
    if (value == nullptr) return std::nullopt;
    // A JSON number is already in points and ignores the unit. With picas, the number 1 stays 1
    // point while the text "1" becomes 12.
    if (value->is_number()) return value->as_f64();
    if (!value->is_string()) return std::nullopt;
    auto parsed = velmora_geom::units::parse_measure_rel(value->as_string(), unit, std::nullopt);
    if (!parsed) return std::nullopt;
    return *parsed;
}

std::string text_of_value(const Value& value) {
    if (value.is_string()) return value.as_string();
    auto text = base::json::to_compact(value);
    return text ? std::move(*text) : std::string();
}

}  // namespace

bool Dialog::set_field(std::string_view key, Value value) {
    // Only these three keys pay for building the domain twice. The old one must be taken before
    // the write below replaces the value.
    const bool finds = id == "findChange" && (key == "objectMode" || key == "scope" || key == "story");
    const FindDomain before = finds ? find_domain(*this) : FindDomain{};
    // A value that is not an object is replaced by an empty one, because as_object below needs an
    // object.
    if (!fields.is_object()) fields = Object{};
    fields.as_object().insert_or_assign(std::string(key), std::move(value));
    return finds && find_domain(*this) != before;
}

bool Dialog::b(std::string_view key) const {
    const Value* value = fields.find(key);
    return value != nullptr && value->is_bool() && value->as_bool();
}

std::optional<double> Dialog::n(std::string_view key) const {
    const Value* value = fields.find(key);
    if (value == nullptr) return std::nullopt;
    if (value->is_number()) return value->as_f64();
    if (value->is_string()) return dialog_decimal(value->as_string());
    return std::nullopt;
}

std::optional<double> Dialog::m(std::string_view key) const { return dialog_measure(fields, key, unit); }

std::optional<double> Dialog::pt(const Value& fields, std::string_view key) {
    return dialog_measure(fields, key, velmora_geom::units::Unit::points);
}

std::string Dialog::s(std::string_view key) const {
    const Value* value = fields.find(key);
    return value == nullptr ? std::string() : text_of_value(*value);
}

Value CharFields::get(const Dialog& dialog, std::string_view key) const {
    // A field the dialog holds wins whatever its value, so the base shows through only while the
    // key is absent. With neither, the result is a null value.
    if (const Value* own = dialog.fields.find("c." + std::string(key))) return *own;
    if (const Value* shown = base.is_object() ? base.find(key) : nullptr) return *shown;
    return Value();
}

void CharFields::set(Dialog& dialog, std::string_view key, Value value) {
    // The result of set_field can be dropped: a key starting with "c." is none of those that
    // affect the search.
    dialog.set_field("c." + std::string(key), std::move(value));
}

bool edited(const Dialog& dialog, std::string_view key) {
    const Value* shown = dialog.fields.find("_shown");
    const Value* recorded = shown != nullptr && shown->is_object() ? shown->find(key) : nullptr;
    // Without a recorded value the mere presence of the field counts as an edit; with one, a field
    // that has since gone does not.
    if (recorded == nullptr) return (dialog.fields.find(key) != nullptr);
    if (!(dialog.fields.find(key) != nullptr)) return false;
    const std::string now = dialog.s(key);
    const std::string was = text_of_value(*recorded);
    // Both sides are compared as trimmed text, so a recorded number 12 equals a typed " 12 ",
    // while "12.0" counts as edited.
    return base::utf8::trim_white_space(now) != base::utf8::trim_white_space(was);
}

std::string humanize(std::string_view key) {
    std::string out;
    std::size_t at = 0;
    bool first = true;
    while (at < key.size()) {
        const char32_t c = base::utf8::decode(key, at);
        if (first) {
            // Full upper-casing: one character may become several.
            UChar32 mapped[4];
            int count = 0;
            UErrorCode status = U_ZERO_ERROR;
            UChar source[2];
            int32_t length = 0;
            U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(c));
            UChar upper[8];
            const int32_t written = u_strToUpper(upper, 8, source, length, "", &status);
            // A failed or overlong mapping falls back to the character unchanged. Otherwise the
            // UTF-16 result is read back as code points, so "ß" comes out as "SS".
            if (U_SUCCESS(status) && written <= 8) {
                for (int32_t i = 0; i < written && count < 4;) {
                    UChar32 cp = 0;
                    U16_NEXT(upper, i, written, cp);
                    mapped[count++] = cp;
                }
                for (int i = 0; i < count; ++i) base::utf8::append(out, static_cast<char32_t>(mapped[i]));
            } else {
                base::utf8::append(out, c);
            }
            // Each later capital gets its own space and is lowered, so "usePDF" becomes "Use p d
            // f".
            first = false;
        } else if (u_isupper(static_cast<UChar32>(c))) {
            out.push_back(' ');
            base::utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
        } else {
            base::utf8::append(out, c);
        }
    }
    return out;
}

bool regex_ok(std::string_view text) {
    if (text.empty()) return true;
    // The compiled pattern is thrown away; only whether it compiled with default options matters.
    return velmora_compose::regex::Pattern::compile(text, velmora_compose::regex::Options{}).has_value();
}

std::string next_style_name(const velmora_doc::styles::Styles& styles, bool paragraph) {
    const std::string_view stem = paragraph ? "Paragraph Style" : "Character Style";
    const std::size_t count = paragraph ? styles.paragraph.size() : styles.character.size();
    const auto taken = [&](const std::string& name) {
        if (paragraph) {
            for (const auto& style : styles.paragraph)
                if (style.name == name) return true;
        } else {
            for (const auto& style : styles.character)
                if (style.name == name) return true;
        }
        return false;
    };
    // With count styles, at most count of these count + 1 different names can be taken, so one is
    // free. Gaps are filled first: beside "Paragraph Style 1" and "Paragraph Style 3" the result
    // is "Paragraph Style 2".
    for (std::size_t i = 1; i <= count + 1; ++i) {
        std::string name = fmt::format("{} {}", stem, i);
        if (!taken(name)) return name;
    }
    return fmt::format("{} {}", stem, count + 1);
}

}  // namespace velmora_ui::dialogs
