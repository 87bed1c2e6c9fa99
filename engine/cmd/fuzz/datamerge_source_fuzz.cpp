// Feeds the data-merge source reader arbitrary bytes under each way of
// choosing the delimiter; a table it answers must keep its own rules.
#include <cstdlib>

#include "engine/cmd/datamerge/datamerge_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace parse = velmora_engine::cmd::datamerge::parse;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const char* name : {"data.txt", "data.csv", "data.tsv"}) {
        auto table = parse::table_from_bytes(bytes, name, std::nullopt);
        if (!table) continue;
        if (table->fields.empty() || table->fields.size() > parse::kMaxFields || table->rows.size() > parse::kMaxRows) {
            std::abort();
        }
        for (const auto& row : table->rows) {
            if (row.size() != table->fields.size()) std::abort();
        }
    }
    return 0;
}
