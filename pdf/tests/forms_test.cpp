// Form fields and media appended to finished files, and PDF/X-4 output and
// its check, judged with qpdf and Poppler.
#include <gtest/gtest.h>

#include "doc/document/assets.hpp"
#include "pdf/forms.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/tests/helpers.hpp"
#include "pdf/transitions.hpp"

namespace {

using namespace velmora_pdf;
using namespace velmora_pdf::testing;
using velmora_doc::item::FieldKind;
using Bytes = std::vector<std::uint8_t>;

// Objects are numbered by their place in the list, starting at 1; the references in the tests
// below rely on that.
Bytes forms_fixture(const std::vector<std::string>& objects, const std::string& trailer_extra = "") {
    return handmade_pdf(objects, trailer_extra, true, "1.6");
}

// The file name goes at the end of the command, so a tool that needs an argument after it can't be
// run through here. The scratch file has to live until the tool is done. A run that fails gives an
// empty string, in which a search for expected text finds nothing.
std::string run_on(const Bytes& bytes, const std::string& command) {
    base::testing::ScratchFile file(".pdf");
    file.write(bytes);
    return base::testing::run_tool(command + " " + file.quoted()).value_or("");
}

// The box of 20 × 20 pt is the base of the check-box drawing expected below. Sheets count from
// zero. Options, multiline and required are left for the test to set.
forms::Field field(FieldKind kind, std::string name, std::string value, std::size_t sheet = 0) {
    forms::Field f;
    f.kind = kind;
    f.name = std::move(name);
    f.value = std::move(value);
    f.sheet = sheet;
    f.rect = {100, 100, 120, 120};
    return f;
}

TEST(Forms, FieldsThroughQpdf) {
    // Page 4 has an inline annotation array with one link in it.
    const Bytes in = forms_fixture({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>",
                                    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]>>",
                                    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]/Annots[5 0 R]>>",
                                    "<</Type/Annot/Subtype/Link/Rect[0 0 10 10]/Border[0 0 0]>>"});
    // A check box is on for "Yes" and off for both an empty value and "Off". The last field names
    // sheet 7 of a file with two pages, so it has no page to go to.
    std::vector<forms::Field> fields{field(FieldKind::CheckBox, "yes", "Yes"), field(FieldKind::CheckBox, "empty", ""),
                                     field(FieldKind::CheckBox, "off", "Off"),
                                     field(FieldKind::TextField, "caf\xC3\xA9", "", 1),
                                     field(FieldKind::ComboBox, "pick (one)", "b", 1),
                                     field(FieldKind::TextField, "beyond", "", 7)};
    // These indexes follow the order of the list above: 3 is the text field with the accent and 4
    // is the combo box.
    fields[3].multiline = fields[3].required = true;
    fields[4].options = {"a", "b"};
    const auto out = forms::add_fields(in, fields, {});
    ASSERT_TRUE(out);
    // The fields are added as an update behind the original bytes. Those must not move, because
    // the old cross-reference table still points into them by offset.
    ASSERT_TRUE(std::equal(in.begin(), in.end(), out->begin()));
    const std::string text = text_of(*out);
    // A name outside ASCII is written as UTF-16 in hex with the FEFF mark in front: c, a, f and
    // then 00E9 for the accented letter. The ASCII name in the next check stays a plain string,
    // with its parentheses escaped because they would otherwise count as string delimiters.
    EXPECT_NE(text.find("/T<FEFF00630061006600E9>"), std::string::npos);
    EXPECT_NE(text.find("/T(pick \\(one\\))"), std::string::npos);
    // Field flags add up: 4096 for multiline and 2 for required make 4098. The 131072 of the
    // choice field marks it as a combo box; without it a reader would show a list box.
    EXPECT_NE(text.find("/FT/Tx/Ff 4098/"), std::string::npos);
    EXPECT_NE(text.find("/FT/Ch/Ff 131072/Opt[(a) (b)]/V(b)"), std::string::npos);
    // The frame is drawn 1 pt wide and half a point inside the edge, so 20 pt leave 19 for the
    // rectangle and the line isn't cut off. The tick goes down from the left and then up to the
    // right, since y grows upwards in PDF.
    EXPECT_NE(text.find("stream\n0.45 G 1 w 0.5 0.5 19.00 19.00 re S 0 G 2.40 w 1 J 1 j 4.40 10.40 m 8.40 5.60 l "
                        "15.60 15.20 l S\nendstream"),
              std::string::npos);
    EXPECT_NE(text.find("/T(yes)"), std::string::npos);
    // A field without a page is dropped quietly; the call still succeeds and the other fields are
    // written.
    EXPECT_EQ(text.find("(beyond)"), std::string::npos);
    // The page with an inline array keeps its link first.
    const auto page = transitions::object(*out, 4);
    ASSERT_TRUE(page);
    // The file now holds two versions of object 4, so the newest has to be looked up by number and
    // not searched for by its text.
    const std::string body = text.substr(page->first, page->second - page->first);
    // The space after the link's reference matters: the original array closes right there with a
    // bracket, so a match proves that more entries follow the link.
    EXPECT_NE(body.find("/Annots[5 0 R "), std::string::npos) << body;
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP();
    EXPECT_TRUE(qpdf_clean(*out));
    const std::string json = run_on(*out, "qpdf --json --json-key=acroform");
    // Check-box states, as qpdf reads them.
    auto state_of = [&](std::string_view name) {
        const auto at = json.find(fmt::format("\"fullname\": \"{}\"", name));
        if (at == std::string::npos) return std::string("missing");
        // Within a field qpdf prints the annotation before the full name, so the state is searched
        // backwards from the name. Searching forwards would find the state of the next field.
        const auto value = json.rfind("\"appearancestate\": \"", at);
        // 20 is the length of the key text searched for, up to and including the quote that opens
        // the value.
        const auto start = value + 20;
        return json.substr(start, json.find('"', start) - start);
    };
    EXPECT_EQ(state_of("yes"), "/On");
    EXPECT_EQ(state_of("empty"), "/Off");
    EXPECT_EQ(state_of("off"), "/Off");
    EXPECT_NE(json.find("\"fullname\": \"caf\xC3\xA9\""), std::string::npos);
    const std::string annots = run_on(*out, "qpdf --show-object=4");
    EXPECT_NE(annots.find("/Annots [ 5 0 R "), std::string::npos) << annots;
}

