// The toolkit's stacks (windows, IDs, style colours and values, fonts, item
// widths, groups, disabled blocks, popups, tables, menus) as a frame leaves
// them, checked against where they began; and what happens when the toolkit
// finds itself misused: a failed assertion of the toolkit becomes a
// `ToolkitFault`, and the frame it broke is abandoned.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct ImGuiContext;

namespace velmora_ui::kit {

// A failed assertion of the toolkit, with the frame's state when it failed.
class ToolkitFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws a `ToolkitFault` naming the assertion, where it failed and the frame's state. Where faults
// end the program (`faults_abort`), the calls that led to it are written to the standard error first.
[[noreturn]] void toolkit_assertion_failed(const char* expression, const char* file, int line);

// Whether a toolkit fault or a frame that left its stacks off ends the program (VELMORA_STACK_CHECK is
// "abort", as the tests and the soak set it) instead of being logged and mended.
[[nodiscard]] bool faults_abort();

namespace stacks {

// How deep each stack is.
struct Depths {
    int windows = 0;
    int ids = 0;  // of the current window
    int colours = 0;
    int style_values = 0;
    int fonts = 0;
    int item_widths = 0;  // of the current window
    int wrap_widths = 0;  // of the current window
    int item_flags = 0;
    int focus_scopes = 0;
    int groups = 0;
    int disabled = 0;
    int popups = 0;
    int tab_bars = 0;
    int menus = 0;
    int tables = 0;
    int tree_depth = 0;  // of the current window
    bool operator==(const Depths&) const = default;
};

[[nodiscard]] Depths depths(const ImGuiContext& context);

// Each stack whose depth differs, with the push and pop that keep it and both depths
// ("PushID/PopID 1 -> 2"), "; " between them; empty when none differs.
[[nodiscard]] std::string differences(const Depths& began, const Depths& ended);

// The frame's number, the window being drawn, the last item and the stacks' depths, for a report.
[[nodiscard]] std::string frame_state(const ImGuiContext& context);

// Whether `file` is one of the toolkit's own sources or headers.
[[nodiscard]] bool toolkit_file(std::string_view file);

// Ends what the current frame left open (tables, tab bars, groups, IDs, disabled blocks, styles, child
// windows, windows), then the frame itself: its draw data is not to be shown. True when the context is
// ready for a new frame.
bool abandon_frame(ImGuiContext& context);

// Mends a frame that ended with its stacks off without a fault: what it left open is closed, as
// `abandon_frame` does, but the frame stays open for its caller to end.
void close_left_open(ImGuiContext& context);

}  // namespace stacks
}  // namespace velmora_ui::kit

namespace velmora_ui::kit {

// Whether a window of the frame drawn is still finding its size: it appeared, measures itself, fits its
// contents, or its size or its contents' size changed since the last frame. While one is, the frame
// loop draws again without waiting for input, so nothing stays drawn cut until the pointer moves.
[[nodiscard]] bool layout_settling(ImGuiContext& context);

}  // namespace velmora_ui::kit
