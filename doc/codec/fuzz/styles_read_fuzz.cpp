// Reads a style set, and the style records on their own, from arbitrary JSON
// text; then resolves every style of a set that reads (any chain a file may
// hold: cycles, dangling parents, duplicates, great depth) and checks that
// the resolution cache answers as the set does, and applies every table style
// to a small table. The first byte picks plain or buffered reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/testing/fuzz_round_trip.hpp"
#include "doc/style/chain.hpp"
#include "doc/style/resolve_cache.hpp"
#include "doc/style/styles.hpp"

namespace {

using namespace velmora_doc::styles;

void resolve_everything(const base::Shared<Styles>& shared) {
    const Styles& s = *shared;
    const ResolveCache cache(shared);
    const velmora_doc::attrs::CharProps base;
    for (const ParagraphStyle& style : s.paragraph) {
        if (s.para_chain(style.name).size() > kMaxChain) std::abort();
        if (!(cache.resolve_para_style(style.name) == s.resolve_para_style(style.name))) std::abort();
    }
    for (const CharacterStyle& style : s.character) {
        if (s.char_chain(style.name).size() > kMaxChain) std::abort();
        velmora_doc::story::CharFormat run;
        run.style = style.name;
        if (!(cache.resolve_char(base, run) == s.resolve_char(base, run))) std::abort();
    }
    velmora_doc::table::Table table = velmora_doc::table::Table::create(1, 2, 3, 1, 1, 100).value();
    for (const TableStyle& style : s.table) s.resolve_table_style(style.name).apply_to(table, s.cell);
    for (const CellStyle& style : s.cell) resolve_cell_style(s.cell, style.name).apply_to(table.cells.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const base::json::ReadOptions options{.buffered = (data[0] & 1) != 0};
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!value) return 0;
    fuzz_support::check_round_trip<Styles>(*value, options);
    fuzz_support::check_round_trip<ParagraphStyle>(*value, options);
    fuzz_support::check_round_trip<ObjectStyle>(*value, options);
    fuzz_support::check_round_trip<CellStyle>(*value, options);
    fuzz_support::check_round_trip<TableStyle>(*value, options);
    if (auto styles = base::json::read<base::Shared<Styles>>(*value, options)) resolve_everything(*styles);
    return 0;
}
