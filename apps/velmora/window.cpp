#include "apps/velmora/window.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "apps/velmora/redraw.hpp"
#include "apps/velmora/window_input.hpp"
#include "apps/velmora/window_loop.hpp"
#include "apps/velmora/services.hpp"
#include "tovel-libs/ui/docking/surface.hpp"
#include "base/log.hpp"
#include "engine/session.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/stacks.hpp"
#include "ui/theme.hpp"

namespace velmora::window {
namespace {

using input::apply_real_pointer;
using input::apply_synthetic_input;
using input::scancode_of;
using input::take_or_hold;
using input::take_window_event;

Loop* g_active_loop = nullptr;

// The caret's draw commands leave no pixels while it is hidden.
void caret_begins(const ImDrawList* /*list*/, const ImDrawCmd* command) {
    if (!static_cast<const Loop*>(command->UserCallbackData)->caret_shown) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}
void caret_drawn(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }

class LoopFrame final : public velmora_ui::Frame {
public:
    explicit LoopFrame(Loop& loop) : loop_(loop) {}
    [[nodiscard]] double time() const override {
        return std::chrono::duration<double>(LoopClock::now() - loop_.started).count();
    }
    void request_repaint_after(std::chrono::milliseconds delay) override {
        if (delay.count() <= 0) {
            loop_.settle_frames = std::max(loop_.settle_frames, 1);
            return;
        }
        const auto due = LoopClock::now() + delay;
        if (!loop_.deadline || due < *loop_.deadline) loop_.deadline = due;
    }
    [[nodiscard]] bool close_requested() const override { return loop_.close_requested; }
    void close() override { loop_.closing = true; }
    std::shared_ptr<velmora_ui::Repainter> repainter() override { return loop_.repainter; }

    void request_close() override {
        loop_.close_asked = true;
        loop_.frame_due = true;
    }
    void focus_window() override { SDL_RaiseWindow(loop_.window); }
    // The loop closes the window only when asked to, so a refused close needs nothing more.
    void cancel_close() override {}
    void show_window() override { SDL_ShowWindow(loop_.window); }
    void restore_window() override { SDL_RestoreWindow(loop_.window); }
    void set_inner_size(float width, float height) override;
    void request_screenshot(std::uint64_t number) override { loop_.capture_requests.push_back(number); }
    void cancel_screenshot(std::uint64_t number) override { std::erase(loop_.capture_requests, number); }
    std::vector<velmora_ui::CapturedFrame> take_screenshots() override { return std::exchange(loop_.captured, {}); }
    std::vector<std::string> take_dropped_files() override { return std::exchange(loop_.dropped, {}); }
    std::vector<std::string> take_preedits() override { return std::exchange(loop_.preedits, {}); }
    [[nodiscard]] std::array<float, 2> content_size() const override {
        const ImGuiIO& io = ImGui::GetIO();
        return {io.DisplaySize.x, io.DisplaySize.y};
    }
    [[nodiscard]] bool text_field_focused() const override { return ImGui::GetIO().WantTextInput; }
    void filter_clipboard(std::function<bool()> drop) override;
    std::uintptr_t upload_rgba(std::uint64_t id, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba) override;
    bool update_rgba(std::uint64_t id, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> rgba) override;
    void drop_texture(std::uint64_t id) override;
    void set_cursor(velmora_ui::kit::CursorShape shape) override { loop_.cursor = shape; }
    // The system's input-method window follows the caret (window points are
    // interface points times the interface zoom).
    void set_ime_area(std::array<float, 4> /*area*/, std::array<float, 4> caret, bool reset) override {
        const float z = loop_.zoom;
        SDL_Rect rect{static_cast<int>(caret[0] * z), static_cast<int>(caret[1] * z),
                      std::max(1, static_cast<int>((caret[2] - caret[0]) * z)),
                      std::max(1, static_cast<int>((caret[3] - caret[1]) * z))};
        if (reset) {
            SDL_StopTextInput();
            SDL_StartTextInput();
        }
        SDL_SetTextInputRect(&rect);
    }
    [[nodiscard]] float zoom_factor() const override { return loop_.zoom; }
    void set_zoom_factor(float factor) override {
        if (std::isfinite(factor) && factor > 0) loop_.zoom = factor;
        loop_.settle_frames = std::max(loop_.settle_frames, 1);
    }
    void open_url(std::string_view url) override { (void)open_web_address(url); }
    [[nodiscard]] std::uint32_t max_texture_side() const override {
        GLint most = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
        return most > 0 ? static_cast<std::uint32_t>(most) : 1;
    }

    [[nodiscard]] bool blinks_caret() const override { return true; }
    void begin_caret(ImDrawList& draw, std::array<float, 4> box) override;
    void end_caret(ImDrawList& draw) override { draw.AddCallback(caret_drawn, nullptr); }

