/*
 * Starts the real application object over scripted commands and checks what it leaves behind:
 * status texts, standard error, log lines and files in a temporary profile folder. Each test sets
 * the script, the files or the environment first, because the start reads them, then drives frames
 * by hand or calls the exit hook. The script and the claim of a recovery folder live outside the
 * fixture, so they must be reset between tests.
 */
#include <gtest/gtest.h>

#include "apps/velmora/app.hpp"
#include "apps/velmora/profile.hpp"
#include "apps/velmora/tests/helpers.hpp"
#include "base/json/keys.hpp"
#include "base/testing/log_capture.hpp"

namespace {

using shell_test::ScopedEnv;
using shell_test::TempFolder;

// A start of the application object over the stand-in commands, with the
// profile folder in a temporary folder.
class ShellStart : public testing::Test {
protected:
    // The script is shared by all tests in the process; without this reset, a recovery answer or a
    // list of opened files would leak into the next test.
    void SetUp() override { shell_test::script() = {}; }

    // Each call builds a new application over the same profile folder, so a test can start twice
    // and see what a second run makes of it. The services are left empty and the link belongs to
    // this start alone.
    std::unique_ptr<velmora::App> start(velmora::LaunchValues values = {},
                                        std::optional<velmora::window::GpuInfo> gpu = std::nullopt) {
        velmora::window::CreationContext context;
        context.gpu = std::move(gpu);
        return velmora::App::create(context, std::move(values), velmora_engine::Session(shell_test::stand_in_registry()),
                                    velmora_ui::Services{}, std::make_shared<velmora_ui::ServiceLink>());
    }

    // Members are initialised in the order they are declared, and `config` takes its value from
    // `folder`, so the folder must come first.
    TempFolder folder;
    ScopedEnv config{"VELMORA_CONFIG_DIR", folder.path().c_str()};
    // Clears the switch for the test, so that a value in the caller's own environment cannot turn
    // the settings files off.
    ScopedEnv prefs_switch{"VELMORA_NO_PREFS", nullptr};
};

// Three entries give the plural message, and a second start with an empty list leaves the status
// empty rather than reporting 0 documents.
TEST_F(ShellStart, TheRecoveryAnswerGivesTheNotice) {
    shell_test::script().recovery_answer = R"({"opened": [{"title": "a"}, {"title": "b"}, {"title": "c"}]})";
    auto app = start();
    EXPECT_EQ(app->app().ui.status, "Recovered 3 unsaved documents from the last session.");

    shell_test::script().recovery_answer = R"({"opened": []})";
    EXPECT_EQ(start()->app().ui.status, "");
}

TEST_F(ShellStart, OpensTheSampleAndTheDocumentsInOrder) {
    velmora::LaunchValues values;
    values.sample = true;
    values.documents = {"missing.velmora", "b.velmora"};
    testing::internal::CaptureStderr();
    auto app = start(std::move(values));
    const std::string err = testing::internal::GetCapturedStderr();
    // The exact comparison would catch a path printed twice, as well as any extra line about the
    // document that did open.
    EXPECT_EQ(err, "velmora: missing.velmora: No such file or directory\n");  // the path once
    EXPECT_EQ(shell_test::script().opened, std::vector<std::string>{"b.velmora"});
    // The sample and "b.velmora" make two; the document that failed takes no place in the session
    // and did not stop the one after it.
    ASSERT_EQ(app->app().session.docs.size(), 2u);
    EXPECT_EQ(app->app().session.docs[0].title(), "Sample");
}

TEST_F(ShellStart, SettingsAreReadAtStartAndWrittenAtExit) {
    // One key is enough for the file to be read. The exit then writes the complete record, which
    // is why 23 keys are expected below.
    shell_test::write_text(folder.path() / "prefs.json", R"({"recoveryMinutes": 2})");
    shell_test::write_text(folder.path() / "ui.json", R"({"language": "de", "ambrelReduceMotion": true})");
    auto app = start();
    EXPECT_EQ(app->app().session.prefs.recovery_minutes, 2.0);
    EXPECT_EQ(app->app().ui.language, "de");
    EXPECT_TRUE(app->reduced_motion());
    // Changed after the load, so finding it in the file proves that the exit writes the live state
    // and not what was read.
    app->app().ui.rulers = false;
    app->on_exit();
    EXPECT_EQ(base::json::top_level_keys(shell_test::read_text(folder.path() / "prefs.json")).size(), 23u);
    // The input said 2 but the setting is a floating-point number, so it is written back as 2.0.
    EXPECT_NE(shell_test::read_text(folder.path() / "prefs.json").find("\"recoveryMinutes\": 2.0"), std::string::npos);
    EXPECT_NE(shell_test::read_text(folder.path() / "ui.json").find("\"rulers\": false"), std::string::npos);
}

TEST_F(ShellStart, NoPrefsLeavesTheFilesAlone) {
    // An empty value already switches the files off: being set is what counts here, not the
    // content.
    ScopedEnv off("VELMORA_NO_PREFS", "");
    shell_test::write_text(folder.path() / "prefs.json", R"({"recoveryMinutes": 2})");
    auto app = start();
    // The file asks for 2, so 0.5 shows that the default stayed in force and the file was not
    // read.
    EXPECT_EQ(app->app().session.prefs.recovery_minutes, 0.5);
    app->on_exit();
    // Compared as exact text, since a rewrite would have filled in the other keys even with the
    // same value.
    EXPECT_EQ(shell_test::read_text(folder.path() / "prefs.json"), R"({"recoveryMinutes": 2})");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "ui.json"));
}


