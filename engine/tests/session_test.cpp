#include "engine/tests/helpers.hpp"

#include "base/heap.hpp"
#include "compose/hyphen/dict.hpp"
#include "compose/hyphenation_points.hpp"
#include "compose/view/cache.hpp"
#include "compose/view/xref_index.hpp"
#include "compose/word_cache.hpp"
#include "doc/document/build.hpp"

namespace engine_test {
namespace {

TEST(SessionTest, NewDocumentStateIsCleanAndSerialsFollowEachOther) {
    DocState a(sample_document());
    DocState b(sample_document());
    EXPECT_TRUE(a.doc.ptr_eq(a.saved));
    EXPECT_FALSE(a.dirty());
    EXPECT_EQ(a.revision, 1u);
    EXPECT_EQ(a.saved_revision, 1u);
    EXPECT_EQ(a.active_layer, 10u);
    EXPECT_EQ(b.serial, a.serial + 1);
    EXPECT_EQ(a.history->limit, 1000u);
}

TEST(SessionTest, TitleIsTheFileNameWithItsExtensionElseTheDocumentTitle) {
    EXPECT_EQ(DocState(sample_document("Brochure")).title(), "Brochure");
    EXPECT_EQ(DocState(sample_document("Brochure"), "/tmp/work/issue 12.velmora").title(), "issue 12.velmora");
    EXPECT_EQ(DocState(sample_document(), std::string("/tmp/caf\xff.velmora")).title(), "caf\xEF\xBF\xBD.velmora");
}

// After the last close freed pages go back to the system, except while work
// that reads documents of its own (a book's export) holds them for reuse; with
// a document open the heaps keep a little at their tops, far less than such work.
TEST(SessionTest, FreedPagesAreKeptWhileADocumentIsOpenOrAKeeperLives) {
    Session s(kTestSpecs);
    s.add_document(DocState(sample_document("a")));
    EXPECT_TRUE(base::keeps_freed_pages());
    EXPECT_EQ(base::heap_top_kept(), base::kTopKeptWithDocument);
    s.close_document(0);
    EXPECT_FALSE(base::keeps_freed_pages());
    EXPECT_EQ(base::heap_top_kept(), base::kTopKeptWithoutDocument);
    {
        const base::TrimsPutOff outer;
        EXPECT_TRUE(base::keeps_freed_pages());
        EXPECT_EQ(base::heap_top_kept(), base::kTopKeptPutOff);
        { const base::TrimsPutOff inner; }
        EXPECT_TRUE(base::keeps_freed_pages()) << "the inner keeper's end leaves the outer's hold";
        s.add_document(DocState(sample_document("b")));
        s.close_document(0);
        EXPECT_TRUE(base::keeps_freed_pages()) << "a close while a keeper lives";
    }
    EXPECT_FALSE(base::keeps_freed_pages());
    s.add_document(DocState(sample_document("c")));
    EXPECT_TRUE(base::keeps_freed_pages());
    {
        const base::TrimsPutOff keeper;
        EXPECT_EQ(base::heap_top_kept(), base::kTopKeptPutOff) << "a keeper with a document open";
    }
    EXPECT_EQ(base::heap_top_kept(), base::kTopKeptWithDocument);
    {
        // An edit's worker letting go of what it replaced: the tops are kept as small as with no document.
        const base::TopsTrimmedTight tight;
        EXPECT_EQ(base::heap_top_kept(), base::kTopKeptWithoutDocument);
        {
            const base::TrimsPutOff keeper;
            EXPECT_EQ(base::heap_top_kept(), base::kTopKeptPutOff) << "a keeper's hold comes first";
        }
        EXPECT_EQ(base::heap_top_kept(), base::kTopKeptWithoutDocument);
    }
    EXPECT_EQ(base::heap_top_kept(), base::kTopKeptWithDocument);
}

// What an edit makes, the syncs that end it among it, comes from the edits'
// heap; what the thread makes before and after does not.
TEST(SessionTest, AnEditsRecordsAreMadeInTheEditsHeap) {
    Session s(kTestSpecs);
    s.add_document(DocState(sample_document("a")));
    const base::SlabHeap* outside = base::HeapScope::current();
    ASSERT_NE(outside, &velmora_engine::edits_heap());
    const base::SlabHeap* inside = nullptr;
    const auto edited = s.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        inside = base::HeapScope::current();
        doc.title = "b";
        return {};
    });
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(inside, &velmora_engine::edits_heap());
    EXPECT_EQ(base::HeapScope::current(), outside);
    EXPECT_EQ(s.active_doc()->doc->title, "b");
}

