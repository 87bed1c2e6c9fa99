// The Word reader on a generated report of 5,000 paragraphs, 20,000 runs, 300
// footnotes and 50 tables (document.xml about 15 MB), against python-docx
// opening the same file and reading every paragraph's text; the same at twice
// the size (linearity); its peak memory against the inflated XML; and a
// package whose document part inflates to 1 GiB, refused.
//
// Goals: import at most 0.5 × python-docx; twice the paragraphs at most 2.2 ×
// the time; peak memory at most 4 × the inflated XML; the 1 GiB part refused
// in the time it takes to inflate 64 MiB, in under 100 MB.
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "textimport/bench/measure.hpp"
#include "textimport/src/docx.hpp"

namespace {

namespace bench = velmora_textimport_bench;

// Declares the w prefix; it goes on the root element of each WordprocessingML part built below.
constexpr std::string_view kNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Empty bytes with an XML size of 0 mean that the package could not be written.
struct Generated {
    std::vector<std::uint8_t> bytes;
    std::size_t xml = 0;  // bytes of the XML parts, inflated
};

// A report at `scale` times 5,000 paragraphs of four runs each.
Generated make_report(int scale) {
    // Notes and tables grow with the paragraphs, so their spacing is the same at both scales:
    // 5,000 / 300 = 16 in integer division, and 5,000 / 50 = 100.
    const int paragraphs = 5'000 * scale;
    const int footnotes = 300 * scale;
    const int tables = 50 * scale;
    std::string words;
    while (words.size() < 660) words += "The quarterly figures rose again across every region we serve. ";
    // Cut to exactly 660 bytes, so the text of 20,000 runs comes to 13.2 MB and the markup makes
    // up the rest of the part.
    words.resize(660);
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " +
                           std::string(kNs) + "><w:body>";
    int note = 0;
    for (int p = 0; p < paragraphs; ++p) {
        document += "<w:p><w:pPr>";
        // Of 20 paragraphs, one is a heading, three are list items and sixteen are body text; at
        // scale 1 that makes 250, 750 and 4,000.
        if (p % 20 == 0) {
            document += "<w:pStyle w:val=\"Heading1\"/>";
        } else if (p % 20 < 4) {
            document += "<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
        } else {
            document += "<w:pStyle w:val=\"BodyText\"/><w:spacing w:after=\"120\"/>";
        }
        document += "</w:pPr>";
        for (int r = 0; r < 4; ++r) {
            // Neighbouring runs differ in their formatting, so a paragraph is not four runs that
            // look alike.
            document += r % 2 == 0 ? "<w:r><w:rPr><w:b/></w:rPr>" : "<w:r><w:rPr><w:i/><w:sz w:val=\"22\"/></w:rPr>";
            document += "<w:t xml:space=\"preserve\">" + words + "</w:t></w:r>";
        }
        // At scale 1 this matches p = 1, 17, 33 and so on, 313 times in all. The cap stops at 300,
        // reached at p = 4,785, so no reference points past the last note written.
        if (note < footnotes && p % (paragraphs / footnotes) == 1) {
            // Incremented before use, so the ids run from 1 and agree with the loop that writes
            // the notes.
            document += fmt::format("<w:r><w:footnoteReference w:id=\"{}\"/></w:r>", ++note);
        }
        document += "</w:p>";
        // Comes after the paragraph is closed, because a table is a sibling of paragraphs in the
        // body. With a spacing of 100 it matches p = 2, 102 and so on, which gives 50 tables at
        // scale 1.
        if (p % (paragraphs / tables) == 2) {
            document += "<w:tbl>";
            // Three rows of four cells, each cell with a paragraph of its own: 600 short
            // paragraphs at scale 1 on top of the 5,000.
            for (int row = 0; row < 3; ++row) {
                document += "<w:tr>";
                for (int c = 0; c < 4; ++c) document += fmt::format("<w:tc><w:p><w:r><w:t>{}.{}</w:t></w:r></w:p></w:tc>", row, c);
                document += "</w:tr>";
            }
            document += "</w:tbl>";
        }
    }
    document += "<w:sectPr/></w:body></w:document>";
    std::string notes = "<w:footnotes " + std::string(kNs) + ">";
    for (int n = 1; n <= footnotes; ++n) {
        notes += fmt::format("<w:footnote w:id=\"{}\"><w:p><w:r><w:t>Source {}: annual accounts.</w:t></w:r></w:p></w:footnote>", n, n);
    }
    notes += "</w:footnotes>";
    // The style ids have to agree with the pStyle values written into the paragraphs above.
    const std::string styles = "<w:styles " + std::string(kNs) +
                               "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"BodyText\"><w:name w:val=\"Body Text\"/><w:basedOn w:val=\"Normal\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/></w:style></w:styles>";
    // List items name numId 1, which leads to abstractNum 0 and its decimal format at level 0.
    const std::string numbering = "<w:numbering " + std::string(kNs) +
                                  "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
                                  "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
    // The default for the xml extension is the generic type, so the Word parts need overrides that
    // state what they are.
    const std::string content_types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
        "<Override PartName=\"/word/footnotes.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/>"
        "</Types>";
    const std::string root_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    // These targets are relative to the folder of document.xml, unlike the root relationship,
    // which starts from the package's top.
    const std::string document_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes\" Target=\"footnotes.xml\"/></Relationships>";
    Generated out;
    // Counts the four WordprocessingML parts and leaves out the content types and relationships;
    // the memory ratio divides by this number.
    out.xml = document.size() + notes.size() + styles.size() + numbering.size();
    base::zip::MemorySink sink;
    {
        // The inner block ends the writer's life before the sink's bytes are moved out.
        base::zip::Writer zip(sink);
        // Spelling out the pair type once lets the other entries be plain braces, and the pointers
        // spare a copy of the large document string.
        for (const auto& [name, text] : {std::pair<std::string_view, const std::string*>{"[Content_Types].xml", &content_types},
                                         {"_rels/.rels", &root_rels},
                                         {"word/_rels/document.xml.rels", &document_rels},
                                         {"word/document.xml", &document},
                                         {"word/styles.xml", &styles},
                                         {"word/numbering.xml", &numbering},
                                         {"word/footnotes.xml", &notes}}) {
            if (!zip.add(name, std::string_view(*text))) return {};
        }
        if (!zip.finish()) return {};
    }
    out.bytes = std::move(sink).take();
    return out;
}

// The clock starts after docx has been imported, so interpreter start-up and module loading are
// not counted. The paragraphs property lists those in the body and not those inside tables.
constexpr const char* kPythonDocx = R"(import sys, time
import docx
start = time.perf_counter()
document = docx.Document(sys.argv[1])
characters = sum(len(p.text) for p in document.paragraphs)
print(time.perf_counter() - start)
)";

