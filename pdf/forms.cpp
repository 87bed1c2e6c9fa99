// Form fields and media in a finished PDF file (see forms.hpp).
#include "pdf/forms.hpp"

#include <algorithm>
#include <functional>
#include <iterator>

#include <fmt/format.h>

#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "pdf/transitions.hpp"
#include "tovel-libs/pdf/syntax.hpp"

namespace velmora_pdf::forms {

namespace {

using transitions::as_text;
using transitions::trimmed;
using velmora_doc::item::Item;

// Calls `visit` with every item of the sheet's spread that is shown, groups'
// members among them, from the top of the stacking order, and the transform
// from the item's group to the spread.
template <class Visit>
void each_shown_item(const velmora_doc::Document& doc, const export_::Sheet& sheet, Visit&& visit) {
    // A sheet whose spread index lies past the document's last spread shows nothing, so the
    // visitor isn't called at all.
    if (sheet.spread >= doc.spreads.size()) return;
    // The lambda takes itself as `self` because a generic lambda can't call itself by name. `xf`
    // maps the item's parent space to the spread; the item's own `xf` is multiplied in only for
    // its children, so a visitor applies the transform it gets to `bounds()` as it is.
    const auto walk = [&](const auto& self, const Item& item, const velmora_geom::Affine& xf, std::size_t depth) -> void {
        // Returning before the visit also leaves out a hidden group's members, whatever their own
        // flags say.
        if (item.hidden) return;
        visit(item, xf);
        // A group is visited before its members. Groups at the depth limit are still visited, but
        // not entered, which bounds the recursion.
        if (item.is_group() && depth < velmora_doc::item::kMaxGroupDepth) {
            const auto children = item.shown_children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) self(self, **it, xf * item.xf, depth + 1);
        }
    };
    const auto& items = doc.spreads[sheet.spread]->items;
    // The list is stored bottom to top, so walking it backwards gives the topmost item first.
    for (auto it = items.rbegin(); it != items.rend(); ++it) walk(walk, **it, velmora_geom::Affine(), 0);
}

// Calls `visit` with every item shown on each sheet that `wanted` picks,
// from the top of the stacking order, and its rectangle on the output page
// (worked out for those alone: a catalogue's every item is walked).
void each_form_item(const velmora_doc::Document& doc, std::span<const export_::Sheet> sheets,
                    const std::function<bool(const Item&)>& wanted,
                    const std::function<void(const Item&, std::size_t, const PageRect&)>& visit) {
    for (std::size_t index = 0; index < sheets.size(); ++index) {
        const export_::Sheet& sheet = sheets[index];
        const velmora_geom::Rect& visible = sheet.bleed;
        // At least one point, so that the flip below has a positive height to work from even for
        // an empty media box.
        const double page_height = std::max(sheet.media.height(), 1.0);
        each_shown_item(doc, sheet, [&](const Item& item, const velmora_geom::Affine& xf) {
            // This test comes before any geometry, so unwanted items cost only the call.
            if (!wanted(item)) return;
            const velmora_geom::Rect box = xf.transform_rect_bbox(item.bounds());
            // The box is cut to the bleed area, so an item hanging over the edge keeps only its
            // visible part, and one that reaches into two sheets of a spread is visited once for
            // each.
            const velmora_geom::Rect overlap{std::max(box.x0, visible.x0), std::max(box.y0, visible.y0),
                                             std::min(box.x1, visible.x1), std::min(box.y1, visible.y1)};
            // The strict comparisons drop boxes that merely touch the bleed edge or have no width
            // or height.
            if (overlap.x1 > overlap.x0 && overlap.y1 > overlap.y0) {
                // Spread coordinates run downwards and PDF page coordinates upwards, so y is
                // flipped and the box's lower edge becomes the rectangle's y0. With a media box
                // starting at 0 and 800 high, a box from y 100 to 150 becomes 650 to 700.
                const PageRect rect{overlap.x0 - sheet.media.x0, page_height - (overlap.y1 - sheet.media.y0),
                                    overlap.x1 - sheet.media.x0, page_height - (overlap.y0 - sheet.media.y0)};
                visit(item, index, rect);
            }
        });
    }
}

void append_form_text(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The page body with annotation references added, or the annotation array
// object rewritten; `array` is set when the array object is what changes.
struct AnnotsEdit {
    std::string body;
    std::optional<std::uint64_t> array;
};

// A text in Helvetica's WinAnsi bytes as a PDF literal string; none when a character has no WinAnsi byte
// (the viewer then makes the field's appearance itself, as the form asks).
std::optional<std::string> win_ansi_string(std::string_view text) {
    std::string out = "(";
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        char32_t code = 0;
        if (c < 0x80) {
            code = c;
            ++at;
        } else if ((c & 0xE0) == 0xC0 && at + 1 < text.size()) {
            // A two-byte UTF-8 sequence carries five bits and then six. For é, the bytes C3 A9
            // give (3 << 6) | 0x29 = 0xE9, which is also its WinAnsi byte.
            code = (char32_t{c & 0x1Fu} << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
            at += 2;
        } else {
            // Longer sequences encode characters above 0xFF, which the range test below would
            // refuse anyway; a two-byte sequence cut off by the end of the text ends here too.
            return std::nullopt;
        }
        // Latin-1's printable characters are WinAnsi's bytes of the same value.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code > 0xFF) return std::nullopt;
        // Parentheses and backslashes would otherwise end the literal string early or start an
        // escape.
        if (code == '(' || code == ')' || code == '\\') out += '\\';
        out += static_cast<char>(code);
    }
    return out + ")";
}

// A widget's normal appearance: its white box in a grey frame, and its lines of text in Helvetica from the
// top (one line set in the middle when `middle`), the `selected` line on a light blue band; none when a text
// can't be written in Helvetica's bytes.
std::optional<std::string> field_appearance(double w, double h, double size, const std::vector<std::string>& lines,
                                            bool middle, std::optional<std::size_t> selected) {
    // The frame's rectangle is set in by half a point on each side, so that its 1 point stroke
    // falls wholly inside the /BBox and isn't clipped. The max keeps boxes narrower than a point
    // from getting a negative size.
    std::string content = fmt::format("1 g 0 0 {:.2f} {:.2f} re f 0.45 G 1 w 0.5 0.5 {:.2f} {:.2f} re S", w, h,
                                      std::max(w - 1.0, 0.0), std::max(h - 1.0, 0.0));
    // An empty field still gets its box and frame, without a text section.
    if (lines.empty()) return content;
    const double leading = size * 1.15;
    // /Tx BMC marks the part a viewer replaces when the value is edited. The clip set after `q`
    // keeps long lines inside the frame, and the closing Q EMC must balance both.
    content += fmt::format(" /Tx BMC q 1 1 {:.2f} {:.2f} re W n", std::max(w - 2.0, 0.0), std::max(h - 2.0, 0.0));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string> shown = win_ansi_string(lines[i]);
        if (!shown) return std::nullopt;
        // `top` is the upper edge of the line's band. For h = 20 and size 10 the leading is 11.5,
        // so a middle line has its top at 15.75 and its baseline 9 lower, at 6.75. Otherwise lines
        // step down from h - 2: with h = 50 they start at 48, 36.5, 25 and so on.
        const double top = middle ? (h + leading) / 2.0 : h - 2.0 - leading * static_cast<double>(i);
        // Lines starting below the box are not written, and the text after this line isn't checked
        // for characters Helvetica can't write. The break still reaches the closing operators.
        if (top < 0.0) break;
        // The band is painted before the text, since later operators cover earlier ones.
        if (selected == i) {
            content += fmt::format(" 0.6 0.75 0.95 rg 1 {:.2f} {:.2f} {:.2f} re f", top - leading,
                                   std::max(w - 2.0, 0.0), leading);
        }
        content += fmt::format(" BT /Helv {:.1f} Tf 0 g 2 {:.2f} Td {} Tj ET", size, top - size * 0.9, *shown);
    }
    return content + " Q EMC";
}

// The lines of a text, split at its line breaks.
std::vector<std::string> field_lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // An empty text gives one empty line, and a break at the very end gives a last empty line:
    // "a\n" becomes "a" and "".
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string_view::npos;
         at = text.find_first_of("\r\n", from)) {
        out.emplace_back(text.substr(from, at - from));
        // A CR LF pair counts as one break; without this test it would leave an empty line between
        // the two.
        from = at + (text.compare(at, 2, "\r\n") == 0 ? 2 : 1);
    }
    out.emplace_back(text.substr(from));
    return out;
}

}  // namespace

