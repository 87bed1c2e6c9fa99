/*
 * Turns drawing calls into PDF content operators and stores finished pages as objects of the
 * document. A Surface keeps a stack of stream levels, the page's at the bottom and one for each
 * open group or mask, and a stack of frames that says how the next pop ends. A closed level
 * becomes a form that the level below draws or uses as a mask. Non-finite numbers are noted as a
 * fault on the document while writing goes on. A page can also be drawn apart, against a scratch
 * document; `add_apart` replays its font use on the real document once the glyph texts agree.
 */
#include "tovel-libs/pdf/document.hpp"

#include <array>
#include <cmath>
#include <iterator>
#include <map>

#include <fmt/format.h>
#include <lcms2.h>

#include "tovel-libs/pdf/document_state.hpp"
#include "tovel-libs/pdf/fontembed.hpp"
#include "tovel-libs/pdf/syntax.hpp"
#include "tovel-libs/pdf/write.hpp"

namespace tovel_pdf {

std::string_view version_text(PdfVersion version) {
    switch (version) {
        case PdfVersion::V14: return "1.4";
        case PdfVersion::V15: return "1.5";
        case PdfVersion::V16: return "1.6";
        case PdfVersion::V17: return "1.7";
        case PdfVersion::V20: return "2.0";
    }
    // A value not named above falls back to 1.7.
    return "1.7";
}

std::string_view profile_name(ConformanceProfile profile) {
    switch (profile) {
        case ConformanceProfile::A1b: return "PDF/A-1b";
        case ConformanceProfile::A1a: return "PDF/A-1a";
        case ConformanceProfile::A2b: return "PDF/A-2b";
        case ConformanceProfile::A2a: return "PDF/A-2a";
        case ConformanceProfile::A2u: return "PDF/A-2u";
        case ConformanceProfile::A3b: return "PDF/A-3b";
        case ConformanceProfile::A3a: return "PDF/A-3a";
        case ConformanceProfile::A3u: return "PDF/A-3u";
        case ConformanceProfile::A4: return "PDF/A-4";
        case ConformanceProfile::A4e: return "PDF/A-4e";
        case ConformanceProfile::A4f: return "PDF/A-4f";
    }
    return "PDF/A";
}

// The writer's bookkeeping types, shared by the surface and the page code.
namespace content_detail {

// A full transform in doubles for the writer's bookkeeping.
struct PdfMatrix {
    // The six numbers in PDF's order, the identity by default: x becomes a*x + c*y + e, and y
    // becomes b*x + d*y + f.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static PdfMatrix of(const Transform& t) { return {t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5]}; }
    // (m * n) applies n first.
    friend PdfMatrix operator*(const PdfMatrix& m, const PdfMatrix& n) {
        // With m a scaling by 2 and n a move by 10 along x, the product's e is 2 * 10 = 20: the
        // move happens first and is scaled with the rest.
        return {m.a * n.a + m.c * n.b,       m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
                m.b * n.c + m.d * n.d,       m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
    }
    [[nodiscard]] std::optional<PdfMatrix> inverse() const {
        const double det = a * d - b * c;
        // A matrix that flattens the plane has no inverse. Callers must handle the empty answer,
        // as `close_level_as_form` does with an empty box.
        if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
        return PdfMatrix{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    }
    [[nodiscard]] std::array<double, 2> apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

// Appends the matrix's six numbers.
void append_matrix(std::string& out, const PdfMatrix& m, bool& finite) {
    const std::array<double, 6> v{m.a, m.b, m.c, m.d, m.e, m.f};
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0) out += ' ';
        // `append_number` stands first so that it runs even when an earlier number has failed. The
        // other way round the text would lack numbers and no longer be a matrix. `finite` is only
        // ever lowered here, so the caller sets it to true beforehand.
        finite = syntax::append_number(out, v[i]) && finite;
    }
}

std::string matrix_text(const PdfMatrix& m, bool& finite) {
    std::string out;
    append_matrix(out, m, finite);
    return out;
}

// The sRGB profile of the output intent. Little CMS stamps a profile with the
// time it was made (the header's date, bytes 24-35); the profile is always the
// same, so it carries one fixed date and a file exported twice with the same
// settings is the same file, whenever either export ran.
std::vector<std::uint8_t> srgb_icc() {
    std::vector<std::uint8_t> out;
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (profile == nullptr) return out;
    cmsUInt32Number size = 0;
    // The first call has no buffer and asks for the size, the second fills it. If the second fails
    // the result is emptied, so a half-written profile is not handed on.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        out.resize(size);
        if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
    }
    cmsCloseProfile(profile);
    // 2020-01-01 00:00:00, six big-endian 16-bit numbers. No profile ID is
    // written (bytes 84-99 stay zero), so none is to be computed again.
    constexpr std::size_t kDateAt = 24;
    constexpr std::array<std::uint16_t, 6> kDate{2020, 1, 1, 0, 0, 0};
    // An ICC header is 128 bytes long; a shorter result, such as the empty one of a failed save,
    // is left alone. The year 2020 is 0x07E4 and is stored as the bytes 07 and E4.
    if (out.size() >= 128) {
        for (std::size_t i = 0; i < kDate.size(); ++i) {
            out[kDateAt + 2 * i] = static_cast<std::uint8_t>(kDate[i] >> 8);
            out[kDateAt + 2 * i + 1] = static_cast<std::uint8_t>(kDate[i] & 0xFF);
        }
    }
    return out;
}

}  // namespace content_detail
using namespace content_detail;

std::vector<std::uint8_t> write::srgb_profile() {
    // The same bytes every time (its date is fixed): made once.
    static const std::vector<std::uint8_t> profile = srgb_icc();
    return profile;
}

// --- surfaces -------------------------------------------------------------------

namespace content_detail {

// Transform and Clip frames write into the level they were opened in and end by restoring the
// graphics state. Group and MaskContent frames have a stream level of their own, which must be
// closed as a form.
enum class FrameKind : std::uint8_t { Transform, Clip, Group, MaskContent };

// One content stream being written, with the resources it names. A level's drawing starts from an
// identity `ctm`, except the page's, which starts with the flip to downward y. The ordered maps
// make equal drawings list their resources in the same order.
struct StreamLevel {
    std::string content;
    // Resource kind ("ExtGState", …) → name → object.
    std::map<std::string, std::map<std::string, std::uint32_t>> resources;
    // The full transform (to the page's default space) at the level's origin.
    PdfMatrix base;
    // From the current user space to the level's origin.
    PdfMatrix ctm;
    // Marked-content sequences still open in this stream. They have to be closed in the same
    // stream, so they are counted per level.
    std::uint32_t tagged = 0;
    bool transparency = false;
    // Groups and masks: the form's object, reserved when the level opens.
    std::uint32_t object = 0;
    // Marked-content ids start from 0 in each stream. A value above 0 at the end means the stream
    // needs an entry for the structure tree.
    std::uint32_t next_mcid = 0;
    // Groups: the box (in the level's own coordinates) that holds all they draw, when the caller knows it.
    std::optional<Rect> bounds;
};

struct Frame {
    FrameKind kind = FrameKind::Transform;
    // Put back when a Transform or Clip frame ends. A group draws in a level of its own, so the
    // matrix of the level below has not changed meanwhile.
    PdfMatrix saved_ctm;
    // Groups: the extended graphics state to composite the group with (may be
    // empty) and whether it is isolated.
    std::string gs;
    bool isolated = false;
};

void append_resources(std::string& out, const StreamLevel& level) {
    out += "<<";
    for (const auto& [kind, names] : level.resources) {
        out += '/';
        out += kind;
        out += "<<";
        for (const auto& [name, object] : names) fmt::format_to(std::back_inserter(out), "/{} {} 0 R", name, object);
        out += ">>";
    }
    out += ">>";
}

std::string resources_text(const StreamLevel& level) {
    std::string out;
    append_resources(out, level);
    return out;
}

// Turns a box with y downwards into PDF's upward y, so the top and bottom change places: on a page
// 800 high, y from 10 to 110 is written as 690 to 790.
void append_rect(std::string& out, const Rect& r, float height, bool& finite) {
    out += '[';
    finite = syntax::append_number(out, r.x0) && finite;
    out += ' ';
    finite = syntax::append_number(out, height - r.y1) && finite;
    out += ' ';
    finite = syntax::append_number(out, r.x1) && finite;
    out += ' ';
    finite = syntax::append_number(out, height - r.y0) && finite;
    out += ']';
}

// What a thread drawing pages apart takes a document's font to be: its
// object, its glyphs' advances and the texts it has taken them to stand for
// (the document's when the fonts were handed over, then those its own pages
// gave them).
struct ApartFontTable {
    // Points into the document's own fonts and is read for advances alone, so drawing apart leaves
    // the document's record of used glyphs as it was. The document must outlive the table's use.
    const fontembed::FontUse* use = nullptr;
    std::uint32_t object = 0;
    fontembed::GlyphTable glyphs;

