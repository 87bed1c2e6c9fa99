// Damage regions after moving one item in a document of 500 spreads (999
// pages, 10 boxes and a text frame on each spread).
#include <benchmark/benchmark.h>

#include "color/swatch.hpp"
#include "doc/document/document.hpp"
#include "geom/shapes.hpp"
#include "render/damage.hpp"

namespace {

using velmora_doc::Document;
using velmora_doc::edit::SpreadRef;

// The same document on both sides of the edit, in the shared form that damage_with takes.
struct Pair {
    base::Shared<Document> before;
    base::Shared<Document> after;
};

// Built on the first call and kept for the life of the process, so further calls cost next to
// nothing.
const Pair& pair() {
    static const Pair p = [] {
        velmora_doc::build::NewDocument params;
        params.pages = 999;
        Document doc = Document::make(params).value();
        const auto layer = doc.layers->front().id;
        velmora_doc::ids::ItemId moved = 0;
        for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
            for (int i = 0; i < 10; ++i) {
                // Boxes are 30 points wide at steps of 40, which leaves gaps of 10: the first
                // spans 0 to 30, the last 360 to 390.
                auto item = velmora_doc::item::Item::make(
                                doc.take_id(), layer, velmora_doc::item::Shape::Rectangle,
                                velmora_geom::shapes::rectangle({40.0 * i, 40.0, 40.0 * i + 30, 70.0}))
                                .value();
                item.fill.make_mut().swatch = "[Black]";
                // Overwritten on each insertion, so it ends as the tenth box of the last spread.
                moved = doc.insert_item(SpreadRef::doc(s), std::move(item), std::nullopt).value();
            }
            (void)doc.add_text_frame(SpreadRef::doc(s), {40, 100, 400, 600}, layer, "Text of the spread", {});
        }
        Pair out{base::Shared<Document>(doc), {}};
        // The edit is made on a copy, so the two documents differ in the transform of one item,
        // shifted 12 points to the right after its own transform.
        Document changed = *out.before;
        velmora_doc::item::Item* item = changed.item_mut(moved);
        (void)item->set_xf(velmora_geom::Affine::translate({12, 0}) * item->xf);
        out.after = base::Shared<Document>(std::move(changed));
        return out;
    }();
    return p;
}

void BM_DamageAfterMove(benchmark::State& state) {
    // Fetched before the timing loop, which keeps the building of the documents out of the
    // measurement.
    const Pair& p = pair();
    std::size_t rects = 0;
    for (auto _ : state) {
        const auto damage = velmora_render::damage::damage_with(p.before, p.after, nullptr);
        // No result counts as 0 rectangles; the counter shows the value of the last iteration.
        rects = damage ? damage->size() : 0;
        benchmark::DoNotOptimize(rects);
    }
    state.counters["spreads"] = static_cast<double>(p.after->spreads.size());
    state.counters["rects"] = static_cast<double>(rects);
}
BENCHMARK(BM_DamageAfterMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
