// Spelling and tracked changes on a long story: the canvas's misspellings of
// a story of about 200,000 dictionary words (goal under 50 ms), "spelling.check"
// with suggestions over 1,000 misspelt words (under 200 ms) and over one
// 100,000-letter word (under 50 ms), and "changes.acceptAll" over 20,000
// tracked changes (under 200 ms, one undo entry) with "edit.undo" and
// "edit.redo" after it (under 1 ms each).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "compose/flow/bench/bench_text.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/cmd/text/spelling.hpp"
#include "engine/session.hpp"

// Every allocation of the process is counted, so that the misspellings pass
// can report its allocations per word.
namespace {
// Atomic because operator new can be called from several threads at once.
std::atomic<std::size_t> review_bench_allocations{0};
}  // namespace

// Relaxed order is enough, as only the total matters and no other data is published through the
// counter. The default array form calls this one and is counted too; direct calls of malloc are
// not.
void* operator new(std::size_t size) {
    review_bench_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, which would look like a lack of memory here, so at least
    // one byte is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using velmora_compose::bench_text::ms_since;
using velmora_engine::DocState;
using velmora_engine::Session;

// The primary text frame is asked for so that the document starts with a story; the first one
// receives the text and its id is passed back. Any failure aborts, as the measures would mean
// nothing without the text.
Session session_with_text(const std::string& text, velmora_engine::StoryId& story_id) {
    auto made = velmora_engine::Document::make(
        velmora_doc::build::NewDocument{.title = "Review", .pages = 1, .primary_text_frame = true});
    if (!made) std::abort();
    story_id = made->stories.begin()->id;
    if (!made->set_story_text(story_id, text)) std::abort();
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(*made)));
    return s;
}

// The goal itself does not count as met: 50.0 against 50 is "missed".
const char* verdict(double ms, double goal) { return ms < goal ? "met" : "missed"; }

