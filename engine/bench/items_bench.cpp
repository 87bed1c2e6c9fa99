// Commands over 10,000 frames on one spread, run in the session itself (no
// window, no control port): align, move, distribute and copy of all of them,
// each the median of five runs (every run kept in the undo history, as in the
// program), and the document's consistency check over those items, which
// these edits no longer run. What the same commands cost measured from
// outside (`scripts/bench catalogue`) beyond these figures is the port and
// the interface frame that serves the request. Goal: each under 100 ms.
//
// Then the page grows to 100,000 frames, where one frame made, one moved and
// the undo and redo of each should cost what the change costs, not what the
// page holds; and so should the first move after the page is saved and
// opened again. Goal: each under 5 ms.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json/parse.hpp"
#include "compose/flow/bench/bench_text.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"

namespace {

using base::json::Value;
using velmora_compose::bench_text::median;
using velmora_compose::bench_text::ms_since;
using velmora_engine::Session;

Value parsed(const std::string& text) { return *base::json::parse(text); }

std::string ids_json(const std::vector<std::uint64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
    return out + "]";
}

double timed(Session& s, const char* command, const Value& params) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.execute(command, params)) return -1;
        times.push_back(ms_since(start));
    }
    return median(times);
}

}  // namespace

int main() {
    Session s = velmora_engine::new_session();
    if (!s.execute("file.new", parsed(R"({"pages":1})"))) return 1;
    std::vector<std::uint64_t> ids;
    for (int r = 0; r < 10; ++r) {
        const int y = 60 + r * 50;
        auto made = s.execute("frame.create", parsed("{\"rect\":[40," + std::to_string(y) + ",44," +
                                                     std::to_string(y + 4) + "],\"content\":\"unassigned\"}"));
        if (!made) return 1;
        const std::uint64_t first = made->find("id")->as_u64();
        ids.push_back(first);
        auto copies = s.execute("edit.stepAndRepeat",
                                parsed("{\"count\":999,\"dx\":0.5,\"dy\":0,\"ids\":[" + std::to_string(first) + "]}"));
        if (!copies) return 1;
        for (const Value& id : copies->find("ids")->as_array()) ids.push_back(id.as_u64());
    }
    std::printf("%zu frames on one spread\n\n", ids.size());
    const std::string all = ids_json(ids);
    const auto row = [](const char* what, double ms) {
        std::printf("%-40s %9.2f ms   goal %6.1f ms  %s\n", what, ms, 100.0, ms >= 0 && ms <= 100 ? "ok" : "SLOW");
    };
    row("object.align, 10,000 ids", timed(s, "object.align", parsed("{\"edge\":\"left\",\"to\":\"page\",\"ids\":" + all + "}")));
    row("transform.move, 10,000 ids", timed(s, "transform.move", parsed("{\"dx\":1,\"dy\":0,\"ids\":" + all + "}")));
    row("object.distribute, 10,000 ids",
        timed(s, "object.distribute", parsed("{\"axis\":\"horizontal\",\"ids\":" + all + "}")));
    (void)s.execute("selection.set", parsed("{\"ids\":" + all + "}"));
    row("edit.copy, 10,000 selected", timed(s, "edit.copy", Value()));
    {
        const auto& doc = *s.active_doc()->doc;
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            (void)doc.check();
            times.push_back(ms_since(start));
        }
        std::printf("%-40s %9.2f ms   (not run after these edits, which keep all it reads)\n",
                    "the consistency check, 10,000 items", median(times));
    }
    for (int r = 10; r < 100; ++r) {
        const int y = 60 + (r % 40) * 12;
        auto made = s.execute("frame.create", parsed("{\"rect\":[40," + std::to_string(y) + ",44," +
                                                     std::to_string(y + 4) + "],\"content\":\"unassigned\"}"));
        if (!made) return 1;
        if (!s.execute("edit.stepAndRepeat", parsed("{\"count\":999,\"dx\":0.5,\"dy\":0,\"ids\":[" +
                                                    std::to_string(made->find("id")->as_u64()) + "]}")))
            return 1;
    }
    std::printf("\n100,000 frames on one spread\n\n");
    const auto small = [](const char* what, double ms) {
        std::printf("%-40s %9.2f ms   goal %6.1f ms  %s\n", what, ms, 5.0, ms >= 0 && ms <= 5 ? "ok" : "SLOW");
    };
    const Value one_frame = parsed(R"({"rect":[300,300,320,320],"content":"unassigned"})");
    small("frame.create, among 100,000", timed(s, "frame.create", one_frame));
    const Value one_move = parsed("{\"dx\":1,\"dy\":0,\"ids\":[" + std::to_string(ids.front()) + "]}");
    small("transform.move of one, among 100,000", timed(s, "transform.move", one_move));
    small("edit.undo of one move, among 100,000", timed(s, "edit.undo", Value(base::json::Object{})));
    small("edit.redo of one move, among 100,000", timed(s, "edit.redo", Value(base::json::Object{})));

    // The same page saved and opened again: what the first edit after the
    // open builds that the open did not.
    const std::string path = "/tmp/velmora-items-bench-" + std::to_string(::getpid()) + ".velmora";
    if (!s.execute("file.saveAs", parsed("{\"path\":\"" + path + "\"}"))) return 1;
    (void)s.execute("file.close", Value(base::json::Object{}));
    if (!s.execute("file.open", parsed("{\"path\":\"" + path + "\"}"))) return 1;
    std::remove(path.c_str());
    const auto first = std::chrono::steady_clock::now();
    if (!s.execute("transform.move", one_move)) return 1;
    small("transform.move of one, first after open", ms_since(first));
    small("transform.move of one, after that", timed(s, "transform.move", one_move));
    return 0;
}
