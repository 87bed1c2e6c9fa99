// Zip archives in tests: building small archives, patching their bytes, and
// asking independent tools (unzip, zipdetails, python3's zipfile) about them.
// A test that needs a tool skips when it is missing; scripts/setup installs them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/testing/tools.hpp"
#include "base/zip/reader.hpp"
#include "base/zip/writer.hpp"

namespace base::zip::testing {

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Every entry of an archive as (name, contents), in archive order; the test
// fails when the archive does not open.
inline std::vector<std::pair<std::string, std::string>> entries_of(std::span<const std::uint8_t> bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    auto archive = Archive::open(bytes);
    EXPECT_TRUE(archive);
    if (!archive) return out;
    for (const auto& entry : archive->entries()) {
        auto data = archive->read(entry, 1u << 30);
        out.emplace_back(entry.name, data ? std::string(data->begin(), data->end()) : std::string());
    }
    return out;
}

// The contents of the first entry of this name; empty when there is none.
inline std::string entry_text(std::span<const std::uint8_t> bytes, std::string_view name) {
    for (auto& [entry_name, text] : entries_of(bytes))
        if (entry_name == name) return text;
    return {};
}

struct TestEntry {
    std::string name;
    std::string data;
    Method method = Method::Deflated;
};

// The archive our writer makes of these entries (the test fails when it cannot).
inline std::vector<std::uint8_t> build_archive(const std::vector<TestEntry>& entries) {
    MemorySink out;
    Writer zip(out);
    for (const TestEntry& e : entries) {
        auto added = zip.add(e.name, e.data, {.method = e.method});
        EXPECT_TRUE(added) << e.name << ": " << added.error().text();
    }
    auto finished = zip.finish();
    EXPECT_TRUE(finished) << finished.error().text();
    return std::move(out).take();
}

// Little-endian field access for patching archives.
inline std::uint32_t get_le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
    return v;
}

inline void set_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Offset of the first central header (signature PK 1 2).
inline std::size_t central_offset(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (get_le(bytes, i, 4) == 0x02014b50) return i;
    }
    ADD_FAILURE() << "no central header";
    return 0;
}

using base::testing::have_tool;

// A scratch archive, removed again when it goes.
class ScratchFile : public base::testing::ScratchFile {
public:
    explicit ScratchFile(std::string_view suffix = ".zip") : base::testing::ScratchFile(suffix, "velmora-zip") {}
};

// Runs a shell command; its standard output when it exits with 0.
inline std::optional<std::string> run_tool(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    if (::pclose(pipe) != 0) {
        ADD_FAILURE() << command << " failed:\n" << out;
        return std::nullopt;
    }
    return out;
}

// python3's zipfile reading every entry of the archive at `path` (which checks each
// CRC-32): one line per entry, "name size method crc32-of-data" (the CRC-32 in
// eight lower-case hex digits), in directory order.
inline std::optional<std::string> python_listing(const std::filesystem::path& path) {
    ScratchFile script(".py");
    constexpr std::string_view kScript = R"PY(
import io, sys, zipfile, zlib
with open(sys.argv[1], 'rb') as f:
    z = zipfile.ZipFile(io.BytesIO(f.read()))
out = []
for info in z.infolist():
    data = z.read(info)
    out.append('%s %d %d %08x\n' % (info.filename, len(data), info.compress_type, zlib.crc32(data)))
sys.stdout.write(''.join(out))
)PY";
    script.write(as_bytes(kScript));
    return run_tool("python3 " + script.quoted() + " '" + path.string() + "'");
}

}  // namespace base::zip::testing
