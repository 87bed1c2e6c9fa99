// The endnote story: its order, its generated content and its synchronisation.
#include "doc/text/endnote_story.hpp"

#include <algorithm>
#include <limits>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/lists.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/table.hpp"
#include "doc/text/story_order.hpp"

namespace velmora_doc::endnotes {

namespace {

using story::CharFormat;
using story::ParaFormat;

constexpr std::string_view kEndnoteLogTarget = "velmora_doc::endnotes";

// Where the records of the marks in appended text come from: the story of an
// endnote, taken mark by mark in text order; none for text of the options,
// whose marks get new default records.
struct MarkSource {
    const story::Story* story = nullptr;
    std::size_t notes = 0, endnotes = 0, anchors = 0, xrefs = 0, index_refs = 0, objects = 0, editorial = 0;
    std::size_t paragraph = 0;  // of the source text at the current byte
    std::optional<std::size_t> table_paragraph;  // the last paragraph whose table was taken
};

// The offset of the first line feed or first byte of a private-use character
// (U+E000 to U+EFFF) in a piece of text, or its size.
std::size_t special_byte(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\n' || piece[i] == '\xEE') return i;
    }
    return piece.size();
}

// A run of the story being built; its format's record is held by a note's
// run or is the default format's, and the story's run shares it.
struct PendingRun {
    std::uint64_t len = 0;
    const base::Shared<CharFormat>* format = nullptr;
};

// The record of the next mark of a kind in the source, or null when its
// list is short.
template <class T>
const base::Shared<T>* next_record(const story::SharedList<T>& list, std::size_t& next) {
    const std::size_t k = next++;
    return k < list.size() ? &list[k] : nullptr;
}

// The generated story, assembled piece by piece at its end. Equal to
// inserting each piece with the story's own editing operations (runs of equal
// format merged, records in mark order, identifiers counted up from 1), but
// without their per-insertion work, so that a document with thousands of
// endnotes is regenerated and compared in a few milliseconds.
class EndnoteBuilder {
public:
    explicit EndnoteBuilder(ids::StoryId id) : id_(id) {}

    [[nodiscard]] bool empty() const { return text_.empty(); }

    void set_last_paragraph(base::Shared<ParaFormat> format) {
        if (paras_.empty()) paras_.push_back(std::move(format));
        else paras_.back() = std::move(format);
    }

    // A line feed in the format of the last run.
    void new_paragraph() {
        text_.push_back('\n');
        if (!runs_.empty()) runs_.back().len += 1;
        else runs_.push_back(PendingRun{1, &story::no_format_record()});
        paras_.push_back(paras_.back());
    }

    // Appends text in a format. Text of an endnote (`source` set) has its line
    // feeds turned into spaces and its marks bring their records; other text
    // opens a paragraph at each line feed and gives its marks default records.
    void append(std::string_view piece, const base::Shared<CharFormat>& format, MarkSource* source) {
        const std::size_t before = text_.size();
        while (!piece.empty()) {
            const std::size_t stop = special_byte(piece);
            text_.append(piece.substr(0, stop));
            if (stop == piece.size()) break;
            if (piece[stop] == '\n') {
                if (source != nullptr) {
                    text_.push_back(' ');
                    ++source->paragraph;
                } else {
                    text_.push_back('\n');
                    paras_.push_back(paras_.back());
                }
                piece.remove_prefix(stop + 1);
                continue;
            }
            std::size_t at = stop;
            const std::size_t start = at;
            const char32_t c = base::utf8::decode(piece, at);
            if (c >= story::marks::kTable && c <= story::marks::kEditorialNote) {
                mark(c, piece.substr(start, at - start), source);
            } else {
                text_.append(piece.substr(start, at - start));
            }
            piece.remove_prefix(at);
        }
        add_run(text_.size() - before, format);
    }

    [[nodiscard]] story::Story materialize() const {
        story::Story out(id_);
        out.text = story::ChunkedText(text_);
        out.paras = story::ParaList(std::span<const base::Shared<ParaFormat>>(paras_));
        if (!runs_.empty()) {
            std::vector<base::Shared<story::CharRun>> runs;
            runs.reserve(runs_.size());
            for (const PendingRun& run : runs_) runs.emplace_back(story::CharRun(run.len, *run.format));
            out.chars = story::RunList(std::span<const base::Shared<story::CharRun>>(runs));
            out.chars.mark_tidy();
        }
        out.notes = list_of(notes_);
        out.endnotes = list_of(endnotes_);
        out.anchors = list_of(anchors_);
        out.xrefs = list_of(xrefs_);
        out.index_refs = list_of(index_refs_);
        out.objects = list_of(objects_);
        out.editorial = list_of(editorial_);
        if (!hints_.empty()) {
            for (const auto& [key, table] : tables_) out.tables.insert_or_assign(key, table);
            out.fix_tables_with(hints_);
        }
        return out;
    }

