// The codecs of items and of what they hold: fills, strokes and their types,
// effects, frame options, button actions, placed content and the members of
// groups, whose reader refuses groups nested deeper than the model allows.
#include <cstddef>

#include "base/json/record.hpp"
#include "doc/item/content.hpp"
#include "doc/item/effects.hpp"
#include "doc/item/fill.hpp"
#include "doc/item/frame_options.hpp"
#include "doc/item/interactive.hpp"
#include "doc/item/item.hpp"
#include "doc/item/stroke.hpp"
#include "doc/item/stroke_type.hpp"

namespace velmora_doc::item {

namespace {

// How many group members' lists the reader on this thread is inside: the
// depth at which the items of the list being read lie.
thread_local std::size_t tl_member_list_depth = 0;

class MemberListDepth {
public:
    MemberListDepth() { ++tl_member_list_depth; }
    ~MemberListDepth() { --tl_member_list_depth; }
    MemberListDepth(const MemberListDepth&) = delete;
    MemberListDepth& operator=(const MemberListDepth&) = delete;
};

}  // namespace

namespace content_json {

std::expected<GroupMembers, base::json::Error> read_members(const base::json::Value& v,
                                                            const base::json::ReadOptions&) {
    const base::json::Array* list = v.if_array();
    if (list != nullptr && !list->empty() && tl_member_list_depth >= kMaxGroupDepth) {
        return std::unexpected(base::json::Error(ItemError{ItemError::Kind::TooDeep}.text()));
    }
    MemberListDepth deeper;
    // Members read exactly as the items of a spread: not as buffered content.
    auto items = base::json::read<std::vector<base::Shared<Item>>>(v);
    if (!items) return std::unexpected(std::move(items.error()));
    return GroupMembers(std::move(*items));
}

void write_members(base::json::Writer& w, const GroupMembers& members) {
    base::json::write(w, static_cast<const std::vector<base::Shared<Item>>&>(members));
}

std::expected<base::json::Value, base::json::Error> members_to_value(const GroupMembers& members) {
    return base::json::to_value(static_cast<const std::vector<base::Shared<Item>>&>(members));
}

}  // namespace content_json

BASE_JSON_DEFINE_CODEC(Effects);
BASE_JSON_DEFINE_CODEC(TextFrameOptions);
BASE_JSON_DEFINE_CODEC(ButtonAction);
BASE_JSON_DEFINE_CODEC(Fill);
BASE_JSON_DEFINE_CODEC(TextWrap);
BASE_JSON_DEFINE_CODEC(Stroke);
BASE_JSON_DEFINE_CODEC(StrokeType::Kind);
BASE_JSON_DEFINE_CODEC(StrokeType);
BASE_JSON_DEFINE_CODEC(Graphic);
BASE_JSON_DEFINE_CODEC(Content);
BASE_JSON_DEFINE_CODEC_COMPACT_IN_FILES(kCompactItemsVersion, Item);

}  // namespace velmora_doc::item
