// The Book, Library and Scripts panels: the open book's chapter documents,
// the Conveyor and the open object library, and the command scripts kept with
// the interface state. Each body is drawn once per frame while its panel is
// visible and keeps nothing of the book or library itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace velmora_ui::panels {
class PanelsApp;
}

namespace velmora_ui::panels::library {

// The object library and the Conveyor.
void show(PanelsApp& app);
// The book.
void book(PanelsApp& app);
// The command scripts.
void scripts(PanelsApp& app);

// The remove button at the end of the book's document row `index`.
void book_row_buttons(PanelsApp& app, std::size_t index);
// The Delete and Place buttons at the end of a library item's row; `index`
// is the item's index value as the library listed it (null when it had none).
void library_row_buttons(PanelsApp& app, const base::json::Value& index, std::size_t row);

// The largest script file "Load…" reads.
inline constexpr std::uint64_t kMostScriptBytes = std::uint64_t{4} << 20;
// The text of a script file: its bytes when they are valid UTF-8 and within
// the limit, else the error text ("invalid utf-8 sequence of 1 bytes from index 3").
[[nodiscard]] std::expected<std::string, std::string> script_text(std::string bytes);

}  // namespace velmora_ui::panels::library
