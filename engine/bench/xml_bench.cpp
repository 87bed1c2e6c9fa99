// The DTD reader and validator, and the XML export.
// - Reading the DocBook 4.5 DTD (its modules concatenated into one text: the
//   reader fetches no external entity) and validating a 5 MB DocBook text
//   against it: goal at most twice `xmllint --noout --dtdvalid` on the same
//   pair, run right after (the peer's time includes starting its process).
// - A parameter-entity set that doubles the text: reading fails with the
//   growth-limit message within 100 ms.
// - "file.exportXml" of 2,000 tagged text frames: goal at most 150 ms.
// - Repeated groups nested ten deep over 30,000 children, valid and with one
//   wrong child at the end: time grows with the children, not with the ways
//   of splitting them between the groups.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/json/value.hpp"
#include "doc/document/build.hpp"
#include "engine/cmd/registry.hpp"
#include "engine/dtd/dtd.hpp"
#include "engine/session.hpp"

namespace {

using base::json::Object;
using base::json::Value;
using Clock = std::chrono::steady_clock;

double xml_bench_ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

const std::filesystem::path kDocBook = "/usr/share/xml/docbook/schema/dtd/4.5";

// A file that cannot be opened reads as an empty string, not as an error.
std::string xml_bench_read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The modules in the order docbookx.dtd and its modules refer to them, with
// the conditional sections resolved as an XML processor does with the
// defaults (the reader does not recognise them): the SGML-only and IGNORE
// sections dropped, the others' contents kept.
std::string xml_bench_docbook_dtd() {
    std::string all;
    for (const char* part : {"dbnotnx.mod", "dbcentx.mod", "dbpoolx.mod", "htmltblx.mod", "calstblx.dtd",
                             "soextblx.dtd", "dbhierx.mod", "dbgenent.mod", "docbookx.dtd"})
        all += xml_bench_read(kDocBook / part);
    std::string out;
    // One entry for each conditional section now open, telling whether its content is dropped. The
    // last entry is enough to decide, since a section takes over the state of the one around it.
    std::vector<bool> ignored;
    for (std::size_t at = 0; at < all.size();) {
        if (all.compare(at, 3, "<![") == 0) {
            const std::size_t open = all.find('[', at + 3);
            if (open == std::string::npos) break;
            // The text between the two brackets: "<![%sgml.features;[" gives "%sgml.features;",
            // which is dropped, while a keyword holding neither of the two names keeps its
            // content.
            const std::string keyword = all.substr(at + 3, open - at - 3);
            // A section inside a dropped one is dropped whatever its own keyword says. The entry
            // is pushed in either case, so that its "]]>" closes this section and not the outer
            // one.
            ignored.push_back((!ignored.empty() && ignored.back()) || keyword.find("sgml.features") != std::string::npos ||
                              keyword.find("IGNORE") != std::string::npos);
            at = open + 1;
        } else if (!ignored.empty() && all.compare(at, 3, "]]>") == 0) {
            // Reached only with a section open; a "]]>" outside any section is copied like other
            // text. Neither the opening nor the closing marks of a section reach the output.
            ignored.pop_back();
            at += 3;
        } else {
            if (ignored.empty() || !ignored.back()) out += all[at];
            ++at;
        }
    }
    return out;
}

// A DocBook book of about `bytes` bytes.
std::string xml_bench_docbook_text(std::size_t bytes) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book>\n<title>Benchmark</title>\n";
    // The size is tested only between chapters, so the text passes `bytes` by less than one
    // chapter plus the closing tag, and every element is closed. Numbering the chapters keeps
    // their ids unique.
    for (int chapter = 1; out.size() < bytes; ++chapter) {
        out += "<chapter id=\"c" + std::to_string(chapter) + "\">\n<title>Chapter " + std::to_string(chapter) +
               "</title>\n";
        for (int section = 1; section <= 10; ++section) {
            out += "<section><title>Section</title>\n";
            for (int para = 0; para < 8; ++para)
                out += "<para>Words of the text with <emphasis>some stress</emphasis> and a "
                       "<literal>literal</literal> in it.</para>\n";
            out += "<itemizedlist><listitem><para>One</para></listitem><listitem><para>Two</para></listitem>"
                   "</itemizedlist>\n</section>\n";
        }
        out += "</chapter>\n";
    }
    out += "</book>\n";
    return out;
}

