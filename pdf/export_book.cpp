// Booklets (printer spreads in booklet order) and merging finished PDF files.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "pdf/export.hpp"
#include "pdf/pdfx.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace velmora_pdf::export_ {

// Makes booklets from a document and joins finished PDF files into one. A booklet starts from the
// page pairs worked out here; booklet_inner then draws each pair on one wide sheet through a
// single Exporter, shifting and clipping the page's spread for each half. A merge turns each
// listed source page into a form on a new page, adds the document information and metadata, writes
// the file and, under a standard, checks the written bytes. The two ways share document_info and
// otherwise run apart. Both public entries run their work inside guard.
std::vector<std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>> booklet_sheets(std::uint64_t pages,
                                                                                                  BookletKind kind) {
    std::vector<std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>> out;
    // Turns a page number past the end into a blank half, so the pairing below can count in whole
    // sheets without looking at the page count again.
    auto page = [&](std::uint64_t p) { return p < pages ? std::optional(p) : std::nullopt; };
    if (kind == BookletKind::TwoUpConsecutive) {
        // Five pages give (0,1), (2,3) and (4,none): an odd count leaves the last right half
        // blank.
        for (std::uint64_t k = 0; 2 * k < pages; ++k) out.emplace_back(page(2 * k), page(2 * k + 1));
        return out;
    }
    // A folded sheet carries four pages, so the count is rounded up to a multiple of four; the
    // added numbers become blanks. Six pages give m = 8, and no pages give 0 and an empty plan.
    const std::uint64_t m = (pages + 3) / 4 * 4;
    for (std::uint64_t i = 0; i < m / 2; ++i) {
        // The two pages of a sheet side always add up to m - 1, counting inwards from both ends.
        // Six pages give (none,0), (1,none), (5,2) and (3,4).
        const std::uint64_t j = m - 1 - i;
        // Even steps are the front of a paper sheet and odd ones its back. The lower page lies on
        // the right in front and on the left behind, so that consecutive pages fall back to back
        // once the paper is turned over.
        if (i % 2 == 0) {
            out.emplace_back(page(j), page(i));
        } else {
            out.emplace_back(page(i), page(j));
        }
    }
    return out;
}

