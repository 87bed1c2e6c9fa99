#include "format/save.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/json/record.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/threads.hpp"
#include "base/zip/packed.hpp"
#include "base/zip/reader.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"

namespace velmora_format {
namespace {

constexpr std::string_view kMimetype = "application/vnd.velmora+zip";
constexpr std::string_view kGenerator = "Velmora 0.8.0";
// The document's text is large and deflates well at any level; the fastest
// level keeps saving quick.
constexpr int kSaveDocumentLevel = 1;
// Local header, central header and a little slack per entry.
constexpr std::uint64_t kSaveEntryOverhead = 160;

struct SaveAssetForm {
    std::string_view extension;
    base::zip::Method method;
};

// Extension and method by media type, compared exactly: images that are
// compressed already are stored, everything else deflated.
SaveAssetForm save_asset_form(std::string_view mime) {
    using base::zip::Method;
    if (mime == "image/jpeg") return {"jpg", Method::Stored};
    if (mime == "image/png") return {"png", Method::Stored};
    if (mime == "image/gif") return {"gif", Method::Stored};
    if (mime == "image/webp") return {"webp", Method::Stored};
    if (mime == "image/tiff") return {"tif", Method::Deflated};
    if (mime == "image/svg+xml") return {"svg", Method::Deflated};
    if (mime == "application/pdf") return {"pdf", Method::Deflated};
    return {"bin", Method::Deflated};
}

std::span<const std::uint8_t> save_bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

unsigned save_threads() { return base::cores_up_to(4); }

// The document's text is written and deflated at once: the writer hands on
// its buffers of text as they fill, this packer cuts the text they hold one
// after another into pieces of base::zip::kPackPieceSize bytes, and its
// threads deflate each piece (gathering a piece that spans buffers first)
// while the rest is written. The entry is exactly what packing the whole text
// in pieces gives.
class SaveTextPacker {
public:
    SaveTextPacker(unsigned threads, base::zip::EntryOptions options) : options_(options) {
        for (unsigned i = 0; i < threads; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // pieces wait for the threads there are, or for finish()
            }
        }
    }
    SaveTextPacker(const SaveTextPacker&) = delete;
    SaveTextPacker& operator=(const SaveTextPacker&) = delete;
    ~SaveTextPacker() { stop(); }

    // The next part of the text. Waits while the threads are far behind, so
    // that few pieces wait at once.
    void take(std::string&& text) {
        if (text.empty()) return;
        held_bytes_ += text.size();
        // The buffer comes back as a spare once its pieces are deflated.
        held_.emplace_back(new std::string(std::move(text)), [this](std::string* done) { give_back(done); });
        // Every piece but the last is whole; the last holds 1 to kPackPieceSize bytes.
        while (held_bytes_ > base::zip::kPackPieceSize) {
            Queued piece{cut(base::zip::kPackPieceSize), &pieces_.emplace_back()};
            {
                std::unique_lock held(lock_);
                if (!workers_.empty()) done_.wait(held, [&] { return queue_.size() < 2 * workers_.size(); });
                queue_.push_back(std::move(piece));
            }
            waiting_.notify_one();
        }
    }

    // The packed entry, given the text after the last part handed on.
    std::expected<base::zip::PackedEntry, base::zip::Error> finish(std::string&& rest) {
        take(std::move(rest));
        std::vector<std::uint8_t> scratch;
        std::vector<std::uint8_t> gathered;
        const std::vector<Part> last_parts = cut(held_bytes_);
        const std::span<const std::uint8_t> last = gather(last_parts, gathered);
        if (pieces_.empty()) {
            stop();
            return base::zip::pack(last, options_);
        }
        base::zip::PackedPiece last_piece;
        base::zip::pack_piece(last, options_, true, last_piece, scratch);
        stop();
        // Pieces nobody took (no thread could be started) are packed here.
        for (Queued& queued : queue_) {
            base::zip::pack_piece(gather(queued.parts, gathered), options_, false, *queued.into, scratch);
        }
        queue_.clear();
        std::vector<base::zip::PackedPiece> all(std::make_move_iterator(pieces_.begin()),
                                                std::make_move_iterator(pieces_.end()));
        all.push_back(std::move(last_piece));
        return base::zip::join_pieces(all, options_);
    }

