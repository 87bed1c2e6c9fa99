#include "engine/lost_xrefs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/running.hpp"
#include "doc/document/document.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "doc/text/first_words.hpp"
#include "doc/text/xref_values.hpp"

namespace velmora_engine {
namespace {

namespace marks = velmora_doc::story::marks;

// How many bytes of text either side of a reference its description shows, at most.
constexpr std::size_t kWordsAround = 32;

// The text either side of the mark at `at`, marker characters left out, line
// breaks as spaces, cut at whole words where it was cut short.
std::string words_around(const velmora_doc::story::Story& story, std::size_t at) {
    const auto& text = story.text;
    const std::size_t from = text.floor_boundary(at >= kWordsAround ? at - kWordsAround : 0);
    const std::size_t after = std::min(text.size(), at + 3);
    std::size_t to = std::min(text.size(), after + kWordsAround);
    while (to < text.size() && !text.is_boundary(to)) ++to;
    auto clean = [](std::string piece, bool cut_front, bool cut_back) {
        std::string out;
        std::size_t i = 0;
        while (i < piece.size()) {
            std::size_t next = i;
            const char32_t c = base::utf8::decode(piece, next);
            if (c == U'\n' || c == U'\t' || c == 0x2028) {
                out += ' ';
            } else if (c < 0xE000 || c > 0xF8FF) {
                out.append(piece, i, next - i);
            }
            i = next;
        }
        if (cut_front) {
            if (const auto space = out.find(' '); space != std::string::npos) out.erase(0, space + 1);
        }
        if (cut_back) {
            if (const auto space = out.rfind(' '); space != std::string::npos) out.erase(space);
        }
        return out;
    };
    std::string before = clean(text.substr(from, at), from > 0, false);
    std::string later = clean(text.substr(after, to), false, to < text.size());
    return std::string(base::utf8::trim_white_space(before + "??" + later));
}

}  // namespace

std::set<std::uint64_t> anchors_gone(const velmora_doc::Document& before, const velmora_doc::Document& after) {
    std::set<std::uint64_t> gone;
    for (const auto& entry : before.stories) {
        const velmora_doc::story::Story& was = *entry.value;
        if (was.anchors.size() == 0) continue;
        const velmora_doc::story::Story* now = after.story(entry.id);
        if (now == &was) continue;
        for (std::size_t a = 0; a < was.anchors.size(); ++a) {
            const std::uint64_t id = was.anchors[a]->id;
            if (now == nullptr || !now->anchor_pos(id)) gone.insert(id);
        }
    }
    return gone;
}

namespace {

// A story text the document holds: one of its stories, or the text of a
// footnote, an endnote or a table cell inside one (at any depth).
struct HeldText {
    const velmora_doc::story::Story* text = nullptr;
    std::string_view in;               // "" for a story of the document, else what holds the text
    std::optional<std::size_t> mark;   // the outermost note's or table's mark in the document's story
    std::optional<std::pair<std::uint64_t, std::size_t>> cell;  // that table and its cell, when a cell holds it
    bool top = true;                   // a story of the document
};

// The offsets of the marks `mark` of a story's text, in order.
std::vector<std::size_t> marks_of(const velmora_doc::story::Story& story, char32_t mark) {
    std::vector<std::size_t> out;
    for (std::size_t at = story.text.find(mark, 0, story.text.size()); at != velmora_doc::story::ChunkedText::npos;
         at = story.text.find(mark, at + 1, story.text.size()))
        out.push_back(at);
    return out;
}

// Pushes the texts `held` holds: its footnotes, endnotes and cells, each reached
// through the mark of the note or table in the document's story.
void push_nested(const HeldText& held, std::vector<HeldText>& pending) {
    const velmora_doc::story::Story& story = *held.text;
    const bool top = held.top;
    const auto notes = [&](const auto& list, char32_t mark, std::string_view in) {
        if (list.size() == 0) return;
        const std::vector<std::size_t> at = marks_of(story, mark);
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::optional<std::size_t> own = k < at.size() ? std::optional(at[k]) : std::nullopt;
            pending.push_back({&list[k]->text, in, top ? own : held.mark, held.cell, false});
        }
    };
    notes(story.notes, marks::kFootnote, "a footnote");
    notes(story.endnotes, marks::kEndnote, "an endnote");
    for (const auto& entry : story.tables) {
        const std::optional<std::size_t> own = top ? story.table_anchor(entry.key) : held.mark;
        const auto& cells = entry.table->cells;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const auto cell = top ? std::optional(std::pair{entry.key, c}) : held.cell;
            pending.push_back({&cells[c].text, "a table cell", own, cell, false});
        }
    }
}

