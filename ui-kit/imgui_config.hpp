// Read by the toolkit's own header before anything else (IMGUI_USER_CONFIG):
// an assertion of the toolkit's inline code that fails in our code goes to
// the interface's handler, which reports it and lets the frame be abandoned,
// in every build, instead of ending the program.
#pragma once

namespace velmora_ui::kit {
[[noreturn]] void toolkit_assertion_failed(const char* expression, const char* file, int line);
}  // namespace velmora_ui::kit

#define IM_ASSERT(_EXPR) \
    ((_EXPR) ? static_cast<void>(0) : ::velmora_ui::kit::toolkit_assertion_failed(#_EXPR, __FILE__, __LINE__))
