// Long random sequences of story and table edits. After every step the story
// and all its tables pass their checks, the runs are normalised exactly as a
// full normalisation would leave them, and every record is still the record
// of its own mark: a model keeps the payload of each record-bearing mark in
// text order, updated from counts taken independently on the plain text.
#include <gtest/gtest.h>

#include <random>

#include "base/testing/json_testing.hpp"
#include "doc/story/anchored.hpp"
#include "helpers.hpp"

namespace velmora_doc::story {
namespace {

using testing::ch;

constexpr char32_t kRecordMarks[] = {marks::kFootnote, marks::kAnchor,         marks::kCrossRef, marks::kIndexMark,
                                     marks::kObject,   marks::kEndnote, marks::kEditorialNote};

// The range is inclusive and covers seven consecutive code points. U+E004 and U+E009, which the
// random palette also holds, fall outside it, so inserting them does not change the mark model.
bool is_record_mark(char32_t c) { return c >= 0xE00A && c <= 0xE010; }

// The record-bearing marks of a plain text, in order, and how many start before `offset`.
std::vector<char32_t> marks_in(std::string_view text, std::size_t from = 0, std::size_t to = std::string::npos) {
    std::vector<char32_t> out;
    // Clamping turns the default npos into the end of the text. When `from` is not below `to`, the
    // loop does not run and the result is empty.
    to = std::min(to, text.size());
    for (std::size_t i = from; i < to;) {
        const char32_t c = base::utf8::decode(text, i);
        // decode has already moved `i` past the character, so a mark counts only if it also ends
        // by `to`. A record mark takes three bytes: with one at byte 0 and `to` = 2, `i` becomes 3
        // and the mark is left out.
        if (is_record_mark(c) && i <= to) out.push_back(c);
    }
    return out;
}

// What a record says, so that a test can tell records apart.
std::string payload(const Story& s, char32_t kind, std::size_t i) {
    // `i` counts records of this kind alone, not marks of every kind, because each kind has its
    // own list. The one-letter prefix keeps equal contents of different kinds apart.
    switch (kind) {
        case marks::kFootnote: return "n:" + s.notes[i]->text.text.str();
        case marks::kEndnote: return "e:" + s.endnotes[i]->text.text.str();
        case marks::kAnchor: {
            const std::string& name = s.anchors[i]->name;
            // A name beginning with "Anchor " is reduced to nothing, so that it compares equal to
            // the "a:" of default_payload. Names such as "name12", given in run_sequence, are kept
            // whole.
            return "a:" + (name.starts_with("Anchor ") ? std::string() : name);
        }
        case marks::kCrossRef: return "x:" + std::to_string(s.xrefs[i]->target) + s.xrefs[i]->format;
        case marks::kIndexMark: return "i:" + (s.index_refs[i]->topics.empty() ? "" : s.index_refs[i]->topics[0]);
        case marks::kObject: {
            // An object that is not placed inline reports -1.0, which differs from the 0.0
            // expected of a default object and from the positive offsets the test hands out.
            const auto* position = std::get_if<anchored::Inline>(&s.objects[i]->position);
            return "o:" + std::to_string(position ? position->y_offset : -1.0);
        }
        default: return "d:" + s.editorial[i]->author + "/" + s.editorial[i]->text;
    }
}

// The payload a mark that arrives without a record gets.
std::string default_payload(char32_t kind) {
    // Each string must be exactly what payload() returns for the record created when a bare mark
    // arrives within inserted text. "x:0", for instance, is target 0 followed by an empty format.
    // Change the two functions together.
    switch (kind) {
        case marks::kFootnote: return "n:";
        case marks::kEndnote: return "e:";
        case marks::kAnchor: return "a:";
        case marks::kCrossRef: return "x:0";
        case marks::kIndexMark: return "i:";
        case marks::kObject: return "o:" + std::to_string(0.0);
        default: return "d:/";
    }
}

struct Mark {
    char32_t kind;
    std::string payload;
};

// The payloads of a story's records, merged in text order.
std::vector<Mark> story_marks(const Story& s) {
    std::vector<Mark> out;
    std::map<char32_t, std::size_t> seen;
    // The counter per kind turns text order into list positions: for footnote, anchor, footnote it
    // reads notes[0], anchors[0] and notes[1]. This needs a record behind every mark, so
    // run_sequence calls check() on the story first.
    for (char32_t kind : marks_in(s.text.str())) out.push_back({kind, payload(s, kind, seen[kind]++)});
    return out;
}

std::string describe(const std::vector<Mark>& marks) {
    std::string out;
    // Comparing strings rather than Mark vectors lets a failed assertion print both sequences
    // readably, for example "[e00a n:note3]".
    for (const Mark& m : marks) out += fmt::format("[{:x} {}]", static_cast<std::uint32_t>(m.kind), m.payload);
    return out;
}

// One generator, seeded once, makes all the random choices. An added or removed draw therefore
// changes every later step of a seed.
class StoryFuzzer {
public:
    explicit StoryFuzzer(unsigned seed) : rng_(seed) {}

