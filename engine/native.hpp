// The native document file as the engine's crash recovery writes and reads it:
// the document's bytes (`save`), the document back from them (`load`), and the
// document fonts beside a file (`load_fonts`).
//
// The native format (format/) and the file commands that load document fonts
// are not part of the engine yet. Until they are, `install` lets them supply
// these functions, and the engine falls back on a STAND-IN codec for its own
// stand-in document (a zip of the same layout: "mimetype", "meta.json",
// "document.json" and "assets/{id}.{ext}"). When format/ lands, `save` and
// `load` become velmora_format::save / load and this seam goes.
//
// Packed asset entries: `save` receives a cache of packed zip entries
// (base/zip/packed.hpp) that lives between checkpoints. A native writer that
// adds each asset through it compresses an asset only when its bytes are
// another buffer than last time, so a checkpoint of an unchanged document with
// large assets costs a copy of their packed bytes, not a new deflate run.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/zip/packed.hpp"
#include "engine/document.hpp"

namespace velmora_engine {
class FontScope;
}

namespace velmora_engine::native {

using SaveFn = std::function<std::expected<std::vector<std::uint8_t>, std::string>(const Document&,
                                                                                   base::zip::PackedCache&)>;
using LoadFn = std::function<std::expected<Document, std::string>(std::span<const std::uint8_t>)>;
// The document fonts beside a document's file, loaded into a font scope that
// the document records; none when no scope was made. Never fails.
using LoadFontsFn = std::function<std::shared_ptr<const FontScope>(Document&, const std::filesystem::path&)>;

struct Codec {
    SaveFn save;
    LoadFn load;
    LoadFontsFn load_fonts;
};

// Process-wide; an empty member leaves the function as it was.
void install(Codec codec);

// Failures are display texts (the format error's).
std::expected<std::vector<std::uint8_t>, std::string> save(const Document& doc, base::zip::PackedCache& packs);
std::expected<Document, std::string> load(std::span<const std::uint8_t> bytes);
std::shared_ptr<const FontScope> load_fonts(Document& doc, const std::filesystem::path& file);

}  // namespace velmora_engine::native

namespace velmora_engine::standin {

// STAND-IN codec for the stand-in document, in the native file's layout.
std::expected<std::vector<std::uint8_t>, std::string> save_native(const Document& doc, base::zip::PackedCache& packs);
std::expected<Document, std::string> load_native(std::span<const std::uint8_t> bytes);

}  // namespace velmora_engine::standin
