#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/flow/flat_text.hpp"

namespace velmora_compose {
namespace {

// What a fresh sweep of the whole text finds.
void expect_as_fresh(const FlatText& flat, const velmora_doc::story::ChunkedText& now, const char* what) {
    const std::string whole = now.str();
    EXPECT_EQ(flat.text, whole) << what;
    std::vector<velmora_doc::story::ByteRange> paras;
    std::vector<std::size_t> markers;
    std::size_t start = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] == '\n') {
            paras.emplace_back(start, i);
            start = i + 1;
        }
        if (static_cast<unsigned char>(whole[i]) == 0xEE) markers.push_back(i);
    }
    paras.emplace_back(start, whole.size());
    EXPECT_EQ(flat.paras, paras) << what;
    EXPECT_EQ(flat.markers, markers) << what;
}

// Edits anywhere in a text of several chunks: each update copies only the
// bytes between the chunks shared at either end, and gives what a fresh sweep does.
TEST(FlatText, EditedTextsReadAsFreshSweeps) {
    const std::string marker = "\xEE\x80\x80";  // U+E000
    std::string text;
    for (int p = 0; p < 1000; ++p) text += "paragraph " + std::to_string(p) + (p % 7 == 0 ? marker : "") + " text\n";
    velmora_doc::story::ChunkedText now(text);
    ASSERT_GT(now.chunk_count(), 2u);
    FlatText flat;
    flat.update(now);
    expect_as_fresh(flat, now, "first");
    struct Edit {
        const char* what;
        std::size_t at;
        std::size_t erase;
        std::string insert;
    };
    const Edit edits[] = {
        {"a character typed", 4000, 0, "e"},
        {"a paragraph added", 4001, 0, "\n"},
        {"line feeds erased", 3990, 40, ""},
        {"a marker typed", 7000, 0, marker},
        {"a marker erased", 7000, 3, ""},
        {"across chunks", 2000, 5000, "x\ny"},
        {"at the start", 0, 0, "\n" + marker},
        {"at the end", 0, 0, ""},  // `at` set below
        {"everything", 0, ~std::size_t{0}, "one\ntwo"},
        {"into nothing", 0, ~std::size_t{0}, ""},
        {"from nothing", 0, 0, text},
    };
    for (Edit edit : edits) {
        if (std::string_view(edit.what) == "at the end") edit.at = now.size();
        now.splice(edit.at, std::min(edit.erase, now.size() - edit.at), edit.insert);
        flat.update(now);
        expect_as_fresh(flat, now, edit.what);
    }
    // A text given away (as a run borrows it) is made again.
    std::string lent;
    lent.swap(flat.text);
    now.insert(10, "e");
    flat.update(now);
    expect_as_fresh(flat, now, "made again");
}

}  // namespace
}  // namespace velmora_compose
