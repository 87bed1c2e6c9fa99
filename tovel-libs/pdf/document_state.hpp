// The state of a document being written, shared by the drawing of its pages
// (document.cpp) and the writers of the finished file (finish.cpp).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/task_pool.hpp"
#include "base/threads.hpp"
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

    // Objects made after a stream still being deflated on a worker thread
    // wait here, in file order, until the stream before them is written.
    struct Pending {
        std::uint32_t object = 0;  // 0: text that starts no object
        std::string text;
        std::future<std::string> deflating;  // when valid: the whole object's text
    };
    std::deque<Pending> pending;
    std::size_t deflating = 0;
    // Streams this long or longer are deflated on the writer's worker
    // threads; at most `max_deflating` at once, so memory stays bounded.
    // The writer is what the file waits on: the workers stand behind it
    // when it hands them a stream.
    static constexpr std::size_t parallel_stream_bytes = 2048;
    std::size_t max_deflating = std::clamp<std::size_t>(base::usable_cores(), 2, 8);
    base::TaskPool deflaters{max_deflating, "velmora-deflate", base::TaskPool::Workers::Batch};

    void append(std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
    void write_piece(Pending& piece) {
        if (piece.deflating.valid()) {
            piece.text = piece.deflating.get();
            --deflating;
        }
        if (piece.object != 0) offsets[piece.object - 1] = out.size();
        append(piece.text);
    }
    // Writes the waiting objects whose streams are done, waiting until at
    // most `wait_for` streams are still being deflated.
    void write_ready(std::size_t wait_for) {
        while (!pending.empty()) {
            Pending& front = pending.front();
            const bool ready = !front.deflating.valid() ||
                               front.deflating.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            if (!ready && deflating <= wait_for) return;
            write_piece(front);
            pending.pop_front();
        }
    }
    // Writes every waiting object: before the file's bytes are read.
    void write_pending() { write_ready(0); }
    // Text at the end of the file, or waiting behind a stream.
    void queue(std::uint32_t object, std::string text) {
        if (pending.empty()) {
            if (object != 0) offsets[object - 1] = out.size();
            append(text);
        } else {
            pending.push_back({object, std::move(text), {}});
        }
    }

    void put(std::string_view text) {
        if (pending.empty()) {
            append(text);
        } else {
            pending.push_back({0, std::string(text), {}});
        }
    }

    // Writes object `n` here.
    void write_object(std::uint32_t n, std::string_view body) {
        std::string text = fmt::format("{} 0 obj\n", n);
        text += body;
        text += "\nendobj\n";
        queue(n, std::move(text));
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
    // The text of stream object `n`: deflated when asked and deflate succeeds.
    static std::string stream_text(std::uint32_t n, std::string_view entries, std::string_view data, bool compress) {
        std::string packed;
        if (compress) packed = syntax::deflate(data);
        const bool deflated = compress && !packed.empty();
        const std::string_view bytes = deflated ? std::string_view(packed) : data;
        std::string text = fmt::format("{} 0 obj\n<<{}/Length {}{}>>\nstream\n", n, entries, bytes.size(),
                                       deflated ? "/Filter/FlateDecode" : "");
        text += bytes;
        text += "\nendstream\nendobj\n";
        return text;
    }
    // Writes stream object `n` (reserved before) here. Long streams are
    // deflated on a worker thread while the caller goes on; the objects after
    // them wait, so the file's bytes are the same as when written in turn.
    void write_stream(std::uint32_t n, std::string_view entries, std::string_view data, bool compress) {
        if (!compress || data.size() < parallel_stream_bytes) {
            queue(n, stream_text(n, entries, data, compress));
            return;
        }
        auto text = deflaters.submit([n, entries = std::string(entries), data = std::string(data)] {
            return stream_text(n, entries, data, true);
        });
        if (!text) {
            // No thread to be had: deflate here.
            queue(n, stream_text(n, entries, data, true));
            return;
        }
        pending.push_back({n, std::string(), std::move(*text)});
        ++deflating;
        write_ready(max_deflating - 1);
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
