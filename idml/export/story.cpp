// Story text as IDML paragraph and character ranges, with the objects the
// story's marker characters stand for: tables, footnotes, text anchors,
// cross-references, index marks and anchored objects.
#include <fmt/format.h>

#include <variant>

#include "base/utf8.hpp"
#include "doc/document/link_follow.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/table.hpp"
#include "doc/text/xref_values.hpp"
#include "idml/export/exporter.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace story_ns = velmora_doc::story;
namespace marks = velmora_doc::story::marks;
namespace anchored = velmora_doc::anchored;
namespace index_ns = velmora_doc::index;

// Makes a topic's id from its whole path, so equal names under different parents stay apart:
// "Fruit", "Apple" gives "ixTopicnFruitTopicnApple". References to a topic are built from its path
// through this function, so changing the scheme in one place only would break the links.
std::string topic_self(std::span<const std::string> path) {
    std::string out = "ix";
    for (const std::string& level : path) out += "Topicn" + names::escape_id(level);
    return out;
}

// Opens a character range in the given format, to which callers add content. An empty name and
// "[None]" both mean no character style and get its fixed id instead of a style reference. The
// overrides may add properties, so these are attached last.
xml::El Ex::csr_el(const story_ns::CharFormat& format) {
    xml::El el("CharacterStyleRange");
    if (format.style.empty() || format.style == "[None]") {
        el.set("AppliedCharacterStyle", "CharacterStyle/$ID/[No character style]");
    } else {
        el.set("AppliedCharacterStyle", style_ref(StyleKind::Character, format.style));
    }
    std::vector<xml::El> props;
    char_attrs(el, props, format.over);
    return with_props(std::move(el), std::move(props));
}

namespace {

// What one segment of a paragraph is building.
struct StorySegment {
    // Text moves through these four fields in order: characters gather here, become nodes in
    // `pending_nodes`, are wrapped as a Content in `open`, and end up in a finished range in
    // `output`. Flushing out of turn would change the order of the text.
    std::string pending_text;
    std::vector<xml::Node> pending_nodes;
    // Children of the range being built: Content elements and the objects that may stand beside
    // them in the same range, such as tables and anchors.
    std::vector<xml::Node> open;
    // Finished elements, in text order. They go to the paragraph or, inside a hyperlink, to its
    // source.
    std::vector<xml::El> output;

