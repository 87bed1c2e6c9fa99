/*
 * Writes a story's text as HTML or XHTML markup. StoryWriter::paragraphs walks paragraphs and runs
 * in text order and replaces the marks it meets with notes, cross-references, anchors and objects;
 * it calls itself for notes and, through table_markup, for table cells, with a depth that bounds
 * the recursion. Lists and preformatted blocks stay open in a local record until the next
 * paragraph shows whether they go on. Note numbers, ids, collected endnotes and cross-reference
 * markup belong to the writer and carry over between calls, so endnotes_section comes after the
 * last story.
 */
#include "epub/story.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "doc/attrs/lists.hpp"
#include "doc/document/document.hpp"
#include "compose/flow/drop_cap.hpp"
#include "compose/view/xref_index.hpp"
#include "doc/story/anchored.hpp"
#include "epub/links.hpp"

namespace velmora_epub {
namespace {

using velmora_doc::story::Story;

// Private-use characters that stand in the text for something else. Apart from the table mark, the
// nth mark of a kind belongs to the nth entry of the story's matching list, so a mark's index is
// the count of equal marks before it. escape_markup drops the whole range, so none reaches the
// output as text.
constexpr char32_t kTableMark = 0xE009;
constexpr char32_t kFootnoteMark = 0xE00A;
constexpr char32_t kAnchoredMark = 0xE00E;
constexpr char32_t kEndnoteMark = 0xE00F;
constexpr char32_t kTextAnchorMark = 0xE00B;
constexpr char32_t kCrossRefMark = 0xE00C;

// Stays at the largest value instead of wrapping round to 0.
void story_bump(std::uint32_t& counter) {
    if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
}

// One open list: its tag text, the left indent of its items (a deeper
// indent nests a list in the item before), and the number its next item
// takes without a value of its own.
struct StoryList {
    // Holds attributes too, as in ol type="I"; two lists are of one kind only when this whole text
    // is equal.
    std::string tag;
    double indent = 0.0;
    std::uint32_t next = 1;
};

// The lists being written, outermost first, and the preformatted block left
// open. The innermost list's last item stays open until the next paragraph
// shows whether a list nests in it.
struct StoryBlocks {
    std::vector<StoryList> lists;
    bool item_open = false;
    // The class and the right-to-left flag of the open block; a paragraph continues it only when
    // both match. A list and a preformatted block are never open together, since opening either
    // closes the other.
    std::optional<std::pair<std::string, bool>> pre;
};

// The element name for a closing tag: ol type="I" gives "ol". Without a space find answers npos
// and the whole text is taken.
std::string_view story_tag_word(std::string_view tag) { return tag.substr(0, tag.find(' ')); }

// Ends the innermost list (its open item first); the item of the list around it stays open.
void story_close_list(std::string& out, StoryBlocks& blocks) {
    // The caller makes sure that a list is open; back() has no meaning on an empty vector.
    if (blocks.item_open) out += "</li>\n";
    out += fmt::format("</{}>\n", story_tag_word(blocks.lists.back().tag));
    blocks.lists.pop_back();
    // A nested list stands inside an item of the list around it, and that item hasn't been closed
    // yet.
    blocks.item_open = !blocks.lists.empty();
}

// Needed before any markup that can't stand inside a list or a preformatted block, such as notes
// and tables, and at the end of a story.
void story_close(std::string& out, StoryBlocks& blocks) {
    if (blocks.pre) out += "</pre>\n";
    while (!blocks.lists.empty()) story_close_list(out, blocks);
    blocks.pre.reset();
    blocks.item_open = false;
}

// Indents closer than this are one list level.
constexpr double kStoryLevelSlack = 0.5;

// Opens the list an item of `tag` at `indent` belongs in, closing deeper
// lists and the item before; answers the attribute of an item whose number
// (`number`, for a numbered item) is not the one its list counts to next.
std::string story_open_item(std::string& out, StoryBlocks& blocks, const std::string& tag, double indent,
                            std::optional<std::uint32_t> number) {
    auto& lists = blocks.lists;
    while (!lists.empty() && indent < lists.back().indent - kStoryLevelSlack) story_close_list(out, blocks);
    // Nesting needs an open item to hold the new list. With slack 0.5, an indent of 18.3 after 18
    // is the same level, while 36 opens a list inside.
    const bool nested = !lists.empty() && blocks.item_open && indent > lists.back().indent + kStoryLevelSlack;
    if (!lists.empty() && !nested) {
        if (blocks.item_open) out += "</li>\n";
        blocks.item_open = false;
        if (lists.back().tag != tag) {
            out += fmt::format("</{}>\n", story_tag_word(lists.back().tag));
            lists.pop_back();
        }
    }
    std::string value;
    if (lists.empty() || nested || lists.back().tag != tag) {
        if (nested) out += '\n';
        const std::uint32_t first = number.value_or(1);
        // 1 is where a list starts by default, so only another first number is written: an item
        // numbered 5 opens with start="5".
        out += first == 1 ? fmt::format("<{}>\n", tag) : fmt::format("<{} start=\"{}\">\n", tag, first);
        lists.push_back(StoryList{tag, indent, first});
    } else if (number && *number != lists.back().next) {
        // Items 1, 2, 5 need it once: after 2 the list counts to 3, so the last item gets
        // value="5" and the list goes on to 6.
        value = fmt::format(" value=\"{}\"", *number);
    }
    // The number shown sets the count, whether it came from the list, a start or a value; at the
    // largest value it stays put rather than overflow.
    if (number) lists.back().next = *number == std::numeric_limits<std::uint32_t>::max() ? *number : *number + 1;
    blocks.item_open = true;
    return value;
}

// The result is both the opening tag's text and the key by which items are grouped into one list.
// The outer default also serves paragraphs whose style maps to li without list properties: they
// get a list with no markers.
std::string story_list_tag(const velmora_doc::attrs::ParaProps& props) {
    using L = velmora_doc::attrs::ListType;
    using N = velmora_doc::attrs::NumberStyle;
    switch (props.list_type) {
        case L::Bullets: return "ul";
        case L::Numbers:
            // Roman numerals and letters as the list's own marker type.
            switch (props.number_style) {
                case N::UpperRoman: return "ol type=\"I\"";
                case N::LowerRoman: return "ol type=\"i\"";
                case N::UpperLetters: return "ol type=\"A\"";
                case N::LowerLetters: return "ol type=\"a\"";
                default: return "ol";
            }
        default: return "ul style=\"list-style:none\"";
    }
}

// The number each numbered list paragraph shows, counted as the composer counts them.
std::vector<std::optional<std::uint32_t>> story_list_numbers(const velmora_doc::Document& doc, const Story& story,
                                                             std::span<const velmora_doc::story::ByteRange> ranges,
                                                             std::span<const velmora_doc::attrs::ParaProps* const> props) {
    using velmora_doc::attrs::ListType;
    std::vector<std::optional<std::uint32_t>> out(props.size());
    // Without a numbered paragraph there is nothing to count, and the named lists needn't be
    // worked out. The callers rely on one entry for each paragraph, so the empty values are
    // returned.
    if (std::ranges::none_of(props, [](const auto* p) { return p->list_type == ListType::Numbers; })) return out;
    const auto named = velmora_compose::named_list_numbers(doc, story, ranges.first(props.size()), props);
    std::uint32_t counter = 0;
    for (std::size_t p = 0; p < props.size(); ++p) {
        const bool has_text = ranges[p].second > ranges[p].first;
        if (props[p]->list_type == ListType::Numbers) {
            // Named lists have their numbers from the composer and leave the local counter alone.
            if (!props[p]->list_name.empty()) {
                out[p] = named[p].number;
            } else {
                // An empty paragraph doesn't advance the count; it takes the number reached so
                // far.
                if (has_text) counter = velmora_compose::next_list_number(counter, props[p]->start_at);
                out[p] = counter;
            }
        } else if (props[p]->list_type != ListType::Bullets) {
            // Ordinary text ends the numbering. Bullets don't: a numbered item after a bulleted
            // one counts on from the number before it.
            counter = 0;
        }
    }
    return out;
}

// The count of one marker character before an offset, for offsets that
// mostly grow: each answer counts on from the one before.
struct StoryMarkCount {
    const Story& story;
    char32_t mark;
    // count is the number of marks in the text before offset; the two must change together.
    std::size_t offset = 0;
    std::size_t count = 0;

