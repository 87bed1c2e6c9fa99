// Placed PDF pages and SVG drawings: a page of the placed file is copied into
// the export as a form XObject (its objects read through libqpdf, renumbered
// and written by our writer); an SVG is first drawn by librsvg onto a cairo
// PDF surface in the SVG helper process and then embedded the same way.
//
// The placed file's objects are read with qpdf in the program's own process:
// qpdf only parses objects and decodes streams, never draws, checks what it
// reads and answers damage with an exception that is caught here, and the
// copy is bounded (kMaxPlacedObjects objects, kMaxPlacedDepth deep). Drawing a
// placed page (Poppler), which a hostile page can crash, happens only in the
// helper process (render/pdf/pdf_page.hpp), as for a page with hidden layers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "color/cms/cms.hpp"
#include "color/color.hpp"
#include "doc/document/document.hpp"
#include "images/svg_process.hpp"
#include "pdf/export.hpp"
#include "pdf/placed_cmyk.hpp"
#include "tovel-libs/pdf/syntax.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace velmora_pdf::export_ {

namespace {

// The most objects one placed page may bring with it.
constexpr std::size_t kMaxPlacedObjects = 1'000'000;
constexpr std::size_t kMaxPlacedDepth = 64;

// Copies the objects a placed page needs into the writer, renumbered.
class PlacedCopier {
public:
    // With a conversion, the source space's 8-bit images and the colour operators of forms and tiling patterns
    // are written in the target space, and no image asks for interpolation.
    explicit PlacedCopier(tovel_pdf::Document& target, const DeviceConversion* conversion = nullptr)
        : target_(target), conversion_(conversion) {}

    // Whether anything was converted.
    [[nodiscard]] bool converted() const { return converted_; }
    void note_converted() { converted_ = true; }

    // The object of an indirect source object, queued for writing.
    std::uint32_t reference(QPDFObjectHandle object) {
        const QPDFObjGen og = object.getObjGen();
        if (auto found = numbers_.find(og); found != numbers_.end()) return found->second;
        if (numbers_.size() >= kMaxPlacedObjects) throw std::runtime_error("too many objects");
        const std::uint32_t n = target_.reserve_object();
        numbers_.emplace(og, n);
        queue_.push_back(object);
        return n;
    }

    // A direct value's syntax, indirect objects as references.
    std::string unparse(QPDFObjectHandle object, std::size_t depth = 0) {
        if (depth > kMaxPlacedDepth) throw std::runtime_error("objects nest too deeply");
        if (depth > 0 && object.isIndirect()) return fmt::format("{} 0 R", reference(object));
        if (object.isDictionary()) {
            std::string out = "<<";
            for (const std::string& key : object.getKeys()) {
                if (key == "/Parent") continue;
                out += QPDFObjectHandle::newName(key).unparse();
                out += ' ';
                out += unparse(object.getKey(key), depth + 1);
            }
            return out + ">>";
        }
        if (object.isArray()) {
            std::string out = "[";
            for (int i = 0; i < object.getArrayNItems(); ++i) {
                if (i > 0) out += ' ';
                out += unparse(object.getArrayItem(i), depth + 1);
            }
            return out + "]";
        }
        return object.unparseBinary();
    }

