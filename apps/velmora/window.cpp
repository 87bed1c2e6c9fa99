// The window's frame loop (run_native): SDL and OpenGL set up, the
// wait for events or the next due frame, the toolkit's frame guarded by the
// stack check, and what a frame offers the application (LoopFrame): window
// requests, screenshots asked for, textures uploaded and updated, the
// clipboard filter and the pointer's shape. What the window's input means is
// decided in window_input.cpp; how a drawn frame and the caret's turns reach
// the window, in window_present.cpp.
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
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "apps/velmora/redraw.hpp"
#include "apps/velmora/window_input.hpp"
#include "apps/velmora/window_present.hpp"
#include "apps/velmora/window_loop.hpp"
#include "apps/velmora/services.hpp"
#include "tovel-libs/ui/docking/surface.hpp"
#include "base/log.hpp"
#include "engine/session.hpp"
#include "ui-kit/fonts.hpp"
#include "ui-kit/stacks.hpp"
#include "ui/theme.hpp"

namespace velmora::window {
namespace {

using input::apply_real_pointer;
using input::apply_synthetic_input;
using input::scancode_of;
using input::take_or_hold;
using input::take_window_event;
using present::caret_begins;
using present::opaque_begins;
using present::opaque_ends;
using present::caret_drawn;
using present::forget_drawn;
using present::glx_region_copy;
using present::present_frame;
using present::repaint_caret;

Loop* g_active_loop = nullptr;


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
    void layout_settling() override {
        request_repaint_after(std::chrono::milliseconds(0));
        loop_.settling = true;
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

    void once_shown(std::function<void()> then) override { shown_.push_back(std::move(then)); }
    // What the frame asked to run once it was on the screen.
    void shown() {
        for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i]();
        shown_.clear();
    }

    [[nodiscard]] bool blinks_caret() const override { return true; }
    void begin_caret(ImDrawList& draw, std::array<float, 4> box) override;
    void end_caret(ImDrawList& draw) override { draw.AddCallback(caret_drawn, nullptr); }
    bool begin_opaque(ImDrawList& draw) override {
        draw.AddCallback(opaque_begins, nullptr);
        return true;
    }
    void end_opaque(ImDrawList& draw) override { draw.AddCallback(opaque_ends, nullptr); }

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
        for (int k = 0; k <= static_cast<int>(velmora_ui::Key::KeypadMinus); ++k) {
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
    std::vector<std::function<void()>> shown_;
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

// The interface atlas as a texture of one channel, its coverage, that reads as white of that coverage: the
// pixels of the four-byte texture the toolkit's back end would make (255, 255, 255, coverage) in a quarter of
// the memory, and nothing to convert.
void upload_atlas(Loop& loop) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (loop.atlas_texture == 0) glGenTextures(1, &loop.atlas_texture);
    glBindTexture(GL_TEXTURE_2D, loop.atlas_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint white_of_coverage[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_of_coverage);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(loop.atlas_texture)));
    // Four-byte pixels converted by someone else are not needed: the atlas keeps its coverage, from which a
    // later upload reads again.
    if (atlas->TexPixelsRGBA32 != nullptr) {
        IM_FREE(atlas->TexPixelsRGBA32);
        atlas->TexPixelsRGBA32 = nullptr;
    }
}

// Between frames: the atlas is rebuilt when the interface's fonts changed, and its texture uploaded again.
void refresh_fonts(Loop& loop) {
    if (velmora_ui::kit::prepare_frame(ImGui::GetCurrentContext(), ImGui::GetIO().DisplayFramebufferScale.x)) {
        upload_atlas(loop);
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

std::expected<void, std::string> run_native(Options options, const CreationStep& create) {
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
    // Nothing is drawn with a depth or stencil test: no buffers for them (a software renderer keeps each as a
    // window's worth of memory).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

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
        Image& icon = *options.icon;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                                  icon.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
        options.icon.reset();  // the window keeps its own copy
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
    // The back end's objects made now, its four-byte atlas texture replaced by the loop's own (see
    // upload_atlas), so that its first frame makes none.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();

    Loop loop;
    loop.window = window;
    loop.copy_region = glx_region_copy();
    loop.min_width = options.min_width;
    loop.min_height = options.min_height;
    loop.repaint_event = SDL_RegisterEvents(1);
    loop.repainter = std::make_shared<SdlRepainter>(loop.repaint_event);
    g_active_loop = &loop;
    upload_atlas(loop);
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
        refresh_fonts(loop);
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
        frame.shown();
    }
    frame.shown();
    hooks->on_exit();
    hooks.reset();
    for (const auto& [id, texture] : loop.textures) glDeleteTextures(1, &texture);
    loop.textures.clear();
    if (loop.atlas_texture != 0) glDeleteTextures(1, &loop.atlas_texture);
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
