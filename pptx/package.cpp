/*
 * Builds a complete PresentationML package in memory from finished slide fragments, media and font
 * files. `write` first numbers the relationships of the presentation part, because the slide list
 * and font list it then writes refer to those ids. It adds the parts one after another to a zip
 * archive: content types, presentation, one master, one blank layout, theme, slides, properties,
 * fonts and media. Part names and relationship ids are agreed by position between the helpers, so
 * a change to one numbering has to be made wherever it is repeated. Zip failures surface only in
 * the result of `finish`.
 */
#include "pptx/package.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/civil_time.hpp"
#include "base/zip/memory_archive.hpp"
#include "base/zip/sink.hpp"
#include "base/zip/writer.hpp"

namespace velmora_pptx {

// Each kind returns from the switch, so the last return is reached only by a value outside the
// enumeration. `page` is printed as it stands, because it is already 1-based.
std::string PptxError::text() const {
    switch (kind) {
        case Kind::NoPages: return "the document has no pages to export";
        case Kind::NoSuchPage: return fmt::format("page {} does not exist", page);
        case Kind::Write: return fmt::format("could not write the presentation: {}", detail);
    }
    return {};
}

}  // namespace velmora_pptx

namespace velmora_pptx::package {
namespace {

// An XML declaration is valid only at the very start of a part, so `pptx_part` is applied once per
// part, to its opening text.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Declared on the root of each slide, so the fragments in `Slide::xml` can use the prefixes a, r
// and p without declaring them.
constexpr std::string_view kNamespaces =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Deliberately leaves `p:spTree` open: the master and layout close it at once through
// `pptx_empty_tree`, while a slide puts its shapes in before closing it. The tree itself takes
// shape id 1, so shapes inside a slide need other ids.
constexpr std::string_view kEmptyTreeOpen =
    "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/>"
    "</a:xfrm></p:grpSpPr>";
constexpr std::string_view kSlideLayoutPart = "ppt/slideLayouts/slideLayout1.xml";

std::string pptx_part(std::string_view body) {
    std::string out(kDeclaration);
    out += body;
    return out;
}

std::string pptx_empty_tree() { return fmt::format("{}</p:spTree>", kEmptyTreeOpen); }

// Defaults go by file extension, and overrides give the XML parts their specific types, since
// plain "xml" says nothing about the role of a part. The loop must name the same slide parts as
// `write`. A media name needs one of the extensions listed here to have a content type, so "jpeg"
// is covered but "jpg" is not.
std::string pptx_content_types(std::size_t slides) {
    std::string out = pptx_part("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    const auto def = [&out](std::string_view ext, std::string_view type) {
        out += fmt::format("<Default Extension=\"{}\" ContentType=\"{}\"/>", ext, type);
    };
    const auto over = [&out](std::string_view part, std::string_view type) {
        out += fmt::format("<Override PartName=\"{}\" ContentType=\"{}\"/>", part, type);
    };
    def("rels", "application/vnd.openxmlformats-package.relationships+xml");
    def("xml", "application/xml");
    def("png", "image/png");
    def("jpeg", "image/jpeg");
    def("gif", "image/gif");
    def("svg", "image/svg+xml");
    def("fntdata", "application/x-fontdata");
    constexpr std::string_view kPml = "application/vnd.openxmlformats-officedocument.presentationml.";
    over("/ppt/presentation.xml", fmt::format("{}presentation.main+xml", kPml));
    over("/ppt/slideMasters/slideMaster1.xml", fmt::format("{}slideMaster+xml", kPml));
    over("/ppt/slideLayouts/slideLayout1.xml", fmt::format("{}slideLayout+xml", kPml));
    over("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
    over("/ppt/presProps.xml", fmt::format("{}presProps+xml", kPml));
    over("/ppt/viewProps.xml", fmt::format("{}viewProps+xml", kPml));
    over("/ppt/tableStyles.xml", fmt::format("{}tableStyles+xml", kPml));
    over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    for (std::size_t n = 1; n <= slides; ++n) {
        over(fmt::format("/ppt/slides/slide{}.xml", n), fmt::format("{}slide+xml", kPml));
    }
    out += "</Types>";
    return out;
}

std::string pptx_theme() {
    std::string colours;
    // The scheme needs all twelve slots. The slot name serves as the element name, so {"dk1",
    // "000000"} becomes an `a:dk1` element around the colour.
    constexpr std::pair<std::string_view, std::string_view> kSlots[] = {
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "44546A"},     {"lt2", "E7E6E6"},
        {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
        {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"},
    };
    for (const auto& [slot, value] : kSlots) {
        colours += fmt::format("<a:{0}><a:srgbClr val=\"{1}\"/></a:{0}>", slot, value);
    }
    std::string fills;
    std::string lines;
    std::string effects;
    // The format scheme requires at least three entries in each style list, so the same plain one
    // is repeated. `phClr` stands for the colour given by whoever refers to the style. The fills
    // serve a second time as the background fills.
    for (int i = 0; i < 3; ++i) {
        fills += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
        lines += "<a:ln w=\"6350\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>";
        effects += "<a:effectStyle><a:effectLst/></a:effectStyle>";
    }
    return pptx_part(fmt::format(
        "<a:theme xmlns:a=\"{}\" name=\"Ambrel Zavedu\"><a:themeElements><a:clrScheme name=\"Velmora\">{}"
        "</a:clrScheme><a:fontScheme name=\"Velmora\"><a:majorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/>"
        "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/>"
        "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Velmora\"><a:fillStyleLst>{}"
        "</a:fillStyleLst><a:lnStyleLst>{}</a:lnStyleLst><a:effectStyleLst>{}</a:effectStyleLst><a:bgFillStyleLst>{}"
        "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>",
        kDrawingNs, colours, fills, lines, effects, fills));
}

// Empty texts and a missing time are left out entirely instead of being written as empty elements.
// Title and author are free text and have to be escaped; the time is generated here and needs no
// escaping.
std::string pptx_core(std::optional<std::int64_t> created, std::string_view title, std::string_view author) {
    std::string out = pptx_part(
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    if (!title.empty()) out += fmt::format("<dc:title>{}</dc:title>", xml::esc(title));
    if (!author.empty()) out += fmt::format("<dc:creator>{}</dc:creator>", xml::esc(author));
    if (created) {
        out += fmt::format("<dcterms:created xsi:type=\"dcterms:W3CDTF\">{}</dcterms:created>", w3c_time(*created));
    }
    out += "</cp:coreProperties>";
    return out;
}

// The archive being written; the first failure is kept and ends the export.
using PptxZip = base::zip::MemoryArchive;

}  // namespace

// The finite check comes first because NaN and infinity have no integer value; they give the
// one-inch minimum. At 12700 EMU to the point, 36 points would be 457200 and is raised to 914400,
// while anything above 4032 points is cut to 51206400.
std::int64_t slide_extent(double points) {
    if (!std::isfinite(points)) return 914400;
    return std::clamp<std::int64_t>(emu(points), 914400, 51206400);
}

std::string w3c_time(std::int64_t seconds) { return base::civil::w3c_utc(seconds); }

// Only the target is escaped, as a web address may contain an ampersand; ids and types are written
// as given and must already be valid attribute text. List order does not matter to readers, which
// look relationships up by id.
std::string rels(std::span<const Rel> list) {
    std::string out =
        pptx_part("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (const Rel& r : list) {
        out += fmt::format("<Relationship Id=\"{}\" Type=\"{}\" Target=\"{}\"{}/>", r.id, r.rel_type, xml::esc(r.target),
                           r.external ? " TargetMode=\"External\"" : "");
    }
    out += "</Relationships>";
    return out;
}

// The order of `slides` decides the part numbers, and links between slides name their target by
// that number, so it must match the page order used when the links were gathered. `fonts` has to
// stay alive during the call, because its files are referred to and not copied until they are
// zipped.
std::expected<std::vector<std::uint8_t>, std::string> write(std::optional<std::int64_t> created,
                                                            std::span<const Slide> slides,
                                                            std::span<const Media> media,
                                                            std::span<const fonts::EmbeddedFont> fonts,
                                                            std::string_view title, std::string_view author,
                                                            double width, double height) {
    const std::size_t n = slides.size();
    // Presentation relationships and the embedded font list.
    std::vector<Rel> pres_rels;
    // Ids follow the position in the list: the master is rId1, slide i is rId(i + 1), then come
    // four fixed parts and the fonts. With three slides, these are rId2 to rId4, the fixed parts
    // are rId5 to rId8 and the first font file is rId9. The slide id list further down repeats the
    // i + 1 rule, so nothing may be inserted before the slides.
    pres_rels.push_back({"rId1", std::string(kRelSlideMaster), "slideMasters/slideMaster1.xml"});
    for (std::size_t i = 1; i <= n; ++i) {
        pres_rels.push_back({fmt::format("rId{}", i + 1), std::string(kRelSlide), fmt::format("slides/slide{}.xml", i)});
    }
    pres_rels.push_back({fmt::format("rId{}", n + 2), std::string(kRelPresProps), "presProps.xml"});
    pres_rels.push_back({fmt::format("rId{}", n + 3), std::string(kRelViewProps), "viewProps.xml"});
    pres_rels.push_back({fmt::format("rId{}", n + 4), std::string(kRelTheme), "theme/theme1.xml"});
    pres_rels.push_back({fmt::format("rId{}", n + 5), std::string(kRelTableStyles), "tableStyles.xml"});
    std::vector<std::span<const std::uint8_t>> font_files;
    std::string font_entries;
    for (const fonts::EmbeddedFont& font : fonts) {
        font_entries += fmt::format("<p:embeddedFont><p:font typeface=\"{}\"/>", xml::esc(font.typeface));
        // In the index order of `EmbeddedFont::styles`, bold + 2 × italic; index 3 is therefore
        // bold italic.
        constexpr std::string_view kStyles[] = {"regular", "bold", "italic", "boldItalic"};
        for (std::size_t s = 0; s < 4; ++s) {
            if (!font.styles[s]) continue;
            // The file is added before its name is formed, so the size is already the 1-based
            // number: the first file becomes font1.fntdata, the same name the loop at the end
            // writes.
            font_files.emplace_back(*font.styles[s]);
            const std::string id = fmt::format("rId{}", pres_rels.size() + 1);
            pres_rels.push_back({id, std::string(kRelFont), fmt::format("fonts/font{}.fntdata", font_files.size())});
            font_entries += fmt::format("<p:{} r:id=\"{}\"/>", kStyles[s], id);
        }
        font_entries += "</p:embeddedFont>";
    }
    std::string font_list;
    std::string extra;
    // Tests the files and not the `fonts` list, so entries without a single style present produce
    // neither a font list nor the embedding attribute.
    if (!font_files.empty()) {
        font_list = fmt::format("<p:embeddedFontLst>{}</p:embeddedFontLst>", font_entries);
        extra = " embedTrueTypeFonts=\"1\"";
    }
    std::string slide_ids;
    // PresentationML requires slide ids of at least 256, so slide 1 gets 256 and slide 2 gets 257.
    for (std::size_t i = 1; i <= n; ++i) slide_ids += fmt::format("<p:sldId id=\"{}\" r:id=\"rId{}\"/>", i + 255, i + 1);

    PptxZip zip;
    zip.add("[Content_Types].xml", pptx_content_types(n));
    const Rel package_rels[] = {
        {"rId1", std::string(kRelOfficeDocument), "ppt/presentation.xml"},
        {"rId2", std::string(kRelCoreProperties), "docProps/core.xml"},
        {"rId3", std::string(kRelExtendedProperties), "docProps/app.xml"},
    };
    zip.add("_rels/.rels", rels(package_rels));
    // A presentation has one slide size, so the `width` and `height` arguments are used and not
    // the sizes stored in each `Slide`. The master id here and the layout id in the master share
    // one number range starting at 2147483648 and must stay different.
    zip.add("ppt/presentation.xml",
            pptx_part(fmt::format(
                "<p:presentation {} saveSubsetFonts=\"1\"{}><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
                "r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>{}</p:sldIdLst><p:sldSz cx=\"{}\" cy=\"{}\"/>"
                "<p:notesSz cx=\"6858000\" cy=\"9144000\"/>{}<p:defaultTextStyle><a:defPPr><a:defRPr lang=\"en-US\"/>"
                "</a:defPPr></p:defaultTextStyle></p:presentation>",
                kNamespaces, extra, slide_ids, slide_extent(width), slide_extent(height), font_list)));
    zip.add("ppt/_rels/presentation.xml.rels", rels(pres_rels));
    zip.add("ppt/presProps.xml", pptx_part(fmt::format("<p:presentationPr {}/>", kNamespaces)));
    zip.add("ppt/viewProps.xml",
            pptx_part(fmt::format(
                "<p:viewPr {}><p:normalViewPr><p:restoredLeft sz=\"15620\"/><p:restoredTop sz=\"94660\"/>"
                "</p:normalViewPr><p:slideViewPr><p:cSldViewPr><p:cViewPr varScale=\"1\"><p:scale><a:sx n=\"100\" "
                "d=\"100\"/><a:sy n=\"100\" d=\"100\"/></p:scale><p:origin x=\"0\" y=\"0\"/></p:cViewPr></p:cSldViewPr>"
                "</p:slideViewPr><p:gridSpacing cx=\"76200\" cy=\"76200\"/></p:viewPr>",
                kNamespaces)));
    zip.add("ppt/tableStyles.xml",
            pptx_part(fmt::format("<a:tblStyleLst xmlns:a=\"{}\" def=\"{{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}}\"/>",
                                  kDrawingNs)));
    // Background reference 1001 picks the first background fill of the theme. Its placeholder
    // colour is bg1, which the colour map turns into lt1, so slides are white by default.
    zip.add("ppt/slideMasters/slideMaster1.xml",
            pptx_part(fmt::format(
                "<p:sldMaster {}><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>{}"
                "</p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
                "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" "
                "r:id=\"rId1\"/></p:sldLayoutIdLst><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz=\"4400\"/>"
                "</a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:bodyStyle>"
                "<p:otherStyle><a:lvl1pPr><a:defRPr sz=\"1800\"/></a:lvl1pPr></p:otherStyle></p:txStyles>"
                "</p:sldMaster>",
                kNamespaces, pptx_empty_tree())));
    // The layout must stay rId1, because the layout list in the master refers to it by that id.
    // The layout in turn points back to the master through its own relationships part.
    const Rel master_rels[] = {
        {"rId1", std::string(kRelSlideLayout), "../slideLayouts/slideLayout1.xml"},
        {"rId2", std::string(kRelTheme), "../theme/theme1.xml"},
    };
    zip.add("ppt/slideMasters/_rels/slideMaster1.xml.rels", rels(master_rels));
    zip.add(kSlideLayoutPart,
            pptx_part(fmt::format("<p:sldLayout {} type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\">{}</p:cSld>"
                                  "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>",
                                  kNamespaces, pptx_empty_tree())));
    const Rel layout_rels[] = {{"rId1", std::string(kRelSlideMaster), "../slideMasters/slideMaster1.xml"}};
    zip.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels(layout_rels));
    zip.add("ppt/theme/theme1.xml", pptx_theme());
    for (std::size_t i = 0; i < n; ++i) {
        const Slide& slide = slides[i];
        std::string name;
        if (!slide.name.empty()) name = fmt::format(" name=\"{}\"", xml::esc(slide.name));
        // The declaration and opening tags are made here and the rest is appended, so the slide's
        // shapes, which may be long, do not pass through the formatter.
        std::string body = pptx_part(fmt::format("<p:sld {}><p:cSld{}>", kNamespaces, name));
        body += kEmptyTreeOpen;
        body += slide.xml;
        body += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
        zip.add(fmt::format("ppt/slides/slide{}.xml", i + 1), body);
        std::vector<Rel> own;
        own.reserve(slide.rels.size() + 1);
        // The layout takes rId1 ahead of the slide's own relationships, which must therefore start
        // at rId2, as ids already used in `slide.xml` are not renumbered.
        own.push_back({"rId1", std::string(kRelSlideLayout), "../slideLayouts/slideLayout1.xml"});
        own.insert(own.end(), slide.rels.begin(), slide.rels.end());
        zip.add(fmt::format("ppt/slides/_rels/slide{}.xml.rels", i + 1), rels(own));
    }
    zip.add("docProps/core.xml", pptx_core(created, title, author));
    zip.add("docProps/app.xml",
            pptx_part(fmt::format(
                "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>"
                "Ambrel Zavedu</Application><Slides>{}</Slides><PresentationFormat>Custom</PresentationFormat>"
                "</Properties>",
                n)));
    // Repeats the numbering given when the font relationships were made; `font_files` must not be
    // reordered in between.
    for (std::size_t m = 0; m < font_files.size(); ++m) {
        zip.add(fmt::format("ppt/fonts/font{}.fntdata", m + 1), font_files[m], false);
    }
    for (const Media& file : media) {
        // The name is used unchanged, so it has to be unique and equal to the one the slide
        // relationships point to.
        zip.add(fmt::format("ppt/media/{}", file.name), file.data, !file.name.ends_with(".svg"));
    }
    return zip.finish();
}

}  // namespace velmora_pptx::package