// Plain ASCII becomes a literal string with its delimiters escaped, so "a(b" gives (a\(b) and an
// empty text gives (). One byte of 0x80 or more sends the whole text through the library's
// text_string instead.
std::string pdf_string(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return tovel_pdf::syntax::text_string(text);
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

// The first flag tells of form fields, the second of media. Items are not tested against the
// sheet's bleed here, so a flag can be true for a sheet on which `collect` or `collect_media`
// finds nothing.
std::pair<bool, bool> shows_form_items(const velmora_doc::Document& doc, const export_::Sheet& sheet) {
    std::pair<bool, bool> found{false, false};
    each_shown_item(doc, sheet, [&](const Item& item, const velmora_geom::Affine&) {
        found.first = found.first || item.form_field.has_value();
        found.second = found.second || item.media.has_value();
    });
    return found;
}

// The entries come sheet by sheet, topmost item first. Each keeps its index into `sheets`, which
// `add_fields` later uses as an index into the file's pages, so both must be in the same order.
std::vector<Field> collect(const velmora_doc::Document& doc, std::span<const export_::Sheet> sheets) {
    std::vector<Field> out;
    each_form_item(
        doc, sheets, [](const Item& item) { return item.form_field.has_value(); },
        [&](const Item& item, std::size_t sheet, const PageRect& rect) {
        const velmora_doc::item::FormField& f = **item.form_field;
        out.push_back(Field{rect, sheet, f.name, f.value, f.options, f.font_size, f.multiline, f.required, f.kind});
    });
    return out;
}

std::vector<Media> collect_media(const velmora_doc::Document& doc, std::span<const export_::Sheet> sheets) {
    std::vector<Media> out;
    each_form_item(
        doc, sheets, [](const Item& item) { return item.media.has_value(); },
        [&](const Item& item, std::size_t sheet, const PageRect& rect) {
        const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item.content);
        // Media needs something to embed: items whose content isn't a graphic, whose asset isn't
        // in the document or whose asset has no bytes are passed over silently.
        if (graphic == nullptr) return;
        const auto* asset = doc.assets.find(graphic->asset);
        if (asset == nullptr || (*asset)->bytes->empty()) return;
        const velmora_doc::Asset& a = **asset;
        out.push_back(Media{a.name, a.mime, *a.bytes, sheet, rect, item.media->play_on_page_load, item.media->loop,
                            item.media->controls});
    });
    return out;
}

