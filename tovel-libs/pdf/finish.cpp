// The finished file: what is written once every page is done, each part of
// it by a writer of its own, in the order the file holds them: the document
// information, the XMP metadata, the fonts, the link annotations, the
// outline, the structure tree, the output intent, the catalog and the page
// tree, and last the cross-reference table and the trailer. Each part that
// the catalog names answers the catalog's entries for it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <expected>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "tovel-libs/pdf/document.hpp"
#include "tovel-libs/pdf/document_state.hpp"
#include "tovel-libs/pdf/fontembed.hpp"
#include "tovel-libs/pdf/syntax.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace tovel_pdf {

namespace {

std::string pdf_date(const PdfDateTime& t) {
    std::string out = fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (t.utc_offset_hour == 0 && t.utc_offset_minute == 0) return out + "Z";
    return out + fmt::format("{}{:02}'{:02}'", t.utc_offset_hour < 0 ? '-' : '+', std::abs(t.utc_offset_hour),
                             t.utc_offset_minute);
}

std::string xmp_date(const PdfDateTime& t) {
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (t.utc_offset_hour == 0 && t.utc_offset_minute == 0) return out + "Z";
    return out + fmt::format("{}{:02}:{:02}", t.utc_offset_hour < 0 ? '-' : '+', std::abs(t.utc_offset_hour),
                             t.utc_offset_minute);
}

// The destination of a page: its top-left corner, zoom unchanged; none for a
// page the file doesn't have.
std::optional<std::string> page_destination(const DocumentState& d, std::uint32_t page) {
    if (page >= d.pages.size()) return std::nullopt;
    std::string out = fmt::format("[{} 0 R/XYZ 0 ", d.pages[page]);
    syntax::append_number(out, d.page_heights[page]);
    return out + " null]";
}

// Writes the outline entries of one level under `parent`; answers (first,
// last, visible count).
std::tuple<std::uint32_t, std::uint32_t, std::size_t> write_outline_level(DocumentState& d,
                                                                          const std::vector<OutlineNode>& nodes,
                                                                          std::uint32_t parent, std::size_t depth) {
    std::vector<const OutlineNode*> kept;
    for (const OutlineNode& node : nodes) {
        if (node.page < d.pages.size()) kept.push_back(&node);
    }
    if (kept.empty() || depth > 64) return {0, 0, 0};
    std::vector<std::uint32_t> objects;
    for (std::size_t i = 0; i < kept.size(); ++i) objects.push_back(d.reserve());
    std::size_t count = kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto [first, last, below] = write_outline_level(d, kept[i]->children, objects[i], depth + 1);
        count += below;
        std::string body = fmt::format("<</Title{}/Parent {} 0 R", syntax::text_string(kept[i]->title), parent);
        if (i > 0) body += fmt::format("/Prev {} 0 R", objects[i - 1]);
        if (i + 1 < kept.size()) body += fmt::format("/Next {} 0 R", objects[i + 1]);
        if (first != 0) body += fmt::format("/First {} 0 R/Last {} 0 R/Count {}", first, last, below);
        body += "/Dest" + page_destination(d, kept[i]->page).value_or("null") + ">>";
        d.write_object(objects[i], body);
    }
    return {objects.front(), objects.back(), count};
}

// Writes a structure element and its children; leaves fill the parent tree.
// Structure elements by (page, form object, marked-content identifier).
using StructParents = std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::uint32_t>;

std::optional<std::uint32_t> write_struct_element(DocumentState& d, const StructNode& node, std::uint32_t parent,
                                                  StructParents& parents, std::size_t depth) {
    if (depth > 64) return std::nullopt;
    const std::uint32_t self = d.reserve();
    std::string kids;
    for (const StructNode& child : node.children) {
        if (child.content) {
            const ContentId id = *child.content;
            if (id.page >= d.pages.size()) continue;
            parents[{id.page, id.stream, id.mcid}] = self;
            kids += fmt::format("<</Type/MCR/Pg {} 0 R/MCID {}", d.pages[id.page], id.mcid);
            kids += id.stream != 0 ? fmt::format("/Stm {} 0 R>>", id.stream) : std::string(">>");
        } else if (auto n = write_struct_element(d, child, self, parents, depth + 1)) {
            kids += fmt::format("{} 0 R ", *n);
        }
    }
    std::string body = fmt::format("<</Type/StructElem/S/{}/P {} 0 R", node.type, parent);
    if (node.scope) body += fmt::format("/A<</O/Table/Scope/{}>>", *node.scope);
    if (node.alt) body += "/Alt" + syntax::text_string(*node.alt);
    if (node.title) body += "/T" + syntax::text_string(*node.title);
    body += "/K[" + kids + "]>>";
    d.write_object(self, body);
    return self;
}