    std::string random_text(std::size_t max_chars) {
        // The palette mixes characters of one to four bytes, so that random offsets often land
        // inside a character. The line feed is listed twice to make paragraph breaks more
        // frequent.
        static const std::vector<std::string> palette = {
            "a", "b", " ", "\u00e9", "\U0001F600", "\n", "\n", ch(0xE004), ch(0xE009),
            ch(0xE00A), ch(0xE00B), ch(0xE00C), ch(0xE00D), ch(0xE00E), ch(0xE00F), ch(0xE010)};
        std::string out;
        // The limit counts characters and is inclusive: a limit of 6 allows an empty text as well
        // as six emoji, which take 24 bytes.
        const std::size_t n = rng_() % (max_chars + 1);
        for (std::size_t i = 0; i < n; ++i) {
            // With 16 palette entries the pick runs from 0 to 21, and the six values from 16 up
            // give a plain "w". Ordinary text thus stays between the marks.
            const std::size_t pick = rng_() % (palette.size() + 6);
            out += pick < palette.size() ? palette[pick] : "w";
        }
        return out;
    }
    // The result runs from 0 to one past the end of the text and may fall inside a character.
    // Callers that update the model must therefore resolve it first.
    std::size_t offset(const Story& s) { return rng_() % (s.text.size() + 2); }
    // Zero is answered without a draw, as a remainder by zero is undefined. This covers tables
    // whose rows or columns have all been deleted.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }
    CharFormat format() { return testing::char_style(std::string(1, static_cast<char>('A' + rng_() % 3))); }

