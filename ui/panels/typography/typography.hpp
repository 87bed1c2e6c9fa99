// The Typography panel: the OpenType features and stylistic sets that the
// fonts of the selected text offer, each with whether it is applied to none,
// some or all of the selection, turned on and off with three-state check
// boxes. All clicks of a frame go out as one "type.feature" command.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::typography {

// How much of the selection a feature concerns: none, some or all of it.
enum class Tri : std::uint8_t { None = 0, Some = 1, All = 2 };
// "some" and "all" as themselves, any other text as none.
[[nodiscard]] Tri tri_of(std::string_view word);

struct Feature {
    Tri applied = Tri::None;
    Tri available = Tri::None;
    friend bool operator==(const Feature&, const Feature&) = default;
};

struct Set {
    std::string tag;
    std::optional<std::string> name;
    std::uint32_t set = 0;
    Tri applied = Tri::None;
    Tri available = Tri::None;
    friend bool operator==(const Set&, const Set&) = default;
};

struct Offered {
    std::vector<Set> sets;
    // Every offered feature by tag, the stylistic sets' included.
    std::map<std::string, Feature, std::less<>> features;

    // The features of the tags that are offered, in the order of the tags.
    [[nodiscard]] std::vector<Feature> choice(std::span<const std::string_view> tags) const;
    // What the "type.openTypeFeatures" answer offers; malformed entries are skipped.
    [[nodiscard]] static Offered read(const base::json::Value& answer);
};

// The features to turn on or off in this frame, by tag.
using Changes = std::map<std::string, bool, std::less<>>;

struct SwitchRow {
    std::string_view tag;
    std::string_view label;
};
struct ChoiceRow {
    std::string_view label;
    std::span<const std::string_view> tags;
};

// One three-state check box: checked for all, the mixed mark for some; the
// label in italics when only some of the selection offers the feature. The
// flag to send when clicked (off when it was applied everywhere, else on).
std::optional<bool> tri_checkbox(std::string_view label, Tri applied, Tri available);
// One check box per table row whose tag is offered.
void switches(std::string_view language, const std::map<std::string, Feature, std::less<>>& features,
              std::span<const SwitchRow> table, Changes& changes);
// One check box per choice with an offered tag; choices of a table exclude each other.
void choices(std::string_view language, const Offered& offered, std::span<const ChoiceRow> table, Changes& changes);
// "Alternate a (ss03)", or "Stylistic Set 03" for a set without a name.
[[nodiscard]] std::string set_label(std::string_view language, const Set& set);

// The panel's seven sections for what is offered; clicks go into `changes`.
void sections(std::string_view language, const Offered& offered, Changes& changes);

// The panel body.
void show(PanelsApp& app);

}  // namespace velmora_ui::panels::typography
