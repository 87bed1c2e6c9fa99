// Long-document commands on a 500-page book: 20 chapter stories, each
// threaded through 25 page frames, holding 1,000 headings (each with a text
// anchor), 5,000 index marks, 2,000 cross-references to the headings and
// 2,000 endnotes. Each timing is set beside its peer from the same run, one
// cold composition of the chapter stories:
//   "toc.generate" and "toc.entries"      at most 1.1 x that composition;
//   "index.generate"                      warm cache 100 ms, cold 1.1 x;
//   "xref.list"                           warm 50 ms, and the first one
//                                         after a heading edit 1.1 x;
//   "endnote.list"                        20 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "compose/flow/bench/bench_text.hpp"
#include "compose/view/cache.hpp"
#include "doc/story/index.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

using velmora_compose::bench_text::median;
using velmora_compose::bench_text::ms_since;
using velmora_engine::DocState;
using velmora_engine::Document;
using velmora_engine::Session;

// Must stay a multiple of kChapters, since the pages per chapter come from a whole division: 500 /
// 20 = 25.
constexpr std::size_t kBookPages = 500;
constexpr std::size_t kChapters = 20;
constexpr std::size_t kSectionsPerChapter = 50;  // 1,000 headings
constexpr std::size_t kBodyParas = 4;             // per section
// Tied to the marks below: every tenth word start is kept, so 40 words give 4 places a paragraph
// and 16 a section, enough for the 9 marks a section takes.
constexpr std::size_t kWordsPerPara = 40;
constexpr std::size_t kIndexPerSection = 5;    // 5,000 index marks
constexpr std::size_t kXrefsPerSection = 2;    // 2,000 cross-references
constexpr std::size_t kEndnotesPerSection = 2; // 2,000 endnotes
constexpr int kRounds = 3;
constexpr int kWarmRuns = 10;

// Where the marks of one section go: the heading's start and the word starts
// of its body paragraphs, as offsets into the chapter's plain text.
struct Section {
    // Both kinds of offset are taken before any mark is inserted, so whoever uses them later must
    // add the bytes of the marks already placed ahead of them.
    std::size_t heading = 0;
    std::vector<std::size_t> word_starts;
};

struct Book {
    Document doc;
    std::vector<velmora_engine::StoryId> chapters;
    std::vector<std::size_t> heading_offsets;  // of chapter 0, after its anchors are in
};

// Builds one chapter as plain text and records, in step with it, the section offsets and the
// paragraph numbers of the headings. `next_para` is shared by all chapters, so each continues
// where the last one stopped: 20 x 50 x 4 body paragraphs use each of the 4,000 generated ones
// once.
std::string chapter_text(std::size_t chapter, const std::vector<std::string>& paras, std::size_t& next_para,
                         std::vector<Section>& sections, std::vector<std::size_t>& heading_paras) {
    std::string text;
    std::size_t para_no = 0;
    for (std::size_t s = 0; s < kSectionsPerChapter; ++s) {
        Section section;
        // The line break goes before each heading but the first, so the chapter has no empty
        // paragraph at either end, and paragraph numbers match what is counted here.
        if (!text.empty()) text += '\n';
        section.heading = text.size();
        // With four body paragraphs after each heading, the headings are paragraphs 0, 5, 10 and
        // so on.
        heading_paras.push_back(para_no++);
        // The heading borrows the opening 30 bytes of the body paragraph that follows it, without
        // advancing `next_para`.
        text += "Chapter " + std::to_string(chapter + 1) + " section " + std::to_string(s + 1) + " " +
                paras[next_para % paras.size()].substr(0, 30);
        for (std::size_t b = 0; b < kBodyParas; ++b) {
            text += '\n';
            ++para_no;
            const std::size_t start = text.size();
            const std::string& body = paras[next_para++ % paras.size()];
            text += body;
            // Every tenth word start, from the fourth word on.
            std::size_t word = 0;
            for (std::size_t i = 0; i < body.size(); ++i) {
                if (i == 0 || body[i - 1] == ' ') {
                    // Words are counted from 0, so the starts kept are those of words 3, 13, 23
                    // and 33. Adding `start` turns an offset in the paragraph into one in the
                    // chapter.
                    if (word % 10 == 3) section.word_starts.push_back(start + i);
                    ++word;
                }
            }
        }
        sections.push_back(std::move(section));
    }
    return text;
}