    std::size_t before(std::size_t at) {
        // An earlier offset can't be reached by counting on, so the count begins again at the
        // start of the text.
        if (at < offset) {
            offset = 0;
            count = 0;
        }
        count += story.text.count(mark, offset, at);
        offset = at;
        return count;
    }
};

bool story_has_char(std::string_view text, char32_t wanted) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (base::utf8::decode(text, at) == wanted) return true;
    }
    return false;
}

// True also for empty text; the caller has already found a table mark before it asks.
bool story_table_only(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        if (c != kTableMark && !base::utf8::is_white_space(c)) return false;
    }
    return true;
}

// The inline CSS of a run's own formatting: weight, slant, colour, underline and capitals.
std::string story_run_style(const velmora_doc::Document& doc, const velmora_doc::attrs::CharAttrs& over) {
    std::string style;
    if (over.font_style) {
        // The style is matched by part of its name, whatever the case: "Bold Italic" sets both
        // weight and slant, and "Semibold" counts as bold because it contains the word.
        std::string low = *over.font_style;
        for (char& ch : low) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        if (low.find("bold") != std::string::npos) style += "font-weight: bold; ";
        if (low.find("italic") != std::string::npos) style += "font-style: italic; ";
    }
    if (over.fill) {
        // A colour that css_colour can't put into words comes back empty, and the run then keeps
        // the colour of its class.
        if (const std::string colour = css_colour(doc, *over.fill, over.fill_tint.value_or(1.0f)); !colour.empty()) {
            style += fmt::format("color: {}; ", colour);
        }
    }
    // The attribute is optional: comparing with true is false when it is unset, so a run without a
    // setting of its own adds nothing.
    if (over.underline == true) style += "text-decoration: underline; ";
    if (over.capitalization == velmora_doc::attrs::Capitalization::AllCaps) style += "text-transform: uppercase; ";
    while (!style.empty() && style.back() == ' ') style.pop_back();
    return style;
}

