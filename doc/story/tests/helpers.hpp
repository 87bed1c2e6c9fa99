// Helpers shared by the story and table tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::story::testing {

// The UTF-8 of one character (marker characters above all).
inline std::string ch(char32_t c) {
    std::string out;
    base::utf8::append(out, c);
    return out;
}

inline CharFormat char_style(std::string_view name) {
    CharFormat f;
    f.style = std::string(name);
    return f;
}

inline ParaFormat para_style(std::string_view name) {
    ParaFormat f;
    f.style = std::string(name);
    return f;
}

// A story whose text, runs (length and style) and paragraph formats are set
// as given, with nothing repaired: for the check and the run operations.
inline Story raw_story(std::uint64_t id, std::string_view text,
                       std::initializer_list<std::pair<std::uint64_t, std::string_view>> runs,
                       std::size_t paragraphs = 0) {
    Story s(id);
    s.text = ChunkedText(text);
    s.chars.clear();
    for (const auto& [len, style] : runs) s.chars.push_back(base::Shared<CharRun>(CharRun(len, char_style(style))));
    if (paragraphs == 0) paragraphs = s.paragraph_count();
    s.paras.clear();
    s.paras.insert(0, paragraphs, base::Shared<ParaFormat>());
    return s;
}

// The runs as "style:len" joined by commas.
inline std::string run_layout(const Story& s) {
    std::string out;
    for (const auto& run : s.chars) {
        if (!out.empty()) out += ",";
        out += run->format().style + ":" + std::to_string(run->len);
    }
    return out;
}

// The paragraph styles joined by commas, each with "#id" when it names a table.
inline std::string para_layout(const Story& s) {
    std::string out;
    for (const auto& p : s.paras) {
        if (!out.empty()) out += ",";
        out += p->style;
        if (p->table) out += "#" + std::to_string(*p->table);
    }
    return out;
}

// "ok" or the check's failure text.
inline std::string check_text(const Story& s) {
    auto ok = s.check();
    return ok ? "ok" : ok.error().text();
}

// A story made by with_text (which must succeed).
inline Story story_with(std::uint64_t id, std::string_view text, const ParaFormat& format = {}) {
    auto s = Story::with_text(id, text, format);
    EXPECT_TRUE(s.has_value());
    return s ? std::move(*s) : Story(id);
}

// A plain rows × cols table of default cells, 3-pt rows, 72-pt columns.
inline table::Table plain_table(std::uint64_t id, std::size_t rows, std::size_t cols) {
    table::Table t;
    t.id = id;
    t.rows.assign(rows, table::Row{});
    t.columns.assign(cols, table::Column{72.0});
    t.cells.assign(rows * cols, table::Cell{});
    return t;
}

}  // namespace velmora_doc::story::testing
