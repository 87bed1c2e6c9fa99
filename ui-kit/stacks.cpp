#include "ui-kit/stacks.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#else
#include <execinfo.h>
#endif

#include "base/log.hpp"
#include "ui-kit/context.hpp"

namespace velmora_ui::kit {
namespace {

constexpr std::string_view kLog = "velmora_ui::kit";
using stacks::Depths;

// The stacks by the calls that keep them, in the order a report names them.
struct StackField {
    const char* calls;
    int Depths::* depth;
};
constexpr std::array kStackFields{
    StackField{"Begin/End", &Depths::windows},
    StackField{"PushID/PopID", &Depths::ids},
    StackField{"PushStyleColor/PopStyleColor", &Depths::colours},
    StackField{"PushStyleVar/PopStyleVar", &Depths::style_values},
    StackField{"PushFont/PopFont", &Depths::fonts},
    StackField{"PushItemWidth/PopItemWidth", &Depths::item_widths},
    StackField{"PushTextWrapPos/PopTextWrapPos", &Depths::wrap_widths},
    StackField{"PushItemFlag/PopItemFlag", &Depths::item_flags},
    StackField{"PushFocusScope/PopFocusScope", &Depths::focus_scopes},
    StackField{"BeginGroup/EndGroup", &Depths::groups},
    StackField{"BeginDisabled/EndDisabled", &Depths::disabled},
    StackField{"BeginPopup/EndPopup", &Depths::popups},
    StackField{"BeginTabBar/EndTabBar", &Depths::tab_bars},
    StackField{"BeginMenu/EndMenu", &Depths::menus},
    StackField{"BeginTable/EndTable", &Depths::tables},
    StackField{"TreePush/TreePop", &Depths::tree_depth},
};

// The innermost window's stacks made at least as deep as its Begin found them, so its End, which
// compares them, finds them whole: a Pop too many is made good with a copy of what is current.
void refill_to_begin(ImGuiContext& g) {
    ImGuiWindow* window = g.CurrentWindow;
    if (window == nullptr || g.CurrentWindowStack.Size == 0) return;
    const ImGuiStackSizes& begun = g.CurrentWindowStack.back().StackSizesOnBegin;
    while (window->IDStack.Size < std::max<int>(1, begun.SizeOfIDStack)) window->IDStack.push_back(window->ID);
    while (g.ColorStack.Size < begun.SizeOfColorStack)
        g.ColorStack.push_back(ImGuiColorMod{ImGuiCol_Text, g.Style.Colors[ImGuiCol_Text]});
    while (g.StyleVarStack.Size < begun.SizeOfStyleVarStack)
        g.StyleVarStack.push_back(ImGuiStyleMod(ImGuiStyleVar_Alpha, g.Style.Alpha));
    while (g.FontStack.Size < begun.SizeOfFontStack) g.FontStack.push_back(g.Font);
    while (g.FocusScopeStack.Size < begun.SizeOfFocusScopeStack) g.FocusScopeStack.push_back(window->ID);
    while (g.ItemFlagsStack.Size < std::max<int>(1, begun.SizeOfItemFlagsStack))
        g.ItemFlagsStack.push_back(g.CurrentItemFlags);
    if (g.DisabledStackSize < begun.SizeOfDisabledStack) g.DisabledStackSize = begun.SizeOfDisabledStack;
    // An End that failed half-way had already taken the window's clip rectangle and its popup level.
    while (window->DrawList->_ClipRectStack.Size < 2)
        window->DrawList->PushClipRect(window->ClipRect.Min, window->ClipRect.Max);
    if ((window->Flags & ImGuiWindowFlags_Popup) != 0 &&
        (g.BeginPopupStack.Size == 0 || g.BeginPopupStack.back().Window != window)) {
        ImGuiPopupData level;
        level.PopupId = window->PopupId;
        level.Window = window;
        g.BeginPopupStack.push_back(level);
    }
}

// The last resort when closing what was left open fails again: the stacks emptied by hand, down to the
// window every frame begins with, whose next frame starts afresh.
void reset_stacks(ImGuiContext& g) {
    ImGuiWindow* fallback = nullptr;
    for (ImGuiWindow* window : g.Windows)
        if (window->IsFallbackWindow) fallback = window;
    while (g.CurrentWindowStack.Size > 1) g.CurrentWindowStack.pop_back();
    if (fallback != nullptr && g.CurrentWindowStack.Size == 1) g.CurrentWindowStack.back().Window = fallback;
    g.CurrentWindow = fallback;
    if (g.ColorStack.Size > 0) ImGui::PopStyleColor(g.ColorStack.Size);
    if (g.StyleVarStack.Size > 0) ImGui::PopStyleVar(g.StyleVarStack.Size);
    g.FontStack.clear();
    ImGui::SetCurrentFont(ImGui::GetDefaultFont());
    g.ItemFlagsStack.resize(1);
    g.CurrentItemFlags = g.ItemFlagsStack[0];
    g.FocusScopeStack.clear();
    g.GroupStack.clear();
    g.BeginPopupStack.clear();
    g.DisabledStackSize = 0;
    g.BeginMenuCount = 0;
    g.CurrentTabBarStack.clear();
    g.CurrentTabBar = nullptr;
    g.CurrentTable = nullptr;
    g.TablesTempDataStacked = 0;
    if (fallback != nullptr) {
        fallback->IDStack.resize(1);
        fallback->DC.ItemWidthStack.clear();
        fallback->DC.TextWrapPosStack.clear();
        fallback->DC.TreeDepth = 0;
        while (fallback->DrawList->_ClipRectStack.Size < 2)
            fallback->DrawList->PushClipRect(fallback->ClipRect.Min, fallback->ClipRect.Max);
    }
}

// Closes one window level: its own stacks back to where its Begin found them, then its End.
void close_left_open_window(ImGuiContext& g) {
    refill_to_begin(g);
    ImGui::ErrorCheckEndWindowRecover(nullptr, nullptr);
    ImGuiWindow* window = g.CurrentWindow;
    const ImGuiStackSizes& begun = g.CurrentWindowStack.back().StackSizesOnBegin;
    while (g.ItemFlagsStack.Size > std::max<int>(1, begun.SizeOfItemFlagsStack)) ImGui::PopItemFlag();
    while (g.FontStack.Size > begun.SizeOfFontStack) ImGui::PopFont();
    while (g.BeginPopupStack.Size > begun.SizeOfBeginPopupStack &&
           g.BeginPopupStack.back().Window != window)
        g.BeginPopupStack.pop_back();
    window->DC.ItemWidthStack.clear();
    window->DC.TextWrapPosStack.clear();
}

// The calls that led here, on the standard error: the frame's state names the window, the stack names
// the caller that misused the toolkit.
void print_calls() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace();
#else
    std::array<void*, 64> frames{};
    backtrace_symbols_fd(frames.data(), backtrace(frames.data(), static_cast<int>(frames.size())), 2);
#endif
}

// The fault, with the function the toolkit's assertion stands in when it is known.
[[noreturn]] void toolkit_fault(const char* expression, const char* file, int line, const char* function) {
    const char* name = std::strrchr(file, '/');
    std::string text = fmt::format("toolkit assertion '{}' failed at {}:{}", expression,
                                   name != nullptr ? name + 1 : file, line);
    if (function != nullptr) text += fmt::format(" in {}", function);
    if (ImGuiContext* context = ImGui::GetCurrentContext()) text += " (" + stacks::frame_state(*context) + ")";
    if (faults_abort()) {
        std::fprintf(stderr, "velmora: %s, called from:\n", text.c_str());
        print_calls();
    }
    throw ToolkitFault(text);
}

}  // namespace