// A package whose document part is `size` bytes of spaces, deflated.
std::vector<std::uint8_t> make_bomb(std::uint64_t size) {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        // Plain ZIP headers hold sizes in 32 bits, so the flag is set from 4 GiB on; the 1 GiB
        // part stays below that.
        if (!zip.begin("word/document.xml", {.large = size >= (std::uint64_t{4} << 30)})) return {};
        // One MiB written over and over, so the uncompressed gigabyte is never held in memory.
        // Whole chunks are written, which rounds a size up to a multiple of 1 MiB.
        const std::vector<std::uint8_t> chunk(std::size_t{1} << 20, ' ');
        for (std::uint64_t written = 0; written < size; written += chunk.size()) {
            if (!zip.write(chunk)) return {};
        }
        if (!zip.end() || !zip.finish()) return {};
    }
    return std::move(sink).take();
}

}  // namespace

// With a mode and a path as its two arguments the program does one job and exits; otherwise it
// runs the benchmark and starts itself again through argv[0] for the memory figures, since a
// process's peak also covers what it did before.
int main(int argc, char** argv) {
    // The measured child processes: one reading of a file, nothing else.
    if (argc == 3) {
        // The write mode must not read, as its file may not exist yet. The other modes load the
        // file first, so --idle measures the process with the file in memory and subtracting it
        // leaves the cost of the import.
        const auto bytes = std::strcmp(argv[1], "--write") == 0 ? std::vector<std::uint8_t>() : bench::read_file(argv[2]);
        if (std::strcmp(argv[1], "--write") == 0) {
            bench::write_file(argv[2], make_report(1).bytes);
            return 0;
        }
        // --idle matches neither comparison below and so exits with 0 after reading the file.
        bool expected = true;
        if (std::strcmp(argv[1], "--import") == 0) expected = velmora_textimport::docx::import(bytes).has_value();
        if (std::strcmp(argv[1], "--refuse") == 0) expected = !velmora_textimport::docx::import(bytes).has_value();
        // Printed whatever the outcome; the exit code tells whether the import succeeded or
        // refused as the mode expects.
        fmt::print("{}\n", bench::own_peak_bytes());
        return expected ? 0 : 1;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    double seconds[2] = {0, 0};
    for (int scale = 1; scale <= 2; ++scale) {
        const Generated report = make_report(scale);
        const std::filesystem::path file = folder / fmt::format("velmora-bench-report-{}.docx", scale);
        bench::write_file(file, report.bytes);
        std::size_t paragraphs = 0;
        // The import reads from bytes already in memory, so disk access is not part of this time,
        // whereas the python-docx figure includes opening the file.
        seconds[scale - 1] = bench::best_of(3, [&] {
            auto imported = velmora_textimport::docx::import(report.bytes);
            // A failed import shows up as 0 paragraphs in the printed line.
            paragraphs = imported ? imported->story.paragraph_count() : 0;
        });
        fmt::print("report x{}: {:.1f} MB of XML, {} paragraphs imported\n", scale, report.xml / 1e6, paragraphs);
        fmt::print("  docx::import, best of 3       {:8.3f} s\n", seconds[scale - 1]);
        // The comparison with python-docx and the memory figures are taken at the base size; the
        // doubled report serves the time ratio alone.
        if (scale == 1) {
            const auto peer = bench::python_seconds(kPythonDocx, file);
            if (peer) {
                fmt::print("  python-docx, open and read    {:8.3f} s\n", *peer);
                fmt::print("  ratio                         {:8.2f}   (goal: at most 0.5)\n", seconds[0] / *peer);
            } else {
                fmt::print("  python-docx could not run (scripts/setup installs python3-docx)\n");
            }
            const auto idle = bench::peak_bytes(argv[0], "--idle", file);
            const auto peak = bench::peak_bytes(argv[0], "--import", file);
            if (idle && peak) {
                // Growth over the idle process divided by the inflated XML: 45 MB more for 15 MB
                // of XML would print 3.00.
                fmt::print("  peak memory of the import     {:8.1f} MB = {:.2f} x the XML   (goal: at most 4)\n",
                           (*peak - *idle) / 1e6, (*peak - *idle) / static_cast<double>(report.xml));
            }
        }
        std::filesystem::remove(file);
    }
    // A strictly linear import would give 2.0, so the goal leaves a tenth for overhead.
    fmt::print("twice the paragraphs: {:.2f} x the time   (goal: at most 2.2)\n", seconds[1] / seconds[0]);

    // The refusal of a part that inflates to 1 GiB, against inflating 64 MiB.
    const std::uint64_t limit = velmora_textimport::docx::kPartLimit;
    const auto bomb = make_bomb(std::uint64_t{1} << 30);
    // Built like the large package but only as long as the reader's limit for a part, so both
    // inflate the same kind of data.
    const auto yardstick = make_bomb(limit);
    const std::filesystem::path bomb_file = folder / "velmora-bench-bomb.docx";
    bench::write_file(bomb_file, bomb);
    const double refused = bench::best_of(3, [&] { (void)velmora_textimport::docx::import(bomb); });
    // Reads the part straight from the archive, capped at the same limit, so the time covers
    // opening and inflating without any parsing of XML.
    const double inflate = bench::best_of(3, [&] {
        auto archive = base::zip::Archive::open(yardstick);
        if (archive) (void)archive->read(*archive->find("word/document.xml"), limit);
    });
    fmt::print("1 GiB document part ({:.1f} kB zipped): refused in {:.3f} s; inflating 64 MiB takes {:.3f} s\n",
               bomb.size() / 1e3, refused, inflate);
    // The idle run loads the same zipped file, so the difference shows what the refusal itself
    // needs.
    const auto idle = bench::peak_bytes(argv[0], "--idle", bomb_file);
    const auto peak = bench::peak_bytes(argv[0], "--refuse", bomb_file);
    if (idle && peak) fmt::print("  peak memory of the refusal    {:8.1f} MB   (goal: under 100)\n", (*peak - *idle) / 1e6);
    std::filesystem::remove(bomb_file);
    // The goals are printed beside the figures and not enforced: a missed one does not change the
    // exit code.
    return 0;
}
