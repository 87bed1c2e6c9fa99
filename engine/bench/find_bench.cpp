// Find/change over a 500-page book: one threaded story of 200,000 dictionary
// words in which every tenth word is "velmora" (20,000 matches). Goals:
//   "find.find" of a plain word, caseless        under 20 ms
//   "find.find" of \b\w+ing\b, caseless           under 50 ms
//   "find.change" of the word (20,000 matches)    under 200 ms, one undo entry
//   (\w+) (\w+) → $2 $1 over the book             under 1 s
//   x* → y (one match per character)              under 2 s
//   "find.next" through 1,000 matches             under 1 ms a step
//   "edit.undo" / "edit.redo" of a change-all     under 1 ms
//   (a+)+$ over 500 stories of 50,000 "a" + "b"   fails within 1 s
//   change-all with undo over 100, 1,000, 4,000 linked words: in proportion
//     to the words, 2 µs a word (each word a text hyperlink that follows it)
// Also reported: the heap an undo entry of the change-all keeps.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "compose/flow/bench/bench_text.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using velmora_compose::bench_text::median;
using velmora_compose::bench_text::ms_since;
using velmora_engine::DocState;
using velmora_engine::Session;

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// 4,000 paragraphs of 50 dictionary words of at most seven letters (about
// 1.2 MB in all), every tenth word "velmora".
std::vector<std::string> book_paragraphs() {
    const auto held_list = velmora_compose::hyphen::dict::Dictionary::en_us();
    const auto& list = *held_list;
    std::mt19937 rng(20261217);
    std::vector<std::string> paras;
    std::size_t word = 0;
    for (int p = 0; p < 4000; ++p) {
        std::string text;
        for (int w = 0; w < 50;) {
            const std::string_view pick = list.word(std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng));
            if (pick.empty() || pick.size() > 7 ||
                !std::all_of(pick.begin(), pick.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
                continue;
            }
            if (w++) text += ' ';
            text += ++word % 10 == 0 ? std::string_view("velmora") : pick;
        }
        paras.push_back(text + '.');
    }
    return paras;
}

struct Row {
    const char* what;
    double ms;
    double goal_ms;
    std::string note;
};

void print(const Row& row) {
    std::printf("%-44s %10.3f ms   goal %8.1f ms  %s %s\n", row.what, row.ms, row.goal_ms,
                row.ms <= row.goal_ms ? "ok  " : "SLOW", row.note.c_str());
}

Value params(std::initializer_list<std::pair<std::string_view, Value>> members) {
    Object object;
    for (const auto& [key, value] : members) object.insert_or_assign(std::string(key), value);
    return Value(std::move(object));
}

// The median time of `runs` runs of a command; each change is undone after it.
double timed(Session& s, const char* command, const Value& p, int runs, std::string* note = nullptr) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto result = s.execute(command, p);
        times.push_back(ms_since(start));
        if (!result && note) *note = result.error().text();
        if (result && note && result->find("count")) *note = "count " + std::to_string(result->find("count")->as_u64());
        if (result && note && result->is_array()) *note = std::to_string(result->as_array().size()) + " matches";
        if (result && std::string_view(command) == "find.change") (void)s.execute("edit.undo", Value());
    }
    return median(times);
}

}  // namespace