TEST_F(ShellStart, TheGuardRecordsSuccessFromTheThirdFrame) {
    velmora::LaunchValues values;
    // The guard is started directly on a file in the test's folder, with null in place of an
    // override, so the caller's environment has no say in the backend.
    values.guard = velmora::gpu::Startup::begin_with(folder.path() / "gpu.json", "0.8.0", nullptr,
                                                     velmora::gpu::platform_candidates());
    auto app = start(std::move(values), velmora::window::GpuInfo{"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", "4.5"});
    shell_test::HandFrame frame;
    // True once "trying" is null in the file, which means that no start is on trial any more. The
    // file is read again on each call, so the check sees what is on disk and not the guard's
    // memory.
    const auto trying = [&] {
        return shell_test::parse_or_null(shell_test::read_text(folder.path() / "gpu.json")).as_object().find("trying")
            ->is_null();
    };
    app->logic(frame);
    app->logic(frame);
    // Two frames are not enough: the start is still on record as unproven, and the third call
    // below settles it.
    EXPECT_FALSE(trying());
    app->logic(frame);
    EXPECT_TRUE(trying());
    // Once success is recorded the application lets go of the guard, so later frames have nothing
    // left to report.
    EXPECT_FALSE(app->guard());
    EXPECT_EQ(app->frames(), 3u);
}

// One frame is below the three that normally settle the record, so here the exit itself must clear
// it. Otherwise a quick but normal quit would look like a failed start to the next run.
TEST_F(ShellStart, ExitDuringTheFirstFramesStillRecordsSuccess) {
    velmora::LaunchValues values;
    values.guard = velmora::gpu::Startup::begin_with(folder.path() / "gpu.json", "0.8.0", nullptr,
                                                     velmora::gpu::platform_candidates());
    auto app = start(std::move(values));
    shell_test::HandFrame frame;
    app->logic(frame);
    app->on_exit();
    EXPECT_TRUE(shell_test::parse_or_null(shell_test::read_text(folder.path() / "gpu.json"))
                    .as_object().find("trying")->is_null());
}

TEST_F(ShellStart, UnsavedDocumentsWithoutRecoveryAreReportedAtExit) {
    // The replaced claim always fails, so the application starts without a recovery folder and has
    // nowhere to put copies at exit.
    velmora::profile::set_run_dir_claim([](const std::filesystem::path&) -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("no free folder"));
    });
    velmora::LaunchValues values;
    values.documents = {"a.velmora"};
    auto app = start(std::move(values));
    ASSERT_TRUE(app->app().run("test.touch", base::json::Value(base::json::Object{})));
    // Begun after the start, so the capture holds only what the exit logs and not the start's own
    // warning about recovery.
    base::testing::LogCapture log;
    testing::internal::CaptureStderr();
    app->on_exit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velmora: couldn't preserve documents on exit: Recovery is unavailable; unsaved documents could not be "
              "preserved on exit\n");
    EXPECT_EQ(log.lines_at(base::log::Level::Error),
              std::vector<std::string>{"velmora: Couldn't preserve documents on exit: Recovery is unavailable; "
                                       "unsaved documents could not be preserved on exit"});
    // The replacement is not part of the fixture and would outlive this test, so it is taken back
    // here.
    velmora::profile::set_run_dir_claim(nullptr);
}