    // Writes every queued object.
    void drain() {
        while (!queue_.empty()) {
            QPDFObjectHandle object = queue_.front();
            queue_.pop_front();
            const std::uint32_t n = numbers_.at(object.getObjGen());
            if (!object.isStream()) {
                target_.write_object(n, unparse(object, 0));
                continue;
            }
            QPDFObjectHandle dict = object.getDict();
            QPDFObjectHandle subtype = dict.getKey("/Subtype");
            const bool image = conversion_ != nullptr && subtype.isName() && subtype.getName() == "/Image";
            QPDFObjectHandle pattern = dict.getKey("/PatternType");
            const bool drawing = conversion_ != nullptr &&
                                 ((subtype.isName() && subtype.getName() == "/Form") ||
                                  (pattern.isInteger() && pattern.getIntValue() == 1));
            std::optional<std::string> converted;
            if (image) {
                converted = convert_image_data(object, *conversion_);
            } else if (drawing) {
                converted = converted_drawing(object);
            }
            if (converted) converted_ = true;
            std::string entries;
            for (const std::string& key : dict.getKeys()) {
                if (key == "/Length" || key == "/Parent" || (image && key == "/Interpolate")) continue;
                if (converted && (key == "/Filter" || key == "/DecodeParms")) continue;
                if (converted && image && (key == "/ColorSpace" || key == "/Decode")) continue;
                entries += QPDFObjectHandle::newName(key).unparse() + " " + unparse(dict.getKey(key), 1);
            }
            if (converted) {
                const std::string packed = tovel_pdf::syntax::deflate(*converted);
                const std::string space = image ? fmt::format("/ColorSpace{}", conversion_->to_space) : std::string();
                const std::string head =
                    fmt::format("<<{}{}/Filter/FlateDecode/Length {}>>\nstream\n", entries, space, packed.size());
                target_.write_object(n, head + packed + "\nendstream");
                continue;
            }
            const std::shared_ptr<Buffer> data = object.getRawStreamData();
            const std::string_view bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            target_.write_object(n, fmt::format("<<{}/Length {}>>\nstream\n", entries, bytes.size()) +
                                        std::string(bytes) + "\nendstream");
        }
    }

private:
    // A form's or tiling pattern's content in the target space; none when nothing in it changes.
    std::optional<std::string> converted_drawing(QPDFObjectHandle stream) const {
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
        const std::string_view content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        bool changed = false;
        std::optional<std::string> out = convert_content(content, *conversion_, &changed);
        if (!changed) return std::nullopt;
        return out;
    }