    // Ends the current run of characters, which is needed before an instruction node can follow it
    // in the same Content. The string is cleared since a moved-from string need not be empty.
    void flush_text() {
        if (pending_text.empty()) return;
        pending_nodes.emplace_back(xml::Text{std::move(pending_text)});
        pending_text.clear();
    }
    // Must run before anything that is not text is added to `open`, or earlier text would land
    // after it. It flushes the text itself, and with nothing pending it adds no empty Content.
    void flush_content() {
        flush_text();
        if (pending_nodes.empty()) return;
        xml::El content("Content");
        content.children = std::move(pending_nodes);
        pending_nodes.clear();
        open.emplace_back(std::move(content));
    }
};

// Anything not listed counts as an even page break, so callers check with is_break first.
std::string_view story_break_name(char32_t c) {
    switch (c) {
        case marks::kColumnBreak: return "NextColumn";
        case marks::kFrameBreak: return "NextFrame";
        case marks::kPageBreak: return "NextPage";
        case marks::kOddPageBreak: return "NextOddPage";
        default: return "NextEvenPage";
    }
}

// Doubles as a test: an empty result means the character is no instruction. The current, next and
// previous page number markers share one code.
std::string_view story_instruction(char32_t c) {
    switch (c) {
        case marks::kPageNumber:
        case marks::kNextPageNumber:
        case marks::kPreviousPageNumber: return "18";
        case marks::kSectionMarker: return "19";
        case marks::kIndentToHere: return "7";
        case marks::kRightIndentTab: return "8";
        default: return {};
    }
}

// Normal gives an empty word, on which the caller leaves the position attribute alone.
std::string_view story_note_position(velmora_doc::attrs::Position position) {
    using P = velmora_doc::attrs::Position;
    switch (position) {
        case P::Superscript: return "Superscript";
        case P::Subscript: return "Subscript";
        case P::OtSuperscript: return "OTSuperscript";
        case P::OtSubscript: return "OTSubscript";
        case P::OtNumerator: return "OTNumerator";
        case P::OtDenominator: return "OTDenominator";
        case P::Normal: break;
    }
    return {};
}

// The axis matters only for the anchor itself: vertically it is the line's baseline, horizontally
// the anchor's place in the text. The other reference areas have one name for both axes.
std::string_view story_relative(anchored::AnchorRelative relative, bool vertical) {
    switch (relative) {
        case anchored::AnchorRelative::Anchor: return vertical ? "LineBaseline" : "AnchorLocation";
        case anchored::AnchorRelative::TextFrame: return "TextFrame";
        case anchored::AnchorRelative::ColumnEdge: return "ColumnEdge";
        case anchored::AnchorRelative::PageMargin: return "PageMargins";
        case anchored::AnchorRelative::PageEdge: return "PageEdge";
    }
    return "AnchorLocation";
}

// Picks the attributes by the kind of position the variant holds: inline, above the line, or
// freely placed. The last branch takes any other alternative, so a new kind added to the variant
// would be treated as freely placed, or fail to compile if it lacks those fields.
xml::El story_anchor_setting(const anchored::AnchorPosition& position) {
    xml::El el("AnchoredObjectSetting");
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, anchored::Inline>) {
                el.set("AnchoredPosition", "InlinePosition");
                el.set("AnchorYoffset", names::num(p.y_offset));
            } else if constexpr (std::is_same_v<P, anchored::AboveLine>) {
                static constexpr std::string_view kAlign[] = {"LeftAlign", "CenterAlign", "RightAlign"};
                el.set("AnchoredPosition", "AboveLine");
                // The index is capped at the last entry, so an unknown alignment is written as
                // "RightAlign" and does not read past the table.
                el.set("HorizontalAlignment", kAlign[std::min<std::size_t>(static_cast<std::size_t>(p.align), 2)]);
                el.set("AnchorSpaceAbove", names::num(p.space_before));
                el.set("AnchorYoffset", names::num(p.space_after));
            } else {
                static constexpr std::string_view kPoints[] = {
                    "TopLeftAnchor",    "TopCenterAnchor", "TopRightAnchor",    "LeftCenterAnchor",  "CenterAnchor",
                    "RightCenterAnchor", "BottomLeftAnchor", "BottomCenterAnchor", "BottomRightAnchor"};
                static constexpr std::string_view kHorizontal[] = {"LeftAlign", "CenterAlign", "RightAlign"};
                static constexpr std::string_view kVertical[] = {"TopAlign", "CenterAlign", "BottomAlign"};
                el.set("AnchoredPosition", "Anchored");
                // Points are numbered row by row from the top left, so 4 is the center and 8 the
                // bottom right. Larger numbers are capped at 8.
                el.set("AnchorPoint", kPoints[std::min<std::size_t>(p.object_point, 8)]);
                el.set("HorizontalReferencePoint", story_relative(p.x_relative, false));
                el.set("VerticalReferencePoint", story_relative(p.y_relative, true));
                // `ref_point` uses the same row by row numbering: the remainder by 3 is the column
                // and the quotient the row. Point 5 gives column 2, "RightAlign", and row 1,
                // "CenterAlign". Only the row needs a cap, since a remainder cannot pass 2.
                el.set("HorizontalAlignment", kHorizontal[p.ref_point % 3]);
                el.set("VerticalAlignment", kVertical[std::min(p.ref_point / 3, 2)]);
                el.set("AnchorXoffset", names::num(p.x_offset));
                el.set("AnchorYoffset", names::num(p.y_offset));
                el.set("PinPosition", p.keep_within_column);
            }
        },
        position);
    return el;
}

// The footnote number and the separator before the note's first text.
void story_note_number(std::vector<xml::El>& paras, const std::string& separator) {
    // A note without paragraphs has no place for a number. Otherwise the first character range
    // that is a direct child of the first paragraph receives it.
    if (paras.empty()) return;
    for (xml::Node& node : paras.front().children) {
        xml::El* range = node.el();
        if (range == nullptr || range->name != "CharacterStyleRange") continue;
        // The number's instruction comes first and the separator after it. These nodes are moved
        // into their place, so both paths below return straight after using them.
        std::vector<xml::Node> lead;
        lead.emplace_back(xml::Pi{"ACE", "4"});
        lead.emplace_back(xml::Text{separator});
        for (xml::Node& inner : range->children) {
            xml::El* content = inner.el();
            if (content == nullptr || content->name != "Content") continue;
            // Put inside the existing Content, in front of its text, so the number takes the
            // character format of the note's first range.
            content->children.insert(content->children.begin(), std::make_move_iterator(lead.begin()),
                                     std::make_move_iterator(lead.end()));
            return;
        }
        // The range holds no Content, for example because the note is empty, so a new one is made
        // and put before its other children.
        xml::El content("Content");
        content.children = std::move(lead);
        range->children.insert(range->children.begin(), xml::Node(std::move(content)));
        return;
    }
}

