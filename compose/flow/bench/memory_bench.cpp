// The heap a composed book holds: the novel on US Letter pages of two columns
// (`restyle_bench` opens the same), composed with a memo as the program
// composes it, and then with 200 characters typed at its start one by one.
// Prints the heap in use (the allocator's count, `mallinfo2`) that the
// composition and its memo hold over what was in use before, in MB and in
// bytes a glyph placed, and what the typing added; goals as the program's.
// For a heap profiler: FLOW_MEMORY_BENCH_HOLD=composed (or =typed) ends the
// program once the novel is composed (or typed into), with the composition
// and its memo held (heaptrack counts them as leaked).
//
//   memory_bench [pages (default 528)] [characters typed (default 200)]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compose/flow/compose.hpp"
#include "compose/flow/frame_spec.hpp"
#include "compose/flow/memo.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/flow/tail_guess.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "pdf/bench/novel.hpp"

namespace {

using namespace velmora_compose;

double heap_mb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The process's resident memory (VmRSS), in MB.
double resident_mb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    double mb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::string_view(line).starts_with("VmRSS:")) mb = std::strtod(line + 6, nullptr) / 1024.0;
    std::fclose(status);
    return mb;
}

// What each kind of record the memo keeps costs: the records themselves and
// the vectors they hold (by capacity; the allocator's own overhead and the
// glyph blocks their lines share not counted), in MB, with their count.
void breakdown(FlowMemo& memo) {
    using namespace velmora_compose::run_detail;
    struct Cost {
        std::size_t count = 0, bytes = 0;
    };
    Cost entries, placements, placement_lines, asides, set_lines, breaks, guesses, packed;
    constexpr std::size_t kNode = 48;  // a map node's links and key
    const auto placement_cost = [](const Placement& p, Cost& lines) {
        lines.count += p.lines.size();
        lines.bytes += p.lines.capacity() * sizeof(p.lines[0]) + p.leading_offsets.capacity() * sizeof(double) +
                       p.set_items.capacity() * sizeof(Placement::SetItems);
        return p.style_map.capacity() * sizeof(std::uint32_t) + p.flow.events.capacity() * sizeof(p.flow.events[0]) +
               p.flow.objects.capacity() * sizeof(p.flow.objects[0]);
    };
    for (const auto& [hash, entry] : memo.state().entries) {
        ++entries.count;
        entries.bytes += sizeof(ContentEntry) + entry->text.capacity() + entry->runs.capacity() * sizeof(RunPiece) +
                         entry->places.capacity() * sizeof(std::string_view) +
                         entry->styles.capacity() * sizeof(RunStyle);
        placements.bytes += (entry->placements.capacity() - entry->placements.size()) * sizeof(Placement);
        for (const Placement& p : entry->placements) {
            ++placements.count;
            placements.bytes += sizeof(Placement) + placement_cost(p, placement_lines);
        }
        if (entry->aside) {
            ++asides.count;
            Cost lines;
            asides.bytes += sizeof(Placement) + placement_cost(*entry->aside, lines) + lines.bytes;
        }
        for (const auto& [first, line] : entry->lines) {
            ++set_lines.count;
            set_lines.bytes += sizeof(SetLine) + kNode + line.metrics.shifts.capacity() * sizeof(double);
        }
        breaks.bytes += (entry->breaks.capacity() - entry->breaks.size()) * sizeof(BreaksMemo);
        for (const BreaksMemo& b : entry->breaks) {
            ++breaks.count;
            breaks.bytes += sizeof(BreaksMemo) + b.breaks.lines.capacity() * sizeof(b.breaks.lines[0]);
        }
        for (const auto& guess : entry->guesses) {
            ++guesses.count;
            guesses.bytes += sizeof(TailGuess) + guess->breaks.lines.capacity() * sizeof(guess->breaks.lines[0]);
        }
        if (entry->packed) {
            ++packed.count;
            const PreparedPara& rest = *entry->packed->rest;
            packed.bytes += sizeof(PackedPara) + sizeof(PreparedPara) + entry->packed->items.heap_bytes() +
                            rest.hyphenate_after.capacity() / 8 + rest.levels.capacity() +
                            rest.styles.capacity() * sizeof(RunStyle);
        }
    }
    const auto mb = [](const Cost& c) { return static_cast<double>(c.bytes) / (1024.0 * 1024.0); };
    std::printf("  records: %zu entries %.1f MB, %zu placements %.1f MB and their %zu lines %.1f MB, %zu put aside "
                "%.1f MB,\n           %zu set lines %.1f MB, %zu breakings %.1f MB, %zu guesses %.1f MB, %zu "
                "paragraphs kept packed %.1f MB\n",
                entries.count, mb(entries), placements.count, mb(placements), placement_lines.count,
                mb(placement_lines), asides.count, mb(asides), set_lines.count, mb(set_lines), breaks.count,
                mb(breaks), guesses.count, mb(guesses), packed.count, mb(packed));
}

