// "variables.delete" of the variable at index 2 of ten, with 10,000 instances
// of indices 2 to 9 spread over the bodies, footnotes, endnotes and table
// cells of 40 stories; 20 further stories hold only instances of indices 0
// and 1, which the deletion leaves alone. Goal: at most 100 ms. Also counted:
// the stories the deletion copied (only those holding index 2 or higher
// should be), found by comparing the snapshots before and after.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

using velmora_doc::story::Story;
using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;

constexpr std::size_t kHolding = 40;
constexpr std::size_t kPlain = 20;
// A holding story gets 4 * 25 = 100 instances in its body, 25 in each of four cells and 25 in each
// of its two notes, 250 together. Times 40 stories this gives the 10,000 of the goal, so a change
// to either constant changes what the goal measures.
constexpr std::size_t kPerPart = 25;  // instances per footnote, endnote and cell
constexpr int kRuns = 7;

// Cycles through the indices from `lowest` to `highest`, starting at an offset set by `seed`. With
// 2, 9 and seed 3 the first instance is 2 + 3 % 8 = 5, written as U+E105, and the sixth wraps to 2
// + 8 % 8 = 2. `highest` must not be below `lowest`: one below would make the modulus zero.
std::string instances(std::size_t count, std::size_t lowest, std::size_t highest, std::size_t seed) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += "word ";
        base::utf8::append(out, U'\uE100' + static_cast<char32_t>(lowest + (seed + i) % (highest - lowest + 1)));
        // Every tenth instance ends a paragraph, so 25 instances give two full paragraphs and an
        // open one of five.
        if (i % 10 == 9) out += "\n";
    }
    return out;
}

// Stories, tables and notes of `after` that are not the very records of `before`.
void count_copies(const Story& before, const Story& after, std::size_t& copied, std::size_t& shared) {
    (&before == &after ? shared : copied) += 1;
    // Descends even when the parent was copied, because a copied story can still share its tables
    // and notes. Tables are matched by key, cells and notes by position; whatever has no partner
    // in `before` is not counted.
    for (const auto& entry : after.tables) {
        const auto* old = before.tables.find(entry.key);
        if (!old) continue;
        for (std::size_t c = 0; c < entry.table->cells.size() && c < (*old)->cells.size(); ++c) {
            count_copies((*old)->cells[c].text, entry.table->cells[c].text, copied, shared);
        }
    }
    for (std::size_t i = 0; i < after.notes.size() && i < before.notes.size(); ++i) {
        count_copies(before.notes[i]->text, after.notes[i]->text, copied, shared);
    }
    for (std::size_t i = 0; i < after.endnotes.size() && i < before.endnotes.size(); ++i) {
        count_copies(before.endnotes[i]->text, after.endnotes[i]->text, copied, shared);
    }
}

std::expected<Document, std::string> make_document(std::size_t& placed) {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Variables"});
    if (!made) return std::unexpected(made.error().text());
    Document doc = std::move(*made);
    auto& variables = doc.text_variables.make_mut();
    // Emptied first so that V0 to V9 land on indices 0 to 9, the numbers that instances() encodes.
    variables.clear();
    for (std::size_t i = 0; i < 10; ++i) {
        variables.emplace_back("V" + std::to_string(i), velmora_doc::vars::VarKind::Custom{"value " + std::to_string(i)});
    }
    const auto layer = doc.layers->front().id;
    const velmora_doc::story::ParaFormat format;
    for (std::size_t n = 0; n < kHolding + kPlain; ++n) {
        const bool holding = n < kHolding;
        const std::string body = holding ? instances(4 * kPerPart, 2, 9, n) : instances(4 * kPerPart, 0, 1, n);
        auto frame = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {36, 36, 300, 300}, layer, body, format);
        if (!frame) return std::unexpected(frame.error().text());
        if (!holding) continue;
        // Counted for holding stories only; the instances of indices 0 and 1 in the plain stories
        // stay out of the total.
        placed += 4 * kPerPart;
        Story& story = *doc.story_mut(frame->second);
        auto table = velmora_doc::table::Table::create(1, 2, 2, 0, 0, 200).value();
        for (std::size_t c = 0; c < table.cells.size(); ++c) {
            auto cell = Story::with_text(0, instances(kPerPart, 2, 9, c), format);
            if (!cell) return std::unexpected(cell.error().text());
            table.cells[c].text = std::move(*cell);
            placed += kPerPart;
        }
        story.insert_table(story.text.size(), std::move(table));
        if (!story.insert_note(0, instances(kPerPart, 2, 9, n + 1), format)) return std::unexpected("footnote");
        if (!story.insert_endnote(0, instances(kPerPart, 2, 9, n + 2), format)) return std::unexpected("endnote");
        placed += 2 * kPerPart;
    }
    return doc;
}

}  // namespace

int main() {
    std::size_t placed = 0;
    auto made = make_document(placed);
    if (!made) {
        std::fprintf(stderr, "cannot make the document: %s\n", made.error().c_str());
        return 1;
    }
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    const base::json::Value params(base::json::Object{{"name", "V2"}});

    std::vector<double> millis;
    std::size_t copied = 0, shared = 0, top_copied = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Holding the old snapshot keeps its records alive while the command runs, so no new
        // record can take the address of an old one and equal addresses mean real sharing.
        const base::Shared<Document> before = s.active_doc()->doc;
        const auto start = std::chrono::steady_clock::now();
        auto deleted = s.execute("variables.delete", params);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!deleted) {
            std::fprintf(stderr, "variables.delete failed: %s\n", deleted.error().text().c_str());
            return 1;
        }
        // One comparison is enough, since each run starts from the same undone state.
        if (run == 0) {
            const Document& after = *s.active_doc()->doc;
            for (const auto& entry : after.stories) {
                const auto* old = before->stories.find(entry.id);
                if (!old) continue;
                // Compares the handles of top-level stories only. If just the holding stories are
                // copied this ends at 40, while `copied`, which adds four cells and two notes for
                // each, ends at 280 and `shared` at 20.
                if (!old->ptr_eq(entry.value)) ++top_copied;
                count_copies(**old, *entry.value, copied, shared);
            }
        }
        // Brings V2 and its instances back for the next run, which would otherwise have no V2 to
        // delete. It runs after the time was taken and is not part of the measure.
        if (!s.execute("edit.undo", base::json::Value(base::json::Object{}))) return 1;
    }
    std::sort(millis.begin(), millis.end());

    std::printf("instances of indices 2 to 9: %zu in %zu stories (bodies, footnotes, endnotes, cells); %zu stories without\n",
                placed, kHolding, kPlain);
    std::printf("%-40s %10s\n", "measure", "value");
    // The samples are sorted by now: of seven, index 3 is the median, and back() is the slowest.
    std::printf("%-40s %10.2f\n", "variables.delete p50 (ms)", millis[millis.size() / 2]);
    std::printf("%-40s %10.2f\n", "variables.delete max (ms)", millis.back());
    std::printf("%-40s %10zu\n", "top-level stories copied", top_copied);
    std::printf("%-40s %10zu\n", "stories copied, nested ones included", copied);
    std::printf("%-40s %10zu\n", "stories left shared, nested included", shared);
    std::printf("%-40s %10s\n", "goal <= 100 ms", millis[millis.size() / 2] <= 100.0 ? "met" : "missed");
    return 0;
}
