// A property-based driver of the command surface: random commands of the
// registry with random and hostile parameters, run on a session after a
// random selection, with the properties every step must keep checked after
// it. The test binary runs it for a bounded number of steps from fixed seeds;
// the libFuzzer target (engine/cmd/fuzz) takes its choices from the fuzzer's
// bytes and runs for as long as asked.
//
// After every step:
//   - a failed command leaves the document's JSON as it was;
//   - a successful undoable command that added one undo entry is undone to
//     the JSON before it and redone to the JSON after it;
// and every `check_every` steps (and at the end) the document serialises
// with "file.serialize", reopens without a warning to the same JSON, and
// every page draws.
//
// No file can be read or written: the steps run under automation roots that
// grant nothing.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/json/text.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/file_access.hpp"
#include "engine/session.hpp"
#include "format/format.hpp"
#include "render/cache_compositions.hpp"
#include "render/renderer.hpp"

namespace command_surface {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_engine::DocState;
using velmora_engine::Session;

// The choices: from a seeded generator, or from a fuzzer's bytes (zeros once
// they run out).
class Choices {
public:
    explicit Choices(std::uint64_t seed) : random_(seed) {}
    explicit Choices(std::span<const std::uint8_t> bytes) : bytes_(bytes), from_bytes_(true) {}

    std::uint64_t word() {
        if (!from_bytes_) return random_();
        std::uint64_t w = 0;
        for (int i = 0; i < 4; ++i) {
            w = (w << 8) | (at_ < bytes_.size() ? bytes_[at_] : 0);
            ++at_;
        }
        return w;
    }
    // 0 to n - 1 (0 for n = 0).
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(word() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    [[nodiscard]] bool exhausted() const { return from_bytes_ && at_ >= bytes_.size(); }

private:
    std::mt19937_64 random_;
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool from_bytes_ = false;
};

// Commands the driver leaves out: those that end or replace the session's
// own work (quitting, scripts that nest), wait for a person, or reach outside
// the process.
inline bool left_out(std::string_view name) {
    for (std::string_view prefix : {"app.", "script.", "help.", "book."}) {
        if (name.starts_with(prefix)) return true;
    }
    for (std::string_view exact : {"file.close", "file.closeAll", "file.revert", "engine.sleep"}) {
        if (name == exact) return true;
    }
    return false;
}

// The words a command's parameter text names as keys: those that open an
// object or follow a comma ("{dx, dy, copy?: bool, ids?}").
inline std::vector<std::string> keys_of(std::string_view text) {
    std::vector<std::string> keys;
    auto word_char = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    char previous = ' ';
    int brackets = 0;  // inside [...] are values, not keys
    std::size_t i = 0;
    while (i < text.size()) {
        if (!word_char(text[i])) {
            if (text[i] == '[') ++brackets;
            if (text[i] == ']' && brackets > 0) --brackets;
            if (text[i] != ' ') previous = text[i];
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && word_char(text[i])) ++i;
        if (brackets == 0 && (previous == '{' || previous == ',')) {
            std::string key(text.substr(start, i - start));
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
        }
        previous = 'w';
    }
    return keys;
}

class Driver {
public:
    Driver() : session_(velmora_engine::new_session()), nothing_granted_(std::make_shared<const velmora_engine::file_access::AutomationRoots>()) {
        for (const auto& spec : session_.registry()) {
            if (spec.run && !left_out(spec.name)) commands_.push_back({&spec, keys_of(spec.params)});
        }
    }

    // Runs `steps` steps; the first failure of a property, or none.
    std::optional<std::string> run(Choices& choices, std::size_t steps, std::size_t check_every = 50) {
        velmora_engine::file_access::Scope confined(nothing_granted_);
        if (auto opened = start(choices); !opened) return opened.error();
        for (std::size_t step = 0; step < steps && !choices.exhausted(); ++step) {
            if (auto failed = one_step(choices)) return fmt::format("step {}: {}", step, *failed);
            if ((step + 1) % check_every == 0) {
                if (auto failed = reopen_and_draw()) return fmt::format("after step {}: {}", step, *failed);
            }
        }
        return reopen_and_draw();
    }

