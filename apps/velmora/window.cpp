#include "apps/velmora/window.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace velmora::window {
namespace {

using LoopClock = std::chrono::steady_clock;

class SdlRepainter final : public velmora_ui::Repainter {
public:
    explicit SdlRepainter(Uint32 event_type) : event_type_(event_type) {}
    void request_repaint() override {
        SDL_Event event{};
        event.type = event_type_;
        SDL_PushEvent(&event);  // thread-safe; a full queue already holds a frame's worth of events
    }

private:
    Uint32 event_type_;
};

// The state of the running loop; the modal loop of a service reuses it.
struct Loop {
    SDL_Window* window = nullptr;
    Uint32 repaint_event = 0;
    LoopClock::time_point started = LoopClock::now();
    std::optional<LoopClock::time_point> deadline;
    bool frame_due = true;
    int settle_frames = 3;  // the first frames are drawn one after the other
    bool close_requested = false;
    bool closing = false;
    std::shared_ptr<SdlRepainter> repainter;
};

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
    [[nodiscard]] bool close_requested() const override { return loop_.close_requested; }
    void close() override { loop_.closing = true; }
    std::shared_ptr<velmora_ui::Repainter> repainter() override { return loop_.repainter; }

private:
    Loop& loop_;
};

void take_event(Loop& loop, const SDL_Event& event) {
    if (event.type == loop.repaint_event) {
        loop.frame_due = true;
        return;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
        loop.close_requested = true;
    loop.frame_due = true;
    // Dear ImGui settles hover and focus in the frame after an input.
    loop.settle_frames = std::max(loop.settle_frames, 1);
}

// Waits for the next event or the next due frame, then takes every waiting event.
void wait_for_work(Loop& loop) {
    SDL_Event event;
    bool got = false;
    if (loop.frame_due || loop.settle_frames > 0) {
        got = SDL_PollEvent(&event) != 0;
    } else if (loop.deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*loop.deadline - LoopClock::now());
        got = SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(left.count(), 0))) != 0;
    } else {
        got = SDL_WaitEvent(&event) != 0;
    }
    while (got) {
        take_event(loop, event);
        got = SDL_PollEvent(&event) != 0;
    }
    if (loop.deadline && LoopClock::now() >= *loop.deadline) {
        loop.deadline.reset();
        loop.frame_due = true;
    }
}

bool frame_wanted(Loop& loop) {
    if (!loop.frame_due && loop.settle_frames == 0) return false;
    if (!loop.frame_due) --loop.settle_frames;
    loop.frame_due = false;
    return true;
}

void begin_imgui_frame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void present_frame(SDL_Window* window) {
    ImGui::Render();
    const ImGuiIO& io = ImGui::GetIO();
    glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
               static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
    glClearColor(0.18F, 0.18F, 0.19F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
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

std::expected<void, std::string> run_native(const Options& options, const CreationStep& create) {
    SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::unexpected(std::string(SDL_GetError()));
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
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    Loop loop;
    loop.window = window;
    loop.repaint_event = SDL_RegisterEvents(1);
    loop.repainter = std::make_shared<SdlRepainter>(loop.repaint_event);
    g_active_loop = &loop;

    CreationContext context;
    context.gpu = GpuInfo{gl_text(GL_RENDERER), gl_text(GL_VENDOR), gl_text(GL_VERSION)};
    context.repainter = loop.repainter;
    std::unique_ptr<Hooks> hooks = create(context);

    LoopFrame frame(loop);
    while (!loop.closing) {
        wait_for_work(loop);
        if (!frame_wanted(loop)) continue;
        begin_imgui_frame();
        hooks->logic(frame);
        hooks->ui(frame);
        loop.close_requested = false;
        present_frame(window);
    }
    hooks->on_exit();
    hooks.reset();

    g_active_loop = nullptr;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return {};
}

bool run_modal(const std::function<bool(bool close_requested)>& draw_frame) {
    Loop* loop = g_active_loop;
    if (loop == nullptr) return false;
    // The dialog gets a GUI context of its own, so the frame of the caller,
    // which is in the middle of drawing, stays as it is underneath.
    ImGuiContext* outer = ImGui::GetCurrentContext();
    ImGuiContext* inner = ImGui::CreateContext();
    ImGui::SetCurrentContext(inner);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(loop->window, SDL_GL_GetCurrentContext());
    ImGui_ImplOpenGL3_Init("#version 330 core");
    bool open = true;
    loop->settle_frames = std::max(loop->settle_frames, 2);
    while (open) {
        wait_for_work(*loop);
        if (!frame_wanted(*loop)) continue;
        begin_imgui_frame();
        const bool close = std::exchange(loop->close_requested, false);
        open = draw_frame(close);
        present_frame(loop->window);
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(inner);
    ImGui::SetCurrentContext(outer);
    loop->settle_frames = std::max(loop->settle_frames, 1);
    return true;
}

}  // namespace velmora::window