    // A buffer for the writer to write into: one whose text is deflated, or an empty one.
    std::string spare() {
        const std::lock_guard held(spare_lock_);
        if (spares_.empty()) return {};
        std::string text = std::move(spares_.back());
        spares_.pop_back();
        return text;
    }

private:
    // Spares kept at most: the buffers in use at once while writing, about.
    static constexpr std::size_t kMostSpares = 64;

    void give_back(std::string* done) {
        const std::unique_ptr<std::string> text(done);
        const std::lock_guard held(spare_lock_);
        if (spares_.size() < kMostSpares) spares_.push_back(std::move(*text));
    }

    // Bytes of one buffer of text.
    struct Part {
        std::shared_ptr<std::string> text;
        std::size_t at = 0;
        std::size_t size = 0;
    };
    struct Queued {
        std::vector<Part> parts;
        base::zip::PackedPiece* into;
    };

    // The first `size` bytes held, which are let go.
    std::vector<Part> cut(std::size_t size) {
        std::vector<Part> parts;
        held_bytes_ -= size;
        while (size > 0) {
            const std::shared_ptr<std::string>& front = held_.front();
            const std::size_t part = std::min(size, front->size() - held_at_);
            parts.push_back({front, held_at_, part});
            size -= part;
            held_at_ += part;
            if (held_at_ == front->size()) {
                held_.pop_front();
                held_at_ = 0;
            }
        }
        return parts;
    }

    // The bytes of `parts` in one span: the buffer's own for one part, else
    // copied into `room`.
    static std::span<const std::uint8_t> gather(const std::vector<Part>& parts, std::vector<std::uint8_t>& room) {
        if (parts.size() == 1) return save_bytes_of(std::string_view(*parts[0].text).substr(parts[0].at, parts[0].size));
        room.clear();
        for (const Part& part : parts) {
            const auto bytes = save_bytes_of(std::string_view(*part.text).substr(part.at, part.size));
            room.insert(room.end(), bytes.begin(), bytes.end());
        }
        return room;
    }

    void work() {
        std::vector<std::uint8_t> scratch;
        std::vector<std::uint8_t> gathered;
        while (true) {
            Queued queued;
            {
                std::unique_lock held(lock_);
                waiting_.wait(held, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                queued = std::move(queue_.front());
                queue_.pop_front();
            }
            done_.notify_one();
            base::zip::pack_piece(gather(queued.parts, gathered), options_, false, *queued.into, scratch);
        }
    }

    // Lets the threads finish what is queued, and joins them.
    void stop() {
        {
            const std::lock_guard held(lock_);
            stopping_ = true;
        }
        waiting_.notify_all();
        for (std::thread& worker : workers_) worker.join();
        workers_.clear();
    }

    base::zip::EntryOptions options_;
    std::mutex spare_lock_;
    std::vector<std::string> spares_;
    // Text handed on and not yet cut into pieces: from held_at_ in the first buffer on.
    std::deque<std::shared_ptr<std::string>> held_;
    std::size_t held_at_ = 0;
    std::size_t held_bytes_ = 0;
    std::mutex lock_;
    std::condition_variable waiting_;
    std::condition_variable done_;
    std::deque<Queued> queue_;
    // Stable while growing: the threads fill them in place.
    std::deque<base::zip::PackedPiece> pieces_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// Runs work(0) to work(count - 1) on up to `threads` threads, this one included.
template <class Work>
void save_on_threads(std::size_t count, unsigned threads, Work work) {
    base::json::detail::read_in_runs(count, threads - 1, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) work(k);
    });
}

FormatError save_zip_error(const base::zip::Error& error) { return FormatError::other(error.text()); }

std::string save_meta_json() {
    base::json::Object meta{{"format", "velmora"}, {"generator", kGenerator}, {"version", FORMAT_VERSION}};
    // A tree of fixed strings and one integer always writes.
    return base::json::to_compact(base::json::Value(std::move(meta))).value_or(std::string());
}

}  // namespace