    // Whether the story holds exactly what would be generated.
    [[nodiscard]] bool matches(const story::Story& s) const {
        if (!hints_.empty()) return same_content(materialize(), s);
        if (!(s.text == std::string_view(text_)) || s.paras.size() != paras_.size()) return false;
        if (!s.tables.empty()) return false;
        // Paragraphs share their formats; a pair of handles compared once
        // stands for every paragraph that holds the same pair.
        const ParaFormat* seen_here = nullptr;
        const ParaFormat* seen_there = nullptr;
        auto theirs = s.paras.begin();
        for (const auto& mine : paras_) {
            const ParaFormat* here = &*mine;
            const ParaFormat* there = &**theirs;
            if (!(here == seen_here && there == seen_there) && here != there && !(*here == *there)) return false;
            seen_here = here;
            seen_there = there;
            ++theirs;
        }
        if (runs_.empty()) {
            if (s.chars.size() != 1 || s.chars[0]->len != 0 || !(s.chars[0]->format() == story::no_format())) {
                return false;
            }
        } else {
            if (s.chars.size() != runs_.size()) return false;
            auto run = s.chars.begin();
            for (const PendingRun& mine : runs_) {
                if ((*run)->len != mine.len || !((*run)->shared_format() == *mine.format)) return false;
                ++run;
            }
        }
        return same_list(s.notes, notes_) && same_list(s.endnotes, endnotes_) && same_list(s.anchors, anchors_) &&
               same_list(s.xrefs, xrefs_) && same_list(s.index_refs, index_refs_) &&
               same_list(s.objects, objects_) && same_list(s.editorial, editorial_);
    }

private:
    template <class T>
    static story::SharedList<T> list_of(const std::vector<base::Shared<T>>& records) {
        return story::SharedList<T>(std::span<const base::Shared<T>>(records));
    }

    template <class T>
    static bool same_list(const story::SharedList<T>& theirs, const std::vector<base::Shared<T>>& mine) {
        if (theirs.size() != mine.size()) return false;
        auto it = theirs.begin();
        for (const auto& record : mine) {
            if (!(*it == record)) return false;
            ++it;
        }
        return true;
    }

    static bool same_content(const story::Story& a, const story::Story& b) {
        return a.text == b.text && a.paras == b.paras && a.chars == b.chars && a.tables == b.tables &&
               a.notes == b.notes && a.endnotes == b.endnotes && a.anchors == b.anchors && a.xrefs == b.xrefs &&
               a.index_refs == b.index_refs && a.objects == b.objects && a.editorial == b.editorial;
    }

    void add_run(std::uint64_t len, const base::Shared<CharFormat>& format) {
        if (len == 0) return;
        if (!runs_.empty() && *runs_.back().format == format) {  // (the same record compares equal at once)
            runs_.back().len += len;
        } else {
            runs_.push_back(PendingRun{len, &format});
        }
    }

    // A record-bearing mark and its record.
    void mark(char32_t c, std::string_view bytes, MarkSource* source) {
        const story::Story* from = source != nullptr ? source->story : nullptr;
        switch (c) {
        case story::marks::kFootnote: {
            const auto* note = from != nullptr ? next_record(from->notes, source->notes) : nullptr;
            notes_.emplace_back(notes::Footnote{notes_.size() + 1, note != nullptr ? (*note)->text : story::Story(0)});
            break;
        }
        case story::marks::kEndnote: {
            const auto* note = from != nullptr ? next_record(from->endnotes, source->endnotes) : nullptr;
            endnotes_.emplace_back(
                notes::Footnote{endnotes_.size() + 1, note != nullptr ? (*note)->text : story::Story(0)});
            break;
        }
        case story::marks::kAnchor: {
            const auto* anchor = from != nullptr ? next_record(from->anchors, source->anchors) : nullptr;
            const std::uint64_t n = anchors_.size() + 1;
            if (id_ > std::numeric_limits<std::uint64_t>::max() / story::kAnchorIdsPerStory ||
                n >= story::kAnchorIdsPerStory) {
                base::log::warn(kEndnoteLogTarget,
                                "endnote story s{}: no text anchor identifiers left; an anchor mark is left out", id_);
                return;
            }
            std::string name = anchor != nullptr ? (*anchor)->name : fmt::format("Anchor {}", n);
            anchors_.emplace_back(xref::TextAnchor{id_ * story::kAnchorIdsPerStory + n, std::move(name)});
            break;
        }
        case story::marks::kCrossRef: {
            const auto* x = from != nullptr ? next_record(from->xrefs, source->xrefs) : nullptr;
            xrefs_.push_back(x != nullptr ? *x : base::Shared<xref::CrossRef>(xref::CrossRef{}));
            break;
        }
        case story::marks::kIndexMark: {
            const auto* ref = from != nullptr ? next_record(from->index_refs, source->index_refs) : nullptr;
            index_refs_.push_back(ref != nullptr ? *ref : base::Shared<index::IndexRef>(index::IndexRef{}));
            break;
        }
        case story::marks::kObject: {
            const auto* object = from != nullptr ? next_record(from->objects, source->objects) : nullptr;
            objects_.push_back(object != nullptr
                                   ? *object
                                   : base::Shared<anchored::AnchoredObject>(anchored::AnchoredObject::make_default()));
            break;
        }
        case story::marks::kEditorialNote: {
            const auto* note = from != nullptr ? next_record(from->editorial, source->editorial) : nullptr;
            EditorialNote record{editorial_.size() + 1, {}, {}};
            if (note != nullptr) {
                record.author = (*note)->author;
                record.text = (*note)->text;
            }
            editorial_.emplace_back(std::move(record));
            break;
        }
        case story::marks::kTable:
            // The table of the paragraph holding the mark, taken once per paragraph.
            if (from != nullptr && source->table_paragraph != source->paragraph &&
                source->paragraph < from->paras.size()) {
                const auto table_id = from->paras[source->paragraph]->table;
                const auto* table = table_id ? from->tables.find(*table_id) : nullptr;
                if (table != nullptr) {
                    const std::uint64_t fresh = tables_.size() + 1;
                    table::Table copy = **table;
                    copy.id = fresh;
                    tables_.emplace_back(fresh, base::Shared<table::Table>(std::move(copy)));
                    hints_.emplace_back(text_.size(), fresh);
                    source->table_paragraph = source->paragraph;
                }
            }
            break;
        default:
            break;
        }
        text_.append(bytes);
    }

