/*
 * Turns a document into the bytes of an IDML package: one XML part per story, parent spread and
 * spread, the shared resource parts and the root map, all zipped behind a mimetype entry.
 * export_idml_with() drives the work: it fills the id tables, frame links and hyperlink sources,
 * then build() renders the parts and write_package() zips them. One Ex holds the state of one
 * export, such as the id counter, the tables and the fonts met. The tables must be complete before
 * rendering, because sw() and style_ref() quietly fall back for names they do not find.
 */
#include "idml/export/exporter.hpp"

#include <fmt/format.h>

#include <limits>
#include <unordered_set>
#include <variant>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"
#include "doc/style/styles.hpp"
#include "idml/names.hpp"

namespace velmora_idml::export_ {

using velmora_color::swatch::SwatchValue;

Ex::Ex(const velmora_doc::Document& document, const IdmlExportOptions& export_options)
    : doc(document), options(export_options) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // New ids start well past the document's own, so minted elements do not collide with existing
    // ones. With next_id at 1000 the counter starts at 1256 and the first minted id is 1257, or
    // u4e9. The comparison comes before the addition, because a sum past the largest value would
    // wrap round to low numbers.
    next_id = document.next_id > kMax - 256 ? kMax : document.next_id + 256;
}

namespace {

// The first part of a swatch's Self, chosen by the kind of value it holds. Whatever is not none, a
// tint or a gradient counts as a colour, including any kind added later.
std::string_view exporter_kind_word(const SwatchValue& value) {
    return std::visit(
        [](const auto& v) -> std::string_view {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, SwatchValue::None>) return "Swatch";
            else if constexpr (std::is_same_v<V, SwatchValue::Tint>) return "Tint";
            else if constexpr (std::is_same_v<V, SwatchValue::Gradient>) return "Gradient";
            else return "Color";
        },
        value.value);
}

}  // namespace

// Gives each swatch name the Self that all parts use to refer to it. Must run before any part is
// rendered, since sw() does no more than look names up here.
void Ex::assign_swatch_ids() {
    static constexpr std::pair<std::string_view, std::string_view> kReserved[] = {
        {"[None]", "Swatch/None"},
        {"[Paper]", "Color/Paper"},
        {"[Black]", "Color/Black"},
        {"[Registration]", "Color/Registration"},
    };
    std::unordered_set<std::string> taken;
    for (const auto& [name, id] : kReserved) {
        // The fixed ids are claimed first. A document swatch of a reserved name keeps the fixed
        // id, and another swatch whose base comes out as Color/Black has to become Color/Black 2.
        taken.emplace(id);
        swatch_ids.emplace(name, id);
    }
    for (const auto& swatch : *doc.swatches) {
        // For a repeated name the first swatch decides the id.
        if (swatch_ids.contains(swatch.name)) continue;
        const std::string base =
            std::string(exporter_kind_word(swatch.value)) + "/" + names::escape_id(swatch.name);
        std::string candidate = base;
        // Different names can lead to the same base id. Counting starts at 2, so the ids run base,
        // base 2, base 3, until one is free.
        for (std::uint64_t counter = 2; taken.contains(candidate); ++counter) {
            candidate = fmt::format("{} {}", base, counter);
        }
        // The set takes its copy before the string is moved into the table; the other way round it
        // would record a moved-from string.
        taken.insert(candidate);
        swatch_ids.emplace(swatch.name, std::move(candidate));
    }
}

// Records each frame's neighbours in its story's chain. For frames 7, 8 and 9, frame 8 gets 7 as
// prev and 9 as next, while 7 has no prev and 9 no next. Should a frame be listed more than once,
// the last place met counts.
void Ex::link_frames() {
    for (const auto& entry : doc.stories) {
        const std::vector<velmora_doc::ids::ItemId>& frames = entry.value->frames;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            FrameLink link;
            if (i > 0) link.prev = frames[i - 1];
            if (i + 1 < frames.size()) link.next = frames[i + 1];
            frame_links.insert_or_assign(frames[i], link);
        }
    }
}

