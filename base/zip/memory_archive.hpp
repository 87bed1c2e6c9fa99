// An archive written into memory whose first failure is kept: later additions
// do nothing and `finish` reports it. For writers that build a whole package
// before handing its bytes on (EPUB, PowerPoint).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"

namespace base::zip {

class MemoryArchive {
public:
    MemoryArchive() : zip_(sink_) {}
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;

    // Makes room for an archive of about `bytes` (the entries' sizes plus their
    // headers), so that a large package is not moved as it grows.
    void reserve(std::size_t bytes) { sink_.reserve(bytes); }
    // An estimate for `reserve`: the entries' data sizes and their count.
    [[nodiscard]] static std::size_t estimate(std::size_t data_bytes, std::size_t entries) {
        return data_bytes + entries * 256 + 1024;
    }

    void add(std::string_view name, std::span<const std::uint8_t> data, bool stored = false) {
        if (error_) return;
        EntryOptions options;
        if (stored) options.method = Method::Stored;
        if (auto added = zip_.add(name, data, options); !added) error_ = added.error().text();
    }
    void add(std::string_view name, std::string_view text, bool stored = false) {
        add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), stored);
    }
    std::expected<std::vector<std::uint8_t>, std::string> finish() {
        if (!error_) {
            if (auto done = zip_.finish(); !done) error_ = done.error().text();
        }
        if (error_) return std::unexpected(*error_);
        return std::move(sink_).take();
    }

private:
    MemorySink sink_;
    Writer zip_;
    std::optional<std::string> error_;
};

}  // namespace base::zip
