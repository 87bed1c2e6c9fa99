// Independent tools judge our archives: unzip -t, python3's zipfile and zipdetails.
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/zip_testing.hpp"
#include "base/zip/writer.hpp"

namespace base::zip {
namespace {

using testing::as_bytes;
using testing::have_tool;
using testing::run_tool;
using testing::ScratchFile;
using testing::TestEntry;

// Entries of every kind the writer makes; the last is streamed as a large entry.
std::vector<TestEntry> zip_tool_entries() {
    std::string binary(100000, '\0');
    // The low eight bits of (i * 7919) >> 3 repeat every 2048 bytes, so the data looks mixed yet
    // gives deflate long matches. For i = 1 the value is 7919 >> 3 = 989 = 0x3DD, kept as 0xDD.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) >> 3);
    // The order counts: the zipdetails test reads the first entry at fixed offsets and drops the
    // last, and zip_tool_archive streams the last. The font name is split into two literals
    // because the b after \x9C would otherwise be read as another hexadecimal digit.
    return {
        {"mimetype", "application/vnd.velmora+zip", Method::Stored},
        {"meta.json", R"({"format":"velmora","generator":"Velmora 0.8.0","version":2})"},
        {"document.json", "{\n  \"pages\": []\n}"},
        {"assets/1.jpg", binary, Method::Stored},
        {"assets/2.tif", binary},
        {"empty", "", Method::Stored},
        {"OEBPS/fonts/\xC3\x9C" "ber.otf", "font bytes"},
        {"ppt/media/large.bin", std::string(200000, 'L')},
    };
}

std::vector<std::uint8_t> zip_tool_archive(const std::vector<TestEntry>& entries) {
    MemorySink out;
    Writer zip(out);
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns the bytes.
        EXPECT_TRUE(zip.add(entries[i].name, entries[i].data, {.method = entries[i].method}));
    }
    // The list must not be empty, as back() is read here. The last entry's own method is not
    // passed on, so the python test, which compares methods, holds only while that field equals
    // the default used here. finish() closes the entry.
    EXPECT_TRUE(zip.begin(entries.back().name, {.large = true}));
    EXPECT_TRUE(zip.write(as_bytes(entries.back().data)));
    EXPECT_TRUE(zip.finish());
    return std::move(out).take();
}

// Must match the text of testing::python_listing character for character. The entry named empty,
// for example, gives "empty 0 0 00000000".
std::string zip_python_line(const TestEntry& e) {
    const auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size());
    return fmt::format("{} {} {} {:08x}\n", e.name, e.data.size(), static_cast<int>(e.method), crc);
}

TEST(ZipTools, UnzipTestsEveryEntry) {
    if (!have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
    ScratchFile file;
    file.write(zip_tool_archive(zip_tool_entries()));
    const auto out = run_tool("unzip -t " + file.quoted());
    ASSERT_TRUE(out);
    EXPECT_NE(out->find("No errors detected"), std::string::npos) << *out;
}

TEST(ZipTools, PythonReadsBackEveryEntry) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    const auto entries = zip_tool_entries();
    ScratchFile file;
    file.write(zip_tool_archive(entries));
    std::string expected;
    for (const TestEntry& e : entries) expected += zip_python_line(e);
    EXPECT_EQ(testing::python_listing(file.path()), expected);

    // More entries than the classic end record counts: python finds them all through
    // the ZIP64 end records.
    std::vector<TestEntry> many;
    // Each entry holds three times its index, so e65999 must read back as 197997. A count cut to
    // 16 bits would show 66000 - 65536 = 464 entries.
    for (int i = 0; i < 66000; ++i) many.push_back({fmt::format("e{}", i), std::to_string(i * 3), Method::Stored});
    file.write(testing::build_archive(many));
    const auto summary = run_tool(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); n = z.namelist(); "
        "print(len(n), n[0], n[-1], z.read(n[-1]).decode())' " + file.quoted());
    EXPECT_EQ(summary, "66000 e0 e65999 197997\n");
}

TEST(ZipTools, ZipdetailsShowsTheFixedLayout) {
    if (!have_tool("zipdetails")) GTEST_SKIP() << "zipdetails is not installed";
    auto entries = zip_tool_entries();
    entries.pop_back();  // no large entry: no extra field anywhere
    ScratchFile file;
    file.write(testing::build_archive(entries));
    const auto out = run_tool("zipdetails " + file.quoted());
    ASSERT_TRUE(out);
    std::vector<std::string> lines;
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto count = [&](std::string_view text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    const auto n = static_cast<long>(entries.size());
    // Each line is a hexadecimal offset, a space and the field.
    auto field_at = [&](std::size_t i) {
        // A line "0008 Compression Method ..." gives 8 and the text after the space. stoul throws
        // on a line that does not start with a hexadecimal number.
        const auto space = lines[i].find(' ');
        return std::pair(std::stoul(lines[i].substr(0, space), nullptr, 16), lines[i].substr(space + 1));
    };
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(field_at(1), std::pair(0x00ul, std::string("LOCAL HEADER #1       04034B50")));
    EXPECT_EQ(field_at(5), std::pair(0x08ul, std::string("Compression Method    0000 'Stored'")));
    // 0x1E is 30, the fixed part of a local header; the 8 bytes of the name then put the data at
    // 0x26.
    EXPECT_EQ(field_at(12), std::pair(0x1Eul, std::string("Filename              'mimetype'")));
    EXPECT_EQ(field_at(13), std::pair(0x26ul, std::string("PAYLOAD               application/vnd.velmora+zip")));
    EXPECT_EQ(count("LOCAL HEADER #"), n);
    EXPECT_EQ(count("CENTRAL HEADER #"), n);
    // Seven entries remain. The extra length stands in both the local and the central header,
    // which makes 14 lines; the comment length stands in each central header and once in the end
    // record, which makes 8.
    EXPECT_EQ(count("Extra Length          0000"), 2 * n);
    EXPECT_EQ(count("Comment Length        0000"), n + 1);
    EXPECT_EQ(count("Last Mod Time         00210000 "), 2 * n);
    EXPECT_EQ(count("Ext File Attributes   81A40000"), n);
    EXPECT_EQ(count("General Purpose Flag  0000"), 2 * (n - 1));
    EXPECT_EQ(count("General Purpose Flag  0800"), 2) << "the one UTF-8 name";
    EXPECT_EQ(count("DATA DESCRIPTOR"), 0);
    EXPECT_EQ(count("Extra ID"), 0);
    EXPECT_EQ(count("ZIP64"), 0);
    EXPECT_EQ(lines.back(), "Done");
}

}  // namespace
}  // namespace base::zip
