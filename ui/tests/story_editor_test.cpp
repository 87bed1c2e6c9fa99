// The Story Editor: the edit a changed text field sends, its counts and
// labels, how it opens and closes, and the window it draws.
#include <imgui.h>
#include <imgui_internal.h>

#include "compose/view/cache.hpp"
#include "engine/cmd/registry.hpp"
#include "ui-kit/tests/helpers.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/story_editor.hpp"
#include "ui/tests/helpers.hpp"

namespace {

using ui_test::json;
using ui_test::Object;
using ui_test::Value;
namespace editor = velmora_ui::story_editor;

TEST(StoryEditor, EditsAreTheSmallestRangeOnCharacterBoundaries) {
    // An edit holds two byte offsets into the stored text, the second one exclusive, and the text
    // that replaces the bytes between them. {1, 4, "ipp"} thus takes out three bytes and puts in
    // three.
    struct Case {
        const char* what;
        std::string_view stored;
        std::string_view edited;
        editor::Edit edit;
    };
    // The common start is taken first and the common end from what is left. For "Hello" and
    // "Helllo" the start is "Hell" and the end "o", so the new l goes in at 4. For "aa" and "aaa"
    // the start uses up both stored bytes and leaves none for the end. The two accented letters
    // share the byte C3, but the range goes back to 1, as starting at 2 would cut a character in
    // half.
    const Case cases[] = {
        {"typing between the fourth and fifth byte", "Hello", "Hellxo", {4, 4, "x"}},
        {"deleting the selected ell", "Hello", "Ho", {1, 4, ""}},
        {"replacing ell by ipp", "Hello", "Hippo", {1, 4, "ipp"}},
        {"an l after the first l goes after the common prefix", "Hello", "Helllo", {4, 4, "l"}},
        {"two-byte letters sharing their first byte", "a\xC3\xA9", "a\xC3\xA8", {1, 3, "\xC3\xA8"}},
        {"pasting two lines", "ab", "a1\n2b", {1, 1, "1\n2"}},
        {"emptied", "abc", "", {0, 3, ""}},
        {"prefix and suffix never overlap", "aa", "aaa", {2, 2, "a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(editor::edit_between(c.stored, c.edited), c.edit) << c.what;
}

TEST(StoryEditor, CountsLabelsAndSizes) {
    // Line and paragraph breaks, tabs and the wide space U+3000 separate words as a plain space
    // does, and runs of spaces at either end add nothing. In the last row the private-use
    // character before the x does not count as a word of its own.
    const std::pair<std::string_view, std::size_t> words[] = {
        {"", 0}, {"  one  ", 1}, {"a b", 2}, {"a\nb\tc", 3}, {"a\u2028b\u3000c", 3}, {"\xEE\x80\x89x y", 2},
    };
    for (const auto& [text, count] : words) EXPECT_EQ(editor::word_count(text), count) << text;

    // One label stands for each full 60 units: 125 holds two of them, 60 holds one and 59 none.
    EXPECT_EQ(editor::filler_labels(125), 2U);
    EXPECT_EQ(editor::filler_labels(59), 0U);
    EXPECT_EQ(editor::filler_labels(60), 1U);

    // 990 characters fit; the 10 that don't are counted as characters, not bytes.
    std::string text(990, 'a');
    // Each added letter takes two bytes, so 20 bytes follow the first 990, and a count of bytes
    // would give 20 in place of 10.
    for (int i = 0; i < 10; ++i) text += "\xC3\xA9";
    EXPECT_EQ(editor::overset_characters(text, 990), 10U);
    // A limit beyond the end of the text gives zero and does not wrap round to a huge unsigned
    // number.
    EXPECT_EQ(editor::overset_characters(text, 5000), 0U);

    // Sizes are held between 8 and 36: 4 is raised, 50 is lowered and 14 passes unchanged.
    EXPECT_EQ(editor::text_size(4), 8.0F);
    EXPECT_EQ(editor::text_size(50), 36.0F);
    EXPECT_EQ(editor::text_size(14), 14.0F);

    // The built-in style name goes through the translation table, while a style named by the user
    // is shown as it is.
    EXPECT_EQ(editor::style_label("de", "[Basic Paragraph]"), velmora_ui::i18n::tr("de", "[Basic Paragraph]"));
    EXPECT_EQ(editor::style_label("de", "Body"), "Body");
}

// An app with one active document, whose text is in story 2. The tests below rely on that number.
struct EditorApp {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};

    EditorApp() {
        app.session.add_document(velmora_engine::DocState(ui_test::document_of({1})));
        app.session.set_active(0);
    }
};

TEST(StoryEditor, OpensOnTheGivenOrSelectedStoryAndTogglesClosed) {
    EditorApp e;
    // With neither a story given nor anything selected, the command fails with a message and the
    // editor stays closed.
    EXPECT_EQ(e.app.run("app.storyEditor", Object{}).error(), "select a text frame or place the cursor in text");
    EXPECT_FALSE(e.app.story_editor);

    ASSERT_TRUE(e.app.run("app.storyEditor", json(R"({"story": 2})")));
    EXPECT_EQ(e.app.story_editor, 2U);
    ASSERT_TRUE(e.app.run("app.storyEditor", json(R"({"story": 2})")));
    EXPECT_FALSE(e.app.story_editor) << "the same story closes the editor";

    // The text selection's story.
    e.app.session.active_doc()->selection.text = velmora_doc::selection::TextSel{.story = 2};
    ASSERT_TRUE(e.app.run("app.storyEditor", Object{}));
    EXPECT_EQ(e.app.story_editor, 2U);

    // The story of a selected text frame.
    e.app.story_editor.reset();
    e.app.session.active_doc()->selection = {};
    auto created = e.app.run("frame.create", json(R"({"rect": [72, 72, 216, 144], "content": "text"})"));
    ASSERT_TRUE(created) << created.error();
    ASSERT_TRUE(created->find("id") != nullptr) << ui_test::compact(*created);
    // The selection is built by hand, so the story can come only from the selected item and not
    // from a selection that frame.create may have left.
    e.app.session.active_doc()->selection = {};
    e.app.session.active_doc()->selection.items = {created->find("id")->as_u64()};
    const auto* frame = std::get_if<velmora_doc::item::TextFrame>(
        &e.app.session.active_doc()->doc->item(created->find("id")->as_u64())->content);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(e.app.run("app.storyEditor", Object{}));
    // The new frame has a story of its own, so its number is read from the frame and not written
    // out here.
    EXPECT_EQ(e.app.story_editor, frame->story);
}

// The editor drawn in a toolkit context of its own.
struct EditorDrawn {
    // Members are built in this order and destroyed in reverse, so the toolkit context exists
    // before the app and outlives it.
    kit_test::GuiContext gui;
    EditorApp e;
    ui_test::TestFrame frame;

    EditorDrawn() {
        // A fixed clock keeps the frames independent of the real time.
        e.app.clock = [] { return 1'000'000.0; };
        draw();  // fonts and theme: nothing is drawn in the first frame
    }
    void draw() {
        gui.begin_frame();
        e.app.logic(frame);
        e.app.ui_frame(frame);
        gui.end_frame();
    }
    [[nodiscard]] static ImGuiWindow* window() {
        // The toolkit takes a window's identity from the part after "###", so the window is found
        // whatever its title says. It also remembers closed windows, which is why a window counts
        // only if it was active in the latest frame.
        ImGuiWindow* found = ImGui::FindWindowByName("###story_editor");
        return found != nullptr && found->Active ? found : nullptr;
    }
    [[nodiscard]] static ImGuiWindow* body() {
        ImGuiWindow* outer = window();
        if (outer == nullptr) return nullptr;
        // The toolkit builds a child's full name from its parent's name and an id, so the child is
        // recognised by a part of its name.
        for (ImGuiWindow* child : outer->DC.ChildWindows)
            if (std::string_view(child->Name).find("##story_editor_body") != std::string_view::npos) return child;
        return nullptr;
    }
    // The text is read from the document and not from the field, so it shows whether an edit
    // arrived there.
    [[nodiscard]] std::string text() const {
        return e.app.session.active_doc()->doc->stories.find(2)->get().text.str();
    }
};

TEST(StoryEditor, TheWindowShowsTheStoryAndTypingEditsTheDocument) {
    EditorDrawn d;
    d.e.app.story_editor = 2;
    d.draw();
    ASSERT_NE(EditorDrawn::window(), nullptr);
    EXPECT_NE(std::string_view(EditorDrawn::window()->Name).find("Story Editor \u2014 1 words"), std::string_view::npos);

    // A click in the field past the end of its text, then a typed character.
    ImGuiWindow* body = EditorDrawn::body();
    ASSERT_NE(body, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // The point lies 200 to the right of the style column, past the five letters of "hello", so
    // the cursor lands at the end and the typed character is appended.
    io.MousePos = ImVec2(body->Pos.x + editor::kStyleColumnWidth + 200, body->Pos.y + 12);
    io.MouseDown[0] = true;
    d.draw();
    // Press and release need a frame each, because the toolkit recognises a click by comparing the
    // button's state between frames.
    io.MouseDown[0] = false;
    d.draw();
    io.AddInputCharacter('!');
    d.draw();
    EXPECT_EQ(d.text(), "hello!");
    EXPECT_TRUE(d.e.app.session.active_doc()->dirty()) << "one document edit";
    d.draw();
    EXPECT_EQ(d.text(), "hello!") << "an unchanged field sends nothing";
}

TEST(StoryEditor, OversetTextIsMarkedInRed) {
    EditorDrawn d;
    // The composer is replaced by one that reports overset text from position 3 on, so the result
    // does not depend on fonts or frame sizes. With "hello" this leaves "lo" to be marked.
    d.e.app.session.cache = std::make_shared<velmora_compose::cache::Cache>(velmora_compose::cache::Composer(
        [](const velmora_doc::Document&, velmora_doc::ids::StoryId story, const velmora_compose::ComposeOptions&) {
            auto composed = std::make_shared<velmora_compose::ComposedStory>();
            composed->story = story;
            composed->overset_at = 3;
            return velmora_compose::SharedComposed(composed);
        }));
    const auto red_drawn = [] {
        ImGuiWindow* body = EditorDrawn::body();
        return body != nullptr && ui_test::window_drawn(body->DrawList).has_colour(IM_COL32(230, 40, 40, 255));
    };
    d.e.app.story_editor = 2;
    d.draw();
    EXPECT_TRUE(red_drawn());

    // A new cache is put in place so that the result composed for the first half is not used
    // again. This composer sets no overset position, so nothing is to be marked.
    d.e.app.session.cache = std::make_shared<velmora_compose::cache::Cache>(velmora_compose::cache::Composer(
        [](const velmora_doc::Document&, velmora_doc::ids::StoryId story, const velmora_compose::ComposeOptions&) {
            auto composed = std::make_shared<velmora_compose::ComposedStory>();
            composed->story = story;
            return velmora_compose::SharedComposed(composed);
        }));
    d.draw();
    EXPECT_FALSE(red_drawn());
}

TEST(StoryEditor, ClosesWhenTheStoryOrTheDocumentGoesAway) {
    EditorDrawn d;
    d.e.app.story_editor = 2;
    d.draw();
    ASSERT_NE(EditorDrawn::window(), nullptr);

    // Another document with a story 2 shows that story; one without closes the editor.
    auto other = ui_test::document_of({1}, "Other");
    // The document is passed by copy, because it is used again below with its stories taken out.
    d.e.app.session.add_document(velmora_engine::DocState(other));
    d.e.app.session.set_active(1);
    d.draw();
    EXPECT_EQ(d.e.app.story_editor, 2U);
    other.stories = velmora_doc::StoryMap();
    d.e.app.session.add_document(velmora_engine::DocState(std::move(other)));
    d.e.app.session.set_active(2);
    d.draw();
    EXPECT_FALSE(d.e.app.story_editor);
    // One frame notices that the story is gone and clears the state. The window is checked after a
    // further frame, in which nothing asks for it.
    d.draw();
    EXPECT_EQ(EditorDrawn::window(), nullptr);

    // No active document.
    d.e.app.story_editor = 2;
    // The story number is still set but there is no document to look it up in, so the frame has to
    // cope with that and clear the number.
    d.e.app.session.active.reset();
    d.draw();
    EXPECT_FALSE(d.e.app.story_editor);
}

}  // namespace