    double width(std::uint16_t glyph) {
        return glyphs.width(glyph, [this](std::uint16_t g) { return use->advance(g); });
    }
};

}  // namespace content_detail

// What one apart drawing keeps from page to page: the scratch document its surfaces write to and
// its own view of the document's fonts.
struct ApartDrawingState {
    Settings settings;
    std::shared_ptr<Document> scratch;
    // The handle `tables` were last made from.
    std::shared_ptr<const ApartFonts> fonts;
    std::map<const FontProgram*, ApartFontTable> tables;

    void take(std::shared_ptr<const ApartFonts> given) {
        // The same handle brings nothing new, and the texts that pages drawn since then have added
        // to the tables are kept. A different handle replaces the texts of its fonts with those
        // the document holds.
        if (!given || given == fonts) return;
        fonts = std::move(given);
        for (const auto& [program, font] : fonts->fonts) {
            ApartFontTable& table = tables[program];
            table.use = font.use;
            table.object = font.object;
            table.glyphs.clear_texts();
            for (const auto& [glyph, text] : font.mapped) table.glyphs.map_text(glyph, text);
        }
    }
};

namespace content_detail {

// What a page drawn apart did with the document's fonts, in drawing order:
// each glyph used, the text given for it and the text the drawing took it to
// stand for (offsets into `texts`; -1: none, -2: the text given).
struct ApartRecord {
    // Texts are kept as offset and size, not as views, because `texts` grows while the page is
    // drawn and may move in memory.
    struct Use {
        const FontProgram* font = nullptr;
        std::uint16_t glyph = 0;
        std::int32_t given = -1;
        std::uint32_t given_size = 0;
        std::int32_t assumed = -1;
        std::uint32_t assumed_size = 0;
    };
    // Points at the state behind an ApartDrawing, which keeps its address when the ApartDrawing is
    // moved. It has to stay alive while the page is being drawn.
    ApartDrawingState* drawing = nullptr;
    std::vector<Use> uses;
    std::string texts;
    // The scratch document's objects when the drawing began: any more, and the page needed them.
    std::size_t scratch_objects = 0;
    // A font the document had not embedded was met.
    bool new_font = false;
    bool device_cmyk = false;
    std::optional<std::string> fault;

    // `at` must be a real offset. The markers -1 and -2 would turn into huge positions, so callers
    // test for them first.
    std::string_view text(std::int32_t at, std::uint32_t size) const {
        return std::string_view(texts).substr(static_cast<std::size_t>(at), size);
    }
    const std::string* use_and_map(ApartFontTable& table, const FontProgram* font, std::uint16_t glyph,
                                   const std::string_view* given) {
        Use use{font, glyph};
        if (given != nullptr) {
            use.given = static_cast<std::int32_t>(texts.size());
            use.given_size = static_cast<std::uint32_t>(given->size());
            texts += *given;
        }
        // The table answers the text the glyph now stands for, which need not be the text just
        // given. That answer decides how the content is written, so it is recorded for `add_apart`
        // to check.
        const std::string* out = given != nullptr ? &table.glyphs.map_text(glyph, *given) : table.glyphs.mapped(glyph);
        if (out != nullptr) {
            // When the answer equals the given text the marker -2 saves storing it twice.
            // Otherwise both are kept: given "a" while the table holds "A", `texts` gains "aA",
            // with the given text at the first offset and the assumed one right after it.
            if (given != nullptr && *out == *given) {
                use.assumed = -2;
            } else {
                use.assumed = static_cast<std::int32_t>(texts.size());
                use.assumed_size = static_cast<std::uint32_t>(out->size());
                texts += *out;
            }
        }
        uses.push_back(use);
        return out;
    }
};

// The font a run's glyphs are drawn with: the document's use of it, or, on a
// page drawn apart, what the drawing takes it to be (noting each glyph's use
// for the page's addition).
struct RunFont {
    // Either this is set, for drawing straight into the document, or the three members below are.
    // The methods choose by this pointer alone.
    fontembed::FontUse* use = nullptr;
    ApartFontTable* table = nullptr;
    ApartRecord* record = nullptr;
    const FontProgram* program = nullptr;

    [[nodiscard]] std::uint32_t object() const { return use != nullptr ? use->object() : table->object; }
    double width(std::uint16_t glyph) { return use != nullptr ? use->width(glyph) : table->width(glyph); }
    const std::string* use_and_map(std::uint16_t glyph, const std::string_view* text) {
        return use != nullptr ? use->use_and_map(glyph, text) : record->use_and_map(*table, program, glyph, text);
    }
};

}  // namespace content_detail

// The working state of one surface. The first level is the page's own stream and stays at the
// bottom until the page is written; groups and masks push further levels on top of it. Fill and
// stroke are kept here and apply to the paths and glyphs drawn later.
struct SurfaceState {
    DocumentState* doc = nullptr;
    std::uint32_t page = 0;
    float height = 0.0f;
    float width = 0.0f;
    std::vector<StreamLevel> levels;
    std::vector<Frame> frames;
    std::optional<Fill> fill;
    std::optional<Stroke> stroke;
    bool invisible_text = false;
    // Set once something drawn needs compositing; the page object then declares a transparency
    // group.
    bool page_transparency = false;
    bool finished = false;
    // A page drawn apart: what it did with the document's fonts.
    std::unique_ptr<ApartRecord> apart;

    // The font to draw a run's glyphs with; none on a page drawn apart that
    // meets a font the document had not embedded (it is not addable then).
    std::optional<RunFont> run_font(const FontRef& font) {
        if (!apart) return RunFont{&doc->font_use(font)};
        const auto found = apart->drawing->tables.find(font.get());
        if (found == apart->drawing->tables.end()) {
            // The page can no longer be added after this. Its remaining glyph runs in this font
            // are skipped, since the caller will have to draw the page in another way.
            apart->new_font = true;
            return std::nullopt;
        }
        return RunFont{nullptr, &found->second, apart.get(), font.get()};
    }

    // Valid until a level is pushed or popped, as the vector may move its elements. Code that
    // holds a reference to the content must fetch it again after `open_level`, `push_group` or
    // `pop_frame`.
    StreamLevel& top() { return levels.back(); }
    [[nodiscard]] PdfMatrix full() const { return levels.back().base * levels.back().ctm; }

    void number(double v) {
        if (!syntax::append_number(top().content, v)) doc->set_fault("a number in the page content is not finite");
    }
    void numbers(std::initializer_list<double> values) {
        bool first = true;
        for (const double v : values) {
            if (!first) top().content += ' ';
            first = false;
            number(v);
        }
    }

    // The name is made from the object number, so using object 12 as a font twice gives F12 both
    // times and a single resource entry. The entry goes into the top level, because a form finds
    // names in its own resources.
    std::string use(const std::string& kind, char prefix, std::uint32_t object) {
        std::string name(1, prefix);
        name += std::to_string(object);
        top().resources[kind][name] = object;
        return name;
    }

    // The graphics state entries that composite a mark with what lies below:
    // its blend mode (the fill's, when there is a fill) and the fill's and
    // the stroke's opacities; empty when it is drawn as it is.
    static std::string compositing(const Fill* f, const Stroke* s) {
        std::string out;
        // One state holds one blend mode, and the fill's goes first. `draw` splits a mark whose
        // fill and stroke blend differently before it gets here.
        const BlendMode mode = f != nullptr ? f->blend : s != nullptr ? s->blend : BlendMode::Normal;
        if (mode != BlendMode::Normal) out += fmt::format("/BM/{}", blend_name(mode));
        const auto alpha = [&](std::string_view key, float opacity) {
            // Written as a negation so that NaN counts as opaque and adds nothing. A negative
            // opacity is raised to 0. A fill at 0.5 with normal blending gives just the entry for
            // a non-stroking alpha of 0.5.
            if (!(opacity < 1.0f)) return;
            out += key;
            syntax::append_number(out, std::max(opacity, 0.0f));
        };
        if (f != nullptr) alpha("/ca ", f->opacity);
        if (s != nullptr) alpha("/CA ", s->opacity);
        return out;
    }

    std::string ext_gstate(std::string_view entries) {
        const std::uint32_t n = doc->add_shared(fmt::format("<</Type/ExtGState{}>>", entries));
        return use("ExtGState", 'G', n);
    }

    static std::string device_space(const DeviceColor& c) {
        if (std::holds_alternative<Rgb>(c)) return "/DeviceRGB";
        if (std::holds_alternative<Luma>(c)) return "/DeviceGray";
        return "/DeviceCMYK";
    }
    // The colour's components into `out`, their number answered.
    static std::size_t components_into(const DeviceColor& c, std::array<double, 4>& out) {
        if (const Rgb* rgb = std::get_if<Rgb>(&c)) {
            out = {rgb->r / 255.0, rgb->g / 255.0, rgb->b / 255.0, 0.0};
            return 3;
        }
        if (const Luma* l = std::get_if<Luma>(&c)) {
            out = {l->l / 255.0, 0.0, 0.0, 0.0};
            return 1;
        }
        const Cmyk& k = std::get<Cmyk>(c);
        out = {k.c / 255.0, k.m / 255.0, k.y / 255.0, k.k / 255.0};
        return 4;
    }
    static std::vector<double> components(const DeviceColor& c) {
        std::array<double, 4> v{};
        const std::size_t n = components_into(c, v);
        return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    void note_space(const DeviceColor& c) {
        if (std::holds_alternative<Cmyk>(c)) doc->device_cmyk = true;
    }

    static std::string array_text(const std::vector<double>& v) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ' ';
            syntax::append_number(out, v[i]);
        }
        return out + "]";
    }