    ids::StoryId id_;
    std::string text_;
    std::vector<base::Shared<ParaFormat>> paras_;
    std::vector<PendingRun> runs_;
    std::vector<base::Shared<notes::Footnote>> notes_;
    std::vector<base::Shared<notes::Footnote>> endnotes_;
    std::vector<base::Shared<xref::TextAnchor>> anchors_;
    std::vector<base::Shared<xref::CrossRef>> xrefs_;
    std::vector<base::Shared<index::IndexRef>> index_refs_;
    std::vector<base::Shared<anchored::AnchoredObject>> objects_;
    std::vector<base::Shared<EditorialNote>> editorial_;
    std::vector<std::pair<std::uint64_t, base::Shared<table::Table>>> tables_;
    std::vector<story::TableHint> hints_;
};

base::Shared<ParaFormat> styled_paragraph(const std::string& style) {
    ParaFormat format;
    format.style = style;
    return base::Shared<ParaFormat>(std::move(format));
}

EndnoteBuilder generate_endnotes(const Document& doc, ids::StoryId id) {
    const EndnoteOptions& options = *doc.endnote_options;
    EndnoteBuilder out(id);
    out.set_last_paragraph(styled_paragraph(options.heading_style));
    out.append(options.heading, story::no_format_record(), nullptr);

    const base::Shared<ParaFormat> entry = styled_paragraph(options.para_style);
    std::uint32_t n = options.start_at;
    std::string label;
    for (const story::Story* s : endnote_order(doc)) {
        for (const auto& note : s->endnotes) {
            if (!out.empty()) out.new_paragraph();
            out.set_last_paragraph(entry);
            label = options.prefix;
            label += attrs::format(options.style, n);
            label += options.suffix;
            label += options.separator;
            out.append(label, story::no_format_record(), nullptr);

            const story::Story& text = note->text;
            MarkSource source{&text};
            std::size_t start = 0;
            for (const auto& run : text.chars) {
                const std::size_t stop = std::min<std::size_t>(start + run->len, text.text.size());
                if (start < stop) {
                    text.text.for_each_piece(start, stop, [&](std::string_view piece) {
                        out.append(piece, run->shared_format(), &source);
                    });
                }
                start = stop;
            }
            ++n;
        }
    }
    return out;
}

}  // namespace

std::vector<const story::Story*> endnote_order(const Document& doc) {
    std::vector<notes::KeyedStory> keyed = notes::keyed_stories(doc, [&](const story::Story& s) {
        return !s.endnotes.empty();
    });
    if (doc.endnote_story) {
        std::erase_if(keyed, [&](const notes::KeyedStory& k) { return k.key.id == *doc.endnote_story; });
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const notes::KeyedStory& a, const notes::KeyedStory& b) { return a.key < b.key; });
    std::vector<const story::Story*> out;
    out.reserve(keyed.size());
    for (const notes::KeyedStory& k : keyed) out.push_back(k.story);
    return out;
}

story::Story endnote_text(const Document& doc, ids::StoryId id) { return generate_endnotes(doc, id).materialize(); }

void sync_endnote_story(Document& doc) {
    if (!doc.endnote_story) return;
    const ids::StoryId id = *doc.endnote_story;
    const story::Story* current = doc.story(id);
    if (current == nullptr) {
        doc.endnote_story.reset();
        return;
    }
    const EndnoteBuilder generated = generate_endnotes(doc, id);
    if (generated.matches(*current)) return;

    story::Story& target = *doc.story_mut(id);
    std::vector<ids::ItemId> frames = std::move(target.frames);
    const std::uint64_t rev = target.rev;
    target = generated.materialize();
    target.frames = std::move(frames);
    target.rev = rev == std::numeric_limits<std::uint64_t>::max() ? rev : rev + 1;
}

}  // namespace velmora_doc::endnotes