    // What the last step ran, for the report of a failure.
    [[nodiscard]] const std::string& last_step() const { return last_; }
    // How many steps succeeded, and how many were undone and redone.
    [[nodiscard]] std::size_t succeeded() const { return succeeded_; }
    [[nodiscard]] std::size_t round_trips() const { return round_trips_; }

private:
    struct Entry {
        const velmora_engine::cmd::CommandSpec* spec;
        std::vector<std::string> keys;
    };

    std::expected<void, std::string> start(Choices& choices) {
        const char* presets[] = {"{}", R"({"pages": 3, "facingPages": true, "primaryTextFrame": true})",
                                 R"({"preset": "A5", "pages": 2, "columns": 2})"};
        auto made = session_.execute("file.new", *base::json::parse(presets[choices.below(3)]));
        if (!made) return std::unexpected("file.new failed: " + made.error().text());
        // Something to act on: frames, text, a group.
        for (const char* step : {R"({"rect": [36, 36, 300, 200], "content": "text", "text": "Hello world. Second line"})",
                                 R"({"rect": [100, 300, 250, 450]})", R"({"rect": [320, 60, 500, 260], "shape": "ellipse"})"}) {
            (void)session_.execute("frame.create", *base::json::parse(step));
        }
        return {};
    }

    // The held document as a save writes it: assets nothing uses any more (a
    // frame deleted, a graphic cell made a text cell again) are kept in the
    // document until it is saved, and left out of the file.
    std::optional<std::string> saved_text() const {
        const DocState* state = session_.active_doc();
        if (!state) return std::nullopt;
        velmora_engine::Document written = *state->doc;
        written.compact_assets();
        return written.to_pretty_json().value_or("<unwritable document>");
    }

    // Every item id of the active document, group members included.
    std::vector<std::uint64_t> item_ids() const {
        std::vector<std::uint64_t> ids;
        const DocState* state = session_.active_doc();
        if (!state) return ids;
        for (const auto* list : {&state->doc->spreads, &state->doc->parents}) {
            for (const auto& spread : *list) {
                for (const auto& top : spread->items) top->walk([&](const auto& item) { ids.push_back(item.id); });
            }
        }
        return ids;
    }

    void random_selection(Choices& choices) {
        DocState* state = session_.active_doc();
        if (!state || !choices.chance(40)) return;
        const auto ids = item_ids();
        velmora_engine::Selection selection;
        if (choices.chance(50) && !state->doc->stories.empty()) {
            std::size_t pick = choices.below(state->doc->stories.size());
            for (const auto& entry : state->doc->stories) {
                if (pick-- != 0) continue;
                const auto& text = entry.value->text;
                const std::size_t length = text.size();
                const std::uint64_t a = text.floor_boundary(choices.below(length + 1));
                const std::uint64_t b = text.floor_boundary(choices.below(length + 1));
                selection.text = velmora_engine::TextSel{.story = entry.id, .anchor = a, .focus = b};
                break;
            }
        } else {
            const std::size_t n = choices.below(4);
            for (std::size_t i = 0; i < n && !ids.empty(); ++i) selection.items.push_back(ids[choices.below(ids.size())]);
        }
        state->selection = std::move(selection);
    }

    Value number(Choices& choices) {
        switch (choices.below(14)) {
            case 0: return Value(0);
            case 1: return Value(-1);
            case 2: return Value(std::numeric_limits<std::uint64_t>::max() / 2 + 1);  // 2^63
            case 3: return Value(std::numeric_limits<std::int64_t>::min());
            case 4: return Value(1e308);
            case 5: return Value(-1e308);
            case 6: return Value(1e39);
            case 7: return Value(1e20);
            case 8: return Value(5e-324);
            case 9: return Value(0.5);
            default: return Value(static_cast<std::uint64_t>(choices.below(200)));
        }
    }

