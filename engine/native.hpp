// The native document file as the engine's crash recovery writes and reads it:
// the document's bytes (`save`), the document back from them (`load`), and the
// document fonts beside a file (`load_fonts`).
//
// The file commands that load document fonts supply `load_fonts` through
// `install`; tests may replace `save` and `load` the same way.
//
// Packed asset entries: `save` receives a cache of packed zip entries
// (base/zip/packed.hpp) that lives between checkpoints. A native writer that
// adds each asset through it compresses an asset only when its bytes are
// another buffer than last time, so a checkpoint of an unchanged document with
// large assets costs a copy of their packed bytes, not a new deflate run. The
// writer sweeps the cache after each archive (base/zip/packed.hpp), so every
// document checkpoints through a cache of its own.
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
// What the reader could not take in (an asset entry it could not read) goes
// into the list of warnings when one is given.
using LoadFn = std::function<std::expected<Document, std::string>(std::span<const std::uint8_t>,
                                                                  std::vector<std::string>*)>;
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
std::expected<Document, std::string> load(std::span<const std::uint8_t> bytes,
                                          std::vector<std::string>* warnings = nullptr);
std::shared_ptr<const FontScope> load_fonts(Document& doc, const std::filesystem::path& file);

// The native file module's writer and reader (velmora_format), which `save`
// and `load` use unless something else was installed.
std::expected<std::vector<std::uint8_t>, std::string> builtin_save(const Document& doc, base::zip::PackedCache& packs);
std::expected<Document, std::string> builtin_load(std::span<const std::uint8_t> bytes,
                                                  std::vector<std::string>* warnings);

}  // namespace velmora_engine::native
