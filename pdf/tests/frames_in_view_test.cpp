// What a command reads while the rest of a thread is still being composed
// after the window's frames: the inspection, the story's summary and the
// exported PDF are those of a fresh session opening the same document.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/json/text.hpp"
#include "compose/view/cache.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/session.hpp"
#include "pdf/bench/novel.hpp"
#include "pdf/command.hpp"

namespace velmora_pdf {
namespace {

using base::json::Value;

Value params_in_view(const std::string& text) {
    auto parsed = base::json::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? std::move(*parsed) : Value();
}

velmora_engine::Session pdf_session(velmora_doc::Document doc) {
    velmora_engine::Session session = velmora_engine::new_session();
    session.add_document(velmora_engine::DocState(std::move(doc)));
    command::install(session);
    return session;
}

// What the commands that read composition answer of it: the inspection's
// stories, the story's lines and overset, and the exported PDF (without the
// times it was made and the file identifier drawn from them) with its warnings.
std::vector<std::string> composition_readers(velmora_engine::Session& session, std::uint64_t story) {
    std::vector<std::string> out;
    const auto text_of = [](const Value* value) {
        return value ? base::json::to_compact(*value).value_or("?") : std::string("(none)");
    };
    const auto inspect = session.execute("document.inspect", params_in_view("{}"));
    EXPECT_TRUE(inspect.has_value());
    out.push_back("stories " + (inspect ? text_of(inspect->find("stories")) : "failed"));
    const auto summary = session.execute("story.get", params_in_view(fmt::format(R"({{"story": {}}})", story)));
    EXPECT_TRUE(summary.has_value());
    out.push_back("lines " + (summary ? text_of(summary->find("lines")) + " overset " + text_of(summary->find("overset"))
                                      : "failed"));
    const auto exported = session.execute("file.exportPdf", params_in_view("{}"));
    EXPECT_TRUE(exported.has_value());
    if (!exported) return out;
    out.push_back("warnings " + text_of(exported->find("warnings")));
    const Value* encoded = exported->find("base64");
    const auto bytes = velmora_engine::cmd::file::base64_decode(encoded ? encoded->as_string() : "");
    static const std::regex kMadeAt(R"(D:\d{14}Z|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ|/ID\[<[0-9A-F]+><[0-9A-F]+>\])");
    out.push_back("pdf " + std::regex_replace(std::string(bytes.begin(), bytes.end()), kMadeAt, "(made)"));
    return out;
}

// Returns and letters typed through the session, each followed by the
// window's call for the frames in view (a page chosen at random): the
// commands read right after see what a fresh session of the document gives.
TEST(FramesInView, CommandsReadTheWholeCompositionOfTheirSnapshot) {
    velmora_engine::Session session =
        pdf_session(velmora_pdf::bench::letter_novel(velmora_pdf::bench::novel_text(30'000), 6));
    const std::uint64_t story = session.active_doc()->doc->stories.at_index(0).id;
    (void)composition_readers(session, story);
    std::mt19937 random(3);
    std::size_t handed = 0;
    for (int step = 0; step < 4; ++step) {
        const auto& doc = *session.active_doc()->doc;
        const std::size_t at = random() % (doc.story(story)->text.size() / 2);
        ASSERT_TRUE(session.execute(
            "text.select", params_in_view(fmt::format(R"({{"story": {}, "anchor": {}, "focus": {}}})", story, at, at))));
        ASSERT_TRUE(session.execute("text.insert", params_in_view(step % 2 ? R"({"text": "\n"})" : R"({"text": "ka"})")));
        const velmora_doc::Document now = *session.active_doc()->doc;
        const auto& frames = now.story(story)->frames;
        const std::vector<velmora_doc::ids::ItemId> view{frames[random() % std::min<std::size_t>(frames.size(), 3)]};
        if (!session.cache->get_in_view(now, story, view).whole) ++handed;
        const std::vector<std::string> read = composition_readers(session, story);
        velmora_engine::Session fresh = pdf_session(now);
        EXPECT_EQ(read, composition_readers(fresh, story)) << "step " << step;
    }
    EXPECT_GT(handed, 0u);
}

}  // namespace
}  // namespace velmora_pdf