// The document information dictionary; answers its object.
std::uint32_t write_info(DocumentState& d) {
    const Metadata& meta = d.metadata;
    std::string info = "<<";
    auto entry = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value && !value->empty()) info += fmt::format("/{}{}", key, syntax::text_string(*value));
    };
    entry("Title", meta.title);
    entry("Author", meta.authors);
    entry("Subject", meta.subject);
    entry("Keywords", meta.keywords);
    entry("Creator", meta.creator);
    entry("Producer", meta.producer);
    // A new file is modified when it is made.
    if (meta.created) info += fmt::format("/CreationDate({0})/ModDate({0})", pdf_date(*meta.created));
    info += ">>";
    return d.add(info);
}

// The XMP packet of the metadata, with the PDF/A identification under a profile.
std::string xmp_packet(const Metadata& meta, std::optional<ConformanceProfile> profile) {
    using syntax::xml_escape;
    std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
    xmp += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>application/pdf</dc:format>";
    if (meta.title && !meta.title->empty()) {
        xmp += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*meta.title) + "</rdf:li></rdf:Alt></dc:title>";
    }
    if (meta.authors && !meta.authors->empty()) {
        xmp += "<dc:creator><rdf:Seq><rdf:li>" + xml_escape(*meta.authors) + "</rdf:li></rdf:Seq></dc:creator>";
    }
    if (meta.subject && !meta.subject->empty()) {
        xmp += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*meta.subject) +
               "</rdf:li></rdf:Alt></dc:description>";
    }
    if (meta.language && !meta.language->empty()) {
        xmp += "<dc:language><rdf:Bag><rdf:li>" + xml_escape(*meta.language) + "</rdf:li></rdf:Bag></dc:language>";
    }
    xmp += "</rdf:Description>";
    xmp += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">";
    if (meta.creator && !meta.creator->empty()) xmp += "<xmp:CreatorTool>" + xml_escape(*meta.creator) + "</xmp:CreatorTool>";
    if (meta.created) {
        const std::string date = xmp_date(*meta.created);
        xmp += "<xmp:CreateDate>" + date + "</xmp:CreateDate><xmp:ModifyDate>" + date +
               "</xmp:ModifyDate><xmp:MetadataDate>" + date + "</xmp:MetadataDate>";
    }
    xmp += "</rdf:Description>";
    xmp += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">";
    if (meta.producer && !meta.producer->empty()) xmp += "<pdf:Producer>" + xml_escape(*meta.producer) + "</pdf:Producer>";
    if (meta.keywords && !meta.keywords->empty()) xmp += "<pdf:Keywords>" + xml_escape(*meta.keywords) + "</pdf:Keywords>";
    xmp += "</rdf:Description>";
    if (profile) {
        const std::string_view n = profile_name(*profile);  // "PDF/A-2b"
        const std::string part(n.substr(6, 1));
        const std::string conformance = n.size() > 7 ? std::string(1, static_cast<char>(std::toupper(n[7]))) : "";
        xmp += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>" + part +
               "</pdfaid:part>";
        if (!conformance.empty()) xmp += "<pdfaid:conformance>" + conformance + "</pdfaid:conformance>";
        xmp += "</rdf:Description>";
    }
    xmp += "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return xmp;
}

// The XMP metadata stream, unfiltered (later steps read and rewrite it);
// answers the catalog's entry.
std::string write_metadata(DocumentState& d) {
    const std::uint32_t metadata =
        d.add_stream("/Type/Metadata/Subtype/XML", xmp_packet(d.metadata, d.settings.profile), false);
    return fmt::format("/Metadata {} 0 R", metadata);
}

// Every font used, in order of first use.
std::expected<void, std::string> write_fonts(DocumentState& d) {
    const fontembed::ObjectSink sink{
        [&](std::string_view body) { return d.add(body); },
        [&](std::string_view entries, std::string_view data, bool compress) {
            return d.add_stream(entries, data, compress);
        },
        [&](std::uint32_t object, std::string_view body) { d.write_object(object, body); }};
    for (const FontRef& font : d.font_refs) {
        auto written = d.fonts.at(font.get()).write(sink);
        if (!written) return std::unexpected(written.error());
    }
    return {};
}

