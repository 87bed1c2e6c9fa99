// Formatting ranges of story text: the caller says what happens to one run,
// one paragraph format or one story; these walks own the range arithmetic,
// the run splits and merges, the copy-on-write descent and the revision.
#include <algorithm>

#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::story {

void Story::format_chars(std::size_t start, std::size_t end, const std::function<void(CharFormat&)>& op) {
    const std::size_t a = adjust(start);
    const std::size_t b = adjust(end);
    if (a >= b) return;

    const bool was_tidy = chars.tidy();
    split_at(a);
    split_at(b);
    // The run that now starts at `a`, and the walk up to `b`.
    auto [j, s] = chars.first_reaching(static_cast<std::uint64_t>(a) + 1);
    const std::size_t first = j;
    std::size_t last = j;
    for (; j < chars.size() && s < b; ++j) {
        const CharRun& run = *chars[j];
        const std::uint64_t e = s + run.len;
        if (run.len > 0 && s >= a && e <= b) {
            CharFormat format = run.format();
            op(format);
            if (!(format == run.format())) chars.set(j, base::Shared<CharRun>(CharRun(run.len, std::move(format))));
            last = j;
        }
        s = e;
    }
    normalize_after_edit(was_tidy, first, last);
    bump_rev();
}

void Story::format_paras(std::size_t start, std::size_t end, const std::function<void(ParaFormat&)>& op) {
    const std::size_t first = para_at(start);
    const std::size_t last = std::max(first, para_at(std::max(start, end)));
    // Table references stay as they are, so settled anchoring stays settled.
    const std::uint64_t settled = settled_tag();
    // Paragraphs that come out formatted alike share one new record, as the
    // paragraphs of text inserted in one format do: styling a whole story
    // makes a few records, not one a paragraph, and the composer resolves each once.
    constexpr std::size_t kRecentFormats = 8;
    std::vector<base::Shared<ParaFormat>> made;
    auto it = paras.at(first);
    for (std::size_t i = first; i <= last && i < paras.size(); ++i, ++it) {
        const base::Shared<ParaFormat>& held = *it;
        ParaFormat format = *held;
        op(format);
        format.table = held->table;
        if (!(format == *held)) {
            const auto alike = std::ranges::find_if(made, [&](const auto& m) { return *m == format; });
            if (alike != made.end()) {
                paras.set(i, *alike);
            } else {
                if (made.size() == kRecentFormats) made.erase(made.begin());
                made.emplace_back(std::move(format));
                paras.set(i, made.back());
            }
            it = paras.at(i);  // the chunk under the iterator may have been replaced
        }
    }
    if (settled != 0) settle_tables(settled);
    bump_rev();
}

void Story::for_each_text_mut(const std::function<void(Story&)>& op) {
    // Depth first, each story before the stories nested in it; iterative, as
    // notes and cells may nest stories to any depth.
    std::vector<Story*> pending{this};
    std::vector<Story*> nested;
    while (!pending.empty()) {
        Story& story = *pending.back();
        pending.pop_back();
        op(story);

        nested.clear();
        const std::uint64_t settled = story.settled_tag();
        for (const std::uint64_t key : story.tables.keys()) {
            table::Table& table = story.tables.find_mut(key)->make_mut();
            table.cells.for_each_mut([&](table::Cell& cell) { nested.push_back(&cell.text); });
        }
        for (std::size_t i = 0; i < story.notes.size(); ++i) nested.push_back(&story.notes.mut(i).make_mut().text);
        if (settled != 0) story.settle_tables(settled);
        // Visited in order: the first nested story is taken next.
        pending.insert(pending.end(), nested.rbegin(), nested.rend());
    }
}

}  // namespace velmora_doc::story
