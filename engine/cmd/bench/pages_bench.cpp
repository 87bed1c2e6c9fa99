// The page commands on long documents: inserting 9,999 pages at once into a
// document without pages, and a document setup that gives every page a new
// width in a document of 9,999 pages and 20,000 items (goal for each: under
// 0.5 s). Both should grow in proportion to pages plus items: each is also
// run at a quarter of the size, and the ratio printed (about 4 is linear).
#include <chrono>
#include <cstdio>

#include "base/json/value.hpp"
#include "doc/item/item.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using velmora_engine::Document;
using Clock = std::chrono::steady_clock;

double run_ms(velmora_engine::Session& s, std::string_view command, const Value& params) {
    const auto start = Clock::now();
    auto done = s.execute(command, params);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!done) std::printf("%s failed: %s\n", std::string(command).c_str(), done.error().text().c_str());
    return ms;
}

velmora_engine::Session session_with(Document doc) {
    velmora_engine::Session s = velmora_engine::new_session();
    s.add_document(velmora_engine::DocState(std::move(doc)));
    return s;
}

double insert_ms(std::uint64_t pages) {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Insert"});
    if (!made) return -1;
    made->spreads = velmora_doc::SpreadList{};
    auto s = session_with(std::move(*made));
    return run_ms(s, "zavedu.pages.insert", Value(Object{{"count", Value(pages)}}));
}

double setup_ms(std::uint64_t pages, std::uint64_t items) {
    auto made = Document::make(velmora_doc::build::NewDocument{.title = "Setup", .pages = pages});
    if (!made) return -1;
    Document doc = std::move(*made);
    const std::size_t spreads = doc.spreads.size();
    for (std::uint64_t i = 0; i < items; ++i) {
        const double x = 36.0 + 10.0 * static_cast<double>(i % 40);
        auto item = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id,
                                                  velmora_doc::item::Shape::Rectangle,
                                                  velmora_geom::shapes::rectangle({x, 36, x + 50, 86}));
        if (item) (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(i % spreads), std::move(*item), {});
    }
    auto s = session_with(std::move(doc));
    return run_ms(s, "zavedu.documentSetup", Value(Object{{"width", Value(500.0)}}));
}

}  // namespace

int main() {
    std::printf("%-56s %12s %8s\n", "measure", "value", "goal");
    (void)insert_ms(10);  // the registry and the first session are made once, outside the measures
    const double insert_full = insert_ms(9999);
    const double insert_quarter = insert_ms(2500);
    std::printf("%-56s %12.1f %8s\n", "zavedu.pages.insert, count 9999 (ms)", insert_full,
                insert_full >= 0 && insert_full < 500 ? "met" : "missed");
    std::printf("%-56s %12.2f\n", "  ratio to count 2500", insert_full / insert_quarter);
    const double setup_full = setup_ms(9999, 20000);
    const double setup_quarter = setup_ms(2500, 5000);
    std::printf("%-56s %12.1f %8s\n", "zavedu.documentSetup width, 9999 pages, 20000 items (ms)", setup_full,
                setup_full >= 0 && setup_full < 500 ? "met" : "missed");
    std::printf("%-56s %12.2f\n", "  ratio to 2500 pages, 5000 items", setup_full / setup_quarter);
    return 0;
}