// A name without an id, such as a colour the document does not list, refers to Swatch/None, so the
// result is never empty.
std::string Ex::sw(std::string_view name) const {
    const auto found = swatch_ids.find(std::string(name));
    return found != swatch_ids.end() ? found->second : std::string("Swatch/None");
}

// Raises the counter first and then uses it. At the largest value the counter stays put and does
// not wrap round to the low ids that belong to the document. Because ids come from one shared
// counter, the order in which parts are rendered decides which element gets which id.
std::string Ex::mint(std::string_view prefix) {
    if (next_id < std::numeric_limits<std::uint64_t>::max()) ++next_id;
    return std::string(prefix) + self_id(next_id);
}

// The id in lower-case hexadecimal behind a u, so 255 gives uff. Definitions and references both
// go through here, which is what makes them match.
std::string self_id(std::uint64_t id) { return fmt::format("u{:x}", id); }

// The wrapper element around a part's content, with the packaging namespace that its idPkg prefix
// needs.
xml::El pkg_root(std::string_view kind) {
    xml::El root("idPkg:" + std::string(kind));
    root.set("xmlns:idPkg", kPackagingNs);
    root.set("DOMVersion", kDomVersion);
    return root;
}

// Puts the props in a Properties element in front of the children el already has, so it can be
// called after they are pushed. Each call adds another such element, so pass all the props at
// once. An empty list leaves el unchanged.
xml::El with_props(xml::El el, std::vector<xml::El> props) {
    if (props.empty()) return el;
    xml::El properties("Properties");
    for (xml::El& prop : props) properties.push(std::move(prop));
    el.children.insert(el.children.begin(), xml::Node(std::move(properties)));
    return el;
}

std::string part_text(const xml::El& root) {
    std::string out(kXmlDecl);
    root.write(out, 0);
    return out;
}

namespace {

// Tells a reader where the package's root part is. The path must stay the same as the name build()
// gives the designmap.
constexpr std::string_view kExporterContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "\t<rootfiles>\n"
    "\t\t<rootfile full-path=\"designmap.xml\" media-type=\"text/xml\"/>\n"
    "\t</rootfiles>\n"
    "</container>\n";

std::string exporter_package_error(const base::zip::Error& error) {
    return "cannot write the IDML package: " + error.text();
}

}  // namespace

// Zips the parts in the order given. The first entry that fails ends the work with an error text,
// and no partial package is returned.
std::expected<std::vector<std::uint8_t>, std::string> write_package(const PartList& parts) {
    base::zip::MemorySink sink;
    {
        base::zip::Writer zip(sink);
        // The mimetype entry has to come first and uncompressed, so that a reader can tell the
        // package's type from its first bytes without unpacking anything.
        if (auto added = zip.add("mimetype", kMimetype, {.method = base::zip::Method::Stored}); !added) {
            return std::unexpected(exporter_package_error(added.error()));
        }
        for (const auto& [name, text] : parts) {
            if (auto added = zip.add(name, std::string_view(text)); !added) {
                return std::unexpected(exporter_package_error(added.error()));
            }
        }
        // A zip archive ends with its directory, so the package is not readable until finish() has
        // succeeded. The inner block then ends the writer's life before the sink it was built on
        // gives up its bytes.
        if (auto finished = zip.finish(); !finished) {
            return std::unexpected(exporter_package_error(finished.error()));
        }
    }
    return std::move(sink).take();
}