// A link annotation's dictionary; none for a link with a rectangle that is
// not finite or a destination page the file doesn't have.
std::optional<std::string> link_annotation(const DocumentState& d, const LinkAnnotation& link) {
    std::string body = "<</Type/Annot/Subtype/Link/F 4/Border[0 0 0]/Rect";
    bool finite = true;
    const Rect& r = link.rect;
    std::string rect = "[";
    finite = syntax::append_number(rect, r.x0) && finite;
    rect += ' ';
    finite = syntax::append_number(rect, r.y0) && finite;
    rect += ' ';
    finite = syntax::append_number(rect, r.x1) && finite;
    rect += ' ';
    finite = syntax::append_number(rect, r.y1) && finite;
    if (!finite) return std::nullopt;
    body += rect + "]";
    if (!link.contents.empty()) body += "/Contents" + syntax::text_string(link.contents);
    if (const std::string* uri = std::get_if<std::string>(&link.target)) {
        body += "/A<</Type/Action/S/URI/URI" + syntax::byte_string(*uri) + ">>";
    } else if (auto dest = page_destination(d, std::get<std::uint32_t>(link.target))) {
        body += "/Dest" + *dest;
    } else {
        return std::nullopt;
    }
    return body + ">>";
}

// The link annotations of every page with links, into the /Annots array
// object each page reserved; in a tagged file each gets its key in the parent
// tree, for the Link element that the structure tree gives it.
void write_annotations(DocumentState& d) {
    const bool tagged = !d.structure.empty();
    for (std::size_t a = 0; a < d.annotations.size(); ++a) {
        const auto& [array, links] = d.annotations[a];
        std::string refs;
        for (const LinkAnnotation& link : links) {
            std::optional<std::string> body = link_annotation(d, link);
            if (!body) continue;
            if (!tagged || a >= d.annotation_pages.size()) {
                refs += fmt::format("{} 0 R ", d.add(*body));
                continue;
            }
            const std::uint32_t key = d.next_struct_parent++;
            body->insert(body->size() - 2, fmt::format("/StructParent {}", key));
            const std::uint32_t object = d.add(*body);
            d.tagged_links.push_back({key, object, d.annotation_pages[a], link.contents});
            refs += fmt::format("{} 0 R ", object);
        }
        d.write_object(array, "[" + refs + "]");
    }
}

// The outline, when one was set; answers the catalog's entry (none when no
// entry leads to a page of the file).
std::string write_outline(DocumentState& d) {
    if (d.outline.empty()) return {};
    const std::uint32_t root = d.reserve();
    const auto [first, last, count] = write_outline_level(d, d.outline, root, 0);
    if (first == 0) {
        d.write_object(root, "<</Type/Outlines/Count 0>>");
        return {};
    }
    d.write_object(root, fmt::format("<</Type/Outlines/First {} 0 R/Last {} 0 R/Count {}>>", first, last, count));
    return fmt::format("/Outlines {} 0 R", root);
}

