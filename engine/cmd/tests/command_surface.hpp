// A property-based driver of the command surface: the commands of the
// registry in a shuffled round, their parameters drawn from each command's own
// parameter text and from what the document holds (item and story ids, story
// offsets, style, swatch and other names; the article, tracked change, guide
// or path point a command acts on, made first by a step of its own where the
// document has none), with hostile values among them, run on a session after a
// random selection, with the properties every step must keep checked after
// it; every other step sweeps a numeric parameter with a number past reach. The test binary runs it from fixed seeds and from fresh ones for
// as long as it is given; the libFuzzer target (engine/cmd/fuzz) takes its
// choices from the fuzzer's bytes.
//
// After every step:
//   - the reply (or the error's text) is valid UTF-8 and its JSON text reads
//     back;
//   - a failed command leaves the document's JSON as it was;
//   - a successful undoable command that added one undo entry is undone to
//     the JSON before it and redone to the JSON after it;
// and every `check_every` steps (and at the end), what a user would see:
//   - every page draws, and a page holding a black frame that nothing else
//     overlaps, its outline over 8 pt square of the page, does not come out
//     blank;
//   - "file.saveACopy" writes the document to a file that reopens without a
//     warning to the same document.json;
//   - every fifth time and at the end, "file.exportPdf" succeeds and
//     `qpdf --check` accepts the file.
//
// Files are read and written only inside a folder of the driver's own,
// removed when it ends.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/json/text.hpp"
#include "base/utf8.hpp"
#include "color/cms/icc_out.hpp"
#include "color/swatch.hpp"
#include "compose/composed.hpp"
#include "compose/flow/composed_story.hpp"
#include "engine/cmd/datamerge/datamerge.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/file_access.hpp"
#include "engine/session.hpp"
#include "epub/command.hpp"
#include "format/format.hpp"
#include "images/images.hpp"
#include "pdf/command.hpp"
#include "pptx/command.hpp"
#include "render/cache_compositions.hpp"
#include "render/renderer.hpp"
#include "textimport/src/story_export.hpp"
#include "textimport/src/tagged.hpp"
#include "tools/tool.hpp"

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
    // Uniform in [lo, hi].
    double between(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(below(1'000'001)) / 1e6; }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }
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
    for (std::string_view exact : {"file.close", "file.closeAll", "file.revert", "engine.sleep", "file.print",
                                   "file.printers"}) {
        if (name == exact) return true;
    }
    return false;
}

// One parameter of a command as its parameter text names it: the keys it may
// go by ("path | base64+name" gives {path} and {base64, name}), whether it is
// optional and the text of its type ("center|inside|outside", "0..1",
// "[x0,y0,x1,y1]", "{kind, index}", …; a remark in brackets when that is all).
struct Param {
    std::vector<std::vector<std::string>> keys;
    bool optional = false;
    std::string type;
};

namespace detail {

inline bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The parts of `s` between separators `sep` that stand outside brackets and quotes.
inline std::vector<std::string_view> split_top(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '{' || c == '[' || c == '(') ++depth;
        if ((c == '}' || c == ']' || c == ')') && depth > 0) --depth;
        if (c == sep && depth == 0) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

// `s` without its bracketed remarks ("(pt)", "(default: all)").
inline std::string without_remarks(std::string_view s) {
    std::string out;
    int depth = 0;
    for (const char c : s) {
        if (c == '(') ++depth;
        if (depth == 0) out += c;
        if (c == ')' && depth > 0) --depth;
    }
    return std::string(trim(out));
}

// The text inside the first bracketed remark of `s`, or "".
inline std::string remark(std::string_view s) {
    const std::size_t open = s.find('(');
    const std::size_t close = s.find(')', open);
    return open == std::string_view::npos || close == std::string_view::npos
               ? std::string()
               : std::string(s.substr(open + 1, close - open - 1));
}

// The body of the braces `s` opens with, up to its matching brace.
inline std::string_view braced(std::string_view s) {
    const std::size_t open = s.find('{');
    if (open == std::string_view::npos) return {};
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        if (quoted) continue;
        if (s[i] == '{' || s[i] == '[' || s[i] == '(') ++depth;
        if (s[i] == '}' || s[i] == ']' || s[i] == ')') {
            if (--depth == 0) return s.substr(open + 1, i - open - 1);
        }
    }
    return s.substr(open + 1);
}

}  // namespace detail

// The parameters the first braces of a parameter text name, in order.
inline std::vector<Param> params_of(std::string_view text) {
    std::vector<Param> params;
    const std::string_view body = detail::braced(text);
    if (body.empty()) return params;
    for (const std::string_view raw : detail::split_top(body, ',')) {
        const std::string_view part = detail::trim(raw);
        const std::vector<std::string_view> sides = detail::split_top(part, ':');
        const std::string_view head = sides.front();
        Param param;
        param.optional = head.find('?') != std::string_view::npos;
        param.type = sides.size() > 1 ? std::string(detail::trim(part.substr(head.size() + 1)))
                                      : "(" + detail::remark(head) + ")";
        std::string names = detail::without_remarks(head);
        std::replace(names.begin(), names.end(), '/', '|');
        for (const std::string_view alternative : detail::split_top(names, '|')) {
            std::vector<std::string> together;
            for (const std::string_view piece : detail::split_top(alternative, '+')) {
                const std::string_view name = detail::trim(piece);
                std::size_t n = 0;
                while (n < name.size() && detail::word_char(name[n])) ++n;
                // A key is a word; "…same as" and "null" (a value that may stand for the key's) are none.
                if (n == 0 || name.substr(0, n) == "null") continue;
                together.emplace_back(name.substr(0, n));
            }
            if (!together.empty()) param.keys.push_back(std::move(together));
        }
        if (!param.keys.empty()) params.push_back(std::move(param));
    }
    return params;
}

// Drawn, succeeded and round-tripped commands, over every driver of the process.
struct Coverage {
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> counts;  // drawn, succeeded
    std::size_t steps = 0;
    std::size_t round_trips = 0;
    std::set<std::string, std::less<>> left_out;  // commands of the registry the driver never draws

    // "command surface: 470 commands, 466 drawn, 431 succeeded at least once (91.7 %), 12345 steps,
    // 4000 undone and redone; never succeeded: a, b; not drawable here (…): c, d".
    [[nodiscard]] std::string line(std::size_t commands) const {
        std::size_t drawn = 0, succeeded = 0;
        std::string never;
        for (const auto& [name, count] : counts) {
            drawn += count.first > 0;
            succeeded += count.second > 0;
            if (count.second == 0) never += (never.empty() ? "" : ", ") + name;
        }
        std::string out;
        for (const auto& name : left_out) out += (out.empty() ? "" : ", ") + name;
        return fmt::format("command surface: {} commands, {} drawn, {} succeeded at least once ({:.1f} %), {} steps, "
                           "{} undone and redone; never succeeded: {}; not drawable here (they end or replace the "
                           "session's work, wait for a person or reach outside the process): {}",
                           commands, drawn, succeeded, commands ? 100.0 * static_cast<double>(succeeded) / static_cast<double>(commands) : 0.0,
                           steps, round_trips, never.empty() ? "none" : never, out.empty() ? "none" : out);
    }
};

inline Coverage& coverage() {
    static Coverage counts;
    return counts;
}

// A 4 × 4 red PNG, for what places a picture.
inline constexpr std::string_view kPicture =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGO4oGAARwzEcQDeQxIBYg7wqAAAAABJRU5ErkJggg==";