    Value text(Choices& choices) {
        switch (choices.below(9)) {
            case 0: return Value("NaN");
            case 1: return Value("inf");
            case 2: return Value("-inf");
            case 3: return Value("");
            case 4: return Value(std::string(70000, 'x'));
            case 5: return Value("[None]");
            case 6: return Value("Paragraph Style 1");
            // Parameters are parsed JSON and so always UTF-8; hard cases of it.
            case 7: return Value(std::string("a\u0301\r\n\t\u200f\u0627\U0001F600") + std::string(1, '\0'));
            default: return Value("Hello");
        }
    }

    Value nested(std::size_t depth) {
        Value v = Value(Array{Value(1)});
        for (std::size_t i = 1; i < depth; ++i) v = Value(Array{std::move(v)});
        return v;
    }

    Value value(Choices& choices, std::string_view key, int depth = 0) {
        const auto ids = item_ids();
        if ((key == "id" || key == "ids" || key == "story" || key == "key") && choices.chance(70)) {
            const std::uint64_t id = ids.empty() ? 1 : ids[choices.below(ids.size())];
            if (key == "ids") return Value(Array{Value(id)});
            return Value(id);
        }
        switch (choices.below(depth > 1 ? 8 : 10)) {
            case 0: case 1: case 2: return number(choices);
            case 3: case 4: return text(choices);
            case 5: return Value(choices.chance(50));
            case 6: return Value();
            case 7: {
                Array a;
                const std::size_t n = 1 + choices.below(4) * (choices.chance(50) ? 1 : 0) + (choices.chance(50) ? 3 : 1);
                for (std::size_t i = 0; i < n; ++i) a.push_back(number(choices));
                return Value(std::move(a));
            }
            case 8: return nested(60);
            default: {
                Object o;
                o.insert_or_assign("value", value(choices, "value", depth + 1));
                return Value(std::move(o));
            }
        }
    }

    Value params_for(Choices& choices, const Entry& entry) {
        Object params;
        for (const std::string& key : entry.keys) {
            if (choices.chance(55)) params.insert_or_assign(key, value(choices, key));
        }
        if (choices.chance(10)) params.insert_or_assign("unknownKey", value(choices, "unknownKey"));
        if (choices.chance(3)) return nested(60);
        return Value(std::move(params));
    }

    std::optional<std::string> one_step(Choices& choices) {
        // A command with the record or undo flag first commits the text being
        // composed, whether it then succeeds or not; that commit is typing,
        // not the command's change.
        session_.end_composition();
        random_selection(choices);
        const Entry& entry = commands_[choices.below(commands_.size())];
        const Value params = params_for(choices, entry);
        last_ = fmt::format("{} {}", entry.spec->name, base::json::to_compact(params).value_or("?").substr(0, 400));
        const DocState* state = session_.active_doc();
        if (!state) return std::nullopt;
        // Snapshots are shared and never change: the same snapshot is the same
        // document, and only a different one needs its JSON compared.
        const base::Shared<velmora_engine::Document> before = state->doc;
        const std::size_t undo_before = state->history->undo.size();
        const std::uint64_t serial_before = state->serial;

        const auto started = std::chrono::steady_clock::now();
        auto result = session_.execute(entry.spec->name, params);
        if (trace_) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            std::fprintf(stderr, "%6lld ms %s %s\n", static_cast<long long>(ms.count()), result ? "ok " : "err",
                         last_.substr(0, 160).c_str());
        }

        state = session_.active_doc();
        if (!state || state->serial != serial_before) return std::nullopt;  // another document is active
        const base::Shared<velmora_engine::Document> after = state->doc;
        if (!result) {
            if (!same(after, before)) {
                return fmt::format("{} failed ({}) but changed the document", last_, result.error().text());
            }
            return std::nullopt;
        }
        ++succeeded_;
        // The reader's own consistency check, at the step that broke it.
        if (auto consistent = after->check(); !consistent) {
            return fmt::format("{} left a document the reader refuses: {}", last_, consistent.error().text());
        }
        if (!entry.spec->undo || state->history->undo.size() != undo_before + 1 || state->interaction) {
            return std::nullopt;
        }
        if (auto undone = session_.execute("edit.undo", Value(Object{})); !undone) {
            return fmt::format("{}: edit.undo failed: {}", last_, undone.error().text());
        }
        if (!session_.active_doc() || !same(session_.active_doc()->doc, before)) {
            return fmt::format("{}: edit.undo did not restore the document", last_);
        }
        if (auto redone = session_.execute("edit.redo", Value(Object{})); !redone) {
            return fmt::format("{}: edit.redo failed: {}", last_, redone.error().text());
        }
        if (!session_.active_doc() || !same(session_.active_doc()->doc, after)) {
            return fmt::format("{}: edit.redo did not restore the edit", last_);
        }
        ++round_trips_;
        return std::nullopt;
    }