    // The key presses the toolkit holds for this frame: fresh presses, then
    // auto-repeats as repeats.
    [[nodiscard]] std::vector<velmora_ui::InputEvent> events() const override {
        const ImGuiIO& io = ImGui::GetIO();
        listed_.clear();
        std::vector<velmora_ui::InputEvent> out;
        velmora_ui::Modifiers held;
        // The platform's command modifier is Ctrl.
        held.ctrl = io.KeyCtrl;
        held.command = io.KeyCtrl;
        held.shift = io.KeyShift;
        held.alt = io.KeyAlt;
        for (int k = 0; k <= static_cast<int>(velmora_ui::Key::Plus); ++k) {
            const auto key = static_cast<velmora_ui::Key>(k);
            const int code = scancode_of(key);
            if (code < 0 || code >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown)) || !io.KeysDown[code]) continue;
            const bool fresh = io.KeysDownDuration[code] == 0.0F;
            if (!fresh && !ImGui::IsKeyPressed(code, true)) continue;
            // A press carries the modifiers it came with; a repeat those held now.
            const auto with = loop_.pressed_with.find(code);
            const velmora_ui::Modifiers modifiers = fresh && with != loop_.pressed_with.end() ? with->second : held;
            out.emplace_back(velmora_ui::KeyEvent{key, true, !fresh, modifiers});
            listed_.push_back(code);
        }
        return out;
    }
    // A consumed press looks to the toolkit as if the key had been held
    // since before this frame, so nothing drawn later takes it as pressed.
    void consume(std::size_t index) override {
        if (index >= listed_.size()) return;
        ImGui::GetIO().KeysDownDuration[listed_[index]] = 1e-6F;
    }

private:
    Loop& loop_;
    mutable std::vector<int> listed_;
};

// Waits for the next event or the next due frame, then takes every waiting event.
void wait_for_work(Loop& loop) {
    // A new frame: the events held for it come first.
    loop.keys_this_frame.clear();
    loop.chord_modifiers.reset();
    loop.pointer_button_taken = false;
    for (std::deque<SDL_Event> waiting = std::exchange(loop.held, {}); !waiting.empty(); waiting.pop_front())
        take_or_hold(loop, waiting.front());
    SDL_Event event;
    bool got = false;
    if (loop.frame_due || loop.settle_frames > 0) {
        got = SDL_PollEvent(&event) != 0;
    } else if (loop.deadline || loop.caret_turn) {
        const LoopClock::time_point due = std::min(loop.deadline.value_or(LoopClock::time_point::max()),
                                                   loop.caret_turn.value_or(LoopClock::time_point::max()));
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - LoopClock::now());
        got = SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(left.count(), 0))) != 0;
    } else {
        got = SDL_WaitEvent(&event) != 0;
    }
    while (got) {
        take_window_event(loop, event);
        got = SDL_PollEvent(&event) != 0;
    }
    if (loop.deadline && LoopClock::now() >= *loop.deadline) {
        loop.deadline.reset();
        loop.frame_due = true;
    }
    if (loop.caret_turn && LoopClock::now() >= *loop.caret_turn) {
        loop.caret_turn.reset();
        loop.caret_due = true;
    }
}

bool frame_wanted(Loop& loop) {
    if (!loop.frame_due && loop.settle_frames == 0) return false;
    if (!loop.frame_due) --loop.settle_frames;
    loop.frame_due = false;
    return true;
}

// Between frames: the atlas is rebuilt when the interface's fonts changed, and its texture uploaded again.
// The zoom factor: fewer, larger points over the same pixels, the real
// pointer's place in those points.
void apply_zoom(const Loop& loop) {
    if (loop.zoom == 1) return;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(io.DisplaySize.x / loop.zoom, io.DisplaySize.y / loop.zoom);
    io.DisplayFramebufferScale =
        ImVec2(io.DisplayFramebufferScale.x * loop.zoom, io.DisplayFramebufferScale.y * loop.zoom);
    if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = ImVec2(io.MousePos.x / loop.zoom, io.MousePos.y / loop.zoom);
}

void refresh_fonts() {
    if (velmora_ui::kit::prepare_frame(ImGui::GetCurrentContext(), ImGui::GetIO().DisplayFramebufferScale.x)) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        // The texture holds the four-byte pixels now: the atlas keeps its one-byte coverage, from
        // which a later upload converts them again.
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        if (atlas->TexPixelsAlpha8 != nullptr && atlas->TexPixelsRGBA32 != nullptr) {
            IM_FREE(atlas->TexPixelsRGBA32);
            atlas->TexPixelsRGBA32 = nullptr;
        }
        // The last atlas and the font files read to build this one are freed: their pages go back
        // to the system once the frees have settled, so that the idle program does not keep them.
        velmora_engine::give_back_memory_soon();
    }
}

