// Hyperlinks and bookmarks.
//
// A hyperlink joins a source (a whole page item, or a range of story text) to
// a destination (a web address, an e-mail address or a page). Page positions
// are 0-based among all pages of the document. Reading checks the form only:
// ids, ranges and pages are looked up by those who use them.
//
// JSON: a source is {"kind": "item", "id": n} or {"kind": "text", "story": s,
// "start": a, "end": b}, the tag anywhere among the keys, with "in" only for
// text in a note or a table cell: its steps from the story, each
// {"kind": "note", "id": n} or {"kind": "cell", "table": t, "row": r,
// "col": c} (a file without the key names the story's own text); a destination is
// {"kind": "url" | "email" | "page", "value": v}, the two keys in either
// order. A bookmark writes "children" only when it has some. Bookmarks nest as
// deep as the parser lets JSON nest (two levels per bookmark), so reading,
// writing and freeing them recurse a bounded number of times.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/json/record_form.hpp"
#include "doc/item/ids.hpp"

namespace velmora_doc {

namespace hyperlink {

struct ItemSource {
    ids::ItemId id = 0;
    friend bool operator==(const ItemSource&, const ItemSource&) = default;
};

// A step from a story into one nested in it: a footnote's text, by the
// note's story-local id, or a table cell's, by the table's story-local id,
// row and column.
struct NoteStep {
    std::uint64_t id = 0;
    friend bool operator==(const NoteStep&, const NoteStep&) = default;
};
struct CellStep {
    std::uint64_t table = 0;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    friend bool operator==(const CellStep&, const CellStep&) = default;
};
using StoryStep = std::variant<NoteStep, CellStep>;

// Story text from byte `start` up to byte `end`: of `story` itself, or of the
// note or cell story the steps of `in` lead to from it, outermost first.
struct TextSource {
    ids::StoryId story = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::vector<StoryStep> in;
    friend bool operator==(const TextSource&, const TextSource&) = default;
};

struct Url {
    std::string value;
    friend bool operator==(const Url&, const Url&) = default;
};

// An address without a scheme.
struct Email {
    std::string value;
    friend bool operator==(const Email&, const Email&) = default;
};

struct Page {
    std::uint64_t value = 0;
    friend bool operator==(const Page&, const Page&) = default;
};

constexpr auto json_form(base::json::Tag<ItemSource>) {
    return base::json::struct_variant<ItemSource>("HyperlinkSource::Item", base::json::field("id", &ItemSource::id));
}
constexpr auto json_form(base::json::Tag<NoteStep>) {
    return base::json::struct_variant<NoteStep>("StoryStep::Note", base::json::field("id", &NoteStep::id));
}
constexpr auto json_form(base::json::Tag<CellStep>) {
    using base::json::field;
    return base::json::struct_variant<CellStep>("StoryStep::Cell", field("table", &CellStep::table),
                                                field("row", &CellStep::row), field("col", &CellStep::col));
}
constexpr auto json_form(base::json::Tag<StoryStep>) {
    using base::json::alt;
    return base::json::internally_tagged<StoryStep>("StoryStep", "kind", alt<NoteStep>("note"), alt<CellStep>("cell"));
}
constexpr auto json_form(base::json::Tag<TextSource>) {
    using base::json::field;
    return base::json::struct_variant<TextSource>("HyperlinkSource::Text", field("story", &TextSource::story),
                                                  field("start", &TextSource::start), field("end", &TextSource::end),
                                                  field("in", &TextSource::in).or_default().skip_if_empty());
}
constexpr auto json_form(base::json::Tag<Url>) { return base::json::newtype(&Url::value); }
constexpr auto json_form(base::json::Tag<Email>) { return base::json::newtype(&Email::value); }
constexpr auto json_form(base::json::Tag<Page>) { return base::json::newtype(&Page::value); }

// The forms of the two variants live here, where lookup through their
// alternatives finds them.
constexpr auto json_form(base::json::Tag<std::variant<ItemSource, TextSource>>) {
    using base::json::alt;
    return base::json::internally_tagged<std::variant<ItemSource, TextSource>>(
        "HyperlinkSource", "kind", alt<ItemSource>("item"), alt<TextSource>("text"));
}

constexpr auto json_form(base::json::Tag<std::variant<Url, Email, Page>>) {
    using base::json::alt;
    return base::json::adjacently_tagged<std::variant<Url, Email, Page>>(
        "HyperlinkDest", "kind", "value", alt<Url>("url"), alt<Email>("email"), alt<Page>("page"));
}

}  // namespace hyperlink

using HyperlinkSource = std::variant<hyperlink::ItemSource, hyperlink::TextSource>;
using HyperlinkDest = std::variant<hyperlink::Url, hyperlink::Email, hyperlink::Page>;

struct Hyperlink {
    // Unique among the document's hyperlinks; taken from the document's counter.
    std::uint64_t id = 0;
    std::string name;
    HyperlinkSource source;
    HyperlinkDest dest;

    friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

struct Bookmark {
    std::string name;
    std::uint64_t page = 0;
    std::vector<Bookmark> children;

    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

constexpr auto json_form(base::json::Tag<Hyperlink>) {
    using base::json::field;
    using T = Hyperlink;
    return base::json::record<T>("Hyperlink", field("id", &T::id), field("name", &T::name),
                                 field("source", &T::source), field("dest", &T::dest));
}
BASE_JSON_DECLARE_CODEC(Hyperlink);

constexpr auto json_form(base::json::Tag<Bookmark>) {
    using base::json::field;
    using T = Bookmark;
    return base::json::record<T>("Bookmark", field("name", &T::name), field("page", &T::page),
                                 field("children", &T::children).or_default().skip_if_empty());
}
BASE_JSON_DECLARE_CODEC(Bookmark);

}  // namespace velmora_doc
