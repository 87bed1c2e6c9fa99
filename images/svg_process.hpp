// Placed SVG files and placed PDF pages read and drawn in a helper process
// (velmora-svg-helper), within a time and memory budget: a file that makes the
// SVG library or Poppler crash, run for minutes or take all memory ends only
// the helper, and the caller gets the reason as text.
//
// The helper is found through VELMORA_SVG_HELPER, else beside the running
// program, else in the "bin" folder beside the running program's folder (the
// build tree's tests, benchmarks and fuzz targets). The compiled-in faces are
// written once a program run into a folder its helpers share (see
// svg_helper_folder). Each call runs one helper process; the caller's thread waits for it, so callers that must not wait
// (the canvas) call from a worker of their own.
//
// Graphics that failed (for any reason but a cancellation) are remembered by
// content and page (bad_graphic), so the commands that list links and the
// preflight can name them.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/images.hpp"
#include "images/svg.hpp"

namespace velmora_images {

struct SvgBudget {
    // Wall-clock time the helper may take, start to answer.
    std::uint32_t milliseconds = 10'000;
    // Resident memory the helper may use; 0 for a budget that grows with the
    // work asked for (the pixels of a raster).
    std::uint64_t memory = 0;
    // Set by another thread to stop the work early (as base::cancel::ENDING
    // stops all of it).
    const std::atomic<bool>* cancel = nullptr;
};

// The document size in CSS pixels.
struct SvgSize {
    float width = 0.0f;
    float height = 0.0f;
};

[[nodiscard]] std::optional<std::filesystem::path> svg_helper_path();

// The folder this program run's helpers share (the compiled-in faces, written
// once, and their temporary files), made on first use in the temporary folder
// and removed at exit; empty when it could not be made.
[[nodiscard]] std::filesystem::path svg_helper_folder();

// Removes this run's folder now, for a program that ends without its exit
// handlers (_exit); helpers still running lose their temporary files.
void remove_svg_helper_folder();

// Removes the helpers' folders in `temp` that programs which have gone left
// behind (a program killed before its exit handlers ran); the folders of
// programs still running stay. The number removed.
std::size_t remove_stale_svg_folders(const std::filesystem::path& temp);

[[nodiscard]] std::expected<SvgSize, std::string> svg_size(Bytes bytes, const SvgBudget& budget = {});

// The document scaled so that its longer side is `largest_side` pixels.
[[nodiscard]] std::expected<PremultipliedImage, std::string> render_svg(Bytes bytes, std::uint32_t largest_side,
                                                                        SvgBudget budget = {});

// The document as a one-page PDF of its size in points.
[[nodiscard]] std::expected<SvgPdfDrawing, std::string> svg_pdf(Bytes bytes, SvgBudget budget = {});

// One answer of the helper: the line after "ok " and the bytes that follow it.
struct HelperAnswer {
    std::string head;
    std::vector<std::uint8_t> body;
};

// Runs one helper over `request` (a line naming the work) and `bytes`, within
// the budget (a memory of 0: twice what a helper needs before any work);
// `reader` names the library in the reasons ("the PDF reader stopped (…)").
// The answer's body is at most `body_cap` bytes. A failure other than a
// cancellation is noted as a bad graphic of `bytes` and `page`.
[[nodiscard]] std::expected<HelperAnswer, std::string> run_helper(std::string_view request, Bytes bytes,
                                                                  const SvgBudget& budget, std::uint64_t body_cap,
                                                                  std::string_view reader, std::uint32_t page = 0);

// What a helper needs before any work: the program, its libraries and the fonts.
inline constexpr std::uint64_t kHelperBaseMemory = std::uint64_t{384} << 20;

// Graphics that cannot be drawn, by content and page (always 0 but for a PDF
// file): the reason the last attempt gave.
void note_bad_graphic(Bytes bytes, std::string reason, std::uint32_t page = 0);
[[nodiscard]] std::optional<std::string> bad_graphic(Bytes bytes, std::uint32_t page = 0);
void forget_bad_graphic(Bytes bytes, std::uint32_t page = 0);

}  // namespace velmora_images