    // The separation colour space of a colorant and fallback.
    std::uint32_t separation_space(const SeparationColor& s) {
        note_space(s.fallback);
        const std::string colorant =
            std::holds_alternative<AllSeparations>(s.colorant) ? "/All" : syntax::name(std::get<std::string>(s.colorant));
        // The colour at tint 0, which is bare paper: no ink in CMYK, full light in RGB and grey.
        // The function runs in a straight line from there to the fallback, so with a red RGB
        // fallback a tint of 0.5 shows as 1, 0.5, 0.5.
        std::vector<double> none = components(s.fallback);
        for (double& v : none) v = std::holds_alternative<Cmyk>(s.fallback) ? 0.0 : 1.0;
        const std::string fn = fmt::format("<</FunctionType 2/Domain[0 1]/C0{}/C1{}/N 1>>", array_text(none),
                                           array_text(components(s.fallback)));
        return doc->add_shared(fmt::format("[/Separation{}{}{}]", colorant, device_space(s.fallback), fn));
    }

    // The shading of a gradient: its colour space, coordinates and stops.
    std::uint32_t shading(const Paint& paint, bool alpha) {
        const bool linear = std::holds_alternative<LinearGradient>(paint);
        // There must be at least one stop, since the first one is read below. A single stop is
        // doubled to give the function an interval.
        const std::vector<GradientStop>& given = linear ? std::get<LinearGradient>(paint).stops
                                                        : std::get<RadialGradient>(paint).stops;
        std::vector<GradientStop> stops = given;
        if (stops.size() == 1) stops.push_back(stops.front());
        // Every stop in the first stop's space (an exporter gives one space; a
        // mixture is made RGB here, plainly).
        const std::size_t kind = stops.front().color.index();
        const bool mixed = std::any_of(stops.begin(), stops.end(), [&](const GradientStop& s) { return s.color.index() != kind; });
        std::vector<std::vector<double>> values;
        std::string space;
        for (const GradientStop& s : stops) {
            if (alpha) {
                // For a soft mask the opacity itself becomes the grey value: 0.5 is written as mid
                // grey. NaN counts as opaque.
                values.push_back({std::clamp<double>(std::isnan(s.opacity) ? 1.0 : s.opacity, 0.0, 1.0)});
                continue;
            }
            std::vector<double> c = components(s.color);
            if (mixed) {
                if (const Cmyk* k = std::get_if<Cmyk>(&s.color)) {
                    // Each ink and the black both take light away: cyan 51 with no black leaves
                    // red at 1 - 51 / 255 = 0.8. Grey stops are spread over three equal
                    // components, so all the stops have the same length.
                    c = {(1 - k->c / 255.0) * (1 - k->k / 255.0), (1 - k->m / 255.0) * (1 - k->k / 255.0),
                         (1 - k->y / 255.0) * (1 - k->k / 255.0)};
                } else if (c.size() == 1) {
                    c = {c[0], c[0], c[0]};
                }
            } else {
                // Noted only when the stops are written in their own space. A mixture is written
                // as RGB, so its CMYK stops put no CMYK in the file.
                note_space(s.color);
            }
            values.push_back(std::move(c));
        }
        space = alpha ? "/DeviceGray" : mixed ? "/DeviceRGB" : device_space(stops.front().color);
        // Pad to 0 and 1 and stitch the pieces between neighbouring stops.
        std::vector<double> offsets;
        for (const GradientStop& s : stops) offsets.push_back(std::clamp<double>(std::isnan(s.offset) ? 0.0 : s.offset, 0.0, 1.0));
        // The bounds of a stitched function may not go backwards, so a stop placed before its
        // predecessor moves up to it: 0.2, 0.6, 0.4 becomes 0.2, 0.6, 0.6.
        for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] = std::max(offsets[i], offsets[i - 1]);
        // The function must cover the whole range from 0 to 1. The first and last colours are
        // repeated at the ends, so the gradient is flat outside its stops; offsets and values grow
        // together to stay parallel.
        if (offsets.front() > 0.0) {
            offsets.insert(offsets.begin(), 0.0);
            values.insert(values.begin(), values.front());
        }
        if (offsets.back() < 1.0) {
            offsets.push_back(1.0);
            values.push_back(values.back());
        }
        std::string functions;
        std::string bounds;
        std::string encode;
        // Each pair of neighbours gives one function, and a bound is written between two functions
        // but not at the ends. Offsets 0, 0.5 and 1 give two functions and the single bound 0.5.
        // Each piece is mapped onto its own range from 0 to 1.
        for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
            functions += fmt::format("<</FunctionType 2/Domain[0 1]/C0{}/C1{}/N 1>>", array_text(values[i]),
                                     array_text(values[i + 1]));
            encode += i == 0 ? "0 1" : " 0 1";
            if (i + 2 < offsets.size()) {
                if (!bounds.empty()) bounds += ' ';
                syntax::append_number(bounds, offsets[i + 1]);
            }
        }
        const std::string function =
            fmt::format("<</FunctionType 3/Domain[0 1]/Functions[{}]/Bounds[{}]/Encode[{}]>>", functions, bounds, encode);
        std::string coords;
        bool finite = true;
        if (linear) {
            const LinearGradient& g = std::get<LinearGradient>(paint);
            for (const double v : {g.start.x, g.start.y, g.end.x, g.end.y}) {
                if (!coords.empty()) coords += ' ';
                finite = syntax::append_number(coords, v) && finite;
            }
        } else {
            const RadialGradient& g = std::get<RadialGradient>(paint);
            // The focal circle comes first, being where offset 0 lies; offset 1 lies on the outer
            // circle.
            for (const double v : {g.focal_centre.x, g.focal_centre.y, g.focal_radius, g.centre.x, g.centre.y, g.radius}) {
                if (!coords.empty()) coords += ' ';
                finite = syntax::append_number(coords, v) && finite;
            }
        }
        if (!finite) doc->set_fault("a gradient coordinate is not finite");
        return doc->add_shared(fmt::format("<</ShadingType {}/ColorSpace{}/Coords[{}]/Function{}/Extend[true true]>>",
                                    linear ? 2 : 3, space, coords, function));
    }

    // Sets the colour or pattern of a paint for filling (or stroking).
    void set_paint(const Paint& paint, bool stroking, bool alpha) {
        std::string& out = top().content;
        if (const Color* color = std::get_if<Color>(&paint)) {
            if (const DeviceColor* d = std::get_if<DeviceColor>(color)) {
                note_space(*d);
                std::array<double, 4> c{};
                const std::size_t n = components_into(*d, c);
                for (std::size_t i = 0; i < n; ++i) {
                    number(c[i]);
                    out += ' ';
                }
                // Upper-case operators set the stroking colour, lower-case ones the filling
                // colour. The number of components picks the space: three for RGB, one for grey,
                // four for CMYK.
                out += n == 3 ? (stroking ? "RG\n" : "rg\n") : n == 1 ? (stroking ? "G\n" : "g\n")
                                                                      : (stroking ? "K\n" : "k\n");
            } else {
                const SeparationColor& s = std::get<SeparationColor>(*color);
                // The colour space must be selected by its resource name before the tint is set,
                // as the tint means nothing without it.
                const std::string name = use("ColorSpace", 'C', separation_space(s));
                out += fmt::format("/{} {} ", name, stroking ? "CS" : "cs");
                number(s.tint / 255.0);
                out += stroking ? " SCN\n" : " scn\n";
            }
            return;
        }
        // The shading in unit coordinates where the geometry allows, its
        // placement in the pattern's matrix: equal gradients share one shading.
        Paint unit = paint;
        PdfMatrix placed;
        if (LinearGradient* g = std::get_if<LinearGradient>(&unit)) {
            const double dx = double(g->end.x) - g->start.x;
            const double dy = double(g->end.y) - g->start.y;
            // A gradient of almost no length would make a matrix that cannot be inverted, so it
            // keeps its own coordinates and the identity placement.
            if (std::isfinite(dx) && std::isfinite(dy) && std::abs(dx) + std::abs(dy) > 1e-6) {
                // Maps (0, 0) to the start and (1, 0) to the end. From (10, 20) to (110, 20) this
                // is 100 0 0 100 10 20. The second column is the first turned by a right angle,
                // which keeps the colour bands square to the line.
                placed = PdfMatrix{dx, dy, -dy, dx, g->start.x, g->start.y};
                g->start = {0.0f, 0.0f};
                g->end = {1.0f, 0.0f};
            }
        } else if (RadialGradient* r = std::get_if<RadialGradient>(&unit)) {
            // Only a plain circle fits the unit form. A moved focal point or a focal radius is
            // left in the gradient's own coordinates.
            if (r->focal_centre == r->centre && r->focal_radius == 0.0f && r->radius > 0.0f) {
                placed = PdfMatrix{r->radius, 0, 0, r->radius, r->centre.x, r->centre.y};
                r->focal_centre = r->centre = {0.0f, 0.0f};
                r->radius = 1.0f;
            }
        }
        const Transform& gt = std::holds_alternative<LinearGradient>(paint) ? std::get<LinearGradient>(paint).transform
                                                                            : std::get<RadialGradient>(paint).transform;
        bool finite = true;
        // A pattern's matrix leads to the starting space of the stream that uses it and ignores
        // later changes of the transform. So the level's own `ctm` goes in here, but not its
        // `base`: inside a group the form's placement already accounts for that.
        const std::string matrix = matrix_text(top().ctm * PdfMatrix::of(gt) * placed, finite);
        if (!finite) doc->set_fault("a gradient transform is not finite");
        const std::uint32_t sh = shading(unit, alpha);
        // The shading is shared between equal gradients, but the pattern is a new object each time
        // because it carries the placement.
        const std::uint32_t pattern = doc->add(fmt::format("<</PatternType 2/Shading {} 0 R/Matrix[{}]>>", sh, matrix));
        const std::string name = use("Pattern", 'P', pattern);
        out += fmt::format("/Pattern {} /{} {}\n", stroking ? "CS" : "cs", name, stroking ? "SCN" : "scn");
    }

    // Builds the path without painting it. The caller must follow with a painting or clipping
    // operator, and must set colours and line style beforehand, since those may not come between
    // the path and that operator.
    void path_ops(const Path& path) {
        std::string& out = top().content;
        for (const PathSegment& s : path.segments()) {
            switch (s.kind) {
                case PathSegment::Kind::Move:
                    numbers({s.p[0].x, s.p[0].y});
                    out += " m\n";
                    break;
                case PathSegment::Kind::Line:
                    numbers({s.p[0].x, s.p[0].y});
                    out += " l\n";
                    break;
                case PathSegment::Kind::Cubic:
                    numbers({s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y});
                    out += " c\n";
                    break;
                case PathSegment::Kind::Close: out += "h\n"; break;
            }
        }
    }

    // A new content level for a group or a mask, at the current transform.
    void open_level() {
        StreamLevel level;
        // Taken before the push, while the level below is still on top. The new level starts with
        // an identity `ctm`, so base times ctm goes on giving the full transform.
        level.base = full();
        // The number is needed before the form is written: tagged content inside it names the form
        // by this object.
        level.object = doc->reserve();
        levels.push_back(std::move(level));
    }

    // Ends the top level as a form XObject and answers its object.
    std::uint32_t close_level_as_form(bool isolated) {
        StreamLevel level = std::move(levels.back());
        levels.pop_back();
        // Tags left open are closed here, because a marked-content sequence may not run past the
        // end of its stream.
        while (level.tagged > 0) {
            level.content += "EMC\n";
            --level.tagged;
        }
        // The page's area in the form's own coordinates.
        std::string bbox = "[0 0 0 0]";
        // If the transform flattens the plane nothing in the form could show, so the empty box
        // stays.
        if (const std::optional<PdfMatrix> inverse = level.base.inverse()) {
            double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
            // All four corners are needed because the level may be rotated. For a page of 600 by
            // 800 drawn at twice the size with y flipped, the corners map back to the box 0 0 300
            // 400.
            for (const auto& [x, y] : {std::pair{0.0, 0.0}, {double(width), 0.0}, {0.0, double(height)},
                                       {double(width), double(height)}}) {
                const auto p = inverse->apply(x, y);
                x0 = std::min(x0, p[0]);
                y0 = std::min(y0, p[1]);
                x1 = std::max(x1, p[0]);
                y1 = std::max(y1, p[1]);
            }
            // A group bounded by what it draws is no larger than that (readers composite only its box).
            if (level.bounds) {
                // The given box may have its corners in either order, hence the inner min and max.
                // If it lies wholly off the page the intersection comes out reversed and is closed
                // to an empty box below.
                x0 = std::max(x0, double(std::min(level.bounds->x0, level.bounds->x1)));
                y0 = std::max(y0, double(std::min(level.bounds->y0, level.bounds->y1)));
                x1 = std::min(x1, double(std::max(level.bounds->x0, level.bounds->x1)));
                y1 = std::min(y1, double(std::max(level.bounds->y0, level.bounds->y1)));
                if (x1 < x0) x1 = x0;
                if (y1 < y0) y1 = y0;
            }
            bbox.clear();
            bbox += '[';
            bool finite = syntax::append_number(bbox, x0);
            bbox += ' ';
            finite = syntax::append_number(bbox, y0) && finite;
            bbox += ' ';
            finite = syntax::append_number(bbox, x1) && finite;
            bbox += ' ';
            finite = syntax::append_number(bbox, y1) && finite;
            bbox += ']';
            if (!finite) doc->set_fault("a group's bounds are not finite");
        }
        std::string entries = fmt::format(
            "/Type/XObject/Subtype/Form/BBox{}/Group<</Type/Group/S/Transparency{}/CS/{}>>/Resources{}", bbox,
            isolated ? "/I true" : "", doc->settings.cmyk_groups ? "DeviceCMYK" : "DeviceRGB", resources_text(level));
        // A form with tagged content gets its own key, and its ids are noted with the page and the
        // form's object, so that the structure tree can find them.
        if (level.next_mcid > 0) {
            const std::uint32_t key = doc->next_struct_parent++;
            entries += fmt::format("/StructParents {}", key);
            doc->marked_streams.push_back({key, page, level.object, level.next_mcid});
        }
        doc->write_stream(level.object, entries, level.content, doc->settings.compress_content_streams);
        return level.object;
    }

    void push_group(std::string gs_entries, bool isolated, std::optional<Rect> bounds = std::nullopt) {
        Frame frame;
        frame.kind = FrameKind::Group;
        frame.saved_ctm = top().ctm;
        frame.gs = std::move(gs_entries);
        frame.isolated = isolated;
        // The frame is recorded before the level opens, with the matrix of the level below. Frames
        // and levels have to grow in step, as `pop_frame` closes one level for each group frame.
        frames.push_back(std::move(frame));
        open_level();
        // The level's coordinates are the user space of the moment it opens.
        const bool finite = bounds && std::isfinite(bounds->x0) && std::isfinite(bounds->y0) &&
                            std::isfinite(bounds->x1) && std::isfinite(bounds->y1);
        // A box that is not finite is dropped, and the form is then bounded by the page alone.
        if (finite) levels.back().bounds = bounds;
        page_transparency = true;
    }

    void pop_frame() {
        // A pop without a matching push does nothing.
        if (frames.empty()) return;
        Frame frame = std::move(frames.back());
        frames.pop_back();
        switch (frame.kind) {
            case FrameKind::Transform:
            case FrameKind::Clip:
                top().content += "Q\n";
                // The restore operator undoes the matrix in the reader, so the copy kept here has
                // to go back with it. Otherwise later gradients and groups would be misplaced.
                top().ctm = frame.saved_ctm;
                break;
            case FrameKind::Group:
            case FrameKind::MaskContent: {
                // Closing takes the level off the stack, so from here on `top()` is the level
                // below, where the form is drawn. The save and restore around it keep the group's
                // opacity, blending or mask away from later marks. A group with no entries is
                // drawn without a graphics state.
                const std::uint32_t form = close_level_as_form(frame.isolated);
                const std::string xobject = use("XObject", 'X', form);
                top().content += "q\n";
                if (!frame.gs.empty()) top().content += "/" + ext_gstate(frame.gs) + " gs\n";
                top().content += "/" + xobject + " Do\nQ\n";
                break;
            }
        }
    }

    // The image's XObject, written at its first use.
    std::uint32_t image_object(const ImageRef& image);

    // `masked`: the soft mask of the paints' opacities is already in place.
    void draw(const Path& path, const std::optional<Fill>& f, const std::optional<Stroke>& s, bool alpha,
              bool masked = false);
};