    tovel_pdf::Document& target_;
    const DeviceConversion* conversion_;
    bool converted_ = false;
    std::map<QPDFObjGen, std::uint32_t> numbers_;
    std::deque<QPDFObjectHandle> queue_;
};

std::string placed_numbers(std::initializer_list<double> values) {
    std::string out;
    for (const double v : values) {
        if (!out.empty()) out += ' ';
        if (!tovel_pdf::syntax::append_number(out, v)) throw std::runtime_error("a placed page's size is not finite");
    }
    return out;
}

// The form that draws a placed page's form into (0, 0)–(w, h).
std::uint32_t placed_outer_form(tovel_pdf::Document& target, std::uint32_t inner, const std::string& matrix, float w,
                                float h) {
    return target.add_stream(fmt::format("/Type/XObject/Subtype/Form/BBox[0 0 {}]/Resources<</XObject<</P0 {} 0 R>>>>",
                                         placed_numbers({w, h}), inner),
                             fmt::format("q {} cm /P0 Do Q", matrix));
}

// The version of a parsed file: the catalog's when it is newer than the header's.
std::string placed_version(QPDF& pdf) {
    std::string version = pdf.getPDFVersion();
    QPDFObjectHandle entry = pdf.getRoot().getKey("/Version");
    if (entry.isName()) {
        const std::string named = entry.getName().substr(1);
        if (named > version) version = named;
    }
    return version;
}

// A page of a parsed file as a form XObject drawn into (0, 0)–(w, h), y down; with a conversion, its device
// colours and images are made the output intent's where they simply can be (`converted` tells whether any were).
std::optional<tovel_pdf::FormRef> placed_form(tovel_pdf::Document& target, QPDF& pdf, std::uint32_t page_index,
                                              std::string& matrix_out, float w, float h,
                                              const DeviceConversion* conversion, bool& converted) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) return std::nullopt;
    QPDFPageObjectHelper page = pages[std::min<std::size_t>(page_index, pages.size() - 1)];
    QPDFObjectHandle box = page.getCropBox(true);
    if (!box.isRectangle()) box = page.getMediaBox(true);
    if (!box.isRectangle()) return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    const double bw = r.urx - r.llx;
    const double bh = r.ury - r.lly;
    if (!(bw > 0.0) || !(bh > 0.0)) return std::nullopt;
    // The page's content, decoded and joined.
    std::string content;
    for (QPDFObjectHandle stream : page.getPageContents()) {
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
        content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        content += '\n';
    }
    PlacedCopier copier(target, conversion);
    if (conversion != nullptr) {
        bool changed = false;
        if (std::optional<std::string> written = convert_content(content, *conversion, &changed)) {
            content = std::move(*written);
            if (changed) copier.note_converted();
        }
    }
    std::string entries = fmt::format("/Type/XObject/Subtype/Form/BBox[{}]", placed_numbers({r.llx, r.lly, r.urx, r.ury}));
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    entries += "/Resources " + (resources.isDictionary() ? copier.unparse(resources, 1) : std::string("<<>>"));
    QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
    if (group.isDictionary()) entries += "/Group " + copier.unparse(group, 1);
    const std::uint32_t form = target.add_stream(entries, content);
    copier.drain();
    converted = copier.converted();
    // The page as shown: its /Rotate turns it clockwise.
    int rotation = 0;
    if (QPDFObjectHandle rotate = page.getAttribute("/Rotate", false); rotate.isInteger()) {
        const long long turned = rotate.getIntValue() % 360;
        rotation = static_cast<int>(turned < 0 ? turned + 360 : turned);
    }
    if (rotation == 90) {
        const double su = w / bh;
        const double sv = h / bw;
        matrix_out = placed_numbers({0.0, sv, su, 0.0, -r.lly * su, -r.llx * sv});
    } else if (rotation == 180) {
        const double su = w / bw;
        const double sv = h / bh;
        matrix_out = placed_numbers({-su, 0.0, 0.0, sv, r.urx * su, -r.lly * sv});
    } else if (rotation == 270) {
        const double su = w / bh;
        const double sv = h / bw;
        matrix_out = placed_numbers({0.0, -sv, -su, 0.0, r.ury * su, r.urx * sv});
    } else {
        const double sx = w / bw;
        const double sy = h / bh;
        matrix_out = placed_numbers({sx, 0.0, 0.0, -sy, -r.llx * sx, r.ury * sy});
    }
    return tovel_pdf::FormRef{form};
}

bool version_newer(const std::string& a, const std::string& b) { return a > b; }

// The resolution at which an SVG the vector path can't carry is drawn, and the most pixels a side.
constexpr double kSvgImagePpi = 300.0;
constexpr double kSvgImageMostSide = 8000.0;

// The offset of a gradient stop's text ("0.5", "50%"), clamped as SVG clamps it; none when unreadable.
std::optional<double> svg_stop_offset(std::string_view text) {
    std::string value(text);
    const bool percent = !value.empty() && value.back() == '%';
    if (percent) value.pop_back();
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !std::isfinite(v)) return std::nullopt;
    return std::clamp(percent ? v / 100.0 : v, 0.0, 1.0);
}

// Whether an element of the SVG is given the property `name` ("filter", "mask") as an attribute or in a
// style, with a value other than "none".
bool svg_uses(std::string_view svg, std::string_view name) {
    for (std::size_t at = svg.find(name); at != std::string_view::npos; at = svg.find(name, at + 1)) {
        // The property itself, not a longer name that ends in it or an element's name ("<filter").
        const char before = at == 0 ? ' ' : svg[at - 1];
        if (before != ' ' && before != '\t' && before != '\n' && before != '\r' && before != ';' && before != '"' &&
            before != '\'' && before != '{')
            continue;
        std::size_t value = at + name.size();
        while (value < svg.size() && (svg[value] == ' ' || svg[value] == '\t')) ++value;
        if (value >= svg.size() || (svg[value] != '=' && svg[value] != ':')) continue;
        ++value;
        while (value < svg.size() && (svg[value] == ' ' || svg[value] == '\t' || svg[value] == '"' || svg[value] == '\''))
            ++value;
        if (svg.substr(value).starts_with("none")) continue;
        return true;
    }
    return false;
}