// Whether a run's conditions all hide it.
bool story_hidden_by_conditions(const velmora_doc::Document& doc, const std::vector<std::string>& names) {
    if (names.empty()) return false;
    for (const std::string& name : names) {
        const auto it = std::ranges::find_if(*doc.conditions, [&](const auto& c) { return c.name == name; });
        // One visible condition keeps the text, and so does a name the document doesn't know. A
        // run with conditions A (hidden) and B (visible) is shown.
        if (it == doc.conditions->end() || it->visible) return false;
    }
    return true;
}

}  // namespace

// Makes text fit for XML and HTML alike. Stretches of ordinary ASCII are copied whole; any other
// character is decoded and then escaped, dropped or copied. quote_apostrophe is for attribute
// values, line_separator_break for running text, where a tag may stand.
std::string escape_markup(std::string_view text, bool quote_apostrophe, bool line_separator_break) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // Plain ASCII stays as it is, a stretch at a time.
        std::size_t plain = at;
        while (plain < text.size()) {
            const auto byte = static_cast<unsigned char>(text[plain]);
            if (byte >= 0x80 || byte < 0x20 || byte == '&' || byte == '<' || byte == '>' || byte == '"' ||
                byte == '\'') {
                break;
            }
            ++plain;
        }
        if (plain > at) {
            // Going back to the loop's head matters: at may now be the end of the text, where
            // nothing is left to decode.
            out.append(text.substr(at, plain - at));
            at = plain;
            continue;
        }
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        switch (c) {
            case U'&': out += "&amp;"; continue;
            case U'<': out += "&lt;"; continue;
            case U'>': out += "&gt;"; continue;
            case U'"': out += "&quot;"; continue;
            case U'\'': out += quote_apostrophe ? "&apos;" : "'"; continue;
            // The soft hyphen is invisible, so it is written as a reference that can be seen in
            // the markup.
            case 0xAD: out += "&#173;"; continue;
            case 0x2028:
                if (line_separator_break) {
                    out += "<br/>";
                } else {
                    out.append(text.substr(start, at - start));
                }
                continue;
            // The only control characters XML 1.0 allows; the others are dropped below.
            case U'\t':
            case U'\n':
            case U'\r': out.push_back(static_cast<char>(c)); continue;
            default: break;
        }
        // The marks and variable characters of the document model. Variables must therefore be
        // replaced before a text comes here, as run_text does.
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        // XML 1.0 forbids these even as references; one of them would make the whole file
        // unreadable to a strict parser.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) continue;
        // A malformed byte decodes as U+FFFD; keep the document valid UTF-8.
        if (c == 0xFFFD && at - start == 1) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(text.substr(start, at - start));
    }
    return out;
}

// Looks for variable characters first, so that text without them, the usual case, is escaped
// straight from the source with no extra copy.
std::string run_text(const velmora_doc::Document& doc, std::string_view text) {
    bool has_variable = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = base::utf8::decode(text, at);
        if (c >= 0xE100 && c <= 0xE1FF) {
            has_variable = true;
            break;
        }
    }
    if (!has_variable) return escape_markup(text, false, true);
    std::string replaced;
    at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = base::utf8::decode(text, at);
        if (c >= 0xE100 && c <= 0xE1FF) {
            // The character's distance from U+E100 is the variable's index: U+E103 asks for
            // variable 3. One without a value leaves no text.
            if (auto value = doc.variable_value(c - 0xE100, std::nullopt)) replaced += *value;
        } else {
            replaced.append(text.substr(start, at - start));
        }
    }
    // Escaped after the replacement, so that a "&" or "<" inside a variable's value is escaped as
    // well.
    return escape_markup(replaced, false, true);
}

