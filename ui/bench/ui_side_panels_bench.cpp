// The Table, Book and Notes panel bodies per frame, each query included:
// the Table panel on a 200 × 20 table with the caret in its last cell (goal
// 2 ms), the Book panel on a book of 20 chapters of 50 pages (goal 8 ms) and
// the Notes panel listing 2,000 notes (goal 4 ms). The Table panel reads the
// table again only after a change, so a frame after the caret moved and one
// after a letter typed in a cell are timed beside the steady one. Times are
// the thread's CPU time.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/json/writer.hpp"
#include "engine/cmd/registry.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/panels/library/library_panels.hpp"
#include "ui/panels/notes/notes_panel.hpp"
#include "ui/panels/table/table_panel.hpp"

namespace {

using base::json::Object;
using base::json::Value;

constexpr int kSidePanelFrames = 200;



// A text frame with the caret in its story; the story's id.
Value side_bench_caret(velmora_ui::VelmoraApp& app) {
    auto frame = app.run("frame.create", ui_bench::json(R"({"rect": [36, 36, 576, 756], "content": "text", "text": "x"})"));
    if (!frame) return Value();
    Value story = *frame->find("story");
    (void)ui_bench::ran(app, "text.select", Object{{"story", story}, {"anchor", 1}, {"focus", 1}});
    return story;
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    const auto specs = velmora_engine::cmd::command_specs();

    velmora_ui::VelmoraApp table_app{velmora_engine::Session(specs), velmora_ui::Services{}};
    (void)ui_bench::ran(table_app, "file.new", ui_bench::json(R"({"preset": "Letter"})"));
    side_bench_caret(table_app);
    (void)ui_bench::ran(table_app, "table.insert", ui_bench::json(R"({"rows": 200, "cols": 20})"));
    if (auto* state = table_app.session.active_doc(); state != nullptr && state->selection.text &&
                                                       state->selection.text->cell) {
        state->selection.text->cell->row = 199;
        state->selection.text->cell->col = 19;
    }
    const auto got = table_app.session.execute("table.get", Object{});
    const bool last_cell = got && got->find("range") != nullptr &&
                           base::json::to_compact(*got->find("range")).value_or("").find("\"r0\":199") != std::string::npos;
    const double table_ms = ui_bench::panel_frame_ms(context, kSidePanelFrames, [&] { velmora_ui::panels::table::show(table_app); });
    // The caret moved to another cell before every frame: the panel reads the table afresh each time.
    int moves = 0;
    const double moved_ms = ui_bench::panel_frame_ms(context, kSidePanelFrames / 4, [&] {
        if (auto* state = table_app.session.active_doc(); state != nullptr && state->selection.text &&
                                                           state->selection.text->cell)
            state->selection.text->cell->col = moves++ % 2 == 0 ? 18 : 19;
        velmora_ui::panels::table::show(table_app);
    });
    // A letter typed into the caret's cell before every frame; the typing
    // itself is not counted, only the frame that follows it.
    double typing_ms = 0;
    int typed = 0;
    const double edited_ms = ui_bench::panel_frame_ms(context, kSidePanelFrames / 4, [&] {
        const double start = ui_bench::cpu_ms();
        typed += table_app.session.execute("text.insert", Object{{"text", "x"}}) ? 1 : 0;
        typing_ms += ui_bench::cpu_ms() - start;
        velmora_ui::panels::table::show(table_app);
    });
    const int edited_frames = kSidePanelFrames / 4;
    const double after_edit_ms = edited_ms - typing_ms / (edited_frames + 2);
    const double query_start = ui_bench::cpu_ms();
    for (int i = 0; i < 20; ++i) (void)table_app.session.execute("table.get", Object{});
    const double query_ms = (ui_bench::cpu_ms() - query_start) / 20;

    const auto folder = std::filesystem::temp_directory_path() / "velmora-side-panels-bench";
    std::filesystem::create_directories(folder);
    velmora_ui::VelmoraApp book_app{velmora_engine::Session(specs), velmora_ui::Services{}};
    (void)ui_bench::ran(book_app, "file.new", ui_bench::json(R"({"preset": "Letter", "pages": 50})"));
    (void)ui_bench::ran(book_app, "book.new", Object{{"path", (folder / "Book.vmbook").string()}});
    for (int i = 1; i <= 20; ++i) {
        const std::string chapter = (folder / ("Chapter " + std::to_string(i) + ".velmora")).string();
        (void)ui_bench::ran(book_app, "file.saveAs", Object{{"path", chapter}});
        (void)ui_bench::ran(book_app, "book.add", Object{{"path", chapter}});
    }
    const double book_ms = ui_bench::panel_frame_ms(context, kSidePanelFrames, [&] { velmora_ui::panels::library::book(book_app); });
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    velmora_ui::VelmoraApp notes_app{velmora_engine::Session(specs), velmora_ui::Services{}};
    (void)ui_bench::ran(notes_app, "file.new", ui_bench::json(R"({"preset": "Letter"})"));
    side_bench_caret(notes_app);
    int notes = 0;
    for (int i = 0; i < 2000; ++i) notes += notes_app.session.execute("note.new", Object{{"text", "A note to read."}}) ? 1 : 0;
    const double notes_ms = ui_bench::panel_frame_ms(context, kSidePanelFrames, [&] { velmora_ui::panels::notes::show(notes_app); });
    const double list_start = ui_bench::cpu_ms();
    for (int i = 0; i < 20; ++i) (void)notes_app.session.execute("note.list", Object{});
    const double list_ms = (ui_bench::cpu_ms() - list_start) / 20;

    std::printf("%-40s %10.3f ms  (goal 2)%s\n", "Table panel, 200 x 20, last cell", table_ms,
                last_cell ? "" : "  [caret not in the last cell]");
    std::printf("%-40s %10.3f ms\n", "  a frame after the caret moved", moved_ms);
    std::printf("%-40s %10.3f ms%s\n", "  a frame after a letter typed in a cell", after_edit_ms,
                typed == edited_frames + 2 ? "" : "  [typing failed]");
    std::printf("%-40s %10.3f ms\n", "  the table.get query alone", query_ms);
    std::printf("%-40s %10.3f ms  (goal 8)\n", "Book panel, 20 chapters of 50 pages", book_ms);
    std::printf("%-40s %10.3f ms  (goal 4)   %d notes\n", "Notes panel", notes_ms, notes);
    std::printf("%-40s %10.3f ms\n", "  of which the note.list query", list_ms);
    ImGui::DestroyContext(context);
    return 0;
}