bool bench_docbook() {
    // A machine without the DTD reports it as absent and still succeeds, so the other benchmarks
    // decide the exit status.
    if (!std::filesystem::exists(kDocBook / "docbookx.dtd")) {
        std::printf("%-44s %10s\n", "DocBook 4.5 DTD", "absent");
        return true;
    }
    const std::string dtd_text = xml_bench_docbook_dtd();
    const std::string xml = xml_bench_docbook_text(5u << 20);
    // Both texts are built before the clock starts. `ours` spans reading and validating together,
    // because xmllint does both in its one run.
    const auto start = Clock::now();
    auto dtd = velmora_engine::dtd::parse(dtd_text);
    const auto read = Clock::now();
    if (!dtd) {
        std::fprintf(stderr, "DocBook DTD: %s\n", dtd.error().text().c_str());
        return false;
    }
    const auto problems = velmora_engine::dtd::validate(*dtd, xml);
    const auto done = Clock::now();
    const double ours = xml_bench_ms(start, done);
    std::printf("%-44s %10zu\n", "DocBook elements read", dtd->elements.size());
    std::printf("%-44s %10.3f\n", "DocBook DTD read (ms)", xml_bench_ms(start, read));
    std::printf("%-44s %10.3f\n", "5 MB DocBook text validated (ms)", xml_bench_ms(read, done));
    std::printf("%-44s %10zu\n", "problems found", problems.size());
    if (!problems.empty())
        std::printf("  first: %s: %s\n", problems[0].path.c_str(), problems[0].message.c_str());

    const auto file = std::filesystem::temp_directory_path() / ("velmora_xml_bench_" + std::to_string(::getpid()) + ".xml");
    // The temporary stream closes here, before xmllint opens the file and before the peer's clock
    // starts.
    std::ofstream(file, std::ios::binary) << xml;
    const std::string command = "xmllint --noout --dtdvalid '" + (kDocBook / "docbookx.dtd").string() + "' '" +
                                file.string() + "' 2>/dev/null";
    const auto peer_start = Clock::now();
    const int rc = std::system(command.c_str());
    const double peer = xml_bench_ms(peer_start, Clock::now());
    std::filesystem::remove(file);
    // 127 is the shell's status for a command it cannot find, and -1 means no process could be
    // started. Any other status still gives a time to compare, with the status printed beside it.
    if (rc == -1 || (WIFEXITED(rc) && WEXITSTATUS(rc) == 127)) {
        std::printf("%-44s %10s\n", "xmllint --dtdvalid (ms)", "absent");
        return true;
    }
    std::printf("%-44s %10.3f  (status %d)\n", "xmllint --dtdvalid (ms)", peer, WEXITSTATUS(rc));
    // A missed ratio is only printed; the function fails only when the DTD cannot be read.
    std::printf("%-44s %10.3f  %s\n", "ratio ours / xmllint", ours / peer, ours <= 2 * peer ? "met" : "missed");
    return true;
}

// Each entity names the one below it twice, so e40 stands for 2^40 copies of the 16 characters of
// e0, about 17.6 million million characters. The reader has to stop on its limit long before that.
bool bench_doubling() {
    std::string bomb = "<!ELEMENT a (%e40;)>";
    for (int i = 40; i >= 1; --i)
        bomb += "<!ENTITY % e" + std::to_string(i) + " '%e" + std::to_string(i - 1) + ";%e" + std::to_string(i - 1) +
                ";'>";
    bomb += "<!ENTITY % e0 'lol lol lol lol '>";
    const auto start = Clock::now();
    auto dtd = velmora_engine::dtd::parse(bomb);
    const double ms = xml_bench_ms(start, Clock::now());
    // Only the growth-limit message counts as a refusal, so a reader that fails for another reason
    // does not pass. A slow refusal prints "missed" but still returns true.
    const bool refused = !dtd && dtd.error().text().starts_with("parameter entities expand the DTD beyond ");
    std::printf("%-44s %10.3f  %s\n", "doubling entities refused (ms)", ms, refused && ms <= 100 ? "met" : "missed");
    return refused;
}

