// The UI half of the control port: one request taken from the control
// server's channel is carried out on the UI thread and turned into one reply
// object, or into a screenshot that waits for a captured frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/channel.hpp"
#include "base/json/value.hpp"
#include "engine/error.hpp"
#include "ui-kit/input.hpp"

namespace velmora_ui {
class Frame;
}

namespace velmora_ui::control {

class ControlApp;

using ReplySender = base::Sender<base::json::Value>;
using ReplyReceiver = base::Receiver<base::json::Value>;

struct ControlRequest {
    // The method name exactly as received.
    std::string method;
    // The parameters (an empty object when the line had none).
    base::json::Value params;
    // Private to this request: the finished reply object goes here, once.
    ReplySender reply;
    // Set by the connection when its client has gone: the request is not
    // carried out, or its long work stops (base::cancel::ending).
    std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
    // When the request was made: one made after the frame began answering
    // is a follow-up, however soon the frame found it.
    std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();

    // A request with a fresh reply channel, and that channel's receiving end.
    static std::pair<ControlRequest, ReplyReceiver> create(std::string method, base::json::Value params);
};

// {"ok": true, "result": value}.
base::json::Value ok(base::json::Value result);
// {"ok": false, "error": text}.
base::json::Value err(std::string_view error);
base::json::Value err(const velmora_engine::EngineError& error);
// `ok` of a value, `err` of an error text; the value is taken over, not copied.
base::json::Value wrap(std::expected<base::json::Value, std::string> result);

// The request is finished: send `reply`.
struct Reply {
    base::json::Value reply;
};
// The request waits for a captured frame of the window.
struct Screenshot {
    std::optional<std::string> path;
};
using ControlOutcome = std::variant<Reply, Screenshot>;

// Carries out one request on the UI thread; every failure becomes an `err` reply.
ControlOutcome handle_request(ControlApp& app, Frame& frame, const ControlRequest& request);

// The descriptions of every engine command, then of every UI action.
base::json::Value all_commands(const ControlApp& app);

// What the interface shows: tool, UI state, view, canvas, documents, page in
// view, dialog, timings and window size.
base::json::Value inspect(const ControlApp& app, const Frame& frame);

// The page index of `params`' `page` member (0-based), `fallback` without
// one; an error when it is no non-negative integer or not below `count`.
std::expected<std::size_t, std::string> page_index(const base::json::Value& params, std::size_t fallback,
                                                   std::size_t count);

// The `scale` member of `params` (pixels per point), `fallback` without one;
// an error when it is no number above 0 (nothing can be drawn at such a scale).
std::expected<double, std::string> render_scale(const base::json::Value& params, double fallback);

// Why the page renderer gave no image of a page that exists: at this scale
// the bitmap would be past the renderer's size limits.
std::string page_too_large(std::size_t index, double scale);

// The reply to a window screenshot: the frame's size, or the frame written
// as PNG to `path`.
base::json::Value save_screenshot(const CapturedFrame& frame, ControlApp& app, const std::optional<std::string>& path);

// Synthetic input waiting for delivery: a click or drag may bring the queue
// to at most kPointerEventLimit events; no request may bring it past
// kMostWaitingEvents events or kMostQueuedTextBytes bytes of text.
inline constexpr std::size_t kPointerEventLimit = 10'003;
inline constexpr std::size_t kMostWaitingEvents = 100'000;
inline constexpr std::size_t kMostQueuedTextBytes = std::size_t{16} << 20;

}  // namespace velmora_ui::control
