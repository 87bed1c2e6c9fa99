// Many replacements in one pass: a change-all over a long story rebuilds the
// text and the runs once instead of once per match.
#include <string>
#include <unordered_map>
#include <vector>

#include "doc/story/story.hpp"

namespace velmora_doc::story {

namespace {

// Runs built from stretches of text in formats that live elsewhere, equal
// neighbours merged (formats compared by address first): one record per run.
class RunBuilder {
public:
    void add(std::uint64_t length, const base::Shared<CharFormat>* format) {
        if (length == 0) return;
        if (format_ != nullptr && *format_ == *format) {
            length_ += length;
            return;
        }
        flush();
        format_ = format;
        length_ = length;
    }
    std::vector<base::Shared<CharRun>> finish() {
        flush();
        return std::move(runs_);
    }

private:
    void flush() {
        if (format_ != nullptr && length_ > 0) runs_.push_back(base::Shared<CharRun>(CharRun(length_, *format_)));
        format_ = nullptr;
        length_ = 0;
    }
    std::vector<base::Shared<CharRun>> runs_;
    const base::Shared<CharFormat>* format_ = nullptr;
    std::uint64_t length_ = 0;
};

bool plain_replacement_text(std::string_view text) {
    return text.find('\n') == std::string_view::npos && text.find('\xEE') == std::string_view::npos;
}

}  // namespace

bool Story::replace_many(std::span<const Replacement> edits, const std::function<void(CharFormat&)>& inserted_format) {
    if (edits.empty()) return true;
    if (chars.empty()) return false;
    const std::size_t size = text.size();
    std::size_t previous_end = 0;
    std::uint64_t removed = 0, added = 0;
    for (const Replacement& edit : edits) {
        if (edit.start < previous_end || edit.start > edit.end || edit.end > size) return false;
        if (!text.is_boundary(edit.start) || !text.is_boundary(edit.end)) return false;
        if (edit.start < edit.end &&
            (text.has_markers(edit.start, edit.end) || text.find(U'\n', edit.start, edit.end) != ChunkedText::npos)) {
            return false;
        }
        if (!plain_replacement_text(edit.text)) return false;
        previous_end = edit.end;
        removed += edit.end - edit.start;
        added += edit.text.size();
    }
    if (size - removed + added == 0) return false;
    // Merging equal neighbours first changes no character's format.
    normalize();

    // The format of each new text: the first replaced character's, or the one
    // new text takes at the offset; with `inserted_format` run once per format.
    std::vector<const base::Shared<CharFormat>*> formats;
    formats.reserve(edits.size());
    std::unordered_map<const CharFormat*, base::Shared<CharFormat>> changed;
    for (const Replacement& edit : edits) {
        const base::Shared<CharFormat>* format = nullptr;
        if (edit.start < edit.end) {
            const std::size_t j = chars.first_reaching(static_cast<std::uint64_t>(edit.start) + 1).first;
            format = &(j < chars.size() ? chars[j] : chars.back())->shared_format();
        } else {
            format = &format_record_at(edit.start);
        }
        if (inserted_format && !edit.text.empty()) {
            auto [it, added_now] = changed.try_emplace(&**format, *format);
            if (added_now) inserted_format(it->second.make_mut());
            format = &it->second;
        }
        formats.push_back(format);
    }

    std::string rebuilt;
    rebuilt.reserve(size - removed + added);
    RunBuilder runs;
    const std::vector<RunSpan> old_runs = this->runs();
    std::size_t run = 0;
    // Appends the old text [from, to) and its runs.
    auto keep = [&](std::size_t from, std::size_t to) {
        if (from >= to) return;
        text.for_each_piece(from, to, [&](std::string_view piece) { rebuilt.append(piece); });
        while (run < old_runs.size() && old_runs[run].start + old_runs[run].run->len <= from) ++run;
        for (std::size_t r = run; r < old_runs.size() && old_runs[r].start < to; ++r) {
            const std::size_t start = std::max<std::size_t>(old_runs[r].start, from);
            const std::size_t end = std::min<std::size_t>(old_runs[r].start + old_runs[r].run->len, to);
            if (start < end) runs.add(end - start, &old_runs[r].run->shared_format());
        }
    };
    std::uint64_t revisions = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Replacement& edit = edits[i];
        keep(at, edit.start);
        rebuilt.append(edit.text);
        runs.add(edit.text.size(), formats[i]);
        at = edit.end;
        revisions += (edit.start < edit.end ? 1 : 0) + (edit.text.empty() ? 0 : inserted_format ? 2 : 1);
    }
    keep(at, size);
    std::vector<base::Shared<CharRun>> rebuilt_runs = runs.finish();

    // No line feed or table mark moved in or out: settled table anchoring stays settled.
    const std::uint64_t settled = settled_tag();
    std::vector<TextEdit> noted;
    noted.reserve(edits.size());
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        noted.push_back(TextEdit{it->start, it->end - it->start, it->text.size()});
    }
    journal.note(rev, size, noted);
    text.assign(rebuilt);
    chars = RunList(rebuilt_runs);
    chars.mark_tidy();
    if (settled != 0) {
        text.set_tag(settled);
    } else {
        fix_tables_with({});
    }
    bump_rev(revisions);
    return true;
}

}  // namespace velmora_doc::story
