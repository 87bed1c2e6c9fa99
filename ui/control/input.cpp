// Synthetic input: keys, text and pointer events queued for the following
// frames, and pointer gestures sent straight to the current tool.
#include <fmt/format.h>

#include <array>
#include <limits>

#include "base/json/record.hpp"
#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui/canvas/pointer.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/control/control.hpp"
#include "ui/control/control_app.hpp"
#include "ui/control/methods.hpp"
#include "ui/control/params.hpp"
#include "ui/dialogs/dialog.hpp"
#include "ui/state.hpp"

namespace velmora_ui::control {
namespace {

using base::json::Object;
using base::json::Value;

// The second chance for a name that `key_from_name` did not know. Case is ignored, so `ESC`, `Esc`
// and `esc` all give Escape; an unknown name gives nothing.
std::optional<Key> key_alias(std::string_view name) {
    std::string lower(name);
    // Lowers ASCII letters only, independent of the locale; other bytes stay as they are.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The names here must be in lower case, since they are compared with the lowered input.
    static constexpr std::array<std::pair<std::string_view, Key>, 12> kAliases = {{
        {"up", Key::Up},
        {"down", Key::Down},
        {"left", Key::Left},
        {"right", Key::Right},
        {"esc", Key::Escape},
        {"escape", Key::Escape},
        {"tab", Key::Tab},
        {"enter", Key::Enter},
        {"return", Key::Enter},
        {"space", Key::Space},
        {"delete", Key::Delete},
        {"backspace", Key::Backspace},
    }};
    for (const auto& [alias, key] : kAliases)
        if (alias == lower) return key;
    return std::nullopt;
}

// The fields are filled by position: alt, ctrl, shift, then the one `cmd` flag for both remaining
// fields. Reordering the fields of `Modifiers` would silently change what these values mean.
Modifiers modifiers_of(const Value& params) {
    const bool cmd = params::flag(params, "cmd");
    return Modifiers{params::flag(params, "alt"), params::flag(params, "ctrl"), params::flag(params, "shift"), cmd,
                     cmd};
}

// Refuses input that would make the queue too long or its text too large.
std::optional<Value> refuse_past_limits(const ControlApp& app, std::string_view what, std::size_t events,
                                        std::size_t text_bytes) {
    // Both queues count towards the event limit, while the text limit below looks at
    // `control_input` alone.
    const std::size_t waiting = app.control_input.size() + app.forwarded_input.size();
    // Compares with the room left instead of adding to what waits, so neither step can wrap: `min`
    // keeps the subtraction at zero or above even if the queues are already past the limit. With
    // room for one event, a key press needing two is refused and a single move passes.
    if (events > kMostWaitingEvents - std::min(kMostWaitingEvents, waiting))
        return err(fmt::format("{} input would exceed the {} pending-event limit", what, kMostWaitingEvents));
    if (text_bytes > kMostQueuedTextBytes - std::min(kMostQueuedTextBytes, app.control_input.text_bytes()))
        return err(fmt::format("{} input would exceed the {}-byte pending-text limit", what, kMostQueuedTextBytes));
    return std::nullopt;
}

// A missing coordinate counts as 0, so a request without a position acts at the origin instead of
// failing.
float coordinate(const Value& params, std::string_view key) {
    return static_cast<float>(params::number(params, key).value_or(0.0));
}

// `count` or `steps`: a positive integer when present.
std::expected<std::uint64_t, Value> positive(const Value& params, std::string_view key, std::uint64_t fallback) {
    const Value* member = params::member(params, key);
    if (member == nullptr) return fallback;
    if (member->kind() != base::json::Kind::U64 || member->as_u64() == 0)
        return std::unexpected(err(fmt::format("`{}` must be a positive integer", key)));
    return member->as_u64();
}

// A text selection alone is not enough: the story it names must still be found in the document.
bool has_insertion_point(const ControlApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    return state != nullptr && state->selection.text && state->doc->story(state->selection.text->story) != nullptr;
}

// Absent and unreadable modifiers both give nothing, so the caller's `value_or` supplies the
// fallback in either case.
std::optional<velmora_engine::tooling::Mods> mods_of(const Value* value) {
    if (value == nullptr) return std::nullopt;
    auto mods = base::json::read<velmora_engine::tooling::Mods>(*value);
    return mods ? std::optional(*mods) : std::nullopt;
}

}  // namespace

Value key(ControlApp& app, Frame& frame, const Value& params) {
    const auto name = params::text(params, "key");
    std::optional<Key> pressed = name ? key_from_name(*name) : std::nullopt;
    if (name && !pressed) pressed = key_alias(*name);
    if (!pressed) return err("unknown or missing `key`");
    const auto typed = params::text(params, "text");
    // The whole set is checked before the first push: press and release, plus the text event if
    // there is text. A refused request therefore leaves nothing half queued, such as a press
    // without its release.
    if (auto refused = refuse_past_limits(app, "key", typed ? 3 : 2, typed ? typed->size() : 0)) return *refused;
    const Modifiers modifiers = modifiers_of(params);
    app.control_input.push(KeyEvent{*pressed, true, false, modifiers});
    app.control_input.push(KeyEvent{*pressed, false, false, modifiers});
    if (typed) app.control_input.push(TextEvent{*typed});
    frame.request_repaint_after(std::chrono::milliseconds(0));
    return ok(Value());
}

// Text takes one of two roads. While a text field, a dialog or quick apply is there to take it, it
// is queued for a following frame; otherwise it goes into the document at once through the
// `text.insert` command, and the queue limits do not apply.
Value text(ControlApp& app, Frame& frame, const Value& params) {
    auto typed = params::text(params, "text");
    if (!typed) return err("missing `text`");
    if (frame.text_field_focused() || app.dialog || app.ui.quick_apply) {
        if (auto refused = refuse_past_limits(app, "text", 1, typed->size())) return *refused;
        app.control_input.push(TextEvent{std::move(*typed)});
        frame.request_repaint_after(std::chrono::milliseconds(0));
        return ok(Value());
    }
    if (has_insertion_point(app)) return wrap(app.run("text.insert", Object{{"text", std::move(*typed)}}));
    return err("no valid text insertion point: use text.select or text.placeCaret first");
}

Value move(ControlApp& app, Frame& frame, const Value& params) {
    if (auto refused = refuse_past_limits(app, "pointer", 1, 0)) return *refused;
    app.control_input.push(PointerMoved{coordinate(params, "x"), coordinate(params, "y")});
    frame.request_repaint_after(std::chrono::milliseconds(0));
    return ok(Value());
}

// Queues a whole gesture: a move to the start, the press, the steps of a drag, the release, then
// the further clicks. Everything that can be refused is checked before the first push, so a
// gesture is queued whole or not at all.
Value click_or_drag(ControlApp& app, Frame& frame, const Value& params, bool drag) {
    auto count = positive(params, "count", 1);
    if (!count) return count.error();
    if (*count > 255) return err("`count` must be an integer from 1 through 255");
    std::uint64_t steps = 0;
    // A plain click keeps `steps` at 0, so the loop of moves below is skipped.
    if (drag) {
        auto asked = positive(params, "steps", 8);
        if (!asked) return asked.error();
        steps = *asked;
    }
    const std::size_t pending = app.control_input.size() + app.forwarded_input.size();
    const std::uint64_t room = pending > kPointerEventLimit ? 0 : kPointerEventLimit - pending;
    // The press, the release and one more press and release per further click.
    const std::uint64_t clicks_need = 2 * *count;
    // The gesture takes 1 + steps + 2 * count events, the 1 being the first move, which is why
    // equality is refused too. A single click needs 3: with room for 2, 0 + 2 >= 2 refuses it, and
    // with room for 3 it passes. Testing `steps` alone first keeps a huge value from overflowing
    // the sum.
    if (steps >= room || steps + clicks_need >= room)
        return err(fmt::format("pointer input would exceed the {} pending-event limit", kPointerEventLimit));

    const auto button_text = params::text(params, "button");
    PointerButton button = PointerButton::Primary;
    // A missing or unknown button name leaves the primary button.
    if (button_text == "right" || button_text == "secondary") button = PointerButton::Secondary;
    if (button_text == "middle") button = PointerButton::Middle;
    const Modifiers modifiers = modifiers_of(params);
    const float x = coordinate(params, "x");
    const float y = coordinate(params, "y");
    const float to_x = drag ? coordinate(params, "toX") : x;
    const float to_y = drag ? coordinate(params, "toY") : y;

    app.control_input.push(PointerMoved{x, y});
    app.control_input.push(ButtonEvent{x, y, button, true, modifiers});
    for (std::uint64_t j = 1; j <= steps; ++j) {
        // Runs from 1/steps up to exactly 1, so the start is not repeated and the last move
        // reaches the target. From x 10 to 90 in 4 steps, the moves go to 30, 50, 70 and 90.
        const float t = static_cast<float>(j) / static_cast<float>(steps);
        app.control_input.push(PointerMoved{x + (to_x - x) * t, y + (to_y - y) * t});
    }
    // Uses the target itself and not the last interpolated point, so rounding in the steps cannot
    // shift the release.
    app.control_input.push(ButtonEvent{to_x, to_y, button, false, modifiers});
    // Starts at 1 because the first click is already queued: a count of 3 adds two more pairs, all
    // at the release point.
    for (std::uint64_t i = 1; i < *count; ++i) {
        app.control_input.push(ButtonEvent{to_x, to_y, button, true, modifiers});
        app.control_input.push(ButtonEvent{to_x, to_y, button, false, modifiers});
    }
    frame.request_repaint_after(std::chrono::milliseconds(0));
    return ok(Value());
}

// Sends the events straight to the session, past the input queue and its limits, and has them
// handled before it replies. They are read and sent one by one, so an error ends the request at
// that event while those before it have already taken effect.
Value pointer(ControlApp& app, Frame& frame, const Value& params) {
    const Value* events = params::member(params, "events");
    if (events == nullptr || !events->is_array()) return err("missing `events`");
    const velmora_engine::tooling::Mods request_mods =
        mods_of(params::member(params, "mods")).value_or(velmora_engine::tooling::Mods{});
    const velmora_engine::tooling::ViewInfo info = app.view_info();
    // Stays empty until there is a view and a frame has drawn the canvas. Only events given in
    // screen space need it; the others work without it.
    std::optional<canvas::Xf> xf;
    if (const View* view = app.view(); view != nullptr && app.canvas_rect) xf = canvas::Xf::of(*view, *app.canvas_rect);

    std::optional<velmora_engine::tooling::PointerEvent> last;
    for (const Value& element : events->as_array()) {
        const auto kind_text = params::text(element, "kind");
        const auto kind = kind_text ? velmora_engine::tooling::phase_named(*kind_text) : std::nullopt;
        if (!kind) return err(fmt::format("unknown pointer kind `{}`", kind_text.value_or("")));
        velmora_engine::tooling::PointerEvent event;
        event.phase = *kind;
        event.pos = {params::number(element, "x").value_or(0.0), params::number(element, "y").value_or(0.0)};
        if (params::text(element, "space") == "screen") {
            if (!xf) return err("no canvas yet");
            const CanvasPoint p = xf->to_canvas({static_cast<float>(event.pos.x), static_cast<float>(event.pos.y)});
            event.pos = {p.x, p.y};
        }
        // Comes after the conversion, because it takes canvas coordinates whichever space the
        // event was given in.
        event.pos = canvas::on_pasteboard(app.canvas_app, event.pos);
        // An event's own modifiers replace those of the request as a whole; the two are not
        // merged.
        event.mods = mods_of(params::member(element, "mods")).value_or(request_mods);
        const auto clicks = params::count(element, "clicks");
        // Clamping comes before the narrowing, so a large number cannot wrap in eight bits: 300
        // becomes 255, and 0 or a missing value becomes 1.
        event.clicks = static_cast<std::uint8_t>(clicks ? std::clamp<std::uint64_t>(*clicks, 1, 255) : 1);
        auto sent = app.session.pointer(event, info);
        if (!sent) return err(sent.error());
        // Runs after each event that succeeds and not once at the end, so the application has
        // caught up with the engine before the next one is sent.
        app.after_engine();
        last = event;
    }
    frame.request_repaint_after(std::chrono::milliseconds(0));

    Value cursor;
    // With an empty `events` array there is no last position to ask about, and the cursor is
    // reported as null.
    if (last) {
        auto written = base::json::to_value(app.session.cursor(last->mods, info, last->pos));
        if (written) cursor = std::move(*written);
    }
    // Inspects after the last event, so the selection in the reply is the one the gesture left. If
    // the inspection fails, the request reports that error although the events were sent.
    auto inspected = app.run("document.inspect", Object{});
    if (!inspected) return err(inspected.error());
    return ok(Object{{"selection", params::value(*inspected, "selection")},
                     {"tool", app.session.tool ? app.session.tool->id() : std::string()},
                     {"cursor", std::move(cursor)}});
}

}  // namespace velmora_ui::control
