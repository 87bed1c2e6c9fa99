/*
 * Draws canvas pictures on a background thread and hands them back to an owner that polls for
 * them. `Worker::spawn` joins the two threads by a job channel and a result channel and gives the
 * far ends to `render_worker_loop`, which takes a job, folds whatever else is waiting into it,
 * draws, sends a `Done` and only then asks for a repaint. The loop runs until the job channel is
 * disconnected or a result can no longer be sent.
 */
#include "ui/render_worker.hpp"

#include <pthread.h>

#include <chrono>
#include <span>
#include <thread>
#include <utility>
#include <variant>

#include "base/heap.hpp"
#include "engine/session.hpp"
#include "render/images/cache.hpp"
#include "ui/compositions.hpp"

namespace velmora_ui {

double now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return std::chrono::duration<double, std::milli>(since).count();
}

namespace render_worker {
namespace {

void render_worker_loop(base::Receiver<Job> jobs, base::Sender<Done> done, std::function<void()> repaint,
                        DrawJob draw) {
    // Placed graphics still being drawn by their helper show as they are; the
    // canvas asks again when they are done.
    const velmora_render::images::NoWaitScope no_wait;
    // Stays null when the caller supplies `draw`; the release, drop and spare steps below then do
    // nothing. The default `draw` holds it by reference, so it has to outlive the last call.
    std::unique_ptr<velmora_render::Renderer> own;
    if (!draw) {
        own = std::make_unique<velmora_render::Renderer>();
        draw = [&own](const Job& job) {
            CacheCompositions whole(job.cache);
            velmora_render::Compositions& compositions = job.compositions ? *job.compositions : whole;
            const RenderRequest& r = job.request;
            return own->render(*r.snapshot, compositions, std::span(r.placed), r.width, r.height, r.xf, r.options);
        };
    }
    for (;;) {
        auto next = jobs.recv_for(std::chrono::hours(1));
        if (std::holds_alternative<base::RecvFailure>(next)) {
            // Only a disconnected channel ends the thread; when the hour runs out the loop just
            // waits again.
            if (std::get<base::RecvFailure>(next) == base::RecvFailure::Disconnected) return;
            continue;
        }
        Job job = std::move(std::get<Job>(next));
        // Newest only: drawing jobs already waiting replace the one in hand. A release asked for before the
        // job drawn is made before drawing it; one asked for after it, once it is drawn, so that what it
        // drew (a closed document's picture) is not kept either.
        bool release_before = false;
        // With draw A in hand and release, draw B, release waiting, B is drawn, the first release
        // runs before it and the second after it. A is never drawn and sends no `Done`, so the ids
        // coming back can have gaps.
        bool release_after = job.release;
        bool drop_unheld = job.drop_unheld;
        for (auto waiting = jobs.try_recv(); std::holds_alternative<Job>(waiting); waiting = jobs.try_recv()) {
            Job& newer = std::get<Job>(waiting);
            if (newer.release || newer.drop_unheld) {
                release_after = release_after || newer.release;
                drop_unheld = drop_unheld || newer.drop_unheld;
                continue;
            }
            release_before = release_before || release_after;
            release_after = false;
            job = std::move(newer);
        }
        const auto release_kept = [&own] {
            if (!own) return;
            own->release_kept();
            base::trim_own_heap();
            velmora_engine::give_back_memory();
        };
        const auto drop = [&own, &drop_unheld] {
            if (own && std::exchange(drop_unheld, false)) own->glyphs.drop_unheld();
        };
        // A job in hand still carries a flag here only when no drawing job was waiting, since one
        // would have replaced it.
        if (job.release || job.drop_unheld) {  // nothing to draw
            if (release_after) release_kept();
            else drop();
            continue;
        }
        if (release_before) release_kept();
        if (own) own->give_back(std::move(job.spare));
        const double t0 = now_ms();
        velmora_render::Rendered bitmap = draw(job);
        // Inside the timed span, so `ms` covers finishing as well as drawing.
        if (job.finish) job.finish(bitmap);
        const double t1 = now_ms();
        if (!done.send(Done{std::move(bitmap), job.id, t1 - t0})) return;
        // Comes after the send, so the picture does not wait for memory to be given back.
        if (release_after) release_kept();
        drop();
        if (repaint) repaint();
    }
}

}  // namespace

std::optional<Worker> Worker::spawn(std::function<void()> repaint, DrawJob draw) {
    auto [job_sender, job_receiver] = base::channel<Job>();
    auto [done_sender, done_receiver] = base::channel<Done>();
    try {
        std::jthread thread(render_worker_loop, std::move(job_receiver), std::move(done_sender), std::move(repaint),
                            std::move(draw));
        // Linux allows 15 characters and a terminator; this name has 14.
        pthread_setname_np(thread.native_handle(), "velmora-render");
        return Worker(std::move(thread), std::move(job_sender), std::move(done_receiver));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

void Worker::submit(Job job) { jobs_.send(std::move(job)); }

void Worker::signal(bool Job::*flag) {
    Job job;
    job.*flag = true;
    jobs_.send(std::move(job));
}

void Worker::release() { signal(&Job::release); }

void Worker::drop_unheld() { signal(&Job::drop_unheld); }

// An empty channel and a closed one both give none, so the caller cannot tell them apart here.
std::optional<Done> Worker::take() {
    auto next = done_.try_recv();
    if (auto* done = std::get_if<Done>(&next)) return std::move(*done);
    return std::nullopt;
}

}  // namespace render_worker
}  // namespace velmora_ui