namespace {

// Looks at gradient stops alone. A solid colour answers false, and the opacity of the fill or
// stroke as a whole is handled by `compositing` and needs no mask.
bool paint_has_alpha(const Paint& paint) {
    const std::vector<GradientStop>* stops = nullptr;
    if (const LinearGradient* l = std::get_if<LinearGradient>(&paint)) stops = &l->stops;
    if (const RadialGradient* r = std::get_if<RadialGradient>(&paint)) stops = &r->stops;
    return stops != nullptr &&
           std::any_of(stops->begin(), stops->end(), [](const GradientStop& s) { return s.opacity < 1.0f; });
}

}  // namespace

void SurfaceState::draw(const Path& path, const std::optional<Fill>& f, const std::optional<Stroke>& s, bool alpha,
                        bool masked) {
    if (!f && !s) return;
    // One graphics state holds one blend mode: a fill and a stroke that blend
    // differently are two marks.
    if (f && s && f->blend != s->blend) {
        // Each call below passes just one of the two, so neither gets back into this branch. The
        // fill goes first, leaving the stroke on top.
        draw(path, f, std::nullopt, alpha, masked);
        draw(path, std::nullopt, s, alpha, masked);
        return;
    }
    // A gradient whose stops are not all opaque draws through a soft mask
    // made of the same gradient's opacities; the masked group takes the
    // mark's blend mode, the mark inside it keeps its opacities.
    if (!alpha && !masked && ((f && paint_has_alpha(f->paint)) || (s && paint_has_alpha(s->paint)))) {
        open_level();
        // With `alpha` set the gradient is drawn as grey, so a stop with opacity 0.5 gives a mask
        // of luminosity 0.5 and the mark shows at half strength there. This must be finished
        // before the group is pushed, since the group's state names the mask's object.
        draw(path, f, s, true);
        const std::uint32_t mask = close_level_as_form(false);
        std::string gs = fmt::format("/SMask<</Type/Mask/S/Luminosity/G {} 0 R>>", mask);
        const BlendMode mode = f ? f->blend : s->blend;
        if (mode != BlendMode::Normal) gs += fmt::format("/BM/{}", blend_name(mode));
        push_group(gs, false);
        std::optional<Fill> inner_fill = f;
        std::optional<Stroke> inner_stroke = s;
        // The group already blends with what lies below; leaving the mode on the mark would apply
        // it a second time.
        if (inner_fill) inner_fill->blend = BlendMode::Normal;
        if (inner_stroke) inner_stroke->blend = BlendMode::Normal;
        // `masked` stops this call from building the mask again, which would recurse without end
        // as the stops are still translucent.
        draw(path, inner_fill, inner_stroke, false, true);
        pop_frame();
        return;
    }
    std::string& out = top().content;
    out += "q\n";
    const std::string entries = compositing(f ? &*f : nullptr, s ? &*s : nullptr);
    // Opacity and blending belong to the mark. Inside the mask they are left out, otherwise the
    // opacity would count twice.
    if (!entries.empty() && !alpha) {
        top().content += "/" + ext_gstate(entries) + " gs\n";
        page_transparency = true;
    }
    if (f) {
        if (alpha) {
            if (const Color* c = std::get_if<Color>(&f->paint); c != nullptr) {
                // In the mask a solid colour is white, so that part of the mark stays fully
                // visible whatever its real colour is.
                top().content += "1 g\n";
            } else {
                set_paint(f->paint, false, true);
            }
        } else {
            set_paint(f->paint, false, false);
        }
    }
    if (s) {
        if (alpha && std::holds_alternative<Color>(s->paint)) {
            top().content += "1 G\n";
        } else {
            set_paint(s->paint, true, alpha);
        }
        number(s->width);
        top().content += " w\n";
        // The enumerators' numeric values go into the file as they are, so they have to keep PDF's
        // numbering for caps and joins.
        top().content += fmt::format("{} J\n{} j\n", static_cast<int>(s->cap), static_cast<int>(s->join));
        // PDF does not allow a miter limit below 1.
        number(std::max(1.0f, s->miter_limit));
        top().content += " M\n";
        if (s->dash && !s->dash->array.empty()) {
            top().content += '[';
            for (std::size_t i = 0; i < s->dash->array.size(); ++i) {
                if (i > 0) top().content += ' ';
                number(std::max(0.0f, s->dash->array[i]));
            }
            top().content += "] ";
            number(s->dash->offset);
            top().content += " d\n";
        }
    }
    path_ops(path);
    const bool even_odd = f && f->rule == FillRule::EvenOdd;
    // A fill with a stroke uses the combined operator, so the path is written once: even-odd with
    // a stroke is B*, a non-zero fill alone is f. The rule has no bearing on a stroke alone.
    top().content += f && s ? (even_odd ? "B*\n" : "B\n") : f ? (even_odd ? "f*\n" : "f\n") : "S\n";
    top().content += "Q\n";
}

