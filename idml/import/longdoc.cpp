// Records of long documents and of CJK composition: footnote options,
// cross-reference formats and targets, the index topic tree with its see and
// see-also references, the table of contents; composite fonts, kinsoku and
// mojikumi tables.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "doc/style/styles.hpp"
#include "idml/import/importer.hpp"
#include "idml/maps.hpp"

namespace velmora_idml::import {

namespace {

namespace cjk = velmora_doc::cjk;
namespace notes = velmora_doc::notes;
using base::utf8::trim_white_space;

// Clamping comes before the cast because converting a floating value outside the target range is
// undefined. 40000 gives 32767, -2.7 gives -2, and an absent or non-finite number gives 0.
std::int16_t longdoc_i16(const El& el, std::string_view name) {
    const auto v = el.finite_num(name);
    if (!v) return 0;
    return static_cast<std::int16_t>(std::trunc(std::clamp(*v, -32768.0, 32767.0)));
}

// A TOC level: "+" and digits up to 255; 1 to 9, anything else 1.
std::uint8_t longdoc_level(std::optional<std::string_view> text) {
    if (!text) return 1;
    std::string_view t = trim_white_space(*text);
    if (t.starts_with('+')) t.remove_prefix(1);
    // Three digits at most keep the sum small, and also mean that "0005" is turned away and gives
    // 1.
    if (t.empty() || t.size() > 3 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 1;
    }
    int n = 0;
    for (const char c : t) n = n * 10 + (c - '0');
    // Values above 9 are lowered while values above 255 are refused: "12" gives 9, but "300" gives
    // 1.
    if (n < 1 || n > 255) return 1;
    return static_cast<std::uint8_t>(std::min(n, 9));
}

// Translates one building block into its piece of a cross-reference definition. Unknown or missing
// types give an empty string, so they add nothing when `xref_format_pass()` joins the pieces.
std::string longdoc_block(const El& block) {
    const auto type = block.get("BlockType");
    if (!type) return {};
    if (*type == "FullParagraphBuildingBlock") return "<fullPara />";
    if (*type == "ParagraphTextBuildingBlock") return "<paraText />";
    if (*type == "ParagraphNumberBuildingBlock") return "<paraNum />";
    if (*type == "ChapterNumberBuildingBlock") return "<chapNum />";
    if (*type == "PageNumberBuildingBlock") return "<pageNum />";
    if (*type == "FileNameBuildingBlock") return "<fileName />";
    if (*type == "BookmarkNameBuildingBlock") return "<txtAnchrName />";
    if (*type == "CustomStringBuildingBlock") {
        // Custom text goes into the definition as it stands; a bare "$ID/" stands for empty text.
        const auto text = block.get("CustomText");
        return !text || *text == "$ID/" ? std::string() : std::string(*text);
    }
    if (*type == "PartialParagraphBuildingBlock") {
        const auto delim = block.get("AppliedDelimiter");
        const std::string d = !delim || *delim == "$ID/" ? std::string() : std::string(*delim);
        // Only the exact value "true" includes the delimiter; an absent attribute is written out
        // as "false".
        return "<partialPara delim=\"" + d + "\" includeDelim=\"" +
               (block.get("IncludeDelimiter") == "true" ? "true" : "false") + "\" />";
    }
    return {};
}

// Extends a copy of the parent's path by one level. Both the topic map and the cross-reference
// walk use it, so a topic gets the same path in each.
IndexTopic longdoc_child_topic(const IndexTopic& parent, const El& topic) {
    IndexTopic out = parent;
    out.path.emplace_back(topic.get("Name").value_or(""));
    if (const auto order = topic.get("SortOrder"); order && !order->empty()) {
        // Keeps `sort[i]` in step with `path[i]`. If a parent two levels deep has no sort keys,
        // two empty ones are added before the child's key lands at index 2. Levels at the end
        // without a key leave `sort` shorter than `path`.
        if (out.sort.size() < parent.path.size()) out.sort.resize(parent.path.size());
        out.sort.emplace_back(*order);
    }
    return out;
}

// Records the full path of each topic under its Self, going down the tree depth first. A topic
// without Self isn't mapped, but its children still are.
void longdoc_map_topics(const El& el, const IndexTopic& parent,
                        std::unordered_map<std::string, IndexTopic>& map, std::size_t depth) {
    // Ends the recursion at the nesting limit, so a deep tree can't exhaust the call stack.
    if (depth > xml::kMaxDepth) return;
    for (const El* topic : el.find_all("Topic")) {
        IndexTopic child = longdoc_child_topic(parent, *topic);
        if (const auto self = topic->get("Self")) map[std::string(*self)] = child;
        longdoc_map_topics(*topic, child, map, depth + 1);
    }
}

}  // namespace

// Makes three separate walks over the same elements. Composite fonts and mojikumi tables are
// appended to `styles` in document order, while kinsoku tables are kept by their Self.
void Importer::cjk_pass(std::span<const El> children) {
    for (const El& el : children) {
        if (el.local() != "CompositeFont") continue;
        cjk::CompositeFont font;
        font.name = names::unescape_id(el.get("Name").value_or(""));
        for (const El* entry_el : el.find_all("CompositeFontEntry")) {
            cjk::CompositeFontEntry entry;
            entry.name = std::string(entry_el->get("Name").value_or(""));
            entry.characters = std::string(entry_el->get("CustomCharacters").value_or(""));
            entry.family = entry_el->prop("AppliedFont").value_or("");
            if (const auto style = entry_el->get("FontStyle")) {
                // The prefix is removed as often as it is repeated, so "$ID/$ID/Bold" and
                // "$ID/Bold" both give "Bold".
                std::string_view s = *style;
                while (s.starts_with("$ID/")) s.remove_prefix(4);
                entry.style = std::string(s);
            }
            // A size or scale of 0 or less is unusable (no glyph could be set
            // with it) and keeps the default, as an absent one does.
            const auto factor = [&](std::string_view name, double fallback, bool positive) {
                // Turns a percentage into a factor: 85 becomes 0.85. Only the baseline shift is
                // read with `positive` off, so it may be zero or negative.
                const auto v = entry_el->finite_num(name);
                if (!v || (positive && !(*v > 0))) return fallback;
                return *v / 100.0;
            };
            entry.relative_size = factor("RelativeSize", 1.0, true);
            entry.horizontal_scale = factor("HorizontalScale", 1.0, true);
            entry.vertical_scale = factor("VerticalScale", 1.0, true);
            entry.baseline_shift = factor("BaselineShift", 0.0, false);
            entry.scale_option = entry_el->boolean("ScaleOption").value_or(true);
            font.entries.push_back(std::move(entry));
        }
        styles.composite_fonts.push_back(std::move(font));
    }
    for (const El& el : children) {
        // A table that states neither list of forbidden line edges is skipped. The test is for the
        // attribute's presence, so an empty list still counts.
        if (el.local() != "KinsokuTable" || (!el.get("CantBeginLineChars") && !el.get("CantEndLineChars"))) continue;
        cjk::Kinsoku table;
        table.name = std::string(el.get("Name").value_or(""));
        table.no_start = std::string(el.get("CantBeginLineChars").value_or(""));
        table.no_end = std::string(el.get("CantEndLineChars").value_or(""));
        table.inseparable = std::string(el.get("CantBeSeparatedChars").value_or(""));
        table.hanging = std::string(el.get("HangingPunctuationChars").value_or(""));
        // A later table with the same Self replaces the earlier one.
        kinsoku_tables.insert_or_assign(std::string(el.get("Self").value_or("")), std::move(table));
    }
    for (const El& el : children) {
        if (el.local() != "MojikumiTable") continue;
        cjk::MojikumiTable table;
        // The override list is optional: without it the table is still stored with its name and
        // the set it is based on.
        if (const El* list = el.prop_el("OverrideMojikumiAkiList")) {
            for (const El* aki_el : list->find_all("OverrideMojikumiAkiType")) {
                cjk::MojikumiAki aki;
                // Classes and priority go through the clamping helper because they are stored in
                // 16 bits; the three widths stay floating point.
                aki.target_class = longdoc_i16(*aki_el, "TargetMojikumiClass");
                aki.side_class = longdoc_i16(*aki_el, "SideMojikumiClass");
                aki.after = aki_el->boolean("SideIsAfterTarget").value_or(false);
                aki.minimum = aki_el->finite_num("Minimum").value_or(0.0);
                aki.desired = aki_el->finite_num("Desired").value_or(0.0);
                aki.maximum = aki_el->finite_num("Maximum").value_or(0.0);
                aki.priority = longdoc_i16(*aki_el, "CompressionPriority");
                aki.does_not_float = aki_el->boolean("AkiDoesNotFloat").value_or(false);
                table.overrides.push_back(aki);
            }
        }
        table.name = names::unescape_id(el.get("Name").value_or(""));
        table.based_on = std::string(el.get("BasedOnMojikumiSet").value_or(""));
        styles.mojikumi_tables.push_back(std::move(table));
    }
}

// Reads the first FootnoteOption and ignores later ones. The options are gathered in a local and
// assigned at the end; with no such element `footnote_options` isn't touched.
void Importer::footnote_pass(std::span<const El> children) {
    const El* el = nullptr;
    for (const El& child : children) {
        if (child.local() == "FootnoteOption") {
            el = &child;
            break;
        }
    }
    if (!el) return;
    notes::FootnoteOptions o;
    // Gives keyword values without surrounding white space, so they compare equal to the literals
    // below. Nullopt means absent, which leaves the field at its default, whereas an unknown word
    // picks the last alternative of its chain.
    const auto word = [&](std::string_view name) -> std::optional<std::string> {
        auto v = el->prop(name);
        if (!v) return std::nullopt;
        return std::string(trim_white_space(*v));
    };
    if (const auto v = word("FootnoteNumberingStyle")) o.style = names::note_style_in(*v);
    if (const auto v = el->finite_num("StartAt")) {
        // The clamp keeps the conversion defined for negative or huge numbers; a fraction is cut
        // off, so 2.9 starts at 2.
        o.start_at = static_cast<std::uint32_t>(std::clamp(*v, 0.0, 4294967295.0));
    }
    if (const auto v = word("RestartNumbering")) {
        // A word outside the three known ones means that numbering never restarts.
        o.restart = *v == "PageRestart"      ? notes::NoteRestart::Page
                    : *v == "SpreadRestart"  ? notes::NoteRestart::Spread
                    : *v == "SectionRestart" ? notes::NoteRestart::Section
                                             : notes::NoteRestart::Never;
    }
    // Prefix, suffix and the separator further down are taken untrimmed, because spaces in them
    // are part of what is printed.
    o.prefix = std::string(el->get("Prefix").value_or(""));
    o.suffix = std::string(el->get("Suffix").value_or(""));
    if (const auto v = word("ShowPrefixSuffix")) {
        // Decides where prefix and suffix appear: at the reference, in the note text, in both, or
        // nowhere for any other word.
        o.affix_in = *v == "PrefixSuffixReference" ? notes::AffixIn::Reference
                     : *v == "PrefixSuffixMarker"  ? notes::AffixIn::Text
                     : *v == "PrefixSuffixBoth"    ? notes::AffixIn::Both
                                                   : notes::AffixIn::None;
    }
    if (const auto v = word("MarkerPositioning")) {
        using P = velmora_doc::attrs::Position;
        o.ref_position = *v == "SuperscriptMarker" ? P::Superscript
                         : *v == "SubscriptMarker" ? P::Subscript
                                                   : P::Normal;
    }
    if (const auto v = el->get("FootnoteMarkerStyle")) o.ref_char_style = char_style_ref(*v);
    if (const auto v = el->get("FootnoteTextStyle")) o.para_style = para_style_ref(*v);
    if (const auto v = el->get("SeparatorText")) o.separator = std::string(*v);
    o.space_before = el->finite_num("Spacer").value_or(0.0);
    o.space_between = el->finite_num("SpaceBetween").value_or(0.0);
    if (const auto v = word("FootnoteFirstBaselineOffset")) o.first_baseline = names::first_baseline_in(*v);
    o.first_baseline_min = el->finite_num("FootnoteMinimumFirstBaselineOffset").value_or(0.0);
    o.span_columns = el->boolean("EnableStraddling").value_or(false);
    // An absent rule setting means a visible rule of weight 1 and width 72, without indent or
    // offset.
    o.rule.on = el->boolean("RuleOn").value_or(true);
    o.rule.weight = el->finite_num("RuleLineWeight").value_or(1.0);
    // Presence is tested apart from the value, so the default tint is replaced only when the
    // document states one.
    if (el->prop("RuleTint")) o.rule.tint = tint_rule(el->finite_num("RuleTint"));
    o.rule.left_indent = el->finite_num("RuleLeftIndent").value_or(0.0);
    o.rule.width = el->finite_num("RuleWidth").value_or(72.0);
    o.rule.offset = el->finite_num("RuleOffset").value_or(0.0);
    if (const auto v = word("RuleColor")) o.rule.color = swatch_ref(*v);
    footnote_options = std::move(o);
}

// Builds each format's definition by joining its blocks in order: a paragraph number, the custom
// text ": " and a full paragraph give `<paraNum />: <fullPara />`.
void Importer::xref_format_pass(std::span<const El> children) {
    for (const El& el : children) {
        if (el.local() != "CrossReferenceFormat") continue;
        velmora_doc::xref::XrefFormat format;
        format.name = std::string(el.get("Name").value_or("Format"));
        for (const El* block : el.find_all("BuildingBlock")) format.definition += longdoc_block(*block);
        // The map leads to the format's name and not to its position. It has to be filled before
        // the format is moved into the list.
        if (const auto self = el.get("Self")) xref_format_map[std::string(*self)] = format.name;
        // Names are unique in `xref_formats`. A repeated name overwrites the definition in place,
        // so the order of the list doesn't change and the Self values sharing it lead to one
        // format.
        const auto same = std::find_if(xref_formats.begin(), xref_formats.end(),
                                       [&](const auto& f) { return f.name == format.name; });
        if (same != xref_formats.end()) {
            same->definition = std::move(format.definition);
        } else {
            xref_formats.push_back(std::move(format));
        }
    }
}

// Works in two walks over the first Index. The first maps every topic within the nesting limit, so
// that a reference can name a topic that comes later; the second collects the cross-references.
// They wait in `pending_index_refs` until `place_topic_xrefs()` puts them into a story.
void Importer::index_pass(std::span<const El> children) {
    const El* index = nullptr;
    for (const El& child : children) {
        if (child.local() == "Index") {
            index = &child;
            break;
        }
    }
    if (!index) return;
    longdoc_map_topics(*index, IndexTopic{}, topic_map, 0);
    // Topic cross-references: each topic's children before its grandchildren.
    std::vector<std::pair<const El*, IndexTopic>> stack{{index, IndexTopic{}}};
    while (!stack.empty()) {
        // The entry is moved out before `pop_back`, since the pushes below may reallocate the
        // stack.
        auto [el, topic] = std::move(stack.back());
        stack.pop_back();
        if (topic.path.size() > xml::kMaxDepth) continue;
        for (const El* child_el : el->find_all("Topic")) {
            IndexTopic child = longdoc_child_topic(topic, *child_el);
            for (const El* reference : child_el->find_all("CrossReference")) {
                velmora_doc::index::IndexRef ref;
                ref.topics = child.path;
                ref.sort = child.sort;
                std::string text;
                if (const auto target = reference->get("ReferencedTopic")) {
                    if (const auto found = topic_map.find(std::string(*target)); found != topic_map.end()) {
                        // Joins the target's path into readable text: the topic Apple under Fruit
                        // gives "Fruit: Apple". A target that isn't in the map leaves the text
                        // empty, and the reference is still kept.
                        for (std::size_t i = 0; i < found->second.path.size(); ++i) {
                            if (i > 0) text += ": ";
                            text += found->second.path[i];
                        }
                    }
                }
                const auto type = reference->get("CrossReferenceType");
                // Only the two see-also types are told apart; everything else, a missing type
                // included, becomes a plain "see".
                if (type == "SeeAlso" || type == "SeeAlsoHerein") {
                    ref.range = velmora_doc::index::SeeAlso{std::move(text)};
                } else {
                    ref.range = velmora_doc::index::See{std::move(text)};
                }
                pending_index_refs.push_back(std::move(ref));
            }
            // The child is moved here, so this has to stay after the loop that copies its path and
            // sort keys.
            stack.emplace_back(child_el, std::move(child));
        }
    }
}

// Imports at most one table of contents: a TOCStyle counts only if a story names it and that story
// was imported, so `story_map` has to be filled first. Styles without such a story are passed
// over.
void Importer::toc_pass(std::span<const El> children) {
    for (const El& el : children) {
        if (el.local() != "TOCStyle") continue;
        const auto self = el.get("Self");
        if (!self) continue;
        std::optional<ids::StoryId> story_id;
        for (const El& candidate : children) {
            // Only the first story that names the style is considered, even if it turns out not to
            // be in `story_map`.
            if (candidate.local() == "Story" && candidate.get("AppliedTOCStyle") == *self) {
                if (const auto found = story_map.find(std::string(candidate.get("Self").value_or("")));
                    found != story_map.end()) {
                    story_id = found->second;
                }
                break;
            }
        }
        if (!story_id) continue;
        velmora_doc::Toc out;
        out.story = *story_id;
        for (const El* entry_el : el.find_all("TOCStyleEntry")) {
            // The limit counts entries that were kept; those skipped for a missing name or an
            // overlong style name don't use it up.
            if (out.entries.size() >= 64) break;
            const auto name = entry_el->get("Name");
            if (!name) continue;
            velmora_doc::TocEntry entry;
            entry.style = names::style_name_in(names::paragraph_styles(), *name);
            if (base::utf8::count_chars(entry.style) > 256) continue;
            // The level has to be read before the entry style, which is compared with the default
            // name for that level.
            entry.level = longdoc_level(entry_el->get("Level"));
            const auto position = entry_el->get("PageNumberPosition");
            entry.page_number = position == "NoPageNumber"  ? velmora_doc::TocPageNumber::None
                                : position == "BeforeEntry" ? velmora_doc::TocPageNumber::Before
                                                            : velmora_doc::TocPageNumber::After;
            if (const auto separator = entry_el->get("Separator")) {
                std::string text = names::toc_separator_in(*separator);
                // A tab is left unset like an absent separator, and so is a text of more than 64
                // characters.
                if (text != "\t" && base::utf8::count_chars(text) <= 64) entry.separator = std::move(text);
            }
            if (const auto format = entry_el->get("FormatStyle")) {
                std::string style = para_style_ref(*format);
                // The style is stored only when it exists and differs from the level's default
                // name. At level 2, "TOC Level 2" is left unset, while another existing style is
                // kept.
                if (styles.para(style) && style != "TOC Level " + std::to_string(entry.level)) {
                    entry.entry_style = std::move(style);
                }
            }
            out.entries.push_back(std::move(entry));
        }
        if (out.entries.empty()) return;
        std::string title;
        const std::string_view raw = el.get("Title").value_or("");
        std::size_t at = 0;
        std::size_t kept = 0;
        // Both the limit and `kept` count characters, not bytes. `decode` moves `at` forward, and
        // the bytes between `start` and `at` are copied whole, so a multi-byte character isn't
        // split at the limit.
        while (at < raw.size() && kept < 1024) {
            const std::size_t start = at;
            const char32_t c = base::utf8::decode(raw, at);
            // Line and paragraph breaks are dropped to keep the title on one line, and don't count
            // toward the 1024.
            if (c == U'\n' || c == U'\r' || c == 0x2029) continue;
            title.append(raw.substr(start, at - start));
            ++kept;
        }
        out.title = std::move(title);
        if (const auto title_style = el.get("TitleStyle")) {
            std::string style = para_style_ref(*title_style);
            if (styles.para(style) && style != "TOC Title") out.title_style = std::move(style);
        }
        out.page_numbers = true;
        toc = std::move(out);
        return;
    }
}

// Puts the references gathered by `index_pass()` at the start of the first story that has text. It
// has to run after that pass and before `link_pass()`, which copies the link ranges corrected here
// into the final hyperlinks.
void Importer::place_topic_xrefs() {
    if (pending_index_refs.empty()) return;
    for (auto& [id, story_] : stories) {
        if (story_.text.size() == 0) continue;
        const std::size_t before = story_.text.size();
        // Each insertion at 0 pushes the earlier ones back, so going through the list in reverse
        // leaves the marks in their original order.
        for (auto ref = pending_index_refs.rbegin(); ref != pending_index_refs.rend(); ++ref) {
            story_.insert_index_ref(0, *ref);
        }
        // The marks went in before every hyperlink source of the story.
        for (auto& [self, source] : link_source_map) {
            if (source.story != id) continue;
            // Shifts the range by the growth of the text: if the marks added 2, a source from 5 to
            // 9 now runs from 7 to 11. Sources in other stories stay as they are.
            source.start += story_.text.size() - before;
            source.end += story_.text.size() - before;
        }
        // One story takes all the marks, so the loop ends after the first that isn't empty.
        break;
    }
    // Emptied even when no story had text, so a second call inserts nothing.
    pending_index_refs.clear();
}

// Gives cross-references their targets. `xref_source_map` leads from a source to a story and an
// index in its `xrefs`, and `destination_map` to the anchor, so both have to be complete before
// this runs. Hyperlinks that don't lead from a known source to a known destination are passed over
// silently.
void Importer::hyperlink_pass(std::span<const El> children) {
    for (const El& el : children) {
        if (el.local() != "Hyperlink") continue;
        const auto source = el.get("Source");
        const auto destination = el.prop("Destination");
        if (!source || !destination) continue;
        const auto from = xref_source_map.find(std::string(*source));
        const auto to = destination_map.find(std::string(trim_white_space(*destination)));
        if (from == xref_source_map.end() || to == destination_map.end()) continue;
        const auto story_ = stories.find(from->second.first);
        // Checks that the story still exists and that the index lies within its list before the
        // entry is updated.
        if (story_ == stories.end() || from->second.second >= story_->second.xrefs.size()) continue;
        const std::uint64_t anchor = to->second;
        story_->second.xrefs.update(from->second.second, [&](base::Shared<velmora_doc::xref::CrossRef>& x) {
            x.make_mut().target = anchor;
        });
    }
}

// Turns the remaining hyperlinks into document hyperlinks. The first loop collects destinations
// and item sources, so a Hyperlink may stand before the elements it names; the second joins the
// two ends. Pages, items and text sources have to be imported already.
void Importer::link_pass(std::span<const El> children) {
    namespace hl = velmora_doc::hyperlink;
    std::unordered_map<std::string, velmora_doc::HyperlinkDest> destinations;
    std::unordered_map<std::string, ids::ItemId> item_sources;
    for (const El& el : children) {
        const std::string self(el.get("Self").value_or(""));
        if (el.local() == "HyperlinkURLDestination") {
            const std::string url(trim_white_space(el.get("DestinationURL").value_or("")));
            // A blank URL registers no destination, so a hyperlink pointing to it ends in the
            // warning below.
            if (url.empty()) continue;
            // Seven characters is the length of "mailto:". They are lowered by hand for ASCII
            // only, so "MailTo:" matches too, while the address keeps its case.
            std::string scheme = url.substr(0, 7);
            for (char& c : scheme) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            // The length test requires something after the scheme; a bare "mailto:" is kept as an
            // ordinary URL.
            if (url.size() > 7 && scheme == "mailto:") {
                destinations.emplace(self, hl::Email{url.substr(7)});
            } else {
                destinations.emplace(self, hl::Url{url});
            }
        } else if (el.local() == "HyperlinkPageDestination") {
            // A page destination is kept only if the page has an index in the map.
            const auto page = page_index_map.find(std::string(el.get("DestinationPage").value_or("")));
            if (page != page_index_map.end()) destinations.emplace(self, hl::Page{page->second});
        } else if (el.local() == "HyperlinkPageItemSource") {
            const auto item = item_map.find(std::string(el.get("SourcePageItem").value_or("")));
            if (item != item_map.end()) item_sources.emplace(self, item->second);
        }
    }
    for (const El& el : children) {
        if (el.local() != "Hyperlink") continue;
        const std::string source(el.get("Source").value_or(""));
        const std::string name(el.get("Name").value_or("Hyperlink"));
        // Cross-reference sources belong to `hyperlink_pass()`; taking them here too would give
        // them a second link or a false warning.
        if (xref_source_map.contains(source)) continue;
        const auto destination = el.prop("Destination");
        const auto dest = destination ? destinations.find(std::string(trim_white_space(*destination))) : destinations.end();
        std::optional<velmora_doc::HyperlinkSource> from;
        // A text source is preferred; a page item source is tried only if the text lookup fails.
        if (const auto text = link_source_map.find(source); text != link_source_map.end()) {
            from = text->second;
        } else if (const auto item = item_sources.find(source); item != item_sources.end()) {
            from = hl::ItemSource{item->second};
        }
        // Both ends have to be known. The warning names the nested case separately, since there
        // the source was seen but sits in a footnote or table cell.
        if (!from || dest == destinations.end()) {
            warnings.push_back(
                nested_link_sources.contains(source)
                    ? fmt::format("hyperlink `{}` in a footnote or table cell was not kept", name)
                    : fmt::format("hyperlink `{}` leads from or to something the document doesn't hold; not kept",
                                  name));
            continue;
        }
        // The id is taken only for a link that is kept, so skipped ones use none up.
        hyperlinks.push_back({take_id(), name, std::move(*from), dest->second});
    }
}

}  // namespace velmora_idml::import
