// What a page item holds (nothing yet, a story's text, a placed graphic, or a
// group of further items), and the records that hang beside it: playback
// options of placed media and the link of a live caption to its source.
//
// Plain data. A group holds its members as shared records, in stacking order.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"
#include "base/shared.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/ids.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace velmora_doc::item {

struct Item;

// An empty frame or a plain shape.
struct Unassigned {
    friend bool operator==(const Unassigned&, const Unassigned&) = default;
};

// A text frame: the story whose text flows through it, and its settings.
struct TextFrame {
    ids::StoryId story = 0;
    TextFrameOptions options;

    friend bool operator==(const TextFrame&, const TextFrame&) = default;
};

// Frame-fitting rules.
enum class Fitting : std::uint8_t { None, FillProportionally, FitProportionally, FitContentToFrame, CenterContent };

// A placed graphic: an embedded asset with its natural size, its transform
// into the frame, and how it is fitted. Table cells hold the same record.
struct Graphic {
    ids::AssetId asset = 0;
    // Natural width and height in the graphic's own units (pixels for a raster image).
    std::array<double, 2> size{};
    // Maps the graphic's own coordinates, in which it covers (0, 0) to
    // (width, height), into the frame's own coordinates.
    velmora_geom::Affine xf;
    // Applied again whenever the frame's size changes; None keeps it in place.
    Fitting auto_fit = Fitting::None;
    // Reference point of fitting, 0 to 8 row by row from the top left; above 8
    // counts as the bottom row, column n mod 3.
    std::uint8_t fit_align = 4;
    // How far the fitted graphic reaches beyond each frame edge (top, left,
    // bottom, right); negative leaves that much space.
    std::array<double, 4> crop{};

    // The new transform that fits the graphic into `frame` (in the frame's own
    // coordinates, grown by the crop) by `rule`; none when nothing is to
    // change: rule None, a size or target area without extent, or a result
    // that is not finite.
    [[nodiscard]] std::optional<velmora_geom::Affine> fitted(const velmora_geom::Rect& frame, Fitting rule) const;

    friend bool operator==(const Graphic&, const Graphic&) = default;
};

// The members of a group. Reading one refuses items that would lie deeper
// than kMaxGroupDepth (item.hpp) and reads each member exactly as an item of a
// spread is read; dropping the last handle on a deep tree frees it without
// recursion. A spread's own item list is a plain vector, not this.
class GroupMembers : public std::vector<base::Shared<Item>> {
public:
    using std::vector<base::Shared<Item>>::vector;
    GroupMembers() = default;
    GroupMembers(std::vector<base::Shared<Item>> items) : vector(std::move(items)) {}
    GroupMembers(const GroupMembers&) = default;
    GroupMembers(GroupMembers&&) noexcept = default;
    GroupMembers& operator=(const GroupMembers&) = default;
    GroupMembers& operator=(GroupMembers&&) noexcept = default;
    ~GroupMembers();
};

struct Group {
    GroupMembers items;

    friend bool operator==(const Group& a, const Group& b);
};

using Content = std::variant<Unassigned, TextFrame, Graphic, Group>;

// Playback options of a placed video or sound.
struct MediaOptions {
    bool play_on_page_load = false;
    bool loop = false;
    bool controls = false;
    // The still image drawn in place of the media wherever the frame is drawn.
    std::optional<ids::AssetId> poster;

    friend bool operator==(const MediaOptions&, const MediaOptions&) = default;
};

// A caption frame's link to the item it describes; the caption commands fill
// the frame's story from the template.
struct LiveCaption {
    ids::ItemId source = 0;
    std::string template_text;

    friend bool operator==(const LiveCaption&, const LiveCaption&) = default;
};

// The MIME type of a video or sound file by the extension of its name (ASCII
// letters in any case); none for any other file.
[[nodiscard]] std::optional<std::string_view> media_mime(std::string_view name);

// --- JSON forms ----------------------------------------------------------------

namespace content_json {
std::expected<GroupMembers, base::json::Error> read_members(const base::json::Value& v,
                                                            const base::json::ReadOptions& options);
void write_members(base::json::Writer& w, const GroupMembers& members);
std::expected<base::json::Value, base::json::Error> members_to_value(const GroupMembers& members);
}  // namespace content_json

constexpr auto json_form(base::json::Tag<GroupMembers>) {
    return base::json::custom<GroupMembers>("a sequence", content_json::read_members, content_json::write_members,
                                            content_json::members_to_value);
}

constexpr auto json_form(base::json::Tag<Unassigned>) {
    return base::json::unit_variant<Unassigned>("Content::Unassigned");
}

constexpr auto json_form(base::json::Tag<TextFrame>) {
    using base::json::field;
    return base::json::record<TextFrame>("TextFrame", field("story", &TextFrame::story),
                                         field("options", &TextFrame::options).or_default());
}

constexpr auto json_form(base::json::Tag<Fitting>) {
    using base::json::value;
    using F = Fitting;
    return base::json::enumeration<F>(
        "Fitting", value("none", F::None), value("fillProportionally", F::FillProportionally),
        value("fitProportionally", F::FitProportionally), value("fitContentToFrame", F::FitContentToFrame),
        value("centerContent", F::CenterContent));
}

constexpr auto json_form(base::json::Tag<Graphic>) {
    using base::json::field;
    using T = Graphic;
    return base::json::record<T>("Graphic", field("asset", &T::asset), field("size", &T::size), field("xf", &T::xf),
                                 field("autoFit", &T::auto_fit).or_default(),
                                 field("fitAlign", &T::fit_align).or_default(), field("crop", &T::crop).or_default());
}
BASE_JSON_DECLARE_CODEC(Graphic);

constexpr auto json_form(base::json::Tag<Group>) {
    return base::json::struct_variant<Group>("Content::Group", base::json::field("items", &Group::items));
}

// {"type": "graphic", ...the variant's fields}, the tag anywhere among the
// keys; every field is always written.
constexpr auto json_form(base::json::Tag<Content>) {
    using base::json::alt;
    return base::json::internally_tagged<Content>("Content", "type", alt<Unassigned>("unassigned"),
                                                  alt<TextFrame>("text"), alt<Graphic>("graphic"), alt<Group>("group"));
}
BASE_JSON_DECLARE_CODEC(Content);

constexpr auto json_form(base::json::Tag<MediaOptions>) {
    using base::json::field;
    using T = MediaOptions;
    return base::json::record<T>("MediaOptions", field("playOnPageLoad", &T::play_on_page_load).or_default(),
                                 field("loop", &T::loop).or_default(), field("controls", &T::controls).or_default(),
                                 field("poster", &T::poster).skip_if_none());
}

constexpr auto json_form(base::json::Tag<LiveCaption>) {
    using base::json::field;
    return base::json::record<LiveCaption>("LiveCaption", field("source", &LiveCaption::source),
                                           field("template", &LiveCaption::template_text));
}

}  // namespace velmora_doc::item
