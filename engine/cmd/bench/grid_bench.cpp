// "frame.grid" at its limit: 100 x 100 cells made by one command. Goal: well
// under a second and one undo entry. Reported: the time, the snapshots made
// (the document revisions the command added: each is a copy of the document)
// and the undo entries.
#include <chrono>
#include <cstdio>

#include "base/json/value.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

int main() {
    auto made = velmora_engine::Document::make(velmora_doc::build::NewDocument{.title = "Grid"});
    if (!made) {
        std::fprintf(stderr, "cannot make the document: %s\n", made.error().text().c_str());
        return 1;
    }
    velmora_engine::Session s = velmora_engine::new_session();
    s.add_document(velmora_engine::DocState(std::move(*made)));
    const auto revision_before = s.active_doc()->revision;
    const auto undo_before = s.active_doc()->history->undo.size();
    base::json::Array rect{base::json::Value(0.0), base::json::Value(0.0), base::json::Value(600.0),
                           base::json::Value(600.0)};
    const base::json::Value params(base::json::Object{{"rect", base::json::Value(std::move(rect))},
                                                      {"cols", base::json::Value(std::uint64_t{100})},
                                                      {"rows", base::json::Value(std::uint64_t{100})},
                                                      {"gutter", base::json::Value(1.0)}});
    const auto start = std::chrono::steady_clock::now();
    auto grid = s.execute("frame.grid", params);
    const auto stop = std::chrono::steady_clock::now();
    if (!grid) {
        std::fprintf(stderr, "frame.grid failed: %s\n", grid.error().text().c_str());
        return 1;
    }
    const double millis = std::chrono::duration<double, std::milli>(stop - start).count();
    std::printf("%-28s %10s\n", "measure", "value");
    std::printf("%-28s %10zu\n", "frames made", grid->find("ids")->as_array().size());
    std::printf("%-28s %10.1f\n", "command (ms)", millis);
    std::printf("%-28s %10llu\n", "snapshots (revisions)",
                static_cast<unsigned long long>(s.active_doc()->revision - revision_before));
    std::printf("%-28s %10zu\n", "undo entries added", s.active_doc()->history->undo.size() - undo_before);
    std::printf("%-28s %10s\n", "goal < 1000 ms", millis < 1000.0 ? "met" : "missed");
    return 0;
}