// A frame of the interface drawn by `draw`, the toolkit's stacks checked at its end. A frame that left
// some of them off has what it left open closed; a frame that a toolkit fault broke is abandoned, not
// shown. Both are logged with the frame's state, and the program goes on, unless VELMORA_STACK_CHECK
// is "abort" (the tests' and the soak's setting), which ends it there with the report. False when the
// frame was abandoned.
bool guarded_frame(const std::function<void()>& draw) {
    using namespace velmora_ui::kit;
    ImGuiContext& context = *ImGui::GetCurrentContext();
    const stacks::Depths began = stacks::depths(context);
    const auto report = [](const std::string& text) {
        base::log::error("velmora::window", "{}", text);
        if (faults_abort()) {
            std::fprintf(stderr, "velmora: %s\n", text.c_str());
            std::abort();
        }
    };
    try {
        draw();
        const stacks::Depths ended = stacks::depths(context);
        if (ended == began) return true;
        report("the frame left the interface toolkit's stacks off: " + stacks::differences(began, ended) + " (" +
               stacks::frame_state(context) + ")");
        stacks::close_left_open(context);
        return true;
    } catch (const ToolkitFault& fault) {
        report(std::string("frame abandoned: ") + fault.what());
        ImGui::SetCurrentContext(&context);
        if (!stacks::abandon_frame(context)) throw;
        return false;
    }
}

// The back buffer as straight RGBA rows from the top, fully opaque.
velmora_ui::CapturedFrame read_back_buffer(SDL_Window* window) {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    velmora_ui::CapturedFrame frame;
    frame.width = static_cast<std::uint32_t>(std::max(width, 0));
    frame.height = static_cast<std::uint32_t>(std::max(height, 0));
    const std::size_t row = std::size_t{frame.width} * 4;
    std::vector<std::uint8_t> bottom_up(row * frame.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    frame.rgba.resize(bottom_up.size());
    for (std::size_t y = 0; y < frame.height; ++y)
        std::copy_n(bottom_up.data() + (frame.height - 1 - y) * row, row, frame.rgba.data() + y * row);
    for (std::size_t i = 3; i < frame.rgba.size(); i += 4) frame.rgba[i] = 255;
    return frame;
}

bool window_presents(SDL_Window* window) {
    const Uint32 flags = SDL_GetWindowFlags(window);
    return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void guarded_set_clipboard(void* user_data, const char* text) {
    Loop* loop = g_active_loop;
    if (loop == nullptr) return;
    if (loop->clipboard_drop && loop->clipboard_drop()) return;
    if (loop->set_clipboard != nullptr) loop->set_clipboard(user_data, text);
}

void LoopFrame::set_inner_size(float width, float height) {
    // Within the usable area of the window's screen.
    SDL_Rect screen{};
    const int display = SDL_GetWindowDisplayIndex(loop_.window);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &screen) == 0 && screen.w > 0 && screen.h > 0) {
        width = std::min(width, static_cast<float>(screen.w));
        height = std::min(height, static_cast<float>(screen.h));
    }
    SDL_SetWindowSize(loop_.window, static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    loop_.frame_due = true;
}

void LoopFrame::begin_caret(ImDrawList& draw, std::array<float, 4> box) {
    ImRect shown(box[0], box[1], box[2], box[3]);
    shown.ClipWithFull(ImRect(draw.GetClipRectMin(), draw.GetClipRectMax()));
    if (loop_.caret_box) {
        loop_.caret_box->Add(shown);
    } else {
        loop_.caret_box = shown;
    }
    draw.AddCallback(caret_begins, &loop_);
}

void LoopFrame::filter_clipboard(std::function<bool()> drop) {
    ImGuiIO& io = ImGui::GetIO();
    if (io.SetClipboardTextFn != guarded_set_clipboard) {
        loop_.set_clipboard = io.SetClipboardTextFn;
        io.SetClipboardTextFn = guarded_set_clipboard;
    }
    loop_.clipboard_drop = std::move(drop);
}

std::uintptr_t LoopFrame::upload_rgba(std::uint64_t id, std::uint32_t width, std::uint32_t height,
                                      std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return 0;
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (most <= 0 || width > static_cast<std::uint32_t>(most) || height > static_cast<std::uint32_t>(most)) return 0;
    GLuint& texture = loop_.textures[id];
    if (texture == 0) glGenTextures(1, &texture);
    if (texture == 0) {
        loop_.textures.erase(id);
        return 0;
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    loop_.texture_sizes[id] = {width, height};
    loop_.texture_changes[reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture))] = {
        {ImRect(0, 0, 1, 1), ImVec2(1.0F / static_cast<float>(width), 1.0F / static_cast<float>(height))}};
    return static_cast<std::uintptr_t>(texture);
}