// The page a table's cell is set on in the composed story: that of the first
// frame that holds the cell (not as a repeated header or footer).
std::optional<std::uint64_t> cell_page(const velmora_doc::Document& doc, const velmora_compose::ComposedStory& composed,
                                       const velmora_doc::story::Story& story, std::uint64_t table, std::size_t cell) {
    const base::Shared<velmora_doc::table::Table>* model = story.tables.find(table);
    if (model == nullptr || (*model)->column_count() == 0) return std::nullopt;
    const std::uint64_t row = cell / (*model)->column_count();
    const std::uint64_t column = cell % (*model)->column_count();
    for (std::size_t f = 0; f < composed.frames.size(); ++f) {
        for (const velmora_compose::table::TableFrag& frag : composed.frames[f].tables) {
            if (frag.table != table) continue;
            for (const velmora_compose::table::PlacedCell& placed : frag.cells) {
                if (!placed.repeated && placed.row == row && placed.column == column)
                    return velmora_compose::vars::frame_page(doc, composed, f);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<LostCrossRef> lost_cross_refs(const velmora_doc::Document& doc, velmora_compose::cache::Cache* cache,
                                          const std::set<std::uint64_t>* targets) {
    std::vector<LostCrossRef> out;
    for (const auto& entry : doc.stories) {
        velmora_compose::SharedComposed composed;
        bool composed_asked = false;
        const auto page_of = [&](const HeldText& held, std::size_t at) -> std::optional<std::uint64_t> {
            if (cache == nullptr) return std::nullopt;
            if (!composed_asked) {
                composed = cache->get(doc, entry.id);
                composed_asked = true;
            }
            if (!composed) return std::nullopt;
            if (held.cell) {
                if (auto page = cell_page(doc, *composed, *entry.value, held.cell->first, held.cell->second)) return page;
            }
            const auto where = velmora_compose::vars::place(doc, *composed, held.mark.value_or(at));
            return where ? std::optional(where->page) : std::nullopt;
        };
        // The document's story first, then the texts it holds, each before those they hold.
        std::vector<HeldText> pending{{&*entry.value, "", std::nullopt, std::nullopt, true}};
        while (!pending.empty()) {
            const HeldText held = pending.back();
            pending.pop_back();
            const std::size_t before = pending.size();
            push_nested(held, pending);
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
            const velmora_doc::story::Story& story = *held.text;
            const std::size_t records = story.xrefs.size();
            if (records == 0) continue;
            std::size_t ordinal = 0;
            for (std::size_t at = story.text.find(marks::kCrossRef, 0, story.text.size());
                 at != velmora_doc::story::ChunkedText::npos && ordinal < records;
                 at = story.text.find(marks::kCrossRef, at + 1, story.text.size()), ++ordinal) {
                const std::uint64_t target = story.xrefs[ordinal]->target;
                if (targets != nullptr && !targets->contains(target)) continue;
                if (velmora_doc::xref::xref_values(doc, target)) continue;
                LostCrossRef lost{entry.id, at, std::nullopt, {}, words_around(story, at), std::string(held.in), {}};
                if (const auto page = page_of(held, at)) {
                    lost.page = page;
                    lost.page_name = doc.page_name(*page);
                } else {
                    lost.story_words = velmora_doc::text::first_words(entry.value->text.str());
                }
                out.push_back(std::move(lost));
            }
        }
    }
    return out;
}

std::string lost_cross_ref_text(const LostCrossRef& lost) {
    const std::string in = lost.in.empty() ? "" : fmt::format("in {} ", lost.in);
    const std::string where = lost.page ? fmt::format("{}on page {}", in, lost.page_name)
                                        : fmt::format("{}in {} (on no page)", in,
                                                      velmora_doc::text::named_story(lost.story_words));
    return fmt::format("The cross-reference {} (\u201C{}\u201D) has lost the paragraph it pointed to and prints "
                       "\u201C??\u201D",
                       where, lost.words);
}

base::json::Value lost_cross_ref_json(const LostCrossRef& lost) {
    base::json::Object out;
    out.insert_or_assign("story", base::json::Value(lost.story));
    out.insert_or_assign("page", lost.page ? base::json::Value(lost.page_name) : base::json::Value());
    out.insert_or_assign("words", base::json::Value(lost.words));
    out.insert_or_assign("message", base::json::Value(lost_cross_ref_text(lost)));
    return base::json::Value(std::move(out));
}

}  // namespace velmora_engine