// An incremental update being appended to a file: the objects written since
// its start, each with its offset, and the next free object number.
struct FormUpdate {
    // A reference to the whole output, which already begins with the original file. Its size is
    // therefore the file offset of the next object, and it must outlive the update.
    std::vector<std::uint8_t>& out;
    // Each new object takes its number from here and advances it. The final value becomes the
    // trailer's /Size, so a number used without advancing this would clash with a later object.
    std::uint64_t next;
    std::vector<std::pair<std::uint64_t, std::size_t>> written;

    // The offset must be recorded before anything is appended, as the cross-reference table has to
    // point at the object's number. Passing an existing number replaces that object for readers,
    // because the newer table is looked up first.
    void write_object(std::uint64_t number, std::string_view body) {
        written.emplace_back(number, out.size());
        append_form_text(out, fmt::format("{} 0 obj\n", number));
        append_form_text(out, body);
        append_form_text(out, "\nendobj\n");
    }
};

// The placed media: each an embedded file, its /Filespec dictionary, its
// rendition and its screen annotation on its sheet.
void add_media_objects(FormUpdate& u, std::span<const std::uint64_t> pages, std::span<const Media> media,
                       std::vector<std::vector<std::uint64_t>>& annots) {
for (const Media& m : media) {
    if (m.sheet >= pages.size()) continue;
    const std::uint64_t n = u.next;
    // All four numbers are reserved at once, because the action names the annotation (n + 3) that
    // itself contains the action. n is the file, n + 1 its /Filespec and n + 2 the rendition.
    u.next += 4;
    std::string subtype;
    // A slash would start a new PDF name, so it is written as its hex escape: video/mp4 becomes
    // video#2Fmp4.
    for (const char c : m.media_type) subtype += c == '/' ? std::string("#2F") : std::string(1, c);
    std::string file = fmt::format("<</Type/EmbeddedFile/Subtype/{}/Length {}>>\nstream\n", subtype, m.bytes.size());
    // The bytes are appended by length, since media holds zero bytes. /Length counts only them,
    // not the line break before endstream.
    file.append(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size());
    file += "\nendstream";
    u.write_object(n, file);
    const std::string name = pdf_string(m.name);
    u.write_object(n + 1, fmt::format("<</Type/Filespec/F{}/UF{}/EF<</F {} 0 R>>>>", name, name, n));
    // In the play parameters /C shows or hides the player's controls, and /RC is the repeat count,
    // where 0 means repeat without end.
    u.write_object(n + 2, fmt::format("<</Type/Rendition/S/MR/N{}/C<</Type/MediaClip/S/MCD/N{}/CT{}/D {} 0 R"
                                      "/P<</TF(TEMPACCESS)>>>>/P<</BE<</C {}/RC {}>>>>>>",
                                      name, name, pdf_string(m.media_type), n + 1, m.controls ? "true" : "false",
                                      m.loop ? 0 : 1));
    const std::string action = fmt::format("<</S/Rendition/OP 0/AN {} 0 R/R {} 0 R>>", n + 3, n + 2);
    // The action run by a click is reused for the page-open event, so playing on load and playing
    // by hand start the same rendition.
    const std::string additional = m.play_on_page_load ? fmt::format("/AA<</PO{}>>", action) : std::string();
    u.write_object(n + 3, fmt::format("<</Type/Annot/Subtype/Screen/Rect[{:.2f} {:.2f} {:.2f} {:.2f}]/P {} 0 R/F 4"
                                      "/T{}/A{}{}>>",
                                      m.rect.x0, m.rect.y0, m.rect.x1, m.rect.y1, pages[m.sheet], name, action,
                                      additional));
    annots[m.sheet].push_back(n + 3);
}
}

