// Identity of embedded files and the resolution of spot inks.
#include "doc/document/records.hpp"

#include <algorithm>

namespace velmora_doc {

bool Asset::same_bytes(const Bytes& a, const Bytes& b) { return a.ptr_eq(b) || *a == *b; }

bool Asset::same_file(const Asset& a, const Asset& b) {
    if (a.mime != b.mime || a.page != b.page || a.link != b.link) return false;
    // A damaged entry is kept for its own record: it is the same file as nothing.
    if (a.bytes->empty()) return b.bytes->empty() && a.link.has_value() && !a.damaged && !b.damaged;
    return !b.bytes->empty() && same_bytes(a.bytes, b.bytes);
}

std::pair<std::string, bool> InkManager::resolve(std::string_view ink) const {
    std::string current(ink);
    for (int step = 0; step < 8; ++step) {
        auto alias = std::find_if(aliases.begin(), aliases.end(), [&](const auto& a) { return a.first == current; });
        if (alias == aliases.end() || alias->second == current) break;
        current = alias->second;
    }
    const bool process = all_to_process || std::find(to_process.begin(), to_process.end(), current) != to_process.end();
    return {std::move(current), process};
}

}  // namespace velmora_doc