std::uint32_t SurfaceState::image_object(const ImageRef& image) {
    DocumentState& d = *doc;
    // Images are known by address, so drawing the same one on several pages writes it once. Two
    // separate copies of equal data would be written twice.
    if (auto found = d.images.find(image.get()); found != d.images.end()) return found->second;
    const ImageData& im = *image;
    std::string space = im.components == 1 ? "/DeviceGray" : im.components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
    if (im.icc && !im.icc->empty() && im.components != 4) {
        const std::string_view icc(reinterpret_cast<const char*>(im.icc->data()), im.icc->size());
        // Profiles are compared by their bytes, so images carrying equal profiles share one
        // stream. CMYK images do not come here: they stay in the device space and are noted as
        // such.
        auto profile = d.icc_profiles.find(icc);
        if (profile == d.icc_profiles.end()) {
            profile = d.icc_profiles.emplace(std::string(icc), d.add_stream(fmt::format("/N {}", im.components), icc, true))
                          .first;
        }
        space = fmt::format("[/ICCBased {} 0 R]", profile->second);
    } else if (im.components == 4) {
        d.device_cmyk = true;
    }
    std::string entries = fmt::format("/Type/XObject/Subtype/Image/Width {}/Height {}/ColorSpace{}/BitsPerComponent 8",
                                      im.width, im.height, space);
    if (im.interpolate) entries += "/Interpolate true";
    std::uint32_t n = 0;
    const std::string_view data(reinterpret_cast<const char*>(im.data.data()), im.data.size());
    if (im.kind == ImageData::Kind::Jpeg) {
        // The decode array turns each component round, for JPEG data whose CMYK values are stored
        // inverted.
        if (im.inverted && im.components == 4) entries += "/Decode[1 0 1 0 1 0 1 0]";
        // JPEG data is stored as it is, with its own filter named, so it is not compressed again.
        n = d.add_stream(entries + "/Filter/DCTDecode", data, false);
    } else {
        if (!im.alpha.empty()) {
            const std::string_view alpha(reinterpret_cast<const char*>(im.alpha.data()), im.alpha.size());
            // The alpha channel is a grey image of its own and has to exist first, because the
            // image's entries name its object. Using it also makes the page need a transparency
            // group.
            const std::uint32_t mask = d.add_stream(
                fmt::format("/Type/XObject/Subtype/Image/Width {}/Height {}/ColorSpace/DeviceGray/BitsPerComponent 8{}",
                            im.width, im.height, im.interpolate ? "/Interpolate true" : ""),
                alpha, true);
            entries += fmt::format("/SMask {} 0 R", mask);
            page_transparency = true;
        }
        n = d.add_stream(entries, data, true);
    }
    // Holding a reference keeps the image alive as long as the document. If it were freed, a new
    // image could get the same address and be taken for this one.
    d.image_refs.push_back(image);
    d.images.emplace(image.get(), n);
    return n;
}

Surface::Surface(Document& doc, std::uint32_t page, float height) : state_(std::make_unique<SurfaceState>()) {
    // Points at the state behind the Document, not at the Document itself, so it stays valid when
    // the Document is moved.
    state_->doc = doc.state_.get();
    state_->page = page;
    state_->height = height;
    StreamLevel level;
    // Page coordinates: y downwards from the top-left corner. The page's
    // patterns are placed in its default space, so the flip is part of the
    // level's transform.
    level.ctm = PdfMatrix{1, 0, 0, -1, 0, height};
    // Guesses the room from the previous page plus an eighth, up to a fixed limit: after 80,000
    // bytes it reserves 90,000. This spares the string from growing again and again on similar
    // pages.
    level.content.reserve(std::min(state_->doc->last_content_bytes + state_->doc->last_content_bytes / 8,
                                   DocumentState::most_content_room));
    // Writes the same flip that `ctm` records; the two must agree. On a page 800 high a point with
    // y 10 lands at 790 in PDF's upward space.
    level.content = "1 0 0 -1 0 ";
    syntax::append_number(level.content, height);
    level.content += " cm\n";
    state_->levels.push_back(std::move(level));
}
Surface::Surface(Surface&&) noexcept = default;
Surface::~Surface() = default;

void Surface::push_transform(const Transform& transform) {
    SurfaceState& s = *state_;
    Frame frame;
    frame.kind = FrameKind::Transform;
    frame.saved_ctm = s.top().ctm;
    s.frames.push_back(frame);
    bool finite = true;
    // The identity changes nothing a reader draws: only the save is written.
    std::string& content = s.top().content;
    content += "q\n";
    // The matrix is written first and then compared as text, so a transform that rounds to the
    // identity is left out as well. The save before it stays, because the matching pop writes a
    // restore.
    const std::size_t matrix = content.size();
    append_matrix(content, PdfMatrix::of(transform), finite);
    if (std::string_view(content).substr(matrix) == "1 0 0 1 0 0") {
        content.resize(matrix);
    } else {
        content += " cm\n";
    }
    if (!finite) s.doc->set_fault("a transform is not finite");
    // The new transform goes on the right: it applies to coordinates first, before the transforms
    // pushed earlier.
    s.top().ctm = s.top().ctm * PdfMatrix::of(transform);
}

