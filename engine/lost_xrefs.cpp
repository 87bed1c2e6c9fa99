#include "engine/lost_xrefs.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/running.hpp"
#include "doc/document/document.hpp"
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

std::vector<LostCrossRef> lost_cross_refs(const velmora_doc::Document& doc, velmora_compose::cache::Cache* cache,
                                          const std::set<std::uint64_t>* targets) {
    std::vector<LostCrossRef> out;
    for (const auto& entry : doc.stories) {
        const velmora_doc::story::Story& story = *entry.value;
        const std::size_t records = story.xrefs.size();
        if (records == 0) continue;
        velmora_compose::SharedComposed composed;
        std::size_t ordinal = 0;
        for (std::size_t at = story.text.find(marks::kCrossRef, 0, story.text.size());
             at != velmora_doc::story::ChunkedText::npos && ordinal < records;
             at = story.text.find(marks::kCrossRef, at + 1, story.text.size()), ++ordinal) {
            const std::uint64_t target = story.xrefs[ordinal]->target;
            if (targets != nullptr && !targets->contains(target)) continue;
            if (velmora_doc::xref::xref_values(doc, target)) continue;
            LostCrossRef lost{entry.id, at, std::nullopt, {}, words_around(story, at)};
            if (cache != nullptr) {
                if (!composed) composed = cache->get(doc, entry.id);
                if (composed) {
                    if (const auto where = velmora_compose::vars::place(doc, *composed, at)) {
                        lost.page = where->page;
                        lost.page_name = doc.page_name(where->page);
                    }
                }
            }
            out.push_back(std::move(lost));
        }
    }
    return out;
}

std::string lost_cross_ref_text(const LostCrossRef& lost) {
    const std::string where = lost.page ? fmt::format("on page {}", lost.page_name)
                                        : fmt::format("in story s{} (on no page)", lost.story);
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
