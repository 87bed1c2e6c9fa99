/*
 * Runs the shell services against real files, pipes and child processes. To control what gets
 * started, a test puts a temporary folder first on the PATH, so a small script there is found in
 * place of xdg-open or zenity. A picker's answer takes two steps: the callback receives a resolve
 * function, the test moves it out through a promise, and calling it on the test's own thread gives
 * the path or the request for the in-window picker. Notices and the flags that forbid a picker
 * pass through the link shared with the services record.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include "apps/velmora/services.hpp"
#include "apps/velmora/tests/helpers.hpp"

namespace {

TEST(ShellServicesTest, FiltersByKind) {
    const auto place = velmora::picker_filters("place");
    // Asserted, not only expected, because place[3] is read below.
    ASSERT_EQ(place.size(), 4u);
    EXPECT_EQ(place[0].name, "Graphics and text");
    EXPECT_EQ(place[0].extensions.size(), 28u);
    EXPECT_NE(std::find(place[0].extensions.begin(), place[0].extensions.end(), "velmora"), place[0].extensions.end());
    EXPECT_EQ(place[3], (velmora::FileFilter{"Video and sound", {"mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"}}));
    const auto documents = velmora::picker_filters("open");
    EXPECT_EQ(documents.size(), 3u);
    // Kinds are matched exactly: "Place" with a capital, the empty text and an unknown word all
    // fall back to the filters of "open".
    for (const char* kind : {"Place", "", "anything"}) EXPECT_EQ(velmora::picker_filters(kind), documents) << kind;
    EXPECT_EQ(velmora::picker_filters("icc"), (std::vector<velmora::FileFilter>{{"ICC profile", {"icc", "icm"}}}));

    // Each filter becomes a single argument: the name, a bar, then one "*." pattern per extension,
    // separated by spaces.
    EXPECT_EQ(velmora::zenity_open_arguments(velmora::picker_filters("script")),
              (std::vector<std::string>{"zenity", "--file-selection", "--file-filter=Script | *.vmscript *.txt *.json"}));
    // The name stays one element of the argument list, so its spaces and semicolon are passed on
    // without quoting.
    EXPECT_EQ(velmora::zenity_save_arguments("a b; rm -rf x.velmora").back(), "--filename=a b; rm -rf x.velmora");
    // Every file, or a folder: no filters.
    EXPECT_TRUE(velmora::picker_filters("any").empty());
    // The second argument asks for a folder; the empty filter list adds no --file-filter.
    EXPECT_EQ(velmora::zenity_open_arguments(velmora::picker_filters("folder"), true),
              (std::vector<std::string>{"zenity", "--file-selection", "--directory"}));
}

TEST(ShellServicesTest, ReadsAndReplacesFiles) {
    shell_test::TempFolder folder;
    const auto record = velmora::services(std::make_shared<velmora_ui::ServiceLink>());
    const std::string missing = (folder.path() / "missing").string();
    // The whole message is compared, with the error number that follows the system's text.
    EXPECT_EQ(record.read_file(missing).error(), "No such file or directory (os error 2)");

    const std::string target = (folder.path() / "out.txt").string();
    ASSERT_TRUE(record.write_file(target, "one"));
    EXPECT_EQ(*record.read_file(target), "one");
    // Mode 0555 on the folder forbids new entries in it but leaves out.txt itself writable. The
    // refusal therefore shows that a write goes through a new entry in the folder, not into the
    // old file, which keeps "one". The mode is put back because entries cannot be removed from the
    // folder without it.
    if (::geteuid() != 0) {  // root writes anywhere
        ::chmod(folder.path().c_str(), 0555);
        EXPECT_FALSE(record.write_file(target, "two"));
        ::chmod(folder.path().c_str(), 0755);
        EXPECT_EQ(*record.read_file(target), "one");
    }
    EXPECT_EQ(record.clipboard_text(), std::nullopt);  // no window system here
}

TEST(ShellServicesTest, OnlyWebAddressesGoToTheBrowser) {
    const std::pair<std::string_view, bool> cases[] = {
        {"https://www.ambrel.example/products/saldine/", true},
        {"HTTP://example.org", true},
        {"http://", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://a.example/\nx", false},
        {"https://a.example/\x7f", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(velmora::web_address_allowed(url), allowed) << url;
}

TEST(ShellServicesTest, WebAddressesOpenThroughXdgOpenWithoutAShell) {
    // A stand-in xdg-open on the PATH records its arguments, one a line.
    shell_test::TempFolder folder;
    const auto log = folder.path() / "args.txt";
    // The quoted "$@" keeps an argument with spaces on one line, and >> lets both runs add to the
    // same log.
    shell_test::write_text(folder.path() / "xdg-open",
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log.string() + "'\n");
    ::chmod((folder.path() / "xdg-open").c_str(), 0755);
    const std::string path = folder.path().string() + ":" + std::getenv("PATH");
    shell_test::ScopedEnv on_path("PATH", path.c_str());

    EXPECT_FALSE(velmora::open_web_address("file:///etc/passwd"));
    EXPECT_TRUE(velmora::open_web_address("https://example.org/a b;$(touch x)"));
    EXPECT_TRUE(velmora::open_web_address("https://example.org/second"));
    // A true return does not mean that the script has written its line yet. The two runs may also
    // finish in either order, so both texts are waited for.
    ASSERT_TRUE(shell_test::wait_until(
        [&] {
            const std::string seen = shell_test::read_text(log);
            return seen.find("second") != std::string::npos && seen.find("touch") != std::string::npos;
        }, std::chrono::seconds(10)));
    const std::string lines = shell_test::read_text(log);
    // A shell would have split this address at the space and the semicolon. The newline in the
    // searched text shows that the argument ends where the address does.
    EXPECT_NE(lines.find("https://example.org/a b;$(touch x)\n"), std::string::npos) << lines;
    // The refused address must not have reached the script at all.
    EXPECT_EQ(lines.find("file:"), std::string::npos);
    // A shell expanding $(touch x) would have left this file in the working directory.
    EXPECT_FALSE(std::filesystem::exists("x"));
}

// A stand-in zenity on the PATH that says through the FIFO "shown" that it
// is open, then answers what the test writes into the FIFO "gate".
struct HeldPicker {
    // The order of these members matters: they are initialised from top to bottom, the paths and
    // the PATH text read folder, and on_path reads path. Destruction runs the other way, so
    // on_path ends before the folder does.
    shell_test::TempFolder folder;
    std::filesystem::path shown = folder.path() / "shown";
    std::filesystem::path gate = folder.path() / "gate";
    std::string path = folder.path().string() + ":" + std::getenv("PATH");
    shell_test::ScopedEnv on_path{"PATH", path.c_str()};

    // Both FIFOs must exist before the script runs. Otherwise its redirection would create a plain
    // file for "shown", and neither side would wait for the other.
    HeldPicker() {
        ::mkfifo(shown.c_str(), 0600);
        ::mkfifo(gate.c_str(), 0600);
        // With exec, cat takes over the script's own process, so stopping that process also ends
        // the read of the gate.
        shell_test::write_text(folder.path() / "zenity", "#!/bin/sh\necho shown > '" + shown.string() +
                                                             "'\nexec cat '" + gate.string() + "'\n");
        ::chmod((folder.path() / "zenity").c_str(), 0755);
    }
    // Returns once the picker is open.
    void wait_shown() const {
        // Opening a FIFO to read blocks until a writer opens it. The script in turn blocks at its
        // echo until this call, so each picker shown needs one wait_shown before it can read an
        // answer.
        std::ifstream in(shown);
        std::string line;
        std::getline(in, line);
    }
    // The open blocks until cat reads the gate. The temporary stream closes at the end of the
    // statement, which gives cat its end of file and lets the picker exit.
    void answer(const std::string& text) const { std::ofstream(gate) << text; }
};

TEST(ShellServicesTest, ThePickerBesideTheWindowAnswersFromItsOwnThread) {
    HeldPicker picker;
    auto link = std::make_shared<velmora_ui::ServiceLink>();
    const auto record = velmora::services(link);
    std::promise<std::pair<std::thread::id, velmora_ui::PickResolve>> answered;
    // Shown and left open: the call returns while the picker waits for the user.
    ASSERT_TRUE(record.pick_later(velmora_ui::PickAsk{true, {}, "Report.pdf"}, [&](velmora_ui::PickResolve resolve) {
        // The resolve function is only moved out here, together with the id of the calling thread;
        // it runs later on the test's thread.
        answered.set_value({std::this_thread::get_id(), std::move(resolve)});
    }));
    picker.wait_shown();
    picker.answer("/tmp/Report.pdf\n");
    // Blocks until the callback has run, so the locals it captured by reference are still alive
    // when it uses them.
    auto [from, resolve] = answered.get_future().get();
    EXPECT_NE(from, std::this_thread::get_id());
    ASSERT_TRUE(resolve);
    const velmora_ui::PickAnswer chosen = resolve();
    // The newline that ends the picker's output is not part of the path.
    EXPECT_EQ(chosen.path, std::optional<std::string>("/tmp/Report.pdf"));
    EXPECT_FALSE(chosen.in_window);

    // A path that is not valid UTF-8 is refused with a notice.
    std::promise<velmora_ui::PickResolve> refused;
    ASSERT_TRUE(record.pick_later(velmora_ui::PickAsk{false, "open", {}},
                                  [&](velmora_ui::PickResolve resolve) { refused.set_value(std::move(resolve)); }));
    picker.wait_shown();
    // In UTF-8 the byte 0xe9 starts a sequence of three bytes, but "t" and "." follow here instead
    // of continuation bytes.
    picker.answer("/home/a/\xe9t\xe9.velmora\n");
    EXPECT_EQ(refused.get_future().get()().path, std::nullopt);
    // The notice is left in the link rather than in the answer, so it is taken after the resolve
    // function has run.
    EXPECT_EQ(link->take_notice(), std::optional<std::string>("The chosen file was not used: its path is not valid UTF-8"));

    // Control traffic being served, or control input being delivered, shows none.
    for (std::atomic<bool>* flag : {&link->serving_control, &link->control_input}) {
        *flag = true;
        // A false return means that the callback is never called. Each flag is cleared again at
        // the end of its turn, so each is tried alone.
        EXPECT_FALSE(record.pick_later(velmora_ui::PickAsk{false, "place", {}}, [](velmora_ui::PickResolve) {
            ADD_FAILURE() << "a picker not shown answered";
        }));
        *flag = false;
    }
}

// Without zenity the answer is the window's own picker, with the file types of what was asked.
TEST(ShellServicesTest, WithoutZenityThePickerIsTheWindowsOwn) {
    shell_test::TempFolder empty;
    // The old PATH is not appended here, so a zenity installed on the machine cannot be found.
    shell_test::ScopedEnv on_path{"PATH", empty.path().c_str()};
    const auto record = velmora::services(std::make_shared<velmora_ui::ServiceLink>());
    struct Case {
        velmora_ui::PickAsk ask;
        velmora_ui::InWindowPick shown;
    };
    // The expected values stand in the order save, folder, filters, suggested name. Saving carries
    // the name and no filters, "place" its filters, and "folder" only the folder flag.
    const Case cases[] = {
        {{true, {}, "Report.pdf"}, {true, false, {}, "Report.pdf"}},
        {{false, "place", {}}, {false, false, velmora::picker_filters("place"), {}}},
        {{false, "folder", {}}, {false, true, {}, {}}},
    };
    for (const Case& c : cases) {
        // A promise can be set only once, so each case has its own.
        std::promise<velmora_ui::PickResolve> answered;
        ASSERT_TRUE(record.pick_later(c.ask, [&](velmora_ui::PickResolve resolve) { answered.set_value(std::move(resolve)); }));
        const velmora_ui::PickAnswer answer = answered.get_future().get()();
        EXPECT_EQ(answer.path, std::nullopt) << c.ask.kind;
        // Asserted because the lines below dereference it.
        ASSERT_TRUE(answer.in_window) << c.ask.kind;
        EXPECT_EQ(answer.in_window->save, c.shown.save) << c.ask.kind;
        EXPECT_EQ(answer.in_window->folder, c.shown.folder) << c.ask.kind;
        EXPECT_EQ(answer.in_window->filters, c.shown.filters) << c.ask.kind;
        EXPECT_EQ(answer.in_window->suggested, c.shown.suggested) << c.ask.kind;
    }
}

TEST(ShellServicesTest, TheApplicationsEndStopsAPickerStillOpenAndJoinsItsThread) {
    HeldPicker picker;
    // Held by pointer so that the test can end the record while the picker is still open.
    auto record = std::make_unique<velmora_ui::Services>(velmora::services(std::make_shared<velmora_ui::ServiceLink>()));
    // Atomic because the callback would set it from the picker's thread.
    std::atomic<bool> answered{false};
    ASSERT_TRUE(record->pick_later(velmora_ui::PickAsk{false, "open", {}},
                                   [&answered](velmora_ui::PickResolve) { answered = true; }));
    picker.wait_shown();
    // The record's end with the picker open: it returns once the picker is stopped and its thread joined.
    auto ended = std::async(std::launch::async, [&record] { record.reset(); });
    if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the picker still open held the application's end";
        // An empty answer lets the picker finish, so the wait below returns and the test fails
        // instead of hanging.
        picker.answer("\n");
    }
    ended.wait();
    // Read after the record has ended: with the picker's thread joined, no later callback can
    // change the flag.
    EXPECT_FALSE(answered.load()) << "nobody takes the answer of a picker stopped at the end";
}

}  // namespace