// The class names for paragraph and character styles are worked out once here and looked up for
// every paragraph and run.
StoryWriter::StoryWriter(const velmora_doc::Document& document, bool epub_markup)
    : doc(document),
      para_class_map(para_classes(document.styles->paragraph)),
      char_class_map(char_classes(document.styles->character)),
      epub(epub_markup) {}

// Appends the story to out. lead_in goes in front of the first paragraph's text and carries a
// note's link back to its reference. id_prefix turns on heading ids and chapter markers; the
// nested calls for notes and cells pass none, so these occur only in the outer text.
void StoryWriter::paragraphs(const Story& story, std::uint32_t depth, std::string lead_in,
                             const std::optional<std::string>& id_prefix, const AnchoredMarkup& anchored_markup,
                             std::string& out) {
    const velmora_doc::styles::Styles& styles = *doc.styles;
    // Each paragraph's text is read into this one buffer as it is met: a copy
    // of the whole text would pass through memory once more.
    std::string para_text;
    const std::vector<velmora_doc::story::ByteRange> ranges = story.para_ranges();
    const std::vector<Story::RunSpan> runs = story.runs();
    // Paragraphs and runs both go forward through the text: the runs before
    // a paragraph are never looked at again.
    std::size_t first_run = 0;
    StoryMarkCount objects_before{story, kAnchoredMark};
    StoryMarkCount notes_before{story, kFootnoteMark};
    StoryMarkCount endnotes_before{story, kEndnoteMark};
    StoryMarkCount text_anchors_before{story, kTextAnchorMark};
    StoryMarkCount xrefs_before{story, kCrossRefMark};
    // The story's hyperlinks, met in text order as the runs are.
    std::span<const TextLink> text_links;
    if (links != nullptr) {
        // The map is keyed by the story's address, so the links are found only for the very object
        // they were collected from, not for a copy.
        if (const auto found = links->text.find(&story); found != links->text.end()) text_links = found->second;
    }
    std::size_t next_link = 0;
    StoryBlocks blocks;
    // Ranges and paragraph records should run in parallel; should one be longer, the surplus is
    // left out instead of being read past the end.
    const std::size_t count = std::min(ranges.size(), story.paras.size());
    // Resolved properties give the direction and the list of each paragraph;
    // paragraphs that share their format record share its resolution.
    std::unordered_map<const velmora_doc::story::ParaFormat*, velmora_doc::attrs::ParaProps> resolved;
    std::vector<const velmora_doc::attrs::ParaProps*> all_props;
    all_props.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const velmora_doc::story::ParaFormat& format = *story.paras[i];
        auto [at, fresh] = resolved.try_emplace(&format);
        if (fresh) at->second = styles.resolve_para(format).first;
        // Pointers to an unordered_map's values stay valid when it grows, so they can be kept
        // while more formats are added.
        all_props.push_back(&at->second);
    }
    const auto numbers = story_list_numbers(doc, story, ranges, all_props);
    for (std::size_t i = 0; i < count; ++i) {
        const auto [pa, pb] = ranges[i];
        const velmora_doc::story::ParaFormat& format = *story.paras[i];
        para_text.clear();
        story.text.for_each_piece(pa, pb, [&](std::string_view piece) { para_text.append(piece); });
        // Views the shared buffer and is valid until the next paragraph is read. The nested calls
        // below have a buffer of their own and don't disturb it.
        const std::string_view ptext = para_text;
        // 1-2. A table anchored in this paragraph.
        const velmora_doc::table::Table* table = nullptr;
        if (format.table) {
            // The table is written only if the story has it and its mark is still in the
            // paragraph's text.
            if (const auto* found = story.tables.find(*format.table); found != nullptr && story_has_char(ptext, kTableMark)) {
                table = &**found;
            }
        }
        const bool table_only = table != nullptr && story_table_only(ptext);
        std::string notes;
        // A paragraph holding just a table writes no element of its own, unless a lead-in needs a
        // place to stand.
        if (!(table_only && lead_in.empty())) {
            // 3. Element, class and resolved properties.
            auto [element, class_text] = export_mapping(styles, format.style, StyleKind::Paragraph, para_class_map);
            const velmora_doc::attrs::ParaProps& props = *all_props[i];
            // A list paragraph whose style names no element is a list item.
            using velmora_doc::attrs::ListType;
            if (element == "p" && props.list_type != ListType::None && styles.export_tag(format.style, false) == nullptr) {
                element = "li";
            }
            const bool rtl = props.direction == velmora_doc::attrs::TextDirection::RightToLeft;
            // 4. A preformatted block goes on.
            const bool continues = element == "pre" && lead_in.empty() && blocks.pre &&
                                   blocks.pre->first == class_text && blocks.pre->second == rtl;
            if (continues) {
                // Paragraphs of one preformatted block become lines of one pre element; its
                // opening tag has been written already.
                out += '\n';
            } else {
                // 5. Blocks and lists.
                if (blocks.pre) {
                    out += "</pre>\n";
                    blocks.pre.reset();
                }
                std::string value;
                if (element == "li") {
                    const std::optional<std::uint32_t> number =
                        props.list_type == ListType::Numbers ? numbers[i] : std::nullopt;
                    // Closes or opens lists as needed; what comes back is the item's value
                    // attribute, mostly empty.
                    value = story_open_item(out, blocks, story_list_tag(props), props.left_indent, number);
                } else {
                    while (!blocks.lists.empty()) story_close_list(out, blocks);
                }
                // 6. The opening tag.
                std::string id;
                // h1 to h6 only: the digit check keeps out other two-letter elements such as "hr".
                const bool heading = element.size() == 2 && element[0] == 'h' && element[1] >= '1' && element[1] <= '6';
                // i is the paragraph's index in the story, so with prefix "s1" the fourth
                // paragraph gets the id "s1-p3".
                if (id_prefix && heading) id = fmt::format(" id=\"{}-p{}\"", *id_prefix, i);
                // Written after the lists and the preformatted block have been closed, so that
                // package_chapters never cuts inside one. The text must equal kChapterMarker.
                if (id_prefix && element == "h1") out += "<!--vm:chapter-->";
                out += fmt::format("<{}{}{} class=\"{}\"{}>", element, id, value, escape_markup(class_text, true, false),
                                   rtl ? " dir=\"rtl\"" : "");
            }
            // 7. The lead-in, or a non-breaking space for an empty paragraph.
            out += lead_in;
            // An empty element would collapse to nothing in most reading systems and the blank
            // line would be lost.
            if (lead_in.empty() && base::utf8::trim_white_space(ptext).empty()) out += "&#160;";
            // 8. Runs.
            while (first_run < runs.size() && runs[first_run].start + runs[first_run].run->len <= pa) ++first_run;
            if (!table_only) {
                for (std::size_t r = first_run; r < runs.size() && runs[r].start < pb; ++r) {
                    const Story::RunSpan& span = runs[r];
                    // A run can reach across paragraphs, so it is cut to this one: run 10 to 30 in
                    // paragraph 20 to 40 leaves 20 to 30.
                    const std::size_t a = std::max(span.start, pa);
                    const std::size_t b = std::min(span.start + static_cast<std::size_t>(span.run->len), pb);
                    if (a >= b) continue;
                    const velmora_doc::attrs::CharAttrs& over = span.run->format().over;
                    // Runs left out here keep their marks in the text, and the counts are taken
                    // from the text, so the objects and notes after them still get the right
                    // index.
                    if (over.conditions && story_hidden_by_conditions(doc, *over.conditions)) continue;
                    if (over.change == velmora_doc::attrs::ChangeMark::Deleted) continue;
                    std::size_t object_index = objects_before.before(a);
                    std::string run;
                    const std::string_view piece = ptext.substr(a - pa, b - a);
                    std::size_t at = 0;
                    // Start of the text not yet written to run. flush doesn't move it; whoever
                    // flushes sets it to where the next text begins.
                    std::size_t plain_start = 0;
                    const auto flush = [&](std::size_t end) {
                        if (end > plain_start) run += run_text(doc, piece.substr(plain_start, end - plain_start));
                    };
                    const TextLink* open_link = nullptr;
                    const auto close_link = [&] {
                        if (open_link != nullptr) run += "</a>";
                        open_link = nullptr;
                    };
                    // The next offset at which a link may open or close.
                    std::size_t link_check = 0;
                    while (at < piece.size()) {
                        const std::size_t start = at;
                        const std::size_t position = a + start;
                        // Between two link borders nothing can change, so the links are looked at
                        // only when the next border is reached.
                        if (!text_links.empty() && position >= link_check) {
                            while (next_link < text_links.size() && text_links[next_link].end <= position) ++next_link;
                            const TextLink* wanted = next_link < text_links.size() &&
                                                             text_links[next_link].start <= position
                                                         ? &text_links[next_link]
                                                         : nullptr;
                            if (wanted != open_link) {
                                // The text so far belongs before the tag about to be written, so
                                // it is flushed first.
                                flush(start);
                                plain_start = start;
                                close_link();
                                if (wanted != nullptr) {
                                    run += fmt::format("<a href=\"{}\">", escape_markup(wanted->href, true, false));
                                }
                                open_link = wanted;
                            }
                            // With a link from 5 to 9, the check at 0 sets this to 5, the one at 5
                            // opens the link and sets it to 9, and the one at 9 closes it. After
                            // the last link no check follows.
                            link_check = wanted != nullptr                   ? wanted->end
                                         : next_link < text_links.size() ? text_links[next_link].start
                                                                         : std::string::npos;
                        }
                        // The marks are all outside ASCII.
                        if (static_cast<unsigned char>(piece[at]) < 0x80) {
                            ++at;
                            continue;
                        }
                        const char32_t c = base::utf8::decode(piece, at);
                        if (c != kFootnoteMark && c != kAnchoredMark && c != kEndnoteMark && c != kTextAnchorMark &&
                            c != kCrossRefMark) {
                            continue;
                        }
                        flush(start);
                        // The next stretch of text starts behind the mark, so the mark itself is
                        // never part of it.
                        plain_start = at;
                        // Notes, cross-references and pictures make links of their own, which can't
                        // stand inside another; the text's link opens again after them.
                        if (c != kTextAnchorMark) {
                            close_link();
                            // Makes the very next character look up its link again; without this
                            // the rest of the linked text would stay unlinked.
                            link_check = 0;
                        }
                        if (c == kTextAnchorMark) {
                            const std::size_t n = text_anchors_before.before(position);
                            // A mark without an entry in the list writes nothing. The same check
                            // guards the other kinds of mark.
                            if (n < story.anchors.size()) {
                                run += fmt::format("<span id=\"{}\"></span>", anchor_id(story.anchors[n]->id));
                            }
                        } else if (c == kCrossRefMark) {
                            const std::size_t n = xrefs_before.before(position);
                            if (n >= story.xrefs.size()) continue;
                            const velmora_doc::xref::CrossRef& xref = *story.xrefs[n];
                            // References to the same target in the same format read alike, so
                            // their markup is built once and kept in the writer.
                            auto& known = xref_markup[xref.target];
                            auto found = std::ranges::find(known, xref.format, &std::pair<std::string, std::string>::first);
                            if (found == known.end()) {
                                const std::string shown =
                                    escape_markup(velmora_compose::xref::xref_text(doc, xref, nullptr,
                                                                             links != nullptr ? &links->anchors : nullptr),
                                                  false, false);
                                // A target without an href, or a writer without links, gives the
                                // plain text instead of a link.
                                const auto href = links != nullptr ? links->anchor_href(doc, xref.target) : std::nullopt;
                                known.emplace_back(xref.format, href ? fmt::format("<a href=\"{}\">{}</a>",
                                                                                   escape_markup(*href, true, false), shown)
                                                                     : shown);
                                // emplace_back may move the elements and make found invalid, so it
                                // is taken anew.
                                found = std::prev(known.end());
                            }
                            run += found->second;
                        } else if (c == kAnchoredMark) {
                            // Without a callback the object is left out, but its index is still
                            // counted below, so that the next mark in the run finds its own
                            // object.
                            if (object_index < story.objects.size() && anchored_markup) {
                                run += anchored_markup(*story.objects[object_index]);
                            }
                            ++object_index;
                        } else if (depth < kMaxMarkupDepth && c == kFootnoteMark) {
                            // Notes are followed only below the depth limit; beyond it the mark
                            // vanishes with no reference, which ends notes that hold further
                            // notes.
                            const std::size_t n = notes_before.before(position);
                            if (n >= story.notes.size()) continue;
                            story_bump(footnote_ids);
                            // Number and id are both fixed before the note's text is written, as
                            // notes inside it take the following ones. The id serves the links in
                            // both directions, fnref-3 and fn-3.
                            const std::uint32_t id = footnote_ids;
                            const std::uint32_t number = next_footnote;
                            story_bump(next_footnote);
                            const std::string ref_label = escape_markup(doc.footnote_options->label(number, false), false, false);
                            const std::string note_label = escape_markup(doc.footnote_options->label(number, true), false, false);
                            run += fmt::format(
                                "<sup><a{} role=\"doc-noteref\" id=\"fnref-{}\" href=\"#fn-{}\">{}</a></sup>",
                                epub ? " epub:type=\"noteref\"" : "", id, id, ref_label);
                            std::string note;
                            // The note's text passes through this same method; the lead-in links
                            // back to the reference.
                            paragraphs(story.notes[n]->text, depth + 1,
                                       fmt::format("<a href=\"#fnref-{}\">{}</a> ", id, note_label), std::nullopt,
                                       anchored_markup, note);
                            // Kept aside until the paragraph is closed, since a block can't stand
                            // in the middle of a line.
                            notes += fmt::format("<aside{} role=\"doc-footnote\" id=\"fn-{}\">\n{}</aside>\n",
                                                 epub ? " epub:type=\"footnote\"" : "", id, note);
                        } else if (depth < kMaxMarkupDepth && c == kEndnoteMark) {
                            const std::size_t n = endnotes_before.before(position);
                            if (n >= story.endnotes.size()) continue;
                            const std::uint32_t number = next_endnote;
                            story_bump(next_endnote);
                            story_bump(endnote_ids);
                            const std::uint32_t id = endnote_ids;
                            const auto& options = *doc.endnote_options;
                            const std::string label = escape_markup(
                                options.prefix + velmora_doc::attrs::format(options.style, number) + options.suffix,
                                false, false);
                            run += fmt::format(
                                "<sup><a{} role=\"doc-noteref\" id=\"enref-{}\" href=\"#en-{}\">{}</a></sup>",
                                epub ? " epub:type=\"noteref\"" : "", id, id, label);
                            std::string note;
                            paragraphs(story.endnotes[n]->text, depth + 1,
                                       fmt::format("<a href=\"#enref-{}\">{}</a> ", id, label), std::nullopt,
                                       anchored_markup, note);
                            // Endnotes gather in the writer for endnotes_section. An endnote
                            // inside this one was stored during the call above, so the list isn't
                            // always in number order.
                            endnotes.emplace_back(number, fmt::format("<li{} id=\"en-{}\">\n{}</li>\n",
                                                                      epub ? " epub:type=\"endnote\"" : "", id, note));
                        }
                    }
                    flush(piece.size());
                    // A link that goes on into the next run is closed here and opened again there,
                    // so its tags never cross those of the run's element.
                    close_link();
                    // Element, class and the run's own formatting.
                    std::string run_element = "span";
                    std::string class_attr;
                    // Text with no character style gets no class, and without formatting of its
                    // own it is written bare, with no span around it.
                    if (span.run->format().style != "[None]") {
                        auto [el, cls] =
                            export_mapping(styles, span.run->format().style, StyleKind::Character, char_class_map);
                        run_element = std::move(el);
                        class_attr = fmt::format(" class=\"{}\"", escape_markup(cls, true, false));
                    }
                    const std::string style = story_run_style(doc, over);
                    const std::string style_attr =
                        style.empty() ? std::string() : fmt::format(" style=\"{}\"", escape_markup(style, true, false));
                    if (!class_attr.empty() || !style_attr.empty()) {
                        out += fmt::format("<{}{}{}>{}</{}>", run_element, class_attr, style_attr, run, run_element);
                    } else {
                        out += run;
                    }
                }
            }
            // 9. Closing.
            if (element == "pre") {
                // The block is left open for the next paragraph. A list item stays open as well;
                // other elements are closed at once.
                blocks.pre = std::pair{class_text, rtl};
            } else if (element != "li") {
                out += fmt::format("</{}>\n", element);
            }
            // 10. The paragraph's footnotes.
            if (!notes.empty()) {
                // The notes stand outside any list. A list interrupted this way opens again with
                // the right number: if its next item is 4, the tag carries start="4".
                story_close(out, blocks);
                out += notes;
            }
        }
        // 11. The table.
        if (table != nullptr && depth < kMaxMarkupDepth) {
            // The table too is written outside lists and preformatted blocks. At the depth limit
            // it is left out, which bounds tables within tables.
            story_close(out, blocks);
            table_markup(*table, depth, anchored_markup, out);
        }
        // 12. The lead-in belongs to the first paragraph only.
        lead_in.clear();
    }
    story_close(out, blocks);
}