// A stretch of a paragraph in one character format.
struct StorySegmentSpan {
    // `a` and `b` are byte offsets into the story's text, with `b` excluded. The format is
    // borrowed, not owned, so a span must not outlive the story's runs.
    std::size_t a;
    std::size_t b;
    const story_ns::CharFormat* format;
};

// The stretches of the paragraph [s, e): the runs overlapping it (or one empty
// stretch in the format the paragraph starts with), cut where a hyperlink's
// text starts or ends; and the format of its break when that differs from the
// text before it, so that the break goes in a range of its own. `first_run`
// moves past the runs that end before the paragraph.
struct StoryParaSpans {
    std::vector<StorySegmentSpan> spans;
    // Null means the break has no range of its own and goes into the last stretch's range.
    const story_ns::CharFormat* break_format = nullptr;
};

// Paragraphs must be passed in text order, because `first_run` moves only forward and is kept by
// the caller between calls. That way the runs before a paragraph are not walked again for each
// one. `needs_br` says whether a break will be written after the paragraph, and `links` may be
// null.
StoryParaSpans story_para_spans(const story_ns::Story& story, const std::vector<story_ns::Story::RunSpan>& runs,
                                std::size_t& first_run, std::size_t s, std::size_t e, bool needs_br,
                                const std::vector<Ex::TextLink>* links) {
    StoryParaSpans out;
    // Runs that end before the paragraph matter to none from here on.
    while (first_run < runs.size() && runs[first_run].start + runs[first_run].run->len < s) ++first_run;
    // Cuts each run to the paragraph: runs 0 to 10 and 10 to 20 over a paragraph from 5 to 12 give
    // 5 to 10 and 10 to 12. A run that merely touches the start yields nothing and is dropped.
    for (std::size_t r = first_run; r < runs.size() && runs[r].start < e; ++r) {
        const std::size_t a = std::max(runs[r].start, s);
        const std::size_t b = std::min<std::size_t>(runs[r].start + runs[r].run->len, e);
        if (a < b) out.spans.push_back({a, b, &runs[r].run->format()});
    }
    // The format of the break itself, when it differs from the text before
    // it: the break goes in a range of its own.
    if (needs_br && !out.spans.empty() && e < story.text.size()) {
        // Looks for the run that covers byte `e`, where the break character stands just after the
        // paragraph's text. Formats are compared by value, so two separate runs with equal formats
        // do not split the break off.
        for (std::size_t r = first_run; r < runs.size() && runs[r].start <= e; ++r) {
            if (e < runs[r].start + runs[r].run->len) {
                if (!(runs[r].run->format() == *out.spans.back().format)) out.break_format = &runs[r].run->format();
                break;
            }
        }
    }
    // Nothing overlaps an empty paragraph, yet it needs a format for its range and its break.
    if (out.spans.empty()) {
        const story_ns::CharFormat* fallback = nullptr;
        for (std::size_t r = first_run; r < runs.size() && runs[r].start <= s; ++r) {
            const std::size_t end = runs[r].start + runs[r].run->len;
            // A run that ends exactly at `s` also counts if it starts before it. That is what
            // gives an empty paragraph at the very end of the text the format of the run before
            // it, as no run covers that offset.
            if (s < end || (runs[r].start < s && s == end)) {
                fallback = &runs[r].run->format();
                break;
            }
        }
        if (fallback == nullptr) fallback = runs.empty() ? &story_ns::no_format() : &runs.back().run->format();
        // The stretch has no length, but it makes sure there is at least one, and so at least one
        // range in the paragraph.
        out.spans.push_back({s, s, fallback});
    }
    // Splits stretches so that each lies wholly inside or outside a link, which story_paras relies
    // on when it tests only a stretch's start. A stretch from 0 to 20 with a link from 5 to 12
    // becomes 0 to 5, 5 to 12 and 12 to 20, all in the same format. Link ends that fall on a
    // stretch's edge cut nothing.
    if (links != nullptr) {
        std::vector<StorySegmentSpan> cut;
        for (const StorySegmentSpan& segment : out.spans) {
            std::size_t a = segment.a;
            for (const Ex::TextLink& link : *links) {
                for (const std::size_t at : {link.start, link.end}) {
                    if (at > a && at < segment.b) {
                        cut.push_back({a, at, segment.format});
                        a = at;
                    }
                }
            }
            cut.push_back({a, segment.b, segment.format});
        }
        out.spans = std::move(cut);
    }
    return out;
}

