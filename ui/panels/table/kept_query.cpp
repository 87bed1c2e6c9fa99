#include "ui/panels/table/kept_query.hpp"

#include <imgui.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "ui-kit/context.hpp"
#include "ui/panels/panels_app.hpp"
#include "engine/session.hpp"

namespace velmora_ui::panels::bits {
namespace {

// What a kept answer was read from.
struct KeptQueryKey {
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    const void* snapshot = nullptr;
    velmora_engine::Selection selection;

    friend bool operator==(const KeptQueryKey&, const KeptQueryKey&) = default;
};

struct KeptQueryEntry {
    std::optional<KeptQueryKey> key;
    // The snapshot a key without revision was read from, held so that no
    // later snapshot can take its address.
    std::optional<base::Shared<velmora_engine::Document>> snapshot;
    velmora_engine::cmd::Result answer;
    std::uint64_t runs = 0;
    // Whether a panel reads the run count: only then is a new answer compared
    // with the kept one (a large answer takes a while to compare).
    bool runs_read = false;
};

// The measured heights of a list's rows (each with the spacing below it).
struct ClippedRowHeights {
    std::uint64_t answer_runs = 0;
    float font_size = 0;
    bool measured = false;
    std::vector<float> heights;
};

using KeptQueries = std::map<std::string, KeptQueryEntry, std::less<>>;

}  // namespace

const velmora_engine::cmd::Result& kept_query(PanelsApp& app, std::string_view name, KeptBy by) {
    auto& kept = kit::context_value<KeptQueries>(ImGui::GetCurrentContext(), "kept_queries");
    auto found = kept.find(name);
    if (found == kept.end()) found = kept.emplace(std::string(name), KeptQueryEntry{}).first;
    KeptQueryEntry& entry = found->second;
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) {
        entry.key.reset();
        entry.snapshot.reset();
        entry.answer = app.session.execute(name, base::json::Object{});
        ++entry.runs;
        return entry.answer;
    }
    const auto key_of = [by](const velmora_engine::DocState& of) {
        return by == KeptBy::Document ? KeptQueryKey{of.serial, 0, &*of.doc, {}}
                                      : KeptQueryKey{of.serial, of.revision, &*of.doc, of.selection};
    };
    KeptQueryKey key = key_of(*state);
    if (entry.key != key) {
        velmora_engine::cmd::Result answer = app.session.execute(name, base::json::Object{});
        // An answer equal to the kept one (a selection change seldom changes a
        // list) keeps its run count, and with it the rows' measured heights.
        const bool same = entry.runs_read && entry.key.has_value() && answer.has_value() &&
                          entry.answer.has_value() && *answer == *entry.answer;
        entry.answer = std::move(answer);
        if (!same) ++entry.runs;
        // The query itself may have changed the document's state (it should not);
        // then the answer is not kept.
        const velmora_engine::DocState* after = app.session.active_doc();
        entry.snapshot.reset();
        if (after != nullptr && key_of(*after) == key) {
            entry.key = std::move(key);
            if (by == KeptBy::Document) entry.snapshot = after->doc;
        } else {
            entry.key.reset();
        }
    }
    return entry.answer;
}

std::uint64_t kept_query_runs(std::string_view name) {
    auto* kept = kit::find_context_value<KeptQueries>(ImGui::GetCurrentContext(), "kept_queries");
    if (kept == nullptr) return 0;
    const auto found = kept->find(name);
    if (found == kept->end()) return 0;
    found->second.runs_read = true;
    return found->second.runs;
}

void clipped_rows(std::string_view list, std::uint64_t answer_runs, std::size_t count,
                  const std::function<void(std::size_t)>& draw_row, const std::function<bool(std::size_t)>& unchanged) {
    auto& kept = kit::context_value<ClippedRowHeights>(ImGui::GetCurrentContext(), list);
    const float font_size = ImGui::GetFontSize();
    const bool same_rows = kept.measured && kept.font_size == font_size && kept.heights.size() == count;
    const bool known = same_rows && kept.answer_runs == answer_runs;
    if (!known && !(same_rows && unchanged)) {
        kept.heights.assign(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const float before = ImGui::GetCursorPosY();
            draw_row(i);
            kept.heights[i] = ImGui::GetCursorPosY() - before;
        }
        kept.answer_runs = answer_runs;
        kept.font_size = font_size;
        kept.measured = true;
        return;
    }
    // Rows of a changed answer that may draw otherwise: measured again as they are drawn.
    std::vector<bool> remeasure;
    if (!known) {
        remeasure.resize(count);
        for (std::size_t i = 0; i < count; ++i) remeasure[i] = !unchanged(i);
        kept.answer_runs = answer_runs;
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float top = ImGui::GetWindowDrawList()->GetClipRectMin().y;
    const float bottom = ImGui::GetWindowDrawList()->GetClipRectMax().y;
    // The room of rows that are not drawn, given at once before the next drawn row.
    float skipped = 0;
    const auto take_skipped_room = [&] {
        if (skipped > 0) ImGui::Dummy(ImVec2(0, skipped - spacing));
        skipped = 0;
    };
    float y = ImGui::GetCursorScreenPos().y;
    for (std::size_t i = 0; i < count; ++i) {
        const float height = kept.heights[i];
        const bool measure = !remeasure.empty() && remeasure[i];
        if (!measure && (y + height < top || y > bottom)) {
            skipped += height;
            y += height;
            continue;
        }
        take_skipped_room();
        const float before = ImGui::GetCursorPosY();
        draw_row(i);
        const float drawn = ImGui::GetCursorPosY() - before;
        if (measure) kept.heights[i] = drawn;
        else if (drawn != height) kept.measured = false;
        y += drawn;
    }
    take_skipped_room();
}

void forget_kept_queries() {
    // The run counts go on, so that nothing measured from a forgotten answer is taken for the next one's.
    if (auto* kept = kit::find_context_value<KeptQueries>(ImGui::GetCurrentContext(), "kept_queries"))
        for (auto& [name, entry] : *kept) {
            entry.key.reset();
            entry.snapshot.reset();
            entry.answer = velmora_engine::cmd::Result();
            ++entry.runs;
        }
}

}  // namespace velmora_ui::panels::bits
