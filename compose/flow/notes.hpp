// Footnotes in composition (filled in below).
#pragma once

#include <cstddef>

namespace velmora_compose::flow {
struct Ctx;
}

namespace velmora_compose::notes {

class Notes {
public:
    void mark(std::size_t para) { (void)para; }
    void restore(std::size_t para) { (void)para; }
    void finish(flow::Ctx& ctx) { (void)ctx; }
};

}  // namespace velmora_compose::notes
