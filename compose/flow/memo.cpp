// What the memo holds, kept and looked up (memo.hpp): a paragraph's
// breakings and set lines, the lines of its placements set at a place, and
// the key its content is found by.
#include "compose/flow/memo.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmora_compose {

namespace {
std::atomic<std::size_t> live_flow_memos{0};
}  // namespace

FlowMemo::FlowMemo() : state_(std::make_unique<State>()) { live_flow_memos.fetch_add(1, std::memory_order_relaxed); }
FlowMemo::~FlowMemo() { live_flow_memos.fetch_sub(1, std::memory_order_relaxed); }
std::size_t FlowMemo::live() { return live_flow_memos.load(std::memory_order_relaxed); }
const MemoStats& FlowMemo::last_run() const { return state_->stats; }

std::shared_ptr<void> FlowMemo::compact() {
    using run_detail::BreaksMemo;
    // The breakings kept are gathered anew: in the memo's heap.
    const run_detail::MemoRecordsIn records(&run_detail::memo_heap());
    const run_detail::ForMemo kept_here;
    struct LetGo {
        std::vector<std::unique_ptr<run_detail::Placement>> asides;
        std::vector<std::shared_ptr<TailGuess>> guesses;
        std::vector<BreaksMemo> breaks;
        std::vector<std::multimap<std::size_t, SetLine>> lines;
        State::Rooms rooms;
        SharedPrepared typed_in;
    };
    auto let_go = std::make_shared<LetGo>();
    // The room kept for the next run's records of each paragraph: a megabyte and more for a long story,
    // which the first edit after the pause takes anew.
    const bool rooms_held = state_->rooms.capacity() != 0;
    std::swap(let_go->rooms, state_->rooms);
    // The paragraph typing went on in, left prepared for the next keystroke, is kept packed as the others are.
    if (const auto typed = state_->left_prepared.lock(); typed && typed->prepared) {
        let_go->typed_in = typed->prepared;
        keep_packed(*typed);
    }
    const std::uint64_t last = state_->generation;
    for (auto& [key, held] : state_->entries) {
        run_detail::ContentEntry& entry = *held;
        if (entry.aside) let_go->asides.push_back(std::move(entry.aside));
        for (std::shared_ptr<TailGuess>& guess : entry.guesses) {
            // A worker still breaking it passes it over.
            guess->dropped.store(true, std::memory_order_relaxed);
            let_go->guesses.push_back(std::move(guess));
        }
        entry.guesses.clear();
        const auto kept_breaks = [last](const BreaksMemo& b) {
            return b.used == last || (b.from == 0 && b.placed == 0 && !b.guessed);
        };
        if (!std::all_of(entry.breaks.begin(), entry.breaks.end(), kept_breaks)) {
            std::vector<BreaksMemo> kept;
            for (BreaksMemo& b : entry.breaks) (kept_breaks(b) ? kept : let_go->breaks).push_back(std::move(b));
            entry.breaks = std::move(kept);
        }
        // A line set where the paragraph's placement holds it is found there
        // again (`set_before`): kept beside it, it only doubles its record.
        // Typing keeps one for each line of each paragraph an edge comes to
        // cross, and as the edges move on through a long story those would
        // come to cover all its lines.
        const auto goes = [&](const SetLine& line) {
            return line.used != last ||
                   (line.set && run_detail::placed_line(entry, line, line.place, map_of(line.style_map)));
        };
        std::multimap<std::size_t, SetLine> gone;
        for (auto it = entry.lines.begin(); it != entry.lines.end();) {
            const auto at = it++;
            if (goes(at->second)) gone.insert(entry.lines.extract(at));
        }
        if (!gone.empty()) {
            entry.lines_bound = 2 * entry.lines.size();
            // Lines set ahead that are gone are no longer looked for.
            std::erase_if(entry.ahead_firsts, [&](std::size_t first) { return !entry.lines.contains(first); });
            let_go->lines.push_back(std::move(gone));
        }
    }
    if (!rooms_held && !let_go->typed_in && let_go->asides.empty() && let_go->guesses.empty() && let_go->breaks.empty() &&
        let_go->lines.empty())
        return nullptr;
    return let_go;
}

