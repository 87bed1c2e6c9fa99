// The command surface under random and hostile parameters, for a bounded
// number of steps from fixed seeds (scripts/fuzz command_surface runs it for
// as long as asked).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/cmd/tests/command_surface.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/reach.hpp"

namespace engine_cmd_test {
namespace {

TEST(CommandSurface, RandomCommandsKeepEveryDocumentUndoableSavableAndDrawable) {
    // VELMORA_SURFACE_SEEDS=n runs seeds 1 to n, from VELMORA_SURFACE_FIRST on
    // when that is set; unless set, seeds 1 to 3 and the seeds that once
    // found a fault: 110 and 271 delete the last frame showing a placed file
    // of the sample (its asset stays in the document, and out of the file).
    const char* given = std::getenv("VELMORA_SURFACE_SEEDS");
    const char* first_given = std::getenv("VELMORA_SURFACE_FIRST");
    std::vector<std::uint64_t> seeds;
    if (given != nullptr) {
        const std::uint64_t first = first_given ? std::strtoull(first_given, nullptr, 10) : 1;
        for (std::uint64_t n = 0; n < std::strtoull(given, nullptr, 10); ++n) seeds.push_back(first + n);
    } else {
        seeds = {1, 2, 3, 110, 271};
    }
    for (const std::uint64_t seed : seeds) {
        command_surface::Driver driver;
        command_surface::Choices choices(seed);
        const char* every = std::getenv("VELMORA_SURFACE_EVERY");  // steps between round trips, 50 unless set
        const auto failed = driver.run(choices, 150, every ? std::strtoull(every, nullptr, 10) : 50);
        EXPECT_FALSE(failed) << "seed " << seed << ": " << failed.value_or("");
        // The parameters reach past the first refusals often enough to edit.
        EXPECT_GT(driver.succeeded(), 10U) << "seed " << seed;
        std::printf("seed %llu: %zu of 150 steps succeeded, %zu undone and redone\n", static_cast<unsigned long long>(seed),
                    driver.succeeded(), driver.round_trips());
    }
}

// Effect lengths past reach are refused (drawing works out blur radii from
// them); the largest within reach are stored and the page still draws.
TEST(CommandSurface, EffectLengthsPastReachAreRefusedAndTheLargestWithinStillDraw) {
    Session s = session_with_document();
    ASSERT_TRUE(s.execute("frame.create", json(R"({"rect": [36, 36, 136, 136]})")));
    const std::string refused = std::string(velmora_engine::reach::kCoordinateOutOfRange);
    for (const char* command : {"object.outerGlow", "object.dropShadow", "object.innerGlow", "object.innerShadow"}) {
        EXPECT_EQ(error_text(s.execute(command, json(R"({"on": true, "size": 1e308})"))),
                  fmt::format("invalid parameters for `{}`: {}", command, refused));
        ASSERT_TRUE(s.execute(command, json(R"({"on": true, "size": 1e10, "distance": 1e10, "spread": 50})")))
            << command;
    }
    EXPECT_FALSE(s.execute("object.feather", json(R"({"width": 1e308})")));
    ASSERT_TRUE(s.execute("object.feather", json(R"({"width": 1e10})")));
    velmora_render::Renderer renderer;
    velmora_render::NoCompositions compositions;
    const auto image = renderer.render_page(*s.active_doc()->doc, compositions, 0, false, 0.5,
                                            velmora_render::RenderOptions::page_default());
    ASSERT_TRUE(image);
    EXPECT_GT(image->width, 0U);
}

TEST(CommandSurface, ParameterKeysComeFromTheParameterText) {
    EXPECT_EQ(command_surface::keys_of("{dx, dy, copy?: bool, ids?, toSpread?} → {moved, ids}"),
              (std::vector<std::string>{"dx", "dy", "copy", "ids", "toSpread", "moved"}));
    EXPECT_EQ(command_surface::keys_of("{spread?: index | {kind: doc|parent, index}, rect: [x0,y0,x1,y1]}"),
              (std::vector<std::string>{"spread", "kind", "index", "rect"}));
}

}  // namespace
}  // namespace engine_cmd_test
