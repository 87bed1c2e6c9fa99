#include "apps/velmora/termination.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/cancel.hpp"
#include "base/log.hpp"
#include "engine/recovery.hpp"
#include "engine/session.hpp"
#include "images/svg_process.hpp"

namespace velmora::termination {
namespace {

std::atomic<bool> TERM_ASKED{false};
std::atomic<bool> LEAVING{false};
struct sigaction PREVIOUS_TERM {};
std::mutex WATCHED_MUTEX;
const velmora_engine::Session* WATCHED = nullptr;

void on_term(int sig, siginfo_t* info, void* context) {
    TERM_ASKED.store(true);
    // Long work stops, so that the loop can take the request to close.
    base::cancel::ENDING.store(true);
    if (PREVIOUS_TERM.sa_flags & SA_SIGINFO) {
        if (PREVIOUS_TERM.sa_sigaction != nullptr) PREVIOUS_TERM.sa_sigaction(sig, info, context);
    } else if (PREVIOUS_TERM.sa_handler != SIG_DFL && PREVIOUS_TERM.sa_handler != SIG_IGN) {
        PREVIOUS_TERM.sa_handler(sig);
    }
}

[[noreturn]] void end_after_checkpoint() {
    {
        std::lock_guard lock(WATCHED_MUTEX);
        if (WATCHED != nullptr && WATCHED->recovery_dir) {
            // The interface thread is inside a command: the session is read, never changed.
            auto saved = velmora_engine::recovery::save(*WATCHED, *WATCHED->recovery_dir);
            if (!saved) std::fprintf(stderr, "velmora: couldn't write recovery data: %s\n", saved.error().text().c_str());
        }
    }
    // _exit runs no exit handlers: what they would remove goes here.
    velmora_images::remove_svg_helper_folder();
    std::fputs("velmora: ended on SIGTERM while busy; unsaved work is in the recovery data\n", stderr);
    std::fflush(stderr);
    ::_exit(143);
}

void watch_loop(std::chrono::milliseconds grace) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!TERM_ASKED.load()) continue;
        // The loop ends the process itself when it can take the request.
        std::this_thread::sleep_for(grace);
        if (!LEAVING.load()) end_after_checkpoint();
    }
}

}  // namespace

void watch(const velmora_engine::Session& session, std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(WATCHED_MUTEX);
        WATCHED = &session;
    }
    static std::once_flag once;
    std::call_once(once, [grace] {
        struct sigaction action {};
        action.sa_sigaction = &on_term;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, &PREVIOUS_TERM);
        try {
            std::thread watcher(watch_loop, grace);
            pthread_setname_np(watcher.native_handle(), "velmora-term");
            watcher.detach();
        } catch (const std::system_error&) {
            // Without the watch a SIGTERM is taken at the next frame only.
        }
    });
}

void leaving() { LEAVING.store(true); }

void unwatch() {
    std::lock_guard lock(WATCHED_MUTEX);
    WATCHED = nullptr;
}

}  // namespace velmora::termination