namespace run_detail {

namespace {
constinit thread_local base::SlabHeap* memo_records = nullptr;
}  // namespace

base::SlabHeap* memo_records_heap() noexcept { return memo_records; }

base::SlabHeap& memo_heap() noexcept {
    static base::SlabHeap heap;
    return heap;
}

base::SlabHeap& next_edit_heap() noexcept {
    static base::SlabHeap heap;
    return heap;
}

base::SlabHeap& edge_heap() noexcept {
    static base::SlabHeap heap;
    return heap;
}

MemoRecordsIn::MemoRecordsIn(base::SlabHeap* heap) noexcept : before_(memo_records) { memo_records = heap; }
MemoRecordsIn::~MemoRecordsIn() { memo_records = before_; }

void keep_packed(ContentEntry& entry) {
    if (!entry.prepared) return;
    const ForMemo kept;
    if (!entry.packed) entry.packed = std::make_shared<const PackedPara>(pack_para(*entry.prepared));
    entry.prepared.reset();
}

bool gather_glyphs(std::span<std::pair<std::size_t, Line>> lines, std::span<SetLine* const> kept, std::size_t base,
                   std::vector<PlacedGlyph>& room, std::size_t most_blocks) {
    constexpr std::size_t kMostBlocks = 2;
    most_blocks = std::clamp<std::size_t>(most_blocks, 1, kMostBlocks);
    std::array<const GlyphBlock*, kMostBlocks> read{};
    std::size_t blocks = 0;
    const bool spread = std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
        const GlyphBlock* block = line.second.glyphs.block();
        const auto held = read.begin() + static_cast<std::ptrdiff_t>(blocks);
        if (!block || std::find(read.begin(), held, block) != held) return false;
        if (blocks == most_blocks) return true;
        read[blocks++] = block;
        return false;
    });
    if (!spread) return false;
    std::size_t glyphs = 0;
    for (const auto& [frame, line] : lines) glyphs += line.glyphs.size();
    auto whole = std::make_shared<GlyphBlock>();
    whole->reserve(glyphs);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        GlyphList& list = lines[i].second.glyphs;
        if (list.empty()) continue;
        room.clear();
        list.append_to(room);
        list = GlyphList::slice(whole, whole->size(), room.size());
        whole->append(room);
        if (i < kept.size() && kept[i]) {
            kept[i]->glyphs = list;
            kept[i]->para_start = base;
        }
    }
    whole->seal();
    return true;
}

BreaksMemo* find_breaks(ContentEntry& entry, std::size_t from, std::size_t placed, bool continued, double width,
                        std::uint32_t hyphens) {
    for (BreaksMemo& memo : entry.breaks)
        if (memo.from == from && memo.placed == placed && memo.continued == continued && memo.width == width &&
            memo.hyphens == hyphens)
            return &memo;
    return nullptr;
}

BreaksMemo& add_breaks(ContentEntry& entry, BreaksMemo memo) {
    if (entry.breaks.size() >= kMaxBreaksMemos)
        entry.breaks.erase(std::min_element(entry.breaks.begin(), entry.breaks.end(),
                                            [](const BreaksMemo& a, const BreaksMemo& b) { return a.used < b.used; }));
    // (Kept for some runs: without the room the breaker grew for more lines.)
    if (!memo.breaks.more) memo.breaks.lines.shrink_to_fit();
    return entry.breaks.emplace_back(std::move(memo));
}

std::size_t content_hash(std::string_view text, const velmora_doc::story::ParaFormat& format) {
    std::size_t hash = std::hash<std::string_view>{}(text);
    hash ^= std::hash<const void*>{}(&format) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

std::optional<std::pair<const Line*, std::size_t>> set_before(const ContentEntry& entry, const MeasuredLine& here,
                                                               const LineGlyphsInput& in) {
    return placed_line(entry, here, SetPlace::of(in), in.style_map);
}

std::optional<std::pair<const Line*, std::size_t>> placed_line(const ContentEntry& entry, const MeasuredLine& here,
                                                                const SetPlace& place,
                                                                std::span<const std::uint32_t> style_map) {
    for (const Placement& placement : entry.placements) {
        if (placement.set_items.size() != placement.lines.size() ||
            !std::equal(placement.style_map.begin(), placement.style_map.end(), style_map.begin(), style_map.end()))
            continue;
        for (std::size_t i = 0; i < placement.set_items.size(); ++i) {
            const Placement::SetItems& at = placement.set_items[i];
            const Line& line = placement.lines[i].second;
            if (at.first == here.first && at.last == here.last && at.next == here.next &&
                line.hyphenated == here.hyphenated && line.ends_para == here.last_line && !line.drop_cap &&
                at.place(line) == place)
                return std::pair{&line, placement.base};
        }
    }
    return std::nullopt;
}

SetLine* set_here(ContentEntry& entry, SetLine& known, const LineGlyphsInput& in) {
    const auto [lo, hi] = entry.lines.equal_range(known.first);
    for (auto it = lo; it != hi; ++it)
        if (SetLine& line = it->second; line.same_items(known) && line.sets(in))
            return &line;
    return &known;
}

}  // namespace run_detail

}  // namespace velmora_compose
