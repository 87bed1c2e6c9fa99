/*
 * Turns key names into keys and back through one table, and hands queued synthetic events to
 * frames in batches. Events leave in the order they were pushed. Pushing and batching measure an
 * event with the same helper, so the byte total matches the text still waiting.
 */
#include "ui-kit/input.hpp"

#include <array>
#include <utility>

namespace velmora_ui {
namespace {

struct KeyNameRow {
    std::string_view name;
    Key key;
};

// In the order of the enumeration, so a key's row is its own index.
constexpr std::array<KeyNameRow, 76> kKeyNames = {{
    {"A", Key::A}, {"B", Key::B}, {"C", Key::C}, {"D", Key::D}, {"E", Key::E}, {"F", Key::F},
    {"G", Key::G}, {"H", Key::H}, {"I", Key::I}, {"J", Key::J}, {"K", Key::K}, {"L", Key::L},
    {"M", Key::M}, {"N", Key::N}, {"O", Key::O}, {"P", Key::P}, {"Q", Key::Q}, {"R", Key::R},
    {"S", Key::S}, {"T", Key::T}, {"U", Key::U}, {"V", Key::V}, {"W", Key::W}, {"X", Key::X},
    {"Y", Key::Y}, {"Z", Key::Z},
    {"0", Key::Num0}, {"1", Key::Num1}, {"2", Key::Num2}, {"3", Key::Num3}, {"4", Key::Num4},
    {"5", Key::Num5}, {"6", Key::Num6}, {"7", Key::Num7}, {"8", Key::Num8}, {"9", Key::Num9},
    {"F1", Key::F1}, {"F2", Key::F2}, {"F3", Key::F3}, {"F4", Key::F4}, {"F5", Key::F5}, {"F6", Key::F6},
    {"F7", Key::F7}, {"F8", Key::F8}, {"F9", Key::F9}, {"F10", Key::F10}, {"F11", Key::F11}, {"F12", Key::F12},
    {"Up", Key::Up}, {"Down", Key::Down}, {"Left", Key::Left}, {"Right", Key::Right},
    {"Escape", Key::Escape}, {"Tab", Key::Tab}, {"Backspace", Key::Backspace}, {"Return", Key::Enter},
    {"Space", Key::Space}, {"Delete", Key::Delete}, {"Insert", Key::Insert}, {"Home", Key::Home},
    {"End", Key::End}, {"PageUp", Key::PageUp}, {"PageDown", Key::PageDown},
    {"-", Key::Minus}, {"=", Key::Equals}, {"[", Key::LeftBracket}, {"]", Key::RightBracket},
    {";", Key::Semicolon}, {"'", Key::Apostrophe}, {",", Key::Comma}, {".", Key::Period}, {"/", Key::Slash},
    {"\\", Key::Backslash}, {"`", Key::Grave}, {"+", Key::Plus},
    {"KP_Subtract", Key::KeypadMinus},
}};

bool is_key_release(const InputEvent& event) {
    const auto* key = std::get_if<KeyEvent>(&event);
    return key != nullptr && !key->pressed;
}

std::size_t text_size_of(const InputEvent& event) {
    const auto* text = std::get_if<TextEvent>(&event);
    return text != nullptr ? text->text.size() : 0;
}

}  // namespace

// The table is searched by exact spelling. A lowercase letter misses it and is computed from its
// distance to 'a', which needs A to Z to come first in the enumeration: "c" gives 2, Key::C. "f5"
// matches neither way and gives nothing.
std::optional<Key> key_from_name(std::string_view name) {
    for (const KeyNameRow& row : kKeyNames)
        if (row.name == name) return row.key;
    // Letters are known by either case.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<Key>(name[0] - 'a');
    return std::nullopt;
}

// There is no bounds check: `key` must be an enumerator, and a new one needs its row at the same
// position.
std::string_view key_name(Key key) { return kKeyNames[static_cast<std::size_t>(key)].name; }

void InputQueue::push(InputEvent event) {
    text_bytes_ += text_size_of(event);
    events_.push_back(std::move(event));
}

std::vector<InputEvent> InputQueue::take_batch() {
    std::size_t count = 0;
    if (!events_.empty() &&
        (std::holds_alternative<PointerMoved>(events_.front()) || std::holds_alternative<ButtonEvent>(events_.front()))) {
        // A press and a release that follow each other at the front therefore reach different
        // frames.
        count = 1;
    } else {
        // Press A, text "a", release A, press B gives a batch of three and leaves press B. Pointer
        // events behind a leading key or text event do not end the batch. An empty queue gives an
        // empty batch.
        while (count < events_.size()) {
            ++count;
            if (is_key_release(events_[count - 1])) break;
        }
    }
    std::vector<InputEvent> batch;
    batch.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Measured before the move, after which the string's size can no longer be relied on.
        text_bytes_ -= text_size_of(events_.front());
        batch.push_back(std::move(events_.front()));
        events_.pop_front();
    }
    return batch;
}

}  // namespace velmora_ui
