// GREP patterns and nested-style delimiters come from documents: any pattern
// over any paragraph must end within its limits and give overlays that lie in
// the paragraph, on character boundaries. Input: a pattern, a zero byte, the
// paragraph text (made valid UTF-8, as story text always is).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/overlay.hpp"
#include "fonts/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora_fonts::set_log_sink([](velmora_fonts::LogLevel, std::string_view, std::string_view) {});
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view raw = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    std::string text;
    for (std::size_t at = 0; at < raw.size();) base::utf8::append(text, base::utf8::decode(raw, at));

    namespace until = velmora_doc::attrs::nested_until;
    const std::vector<velmora_doc::attrs::NestedStyle> nested{
        {"A", true, 2, until::Sentences{}}, {"B", false, 1, until::Chars{std::string(pattern.substr(0, 3))}},
        {"C", true, 1, until::Words{}}};
    const std::vector<velmora_doc::attrs::GrepStyle> grep{{"G", std::string(pattern)}};
    const std::size_t start = text.empty() ? 0 : base::utf8::floor_boundary(text, text.size() / 4);
    for (const auto& o : velmora_compose::overlay::overlays(text, start, text.size(), nested, grep, start + 1)) {
        if (o.start < start || o.end > text.size() || o.start >= o.end) std::abort();
        if (!base::utf8::is_boundary(text, o.start) || !base::utf8::is_boundary(text, o.end)) std::abort();
    }
    return 0;
}