TEST(SessionTest, ClosingMovesTheActiveIndexToTheDocumentThatTookThePlace) {
    Session s(kTestSpecs);
    for (const char* t : {"a", "b", "c"}) s.add_document(DocState(sample_document(t)));
    ASSERT_EQ(s.active, 2u);
    s.close_document(0);
    EXPECT_EQ(s.active, 0u);
    EXPECT_EQ(s.active_doc()->doc->title, "b");
    s.close_document(7);  // outside the list: nothing happens
    EXPECT_EQ(s.docs.size(), 2u);
    s.close_document(1);
    EXPECT_EQ(s.active, 0u);
    s.close_document(0);
    EXPECT_FALSE(s.active.has_value());
    EXPECT_TRUE(s.doc_mut().error().is<EngineError::NoDocument>());
}

// Closing a document drops the compositions kept for its stories; those of
// documents still open stay.
TEST(SessionTest, ClosingADocumentDropsItsCompositions) {
    Session s(kTestSpecs);
    auto with_text = Document::make(velmora_doc::build::NewDocument{.pages = 2, .primary_text_frame = true});
    ASSERT_TRUE(with_text.has_value());
    const velmora_doc::ids::StoryId story = *with_text->settings->primary_story;
    (void)with_text->set_story_text(story, "Some words to compose.");
    s.add_document(DocState(sample_document("other")));
    s.add_document(DocState(std::move(*with_text)));
    (void)s.cache->get(*s.docs[1].doc, story);
    ASSERT_EQ(s.cache->size(), 1u);
    ASSERT_GT(velmora_compose::shape::WORD_CACHE.key_count(), 0u);
    const std::weak_ptr<const velmora_compose::hyphen::dict::Dictionary> word_list =
        velmora_compose::hyphen::dict::Dictionary::en_us();
    s.close_document(0);  // the other document: the composition stays
    EXPECT_EQ(s.cache->size(), 1u);
    EXPECT_GT(velmora_compose::shape::WORD_CACHE.key_count(), 0u);
    EXPECT_FALSE(word_list.expired());
    // With the last document closed the process-wide caches of shaped words
    // and hyphenation answers are emptied too, and the hyphenation word list
    // is let go.
    s.close_document(0);
    EXPECT_EQ(s.cache->size(), 0u);
    EXPECT_EQ(velmora_compose::shape::WORD_CACHE.key_count(), 0u);
    EXPECT_EQ(velmora_compose::HyphenationCache::global().key_count(), 0u);
    EXPECT_TRUE(word_list.expired());
}

TEST(SessionTest, AddingOrActivatingEndsTheDataMergePreviewOfTheActiveDocument) {
    Session s = session_with_document();
    DocState& first = s.docs[0];
    auto original = first.doc;
    first.preview_stash = original;
    first.doc = base::Shared<Document>(sample_document("merged record 3"));
    first.merge_preview = 3;
    s.add_document(DocState(sample_document("b")));
    EXPECT_TRUE(s.docs[0].doc.ptr_eq(original));
    EXPECT_FALSE(s.docs[0].merge_preview);
    EXPECT_EQ(s.docs[0].revision, 2u);
}

Document sectioned_document() {
    Document doc = sample_document();
    velmora_doc::page::Spread second = *doc.spreads[0];
    second.id = 11;
    second.items.clear();
    second.pages[0].id = 12;
    second.pages[1].id = 13;
    doc.spreads.push_back(base::Shared<velmora_doc::page::Spread>(std::move(second)));
    doc.next_id = 13;
    doc.sections = velmora_doc::SharedVec<velmora_doc::page::Section>(std::vector<velmora_doc::page::Section>{
        {.start = 0, .start_number = 1, .style = velmora_doc::attrs::NumberStyle::LowerRoman},
        {.start = 2, .start_number = 1}});
    return doc;
}