// What of an SVG the vector PDF path would spoil, or none, as the end of "drawn as an image, since …". The
// SVG library draws a filter's result and a mask as pixels of the PDF's own unit, 72 ppi, which print
// coarse; and a gradient whose last two stops share an offset loses its last band.
std::optional<std::string_view> svg_vector_loss(std::string_view svg) {
    if (svg_uses(svg, "filter")) return "as vectors its filter effects would print as coarse 72 ppi pixels";
    if (svg_uses(svg, "mask")) return "as vectors its masks would print as coarse 72 ppi pixels";
    for (const std::string_view kind : {"<linearGradient", "<radialGradient"}) {
        for (std::size_t at = svg.find(kind); at != std::string_view::npos; at = svg.find(kind, at + 1)) {
            const std::size_t close = svg.find("Gradient>", at + 1);
            const std::string_view body = svg.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
            std::vector<double> offsets;
            for (std::size_t stop = body.find("<stop"); stop != std::string_view::npos; stop = body.find("<stop", stop + 1)) {
                const std::size_t end = body.find('>', stop);
                const std::string_view tag = body.substr(stop, end == std::string_view::npos ? std::string_view::npos : end - stop);
                const std::size_t key = tag.find("offset=");
                if (key == std::string_view::npos || key + 8 > tag.size()) continue;
                const char quote = tag[key + 7];
                const std::size_t finish = tag.find(quote, key + 8);
                if (finish == std::string_view::npos) continue;
                // Offsets never go back: a stop below the one before stands at that one's offset.
                const double offset = svg_stop_offset(tag.substr(key + 8, finish - key - 8)).value_or(0.0);
                offsets.push_back(offsets.empty() ? offset : std::max(offset, offsets.back()));
            }
            if (offsets.size() >= 2 && offsets[offsets.size() - 1] == offsets[offsets.size() - 2]) {
                return "as vectors a gradient whose last stops share an offset would lose its last band";
            }
        }
    }
    return std::nullopt;
}

}  // namespace

const DeviceConversion* Exporter::placed_conversion() const {
    // PDF/X-4 prints through its CMYK output intent: RGB goes there through the colour settings.
    static const DeviceConversion kToCmyk = rgb_into_cmyk([](float r, float g, float b) {
        return velmora_color::Color::rgb(r, g, b).to_cmyk_managed(velmora_color::cms::Intent::RelativeColorimetric);
    });
    // PDF/A-2b shows through its sRGB output intent: CMYK becomes RGB as the document's own CMYK colours do.
    static const DeviceConversion kToRgb = cmyk_into_rgb([](float c, float m, float y, float k) {
        return velmora_color::Color::cmyk(c, m, y, k).to_rgb();
    });
    if (options.standard == Standard::PdfX4) return &kToCmyk;
    if (options.standard == Standard::PdfA2b) return &kToRgb;
    return nullptr;
}

