// The state of a document being written, shared by the drawing of its pages
// (document.cpp) and the writers of the finished file (finish.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tovel-libs/pdf/document.hpp"
#include "tovel-libs/pdf/fontembed.hpp"
#include "tovel-libs/pdf/syntax.hpp"

namespace tovel_pdf {

struct DocumentState {
    Settings settings;
    Metadata metadata;
    // The file as written so far: every object goes out as soon as it is
    // made (objects 1, the catalog, and 2, the page tree, last of all).
    std::vector<std::uint8_t> out;
    // Where object n starts: offsets[n - 1].
    std::vector<std::size_t> offsets{0, 0};
    std::vector<std::uint32_t> pages;
    std::map<std::string, std::uint32_t> shared_objects;  // dictionary text → object
    bool device_cmyk = false;
    std::optional<std::string> fault;
    // Fonts in order of first use (kept alive by their programs' handles).
    std::vector<FontRef> font_refs;
    std::map<const FontProgram*, fontembed::FontUse> fonts;
    std::vector<ImageRef> image_refs;
    std::map<const ImageData*, std::uint32_t> images;
    // Pages with links: the reserved /Annots array object and the links.
    std::vector<std::pair<std::uint32_t, std::vector<LinkAnnotation>>> annotations;
    // The page index of each entry of `annotations`.
    std::vector<std::uint32_t> annotation_pages;
    // Written link annotations of a tagged file, each to become a Link
    // structure element: its parent-tree key, object, page index and text.
    struct TaggedLink {
        std::uint32_t key = 0;
        std::uint32_t object = 0;
        std::uint32_t page = 0;
        std::string contents;
    };
    std::vector<TaggedLink> tagged_links;
    std::vector<float> page_heights;
    std::vector<OutlineNode> outline;
    std::vector<StructNode> structure;

    std::uint32_t reserve() {
        offsets.push_back(0);
        return static_cast<std::uint32_t>(offsets.size());
    }
    fontembed::FontUse& font_use(const FontRef& font) {
        if (auto found = fonts.find(font.get()); found != fonts.end()) return found->second;
        font_refs.push_back(font);
        return fonts.emplace(font.get(), fontembed::FontUse(font, reserve())).first->second;
    }

    void put(std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

    // Writes object `n` here.
    void write_object(std::uint32_t n, std::string_view body) {
        offsets[n - 1] = out.size();
        put(fmt::format("{} 0 obj\n", n));
        put(body);
        put("\nendobj\n");
    }
    std::uint32_t add(std::string_view body) {
        offsets.push_back(0);
        const auto n = static_cast<std::uint32_t>(offsets.size());
        write_object(n, body);
        return n;
    }
    // One object per distinct dictionary text.
    std::uint32_t add_shared(const std::string& body) {
        if (auto found = shared_objects.find(body); found != shared_objects.end()) return found->second;
        const std::uint32_t n = add(body);
        shared_objects.emplace(body, n);
        return n;
    }
    void set_fault(std::string text) {
        if (!fault) fault = std::move(text);
    }
    // A stream object: the dictionary entries (without /Length and /Filter) and the data.
    std::uint32_t add_stream(std::string_view entries, std::string_view data, bool compress) {
        offsets.push_back(0);
        const auto n = static_cast<std::uint32_t>(offsets.size());
        write_stream(n, entries, data, compress);
        return n;
    }
    // Writes stream object `n` (reserved before) here.
    void write_stream(std::uint32_t n, std::string_view entries, std::string_view data, bool compress) {
        std::string packed;
        if (compress) packed = syntax::deflate(data);
        const bool deflated = compress && !packed.empty();
        const std::string_view bytes = deflated ? std::string_view(packed) : data;
        offsets[n - 1] = out.size();
        put(fmt::format("{} 0 obj\n<<{}/Length {}{}>>\nstream\n", n, entries, bytes.size(),
                        deflated ? "/Filter/FlateDecode" : ""));
        put(bytes);
        put("\nendstream\nendobj\n");
    }
    // Content streams with marked content: their /StructParents key, page,
    // form object (0: the page's content) and number of identifiers.
    struct MarkedStream {
        std::uint32_t key = 0;
        std::uint32_t page = 0;
        std::uint32_t stream = 0;
        std::uint32_t marks = 0;
    };
    std::vector<MarkedStream> marked_streams;
    std::uint32_t next_struct_parent = 0;
};

}  // namespace tovel_pdf