TEST(SessionTest, ResolvesTypedPageNamesAndNumbers) {
    Session s(kTestSpecs);
    EXPECT_FALSE(s.resolve_page("1"));  // no document
    s.add_document(DocState(sectioned_document()));
    struct Case {
        const char* text;
        std::optional<std::size_t> index;
    };
    const Case section_cases[] = {{"ii", 1},   {"II", 1},       {" ii ", 1},      {"+3", 2},  {"2", 3},
                                  {"9", {}},   {"+", {}},       {"+0", {}},       {"-1", {}}, {"", {}},
                                  {"++3", 2},  {"+-3", {}},     {"+3x", {}},      {"+5", {}}};
    for (const Case& c : section_cases) EXPECT_EQ(s.resolve_page(c.text), c.index) << c.text;
    EXPECT_EQ(s.page_label(1), "ii");

    s.prefs.absolute_page_numbers = true;
    EXPECT_EQ(s.resolve_page("2"), 1u);
    EXPECT_FALSE(s.resolve_page("ii"));
    EXPECT_EQ(s.page_label(1), "2");
}

// The pages a file's cross-references settled on are kept while the file is
// as it was written: a rewrite of another size or time, or another path,
// finds none; a file named another way (a relative path, a link) finds them.
TEST(SavedXrefPages, KeptWhileTheFileIsAsWritten) {
    namespace fs = std::filesystem;
    const fs::path dir = make_scratch_dir("velmora-xref-pages");
    const fs::path file = dir / "chapter.vmd";
    write_text(file, "first");
    auto pages = std::make_shared<velmora_compose::xref::XrefIndex>();
    pages->anchors[16777217] = {2, "3"};
    velmora_engine::SavedXrefPages saved;
    saved.remember(file, pages);
    EXPECT_EQ(saved.of(file), pages);
    fs::create_symlink(file, dir / "link.vmd");
    EXPECT_EQ(saved.of(dir / "link.vmd"), pages);
    EXPECT_EQ(saved.of(dir / "sub" / ".." / "chapter.vmd"), pages);
    EXPECT_EQ(saved.of(dir / "other.vmd"), nullptr);
    write_text(file, "second, longer");
    EXPECT_EQ(saved.of(file), nullptr) << "rewritten";
    saved.remember(file, pages);
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_EQ(saved.of(file), nullptr) << "touched";
    saved.remember(file, pages);
    saved.remember(file, nullptr);
    EXPECT_EQ(saved.of(file), nullptr) << "written again without pages";
    // At most kMost files: the first remembered goes first.
    for (std::size_t i = 0; i <= velmora_engine::SavedXrefPages::kMost; ++i) {
        const fs::path each = dir / ("c" + std::to_string(i));
        write_text(each, "x");
        saved.remember(each, pages);
    }
    EXPECT_EQ(saved.of(dir / "c0"), nullptr);
    EXPECT_EQ(saved.of(dir / "c1"), pages);
    fs::remove_all(dir);
}

// Pages settled after a save take the place of those remembered at it only
// while nothing was remembered of the file since: a later save wins.
TEST(SavedXrefPages, SettledPagesGiveWayToALaterWriting) {
    namespace fs = std::filesystem;
    const fs::path dir = make_scratch_dir("velmora-xref-settled");
    const fs::path file = dir / "chapter.vmd";
    write_text(file, "saved");
    auto stale = std::make_shared<velmora_compose::xref::XrefIndex>();
    auto settled = std::make_shared<velmora_compose::xref::XrefIndex>(*stale);
    settled->anchors[16777217] = {2, "3"};
    auto newer = std::make_shared<velmora_compose::xref::XrefIndex>(*settled);
    newer->anchors[16777218] = {4, "5"};
    velmora_engine::SavedXrefPages saved;
    EXPECT_FALSE(saved.remember(dir / "missing.vmd", stale));

    const auto at = saved.remember(file, stale);
    ASSERT_TRUE(at);
    saved.remember_if_still(file, *at, settled);
    EXPECT_EQ(saved.of(file), settled);

    const auto before = saved.remember(file, stale);
    ASSERT_TRUE(before);
    saved.remember(file, newer);  // saved again, of the same size at the same time
    saved.remember_if_still(file, *before, settled);
    EXPECT_EQ(saved.of(file), newer);

    const auto without = saved.remember(file, nullptr);
    ASSERT_TRUE(without) << "a file written without pages still counts as written";
    saved.remember(file, newer);
    saved.remember_if_still(file, *without, settled);
    EXPECT_EQ(saved.of(file), newer);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace engine_test
