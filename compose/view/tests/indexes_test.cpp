#include <gtest/gtest.h>

#include "compose/view/cache.hpp"
#include "compose/view/running.hpp"
#include "compose/view/tests/helpers.hpp"
#include "compose/view/xref_index.hpp"
#include "doc/story/story.hpp"

namespace velmora_compose {
namespace {

using namespace view_testing;
using namespace flow_testing;
using velmora_doc::ids::StoryId;
using velmora_doc::vars::Use;

constexpr std::string_view kVariable0 = "\xEE\x84\x80";  // U+E100: the variable at position 0
constexpr std::string_view kXrefMark = "\xEE\x80\x8C";   // U+E00C

void set_para_style(Document& doc, StoryId story, std::string_view style) {
    auto* s = doc.story_mut(story);
    s->format_paras(0, s->text.size(), [&](velmora_doc::story::ParaFormat& f) { f.style = std::string(style); });
}

// Running-header variables at positions 0 (paragraph style "Heading") and 1 (character style "Term").
void add_running_variables(Document& doc, Use use = Use::FirstOnPage) {
    auto& vars = doc.text_variables.make_mut();
    vars.clear();
    velmora_doc::vars::TextVariable heading("Header", velmora_doc::vars::VarKind::RunningHeader{"Heading", use, false});
    heading.before = "<";
    heading.after = ">";
    vars.push_back(heading);
    vars.push_back(velmora_doc::vars::TextVariable("Term", velmora_doc::vars::VarKind::RunningHeader{"Term", use, true}));
}

StorySource fake_source(const Document& doc, std::vector<StoryId>* asked = nullptr) {
    return [&doc, asked](StoryId id) {
        if (asked) asked->push_back(id);
        return FakeComposer{}(doc, id, {});
    };
}

TEST(RunningIndex, HeadersCarryOverAndTheTopmostMatchComesFirst) {
    Document doc = blank_document(3);
    add_running_variables(doc);
    auto [f1, s1] = add_frame(doc, {36, 36, 300, 300}, "\tIntro\n\xEE\x80\x80  \nSecond", 0);
    set_para_style(doc, s1, "Heading");
    auto [f3, s3] = add_frame(doc, {36, 36, 300, 300}, "Part two", 2);
    set_para_style(doc, s3, "Heading");
    // The story that shows the header is never indexed, even in the style.
    auto [fh, sh] = add_frame(doc, {36, 400, 300, 500}, std::string("Head ") + std::string(kVariable0), 1);
    set_para_style(doc, sh, "Heading");
    (void)f1, (void)f3, (void)fh;

    std::vector<StoryId> asked;
    const auto index = vars::RunningIndex::build(doc, fake_source(doc, &asked));
    EXPECT_EQ(asked, (std::vector<StoryId>{s1, s3}));
    EXPECT_EQ(index.value("Heading", false, Use::FirstOnPage, 0), "Intro");  // the tab became a space and was trimmed
    EXPECT_EQ(index.value("Heading", false, Use::LastOnPage, 0), "Second");  // markers and spaces alone: not indexed
    EXPECT_EQ(index.value("Heading", false, Use::FirstOnPage, 1), "Second");  // carried over from page 1
    EXPECT_EQ(index.value("Heading", false, Use::FirstOnPage, 2), "Part two");
    EXPECT_EQ(index.value("Heading", true, Use::FirstOnPage, 2), "");
    EXPECT_EQ(index.value("Nothing", false, Use::FirstOnPage, 2), "");

    const auto texts = vars::values(doc, 1, &index);
    EXPECT_EQ(texts, (std::vector<std::string>{"<Second>", ""}));
    EXPECT_EQ(vars::values(doc, std::nullopt, &index), (std::vector<std::string>{"<>", ""}));  // no page: before and after

    // Before the first page that carries the style, the header is empty.
    Document later = blank_document(2);
    add_running_variables(later);
    auto [g, t] = add_frame(later, {36, 36, 300, 300}, "Late", 1);
    set_para_style(later, t, "Heading");
    (void)g;
    EXPECT_EQ(vars::RunningIndex::build(later, fake_source(later)).value("Heading", false, Use::FirstOnPage, 0), "");
}

TEST(RunningIndex, SideBySideMatchesAndCharacterRuns) {
    Document doc = blank_document(1);
    add_running_variables(doc);
    auto [left, l] = add_frame(doc, {36, 36, 200, 300}, "Left", 0);
    auto [right, r] = add_frame(doc, {300, 36, 500, 300}, "Right", 0);
    set_para_style(doc, l, "Heading");
    set_para_style(doc, r, "Heading");
    (void)left;
    EXPECT_EQ(vars::RunningIndex::build(doc, fake_source(doc)).value("Heading", false, Use::FirstOnPage, 0), "Left");
    doc.item_mut(right)->xf = velmora_geom::Affine::translate({0, -0.1});  // the right one 0.1 pt higher
    EXPECT_EQ(vars::RunningIndex::build(doc, fake_source(doc)).value("Heading", false, Use::FirstOnPage, 0), "Right");

    // A character run crossing a paragraph end keeps its line feed.
    Document runs = blank_document(1);
    add_running_variables(runs, Use::LastOnPage);
    auto [f, s] = add_frame(runs, {36, 36, 300, 300}, "one two\nthree four", 0);
    (void)f;
    runs.story_mut(s)->format_chars(4, 13, [](velmora_doc::story::CharFormat& c) { c.style = "Term"; });
    EXPECT_EQ(vars::RunningIndex::build(runs, fake_source(runs)).value("Term", true, Use::LastOnPage, 0), "two\nthree");

    // A story threaded only through a parent spread contributes nothing.
    Document parent = blank_document(1);
    add_running_variables(parent);
    auto made = parent.add_text_frame(velmora_doc::edit::SpreadRef::parent(0), {36, 36, 300, 300},
                                      first_layer(parent), "On parent", velmora_doc::story::ParaFormat{});
    ASSERT_TRUE(made);
    set_para_style(parent, made->second, "Heading");
    EXPECT_TRUE(vars::RunningIndex::build(parent, fake_source(parent)).pages.empty());
}

TEST(Place, PagesAndTenthsOfAPoint) {
    Document doc = blank_document(3);
    auto [frame, story] = add_frame(doc, {36, 100, 300, 300}, "text", 2);
    const auto composed = FakeComposer{}(doc, story, {});
    const auto where = vars::place(doc, *composed, 0);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->page, 2u);
    EXPECT_EQ(where->vertical, 1200);   // (baseline 20 + top 100) × 10
    EXPECT_EQ(where->horizontal, 410);  // (caret x 5 + left 36) × 10
    EXPECT_FALSE(vars::place(doc, *composed, 99));  // no caret
    (void)frame;
}

struct XrefFixture {
    Document doc = blank_document(2);
    StoryId target = 0, referring = 0;
    std::uint64_t anchor = 0;

