// A document with one text frame and a caret in it, for the tests of the
// panels that act on the text selection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/tests/panel_harness.hpp"

namespace ui_test {

// Opens a document holding a text frame with `text` and a caret at its end;
// the story's id.
inline std::uint64_t text_frame_with_caret(PanelHarness& h, std::string_view text) {
    h.open_document();
    const Value params = Object{{"rect", base::json::Array{Value(72.0), Value(72.0), Value(400.0), Value(300.0)}},
                                {"content", "text"},
                                {"text", std::string(text)},
                                {"caret", true}};
    auto made = h.app.run("frame.create", params);
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    const auto* state = h.app.session.active_doc();
    EXPECT_TRUE(state != nullptr && state->selection.text.has_value());
    h.step();
    h.calls.clear();
    return state != nullptr && state->selection.text ? state->selection.text->story : 0;
}

// Selects the story's text from `anchor` to `focus` (byte offsets).
inline void select_text(PanelHarness& h, std::uint64_t story, std::uint64_t anchor, std::uint64_t focus) {
    auto done = h.app.run("text.select", Object{{"story", story}, {"anchor", anchor}, {"focus", focus}});
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error());
    h.step();
    h.calls.clear();
}

// A compiled-in font's file in the source tree (fonts/data).
inline std::string tree_font(std::string_view file) {
    return (std::filesystem::path(VELMORA_TEST_DATA).parent_path().parent_path().parent_path() / "fonts" / "data" /
            file)
        .string();
}

}  // namespace ui_test
