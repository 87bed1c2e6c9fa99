#include "doc/attrs/para_ops.hpp"

namespace velmora_doc::attrs {

std::size_t ParaAttrs::count() const {
    std::size_t n = 0;
    para_fields::for_each([&](auto sparse, auto) { n += (this->*sparse).has_value() ? 1 : 0; });
    return n;
}

void ParaAttrs::merge(const ParaAttrs& overlay) {
    para_fields::for_each([&](auto sparse, auto) {
        if ((overlay.*sparse).has_value()) this->*sparse = overlay.*sparse;
    });
}

void ParaProps::apply(const ParaAttrs& attrs) {
    para_fields::for_each([&](auto sparse, auto resolved) {
        if ((attrs.*sparse).has_value()) this->*resolved = *(attrs.*sparse);
    });
}

ParaAttrs ParaProps::delta(const ParaProps& to) const {
    ParaAttrs out;
    para_fields::for_each([&](auto sparse, auto resolved) {
        // Written as "not equal" so that a NaN, equal to nothing, always differs.
        if (!(to.*resolved == this->*resolved)) (out.*sparse).emplace(to.*resolved);
    });
    return out;
}

ParaAttrs ParaProps::common(std::span<const std::reference_wrapper<const ParaProps>> records) {
    ParaAttrs out;
    if (records.empty()) return out;
    const ParaProps& first = records.front();
    para_fields::for_each([&](auto sparse, auto resolved) {
        for (const ParaProps& other : records.subspan(1))
            if (!(other.*resolved == first.*resolved)) return;
        (out.*sparse).emplace(first.*resolved);
    });
    return out;
}

BASE_JSON_DEFINE_CODEC(ParaAttrs);
BASE_JSON_DEFINE_CODEC(ParaProps);

BASE_JSON_DEFINE_CODEC(NestedUntil);
BASE_JSON_DEFINE_CODEC(NestedStyle);
BASE_JSON_DEFINE_CODEC(Rule);

namespace span_columns {
BASE_JSON_DEFINE_CODEC(SpanColumns);
}  // namespace span_columns

}  // namespace velmora_doc::attrs
