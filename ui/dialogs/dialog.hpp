// The open modal dialog as a value: a kind and its fields; creating one with
// the kind's defaults, setting a field, and the typed readers that bodies and
// confirmations read fields back with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/json/value.hpp"
#include "geom/units.hpp"

namespace velmora_doc::styles {
struct Styles;
}

namespace velmora_ui::dialogs {

// Keyboard focus among the fields a dialog's body binds: the field holding it, whether that field still has
// to take the keyboard (1: ask in this drawing; 2: asked, until its editor is active), and the fields in
// the order the body last drew them (its reading order) and is drawing them now.
struct DialogFocus {
    std::string held;
    int to_take = 0;
    std::vector<std::string> order;
    std::vector<std::string> drawing;
    // Characters typed while the held text field was still taking the keyboard, for it once it has.
    std::u32string typed;
    // The toolkit's id of the bound text field last seen editing (Tab in another editor is the toolkit's).
    std::uint32_t editing = 0;
    // Where the stops were last drawn, and are being drawn now: each key with its box (left, top, width,
    // height, in window points), for the inspection report.
    std::vector<std::pair<std::string, std::array<float, 4>>> boxes;
    std::vector<std::pair<std::string, std::array<float, 4>>> drawing_boxes;
    // Where the bottom row's buttons ("ok", "cancel", "discard") were last drawn, boxed as the stops are.
    std::vector<std::pair<std::string, std::array<float, 4>>> buttons;
};

struct Dialog {
    // The kind: "findChange", "preferences", ... or "cmd:" and a command name.
    std::string id;
    // Always an object: field name to value.
    base::json::Value fields = base::json::Object{};
    // The unit of bare numbers typed into measurement fields.
    velmora_geom::units::Unit unit = velmora_geom::units::Unit::picas;
    // Where Tab and Shift+Tab have put the keyboard (not written with the fields).
    DialogFocus focus;

    // A dialog of `kind`: the given fields (an object; anything else counts
    // as none) over the kind's default fields, normalised for the kinds that
    // need it. The unit is picas.
    static Dialog create(std::string_view kind, base::json::Value given);

    // Stores a field; true when the change alters what Find/Change searches
    // (its object mode or its domain), so the caller drops the find context.
    bool set_field(std::string_view key, base::json::Value value);

    // True only for a JSON true.
    [[nodiscard]] bool b(std::string_view key) const;
    // A JSON number, or a text (trimmed) that reads as a decimal number.
    [[nodiscard]] std::optional<double> n(std::string_view key) const;
    // Points: a JSON number as it is, a text through the measurement parser
    // with the dialog's unit for bare numbers.
    [[nodiscard]] std::optional<double> m(std::string_view key) const;
    // As `m` over a bare field map, bare numbers in points.
    [[nodiscard]] static std::optional<double> pt(const base::json::Value& fields, std::string_view key);
    // The field as text: a string itself, any other value as compact JSON,
    // "" when absent.
    [[nodiscard]] std::string s(std::string_view key) const;
};

// Written as {"id", "fields"}; the unit is not written.
constexpr auto json_form(base::json::Tag<Dialog>) {
    using namespace base::json;
    return record<Dialog>("Dialog", field("id", &Dialog::id), field("fields", &Dialog::fields));
}

// The character settings of the style dialogs: fields "c." + setting name,
// shown over the values of `base` while the dialog holds none of its own.
struct CharFields {
    const ::base::json::Value& base;
    // The edited style stores only what it overrides (character styles).
    bool sparse = false;

    [[nodiscard]] ::base::json::Value get(const Dialog& dialog, std::string_view key) const;
    static void set(Dialog& dialog, std::string_view key, ::base::json::Value value);
};

// Whether the user changed a field from what the dialog showed when it was
// filled in (the "_shown" record); without a record, whether it is present.
[[nodiscard]] bool edited(const Dialog& dialog, std::string_view key);
// "caseSensitive" → "Case sensitive".
[[nodiscard]] std::string humanize(std::string_view key);
// True for the empty text, else whether the text compiles as a regular expression.
[[nodiscard]] bool regex_ok(std::string_view text);
// The first free "Paragraph Style n" (or "Character Style n").
[[nodiscard]] std::string next_style_name(const velmora_doc::styles::Styles& styles, bool paragraph);

// A PDF file picked for the Place PDF dialog, waiting for its confirmation.
struct PendingPdfImport {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // The serial number of the document the import was started from.
    std::uint64_t doc_serial = 0;
    // "place" or "open".
    std::string request;
};

}  // namespace velmora_ui::dialogs