// hunspell's en_US list over the same text, for comparison only: it is another
// word list with other rules, so the disagreements are listed, not judged.
void compare_with_hunspell(const std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& ours) {
    // The shell's exit code tells whether the program can be found; without it the comparison is
    // left out and the rest of the benchmark goes on.
    if (std::system("command -v hunspell >/dev/null 2>&1") != 0) {
        std::printf("hunspell comparison: hunspell not installed\n");
        return;
    }
    const auto file = std::filesystem::temp_directory_path() / "velmora-review-bench.txt";
    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before hunspell opens it.
    std::ofstream(file) << text;
    std::set<std::string> theirs;
    if (FILE* pipe = ::popen(("hunspell -d en_US -l '" + file.string() + "'").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string word(line);
            while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
            // Only ASCII letters are lowered, here and for our own words below. The two sets are
            // compared byte by byte, so both sides must be folded in the same way.
            for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            theirs.insert(word);
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(file);
    std::set<std::string> mine;
    // Each pair is a half-open range of bytes, so 10 and 15 give the five bytes from 10 to 14. The
    // text must be the very one the story was made from, or the ranges cut out the wrong words.
    for (const auto& [start, end] : ours) {
        std::string word = text.substr(start, end - start);
        for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        mine.insert(word);
    }
    std::vector<std::string> only_theirs, only_mine;
    for (const auto& w : theirs) if (!mine.contains(w)) only_theirs.push_back(w);
    for (const auto& w : mine) if (!theirs.contains(w)) only_mine.push_back(w);
    std::printf("hunspell comparison: hunspell flags %zu distinct words, we flag %zu; only hunspell %zu, only us %zu\n",
                theirs.size(), mine.size(), only_theirs.size(), only_mine.size());
    // Prints at most 12 words, with dots after them when there are more.
    auto show = [](const char* label, const std::vector<std::string>& words) {
        if (words.empty()) return;
        std::printf("  %s:", label);
        for (std::size_t i = 0; i < words.size() && i < 12; ++i) std::printf(" %s", words[i].c_str());
        std::printf("%s\n", words.size() > 12 ? " ..." : "");
    };
    show("only hunspell", only_theirs);
    show("only us", only_mine);
}

}  // namespace

int main() {
    const auto paras = velmora_compose::bench_text::generated_paragraphs(2000, 100);
    std::string text;
    std::size_t words = 0;
    for (const auto& p : paras) {
        if (!text.empty()) text += '\n';
        text += p;
        // Adds the words asked for per paragraph and counts nothing, so this number must change
        // together with the second argument above: 2,000 paragraphs of 100 give 200,000.
        words += 100;
    }
    // Shared by the blocks below; session_with_text sets it anew for each session.
    velmora_engine::StoryId id = 0;
    {
        Session s = session_with_text(text, id);
        const auto& doc = *s.active_doc()->doc;
        (void)velmora_engine::cmd::spelling::misspellings(doc, *doc.story(id), *doc.user_words);  // list built
        // Read after the first pass, so what was allocated to build the list is not charged to the
        // measured pass.
        const std::size_t allocations_before = review_bench_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        const auto found = velmora_engine::cmd::spelling::misspellings(doc, *doc.story(id), *doc.user_words);
        const double ms = ms_since(start);
        const std::size_t allocations = review_bench_allocations.load() - allocations_before;
        // 2,000 allocations over 200,000 words would print as 0.010.
        std::printf("misspellings: %zu words, %zu bytes, %zu misspelt: %.2f ms (goal 50 ms %s), %.3f allocations per word\n",
                    words, text.size(), found.size(), ms, verdict(ms, 50),
                    static_cast<double>(allocations) / static_cast<double>(words));
        compare_with_hunspell(text, found);
    }
    {
        std::string bad;
        // Even turns add "teh" and odd ones "wrold", 500 of each.
        for (int i = 0; i < 1000; ++i) bad += i % 2 ? "wrold " : "teh ";
        Session s = session_with_text(bad, id);
        const auto start = std::chrono::steady_clock::now();
        const auto r = s.execute("spelling.check", base::json::Value(base::json::Object{}));
        const double ms = ms_since(start);
        std::printf("spelling.check, %zu misspelt words with suggestions: %.2f ms (goal 200 ms %s)\n",
                    r ? r->as_array().size() : 0, ms, verdict(ms, 200));
    }
    {
        // No separator anywhere, so the checker meets a single word of extreme length.
        Session s = session_with_text(std::string(100'000, 'q'), id);
        const auto start = std::chrono::steady_clock::now();
        const auto r = s.execute("spelling.check", base::json::Value(base::json::Object{}));
        const double ms = ms_since(start);
        std::printf("spelling.check, one 100,000-letter word: %.2f ms (goal 50 ms %s)\n", ms, verdict(ms, 50));
        (void)r;
    }
    {
        Session s = session_with_text(text, id);
        // The changes are marked on a copy, which then replaces the session's document directly.
        // No command runs for this, so the marking does not go through the undo history as an
        // edit.
        velmora_engine::Document copy = *s.active_doc()->doc;
        velmora_doc::story::Story& story = *copy.story_mut(id);
        // 20,000 changes: every other 10-byte stretch alternately inserted and deleted.
        for (std::size_t i = 0; i < 20'000; ++i) {
            const std::size_t at = i * 20;
            // The last stretch begins at byte 399,980, so the text needs 399,990 bytes for all
            // 20,000 changes. A shorter one gets fewer, and the number printed is the one the
            // command reports.
            if (at + 10 > story.text.size()) break;
            // Change 0 marks bytes 0 to 10 as deleted and change 1 marks bytes 20 to 30 as
            // inserted; the 10 untouched bytes between them keep neighbours apart.
            const auto mark = i % 2 ? velmora_doc::attrs::ChangeMark::Inserted : velmora_doc::attrs::ChangeMark::Deleted;
            story.format_chars(at, at + 10, [&](velmora_doc::story::CharFormat& f) { f.over.change = mark; });
        }
        s.active_doc()->doc = base::Shared<velmora_engine::Document>(std::move(copy));
        // Taken after the document is swapped, so the difference below counts only the entries
        // added by accepting the changes.
        const std::size_t undo_before = s.active_doc()->history->undo.size();
        auto start = std::chrono::steady_clock::now();
        const auto r = s.execute("changes.acceptAll", base::json::Value(base::json::Object{}));
        const double all_ms = ms_since(start);
        const std::size_t entries = s.active_doc()->history->undo.size() - undo_before;
        start = std::chrono::steady_clock::now();
        // Undo must directly follow the accept, and redo the undo, since each works on the state
        // the step before it left in the history.
        const auto u = s.execute("edit.undo", base::json::Value(base::json::Object{}));
        const double undo_ms = ms_since(start);
        start = std::chrono::steady_clock::now();
        const auto d = s.execute("edit.redo", base::json::Value(base::json::Object{}));
        const double redo_ms = ms_since(start);
        std::printf("changes.acceptAll of %s changes: %.2f ms (goal 200 ms %s), %zu undo entry\n",
                    r ? std::to_string(r->find("changes")->as_u64()).c_str() : "no", all_ms, verdict(all_ms, 200),
                    entries);
        std::printf("edit.undo %.3f ms, edit.redo %.3f ms (goal 1 ms %s/%s)%s\n", undo_ms, redo_ms,
                    verdict(undo_ms, 1), verdict(redo_ms, 1), u && d ? "" : " (failed)");
    }
    return 0;
}
