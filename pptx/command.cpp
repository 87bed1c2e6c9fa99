/*
 * Turns an export request into a presentation: the parameters become PptxOptions, items that must
 * go in as pictures are replaced on a flattened copy, and export_pptx runs on that copy or, when
 * nothing was picked, on the document itself. The parameters are checked before any item is
 * rendered, so a bad page list or line break mode costs no rendering. install puts
 * export_for_params among the session's exporters, which is how a request reaches it.
 */
#include "pptx/command.hpp"

#include <fmt/format.h>

#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "epub/command_walk.hpp"
#include "pdf/command.hpp"
#include "pdf/flatten.hpp"
#include "pptx/export.hpp"
#include "pptx/slide.hpp"
#include "engine/session.hpp"

namespace velmora_pptx::command {
namespace {

constexpr std::string_view kPptxCommand = "file.exportPptx";

// Params that are not an object, a missing key and a value of another type all give `otherwise`:
// with a default of true, the string "no" still counts as true.
bool pptx_bool_param(const base::json::Value& params, std::string_view key, bool otherwise) {
    const base::json::Value* v = params.is_object() ? params.find(key) : nullptr;
    return v != nullptr && v->is_bool() ? v->as_bool() : otherwise;
}

std::optional<std::string> pptx_text_param(const base::json::Value& params, std::string_view key) {
    const base::json::Value* v = params.is_object() ? params.find(key) : nullptr;
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->as_string();
}

}  // namespace

bool pptx_rasterized(const velmora_doc::Document& doc, const velmora_doc::item::Item& item, bool rasterize) {
    if (item.hidden) return false;
    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item.content)) {
        const velmora_doc::story::Story* story = doc.story(frame->story);
        // This test comes before the item's own export option, so a frame of a threaded story is
        // not picked even when that option asks for a picture.
        if (story != nullptr && story->frames.size() >= 2) return false;
    }
    // The item's own option wins over the request: with `rasterize` false, needs_raster is not
    // consulted, but an item marked for rasterizing is still replaced.
    return item.export_options.rasterize || (rasterize && slide::needs_raster(doc, item));
}

std::expected<velmora_engine::exporters::Exported, velmora_engine::EngineError> export_for_params(
    const velmora_engine::exporters::Request& request) {
    using velmora_engine::EngineError;
    const velmora_doc::Document& doc = request.doc;
    const base::json::Value& params = request.params;
    PptxOptions options;
    // An absent mode, or one that is not a string, leaves options.reflow at its default; a string
    // other than the two known words is an error.
    if (const auto mode = pptx_text_param(params, "lineBreaks")) {
        if (*mode != "keep" && *mode != "reflow") {
            return std::unexpected(EngineError::invalid_params(
                std::string(kPptxCommand), fmt::format("unknown lineBreaks `{}` (keep, reflow)", *mode)));
        }
        options.reflow = *mode == "reflow";
    }
    auto pages = velmora_pdf::command::pages_param(kPptxCommand, params, doc.page_count());
    if (!pages) return std::unexpected(pages.error());
    options.pages = std::move(*pages);
    options.title = pptx_text_param(params, "title");
    options.author = pptx_text_param(params, "author");
    options.embed_fonts = pptx_bool_param(params, "embedFonts", true);
    const bool rasterize = pptx_bool_param(params, "rasterize", true);

    velmora_compose::cache::Cache& cache = request.cache;
    const auto selected = velmora_epub::command::rasterize_where(
        doc, [&doc, rasterize](const velmora_doc::item::Item& item) { return pptx_rasterized(doc, item, rasterize); });
    std::optional<velmora_pdf::flatten::Passed> replaced;
    if (!selected.empty()) replaced = velmora_pdf::flatten::rasterize_items(doc, cache, selected, kPptxScale);
    // Refers to the document inside `replaced` when there is one, so `replaced` has to live until
    // the export has returned.
    const velmora_doc::Document& exported = replaced ? replaced->document : doc;
    auto made = export_pptx(exported, cache, options);
    if (!made) return std::unexpected(EngineError::doc(made.error().text()));
    velmora_engine::exporters::Exported out{std::move(made->bytes), std::move(made->warnings),
                                            base::json::Object{{"slides", made->slides}}};
    if (replaced && replaced->count > 0) out.warnings.push_back(fmt::format("{} object(s) went in as images", replaced->count));
    return out;
}

void install(velmora_engine::Session& session) { session.exporters->add("pptx", &export_for_params); }

}  // namespace velmora_pptx::command