// Builds the book in three passes whose order matters: text and threaded frames first, then all
// anchors, then the marks. Cross-references need the anchor ids of every chapter, and the later
// passes correct the recorded text offsets for the anchors alone. The first failure ends the build
// with its message.
std::expected<Book, std::string> make_book() {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Book", .pages = kBookPages});
    if (!made) return std::unexpected(made.error().text());
    Book book{std::move(*made), {}, {}};
    Document& doc = book.doc;
    velmora_doc::styles::ParagraphStyle heading;
    heading.name = "Heading";
    heading.chars.size = 16.0;
    doc.styles_mut().paragraph.push_back(heading);
    for (auto& style : doc.styles_mut().paragraph) {
        if (style.name != "Heading") style.chars.size = 10.0;
    }

    const auto paras = velmora_compose::bench_text::generated_paragraphs(4000, static_cast<int>(kWordsPerPara));
    std::size_t next_para = 0;
    std::vector<std::vector<Section>> sections(kChapters);
    const auto layer = doc.layers->front().id;
    const std::size_t pages_each = kBookPages / kChapters;
    for (std::size_t c = 0; c < kChapters; ++c) {
        std::vector<std::size_t> heading_paras;
        const std::string text = chapter_text(c, paras, next_para, sections[c], heading_paras);
        // Zero stands for "no frame yet" in this chapter. The first frame receives the whole text
        // and its story becomes the chapter; the later frames are made empty and threaded on from
        // the one before.
        velmora_engine::ItemId last = 0;
        for (std::size_t p = c * pages_each; p < (c + 1) * pages_each; ++p) {
            const auto located = doc.locate_page(p);
            if (!located) return std::unexpected("no page " + std::to_string(p));
            const auto [spread, position] = *located;
            // Pages of a spread share its coordinates, so the page's own x has to be added for the
            // frame to land on that page and not on its neighbour.
            const double x = doc.spreads[spread]->pages[position].x;
            const auto ref = velmora_doc::edit::SpreadRef::doc(spread);
            // The frame is 540 wide and 720 high, starting 36 in from the page's left and top
            // edges.
            const velmora_geom::Rect rect{x + 36, 36, x + 576, 756};
            auto frame = doc.add_text_frame(ref, rect, layer, last == 0 ? text : "", velmora_doc::story::ParaFormat{});
            if (!frame) return std::unexpected(frame.error().text());
            if (last == 0) {
                book.chapters.push_back(frame->second);
            } else if (auto threaded = doc.thread(last, frame->first); !threaded) {
                return std::unexpected(threaded.error().text());
            }
            last = frame->first;
        }
        // One story id is pushed per chapter, so the last one belongs to the chapter being built.
        auto& story = *doc.story_mut(book.chapters.back());
        const auto ranges = story.para_ranges();
        for (const std::size_t p : heading_paras) {
            // An empty range at the start of the paragraph is enough to name it, since the style
            // is set on whole paragraphs.
            story.format_paras(ranges[p].first, ranges[p].first, [](velmora_doc::story::ParaFormat& f) { f.style = "Heading"; });
        }
    }

    // The anchors first, at every heading, so that cross-references of any
    // chapter can name them; each shifts the text after it by one mark.
    std::vector<std::vector<std::uint64_t>> anchors(kChapters);
    std::vector<std::size_t> anchor_bytes(kChapters, 0);
    for (std::size_t c = 0; c < kChapters; ++c) {
        auto& story = *doc.story_mut(book.chapters[c]);
        const std::size_t before = story.text.size();
        anchors[c].resize(kSectionsPerChapter);
        // Goes from the last heading to the first, so an insertion moves only text whose anchor is
        // already in and the recorded offsets of earlier headings stay usable as they are.
        for (std::size_t s = kSectionsPerChapter; s-- > 0;) {
            auto id = story.insert_anchor(sections[c][s].heading, "h" + std::to_string(c) + "." + std::to_string(s));
            if (!id) return std::unexpected(id.error().text());
            anchors[c][s] = *id;
        }
        // The growth of the text divided by the 50 anchors gives the bytes one anchor takes, so
        // the code need not know the size of a mark. This relies on all anchor marks having the
        // same length.
        anchor_bytes[c] = (story.text.size() - before) / kSectionsPerChapter;
    }
    for (std::size_t s = 0; s < kSectionsPerChapter; ++s) {
        book.heading_offsets.push_back(sections[0][s].heading + s * anchor_bytes[0]);
    }

    // Then, from the end of each chapter backwards, its index marks,
    // cross-references and endnotes at word starts of the body paragraphs.
    std::size_t xref_no = 0;
    for (std::size_t c = 0; c < kChapters; ++c) {
        auto& story = *doc.story_mut(book.chapters[c]);
        for (std::size_t s = kSectionsPerChapter; s-- > 0;) {
            const auto& starts = sections[c][s].word_starts;
            // The body of section s lies after the anchors of sections 0 to s, its own included,
            // hence s + 1. Marks placed so far are all further on in the text and need no
            // correction.
            const std::size_t shift = (s + 1) * anchor_bytes[c];
            const std::size_t marks = kIndexPerSection + kXrefsPerSection + kEndnotesPerSection;
            // With fewer starts than marks, the division below would give two marks the same
            // place.
            if (starts.size() < marks) return std::unexpected("too few words in a section");
            for (std::size_t m = marks; m-- > 0;) {
                // Spreads the nine marks evenly over the starts. With 16 starts, m = 0, 1, 2 and 8
                // take starts 0, 1, 3 and 14.
                const std::size_t at = starts[m * starts.size() / marks] + shift;
                // The value of m picks the kind: 0 to 4 are index marks, 5 and 6 cross-references,
                // 7 and 8 endnotes.
                if (m < kIndexPerSection) {
                    velmora_doc::index::IndexRef ref;
                    // Topics repeat across the book, so entries gather several marks: 5,000 marks
                    // share at most 400 topics with 5 subtopics each. Chapter 3, section 10, mark
                    // 2 gives 393 + 70 + 2 = 465, which becomes "Topic 65", "sub 2".
                    ref.topics = {"Topic " + std::to_string((c * 131 + s * 7 + m) % 400),
                                  "sub " + std::to_string(m)};
                    story.insert_index_ref(at, ref);
                } else if (m < kIndexPerSection + kXrefsPerSection) {
                    // A heading somewhere in the book, different each time.
                    const std::size_t target = (xref_no++ * 389) % (kChapters * kSectionsPerChapter);
                    story.insert_xref(at, velmora_doc::xref::CrossRef{
                                              .target = anchors[target / kSectionsPerChapter][target % kSectionsPerChapter],
                                              .format = "Full Paragraph & Page Number"});
                } else {
                    auto id = story.insert_endnote(at, "A note on section " + std::to_string(s + 1) + ".",
                                                   velmora_doc::story::ParaFormat{});
                    if (!id) return std::unexpected(id.error().text());
                }
            }
        }
    }
    return book;
}