void Surface::push_clip_path(const Path& path, FillRule rule) {
    SurfaceState& s = *state_;
    Frame frame;
    frame.kind = FrameKind::Clip;
    frame.saved_ctm = s.top().ctm;
    s.frames.push_back(frame);
    // PDF can only shrink a clip, so the state is saved first and the pop's restore brings the old
    // clip back.
    s.top().content += "q\n";
    s.path_ops(path);
    s.top().content += rule == FillRule::EvenOdd ? "W* n\n" : "W n\n";
}

namespace {

// The entries of a group's opacity.
std::string group_opacity(float opacity) {
    // NaN counts as opaque and other values are held between 0 and 1. The same number is written
    // for stroking and non-stroking use.
    const float a = std::clamp(std::isnan(opacity) ? 1.0f : opacity, 0.0f, 1.0f);
    std::string gs = "/CA ";
    syntax::append_number(gs, a);
    gs += "/ca ";
    syntax::append_number(gs, a);
    return gs;
}

}  // namespace

void Surface::push_opacity(float opacity, std::optional<Rect> bounds) {
    state_->push_group(group_opacity(opacity), false, bounds);
}

void Surface::push_transparency(BlendMode mode, float opacity, bool isolated, std::optional<Rect> bounds) {
    std::string gs;
    if (mode != BlendMode::Normal) gs = fmt::format("/BM/{}", blend_name(mode));
    // A full opacity, or NaN, adds nothing. With normal blending as well the entries stay empty,
    // and the group is drawn without a graphics state.
    if (opacity < 1.0f) gs += group_opacity(opacity);
    state_->push_group(std::move(gs), isolated, bounds);
}

void Surface::push_blend_mode(BlendMode mode, std::optional<Rect> bounds) {
    state_->push_group(fmt::format("/BM/{}", blend_name(mode)), false, bounds);
}

void Surface::push_isolated(std::optional<Rect> bounds) { state_->push_group(std::string(), true, bounds); }

// The order of calls is begin_mask, the mask's drawing, end_mask, the masked drawing, then pop.
// The mask is read by luminosity: what is drawn white shows, what is drawn black hides.
void Surface::begin_mask() {
    SurfaceState& s = *state_;
    Frame frame;
    frame.kind = FrameKind::MaskContent;
    frame.saved_ctm = s.top().ctm;
    s.frames.push_back(frame);
    s.open_level();
}

void Surface::end_mask() {
    SurfaceState& s = *state_;
    // Close what the mask's drawing left open.
    while (!s.frames.empty() && s.frames.back().kind != FrameKind::MaskContent) s.pop_frame();
    // A begin_mask has to come first: without one, the loop above has closed every open frame and
    // there is no mask to make.
    if (s.frames.empty()) return;
    // The frame is dropped by hand because `pop_frame` would draw the form on the page, while here
    // it has to become a mask. The group pushed below takes its place and is ended by the caller's
    // next pop.
    s.frames.pop_back();
    const std::uint32_t mask = s.close_level_as_form(false);
    s.push_group(fmt::format("/SMask<</Type/Mask/S/Luminosity/G {} 0 R>>", mask), false);
}

void Surface::pop() { state_->pop_frame(); }

void Surface::set_fill(std::optional<Fill> fill) { state_->fill = std::move(fill); }
void Surface::set_stroke(std::optional<Stroke> stroke) { state_->stroke = std::move(stroke); }

void Surface::draw_path(const Path& path) { state_->draw(path, state_->fill, state_->stroke, false); }

void Surface::set_text_invisible(bool invisible) { state_->invisible_text = invisible; }

void Surface::draw_glyphs(Point origin, std::span<const Glyph> glyphs, const FontRef& font, std::string_view text,
                          float size) {
    write_glyphs(origin, glyphs, font, text, size, nullptr);
}

void Surface::draw_glyphs_as(Point origin, std::span<const Glyph> glyphs, const FontRef& font, std::string_view text,
                             float size, std::string_view actual_text) {
    write_glyphs(origin, glyphs, font, text, size, &actual_text);
}

// Writes one run as a single text object. With `actual_text` one span covers the whole run and
// carries that text; without it the run is split into groups by text range, and only groups whose
// glyphs do not spell their range get a span.
void Surface::write_glyphs(Point origin, std::span<const Glyph> glyphs, const FontRef& font, std::string_view text,
                           float size, const std::string_view* actual_text) {
    SurfaceState& s = *state_;
    // Nothing is written without glyphs or a font, or when there is neither paint nor invisible
    // text to show. Invisible text needs no paint, as it is there to be searched and copied.
    if (glyphs.empty() || !font || (!s.fill && !s.stroke && !s.invisible_text)) return;
    std::optional<RunFont> run_font = s.run_font(font);
    if (!run_font) return;
    RunFont& use = *run_font;
    const std::string name = s.use("Font", 'F', use.object());
    const Fill* f = s.fill && !s.invisible_text ? &*s.fill : nullptr;
    const Stroke* st = s.stroke && !s.invisible_text ? &*s.stroke : nullptr;
    s.top().content += "q\n";
    // Filled and stroked glyphs composite with the fill's blend mode.
    const std::string entries = SurfaceState::compositing(f, st);
    if (!entries.empty()) {
        s.top().content += "/" + s.ext_gstate(entries) + " gs\n";
        s.page_transparency = true;
    }
    if (f) s.set_paint(f->paint, false, false);
    if (st) {
        s.set_paint(st->paint, true, false);
        s.number(st->width);
        s.top().content += " w\n";
        syntax::append_number(s.top().content, static_cast<int>(st->cap));
        s.top().content += " J\n";
        syntax::append_number(s.top().content, static_cast<int>(st->join));
        s.top().content += " j\n";
        s.number(std::max(1.0f, st->miter_limit));
        s.top().content += " M\n";
    }
    s.top().content += "BT\n/";
    s.top().content += name;
    s.top().content += ' ';
    s.number(size);
    // The text modes are 3 for invisible, 2 for fill and stroke, 0 for fill and 1 for stroke. The
    // text matrix flips y once more, because the page's flip would otherwise stand the glyphs on
    // their heads.
    s.top().content += s.invisible_text ? " Tf\n3 Tr\n1 0 0 -1 "
                       : f && st        ? " Tf\n2 Tr\n1 0 0 -1 "
                       : f              ? " Tf\n0 Tr\n1 0 0 -1 "
                                        : " Tf\n1 Tr\n1 0 0 -1 ";
    s.numbers({origin.x, origin.y});
    s.top().content += " Tm\n";
    // Inside the text object, where readers still know the font it sizes its text by.
    if (actual_text != nullptr) s.top().content += "/Span<</ActualText" + syntax::text_string(*actual_text) + ">>BDC\n";

    // Glyphs that stand for one range of the text form a group; a group
    // whose glyphs' mapped texts don't spell its range carries it as
    // /ActualText. The groups that spell theirs share one TJ array, codes
    // with no adjustment between them in one string (which a reader shows as
    // it shows the same codes in strings of their own).
    std::string& content = s.top().content;
    bool array_open = false;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        // Finds the end of the group: the following glyphs with exactly the same text range. An
        // accented letter drawn as two glyphs makes one group of two.
        std::size_t j = i + 1;
        while (j < glyphs.size() && glyphs[j].text_start == glyphs[i].text_start &&
               glyphs[j].text_end == glyphs[i].text_end) {
            ++j;
        }
        // Ranges past the end of the text are cut to it, so in a text of 5 bytes a range of 3 to 9
        // is read as 3 to 5. A reversed range becomes empty.
        const std::size_t start = std::min<std::size_t>(glyphs[i].text_start, text.size());
        const std::size_t end = std::clamp<std::size_t>(glyphs[i].text_end, start, text.size());
        const std::string_view range = text.substr(start, end - start);
        // Whether the glyphs' mapped texts, one after another, spell the range.
        bool spelled = true;
        std::size_t at = 0;
        for (std::size_t k = i; k < j; ++k) {
            const Glyph& g = glyphs[k];
            // Just the first glyph is offered the group's text; the others are asked what they
            // already stand for. For a ligature the one glyph is mapped to both letters. A glyph
            // without a text adds nothing to the spelling, but is still noted as used.
            const std::string* mapped = use.use_and_map(g.id, k == i && !range.empty() ? &range : nullptr);
            if (mapped == nullptr || !spelled) continue;
            // (Compared here: the texts are a character or two.)
            const std::size_t n = mapped->size();
            // Testing the length first keeps the comparison inside the range. `at` may pass the
            // range's end once the test has failed, but it is not used for indexing after that.
            spelled = n <= range.size() - at;
            for (std::size_t c = 0; spelled && c < n; ++c) spelled = range[at + c] == (*mapped)[c];
            at += n;
        }
        // A glyph with room of its own for readers carries its group's text in a span, whose extent
        // readers take with the room (the character spacing the room is set as is undone inside it).
        const bool room = std::any_of(glyphs.begin() + static_cast<std::ptrdiff_t>(i),
                                      glyphs.begin() + static_cast<std::ptrdiff_t>(j),
                                      [](const Glyph& g) { return g.reader_space > 0.0f && std::isfinite(g.reader_space); });
        // Within a span of its own, no group needs one.
        spelled = (spelled && at == range.size() && !(room && !range.empty())) || actual_text != nullptr;
        if (spelled) {
            if (!array_open) content += '[';
            array_open = true;
        } else {
            // A span cannot start in the middle of an array, so the shared array is closed before
            // it and a new one is opened inside the span.
            if (array_open) content += "]TJ\n";
            array_open = false;
            content += "/Span<</ActualText" + syntax::text_string(range) + ">>BDC\n[";
        }
        for (std::size_t k = i; k < j; ++k) {
            const Glyph& g = glyphs[k];
            const bool spaced = g.reader_space > 0.0f && std::isfinite(g.reader_space);
            if (spaced) {
                content += "]TJ\n";
                // Character spacing is set in text space units, so the room, a fraction of the
                // font size, is multiplied by the size. The array has to be closed for this, as
                // operators cannot stand inside it.
                s.number(g.reader_space * size);
                content += " Tc\n[";
            }
            // When the last thing written is a finished string, its closing bracket is taken off
            // and the code is added to it: 0041 followed by 0042 becomes one string, 00410042.
            // After a number or an opening bracket a new string starts.
            if (content.back() == '>') {
                content.pop_back();
            } else {
                content += '<';
            }
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Each code is two bytes, written as four hex digits, high byte first: glyph 300 is
            // 012C.
            const char code[5] = {kHex[g.id >> 12 & 0xF], kHex[g.id >> 8 & 0xF], kHex[g.id >> 4 & 0xF], kHex[g.id & 0xF],
                                  '>'};
            content.append(code, 5);
            // A number in the array moves the next glyph back by thousandths of the size. A glyph
            // 500 wide with an advance of 0.45 needs 500 - 450 = 50. Room set as character spacing
            // is added here so that it is taken back and the next glyph stays in place.
            const double adjust = use.width(g.id) - static_cast<double>(g.x_advance) * 1000.0 +
                                  (spaced ? static_cast<double>(g.reader_space) * 1000.0 : 0.0);
            // Smaller differences would round to nothing, and leaving them out lets neighbouring
            // codes share a string.
            if (std::abs(adjust) > 0.005) {
                // In hundredths: written from them as `append_number` writes the rounded number.
                const double hundredths = std::round(adjust * 100.0);
                // The bound keeps the conversion to an integer in range. An adjustment of 50.126
                // rounds to 5013 hundredths, so 50.13. Larger values take the general route, where
                // an infinite one sets the fault.
                if (std::abs(hundredths) < 1e12) {
                    syntax::append_decimal(content, static_cast<long long>(hundredths), 2);
                } else if (!syntax::append_number(content, hundredths / 100.0)) {
                    s.doc->set_fault("a glyph advance is not finite");
                }
            }
            // The spacing goes back to 0 before the next glyph. An array is opened again at once,
            // so the brackets still match what the end of the group and `array_open` expect.
            if (spaced) content += "]TJ\n0 Tc\n[";
        }
        if (!spelled) content += "]TJ\nEMC\n";
        i = j;
    }
    if (array_open) content += "]TJ\n";
    if (actual_text != nullptr) content += "EMC\n";
    s.top().content += "ET\nQ\n";
}