void toolkit_assertion_failed(const char* expression, const char* file, int line) {
    toolkit_fault(expression, file, line, nullptr);
}

bool faults_abort() {
    const char* check = std::getenv("VELMORA_STACK_CHECK");
    return check != nullptr && std::string_view(check) == "abort";
}

namespace stacks {

Depths depths(const ImGuiContext& g) {
    Depths d;
    d.windows = g.CurrentWindowStack.Size;
    if (const ImGuiWindow* window = g.CurrentWindow) {
        d.ids = window->IDStack.Size;
        d.item_widths = window->DC.ItemWidthStack.Size;
        d.wrap_widths = window->DC.TextWrapPosStack.Size;
        d.tree_depth = window->DC.TreeDepth;
    }
    d.colours = g.ColorStack.Size;
    d.style_values = g.StyleVarStack.Size;
    d.fonts = g.FontStack.Size;
    d.item_flags = g.ItemFlagsStack.Size;
    d.focus_scopes = g.FocusScopeStack.Size;
    d.groups = g.GroupStack.Size;
    d.disabled = g.DisabledStackSize;
    d.popups = g.BeginPopupStack.Size;
    d.tab_bars = g.CurrentTabBarStack.Size;
    d.menus = g.BeginMenuCount;
    d.tables = g.TablesTempDataStacked;
    return d;
}

std::string differences(const Depths& began, const Depths& ended) {
    std::string text;
    for (const StackField& field : kStackFields) {
        if (began.*field.depth == ended.*field.depth) continue;
        if (!text.empty()) text += "; ";
        text += fmt::format("{} {} -> {}", field.calls, began.*field.depth, ended.*field.depth);
    }
    return text;
}

std::string frame_state(const ImGuiContext& g) {
    const Depths d = depths(g);
    std::string stacks_text;
    for (const StackField& field : kStackFields) {
        if (!stacks_text.empty()) stacks_text += ' ';
        stacks_text += fmt::format("{}={}", field.calls, d.*field.depth);
    }
    return fmt::format("frame {}, window '{}', last item {:#x}, active item {:#x}; {}", g.FrameCount,
                       g.CurrentWindow != nullptr ? g.CurrentWindow->Name : "(none)", g.LastItemData.ID, g.ActiveId,
                       stacks_text);
}

bool toolkit_file(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    return name.starts_with("imgui") || name.starts_with("imstb_");
}

void close_left_open(ImGuiContext& g) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(&g);
    while (g.CurrentWindowStack.Size > 0) {
        close_left_open_window(g);
        ImGuiWindow* window = g.CurrentWindow;
        if (g.CurrentWindowStack.Size == 1 && window->IsFallbackWindow) break;
        if ((window->Flags & ImGuiWindowFlags_ChildWindow) != 0) {
            ImGui::EndChild();
        } else {
            ImGui::End();
        }
    }
    ImGui::SetCurrentContext(previous);
}

