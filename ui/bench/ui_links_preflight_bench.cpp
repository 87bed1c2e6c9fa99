// The Links and Preflight panels per frame:
// - the Preflight panel, whose check runs in every frame it is drawn, on a
//   100-page document with 200 placed images and 50 stories (goal 8 ms a
//   frame);
// - the Links panel with 500 linked graphics whose files are on disk, in a
//   frame that takes "links.list" again (every 0.5 s while it is drawn; goal
//   5 ms), and in a frame that draws the kept list.
// Times are the thread's CPU time; reading the linked files is mostly the
// kernel's work on this thread, so it is counted.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/document/build.hpp"
#include "doc/document/document.hpp"
#include "engine/cmd/file/preflight.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "ui/bench/headless.hpp"
#include "ui/panels/properties/properties.hpp"

namespace {

namespace fs = std::filesystem;
using velmora_engine::Document;

void links_bench_report(const char* what, double ms, double goal) {
    std::printf("%-56s %8.3f ms (goal %g ms): %s\n", what, ms, goal, ms <= goal ? "met" : "MISSED");
}

// A document of `pages` single pages.
Document links_bench_document(std::uint64_t pages) {
    velmora_doc::build::NewDocument spec;
    spec.pages = pages;
    spec.facing_pages = false;
    return *Document::make(spec);
}

// A graphic frame on spread `spread` showing `asset` at 100 × 100 points.
void links_bench_graphic(Document& doc, std::size_t spread, velmora_doc::ids::AssetId asset, double x, double y) {
    auto item = velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Rectangle,
                                              velmora_geom::shapes::rectangle({x, y, x + 100, y + 100}));
    velmora_doc::item::Graphic graphic;
    graphic.asset = asset;
    graphic.size = {100, 100};
    item->content = graphic;
    (void)doc.insert_item(velmora_doc::edit::SpreadRef::doc(spread), std::move(*item), std::nullopt);
}

// An asset of `bytes` with a pixel size, linked to `link` when given.
velmora_doc::ids::AssetId links_bench_asset(Document& doc, const velmora_doc::Bytes& bytes, std::string name,
                                            std::optional<std::string> link) {
    velmora_doc::Asset asset;
    asset.id = doc.take_id();
    asset.name = std::move(name);
    asset.mime = "image/png";
    asset.link = std::move(link);
    asset.bytes = bytes;
    asset.pixels = std::pair<std::uint32_t, std::uint32_t>{200, 200};
    const auto id = asset.id;
    doc.assets.insert_or_assign(id, base::Shared<velmora_doc::Asset>(std::move(asset)));
    return id;
}

int preflight_frames(ImGuiContext* context) {
    Document doc = links_bench_document(100);
    const velmora_doc::Bytes bytes(std::vector<std::uint8_t>(2048, 0x5A));
    for (std::size_t k = 0; k < 200; ++k) {
        const auto asset = links_bench_asset(doc, bytes, fmt::format("image{}.png", k), std::nullopt);
        links_bench_graphic(doc, k / 2, asset, 40 + 200 * static_cast<double>(k % 2), 400);
    }
    // Every other story runs over its frame.
    std::string long_text;
    while (long_text.size() < 3000) long_text += "Preflight looks at every story of the document each frame. ";
    for (std::size_t k = 0; k < 50; ++k) {
        const std::string text = k % 2 == 0 ? long_text : fmt::format("Story {} fits its frame.", k);
        if (!doc.add_text_frame(velmora_doc::edit::SpreadRef::doc(k * 2), {40, 40, 560, 360}, doc.layers->front().id,
                                text, velmora_doc::story::ParaFormat{})) {
            std::fprintf(stderr, "text frame %zu failed\n", k);
            return 1;
        }
    }
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    app.session.add_document(velmora_engine::DocState(std::move(doc)));
    app.session.set_active(0);
    const auto issues = velmora_engine::cmd::preflight::check(app.session, 150);
    std::printf("%-56s %8zu\n", "  preflight findings", issues.size());
    const double ms = ui_bench::panel_frame_ms(context, 30, [&] { velmora_ui::panels::properties::preflight_panel(app); });
    links_bench_report("Preflight panel, 100 pages, 200 images, 50 stories", ms, 8);
    const double start = ui_bench::cpu_ms();
    for (int i = 0; i < 5; ++i) (void)velmora_engine::cmd::preflight::check(app.session, 150);
    std::printf("%-56s %8.3f ms\n", "  of which the check", (ui_bench::cpu_ms() - start) / 5);
    return 0;
}

int links_frames(ImGuiContext* context) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-links-bench-{}", ::getpid());
    fs::create_directories(dir);
    const std::vector<std::uint8_t> content(4096, 0x33);
    const velmora_doc::Bytes bytes(content);
    Document doc = links_bench_document(100);
    for (std::size_t k = 0; k < 500; ++k) {
        const std::string name = fmt::format("graphic{}.png", k);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        // Placed files are older than the listing; one written in the last
        // seconds is compared again on every listing.
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        const auto asset = links_bench_asset(doc, bytes, name, (dir / name).string());
        links_bench_graphic(doc, k / 5, asset, 40 + 100 * static_cast<double>(k % 5), 400);
    }
    velmora_ui::VelmoraApp app{velmora_engine::Session(velmora_engine::cmd::command_specs()), velmora_ui::Services{}};
    app.session.add_document(velmora_engine::DocState(std::move(doc)));
    app.session.set_active(0);
    const auto listed = app.session.execute("links.list", base::json::Value(base::json::Object{}));
    std::size_t ok = 0;
    if (listed && listed->is_array())
        for (const auto& entry : listed->as_array())
            if (const auto* status = entry.find("status"); status != nullptr && status->is_string() && status->as_string() == "ok") ++ok;
    std::printf("%-56s %8zu\n", "  links with the status ok", ok);

    const auto draw = [&] { velmora_ui::panels::properties::links_panel(app); };
    // Each frame 0.6 s after the last: the list is taken again every frame.
    ImGui::GetIO().DeltaTime = 0.6F;
    const double refresh = ui_bench::panel_frame_ms(context, 20, draw);
    ImGui::GetIO().DeltaTime = 1.0F / 60;
    const double kept = ui_bench::panel_frame_ms(context, 20, draw);
    links_bench_report("Links panel, 500 links, a frame that takes the list", refresh, 5);
    std::printf("%-56s %8.3f ms\n", "  a frame that draws the kept list", kept);
    const double start = ui_bench::cpu_ms();
    for (int i = 0; i < 5; ++i) (void)app.session.execute("links.list", base::json::Value(base::json::Object{}));
    std::printf("%-56s %8.3f ms\n", "  of which \"links.list\"", (ui_bench::cpu_ms() - start) / 5);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}

}  // namespace

int main() {
    ImGuiContext* context = ui_bench::headless_context();
    int failed = preflight_frames(context);
    failed |= links_frames(context);
    ImGui::DestroyContext(context);
    return failed;
}
