// Reads a small declared record from arbitrary JSON text (the first byte picks
// plain or buffered reading). Whatever reads must write, through both text
// writers and the value tree, into something that reads back as the same record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/parse.hpp"
#include "base/json/record.hpp"
#include "base/shared.hpp"

namespace fuzz_record {

using base::json::Tag;

enum class Cap { Butt, Round, Square };
// Kept in the namespace of its type, so that an unqualified call with a Tag<Cap> finds it by
// argument-dependent lookup. The same holds for the other overloads here.
constexpr auto json_form(Tag<Cap>) {
    using namespace base::json;
    return enumeration<Cap>("Cap", value("butt", Cap::Butt), value("round", Cap::Round), value("square", Cap::Square));
}

struct Solid {
    bool operator==(const Solid&) const = default;
};
struct Dashed {
    std::vector<double> pattern;
    bool operator==(const Dashed&) const = default;
};
struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
};
// Derived from the variant, with a default of its own.
struct StrokeType : std::variant<Solid, Dashed, Named> {
    using variant::variant;
    // A plain variant would start as its first alternative, Solid; this one starts as Dashed with
    // the pattern 3, 2.
    StrokeType() : variant(Dashed{{3, 2}}) {}
};
constexpr auto json_form(Tag<Solid>) { return base::json::unit_variant<Solid>("StrokeType::Solid"); }
constexpr auto json_form(Tag<Dashed>) {
    using namespace base::json;
    return struct_variant<Dashed>("StrokeType::Dashed", field("pattern", &Dashed::pattern));
}
constexpr auto json_form(Tag<Named>) {
    using namespace base::json;
    return struct_variant<Named>("StrokeType::Named", field("name", &Named::name));
}
constexpr auto json_form(Tag<StrokeType>) {
    using namespace base::json;
    // The tag sits among the alternative's own fields, as in {"kind": "dashed", "pattern": [3,
    // 2]}.
    return internally_tagged<StrokeType>("StrokeType", "kind", alt<Solid>("solid"), alt<Dashed>("dashed"),
                                         alt<Named>("named"));
}

struct Auto {
    bool operator==(const Auto&) const = default;
};
struct Points {
    double value = 0;
    bool operator==(const Points&) const = default;
};
// "kind" may also be {"auto": null}.
using Leading = std::variant<Auto, Points>;
constexpr auto json_form(Tag<Auto>) { return base::json::unit_variant<Auto>("Leading::Auto"); }
constexpr auto json_form(Tag<Points>) { return base::json::newtype(&Points::value); }
// Leading is only an alias of a std::variant, yet lookup still reaches this overload through the
// namespace of Auto and Points.
constexpr auto json_form(Tag<Leading>) {
    using namespace base::json;
    // Tag and content have a key each here, and Points is a newtype, so its content is the bare
    // number: {"kind": "points", "value": 1.5}.
    return adjacently_tagged<Leading>("Leading", "kind", "value", alt<Auto>("auto"), alt<Points>("points"))
        .tag_as_enumeration();
}

struct Stroke {
    float weight = 1.0f;
    Cap cap = Cap::Butt;
    StrokeType type;
    std::optional<Leading> leading;
    base::json::Nullable<double> spacing;
    // Three states that compare unequal: no label, a label holding nothing, and a text. A round
    // trip has to keep them apart.
    std::optional<std::optional<std::string>> label;
    std::map<std::uint32_t, std::string> labels;
    std::array<double, 4> insets{};
    std::pair<std::string, std::int8_t> tag;
    std::uint16_t count = 0;
    bool visible = true;
    base::json::Value extra;
    // Makes the record recursive, so nested input takes the reader and the writers through whole
    // trees of strokes.
    std::vector<base::Shared<Stroke>> children;
    // The round-trip checks rest on this comparison. A member added without a field in the form
    // below would keep its default on both sides and compare equal, untested.
    bool operator==(const Stroke&) const = default;
};
constexpr auto json_form(Tag<Stroke>) {
    using namespace base::json;
    // A field left out on writing has to come back the same on reading: a count of 0 or an empty
    // labels leaves no key, and the default restores it. A skip condition and its default must
    // therefore be changed together.
    return record<Stroke>("Stroke", field("weight", &Stroke::weight).or_default().skip_if_default(),
                          field("cap", &Stroke::cap).or_default(), field("type", &Stroke::type),
                          field("leading", &Stroke::leading).skip_if_none(), field("spacing", &Stroke::spacing),
                          field("label", &Stroke::label).skip_if_none(),
                          field("labels", &Stroke::labels).or_default().skip_if_empty(),
                          field("insets", &Stroke::insets).or_default(), field("tag", &Stroke::tag).or_default(),
                          field("count", &Stroke::count).or_default().skip_if_zero(),
                          field("visible", &Stroke::visible).or_default(),
                          field("extra", &Stroke::extra).or_default(),
                          field("children", &Stroke::children).or_default().skip_if_empty())
        .in_sequence_when_buffered();
}

}  // namespace fuzz_record

// Input that does not parse or read ends the run normally with 0; a broken expectation aborts,
// which the fuzzer records as a crash. Nothing is kept between calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace base::json;
    // Guards both the look at data[0] and the unsigned size - 1 below, which would wrap around at
    // 0.
    if (size == 0) return 0;
    // Only the lowest bit counts: 0x02 reads plain, 0x03 buffered.
    const ReadOptions options{.buffered = (data[0] & 1) != 0};
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto value = parse(text);
    if (!value) return 0;
    auto stroke = read<fuzz_record::Stroke>(*value, options);
    if (!stroke) {
        // Valid JSON may still fail to be a Stroke, but the error must then say something.
        if (stroke.error().text().empty()) std::abort();
        return 0;
    }
    // Parsed input holds no non-finite number, so no writer may fail.
    auto pretty = write_pretty(*stroke);
    auto compact = write_compact(*stroke);
    auto tree = to_value(*stroke);
    if (!pretty || !compact || !tree) std::abort();
    for (const std::string* written : {&*pretty, &*compact}) {
        auto again = parse(*written);
        if (!again) std::abort();
        // Read with the default options whatever the first byte chose, so a record first read
        // buffered must also equal its rereading without that choice.
        auto back = read<fuzz_record::Stroke>(*again);
        if (!back || !(*back == *stroke)) std::abort();
    }
    // The tree is read directly, with no text in between, which tests to_value apart from the
    // writers and the parser.
    auto back = read<fuzz_record::Stroke>(*tree);
    if (!back || !(*back == *stroke)) std::abort();
    return 0;
}