int main() {
    auto book = velmora_compose::bench_text::justified_book(500, book_paragraphs());
    const auto bytes = book.doc.story(book.story)->text.size();
    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(book.doc)));
    std::printf("book: 500 pages, one story of %zu bytes\n\n", bytes);

    std::string note;
    print({"find.find plain word, caseless", timed(s, "find.find", params({{"find", "velmora"}}), 5, &note), 20, note});
    print({"find.find \\b\\w+ing\\b, caseless",
           timed(s, "find.find", params({{"find", "\\b\\w+ing\\b"}, {"grep", true}}), 5, &note), 50, note});

    // The change-all of the word: time, undo entry, heap kept, undo and redo.
    {
        const std::size_t depth = s.active_doc()->history->undo.size();
        const std::size_t heap_before = heap_in_use();
        const auto start = std::chrono::steady_clock::now();
        auto changed = s.execute("find.change", params({{"find", "velmora"}, {"change", "zavedu"}}));
        const double ms = ms_since(start);
        const std::size_t heap_after = heap_in_use();
        const std::size_t entries = s.active_doc()->history->undo.size() - depth;
        print({"find.change of a word", ms, 200,
               (changed ? "count " + std::to_string(changed->find("count")->as_u64()) : changed.error().text()) +
                   ", undo entries " + std::to_string(entries) + ", heap added " +
                   std::to_string((heap_after - heap_before) / 1024) + " KiB"});
        auto t = std::chrono::steady_clock::now();
        (void)s.execute("edit.undo", Value());
        print({"edit.undo of the change-all", ms_since(t), 1, ""});
        t = std::chrono::steady_clock::now();
        (void)s.execute("edit.redo", Value());
        print({"edit.redo of the change-all", ms_since(t), 1, ""});
        (void)s.execute("edit.undo", Value());
    }
    print({"(\\w+) (\\w+) -> $2 $1",
           timed(s, "find.change", params({{"find", "(\\w+) (\\w+)"}, {"grep", true}, {"change", "$2 $1"}}), 3, &note),
           1000, note});
    print({"x* -> y", timed(s, "find.change", params({{"find", "x*"}, {"grep", true}, {"change", "y"}}), 3, &note), 2000,
           note});

    // Stepping: 1,000 calls of find.next.
    {
        std::vector<double> steps;
        const Value next = params({{"find", "velmora"}});
        for (int i = 0; i < 1000; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto found = s.execute("find.next", next);
            steps.push_back(ms_since(start));
            if (!found || found->is_null()) break;
        }
        double total = 0, worst = 0;
        for (double ms : steps) total += ms, worst = std::max(worst, ms);
        print({"find.next, mean of 1,000 steps", total / static_cast<double>(steps.size()), 1,
               "worst " + std::to_string(worst) + " ms"});
    }

    // A change-all in a story whose every word is a hyperlink: each link
    // follows its word, so the cost must grow with the words, not with
    // words × links.
    for (const int words : {100, 1000, 4000}) {
        auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{});
        std::string text;
        std::vector<velmora_doc::Hyperlink> links;
        for (int w = 0; w < words; ++w) {
            if (w) text += ' ';
            const std::uint64_t start = text.size();
            text += "velmora";
            links.push_back({.id = static_cast<std::uint64_t>(w + 1),
                             .name = "link " + std::to_string(w + 1),
                             .source = velmora_doc::hyperlink::TextSource{.story = 0, .start = start, .end = text.size()},
                             .dest = velmora_doc::hyperlink::Url{"https://example.org/" + std::to_string(w)}});
        }
        auto made = doc->add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 0, 400, 4000},
                                        doc->layers->front().id, text, velmora_doc::story::ParaFormat{});
        for (auto& link : links) std::get<velmora_doc::hyperlink::TextSource>(link.source).story = made->second;
        doc->hyperlinks = base::Shared<std::vector<velmora_doc::Hyperlink>>(std::move(links));
        Session linked = velmora_engine::new_session();
        linked.add_document(DocState(std::move(*doc)));
        const std::string what = "change-all with undo, " + std::to_string(words) + " linked words";
        print({what.c_str(),
               timed(linked, "find.change", params({{"find", "velmora"}, {"change", "zavedu"}}), 5, &note),
               0.002 * words, note});
    }

    // A runaway pattern over 500 stories.
    {
        auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{});
        const std::string text = std::string(50'000, 'a') + "b";
        for (int i = 0; i < 500; ++i) {
            (void)doc->add_text_frame(velmora_doc::edit::SpreadRef::doc(0), {0, 0, 100, 100}, doc->layers->front().id,
                                      text, velmora_doc::story::ParaFormat{});
        }
        s.add_document(DocState(std::move(*doc)));
        print({"(a+)+$ over 500 stories: the failure",
               timed(s, "find.find", params({{"find", "(a+)+$"}, {"grep", true}}), 3, &note), 1000, note});
        print({"a+b$ over 500 stories (no runaway)",
               timed(s, "find.find", params({{"find", "a+b$"}, {"grep", true}}), 3, &note), 1000, note});
    }
    return 0;
}
