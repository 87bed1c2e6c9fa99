// Reads a story from arbitrary JSON text. Whatever reads must write and read
// back equal; a story that passes its check must take edits, slices and a
// paste of itself and still pass it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/testing/fuzz_round_trip.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t knob = data[0];
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    fuzz_support::check_round_trip<velmora_doc::story::Story>(*value, {});
    fuzz_support::check_round_trip<velmora_doc::table::Table>(*value, {});
    auto story = base::json::read<velmora_doc::story::Story>(*value);
    if (!story || !story->check()) return 0;
    const std::size_t n = story->text.size();
    const std::size_t at = n == 0 ? 0 : knob % (n + 1);
    const velmora_doc::story::Story slice = story->extract(at / 2, at);
    if (!slice.check()) std::abort();
    (void)story->insert(at, "x\n\uE00A\uE009\uE00B");
    story->erase(at / 3, at);
    (void)story->insert_story(knob % (story->text.size() + 1), slice);
    if (!story->check()) std::abort();
    for (const auto& entry : story->tables) {
        velmora_doc::table::Table table = *entry.table;
        (void)table.merge({0, 0, std::uint64_t{knob} % 3, std::uint64_t{knob} % 2});
        (void)table.split_cell(0, 0, (knob & 4) != 0);
        table.delete_rows(knob % 2, 1);
        if (!table.check()) std::abort();
    }
    return 0;
}