std::expected<void, FormatError> check_story_nesting(const velmora_doc::Document& doc) {
    // The reader takes a document's own stories at depth 1 and every story in a
    // note or table cell one deeper than its holder.
    for (const auto& entry : doc.stories) {
        if (!velmora_doc::story::fits_nesting(*entry.value, 1)) {
            return std::unexpected(FormatError::other(fmt::format(
                "cannot save: stories nested more than {} deep", velmora_doc::story::kMaxNesting)));
        }
    }
    return {};
}

std::expected<void, FormatError> check_save_sizes(const SaveSizes& sizes, const Limits& limits) {
    const std::uint64_t entries = 3 + sizes.assets.size();
    if (entries > limits.max_entries) {
        return std::unexpected(FormatError::other(
            fmt::format("cannot save {} entries (at most {})", entries, limits.max_entries)));
    }
    const auto over = [](std::string_view name, std::uint64_t size, std::uint64_t limit) {
        return FormatError::other(
            fmt::format("cannot save {}: it holds {} bytes, more than its {}-byte limit", name, size, limit));
    };
    if (sizes.meta > limits.max_json_bytes) return std::unexpected(over("meta.json", sizes.meta, limits.max_json_bytes));
    if (sizes.document > limits.max_json_bytes) {
        return std::unexpected(over("document.json", sizes.document, limits.max_json_bytes));
    }
    // Each term is at most a limit below 2^64 / 4, so the sum cannot wrap before it is compared.
    std::uint64_t total = sizes.meta + sizes.document;
    for (const auto& [name, size] : sizes.assets) {
        if (size > limits.max_asset_bytes) return std::unexpected(over(name, size, limits.max_asset_bytes));
        total += size;
        if (total > limits.max_total_bytes) break;
    }
    if (total > limits.max_total_bytes) {
        return std::unexpected(FormatError::other(fmt::format(
            "cannot save: the document and its assets hold more than the {} bytes one file may hold",
            limits.max_total_bytes)));
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, FormatError> save_with_limits(const velmora_doc::Document& doc,
                                                                       base::zip::PackedCache* packs,
                                                                       const Limits& limits) {
    if (auto nesting = check_story_nesting(doc); !nesting) return std::unexpected(nesting.error());
    velmora_doc::Document copy = doc;
    copy.compact_assets();

    // The text is deflated as it is written, by as many threads as there are
    // cores (deflating takes most of the time); the writing itself takes a few.
    const unsigned threads = save_threads();
    std::expected<base::zip::PackedEntry, base::zip::Error> packed_document;
    {
        SaveTextPacker packer(base::cores_up_to(8),
                              {.level = kSaveDocumentLevel});
        base::json::Writer writer(base::json::Style::Pretty);
        // Records that have a form of their own in files (tables) write it.
        writer.set_form_version(FORMAT_VERSION);
        writer.hand_on_buffers(
            base::zip::kPackPieceSize, [&](std::string&& text) { packer.take(std::move(text)); },
            [&] { return packer.spare(); });
        writer.set_threads(threads);
        auto rest = base::json::write_with(std::move(writer), copy);
        if (!rest) return std::unexpected(FormatError::other(rest.error().text()));
        packed_document = packer.finish(std::move(*rest));
    }
    if (!packed_document) return std::unexpected(save_zip_error(packed_document.error()));
    const std::string meta = save_meta_json();

    struct Planned {
        std::string name;
        const velmora_doc::Asset* asset;
        base::zip::Method method;
        // An entry that opening could not read, written back as it was stored.
        const base::zip::RawEntry* raw = nullptr;
    };
    std::vector<Planned> planned;
    SaveSizes sizes{meta.size(), packed_document->size, {}};
    std::uint64_t estimate =
        kSaveEntryOverhead * 3 + kMimetype.size() + meta.size() + packed_document->deflated.size();
    for (const auto& entry : copy.assets) {
        const velmora_doc::Asset& asset = *entry.value;
        const velmora_doc::DamagedAsset* damaged = asset.bytes->empty() ? asset.damaged.get() : nullptr;
        if (asset.bytes->empty() && damaged == nullptr) continue;
        if (damaged != nullptr && damaged->raw == nullptr) {
            // Saving would drop the asset for good: refused, naming it.
            return std::unexpected(FormatError::other(
                fmt::format("cannot save: asset {} ({}) could not be read when the document was opened ({}); "
                            "replace or remove it first",
                            entry.id, damaged->entry, damaged->reason)));
        }
        const SaveAssetForm form = save_asset_form(asset.mime);
        const base::zip::RawEntry* raw = damaged != nullptr ? damaged->raw.get() : nullptr;
        const std::uint64_t size = raw != nullptr ? raw->data.size() : asset.bytes->size();
        // Named by the key the document finds the asset under, which is what opening matches.
        planned.push_back({fmt::format("assets/{}.{}", entry.id, form.extension), &asset, form.method, raw});
        sizes.assets.emplace_back(planned.back().name, size);
        estimate += kSaveEntryOverhead + size;
    }
    if (auto fits = check_save_sizes(sizes, limits); !fits) return std::unexpected(fits.error());

    base::zip::MemorySink sink;
    sink.reserve(estimate, threads);
    base::zip::Writer zip(sink);
    if (auto done = zip.add("mimetype", kMimetype, {.method = base::zip::Method::Stored}); !done) {
        return std::unexpected(save_zip_error(done.error()));
    }
    if (auto done = zip.add("meta.json", meta); !done) return std::unexpected(save_zip_error(done.error()));
    if (auto done = zip.add_packed("document.json", *packed_document); !done) {
        return std::unexpected(save_zip_error(done.error()));
    }
    packed_document->deflated = {};
    // The packed form of every asset entry: kept in the cache, or packed now, in
    // pieces (the same bytes with and without a cache, and whatever the threads):
    // a large entry on all threads, small ones side by side.
    std::vector<const base::zip::PackedEntry*> forms(planned.size(), nullptr);
    std::vector<std::expected<base::zip::PackedEntry, base::zip::Error>> fresh(planned.size());
    std::vector<std::size_t> small;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const Planned& entry = planned[i];
        if (entry.raw != nullptr) continue;
        const base::zip::EntryOptions options{.method = entry.method};
        if (packs != nullptr) {
            forms[i] = packs->find(entry.asset->bytes, entry.asset->bytes->size(), options, true);
            if (forms[i] != nullptr) continue;
        }
        if (entry.asset->bytes->size() > base::zip::kPackPieceSize) {
            fresh[i] = base::zip::pack_in_pieces(*entry.asset->bytes, options, threads);
        } else {
            small.push_back(i);
        }
    }
    save_on_threads(small.size(), threads, [&](std::size_t k) {
        const Planned& entry = planned[small[k]];
        fresh[small[k]] = base::zip::pack(*entry.asset->bytes, {.method = entry.method});
    });
    for (std::size_t i = 0; i < planned.size(); ++i) {
        if (forms[i] != nullptr || planned[i].raw != nullptr) continue;
        if (!fresh[i]) return std::unexpected(save_zip_error(fresh[i].error()));
        forms[i] = &*fresh[i];
    }
    for (std::size_t i = 0; i < planned.size(); ++i) {
        auto done = planned[i].raw != nullptr ? zip.add_raw(planned[i].name, *planned[i].raw)
                                              : zip.add_packed(planned[i].name, *planned[i].asset->bytes, *forms[i]);
        if (!done) return std::unexpected(save_zip_error(done.error()));
    }
    // Kept only now: records that share one buffer but not the method would
    // otherwise replace each other's entry while others still point to it.
    if (packs != nullptr) {
        for (std::size_t i = 0; i < planned.size(); ++i) {
            if (planned[i].raw == nullptr && forms[i] == &*fresh[i]) {
                packs->put(planned[i].asset->bytes, {.method = planned[i].method}, true, std::move(*fresh[i]));
            }
        }
    }
    if (auto done = zip.finish(); !done) return std::unexpected(save_zip_error(done.error()));
    if (packs != nullptr) packs->sweep();
    return std::move(sink).take();
}

std::expected<std::vector<std::uint8_t>, FormatError> save(const velmora_doc::Document& doc) {
    return save_with_limits(doc, nullptr, {});
}

std::expected<std::vector<std::uint8_t>, FormatError> save(const velmora_doc::Document& doc,
                                                           base::zip::PackedCache& packs) {
    return save_with_limits(doc, &packs, {});
}

}  // namespace velmora_format
