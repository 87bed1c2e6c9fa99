#include "apps/velmora/window_present.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/velmora/redraw.hpp"
#include "base/log.hpp"

namespace velmora::window::present {

// The caret's draw commands leave no pixels while it is hidden.
void caret_begins(const ImDrawList* /*list*/, const ImDrawCmd* command) {
    if (!static_cast<const Loop*>(command->UserCallbackData)->caret_shown) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}
void caret_drawn(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }

// The draw commands between these two are drawn without blending (see Frame::begin_opaque).
void opaque_begins(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) { glDisable(GL_BLEND); }
void opaque_ends(const ImDrawList* /*list*/, const ImDrawCmd* /*command*/) { glEnable(GL_BLEND); }

namespace {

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

// Whether the frame just drawn changed what the next one shows though no input asks for it: a window that
// appeared (a popup opened by a release, say) is measured in a frame of its own and drawn in the next.
bool window_appearing() {
    const ImGuiContext& g = *GImGui;
    return std::ranges::any_of(g.Windows, [](const ImGuiWindow* window) {
        return window->Active && (window->Appearing || window->HiddenFramesCannotSkipItems > 0);
    });
}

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

}  // namespace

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

namespace {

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

}  // namespace

void forget_drawn(Loop& loop) {
    release_target(loop.target);
    loop.drawn.reset();
}

namespace {

// Whether GLX copies parts of the back buffer to the window: then the back buffer is never swapped, and it keeps
// the frames itself.
bool copies_regions(const Loop& loop) { return loop.copy_region && loop.copy_region->copy != nullptr; }

// Binds the framebuffer that keeps the loop's frames, `width` × `height` pixels: the window's back buffer where
// regions of it are copied to the window (a frame of another size leaves nothing of the last), else the loop's
// own (made or remade as needed); false, with the window's framebuffer bound, when there is none.
bool bind_target(Loop& loop, int width, int height) {
    const FramebufferCalls& gl = framebuffer_calls();
    if (width <= 0 || height <= 0) return false;
    Loop::Target& target = loop.target;
    if (copies_regions(loop)) {
        if (!target.back_buffer || target.width != width || target.height != height) {
            forget_drawn(loop);
            target.back_buffer = true;
            target.width = width;
            target.height = height;
            target.resized = true;
        }
        if (gl.bind != nullptr) gl.bind(GL_FRAMEBUFFER, 0);
        return true;
    }
    if (!gl.usable()) return false;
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

// The loop's framebuffer copied to the window's back buffer, which is bound again (where the back buffer keeps
// the frames, it holds this one already).
void show_target(const Loop& loop) {
    if (loop.target.back_buffer) return;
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

// Each changed area of the frame copied to the window from the back buffer without a swap, where GLX can copy
// a part of it (first copied into it from the loop's framebuffer, unless the back buffer keeps the frames);
// true when they reached the window.
bool show_areas(const Loop& loop, const std::vector<redraw::PixelRect>& areas, int height) {
    if (!copies_regions(loop)) return false;
    if (!window_is(*loop.copy_region, loop.target.width, height)) return false;
    if (!loop.target.back_buffer) {
        const FramebufferCalls& gl = framebuffer_calls();
        gl.bind(GL_READ_FRAMEBUFFER, loop.target.framebuffer);
        gl.bind(GL_DRAW_FRAMEBUFFER, 0);
        for (const redraw::PixelRect& a : areas) {
            const int y = height - a.y1;
            gl.blit(a.x0, y, a.x1, y + (a.y1 - a.y0), a.x0, y, a.x1, y + (a.y1 - a.y0), GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
        }
        gl.bind(GL_FRAMEBUFFER, 0);
    }
    for (const redraw::PixelRect& a : areas)
        loop.copy_region->copy(loop.copy_region->display, loop.copy_region->drawable, a.x0, height - a.y1, a.x1 - a.x0,
                               a.y1 - a.y0);
    return true;
}

}  // namespace

bool leave_undrawn(Loop& loop, bool settling, bool whole, bool kept) {
    if (!settling || !whole || !kept || loop.skipped_settling || !loop.capture_requests.empty()) {
        loop.skipped_settling = false;
        return false;
    }
    loop.skipped_settling = true;
    loop.drawn.reset();
    loop.settle_frames = std::max(loop.settle_frames, 1);
    return true;
}

// The frames are drawn into the framebuffer that keeps them (the back buffer, or the loop's own), kept for the
// caret's turns and for the next frame, which draws again only what changed.
void present_frame(SDL_Window* window, Loop* loop) {
    ImGui::Render();
    if (window_appearing()) loop->settle_frames = std::max(loop->settle_frames, 1);
    const ImGuiIO& io = ImGui::GetIO();
    const int width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const int height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    next_caret_turn(*loop);
    const bool kept = bind_target(*loop, width, height);
    ImDrawData* data = ImGui::GetDrawData();
    const bool settling = std::exchange(loop->settling, false);
    const std::optional<std::vector<redraw::PixelRect>> areas =
        kept ? changed_areas(*loop, *data, width, height) : std::nullopt;
    // A frame drawn over the whole window while its layout settles (a document shown, its panels and bars
    // finding their sizes) is left undrawn once: the next, drawn at once, covers the whole window again.
    if (leave_undrawn(*loop, settling, !areas, kept)) return;
    glViewport(0, 0, width, height);
    if (areas) {
        if (!areas->empty()) {
            // One pass over all the areas; where an opaque command covers a part, only it and what follows it.
            const redraw::AreaDraw pass(*data, *loop->drawn, *areas, height, {opaque_begins, opaque_ends});
            for (const redraw::PixelRect& area : pass.uncovered()) clear_area(area, height);
            ImGui_ImplOpenGL3_RenderDrawData(data);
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
    // The back buffer that keeps the frames reaches the window whole by a copy: a swap would leave it undefined.
    // Once the window's size changed it is swapped all the same, as the driver gives the back buffer the
    // window's new size only at a swap; the next frame, drawn whole into it at once, is copied.
    const bool resized = std::exchange(loop->target.resized, false);
    if (loop->target.back_buffer && !resized && show_areas(*loop, {redraw::PixelRect{0, 0, width, height}}, height))
        return;
    SDL_GL_SwapWindow(window);
    if (!loop->target.back_buffer) return;
    loop->drawn.reset();
    if (resized) loop->settle_frames = std::max(loop->settle_frames, 1);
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
    if ((loop.target.framebuffer == 0 && !loop.target.back_buffer) || width != loop.target.width ||
        height != loop.target.height || (copies_regions(loop) && !window_is(*loop.copy_region, width, height))) {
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
    if (copies_regions(loop)) {
        // Only the box reaches the window: copied from the back buffer (drawn there, or copied into it).
        if (!loop.target.back_buffer) {
            const FramebufferCalls& gl = framebuffer_calls();
            gl.bind(GL_READ_FRAMEBUFFER, loop.target.framebuffer);
            gl.bind(GL_DRAW_FRAMEBUFFER, 0);
            gl.blit(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gl.bind(GL_FRAMEBUFFER, 0);
        }
        loop.copy_region->copy(loop.copy_region->display, loop.copy_region->drawable, x, y, w, h);
        return;
    }
    show_target(loop);
    SDL_GL_SwapWindow(window);
}

}  // namespace velmora::window::present