// The HyperlinkTextDestination of a text anchor met at `offset`.
std::optional<xml::El> story_anchor_destination(const story_ns::Story& story, std::size_t offset) {
    // The number of anchor marks before this one is its index in the story's anchors, so marks and
    // anchors must stay in the same order. A mark with no entry writes nothing.
    const std::size_t n = story.marks_before(marks::kAnchor, offset);
    if (n >= story.anchors.size()) return std::nullopt;
    const auto& anchor = *story.anchors[n];
    xml::El dest("HyperlinkTextDestination");
    dest.set("Self", fmt::format("HyperlinkTextDestination/a{}", anchor.id));
    dest.set("Name", anchor.name);
    dest.set("Hidden", false);
    // Keeps the low 32 bits of the id, so 0x100000002 gives 2. The Self above uses the whole id.
    dest.set("DestinationUniqueKey", anchor.id & 0xFFFFFFFFu);
    return dest;
}

}  // namespace

// The range holding a footnote met at `offset`, its paragraphs numbered.
std::optional<xml::El> Ex::footnote_range_el(const story_ns::Story& story, std::size_t offset,
                                             const story_ns::CharFormat& format) {
    const std::size_t n = story.notes_before(offset);
    if (n >= story.notes.size()) return std::nullopt;
    xml::El range = csr_el(format);
    // Set after csr_el has applied the text's format, so the document's footnote option decides
    // the reference's position. The normal position leaves the format's own in place.
    if (const auto word = story_note_position(doc.footnote_options->ref_position); !word.empty()) {
        range.set("Position", word);
    }
    // The note's text is a story of its own and runs through the same export, which calls back
    // here for marks inside it. The number must be added before the paragraphs are moved into the
    // footnote.
    std::vector<xml::El> note = story_paras(story.notes[n]->text);
    story_note_number(note, doc.footnote_options->separator);
    xml::El footnote("Footnote");
    for (xml::El& el : note) footnote.push(std::move(el));
    range.push(std::move(footnote));
    return range;
}

// The CrossReferenceSource of a cross-reference met at `offset`, holding the
// text it shows; the source is recorded for the designmap.
std::optional<xml::El> Ex::xref_source_el(const story_ns::Story& story, std::size_t offset,
                                          const story_ns::CharFormat& format) {
    const std::size_t n = story.marks_before(marks::kCrossRef, offset);
    if (n >= story.xrefs.size()) return std::nullopt;
    const auto& xref = *story.xrefs[n];
    const std::string source = mint();
    // These values stay when no format of the document has the reference's name: no applied
    // format, and a definition that shows the full paragraph.
    std::string applied = "n";
    std::string_view definition = "<fullPara />";
    const auto& formats = *doc.xref_formats;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (formats[i].name == xref.format) {
            // The id is built from the format's place in the document's list, so the formats must
            // be written under the same numbering.
            applied = fmt::format("CrossReferenceFormat/f{}", i);
            definition = formats[i].definition;
            break;
        }
    }
    // Shown when no values can be found for the target.
    std::string shown = "??";
    if (auto values = velmora_doc::xref::xref_values(doc, xref.target)) {
        // The page number is replaced before the definition is expanded, so the text shows "?"
        // wherever the format asks for a page.
        values->page_num = "?";
        shown = velmora_doc::xref::expand(definition, *values);
    }
    xml::El range = csr_el(format);
    range.push(xml::El("Content").text(std::move(shown)));
    xml::El el("CrossReferenceSource");
    el.set("Self", source);
    el.set("AppliedFormat", applied);
    // Counts from 1 and relies on the source being recorded only at the end: recording it earlier
    // would shift the numbers by one.
    el.set("Name", fmt::format("Cross-Reference {}", xref_sources.size() + 1));
    el.set("Hidden", false);
    el.push(std::move(range));
    xref_sources.emplace_back(source, xref.target);
    return el;
}

