/*
 * Replaces the session's print hook with a wrapper that chooses for each job whether to hand it to
 * the service link, call the wrapped hook in place, or run it on a joined thread.
 */
#include "apps/velmora/background_print.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "apps/velmora/joined_threads.hpp"

namespace velmora::background_print {

void install(velmora_engine::Session& session, std::shared_ptr<velmora_ui::ServiceLink> link,
             std::shared_ptr<velmora_ui::Repainter> repainter) {
    // Copied before the hook is reassigned below, so the wrapper calls the earlier hook and not
    // itself.
    auto submit = session.hooks.submit_print;
    if (!submit || !link) return;
    // The senders end with the hook: the session's end waits for a job still being handed to the spooler.
    auto senders = std::make_shared<JoinedThreads>();
    session.hooks.submit_print_here = submit;
    session.hooks.submit_print = [submit, link, repainter, senders](std::span<const std::uint8_t> bytes,
                                                                    const velmora_engine::PrintJob& job)
        -> std::expected<void, std::string> {
        // The span only views the caller's bytes, and both deferred paths may run after this call
        // returns, so they share ownership of a copy.
        auto copy = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        if (link->serving_control.load() && link->takes_submissions.load()) {
            link->hand_over([submit, copy, job] { return submit(*copy, job); });
            return {};
        }
        if (link->driven()) return submit(bytes, job);
        const bool started = senders->start(
            [submit, link, repainter, copy, job] {
                auto sent = submit(*copy, job);
                // The caller has already been given success by now, so a failure can only surface
                // through this notice.
                link->leave_notice(sent ? fmt::format("“{}” was sent to the printer", job.title)
                                        : fmt::format("Couldn't print “{}”: {}", job.title, sent.error()));
                if (repainter) repainter->request_repaint();
            },
            "velmora-print");
        if (!started) return submit(bytes, job);  // no thread to spare: the window waits as before
        return {};
    };
}

}  // namespace velmora::background_print