// The structure tree and its parent tree, when there are elements or marked
// content; answers the catalog's entries.
std::string write_structure(DocumentState& d) {
    if (d.structure.empty() && d.marked_streams.empty()) return {};
    const std::uint32_t root = d.reserve();
    const std::uint32_t document = d.reserve();
    StructParents parents;
    std::string kids;
    for (const StructNode& node : d.structure) {
        if (auto n = write_struct_element(d, node, document, parents, 0)) kids += fmt::format("{} 0 R ", *n);
    }
    // Links: each annotation as the object of a Link element.
    std::string link_nums;
    for (const DocumentState::TaggedLink& link : d.tagged_links) {
        if (link.page >= d.pages.size()) continue;
        const std::uint32_t element = d.reserve();
        std::string body = fmt::format("<</Type/StructElem/S/Link/P {} 0 R/Pg {} 0 R", document, d.pages[link.page]);
        if (!link.contents.empty()) body += "/Alt" + syntax::text_string(link.contents);
        body += fmt::format("/K[<</Type/OBJR/Obj {} 0 R/Pg {} 0 R>>]>>", link.object, d.pages[link.page]);
        d.write_object(element, body);
        kids += fmt::format("{} 0 R ", element);
        link_nums += fmt::format(" {} {} 0 R", link.key, element);
    }
    d.write_object(document, fmt::format("<</Type/StructElem/S/Document/P {} 0 R/K[{}]>>", root, kids));
    std::string nums;
    std::sort(d.marked_streams.begin(), d.marked_streams.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    for (const DocumentState::MarkedStream& marked : d.marked_streams) {
        std::string array;
        for (std::uint32_t mcid = 0; mcid < marked.marks; ++mcid) {
            const auto found = parents.find({marked.page, marked.stream, mcid});
            array += found == parents.end() ? "null " : fmt::format("{} 0 R ", found->second);
        }
        nums += fmt::format("{}[{}]", marked.key, array);
    }
    nums += link_nums;
    d.write_object(root, fmt::format("<</Type/StructTreeRoot/K {} 0 R/ParentTree<</Nums[{}]>>/ParentTreeNextKey {}>>",
                                     document, nums, d.next_struct_parent));
    return fmt::format("/StructTreeRoot {} 0 R/MarkInfo<</Marked true>>", root);
}

// The sRGB output intent of a conformance profile; answers the catalog's
// entry (none without a profile).
std::expected<std::string, std::string> write_output_intent(DocumentState& d) {
    if (!d.settings.profile) return std::string();
    const std::vector<std::uint8_t> icc = write::srgb_profile();
    if (icc.empty()) return std::unexpected(std::string("the sRGB output profile could not be made"));
    const std::uint32_t icc_object =
        d.add_stream("/N 3", std::string_view(reinterpret_cast<const char*>(icc.data()), icc.size()), true);
    return fmt::format(
        "/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB IEC61966-2.1)"
        "/Info(sRGB IEC61966-2.1)/DestOutputProfile {} 0 R>>]",
        icc_object);
}

// The catalog (object 1) with the entries of the parts it names, and the
// flat page tree (object 2).
void write_catalog_and_pages(DocumentState& d, std::string_view entries) {
    std::string catalog = fmt::format("<</Type/Catalog/Pages 2 0 R{}", entries);
    const std::optional<std::string>& language = d.metadata.language;
    if (language && !language->empty()) catalog += "/Lang" + syntax::text_string(*language);
    catalog += ">>";
    d.write_object(1, catalog);
    std::string kids;
    kids.reserve(d.pages.size() * 10);
    for (const std::uint32_t page : d.pages) fmt::format_to(std::back_inserter(kids), "{}{} 0 R", kids.empty() ? "" : " ", page);
    d.write_object(2, fmt::format("<</Type/Pages/Kids[{}]/Count {}>>", kids, d.pages.size()));
}

// The cross-reference table of every object and the trailer, whose /ID is a
// hash of the body.
void write_xref_and_trailer(DocumentState& d, std::uint32_t info_object) {
    d.write_pending();
    const std::string id = syntax::hash_hex(std::string_view(reinterpret_cast<const char*>(d.out.data()), d.out.size()));
    std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", d.offsets.size() + 1);
    table.reserve(table.size() + d.offsets.size() * 20);
    for (const std::size_t offset : d.offsets) {
        // An offset in ten digits, then " 00000 n \n" (one past ten digits is written whole).
        if (offset > 9999999999U) {
            table += fmt::format("{:010} 00000 n \n", offset);
            continue;
        }
        char entry[20];
        std::size_t rest = offset;
        for (int i = 9; i >= 0; --i) {
            entry[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        std::memcpy(entry + 10, " 00000 n \n", 10);
        table.append(entry, sizeof entry);
    }
    const std::size_t xref = d.out.size();
    d.put(table);
    d.put(fmt::format("trailer\n<</Size {}/Root 1 0 R/Info {} 0 R/ID[<{}><{}>]>>\nstartxref\n{}\n%%EOF\n",
                      d.offsets.size() + 1, info_object, id, id, xref));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> Document::finish() && {
    DocumentState& d = *state_;
    if (d.fault) return std::unexpected(*d.fault);
    const std::optional<ConformanceProfile> profile = d.settings.profile;
    if (profile && d.device_cmyk && !d.settings.cmyk_profile) {
        return std::unexpected(fmt::format("{}: device CMYK colour is used without a CMYK output intent",
                                           profile_name(*profile)));
    }
    const std::uint32_t info_object = write_info(d);
    std::string catalog_entries = write_metadata(d);
    if (auto fonts = write_fonts(d); !fonts) return std::unexpected(fonts.error());
    write_annotations(d);
    catalog_entries += write_outline(d);
    catalog_entries += write_structure(d);
    const auto intent = write_output_intent(d);
    if (!intent) return std::unexpected(intent.error());
    catalog_entries += *intent;
    std::map<std::string, std::uint32_t>().swap(d.shared_objects);
    write_catalog_and_pages(d, catalog_entries);
    write_xref_and_trailer(d, info_object);
    return std::move(d.out);
}

}  // namespace tovel_pdf