void Exporter::placed_pdf(tovel_pdf::Surface& surface, const velmora_doc::Asset& asset,
                          const std::vector<std::uint8_t>& bytes, float width, float height) {
    const auto draw = [&](tovel_pdf::FormRef form) { surface.draw_form(form); };
    if (auto cached = placed_pdfs.find(asset.id); cached != placed_pdfs.end()) {
        if (cached->second) draw(*cached->second);
        return;
    }
    if (writer_document == nullptr) return;
    const std::string written(tovel_pdf::version_text(version));
    const auto parse = [](const std::vector<std::uint8_t>& data) -> std::unique_ptr<QPDF> {
        auto pdf = std::make_unique<QPDF>();
        try {
            pdf->setSuppressWarnings(true);
            pdf->processMemoryFile("placed", reinterpret_cast<const char*>(data.data()), data.size(), "");
            (void)pdf->getRoot();
        } catch (const std::exception&) {
            return nullptr;
        }
        return pdf;
    };
    std::unique_ptr<QPDF> pdf = parse(bytes);
    if (!pdf) {
        warn(fmt::format("{}: can't read the placed PDF", asset.name));
        placed_pdfs[asset.id] = std::nullopt;
        return;
    }
    std::string placed = placed_version(*pdf);
    // The reader keeps reading from the buffer it parsed: the patched copy
    // lives as long as the parsed file.
    std::vector<std::uint8_t> copy;
    std::unique_ptr<QPDF> patched_pdf;
    if (version_newer(placed, written)) {
        bool downgraded = false;
        if (written == "1.6" && placed == "1.7") {
            copy = bytes;
            const std::size_t head = std::min<std::size_t>(copy.size(), 1024);
            for (std::size_t i = 0; head >= 8 && i + 8 <= head; ++i) {
                if (std::memcmp(&copy[i], "%PDF-1.7", 8) == 0) {
                    copy[i + 7] = '6';
                    break;
                }
            }
            constexpr std::string_view kKey = "/Version";
            for (std::size_t i = 0; i + kKey.size() <= copy.size(); ++i) {
                if (std::memcmp(&copy[i], kKey.data(), kKey.size()) != 0) continue;
                std::size_t at = i + kKey.size();
                while (at < copy.size() && (copy[at] == 0 || copy[at] == '\t' || copy[at] == '\n' || copy[at] == '\f' ||
                                            copy[at] == '\r' || copy[at] == ' ')) {
                    ++at;
                }
                if (at + 4 <= copy.size() && std::memcmp(&copy[at], "/1.7", 4) == 0) {
                    const bool ends = at + 4 >= copy.size() ||
                                      !(std::isalnum(copy[at + 4]) != 0 || copy[at + 4] == '.');
                    if (ends) copy[at + 3] = '6';
                }
                i = at;
            }
            patched_pdf = parse(copy);
            if (patched_pdf && placed_version(*patched_pdf) < "1.7") {
                warn(fmt::format("{}: a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6", asset.name));
                downgraded = true;
                pdf = std::move(patched_pdf);
            }
        }
        if (!downgraded) {
            too_new.push_back(fmt::format("{} is {}", asset.name,
                                          placed == "1.7"   ? "PDF 1.7"
                                          : placed == "2.0" ? "PDF 2.0"
                                                            : "a newer PDF"));
            placed_pdfs[asset.id] = std::nullopt;
            return;
        }
    }
    std::optional<tovel_pdf::FormRef> form;
    try {
        std::string matrix;
        bool converted = false;
        if (auto inner = placed_form(*writer_document, *pdf, asset.page, matrix, width, height, placed_conversion(),
                                     converted)) {
            if (converted) note_converted();
            // The placement in the graphic's box is part of the form's drawing.
            form = tovel_pdf::FormRef{placed_outer_form(*writer_document, inner->object, matrix, width, height)};
        }
    } catch (const std::exception&) {
        form.reset();
    }
    placed_pdfs[asset.id] = form;
    if (!form) {
        warn(fmt::format("{}: can't read the placed PDF", asset.name));
        return;
    }
    placed_names[form->object] = graphic_frame != nullptr && !graphic_frame->name.empty()
                                     ? fmt::format("{} (its page {}, in the frame \u201C{}\u201D)", asset.name,
                                                   asset.page + 1, graphic_frame->name)
                                     : fmt::format("{} (its page {})", asset.name, asset.page + 1);
    draw(*form);
}

