// Story reading: the IDML story tree (paragraph and character style ranges,
// content, breaks, notes, marks and anchored items) flattened into the
// model's text, paragraph formats, runs and story-local records.
#include <tuple>
#include <cmath>

#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "doc/story/anchored.hpp"
#include "doc/story/index.hpp"
#include "doc/story/notes.hpp"
#include "doc/story/xref.hpp"
#include "idml/import/importer.hpp"
#include "idml/maps.hpp"

namespace velmora_idml::import {

namespace mstory = velmora_doc::story;
namespace attrs = velmora_doc::attrs;

// What one story's walk collects.
struct StoryBuilder {
    std::string text;
    // Holds one format more than `text` has line feeds, as story_with_para() starts it with one
    // and the steps that push "\n" add one each. Content cannot upset this, since
    // story_content_text() lets no line feed through.
    std::vector<mstory::ParaFormat> paras;
    // Shared from the start, so that the story takes them without a second copy.
    std::vector<base::Shared<mstory::CharRun>> runs;
    // The format of the last CharacterStyleRange met; an empty story takes it for its one run.
    mstory::CharFormat current;
    // The paragraph due after a table. It is made when more text comes, so a table at the end of a
    // story leaves no empty paragraph behind.
    std::optional<mstory::ParaFormat> pending;
    // True while nothing has been put into the current paragraph, so that a ParagraphStyleRange
    // may still replace its format.
    bool open = true;
    // A record here, and likewise in the lists of destinations, cross references, index marks and
    // objects, is added together with one mark character in the text. The nth mark of a kind
    // therefore belongs to the nth record, and code that skips one must skip the other.
    std::vector<mstory::Story> notes;
    std::vector<std::pair<std::string, std::string>> destinations;
    std::vector<std::pair<std::string, std::string>> xref_sources;
    // (Self, start, end) of each hyperlink source in the text.
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> link_sources;
    std::vector<velmora_doc::index::IndexRef> index_marks;
    std::vector<velmora_doc::anchored::AnchoredObject> objects;
    // (index of the paragraph holding the table's mark, table).
    std::vector<std::pair<std::size_t, velmora_doc::table::Table>> tables;

