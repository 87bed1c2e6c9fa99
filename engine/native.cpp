/*
 * Keeps one process-wide set of functions for saving, loading and font loading, guarded by a
 * mutex. `save`, `load` and `load_fonts` each take a copy of that set and call through it. Until
 * `install` replaces them, the first two lead to the built-in versions, which turn format errors
 * into plain text.
 */
#include "engine/native.hpp"

#include <mutex>

#include "engine/reach.hpp"
#include "format/format.hpp"

namespace velmora_engine::native {

namespace {

std::mutex& codec_lock() {
    static std::mutex lock;
    return lock;
}

Codec& installed_codec() {
    static Codec codec{&builtin_save, &builtin_load, nullptr};
    return codec;
}

Codec current_codec() {
    // The result is a copy, so the lock is released before any codec function runs; such a
    // function may take long or call `install` without blocking on this mutex.
    std::lock_guard guard(codec_lock());
    return installed_codec();
}

}  // namespace

void install(Codec codec) {
    std::lock_guard guard(codec_lock());
    Codec& current = installed_codec();
    if (codec.save) current.save = std::move(codec.save);
    if (codec.load) current.load = std::move(codec.load);
    if (codec.load_fonts) current.load_fonts = std::move(codec.load_fonts);
}

std::expected<std::vector<std::uint8_t>, std::string> save(const Document& doc, base::zip::PackedCache& packs) {
    return current_codec().save(doc, packs);
}

std::expected<Document, std::string> load(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings) {
    return current_codec().load(bytes, warnings);
}

std::shared_ptr<const FontScope> load_fonts(Document& doc, const std::filesystem::path& file) {
    const Codec codec = current_codec();
    // Until a font loader is installed, the result is null.
    return codec.load_fonts ? codec.load_fonts(doc, file) : nullptr;
}

std::expected<std::vector<std::uint8_t>, std::string> builtin_save(const Document& doc, base::zip::PackedCache& packs) {
    auto bytes = velmora_format::save(doc, packs);
    if (!bytes) return std::unexpected(bytes.error().text());
    return std::move(*bytes);
}

std::expected<Document, std::string> builtin_load(std::span<const std::uint8_t> bytes,
                                                  std::vector<std::string>* warnings) {
    auto loaded = velmora_format::load_with_warnings(bytes);
    if (!loaded) return std::unexpected(loaded.error().text());
    // Numbers an older program stored past their ranges, which drawing and export cannot take.
    std::vector<std::string> moved = reach::bring_within_ranges(loaded->document);
    // Texts are appended, the reader's warnings first and the range corrections after them. With
    // null they are dropped, but the numbers have been brought into range all the same.
    if (warnings != nullptr) {
        for (std::string& warning : loaded->warnings) warnings->push_back(std::move(warning));
        for (std::string& warning : moved) warnings->push_back(std::move(warning));
    }
    return std::move(loaded->document);
}

}  // namespace velmora_engine::native