namespace {

// Draws the plan of booklet_sheets sheet by sheet and returns the file with its report. It fails
// with "nothing to export" for a document without pages or without a usable sheet size, and with a
// write error when the work is stopped.
std::expected<ExportReport, PdfError> booklet_inner(const velmora_doc::Document& doc,
                                                    velmora_compose::cache::Cache& cache,
                                                    const BookletOptions& booklet) {
    const std::uint64_t count = doc.page_count();
    if (count == 0) return std::unexpected(PdfError::nothing_to_export());
    // The Exporter keeps references to these options, the document and the cache, so all three
    // have to outlive it.
    PdfOptions options;
    // A given title wins even when it is empty; the document's own title is used only when none
    // was given.
    const std::string title = booklet.title ? *booklet.title : doc.title;
    auto config = tovel_pdf::write::configuration(tovel_pdf::PdfVersion::V17, std::nullopt);
    if (!config) return std::unexpected(PdfError(config.error()));
    tovel_pdf::write::WriterSettings settings;
    settings.configuration = *config;
    settings.compress_content_streams = options.compress_streams;
    settings.cmyk_groups = doc.settings->blend_space == velmora_doc::BlendSpace::Cmyk;
    tovel_pdf::write::Writer writer =
        tovel_pdf::write::Writer::new_with_language(settings, document_info(options, title), std::nullopt);
    Exporter exporter(doc, cache, options, false, true, tovel_pdf::PdfVersion::V17);
    // Points into the writer, so it is set before the first spread is drawn, and the writer must
    // not be moved while sheets are still being drawn.
    exporter.writer_document = &writer.document();

    // The largest page width and height of the whole document set one size for all sheets, which
    // keeps the fold at the same place on each. Pages of 400 by 600 and 420 by 595 give halves of
    // 420 by 600.
    double w = 0.0;
    double h = 0.0;
    for (const auto& spread : doc.spreads) {
        for (const velmora_doc::page::Page& p : spread->pages) {
            if (!std::isnan(p.width)) w = std::max(w, p.width);
            if (!std::isnan(p.height)) h = std::max(h, p.height);
        }
    }
    // A negative gap counts as 0, and so does NaN, since the comparison is false for it.
    const double gap = booklet.space_between > 0.0 ? booklet.space_between : 0.0;
    const auto sheet_w = static_cast<float>(2.0 * w + gap);
    const auto sheet_h = static_cast<float>(h);
    // Stops an infinite gap or page size, and a document whose pages have no width or height above
    // 0, before any page is started.
    if (!std::isfinite(sheet_w) || !std::isfinite(sheet_h) || sheet_w <= 0.0f || sheet_h <= 0.0f) {
        return std::unexpected(PdfError::nothing_to_export());
    }

    const auto plan = booklet_sheets(count, booklet.kind);
    for (const auto& [left, right] : plan) {
        // Looked at once per sheet, so a stop takes effect between sheets; what was drawn so far
        // is dropped with the writer.
        if (base::cancel::ending()) return std::unexpected(PdfError::write(std::string(base::cancel::kStoppedText)));
        tovel_pdf::PageSettings page_settings;
        page_settings.width = sheet_w;
        page_settings.height = sheet_h;
        tovel_pdf::Page pdf_page = writer.document().start_page(page_settings);
        tovel_pdf::Surface& surface = pdf_page.surface();
        for (const auto& [which, is_left] : {std::pair{left, true}, std::pair{right, false}}) {
            // A blank half gets no drawing at all and stays empty paper.
            if (!which) continue;
            const auto located = doc.locate_page(*which);
            if (!located) continue;
            const velmora_doc::page::Page& p = doc.spreads[located->first]->pages[located->second];
            // Both pages sit against the gap in the middle, and a narrower page leaves its spare
            // room at the outer edge. Taking off p.x moves the page from its place in the spread.
            // With w = 420 and a gap of 20, a left page 400 wide at p.x = 400 gets x = -380 and
            // covers 20 to 420; as a right page it gets x = 40 and starts at 440.
            const double x = (is_left ? w - p.width : w + gap) - p.x;
            // Centres a lower page in the sheet height: 595 in 600 is moved by 2.5.
            const double y = (h - p.height) / 2.0;
            // In spread coordinates, as the transform is pushed before the clip. It holds the page
            // alone, without bleed.
            const velmora_geom::Rect area{p.x, 0.0, p.x + p.width, p.height};
            // The sheet box and name describe the page about to be drawn, so they are set anew
            // before each call of spread; the name is what missing glyph warnings list.
            exporter.sheet_box = area;
            exporter.sheet_name = doc.page_name(*which);
            surface.push_transform(tovel_pdf::Transform::translate(static_cast<float>(x), static_cast<float>(y)));
            // The exporter draws the whole spread, so the clip hides the neighbouring pages.
            // Without a clip path nothing is drawn, and only the transform is taken off below.
            if (auto clip = tovel_pdf::PathBuilder::rect({static_cast<float>(area.x0), static_cast<float>(area.y0),
                                                          static_cast<float>(area.x1), static_cast<float>(area.y1)})) {
                surface.push_clip_path(*clip, tovel_pdf::FillRule::NonZero);
                exporter.spread(surface, located->first);
                surface.pop();
            }
            // Takes off the transform pushed for this half; the clip has its own pop above. Left
            // in place, it would also shift the right half.
            surface.pop();
        }
        surface.finish();
        pdf_page.finish();
    }
    // Run after the last sheet, because placed files are met only while the spreads are drawn, and
    // before the writer is used up by finish.
    if (auto checked = exporter.check_placed_versions(); !checked) return std::unexpected(checked.error());
    auto bytes = std::move(writer).finish();
    if (!bytes) return std::unexpected(PdfError(bytes.error()));
    ExportReport report;
    report.bytes = std::move(*bytes);
    // Counts sheet sides, not document pages: six pages as a saddle-stitched booklet report 4.
    report.pages = plan.size();
    // Asked for only now, when the missing characters of all sheets have been gathered, and added
    // before the warnings are copied to the report.
    if (std::optional<std::string> missing = exporter.missing_glyph_warning()) exporter.warn(std::move(*missing));
    for (std::string& warning : exporter.warnings) {
        // A spread of two pages is drawn once for each of them, so the same warning can come up
        // twice. The first one is kept and the order stays.
        if (std::find(report.warnings.begin(), report.warnings.end(), warning) == report.warnings.end()) {
            report.warnings.push_back(std::move(warning));
        }
    }
    return report;
}

// Each field is padded with zeros to its fixed width, so month 3 is written 03; the Z marks the
// time as UTC.
std::string merge_date_text(const tovel_pdf::PdfDateTime& t) {
    return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Goes through the text once, character by character, so the ampersands it adds are not escaped
// again: "a<b & c" becomes "a&lt;b &amp; c". Bytes of multi-byte UTF-8 characters pass unchanged.
std::string merge_xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The XMP packet of a merged book: its title, creator, producer and dates,
// and the PDF/A identification under PDF/A-2b.
std::string merge_xmp(const tovel_pdf::write::DocumentInfo& info, bool a2b) {
    std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                      "<dc:format>application/pdf</dc:format>";
    if (info.title && !info.title->empty()) {
        xmp += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + merge_xml_escaped(*info.title) +
               "</rdf:li></rdf:Alt></dc:title>";
    }
    xmp += "</rdf:Description><rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">";
    xmp += "<xmp:CreatorTool>" + merge_xml_escaped(info.creator) + "</xmp:CreatorTool>";
    // All three dates are the one creation time, the same that merge_inner puts into the
    // information dictionary, so the two records agree.
    if (info.created) {
        const tovel_pdf::PdfDateTime& t = *info.created;
        const std::string date =
            fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
        xmp += "<xmp:CreateDate>" + date + "</xmp:CreateDate><xmp:ModifyDate>" + date +
               "</xmp:ModifyDate><xmp:MetadataDate>" + date + "</xmp:MetadataDate>";
    }
    xmp += "</rdf:Description><rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">";
    xmp += "<pdf:Producer>" + merge_xml_escaped(info.producer) + "</pdf:Producer></rdf:Description>";
    if (a2b) {
        xmp += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
               "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>";
    }
    xmp += "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return xmp;
}

// A box of a source page moved by the page's media origin; none when the page has none of its own.
std::optional<QPDFObjectHandle> merge_box(QPDFObjectHandle page, const std::string& key,
                                          const QPDFObjectHandle::Rectangle& media) {
    // Only the page's own entry is looked up, not one inherited from the page tree; a missing or
    // malformed box gives none.
    QPDFObjectHandle box = page.getKey(key);
    if (!box.isRectangle()) return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    // The new page starts at 0,0, so the box is moved by the lower left corner of the source's
    // media box. With media from (10, 20), a trim corner at (19, 29) becomes (9, 9).
    return QPDFObjectHandle::newArray(
        QPDFObjectHandle::Rectangle(r.llx - media.llx, r.lly - media.lly, r.urx - media.llx, r.ury - media.lly));
}

// Builds the joined file in memory: pages first, then information and metadata, then the output
// intent of PDF/A-2b, then the writing and the checks. One source that can't be opened fails the
// whole merge.
std::expected<std::vector<std::uint8_t>, PdfError> merge_inner(std::span<const MergeInput> inputs,
                                                               const std::optional<std::string>& title,
                                                               Standard standard) {
    QPDF out;
    out.setSuppressWarnings(true);
    out.emptyPDF();
    QPDFPageDocumentHelper pages(out);
    // The sources stay open until the merged file is written: copied streams
    // read their data from them.
    std::vector<std::unique_ptr<QPDF>> sources;
    std::size_t copied = 0;
    for (const MergeInput& input : inputs) {
        auto source = std::make_unique<QPDF>();
        source->setSuppressWarnings(true);
        try {
            // qpdf reads the bytes where they are, without a copy of its own, so the inputs must
            // stay alive until the merged file is written.
            source->processMemoryFile("chapter", reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size(),
                                      "");
        } catch (const QPDFExc& e) {
            return std::unexpected(PdfError::write(e.getMessageDetail()));
        } catch (const std::exception& e) {
            return std::unexpected(PdfError::write(e.what()));
        }
        std::vector<QPDFPageObjectHelper> source_pages = QPDFPageDocumentHelper(*source).getAllPages();
        // The sizes decide how many pages are made, not the source. Three sizes for a file of two
        // pages give a blank third page; two sizes for three pages leave the third out.
        for (std::size_t i = 0; i < input.sizes.size(); ++i) {
            // NaN and sides below 1 become 1 point, so 0.4 gives 1. Positive infinity passes and
            // ends the merge just below.
            auto side = [](float v) { return std::isnan(v) ? 1.0f : std::max(v, 1.0f); };
            const float width = side(input.sizes[i][0]);
            const float height = side(input.sizes[i][1]);
            if (std::isinf(width) || std::isinf(height)) return std::unexpected(PdfError::nothing_to_export());
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            std::string content;
            std::optional<QPDFObjectHandle> trim;
            std::optional<QPDFObjectHandle> bleed;
            if (i < source_pages.size()) {
                // The whole media box is drawn 1:1, bleed included, and the boxes keep their places on it.
                QPDFObjectHandle source_form = source_pages[i].getFormXObjectForPage(true);
                QPDFObjectHandle media_box = source_pages[i].getMediaBox(true);
                if (media_box.isRectangle()) {
                    const QPDFObjectHandle::Rectangle media = media_box.getArrayAsRectangle();
                    // qpdf takes the form's box from the trim box when the page has one, which
                    // would cut the bleed away. It is replaced before the form is copied, since a
                    // later change to the source would not reach the copy.
                    source_form.replaceKey("/BBox", QPDFObjectHandle::newArray(media));
                    trim = merge_box(source_pages[i].getObjectHandle(), "/TrimBox", media);
                    bleed = merge_box(source_pages[i].getObjectHandle(), "/BleedBox", media);
                }
                // Brings over the form with all it refers to, such as fonts and images, so the new
                // page's resources need just this one name.
                QPDFObjectHandle form = out.copyForeignObject(source_form);
                QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
                xobjects.replaceKey("/Fx0", form);
                resources.replaceKey("/XObject", xobjects);
                QPDFPageObjectHelper placed(source_pages[i]);
                // Fits the form into the page rectangle, shrinking or enlarging it as needed and
                // keeping its proportions. When the listed size equals the media box, the scale is
                // 1.
                content = placed.placeFormXObject(form, "/Fx0", QPDFObjectHandle::Rectangle(0, 0, width, height), true,
                                                  true, true);
            }
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
            if (trim) page.replaceKey("/TrimBox", *trim);
            if (bleed) page.replaceKey("/BleedBox", *bleed);
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
            // The false adds the page at the end, which keeps the order of the inputs and of their
            // sizes.
            pages.addPage(out.makeIndirectObject(page), false);
            ++copied;
        }
        sources.push_back(std::move(source));
    }
    if (copied == 0) return std::unexpected(PdfError::nothing_to_export());

    // Read once and used for both the information dictionary and the XMP packet, so title,
    // creator, producer and time are the same in both.
    const tovel_pdf::write::DocumentInfo info = document_info(PdfOptions{}, title.value_or(""));
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    if (info.title) dict.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(*info.title));
    dict.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(info.creator));
    dict.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(info.producer));
    if (info.created) {
        dict.replaceKey("/CreationDate", QPDFObjectHandle::newString(merge_date_text(*info.created)));
        dict.replaceKey("/ModDate", QPDFObjectHandle::newString(merge_date_text(*info.created)));
    }
    out.getTrailer().replaceKey("/Info", out.makeIndirectObject(dict));
    const bool a2b = standard == Standard::PdfA2b;
    const bool x4 = standard == Standard::PdfX4;
    QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&out, merge_xmp(info, a2b));
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    out.getRoot().replaceKey("/Metadata", metadata);

    if (a2b) {
        const std::vector<std::uint8_t> icc = tovel_pdf::write::srgb_profile();
        if (icc.empty()) return std::unexpected(PdfError::write("the sRGB output profile could not be made"));
        QPDFObjectHandle profile =
            QPDFObjectHandle::newStream(&out, std::string(reinterpret_cast<const char*>(icc.data()), icc.size()));
        // The number of colour components in the profile: three for RGB.
        profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
        QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
        intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
        // PDF/A-2 uses the same subtype name as PDF/A-1.
        intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
        intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
        intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
        intent.replaceKey("/DestOutputProfile", profile);
        QPDFObjectHandle intents = QPDFObjectHandle::newArray();
        intents.appendItem(intent);
        out.getRoot().replaceKey("/OutputIntents", intents);
    }

    // The chapters are 1.7 files (transparency groups among them): so is the
    // book; PDF/X-4 chapters are 1.6, and so is their book.
    QPDFWriter writer(out);
    if (x4) {
        writer.forcePDFVersion("1.6");
    } else {
        writer.setMinimumPDFVersion("1.7");
    }
    writer.setOutputMemory();
    // Derives the file's ID from its content instead of from the clock; it has to be set before
    // write.
    writer.setDeterministicID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    std::vector<std::uint8_t> bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
    std::vector<std::string> problems;
    if (x4) {
        // Works on the written bytes and returns a new file with the PDF/X-4 additions, so the
        // check comes after it and sees the final bytes.
        auto labelled = pdfx::make_pdfx4(bytes, title.value_or(""));
        if (!labelled) return std::unexpected(PdfError::write("PDF/X-4: the output intent couldn't be added"));
        bytes = std::move(*labelled);
        problems = pdfx::check_pdfx4(bytes);
    } else if (a2b) {
        problems = pdfx::check_pdfa2b(bytes);
    }
    // The list stays empty without a standard. Otherwise all the problems go into one message,
    // parted by semicolons, and no bytes are returned.
    if (!problems.empty()) {
        std::string listed;
        for (const std::string& problem : problems) listed += (listed.empty() ? "" : "; ") + problem;
        return std::unexpected(
            PdfError::write(fmt::format("the joined file isn't {}: {}", x4 ? "PDF/X-4" : "PDF/A-2b", listed)));
    }
    return bytes;
}

}  // namespace

std::expected<ExportReport, PdfError> export_booklet(const velmora_doc::Document& doc,
                                                     velmora_compose::cache::Cache& cache,
                                                     const BookletOptions& options) {
    return tovel_pdf::write::guard([&] { return booklet_inner(doc, cache, options); });
}

std::expected<std::vector<std::uint8_t>, PdfError> merge_pdfs(std::span<const MergeInput> inputs,
                                                              const std::optional<std::string>& title,
                                                              Standard standard) {
    // Errors on opening a source are already turned into a result by merge_inner. Exceptions qpdf
    // throws later, while pages are copied or the file is written, leave it and reach guard.
    return tovel_pdf::write::guard([&] { return merge_inner(inputs, title, standard); });
}

}  // namespace velmora_pdf::export_