    void push(std::string_view added, const mstory::CharFormat& format) {
        if (added.empty()) return;
        if (pending) {
            // Emptied before the nested push, which would otherwise find it set and call itself
            // without end.
            mstory::ParaFormat taken = std::move(*pending);
            pending.reset();
            // A line feed ends the table's paragraph by itself, and the caller adds the format for
            // what follows, so the held one is dropped.
            if (!added.starts_with('\n')) {
                push("\n", format);
                paras.push_back(std::move(taken));
            }
        }
        text.append(added);
        if (added != "\n") open = false;
        // Neighbours of equal format become one run. Lengths are in bytes and add up to
        // text.size().
        if (!runs.empty() && runs.back()->format() == format) {
            runs.back().make_mut().len += added.size();
        } else {
            runs.emplace_back(mstory::CharRun(added.size(), format));
        }
    }
    void push_char(char32_t c, const mstory::CharFormat& format) {
        std::string bytes;
        base::utf8::append(bytes, c);
        push(bytes, format);
    }
    // The table's mark alone in a paragraph of `para`; text after it starts a
    // new paragraph of the same format.
    void push_table(velmora_doc::table::Table table, const mstory::ParaFormat& para, const mstory::CharFormat& format) {
        const std::size_t last_break = text.rfind('\n');
        // Looks for text after the last line feed. "ab\n" ends in an empty paragraph, where the
        // table can go; "ab\ncd" does not, so a new paragraph is begun. A second table right after
        // the first finds the first one's mark as text and gets its own paragraph.
        const bool current_has_text = last_break == std::string::npos ? !text.empty() : last_break + 1 < text.size();
        if (current_has_text) {
            pending.reset();
            push("\n", format);
            paras.push_back(para);
        }
        pending.reset();
        push_char(mstory::marks::kTable, format);
        tables.emplace_back(paras.size() - 1, std::move(table));
        pending = para;
        open = false;
    }
};

namespace {

// A "Content" text: no byte-order marks, and every line end a line separator.
std::string story_content_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        if (c == 0xFEFF) continue;
        if (c == U'\n' || c == U'\r' || c == 0x2029) {
            // A line feed in the model's text ends a paragraph and needs a format in `paras`,
            // which Br supplies. A line end inside Content must therefore stay within its
            // paragraph.
            base::utf8::append(out, 0x2028);
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

// The ids of processing instructions "ACE" that stand for special characters.
std::optional<char32_t> story_ace_char(const xml::Pi& pi) {
    if (pi.target != "ACE") return std::nullopt;
    const std::string_view data = base::utf8::trim_white_space(pi.data);
    if (data == "7") return mstory::marks::kIndentToHere;
    if (data == "8") return mstory::marks::kRightIndentTab;
    if (data == "18") return mstory::marks::kPageNumber;
    if (data == "19") return mstory::marks::kSectionMarker;
    return std::nullopt;
}

char32_t story_break_mark(std::string_view kind) {
    if (kind == "NextColumn") return mstory::marks::kColumnBreak;
    if (kind == "NextFrame") return mstory::marks::kFrameBreak;
    if (kind == "NextOddPage") return mstory::marks::kOddPageBreak;
    if (kind == "NextEvenPage") return mstory::marks::kEvenPageBreak;
    // Kinds not listed above, NextPage among them, mean a plain page break.
    return mstory::marks::kPageBreak;
}

// `setting`: the object's anchored-object settings, its own or its object style's.
velmora_doc::anchored::AnchorPosition story_anchor_position(const El* setting) {
    namespace anchored = velmora_doc::anchored;
    if (!setting) return anchored::Inline{};
    const auto num = [&](std::string_view name) { return setting->finite_num(name).value_or(0.0); };
    const auto position = setting->get("AnchoredPosition");
    const auto horizontal = setting->get("HorizontalAlignment");
    if (position == "AboveLine") {
        anchored::AboveLine out;
        out.align = horizontal == "RightAlign"    ? anchored::AnchorAlign::Right
                    : horizontal == "CenterAlign" ? anchored::AnchorAlign::Center
                                                  : anchored::AnchorAlign::Left;
        out.space_before = num("AnchorSpaceAbove");
        // For an object above the line, the y offset in the file is the space after it.
        out.space_after = num("AnchorYoffset");
        return out;
    }
    if (position == "Anchored") {
        anchored::Custom out;
        out.x_relative = names::anchor_rel_in(setting->get("HorizontalReferencePoint").value_or(""));
        out.y_relative = names::anchor_rel_in(setting->get("VerticalReferencePoint").value_or(""));
        out.x_offset = num("AnchorXoffset");
        out.y_offset = num("AnchorYoffset");
        out.object_point = names::anchor_in(setting->get("AnchorPoint").value_or(""));
        const auto vertical = setting->get("VerticalAlignment");
        // The reference point is a cell of a three by three grid, counted row by row from 0 to 8.
        // Rows add 0, 3 or 6 and columns 0, 1 or 2, so CenterAlign with RightAlign gives 3 + 2 =
        // 5. Other values count as top or left.
        const int v = vertical == "CenterAlign" ? 3 : vertical == "BottomAlign" ? 6 : 0;
        const int h = horizontal == "CenterAlign" ? 1 : horizontal == "RightAlign" ? 2 : 0;
        out.ref_point = static_cast<std::uint8_t>(v + h);
        out.keep_within_column = setting->get("PinPosition") == "true";
        return out;
    }
    return anchored::Inline{num("AnchorYoffset")};
}

velmora_doc::index::IndexRange story_index_range(const El& el) {
    namespace index = velmora_doc::index;
    const auto kind = el.get("PageReferenceType");
    // Section and document ends are narrowed to the end of the story.
    if (kind == "ToEndOfStory" || kind == "ToEndOfSection" || kind == "ToEndOfDocument") return index::ToEndOfStory{};
    if (kind == "ForNextNParagraphs") {
        const double n = el.finite_num("PageReferenceLimit").value_or(1.0);
        // The clamp to 1 and the 32-bit maximum comes before the cast: 0 becomes 1, and an absent
        // limit counts as 1 too.
        return index::NextParagraphs{base::saturating_cast<std::uint32_t>(std::clamp(n, 1.0, 4294967295.0))};
    }
    if (kind == "SuppressPageNumbers") return index::SuppressPageRange{};
    return index::CurrentPage{};
}

}  // namespace

std::optional<El> Importer::anchor_setting_of(const El& item_el) const {
    // The object style's settings (the nearest style that has them), under
    // the item's own attributes.
    const El* own = item_el.child("AnchoredObjectSetting");
    const El* styled = nullptr;
    // The search stops at the first style with the element; settings of styles further along the
    // chain are not mixed in.
    for (const El* style : object_style_chain(item_el)) {
        if ((styled = style->child("AnchoredObjectSetting")) != nullptr) break;
    }
    if (styled == nullptr) return own != nullptr ? std::optional<El>(*own) : std::nullopt;
    El merged = *styled;
    if (own != nullptr) {
        for (const auto& [name, value] : own->attrs) {
            // The object's attributes win by name and the rest of the style's stay. A style with
            // AnchoredPosition "Anchored" and AnchorXoffset "10" under an object with
            // AnchorXoffset "4" gives an anchored position with offset 4.
            const auto at = std::ranges::find(merged.attrs, name, &std::pair<std::string, std::string>::first);
            if (at != merged.attrs.end()) {
                at->second = value;
            } else {
                merged.attrs.emplace_back(name, value);
            }
        }
    }
    return merged;
}

mstory::CharFormat Importer::range_format(const El& el, const attrs::CharAttrs& base) {
    mstory::CharFormat out;
    if (const auto style = el.get("AppliedCharacterStyle")) out.style = char_style_ref(*style);
    out.over = base;
    out.over.merge(char_attrs(el));
    return out;
}

void Importer::walk_story(const El& el, StoryBuilder& b, const mstory::ParaFormat& para, const attrs::CharAttrs& base,
                          const mstory::CharFormat& format, std::optional<std::string_view> break_kind,
                          std::size_t depth) {
    // Bounds the recursion; what lies deeper is left out. Each story starts again from 0, nested
    // stories being held in check by story_depth.
    if (depth > xml::kMaxDepth) return;
    for (const xml::Node& node : el.children) {
        if (const auto* pi = std::get_if<xml::Pi>(&node.value)) {
            if (const auto c = story_ace_char(*pi)) b.push_char(*c, format);
            continue;
        }
        const El* child = node.el();
        if (!child) continue;
        const std::string_view local = child->local();
        if (local == "Br") {
            // The mark goes in before the line feed, so it belongs to the paragraph that ends
            // here.
            if (break_kind) b.push_char(story_break_mark(*break_kind), format);
            b.push("\n", format);
            // The new paragraph takes this range's format for the time being; as it is open, a
            // ParagraphStyleRange that follows replaces it.
            b.paras.push_back(para);
            b.open = true;
        } else if (local == "Content") {
            for (const xml::Node& part : child->children) {
                if (const auto* text = std::get_if<xml::Text>(&part.value)) {
                    b.push(story_content_text(text->text), format);
                } else if (const auto* cdata = std::get_if<xml::CData>(&part.value)) {
                    b.push(story_content_text(cdata->text), format);
                } else if (const auto* pi = std::get_if<xml::Pi>(&part.value)) {
                    if (const auto c = story_ace_char(*pi)) b.push_char(*c, format);
                }
            }
        } else if (local == "ParagraphStyleRange") {
            mstory::ParaFormat range_para;
            const auto style = child->get("AppliedParagraphStyle");
            range_para.style = style ? para_style_ref(*style) : para.style;
            range_para.para = para_attrs(*child);
            const attrs::CharAttrs range_chars = char_attrs(*child);
            // Two ranges, "One" with a Br and then "Two", show the rule. The first sets the format
            // of paragraph 0; its Br adds paragraph 1 with the same format and leaves it open; the
            // second range then overwrites that one. Without the Br, "Two" would run on in
            // paragraph 0 and keep the first range's format.
            if (b.open && !b.paras.empty()) b.paras.back() = range_para;
            mstory::CharFormat range_char;
            range_char.over = range_chars;
            walk_story(*child, b, range_para, range_chars, range_char, std::nullopt, depth + 1);
        } else if (local == "CharacterStyleRange") {
            const mstory::CharFormat range = range_format(*child, base);
            std::optional<std::string_view> kind = child->get("ParagraphBreakType");
            // "Anywhere" asks for no forced break, so a Br in this range gives a line feed alone.
            if (kind == "Anywhere") kind.reset();
            b.current = range;
            walk_story(*child, b, para, base, range, kind, depth + 1);
        } else if (local == "Footnote") {
            // A note whose story would lie deeper than a file may nest stories
            // cannot be placed.
            if (story_depth + 1 > mstory::kMaxNesting) continue;
            mstory::Story note = story(*child);
            const std::string& separator = footnote_options.separator;
            // The separator is kept in the footnote options, so the copy at the head of a note's
            // text is taken out.
            if (!separator.empty() && note.text.size() >= separator.size() &&
                note.text.substr(0, separator.size()) == separator) {
                note.erase(0, separator.size());
            }
            b.notes.push_back(std::move(note));
            mstory::CharFormat marker = format;
            marker.over.position.reset();
            b.push_char(mstory::marks::kFootnote, marker);
        } else if (local == "HyperlinkTextDestination" || local == "ParagraphDestination") {
            b.destinations.emplace_back(child->get("Self").value_or(""), child->get("Name").value_or("Anchor"));
            b.push_char(mstory::marks::kAnchor, format);
        } else if (local == "HyperlinkTextSource") {
            std::size_t start = b.text.size();
            walk_story(*child, b, para, base, format, break_kind, depth + 1);
            std::size_t end = b.text.size();
            // A paragraph's line feed on either side belongs to the paragraphs, not the link.
            if (start < end && b.text[start] == '\n') ++start;
            if (start < end && b.text[end - 1] == '\n') --end;
            b.link_sources.emplace_back(std::string(child->get("Self").value_or("")), start, end);
        } else if (local == "CrossReferenceSource") {
            b.xref_sources.emplace_back(child->get("Self").value_or(""), child->get("AppliedFormat").value_or(""));
            const El* range = child->child("CharacterStyleRange");
            // The source's own text is not read; one mark stands for it, in the format of a
            // character range inside it if there is one.
            b.push_char(mstory::marks::kCrossRef, range ? range_format(*range, base) : format);
        } else if (local == "PageReference") {
            velmora_doc::index::IndexRef mark;
            if (const auto topic = child->get("ReferencedTopic"); topic && !topic_map.empty()) {
                // A topic that is not found leaves the mark without topics, but the mark and its
                // range are still recorded.
                if (const auto found = topic_map.find(std::string(*topic)); found != topic_map.end()) {
                    mark.topics = found->second.path;
                    mark.sort = found->second.sort;
                }
            }
            mark.range = story_index_range(*child);
            b.index_marks.push_back(std::move(mark));
            b.push_char(mstory::marks::kIndexMark, format);
        } else if (local == "Rectangle" || local == "Oval" || local == "Polygon" || local == "GraphicLine" ||
                   local == "Group") {
            if (child->child("TextFrame")) continue;
            auto made = item(*child, velmora_geom::Affine::identity(), depth + 1);
            if (!made) continue;
            velmora_doc::item::Item object = **made;
            // Bounds that start at (30, 50) lead to a shift by (-30, -50), so the object's box
            // begins at the origin and its place comes from the anchor position.
            const velmora_geom::Rect box = object.bounds();
            (void)object.set_xf(velmora_geom::Affine::translate({-box.x0, -box.y0}) * object.xf);
            const std::optional<El> setting = anchor_setting_of(*child);
            b.objects.push_back({std::move(object), story_anchor_position(setting ? &*setting : nullptr)});
            b.push_char(mstory::marks::kObject, format);
        } else if (local == "Table") {
            if (story_depth + 1 > mstory::kMaxNesting) continue;
            if (auto read = table(*child)) b.push_table(std::move(*read), para, format);
        } else if (local == "TextFrame" || local == "Note" || local == "TextVariableInstance" ||
                   local == "Properties" || local == "StoryPreference" || local == "InCopyExportOption") {
            // These carry no text.
        } else {
            // Other elements are walked with the same formats, so text inside a wrapper such as
            // XMLElement is kept.
            walk_story(*child, b, para, base, format, break_kind, depth + 1);
        }
    }
}

mstory::Story Importer::story_with_para(ids::StoryId id, const El& el, const mstory::ParaFormat& para) {
    StoryBuilder b;
    b.paras.push_back(para);
    // Counts the stories being read within one another; walk_story() leaves out footnotes and
    // tables that would go past kMaxNesting.
    ++story_depth;
    walk_story(el, b, para, attrs::CharAttrs{}, mstory::CharFormat{}, std::nullopt, 0);
    --story_depth;
    // Done before the formats are moved out of b.paras and the tables out of b.tables below.
    for (auto& [index, table_] : b.tables) b.paras[index].table = table_.id;

    mstory::Story out(id);
    std::erase_if(b.runs, [](const base::Shared<mstory::CharRun>& run) { return run->len == 0; });
    // A story without text keeps one run of length 0, which carries the format for it.
    if (b.runs.empty()) b.runs.emplace_back(mstory::CharRun(0, b.current));
    out.text = mstory::ChunkedText(b.text);
    std::vector<base::Shared<mstory::ParaFormat>> paras;
    paras.reserve(b.paras.size());
    for (mstory::ParaFormat& p : b.paras) paras.emplace_back(std::move(p));
    out.paras = mstory::ParaList(std::span<const base::Shared<mstory::ParaFormat>>(paras));
    for (auto& [index, table_] : b.tables) {
        const std::uint64_t key = table_.id;
        out.tables.insert_or_assign(key, base::Shared<velmora_doc::table::Table>(std::move(table_)));
    }
    out.chars = mstory::RunList(std::span<const base::Shared<mstory::CharRun>>(b.runs));
    b.runs.clear();
    b.runs.shrink_to_fit();

    std::vector<base::Shared<velmora_doc::notes::Footnote>> notes;
    for (std::size_t i = 0; i < b.notes.size(); ++i) {
        notes.emplace_back(velmora_doc::notes::Footnote{i + 1, std::move(b.notes[i])});
    }
    out.notes = mstory::SharedList<velmora_doc::notes::Footnote>(std::span<const base::Shared<velmora_doc::notes::Footnote>>(notes));
    std::vector<base::Shared<velmora_doc::xref::TextAnchor>> anchors;
    for (std::size_t n = 0; n < b.destinations.size(); ++n) {
        // Each story id has a block of anchor ids: the second anchor of story 7 gets 7 *
        // kAnchorIdsPerStory + 2. Blocks of different story ids do not meet as long as no story
        // holds more anchors than that constant.
        const std::uint64_t anchor_id = id * mstory::kAnchorIdsPerStory + (n + 1);
        anchors.emplace_back(velmora_doc::xref::TextAnchor{anchor_id, b.destinations[n].second});
        destination_map[b.destinations[n].first] = anchor_id;
    }
    out.anchors = mstory::SharedList<velmora_doc::xref::TextAnchor>(std::span<const base::Shared<velmora_doc::xref::TextAnchor>>(anchors));
    std::vector<base::Shared<velmora_doc::xref::CrossRef>> xrefs;
    for (std::size_t k = 0; k < b.xref_sources.size(); ++k) {
        const auto found = xref_format_map.find(b.xref_sources[k].second);
        xrefs.emplace_back(velmora_doc::xref::CrossRef{
            0, found != xref_format_map.end() ? found->second : std::string("Full Paragraph & Page Number")});
        xref_source_map[b.xref_sources[k].first] = {id, k};
    }
    out.xrefs = mstory::SharedList<velmora_doc::xref::CrossRef>(std::span<const base::Shared<velmora_doc::xref::CrossRef>>(xrefs));
    std::vector<base::Shared<velmora_doc::index::IndexRef>> marks(b.index_marks.begin(), b.index_marks.end());
    out.index_refs = mstory::SharedList<velmora_doc::index::IndexRef>(std::span<const base::Shared<velmora_doc::index::IndexRef>>(marks));
    std::vector<base::Shared<velmora_doc::anchored::AnchoredObject>> objects(b.objects.begin(), b.objects.end());
    out.objects = mstory::SharedList<velmora_doc::anchored::AnchoredObject>(
        std::span<const base::Shared<velmora_doc::anchored::AnchoredObject>>(objects));

    if (const El* pref = el.child("StoryPreference")) {
        if (pref->get("StoryDirection") == "RightToLeftDirection") out.direction = attrs::TextDirection::RightToLeft;
        out.vertical = pref->get("StoryOrientation") == "Vertical";
    }
    out.fix_notes();
    (void)out.fix_marks();
    // Hyperlink sources of a document story; those of notes and cells are
    // named when a hyperlink leads from them.
    for (auto& [self, start, end] : b.link_sources) {
        // The offsets were measured in b.text, before fix_notes() and fix_marks(). An equal length
        // is taken as the sign that they still hold; otherwise, and for empty ranges or stories
        // with id 0, just the name is noted.
        if (id != 0 && out.text.size() == b.text.size() && start < end) {
            link_source_map[self] = velmora_doc::hyperlink::TextSource{id, start, end, {}};
        } else {
            nested_link_sources.insert(self);
        }
    }
    // A story that fails the check gives up its tables, and its paragraphs the ids that point to
    // them, so no paragraph refers to a table that is gone. The text and the other formatting
    // stay.
    if (!out.check()) {
        out.tables.clear();
        std::vector<base::Shared<mstory::ParaFormat>> cleared;
        for (const auto& p : out.paras) {
            mstory::ParaFormat copy = *p;
            copy.table.reset();
            cleared.emplace_back(std::move(copy));
        }
        out.paras = mstory::ParaList(std::span<const base::Shared<mstory::ParaFormat>>(cleared));
    }
    return out;
}

// Id 0 stands for a story held inside something else, such as a footnote, and keeps its link
// sources out of link_source_map.
mstory::Story Importer::story(const El& el) { return story_with_para(0, el, mstory::ParaFormat{}); }

}  // namespace velmora_idml::import