    // A random edit of a table, grid operations of every kind.
    void edit_table(table::Table& t) {
        const std::size_t rows = t.rows.size(), cols = t.columns.size();
        auto range = [&] {
            const std::uint64_t r0 = below(rows), c0 = below(cols);
            // The second corner is drawn from what is left after the first, so it is never before
            // it. With 3 rows and r0 = 1, below(2) adds 0 or 1 and the last row is 1 or 2.
            return table::CellRange{r0, c0, r0 + below(rows - r0), c0 + below(cols - c0)};
        };
        // Inserts and single-cell splits must succeed even at random positions, including one past
        // the append position. Moves and merges may be refused, so their results are dropped; the
        // checks after the step still cover the table they leave.
        switch (rng_() % 11) {
            case 0: EXPECT_TRUE(t.insert_rows(below(rows + 2), 1 + below(2))); break;
            case 1: EXPECT_TRUE(t.insert_cols(below(cols + 2), 1 + below(2), 20.0)); break;
            case 2: t.delete_rows(below(rows), 1 + below(2)); break;
            case 3: t.delete_cols(below(cols), 1 + below(2)); break;
            case 4: (void)t.move_row(below(rows + 1), below(rows + 1)); break;
            case 5: (void)t.move_col(below(cols + 1), below(cols + 1)); break;
            case 6:
            case 7: (void)t.merge(range()); break;
            case 8: t.unmerge(below(rows), below(cols)); break;
            case 9: EXPECT_TRUE(t.split_cell(below(rows), below(cols), rng_() % 2 == 0)); break;
            default: {
                table::Table copy = t;
                if (copy.split_cells(range(), rng_() % 2 == 0)) t = std::move(copy);  // a failed split is discarded
                break;
            }
        }
        // Cell text edits, so that merges carry texts, notes and tables.
        if (!t.cells.empty()) {
            // The cell is picked from the grid as it is after the operation. Marks put here do not
            // enter the model, because story_marks reads only the outer story's own text.
            story::Story& cell = t.cells[below(t.cells.size())].text;
            (void)cell.insert(offset(cell), random_text(4));
        }
    }

    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
};

// Applies random operations to a story, keeping the mark model in step.
void run_sequence(unsigned seed, int steps) {
    StoryFuzzer fz(seed);
    Story s(1 + seed % 5);
    std::vector<Mark> model;
    // Each target is used once, so every cross-reference, index entry and object made from it can
    // be told apart. Counting starts at 1 because 0 is the target of a default cross-reference.
    std::uint64_t next_target = 1;
    for (int step = 0; step < steps; ++step) {
        const std::string before = s.text.str();
        // This copy stays alive while the story is edited, which puts the sharing of records
        // between copies to the test. It is taken at every step, but its JSON is compared only at
        // every hundredth.
        const Story snapshot = s;
        const bool check_snapshot = step % 100 == 0;
        const std::string snapshot_text = check_snapshot ? base::json::testing::compact(snapshot) : std::string();
        // Mark counts on the text as it was before the step.
        auto index_at = [&](std::size_t offset) {
            // The offset is rounded down to a character boundary and the marks before it are
            // counted. With "a" and one mark, offset 2 falls back to 1 and gives 0, while offset 4
            // gives 1.
            return marks_in(before, 0, base::utf8::floor_boundary(before, offset)).size();
        };
        // Inserts marks of `text` at byte `offset` of the text before the step.
        auto model_insert = [&](std::size_t offset, const std::string& text, const std::string& given = {}) {
            // The position advances with each mark, so several marks in one text keep their order
            // in the model. An empty `given` selects the default payload; otherwise all marks of
            // the text get the given one.
            std::size_t at = index_at(offset);
            for (char32_t kind : marks_in(text)) {
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at++),
                             Mark{kind, given.empty() ? default_payload(kind) : given});
            }
        };
        auto model_erase = [&](std::size_t a, std::size_t b) {
            // The range is rounded with base::utf8 on the old text and not by asking the story, so
            // the model stays an independent witness. An empty or backward range removes nothing.
            a = base::utf8::floor_boundary(before, a);
            b = base::utf8::floor_boundary(before, b);
            if (a >= b) return;
            const std::size_t first = index_at(a), count = marks_in(before, a, b).size();
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                        model.begin() + static_cast<std::ptrdiff_t>(first + count));
        };
        bool normalised = true;
        const unsigned op = fz.rng()() % 16;
        switch (op) {
            case 0:
            case 1: {
                const std::size_t at = fz.offset(s);
                const std::string text = fz.random_text(6);
                // The adjusted offset must be taken before the edit, because it refers to the text
                // as it stands now. The raw offset still goes to the story, so its own handling of
                // odd offsets is exercised.
                const std::size_t adjusted = s.adjust(at);
                ASSERT_TRUE(s.insert(at, text));
                model_insert(adjusted, text);
                break;
            }
            case 2: {
                const std::size_t at = fz.offset(s);
                const std::string text = fz.random_text(3);
                const std::size_t adjusted = s.adjust(at);
                ASSERT_TRUE(s.insert_with(at, text, fz.format()));
                model_insert(adjusted, text);
                break;
            }
            case 3:
            case 4: {
                // The end is up to 11 bytes after the start, so it may pass the end of the text or
                // split a character.
                const std::size_t a = fz.offset(s), b = a + fz.below(12);
                model_erase(a, b);
                s.erase(a, b);
                break;
            }
            case 5: {
                const std::size_t a = fz.offset(s), b = a + fz.below(8);
                const std::string text = fz.random_text(3);
                const std::size_t adjusted = s.adjust(a);
                model_erase(a, b);
                ASSERT_TRUE(s.replace(a, b, text));
                // The insertion counts against the text after the deletion: same marks before `a`.
                model_insert(adjusted, text);
                break;
            }
            case 6: {
                const std::size_t at = fz.offset(s);
                const std::string note = "note" + std::to_string(step);
                const bool endnote = fz.rng()() % 3 == 0;
                const std::size_t adjusted = s.adjust(at);
                if (endnote) ASSERT_TRUE(s.insert_endnote(at, note, {}));
                else ASSERT_TRUE(s.insert_note(at, note, {}));
                // The expected payload uses the same prefix as payload(). The step number in the
                // note text makes this record differ from all others.
                model_insert(adjusted, ch(endnote ? marks::kEndnote : marks::kFootnote),
                             (endnote ? "e:" : "n:") + note);
                break;
            }
            case 7: {
                const std::size_t at = fz.offset(s), adjusted = s.adjust(at);
                const std::string name = "name" + std::to_string(step);
                ASSERT_TRUE(s.insert_anchor(at, name));
                model_insert(adjusted, ch(marks::kAnchor), "a:" + name);
                break;
            }
            case 8: {
                const std::size_t at = fz.offset(s), adjusted = s.adjust(at);
                const std::uint64_t target = next_target++;
                switch (fz.rng()() % 3) {
                    case 0:
                        s.insert_xref(at, xref::CrossRef{target, "F"});
                        model_insert(adjusted, ch(marks::kCrossRef), "x:" + std::to_string(target) + "F");
                        break;
                    case 1:
                        s.insert_index_ref(at, index::IndexRef{{"T" + std::to_string(target)}, {}, {}});
                        model_insert(adjusted, ch(marks::kIndexMark), "i:T" + std::to_string(target));
                        break;
                    default:
                        s.insert_object(at, anchored::AnchoredObject{anchored::AnchoredObject::make_default().item,
                                                                      anchored::Inline{double(target)}});
                        model_insert(adjusted, ch(marks::kObject), "o:" + std::to_string(double(target)));
                }
                break;
            }
            case 9: {
                const std::size_t at = fz.offset(s);
                // The id is derived from the keys already present, so the new table does not
                // collide with one in the story. The model is left alone: inserting a table must
                // not disturb the record marks.
                table::Table t = testing::plain_table(ids::next_local_id(s.tables.keys()), 1 + fz.below(3),
                                                      1 + fz.below(3));
                s.insert_table(at, std::move(t));
                break;
            }
            case 10:
            case 11: {
                const auto keys = s.tables.keys();
                if (keys.empty()) break;
                table::Table* t = s.table_mut(keys[fz.below(keys.size())]);
                ASSERT_NE(t, nullptr);
                fz.edit_table(*t);
                break;
            }
            case 12: {
                // Copy a range and paste it elsewhere.
                const std::size_t a = fz.offset(s), b = a + fz.below(20);
                const Story slice = s.extract(a, b);
                ASSERT_TRUE(slice.check()) << slice.check().error().text();
                std::vector<Mark> copied;
                // The upper end is held at or above the lower one, so the copied range is empty
                // rather than backward.
                const std::size_t sa = s.adjust(a), sb = std::max(sa, s.adjust(b));
                const std::size_t first = index_at(sa);
                // The payloads are copied out before the model is changed, so pasting into the
                // middle of the copied range is also predicted correctly.
                for (std::size_t k = 0; k < marks_in(before, sa, sb).size(); ++k) copied.push_back(model[first + k]);
                const std::size_t at = fz.offset(s), adjusted = s.adjust(at);
                ASSERT_TRUE(s.insert_story(at, slice));
                const std::size_t into = index_at(adjusted);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(into), copied.begin(), copied.end());
                break;
            }
            case 13: {
                Story other = testing::story_with(50 + fz.below(3), fz.random_text(8));
                if (fz.rng()() % 2 == 0) other.insert_table(fz.offset(other), testing::plain_table(1, 1, 1));
                // The marks must be read here, because the story is moved from below.
                const std::vector<Mark> appended = story_marks(other);
                const bool was_empty = s.text.empty();
                if (!other.text.empty()) {
                    if (was_empty) model = appended;
                    else model.insert(model.end(), appended.begin(), appended.end());
                }
                s.append_story(std::move(other));
                // This turns off the comparison with a full normalisation for this step; the
                // structural check and the mark comparison still run.
                normalised = false;
                break;
            }
            case 14: {
                // No model update belongs here, so the comparison below demands that this call
                // keeps every record mark and its order.
                s.end_paragraphs_at_breaks();
                break;
            }
            default: {
                // Edit a footnote's own story.
                if (s.notes.empty()) break;
                // `i` is a position among the footnotes only, while the model holds all kinds. The
                // loop below therefore advances `k` on footnote marks alone and changes the `i`-th
                // of them.
                const std::size_t i = fz.below(s.notes.size());
                notes::Footnote* note = s.note_mut(s.notes[i]->id);
                ASSERT_NE(note, nullptr);
                const std::string text = fz.random_text(3);
                ASSERT_TRUE(note->text.insert(fz.offset(note->text), text));
                std::size_t k = 0;
                for (Mark& m : model) {
                    // The new payload is read back from the edited note, not predicted. What this
                    // step proves is that the edit reached the right note and left the other
                    // records alone.
                    if (m.kind == marks::kFootnote && k++ == i) m.payload = "n:" + note->text.text.str();
                }
                break;
            }
        }
        // The check comes before story_marks, which indexes the record lists by counting marks and
        // would read past a list that is too short.
        auto ok = s.check();
        ASSERT_TRUE(ok) << "seed " << seed << " step " << step << " op " << op << ": " << ok.error().text();
        const std::vector<Mark> actual = story_marks(s);
        ASSERT_EQ(describe(actual), describe(model)) << "seed " << seed << " step " << step << " op " << op;
        // Table anchoring is a fixed point of the repair after every step that
        // ends with one; the shortcut for settled anchoring must agree.
        if (op != 13) {
            // The repair runs on a copy, so anything it did change shows up as a difference and
            // cannot carry over into later steps.
            Story repaired = s;
            repaired.text.set_tag(0);
            ASSERT_TRUE(repaired.fix_tables_with({}).empty()) << "seed " << seed << " step " << step << " op " << op;
            ASSERT_TRUE(repaired == s) << "seed " << seed << " step " << step << " op " << op;
        }
        // Runs marked as normalised must be exactly what a full normalisation gives.
        if (normalised && s.chars.tidy()) {
            Story full = s;
            full.chars.update(0, [](auto&) {});  // forget that the runs are normalised
            full.normalize();
            ASSERT_TRUE(full.chars == s.chars) << "seed " << seed << " step " << step << " op " << op << ": "
                                               << testing::run_layout(s);
        }
        if (check_snapshot) {
            // The story has been edited since the copy was taken, so a different JSON here means
            // that an edit reached data still shared with the copy.
            ASSERT_EQ(base::json::testing::compact(snapshot), snapshot_text) << "seed " << seed << " step " << step;
        }
        if (s.text.size() > 3000) {
            // Keep the story small: cut its second half.
            const std::string text = s.text.str();
            // The cut is worked out on the present text. The model helpers above cannot be used
            // for it, as they count on the text from before the step.
            const std::size_t half = s.adjust(text.size() / 2);
            const std::size_t first = marks_in(text, 0, half).size();
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(first), model.end());
            s.erase(half, text.size());
            ASSERT_TRUE(s.check());
        }
    }
}

TEST(StoryProperty, RandomEditSequences) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        run_sequence(seed, 500);
        // A failed ASSERT inside run_sequence returns only from that function, so the test must
        // stop by itself before the next seed.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace velmora_doc::story
