// Data-merge records from a worksheet of 100,000 rows × 20 columns, against
// openpyxl's read-only iteration of the same file. Goal: at most 0.3 × openpyxl.
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "textimport/bench/measure.hpp"
#include "textimport/src/xlsx.hpp"

namespace {

namespace bench = velmora_textimport_bench;

// The header is one of these rows: make_book writes row 1 as field names, so 99,999 rows hold
// data.
constexpr int kRows = 100'000;
constexpr int kColumns = 20;

// Every other column a shared string; cells carry no reference (they take
// their place by counting), which keeps the sheet under the part limit.
std::vector<std::uint8_t> make_book(std::size_t& xml) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet " + ns + "><sheetData>";
    for (int r = 1; r <= kRows; ++r) {
        sheet += fmt::format("<row r=\"{}\">", r);
        for (int c = 0; c < kColumns; ++c) {
            // Row 1 names the columns: its indexes 0 to 19 point at the "Field" strings, which
            // must therefore come first in the shared table.
            if (r == 1) {
                sheet += fmt::format("<c t=\"s\"><v>{}</v></c>", c);
            } else if (c % 2 == 0) {
                // Adding kColumns skips the field names, so the index falls in 20 to 1019, where
                // the 1000 "Customer" strings lie. For r = 2 and c = 4, (14 + 4) % 1000 = 18 gives
                // index 38, which is "Customer 18".
                sheet += fmt::format("<c t=\"s\"><v>{}</v></c>", kColumns + (r * 7 + c) % 1000);
            } else {
                // A plain number, with no lookup in the shared table. The largest, 100,000 * 31 +
                // 19 = 3,100,019, fits an int with ease.
                sheet += fmt::format("<c><v>{}</v></c>", r * 31 + c);
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><sst " + ns + ">";
    for (int c = 0; c < kColumns; ++c) strings += fmt::format("<si><t>Field {}</t></si>", c);
    // The count must match the modulo used for the cells above; with fewer strings, some cells
    // would point past the end of the table.
    for (int i = 0; i < 1000; ++i) strings += fmt::format("<si><t>Customer {}</t></si>", i);
    strings += "</sst>";
    const std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook " + ns +
        " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    const std::string root_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>";
    xml = sheet.size() + strings.size() + workbook.size() + rels.size();
    base::zip::MemorySink sink;
    {
        // The writer lives in its own block so that it is gone before the sink's bytes are moved
        // out below.
        base::zip::Writer zip(sink);
        // The list holds pointers to the texts, so the large sheet is not copied once more just to
        // be named here.
        for (const auto& [name, text] : {std::pair<std::string_view, const std::string*>{"[Content_Types].xml", &types},
                                         {"_rels/.rels", &root_rels},
                                         {"xl/workbook.xml", &workbook},
                                         {"xl/_rels/workbook.xml.rels", &rels},
                                         {"xl/worksheets/sheet1.xml", &sheet},
                                         {"xl/sharedStrings.xml", &strings}}) {
            // A part that cannot be added, or an archive that cannot be finished, gives an empty
            // vector instead of a partial workbook.
            if (!zip.add(name, std::string_view(*text))) return {};
        }
        if (!zip.finish()) return {};
    }
    return std::move(sink).take();
}

// The clock starts after the imports, so starting Python and loading openpyxl do not count.
// Summing over the generator makes openpyxl walk through the rows, and the one number printed is
// what python_seconds scans.
constexpr const char* kOpenpyxl = R"(import sys, time, warnings
import openpyxl
warnings.simplefilter("ignore")
start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = sum(1 for row in book.active.iter_rows(values_only=True))
print(time.perf_counter() - start)
)";

}  // namespace

int main(int argc, char** argv) {
    // Two arguments mean that peak_bytes has started this program again as a child. It must print
    // nothing but the peak, since the parent scans the first number, and a non-zero exit makes the
    // parent drop the figure.
    if (argc == 3) {
        const auto bytes = bench::read_file(argv[2]);
        bool read = true;
        // With "--idle" the file is loaded but not parsed, which gives the baseline. The result
        // may be freed before the peak is printed, because VmHWM keeps the highest value reached.
        if (std::strcmp(argv[1], "--records") == 0) read = velmora_textimport::xlsx::records(bytes, std::nullopt).has_value();
        fmt::print("{}\n", bench::own_peak_bytes());
        return read ? 0 : 1;
    }
    std::size_t xml = 0;
    const auto book = make_book(xml);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "velmora-bench-records.xlsx";
    bench::write_file(file, book);
    std::size_t rows = 0;
    // The result is destroyed inside the call, so freeing the records is part of the time. A
    // failed reading shows up as 0 rows in the report.
    const double ours = bench::best_of(3, [&] {
        auto read = velmora_textimport::xlsx::records(book, std::nullopt);
        rows = read ? read->size() : 0;
    });
    fmt::print("workbook: {} rows x {} columns, {:.1f} MB of XML, {} rows read\n", kRows, kColumns, xml / 1e6, rows);
    fmt::print("  xlsx::records, best of 3      {:8.3f} s\n", ours);
    if (const auto peer = bench::python_seconds(kOpenpyxl, file)) {
        fmt::print("  openpyxl read-only iteration  {:8.3f} s\n", *peer);
        fmt::print("  ratio                         {:8.2f}   (goal: at most 0.3)\n", ours / *peer);
    } else {
        fmt::print("  openpyxl could not run (scripts/setup installs python3-openpyxl)\n");
    }
    // Both children load the same file, so the difference leaves out the process itself and the
    // file's bytes: peaks of 20 MB idle and 95 MB with records would print 75 MB. The file may be
    // removed only after both have ended.
    const auto idle = bench::peak_bytes(argv[0], "--idle", file);
    const auto peak = bench::peak_bytes(argv[0], "--records", file);
    if (idle && peak) fmt::print("  peak memory of the records    {:8.1f} MB\n", (*peak - *idle) / 1e6);
    std::filesystem::remove(file);
    return 0;
}
