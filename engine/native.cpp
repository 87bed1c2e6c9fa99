#include "engine/native.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "base/json/text.hpp"
#include "base/zip/reader.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"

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

std::expected<Document, std::string> load(std::span<const std::uint8_t> bytes) { return current_codec().load(bytes); }

std::shared_ptr<const FontScope> load_fonts(Document& doc, const std::filesystem::path& file) {
    const Codec codec = current_codec();
    return codec.load_fonts ? codec.load_fonts(doc, file) : nullptr;
}

}  // namespace velmora_engine::native

// Until the native file module is linked, the engine writes the document in
// the native file's layout itself.
namespace velmora_engine::native {
namespace {

constexpr std::uint64_t kNativeJsonLimit = std::uint64_t{256} << 20;
constexpr std::uint64_t kNativeAssetLimit = std::uint64_t{1} << 30;
constexpr std::uint64_t kNativeReadBudget = std::uint64_t{4} << 30;

struct NativeAssetForm {
    std::string_view media_type;
    std::string_view extension;
    base::zip::Method method;
};

constexpr NativeAssetForm kNativeAssetForms[] = {
    {"image/jpeg", "jpg", base::zip::Method::Stored},     {"image/png", "png", base::zip::Method::Stored},
    {"image/gif", "gif", base::zip::Method::Stored},      {"image/webp", "webp", base::zip::Method::Stored},
    {"image/tiff", "tif", base::zip::Method::Deflated},   {"image/svg+xml", "svg", base::zip::Method::Deflated},
    {"application/pdf", "pdf", base::zip::Method::Deflated},
};

NativeAssetForm native_asset_form(std::string_view media_type) {
    for (const NativeAssetForm& form : kNativeAssetForms) {
        if (form.media_type == media_type) return form;
    }
    return {media_type, "bin", base::zip::Method::Deflated};
}

std::string native_invalid(std::string_view text) { return fmt::format("not a Velmora document: {}", text); }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> builtin_save(const Document& doc, base::zip::PackedCache& packs) {
    auto json = doc.to_pretty_json();
    if (!json) return std::unexpected(json.error().text());
    base::zip::MemorySink sink;
    base::zip::Writer zip(sink);
    auto added = zip.add("mimetype", "application/vnd.velmora+zip", {.method = base::zip::Method::Stored});
    if (added) added = zip.add("meta.json", R"({"format":"velmora","generator":"Velmora 0.8.0","version":2})");
    if (added) added = zip.add("document.json", *json);
    for (const auto& entry : doc.assets) {
        if (!added) break;
        const velmora_doc::Asset& asset = *entry.value;
        if (asset.bytes->empty()) continue;
        const NativeAssetForm form = native_asset_form(asset.mime);
        auto packed = packs.get(asset.bytes, *asset.bytes, {.method = form.method});
        if (!packed) return std::unexpected(packed.error().text());
        added = zip.add_packed(fmt::format("assets/{}.{}", entry.id, form.extension), *asset.bytes, **packed);
    }
    if (added) added = zip.finish();
    if (!added) return std::unexpected(added.error().text());
    return std::move(sink).take();
}

std::expected<Document, std::string> builtin_load(std::span<const std::uint8_t> bytes) {
    auto archive = base::zip::Archive::open(bytes);
    if (!archive) return std::unexpected(native_invalid(archive.error().text()));
    base::zip::Budget budget(kNativeReadBudget);
    const base::zip::Entry* entry = archive->find("document.json");
    if (!entry) return std::unexpected(native_invalid("missing document.json"));
    auto text = archive->read(*entry, kNativeJsonLimit, &budget);
    if (!text) return std::unexpected(native_invalid(text.error().text()));
    auto value = base::json::parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!value) return std::unexpected(native_invalid(value.error().text()));
    auto doc = Document::from_json(*value);
    if (!doc) return std::unexpected(native_invalid(doc.error().text()));

    for (const base::zip::Entry& asset_entry : archive->entries()) {
        std::string_view name = asset_entry.name;
        if (!name.starts_with("assets/")) continue;
        name.remove_prefix(7);
        name = name.substr(0, name.find('.'));
        std::uint64_t id = 0;
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (name.empty() || ec != std::errc() || end != name.data() + name.size()) continue;
        base::Shared<velmora_doc::Asset>* record = doc->assets.find_mut(id);
        if (!record) continue;
        auto data = archive->read(asset_entry, kNativeAssetLimit, &budget);
        if (!data) {
            if (data.error().kind == base::zip::ErrorKind::TooLarge) return std::unexpected(data.error().text());
            continue;
        }
        record->make_mut().bytes = velmora_doc::Bytes(std::move(*data));
    }
    return std::move(*doc);
}

}  // namespace velmora_engine::native
