// Any bytes through EPS recognition, the bounding box and the proxy.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "images/eps.hpp"

// Checks two promises of eps.hpp: a box has finite, positive sides, and a proxy with bytes in it
// exists exactly when a box does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)velmora_images::eps::is_eps(bytes);
    const auto box = velmora_images::eps::bounding_box(bytes);
    if (box && !(box->llx < box->urx && box->lly < box->ury && std::isfinite(box->urx - box->llx) &&
                 std::isfinite(box->ury - box->lly))) {
        std::abort();
    }
    const auto proxy = velmora_images::eps::eps_proxy(bytes);
    // A box without a proxy aborts as well, so a placeholder that fails to encode counts as a
    // failure here.
    if (proxy.has_value() != box.has_value() || (proxy && proxy->bytes.empty())) std::abort();
    return 0;
}
