/*
 * Builds the request and reply values of control calls and reads members out of their JSON
 * parameters. Each reply is an object whose `ok` flag says whether `result` or `error` goes with
 * it. The typed readers go through `member`, so a missing member and a `params` that is no object
 * look the same to them.
 */
#include "ui/control/control.hpp"
#include "ui/control/params.hpp"

namespace velmora_ui::control {

std::pair<ControlRequest, ReplyReceiver> ControlRequest::create(std::string method, base::json::Value params) {
    // The request carries the sending end and the caller keeps the receiving end of the same
    // channel.
    auto [sender, receiver] = base::channel<base::json::Value>();
    return {ControlRequest{std::move(method), std::move(params), std::move(sender)}, std::move(receiver)};
}

base::json::Value ok(base::json::Value result) {
    return base::json::Object{{"ok", true}, {"result", std::move(result)}};
}

base::json::Value err(std::string_view error) { return base::json::Object{{"ok", false}, {"error", error}}; }

base::json::Value err(const velmora_engine::EngineError& error) { return err(error.text()); }

base::json::Value wrap(std::expected<base::json::Value, std::string> result) {
    return result ? ok(std::move(*result)) : err(result.error());
}

namespace params {

// The pointer leads into `params`, so it must not outlive that value; `text` and `value` hand out
// copies instead.
const base::json::Value* member(const base::json::Value& params, std::string_view key) {
    const base::json::Object* object = params.if_object();
    return object != nullptr ? object->find(key) : nullptr;
}

std::optional<std::string> text(const base::json::Value& params, std::string_view key) {
    const base::json::Value* found = member(params, key);
    if (found == nullptr || !found->is_string()) return std::nullopt;
    return found->as_string();
}

bool flag(const base::json::Value& params, std::string_view key, bool otherwise) {
    const base::json::Value* found = member(params, key);
    // A member of another type, such as the string "true", counts as absent and gives `otherwise`.
    return found != nullptr && found->is_bool() ? found->as_bool() : otherwise;
}

bool has_flag(const base::json::Value& params, std::string_view key) {
    const base::json::Value* found = member(params, key);
    return found != nullptr && found->is_bool();
}

std::optional<double> number(const base::json::Value& params, std::string_view key) {
    const base::json::Value* found = member(params, key);
    if (found == nullptr || !found->is_number()) return std::nullopt;
    return found->as_f64();
}

std::optional<std::uint64_t> count(const base::json::Value& params, std::string_view key) {
    const base::json::Value* found = member(params, key);
    // Stricter than `number`: -1 and 2.5 are numbers but not of this kind, so they give no value.
    if (found == nullptr || found->kind() != base::json::Kind::U64) return std::nullopt;
    return found->as_u64();
}

base::json::Value value(const base::json::Value& params, std::string_view key) {
    const base::json::Value* found = member(params, key);
    return found != nullptr ? *found : base::json::Value();
}

}  // namespace params
}  // namespace velmora_ui::control