// Gives each style name its Self, in one table per kind, since a character style and a paragraph
// style may share a name. The set of taken ids spans all the kinds. The order of the calls below
// matters: whoever asks first gets the base id, and later styles with the same base get a number.
void Ex::assign_style_ids() {
    const velmora_doc::styles::Styles& set = *doc.styles;
    std::unordered_set<std::string> taken;
    const auto assign = [&](StyleKind kind, std::string_view prefix, names::StyleTable table, std::string_view name) {
        auto& ids = style_ids[static_cast<std::size_t>(kind)];
        // The first style of a name settles its id; later requests for the same kind and name
        // change nothing.
        if (ids.contains(std::string(name))) return;
        const std::string base = names::style_self(prefix, table, name);
        std::string candidate = base;
        for (std::uint64_t counter = 2; taken.contains(candidate); ++counter) {
            candidate = fmt::format("{} {}", base, counter);
        }
        taken.insert(candidate);
        ids.emplace(std::string(name), std::move(candidate));
    };
    // The built-in cell and table styles go first, so they get their base ids whether or not the
    // document lists them.
    assign(StyleKind::Cell, "CellStyle", names::cell_styles(), "[None]");
    assign(StyleKind::Table, "TableStyle", names::table_styles(), "[No table style]");
    assign(StyleKind::Table, "TableStyle", names::table_styles(), "[Basic Table]");
    for (const auto& style : set.character) assign(StyleKind::Character, "CharacterStyle", names::character_styles(), style.name);
    for (const auto& style : set.paragraph) assign(StyleKind::Paragraph, "ParagraphStyle", names::paragraph_styles(), style.name);
    for (const auto& style : set.cell) assign(StyleKind::Cell, "CellStyle", names::cell_styles(), style.name);
    for (const auto& style : set.table) assign(StyleKind::Table, "TableStyle", names::table_styles(), style.name);
    for (const auto& style : set.object) assign(StyleKind::Object, "ObjectStyle", names::object_styles(), style.name);
    // The default object styles come last. Those the document already has are skipped, and the
    // rest get an id so that references to them resolve through the table.
    for (const auto& style : velmora_doc::styles::Styles::make_default().object) {
        assign(StyleKind::Object, "ObjectStyle", names::object_styles(), style.name);
    }
}

// The Self for a style name. A name missing from the table still gets an id built by the same
// naming rule, but without a number, as the number is known just to the table.
std::string Ex::style_ref(StyleKind kind, std::string_view name) const {
    const auto& ids = style_ids[static_cast<std::size_t>(kind)];
    if (const auto found = ids.find(std::string(name)); found != ids.end()) return found->second;
    switch (kind) {
        case StyleKind::Character: return names::style_self("CharacterStyle", names::character_styles(), name);
        case StyleKind::Paragraph: return names::style_self("ParagraphStyle", names::paragraph_styles(), name);
        case StyleKind::Cell: return names::style_self("CellStyle", names::cell_styles(), name);
        case StyleKind::Table: return names::style_self("TableStyle", names::table_styles(), name);
        // Object shares the return after the switch, which also gives the function a result for a
        // value outside the enum.
        case StyleKind::Object: break;
    }
    return names::style_self("ObjectStyle", names::object_styles(), name);
}

// Lists the composite fonts and then every family and style in fonts_used. Whatever records a font
// there must run before this, or the font is missing from the part.
std::string Ex::fonts_part() {
    xml::El root = pkg_root("Fonts");
    for (const auto& font : doc.styles->composite_fonts) {
        const std::string escaped = names::escape_id(font.name);
        xml::El el("CompositeFont");
        el.set("Self", "CompositeFont/" + escaped);
        el.set("Name", font.name);
        for (std::size_t i = 0; i < font.entries.size(); ++i) {
            const auto& entry = font.entries[i];
            xml::El e("CompositeFontEntry");
            e.set("Self", fmt::format("vmComposite{}_{}", escaped, i));
            e.set("Name", entry.name);
            e.set("CustomCharacters", entry.characters);
            e.set("FontStyle", entry.style);
            // The model holds ratios and the file wants percentages, so 0.5 is written as 50. The
            // three values below are scaled alike.
            e.set("RelativeSize", names::num(entry.relative_size * 100.0));
            e.set("HorizontalScale", names::num(entry.horizontal_scale * 100.0));
            e.set("VerticalScale", names::num(entry.vertical_scale * 100.0));
            e.set("BaselineShift", names::num(entry.baseline_shift * 100.0));
            e.set("ScaleOption", entry.scale_option);
            xml::El applied("AppliedFont");
            applied.set("type", "string");
            std::vector<xml::El> props;
            props.push_back(std::move(applied).text(entry.family));
            // The fonts inside a composite font count as used as well. Adding them here, ahead of
            // the loop over fonts_used, gives them a FontFamily entry too.
            fonts_used[entry.family].insert(entry.style);
            el.push(with_props(std::move(e), std::move(props)));
        }
        root.push(std::move(el));
    }
    // Drops spaces and nothing else, for a name in PostScript style: family My Sans with style
    // Bold Italic becomes $ID/MySans-BoldItalic.
    const auto squeezed = [](std::string_view text) {
        std::string out;
        for (const char ch : text) {
            if (ch != ' ') out += ch;
        }
        return out;
    };
    for (const auto& [family, styles] : fonts_used) {
        // Replaces the leading u of a minted id with di, so u4e9 becomes di4e9. The ids of the
        // family's fonts are built on it.
        const std::string self = "di" + mint().substr(1);
        xml::El el("FontFamily");
        el.set("Self", self);
        el.set("Name", family);
        for (const std::string& style : styles) {
            const std::string full = family + " " + style;
            xml::El font("Font");
            font.set("Self", fmt::format("{}Fontn{} {}", self, family, style));
            font.set("FontFamily", family);
            font.set("Name", full);
            font.set("PostScriptName", fmt::format("$ID/{}-{}", squeezed(family), squeezed(style)));
            font.set("Status", "NotAvailable");
            font.set("FontStyleName", style);
            font.set("FontType", "OpenTypeTT");
            font.set("WritingScript", "0");
            font.set("FullName", full);
            font.set("FullNameNative", full);
            font.set("FontStyleNameNative", style);
            font.set("PlatformName", "$ID/");
            font.set("Version", "$ID/");
            font.set("TypekitID", "$ID/");
            el.push(std::move(font));
        }
        root.push(std::move(el));
    }
    return part_text(root);
}

