// SIGTERM while the interface thread is busy: a request to quit that the
// window loop cannot take, because a command runs on the thread that would.
//
// The window turns SIGTERM into a request to close, which the loop takes at
// its next frame. The watch keeps that, sets base::cancel::ENDING so that long
// work stops early, and when the loop has not ended the
// process within a grace period it writes a recovery checkpoint of the
// session from a thread of its own and ends the process with status 143.
#pragma once

#include <chrono>

namespace velmora_engine {
class Session;
}

namespace velmora::termination {

inline constexpr std::chrono::milliseconds kGrace{3000};

// Installs the SIGTERM handler (passing the signal on to the one in place)
// and starts the watch over `session`, which must stay alive until unwatch().
void watch(const velmora_engine::Session& session, std::chrono::milliseconds grace = kGrace);
// The loop has ended and the shell is saving and leaving by itself: the
// watch no longer acts.
void leaving();
// The session is going.
void unwatch();

}  // namespace velmora::termination