void Surface::draw_image(const ImageRef& image, const Rect& into) {
    SurfaceState& s = *state_;
    if (!image || image->width == 0 || image->height == 0) return;
    const std::string name = s.use("XObject", 'I', s.image_object(image));
    s.top().content += "q\n";
    // Stretches the unit square that an image fills over the target and turns it upright, as the
    // page's y runs downwards. For x from 10 to 110 and y from 20 to 70 this is 100 0 0 -50 10 70,
    // which puts the image's top edge at 20.
    s.numbers({into.x1 - into.x0, 0.0, 0.0, -(into.y1 - into.y0), into.x0, into.y1});
    s.top().content += " cm\n/" + name + " Do\nQ\n";
}

void Surface::draw_form(FormRef form) {
    SurfaceState& s = *state_;
    // Object 0 stands for no form.
    if (form.object == 0) return;
    const std::string name = s.use("XObject", 'X', form.object);
    s.top().content += "q\n/" + name + " Do\nQ\n";
}

std::optional<ContentId> Surface::start_tagged(const ContentTag& tag) {
    SurfaceState& s = *state_;
    // Artifacts are counted too, although they get no id, so each call needs its own `end_tagged`.
    ++s.top().tagged;
    if (tag.kind == ContentTag::Kind::Artifact) {
        if (!tag.artifact) {
            s.top().content += "/Artifact BMC\n";
        } else {
            // Indexed by the artifact's enumerator, so the order here must follow the
            // enumeration's.
            static constexpr std::array<std::string_view, 4> kTypes{"Pagination", "Layout", "Page", "Background"};
            s.top().content +=
                fmt::format("/Artifact<</Type/{}>>BDC\n", kTypes[static_cast<std::size_t>(*tag.artifact)]);
        }
        return std::nullopt;
    }
    // The id is unique within its stream only. So it travels with the page and, inside a group or
    // mask, with the form's object; 0 means the page's own stream.
    const ContentId id{s.page, s.top().next_mcid++, s.levels.size() > 1 ? s.top().object : 0};
    s.top().content += fmt::format("/{}<</MCID {}>>BDC\n", tag.kind == ContentTag::Kind::Span ? "Span" : "P", id.mcid);
    return id;
}

void Surface::start_actual_text(std::string_view text) {
    SurfaceState& s = *state_;
    ++s.top().tagged;
    s.top().content += "/Span<</ActualText" + syntax::text_string(text) + ">>BDC\n";
}

void Surface::end_tagged() {
    SurfaceState& s = *state_;
    // Only tags of the current level are closed here. One opened before a group cannot be ended
    // from inside it, and a surplus call does nothing.
    if (s.top().tagged == 0) return;
    --s.top().tagged;
    s.top().content += "EMC\n";
}

// The frames are popped first, which brings the page's own level back to the top, and then its
// open tags are closed. A second call does nothing.
void Surface::finish() {
    SurfaceState& s = *state_;
    if (s.finished) return;
    while (!s.frames.empty()) s.pop_frame();
    while (s.top().tagged > 0) end_tagged();
    s.finished = true;
}

// --- pages ------------------------------------------------------------------------

Page::Page(Document& doc, PageSettings settings, std::uint32_t index)
    : doc_(&doc), settings_(settings), surface_(doc, index, settings.height) {
    // The surface's constructor takes just the height. The width is needed as well before a group
    // closes, to work out the form's box.
    surface_.state_->width = settings.width;
}
Page::Page(Page&& other) noexcept
    : doc_(other.doc_), settings_(other.settings_), surface_(std::move(other.surface_)), finished_(other.finished_) {
    // The page moved from is marked as finished, so its destructor does not write the page a
    // second time.
    other.finished_ = true;
}
// A page is written even if `finish` was not called, so dropping a Page still adds it to the
// document.
Page::~Page() { finish(); }

namespace {

// Writes a drawn page's content and page objects, its links' array reserved.
void finish_page(DocumentState& d, const PageSettings& settings, SurfaceState& s, std::vector<LinkAnnotation>& links) {
    StreamLevel& level = s.levels.front();
    // Read before the content is moved away; the next page's surface uses it to guess its room.
    d.last_content_bytes = level.content.size();
    const std::uint32_t contents = d.add_stream("", std::move(level.content), d.settings.compress_content_streams);
    bool finite = true;
    const float h = settings.height;
    std::string body;
    body.reserve(256);
    // Pages name object 2 as their parent, so that number has to stay the page tree's.
    body += "<</Type/Page/Parent 2 0 R/MediaBox";
    append_rect(body, {0, 0, settings.width, h}, h, finite);
    if (settings.trim_box) {
        body += "/TrimBox";
        append_rect(body, *settings.trim_box, h, finite);
    }
    if (settings.bleed_box) {
        body += "/BleedBox";
        append_rect(body, *settings.bleed_box, h, finite);
    }
    if (!finite) d.set_fault("a page box is not finite");
    body += "/Resources";
    append_resources(body, level);
    // The page's place in the document, taken before the page is added at the end. For a page
    // drawn apart this is the first time its place is known.
    const auto index = static_cast<std::uint32_t>(d.pages.size());
    if (level.next_mcid > 0) {
        const std::uint32_t key = d.next_struct_parent++;
        d.marked_streams.push_back({key, index, 0, level.next_mcid});
        body += fmt::format("/StructParents {}", key);
    }
    if (!links.empty()) {
        // The links' array gets its number now and its content later. The links are kept with the
        // document, along with the index of the page they lie on.
        const std::uint32_t annots = d.reserve();
        body += fmt::format("/Annots {} 0 R", annots);
        d.annotations.emplace_back(annots, std::move(links));
        d.annotation_pages.push_back(index);
        links.clear();
    }
    d.page_heights.push_back(h);
    if (s.page_transparency)
        body += d.settings.cmyk_groups ? "/Group<</Type/Group/S/Transparency/CS/DeviceCMYK>>"
                                       : "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>";
    fmt::format_to(std::back_inserter(body), "/Contents {} 0 R>>", contents);
    d.pages.push_back(d.add(body));
}

}  // namespace

