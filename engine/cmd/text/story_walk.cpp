/*
 * Both walks go through a story and its nested cells and notes with an explicit stack of pointers.
 * change_wanted asks any_wanted over read-only access first and takes mutable access only where
 * the answer is yes. It repeats that test at each level on the way down, so `wants` runs several
 * times on one story and should answer from the story's content alone.
 */
#include "engine/cmd/text/story_walk.hpp"

#include <utility>
#include <vector>

#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"

namespace velmora_engine::cmd::story_walk {

using velmora_doc::story::Story;

bool any_wanted(const Story& story, const StoryTest& wants) {
    std::vector<const Story*> pending{&story};
    while (!pending.empty()) {
        const Story& next = *pending.back();
        pending.pop_back();
        if (wants(next)) return true;
        for (const auto& entry : next.tables) {
            for (const auto& cell : entry.table->cells) pending.push_back(&cell.text);
        }
        for (const auto& note : next.notes) pending.push_back(&note->text);
        for (const auto& note : next.endnotes) pending.push_back(&note->text);
    }
    return false;
}

std::size_t change_wanted(Document& doc, const StoryTest& wants, const StoryChange& change) {
    std::size_t changed = 0;
    std::vector<Story*> pending;
    std::vector<Story*> nested;
    for (const StoryId id : doc.stories.keys()) {
        const Story* shared = doc.story(id);
        if (shared == nullptr || !any_wanted(*shared, wants)) continue;
        // The stack holds pointers into this story's tree, so `change` must touch nothing but the
        // story it is handed.
        pending.assign(1, doc.story_mut(id));
        while (!pending.empty()) {
            Story& story = *pending.back();
            pending.pop_back();
            if (wants(story)) {
                change(story);
                // Counts the calls of `change`, even one that leaves its story as it was.
                ++changed;
            }
            // What `change` left of the nested stories, each taken privately
            // only when something inside it is wanted.
            nested.clear();
            // Collected only after `change` has run, since it may add, drop or replace tables and
            // notes, and pointers taken earlier could dangle.
            for (const std::uint64_t key : story.tables.keys()) {
                const auto& table = **story.tables.find(key);
                bool inside = false;
                for (const auto& cell : table.cells) inside = inside || any_wanted(cell.text, wants);
                if (!inside) continue;
                auto& cells = story.tables.find_mut(key)->make_mut().cells;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    // The test reads through as_const to pick the const access; the mutable access
                    // is for wanted cells alone.
                    if (any_wanted(std::as_const(cells)[i].text, wants)) nested.push_back(&cells[i].text);
                }
            }
            for (std::size_t i = 0; i < story.notes.size(); ++i) {
                if (any_wanted(story.notes[i]->text, wants)) nested.push_back(&story.notes.mut(i).make_mut().text);
            }
            for (std::size_t i = 0; i < story.endnotes.size(); ++i) {
                if (any_wanted(story.endnotes[i]->text, wants)) {
                    nested.push_back(&story.endnotes.mut(i).make_mut().text);
                }
            }
            // Taken in order: the first nested story is visited next.
            pending.insert(pending.end(), nested.rbegin(), nested.rend());
        }
    }
    return changed;
}

}  // namespace velmora_engine::cmd::story_walk