namespace {

// An element for with_props() that holds one enumeration word as its text.
xml::El exporter_enum_prop(std::string_view name, std::string_view value) {
    xml::El el{std::string(name)};
    el.set("type", "enumeration");
    return std::move(el).text(std::string(value));
}

// Looks up an enum value's word by its number, so each table must list its words in the order of
// the enum. A value beyond the end of the table gives the first word, which makes that entry the
// default.
template <std::size_t N, class E>
std::string_view exporter_word(const std::array<std::string_view, N>& words, E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? words[i] : words[0];
}

}  // namespace

std::string Ex::preferences_part() {
    const velmora_doc::DocSettings& s = *doc.settings;
    xml::El root = pkg_root("Preferences");
    // Compares the four sides exactly, with no tolerance, so the slightest difference makes the
    // offsets count as not uniform.
    const auto uniform = [](const std::array<double, 4>& v) { return v[0] == v[1] && v[1] == v[2] && v[2] == v[3]; };

    xml::El pref("DocumentPreference");
    pref.set("PageHeight", names::num(s.page_height));
    pref.set("PageWidth", names::num(s.page_width));
    pref.set("PagesPerDocument", "1");
    pref.set("FacingPages", s.facing_pages);
    static constexpr std::string_view kBleed[] = {"DocumentBleedTopOffset", "DocumentBleedBottomOffset",
                                                  "DocumentBleedInsideOrLeftOffset",
                                                  "DocumentBleedOutsideOrRightOffset"};
    // The names are matched to the model's array by position: top, bottom, inside or left, outside
    // or right. Changing the order of either side alone would swap the offsets without any error.
    // The slug below works the same way.
    for (std::size_t i = 0; i < 4; ++i) pref.set(kBleed[i], names::num(s.bleed[i]));
    pref.set("DocumentBleedUniformSize", uniform(s.bleed));
    static constexpr std::string_view kSlug[] = {"SlugTopOffset", "SlugBottomOffset", "SlugInsideOrLeftOffset",
                                                 "SlugRightOrOutsideOffset"};
    for (std::size_t i = 0; i < 4; ++i) pref.set(kSlug[i], names::num(s.slug[i]));
    pref.set("DocumentSlugUniformSize", uniform(s.slug));
    pref.set("PreserveLayoutWhenShuffling", true);
    pref.set("AllowPageShuffle", true);
    pref.set("OverprintBlack", s.overprint_black);
    pref.set("PageBinding", s.right_to_left_binding ? "RightToLeft" : "LeftToRight");
    pref.set("ColumnDirection", "Horizontal");
    static constexpr std::array<std::string_view, 3> kIntents{"PrintIntent", "WebIntent", "MobileIntent"};
    pref.set("Intent", exporter_word(kIntents, s.intent));
    // One setting drives both this attribute and MasterTextFrame below.
    pref.set("CreatePrimaryTextFrame", s.primary_text_frame);
    pref.set("ColumnGuideLocked", true);
    pref.set("MasterTextFrame", s.primary_text_frame);
    pref.set("SnippetImportUsesOriginalLocation", false);
    root.push(std::move(pref));

    // The margins come from the first page of the first parent. If there is no such page, the
    // first page found in the spreads serves instead, and a document without pages gets no margin
    // element.
    const velmora_doc::page::Page* margin_page = nullptr;
    if (!doc.parents.empty() && !doc.parents[0]->pages.empty()) margin_page = &doc.parents[0]->pages.front();
    for (std::size_t i = 0; margin_page == nullptr && i < doc.spreads.size(); ++i) {
        if (!doc.spreads[i]->pages.empty()) margin_page = &doc.spreads[i]->pages.front();
    }
    if (margin_page != nullptr) root.push(margin_el(*margin_page));

    static constexpr std::array<std::string_view, 11> kUnits{"Points",      "Picas",   "Inches", "InchesDecimal",
                                                             "Millimeters", "Centimeters", "Ciceros", "Agates",
                                                             "Pixels",      "U",       "Ha"};
    xml::El view("ViewPreference");
    view.set("HorizontalMeasurementUnits", exporter_word(kUnits, s.horizontal_units));
    view.set("VerticalMeasurementUnits", exporter_word(kUnits, s.vertical_units));
    view.set("RulerOrigin", "SpreadOrigin");
    view.set("CursorKeyIncrement", names::num(s.keyboard_increment));
    view.set("PointsPerInch", "72");
    root.push(std::move(view));

    xml::El grid("GridPreference");
    grid.set("HorizontalGridlineDivision", names::num(s.grid.horizontal));
    grid.set("VerticalGridlineDivision", names::num(s.grid.vertical));
    // The model has one count of subdivisions, used for both directions.
    grid.set("HorizontalGridSubdivision", s.grid.subdivisions);
    grid.set("VerticalGridSubdivision", s.grid.subdivisions);
    grid.set("GridsInBack", s.grid.in_back);
    grid.set("BaselineStart", names::num(s.baseline_grid.start));
    grid.set("BaselineDivision", names::num(s.baseline_grid.increment));
    grid.set("BaselineViewThreshold", names::num(s.baseline_grid.view_threshold * 100.0));
    grid.set("BaselineGridRelativeOption", s.baseline_grid.relative_to == velmora_doc::GridRelative::TopMargin
                                               ? "TopOfMarginOfBaselineGridRelativeOption"
                                               : "TopOfPageOfBaselineGridRelativeOption");
    root.push(std::move(grid));

    xml::El pasteboard("PasteboardPreference");
    pasteboard.set("PasteboardMargins", names::pt(s.pasteboard[0], s.pasteboard[1]));
    root.push(std::move(pasteboard));

    const velmora_doc::notes::FootnoteOptions& notes = *doc.footnote_options;
    xml::El note("FootnoteOption");
    note.set("StartAt", notes.start_at);
    note.set("Prefix", notes.prefix);
    note.set("Suffix", notes.suffix);
    note.set("FootnoteTextStyle", style_ref(StyleKind::Paragraph, notes.para_style));
    // [None] is the model's word for no character style. It is turned into the fixed reference
    // here, without going through the style table.
    note.set("FootnoteMarkerStyle", notes.ref_char_style == "[None]"
                                        ? std::string("CharacterStyle/$ID/[No character style]")
                                        : style_ref(StyleKind::Character, notes.ref_char_style));
    note.set("SeparatorText", notes.separator);
    note.set("SpaceBetween", names::num(notes.space_between));
    note.set("Spacer", names::num(notes.space_before));
    static constexpr std::array<std::string_view, 6> kBaselines{"AscentOffset", "CapHeight",  "LeadingOffset",
                                                                "XHeight",      "FixedHeight", "EmboxHeight"};
    note.set("FootnoteFirstBaselineOffset", exporter_word(kBaselines, notes.first_baseline));
    note.set("FootnoteMinimumFirstBaselineOffset", names::num(notes.first_baseline_min));
    note.set("EnableStraddling", notes.span_columns);
    note.set("RuleOn", notes.rule.on);
    note.set("RuleLineWeight", names::num(notes.rule.weight));
    // The tint is a fraction in the model and a percentage in the file: 0.25 becomes 25.
    note.set("RuleTint", names::num(static_cast<double>(notes.rule.tint) * 100.0));
    note.set("RuleLeftIndent", names::num(notes.rule.left_indent));
    note.set("RuleWidth", names::num(notes.rule.width));
    note.set("RuleOffset", names::num(notes.rule.offset));
    static constexpr std::array<std::string_view, 9> kStyles{"Arabic",       "UpperRoman",         "LowerRoman",
                                                             "UpperLetters", "LowerLetters",       "SingleLeadingZeros",
                                                             "DoubleLeadingZeros", "TripleLeadingZeros", "Symbols"};
    static constexpr std::array<std::string_view, 4> kRestarts{"DontRestart", "PageRestart", "SpreadRestart",
                                                               "SectionRestart"};
    static constexpr std::array<std::string_view, 4> kAffixes{"NoPrefixSuffix", "PrefixSuffixReference",
                                                              "PrefixSuffixMarker", "PrefixSuffixBoth"};
    using Position = velmora_doc::attrs::Position;
    const Position at = notes.ref_position;
    // The OpenType variants of superscript and subscript share the marker of the plain ones; any
    // other position gives the normal marker.
    const std::string_view marker = at == Position::Superscript || at == Position::OtSuperscript ? "SuperscriptMarker"
                                    : at == Position::Subscript || at == Position::OtSubscript  ? "SubscriptMarker"
                                                                                                : "NormalMarker";
    std::vector<xml::El> props;
    props.push_back(exporter_enum_prop("FootnoteNumberingStyle", exporter_word(kStyles, notes.style)));
    props.push_back(exporter_enum_prop("RestartNumbering", exporter_word(kRestarts, notes.restart)));
    props.push_back(exporter_enum_prop("ShowPrefixSuffix", exporter_word(kAffixes, notes.affix_in)));
    props.push_back(exporter_enum_prop("MarkerPositioning", marker));
    xml::El rule_color("RuleColor");
    rule_color.set("type", "object");
    // Goes through sw(), so a rule colour the document does not list is written as Swatch/None.
    props.push_back(std::move(rule_color).text(sw(notes.rule.color)));
    root.push(with_props(std::move(note), std::move(props)));

    xml::El transparency("TransparencyPreference");
    // Any blend space other than Rgb is written as CMYK.
    transparency.set("BlendingSpace", s.blend_space == velmora_doc::BlendSpace::Rgb ? "RGB" : "CMYK");
    root.push(std::move(transparency));

    xml::El text("TextPreference");
    text.set("SuperscriptSize", names::num(s.advanced_type.superscript_size));
    text.set("SuperscriptPosition", names::num(s.advanced_type.superscript_position));
    text.set("SubscriptSize", names::num(s.advanced_type.subscript_size));
    text.set("SubscriptPosition", names::num(s.advanced_type.subscript_position));
    root.push(std::move(text));
    return part_text(root);
}

