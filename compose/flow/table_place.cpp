#include "compose/flow/flow_state.hpp"

namespace velmora_compose::flow {

TableOutcome table_para(Ctx& ctx, std::size_t p, const ParaProps& props) {
    (void)ctx;
    (void)p;
    (void)props;
    return TableOutcome::Placed;
}

}  // namespace velmora_compose::flow
