/*
 * Keeps a queue of requests and a list of descriptions for each ImGui context, both in one
 * AccessFrame stored beside it. The first request() or describe() makes that frame and installs
 * two hooks: the list is emptied just before a frame starts, the queue just after one ends. A
 * request queued between frames is therefore still there for the widgets of the next.
 */
#include "tovel-libs/ui/access.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "tovel-libs/ui/context.hpp"

namespace tovel_ui::access {
namespace {

constexpr std::string_view kAccessKey = "tovel_ui.access";

struct AccessFrame {
    bool hooked = false;
    std::vector<Request> requests;
    std::vector<Description> described;
};

void access_new_frame(ImGuiContext* context, ImGuiContextHook*) {
    if (auto* frame = find_context_value<AccessFrame>(context, kAccessKey)) frame->described.clear();
}

void access_end_frame(ImGuiContext* context, ImGuiContextHook*) {
    if (auto* frame = find_context_value<AccessFrame>(context, kAccessKey)) frame->requests.clear();
}

AccessFrame& access_frame(ImGuiContext* context) {
    AccessFrame& frame = context_value<AccessFrame>(context, kAccessKey);
    // The flag keeps the pair from being added on each call. AddContextHook stores a copy, so one
    // local hook serves for both.
    if (!frame.hooked && context != nullptr) {
        frame.hooked = true;
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Callback = access_new_frame;
        ImGui::AddContextHook(context, &hook);
        hook.Type = ImGuiContextHookType_EndFramePost;
        hook.Callback = access_end_frame;
        ImGui::AddContextHook(context, &hook);
    }
    return frame;
}

}  // namespace

void request(ImGuiContext* context, Request r) { access_frame(context).requests.push_back(std::move(r)); }

std::vector<Request> take_requests(ImGuiContext* context, std::uint32_t target) {
    auto* frame = find_context_value<AccessFrame>(context, kAccessKey);
    std::vector<Request> out;
    if (frame == nullptr) return out;
    auto& queue = frame->requests;
    // Copied in queue order before the erase, so a second call in the frame returns only what was
    // queued since.
    for (const Request& r : queue) {
        if (r.target == target) out.push_back(r);
    }
    std::erase_if(queue, [target](const Request& r) { return r.target == target; });
    return out;
}

void describe(ImGuiContext* context, Description description) {
    access_frame(context).described.push_back(std::move(description));
}

std::vector<Description> described(ImGuiContext* context) {
    auto* frame = find_context_value<AccessFrame>(context, kAccessKey);
    return frame == nullptr ? std::vector<Description>{} : frame->described;
}

}  // namespace tovel_ui::access
