// The open modal dialog as a value: a kind and its fields; creating one with
// the kind's defaults, setting a field, and what OK and Cancel do.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "geom/units.hpp"

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::dialogs {

struct Dialog {
    // The kind: "findChange", "preferences", ... or "cmd:" and a command name.
    std::string id;
    // Always an object: field name to value.
    base::json::Value fields = base::json::Object{};
    // The unit of bare numbers typed into measurement fields.
    velmora_geom::units::Unit unit = velmora_geom::units::Unit::picas;

    // A dialog of `kind`: the given fields (an object; anything else counts
    // as none) over the kind's default fields, normalised for the kinds that
    // need it.
    static Dialog create(std::string_view kind, base::json::Value given);

    // Stores a field; true when the change alters what Find/Change searches
    // (its object mode or its domain), so the caller drops the find context.
    bool set_field(std::string_view key, base::json::Value value);

    // The field as text: a string itself, any other value as compact JSON,
    // "" when absent.
    [[nodiscard]] std::string s(std::string_view key) const;
    // True only for a JSON true.
    [[nodiscard]] bool b(std::string_view key) const;
};

// Written as {"id", "fields"}; the unit is not written.
constexpr auto json_form(base::json::Tag<Dialog>) {
    using namespace base::json;
    return record<Dialog>("Dialog", field("id", &Dialog::id), field("fields", &Dialog::fields));
}

// One parameter of a command's form, read from its parameter text.
struct CommandField {
    std::string name;
    std::vector<std::string> choices;
    std::string kind;
    bool optional = false;
    bool boolean = false;
    friend bool operator==(const CommandField&, const CommandField&) = default;
};

// The parameters of the first brace group of a command's parameter text.
[[nodiscard]] std::vector<CommandField> command_fields(std::string_view params);

// OK of the open dialog: its result, or an error text.
std::expected<base::json::Value, std::string> confirm(VelmoraApp& app);
// Cancel of the open dialog (undoes a live preview); nothing when none is open.
void cancel(VelmoraApp& app);

}  // namespace velmora_ui::dialogs
