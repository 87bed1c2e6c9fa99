// A book of 50 chapters of 40 pages each in a scratch folder:
//   - "book.list": the first call (every chapter read) and the median of
//     repeated calls while the files are unchanged (goal: at most 2 ms);
//   - "book.paginate" and "book.syncStyles": time, and the peak of memory
//     held above the start while they run, next to what one chapter document
//     and its encoded bytes take (goal: the peak at most about that much,
//     since one chapter is held at a time).
// Memory is counted by the program's own operator new.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "engine/cmd/longdoc/book.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/session.hpp"
#include "format/format.hpp"

namespace {

std::atomic<std::size_t> held_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void note_allocated(std::size_t size) {
    const std::size_t now = held_bytes.fetch_add(size) + size;
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// Each block carries its size in a header, so that delete can count it back.
// Every replaceable form is replaced, so no block reaches the wrong delete.
void* counted_new(std::size_t size, std::size_t align) {
    const std::size_t header = align < 16 ? 16 : align;
    void* block = std::aligned_alloc(header, ((size + header + header - 1) / header) * header);
    if (!block) return nullptr;
    char* user = static_cast<char*>(block) + header;
    reinterpret_cast<std::size_t*>(user)[-1] = size;
    reinterpret_cast<std::size_t*>(user)[-2] = header;
    note_allocated(size);
    return user;
}
void counted_delete(void* p) noexcept {
    if (!p) return;
    const std::size_t size = static_cast<std::size_t*>(p)[-1];
    const std::size_t header = static_cast<std::size_t*>(p)[-2];
    held_bytes.fetch_sub(size);
    std::free(static_cast<char*>(p) - header);
}
void* counted_new_or_throw(std::size_t size, std::size_t align) {
    void* p = counted_new(size, align);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t size) { return counted_new_or_throw(size, 16); }
void* operator new[](std::size_t size) { return counted_new_or_throw(size, 16); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size, 16); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size, 16); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_new_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_new_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted_new(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted_new(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_delete(p); }

namespace {

namespace fs = std::filesystem;
using velmora_engine::Session;

constexpr std::size_t kChapters = 50;
constexpr std::uint64_t kPages = 40;

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs a command; answers (milliseconds, bytes of peak above the start).
std::pair<double, std::size_t> measured(Session& session, std::string_view command) {
    const std::size_t start_bytes = held_bytes.load();
    peak_bytes.store(start_bytes);
    const auto start = std::chrono::steady_clock::now();
    auto result = session.execute(command, base::json::Value(base::json::Object{}));
    const double ms = ms_since(start);
    if (!result) std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(command.size()), command.data(),
                              result.error().text().c_str());
    return {ms, peak_bytes.load() - start_bytes};
}

}  // namespace

int main() {
    std::string pattern = "/tmp/velmora-book-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    std::size_t chapter_bytes = 0;
    std::size_t chapter_held = 0;
    {
        const std::size_t before = held_bytes.load();
        auto doc = velmora_engine::Document::make(
            velmora_doc::build::NewDocument{.title = "Chapter", .pages = kPages, .primary_text_frame = true});
        if (!doc) return 1;
        auto bytes = velmora_format::save(*doc);
        if (!bytes) return 1;
        chapter_held = held_bytes.load() - before;
        chapter_bytes = bytes->size();
        for (std::size_t n = 0; n < kChapters; ++n) {
            std::ofstream out(dir / ("chapter-" + std::to_string(n) + ".vmd"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        }
    }
    Session session = velmora_engine::new_session();
    (void)session.execute("book.new", base::json::Value(base::json::Object{{"path", (dir / "bench.vmbook").string()}}));
    for (std::size_t n = 0; n < kChapters; ++n) {
        (void)session.execute("book.add",
                              base::json::Value(base::json::Object{{"path", "chapter-" + std::to_string(n) + ".vmd"}}));
    }

    std::printf("%-48s %10s %12s\n", "50 chapters of 40 pages", "ms", "peak bytes");
    const auto [first_ms, first_peak] = measured(session, "book.list");
    std::printf("%-48s %10.3f %12zu\n", "book.list, first call", first_ms, first_peak);
    std::vector<double> repeated;
    for (int run = 0; run < 21; ++run) repeated.push_back(measured(session, "book.list").first);
    std::sort(repeated.begin(), repeated.end());
    std::printf("%-48s %10.3f %12s   (goal <= 2 ms)\n", "book.list, unchanged files (median)",
                repeated[repeated.size() / 2], "");
    const auto [paginate_ms, paginate_peak] = measured(session, "book.paginate");
    std::printf("%-48s %10.3f %12zu\n", "book.paginate", paginate_ms, paginate_peak);
    const auto [sync_ms, sync_peak] = measured(session, "book.syncStyles");
    std::printf("%-48s %10.3f %12zu\n", "book.syncStyles", sync_ms, sync_peak);
    std::printf("%-48s %10s %12zu\n", "one chapter document and its encoded bytes", "", chapter_held);
    {
        // The peak of reading one chapter and encoding it again, as each step of the batch does.
        const std::size_t start_bytes = held_bytes.load();
        peak_bytes.store(start_bytes);
        auto chapter = velmora_engine::cmd::book::load(*session.book, "chapter-0.vmd");
        if (chapter) (void)velmora_format::save(chapter->document);
        std::printf("%-48s %10s %12zu\n", "one chapter read and encoded (peak)", "", peak_bytes.load() - start_bytes);
    }
    std::printf("%-48s %10s %12zu\n", "  of which the encoded bytes", "", chapter_bytes);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