// The dictionary of a form field's widget on the page object `page`, its
// appearances written first; `font` is the form's Helvetica.
std::string field_object(FormUpdate& u, const Field& f, std::uint64_t page, std::uint64_t font) {
    using velmora_doc::item::FieldKind;
    const std::string rect = fmt::format("[{:.2f} {:.2f} {:.2f} {:.2f}]", f.rect.x0, f.rect.y0, f.rect.x1, f.rect.y1);
    const double w = f.rect.x1 - f.rect.x0;
    const double h = f.rect.y1 - f.rect.y0;
    // The entries shared by all field kinds; each case below adds its own type, flags, value and
    // appearance. A size of 0 in /DA asks the viewer to choose the size itself.
    const std::string widget =
        fmt::format("/Type/Annot/Subtype/Widget/T{}/Rect{}/F 4/P {} 0 R/MK<</BC[0.45 0.45 0.45]/BG[1 1 1]>>"
                    "/DA(/Helv {:.1f} Tf 0 g)",
                    pdf_string(f.name), rect, page, f.font_size > 0.0 ? f.font_size : 0.0);
    // These are the PDF field flags, counted from bit 1: 2 is Required (bit 2), 4096 Multiline
    // (bit 13) and 131072 Combo (bit 18). Without the last one a choice field is a list box.
    std::uint64_t flags = f.required ? 2 : 0;
    if (f.kind == FieldKind::TextField && f.multiline) flags += 4096;
    if (f.kind == FieldKind::ComboBox) flags += 131072;
    std::string body;
    // Text, choice and signature fields show their own appearance, so that every reader draws the value
    // alike (a text Helvetica can't write is left to the reader, which the form asks to make appearances).
    const double size = f.font_size > 0.0 ? f.font_size : std::clamp(h * 0.6, 4.0, 12.0);
    const auto appearance = [&](const std::optional<std::string>& content) -> std::string {
        // With no content the /AP entry is left out and no object number is used.
        if (!content) return {};
        const std::uint64_t m = u.next++;
        u.write_object(m, fmt::format("<</Type/XObject/Subtype/Form/BBox[0 0 {:.2f} {:.2f}]"
                                      "/Resources<</Font<</Helv {} 0 R>>>>/Length {}>>\nstream\n{}\nendstream",
                                      w, h, font, content->size(), *content));
        return fmt::format("/AP<</N {} 0 R>>", m);
    };
    switch (f.kind) {
        case FieldKind::TextField: {
            const std::vector<std::string> lines =
                f.value.empty() ? std::vector<std::string>{}
                                : (f.multiline ? field_lines(f.value) : std::vector<std::string>{f.value});
            const std::string ap = appearance(field_appearance(w, h, size, lines, !f.multiline, std::nullopt));
            body = fmt::format("<<{}/FT/Tx/Ff {}/V{}/DV{}{}>>", widget, flags, pdf_string(f.value),
                               pdf_string(f.value), ap);
            break;
        }
        case FieldKind::ComboBox:
        case FieldKind::ListBox: {
            std::string options;
            for (std::size_t i = 0; i < f.options.size(); ++i) {
                if (i > 0) options += ' ';
                options += pdf_string(f.options[i]);
            }
            // A combo box shows its value; a list box its options, the chosen one marked.
            std::string ap;
            if (f.kind == FieldKind::ComboBox) {
                ap = appearance(field_appearance(w, h, size, f.value.empty() ? std::vector<std::string>{}
                                                                             : std::vector<std::string>{f.value},
                                                 true, std::nullopt));
            } else {
                // The first option equal to the value is marked when several are the same; a value
                // that is not among the options leaves every line unmarked.
                const auto chosen = std::find(f.options.begin(), f.options.end(), f.value);
                ap = appearance(field_appearance(
                    w, h, size, f.options, false,
                    chosen == f.options.end() ? std::nullopt
                                              : std::optional<std::size_t>(chosen - f.options.begin())));
            }
            body = fmt::format("<<{}/FT/Ch/Ff {}/Opt[{}]/V{}{}>>", widget, flags, options, pdf_string(f.value), ap);
            break;
        }
        case FieldKind::Signature:
            body = fmt::format("<<{}/FT/Sig{}>>", widget, appearance(field_appearance(w, h, size, {}, true, std::nullopt)));
            break;
        case FieldKind::CheckBox: {
            // Two appearances are needed, m for the ticked state and m + 1 for the empty one.
            const std::uint64_t m = u.next;
            u.next += 2;
            const std::string frame = fmt::format("0.45 G 1 w 0.5 0.5 {:.2f} {:.2f} re S", std::max(w - 1.0, 0.0),
                                                  std::max(h - 1.0, 0.0));
            // The stroke grows with the shorter side but stays at least 0.8 points. In a 10 by 10
            // box it is 1.2 wide and runs from (2.2, 5.2) down to (4.2, 2.8) and up to (7.8, 7.6).
            const double line = std::max(std::min(w, h) * 0.12, 0.8);
            const std::string tick =
                fmt::format("0 G {:.2f} w 1 J 1 j {:.2f} {:.2f} m {:.2f} {:.2f} l {:.2f} {:.2f} l S", line, 0.22 * w,
                            0.52 * h, 0.42 * w, 0.28 * h, 0.78 * w, 0.76 * h);
            auto appearance = [&](std::uint64_t number, const std::string& content) {
                u.write_object(number, fmt::format("<</Type/XObject/Subtype/Form/BBox[0 0 {:.2f} {:.2f}]/Length {}>>"
                                                   "\nstream\n{}\nendstream",
                                                   w, h, content.size(), content));
            };
            appearance(m, frame + " " + tick);
            appearance(m + 1, frame);
            // Any value other than an empty one or "Off" counts as ticked. The state goes into
            // both /V and /AS and must be spelled like the keys under /AP/N, which is how a viewer
            // finds the picture to draw.
            const std::string_view state = f.value.empty() || f.value == "Off" ? "Off" : "On";
            body = fmt::format("<<{}/FT/Btn/Ff {}/V/{}/AS/{}/AP<</N<</On {} 0 R/Off {} 0 R>>>>>>", widget, flags,
                               state, state, m, m + 1);
            break;
        }
    }
    return body;
}