void LoopFrame::drop_texture(std::uint64_t id) {
    const auto texture = loop_.textures.find(id);
    if (texture == loop_.textures.end()) return;
    glDeleteTextures(1, &texture->second);
    loop_.textures.erase(texture);
    loop_.texture_sizes.erase(id);
}

bool LoopFrame::update_rgba(std::uint64_t id, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                            std::uint32_t height, std::span<const std::uint8_t> rgba) {
    const auto texture = loop_.textures.find(id);
    const auto size = loop_.texture_sizes.find(id);
    if (texture == loop_.textures.end() || size == loop_.texture_sizes.end() || width == 0 || height == 0) return false;
    const auto [full_w, full_h] = size->second;
    if (x > full_w || y > full_h || width > full_w - x || height > full_h - y || rgba.size() / 4 / width < height)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture->second);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    const auto fw = static_cast<float>(full_w);
    const auto fh = static_cast<float>(full_h);
    loop_.texture_changes[reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture->second))].push_back(
        {ImRect(static_cast<float>(x) / fw, static_cast<float>(y) / fh, static_cast<float>(x + width) / fw,
                static_cast<float>(y + height) / fh),
         ImVec2(1.0F / fw, 1.0F / fh)});
    return true;
}

// The shape of the toolkit's own pointer choice.
velmora_ui::kit::CursorShape shape_of_imgui(ImGuiMouseCursor cursor) {
    using velmora_ui::kit::CursorShape;
    switch (cursor) {
        case ImGuiMouseCursor_None: return CursorShape::Hidden;
        case ImGuiMouseCursor_TextInput: return CursorShape::Text;
        case ImGuiMouseCursor_ResizeAll: return CursorShape::Move;
        case ImGuiMouseCursor_ResizeNS: return CursorShape::ResizeVertical;
        case ImGuiMouseCursor_ResizeEW: return CursorShape::ResizeHorizontal;
        case ImGuiMouseCursor_ResizeNESW: return CursorShape::ResizeNeSw;
        case ImGuiMouseCursor_ResizeNWSE: return CursorShape::ResizeNwSe;
        case ImGuiMouseCursor_Hand: return CursorShape::PointingHand;
        case ImGuiMouseCursor_NotAllowed: return CursorShape::NotAllowed;
        default: return CursorShape::Default;
    }
}

