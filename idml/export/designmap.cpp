// designmap.xml: the package's root part. It lists every other part and
// holds the document-level objects: languages, kinsoku and mojikumi sets,
// conditions, text variables, layers, sections, the index, cross-reference
// formats and their hyperlinks, and the root colour group.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>

#include "base/utf8.hpp"
#include "idml/export/exporter.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

namespace {

using TopicMap = std::map<std::vector<std::string>, std::string>;

// Returns an owned copy, which lets xref_format_el trim its tag and assign the result back to the
// same string.
std::string designmap_trim(std::string_view text) { return std::string(base::utf8::trim_white_space(text)); }

// The value of key="..." in a tag: up to the next quotation mark or the end;
// empty when the key is missing. Keys match exactly and with case, so
// "delim" is not found in "includeDelim".
std::string designmap_tag_attr(std::string_view tag, std::string_view key) {
    // The needle includes the equals sign and opening quotation mark, so the value starts right
    // behind it. In partialPara delim=":" the 7-character needle is found at 12, the value starts
    // at 19 and the mark at 20 ends it, giving a single colon.
    const std::string needle = std::string(key) + "=\"";
    const std::size_t at = tag.find(needle);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + needle.size();
    const std::size_t end = tag.find('"', start);
    return std::string(tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string_view designmap_page_style(velmora_doc::attrs::NumberStyle style) {
    using S = velmora_doc::attrs::NumberStyle;
    switch (style) {
        case S::UpperRoman: return "UpperRoman";
        case S::LowerRoman: return "LowerRoman";
        case S::UpperLetters: return "UpperLetters";
        case S::LowerLetters: return "LowerLetters";
        case S::Symbols: return "Symbols";
        // Number styles without a case above are written as Arabic, so a style added to the enum
        // exports as plain digits until it gets a case here.
        default: return "Arabic";
    }
}

// A Hyperlink element joining a source to the destination `destination`.
xml::El designmap_hyperlink(std::string self, std::string_view name, std::string_view source, std::uint64_t key,
                            std::string destination) {
    xml::El el("Hyperlink");
    el.set("Self", std::move(self));
    el.set("Name", name);
    el.set("Source", source);
    el.set("Visible", false);
    el.set("Highlight", "None");
    el.set("Width", "Thin");
    el.set("BorderStyle", "Solid");
    el.set("Hidden", false);
    el.set("DestinationUniqueKey", key);
    xml::El destination_prop("Destination");
    destination_prop.set("type", "object");
    std::vector<xml::El> props;
    props.push_back(std::move(destination_prop).text(std::move(destination)));
    // with_props puts the Properties element in front of the children, so the destination may be
    // added after the attributes are set.
    return with_props(std::move(el), std::move(props));
}

// An empty element that points at another part. The src must equal the name build() packs that
// part under, or the reference leads nowhere; the resource paths are spelled out in both places
// and have to be changed together.
xml::El designmap_listing(std::string_view kind, std::string_view src) {
    xml::El el("idPkg:" + std::string(kind));
    el.set("src", src);
    return el;
}

// The two languages every document lists.
void designmap_add_languages(xml::El& root) {
    struct Language {
        std::string_view self, name, single, dbl, primary, sub, id, vendor;
    };
    // Self writes the colon of the language name as %3a, while Name keeps it plain. Code that
    // refers to a language by its Self needs the escaped spelling.
    static constexpr Language kLanguages[] = {
        {"Language/$ID/[No Language]", "$ID/[No Language]", "''", "\"\"", "$ID/[No Language]", "$ID/[No Language]", "0",
         "$ID/"},
        {"Language/$ID/English%3a USA", "$ID/English: USA", "\u2018\u2019", "\u201C\u201D", "$ID/English", "$ID/USA",
         "269", "Hunspell"}};
    for (const Language& language : kLanguages) {
        xml::El el("Language");
        el.set("Self", language.self);
        el.set("Name", language.name);
        el.set("SingleQuotes", language.single);
        el.set("DoubleQuotes", language.dbl);
        el.set("PrimaryLanguageName", language.primary);
        el.set("SublanguageName", language.sub);
        el.set("Id", language.id);
        el.set("HyphenationVendor", language.vendor);
        el.set("SpellingVendor", language.vendor);
        root.push(std::move(el));
    }
}

// The default numbered list.
xml::El designmap_default_numbering_list() {
    xml::El el("NumberingList");
    el.set("Self", "NumberingList/$ID/[Default]");
    el.set("Name", "$ID/[Default]");
    el.set("ContinueNumbersAcrossStories", false);
    el.set("ContinueNumbersAcrossDocuments", false);
    return el;
}

// The text variables cross-references show their chapter and page numbers by.
void designmap_add_text_variables(xml::El& root) {
    // Each pair is a variable's key and its type. The key spells XRef and the type Xref, and both
    // spellings are written out as they stand. The key becomes part of the name, and Self is that
    // whole name behind a fixed prefix.
    for (const auto& [key, type] : {std::pair<std::string_view, std::string_view>{"XRefChapterNumber", "XrefChapterNumberType"},
                                    {"XRefPageNumber", "XrefPageNumberType"}}) {
        const std::string name = fmt::format("<?AID 001b?>TV {}", key);
        xml::El el("TextVariable");
        el.set("Self", "dTextVariablen" + name);
        el.set("Name", name);
        el.set("VariableType", type);
        root.push(std::move(el));
    }
}

}  // namespace

// Cuts the format's definition into building blocks, from left to right. Plain text becomes custom
// string blocks, known tags become their own block types, and whatever is not recognised stays as
// literal text. A definition of <fullPara/> on page <pageNum/> gives three blocks: the full
// paragraph, the text " on page " with its spaces, and the page number. The position is the
// format's index in the document's list and makes its Self unique.
xml::El xref_format_el(const velmora_doc::xref::XrefFormat& format, std::size_t position) {
    const std::string self = fmt::format("CrossReferenceFormat/f{}", position);
    xml::El el("CrossReferenceFormat");
    el.set("Self", self);
    el.set("Name", format.name);
    el.set("AppliedCharacterStyle", "n");
    // Raised once per block written, so the blocks of a format are numbered from 0 without gaps:
    // the second block of format 0 is CrossReferenceFormat/f0BuildingBlock1.
    std::size_t blocks = 0;
    const auto block = [&](std::string_view type, std::string_view custom, std::string_view delimiter, bool include) {
        xml::El b("BuildingBlock");
        b.set("Self", fmt::format("{}BuildingBlock{}", self, blocks++));
        b.set("BlockType", type);
        b.set("AppliedCharacterStyle", "n");
        // An empty text or delimiter is written as $ID/, never as an empty attribute.
        b.set("CustomText", custom.empty() ? std::string_view("$ID/") : custom);
        b.set("AppliedDelimiter", delimiter.empty() ? std::string_view("$ID/") : delimiter);
        b.set("IncludeDelimiter", include);
        el.push(std::move(b));
    };
    const auto custom = [&](std::string_view text) { block("CustomStringBuildingBlock", text, "", false); };
    // Tags that need nothing but a block type. Names must match exactly, with case. partialPara is
    // handled apart because it also carries a delimiter.
    static constexpr std::pair<std::string_view, std::string_view> kBlocks[] = {
        {"paraNum", "ParagraphNumberBuildingBlock"}, {"pageNum", "PageNumberBuildingBlock"},
        {"chapNum", "ChapterNumberBuildingBlock"},   {"fullPara", "FullParagraphBuildingBlock"},
        {"paraText", "ParagraphTextBuildingBlock"},  {"fileName", "FileNameBuildingBlock"},
        {"txtAnchrName", "BookmarkNameBuildingBlock"}};
    std::string_view rest = format.definition;
    // Each round handles the text before the next tag and then the tag itself, and drops both from
    // the front of rest. At least the closing bracket goes each time, so the loop comes to an end.
    while (!rest.empty()) {
        const std::size_t open = rest.find('<');
        if (open == std::string_view::npos) {
            custom(rest);
            break;
        }
        if (open > 0) custom(rest.substr(0, open));
        const std::size_t close = rest.find('>', open);
        // A bracket that is never closed starts no tag; it and all that follows go out as text.
        if (close == std::string_view::npos) {
            custom(rest.substr(open));
            break;
        }
        std::string tag = designmap_trim(rest.substr(open + 1, close - open - 1));
        while (!tag.empty() && tag.back() == '/') tag.pop_back();
        // Dropping the slashes can leave a space at the end, so the tag is trimmed once more:
        // "pageNum /" becomes "pageNum " and then "pageNum".
        tag = designmap_trim(tag);
        // Finds the end of the tag's name by whole characters, not bytes, so white space outside
        // ASCII ends it too. name_end moves on only past a character that is not white space,
        // which keeps it on a character boundary.
        std::size_t name_end = 0;
        while (name_end < tag.size()) {
            std::size_t next = name_end;
            if (base::utf8::is_white_space(base::utf8::decode(tag, next))) break;
            name_end = next;
        }
        // A view into tag, so tag must not change while name is in use.
        const std::string_view name = std::string_view(tag).substr(0, name_end);
        const auto known = std::find_if(std::begin(kBlocks), std::end(kBlocks), [&](const auto& b) { return b.first == name; });
        if (!name.empty() && known != std::end(kBlocks)) {
            block(known->second, "", "", false);
        } else if (name == "partialPara") {
            // The delimiter counts as included only when the attribute is exactly true; a missing
            // attribute or any other spelling means false.
            block("PartialParagraphBuildingBlock", "", designmap_tag_attr(tag, "delim"),
                  designmap_tag_attr(tag, "includeDelim") == "true");
        } else {
            // An unknown or empty tag is kept with its brackets, so text that merely looks like a
            // tag still shows in the cross-reference.
            custom(rest.substr(open, close - open + 1));
        }
        rest.remove_prefix(close + 1);
    }
    return el;
}

// Builds the nested index from the flat topic map, whose keys are full paths. With neither topics
// nor cross-references there is no index, and designmap() then writes no Index element.
std::optional<xml::El> Ex::index_el() {
    if (index_topics.empty() && index_xrefs.empty()) return std::nullopt;
    TopicMap topics = index_topics;
    // Each referenced topic gets a top-level entry, so that every ReferencedTopic written below
    // has a Topic to point at. try_emplace leaves a topic that already exists with its own sort
    // text. The work is done on a copy, so index_topics stays as it was.
    for (const IndexXref& xref : index_xrefs) topics.try_emplace(std::vector<std::string>{xref.referenced}, "");

    // Depth first with an explicit stack; each topic's cross-references take
    // their ids before its sub-topics do.
    struct Level {
        // One open element: the path it stands for, the place its search for children has reached,
        // and the element being filled. The map does not change once the walk begins, so the
        // iterators stay valid.
        std::vector<std::string> prefix;
        TopicMap::const_iterator next;
        xml::El el;
    };
    // A child's path is exactly one part longer and starts with the whole prefix. Under {Animals},
    // {Animals, Cats} is a child, but {Animals, Cats, Lions} is not; it is found later, under
    // Cats.
    const auto is_child = [](const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
        return path.size() == prefix.size() + 1 && std::equal(prefix.begin(), prefix.end(), path.begin());
    };
    xml::El index("Index");
    index.set("Self", "ix");
    std::vector<Level> stack;
    // The Index itself is the level with the empty prefix, which makes the paths of one part its
    // children.
    stack.push_back({{}, topics.begin(), std::move(index)});
    while (true) {
        Level& top = stack.back();
        while (top.next != topics.end() && !is_child(top.next->first, top.prefix)) ++top.next;
        if (top.next != topics.end()) {
            // The iterator steps on before the new level is pushed. The push may move the stack's
            // storage and leave top dangling, so top is not touched again in this round.
            const auto& [path, sort] = *top.next++;
            xml::El topic("Topic");
            topic.set("Self", topic_self(path));
            topic.set("SortOrder", sort);
            topic.set("Name", path.back());
            for (const IndexXref& xref : index_xrefs) {
                if (xref.topic != path) continue;
                xml::El cross("CrossReference");
                cross.set("Self", mint());
                // Built from a one-part path, the same form as the entries added above, so the two
                // ids agree.
                cross.set("ReferencedTopic", topic_self(std::vector<std::string>{xref.referenced}));
                cross.set("CrossReferenceType", xref.kind);
                cross.set("CustomTypeString", "");
                topic.push(std::move(cross));
            }
            // The new level searches the map from the beginning and relies on is_child alone to
            // pick its entries. The whole map is thus walked once per topic.
            stack.push_back({path, topics.begin(), std::move(topic)});
            continue;
        }
        // The finished element is moved out before its level is popped, then handed to the level
        // below. When no level is left, it was the Index, now complete.
        xml::El done = std::move(top.el);
        stack.pop_back();
        if (stack.empty()) return done;
        stack.back().el.push(std::move(done));
    }
}

// The kinsoku sets in use, the last met of each name, and the mojikumi tables.
void Ex::add_cjk_sets(xml::El& root) const {
    std::map<std::string, const velmora_doc::cjk::Kinsoku*> kinsoku;
    // The attribute can be unset, or set to no kinsoku at all, and both are passed over, as is a
    // set without a name. The map keeps pointers into the document, not copies. Styles are noted
    // before story paragraphs, so for a shared name the set met in a story wins.
    const auto note_kinsoku = [&](const velmora_doc::attrs::ParaAttrs& para) {
        if (para.kinsoku && *para.kinsoku && !(*para.kinsoku)->name.empty()) {
            kinsoku.insert_or_assign((*para.kinsoku)->name, &**para.kinsoku);
        }
    };
    for (const auto& style : doc.styles->paragraph) note_kinsoku(style.para);
    for (const auto& entry : doc.stories) {
        for (const auto& format : entry.value->paras) note_kinsoku(format->para);
    }
    for (const auto& [name, set] : kinsoku) {
        xml::El el("KinsokuTable");
        el.set("Self", "KinsokuTable/" + names::escape_id(name));
        el.set("Name", name);
        el.set("CantBeginLineChars", set->no_start);
        el.set("CantEndLineChars", set->no_end);
        el.set("CantBeSeparatedChars", set->inseparable);
        el.set("HangingPunctuationChars", set->hanging);
        root.push(std::move(el));
    }
    for (const auto& table : doc.styles->mojikumi_tables) {
        xml::El el("MojikumiTable");
        el.set("Self", "MojikumiTable/" + names::escape_id(table.name));
        el.set("Name", table.name);
        if (!table.based_on.empty()) el.set("BasedOnMojikumiSet", table.based_on);
        // Without overrides the table gets no Properties element at all.
        if (!table.overrides.empty()) {
            xml::El list("OverrideMojikumiAkiList");
            for (const auto& aki : table.overrides) {
                xml::El row("OverrideMojikumiAkiType");
                row.set("TargetMojikumiClass", std::to_string(aki.target_class));
                row.set("SideMojikumiClass", std::to_string(aki.side_class));
                row.set("SideIsAfterTarget", aki.after);
                row.set("Minimum", names::num(aki.minimum));
                row.set("Desired", names::num(aki.desired));
                row.set("Maximum", names::num(aki.maximum));
                row.set("CompressionPriority", std::to_string(aki.priority));
                row.set("AkiDoesNotFloat", aki.does_not_float);
                list.push(std::move(row));
            }
            std::vector<xml::El> props;
            props.push_back(std::move(list));
            el = with_props(std::move(el), std::move(props));
        }
        root.push(std::move(el));
    }
}

// The document's conditions.
void Ex::add_conditions(xml::El& root) const {
    for (const auto& condition : *doc.conditions) {
        xml::El el("Condition");
        el.set("Self", "Condition/" + names::escape_id(condition.name));
        el.set("Name", condition.name);
        el.set("IndicatorColor", fmt::format("{} {} {}", condition.color[0], condition.color[1], condition.color[2]));
        el.set("IndicatorMethod", "UseUnderline");
        el.set("UnderlineIndicatorAppearance", "Solid");
        el.set("Visible", condition.visible);
        root.push(std::move(el));
    }
}

// The layers, topmost first.
void Ex::add_layers(xml::El& root) const {
    // The model keeps its topmost layer last, so the list is walked backwards.
    for (auto layer = doc.layers->rbegin(); layer != doc.layers->rend(); ++layer) {
        xml::El el("Layer");
        el.set("Self", self_id(layer->id));
        el.set("Name", layer->name);
        el.set("Visible", layer->visible);
        el.set("Locked", layer->locked);
        el.set("IgnoreWrap", layer->suppress_wrap_when_hidden);
        el.set("ShowGuides", layer->show_guides);
        el.set("LockGuides", false);
        el.set("UI", true);
        el.set("Expendable", true);
        el.set("Printable", layer->printable);
        xml::El color("LayerColor");
        // A colour that has a name in IDML is written as that name; any other becomes a list of
        // its channel values, each a ListItem of type double.
        if (auto name = names::layer_color_out(layer->color)) {
            color.set("type", "enumeration");
            color = std::move(color).text(*name);
        } else {
            color.set("type", "list");
            for (const std::uint8_t channel : layer->color) {
                xml::El item("ListItem");
                item.set("type", "double");
                color.push(std::move(item).text(names::num(channel)));
            }
        }
        std::vector<xml::El> props;
        props.push_back(std::move(color));
        root.push(with_props(std::move(el), std::move(props)));
    }
}

// The sections, sorted by start, with a first section at page 0.
void Ex::add_sections(xml::El& root) {
    // A sorted copy, so the document's own list keeps its order. The sort is stable: sections with
    // the same start stay in the order the document gives them.
    std::vector<velmora_doc::page::Section> sections(doc.sections->begin(), doc.sections->end());
    std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    // Pages in front of the first section would belong to none, so a section that starts at page 0
    // and numbers from 1 is put there.
    if (sections.empty() || sections.front().start != 0) {
        velmora_doc::page::Section first;
        first.start = 0;
        first.start_number = 1;
        sections.insert(sections.begin(), first);
    }
    // All page ids in spread order, so that a section's start, which counts pages through the
    // whole document, can be used as an index.
    std::vector<std::uint64_t> page_ids;
    for (const auto& spread : doc.spreads) {
        for (const auto& page : spread->pages) page_ids.push_back(page.id);
    }
    const std::uint64_t pages = page_ids.size();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const velmora_doc::page::Section& section = sections[i];
        // A start beyond the last page has no page to name. Skipping it also keeps the lookup in
        // page_ids below within range, and a document without pages gets no sections.
        if (section.start >= pages) continue;
        // A section runs to the next one's start, or to the last page if that comes first. With 10
        // pages and starts at 0, 4 and 12, the lengths are 4 and 6, and the third section is
        // skipped.
        const std::uint64_t end = i + 1 < sections.size() ? std::min(sections[i + 1].start, pages) : pages;
        xml::El el("Section");
        el.set("Self", mint());
        // The length is never below 1, even when the next section starts on the same page and the
        // difference is 0.
        el.set("Length", std::max<std::uint64_t>(end > section.start ? end - section.start : 0, 1));
        el.set("Name", section.prefix);
        // No start number means that numbering runs on from the section before; PageNumberStart is
        // then left out.
        el.set("ContinueNumbering", !section.start_number.has_value());
        el.set("IncludeSectionPrefix", section.include_prefix);
        if (section.start_number) el.set("PageNumberStart", *section.start_number);
        el.set("Marker", section.marker);
        el.set("PageStart", self_id(page_ids[section.start]));
        el.set("SectionPrefix", section.prefix);
        xml::El style("PageNumberStyle");
        style.set("type", "enumeration");
        std::vector<xml::El> props;
        props.push_back(std::move(style).text(std::string(designmap_page_style(section.style))));
        root.push(with_props(std::move(el), std::move(props)));
    }
}

// The document's hyperlinks: each one's destination, an item source's own
// element, then the hyperlink joining them.
void Ex::add_hyperlinks(xml::El& root) {
    // A link names its page by position in the whole document, so the ids are laid out flat,
    // spread after spread.
    std::vector<std::string> page_selves;
    for (const auto& spread : doc.spreads) {
        for (const auto& page : spread->pages) page_selves.push_back(self_id(page.id));
    }
    const auto& hyperlinks = *doc.hyperlinks;
    // Raised before use, so the first link gets 0x40000001. A destination and the hyperlink that
    // leads to it must carry the same key, which is why it changes just once per link.
    std::uint64_t key = 0x40000000;
    // Each entry pairs an index into the document's hyperlinks with the Self of the link's source.
    // The list has to be filled before designmap() runs; export_idml_with calls
    // gather_hyperlinks() ahead of build().
    for (const auto& [index, source] : link_sources) {
        const velmora_doc::Hyperlink& link = hyperlinks[index];
        const std::string destination = mint();
        xml::El dest;
        if (const auto* page = std::get_if<velmora_doc::hyperlink::Page>(&link.dest)) {
            // A link to a page that does not exist is left out as a whole, before any of its
            // elements are added or the key is raised.
            if (page->value >= page_selves.size()) continue;
            dest = xml::El("HyperlinkPageDestination");
            dest.set("Self", destination);
            dest.set("Name", link.name);
            dest.set("DestinationPage", page_selves[page->value]);
            dest.set("ViewSetting", "FitWindow");
        } else {
            // What is not a page is an email address or a URL. A new kind of destination needs its
            // own branch, since std::get throws for anything but a Url.
            const auto* email = std::get_if<velmora_doc::hyperlink::Email>(&link.dest);
            dest = xml::El("HyperlinkURLDestination");
            dest.set("Self", destination);
            dest.set("Name", link.name);
            dest.set("DestinationURL", email != nullptr ? "mailto:" + email->value
                                                        : std::get<velmora_doc::hyperlink::Url>(link.dest).value);
        }
        dest.set("DestinationUniqueKey", ++key);
        dest.set("Hidden", false);
        root.push(std::move(dest));
        // Just an item source gets its element here. For other sources the hyperlink below simply
        // refers to the Self from link_sources.
        if (const auto* item = std::get_if<velmora_doc::hyperlink::ItemSource>(&link.source)) {
            xml::El el("HyperlinkPageItemSource");
            el.set("Self", source);
            el.set("Name", link.name);
            el.set("SourcePageItem", self_id(item->id));
            el.set("Hidden", false);
            root.push(std::move(el));
        }
        root.push(designmap_hyperlink(mint(), link.name, source, key, destination));
    }
}

// The root colour group: one entry per distinct swatch reference.
xml::El Ex::root_color_group_el() {
    // Takes a fresh id the way mint() does, but keeps the bare number because the entries build
    // their own ids from it: with g at 0x1a2, the second entry is u1a2ColorGroupSwatch1.
    if (next_id < std::numeric_limits<std::uint64_t>::max()) ++next_id;
    const std::uint64_t g = next_id;
    xml::El group("ColorGroup");
    group.set("Self", "ColorGroup/[Root Color Group]");
    group.set("Name", "[Root Color Group]");
    group.set("IsRootColorGroup", true);
    std::vector<std::string> listed;
    for (const auto& swatch : *doc.swatches) {
        std::string ref = sw(swatch.name);
        // Compares references, not names, since sw() can give the same reference for more than one
        // swatch. The entries are numbered by what has been listed so far, so a skipped swatch
        // leaves no gap.
        if (std::find(listed.begin(), listed.end(), ref) != listed.end()) continue;
        xml::El el("ColorGroupSwatch");
        el.set("Self", fmt::format("u{:x}ColorGroupSwatch{:x}", g, listed.size()));
        el.set("SwatchItemRef", ref);
        group.push(std::move(el));
        listed.push_back(std::move(ref));
    }
    return group;
}

// Reads just the names of the parts it is given; their texts are already finished. The order of
// the pushes below is the order of the elements in the file, and the ids minted on the way
// continue the count from the earlier parts.
std::string Ex::designmap(const PartList& parents, const PartList& spreads, const PartList& stories) {
    xml::El root("Document");
    root.set("xmlns:idPkg", kPackagingNs);
    root.set("DOMVersion", kDomVersion);
    root.set("Self", "d");
    std::string story_list;
    for (const auto& entry : doc.stories) {
        if (!story_list.empty()) story_list += ' ';
        story_list += self_id(entry.id);
    }
    root.set("StoryList", story_list);
    root.set("Name", doc.title + ".indd");
    root.set("ZeroPoint", "0 0");
    // The model's first layer, which add_layers() writes last, is the active one; a document
    // without layers gets "n".
    root.set("ActiveLayer", doc.layers->empty() ? std::string("n") : self_id(doc.layers->front().id));

    designmap_add_languages(root);
    add_cjk_sets(root);
    root.push(designmap_listing("Graphic", "Resources/Graphic.xml"));
    root.push(designmap_listing("Fonts", "Resources/Fonts.xml"));
    root.push(designmap_listing("Styles", "Resources/Styles.xml"));
    root.push(designmap_default_numbering_list());
    root.push(designmap_listing("Preferences", "Resources/Preferences.xml"));
    add_conditions(root);
    designmap_add_text_variables(root);
    add_layers(root);
    for (const auto& [name, text] : parents) root.push(designmap_listing("MasterSpread", name));
    for (const auto& [name, text] : spreads) root.push(designmap_listing("Spread", name));

    add_sections(root);
    if (auto index = index_el()) root.push(std::move(*index));
    const auto& formats = *doc.xref_formats;
    for (std::size_t i = 0; i < formats.size(); ++i) root.push(xref_format_el(formats[i], i));
    for (const auto& [name, text] : stories) root.push(designmap_listing("Story", name));
    for (const auto& [source, key] : xref_sources) {
        // The unique key keeps the low 32 bits, while the destination's id uses the whole number.
        // A key of 0x100000005 gives unique key 5 and destination a4294967301.
        root.push(designmap_hyperlink(mint(), "Cross-Reference", source, key & 0xFFFFFFFFu,
                                      fmt::format("HyperlinkTextDestination/a{}", key)));
    }

    add_hyperlinks(root);
    root.push(root_color_group_el());

    return xml::document_with_pi(
        root, fmt::format("<?aid style=\"50\" type=\"document\" readerVersion=\"6.0\" featureSet=\"257\" "
                          "product=\"{}(1)\" ?>",
                          kDomVersion));
}

}  // namespace velmora_idml::export_