// The annotations added to each page: into its own /Annots array, the array
// object it names, or a new array. False when a page's body can't be read.
bool add_page_annots(FormUpdate& u, std::string_view text, const transitions::Objects& objects,
                     std::span<const std::uint64_t> pages, const std::vector<std::vector<std::uint64_t>>& annots) {
// Pages with new annotations.
for (std::size_t i = 0; i < pages.size(); ++i) {
    // Pages without new annotations are not rewritten. `annots` must have an entry for each page,
    // since both are read with the same index.
    if (annots[i].empty()) continue;
    std::string refs;
    // Each reference starts with a space, so it stays apart from the last one already in the
    // array.
    for (const std::uint64_t n : annots[i]) fmt::format_to(std::back_inserter(refs), " {} 0 R", n);
    const auto located = objects.body(pages[i]);
    if (!located) return false;
    // `text` must view the same bytes that `objects` was built from, because the located range is
    // a pair of offsets into them.
    const std::string_view body = text.substr(located->first, located->second - located->first);
    if (const std::size_t inline_at = body.find("/Annots["); inline_at != std::string_view::npos) {
        const std::size_t close = body.find(']', inline_at);
        if (close == std::string_view::npos) return false;
        // The page is written again under its own number with the references spliced in before the
        // bracket, so everything else in its dictionary is carried over.
        u.write_object(pages[i], trimmed(fmt::format("{}{}{}", body.substr(0, close), refs, body.substr(close))));
    } else if (const auto array = transitions::int_after(body, "/Annots")) {
        // When the page names an array object, only that object is rewritten and the page stays as
        // it is.
        const auto located_array = objects.body(*array);
        if (!located_array) return false;
        const std::string_view array_body =
            text.substr(located_array->first, located_array->second - located_array->first);
        const std::size_t close = array_body.rfind(']');
        if (close == std::string_view::npos) return false;
        u.write_object(*array, trimmed(fmt::format("{}{}{}", array_body.substr(0, close), refs,
                                                   array_body.substr(close))));
    } else {
        // The last >> closes the page's own dictionary; an earlier one could belong to a nested
        // dictionary such as its resources.
        const std::size_t close = body.rfind(">>");
        if (close == std::string_view::npos) return false;
        u.write_object(pages[i], trimmed(fmt::format("{}/Annots[{}]{}", body.substr(0, close), trimmed(refs),
                                                        body.substr(close))));
    }
}
    return true;
}

