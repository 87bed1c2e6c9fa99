// Optional-content layers of placed PDF files, read with qpdf's object layer.
// The appended update is written by hand, byte for byte, and always with a
// classic cross-reference table (also after a cross-reference stream).
#include "render/pdf/pdf_layers.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <charconv>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "render/images/cache.hpp"

namespace velmora_render::pdf_layers {

namespace {

// A dictionary or array given directly or by reference (qpdf resolves
// references on access).
bool pdf_layers_is(QPDFObjectHandle& h, bool dictionary) { return dictionary ? h.isDictionary() : h.isArray(); }

// The object numbers of the references in an array (other elements ignored).
std::unordered_set<int> pdf_layers_refs(QPDFObjectHandle array) {
    std::unordered_set<int> out;
    if (!array.isArray()) return out;
    for (QPDFObjectHandle item : array.aitems()) {
        if (item.isIndirect()) out.insert(item.getObjectID());
    }
    return out;
}

// A text string's bytes as text: UTF-16 with its byte order mark, else UTF-8
// with malformed sequences replaced.
std::string pdf_layers_text(const std::string& raw) {
    std::string out;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF) {
        // An odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 units, each read high byte
        // first.
        const std::size_t units = (raw.size() - 2) / 2;
        return base::utf8::from_utf16(units, [&](std::size_t i) {
            return char32_t((static_cast<unsigned char>(raw[2 + 2 * i]) << 8) | static_cast<unsigned char>(raw[3 + 2 * i]));
        });
    }
    std::size_t at = 0;
    while (at < raw.size()) base::utf8::append(out, base::utf8::decode(raw, at));
    return out;
}

// The offset after the last "startxref" in the file's last 64 bytes.
std::optional<std::uint64_t> pdf_layers_previous_xref(std::span<const std::uint8_t> bytes) {
    const std::size_t take = std::min<std::size_t>(bytes.size(), 64);
    const std::string_view tail(reinterpret_cast<const char*>(bytes.data() + bytes.size() - take), take);
    std::u32string text;
    std::size_t at = 0;
    while (at < tail.size()) text.push_back(base::utf8::decode(tail, at));
    const std::size_t mark = text.rfind(U"startxref");
    const std::size_t from = mark == std::u32string::npos ? 0 : mark + 9;
    std::size_t i = from;
    while (i < text.size() && base::utf8::is_white_space(text[i])) ++i;
    std::string piece;
    for (; i < text.size() && !base::utf8::is_white_space(text[i]); ++i) {
        if (text[i] > 0x7F) return std::nullopt;
        piece.push_back(static_cast<char>(text[i]));
    }
    std::string_view digits = piece;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Refuses a number too big for 64 bits and a word with anything after its digits, such as
    // 120x.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Layers 5 and 8 become "5 0 R 8 0 R"; when none is taken the text is empty, which still makes a
// valid empty array.
std::string pdf_layers_refs_text(const std::vector<Layer>& layers, const std::function<bool(const Layer&)>& take) {
    std::string out;
    for (const Layer& layer : layers) {
        if (!take(layer)) continue;
        if (!out.empty()) out += ' ';
        out += fmt::format("{} 0 R", layer.object);
    }
    return out;
}

}  // namespace

std::vector<Layer> ocgs(QPDF& pdf) {
    std::vector<Layer> out;
    QPDFObjectHandle root = pdf.getRoot();
    if (!root.isDictionary()) return out;
    QPDFObjectHandle properties = root.getKey("/OCProperties");
    if (!pdf_layers_is(properties, true)) return out;
    QPDFObjectHandle groups = properties.getKey("/OCGs");
    if (!pdf_layers_is(groups, false)) return out;
    bool base_off = false;
    std::unordered_set<int> on;
    std::unordered_set<int> off;
    if (QPDFObjectHandle d = properties.getKey("/D"); pdf_layers_is(d, true)) {
        QPDFObjectHandle base_state = d.getKey("/BaseState");
        base_off = base_state.isName() && base_state.getName() == "/OFF";
        on = pdf_layers_refs(d.getKey("/ON"));
        off = pdf_layers_refs(d.getKey("/OFF"));
    }
    for (QPDFObjectHandle item : groups.aitems()) {
        // A layer is known by its object number from here on, so an entry without one can't be
        // listed or switched.
        if (!item.isIndirect() || !item.isDictionary()) continue;
        const int number = item.getObjectID();
        QPDFObjectHandle name = item.getKey("/Name");
        Layer layer;
        layer.object = number;
        layer.name = name.isString() ? pdf_layers_text(name.getStringValue()) : std::string();
        // With /BaseState /OFF only the /ON list matters, otherwise only /OFF does. If the base is
        // off and /ON holds 7, layer 7 is visible and layer 8 hidden; without a /D dictionary
        // every layer is visible.
        layer.visible = base_off ? on.contains(number) : !off.contains(number);
        out.push_back(std::move(layer));
    }
    return out;
}

std::vector<std::pair<std::string, bool>> pdf_layers(std::span<const std::uint8_t> bytes) {
    std::vector<std::pair<std::string, bool>> out;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("placed.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size(), "");
        for (Layer& layer : ocgs(pdf)) out.emplace_back(std::move(layer.name), layer.visible);
    } catch (...) {
        out.clear();
    }
    return out;
}

// The file is parsed only to check it and to read its layers and /Pages reference. The update is
// then built as text and appended, so the source bytes stay unchanged in front and the offsets
// recorded in them still hold.
std::optional<std::vector<std::uint8_t>> pdf_hide_layers(std::span<const std::uint8_t> bytes,
                                                         const std::vector<std::string>& hidden) {
    std::vector<Layer> layers;
    int pages_number = 0;
    int pages_generation = 0;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("placed.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size(), "");
        QPDFObjectHandle trailer = pdf.getTrailer();
        // The update's trailer carries no /Encrypt, so an encrypted file would
        // lose its keys; and it must not reuse an object number in use.
        if (trailer.hasKey("/Encrypt") || pdf.isEncrypted()) return std::nullopt;
        // /Size is one more than the highest object number: 9,999,000 still leaves the catalog's
        // number free, 9,999,001 does not.
        if (QPDFObjectHandle size = trailer.getKey("/Size"); size.isInteger() && size.getIntValue() > kCatalogObject) {
            return std::nullopt;
        }
        layers = ocgs(pdf);
        if (layers.empty()) return std::nullopt;
        QPDFObjectHandle root = pdf.getRoot();
        if (!root.isDictionary()) return std::nullopt;
        QPDFObjectHandle pages = root.getKey("/Pages");
        // The new catalog reaches the page tree by reference alone, so a direct /Pages gives it
        // nothing to point to.
        if (!pages.isIndirect()) return std::nullopt;
        pages_number = pages.getObjectID();
        pages_generation = pages.getGeneration();
    } catch (...) {
        return std::nullopt;
    }
    const auto previous = pdf_layers_previous_xref(bytes);
    if (!previous) return std::nullopt;

    const std::string all = pdf_layers_refs_text(layers, [](const Layer&) { return true; });
    // The old default states are not consulted: a layer missing from the hidden names comes on
    // even if it was off. Layers that share a listed name all go off, and a name that matches none
    // is ignored.
    const std::string off = pdf_layers_refs_text(layers, [&](const Layer& layer) {
        return std::find(hidden.begin(), hidden.end(), layer.name) != hidden.end();
    });
    const bool feed = bytes.empty() || bytes.back() != '\n';
    // Offsets in the update count from the start of the whole file. A 1000-byte file without a
    // final newline gets one at offset 1000, and the object starts at 1001.
    const std::size_t object_at = bytes.size() + (feed ? 1 : 0);
    std::string update = fmt::format(
        "{} 0 obj\n<</Type/Catalog/Pages {} {} R/OCProperties<</OCGs[{}]/D<</BaseState/ON/OFF[{}]>>>>>>\nendobj\n",
        kCatalogObject, pages_number, pages_generation, all, off);
    // Taken before the table is appended, so that it points at the word xref.
    const std::size_t xref_at = object_at + update.size();
    // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter n and a two-byte line end, hence both carriage return and line feed. /Prev leads
    // readers to the older table for the other objects.
    update += fmt::format("xref\n{} 1\n{:010} 00000 n\r\ntrailer\n<</Size {}/Root {} 0 R/Prev {}>>\nstartxref\n{}\n%%EOF\n",
                          kCatalogObject, object_at, kUpdateSize, kCatalogObject, *previous, xref_at);
    // One allocation, one copy: the source is large, the update small.
    std::vector<std::uint8_t> out;
    out.reserve(object_at + update.size());
    out.assign(bytes.begin(), bytes.end());
    if (feed) out.push_back('\n');
    out.insert(out.end(), update.begin(), update.end());
    return out;
}

namespace {

// Names compare in order, so the lists A, B and B, A are two entries with a variant each.
struct LayeredKey {
    std::uintptr_t source = 0;
    std::vector<std::string> names;
    friend bool operator==(const LayeredKey&, const LayeredKey&) = default;
};

struct LayeredKeyHash {
    std::size_t operator()(const LayeredKey& key) const noexcept {
        std::size_t h = std::hash<std::uintptr_t>{}(key.source);
        for (const std::string& name : key.names) h = h * 1'000'003u ^ std::hash<std::string>{}(name);
        // Both fields that equality compares go in, so equal keys hash alike. The multiplication
        // makes the order of names count, and its unsigned overflow simply wraps.
        return h ^ key.names.size();
    }
};

struct LayeredEntry {
    velmora_doc::Bytes variant;
    // Keeps the source alive so that its address names no other file.
    velmora_doc::Bytes source;
    // Zero when the variant is the source itself, since no new buffer was built.
    std::uint64_t bytes = 0;
    // The tick at insertion. Hits don't renew it, so eviction goes by time of storing, not by last
    // use.
    std::uint64_t stored = 0;
};

// The mutex guards the other three fields. The byte total is the sum over the entries, so whatever
// adds, removes or clears entries must adjust it under the same lock.
struct LayeredCache {
    std::mutex mutex;
    std::optional<std::unordered_map<LayeredKey, LayeredEntry, LayeredKeyHash>> map;
    std::uint64_t bytes = 0;
    std::uint64_t tick = 0;
};

LayeredCache LAYERED_CACHE;

}  // namespace

velmora_doc::Bytes layered(const velmora_doc::Bytes& source, const std::vector<std::string>& hidden) {
    LayeredKey key{images::identity(source), hidden};
    {
        const std::lock_guard lock(LAYERED_CACHE.mutex);
        if (!LAYERED_CACHE.map) LAYERED_CACHE.map.emplace();
        if (const auto found = LAYERED_CACHE.map->find(key); found != LAYERED_CACHE.map->end()) {
            return found->second.variant;
        }
    }
    // The rewrite runs outside the lock: two threads may build the same
    // variant once each, and the first stored is kept.
    std::optional<std::vector<std::uint8_t>> rewritten = pdf_hide_layers(*source, hidden);
    LayeredEntry entry;
    entry.source = source;
    if (rewritten) {
        entry.bytes = rewritten->size();
        entry.variant = velmora_doc::Bytes(std::move(*rewritten));
    } else {
        // A file that can't be rewritten is stored too, so later calls don't parse it again.
        entry.variant = source;
    }
    // Entries let go of here are freed after the lock is released.
    std::vector<LayeredEntry> dropped;
    velmora_doc::Bytes result;
    {
        const std::lock_guard lock(LAYERED_CACHE.mutex);
        auto& map = *LAYERED_CACHE.map;
        // Another thread may have stored this key during the rewrite; returning its buffer gives
        // both callers the same one.
        if (const auto found = map.find(key); found != map.end()) return found->second.variant;
        // A miss at 64 entries still adds the 65th, and the next miss empties the map.
        if (map.size() > kMostVariants) {
            for (auto& [k, e] : map) dropped.push_back(std::move(e));
            map.clear();
            LAYERED_CACHE.bytes = 0;
        }
        entry.stored = ++LAYERED_CACHE.tick;
        LAYERED_CACHE.bytes += entry.bytes;
        // Copied before the entry is moved, and needed because the loop below may evict what was
        // just stored.
        result = entry.variant;
        map.emplace(std::move(key), std::move(entry));
        // Goes strictly by age, so entries that count zero bytes may be dropped on the way. Two
        // variants of 300 MiB exceed the 512 MiB limit and the older leaves; a single one of 600
        // MiB leaves too, yet the caller still receives it.
        while (LAYERED_CACHE.bytes > kMostVariantBytes && !map.empty()) {
            auto oldest = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
                return a.second.stored < b.second.stored;
            });
            LAYERED_CACHE.bytes -= oldest->second.bytes;
            dropped.push_back(std::move(oldest->second));
            map.erase(oldest);
        }
    }
    return result;
}

std::size_t cached_variants() {
    const std::lock_guard lock(LAYERED_CACHE.mutex);
    // Counts entries that hold just the source as well as rewritten ones.
    return LAYERED_CACHE.map ? LAYERED_CACHE.map->size() : 0;
}

void reset_cache() {
    // Declared outside the locked block so that the old entries are destroyed after the mutex is
    // released.
    std::optional<std::unordered_map<LayeredKey, LayeredEntry, LayeredKeyHash>> old;
    {
        const std::lock_guard lock(LAYERED_CACHE.mutex);
        old.swap(LAYERED_CACHE.map);
        LAYERED_CACHE.bytes = 0;
    }
}

}  // namespace velmora_render::pdf_layers