// The PageReference of an index mark met at `offset`; its topics are recorded
// for the index, a "See" reference only as a cross-reference of its topic.
std::optional<xml::El> Ex::page_reference_el(const story_ns::Story& story, std::size_t offset) {
    const std::size_t n = story.marks_before(marks::kIndexMark, offset);
    if (n >= story.index_refs.size()) return std::nullopt;
    const index_ns::IndexRef& mark = *story.index_refs[n];
    if (mark.topics.empty()) return std::nullopt;
    // Registers each level of the path, so that parents exist too: "Fruit", "Apple" records
    // "Fruit" and then "Fruit", "Apple". A topic already known keeps its first sort key, and a
    // level without a key gets an empty one.
    for (std::size_t k = 1; k <= mark.topics.size(); ++k) {
        std::vector<std::string> path(mark.topics.begin(),
                                      mark.topics.begin() + static_cast<std::ptrdiff_t>(k));
        index_topics.try_emplace(std::move(path), k - 1 < mark.sort.size() ? mark.sort[k - 1] : "");
    }
    // Staying empty is the sign that no page reference is to be written.
    std::string_view type;
    std::optional<std::uint32_t> limit;
    std::visit(
        [&](const auto& range) {
            using R = std::decay_t<decltype(range)>;
            if constexpr (std::is_same_v<R, index_ns::CurrentPage>) type = "CurrentPage";
            else if constexpr (std::is_same_v<R, index_ns::ToEndOfStory>) type = "ToEndOfStory";
            else if constexpr (std::is_same_v<R, index_ns::NextParagraphs>) {
                type = "ForNextNParagraphs";
                limit = range.count;
            } else if constexpr (std::is_same_v<R, index_ns::SuppressPageRange>) {
                type = "SuppressPageNumbers";
            } else if constexpr (std::is_same_v<R, index_ns::See>) {
                // A "See" only records the link between topics and leaves the type empty. "See
                // also" does both: it records the link and also refers to the current page.
                index_xrefs.push_back({mark.topics, "See", range.topic});
            } else {
                index_xrefs.push_back({mark.topics, "SeeAlso", range.topic});
                type = "CurrentPage";
            }
        },
        mark.range);
    // Leaves before an id is minted; the topics and cross-references recorded above remain.
    if (type.empty()) return std::nullopt;
    xml::El ref("PageReference");
    ref.set("Self", mint());
    ref.set("PageReferenceType", type);
    ref.set("ReferencedTopic", topic_self(mark.topics));
    // The mark's place among the story's index marks, counted from 1.
    ref.set("Id", static_cast<std::uint64_t>(n + 1));
    if (limit) ref.set("PageReferenceLimit", *limit);
    return ref;
}

// The page item anchored at `offset` with its anchor settings.
std::optional<xml::El> Ex::anchored_object_el(const story_ns::Story& story, std::size_t offset) {
    const std::size_t n = story.marks_before(marks::kObject, offset);
    if (n >= story.objects.size()) return std::nullopt;
    const anchored::AnchoredObject& object = *story.objects[n];
    // The item keeps its own transform here, without the shift to the spine that items placed on a
    // spread receive. The anchor settings are added after the item's own children.
    xml::El el = item_el(object.item, object.item.xf);
    el.push(story_anchor_setting(object.position));
    return el;
}