double cold_composition(const Document& doc, const std::vector<velmora_engine::StoryId>& stories) {
    // A new cache for each call keeps the session's compositions out of this figure, which is the
    // divisor of all the ratios. It is destroyed after the time has been taken.
    velmora_compose::cache::Cache fresh;
    const auto start = std::chrono::steady_clock::now();
    for (const auto id : stories) (void)fresh.get(doc, id);
    return ms_since(start);
}

// An answer that is not an array counts as 0, which then shows in the printed totals.
std::size_t answer_size(const base::json::Value& v) {
    return v.is_array() ? v.as_array().size() : 0;
}

const char* met(bool ok) { return ok ? "met" : "missed"; }

}  // namespace

int main() {
    const auto build_start = std::chrono::steady_clock::now();
    auto made = make_book();
    if (!made) {
        std::fprintf(stderr, "cannot make the book: %s\n", made.error().c_str());
        return 1;
    }
    const double build_ms = ms_since(build_start);
    // The ids and offsets are copied out because the document is moved into the session below,
    // while later steps still need them.
    const auto chapters = made->chapters;
    const auto heading_offsets = made->heading_offsets;
    // Counted from the finished stories, not from the constants, so the printed line shows what
    // the book really holds.
    std::size_t text_bytes = 0, index_marks = 0, xrefs = 0, endnotes = 0, anchors = 0;
    for (const auto id : chapters) {
        const auto& story = *made->doc.story(id);
        text_bytes += story.text.size();
        index_marks += story.index_refs.size();
        xrefs += story.xrefs.size();
        endnotes += story.endnotes.size();
        anchors += story.anchors.size();
    }

    Session s = velmora_engine::new_session();
    s.add_document(DocState(std::move(made->doc)));
    // Times one command and hands back its answer. A failure ends the whole program, so no failed
    // run gets into the medians; the time is taken before the result is looked at.
    const auto run = [&](const char* name, const base::json::Value& params, double& ms) -> base::json::Value {
        const auto start = std::chrono::steady_clock::now();
        auto r = s.execute(name, params);
        ms = ms_since(start);
        if (!r) {
            std::fprintf(stderr, "%s failed: %s\n", name, r.error().text().c_str());
            std::exit(1);
        }
        return std::move(*r);
    };
    const base::json::Value none(base::json::Object{});
    const base::json::Value headings(base::json::Object{{"styles", base::json::Array{base::json::Value("Heading")}}});

    // Overset text would leave marks without pages: say how much there is.
    std::size_t overset = 0;
    {
        const Document& doc = *s.active_doc()->doc;
        for (const auto id : chapters) {
            // These lookups go through the session's own cache, so the chapters have already been
            // requested from it before the first timed round.
            const auto composed = s.cache->get(doc, id);
            if (composed && composed->overset_at) ++overset;
        }
    }

    std::vector<double> compose_ms, toc_generate_ms, toc_entries_ms, index_cold_ms, index_warm_ms;
    std::size_t toc_count = 0, index_entries = 0;
    // Each round takes the composition time next to the command times, so that slow spells of the
    // machine touch both sides of the ratio. The TOC commands run with the session's cache as it
    // stands.
    for (int round = 0; round < kRounds; ++round) {
        compose_ms.push_back(cold_composition(*s.active_doc()->doc, chapters));
        double ms = 0;
        toc_count = answer_size(run("toc.entries", headings, ms));
        toc_entries_ms.push_back(ms);
        (void)run("toc.generate", headings, ms);
        toc_generate_ms.push_back(ms);
        // Swapping in an empty cache here, after the TOC commands, is what makes the next
        // "index.generate" a cold one.
        s.cache = std::make_shared<velmora_compose::cache::Cache>();
        const auto generated = run("index.generate", none, ms);
        index_cold_ms.push_back(ms);
        // The count is optional in the answer; without it the previous value is kept.
        if (const auto* n = generated.find("entries")) index_entries = static_cast<std::size_t>(n->as_u64());
    }
    // Warm: the chapters of the current document composed in the cache
    // beforehand. Back to back: each run after the previous one's edit of the
    // index story, which changes the document signature that every chapter
    // holding cross-references signs, so those chapters are composed again.
    std::vector<double> index_back_to_back_ms;
    for (int i = 0; i < kWarmRuns; ++i) {
        // These lookups are not timed: they bring the cache up to date with the document that the
        // last run's edit left behind.
        for (const auto id : chapters) (void)s.cache->get(*s.active_doc()->doc, id);
        double ms = 0;
        (void)run("index.generate", none, ms);
        index_warm_ms.push_back(ms);
        (void)run("index.generate", none, ms);
        index_back_to_back_ms.push_back(ms);
    }

    // Where a warm "index.generate" spends its time: its own edit of the
    // index story gives a new document, and the chapters are looked up again.
    double lookup_after_edit_ms = 0, lookup_again_ms = 0;
    {
        double ms = 0;
        (void)run("index.generate", none, ms);
        // The document must be fetched after the command above, since its edit replaces the
        // current one.
        const Document& doc = *s.active_doc()->doc;
        auto start = std::chrono::steady_clock::now();
        for (const auto id : chapters) (void)s.cache->get(doc, id);
        lookup_after_edit_ms = ms_since(start);
        start = std::chrono::steady_clock::now();
        // Same document and same cache as the pass before, so the difference between the two times
        // is what the edit cost the lookups.
        for (const auto id : chapters) (void)s.cache->get(doc, id);
        lookup_again_ms = ms_since(start);
    }

    std::vector<double> xref_warm_ms, xref_edit_ms, endnote_ms;
    std::size_t xref_count = 0, endnote_count = 0;
    {
        // The time of the first run is overwritten and never stored, so the median holds only runs
        // that follow another "xref.list".
        double ms = 0;
        (void)run("xref.list", none, ms);  // fills the cache
        for (int i = 0; i < kWarmRuns; ++i) {
            xref_count = answer_size(run("xref.list", none, ms));
            xref_warm_ms.push_back(ms);
        }
        for (int i = 0; i < kWarmRuns; ++i) {
            endnote_count = answer_size(run("endnote.list", none, ms));
            endnote_ms.push_back(ms);
        }
    }
    for (int round = 0; round < kRounds; ++round) {
        // A word typed into a heading of the first chapter: every
        // cross-reference to it shows new text, and the pages after it may move.
        const auto at = heading_offsets[static_cast<std::size_t>(round) * 7 % heading_offsets.size()];
        // The edit itself is not timed, only the "xref.list" after it. A failed insertion is
        // returned as an error, which ends the program below.
        auto edited = s.edit([&](Document& doc, velmora_engine::Selection&) -> std::expected<void, velmora_engine::EngineError> {
            auto& story = *doc.story_mut(chapters[0]);
            if (!story.insert(at + 3, "Revised ")) return std::unexpected(velmora_engine::EngineError::no_document());
            return {};
        });
        if (!edited) {
            std::fprintf(stderr, "the heading edit failed\n");
            return 1;
        }
        double ms = 0;
        (void)run("xref.list", none, ms);
        xref_edit_ms.push_back(ms);
    }

    const double compose = median(compose_ms);
    // Divides the medians, not the single rounds: a median of 110 ms against a composition of 100
    // ms gives 1.1, which still meets the goal.
    const auto ratio = [&](const std::vector<double>& v) { return median(v) / compose; };
    std::printf("book: %zu pages, %zu chapter stories, %zu bytes of text, %zu headings with anchors, %zu index marks, "
                "%zu cross-references, %zu endnotes; %zu chapters overset; built in %.0f ms\n",
                kBookPages, chapters.size(), text_bytes, anchors, index_marks, xrefs, endnotes, overset, build_ms);
    std::printf("answers: %zu TOC entries, %zu index entries, %zu cross-references, %zu endnotes\n", toc_count,
                index_entries, xref_count, endnote_count);
    std::printf("%-48s %10s %18s %8s\n", "measure (median)", "ms", "goal", "");
    std::printf("%-48s %10.2f\n", "cold composition of the chapter stories", compose);
    std::printf("%-48s %10.2f %12.3f x <= 1.1 %8s\n", "toc.generate", median(toc_generate_ms), ratio(toc_generate_ms),
                met(ratio(toc_generate_ms) <= 1.1));
    std::printf("%-48s %10.2f %12.3f x <= 1.1 %8s\n", "toc.entries", median(toc_entries_ms), ratio(toc_entries_ms),
                met(ratio(toc_entries_ms) <= 1.1));
    std::printf("%-48s %10.2f %18s %8s\n", "index.generate, warm cache", median(index_warm_ms), "<= 100 ms",
                met(median(index_warm_ms) <= 100));
    std::printf("%-48s %10.2f\n", "index.generate, back to back", median(index_back_to_back_ms));
    // This row and the next are single measurements, unlike the medians around them, and have no
    // goal.
    std::printf("%-48s %10.2f\n", "  chapter lookups after index.generate's edit", lookup_after_edit_ms);
    std::printf("%-48s %10.2f\n", "  the same lookups again", lookup_again_ms);
    std::printf("%-48s %10.2f %12.3f x <= 1.1 %8s\n", "index.generate, cold cache", median(index_cold_ms),
                ratio(index_cold_ms), met(ratio(index_cold_ms) <= 1.1));
    std::printf("%-48s %10.2f %18s %8s\n", "xref.list, warm", median(xref_warm_ms), "<= 50 ms",
                met(median(xref_warm_ms) <= 50));
    std::printf("%-48s %10.2f %12.3f x <= 1.1 %8s\n", "xref.list, first after a heading edit", median(xref_edit_ms),
                ratio(xref_edit_ms), met(ratio(xref_edit_ms) <= 1.1));
    std::printf("%-48s %10.2f %18s %8s\n", "endnote.list", median(endnote_ms), "<= 20 ms", met(median(endnote_ms) <= 20));
    // A missed goal is only printed. The exit code is 1 when the book cannot be built, a command
    // fails or the heading edit fails.
    return 0;
}