// Works as an incremental update: the input is copied unchanged, new and replaced objects are
// appended, then a cross-reference table and trailer that point back to the old ones. Any page,
// array or catalog that can't be found or edited gives none, and the partly built copy is dropped.
std::optional<std::vector<std::uint8_t>> add_fields(std::span<const std::uint8_t> pdf, std::span<const Field> fields,
                                                    std::span<const Media> media) {
    if (fields.empty() && media.empty()) return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
    const auto trailer = transitions::last_trailer(pdf);
    if (!trailer) return std::nullopt;
    const auto pages = transitions::page_objects(pdf, *trailer);
    if (!pages) return std::nullopt;
    // This views the input, not `out`, so it stays valid while `out` grows and reallocates.
    const std::string_view text = as_text(pdf);
    // The pages, their annotation arrays and the catalog, found from the tables.
    const transitions::Objects objects(pdf);

    std::vector<std::uint8_t> out(pdf.begin(), pdf.end());
    // The first appended object has to start on a line of its own after the old end-of-file mark.
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    // The old trailer's /Size is one above the highest number in use, so it is the first free one.
    FormUpdate u{out, trailer->size, {}};
    std::vector<std::vector<std::uint64_t>> annots(pages->size());
    std::vector<std::uint64_t> field_numbers;
    add_media_objects(u, *pages, media, annots);

    std::uint64_t font = 0;
    if (!fields.empty()) {
        // One font object serves all fields. With media alone it isn't written, and the catalog is
        // left untouched further down.
        font = u.next++;
        u.write_object(font, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    }
    for (const Field& f : fields) {
        if (f.sheet >= pages->size()) continue;
        const std::string body = field_object(u, f, (*pages)[f.sheet], font);
        // The field's number is taken only after `field_object` has run, as that call uses up
        // numbers for the appearances.
        const std::uint64_t number = u.next++;
        u.write_object(number, body);
        annots[f.sheet].push_back(number);
        field_numbers.push_back(number);
    }

    // Pages with new annotations.
    if (!add_page_annots(u, text, objects, *pages, annots)) return std::nullopt;

    if (!field_numbers.empty()) {
        // A viewer finds fields through the catalog's /AcroForm, so the catalog is rewritten under
        // its own number. Media annotations need no such entry, being reached from their pages.
        const auto catalog = objects.body(trailer->root);
        if (!catalog) return std::nullopt;
        const std::string_view body = text.substr(catalog->first, catalog->second - catalog->first);
        const std::size_t close = body.rfind(">>");
        if (close == std::string_view::npos) return std::nullopt;
        std::string refs;
        for (std::size_t i = 0; i < field_numbers.size(); ++i) {
            if (i > 0) refs += ' ';
            fmt::format_to(std::back_inserter(refs), "{} 0 R", field_numbers[i]);
        }
        // /DR gives the name /Helv its font object for the form's and the widgets' /DA strings.
        // Each appearance stream carries its own font resource instead.
        u.write_object(trailer->root,
                       trimmed(fmt::format("{}/AcroForm<</Fields[{}]/NeedAppearances true/DA(/Helv 0 Tf 0 g)"
                                           "/DR<</Font<</Helv {} 0 R>>>>>>{}",
                                           trimmed(body.substr(0, close)), refs, font, body.substr(close))));
    }

    // Objects were written out of number order, with replaced pages and the catalog after the new
    // ones. With an old /Size of 40, one text field on page object 3 and the catalog as object 1,
    // the writing order 40, 41, 42, 3, 1 becomes 1, 3, 40, 41, 42, and the new /Size is 43.
    std::stable_sort(u.written.begin(), u.written.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Taken before the table is appended, since startxref must give the offset of the word xref
    // itself.
    const std::size_t xref_at = out.size();
    std::string xref = "xref\n";
    for (const auto& [number, offset] : u.written) {
        // Each object gets a subsection of its own, so gaps between numbers need no handling. An
        // entry must be exactly 20 bytes, which the ten-digit offset and the two-byte line end
        // ensure; readers step through entries by that width.
        fmt::format_to(std::back_inserter(xref), "{} 1\n{:010} 00000 n\r\n", number, offset);
    }
    append_form_text(out, xref);
    const std::string info = trailer->info ? fmt::format("/Info {} 0 R", *trailer->info) : std::string();
    // /Prev leads to the previous table, through which readers find every object not replaced
    // here. The root, info and id are carried over because the newest trailer is the one that is
    // read first.
    append_form_text(out, fmt::format("trailer\n<</Size {}/Root {} 0 R{}{}/Prev {}>>\nstartxref\n{}\n%%EOF\n", u.next,
                                      trailer->root, info, trailer->id, trailer->startxref, xref_at));
    return out;
}

}  // namespace velmora_pdf::forms