    // The first line where two texts differ, both ways.
    static std::string first_difference(std::string_view a, std::string_view b) {
        std::size_t line = 1, start = 0, i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) {
            if (a[i] == '\n') {
                ++line;
                start = i + 1;
            }
            ++i;
        }
        auto line_of = [&](std::string_view t) {
            const std::size_t end = t.find('\n', start);
            return std::string(t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        };
        return fmt::format("line {}: reopened `{}`, held `{}`", line, line_of(a).substr(0, 200), line_of(b).substr(0, 200));
    }

    static bool same(const base::Shared<velmora_engine::Document>& a, const base::Shared<velmora_engine::Document>& b) {
        if (a.ptr_eq(b)) return true;
        const auto ta = a->to_pretty_json();
        const auto tb = b->to_pretty_json();
        return ta && tb && *ta == *tb;
    }

    std::optional<std::string> reopen_and_draw() {
        const DocState* state = session_.active_doc();
        if (!state) return std::nullopt;
        auto serialised = session_.execute("file.serialize", Value(Object{}));
        if (!serialised) return fmt::format("file.serialize failed after {}: {}", last_, serialised.error().text());
        const Value* text = serialised->find("base64");
        if (!text || !text->is_string()) return "file.serialize answered no base64 after " + last_;
        const std::vector<std::uint8_t> bytes = velmora_engine::cmd::file::base64_decode(text->as_string());
        if (bytes.empty()) return "file.serialize answered no bytes after " + last_;
        auto loaded = velmora_format::load_with_warnings(bytes);
        if (!loaded) return fmt::format("the serialised document does not open after {}: {}", last_, loaded.error().text());
        if (!loaded->warnings.empty()) {
            return fmt::format("the serialised document opens with warnings after {}: {}", last_, loaded->warnings.front());
        }
        const auto reopened = loaded->document.to_pretty_json();
        const auto held = saved_text();
        if (!reopened || !held || *reopened != *held) {
            // VELMORA_SURFACE_DUMP=folder: both texts go there as held.json and reopened.json.
            if (const char* dump = std::getenv("VELMORA_SURFACE_DUMP")) {
                for (const auto& [name, text] : {std::pair{"/held.json", held.value_or("")}, std::pair{"/reopened.json", reopened.value_or("")}}) {
                    if (std::FILE* f = std::fopen((std::string(dump) + name).c_str(), "wb")) {
                        std::fwrite(text.data(), 1, text.size(), f);
                        std::fclose(f);
                    }
                }
            }
            return "the reopened document differs after " + last_ + ": " + first_difference(reopened.value_or(""), held.value_or(""));
        }
        velmora_render::Renderer renderer;
        velmora_render::CacheCompositions compositions(session_.cache);
        const std::size_t pages = state->doc->page_count();
        for (std::size_t page = 0; page < pages && page < 12; ++page) {
            (void)renderer.render_page(*state->doc, compositions, page, true, 0.25,
                                       velmora_render::RenderOptions::page_default());
        }
        return std::nullopt;
    }

    Session session_;
    std::shared_ptr<const velmora_engine::file_access::AutomationRoots> nothing_granted_;
    std::vector<Entry> commands_;
    std::string last_;
    // VELMORA_SURFACE_TRACE set: every step is told on the error stream with its time.
    bool trace_ = std::getenv("VELMORA_SURFACE_TRACE") != nullptr;
    std::size_t succeeded_ = 0;
    std::size_t round_trips_ = 0;
};

}  // namespace command_surface
