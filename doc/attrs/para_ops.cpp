// Counting and merging sparse paragraph attributes; applying them to, comparing
// and summarising resolved properties. All go attribute by attribute through
// the table of para_props.hpp, which gives both records their JSON forms too.
#include <vector>

#include "doc/attrs/para_attrs.hpp"
#include "doc/attrs/para_props.hpp"
#include "doc/attrs/para_slots.hpp"
#include "doc/attrs/slot_readers.hpp"

namespace velmora_doc::attrs {

const AttrTable& para_attr_table() { return edited_attr_table<kParaAttrSlots>(); }

std::size_t ParaAttrs::count() const { return para_attr_table().count(this); }

void ParaAttrs::merge(const ParaAttrs& overlay) { para_attr_table().merge(this, &overlay); }

void ParaProps::apply(const ParaAttrs& attrs) { para_attr_table().apply(this, &attrs); }

ParaAttrs ParaProps::delta(const ParaProps& to) const {
    ParaAttrs out;
    para_attr_table().delta(this, &to, &out);
    return out;
}

ParaAttrs ParaProps::common(std::span<const std::reference_wrapper<const ParaProps>> records) {
    ParaAttrs out;
    std::vector<const void*> addresses;
    addresses.reserve(records.size());
    for (const ParaProps& p : records) addresses.push_back(&p);
    para_attr_table().common(addresses, &out);
    return out;
}

BASE_JSON_DEFINE_CODEC_AS(ParaAttrs, kParaAttrSlots.sparse_form("ParaAttrs"));
BASE_JSON_DEFINE_CODEC_AS(ParaProps, kParaAttrSlots.resolved_form("ParaProps"));

BASE_JSON_DEFINE_CODEC(NestedUntil);
BASE_JSON_DEFINE_CODEC(NestedStyle);
BASE_JSON_DEFINE_CODEC(Rule);

namespace span_columns {
BASE_JSON_DEFINE_CODEC(SpanColumns);
}  // namespace span_columns

}  // namespace velmora_doc::attrs