void Page::finish() {
    // If the document was moved elsewhere while the page was open, the one pointed to has no state
    // left and the page is not written.
    if (finished_ || doc_ == nullptr || !doc_->state_) return;
    finished_ = true;
    surface_.finish();
    finish_page(*doc_->state_, settings_, *surface_.state_, links_);
}

void Page::add_link(LinkAnnotation link) { links_.push_back(std::move(link)); }

// --- pages drawn apart --------------------------------------------------------------

ApartPage::ApartPage(std::shared_ptr<Document> scratch, PageSettings settings)
    : scratch_(std::move(scratch)), settings_(settings), surface_(*scratch_, 0, settings.height) {
    surface_.state_->width = settings.width;
}
ApartPage::ApartPage(ApartPage&&) noexcept = default;
// Unlike a Page, a page drawn apart is not finished by its destructor; without `finish` it cannot
// be added.
ApartPage::~ApartPage() = default;

void ApartPage::finish() {
    if (finished_) return;
    finished_ = true;
    surface_.finish();
    SurfaceState& s = *surface_.state_;
    DocumentState& scratch = *scratch_->state_;
    ApartRecord& record = *s.apart;
    // Copied into the page's record now, because `start_page` resets both on the scratch document
    // before the next page.
    record.device_cmyk = scratch.device_cmyk;
    record.fault = scratch.fault;
    scratch.last_content_bytes = s.levels.front().content.size();
    // Marked content would need the page's place in the document, and
    // anything written to the scratch document is not in the document's.
    addable_ = !record.new_font && scratch.offsets.size() == record.scratch_objects && s.levels.size() == 1 &&
               s.levels.front().next_mcid == 0;
}

bool ApartPage::addable() const { return finished_ && addable_; }

ApartDrawing::ApartDrawing(const Settings& settings) : state_(std::make_unique<ApartDrawingState>()) {
    state_->settings = settings;
    renew();
}
ApartDrawing::ApartDrawing(ApartDrawing&&) noexcept = default;
ApartDrawing::~ApartDrawing() = default;

// Pages already drawn share ownership of the old scratch document, so replacing it here does not
// pull it from under them.
void ApartDrawing::renew() { state_->scratch = std::make_shared<Document>(state_->settings, Metadata{}); }

Document& ApartDrawing::scratch() { return *state_->scratch; }

ApartPage ApartDrawing::start_page(const PageSettings& settings, std::shared_ptr<const ApartFonts> fonts) {
    state_->take(std::move(fonts));
    DocumentState& scratch = *state_->scratch->state_;
    // The scratch document serves many pages, so what the page before left behind must not be
    // charged to this one.
    scratch.fault.reset();
    scratch.device_cmyk = false;
    ApartPage page(state_->scratch, settings);
    auto record = std::make_unique<ApartRecord>();
    record->drawing = state_.get();
    record->scratch_objects = scratch.offsets.size();
    // Must be in place before anything is drawn: without a record the surface would take its fonts
    // from the scratch document instead of the tables.
    page.surface_.state_->apart = std::move(record);
    return page;
}

std::shared_ptr<const ApartFonts> Document::apart_fonts() {
    DocumentState& d = *state_;
    // Counts the fonts and their mapped glyphs: two fonts with 10 and 5 mapped glyphs make 17. A
    // new font or a newly mapped glyph raises the sum, so an equal sum means the last handle still
    // fits.
    std::size_t marks = d.fonts.size();
    for (const auto& [program, use] : d.fonts) marks += use.mapped_count();
    if (!d.apart_fonts || d.apart_fonts->marks != marks) {
        auto made = std::make_shared<ApartFonts>();
        made->marks = marks;
        for (const auto& [program, use] : d.fonts) made->fonts.emplace(program, ApartFonts::Font{&use, use.object(), use.mappings()});
        // A new handle replaces the old one instead of changing it, so drawings that still hold
        // the old one are not disturbed. The handle points at the document's fonts and must not be
        // used after the document is gone.
        d.apart_fonts = std::move(made);
    }
    return d.apart_fonts;
}

bool Document::add_apart(ApartPage& page, std::vector<LinkAnnotation>& links) {
    // A false answer, here or from the check below, comes before anything is changed: the document
    // and `links` are as they were, and the page can be drawn in another way.
    if (!page.addable()) return false;
    DocumentState& d = *state_;
    SurfaceState& s = *page.surface_.state_;
    const ApartRecord& record = *s.apart;
    // First whether each glyph's text comes out as the drawing took it, as
    // the document's fonts stand now: the texts the document holds, else
    // those this page gives first.
    std::map<std::pair<const FontProgram*, std::uint16_t>, std::string_view> given_here;
    const FontProgram* last = nullptr;
    fontembed::FontUse* use = nullptr;
    const auto use_of = [&](const FontProgram* font) -> fontembed::FontUse* {
        // Runs use one font for many glyphs, so the lookup is repeated only when the font changes.
        if (font != last) {
            const auto found = d.fonts.find(font);
            use = found != d.fonts.end() ? &found->second : nullptr;
            last = font;
        }
        return use;
    };
    for (const ApartRecord::Use& u : record.uses) {
        const fontembed::FontUse* font = use_of(u.font);
        if (font == nullptr) return false;
        std::optional<std::string_view> expected;
        // The same order of choice as while drawing: the document's text first, then one given
        // earlier on this page, then the one given now. If the page took glyph 7 for "a" but the
        // document has mapped it to "b" since, the two differ and the page is refused, as its
        // spans were written for "a".
        if (const std::string* held = font->mapped(u.glyph)) {
            expected = *held;
        } else if (const auto found = given_here.find({u.font, u.glyph}); found != given_here.end()) {
            expected = found->second;
        } else if (u.given >= 0) {
            expected = record.text(u.given, u.given_size);
            given_here.emplace(std::pair{u.font, u.glyph}, *expected);
        }
        const std::optional<std::string_view> assumed =
            u.assumed == -1   ? std::nullopt
            : u.assumed == -2 ? std::optional(record.text(u.given, u.given_size))
                              : std::optional(record.text(u.assumed, u.assumed_size));
        if (expected != assumed) return false;
    }
    // Replays the uses in drawing order now that they are known to agree. The document's fonts end
    // up with the glyphs and texts they would have had if the page had been drawn straight into
    // it.
    for (const ApartRecord::Use& u : record.uses) {
        const std::string_view given = u.given >= 0 ? record.text(u.given, u.given_size) : std::string_view();
        fontembed::FontUse& font = *use_of(u.font);
        font.use_and_map(u.glyph, u.given >= 0 ? &given : nullptr);
        // (The widths asked for are those the file lists.)
        (void)font.width(u.glyph);
    }
    if (record.device_cmyk) d.device_cmyk = true;
    if (record.fault) d.set_fault(*record.fault);
    // From here the page is treated like any other and takes the next place in the document, so
    // the order of these calls is the order of the pages.
    finish_page(d, page.settings_, s, links);
    return true;
}

// --- documents --------------------------------------------------------------------

Document::Document(Settings settings, Metadata metadata) : state_(std::make_unique<DocumentState>()) {
    state_->settings = std::move(settings);
    state_->metadata = std::move(metadata);
    // The second line is a comment of four bytes above 127, by which programs that move files
    // recognise it as binary.
    state_->put(fmt::format("%PDF-{}\n%\xE2\xE3\xCF\xD3\n", version_text(state_->settings.version)));
}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

const Settings& Document::settings() const { return state_->settings; }

Page Document::start_page(const PageSettings& settings) {
    // The index is the number of pages finished so far. A page should be finished before the next
    // is started, or both would tag their content with the same page number.
    return Page(*this, settings, static_cast<std::uint32_t>(state_->pages.size()));
}

std::size_t Document::page_count() const { return state_->pages.size(); }

std::uint32_t Document::reserve_object() { return state_->reserve(); }
void Document::write_object(std::uint32_t object, std::string_view body) {
    // Object numbers start at 1 and have to be reserved beforehand. Zero or a number beyond those
    // given out is ignored.
    if (object == 0 || object > state_->offsets.size()) return;
    state_->write_object(object, body);
}
std::uint32_t Document::add_stream(std::string_view entries, std::string_view data) {
    return state_->add_stream(entries, data, state_->settings.compress_content_streams);
}
void Document::set_outline(std::vector<OutlineNode> outline) { state_->outline = std::move(outline); }
void Document::set_structure(std::vector<StructNode> structure) { state_->structure = std::move(structure); }

}  // namespace tovel_pdf