// Writes a story as one ParagraphStyleRange per paragraph. Each paragraph is split into stretches
// of one format, and each stretch is read character by character, with marker characters replaced
// by the objects they stand for. Notes come back here through footnote_range_el. Cross-reference
// sources, index topics and minted ids are recorded on the way, so exporting a story twice would
// record them twice.
std::vector<xml::El> Ex::story_paras(const story_ns::Story& story) {
    std::vector<xml::El> result;
    const std::vector<story_ns::ByteRange> ranges = story.para_ranges();
    const std::vector<story_ns::Story::RunSpan> runs = story.runs();
    // Lives outside the loop because `format` may refer to it.
    const story_ns::ParaFormat default_format;
    std::size_t first_run = 0;
    result.reserve(ranges.size());
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        const auto [s, e] = ranges[p];
        // The text may have more paragraphs than stored formats. The extra ones use the default
        // format, and a table mark in them writes nothing, as the table is found through the
        // paragraph's own format.
        const bool own_format = p < story.paras.size();
        const story_ns::ParaFormat& format = own_format ? *story.paras[p] : default_format;

        xml::El para("ParagraphStyleRange");
        para.set("AppliedParagraphStyle", style_ref(StyleKind::Paragraph, format.style));
        std::vector<xml::El> props;
        // Paragraph and character attributes share one element and one property list, so the
        // properties are attached only after both calls.
        para_attrs(para, props, format.para, format.style);
        char_attrs(para, props, format.chars);
        para = with_props(std::move(para), std::move(props));

        // The last paragraph has no break after it. Neither has one that ends in a column, frame
        // or page break, because that character writes its own Br and a second would add an empty
        // paragraph.
        bool needs_br = p + 1 < ranges.size();
        if (needs_br && e > s) {
            // Steps back to the start of the last character, which may take several bytes; reading
            // at `e - 1` could land in its middle.
            const std::size_t last = story.text.floor_boundary(e - 1);
            if (marks::is_break(story.text.char_at(last))) needs_br = false;
        }

        // Links are looked up by the story's address, so gather_hyperlinks must have run first and
        // the story must still be the same object.
        const auto found_links = text_links.find(&story);
        const std::vector<TextLink>* links = found_links != text_links.end() ? &found_links->second : nullptr;
        const StoryParaSpans spans = story_para_spans(story, runs, first_run, s, e, needs_br, links);
        const std::vector<StorySegmentSpan>& segments = spans.spans;
        const story_ns::CharFormat* const break_format = spans.break_format;
        // Stretches inside a hyperlink go into its source, one source per
        // paragraph it covers.
        const TextLink* open_link = nullptr;
        std::optional<xml::El> link_source;
        // Hands a finished link source to the paragraph and forgets it. Calling it with no open
        // source changes nothing.
        const auto end_source = [&] {
            if (link_source) para.push(std::move(*link_source));
            link_source.reset();
            open_link = nullptr;
        };

        for (std::size_t g = 0; g < segments.size(); ++g) {
            const StorySegmentSpan& segment = segments[g];
            StorySegment out;
            // Wraps what is open in a range with this stretch's format. Callers flush the content
            // first, or pending text would miss the range; with nothing open, no range is made.
            const auto close_range = [&] {
                if (out.open.empty()) return;
                xml::El range = csr_el(*segment.format);
                for (xml::Node& node : out.open) range.children.push_back(std::move(node));
                out.open.clear();
                out.output.push_back(std::move(range));
            };
            const std::string text = story.text.substr(segment.a, segment.b);
            std::size_t at = 0;
            while (at < text.size()) {
                // The offset within the whole story, which is what the helpers need to count the
                // marks before this one.
                const std::size_t offset = segment.a + at;
                const std::size_t before = at;
                const char32_t c = base::utf8::decode(text, at);
                // If decoding did not move on, one byte is skipped so that the loop ends.
                if (at == before) ++at;
                // Only the text is flushed, so the instruction stays in the same Content: "Page ",
                // the marker and " of" become text, instruction, text.
                if (const std::string_view data = story_instruction(c); !data.empty()) {
                    out.flush_text();
                    out.pending_nodes.emplace_back(xml::Pi{"ACE", std::string(data)});
                } else if (marks::is_break(c)) {
                    // The text so far is closed first, since the break type belongs to a range of
                    // its own that holds just the Br.
                    out.flush_content();
                    close_range();
                    xml::El range = csr_el(*segment.format);
                    range.set("ParagraphBreakType", story_break_name(c));
                    range.push(xml::El("Br"));
                    out.output.push_back(std::move(range));
                } else if (c == marks::kTable) {
                    // The range stays open, so the table stands between the Content elements of
                    // the same range.
                    out.flush_content();
                    if (own_format && format.table) {
                        if (const auto* table = story.tables.find(*format.table)) out.open.emplace_back(table_el(**table));
                    }
                } else if (c == marks::kFootnote) {
                    // A footnote brings its own range, so the current one is closed before it and
                    // a later character opens a new one.
                    out.flush_content();
                    close_range();
                    if (auto range = footnote_range_el(story, offset, *segment.format)) {
                        out.output.push_back(std::move(*range));
                    }
                } else if (c == marks::kAnchor) {
                    out.flush_content();
                    if (auto dest = story_anchor_destination(story, offset)) out.open.emplace_back(std::move(*dest));
                } else if (c == marks::kCrossRef) {
                    out.flush_content();
                    close_range();
                    if (auto source = xref_source_el(story, offset, *segment.format)) {
                        out.output.push_back(std::move(*source));
                    }
                } else if (c == marks::kIndexMark) {
                    out.flush_content();
                    if (auto ref = page_reference_el(story, offset)) out.open.emplace_back(std::move(*ref));
                } else if (c == marks::kObject) {
                    out.flush_content();
                    if (auto el = anchored_object_el(story, offset)) out.open.emplace_back(std::move(*el));
                } else if (c == marks::kEndnote || c == marks::kEditorialNote) {
                    // These marks write nothing and flush nothing, so the text on both sides runs
                    // on in one piece.
                    continue;
                } else {
                    // Copies the original bytes instead of encoding the character again, so bytes
                    // that do not decode are passed on unchanged.
                    out.pending_text.append(text, before, at - before);
                }
            }
            out.flush_content();
            // Added after the content and before the range closes, so the Br is the last thing in
            // the last stretch. Earlier stretches get none.
            if (g + 1 == segments.size() && needs_br && break_format == nullptr) out.open.emplace_back(xml::El("Br"));
            close_range();
            // The break differs in format from the text before it, so it follows in a range of its
            // own.
            if (g + 1 == segments.size() && break_format != nullptr) {
                xml::El range = csr_el(*break_format);
                range.push(xml::El("Br"));
                out.output.push_back(std::move(range));
            }
            // A stretch that wrote nothing, such as an empty last paragraph, still gets an empty
            // range to carry its format.
            if (out.output.empty()) out.output.push_back(csr_el(*segment.format));
            const TextLink* link = nullptr;
            // A stretch without length belongs to no link. For the others the start is enough, as
            // story_para_spans has cut them at the link's ends.
            if (links != nullptr && segment.a < segment.b) {
                for (const TextLink& l : *links) {
                    if (l.start <= segment.a && segment.a < l.end) link = &l;
                }
            }
            // Neighboring stretches of the same link stay in one source even when their formats
            // differ. A new source starts only when the link changes, and leaving a link closes
            // it.
            if (link != open_link) {
                end_source();
                if (link != nullptr) {
                    link_source.emplace("HyperlinkTextSource");
                    link_source->set("Self", link->self);
                    link_source->set("Name", link->name);
                    link_source->set("Hidden", false);
                    open_link = link;
                }
            }
            for (xml::El& el : out.output) (link_source ? *link_source : para).push(std::move(el));
        }
        // A link that runs to the end of the paragraph is still open here and would be lost if the
        // paragraph were moved out first.
        end_source();
        result.push_back(std::move(para));
    }
    return result;
}