// Once composing has settled, as the program reads its memory: the guesses
// handed to the workers broken, what the workers were handed to free freed,
// and the working lists of idle workers let go.
void settle() {
    velmora_compose::settle_guesses();
    std::this_thread::sleep_for(velmora_compose::kIdleRooms + std::chrono::milliseconds(300));
    malloc_trim(0);
}

void row(const std::string& what, double value, const char* unit, const char* goal, bool met) {
    std::printf("%-52s %10.1f %-3s %-10s %s\n", what.c_str(), value, unit, goal, met ? "" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    namespace novel = velmora_pdf::bench;
    const std::size_t pages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : novel::kLetterNovelPages;
    const std::string text = novel::novel_text(novel::kLetterNovelCharacters / novel::kLetterNovelPages * pages);
    auto& db = velmora_fonts::fontdb::FontDb::global();
    auto doc = std::make_unique<velmora_doc::Document>(novel::letter_novel(text, pages));
    const auto id = *doc->settings->primary_story;
    const auto specs = frame_specs(*doc, id);
    {
        // What every composition loads once (fonts, dictionaries, the word cache's first words).
        velmora_doc::Document small = novel::letter_novel(text.substr(0, 2000), 2);
        const auto small_id = *small.settings->primary_story;
        FlowMemo memo;
        (void)compose_with_db(small, *small.story(small_id), frame_specs(small, small_id), {}, db, &memo);
    }
    malloc_trim(0);
    const double before = heap_mb();
    auto memo = std::make_unique<FlowMemo>();
    auto composed =
        std::make_unique<ComposedStory>(compose_with_db(*doc, *doc->story(id), specs, {}, db, memo.get()));
    settle();
    const double held = heap_mb() - before;
    std::size_t glyphs = 0, lines = 0;
    for (const FrameText& frame : composed->frames) {
        lines += frame.lines.size();
        for (std::size_t i = 0; i < frame.lines.size(); ++i) glyphs += frame.lines.line(i).glyphs.size();
    }
    std::printf("novel of %zu pages, %zu bytes of text, %zu lines, %zu glyphs, overset %s\n", pages, text.size(),
                lines, glyphs, composed->overset_at ? "yes" : "no");
    // What the memo keeps of its paragraphs, and the blocks of glyphs the lines read.
    const auto kept = [&] {
        breakdown(*memo);
        std::size_t set_lines = 0, by_worker = 0, placements = 0, aside = 0, guesses = 0, breaks = 0;
        for (const auto& [hash, entry] : memo->state().entries) {
            set_lines += entry->lines.size();
            for (const auto& [first, line] : entry->lines) by_worker += line.set_by_worker ? 1 : 0;
            placements += entry->placements.size();
            aside += entry->aside ? 1 : 0;
            guesses += entry->guesses.size();
            breaks += entry->breaks.size();
        }
        // (Each line read on its own: lines read in place would be made moved and kept.)
        std::set<const GlyphBlock*> blocks;
        for (const FrameText& frame : composed->frames)
            for (std::size_t i = 0; i < frame.lines.size(); ++i)
                if (const GlyphBlock* block = frame.lines.line(i).glyphs.block()) blocks.insert(block);
        std::size_t bytes = 0;
        for (const GlyphBlock* block : blocks) bytes += block->heap_bytes();
        std::printf("  memo of %zu paragraphs: %zu set lines kept (%zu set ahead and not taken), %zu placements "
                    "and %zu put aside, %zu breakings guessed, %zu breakings\n",
                    memo->state().entries.size(), set_lines, by_worker, placements, aside, guesses, breaks);
        std::printf("  glyph blocks the lines read: %zu, %.1f MB\n", blocks.size(),
                    static_cast<double>(bytes) / (1024.0 * 1024.0));
        // The blocks only the memo reads: by its set lines, by the lines of its placements (and of
        // those put aside), and by the lines its guesses set ahead; each counted once, in that order.
        std::set<const GlyphBlock*> memo_blocks = blocks;
        const auto only_memo = [&](const GlyphList& glyphs, std::size_t& count, std::size_t& heap) {
            if (const GlyphBlock* block = glyphs.block(); block && memo_blocks.insert(block).second) {
                ++count;
                heap += block->heap_bytes();
            }
        };
        std::size_t by_set[2] = {0, 0}, by_placed[2] = {0, 0}, by_aside[2] = {0, 0}, by_guess[2] = {0, 0};
        for (const auto& [hash, entry] : memo->state().entries)
            for (const auto& [first, line] : entry->lines) only_memo(line.glyphs, by_set[0], by_set[1]);
        for (const auto& [hash, entry] : memo->state().entries) {
            for (const auto& placement : entry->placements)
                for (const auto& [frame, line] : placement.lines) only_memo(line.glyphs, by_placed[0], by_placed[1]);
            if (entry->aside)
                for (const auto& [frame, line] : entry->aside->lines) only_memo(line.glyphs, by_aside[0], by_aside[1]);
            for (const auto& guess : entry->guesses)
                for (const auto& [first, line] : guess->lines) only_memo(line.glyphs, by_guess[0], by_guess[1]);
        }
        const auto mb = [](std::size_t b) { return static_cast<double>(b) / (1024.0 * 1024.0); };
        std::printf("  glyph blocks only the memo reads: %zu by set lines %.1f MB, %zu by placements %.1f MB, %zu by "
                    "those put aside %.1f MB, %zu by guesses %.1f MB\n",
                    by_set[0], mb(by_set[1]), by_placed[0], mb(by_placed[1]), by_aside[0], mb(by_aside[1]),
                    by_guess[0], mb(by_guess[1]));
    };
    {
        // What a reader pays for the packed form: every glyph read once, in order and by index.
        const auto started = std::chrono::steady_clock::now();
        std::size_t differ = 0;
        for (const FrameText& frame : composed->frames)
            for (std::size_t i = 0; i < frame.lines.size(); ++i) {
                const Line line = frame.lines.line(i);
                std::size_t k = 0;
                for (const PlacedGlyph g : line.glyphs) differ += g.x != line.glyphs[k++].x ? 1 : 0;
            }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        std::printf("every glyph read in order and by index: %.1f ms%s\n", ms, differ == 0 ? "" : " (they differ)");
    }
    row("composed novel and its memo, heap in use", held, "MB", "<= 150 MB", held <= 150);
    const double per_glyph = glyphs > 0 ? held * 1024 * 1024 / static_cast<double>(glyphs) : 0;
    row("  a glyph", per_glyph, "B", "<= 56 B", per_glyph <= 56);
    kept();

    const char* hold = std::getenv("FLOW_MEMORY_BENCH_HOLD");
    const auto held_at_exit = [&] {
        (void)memo.release();
        (void)composed.release();
        (void)doc.release();
        return 0;
    };
    if (hold && std::string_view(hold) == "composed") return held_at_exit();

    // Typed at the start as a user types, each keystroke composed; the compositions the
    // program's undo keeps are not held here, only the last one.
    const double before_typing = heap_mb();
    double first_typed = 0;
    const int typing = argc > 2 ? std::atoi(argv[2]) : 200;
    std::vector<double> keystrokes;
    for (int i = 0; i < typing; ++i) {
        (void)doc->story_mut(id)->insert(static_cast<std::size_t>(i), "x");
        const auto started = std::chrono::steady_clock::now();
        *composed = compose_with_db(*doc, *doc->story(id), specs, {}, db, memo.get());
        keystrokes.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        if (i == 0) {
            settle();
            first_typed = heap_mb() - before_typing;
        }
    }
    settle();
    const double typed = heap_mb() - before_typing;
    row(std::to_string(typing) + " characters typed at the start, heap added", typed, "MB", "<= 5 MB", typed <= 5);
    row("  of it by the first character", first_typed, "MB", "-", true);
    if (!keystrokes.empty()) {
        // The composition of each keystroke: most set the first paragraph only, a few every paragraph
        // that crosses an edge.
        double total = 0;
        for (const double ms : keystrokes) total += ms;
        std::sort(keystrokes.begin(), keystrokes.end());
        std::printf("  composing a keystroke: median %.2f ms, slowest %.1f ms, all %.0f ms\n",
                    keystrokes[keystrokes.size() / 2], keystrokes.back(), total);
    }
    kept();

    // Once typing pauses the program compacts the memo: what it kept only for quicker edits goes.
    (void)memo->compact();
    settle();
    const double compacted = heap_mb() - before_typing;
    row("  left of it once the memo is compacted", compacted, "MB", "<= 5 MB", compacted <= 5);
    kept();
    {
        (void)doc->story_mut(id)->insert(0, "x");
        const auto started = std::chrono::steady_clock::now();
        *composed = compose_with_db(*doc, *doc->story(id), specs, {}, db, memo.get());
        std::printf("  the next keystroke composed in %.2f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }

    if (hold) return held_at_exit();
    composed.reset();
    memo.reset();
    malloc_trim(0);
    const double left = heap_mb() - before;
    row("after the composition and memo are dropped, heap left", left, "MB", "<= 20 MB", left <= 20);
    // Freed but kept by the allocator (in pages it could not hand back), and resident.
    const struct mallinfo2 info = mallinfo2();
    std::printf("  the allocator keeps %.1f MB freed of the %.1f MB its arenas hold; resident %.1f MB\n",
                static_cast<double>(info.fordblks) / (1024.0 * 1024.0),
                static_cast<double>(info.arena) / (1024.0 * 1024.0), resident_mb());
    return 0;
}