// SDL 2.26 has twelve system cursors; a shape it lacks takes the nearest one
// (closed hand: hand; zoom: crosshair; copy and alias: arrow; no drop: not
// allowed; column resize: horizontal resize).
SDL_SystemCursor system_cursor_of(velmora_ui::kit::CursorShape shape) {
    using velmora_ui::kit::CursorShape;
    switch (shape) {
        case CursorShape::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorShape::Crosshair:
        case CursorShape::ZoomIn:
        case CursorShape::ZoomOut: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorShape::Move: return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorShape::ResizeHorizontal:
        case CursorShape::ResizeColumn: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorShape::ResizeVertical: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorShape::ResizeNwSe: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorShape::ResizeNeSw: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorShape::Grab:
        case CursorShape::Grabbing:
        case CursorShape::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
        case CursorShape::NoDrop:
        case CursorShape::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Once per frame, after the application drew: its shape, or the toolkit's choice.
void apply_cursor(Loop& loop) {
    const velmora_ui::kit::CursorShape shape = loop.cursor.value_or(shape_of_imgui(ImGui::GetMouseCursor()));
    loop.cursor.reset();
    if (shape == velmora_ui::kit::CursorShape::Hidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const SDL_SystemCursor id = system_cursor_of(shape);
    SDL_Cursor*& cursor = loop.system_cursors[id];
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(id);
    if (cursor != nullptr && SDL_GetCursor() != cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

// Whether the frame just drawn changed what the next one shows though no input asks for it: a window that
// appeared (a popup opened by a release, say) is measured in a frame of its own and drawn in the next.
bool window_appearing() {
    const ImGuiContext& g = *GImGui;
    return std::ranges::any_of(g.Windows, [](const ImGuiWindow* window) {
        return window->Active && (window->Appearing || window->HiddenFramesCannotSkipItems > 0);
    });
}

// Screenshots are taken of the main loop's frames only (`capture`), not of a modal dialog's.
// Xlib's own handler of a protocol error prints it and ends the program. A region copy (or the swap of the
// software GL driver, which puts the frame with MIT-SHM) that meets a window shrunk by another client after
// its size was asked is refused with BadValue or BadMatch: that frame's pixels are lost, the next frame draws
// again, and the program must go on rather than end with the user's unsaved work. Every other error is
// still Xlib's to handle.
struct XErrorRecord {
    int type;
    void* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
using XErrorHandlerFn = int (*)(void*, XErrorRecord*);
XErrorHandlerFn g_xlib_error_handler = nullptr;
int g_shm_major_opcode = -1;
constexpr unsigned char kBadValue = 2;
constexpr unsigned char kBadMatch = 8;
constexpr unsigned char kXPutImage = 72;
constexpr unsigned char kXShmPutImage = 3;

int survive_put_image_errors(void* display, XErrorRecord* error) {
    const bool put_image = error->request_code == kXPutImage ||
                           (g_shm_major_opcode >= 0 && error->request_code == g_shm_major_opcode &&
                            error->minor_code == kXShmPutImage);
    if (put_image && (error->error_code == kBadValue || error->error_code == kBadMatch)) {
        static std::atomic<int> told{0};
        if (told.fetch_add(1) < 3)
            base::log::warn("velmora::window", "the X server refused a frame's image (error {}, request {}.{}); the next "
                            "frame draws it again", error->error_code, error->request_code, error->minor_code);
        return 0;
    }
    return g_xlib_error_handler != nullptr ? g_xlib_error_handler(display, error) : 0;
}

void survive_x_put_image_errors(void* xlib, void* display) {
    if (xlib == nullptr || display == nullptr || g_xlib_error_handler != nullptr) return;
    using SetHandler = XErrorHandlerFn (*)(XErrorHandlerFn);
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
    const auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
    const auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(xlib, "XQueryExtension"));
    if (set == nullptr) return;
    int major = 0;
    int event = 0;
    int first_error = 0;
    if (query != nullptr && query(display, "MIT-SHM", &major, &event, &first_error) != 0) g_shm_major_opcode = major;
    g_xlib_error_handler = set(&survive_put_image_errors);
}

// The region copy of GLX for the current context and drawable, when the X server's GLX offers it.
std::optional<Loop::RegionCopy> glx_region_copy() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "x11") != 0) return std::nullopt;
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using Extensions = const char* (*)(void*, int);
    const auto display = reinterpret_cast<CurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    const auto drawable = reinterpret_cast<CurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    const auto extensions = reinterpret_cast<Extensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    if (display == nullptr || drawable == nullptr || extensions == nullptr) return std::nullopt;
    Loop::RegionCopy region;
    region.display = display();
    region.drawable = drawable();
    if (region.display == nullptr || region.drawable == 0) return std::nullopt;
    // SDL has loaded Xlib already.
    void* xlib = SDL_LoadObject("libX11.so.6");
    survive_x_put_image_errors(xlib, region.display);
    const char* listed = extensions(region.display, 0);
    const std::string_view names = listed != nullptr ? listed : "";
    if (names.find("GLX_MESA_copy_sub_buffer") == std::string_view::npos) return std::nullopt;
    region.copy = reinterpret_cast<void (*)(void*, unsigned long, int, int, int, int)>(
        SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    if (region.copy == nullptr) return std::nullopt;
    // A copy reaching past the window's edge ends the program with an X error; the window can shrink between
    // a frame's layout and its copy (another client resizing it), so each copy first asks the server its size.
    // Without Xlib's size query no copy is made and frames are swapped whole.
    if (xlib == nullptr) return std::nullopt;
    region.geometry = reinterpret_cast<decltype(region.geometry)>(SDL_LoadFunction(xlib, "XGetGeometry"));
    if (region.geometry == nullptr) return std::nullopt;
    return region;
}

// True when the window is `width` × `height` pixels on the X server now, so a region copy of a frame of that
// size stays inside it.
bool window_is(const Loop::RegionCopy& region, int width, int height) {
    unsigned long root = 0;
    int x = 0;
    int y = 0;
    unsigned w = 0;
    unsigned h = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (region.geometry(region.display, region.drawable, &root, &x, &y, &w, &h, &border, &depth) == 0) return false;
    return static_cast<int>(w) == width && static_cast<int>(h) == height;
}

// The framebuffer functions of OpenGL 3, looked up once a context is current.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC remove = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
    [[nodiscard]] bool usable() const {
        return gen != nullptr && remove != nullptr && bind != nullptr && attach != nullptr && status != nullptr &&
               blit != nullptr;
    }
};

const FramebufferCalls& framebuffer_calls() {
    static const FramebufferCalls calls = [] {
        FramebufferCalls c;
        c.gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        c.remove = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
        c.bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        c.attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
        c.status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
        c.blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
        return c;
    }();
    return calls;
}

void release_target(Loop::Target& target) {
    if (target.framebuffer != 0) framebuffer_calls().remove(1, &target.framebuffer);
    if (target.colour != 0) glDeleteTextures(1, &target.colour);
    target = {};
}

void forget_drawn(Loop& loop) {
    release_target(loop.target);
    loop.drawn.reset();
}

// Binds the loop's own framebuffer of `width` × `height` pixels (made or remade as needed); false, with the
// window's framebuffer bound, when there is none.
bool bind_target(Loop& loop, int width, int height) {
    const FramebufferCalls& gl = framebuffer_calls();
    if (!gl.usable() || width <= 0 || height <= 0) return false;
    Loop::Target& target = loop.target;
    if (target.framebuffer == 0 || target.width != width || target.height != height) {
        forget_drawn(loop);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(1, &target.colour);
        glBindTexture(GL_TEXTURE_2D, target.colour);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        gl.gen(1, &target.framebuffer);
        gl.bind(GL_FRAMEBUFFER, target.framebuffer);
        gl.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour, 0);
        if (gl.status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl.bind(GL_FRAMEBUFFER, 0);
            forget_drawn(loop);
            return false;
        }
        target.width = width;
        target.height = height;
    }
    gl.bind(GL_FRAMEBUFFER, target.framebuffer);
    return true;
}

// The loop's framebuffer copied to the window's back buffer, which is bound again.
void show_target(const Loop& loop) {
    const FramebufferCalls& gl = framebuffer_calls();
    gl.bind(GL_READ_FRAMEBUFFER, loop.target.framebuffer);
    gl.bind(GL_DRAW_FRAMEBUFFER, 0);
    gl.blit(0, 0, loop.target.width, loop.target.height, 0, 0, loop.target.width, loop.target.height,
            GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.bind(GL_FRAMEBUFFER, 0);
}

// The caret's turns: shown in even turns of 0.625 s from the loop's start.
constexpr std::chrono::milliseconds kCaretTurn{625};

void next_caret_turn(Loop& loop) {
    const auto now = LoopClock::now();
    const auto turns = (now - loop.started) / kCaretTurn;
    loop.caret_shown = turns % 2 == 0;
    loop.caret_turn = loop.started + (turns + 1) * kCaretTurn;
}

constexpr float kClearColour[4] = {0.18F, 0.18F, 0.19F, 1.0F};

// The rectangles of the loop's framebuffer this frame must draw again (none: the whole frame), the frame
// recorded as the one it holds from now on.
std::optional<std::vector<redraw::PixelRect>> changed_areas(Loop& loop, const ImDrawData& data, int width, int height) {
    redraw::DrawnFrame now = redraw::record(data, width, height);
    std::optional<std::vector<redraw::PixelRect>> areas;
    if (loop.drawn && !loop.full_redraw && redraw::plain_pixels(data)) {
        areas = redraw::changed(*loop.drawn, now, data, loop.texture_changes);
        if (areas && loop.drawn_caret_shown != loop.caret_shown) {
            for (const std::optional<ImRect>& box : {loop.drawn_caret_box, loop.caret_box})
                if (box) areas->push_back(redraw::pixels_of(*box, data));
        }
    }
    loop.drawn = std::move(now);
    loop.texture_changes.clear();
    loop.drawn_caret_shown = loop.caret_shown;
    loop.drawn_caret_box = loop.caret_box;
    if (!areas) return std::nullopt;
    for (redraw::PixelRect& area : *areas)
        area = {std::max(area.x0, 0), std::max(area.y0, 0), std::min(area.x1, width), std::min(area.y1, height)};
    areas = redraw::merged(std::move(*areas), 8);
    long long covered = 0;
    for (const redraw::PixelRect& area : *areas) covered += area.area();
    // Most of the window changed: drawn whole in one pass.
    if (covered * 5 > static_cast<long long>(width) * height * 3) return std::nullopt;
    return areas;
}

void clear_area(const redraw::PixelRect& area, int height) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x0, height - area.y1, area.x1 - area.x0, area.y1 - area.y0);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Each changed area of the loop's framebuffer copied to the window: through the back buffer without a swap
// where GLX can copy a part of it; true when they reached the window.
bool show_areas(const Loop& loop, const std::vector<redraw::PixelRect>& areas, int height) {
    if (!loop.copy_region || loop.copy_region->copy == nullptr) return false;
    if (!window_is(*loop.copy_region, loop.target.width, height)) return false;
    const FramebufferCalls& gl = framebuffer_calls();
    gl.bind(GL_READ_FRAMEBUFFER, loop.target.framebuffer);
    gl.bind(GL_DRAW_FRAMEBUFFER, 0);
    for (const redraw::PixelRect& a : areas) {
        const int y = height - a.y1;
        gl.blit(a.x0, y, a.x1, y + (a.y1 - a.y0), a.x0, y, a.x1, y + (a.y1 - a.y0), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    gl.bind(GL_FRAMEBUFFER, 0);
    for (const redraw::PixelRect& a : areas)
        loop.copy_region->copy(loop.copy_region->display, loop.copy_region->drawable, a.x0, height - a.y1, a.x1 - a.x0,
                               a.y1 - a.y0);
    return true;
}

// The frames are drawn through the loop's own framebuffer, kept for the caret's turns and for the next frame,
// which draws again only what changed.
void present_frame(SDL_Window* window, Loop* loop) {
    ImGui::Render();
    if (window_appearing()) loop->settle_frames = std::max(loop->settle_frames, 1);
    const ImGuiIO& io = ImGui::GetIO();
    const int width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const int height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    next_caret_turn(*loop);
    const bool kept = bind_target(*loop, width, height);
    ImDrawData* data = ImGui::GetDrawData();
    const std::optional<std::vector<redraw::PixelRect>> areas =
        kept ? changed_areas(*loop, *data, width, height) : std::nullopt;
    glViewport(0, 0, width, height);
    if (areas) {
        for (const redraw::PixelRect& area : *areas) {
            clear_area(area, height);
            const std::vector<ImVec4> clips = redraw::clip_to(*data, area, height);
            ImGui_ImplOpenGL3_RenderDrawData(data);
            redraw::restore_clips(*data, clips);
        }
    } else {
        glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(data);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    loop->caret_due = false;
    if (!kept || !loop->caret_box) loop->caret_turn.reset();
    const bool capture = !loop->capture_requests.empty() && window_presents(window);
    if (kept && areas && !capture && !loop->window_stale && (areas->empty() || show_areas(*loop, *areas, height)))
        return;
    if (kept) show_target(*loop);
    // Without the framebuffer the frame is drawn straight to the window, over what the framebuffer holds.
    loop->window_stale = !kept;
    if (capture) {
        const velmora_ui::CapturedFrame shot = read_back_buffer(window);
        for (std::uint64_t number : std::exchange(loop->capture_requests, {})) {
            loop->captured.push_back(shot);
            loop->captured.back().number = number;
        }
        loop->settle_frames = std::max(loop->settle_frames, 1);  // delivered with the next frame
    }
    SDL_GL_SwapWindow(window);
}

// A turn of the caret without a frame of the interface: the last frame's drawing again within the caret's box
// alone, the caret shown or hidden.
void repaint_caret(SDL_Window* window, Loop& loop) {
    loop.caret_due = false;
    ImDrawData* data = ImGui::GetDrawData();
    if (!loop.caret_box || data == nullptr || !data->Valid) return;
    const int width = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int height = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    // A window whose size changed since the frame was laid out gets a whole frame at its new size.
    if (loop.target.framebuffer == 0 || width != loop.target.width || height != loop.target.height ||
        (loop.copy_region && loop.copy_region->copy != nullptr && !window_is(*loop.copy_region, width, height))) {
        loop.frame_due = true;
        return;
    }
    next_caret_turn(loop);
    const ImRect box = *loop.caret_box;
    // The box in pixels, as the renderer turns a clip rectangle into a scissor box.
    const ImVec2 off = data->DisplayPos;
    const ImVec2 scale = data->FramebufferScale;
    const ImVec2 low((box.Min.x - off.x) * scale.x, (box.Min.y - off.y) * scale.y);
    const ImVec2 high((box.Max.x - off.x) * scale.x, (box.Max.y - off.y) * scale.y);
    if (!(high.x > low.x) || !(high.y > low.y)) return;
    bind_target(loop, width, height);
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<int>(low.x), static_cast<int>(static_cast<float>(height) - high.y),
              static_cast<int>(high.x - low.x), static_cast<int>(high.y - low.y));  // as the renderer's
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<ImVec4> clips;
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (ImDrawCmd& command : data->CmdLists[n]->CmdBuffer) {
            clips.push_back(command.ClipRect);
            command.ClipRect = ImVec4(std::max(command.ClipRect.x, box.Min.x), std::max(command.ClipRect.y, box.Min.y),
                                      std::min(command.ClipRect.z, box.Max.x), std::min(command.ClipRect.w, box.Max.y));
        }
    ImGui_ImplOpenGL3_RenderDrawData(data);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    loop.drawn_caret_shown = loop.caret_shown;
    std::size_t i = 0;
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (ImDrawCmd& command : data->CmdLists[n]->CmdBuffer) command.ClipRect = clips[i++];
    const int x = static_cast<int>(low.x);
    const int y = static_cast<int>(static_cast<float>(height) - high.y);
    const int w = static_cast<int>(high.x - low.x);
    const int h = static_cast<int>(high.y - low.y);
    if (loop.copy_region && loop.copy_region->copy != nullptr) {
        // Only the box reaches the window: copied into the back buffer, and from there to the window.
        const FramebufferCalls& gl = framebuffer_calls();
        gl.bind(GL_READ_FRAMEBUFFER, loop.target.framebuffer);
        gl.bind(GL_DRAW_FRAMEBUFFER, 0);
        gl.blit(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.bind(GL_FRAMEBUFFER, 0);
        loop.copy_region->copy(loop.copy_region->display, loop.copy_region->drawable, x, y, w, h);
        return;
    }
    show_target(loop);
    SDL_GL_SwapWindow(window);
}

std::string gl_text(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return std::unexpected(std::string(stbi_failure_reason()));
    Image image{width, height, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * height * 4)};
    stbi_image_free(pixels);
    return image;
}

std::optional<std::string> headless_refusal(std::string_view driver, const char* requested) {
    const std::string name(driver);
    if (SDL_strcasecmp(name.c_str(), "offscreen") != 0 && SDL_strcasecmp(name.c_str(), "dummy") != 0)
        return std::nullopt;
    // SDL_VIDEODRIVER may list several drivers, separated by commas.
    std::string_view asked = requested != nullptr ? std::string_view(requested) : std::string_view();
    while (!asked.empty()) {
        const std::size_t comma = asked.find(',');
        std::string one(asked.substr(0, comma));
        std::erase_if(one, [](char c) { return c == ' ' || c == '\t'; });
        if (SDL_strcasecmp(one.c_str(), name.c_str()) == 0) return std::nullopt;
        asked = comma == std::string_view::npos ? std::string_view() : asked.substr(comma + 1);
    }
    return std::string("no display to open the window on (DISPLAY is unset or names no X server, and no Wayland "
                       "display is running); to run without one, set SDL_VIDEODRIVER=offscreen");
}

std::expected<void, std::string> run_native(const Options& options, const CreationStep& create) {
    SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::unexpected(std::string(SDL_GetError()));
    const char* driver = SDL_GetCurrentVideoDriver();
    if (auto refused = headless_refusal(driver != nullptr ? driver : "", std::getenv("SDL_VIDEODRIVER"))) {
        SDL_Quit();
        return std::unexpected(std::move(*refused));
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.width, options.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        std::string failure = SDL_GetError();
        SDL_Quit();
        return std::unexpected(failure);
    }
    SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);
    if (options.icon) {
        Image icon = *options.icon;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                                  icon.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (gl == nullptr) {
        std::string failure = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return std::unexpected(failure);
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);
    SDL_EventState(SDL_DROPFILE, options.drag_and_drop ? SDL_ENABLE : SDL_DISABLE);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the interface keeps its own state in ui.json
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the loop sets the pointer itself, once a frame
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    Loop loop;
    loop.window = window;
    loop.copy_region = glx_region_copy();
    loop.min_width = options.min_width;
    loop.min_height = options.min_height;
    loop.repaint_event = SDL_RegisterEvents(1);
    loop.repainter = std::make_shared<SdlRepainter>(loop.repaint_event);
    g_active_loop = &loop;
    // The atlas built again (fallback faces installed, characters met) on a worker: a build takes
    // some 35 ms, which a keystroke or a reply would otherwise wait behind.
    velmora_ui::kit::build_fonts_in_background(ImGui::GetCurrentContext(),
                                               [repainter = loop.repainter] { repainter->request_repaint(); });

    CreationContext context;
    context.gpu = GpuInfo{gl_text(GL_RENDERER), gl_text(GL_VENDOR), gl_text(GL_VERSION)};
    context.repainter = loop.repainter;
    std::unique_ptr<Hooks> hooks = create(context);

    LoopFrame frame(loop);
    while (!loop.closing) {
        wait_for_work(loop);
        if (!frame_wanted(loop)) {
            if (loop.caret_due) repaint_caret(window, loop);
            continue;
        }
        loop.caret_box.reset();
        if (std::exchange(loop.close_asked, false)) loop.close_requested = true;
        refresh_fonts();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        apply_real_pointer(loop);
        apply_zoom(loop);
        velmora_ui::RawInput added;
        hooks->raw_input_hook(added);
        for (velmora_ui::InputEvent& event : added.events) loop.synthetic.push_back(std::move(event));
        apply_synthetic_input(loop);
        ImGui::NewFrame();
        const bool whole = guarded_frame([&] {
            hooks->logic(frame);
            hooks->ui(frame);
        });
        apply_cursor(loop);
        loop.close_requested = false;
        // Texts drawn with glyphs the atlas lacks, or fonts handed over in the frame: the next frame builds
        // them (and the build, when done, asks for the frame that draws with them).
        if (velmora_ui::kit::font_build_due(ImGui::GetCurrentContext()))
            loop.settle_frames = std::max(loop.settle_frames, 1);
        if (whole) {
            present_frame(window, &loop);
        } else {
            loop.settle_frames = std::max(loop.settle_frames, 1);
        }
    }
    hooks->on_exit();
    hooks.reset();
    for (const auto& [id, texture] : loop.textures) glDeleteTextures(1, &texture);
    loop.textures.clear();
    loop.texture_sizes.clear();
    for (const auto& [id, cursor] : loop.system_cursors) SDL_FreeCursor(cursor);
    loop.system_cursors.clear();
    forget_drawn(loop);

    g_active_loop = nullptr;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return {};
}

}  // namespace velmora::window