// Finds the hyperlinks that have a usable source and gives each an id. `link_sources` maps a
// hyperlink's index to that id, and `text_links` lists the covered text of each story for
// story_paras, so this must run before stories are exported.
void Ex::gather_hyperlinks() {
    const auto& hyperlinks = *doc.hyperlinks;
    for (std::size_t i = 0; i < hyperlinks.size(); ++i) {
        const velmora_doc::Hyperlink& link = hyperlinks[i];
        if (const auto* item = std::get_if<velmora_doc::hyperlink::ItemSource>(&link.source)) {
            // An item that no longer exists gets no entry, and so its hyperlink has no source id.
            if (doc.item(item->id) != nullptr) link_sources.emplace(i, mint());
            continue;
        }
        const auto& text = std::get<velmora_doc::hyperlink::TextSource>(link.source);
        const story_ns::Story* story = velmora_doc::source_story(doc, text);
        if (story == nullptr) continue;
        // The end is cut to the text: a source from 90 to 120 in a story of 100 bytes becomes 90
        // to 100. One that is empty after this is skipped.
        const std::size_t end = std::min<std::uint64_t>(text.end, story->text.size());
        if (text.start >= end) continue;
        // Of overlapping sources the first in the document's list is kept. Ends are excluded, so a
        // link from 0 to 5 and one from 5 to 9 may both stay.
        std::vector<TextLink>& list = text_links[story];
        // Text sources of one story never overlap.
        if (std::ranges::any_of(list, [&](const TextLink& l) { return text.start < l.end && l.start < end; })) continue;
        // One id is used in both places, so the source element written in the story and the
        // hyperlink that points to it agree.
        const std::string self = mint();
        list.push_back({static_cast<std::size_t>(text.start), end, self, link.name});
        link_sources.emplace(i, self);
    }
}

}  // namespace velmora_idml::export_
