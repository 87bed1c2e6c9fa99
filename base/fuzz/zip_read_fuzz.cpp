// Feeds the zip reader two kinds of input: arbitrary bytes, and archives of our own
// writer with bytes of the input patched in (which reach far deeper than random
// bytes would). Whatever an entry reads back must have its declared size and CRC-32;
// an unpatched archive must read back what was written.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/zip/reader.hpp"
#include "base/zip/writer.hpp"

namespace {

void read_every_entry(std::span<const std::uint8_t> bytes,
                      const std::vector<std::vector<std::uint8_t>>* written = nullptr) {
    auto archive = base::zip::Archive::open(bytes, {.max_entries = 10000});
    if (!archive) {
        (void)archive.error().text();
        if (written != nullptr) std::abort();
        return;
    }
    if (written != nullptr && archive->size() != written->size()) std::abort();
    base::zip::Budget budget(std::uint64_t{8} << 20);
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const base::zip::Entry& entry = archive->entries()[i];
        const base::zip::Entry* found = archive->find(entry.name);
        if (found == nullptr || found->name != entry.name) std::abort();
        (void)archive->check(entry);
        auto data = archive->read(entry, std::uint64_t{1} << 20, &budget);
        if (!data) {
            (void)data.error().text();
            if (written != nullptr) std::abort();
            continue;
        }
        if (data->size() != entry.size) std::abort();
        if (crc32_z(0, data->data(), data->size()) != entry.crc) std::abort();
        if (written != nullptr && *data != (*written)[i]) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::span<const std::uint8_t> input(data + 1, size - 1);
    if ((mode & 1) == 0) {
        read_every_entry(input);
        return 0;
    }
    // Up to four entries, each a length byte and that many bytes, stored or deflated by
    // the mode's bits (the top bit marks the first as large, with ZIP64 extra fields);
    // what is left patches the archive, three bytes a patch (offset low, offset high,
    // value).
    base::zip::MemorySink out;
    base::zip::Writer zip(out);
    std::vector<std::vector<std::uint8_t>> written;
    const int count = ((mode >> 1) & 3) + 1;
    for (int i = 0; i < count && !input.empty(); ++i) {
        const std::size_t n = std::min<std::size_t>(input[0], input.size() - 1);
        const auto entry = input.subspan(1, n);
        input = input.subspan(1 + n);
        const bool stored = (mode >> (3 + i)) & 1;
        const bool large = i == 0 && (mode & 0x80) != 0;
        const std::string name = "e" + std::to_string(i);
        const base::zip::EntryOptions options{
            .method = stored ? base::zip::Method::Stored : base::zip::Method::Deflated, .large = large};
        if (!zip.begin(name, options) || !zip.write(entry) || !zip.end()) std::abort();
        written.emplace_back(entry.begin(), entry.end());
    }
    if (!zip.finish()) std::abort();
    std::vector<std::uint8_t> archive = std::move(out).take();
    if (input.size() < 3) {
        read_every_entry(archive, &written);
        return 0;
    }
    for (; input.size() >= 3; input = input.subspan(3)) {
        archive[(input[0] | (input[1] << 8)) % archive.size()] = input[2];
    }
    read_every_entry(archive);
    return 0;
}
