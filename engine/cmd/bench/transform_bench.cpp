// Two costs of the transform work that run often:
// - the flexible-layout sync every edit ends with, after an edit that changed
//   nothing: 10,000 items on 200 spreads without containers (goal under 1 ms,
//   every spread record left shared), and the same with one container per
//   spread (each laid out again, as the sync has no dirty tracking);
// - one live preview of Step and Repeat: a group of 10 items at count 90
//   (990 items made), run as the dialog's preview runs it (goal under 50 ms).
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using velmora_doc::item::Item;
using velmora_doc::item::Shape;
using velmora_engine::Document;
using Clock = std::chrono::steady_clock;

Item bench_frame(std::uint64_t id, double x, double y) {
    auto made = Item::make(id, 0, Shape::Rectangle, velmora_geom::shapes::rectangle({x, y, x + 20, y + 20}));
    return made ? *made : Item();
}

Document bench_document(bool containers) {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Sync", .pages = 200, .facing_pages = false});
    Document doc = made ? std::move(*made) : Document();
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        const auto ref = velmora_doc::edit::SpreadRef::doc(s);
        for (int i = 0; i < 50; ++i) {
            Item frame = bench_frame(doc.take_id(), 10.0 * (i % 10), 30.0 * (i / 10));
            if (containers && i == 0) {
                (void)frame.set_group({base::Shared<Item>(bench_frame(doc.take_id(), 0, 0)),
                                       base::Shared<Item>(bench_frame(doc.take_id(), 0, 0))});
                frame.flex = velmora_doc::flex::FlexZavedu{};
            }
            (void)doc.insert_item(ref, std::move(frame), {});
        }
    }
    velmora_engine::cmd::flex::sync(doc);  // laid out once, as every saved document is
    return doc;
}

// Microseconds per sync of a fresh copy of `doc`, and whether the copy still
// shares every spread record with `doc` afterwards.
std::pair<double, bool> time_sync(const Document& doc) {
    constexpr int kRounds = 200;
    double total = 0;
    bool shared = true;
    for (int round = 0; round < kRounds; ++round) {
        Document copy = doc;
        const auto start = Clock::now();
        velmora_engine::cmd::flex::sync(copy);
        total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        for (std::size_t s = 0; s < doc.spreads.size(); ++s) shared = shared && copy.spreads[s].ptr_eq(doc.spreads[s]);
    }
    return {total / kRounds, shared};
}

}  // namespace

int main() {
    std::printf("%-48s %12s %8s\n", "measure", "value", "goal");
    const auto [plain_us, plain_shared] = time_sync(bench_document(false));
    std::printf("%-48s %12.1f %8s\n", "sync, 10,000 items, no containers (us)", plain_us,
                plain_us < 1000.0 && plain_shared ? "met" : "missed");
    std::printf("%-48s %12s\n", "  every spread left shared", plain_shared ? "yes" : "no");
    const auto [flex_us, flex_shared] = time_sync(bench_document(true));
    std::printf("%-48s %12.1f %8s\n", "sync, 10,000 items, 200 containers (us)", flex_us, "-");
    std::printf("%-48s %12.2f\n", "  ratio to no containers", flex_us / plain_us);
    std::printf("%-48s %12s\n", "  every spread left shared", flex_shared ? "yes" : "no");

    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Repeat"});
    if (!made) return 1;
    velmora_engine::Session s = velmora_engine::new_session();
    s.add_document(velmora_engine::DocState(std::move(*made)));
    base::json::Array members;
    for (int i = 0; i < 10; ++i) {
        base::json::Array rect{base::json::Value(10.0 * i), base::json::Value(0.0), base::json::Value(10.0 * i + 8),
                               base::json::Value(8.0)};
        auto frame = s.execute("frame.create", base::json::Value(base::json::Object{{"rect", base::json::Value(rect)}}));
        if (!frame) return 1;
        members.push_back(*frame->find("id"));
    }
    if (!s.execute("object.group", base::json::Value(base::json::Object{{"ids", base::json::Value(members)}}))) return 1;
    const base::json::Value params(base::json::Object{{"count", base::json::Value(std::uint64_t{90})},
                                                      {"dx", base::json::Value(1.0)},
                                                      {"dy", base::json::Value(1.0)}});
    if (!s.begin_interaction("Step and Repeat")) return 1;
    constexpr int kPreviews = 20;
    double total = 0;
    for (int i = 0; i < kPreviews; ++i) {
        const auto start = Clock::now();
        if (!s.preview("edit.stepAndRepeat", params)) return 1;
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    s.cancel_interaction();
    const double per_preview = total / kPreviews;
    std::printf("%-48s %12.2f %8s\n", "step and repeat preview, 10 items x 90 (ms)", per_preview,
                per_preview < 50.0 ? "met" : "missed");
    return 0;
}