void StoryWriter::table_markup(const velmora_doc::table::Table& table, std::uint32_t depth,
                               const AnchoredMarkup& anchored_markup, std::string& out) {
    const std::size_t rows = table.row_count();
    const std::size_t cols = table.column_count();
    // Makes sure that rows times columns can't overflow before it is compared. A table whose cell
    // count doesn't match its grid writes nothing, as the index r * cols + c would not hold.
    const bool fits = cols == 0 || rows <= std::numeric_limits<std::size_t>::max() / cols;
    if (fits && rows * cols == table.cells.size()) {
        using Kind = velmora_doc::table::RowKind;
        // Only header rows at the top and footer rows at the bottom form sections of their own;
        // one in the middle is written as a body row. The footer count stops at the header, so no
        // row is in both.
        std::size_t header = 0;
        while (header < rows && table.rows[header].kind == Kind::Header) ++header;
        std::size_t footer = 0;
        while (footer < rows - header && table.rows[rows - 1 - footer].kind == Kind::Footer) ++footer;
        const std::size_t body_end = std::max(rows - footer, header);
        // Marks the grid places taken by a spanning cell, row by row in the same order as
        // table.cells.
        std::vector<bool> covered(rows * cols, false);
        out += "<table>\n";
        // Five rows with one header and one footer row give 0 to 1, 1 to 4 and 4 to 5. An empty
        // section writes no tags.
        const std::pair<std::size_t, std::size_t> sections[] = {{0, header}, {header, body_end}, {body_end, rows}};
        const std::string_view names[] = {"thead", "tbody", "tfoot"};
        for (std::size_t s = 0; s < 3; ++s) {
            const auto [r0, r1] = sections[s];
            if (r1 <= r0) continue;
            const std::string_view cell_element = s == 0 ? "th" : "td";
            out += fmt::format("<{}>\n", names[s]);
            for (std::size_t r = r0; r < r1; ++r) {
                out += "<tr>";
                for (std::size_t c = 0; c < cols; ++c) {
                    // The place belongs to a cell above or to the left, so its own text isn't
                    // written.
                    if (covered[r * cols + c]) continue;
                    const velmora_doc::table::Cell& cell = table.cells[r * cols + c];
                    // A span is at least 1 and ends with its section and the last column: a row
                    // span of 3 starting two rows before the section's end becomes 2. This also
                    // keeps the loop below inside covered.
                    const std::size_t rs = std::min<std::size_t>(std::max<std::uint32_t>(cell.row_span, 1), r1 - r);
                    const std::size_t cs = std::min<std::size_t>(std::max<std::uint32_t>(cell.col_span, 1), cols - c);
                    for (std::size_t y = r; y < r + rs; ++y) {
                        for (std::size_t x = c; x < c + cs; ++x) covered[y * cols + x] = true;
                    }
                    out += fmt::format("<{}", cell_element);
                    if (rs > 1) out += fmt::format(" rowspan=\"{}\"", rs);
                    if (cs > 1) out += fmt::format(" colspan=\"{}\"", cs);
                    out += '>';
                    // No id prefix is passed, so a heading in a cell gets no chapter marker and a
                    // chapter is never cut inside a table.
                    paragraphs(cell.text, depth + 1, std::string(), std::nullopt, anchored_markup, out);
                    out += fmt::format("</{}>\n", cell_element);
                }
                out += "</tr>\n";
            }
            out += fmt::format("</{}>\n", names[s]);
        }
        out += "</table>\n";
    }
}