class Driver {
public:
    Driver() : session_(velmora_engine::new_session()) {
        // The exports and the tools the application installs.
        velmora_tools::install();
        velmora_pdf::command::install(session_);
        velmora_epub::command::install(session_);
        velmora_pptx::command::install(session_);
        session_.hooks.story_writers = {&velmora_textimport::export_::plain_text, &velmora_textimport::export_::rtf,
                                        &velmora_textimport::tagged::tagged_text};
        for (const auto& spec : session_.registry()) {
            if (spec.run && !left_out(spec.name)) {
                commands_.push_back({&spec, params_of(spec.params)});
                coverage().counts.try_emplace(std::string(spec.name));
            } else if (spec.run) {
                coverage().left_out.emplace(spec.name);
            }
        }
        succeeded_here_.assign(commands_.size(), false);
        for (std::size_t c = 0; c < commands_.size(); ++c) by_name_.emplace(std::string(commands_[c].spec->name), c);
        // "{name, …same as style.cell.create}": the parameters of that command too.
        for (Entry& entry : commands_) {
            const std::string_view text = entry.spec->params;
            const std::size_t same = text.find("same as ");
            if (same == std::string_view::npos) continue;
            std::size_t end = same + 8;
            while (end < text.size() && (detail::word_char(text[end]) || text[end] == '.')) ++end;
            const auto other = by_name_.find(text.substr(same + 8, end - same - 8));
            if (other == by_name_.end()) continue;
            for (const Param& param : commands_[other->second].params) {
                const bool held = std::any_of(entry.params.begin(), entry.params.end(),
                                              [&](const Param& own) { return own.keys == param.keys; });
                if (!held) entry.params.push_back(param);
            }
        }
        // VELMORA_SURFACE_ONLY="a,b.": steps that are no probe draw only commands of those names or prefixes.
        if (const char* only = std::getenv("VELMORA_SURFACE_ONLY")) {
            for (const std::string_view name : detail::split_top(only, ',')) {
                for (std::size_t c = 0; c < commands_.size(); ++c) {
                    if (commands_[c].spec->name.starts_with(name)) only_.push_back(c);
                }
            }
        }
        for (std::size_t c = 0; c < commands_.size(); ++c) {
            for (const Param& param : commands_[c].params) {
                if (takes_a_number(param)) sweep_.push_back({c, param.keys.front().front(), param.type});
            }
        }
        char pattern[] = "/tmp/velmora-surface-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) folder_ = made;
        if (!folder_.empty()) {
            const auto png = base::base64_decode(kPicture);
            std::ofstream(folder_ / "picture.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            std::ofstream(folder_ / "fruit.csv", std::ios::binary) << "name,price\nApple,1\nPear,2\n";
            // The built-in press profile under a description of its own (a built-in name is refused).
            const auto built_in = velmora_color::cms::icc_out::generic_cmyk_icc();
            std::string icc(built_in.begin(), built_in.end());
            const std::string generic("\0G\0e\0n\0e\0r\0i\0c", 14);
            for (std::size_t at = icc.find(generic); at != std::string::npos; at = icc.find(generic, at + 1)) {
                icc.replace(at, generic.size(), std::string("\0S\0u\0r\0f\0a\0c\0e", 14));
            }
            std::ofstream(folder_ / "press.icc", std::ios::binary) << icc;
            if (auto roots = velmora_engine::file_access::AutomationRoots::from_folders(folder_, folder_)) {
                roots_ = std::make_shared<const velmora_engine::file_access::AutomationRoots>(std::move(*roots));
            }
        }
        if (!roots_) roots_ = std::make_shared<const velmora_engine::file_access::AutomationRoots>();
    }
    ~Driver() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Whether a parameter may take a number: not a name, a text, a path, a
    // choice of words or a flag.
    static bool takes_a_number(const Param& param) {
        static const std::set<std::string_view> words = {
            "name", "style", "swatch", "color", "text", "path", "dir", "base64", "bytes", "url", "email", "find",
            "change", "tag", "title", "author", "label", "word", "latex", "definition", "csv", "rows", "ids", "id",
            "story", "frame", "item", "names", "replaceWith", "basedOn", "nextStyle", "format", "layer", "rename"};
        const std::string& key = param.keys.front().front();
        if (words.contains(key)) return false;
        const std::string core = detail::without_remarks(param.type);
        if (core.find("bool") != std::string::npos || core.find('"') != std::string::npos) return false;
        if (core.find('|') != std::string::npos && core.find('{') == std::string::npos && core.find("number") == std::string::npos) {
            return false;
        }
        return core.empty() || core.find_first_of("0123456789") != std::string::npos || core.find("number") != std::string::npos ||
               core.find("index") != std::string::npos || core.find('[') == 0;
    }

    // Runs `steps` steps, or until `until`; the first failure of a property, or none.
    std::optional<std::string> run(Choices& choices, std::size_t steps, std::size_t check_every = 40,
                                   std::optional<std::chrono::steady_clock::time_point> until = std::nullopt) {
        velmora_engine::file_access::Scope confined(roots_);
        if (auto opened = start(choices); !opened) return opened.error();
        sweep_at_ = choices.below(std::max<std::size_t>(sweep_.size(), 1));
        bool late = false;
        for (std::size_t step = 0; step < steps && !choices.exhausted(); ++step) {
            if (until && std::chrono::steady_clock::now() >= *until) {
                late = true;
                break;
            }
            ++steps_run_;
            if (auto failed = one_step(choices)) return fmt::format("step {}: {}", step, *failed);
            if ((step + 1) % check_every == 0) {
                // The PDF export, the slowest of the checks, every fifth time.
                const bool pdf = (step + 1) % (5 * check_every) == 0;
                if (auto failed = what_a_user_sees(pdf)) return fmt::format("after step {}: {}", step, *failed);
                checked_at_ = steps_run_;
                exported_at_ = pdf ? steps_run_ : exported_at_;
            }
        }
        // A run its time cut short leaves out the export, which a large document makes slow. The
        // document its last step left was checked already where that step ended a round of checks.
        if (checked_at_ == steps_run_ && steps_run_ > 0) {
            if (late || exported_at_ == steps_run_) return std::nullopt;
            return export_pdf();
        }
        return what_a_user_sees(!late);
    }

    // What the last step ran, for the report of a failure.
    [[nodiscard]] const std::string& last_step() const { return last_; }
    // How many steps succeeded, and how many were undone and redone.
    [[nodiscard]] std::size_t succeeded() const { return succeeded_; }
    [[nodiscard]] std::size_t round_trips() const { return round_trips_; }
    // How many steps the last run took (fewer than asked when its time ran out).
    [[nodiscard]] std::size_t steps_run() const { return steps_run_; }
    // The commands the driver draws from.
    [[nodiscard]] std::size_t commands() const { return commands_.size(); }

private:
    struct Entry {
        const velmora_engine::cmd::CommandSpec* spec;
        std::vector<Param> params;
    };

    // What a parameter's value may be drawn from: the document as the step
    // finds it.
    struct Pools {
        std::vector<std::uint64_t> items;
        std::vector<std::pair<std::uint64_t, std::size_t>> stories;  // id, length in bytes
        std::vector<std::pair<std::uint64_t, std::uint64_t>> tables;  // story, table
        std::size_t pages = 1;
        std::size_t spreads = 1;
        // Strings of the document's JSON by the key that holds them, and by
        // the array and key ("swatches.name").
        std::map<std::string, std::vector<std::string>, std::less<>> strings;
        std::vector<std::string> words;  // of the stories' texts
    };

    // Per step: the command's name and the story its `story` parameter chose.
    struct Step {
        std::string_view command;
        std::optional<std::uint64_t> story;
        bool has_story_key = false;
        // Values chosen from the document for some of its parameters (all of them when `whole`).
        Object given;
        bool whole = false;
    };

    static std::optional<std::uint64_t> whole_number(const Value* v) {
        if (v == nullptr || v->kind() != base::json::Kind::U64) return std::nullopt;
        return v->as_u64();
    }

    std::expected<void, std::string> start(Choices& choices) {
        const char* presets[] = {"{}", R"({"pages": 3, "facingPages": true, "primaryTextFrame": true})",
                                 R"({"preset": "A5", "pages": 2, "columns": 2})"};
        auto made = session_.execute("file.new", *base::json::parse(presets[choices.below(3)]));
        if (!made) return std::unexpected("file.new failed: " + made.error().text());
        // Something to act on: a text frame holding a table, a placed picture,
        // an ellipse, a line, a black frame on its own, a spot swatch and styles.
        auto run = [&](std::string_view command, std::string_view params) {
            auto done = session_.execute(command, *base::json::parse(params));
            return done ? *done : Value();
        };
        const Value text = run("frame.create", R"({"rect": [36, 36, 300, 200], "content": "text", "text": "Hello world. Second line"})");
        if (const auto story = whole_number(text.find("story"))) {
            run("text.select", fmt::format(R"({{"story": {}, "anchor": 6, "focus": 6}})", *story));
            run("table.insert", R"({"rows": 2, "cols": 2})");
        }
        const Value graphic = run("frame.create", R"({"rect": [100, 300, 250, 450], "content": "graphic"})");
        if (const auto id = whole_number(graphic.find("id"))) {
            run("file.place", fmt::format(R"({{"base64": "{}", "name": "picture.png", "frame": {}}})", kPicture, *id));
        }
        run("frame.create", R"({"rect": [320, 60, 500, 260], "shape": "ellipse"})");
        run("line.create", R"({"a": [40, 520], "b": [300, 560]})");
        run("frame.create", R"({"rect": [320, 300, 380, 360]})");
        run("object.fill", R"({"swatch": "[Black]"})");
        run("swatch.create", R"({"name": "Spot Green", "color": "#00a040", "spot": true})");
        run("swatch.newColorGroup", R"({"name": "Brand", "swatches": ["Spot Green"]})");
        run("style.paragraph.create", R"({"name": "Head"})");
        run("style.character.create", R"({"name": "Strong"})");
        run("layer.new", R"({"name": "Notes"})");
        run("condition.new", R"({"name": "Draft"})");
        run("path.create", R"({"anchors": [{"p": [60, 620]}, {"p": [160, 680], "in": [140, 690]}, {"p": [260, 620]}]})");
        run("bookmark.add", R"({"name": "Start"})");
        // Text with a footnote, a note, an anchor, a hyperlink and a tracked change in it.
        const Value notes = run("frame.create", R"({"rect": [36, 600, 300, 760], "content": "text", "text": "Notes and links. Another sentence here."})");
        if (const auto story = whole_number(notes.find("story"))) {
            auto at = [&](int from, int to) { run("text.select", fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})", *story, from, to)); };
            at(5, 5);
            run("footnote.insert", R"({"text": "A footnote."})");
            at(0, 0);
            run("note.new", R"({"text": "A note."})");
            run("anchor.create", R"({"name": "Top"})");
            at(0, 5);
            run("hyperlink.create", R"({"url": "https://example.com/"})");
            run("changes.track", R"({"on": true})");
            at(3, 3);
            run("text.insert", R"({"text": "tracked "})");
            run("changes.track", R"({"on": false})");
        }
        run("data.source.select", fmt::format(R"({{"bytes": "{}", "name": "fruit.csv"}})",
                                              base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>("name,price\nApple,1\n"), 19))));
        run("xml.loadDtd", R"({"text": "<!ELEMENT Root (Story)*><!ELEMENT Story (#PCDATA)>"})");
        (void)session_.execute("edit.deselectAll", Value(Object{}));
        return {};
    }

    // The held document as a save writes it: assets nothing uses any more (a
    // frame deleted, a graphic cell made a text cell again) are kept in the
    // document until it is saved, and left out of the file.
    // A save stores the data sources' paths relative to the file it writes.
    std::optional<std::string> saved_text(const std::filesystem::path& file) const {
        const DocState* state = session_.active_doc();
        if (!state) return std::nullopt;
        velmora_engine::Document written = *state->doc;
        velmora_engine::cmd::datamerge::refresh_relative_paths(written, file.string());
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

    static void gather(const Value& value, std::string_view array, std::string_view key, Pools& pools, int depth = 0) {
        if (depth > 12) return;
        if (const auto* text = value.if_string()) {
            const std::string_view s = *text;
            if (s.empty() || s.size() > 64 || key.empty()) return;
            for (const std::string& at : {std::string(key), fmt::format("{}.{}", array, key)}) {
                auto& list = pools.strings[at];
                if (list.size() < 48 && std::find(list.begin(), list.end(), s) == list.end()) list.emplace_back(s);
            }
        } else if (const auto* object = value.if_object()) {
            for (const auto& member : *object) gather(member.second, array, std::string_view(member.first), pools, depth + 1);
        } else if (const auto* items = value.if_array()) {
            for (const auto& item : *items) gather(item, key, key, pools, depth + 1);
        }
    }

    void refresh_pools(bool names) {
        const DocState* state = session_.active_doc();
        if (!state) return;
        pools_.items = item_ids();
        pools_.stories.clear();
        pools_.tables.clear();
        for (const auto& entry : state->doc->stories) {
            pools_.stories.emplace_back(entry.id, entry.value->text.size());
            for (const std::uint64_t table : entry.value->tables.keys()) pools_.tables.emplace_back(entry.id, table);
        }
        pools_.pages = std::max<std::size_t>(1, state->doc->page_count());
        pools_.spreads = std::max<std::size_t>(1, state->doc->spreads.size());
        if (!names) return;
        pools_.strings.clear();
        pools_.words.clear();
        if (auto text = state->doc->to_pretty_json()) {
            if (auto tree = base::json::parse(*text)) gather(*tree, "", "", pools_);
        }
        for (const auto& entry : state->doc->stories) {
            const std::string text = entry.value->text.substr(0, std::min<std::size_t>(entry.value->text.size(), 400));
            std::size_t i = 0;
            while (i < text.size() && pools_.words.size() < 64) {
                while (i < text.size() && !detail::word_char(text[i])) ++i;
                const std::size_t from = i;
                while (i < text.size() && detail::word_char(text[i])) ++i;
                if (i > from) pools_.words.push_back(text.substr(from, i - from));
            }
        }
    }

    // A selection of one of the kinds commands act on: items (or their
    // content, or a path's points), a caret or a range of text, a table's
    // cells.
    void random_selection(Choices& choices) {
        DocState* state = session_.active_doc();
        if (!state) return;
        const auto& ids = pools_.items;
        velmora_engine::Selection selection;
        switch (choices.below(5)) {
            case 0: case 1: {
                if (state->doc->stories.empty()) return;
                const auto& entry = state->doc->stories.at_index(choices.below(state->doc->stories.size()));
                const auto& text = entry.value->text;
                const std::size_t length = text.size();
                const std::uint64_t a = text.floor_boundary(choices.below(length + 1));
                const std::uint64_t b = choices.chance(50) ? a : text.floor_boundary(choices.below(length + 1));
                selection.text = velmora_engine::TextSel{.story = entry.id, .anchor = a, .focus = b};
                break;
            }
            case 2: {
                // A table's cells, as the Table menu selects them.
                if (pools_.tables.empty()) return;
                const auto [story, table] = choices.pick(pools_.tables);
                const char* what[] = {"cell", "row", "column", "table"};
                (void)session_.execute("table.select", Value(Object{{"story", Value(story)}, {"table", Value(table)},
                                                                    {"what", Value(what[choices.below(4)])}}));
                return;
            }
            default: {
                const std::size_t n = 1 + choices.below(3);
                for (std::size_t i = 0; i < n && !ids.empty(); ++i) selection.items.push_back(ids[choices.below(ids.size())]);
                selection.content = choices.chance(15);
                if (choices.chance(15) && !selection.items.empty()) selection.anchors.push_back({selection.items.front(), 0, choices.below(3)});
            }
        }
        state->selection = std::move(selection);
    }

    // A selection the command is available with, where a few tries find one.
    void selection_for(Choices& choices, const velmora_engine::cmd::CommandSpec& spec) {
        if (choices.chance(30) && (!spec.enabled || spec.enabled(session_))) return;  // as it stands
        for (int tries = 0; tries < 5; ++tries) {
            random_selection(choices);
            if (!spec.enabled || spec.enabled(session_)) return;
        }
    }

    // ---- hostile values -----------------------------------------------------------------------------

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

    // What a parameter's type text and key say of the number it takes: a whole
    // number (an index, a count, a range of integers) or any number, and the
    // range when the text gives one ("0..8", "1–20", "0..1").
    struct NumberKind {
        bool whole = false;
        std::optional<std::pair<double, double>> range;
    };
    static NumberKind number_kind(std::string_view key, std::string_view type) {
        NumberKind kind;
        const std::string core = detail::without_remarks(type);
        for (const std::string_view a : detail::split_top(core, '|')) {
            const std::string_view t = detail::trim(a);
            for (const std::string_view dots : {"..", "–"}) {
                const std::size_t at = t.find(dots);
                if (at == std::string_view::npos || at == 0 || kind.range) continue;
                const std::string lo_text(t.substr(0, at)), hi_text(t.substr(at + dots.size()));
                char* end = nullptr;
                const double lo = std::strtod(lo_text.c_str(), &end);
                if (end == lo_text.c_str()) continue;
                const double hi = std::strtod(hi_text.c_str(), &end);
                if (end == hi_text.c_str()) continue;
                kind.range = std::pair{lo, hi};
                kind.whole = hi - lo > 1 && lo_text.find('.') == std::string::npos && hi_text.find('.') == std::string::npos;
            }
            if (t == "index" || t == "count" || t == "int" || t == "n" || t.ends_with(" index") || t.starts_with("index ")) kind.whole = true;
        }
        static const std::set<std::string_view> counted = {
            "index", "subpath", "level", "count", "rows", "cols", "headerRows", "footerRows", "column", "row", "para",
            "paragraphs", "lines", "sides", "columns", "cell", "dropCapLines", "dropCapChars", "table", "limit", "perPage",
            "page", "pages", "startPage", "startAt", "record", "records", "copies", "spread", "toSpread", "polygonSides"};
        if (counted.contains(key)) kind.whole = true;
        return kind;
    }

    // A hostile value of the parameter's own type: for a whole number, one
    // just past either end of its range, huge, negative, a fraction, NaN or
    // the number as text; for any number, one just past its range, past the
    // float range, NaN or infinite, or text; either way now and then a value
    // of another kind.
    Value past_range(Choices& choices, std::string_view key, std::string_view type) {
        const NumberKind kind = number_kind(key, type);
        const double lo = kind.range ? kind.range->first : 0;
        const double hi = kind.range ? kind.range->second : 0;
        const std::size_t pick = choices.below(14);
        if (kind.whole) {
            const auto whole = [](double v) {
                return v < 0 ? Value(static_cast<std::int64_t>(v)) : Value(static_cast<std::uint64_t>(v));
            };
            // Half of the time just past an end of the range the text gives.
            switch (pick) {
                case 0: case 1: case 2: return kind.range ? whole(hi + 1) : Value(std::uint64_t{1} << 32);
                case 3: return kind.range ? whole(lo - 1) : Value(std::int64_t{-1});
                case 4: return Value(std::numeric_limits<std::int64_t>::min());
                case 5: return Value(std::numeric_limits<std::uint64_t>::max());
                case 6: return Value(std::uint64_t{1} << 63);
                case 7: return Value(std::uint64_t{1} << 32);
                case 8: return Value(lo + 0.5);
                case 9: return Value(hi + 1.0);
                case 10: return Value(std::numeric_limits<double>::quiet_NaN());
                case 11: return Value(fmt::format("{}", hi + 1));
                case 12: return Value(Array{whole(hi + 1)});
                default: return Value(true);
            }
        }
        const double span = kind.range ? std::max(hi - lo, 1e-6) : 1;
        switch (pick) {
            case 0: return Value(kind.range ? hi + span * 0.01 : 1e308);
            case 1: return Value(kind.range ? lo - span * 0.01 : -1e308);
            case 2: return Value(1e39);
            case 3: return Value(-1e39);
            case 4: return Value(1e308);
            case 5: return Value(-1e308);
            case 6: return Value(1e20);
            case 7: return Value(std::numeric_limits<double>::quiet_NaN());
            case 8: return Value(std::numeric_limits<double>::infinity());
            case 9: return Value(-std::numeric_limits<double>::infinity());
            case 10: return Value("NaN");
            case 11: return Value(std::numeric_limits<std::int64_t>::min());
            case 12: return Value(std::numeric_limits<std::uint64_t>::max());
            default: return Value(Array{Value(1e39)});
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

    static Value nested(std::size_t depth) {
        Value v = Value(Array{Value(1)});
        for (std::size_t i = 1; i < depth; ++i) v = Value(Array{std::move(v)});
        return v;
    }

    Value hostile(Choices& choices, std::string_view key, int depth = 0, std::string_view type = {}) {
        switch (choices.below(depth > 1 ? 8 : 10)) {
            case 0: return number(choices);
            // A number parameter gets one of its own type half of the time.
            case 1: case 2: {
                const bool numeric = depth == 0 && takes_a_number(Param{.keys = {{std::string(key)}}, .optional = false, .type = std::string(type)});
                return numeric && choices.chance(50) ? past_range(choices, key, type) : number(choices);
            }
            case 3: case 4: return text(choices);
            case 5: return Value(choices.chance(50));
            case 6: return Value();
            case 7: {
                Array a;
                const std::size_t n = 1 + choices.below(6);
                for (std::size_t i = 0; i < n; ++i) a.push_back(number(choices));
                return Value(std::move(a));
            }
            case 8: return nested(60);
            default: {
                Object o;
                o.insert_or_assign(key, hostile(choices, key, depth + 1));
                return Value(std::move(o));
            }
        }
    }

    // ---- values drawn from the parameter text and the document ---------------------------------------

    std::uint64_t item(Choices& choices) const { return pools_.items.empty() ? 1 : choices.pick(pools_.items); }
    Value point(Choices& choices) { return Value(Array{Value(std::round(choices.between(0, 600))), Value(std::round(choices.between(0, 780)))}); }
    Value rect(Choices& choices) {
        const double x = std::round(choices.between(0, 450)), y = std::round(choices.between(0, 600));
        return Value(Array{Value(x), Value(y), Value(x + std::round(choices.between(10, 200))), Value(y + std::round(choices.between(10, 200)))});
    }

    std::size_t story_length(std::uint64_t story) const {
        for (const auto& [id, length] : pools_.stories) {
            if (id == story) return length;
        }
        return 0;
    }

    // A character boundary of the step's story (its `story` parameter, else
    // the text selection's).
    Value offset(Choices& choices, const Step& step) {
        std::optional<std::uint64_t> story = step.story;
        const DocState* state = session_.active_doc();
        if (!story && state && state->selection.text) story = state->selection.text->story;
        if (!story || !state) return Value(static_cast<std::uint64_t>(choices.below(30)));
        const auto* found = state->doc->stories.find(*story);
        if (!found) return Value(static_cast<std::uint64_t>(choices.below(30)));
        const auto& text = (*found)->text;
        return Value(static_cast<std::uint64_t>(text.floor_boundary(choices.below(text.size() + 1))));
    }

    // A name the document holds for what `key` of `command` names, or a new one.
    Value name(Choices& choices, const Step& step, std::string_view key) {
        static const std::vector<std::pair<std::string_view, std::string_view>> by_command = {
            {"style.paragraph", "paragraph.name"}, {"style.character", "character.name"}, {"style.object", "object.name"},
            {"style.cell", "cell.name"},           {"style.table", "table.name"},         {"swatch.", "swatches.name"},
            {"layer.", "layers.name"},             {"condition.", "conditions.name"},     {"article.", "articles.name"},
            {"variables.", "textVariables.name"},  {"strokeStyle.", "strokeStyles.name"}, {"list.", "lists.name"},
            {"xml.", "tags.name"},                 {"ink.", "swatches.name"},             {"style.compositeFont", "compositeFonts.name"},
            {"xref.", "xrefFormats.name"},         {"anchor.", "anchors.name"},           {"zavedu.parent", "parents.name"}};
        static const std::vector<std::pair<std::string_view, std::string_view>> by_key = {
            {"swatch", "swatches.name"},    {"color", "swatches.name"},     {"fill", "swatches.name"},
            {"stroke", "swatches.name"},    {"replaceWith", "swatches.name"}, {"gapSwatch", "swatches.name"},
            {"ink", "swatches.name"},       {"alias", "swatches.name"},     {"firstColor", "swatches.name"},
            {"nextColor", "swatches.name"}, {"basedOn", "paragraph.name"},  {"nextStyle", "paragraph.name"},
            {"paragraphStyle", "paragraph.name"}, {"entryStyle", "paragraph.name"}, {"headingStyle", "paragraph.name"},
            {"paraStyle", "paragraph.name"}, {"style", "paragraph.name"},   {"dropCapStyle", "character.name"},
            {"characterStyle", "character.name"}, {"refCharStyle", "character.name"}, {"tag", "tags.name"},     {"layer", "layers.name"},
            {"format", "xrefFormats.name"}, {"family", "fontFamily"}, {"toFamily", "fontFamily"}, {"field", "fields.name"},       {"fontFamily", "fontFamily"}};
        std::vector<std::string_view> pools;
        for (const auto& [prefix, pool] : by_command) {
            if (step.command.starts_with(prefix) && (key == "name" || key == "to" || key == "names" || key == "swatches")) pools.push_back(pool);
        }
        for (const auto& [k, pool] : by_key) {
            if (k == key) pools.push_back(pool);
        }
        pools.push_back(key);
        pools.push_back("name");
        const bool makes = step.command.ends_with(".new") || step.command.ends_with(".create") || step.command.ends_with(".add") ||
                           step.command.ends_with(".define") || step.command.ends_with("Format");
        if (makes && key == "name" && choices.chance(60)) return Value(fmt::format("Made {}", choices.below(100000)));
        if (!choices.chance(20)) {
            for (const std::string_view pool : pools) {
                const auto found = pools_.strings.find(pool);
                if (found != pools_.strings.end() && !found->second.empty() && choices.chance(80)) {
                    return Value(choices.pick(found->second));
                }
            }
        }
        static const std::vector<std::string> fresh = {"Alpha", "Beta 2", "Heads/Display", "Ünïcødé", "[Black]", "[Paper]",
                                                      "[Basic Paragraph]", "Spot Green", "Head", "Strong"};
        return Value(choices.pick(fresh));
    }

    Value short_text(Choices& choices, std::string_view key) {
        if (key == "url") return Value(choices.chance(80) ? "https://example.com/a?b=1" : "javascript:alert(1)");
        if (key == "email") return Value("someone@example.com");
        if (key == "latex") return Value(choices.chance(80) ? "\\frac{a^2}{\\sqrt{b}}" : "\\begin{");
        if (key == "definition") return Value("<fullPara /> on page <pageNum />");
        if (key == "csv") return Value("name,price\nApple,1.5\n\"Pear, green\",2\n");
        if ((key == "find" || key == "word" || key == "topic") && !pools_.words.empty() && choices.chance(80)) {
            return Value(choices.pick(pools_.words));
        }
        if (key == "word") return Value(choices.chance(50) ? "ex~am~ple" : "velmora");
        static const std::vector<std::string> texts = {"alpha", "Hello world", "one\ntwo", "Grüße, 東京", "\"quoted\" 'text'",
                                                      "a\tb", "x", "مرحبا", "Tab\there"};
        return Value(choices.pick(texts));
    }

    Value path(Choices& choices, std::string_view key) {
        if (key == "dir") return Value((folder_ / fmt::format("folder{}", choices.below(3))).string());
        static const std::vector<std::string> names = {"picture.png", "copy.velmora", "out.pdf", "out.idml", "out.epub",
                                                      "out.html", "out.txt", "swatches.ase", "out.xml", "snippet.velmora",
                                                      "out.pptx", "missing.png"};
        return Value((folder_ / choices.pick(names)).string());
    }

    // A plausible number for `key`.
    Value amount(Choices& choices, std::string_view key) {
        auto is = [&](std::initializer_list<std::string_view> names) { return std::find(names.begin(), names.end(), key) != names.end(); };
        if (is({"opacity", "tint", "gapTint", "firstTint", "nextTint", "highlightOpacity", "shadowOpacity"})) {
            return Value(std::round(choices.between(0, 1) * 100) / 100);
        }
        if (is({"angle", "rotation", "shear"})) return Value(std::round(choices.between(-180, 180)));
        if (is({"page", "pages", "startPage", "startAt", "record", "records", "copies"})) {
            return Value(static_cast<std::uint64_t>(1 + choices.below(pools_.pages + 1)));
        }
        if (is({"spread", "toSpread"})) return Value(static_cast<std::uint64_t>(choices.below(pools_.spreads + 1)));
        if (is({"index", "subpath", "level", "count", "rows", "cols", "headerRows", "footerRows", "column", "row",
                "from", "to", "para", "paragraphs", "lines", "sides", "columns", "at", "by", "ref", "cell",
                "dropCapLines", "dropCapChars", "table", "limit", "perPage", "one"})) {
            return Value(static_cast<std::uint64_t>(choices.below(5)));
        }
        const double v = std::round(choices.between(0, 120) * 4) / 4;
        // A whole number as an integer half of the time (counts refuse 76.0).
        if (v == std::floor(v) && choices.chance(50)) return Value(static_cast<std::uint64_t>(v));
        return Value(v);
    }

    Value by_key(Choices& choices, const Step& step, std::string_view key, const std::string& hint) {
        auto is = [&](std::initializer_list<std::string_view> names) { return std::find(names.begin(), names.end(), key) != names.end(); };
        if (is({"ids", "items", "order"})) {
            Array a;
            for (std::size_t i = 0, n = 1 + choices.below(2); i < n; ++i) a.push_back(Value(item(choices)));
            return Value(std::move(a));
        }
        if (is({"id", "frame", "item", "poster"}) && !(key == "id" && step.has_story_key)) return Value(item(choices));
        if ((is({"from", "to"}) && step.command.starts_with("text.")) || (key == "from" && step.command == "object.matchAttributes")) {
            return Value(item(choices));
        }
        if (key == "story") {
            if (pools_.stories.empty()) return Value(item(choices));
            const std::uint64_t story = choices.pick(pools_.stories).first;
            return Value(story);
        }
        if (key == "table" && !pools_.tables.empty() && choices.chance(80)) {
            for (const auto& [story, table] : pools_.tables) {
                if (step.story && story == *step.story && choices.chance(70)) return Value(table);
            }
            return Value(choices.pick(pools_.tables).second);
        }
        if (step.has_story_key && is({"anchor", "focus", "start", "end", "pos", "at"})) return offset(choices, step);
        if (is({"anchor", "focus", "start", "end", "pos"}) && step.command.starts_with("text.")) return offset(choices, step);
        if (key == "id" && step.has_story_key) return Value(static_cast<std::uint64_t>(choices.below(4)));
        if (key == "to" && step.command.find("rename") != std::string_view::npos) return Value(fmt::format("Renamed {}", choices.below(1000)));
        // Rows, columns, pages and layers move by index.
        const bool indexed = step.command.starts_with("table.") || step.command.starts_with("zavedu.pages.") ||
                             step.command.starts_with("layer.") || step.command.starts_with("flex.");
        if (is({"from", "to"}) && indexed) return amount(choices, key);
        if (is({"rect", "from", "to"}) || hint.find("rect") != std::string::npos) return rect(choices);
        if (is({"point", "a", "b", "at", "p", "in", "out"})) return point(choices);
        if (is({"points"})) return Value(Array{point(choices), point(choices), point(choices)});
        if (is({"path", "coverImage"})) return path(choices, key);
        if (key == "dir") return path(choices, key);
        if (key == "base64" || key == "bytes") return Value(std::string(kPicture));
        if (is({"name", "style", "swatch", "color", "replaceWith", "basedOn", "nextStyle", "paragraphStyle",
                "characterStyle", "entryStyle", "headingStyle", "paraStyle", "dropCapStyle", "refCharStyle", "tag", "group", "ink",
                "alias", "layer", "format", "rename", "fill", "stroke", "gapSwatch", "family", "fontFamily",
                "printer", "condition", "firstColor", "nextColor", "target", "field", "toFamily"})) {
            return name(choices, step, key);
        }
        if (is({"names", "swatches", "styles"})) return Value(Array{name(choices, step, key == "names" ? "name" : key)});
        if (is({"text", "find", "change", "word", "url", "email", "definition", "latex", "label", "altText", "title",
                "author", "instructions", "prefix", "suffix", "heading", "value", "csv", "to", "topic", "character",
                "separator", "language", "identifier", "tocTitle", "key"})) {
            return short_text(choices, key);
        }
        if (is({"words"})) return Value(Array{short_text(choices, "word"), Value("velmora")});
        if (is({"rows"}) && step.command.starts_with("data.")) {
            return Value(Array{Value(Array{Value("name"), Value("price")}), Value(Array{Value("Apple"), Value("1")})});
        }
        if (hint.find("bool") != std::string::npos) return Value(choices.chance(50));
        // Keys that name a flag ("showRulers", "autoflow", "loop").
        static const std::vector<std::string_view> flags = {
            "show", "highlight", "use", "allow", "include", "auto", "enable", "is", "keep", "hide", "lock", "snap",
            "typographers", "ignore", "only", "repeat", "reverse", "flip", "invert", "copy", "raw", "extend", "closed",
            "replace", "remove", "link", "embed", "tagged", "cover", "append", "individually", "sequence", "distribute",
            "clear", "from", "descending", "vertical", "horizontal", "multiline", "required", "loop", "controls",
            "play", "visible", "printable", "hidden", "locked", "on", "suppress", "balance", "span", "split", "prefer"};
        for (const std::string_view flag : flags) {
            if (key.starts_with(flag) && (key.size() == flag.size() || (key[flag.size()] >= 'A' && key[flag.size()] <= 'Z'))) {
                if (choices.chance(85)) return Value(choices.chance(50));
            }
        }
        switch (choices.below(5)) {
            case 0: return Value(choices.chance(50));
            default: return amount(choices, key);
        }
    }

    Value from_type(Choices& choices, const Step& step, std::string_view key, std::string_view type, int depth) {
        const std::string core = detail::without_remarks(type);
        const std::string hint = detail::remark(type);
        std::vector<std::string_view> alternatives;
        for (const std::string_view a : detail::split_top(core, '|')) {
            const std::string_view t = detail::trim(a);
            if (!t.empty() && (t.find("…") == std::string_view::npos || t.front() == '{' || t.front() == '[')) alternatives.push_back(t);
        }
        // Attributes of text, as type.para and type.char name them.
        if (key == "chars" && core.find("attribute") != std::string::npos) return Value(Object{{"size", Value(std::round(choices.between(6, 24)))}});
        if (key == "para" && core.find("attribute") != std::string::npos) return Value(Object{{"spaceBefore", Value(std::round(choices.between(0, 12)))}});
        if (alternatives.empty()) return by_key(choices, step, key, hint);
        const std::string_view a = alternatives[choices.below(alternatives.size())];
        if (a == "bool" || a == "true" || a == "false") return Value(a == "bool" ? choices.chance(50) : a == "true");
        if (a == "null") return Value();
        if (a.front() == '"') {
            const std::size_t close = a.find('"', 1);
            return Value(std::string(a.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        }
        if (a.front() == '{') {
            if (depth > 2) return Value(Object{});
            return object_for(choices, step, params_of(a), depth + 1);
        }
        if (a.front() == '[') {
            const std::string_view inside = detail::trim(a.substr(1, a.find_last_of(']') == std::string_view::npos ? std::string_view::npos : a.find_last_of(']') - 1));
            const auto parts = detail::split_top(inside, ',');
            if (inside.starts_with("x0")) return rect(choices);
            if (inside.starts_with("x") || inside.starts_with("[x")) {
                return inside.starts_with("[") ? Value(Array{point(choices), point(choices), point(choices)}) : point(choices);
            }
            if (inside.starts_with("r,") || inside.starts_with("r ")) {
                return Value(Array{Value(static_cast<std::uint64_t>(choices.below(256))), Value(static_cast<std::uint64_t>(choices.below(256))),
                                   Value(static_cast<std::uint64_t>(choices.below(256)))});
            }
            if (inside.starts_with("{")) {
                if (depth > 2) return Value(Array{});
                Array objects;
                for (std::size_t i = 0, n = 1 + choices.below(3); i < n; ++i) objects.push_back(object_for(choices, step, params_of(inside), depth + 1));
                return Value(std::move(objects));
            }
            if (inside.find("id") != std::string_view::npos) return by_key(choices, step, "ids", hint);
            if (inside.find("name") != std::string_view::npos || inside == "string") return Value(Array{name(choices, step, key)});
            if (inside.find("word") != std::string_view::npos) return Value(Array{short_text(choices, "word")});
            if (inside.starts_with("a,") || inside.starts_with("a ")) {
                const std::uint64_t lo = choices.below(3);
                return Value(Array{Value(lo), Value(lo + choices.below(2))});
            }
            if (inside.starts_with("level")) return Value(Array{short_text(choices, "topic"), Value("Sub")});
            Array numbers;
            const bool small = inside.find("index") != std::string_view::npos || inside.find("based") != std::string_view::npos ||
                               inside.find("1") != std::string_view::npos;
            for (std::size_t i = 0, n = std::max<std::size_t>(parts.size(), 1); i < n && i < 8; ++i) {
                numbers.push_back(small ? Value(static_cast<std::uint64_t>(1 + choices.below(3))) : amount(choices, key));
            }
            return Value(std::move(numbers));
        }
        // A range: "0..1", "13–87", "1–20".
        for (const std::string_view dots : {"..", "–"}) {
            const std::size_t at = a.find(dots);
            if (at == std::string_view::npos || at == 0) continue;
            char* end = nullptr;
            const std::string lo_text(a.substr(0, at)), hi_text(a.substr(at + dots.size()));
            const double lo = std::strtod(lo_text.c_str(), &end);
            if (end == lo_text.c_str()) continue;
            const double hi = std::strtod(hi_text.c_str(), &end);
            if (end == hi_text.c_str()) continue;
            // "1–20" counts; "0..1" is a fraction.
            const bool whole = hi - lo > 1 && lo_text.find('.') == std::string::npos && hi_text.find('.') == std::string::npos;
            const double v = choices.between(lo, hi);
            return whole ? Value(static_cast<std::int64_t>(std::llround(v))) : Value(std::round(v * 100) / 100);
        }
        const bool word = std::all_of(a.begin(), a.end(), [](char c) { return detail::word_char(c); });
        // An alternative among several words is a literal: "center|inside|outside".
        if (word && alternatives.size() > 1 && !(a.front() >= '0' && a.front() <= '9')) {
            static const std::set<std::string_view> kinds = {"number", "index", "id", "n", "count", "int", "str", "text", "name", "swatch",
                                                            "style", "path", "ppi", "seconds", "degrees", "pt"};
            if (!kinds.contains(a)) return Value(std::string(a));
        }
        if (a == "number" || a == "int" || a == "n" || a == "index" || a == "count" || a == "ppi") return amount(choices, key);
        if (a == "rect") return rect(choices);
        if (a == "new name") return Value(fmt::format("Renamed {}", choices.below(1000)));
        if (a == "id") return Value(item(choices));
        if (a == "text" || a == "str" || a.starts_with("text ") || a.starts_with("str ")) return short_text(choices, key);
        if (a.find("swatch") != std::string_view::npos) return name(choices, step, "swatch");
        if (a.find("style") != std::string_view::npos) return name(choices, step, "style");
        if (a.find("path") != std::string_view::npos || a.find("folder") != std::string_view::npos) return path(choices, key);
        if ((a.front() >= '0' && a.front() <= '9') || (a.front() == '-' && a.size() > 1 && a[1] >= '0' && a[1] <= '9')) {
            const std::string number(a);
            if (number.find_first_of(".eE") == std::string::npos) return Value(static_cast<std::int64_t>(std::strtoll(number.c_str(), nullptr, 10)));
            return Value(std::strtod(number.c_str(), nullptr));
        }
        return by_key(choices, step, key, hint);
    }

    Value object_for(Choices& choices, Step& step, const std::vector<Param>& params, int depth) {
        Object object;
        for (const Param& param : params) {
            if (param.optional ? !choices.chance(50) : !clean_ && choices.chance(3)) continue;
            const auto& keys = param.keys[choices.below(param.keys.size())];
            for (const std::string& key : keys) {
                Value v = !clean_ && choices.chance(12) ? hostile(choices, key, 0, param.type)
                                                        : from_type(choices, step, key, param.type, depth);
                if (key == "story" && depth == 0) step.story = whole_number(&v);
                object.insert_or_assign(key, std::move(v));
            }
        }
        return Value(std::move(object));
    }
    Value object_for(Choices& choices, const Step& step, const std::vector<Param>& params, int depth) {
        Step copy = step;
        return object_for(choices, copy, params, depth);
    }

    Value params_for(Choices& choices, Step& step, const Entry& entry) {
        if (!clean_ && choices.chance(3)) return nested(60);
        if (!clean_ && choices.chance(4)) {
            Object params;
            for (const Param& param : entry.params) {
                if (choices.chance(55)) {
                    params.insert_or_assign(param.keys.front().front(), hostile(choices, param.keys.front().front(), 0, param.type));
                }
            }
            return Value(std::move(params));
        }
        for (const Param& param : entry.params) {
            for (const auto& keys : param.keys) step.has_story_key |= std::find(keys.begin(), keys.end(), "story") != keys.end();
        }
        Value params = object_for(choices, step, entry.params, 0);
        if (step.whole && !step.given.empty() && (clean_ || choices.chance(85))) return Value(step.given);
        for (const auto& [key, value] : step.given) {
            // The parameter that names the key: its other alternatives give way.
            const auto param = std::find_if(entry.params.begin(), entry.params.end(), [&](const Param& p) {
                return std::any_of(p.keys.begin(), p.keys.end(),
                                   [&](const auto& keys) { return std::find(keys.begin(), keys.end(), key) != keys.end(); });
            });
            if (param == entry.params.end() || !(clean_ || choices.chance(85))) continue;
            for (const auto& keys : param->keys) {
                if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
                for (const std::string& other : keys) params.if_object()->erase(other);
            }
            params.if_object()->insert_or_assign(key, value);
        }
        if (!clean_ && choices.chance(5)) params.if_object()->insert_or_assign("unknownKey", hostile(choices, "unknownKey"));
        return params;
    }

    // Whether a reply (or an error's text) is valid UTF-8 whose JSON text reads back; else what is wrong.
    static std::optional<std::string> reply_fault(const velmora_engine::cmd::Result& result) {
        if (!result) {
            const std::string text = result.error().text();
            if (!base::utf8::is_valid(text)) return "its error text is not UTF-8: " + base::utf8::lossy(text).substr(0, 200);
            return std::nullopt;
        }
        auto written = base::json::to_compact(*result);
        if (!written) return "its reply cannot be written as JSON";
        if (!base::utf8::is_valid(*written)) return "its reply is not UTF-8: " + base::utf8::lossy(*written).substr(0, 200);
        if (!base::json::parse(*written)) return "its reply's JSON text does not read back: " + written->substr(0, 200);
        return std::nullopt;
    }

    std::optional<std::string> one_step(Choices& choices) {
        // A command with the record or undo flag first commits the text being
        // composed, whether it then succeeds or not; that commit is typing,
        // not the command's change.
        session_.end_composition();
        refresh_pools(names_due_ == 0);
        names_due_ = (names_due_ + 1) % 8;
        // Every other step tries the next parameter of the sweep with a number
        // past every range, the command's other parameters drawn as always:
        // each takes its turn within a minute or so, whatever the seed.
        const bool probe = !sweep_.empty() && (probes_++ % 2) == 1;
        const std::size_t drawn = probe ? sweep_[sweep_at_ % sweep_.size()].command : next_command(choices);
        const Entry& entry = commands_[drawn];
        // Most other steps draw every value from the parameter text and
        // the document, none hostile, so that each command also gets calls it
        // can carry out.
        // A probe draws its command's other parameters clean: the one value past range is its only fault.
        clean_ = probe || choices.chance(60);
        Step step{.command = entry.spec->name};
        // A probe of a command not available as the document stands makes first what it acts
        // on (a flexible container, a path's points), so that the hostile value reaches the code
        // past the command's availability.
        const bool unavailable = entry.spec->enabled && !entry.spec->enabled(session_);
        if ((probe ? unavailable : !succeeded_here_[drawn]) && choices.chance(70)) {
            if (auto failed = prepare(choices, step)) return failed;
        }
        // A selection the preparation made is kept where the command is available with it.
        if (!prepared_selection_ || (entry.spec->enabled && !entry.spec->enabled(session_))) selection_for(choices, *entry.spec);
        prepared_selection_ = false;
        Value params = params_for(choices, step, entry);
        if (probe) {
            // A value just past the parameter's own range, of its own kind or of a wrong one.
            const Swept& swept = sweep_[sweep_at_ % sweep_.size()];
            if (Object* object = params.if_object()) object->insert_or_assign(swept.key, past_range(choices, swept.key, swept.type));
        }
        auto failed = checked(entry, params);
        // A probe whose command was not available as the document stood tries again, twice at most.
        if (probe) {
            if (!last_unavailable_ || ++probe_tries_ > 2) {
                ++sweep_at_;
                probe_tries_ = 0;
            }
        }
        if (!failed && last_succeeded_) succeeded_here_[drawn] = true;
        // A count past every range that a command took up to its own limit (rows, pages,
        // copies) is undone once checked, so that the run keeps its pace.
        if (!failed && last_succeeded_ && too_large()) (void)session_.execute("edit.undo", Value(Object{}));
        return failed;
    }

    // Whether the active document has grown past what the driver works on: more
    // than 100 pages or 5,000 table cells.
    bool too_large() const {
        const DocState* state = session_.active_doc();
        if (!state) return false;
        if (state->doc->page_count() > 100) return true;
        std::size_t cells = 0;
        for (const auto& entry : state->doc->stories) {
            for (const auto& table : entry.value->tables) cells += table.table->cells.size();
        }
        return cells > 5000;
    }

    // Items of the active document by what they are, with their spread and
    // bounds (and a path's anchors in spread coordinates).
    struct Found {
        std::uint64_t id = 0;
        std::uint64_t spread = 0;
        velmora_geom::Rect bounds;
        std::vector<velmora_geom::Point> anchors;
        bool closed = false;
    };
    struct Notable {
        std::vector<Found> text_frames, graphics, paths, rectangles, shapes;
    };
    Notable notable() const {
        Notable found;
        const DocState* state = session_.active_doc();
        if (!state) return found;
        for (std::size_t s = 0; s < state->doc->spreads.size(); ++s) {
            for (const auto& top : state->doc->spreads[s]->items) {
                top->walk([&](const velmora_doc::item::Item& it) {
                    Found f{.id = it.id, .spread = s, .bounds = it.bounds(), .anchors = {}};
                    if (std::holds_alternative<velmora_doc::item::TextFrame>(it.content)) found.text_frames.push_back(f);
                    if (std::holds_alternative<velmora_doc::item::Graphic>(it.content)) found.graphics.push_back(f);
                    if (!std::holds_alternative<velmora_doc::item::Unassigned>(it.content) || it.is_group()) return;
                    if (it.shape == velmora_doc::item::Shape::Rectangle) found.rectangles.push_back(f);
                    found.shapes.push_back(f);
                    if ((it.shape == velmora_doc::item::Shape::Path || it.shape == velmora_doc::item::Shape::GraphicLine) &&
                        !it.path.subpaths.empty()) {
                        for (const auto& anchor : it.path.subpaths.front().anchors) f.anchors.push_back(it.xf.apply(anchor.p));
                        f.closed = it.path.subpaths.front().closed;
                        if (f.anchors.size() >= 2) found.paths.push_back(std::move(f));
                    }
                });
            }
        }
        return found;
    }

    // The reply of a command that only reads (a list), or null.
    Value asked(std::string_view name, Value params = Value(Object{})) {
        auto reply = session_.execute(name, params);
        return reply ? *reply : Value();
    }
    static std::vector<Value> listed(const Value& reply, std::string_view key = {}) {
        const Value* list = key.empty() ? &reply : reply.find(key);
        const auto* items = list ? list->if_array() : nullptr;
        return items ? std::vector<Value>(items->begin(), items->end()) : std::vector<Value>{};
    }
    static Value at(const velmora_geom::Point& p) { return Value(Array{Value(std::round(p.x)), Value(std::round(p.y))}); }
    static Value middle(const velmora_geom::Rect& r) { return at({(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}); }
    Value selects(std::initializer_list<std::uint64_t> ids) {
        Array a;
        for (const std::uint64_t id : ids) a.push_back(Value(id));
        return Value(std::move(a));
    }
    // Puts the text cursor somewhere in a story of the document (a short range when `range`).
    bool caret(Choices& choices, bool range = false) {
        DocState* state = session_.active_doc();
        if (!state || state->doc->stories.empty()) return false;
        const auto& entry = state->doc->stories.at_index(choices.below(state->doc->stories.size()));
        const auto& text = entry.value->text;
        const std::uint64_t a = text.floor_boundary(choices.below(text.size() + 1));
        const std::uint64_t b = range ? text.floor_boundary(std::min<std::size_t>(text.size(), a + 1 + choices.below(12))) : a;
        state->selection = velmora_engine::Selection{};
        state->selection.text = velmora_engine::TextSel{.story = entry.id, .anchor = a, .focus = b};
        prepared_selection_ = true;
        return true;
    }
    void select_items(std::vector<std::uint64_t> ids) {
        DocState* state = session_.active_doc();
        if (!state) return;
        state->selection = velmora_engine::Selection{};
        state->selection.items = std::move(ids);
        prepared_selection_ = true;
    }

    // Steps that make what the step's command acts on where the document
    // lacks it, and values for its parameters chosen from what the document
    // holds (step.given): a name it knows, an id of the right kind, a point
    // on the path.
    std::optional<std::string> prepare(Choices& choices, Step& step) {
        const std::string_view c = step.command;
        auto give = [&](std::string_view key, Value v) { step.given.insert_or_assign(key, std::move(v)); };
        auto one_of = [&](const std::vector<Value>& list) -> const Value* { return list.empty() ? nullptr : &list[choices.below(list.size())]; };
        auto give_from = [&](const Value* from, std::initializer_list<std::pair<std::string_view, std::string_view>> keys) {
            if (!from) return;
            for (const auto& [key, source] : keys) {
                if (const Value* v = from->find(source)) give(key, *v);
            }
        };
        const Notable found = notable();
        auto pick = [&](const std::vector<Found>& from) -> const Found* { return from.empty() ? nullptr : &from[choices.below(from.size())]; };
        std::optional<std::string> failed;
        auto make = [&](std::string_view name, std::string_view params) {
            if (!failed) failed = run_step(name, *base::json::parse(params));
        };
        if (c.starts_with("article.") && c != "article.new" && c != "article.list") {
            if (listed(asked("article.list")).empty()) {
                const Found* a = pick(found.shapes);
                const Found* b = pick(found.text_frames);
                if (a && b) make("article.new", fmt::format(R"({{"name": "Reading", "ids": [{}, {}]}})", a->id, b->id));
            }
            const auto articles = listed(asked("article.list"));
            const Value* article = one_of(articles);
            give_from(article, {{"name", "name"}});
            if (c == "article.remove" || c == "article.options") give_from(article, {{c == "article.remove" ? "ids" : "order", "items"}});
            if (c == "article.add" && !found.shapes.empty()) give("ids", selects({pick(found.shapes)->id}));
        } else if (c == "bookmark.rename" || c == "bookmark.delete" || c == "bookmark.goTo") {
            const auto marks = listed(asked("bookmark.list"));
            if (!marks.empty()) give("index", Value(static_cast<std::uint64_t>(choices.below(marks.size()))));
        } else if (c == "changes.accept" || c == "changes.reject") {
            if (listed(asked("changes.list")).empty() && caret(choices)) {
                make("changes.track", R"({"on": true})");
                make("text.insert", R"({"text": "added "})");
                make("changes.track", R"({"on": false})");
            }
            give_from(one_of(listed(asked("changes.list"))), {{"story", "story"}, {"start", "start"}});
        } else if (c.starts_with("condition.") && c != "condition.new" && c != "condition.list") {
            give_from(one_of(listed(asked("condition.list"))), {{"name", "name"}});
            if (c == "condition.apply") caret(choices, true);
        } else if (c == "conveyor.place") {
            if (const Found* f = pick(found.shapes)) make("conveyor.collect", fmt::format(R"({{"ids": [{}]}})", f->id));
        } else if (c == "edit.redo") {
            const DocState* state = session_.active_doc();
            if (state && !state->history->undo.empty()) make("edit.undo", "{}");
        } else if (c.starts_with("edit.paste")) {
            if (choices.chance(50) || c == "edit.pasteWithoutFormatting") {
                if (caret(choices, true)) make("edit.copy", "{}");
            } else if (const Found* f = pick(found.shapes)) {
                select_items({f->id});
                make("edit.copy", "{}");
            }
            if (c == "edit.pasteInto") {
                if (const Found* f = pick(found.rectangles)) select_items({f->id});
            }
        } else if (c.starts_with("endnote.") && c != "endnote.insert" && c != "endnote.list") {
            if (listed(asked("endnote.list")).empty() && caret(choices)) make("endnote.insert", R"({"text": "An endnote."})");
            give_from(one_of(listed(asked("endnote.list"))), {{"story", "story"}, {"id", "id"}});
        } else if (c.starts_with("footnote.") && c != "footnote.insert" && c != "footnote.list" && c != "footnote.options" &&
                   c != "footnote.goToReference") {
            give_from(one_of(listed(asked("footnote.list"))), {{"story", "story"}, {"id", "id"}});
        } else if (c.starts_with("note.") && c != "note.new" && c != "note.list") {
            give_from(one_of(listed(asked("note.list"))), {{"story", "story"}, {"id", "id"}});
        } else if (c.starts_with("hyperlink.") && c != "hyperlink.create" && c != "hyperlink.list") {
            give_from(one_of(listed(asked("hyperlink.list"))), {{"id", "id"}});
        } else if (c.starts_with("layer.") && c != "layer.new") {
            const DocState* state = session_.active_doc();
            if (state && !state->doc->layers->empty()) {
                const auto& layers = *state->doc->layers;
                give(c == "layer.merge" ? "into" : "id", Value(layers[choices.below(layers.size())].id));
                if (c == "layer.merge") give("ids", selects({layers[choices.below(layers.size())].id}));
            }
        } else if (c.starts_with("guide.") && c != "guide.add" && c != "guide.list") {
            if (listed(asked("guide.list")).empty()) make("guide.add", R"({"orientation": "horizontal", "position": 144})");
            give_from(one_of(listed(asked("guide.list"))), {{"page", "page"}, {"index", "index"}});
            give("spread", Value(std::uint64_t{0}));
        } else if (c.starts_with("library.") && c != "library.new" && c != "library.open") {
            if (!asked("library.list").is_array()) make("library.new", "{}");
            if ((c == "library.place" || c == "library.remove") && listed(asked("library.list")).empty()) {
                if (const Found* f = pick(found.shapes)) {
                    select_items({f->id});
                    make("library.add", R"({"name": "Kept"})");
                }
            }
            give_from(one_of(listed(asked("library.list"))), {{"index", "index"}});
        } else if (c.starts_with("states.") && c != "states.list") {
            const Found* a = pick(found.shapes);
            const Found* b = pick(found.shapes);
            if (c != "states.create" && a && b && a->id != b->id) {
                make("states.create", fmt::format(R"({{"ids": [{}, {}]}})", a->id, b->id));
                if (const Value* id = last_reply_.find("id"); id && last_succeeded_) give("id", *id);
                give("index", Value(static_cast<std::uint64_t>(choices.below(2))));
            } else if (a && b && a->id != b->id) {
                give("ids", selects({a->id, b->id}));
            }
        } else if (c.starts_with("media.")) {
            make("file.place", R"({"base64": "AQID", "name": "clip.mp4"})");
            if (const Value* id = last_reply_.find("id"); id && last_succeeded_) {
                give("id", *id);
                give("ids", Value(Array{*id}));
            }
        } else if (c == "button.clear") {
            if (const Found* f = pick(found.shapes)) {
                make("button.set", fmt::format(R"({{"ids": [{}], "action": "nextPage"}})", f->id));
                give("ids", selects({f->id}));
            }
        } else if (c == "object.layerOptions" || c == "object.pdfLayers") {
            make("file.exportPdf", fmt::format(R"({{"path": "{}/placed.pdf"}})", folder_.string()));
            make("file.place", fmt::format(R"({{"path": "{}/placed.pdf"}})", folder_.string()));
            if (const Value* id = last_reply_.find("id"); id && last_succeeded_) {
                give("id", *id);
                give("ids", Value(Array{*id}));
                give("hidden", Value(Array{}));
            }
        } else if (c == "library.open") {
            if (!asked("library.list").is_array()) make("library.new", "{}");
            const Value json = asked("library.json");
            if (const Value* text = json.find("json")) give("json", *text);
            else if (json.if_string()) give("json", json);
        } else if (c == "style.compositeFont.set") {
            give("name", Value(choices.chance(50) ? "Mixed" : "Gothic"));
            give("entries", Value(Array{Value(Object{{"family", Value("Sans")}}), Value(Object{{"family", Value("Serif")}, {"characters", Value("ABC")}})}));
        } else if (c.starts_with("style.") && c.ends_with(".edit")) {
            if (c == "style.paragraph.edit") give("name", Value("Head"));
            if (c == "style.character.edit") give("name", Value("Strong"));
            give("rename", Value(fmt::format("Renamed {}", choices.below(1000))));
        } else if (c == "file.save") {
            give("path", Value((folder_ / "saved.velmora").string()));
        } else if (c == "prefs.set") {
            step.whole = true;
            give("polygonSides", Value(static_cast<std::uint64_t>(3 + choices.below(10))));
            give("scaleStrokes", Value(choices.chance(50)));
        } else if (c.starts_with("table.") && !pools_.tables.empty() && choices.chance(60)) {
            // The cursor in a cell of a table.
            const auto [story, table] = choices.pick(pools_.tables);
            if (DocState* state = session_.active_doc()) {
                state->selection = velmora_engine::Selection{};
                state->selection.text = velmora_engine::TextSel{.story = story, .anchor = 0, .focus = 0};
                state->selection.text->cell = velmora_doc::selection::CellAddr{.table = table, .row = 0, .col = 0};
                prepared_selection_ = true;
            }
        } else if (c == "object.stroke") {
            // Every setting of a kind the command reads, so that some calls are carried out whole.
            give("weight", Value(std::round(choices.between(0, 12))));
            give("type", Value(Object{{"kind", Value("dashed")}, {"pattern", Value(Array{Value(4), Value(2)})}}));
            give("start", Value("none"));
            give("end", Value("barbed"));
        } else if (c == "type.createOutlines") {
            if (const Found* f = pick(found.text_frames)) select_items({f->id});
        } else if (c == "xml.validate") {
            make("xml.loadDtd", R"({"text": "<!ELEMENT Root (Story)*><!ELEMENT Story (#PCDATA)>"})");
        } else if (c == "swatch.create") {
            give("color", Value(fmt::format("#{:06x}", choices.below(0x1000000))));
        } else if (c == "swatch.delete") {
            make("swatch.create", R"({"name": "Passing", "color": "#808000"})");
            give("name", Value("Passing"));
        } else if (c == "style.paragraph.delete" || c == "style.character.delete") {
            const std::string kind = c == "style.paragraph.delete" ? "paragraph" : "character";
            make(fmt::format("style.{}.create", kind), R"({"name": "Passing"})");
            give("name", Value("Passing"));
        } else if (c == "color.loadProfile") {
            give("path", Value((folder_ / "press.icc").string()));
        } else if (c == "object.primaryTextFrame") {
            if (const Found* f = pick(found.text_frames)) give("ids", selects({f->id}));
        } else if (c == "page.transition") {
            give("all", Value(true));
        } else if (c == "swatch.addToSwatches") {
            if (const Found* f = pick(found.shapes)) {
                make("object.color", fmt::format(R"({{"color": "#{:06x}", "ids": [{}]}})", choices.below(0x1000000), f->id));
                select_items({f->id});
            }
        } else if (c == "xref.insert") {
            caret(choices);
            give_from(one_of(listed(asked("anchor.list"))), {{"anchor", "id"}});
        } else if (c == "footnote.goToReference") {
            // The cursor in a footnote's text.
            std::optional<std::uint64_t> story, id;
            if (listed(asked("footnote.list")).empty() && caret(choices)) make("footnote.insert", R"({"text": "A note."})");
            if (const DocState* state = session_.active_doc()) {
                for (const auto& entry : state->doc->stories) {
                    if (!entry.value->notes.empty() && (!story || choices.chance(50))) {
                        story = entry.id;
                        id = entry.value->notes.front()->id;
                    }
                }
            }
            if (DocState* state = session_.active_doc(); state && story && id) {
                state->selection = velmora_engine::Selection{};
                state->selection.text = velmora_engine::TextSel{.story = *story, .anchor = 0, .focus = 0};
                state->selection.text->cell = velmora_doc::selection::CellAddr{.table = velmora_engine::kFootnoteTable, .row = *id, .col = 0};
                prepared_selection_ = true;
            }
        } else if (c.starts_with("strokeStyle.") && c != "strokeStyle.new" && c != "strokeStyle.list") {
            if (listed(asked("strokeStyle.list")).empty()) make("strokeStyle.new", R"({"name": "Dashes", "type": "dash", "pattern": [4, 2]})");
            give_from(one_of(listed(asked("strokeStyle.list"))), {{"name", "name"}});
        } else if (c.starts_with("variables.") && c != "variables.list") {
            give_from(one_of(listed(asked("variables.list"))), {{"name", "name"}});
            if (c == "variables.insert") caret(choices);
        } else if (c == "xref.setFormat") {
            if (listed(asked("xref.list")).empty() && caret(choices)) make("xref.insert", R"({"paragraph": ""})");
            give_from(one_of(listed(asked("xref.list"))), {{"story", "story"}});
            give("index", Value(std::uint64_t{0}));
            give("format", Value("Full Paragraph"));
        } else if (c.starts_with("anchored.") && c != "anchored.insert" && c != "anchored.list") {
            if (listed(asked("anchored.list")).empty() && caret(choices)) {
                if (const Found* f = pick(found.shapes)) make("anchored.insert", fmt::format(R"({{"ids": [{}]}})", f->id));
            }
            give_from(one_of(listed(asked("anchored.list"))), {{"story", "story"}, {"index", "index"}});
        } else if (c.starts_with("path.") && c != "path.create") {
            std::vector<Found> open;
            for (const Found& f : found.paths) {
                if (!f.closed) open.push_back(f);
            }
            if (const Found* f = pick(c == "path.appendAnchor" || c == "path.join" ? open : found.paths)) {
                const std::size_t n = f->anchors.size();
                const std::size_t i = choices.below(n);
                const velmora_geom::Point a = f->anchors[i], b = f->anchors[(i + 1) % n];
                give("id", Value(f->id));
                give("at", at({(a.x + b.x) / 2, (a.y + b.y) / 2}));
                give("subpath", Value(std::uint64_t{0}));
                give("anchor", c == "path.appendAnchor" ? Value(Object{{"p", at({b.x + 20, b.y + 20})}}) : Value(static_cast<std::uint64_t>(i)));
                give("points", Value(Array{at(a), at({(a.x + b.x) / 2, (a.y + b.y) / 2}), at(b)}));
                if (c == "path.join") give("ids", selects({f->id}));
            }
        } else if (c == "type.onPath" || c == "type.pathOptions") {
            if (const Found* f = pick(found.paths)) {
                if (c == "type.pathOptions") make("type.onPath", fmt::format(R"({{"id": {}, "text": "On a path"}})", f->id));
                give("id", Value(f->id));
            }
        } else if (c == "text.placeCaret" || c == "text.selectWord" || c == "text.selectAt" || c == "text.unthread" ||
                   c == "text.removeFromThread" || c == "text.thread") {
            if (const Found* f = pick(found.text_frames)) {
                give("frame", Value(f->id));
                give("point", middle(f->bounds));
                if (c == "text.unthread" || c == "text.removeFromThread") {
                    make("text.thread", fmt::format(R"({{"from": {}, "rect": [320, 420, 500, 500]}})", f->id));
                }
                if (c == "text.thread") give("from", Value(f->id));
            }
        } else if (c == "color.sample" || c == "object.clippingPath") {
            if (const Found* f = pick(found.graphics)) {
                give("at", middle(f->bounds));
                give("spread", Value(f->spread));
                give("ids", selects({f->id}));
            }
        } else if (c == "object.pathfinder" || c == "object.distribute" || c == "object.transparencyGroup") {
            std::vector<std::uint64_t> ids;
            for (const Found& f : found.shapes) {
                if (f.spread == 0 && ids.size() < 3) ids.push_back(f.id);
            }
            Array a;
            for (const std::uint64_t id : ids) a.push_back(Value(id));
            give("ids", Value(std::move(a)));
        } else if (c.starts_with("flex.")) {
            const Found* a = pick(found.shapes);
            const Found* b = pick(found.shapes);
            if (c != "flex.convert" && a && b && a->id != b->id && a->spread == b->spread) {
                // A container of two objects: a group of them made one.
                make("object.group", fmt::format(R"({{"ids": [{}, {}]}})", a->id, b->id));
                if (const Value* id = last_reply_.find("id"); id && last_succeeded_) {
                    make("flex.convert", fmt::format(R"({{"ids": [{}]}})", id->as_u64()));
                    // The container selected, as the commands that act on one are available with.
                    if (const Value* box = last_reply_.find("id"); box && last_succeeded_ && box->kind() == base::json::Kind::U64) {
                        give("ids", Value(Array{*box}));
                        select_items({box->as_u64()});
                    }
                }
                give("id", Value(a->id));
            } else if (const Found* f = pick(found.rectangles)) {
                give("ids", selects({f->id}));
            }
        } else if (c == "file.open" || c == "file.openBytes" || c == "file.openIdml" || c == "snippet.place" || c == "swatch.load" ||
                   c == "data.source.update" || c == "file.recovery.open" || c == "place.styles") {
            const std::string folder = folder_.string();
            if (c == "file.open") make("file.saveACopy", fmt::format(R"({{"path": "{}/copy.velmora"}})", folder));
            if (c == "file.openIdml") make("file.exportIdml", fmt::format(R"({{"path": "{}/out.idml"}})", folder));
            if (c == "swatch.load") make("swatch.save", fmt::format(R"({{"path": "{}/swatches.ase"}})", folder));
            if (c == "file.recovery.open") make("file.recovery.save", fmt::format(R"({{"dir": "{}/folder0"}})", folder));
            if (c == "data.source.update") make("data.source.select", fmt::format(R"({{"path": "{}/fruit.csv", "name": "fruit.csv"}})", folder));
            if (c == "snippet.place") {
                if (const Found* f = pick(found.shapes)) {
                    select_items({f->id});
                    make("snippet.export", fmt::format(R"({{"path": "{}/snippet.velmora"}})", folder));
                }
            }
            if (c == "file.openBytes") {
                if (const DocState* state = session_.active_doc()) {
                    const std::string json = state->doc->to_pretty_json().value_or("{}");
                    give("base64", Value(base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()))));
                    give("name", Value("copy.velmora"));
                }
            }
            if (c == "place.styles") {
                static constexpr std::string_view rtf = R"({\rtf1\ansi{\stylesheet{\s1 Heading;}}\pard\s1 Title\par})";
                give("base64", Value(base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()))));
                give("name", Value("styles.rtf"));
            }
            if (c == "file.open") give("path", Value(folder + "/copy.velmora"));
            if (c == "file.openIdml") give("path", Value(folder + "/out.idml"));
            if (c == "snippet.place") give("path", Value(folder + "/snippet.velmora"));
            if (c == "swatch.load") give("path", Value(folder + "/swatches.ase"));
            if (c == "file.recovery.open") give("dir", Value(folder + "/folder0"));
        } else if (c == "place.drop") {
            make("file.place", fmt::format(R"({{"path": "{}/picture.png", "loadCursor": true}})", folder_.string()));
        } else if (c == "index.update") {
            if (caret(choices, true)) make("index.addReference", "{}");
            make("index.generate", R"({"page": 1})");
        } else if (c == "toc.update") {
            make("toc.generate", R"({"entries": [{"style": "[Basic Paragraph]"}], "page": 1})");
        } else if (c == "data.source.select") {
            give("path", Value((folder_ / "fruit.csv").string()));
            give("name", Value("fruit.csv"));
        } else if (c == "data.placeholder.remove") {
            if (caret(choices)) make("data.placeholder.add", R"({"field": "name"})");
            if (const Value* id = last_reply_.find("id"); id && last_succeeded_) give("id", *id);
        } else if (c == "links.relink" || c == "links.embed" || c == "links.copyTo") {
            if (const DocState* state = session_.active_doc(); state && !state->doc->assets.empty()) {
                give("asset", Value(state->doc->assets.at_index(choices.below(state->doc->assets.size())).id));
            }
            give("path", Value((folder_ / "picture.png").string()));
        } else if (c == "xml.loadDtd") {
            give("text", Value("<!ELEMENT Book (Chapter)*><!ELEMENT Chapter (#PCDATA)>"));
        } else if (c == "xml.tagText") {
            caret(choices, true);
            give("tag", Value("Story"));
        } else if (c == "type.ruby" || c == "type.warichu" || c == "type.feature" || c == "style.character.apply" ||
                   c == "index.addReference" || c == "object.altText") {
            caret(choices, true);
            if (c == "type.feature") give("features", Value(Object{{"liga", Value(choices.chance(50))}}));
        } else if (c == "color.convert") {
            give("color", Value(Object{{"model", Value("rgb")}, {"r", Value(0.2)}, {"g", Value(0.5)}, {"b", Value(0.9)}}));
        } else if (c == "document.preferences") {
            step.whole = true;
            give("horizontalUnits", Value(choices.chance(50) ? "points" : "millimeters"));
            give("verticalUnits", Value("picas"));
            give("keyboardIncrement", Value(std::round(choices.between(1, 10))));
        } else if (c == "type.para" || c == "type.char") {
            step.whole = true;
            caret(choices, true);
            give("attrs", c == "type.para" ? Value(Object{{"align", Value("center")}, {"spaceBefore", Value(6)}})
                                           : Value(Object{{"size", Value(std::round(choices.between(6, 30)))}}));
        } else if (c == "xref.setFormat") {
            give("format", Value("Full Paragraph"));
        } else if (c == "zavedu.createAlternate") {
            give("name", Value(fmt::format("Alternate {}", choices.below(1000))));
            give("rule", Value("scale"));
            give("width", Value(std::round(choices.between(200, 700))));
            give("height", Value(std::round(choices.between(200, 900))));
        } else if (c == "swatch.renameColorGroup" || c == "swatch.ungroupColorGroup") {
            give("name", Value("Brand"));
            give("to", Value("Brand colours"));
        } else if (c == "style.paragraph.apply") {
            give("name", Value("Head"));
            caret(choices);
        }
        return failed;
    }

    // The next command of a step that is no probe: the next of a shuffled
    // round of every command, so that a run draws each once before any twice;
    // one that succeeded already in this run is passed over half of the time.
    std::size_t next_command(Choices& choices) {
        if (deck_.empty()) {
            deck_.resize(commands_.size());
            for (std::size_t i = 0; i < deck_.size(); ++i) deck_[i] = i;
            if (!only_.empty()) deck_ = only_;
            // A shuffle of its own, from one word of the choices: a fuzzer's bytes go to the steps.
            std::shuffle(deck_.begin(), deck_.end(), std::mt19937_64(choices.word()));
        }
        for (std::size_t tries = 0;; ++tries) {
            const std::size_t c = deck_[deck_at_++ % deck_.size()];
            if (!succeeded_here_[c] || tries >= 4 || choices.chance(50)) return c;
        }
    }

    // Runs `name` with `params` as a step of its own, every property checked after it.
    std::optional<std::string> run_step(std::string_view name, Value params) {
        const auto found = by_name_.find(name);
        if (found == by_name_.end()) return std::nullopt;
        return checked(commands_[found->second], params);
    }

    // Runs the entry's command with `params`, every property checked after it.
    std::optional<std::string> checked(const Entry& entry, const Value& params) {
        last_succeeded_ = false;
        last_ = fmt::format("{} {}", entry.spec->name, base::json::to_compact(params).value_or("?").substr(0, 400));
        const DocState* state = session_.active_doc();
        if (!state) return std::nullopt;
        // Snapshots are shared and never change: the same snapshot is the same
        // document, and only a different one needs its JSON compared.
        const base::Shared<velmora_engine::Document> before = state->doc;
        // A command that records or undoes ends a merge preview before it
        // runs: its undo gives back the unfilled template, not the preview.
        const bool ends_preview = state->preview_stash && (entry.spec->record || entry.spec->undo) &&
                                  entry.spec->name != "data.preview";
        const base::Shared<velmora_engine::Document> undone_to = ends_preview ? *state->preview_stash : before;
        const std::size_t undo_before = state->history->undo.size();
        const std::uint64_t serial_before = state->serial;

        const auto started = std::chrono::steady_clock::now();
        auto result = session_.execute(entry.spec->name, params);
        auto& counted = coverage().counts[std::string(entry.spec->name)];
        ++counted.first;
        ++coverage().steps;
        if (result) ++counted.second;
        last_succeeded_ = result.has_value();
        last_unavailable_ = !result && result.error().is<velmora_engine::EngineError::Unavailable>();
        last_reply_ = result ? *result : Value();
        if (trace_) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            std::fprintf(stderr, "%6lld ms %s %s%s\n", static_cast<long long>(ms.count()), result ? "ok " : "err",
                         last_.substr(0, 200).c_str(), result ? "" : (" → " + result.error().text().substr(0, 160)).c_str());
        }
        if (auto fault = reply_fault(result)) return fmt::format("{}: {}", last_, *fault);

        state = session_.active_doc();
        if (!state) return std::nullopt;
        if (state->serial != serial_before) {
            // Another document is active: one the command made or opened must
            // read back as the reader would read it.
            if (auto consistent = state->doc->check(); !consistent) {
                if (const char* dump = std::getenv("VELMORA_SURFACE_DUMP")) {
                    std::ofstream(std::string(dump) + "/before.json", std::ios::binary) << before->to_pretty_json().value_or("");
                    std::ofstream(std::string(dump) + "/after.json", std::ios::binary) << state->doc->to_pretty_json().value_or("");
                }
                return fmt::format("{} made a document the reader refuses: {}", last_, consistent.error().text());
            }
            return std::nullopt;
        }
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
        if (!entry.spec->undo || state->interaction) return std::nullopt;
        // An undoable command that changed the document adds an undo entry (a
        // list at its limit drops its oldest as it grows); one that runs
        // another command through the dispatcher adds that one's too, and its
        // own, the last, still goes back to the document before it.
        if (state->history->undo.size() <= undo_before) {
            const bool at_limit = undo_before + 1 >= std::max<std::size_t>(state->history->limit, 1);
            if (!at_limit && !ends_preview && !same(after, before)) {
                return fmt::format("{} changed the document but added no undo entry", last_);
            }
            return std::nullopt;
        }
        if (auto undone = session_.execute("edit.undo", Value(Object{})); !undone) {
            return fmt::format("{}: edit.undo failed: {}", last_, undone.error().text());
        }
        if (!session_.active_doc() || !same(session_.active_doc()->doc, undone_to)) {
            return fmt::format("{}: edit.undo did not restore the document: {}", last_, difference(session_.active_doc()->doc, undone_to));
        }
        if (auto redone = session_.execute("edit.redo", Value(Object{})); !redone) {
            return fmt::format("{}: edit.redo failed: {}", last_, redone.error().text());
        }
        if (!session_.active_doc() || !same(session_.active_doc()->doc, after)) {
            return fmt::format("{}: edit.redo did not restore the edit: {}", last_, difference(session_.active_doc()->doc, after));
        }
        ++round_trips_;
        ++coverage().round_trips;
        return std::nullopt;
    }

    // The first line where two texts differ, both ways.
    static std::string first_difference(std::string_view a, std::string_view b, std::string_view a_is = "reopened",
                                        std::string_view b_is = "held") {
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
        return fmt::format("line {}: {} `{}`, {} `{}`", line, a_is, line_of(a).substr(0, 200), b_is, line_of(b).substr(0, 200));
    }

    static std::string difference(const base::Shared<velmora_engine::Document>& got, const base::Shared<velmora_engine::Document>& wanted) {
        return first_difference(got->to_pretty_json().value_or(""), wanted->to_pretty_json().value_or(""), "got", "wanted");
    }

    static bool same(const base::Shared<velmora_engine::Document>& a, const base::Shared<velmora_engine::Document>& b) {
        if (a.ptr_eq(b) || *a == *b) return true;
        const auto ta = a->to_pretty_json();
        const auto tb = b->to_pretty_json();
        return ta && tb && *ta == *tb;
    }

    // Whether the square of 8 pt around `middle` lies inside the item's
    // outline: a plain rectangle path, without corner effects, under its
    // transform.
    static bool covers(const velmora_doc::item::Item& item, velmora_geom::Point middle, double inset = 0) {
        if (item.path.subpaths.size() != 1) return false;
        const auto& sub = item.path.subpaths.front();
        if (!sub.closed || sub.anchors.size() != 4) return false;
        for (const auto& corner : item.corners.corners) {
            if (corner.shape != velmora_geom::corners::CornerShape::none && corner.size > 0) return false;
        }
        double x0 = sub.anchors[0].p.x, x1 = x0, y0 = sub.anchors[0].p.y, y1 = y0;
        for (const auto& anchor : sub.anchors) {
            if (anchor.in != anchor.p || anchor.out != anchor.p) return false;
            x0 = std::min(x0, anchor.p.x), x1 = std::max(x1, anchor.p.x);
            y0 = std::min(y0, anchor.p.y), y1 = std::max(y1, anchor.p.y);
        }
        for (const auto& anchor : sub.anchors) {
            if ((anchor.p.x != x0 && anchor.p.x != x1) || (anchor.p.y != y0 && anchor.p.y != y1)) return false;
        }
        x0 += inset, y0 += inset, x1 -= inset, y1 -= inset;
        const auto back = item.xf.inverse();
        if (!back) return false;
        for (const double dx : {-4.0, 4.0}) {
            for (const double dy : {-4.0, 4.0}) {
                const velmora_geom::Point p = back->apply({middle.x + dx, middle.y + dy});
                if (!(p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)) return false;
            }
        }
        return true;
    }

    // Where a page must show ink: an item that draws something clearly unlike the paper (a fill of a dark
    // enough colour, the placed picture, text composed in such a colour; for a group, any member that does),
    // whatever its kind and transform, and whose part on the page no other item of the spread overlaps. Each
    // with the box on the page (in points from the page's top left) that must hold some of it.
    struct InkExpected {
        std::string what;
        velmora_geom::Rect box;
    };
    // What an item surely draws in ink: where, and whether all of that box holds it (a fill, a picture) or
    // only some part of it (text, set from the frame's start).
    struct InkBox {
        velmora_geom::Rect box;
        bool whole = true;
    };

    // Whether a swatch at a tint is a colour a render at a fifth of a point shows clearly on white.
    static bool inks(const velmora_engine::Document& doc, const std::string& swatch, float tint) {
        if (!(tint >= 0.5f)) return false;
        const auto colour = velmora_color::swatch::resolve(
            [&](std::string_view name) -> const velmora_color::swatch::Swatch* {
                for (const auto& entry : *doc.swatches)
                    if (entry.name == name) return &entry;
                return nullptr;
            },
            swatch, tint);
        if (!colour) return false;
        const auto rgb = colour->to_rgb();
        return std::min({rgb[0], rgb[1], rgb[2]}) < 0.6f;
    }

    // The box (in the spread's coordinates, through `outer`) of what the item itself surely draws in ink, or
    // nothing: kinds and paints whose marks a render may leave faint are left out.
    static std::optional<InkBox> inked_box(const velmora_engine::Document& doc,
                                                         velmora_render::Compositions& compositions,
                                                         const velmora_doc::item::Item& it,
                                                         const velmora_geom::Affine& outer, int depth) {
        using namespace velmora_doc::item;
        if (it.hidden || it.nonprinting || it.form_field || it.media || !it.states.empty() || it.involves_transparency())
            return std::nullopt;
        const velmora_geom::Affine to_spread = outer * it.xf;
        if (it.group()) {
            if (depth >= 8) return std::nullopt;
            // A frame holding a group shows the group clipped to its outline: a member's ink surely shows only
            // where it lies wholly inside the outline of an upright rectangular frame.
            std::optional<velmora_geom::Rect> clip;
            if (it.shape != Shape::Group) {
                const auto frame = it.path.bounds();
                const bool upright = std::abs(to_spread.c[1]) < 1e-9 && std::abs(to_spread.c[2]) < 1e-9;
                if (!frame || it.shape != Shape::Rectangle || !upright) return std::nullopt;
                clip = to_spread.transform_rect_bbox(*frame);
            }
            std::optional<InkBox> any;
            const auto area = [](const velmora_geom::Rect& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); };
            for (const auto& member : it.shown_children()) {
                auto inside = inked_box(doc, compositions, *member, to_spread, depth + 1);
                if (inside && clip &&
                    !(inside->box.x0 >= clip->x0 && inside->box.y0 >= clip->y0 && inside->box.x1 <= clip->x1 &&
                      inside->box.y1 <= clip->y1))
                    inside.reset();
                if (inside && (!any || (inside->whole && !any->whole) ||
                               (inside->whole == any->whole && area(inside->box) > area(any->box))))
                    any = inside;
            }
            return any;
        }
        const auto outline = it.path.bounds();
        if (!outline) return std::nullopt;
        const velmora_geom::Rect own = *outline;
        if (!(own.x1 - own.x0 >= 10 && own.y1 - own.y0 >= 10)) return std::nullopt;
        // Only outlines that surely hold the middle of their box: a plain rectangle (under any transform),
        // or an ellipse. The middle half of the box must then show what fills it.
        const bool rectangle = covers(it, it.xf.apply({(own.x0 + own.x1) / 2, (own.y0 + own.y1) / 2}), 0);
        if (!rectangle && !(it.shape == Shape::Oval && it.path.subpaths.size() == 1 && it.path.subpaths.front().closed))
            return std::nullopt;
        const velmora_geom::Rect middle{own.x0 + (own.x1 - own.x0) / 4, own.y0 + (own.y1 - own.y0) / 4,
                                        own.x1 - (own.x1 - own.x0) / 4, own.y1 - (own.y1 - own.y0) / 4};
        const bool plain_fill = !it.fill->gradient_angle && !it.fill->gradient_vector && !it.fill->overprint;
        if (plain_fill && inks(doc, it.fill->swatch, it.fill->tint)) return InkBox{to_spread.transform_rect_bbox(middle)};
        if (const auto* graphic = std::get_if<Graphic>(&it.content)) {
            // A picture draws from the bytes the document holds (none for a link whose file is missing). The
            // fuzzer's pictures are red; a placed PDF or SVG page may be blank.
            const auto* asset = doc.assets.find(graphic->asset);
            if (asset == nullptr || (*asset)->bytes->empty() || ((*asset)->mime != "image/png" && (*asset)->mime != "image/jpeg"))
                return std::nullopt;
            // (Bytes that are not the picture their type names, such as a video's, draw nothing either.)
            if (!velmora_images::decode_rgba(std::span<const std::uint8_t>(*(*asset)->bytes))) return std::nullopt;
            const velmora_geom::Rect placed =
                graphic->xf.transform_rect_bbox({0, 0, graphic->size[0], graphic->size[1]});
            const velmora_geom::Rect shown{std::max(placed.x0, own.x0), std::max(placed.y0, own.y0),
                                           std::min(placed.x1, own.x1), std::min(placed.y1, own.y1)};
            if (!(shown.x1 - shown.x0 >= 10 && shown.y1 - shown.y0 >= 10)) return std::nullopt;
            return InkBox{to_spread.transform_rect_bbox(shown)};
        }
        if (const auto* frame = std::get_if<TextFrame>(&it.content)) {
            // The composition of this revision of the story (made now if the cache holds none yet).
            const auto composed = compositions.get(doc, frame->story, std::nullopt);
            if (!composed || composed->styles.empty()) return std::nullopt;
            // Text set at 10 pt or more on the page (its size through the transform), in a colour that inks.
            const double magnified = std::sqrt(std::abs(to_spread.determinant()));
            // Warichu and ruby set glyphs by their own rules (a warichu line spacing can put them far off).
            for (const auto& style : composed->styles)
                if (!(style.size * magnified >= 10) || !inks(doc, style.fill, style.fill_tint) || style.warichu ||
                    style.ruby)
                    return std::nullopt;
            const auto* story = doc.stories.find(frame->story);
            if (!rectangle || story == nullptr) return std::nullopt;
            for (const auto& placed : composed->frames) {
                if (placed.item != it.id || placed.vertical || !placed.tables.empty()) continue;
                // A line that sets three letters or digits or more (spaces, marks and controls may draw
                // nothing, one small letter only a faint pixel).
                for (std::size_t line = 0; line < placed.lines.size() && line < 64; ++line) {
                    if (placed.lines[line].glyphs.empty()) continue;
                    const std::size_t from = placed.lines.start_of(line);
                    const std::string set =
                        (*story)->text.substr(from, std::min(placed.lines.end_of(line), from + 512));
                    if (std::count_if(set.begin(), set.end(),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }) >= 3)
                        return InkBox{to_spread.transform_rect_bbox(own), false};
                }
                break;
            }
        }
        return std::nullopt;
    }

    static std::vector<InkExpected> ink_expected(const velmora_engine::Document& doc,
                                                 velmora_render::Compositions& compositions, std::size_t page) {
        std::vector<InkExpected> out;
        const auto at = doc.locate_page(page);
        if (!at) return out;
        const auto& spread = *doc.spreads[at->first];
        const auto& sheet = spread.pages[at->second];
        auto layer_shows = [&](std::uint64_t id) {
            for (const auto& layer : *doc.layers) {
                if (layer.id == id) return layer.visible && layer.printable;
            }
            return false;
        };
        auto overlap = [](const velmora_geom::Rect& a, const velmora_geom::Rect& b) {
            return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        };
        for (const auto& top : spread.items) {
            if (!layer_shows(top->layer)) continue;
            // The cheap tests first: alone on the spread, and on this page at all.
            const velmora_geom::Rect whole = top->visible_bounds();
            if (!(std::min(whole.x1, sheet.x + sheet.width) - std::max(whole.x0, sheet.x) >= 10 &&
                  std::min(whole.y1, sheet.height) - std::max(whole.y0, 0.0) >= 10))
                continue;
            const bool alone = std::none_of(spread.items.begin(), spread.items.end(), [&](const auto& other) {
                return other.get() != top.get() && overlap(other->visible_bounds(), whole);
            });
            if (!alone) continue;
            const auto inked = inked_box(doc, compositions, *top, velmora_geom::Affine{}, 0);
            if (!inked) continue;
            const velmora_geom::Rect& box = inked->box;
            const velmora_geom::Rect inside{std::max(box.x0, sheet.x), std::max(box.y0, 0.0),
                                            std::min(box.x1, sheet.x + sheet.width), std::min(box.y1, sheet.height)};
            if (!(inside.x1 - inside.x0 >= 10 && inside.y1 - inside.y0 >= 10)) continue;
            // Ink somewhere in the box: only a box wholly on the page surely shows it there.
            if (!inked->whole && (inside.x0 != box.x0 || inside.y0 != box.y0 || inside.x1 != box.x1 || inside.y1 != box.y1))
                continue;
            out.push_back({fmt::format("item {}", top->id),
                           {inside.x0 - sheet.x, inside.y0, inside.x1 - sheet.x, inside.y1}});
        }
        return out;
    }

    // The first expected mark a render at `scale` lacks: a box of the page without a pixel unlike white paper
    // (small text at a fifth of a point leaves light grey pixels).
    static std::optional<std::string> missing_ink(const velmora_render::Rendered& drawn, double scale,
                                                  const std::vector<InkExpected>& expected) {
        for (const InkExpected& mark : expected) {
            const auto column = [&](double x) {
                return static_cast<std::uint32_t>(std::clamp(x * scale, 0.0, static_cast<double>(drawn.width)));
            };
            const auto row = [&](double y) {
                return static_cast<std::uint32_t>(std::clamp(y * scale, 0.0, static_cast<double>(drawn.height)));
            };
            bool inked = false;
            for (std::uint32_t y = row(mark.box.y0); y < row(mark.box.y1) && !inked; ++y) {
                for (std::uint32_t x = column(mark.box.x0); x < column(mark.box.x1) && !inked; ++x) {
                    const std::uint8_t* px = &drawn.pixels[(std::size_t{y} * drawn.width + x) * 4];
                    inked = px[3] > 128 && std::min({px[0], px[1], px[2]}) < 235;
                }
            }
            if (!inked) return mark.what;
        }
        return std::nullopt;
    }

    // The page check on a page of its own, the same for every seed: the text fixture with its two text frames
    // and two empty frames turned, shrunk and sheared, the empty ones filled black. Each must leave its ink,
    // so that a render that loses a kind of item or a transform fails at once, whatever the seed draws.
    std::optional<std::string> probe_page() {
        std::ifstream in(std::string(VELMORA_TEST_DATA) + "/text.json", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto json = base::json::parse(text);
        if (!json) return "the page check's probe: text.json does not read";
        // Frames 20 and 24 hold text (12 pt, set here at nine tenths: 10.8 pt), 22 and 23 nothing; turned by 20
        // degrees or sheared, placed apart on the page.
        const auto xf = [](double a, double b, double c, double d, double x, double y) {
            return Value(base::json::Array{Value(a), Value(b), Value(c), Value(d), Value(x), Value(y)});
        };
        if (!json->is_object()) return "the page check's probe: text.json holds no document";
        Value* spreads = json->as_object().find("spreads");
        if (spreads == nullptr || !spreads->is_array() || spreads->as_array().empty()) return "the page check's probe: no spread";
        Value& first = spreads->as_array()[0];
        Value* items = first.is_object() ? first.as_object().find("items") : nullptr;
        if (items == nullptr || !items->is_array()) return "the page check's probe: no items";
        for (Value& item : items->as_array()) {
            if (!item.is_object()) continue;
            const Value* id = item.find("id");
            const std::uint64_t which = id != nullptr && id->is_number() ? static_cast<std::uint64_t>(id->as_f64()) : 0;
            Object& fields = item.as_object();
            if (which == 20) fields.insert_or_assign("xf", xf(0.846, 0.308, -0.308, 0.846, 130, 36));
            if (which == 22) fields.insert_or_assign("xf", xf(0.5, 0, 0.25, 0.5, 400, 36));
            if (which == 23) fields.insert_or_assign("xf", xf(0.47, 0.17, -0.17, 0.47, 96, 420));
            if (which == 24) fields.insert_or_assign("xf", xf(0.9, 0, 0.3, 0.9, 300, 420));
            if (which == 22 || which == 23) {
                fields.insert_or_assign("content", Value(Object{{"type", "unassigned"}}));
                if (Value* fill = fields.find("fill"); fill != nullptr && fill->is_object())
                    fill->as_object().insert_or_assign("swatch", "[Black]");
            }
        }
        auto doc = velmora_engine::Document::from_json(*json);
        if (!doc) return "the page check's probe: " + std::string(doc.error().text());
        velmora_render::Renderer renderer;
        velmora_render::CacheCompositions compositions(session_.cache);
        const auto drawn = renderer.render_page(*doc, compositions, 0, false, 0.2, velmora_render::RenderOptions::page_default());
        if (!drawn) return "the page check's probe page does not draw";
        const auto expected = ink_expected(*doc, compositions, 0);
        if (expected.size() != 4) return fmt::format("the page check's probe expects ink of {} items, not 4", expected.size());
        if (const auto lost = missing_ink(*drawn, 0.2, expected))
            return fmt::format("the page check's probe page draws nothing where it holds {}", *lost);
        return std::nullopt;
    }

    std::optional<std::string> draw_pages(const velmora_engine::Document& doc) {
        static bool probed = false;
        if (!probed) {
            probed = true;
            if (auto failed = probe_page()) return failed;
        }
        velmora_render::Renderer renderer;
        velmora_render::CacheCompositions compositions(session_.cache);
        constexpr double kScale = 0.2;
        const std::size_t pages = doc.page_count();
        for (std::size_t page = 0; page < pages && page < 8; ++page) {
            const auto drawn = renderer.render_page(doc, compositions, page, false, kScale, velmora_render::RenderOptions::page_default());
            if (!drawn || drawn->width == 0 || drawn->pixels.size() < std::size_t{drawn->width} * drawn->height * 4) {
                return fmt::format("page {} does not draw after {}", page + 1, last_);
            }
            if (const auto lost = missing_ink(*drawn, kScale, ink_expected(doc, compositions, page))) {
                if (const char* dump = std::getenv("VELMORA_SURFACE_DUMP")) {
                    std::ofstream(std::string(dump) + "/drawn.json", std::ios::binary) << doc.to_pretty_json().value_or("");
                    const std::vector<std::uint8_t> png = drawn->to_png();
                    std::ofstream(std::string(dump) + "/drawn.png", std::ios::binary)
                        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
                }
                return fmt::format("page {} draws nothing where it holds {}, after {}", page + 1, *lost, last_);
            }
        }
        return std::nullopt;
    }

    // The exit status of a program run without a shell, its output going to `output`; -1 when it cannot run.
    static int run_program(std::vector<std::string> args, const std::filesystem::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || ::waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::optional<std::string> export_pdf() {
        const std::filesystem::path pdf = folder_ / "check.pdf";
        auto exported = session_.execute("file.exportPdf", Value(Object{{"path", Value(pdf.string())}}));
        if (!exported) {
            if (const char* dump = std::getenv("VELMORA_SURFACE_DUMP")) {
                std::ofstream(std::string(dump) + "/exported.json", std::ios::binary)
                    << session_.active_doc()->doc->to_pretty_json().value_or("");
            }
            return fmt::format("file.exportPdf fails after {}: {}", last_, exported.error().text());
        }
        if (trace_) std::fprintf(stderr, "PDF of %zu bytes exported\n", static_cast<std::size_t>(std::filesystem::file_size(pdf)));
        // qpdf judges the file; where it is not installed the check is the export's success alone.
        static const bool qpdf = run_program({"qpdf", "--version"}, "/dev/null") == 0;
        if (!qpdf) return std::nullopt;
        const std::filesystem::path report = folder_ / "qpdf.txt";
        if (run_program({"qpdf", "--check", pdf.string()}, report) != 0) {
            if (const char* dump = std::getenv("VELMORA_SURFACE_DUMP")) {
                std::ofstream(std::string(dump) + "/exported.json", std::ios::binary)
                    << session_.active_doc()->doc->to_pretty_json().value_or("");
                std::error_code ignored;
                std::filesystem::copy_file(pdf, std::filesystem::path(dump) / "refused.pdf",
                                           std::filesystem::copy_options::overwrite_existing, ignored);
            }
            std::ifstream in(report);
            const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return fmt::format("qpdf --check refuses the exported PDF after {}: {}", last_, said.substr(0, 600));
        }
        return std::nullopt;
    }

    std::optional<std::string> save_and_reopen() {
        const std::filesystem::path file = folder_ / "check.velmora";
        auto saved = session_.execute("file.saveACopy", Value(Object{{"path", Value(file.string())}}));
        if (!saved) return fmt::format("file.saveACopy fails after {}: {}", last_, saved.error().text());
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto loaded = velmora_format::load_with_warnings(bytes);
        if (!loaded) return fmt::format("the saved document does not open after {}: {}", last_, loaded.error().text());
        if (!loaded->warnings.empty()) {
            return fmt::format("the saved document opens with warnings after {}: {}", last_, loaded->warnings.front());
        }
        const auto reopened = loaded->document.to_pretty_json();
        const auto held = saved_text(file);
        if (!reopened || !held || *reopened != *held) {
            // VELMORA_SURFACE_DUMP=folder: both texts go there as held.json and reopened.json.
            if (const char* dump = std::getenv("VELMORA_SURFACE_DUMP")) {
                for (const auto& [name, text] : {std::pair{"/held.json", held.value_or("")}, std::pair{"/reopened.json", reopened.value_or("")}}) {
                    std::ofstream(std::string(dump) + name, std::ios::binary) << text;
                }
            }
            return "the reopened document differs after " + last_ + ": " + first_difference(reopened.value_or(""), held.value_or(""));
        }
        return std::nullopt;
    }

    // What a user would check: the pages draw, the PDF export is whole, a
    // saved file reopens as the document.
    std::optional<std::string> what_a_user_sees(bool pdf) {
        const DocState* state = session_.active_doc();
        if (!state) return std::nullopt;
        const base::Shared<velmora_engine::Document> doc = state->doc;
        const auto started = std::chrono::steady_clock::now();
        auto told = [&](const char* what) {
            if (trace_) {
                std::fprintf(stderr, "%6lld ms %s\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - started).count()), what);
            }
        };
        if (auto failed = draw_pages(*doc)) return failed;
        told("pages drawn");
        if (pdf) {
            if (auto failed = export_pdf()) return failed;
            told("PDF exported and checked");
        }
        auto failed = save_and_reopen();
        told("saved and reopened");
        return failed;
    }

    Session session_;
    std::filesystem::path folder_;
    std::shared_ptr<const velmora_engine::file_access::AutomationRoots> roots_;
    std::vector<Entry> commands_;
    Pools pools_;
    // The parameters that may take a number, by command, and where the sweep is.
    struct Swept {
        std::size_t command;
        std::string key;
        std::string type;  // the parameter's type text
    };
    std::vector<Swept> sweep_;
    std::size_t sweep_at_ = 0;
    std::size_t probes_ = 0;
    std::size_t names_due_ = 0;
    std::string last_;
    // VELMORA_SURFACE_TRACE set: every step is told on the error stream with its time.
    bool trace_ = std::getenv("VELMORA_SURFACE_TRACE") != nullptr;
    std::size_t succeeded_ = 0;
    std::size_t round_trips_ = 0;
    std::size_t steps_run_ = 0;
    // The shuffled round of commands, where it is, which commands succeeded
    // in this run, and commands by name.
    std::vector<std::size_t> deck_, only_;
    std::size_t deck_at_ = 0;
    std::vector<bool> succeeded_here_;
    std::map<std::string, std::size_t, std::less<>> by_name_;
    bool clean_ = false;
    bool last_succeeded_ = false;
    bool last_unavailable_ = false;
    std::size_t probe_tries_ = 0;
    bool prepared_selection_ = false;
    Value last_reply_;
    // The step after which the pages, the save and the PDF export were last checked.
    std::size_t checked_at_ = 0;
    std::size_t exported_at_ = 0;
};

}  // namespace command_surface
