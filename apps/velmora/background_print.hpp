// Printing off the interface thread: the spooler gets the job from a thread
// of its own (within the spooler's time limit), so a hanging `lp` never
// freezes the window, and how the job went comes back as a notice on the
// status line. Requests of the control port still wait for the spooler's
// answer, which they report: where the interface takes the submission over
// (ServiceLink::takes_submissions), in their own connection only, while the
// spooler gets the job on a worker; otherwise on the interface thread. The
// sender threads are joined: a finished one when the next job starts, the
// rest when the hook ends with its session, which so waits for a job still
// being handed to the spooler.
#pragma once

#include <memory>

#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/services.hpp"

namespace velmora::background_print {

// Wraps the session's spooler hook (installed before) this way.
void install(velmora_engine::Session& session, std::shared_ptr<velmora_ui::ServiceLink> link,
             std::shared_ptr<velmora_ui::Repainter> repainter);

}  // namespace velmora::background_print