// Text, choice and signature fields carry their own appearance: a white box in a grey frame with the value
// in Helvetica (a multiline text line by line, a list box's options with the chosen one on a band), so every
// reader draws them alike; a value Helvetica's bytes can't write is left to the reader.
TEST(Forms, FieldsCarryTheirAppearances) {
    const Bytes in = forms_fixture({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]>>"});
    // The first value is split into two literals because the e after the accent is a hex digit and
    // would otherwise be read as part of the escape. The last value is two Greek letters, which
    // Helvetica's encoding here has no bytes for.
    std::vector<forms::Field> fields{field(FieldKind::TextField, "name", "Ren\xC3\xA9" "e (Jo)"),
                                     field(FieldKind::TextField, "notes", "One\nTwo"),
                                     field(FieldKind::ComboBox, "size", "b"), field(FieldKind::ListBox, "list", "b"),
                                     field(FieldKind::Signature, "sign", ""),
                                     field(FieldKind::TextField, "greek", "\xCE\xB1\xCE\xB2")};
    // The boxes are 100 × 30 pt, which gives the BBox of 100.00 by 30.00 and the frame of 99.00 by
    // 29.00 expected below.
    for (forms::Field& f : fields) f.rect = {100, 100, 200, 130};
    fields[1].multiline = true;
    fields[2].options = fields[3].options = {"a", "b"};
    const auto out = forms::add_fields(in, fields, {});
    ASSERT_TRUE(out);
    const std::string text = text_of(*out);
    // Each field's body and the content of the appearance it names.
    const auto appearance_of = [&](std::string_view name) -> std::optional<std::string> {
        const std::size_t at = text.find(fmt::format("/T({})", name));
        if (at == std::string::npos) return std::nullopt;
        // The body is cut from the field's name to the end of its object, so the reference to the
        // appearance is found only if it comes after the name.
        const std::size_t end = text.find("endobj", at);
        const std::string body = text.substr(at, end - at);
        const auto ap = transitions::int_after(body, "/AP<</N");
        // No reference at all gives an empty result, while a reference to an object that can't be
        // found gives a text of its own. That way the Greek field's check can't pass because of a
        // broken reference.
        if (!ap) return std::nullopt;
        const auto located = transitions::object(*out, *ap);
        if (!located) return std::string("(no object)");
        return text.substr(located->first, located->second - located->first);
    };
    struct Case {
        std::string_view name;
        std::vector<std::string_view> shown;
    };
    // The accented letter is two bytes in the value but a single byte, E9, in the drawn text. In
    // the list box the band's colour has to come between (a) and (b), so the band belongs to the
    // chosen line and lies under its text. The signature has no value, so just its frame is
    // checked.
    const Case cases[] = {
        {"name", {"(Ren\xE9" "e \\(Jo\\)) Tj"}},
        {"notes", {"(One) Tj", "(Two) Tj"}},
        {"size", {"(b) Tj"}},
        {"list", {"(a) Tj", "0.6 0.75 0.95 rg", "(b) Tj"}},
        {"sign", {"0.45 G 1 w 0.5 0.5 99.00 29.00 re S"}},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> shown = appearance_of(c.name);
        ASSERT_TRUE(shown) << c.name;
        EXPECT_NE(shown->find("/Subtype/Form/BBox[0 0 100.00 30.00]/Resources<</Font<</Helv"), std::string::npos)
            << *shown;
        std::size_t at = 0;
        for (const std::string_view part : c.shown) {
            // Each search starts at the previous match, so the parts have to appear in the order
            // listed, which is also the order they are painted in.
            at = shown->find(part, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << part << " in " << *shown;
            if (at == std::string::npos) break;
        }
    }
    EXPECT_FALSE(appearance_of("greek")) << "a value Helvetica can't write has no appearance of its own";
    // This entry asks the reader to build appearances itself, which the Greek field depends on.
    EXPECT_NE(text.find("/NeedAppearances true"), std::string::npos);
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP();
    EXPECT_TRUE(qpdf_clean(*out));
}

TEST(Forms, MediaAndNothingToAdd) {
    const Bytes in = forms_fixture({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]>>"});
    // With neither fields nor media the bytes come back as they went in, without an empty update
    // at the end.
    EXPECT_EQ(forms::add_fields(in, {}, {}), in);
    forms::Media m;
    m.name = "clip.mp4";
    m.media_type = "video/mp4";
    m.bytes = {1, 2, 3, 4};
    m.rect = {10, 10, 110, 60};
    m.play_on_page_load = true;
    m.loop = true;
    const auto out = forms::add_fields(in, {}, std::vector<forms::Media>{m});
    ASSERT_TRUE(out);
    const std::string text = text_of(*out);
    // The slash of the media type would start a new PDF name, so it is written as #2F. The length
    // is that of the four bytes given above.
    EXPECT_NE(text.find("/Subtype/video#2Fmp4/Length 4"), std::string::npos);
    // F 4 is the print flag of an annotation, and P names the page it sits on, object 3.
    EXPECT_NE(text.find("/Subtype/Screen/Rect[10.00 10.00 110.00 60.00]/P 3 0 R/F 4/T(clip.mp4)"), std::string::npos);
    // A repeat count of 0 means play without end, which is how the loop option is written; C false
    // hides the player's controls.
    EXPECT_NE(text.find("/P<</BE<</C false/RC 0>>>>"), std::string::npos);
    // PO runs its action when the page opens, and OP 0 plays the rendition, object 6, in the
    // annotation, object 7. Both are new numbers, as the input ends at 3.
    EXPECT_NE(text.find("/AA<</PO<</S/Rendition/OP 0/AN 7 0 R/R 6 0 R>>>>"), std::string::npos);
    // Media needs an annotation but no form, so the catalog gets no form entry.
    EXPECT_EQ(text.find("/AcroForm"), std::string::npos);
    if (base::testing::have_tool("qpdf")) {
        EXPECT_TRUE(qpdf_clean(*out));
    }
}

// Collecting from a document: a media frame whose asset has no bytes gives
// nothing; a field over two pages of a spread is written on each sheet.
TEST(Forms, CollectFromTheDocument) {
    velmora_doc::Document doc = facing_pages(3);
    // The box runs from 560 to 660 and the page edge lies at 612, so 52 pt fall on the left page
    // and 48 pt on the right.
    velmora_doc::item::Item box = rect_item(doc, {560, 100, 660, 140});
    box.form_field = velmora_doc::item::FormField{FieldKind::TextField, "across", "", {}, false, false, 0.0};
    place(doc, 1, box);
    velmora_doc::Asset asset;
    asset.name = "empty.mp4";
    asset.mime = "video/mp4";
    asset.id = doc.take_id();
    // The asset has a link to a file that isn't there and no bytes, so there is nothing to embed
    // for its frame.
    asset.link = "/nowhere/empty.mp4";
    const auto id = velmora_doc::assets::insert_asset(doc.assets, asset);
    ASSERT_TRUE(id);
    velmora_doc::item::Item media = rect_item(doc, {100, 300, 200, 400});
    velmora_doc::item::Graphic graphic;
    graphic.asset = *id;
    media.content = graphic;
    media.media = velmora_doc::item::MediaOptions{};
    place(doc, 1, media);
    PdfOptions options = plain_options();
    // Media is switched on here, so that the missing entry has to come from the missing bytes and
    // not from the option.
    options.media = true;
    const auto sheets = export_::sheets(doc, options);
    ASSERT_TRUE(sheets);
    const auto fields = forms::collect(doc, *sheets);
    ASSERT_EQ(fields.size(), 2u);
    // Sheet 0 is the single first page; the spread's two pages are sheets 1 and 2, and the field
    // appears on both under the same name.
    EXPECT_EQ(fields[0].sheet, 1u);
    EXPECT_EQ(fields[1].sheet, 2u);
    EXPECT_EQ(fields[0].name, fields[1].name);
    EXPECT_TRUE(forms::collect_media(doc, *sheets).empty());
    const ExportReport report = exported(doc, options);
    expect_valid(report.bytes);
    EXPECT_NE(text_of(report.bytes).find("/AcroForm<</Fields["), std::string::npos);
    // PDF/A-2b and PDF/X-4 leave the fields out with a warning.
    for (const auto& [standard, warning] :
         {std::pair{Standard::PdfA2b, "PDF/A-2b: form fields and media were left out"},
          std::pair{Standard::PdfX4, "PDF/X-4: form fields and media were left out"}}) {
        // The other options stay as they were, media included, so the standard alone decides that
        // the fields are left out.
        options.standard = standard;
        const ExportReport left_out = exported(doc, options);
        EXPECT_EQ(text_of(left_out.bytes).find("/AcroForm"), std::string::npos);
        EXPECT_NE(std::find(left_out.warnings.begin(), left_out.warnings.end(), warning), left_out.warnings.end());
    }
}

// The export looks for fields and media on the items the sheets show: members
// of groups included, hidden items and the members of hidden groups not.
TEST(Forms, FieldsAndMediaOfGroupedAndHiddenItems) {
    enum class Where : std::uint8_t { Alone, InGroup, Hidden, InHiddenGroup };
    struct Case {
        Where where;
        bool media;
        bool exported;
    };
    // The columns are the item's place, whether it carries media instead of a field, and whether
    // the file should show it.
    const Case cases[] = {
        {Where::Alone, false, true},          {Where::InGroup, false, true},  {Where::Hidden, false, false},
        {Where::InHiddenGroup, false, false}, {Where::InGroup, true, true},   {Where::InHiddenGroup, true, false},
    };
    for (const Case& c : cases) {
        // The case is reported by its number in a failure: 0 alone, 1 in a group, 2 hidden, 3 in a
        // hidden group.
        const int where = static_cast<int>(c.where);
        velmora_doc::Document doc = facing_pages(3);
        velmora_doc::item::Item item = rect_item(doc, {100, 100, 200, 150});
        if (c.media) {
            velmora_doc::Asset asset;
            asset.name = "clip.mp4";
            asset.mime = "video/mp4";
            asset.id = doc.take_id();
            // Unlike the linked asset in the test before, this one has bytes; without them the
            // media frame would give nothing wherever it stood.
            asset.bytes = velmora_doc::Bytes(std::vector<std::uint8_t>{1, 2, 3, 4});
            const auto id = velmora_doc::assets::insert_asset(doc.assets, asset);
            ASSERT_TRUE(id);
            velmora_doc::item::Graphic graphic;
            graphic.asset = *id;
            item.content = graphic;
            item.media = velmora_doc::item::MediaOptions{};
        } else {
            item.form_field = velmora_doc::item::FormField{FieldKind::TextField, "name", "", {}, false, false, 0.0};
        }
        // This is set for the lone hidden item. In a hidden group the member itself stays visible
        // and just the group is hidden, so the export has to carry the group's state down to its
        // members.
        item.hidden = c.where == Where::Hidden;
        if (c.where == Where::InGroup || c.where == Where::InHiddenGroup) {
            velmora_doc::item::Item group =
                velmora_doc::item::Item::make(doc.take_id(), doc.layers->front().id, velmora_doc::item::Shape::Group, {})
                    .value();
            // The item under test is the second member, behind a plain rectangle, so a search that
            // stopped at the first member would miss it.
            ASSERT_TRUE(group.set_group({base::Shared<velmora_doc::item::Item>(rect_item(doc, {300, 300, 320, 320})),
                                         base::Shared<velmora_doc::item::Item>(std::move(item))})
                            .has_value());
            group.hidden = c.where == Where::InHiddenGroup;
            // From here on the group stands in for the item, so both kinds of case are placed by
            // the same call.
            item = std::move(group);
        }
        place(doc, 1, std::move(item));
        PdfOptions options = plain_options();
        options.media = true;
        const std::string text = text_of(exported(doc, options).bytes);
        if (c.media) {
            EXPECT_EQ(text.find("/Subtype/Screen") != std::string::npos, c.exported) << where;
        } else {
            EXPECT_EQ(text.find("/AcroForm<</Fields[") != std::string::npos, c.exported) << where;
        }
    }
}

// --- PDF/X-4 ------------------------------------------------------------------------------

TEST(PdfX4, UpdateNumbersAndTrailer) {
    // Empty dictionaries fill the file up to 19 objects, so the new ones get 20, 21 and 22 and the
    // trailer's size becomes 23, one more than the highest number.
    std::vector<std::string> objects{"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                     "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]/TrimBox[0 0 300 300]>>"};
    while (objects.size() < 19) objects.emplace_back("<<>>");
    const Bytes in = forms_fixture(objects);
    const auto out = pdfx::make_pdfx4(in, "Caf\xC3\xA9 (1)");
    ASSERT_TRUE(out);
    const std::string text = text_of(*out);
    // The input is kept unchanged at the front, so whatever follows its length is the update.
    const std::string update = text.substr(in.size());
    // The word startxref ends in the same letters but comes after the trailer, so the first match
    // is the table itself.
    const std::size_t xref = update.find("xref\n");
    ASSERT_NE(xref, std::string::npos);
    const std::string section = update.substr(xref);
    // The catalog is rewritten under its old number 1, and each new object follows in a section of
    // its own. The numbers have to rise, so each search goes on from where the last one matched.
    const std::vector<std::string_view> order{"xref\n1 1\n", "20 1\n", "21 1\n", "22 1\n", "trailer"};
    std::size_t at = 0;
    for (const std::string_view piece : order) {
        const std::size_t found = section.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece;
        at = found;
    }
    EXPECT_NE(section.find("/Size 23/Root 1 0 R/Info 22 0 R"), std::string::npos);
    // The rewritten catalog points to object 21 for the output intent, and the title is kept in
    // object 22, the Info dictionary.
    EXPECT_NE(update.find("/OutputIntents[21 0 R]"), std::string::npos);
    EXPECT_NE(update.find("22 0 obj\n<</Title<FEFF00430061006600E9"), std::string::npos) << update.substr(0, 0);
    if (!base::testing::have_tool("qpdf")) GTEST_SKIP();
    EXPECT_TRUE(qpdf_clean(*out));
    // A compressed XMP stream cannot be rewritten: no result.
    std::vector<std::string> packed = objects;
    // List index 0 is object 1 and index 3 is object 4, so the catalog now points to metadata that
    // is marked as compressed.
    packed[0] = "<</Type/Catalog/Pages 2 0 R/Metadata 4 0 R>>";
    packed[3] = "<</Type/Metadata/Subtype/XML/Filter/FlateDecode/Length 0>>\nstream\n\nendstream";
    EXPECT_FALSE(pdfx::make_pdfx4(forms_fixture(packed), "t"));
}

TEST(PdfX4, TheSampleAsX4) {
    if (!base::testing::have_tool("qpdf") || !base::testing::have_tool("pdfinfo")) GTEST_SKIP();
    velmora_doc::Document doc = facing_pages(2);
    place(doc, 0, rect_item(doc, {100, 100, 300, 300}, "Red"));
    PdfOptions options = plain_options();
    options.standard = Standard::PdfX4;
    options.title = "X4";
    const ExportReport report = exported(doc, options);
    const Bytes& bytes = report.bytes;
    EXPECT_TRUE(text_of(bytes).starts_with("%PDF-1.6"));
    expect_valid(bytes);
    const std::string json = run_on(bytes, "qpdf --json --json-key=qpdf");
    EXPECT_NE(json.find("\"/S\": \"/GTS_PDFX\""), std::string::npos);
    EXPECT_NE(pdfinfo_of(bytes, "-meta").find("pdfxid:GTS_PDFXVersion>PDF/X-4<"), std::string::npos);
    const std::string boxes = pdfinfo_of(bytes, "-box -f 1 -l 2");
    // The second page is empty, yet it needs its TrimBox as much as the first one does.
    EXPECT_NE(boxes.find("Page    2 TrimBox"), std::string::npos);
    // The profile: four components, "CMYK" at bytes 16–19.
    const std::string text = text_of(bytes);
    // The four in this dictionary is the number of colour components, which tells the profile's
    // stream from the other streams.
    const std::size_t profile = text.find("<</N 4/Length ");
    ASSERT_NE(profile, std::string::npos);
    // 7 is the length of the word stream with its line break, so data points to the profile's
    // first byte.
    const std::size_t data = text.find("stream\n", profile) + 7;
    EXPECT_EQ(text.substr(data + 16, 4), "CMYK");
    EXPECT_EQ(text.find("/Encrypt"), std::string::npos);
    // Red is RGB: it is separated into CMYK, so the file passes its check, and the dates are written.
    EXPECT_TRUE(pdfx::check_pdfx4(bytes).empty());
    base::testing::ScratchFile x4_file(".pdf");
    x4_file.write(bytes);
    const std::string page =
        base::testing::run_tool("qpdf --qdf --object-streams=disable " + x4_file.quoted() + " -").value_or("");
    // The rg operator sets an RGB fill and k a CMYK fill, so the red must be found as the second
    // and not as the first.
    EXPECT_EQ(page.find(" rg\n"), std::string::npos);
    EXPECT_NE(page.find(" k\n"), std::string::npos);
    EXPECT_NE(page.find("/ModDate"), std::string::npos);
    const std::string meta = pdfinfo_of(bytes, "-meta");
    EXPECT_NE(meta.find("<xmp:ModifyDate>"), std::string::npos);
    EXPECT_NE(meta.find("<xmp:MetadataDate>"), std::string::npos);
}

}  // namespace
