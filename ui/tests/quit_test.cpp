// The quit flow: closing the window asks about each unsaved document in turn.
#include <filesystem>

#include "engine/cmd/registry.hpp"
#include "helpers.hpp"
#include "ui/dialogs/confirm.hpp"

namespace {

using namespace ui_test;

// Pairs a whole application, built over the full command registry, with one stand-alone window
// frame. Tests step the quit by calling logic() on that frame by hand, so each question, answer
// and window command can be looked at between two steps.
struct QuitApp {
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    TestFrame frame;

    // Opens a new document, edited when `unsaved`, and makes it active.
    std::uint64_t open(bool unsaved) {
        EXPECT_TRUE(app.run("file.new", Object{}));
        if (unsaved) {
            // A document straight from file.new counts as saved; creating a frame is the edit that
            // makes it dirty and so worth a question at quit.
            EXPECT_TRUE(app.run("frame.create", json(R"({"rect": [72, 72, 216, 144]})")));
        }
        return app.session.active_doc()->serial;
    }
    // One frame's logic, with or without a close request of the window.
    void frame_with(bool close) {
        frame.close_request = close;
        // Cleared before each pass, so a test sees just the commands of the latest frame.
        frame.window_commands.clear();
        app.logic(frame);
        frame.close_request = false;
    }
    // The uid the open Unsaved Changes dialog asks about; 0 without one.
    std::uint64_t asked() const {
        // A closeDocument dialog without the quitting flag is an ordinary close of one document
        // and counts as no question of the quit.
        if (!app.dialog || app.dialog->id != "closeDocument" || !app.dialog->b("quitting")) return 0;
        const Value* uid = app.dialog->fields.find("uid");
        return uid != nullptr && uid->is_integer() ? uid->as_u64() : 0;
    }
    // The dialog's Don't Save button.
    void dont_save() {
        // Needs an open dialog, which is dereferenced unchecked: call this after asked() has
        // returned a document.
        app.dialog->set_field("discard", Value(true));
        EXPECT_TRUE(velmora_ui::dialogs::confirm(app));
    }
    std::uint64_t active() const { return app.session.active_doc() ? app.session.active_doc()->serial : 0; }
};

// Compared as a whole vector, so the order of the four commands matters too.
const std::vector<std::string> kBroughtForward{"cancel close", "show", "restore", "focus"};

TEST(QuitFlow, WithoutUnsavedDocumentsTheWindowClosesAtOnce) {
    QuitApp q;
    q.open(false);
    q.frame_with(true);
    EXPECT_TRUE(q.frame.closed);
    EXPECT_EQ(q.app.session.docs.size(), 1U) << "the shell's exit handling deals with open documents";
    EXPECT_FALSE(q.app.quit);
}

TEST(QuitFlow, AsksAboutEachUnsavedDocumentThenClosesThemAll) {
    QuitApp q;
    const std::uint64_t a = q.open(true);
    q.open(false);
    const std::uint64_t c = q.open(true);
    // Opening left c active. Index 0 is a, so the quit starts from the first document.
    ASSERT_TRUE(q.app.run("file.activate", json(R"({"index": 0})")));

    q.frame_with(true);
    EXPECT_EQ(q.frame.window_commands, kBroughtForward);
    EXPECT_FALSE(q.frame.closed);
    EXPECT_EQ(q.asked(), a);

    q.dont_save();
    // No new close request is needed: the running quit carries on by itself from the recorded
    // answer.
    q.frame_with(false);
    EXPECT_EQ(q.asked(), c) << "the next unsaved document, skipping the saved one";
    EXPECT_EQ(q.active(), c) << "the document asked about is the one on screen";

    // Changed after its approval: asked about once more.
    q.dont_save();
    // The new edit voids the approval just given for c, so the next pass asks again instead of
    // requesting the close.
    ASSERT_TRUE(q.app.run("frame.create", json(R"({"rect": [10, 10, 50, 50]})")));
    q.frame_with(false);
    EXPECT_EQ(q.asked(), c);

    q.dont_save();
    q.frame_with(false);
    // With a and c both settled, the application asks the window to close. That request has to
    // come back as a close request, which the next frame_with(true) plays.
    EXPECT_EQ(q.frame.window_commands, std::vector<std::string>{"request close"});
    EXPECT_EQ(q.app.session.docs.size(), 3U) << "nothing closes before the close request comes back";

    q.frame_with(true);
    EXPECT_TRUE(q.frame.closed);
    EXPECT_TRUE(q.app.session.docs.empty());
    EXPECT_FALSE(q.app.quit);
    EXPECT_EQ(q.app.finish_confirmed_quit(), std::nullopt) << "once more at exit: nothing to do";
}

TEST(QuitFlow, ACancelledSavePickerOrCancelEndsTheQuitAndTheWindowStays) {
    QuitApp q;
    int picked = 0;
    // An empty result stands for a cancelled picker; the counter proves that it was opened.
    q.app.services.pick_save_path = [&](std::string_view) -> std::optional<std::string> {
        ++picked;
        return std::nullopt;
    };
    const std::uint64_t a = q.open(true);
    const std::uint64_t b = q.open(true);
    // Opened last, b is active when the quit begins, although a is asked about first. It is the
    // document to return to when the quit ends.
    ASSERT_EQ(q.active(), b);

    q.frame_with(true);
    ASSERT_EQ(q.asked(), a);
    ASSERT_EQ(q.active(), a);
    // Save on an untitled document: the picker is cancelled.
    EXPECT_TRUE(velmora_ui::dialogs::confirm(q.app));
    EXPECT_EQ(picked, 1);
    // The cancelled picker ends the quit inside confirm(), before another frame runs. The frame
    // after it must neither ask again nor close.
    EXPECT_FALSE(q.app.quit);
    EXPECT_EQ(q.active(), b) << "the document active when the quit began is active again";
    q.frame_with(false);
    EXPECT_FALSE(q.app.dialog);
    EXPECT_FALSE(q.frame.closed);

    // Cancel in the dialog: the quit ends on the next frame.
    q.frame_with(true);
    // A new close request starts over with a, since nothing was settled by the earlier attempt.
    ASSERT_EQ(q.asked(), a);
    velmora_ui::dialogs::cancel(q.app);
    q.frame_with(false);
    EXPECT_FALSE(q.app.quit);
    EXPECT_FALSE(q.frame.closed);
    EXPECT_TRUE(q.frame.window_commands.empty());
    EXPECT_EQ(q.app.session.docs.size(), 2U);
    EXPECT_EQ(q.active(), b);
}

TEST(QuitFlow, SavingThroughThePickerSettlesTheDocument) {
    QuitApp q;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora-quit-test";
    std::filesystem::create_directories(dir);
    q.app.services.pick_save_path = [&](std::string_view name) -> std::optional<std::string> {
        return (dir / std::string(name)).string();
    };
    q.open(true);
    q.frame_with(true);
    ASSERT_NE(q.asked(), 0U);
    EXPECT_TRUE(velmora_ui::dialogs::confirm(q.app));
    // After a successful save the quit is still running, unlike after a cancelled picker. The
    // document stays open, now clean, until the close comes back.
    ASSERT_TRUE(q.app.quit);
    EXPECT_FALSE(q.app.session.docs[0].dirty());
    q.frame_with(false);
    EXPECT_EQ(q.frame.window_commands, std::vector<std::string>{"request close"});
    q.frame_with(true);
    EXPECT_TRUE(q.frame.closed);
    EXPECT_TRUE(q.app.session.docs.empty());
    std::filesystem::remove_all(dir);
}

TEST(QuitFlow, AnotherOpenDialogRefusesTheCloseAndStays) {
    QuitApp q;
    q.open(true);
    // The dialog slot is already taken, so the quit has nowhere to put its question and must leave
    // this dialog as it is.
    q.app.dialog = velmora_ui::dialogs::Dialog::create("alert", json(R"({"title": "Other"})"));
    q.frame_with(true);
    EXPECT_EQ(q.frame.window_commands, kBroughtForward);
    EXPECT_FALSE(q.app.quit) << "the quit ends in the same frame";
    ASSERT_TRUE(q.app.dialog);
    EXPECT_EQ(q.app.dialog->id, "alert");
}

TEST(QuitFlow, ConfirmationsThatComeTooLateOrWithoutADocument) {
    QuitApp q;
    const std::uint64_t a = q.open(true);
    // No close was requested yet, so there is no quit for this answer to belong to.
    EXPECT_EQ(q.app.confirm_quit_document(a, true).error(), "Quit confirmation is no longer active");

    q.frame_with(true);
    ASSERT_EQ(q.asked(), a);
    EXPECT_EQ(q.app.confirm_quit_document(a + 100, true).error(), "Quit confirmation is no longer active");
    EXPECT_EQ(q.app.quit->pending, a) << "a stale confirm changes nothing";

    // A uid that is text rather than an integer fails while the dialog's fields are read, hence a
    // different error from the stale serial above.
    q.app.dialog->set_field("uid", Value("a"));
    EXPECT_EQ(velmora_ui::dialogs::confirm(q.app).error(), "Missing document in quit confirmation");
}

TEST(QuitFlow, AQuitThroughTheControlPortClosesAtOnceAndKeepsTheDocuments) {
    QuitApp q;
    q.open(true);
    q.frame_with(true);
    ASSERT_TRUE(q.app.quit);
    // The first close left a question pending. With this flag set, the next close goes through
    // without an answer and drops the running quit.
    q.app.quit_without_asking = true;
    q.frame_with(true);
    EXPECT_TRUE(q.frame.closed);
    EXPECT_FALSE(q.app.quit);
    EXPECT_EQ(q.app.session.docs.size(), 1U);
    // The dropped quit confirmed nothing, so the exit step has no documents to close and the
    // unsaved one stays in the session.
    EXPECT_EQ(q.app.finish_confirmed_quit(), std::nullopt);
    EXPECT_EQ(q.app.session.docs.size(), 1U);
}

}  // namespace