void Exporter::placed_svg(tovel_pdf::Surface& surface, const velmora_doc::Asset& asset,
                          const std::vector<std::uint8_t>& bytes, float width, float height, double scale) {
    // What the vector path would drop goes in as an image at the output resolution, drawn as the screen draws it.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const std::optional<std::string_view> loss = svg_vector_loss(text)) {
        auto image = svg_images.find(asset.id);
        if (image == svg_images.end()) {
            const double printed = std::max(width, height) * (std::isfinite(scale) && scale > 0.0 ? scale : 1.0);
            const double side = std::min(printed / 72.0 * kSvgImagePpi, kSvgImageMostSide);
            tovel_pdf::ImageRef made;
            if (auto drawn = velmora_images::render_svg(bytes, static_cast<std::uint32_t>(std::max(1.0, std::ceil(side))));
                drawn && drawn->width > 0 && drawn->height > 0) {
                tovel_pdf::ImageData data;
                data.kind = tovel_pdf::ImageData::Kind::Samples;
                data.width = drawn->width;
                data.height = drawn->height;
                const std::size_t pixels = std::size_t{drawn->width} * drawn->height;
                data.data.resize(pixels * 3);
                data.alpha.resize(pixels);
                for (std::size_t i = 0; i < pixels && i * 4 + 3 < drawn->pixels.size(); ++i) {
                    const std::uint8_t a = drawn->pixels[i * 4 + 3];
                    for (std::size_t c = 0; c < 3; ++c) {
                        const unsigned v = drawn->pixels[i * 4 + c];
                        data.data[i * 3 + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255U, (v * 255 + a / 2) / a));
                    }
                    data.alpha[i] = a;
                }
                if (options.standard == Standard::PdfX4) data.icc = tovel_pdf::write::srgb_profile();
                made = std::make_shared<const tovel_pdf::ImageData>(std::move(data));
                warn(fmt::format("{}: drawn as a {} ppi image, since {}", asset.name, kSvgImagePpi, *loss));
            }
            image = svg_images.emplace(asset.id, made).first;
        }
        if (image->second) {
            surface.draw_image(image->second, {0, 0, width, height});
            return;
        }
    }
    auto cached = placed_svgs.find(asset.id);
    if (cached == placed_svgs.end()) {
        std::optional<tovel_pdf::FormRef> form;
        // Drawn through cairo's PDF surface by the helper process, then placed as a placed PDF is.
        auto made = velmora_images::svg_pdf(bytes);
        bool partial = false;
        std::vector<std::uint8_t> drawing;
        if (made) {
            partial = made->partial;
            drawing = std::move(made->pdf);
        }
        if (!drawing.empty() && writer_document != nullptr) {
            auto pdf = std::make_unique<QPDF>();
            try {
                pdf->setSuppressWarnings(true);
                pdf->processMemoryFile("svg", reinterpret_cast<const char*>(drawing.data()), drawing.size(), "");
                std::string matrix;
                bool converted = false;
                if (auto inner =
                        placed_form(*writer_document, *pdf, 0, matrix, width, height, placed_conversion(), converted)) {
                    if (converted) note_converted();
                    form = tovel_pdf::FormRef{placed_outer_form(*writer_document, inner->object, matrix, width, height)};
                }
            } catch (const std::exception&) {
                form.reset();
            }
        }
        cached = placed_svgs.emplace(asset.id, form).first;
        if (form && partial) warn(fmt::format("{}: parts of the placed SVG could not be drawn", asset.name));
    }
    if (!cached->second) {
        // A reader that stopped (the library aborted, or ran out of time or memory) says why.
        const auto reason = velmora_images::bad_graphic(bytes);
        if (reason && reason->starts_with("the SVG reader")) {
            warn(fmt::format("{}: can't read the placed SVG ({})", asset.name, *reason));
        } else {
            warn(fmt::format("{}: can't read the placed SVG", asset.name));
        }
        return;
    }
    surface.draw_form(*cached->second);
}

}  // namespace velmora_pdf::export_