std::pair<std::string, std::optional<std::string>> StoryWriter::endnotes_section() {
    if (endnotes.empty()) return {};
    // An endnote within an endnote is stored before the outer one, though its number is higher:
    // the outer 1 arrives after the inner 2. Sorting puts them back in order.
    std::stable_sort(endnotes.begin(), endnotes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = fmt::format("<section{} role=\"doc-endnotes\" id=\"endnotes\">\n",
                                  epub ? " epub:type=\"endnotes\"" : "");
    const auto& options = *doc.endnote_options;
    std::optional<std::string> nav;
    // With a blank heading the section has no heading element, and the second value stays empty,
    // so there is nothing for a navigation entry.
    if (!base::utf8::trim_white_space(options.heading).empty()) {
        const auto [element, class_text] =
            export_mapping(*doc.styles, options.heading_style, StyleKind::Paragraph, para_class_map);
        out += fmt::format("<{} class=\"{}\">{}</{}>\n", element, escape_markup(class_text, true, false),
                           escape_markup(options.heading, false, false), element);
        // Handed back without escaping, unlike the copy in the markup.
        nav = options.heading;
    }
    // Each note brings its own label in its lead-in, so the list shows no numbers of its own.
    out += "<ol style=\"list-style: none; padding-left: 0\">\n";
    for (const auto& item : endnotes) out += item.second;
    out += "</ol>\n</section>\n";
    return {std::move(out), std::move(nav)};
}

}  // namespace velmora_epub