bool abandon_frame(ImGuiContext& g) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(&g);
    // A fault in the middle of a window's Begin or End can leave it half made: a second try
    // starts from where the first one stopped.
    bool ready = !g.WithinFrameScope;
    for (int attempt = 0; attempt < 4 && !ready; ++attempt) {
        try {
            if (attempt == 3) reset_stacks(g);
            close_left_open(g);
            ImGui::EndFrame();
            ready = true;
        } catch (const ToolkitFault& fault) {
            base::log::error(kLog, "abandoning the frame: {}", fault.what());
        }
    }
    ImGui::SetCurrentContext(previous == &g ? &g : previous);
    return ready;
}

}  // namespace stacks

bool layout_settling(ImGuiContext& g) {
    struct Sizes {
        ImVec2 size;
        ImVec2 content;
    };
    struct Memory {
        std::unordered_map<ImGuiID, Sizes> last;
        int running = 0;  // frames in a row that were settling
    };
    // A layout that never settles is not drawn again and again for ever.
    constexpr int kMostSettlingFrames = 30;
    Memory& memory = context_value<Memory>(&g, "layout_settling");
    auto& last = memory.last;
    const auto same = [](ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 0.5F && std::abs(a.y - b.y) < 0.5F; };
    bool settling = false;
    for (ImGuiWindow* window : g.Windows) {
        if (!window->Active || window->IsFallbackWindow) continue;
        if (window->Appearing || window->AutoFitFramesX > 0 || window->AutoFitFramesY > 0 ||
            window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0)
            settling = true;
        // What this frame's contents reached (the toolkit's content size is the last frame's).
        const ImVec2 reached(window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x,
                             window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
        const Sizes now{window->SizeFull, reached};
        const auto found = last.find(window->ID);
        if (found == last.end() || !same(found->second.size, now.size) || !same(found->second.content, now.content))
            settling = true;
        last[window->ID] = now;
    }
    memory.running = settling ? memory.running + 1 : 0;
    return settling && memory.running <= kMostSettlingFrames;
}

}  // namespace velmora_ui::kit

// The toolkit's compiled library was built with the C library's assertions: the link routes its
// failures (`--wrap=__assert_fail`) here, and those of the toolkit become faults the frame loop
// recovers from; every other assertion fails as it always has.
extern "C" {
[[noreturn]] void __real___assert_fail(const char* expression, const char* file, unsigned int line,
                                       const char* function);
[[noreturn]] void __wrap___assert_fail(const char* expression, const char* file, unsigned int line,
                                       const char* function) {
    if (file != nullptr && velmora_ui::kit::stacks::toolkit_file(file))
        velmora_ui::kit::toolkit_fault(expression, file, static_cast<int>(line), function);
    __real___assert_fail(expression, file, line, function);
}
}
