// JSON forms of stories and of the records that only stories hold: paragraph
// formats, character runs, file links and the table map; and the story hash.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record.hpp"
#include "base/json/writer.hpp"
#include "doc/story/anchored.hpp"
#include "doc/codec/chunked_vec_json.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/story.hpp"
#include "doc/story/table.hpp"

namespace velmora_doc::story {

BASE_JSON_DEFINE_CODEC(ParaFormat);
BASE_JSON_DEFINE_CODEC(TextFileLink);

// The deepest document the reader accepts must still parse. Each story nested
// in a table cell takes five levels of JSON (the table map, the table, its
// cells, the cell, the story; a note takes three), below the three of the
// document around a top-level story; the innermost story may hold an
// anchored object (three levels) whose item holds groups three levels each;
// 128 levels stay for the records inside the deepest item or story.
static_assert(3 + 5 * (kMaxNesting + 1) + 3 + 3 * item::kMaxGroupDepth + 128 <= base::json::kMaxDepth,
              "the JSON parser must accept the deepest nesting of stories that can be saved");

namespace {

constexpr auto kStoryForm = [] {
    using namespace base::json;
    return record<Story>(
        "Story", field("id", &Story::id), field("text", &Story::text), field("paras", &Story::paras),
        field("chars", &Story::chars), field("frames", &Story::frames),
        field("direction", &Story::direction).or_default(), field("vertical", &Story::vertical).or_default().skip_if_false(),
        field("rev", &Story::rev).or_default(), field("tables", &Story::tables).or_default().skip_if_empty(),
        field("notes", &Story::notes).or_default().skip_if_empty(),
        field("endnotes", &Story::endnotes).or_default().skip_if_empty(),
        field("anchors", &Story::anchors).or_default().skip_if_empty(),
        field("xrefs", &Story::xrefs).or_default().skip_if_empty(),
        field("indexRefs", &Story::index_refs).or_default().skip_if_empty(),
        field("objects", &Story::objects).or_default().skip_if_empty(),
        field("editorial", &Story::editorial).or_default().skip_if_empty(),
        field("link", &Story::link).skip_if_none(), field("fileLink", &Story::file_link).skip_if_none());
}();

// A run is written as one object: its length, then its format's fields. The
// reader takes the whole object into a record of both; the writers write the
// length and then the fields of the run's shared format, which is never copied.
struct RunFields : CharFormat {
    std::uint64_t len = 0;
};

template <class T>
constexpr auto run_form(std::string_view name, auto... first) {
    using namespace base::json;
    return record<T>(name, first..., field("style", &CharFormat::style),
                     field("over", &CharFormat::over).or_default().buffered().skip_if([](const attrs::CharAttrs& a) {
                         return a.is_empty();
                     }));
}

constexpr auto kCharRunForm = run_form<RunFields>("CharRun", base::json::field("len", &RunFields::len));
constexpr auto kRunFormatForm = run_form<CharFormat>("CharRun");

void write_run(base::json::detail::Sink& s, const CharRun& run) {
    s.begin_object();
    s.key("len");
    base::json::detail::Codec<std::uint64_t>::write(s, run.len);
    base::json::detail::write_record_fields(base::json::detail::constant_table<CharFormat, kRunFormatForm>(), s,
                                            &run.format());
    s.end_object();
}

// How deep the story being read sits in other stories (notes, table cells),
// on this thread.
thread_local std::size_t story_read_depth = 0;

class StoryDepthGuard {
public:
    StoryDepthGuard() { ++story_read_depth; }
    ~StoryDepthGuard() { --story_read_depth; }
    StoryDepthGuard(const StoryDepthGuard&) = delete;
    StoryDepthGuard& operator=(const StoryDepthGuard&) = delete;
};

// How many of the formats met last a story's reading compares a paragraph's
// format with.
constexpr std::size_t kRecentFormats = 8;

// Gives paragraphs of equal formats one shared record, as editing leaves
// them: a file holds every paragraph's format apart, and a long story would
// otherwise keep thousands of equal copies (and its composition a resolution
// of each). The formats met last are compared, most recent first.
void share_equal_formats(Story& story) {
    std::vector<base::Shared<ParaFormat>> formats(story.paras.begin(), story.paras.end());
    std::vector<base::Shared<ParaFormat>> recent;  // most recent last
    bool shared = false;
    for (base::Shared<ParaFormat>& format : formats) {
        const auto found = std::find_if(recent.rbegin(), recent.rend(),
                                        [&](const base::Shared<ParaFormat>& r) { return r == format; });
        if (found == recent.rend()) {
            if (recent.size() == kRecentFormats) recent.erase(recent.begin());
            recent.push_back(format);
            continue;
        }
        if (!found->ptr_eq(format)) {
            format = *found;
            shared = true;
        }
        std::rotate(std::prev(found.base()), found.base(), recent.end());
    }
    if (shared) story.paras = ParaList(formats);
}

}  // namespace

namespace detail {

std::expected<Story, base::json::Error> read_story(const base::json::Value& v, const base::json::ReadOptions& options) {
    StoryDepthGuard guard;
    if (story_read_depth > kMaxNesting + 1) {
        return std::unexpected(base::json::Error(fmt::format("stories nested more than {} deep", kMaxNesting)));
    }
    // Read on this thread: the depth above counts only here.
    base::json::ReadOptions inside = options;
    inside.threads = 0;
    auto story = base::json::read_as<Story>(kStoryForm, v, inside);
    if (story) share_equal_formats(*story);
    return story;
}

void write_story(base::json::Writer& w, const Story& story) { base::json::write_as(kStoryForm, w, story); }

std::expected<base::json::Value, base::json::Error> story_value(const Story& story) {
    return base::json::to_value_as(kStoryForm, story);
}

std::expected<CharRun, base::json::Error> read_char_run(const base::json::Value& v,
                                                        const base::json::ReadOptions& options) {
    if (!v.is_object()) return std::unexpected(base::json::invalid_type(v, "struct CharRun"));
    auto fields = base::json::read_as<RunFields>(kCharRunForm, v, options);
    if (!fields) return std::unexpected(std::move(fields.error()));
    return CharRun(fields->len, std::move(static_cast<CharFormat&>(*fields)));
}

void write_char_run(base::json::Writer& w, const CharRun& run) {
    base::json::detail::TextSink sink(w);
    write_run(sink, run);
}

std::expected<base::json::Value, base::json::Error> char_run_value(const CharRun& run) {
    base::json::detail::TreeSink sink;
    write_run(sink, run);
    return std::move(sink).finish();
}

}  // namespace detail

// --- the table map ---

std::expected<TableMap, base::json::Error> TableMap::read_json(const base::json::Value& v,
                                                               const base::json::ReadOptions& options) {
    auto read = base::json::read<std::map<std::uint64_t, base::Shared<table::Table>>>(v, options);
    if (!read) return std::unexpected(std::move(read.error()));
    TableMap out;
    std::vector<TableEntry> entries;
    entries.reserve(read->size());
    for (auto& [key, table] : *read) entries.push_back(TableEntry{key, std::move(table)});
    out.entries_ = ChunkedVec<TableEntry>(std::span<const TableEntry>(entries));
    return out;
}

void TableMap::write_json(base::json::Writer& w, const TableMap& x) {
    w.begin_object();
    for (const TableEntry& entry : x.entries_) {
        w.key(fmt::format("{}", entry.key));
        base::json::write(w, *entry.table);
    }
    w.end_object();
}

std::expected<base::json::Value, base::json::Error> TableMap::json_value(const TableMap& x) {
    base::json::Object out;
    for (const TableEntry& entry : x.entries_) {
        auto value = base::json::to_value(*entry.table);
        if (!value) return std::unexpected(std::move(value.error()));
        out.insert_or_assign(fmt::format("{}", entry.key), std::move(*value));
    }
    return base::json::Value(std::move(out));
}

// --- the story hash ---

std::string story_hash(const Story& story) {
    base::json::Writer w(base::json::Style::Compact);
    w.begin_array();
    w.string(story.text.str());
    w.begin_array();
    for (const auto& format : story.paras) base::json::write(w, *format);
    w.end_array();
    w.begin_array();
    for (const auto& run : story.chars) base::json::write(w, *run);
    w.end_array();
    w.end_array();
    auto text = std::move(w).finish();
    std::uint64_t hash = 0xcbf29ce484222325ull;
    if (text) {
        for (const char c : *text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ull;
        }
    }
    return fmt::format("{:016x}", hash);
}

}  // namespace velmora_doc::story
