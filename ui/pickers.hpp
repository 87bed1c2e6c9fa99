// The platform's file pickers as the menus and panels ask them: a picker
// that answers at once runs the work with the chosen path right away; one
// that answers later (the desktop's, a program of its own) is shown beside
// the window, which goes on drawing and serving the control port, and the
// work runs in the frame its answer arrives. A cancel runs nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "ui-kit/frame.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/picker_window.hpp"
#include "ui/services.hpp"

namespace velmora_ui {
class VelmoraApp;

namespace pickers {

using Outcome = std::expected<base::json::Value, std::string>;
// The work a chosen path starts, on the UI thread.
using Chosen = std::function<Outcome(VelmoraApp& app, const std::string& path)>;

// Whom the work is for: the document active when the picker was asked (made
// active again when the answer comes, and nothing runs when it has closed),
// or no document.
enum class For : unsigned char { Document, Nobody };

// The answers of pickers shown beside the window, as they arrive from the
// platform's threads; the frame that wakes for them takes them all.
struct Answers {
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, PickResolve>> arrived;
    std::shared_ptr<Repainter> repainter;

    void push(std::uint64_t ticket, PickResolve resolve);
    [[nodiscard]] std::vector<std::pair<std::uint64_t, PickResolve>> take_all();
};

// A picker shown and not answered yet.
struct Asked {
    Chosen chosen;
    std::optional<std::uint64_t> target;
    For whom = For::Document;
};

// A picker of the window's own that the platform answered with, open.
struct Shown {
    std::uint64_t ticket = 0;
    picker_window::State state;
};

// The application's pickers beside the window: those asked and not answered
// yet, and among them the window's own ones open, the first one drawn.
struct Waiting {
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::map<std::uint64_t, Asked> asked;
    std::vector<Shown> shown;
    std::uint64_t next_ticket = 1;
};

// Whether the platform offers an open (`save` false) or a save picker.
[[nodiscard]] bool can_pick(const VelmoraApp& app, bool save);

// Asks the open picker for a file of `kind` / the save picker with the
// `suggested` name, then `chosen` with the path: its outcome when the picker
// answered at once, else null now (and a failure of `chosen` later goes to
// the status line). Null too without a picker and after a cancel.
Outcome ask_open(VelmoraApp& app, std::string_view kind, Chosen chosen, For whom = For::Document);
Outcome ask_save(VelmoraApp& app, std::string_view suggested, Chosen chosen, For whom = For::Document);

// Asks a picker (`ask`) for a field of the open dialog `working`: `fill`
// gets the dialog that asked, this frame's working copy when the picker
// answers at once, else the application's open dialog while it is one of
// the same kind (nothing runs once it has closed).
using Fill = std::function<void(VelmoraApp& app, dialogs::Dialog& dialog, const std::string& path)>;
void ask_for_dialog(VelmoraApp& app, dialogs::Dialog& working, const PickAsk& ask, Fill fill);

// The pickers still open.
[[nodiscard]] std::size_t open_count(const VelmoraApp& app);

// Once a frame: the answers that arrived, each running its work, or opening
// the window's own picker that the platform answered with.
void step(VelmoraApp& app, Frame& frame);

// Draws the first of the window's own pickers open, once a frame: over the
// open dialog when called from that dialog's drawing (`over_dialog`), else as
// a window of its own. Its answer is taken by the next frame's `step`, as a
// platform picker's is. True when it was drawn in this call.
bool draw(VelmoraApp& app, bool over_dialog);

// A chosen path as the work gets it, or the notice why it cannot be used (a
// path that is not valid UTF-8 would name another file once converted).
[[nodiscard]] std::expected<std::string, std::string> usable_path(std::string_view picked);

}  // namespace pickers
}  // namespace velmora_ui