bool bench_export() {
    velmora_engine::Session s = velmora_engine::new_session();
    auto doc = velmora_engine::Document::make(velmora_doc::build::NewDocument{.pages = 100});
    if (!doc) return false;
    s.add_document(velmora_engine::DocState(std::move(*doc)));
    base::json::Array ids;
    for (int i = 0; i < 2000; ++i) {
        // Twenty frames to a spread, in 4 columns and 5 rows. The steps of 130 and 140 leave 10
        // between frames of 120 by 130. The spread index wraps after 50, so frame 1,020 lands on
        // spread 0 again, on top of frame 0.
        const double x = 36 + (i % 4) * 130;
        const double y = 36 + ((i / 4) % 5) * 140;
        const int spread = (i / 20) % 51;
        // The text holds a line break and an ampersand, so the export meets a second paragraph and
        // a character that XML must escape in each frame.
        auto made = s.execute("frame.create",
                              Value(Object{{"spread", Value(spread)},
                                           {"rect", Value(base::json::Array{Value(x), Value(y), Value(x + 120), Value(y + 130)})},
                                           {"content", Value("text")},
                                           {"text", Value("A paragraph of text in frame " + std::to_string(i) +
                                                          "\nand a second one & more")}}));
        if (!made) {
            std::fprintf(stderr, "frame.create: %s\n", made.error().text().c_str());
            return false;
        }
        ids.push_back(*made->find("id"));
    }
    if (auto tagged = s.execute("xml.tag", Value(Object{{"tag", Value("Story")}, {"ids", Value(std::move(ids))}})); !tagged) {
        std::fprintf(stderr, "xml.tag: %s\n", tagged.error().text().c_str());
        return false;
    }
    // Keeps the fastest of five rounds, which other load on the machine disturbs least. The
    // starting value is larger than any real time, so the first round replaces it.
    double best = 1e300;
    std::uint64_t bytes = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        auto exported = s.execute("file.exportXml", Value(Object{}));
        best = std::min(best, xml_bench_ms(start, Clock::now()));
        if (!exported) return false;
        bytes = exported->find("bytes")->as_u64();
    }
    std::printf("%-44s %10.3f  %s (%llu bytes)\n", "file.exportXml, 2,000 tagged frames (ms)", best,
                best <= 150 ? "met" : "missed", static_cast<unsigned long long>(bytes));
    return true;
}

}  // namespace

bool bench_nested_groups() {
    // Wraps "a" ten times, by turns as "(…)*" and "(…, b?)*": the first two steps give "(a)*" and
    // "((a)*, b?)*". With repeats inside repeats, the same children can be divided between the
    // groups in very many ways.
    std::string model = "a";
    for (int i = 0; i < 10; ++i) model = "(" + model + (i % 2 ? ", b?)*" : ")*");
    auto dtd = velmora_engine::dtd::parse("<!ELEMENT r " + model + "><!ELEMENT a EMPTY><!ELEMENT b EMPTY>");
    if (!dtd) return false;
    // The second size is ten times the first, so a validator whose time grows with the children
    // should take about ten times as long.
    for (const std::size_t children : {std::size_t{3'000}, std::size_t{30'000}}) {
        std::string xml = "<r>";
        // The children run a, a, b over and over, which the model accepts.
        for (std::size_t i = 0; i < children; ++i) xml += i % 3 == 2 ? "<b/>" : "<a/>";
        for (const bool wrong : {false, true}) {
            // The wrong child is an r, which the model never names. It comes last, so the
            // validator has matched all the others before it can fail.
            const std::string text = xml + (wrong ? "<r/></r>" : "</r>");
            const auto start = Clock::now();
            const auto problems = velmora_engine::dtd::validate(*dtd, text);
            const double ms = xml_bench_ms(start, Clock::now());
            const std::string label = std::to_string(children) + " children, depth 10" + (wrong ? ", invalid" : "") + " (ms)";
            std::printf("%-44s %10.3f  (%zu problems)\n", label.c_str(), ms, problems.size());
        }
    }
    return true;
}

int main() {
    bool ok = bench_docbook();
    // The call stands before `&& ok` so that it runs even when an earlier benchmark failed; the
    // other way round, the first failure would skip the rest.
    ok = bench_nested_groups() && ok;
    ok = bench_doubling() && ok;
    ok = bench_export() && ok;
    return ok ? 0 : 1;
}
