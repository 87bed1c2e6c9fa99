// The command surface under random and hostile parameters: the seeds that
// once found a fault, then fresh seeds for as long as it is given (ctest runs
// it as velmora_command_surface for 60 s; scripts/fuzz command_surface
// SECONDS for longer).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/cmd/tests/command_surface.hpp"
#include "engine/cmd/tests/helpers.hpp"
#include "engine/reach.hpp"

namespace engine_cmd_test {
namespace {

// A seed with the number of steps it runs (0: as many as VELMORA_SURFACE_STEPS).
struct Seed {
    std::uint64_t seed = 0;
    std::size_t steps = 0;
};

// "a,b:n,c-d,…": seeds, each with its own number of steps after a colon, and
// runs of seeds from c to d.
std::vector<Seed> seed_list(const char* text) {
    std::vector<Seed> seeds;
    for (const char* at = text; *at != '\0';) {
        if (*at < '0' || *at > '9') {
            ++at;
            continue;
        }
        char* end = nullptr;
        const std::uint64_t seed = std::strtoull(at, &end, 10);
        at = end;
        if (*at == '-' && at[1] >= '0' && at[1] <= '9') {
            const std::uint64_t last = std::strtoull(at + 1, &end, 10);
            for (std::uint64_t each = seed; each < last; ++each) seeds.push_back({each, 0});
            at = end;
            seeds.push_back({last, 0});
            continue;
        }
        seeds.push_back({seed, 0});
        if (*at == ':') {
            seeds.back().steps = std::strtoull(at + 1, &end, 10);
            at = end == at + 1 ? at + 1 : end;
        }
    }
    return seeds;
}

// Seeds that once found a fault, run first every time (a change of the
// driver's choices sends them elsewhere: the list is renewed with it):
// 1266728020791808467 a data merge filling a QR code into a threaded text
// frame makes a document that cannot be saved, then an edit that fails during
// a merge preview ends the preview; 9127906157209349487 a transform that is not finite stops the PDF
// export; 13286279334502332758 a text frame gutter of 1e308 stops the PDF
// export; 11303137536605115286 a QR code filled into a group holding a text
// frame leaves its story naming a frame that is gone; 11532845201081738990 a
// gradient's end point of 1e308 stops the PDF export; 5771978152447047861 a
// table's space after of -1e308 stops the PDF export; 16634810420067140469
// and 8179869273247470679, faults of the driver's own (an undo after a merge
// preview ended gives back the unfilled template; a sheared frame's bounds
// reach a page its outline misses); 15524585454086631445 a text frame shrunk
// to a point, scaled about it by 1e39, stops the PDF export;
// 3010849240302442891 a footnote space of -1e308 stops the PDF export;
// 13529662620071401954 a form field's text size of 1e20 makes a PDF qpdf refuses;
// 561 a placed PDF page that ends the program inside Poppler; 581 a column
// width of -1e308 taken, then distributed as infinity. The driver's hostile
// values of each parameter's own type, since, send them all elsewhere: with
// them 15524585454086631445 finds a `cell` of flex.set past 0..8 once its
// check is gone (an out-of-bounds read); 7420795173655181872 a fault of the
// page check's own (a frame holding a group clips it to its outline, and the
// check expected ink from a member outside it); 4880668427554307615 another
// (a picture whose bytes are not the PNG its type names draws nothing).
const std::vector<Seed> kFoundFaults = {{1266728020791808467U}, {9127906157209349487U}, {13286279334502332758U},
                                        {11303137536605115286U}, {11532845201081738990U}, {5771978152447047861U},
                                        {16634810420067140469U}, {8179869273247470679U},
                                        {15524585454086631445U}, {3010849240302442891U},
                                        {13529662620071401954U}, {561U}, {581U}, {7420795173655181872U},
                                        {4880668427554307615U}};

// VELMORA_SURFACE_SECONDS=n: the seeds that found faults, then fresh seeds
// until n seconds have passed. VELMORA_SURFACE_SEEDS="a,b" (or "1-1000") runs
// those seeds alone, VELMORA_SURFACE_STEPS steps each (250 unless set), or as many as a
// seed's own count after a colon ("a:84"): a failure names both, to replay it.
TEST(CommandSurface, RandomCommandsKeepEveryDocumentUndoableSavableAndDrawable) {
    const char* seconds_given = std::getenv("VELMORA_SURFACE_SECONDS");
    const char* seeds_given = std::getenv("VELMORA_SURFACE_SEEDS");
    if (seconds_given == nullptr && seeds_given == nullptr) {
        GTEST_SKIP() << "set VELMORA_SURFACE_SECONDS or VELMORA_SURFACE_SEEDS (ctest runs it as velmora_command_surface)";
    }
    const char* steps_given = std::getenv("VELMORA_SURFACE_STEPS");
    const std::size_t steps = steps_given ? std::strtoull(steps_given, nullptr, 10) : 250;
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + std::chrono::seconds(seconds_given ? std::strtoull(seconds_given, nullptr, 10) : 0);
    std::vector<Seed> seeds = seeds_given ? seed_list(seeds_given) : kFoundFaults;
    std::random_device fresh;
    std::size_t commands = 0;
    for (std::size_t i = 0; seeds_given ? i < seeds.size() : (i < seeds.size() || std::chrono::steady_clock::now() < until); ++i) {
        const bool listed = i < seeds.size();
        const std::uint64_t seed = listed ? seeds[i].seed : (std::uint64_t{fresh()} << 32 | fresh());
        // Each seed is named before it runs: a sanitizer's report ends the process before any message.
        std::fprintf(stderr, "%s seed %llu\n", listed ? "listed" : "fresh", static_cast<unsigned long long>(seed));
        command_surface::Driver driver;
        commands = driver.commands();
        command_surface::Choices choices(seed);
        const std::size_t own = listed && seeds[i].steps != 0 ? seeds[i].steps : steps;
        const auto seed_started = std::chrono::steady_clock::now();
        const auto failed = driver.run(choices, own, 50, listed ? std::nullopt : std::optional(until));
        if (std::getenv("VELMORA_SURFACE_TRACE")) {
            std::fprintf(stderr, "seed %llu: %zu steps in %.1f s\n", static_cast<unsigned long long>(seed), driver.steps_run(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - seed_started).count());
        }
        EXPECT_FALSE(failed) << "seed " << seed << " (replay: VELMORA_SURFACE_SEEDS=" << seed
                             << " VELMORA_SURFACE_STEPS=" << driver.steps_run() << "), "
                             << static_cast<int>(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count())
                             << " s into the run: " << failed.value_or("");
    }
    std::printf("%s\n", command_surface::coverage().line(commands).c_str());
    std::printf("command surface: %.0f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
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

// Each parameter text gives its keys (alternatives and keys that go
// together), whether they may be left out, and the text of their type.
TEST(CommandSurface, ParametersComeFromTheParameterText) {
    struct Case {
        const char* text;
        std::vector<std::string> keys;  // "a+b" together, "a|b" alternatives, "?" optional
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"{dx, dy, copy?: bool, ids?, toSpread?} → {moved, ids}", {"dx", "dy", "copy?", "ids?", "toSpread?"},
         {"()", "()", "bool", "()", "()"}},
        {"{spread?: index | {kind: doc|parent, index}, rect: [x0,y0,x1,y1] (spread coords)}", {"spread?", "rect"},
         {"index | {kind: doc|parent, index}", "[x0,y0,x1,y1] (spread coords)"}},
        {"{path | base64+name, fit?: proportional|fill (default proportional)}", {"path|base64+name", "fit?"},
         {"()", "proportional|fill (default proportional)"}},
        {"{tag | null (untag)}", {"tag"}, {"(untag)"}},
        {"{xRelative?/yRelative?: anchor|textFrame, spaceBetween? (pt)}", {"xRelative|yRelative?", "spaceBetween?"},
         {"anchor|textFrame", "(pt)"}},
        {"{} → re-read the linked file", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys, types;
        for (const auto& param : command_surface::params_of(c.text)) {
            std::string shown;
            for (const auto& together : param.keys) {
                std::string joined;
                for (const auto& key : together) joined += (joined.empty() ? "" : "+") + key;
                shown += (shown.empty() ? "" : "|") + joined;
            }
            keys.push_back(shown + (param.optional ? "?" : ""));
            types.push_back(param.type);
        }
        EXPECT_EQ(keys, c.keys) << c.text;
        EXPECT_EQ(types, c.types) << c.text;
    }
}

}  // namespace
}  // namespace engine_cmd_test