TEST_F(ShellStart, WithARecoveryFolderExitSavesRecoveryCopies) {
    velmora::profile::set_run_dir_claim([](const std::filesystem::path& root) -> std::expected<std::filesystem::path, std::string> {
        // The claim is given the "Recovery" folder inside the profile folder, and whatever path it
        // returns becomes the session's recovery folder.
        return root / "run-1";
    });
    velmora::LaunchValues values;
    values.documents = {"a.velmora"};
    auto app = start(std::move(values));
    EXPECT_EQ(app->app().session.recovery_dir, folder.path() / "Recovery" / "run-1");
    // A failed save must be reported but not tried again: the exit prints the reason once and the
    // count of saves stays at 1.
    shell_test::script().recovery_save_error = "disk full";
    testing::internal::CaptureStderr();
    app->on_exit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "velmora: couldn't preserve documents on exit: disk full\n");
    EXPECT_EQ(shell_test::script().recovery_saves, 1);

    velmora::profile::set_run_dir_claim([](const std::filesystem::path&) -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("no free folder"));
    });
    base::testing::LogCapture log;
    // A refused claim does not stop the start; the session merely has no recovery folder and a
    // warning gives the reason.
    EXPECT_EQ(start()->app().session.recovery_dir, std::nullopt);
    EXPECT_EQ(log.lines_at(base::log::Level::Warn),
              std::vector<std::string>{"velmora::profile: recovery is unavailable because this run cannot be "
                                       "isolated: no free folder"});
    velmora::profile::set_run_dir_claim(nullptr);
}

TEST_F(ShellStart, ACloseRequestClosesTheWindow) {
    auto app = start();
    shell_test::HandFrame frame;
    app->logic(frame);
    EXPECT_FALSE(frame.closed);
    // The request is answered within the same call to logic, with no further frame needed.
    frame.close_asked = true;
    app->logic(frame);
    EXPECT_TRUE(frame.closed);
}

TEST_F(ShellStart, TheSplashWrapsTheApplicationAndForwardsItsHooks) {
    // Unset, empty and "0" all keep the splash, while any other text tried here hides it, so "yes"
    // works as well as "1".
    for (const auto& [value, hidden] : {std::pair<const char*, bool>{nullptr, false}, {"0", false}, {"", false},
                                        {"1", true}, {"yes", true}}) {
        ScopedEnv splash_switch("TARQ_NO_SPLASH", value);
        auto shell = velmora::with_splash(start());
        EXPECT_EQ(shell->splash().done(), hidden) << (value ? value : "unset");
        EXPECT_EQ(shell->splash().texts().version, "0.8.1");
        EXPECT_EQ(shell->splash().texts().badge, "Alpha");
        shell_test::HandFrame frame;
        shell->logic(frame);
        // The inner application counts this frame whether the splash is showing or not, so its
        // start-up work does not wait for the splash to end.
        EXPECT_EQ(shell->inner().frames(), 1u);
    }
}

TEST_F(ShellStart, WithoutANativeMenuBarTheWindowKeepsItsOwn) {
    // This platform has no menu bar of its own, whether or not it is switched off.
    for (const char* value : {static_cast<const char*>(nullptr), "", "1"}) {
        ScopedEnv native_switch("VELMORA_NO_NATIVE_MENU", value);
        auto app = start();
        shell_test::HandFrame frame;
        app->logic(frame);
        // The second frame makes sure that a native menu is not created late, after the first one
        // has passed.
        app->logic(frame);
        EXPECT_FALSE(app->native_menu().has_value());
        EXPECT_FALSE(app->app().native_menu);
        EXPECT_TRUE(app->app().native_shortcut_keys.empty());
    }
}

}  // namespace

