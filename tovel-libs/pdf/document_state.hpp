// The state of a document being written, shared by the drawing of its pages
// (document.cpp) and the writers of the finished file (finish.cpp).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <iterator>
#include <map>
#include <memory>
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

// The fonts a document had embedded at one moment, for the pages drawn apart
// from it: each one's use (asked only for its glyphs' advances), object and
// the texts its glyphs stand for.
struct ApartFonts {
    struct Font {
        const fontembed::FontUse* use = nullptr;
        std::uint32_t object = 0;
        std::vector<std::pair<std::uint16_t, std::string>> mapped;
    };
    std::map<const FontProgram*, Font> fonts;
    // The fonts and glyph texts counted when it was taken (both only grow).
    std::size_t marks = 0;
};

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
    // ICC profile streams by their bytes: images that carry the same profile share one.
    std::map<std::string, std::uint32_t, std::less<>> icc_profiles;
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

    // Long streams are deflated on worker threads, several to a job (each
    // hand-over wakes a worker, which the writer, what the file waits on,
    // would otherwise pay at every page): the streams of a job, and the texts
    // of their whole objects once it is done.
    struct Batch {
        std::future<std::vector<std::string>> deflating;
        std::vector<std::string> texts;
        bool done = false;
    };
    // Objects made after a stream still being deflated wait here, in file
    // order, until the stream before them is written.
    struct Pending {
        std::uint32_t object = 0;  // 0: text that starts no object
        std::string text;
        std::shared_ptr<Batch> batch;  // when set: the job that makes the whole object's text
        std::size_t part = 0;          // the object's place in that job
        bool unsent = false;           // a stream of the job not yet handed over
    };
    struct Unsent {
        std::uint32_t object = 0;
        std::string entries;
        std::string data;
    };
    std::deque<Pending> pending;
    std::vector<Unsent> unsent;  // the streams of the next job
    std::size_t unsent_bytes = 0;
    std::size_t deflating = 0;  // jobs handed over and not yet written
    // Streams this long or longer are deflated on the writer's worker
    // threads, in jobs of about `batch_bytes` (a catalogue's pages of a few
    // lines each go several dozen to a job), by at most `max_deflating`
    // threads. The workers stand behind the writer when it hands them a job,
    // so on cores busy with other work (stories composed ahead) they may fall
    // behind it: the writer goes on until `max_queued` jobs wait, which keeps
    // memory bounded (a few megabytes of page text).
    static constexpr std::size_t parallel_stream_bytes = 256;
    static constexpr std::size_t batch_bytes = 32768;
    std::size_t max_deflating = base::workers_beside_caller(8, 2);
    std::size_t max_queued = 16 * max_deflating;
    base::TaskPool deflaters{max_deflating, "velmora-deflate", base::TaskPool::Workers::Batch};

    void append(std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
    void write_piece(Pending& piece) {
        if (piece.batch) {
            Batch& batch = *piece.batch;
            if (!batch.done) {
                batch.texts = batch.deflating.get();
                batch.done = true;
                --deflating;
            }
            piece.text = std::move(batch.texts[piece.part]);
        }
        if (piece.object != 0) offsets[piece.object - 1] = out.size();
        append(piece.text);
    }
    // Hands the streams waiting for a job to a worker (deflated here when no
    // thread is to be had).
    void send_unsent() {
        if (unsent.empty()) return;
        auto streams = std::make_shared<const std::vector<Unsent>>(std::exchange(unsent, {}));
        unsent_bytes = 0;
        auto job = deflaters.submit([streams] {
            std::vector<std::string> texts;
            texts.reserve(streams->size());
            for (const Unsent& s : *streams) texts.push_back(stream_text(s.object, s.entries, s.data, true));
            return texts;
        });
        std::shared_ptr<Batch> batch;
        if (job) {
            batch = std::make_shared<Batch>();
            batch->deflating = std::move(*job);
            ++deflating;
        }
        for (Pending& piece : pending) {
            if (!piece.unsent) continue;
            piece.unsent = false;
            if (batch) {
                piece.batch = batch;
            } else {
                // No thread to be had: deflated here.
                const Unsent& s = (*streams)[piece.part];
                piece.text = stream_text(s.object, s.entries, s.data, true);
            }
        }
    }
    // Writes the waiting objects whose streams are done, waiting until at
    // most `wait_for` jobs are still being deflated. Streams not yet handed
    // over wait for their job.
    void write_ready(std::size_t wait_for) {
        while (!pending.empty()) {
            Pending& front = pending.front();
            if (front.unsent) return;
            const bool ready = !front.batch || front.batch->done ||
                               front.batch->deflating.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            if (!ready && deflating <= wait_for) return;
            write_piece(front);
            pending.pop_front();
        }
    }
    // Writes every waiting object: before the file's bytes are read.
    void write_pending() {
        send_unsent();
        write_ready(0);
    }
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
        std::string text;
        text.reserve(body.size() + 32);
        fmt::format_to(std::back_inserter(text), "{} 0 obj\n", n);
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
    std::uint32_t add_stream(std::string_view entries, std::string&& data, bool compress) {
        offsets.push_back(0);
        const auto n = static_cast<std::uint32_t>(offsets.size());
        write_stream(n, entries, std::move(data), compress);
        return n;
    }
    // How long the last page's content was: the next one's is made room for
    // at once (a catalogue's pages are much alike), up to a limit.
    std::size_t last_content_bytes = 0;
    static constexpr std::size_t most_content_room = 1 << 20;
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
        send_stream(n, entries, std::string(data));
    }
    // The same for data the caller is done with (a page's content), taken rather than copied.
    void write_stream(std::uint32_t n, std::string_view entries, std::string&& data, bool compress) {
        if (!compress || data.size() < parallel_stream_bytes) {
            queue(n, stream_text(n, entries, data, compress));
            return;
        }
        send_stream(n, entries, std::move(data));
    }
    // A long stream to deflate among the next job's.
    void send_stream(std::uint32_t n, std::string_view entries, std::string data) {
        pending.push_back({n, std::string(), nullptr, unsent.size(), true});
        unsent_bytes += data.size();
        unsent.push_back({n, std::string(entries), std::move(data)});
        if (unsent_bytes >= batch_bytes) {
            send_unsent();
            write_ready(max_queued - 1);
        }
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
    // The fonts as last handed to pages drawn apart.
    std::shared_ptr<const ApartFonts> apart_fonts;
};

}  // namespace tovel_pdf
