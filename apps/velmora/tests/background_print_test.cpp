#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "apps/velmora/background_print.hpp"
#include "apps/velmora/tests/helpers.hpp"

namespace {

// Counts the repaints asked for.
class CountingRepainter final : public velmora_ui::Repainter {
public:
    void request_repaint() override { ++asked; }
    std::atomic<int> asked{0};
};

TEST(BackgroundPrint, TheSpoolerRunsOffTheInterfaceThreadAndItsFailureComesBackAsANotice) {
    velmora_engine::Session session(shell_test::stand_in_registry());
    std::atomic<bool> release{false};
    session.hooks.submit_print = [&release](std::span<const std::uint8_t>,
                                            const velmora_engine::PrintJob&) -> std::expected<void, std::string> {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a spooler that hangs
        return std::unexpected(std::string("the print spooler did not take the job within 30000 ms; it was stopped"));
    };
    auto link = std::make_shared<velmora_ui::ServiceLink>();
    auto repainter = std::make_shared<CountingRepainter>();
    velmora::background_print::install(session, link, repainter);

    const std::uint8_t pdf[] = {'%', 'P', 'D', 'F'};
    velmora_engine::PrintJob job;
    job.title = "Report";
    // Answered at once, while the spooler still hangs.
    EXPECT_TRUE(session.hooks.submit_print(pdf, job));
    EXPECT_FALSE(link->take_notice());
    release = true;
    std::optional<std::string> notice;
    for (int i = 0; i < 2000 && !notice; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        notice = link->take_notice();
    }
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice,
              "Couldn't print “Report”: the print spooler did not take the job within 30000 ms; it was stopped");
    EXPECT_GE(repainter->asked.load(), 1);

    // A request of the control port waits for the spooler and reports it.
    link->serving_control = true;
    const auto waited = session.hooks.submit_print(pdf, job);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), "the print spooler did not take the job within 30000 ms; it was stopped");
}

TEST(BackgroundPrint, TheSessionsEndWaitsForAJobStillBeingSent) {
    auto session = std::make_unique<velmora_engine::Session>(shell_test::stand_in_registry());
    std::promise<void> started;
    std::promise<void> returned;
    std::atomic<bool> finished{false};
    session->hooks.submit_print = [&started, ended = returned.get_future().share(), &finished](
                                      std::span<const std::uint8_t>,
                                      const velmora_engine::PrintJob&) -> std::expected<void, std::string> {
        started.set_value();
        // The spooler takes its time: until the session's end has returned, which a sender that is joined
        // never sees, or a moment.
        (void)ended.wait_for(std::chrono::milliseconds(100));
        finished = true;
        return {};
    };
    velmora::background_print::install(*session, std::make_shared<velmora_ui::ServiceLink>(), nullptr);
    const std::uint8_t pdf[] = {'%', 'P', 'D', 'F'};
    ASSERT_TRUE(session->hooks.submit_print(pdf, velmora_engine::PrintJob{}));
    started.get_future().wait();
    // The session ends while the job is on its way: its end returns only once the sender has finished.
    session.reset();
    const bool sent_before_the_end = finished.load();
    returned.set_value();
    EXPECT_TRUE(sent_before_the_end);
}

}  // namespace
