// The bytes of three documents of different shapes, held to stored digests:
// the sample magazine, a few pages of the generated novel and a catalogue of
// one-page spreads, each exported to PDF once composed afresh, then typed into
// three times and exported after each edit from the same composition cache (so
// that those exports go through the composer's reuse of its earlier run), and
// saved as a native file. Any change to a composed line, a glyph's place or the file writers
// shows here as a changed digest.
//
// The digests live in data/composed.digests, one "name bytes fnv1a-64" a line.
// A change that is meant to move these bytes rewrites them:
//   VELMORA_UPDATE_DIGESTS=1 build/test/tests/velmora_pdf_tests --gtest_filter='ComposedDigests.*'
// and the rewritten file is committed with that change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/view/cache.hpp"
#include "doc/document/build.hpp"
#include "engine/sample/sample.hpp"
#include "format/format.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/export.hpp"
#include "pdf/tests/helpers.hpp"

namespace {

using velmora_doc::Document;

const std::string kDigestFile = std::string(VELMORA_TEST_DATA) + "/composed.digests";

struct Digest {
    std::size_t size = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const Digest&, const Digest&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Digest& d) {
        return out << d.size << " bytes, " << std::hex << d.hash << std::dec;
    }
};

Digest digest_of(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return {bytes.size(), hash};
}

std::map<std::string, Digest> read_digests() {
    std::map<std::string, Digest> out;
    std::ifstream in(kDigestFile);
    std::string name;
    Digest d;
    while (in >> name >> d.size >> std::hex >> d.hash >> std::dec) out[name] = d;
    return out;
}

void write_digests(const std::map<std::string, Digest>& digests) {
    std::ofstream out(kDigestFile, std::ios::trunc);
    for (const auto& [name, d] : digests) out << name << ' ' << d.size << ' ' << std::hex << d.hash << std::dec << '\n';
}

// A fixed clock for both writers: nothing else in the bytes may vary between runs.
velmora_pdf::PdfOptions fixed_options() {
    velmora_pdf::PdfOptions o;
    o.timestamp = 1'700'000'000;
    return o;
}

std::vector<std::uint8_t> pdf_of(const Document& doc, velmora_compose::cache::Cache& cache) {
    auto bytes = velmora_pdf::export_::export_pdf(doc, cache, fixed_options());
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().text());
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Inserts `text` at `byte` of the story.
void type_into(Document& doc, velmora_doc::ids::StoryId story, std::size_t byte, std::string_view text) {
    auto* s = doc.story_mut(story);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->insert(byte, text).has_value());
}

// The story with the most frames (the magazine's threaded article).
velmora_doc::ids::StoryId longest_thread(const Document& doc) {
    velmora_doc::ids::StoryId best = 0;
    std::size_t frames = 0;
    for (const auto& entry : doc.stories) {
        if (entry.value->frames.size() > frames) {
            frames = entry.value->frames.size();
            best = entry.id;
        }
    }
    return best;
}

Document magazine() {
    auto built = velmora_engine::sample::build();
    EXPECT_TRUE(built.has_value());
    Document doc = built ? std::move(*built) : Document();
    doc.created = 0;
    return doc;
}

Document novel() {
    namespace bench = velmora_pdf::bench;
    Document doc = bench::novel(bench::novel_text(5 * 1400), 6);
    doc.created = 0;
    return doc;
}

// Four one-page spreads, each with a text frame of its own story of some forty words, set centred.
Document catalogue() {
    velmora_doc::build::NewDocument params;
    params.pages = 4;
    params.facing_pages = false;
    params.width = 360;
    params.height = 360;
    Document doc = *Document::make(params);
    doc.created = 0;
    const std::string words = velmora_pdf::bench::novel_text(260);
    velmora_doc::story::ParaFormat centred;
    centred.para.align = velmora_doc::attrs::Align::Center;
    for (std::size_t page = 0; page < 4; ++page) {
        const std::string text = "Item " + std::to_string(page + 1) + "\n" + words.substr(page * 11);
        auto made = doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(page), {36, 36, 200, 160},
                                       doc.layers->front().id, text, centred);
        EXPECT_TRUE(made.has_value());
    }
    return doc;
}

struct Shape {
    const char* name;
    Document (*build)();
    // The story typed into and where (so that what follows reflows).
    velmora_doc::ids::StoryId (*story)(const Document&);
    std::size_t byte;
};

TEST(ComposedDigests, MagazineNovelAndCatalogueKeepTheirPdfAndNativeBytes) {
    const Shape shapes[] = {
        {"magazine", magazine, longest_thread, 4000},
        {"novel", novel, longest_thread, 30},
        {"catalogue", catalogue, [](const Document& d) { return d.stories.at_index(1).id; }, 12},
    };
    std::map<std::string, Digest> now;
    velmora_compose::MemoStats reused;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Document doc = shape.build();
        velmora_compose::cache::Cache cache;
        now[std::string(shape.name) + ".pdf"] = digest_of(pdf_of(doc, cache));
        // Three edits, each composed with the memory of the run before: twice a line
        // and more gained, which moves what follows (across column and frame edges
        // too, by breakings the run before guessed), then a word more.
        const velmora_doc::ids::StoryId story = shape.story(doc);
        const char* edits[] = {"as the evening came on and the hills went blue in their layers one behind another, ",
                               "and the light went out of them slowly, as it does at the end of a long summer day, ",
                               "ween "};
        for (std::size_t e = 0; e < std::size(edits); ++e) {
            type_into(doc, story, shape.byte, edits[e]);
            now[std::string(shape.name) + ".edit" + std::to_string(e + 1) + ".pdf"] = digest_of(pdf_of(doc, cache));
            const auto stats = cache.last_run(story);
            ASSERT_TRUE(stats.has_value());
            EXPECT_LT(stats->set, stats->paragraphs) << "the edit reused nothing of the earlier composition";
            reused.moved += stats->moved;
            reused.moved_across += stats->moved_across;
            reused.breaks_guessed += stats->breaks_guessed;
        }
        auto native = velmora_format::save(doc);
        ASSERT_TRUE(native.has_value()) << native.error().text();
        now[std::string(shape.name) + ".vel"] = digest_of(*native);
    }

    // The edits went through the reuse's ways: lines taken over lower down, moved across an edge, and
    // breakings guessed by the run before.
    EXPECT_GT(reused.moved, 0u);
    EXPECT_GT(reused.moved_across, 0u);
    EXPECT_GT(reused.breaks_guessed, 0u);

    if (std::getenv("VELMORA_UPDATE_DIGESTS")) {
        write_digests(now);
        GTEST_SKIP() << "rewrote " << kDigestFile;
    }
    const std::map<std::string, Digest> stored = read_digests();
    for (const auto& [name, d] : now) {
        const auto found = stored.find(name);
        ASSERT_NE(found, stored.end()) << name << " has no stored digest in " << kDigestFile;
        EXPECT_EQ(found->second, d) << "the bytes of " << name << " changed. If the change is meant, rewrite the digests with "
                                    << "VELMORA_UPDATE_DIGESTS=1 velmora_pdf_tests --gtest_filter='ComposedDigests.*' "
                                    << "and commit " << kDigestFile << " with it.";
    }
    EXPECT_EQ(stored.size(), now.size()) << kDigestFile << " holds digests of documents no longer built";
}

}  // namespace