// Renders all the parts, then puts them in package order. The two orders differ: designmap() must
// run after the lists it names are complete, yet its part goes near the front. A stop request
// gives an empty list, which the caller must tell apart from a real result.
PartList Ex::build() {
    PartList stories;
    for (const auto& entry : doc.stories) {
        // A program asked to end stops between stories; export_idml_with reports the stop.
        if (base::cancel::ending()) return {};
        // Reports the stories already finished, so the first report is 0 of the total.
        base::progress::report(stories.size(), doc.stories.size());
        const velmora_doc::story::Story& story = *entry.value;
        const std::string self = self_id(entry.id);
        xml::El el("Story");
        el.set("Self", self);
        // Just the story that holds the table of contents names its style; for the others the
        // value is "n".
        el.set("AppliedTOCStyle",
               doc.toc && doc.toc->story == entry.id ? "TOCStyle/Table of Contents" : "n");
        el.set("TrackChanges", false);
        el.set("StoryTitle", "$ID/");
        xml::El pref("StoryPreference");
        pref.set("OpticalMarginAlignment", false);
        pref.set("OpticalMarginSize", "12");
        pref.set("FrameType", "TextFrameType");
        pref.set("StoryOrientation", story.vertical ? "Vertical" : "Horizontal");
        pref.set("StoryDirection", story.direction == velmora_doc::attrs::TextDirection::RightToLeft
                                       ? "RightToLeftDirection"
                                       : "LeftToRightDirection");
        el.push(std::move(pref));
        for (xml::El& para : story_paras(story)) el.push(std::move(para));
        xml::El root = pkg_root("Story");
        root.push(std::move(el));
        stories.emplace_back(fmt::format("Stories/Story_{}.xml", self), part_text(root));
    }
    std::string styles = styles_part();
    PartList parents;
    for (const auto& spread : doc.parents) {
        // Parents and spreads share one builder, told apart by the flag; the element's name is set
        // afterwards. A parent's pages take no part in the document's page count, so its first
        // page is passed as 0.
        xml::El el = spread_common(*spread, true, 0);
        el.name = "MasterSpread";
        xml::El root = pkg_root("MasterSpread");
        root.push(std::move(el));
        parents.emplace_back(fmt::format("MasterSpreads/MasterSpread_{}.xml", self_id(spread->id)), part_text(root));
    }
    PartList spreads;
    // The number of pages in the spreads before this one. Spreads of 1, 2 and 2 pages start at 0,
    // 1 and 3. It is raised after the spread is built, so that the spread sees its own start.
    std::uint64_t first_page = 0;
    for (const auto& spread : doc.spreads) {
        if (base::cancel::ending()) return {};
        xml::El el = spread_common(*spread, false, first_page);
        el.name = "Spread";
        xml::El root = pkg_root("Spread");
        root.push(std::move(el));
        first_page += spread->pages.size();
        spreads.emplace_back(fmt::format("Spreads/Spread_{}.xml", self_id(spread->id)), part_text(root));
    }
    std::string graphic = graphic_part();
    std::string fonts = fonts_part();
    std::string preferences = preferences_part();
    // Needs the part names, so it runs while the three lists are still whole; their entries are
    // moved away below.
    std::string map = designmap(parents, spreads, stories);
    PartList parts;
    // Six fixed parts are added below, followed by the three lists. The number only reserves
    // space, but should follow when a fixed part is added.
    parts.reserve(6 + parents.size() + spreads.size() + stories.size());
    parts.emplace_back("META-INF/container.xml", std::string(kExporterContainer));
    parts.emplace_back("designmap.xml", std::move(map));
    parts.emplace_back("Resources/Graphic.xml", std::move(graphic));
    parts.emplace_back("Resources/Fonts.xml", std::move(fonts));
    parts.emplace_back("Resources/Styles.xml", std::move(styles));
    parts.emplace_back("Resources/Preferences.xml", std::move(preferences));
    // Goes through pointers so that the parts can be moved out; a list of the PartLists themselves
    // would copy every text.
    for (PartList* list : {&parents, &spreads, &stories}) {
        for (auto& part : *list) parts.push_back(std::move(part));
    }
    return parts;
}

// Runs one export from start to finish with an Ex of its own. The four preparing steps must all
// come before build(), whose parts read the tables they fill.
std::expected<std::vector<std::uint8_t>, std::string> export_idml_with(const velmora_doc::Document& doc,
                                                                        const IdmlExportOptions& options) {
    Ex ex(doc, options);
    ex.assign_swatch_ids();
    ex.assign_style_ids();
    ex.link_frames();
    ex.gather_hyperlinks();
    PartList parts = ex.build();
    // Has to be asked before packing: a stopped build() returns an empty list, which
    // write_package() would turn into an archive with nothing but the mimetype entry and report as
    // a success.
    if (base::cancel::ending()) return std::unexpected(std::string(base::cancel::kStoppedText));
    return write_package(parts);
}

}  // namespace velmora_idml::export_