    XrefFixture() {
        auto [f1, s1] = add_frame(doc, {36, 36, 300, 300}, "First para\nSecond para", 1);
        target = s1;
        anchor = doc.story_mut(s1)->insert_anchor(11, "second").value();
        auto [f2, s2] = add_frame(doc, {36, 36, 300, 300}, "See ", 0);
        referring = s2;
        doc.story_mut(s2)->insert_xref(4, velmora_doc::xref::CrossRef{anchor, "Full Paragraph & Page Number"});
        (void)f1, (void)f2;
    }
};

TEST(XrefIndex, PageTextsFollowPageMoves) {
    XrefFixture x;
    FakeComposer composer;
    cache::Cache cache(composer);
    const auto index = cache.xref_index(x.doc);
    ASSERT_EQ(index->anchors.count(x.anchor), 1u);
    EXPECT_EQ(index->anchors.at(x.anchor), (std::pair<std::uint64_t, std::string>{1, "2"}));
    const auto& record = *x.doc.story(x.referring)->xrefs[0];
    EXPECT_EQ(xref::xref_text(x.doc, record, index.get()), "\u201CSecond para\u201D on page 2");
    EXPECT_EQ(cache.xref_index(x.doc), index);  // the same document: the same index

    ASSERT_TRUE(x.doc.insert_pages(std::nullopt, 1, std::nullopt));  // a page at the start
    const auto moved = cache.xref_index(x.doc);
    EXPECT_EQ(moved->anchors.at(x.anchor), (std::pair<std::uint64_t, std::string>{2, "3"}));
    // The referring story has cross-references: its composition is asked for with the current index.
    (void)cache.get(x.doc, x.referring);
    ASSERT_TRUE(composer.last->xrefs);
    EXPECT_EQ(composer.last->xrefs->anchors.at(x.anchor).second, "3");
}

TEST(XrefIndex, TextsWithoutTargetsPagesOrFormats) {
    XrefFixture x;
    const auto& record = *x.doc.story(x.referring)->xrefs[0];
    EXPECT_EQ(xref::xref_text(x.doc, record, nullptr), "\u201CSecond para\u201D on page ?");
    EXPECT_EQ(xref::xref_text(x.doc, velmora_doc::xref::CrossRef{x.anchor, "No such format"}, nullptr),
              "Second para");  // "<fullPara />" alone
    EXPECT_EQ(xref::xref_text(x.doc, velmora_doc::xref::CrossRef{x.anchor + 99, "Full Paragraph"}, nullptr), "??");

    // A story holding an anchor and a cross-reference is composed afresh, never through the source.
    x.doc.story_mut(x.target)->insert_xref(0, velmora_doc::xref::CrossRef{x.anchor, "Full Paragraph"});
    std::vector<StoryId> asked, fresh;
    const auto index = xref::XrefIndex::build(x.doc, fake_source(x.doc, &asked), [&](StoryId id, const xref::XrefIndex*) {
        fresh.push_back(id);
        return FakeComposer{}(x.doc, id, {});
    });
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(fresh, (std::vector<StoryId>{x.target}));
    EXPECT_EQ(index.anchors.size(), 1u);
}

TEST(XrefIndex, PagesAreSettledOnTheCompositionThatShowsTheirTexts) {
    // Nine one-line paragraphs fill page 1, the last one the target; a
    // cross-reference to it in the first paragraph takes a second line once
    // its text shows, which pushes the target onto page 2.
    Document doc = blank_document(2);
    std::string text;
    for (int i = 0; i < 12; ++i) text += (i ? "\np" : "p") + std::to_string(i);
    auto [frame, story] = add_frame(doc, {36, 36, 436, 144}, text, 0);
    thread_frames(doc, story, {36, 36, 436, 144}, 1, 1);
    for (auto id : doc.story(story)->frames) {
        frame_options(doc, id).first_baseline = velmora_doc::item::FirstBaseline::Fixed;
        frame_options(doc, id).first_baseline_min = 0;
    }
    change_paras(doc, story, [](auto& f) { f.chars.leading = velmora_doc::attrs::Leading::points(12); });
    int compositions = 0;
    cache::Cache cache(cache::MemoComposer([&](const Document& d, StoryId id, const ComposeOptions& o, FlowMemo* memo) {
        ++compositions;
        return std::make_shared<const ComposedStory>(compose_story(d, id, o, memo));
    }));
    const auto plain = cache.get(doc, story);
    ASSERT_EQ(plain->frames.size(), 2u);
    std::size_t last_on_first = 0;
    for (const auto& line : plain->frames[0].lines) last_on_first = std::max(last_on_first, line.para);
    auto* s = doc.story_mut(story);
    const std::size_t target_at = s->para_ranges()[last_on_first].first;
    const std::uint64_t anchor = s->insert_anchor(target_at, "target").value();
    doc.xref_formats.make_mut().push_back(
        {"Long", "see the paragraph that closes the first page, which is named here at length, on page <pageNum />"});
    s->insert_xref(s->para_ranges()[0].second, velmora_doc::xref::CrossRef{anchor, "Long"});

    compositions = 0;
    const auto composed = cache.get(doc, story);
    const auto index = cache.xref_index(doc);
    const auto where = vars::place(doc, *composed, doc.story(story)->anchor_pos(anchor).value());
    ASSERT_TRUE(where);
    EXPECT_EQ(where->page, 1u) << "the shown text pushes the target over";
    EXPECT_TRUE(index->settled);
    EXPECT_EQ(index->anchors.at(anchor), (std::pair<std::uint64_t, std::string>{1, "2"}));
    // Without texts, with the first pages, and once more to see them hold:
    // the story as it prints is that last round's composition, not a fourth.
    EXPECT_EQ(compositions, 3);
    ComposeOptions shown;
    shown.xrefs = index;
    shown.xref_texts = &xref::texts_in;
    EXPECT_EQ(*composed, compose_story(doc, story, shown));
    EXPECT_EQ(cache.get(doc, story), composed);

    // A cache that starts from the pages an earlier composition settled on
    // composes the story once when they hold; pages that do not hold (the
    // target on the first page) are settled as without them.
    xref::XrefIndex wrong;
    wrong.anchors[anchor] = {0, "1"};
    struct Start {
        std::shared_ptr<const xref::XrefIndex> pages;
        int compositions;
    };
    for (const Start& start : {Start{index, 1}, Start{std::make_shared<const xref::XrefIndex>(wrong), 2}}) {
        int again = 0;
        cache::Cache started(cache::MemoComposer([&](const Document& d, StoryId id, const ComposeOptions& o, FlowMemo* memo) {
            ++again;
            return std::make_shared<const ComposedStory>(compose_story(d, id, o, memo));
        }));
        started.start_xref_index_from(start.pages);
        const auto settled = started.get(doc, story);
        EXPECT_EQ(*started.xref_index(doc), *index);
        EXPECT_EQ(*settled, *composed);
        EXPECT_EQ(again, start.compositions);
    }
}

TEST(XrefTexts, OrdinalsCountFromTheStoryStart) {
    Document doc = blank_document(1);
    const std::string m(kXrefMark);
    auto [f, s] = add_frame(doc, {36, 36, 300, 300}, "a" + m + m + m + "\nb" + m + m, 0);
    (void)f;
    auto* story = doc.story_mut(s);
    const std::uint64_t anchor = story->insert_anchor(0, "start").value();
    // Record i names format "Fi", which shows "ri"; four records for five markers.
    auto& formats = doc.xref_formats.make_mut();
    for (std::size_t i = 0; i < 4; ++i) {
        formats.push_back({"F" + std::to_string(i), "r" + std::to_string(i)});
        story->xrefs.set(i, base::Shared<velmora_doc::xref::CrossRef>(
                                velmora_doc::xref::CrossRef{anchor, "F" + std::to_string(i)}));
    }
    story->xrefs.truncate(4);
    const auto ranges = doc.story(s)->para_ranges();
    const auto second = xref::texts_in(doc, *doc.story(s), ranges[1].first, ranges[1].second, nullptr);
    // The second paragraph starts at ordinal 3; its second marker has no record and gets no text.
    EXPECT_EQ(second, (std::map<std::size_t, std::string>{{ranges[1].first + 1, "r3"}}));
    const auto first = xref::texts_in(doc, *doc.story(s), ranges[0].first, ranges[0].second, nullptr);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first.rbegin()->second, "r2");
    // A story without records gives nothing.
    auto [g, plain] = add_frame(doc, {36, 400, 300, 500}, "no" + m, 0);
    (void)g;
    doc.story_mut(plain)->xrefs.truncate(0);
    EXPECT_TRUE(xref::texts_in(doc, *doc.story(plain), 0, 5, nullptr).empty());
}

TEST(Cache, IndexesAreBuiltWithoutReenteringThemselves) {
    Document doc = blank_document(2);
    add_running_variables(doc);
    auto [f1, heading] = add_frame(doc, {36, 36, 300, 300}, "Chapter", 0);
    set_para_style(doc, heading, "Heading");
    auto [f2, header] = add_frame(doc, {36, 36, 300, 300}, std::string(kVariable0), 1);
    (void)f1, (void)f2;
    FakeComposer composer;
    cache::Cache cache(composer);
    (void)cache.get(doc, header, 1);
    ASSERT_TRUE(composer.last->running);
    EXPECT_EQ(composer.last->running->value("Heading", false, Use::FirstOnPage, 1), "Chapter");
    EXPECT_EQ(composer.last->page, 1u);
    EXPECT_EQ(*composer.calls, 2);   // the heading story through the cache, then the header story
    EXPECT_EQ(cache.size(), 2u);
    (void)cache.get(doc, header, 1);  // a hit: no index is built again
    EXPECT_EQ(*composer.calls, 2);
    EXPECT_EQ(cache.running_index(doc), cache.running_index(doc));
}

}  // namespace
}  // namespace velmora_compose
