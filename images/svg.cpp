// Placed SVG files through librsvg, and the private font list its text is set
// from.
//
// librsvg sets text with Pango's default font map of the drawing thread, so
// every thread that draws SVG gets a font map of its own over one private
// fontconfig configuration, built once per process:
// - the compiled-in document faces, read from files, since fontconfig reads
//   faces from files: the program writes them once into the folder its
//   helper processes share (kSvgFacesVariable), and a process without one
//   writes them into a private folder of its own (mode 0700, removed at
//   exit);
// - the system font folders the font database catalogs, through the system's
//   own fontconfig caches;
// - "Source Sans 3" appended to every request (the default family) and the
//   generic families as aliases.
// fontconfig's own matching then settles what the font database's lookups
// would: a family the list lacks falls through to the next one; a PostScript
// name finds its face, because fontconfig derives a PostScript name from the
// first requested family and matches it right after the family; and Pango
// takes characters a face lacks from the next face of the sorted list.
#include "images/svg.hpp"

#include <cairo.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "fonts/embedded.hpp"
#include "fonts/fontdb.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The SVG font configuration lives as long as the process, but fontconfig
// keeps its links as encoded offsets, which the leak checker cannot follow:
// everything it holds would be reported as leaked at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace velmora_images {

namespace {

// Set on every document before it is drawn: the user style sheet gives the
// root element the default family, which the document's own styles and
// presentation attributes override.
constexpr std::string_view kSvgUserStyle = ":root { font-family: \"Source Sans 3\" }";

// The rules of the private configuration; the system's caches serve the
// system folders, so they are not scanned again.
constexpr std::string_view kSvgFontRules = R"(<?xml version="1.0"?>
<fontconfig>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same"><family>serif</family><prefer><family>Source Serif 4</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>Source Sans 3</family></prefer></alias>
  <alias binding="same"><family>sans</family><prefer><family>Source Sans 3</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>JetBrains Mono</family></prefer></alias>
  <alias binding="same"><family>mono</family><prefer><family>JetBrains Mono</family></prefer></alias>
  <match target="pattern"><edit name="family" mode="append_last"><string>Source Sans 3</string></edit></match>
</fontconfig>
)";

// Text in an XML string.
std::string svg_xml_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// A family name as fontconfig compares it: without blanks, ASCII letters folded.
std::string svg_folded_name(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == ' ') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// One rule a face: a request for the face's PostScript name becomes a request
// for its family and that PostScript name (which fontconfig weighs right
// after the family), unless the name is itself a family.
std::string svg_postscript_rules() {
    auto& db = velmora_fonts::fontdb::FontDb::global();
    std::vector<std::pair<std::string, std::string>> faces;  // (PostScript name, family)
    for (const auto& face : db.shared_faces()) {
        if (face->postscript_name()) faces.emplace_back(*face->postscript_name(), face->family);
    }
    for (const auto& entry : db.catalog()) {
        if (entry.postscript_name) faces.emplace_back(*entry.postscript_name, entry.family);
    }
    std::set<std::string> families;
    for (const auto& [ps, family] : faces) families.insert(svg_folded_name(family));
    std::set<std::string> done;
    std::string out = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const auto& [ps, family] : faces) {
        const std::string key = svg_folded_name(ps);
        if (ps.empty() || families.contains(key) || !done.insert(key).second) continue;
        out += fmt::format(R"(<match target="pattern"><test name="family"><string>{0}</string></test>)"
                           R"(<edit name="family" mode="assign" binding="strong"><string>{1}</string></edit>)"
                           R"(<edit name="postscriptname" mode="assign" binding="strong"><string>{0}</string></edit></match>)"
                           "\n",
                           svg_xml_text(ps), svg_xml_text(family));
    }
    out += "</fontconfig>\n";
    return out;
}

// The folder the compiled-in faces are written to, removed at exit.
std::filesystem::path SVG_FONT_FOLDER;

void svg_remove_font_folder() {
    std::error_code ignored;
    if (!SVG_FONT_FOLDER.empty()) std::filesystem::remove_all(SVG_FONT_FOLDER, ignored);
}

std::filesystem::path svg_face_file(const std::filesystem::path& folder, std::size_t n) {
    return folder / fmt::format("face-{:02}.ttf", n);
}

// Adds the compiled-in faces: from the folder the program wrote them to for
// its helpers, else written to a folder of this process's own.
void svg_add_compiled_faces(FcConfig* config) {
    std::filesystem::path folder;
    std::error_code error;
    if (const char* shared = std::getenv(kSvgFacesVariable);
        shared != nullptr && *shared != '\0' && std::filesystem::is_directory(shared, error)) {
        folder = shared;
    } else {
        std::string pattern = (std::filesystem::temp_directory_path(error) / "velmora-svg-fonts-XXXXXX").string();
        if (error || ::mkdtemp(pattern.data()) == nullptr) return;  // mkdtemp makes the folder 0700
        SVG_FONT_FOLDER = pattern;
        std::atexit(svg_remove_font_folder);
        (void)write_svg_faces(SVG_FONT_FOLDER);
        folder = SVG_FONT_FOLDER;
    }
    const std::size_t count = velmora_fonts::embedded::document_files().size();
    for (std::size_t n = 0; n < count; ++n) {
        const std::filesystem::path path = svg_face_file(folder, n);
        if (!std::filesystem::is_regular_file(path, error)) continue;
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
}

// The private configuration, built on first use and kept for the process.
FcConfig* svg_font_config() {
    static FcConfig* const config = [] {
        FcInit();
        FcConfig* made = FcConfigCreate();
        // The PostScript-name rules go first: the default family is appended after them.
        const std::string postscript = svg_postscript_rules();
        FcConfigParseAndLoadFromMemory(made, reinterpret_cast<const FcChar8*>(postscript.c_str()), FcFalse);
        FcConfigParseAndLoadFromMemory(made, reinterpret_cast<const FcChar8*>(kSvgFontRules.data()), FcFalse);
        svg_add_compiled_faces(made);
        for (const std::filesystem::path& dir : velmora_fonts::fontdb::FontDb::global().font_dirs()) {
            std::error_code error;
            if (!std::filesystem::is_directory(dir, error)) continue;
            FcConfigAppFontAddDir(made, reinterpret_cast<const FcChar8*>(dir.c_str()));
        }
        return made;
    }();
    return config;
}

// Makes the private font list Pango's default on this thread (once a thread).
void svg_use_font_map() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    FcConfig* config = svg_font_config();
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (map == nullptr) return;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
    g_object_unref(map);
}

}  // namespace

void svg_remove_fonts() { svg_remove_font_folder(); }

bool write_svg_faces(const std::filesystem::path& folder) {
    bool written = true;
    std::size_t n = 0;
    for (const auto& file : velmora_fonts::embedded::document_files()) {
        std::ofstream out(svg_face_file(folder, n++), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        if (!out) written = false;
    }
    return written;
}

SvgTree::SvgTree(SvgTree&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), width_(other.width_), height_(other.height_) {}

SvgTree& SvgTree::operator=(SvgTree&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) g_object_unref(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

SvgTree::~SvgTree() {
    if (handle_ != nullptr) g_object_unref(handle_);
}

bool SvgTree::draw(_cairo* cr) const {
    svg_use_font_map();
    const RsvgRectangle viewport{0.0, 0.0, double(width_), double(height_)};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle_, cr, &viewport, &error) != FALSE;
    if (error != nullptr) g_error_free(error);
    return drawn;
}

std::optional<SvgTree> svg_tree(Bytes bytes) {
    if (bytes.empty()) return std::nullopt;
    GError* error = nullptr;
    // No base file: references to other files cannot be resolved, so none is read.
    RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
    if (error != nullptr) g_error_free(error);
    if (handle == nullptr) return std::nullopt;
    // CSS units: 96 pixels an inch.
    rsvg_handle_set_dpi(handle, 96.0);
    error = nullptr;
    rsvg_handle_set_stylesheet(handle, reinterpret_cast<const guint8*>(kSvgUserStyle.data()), kSvgUserStyle.size(),
                               &error);
    if (error != nullptr) g_error_free(error);

    double width = 0.0;
    double height = 0.0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) == FALSE) {
        // Width or height given in percent, or not at all: the viewBox's size.
        gboolean has_width = FALSE;
        gboolean has_height = FALSE;
        gboolean has_viewbox = FALSE;
        RsvgLength w{};
        RsvgLength h{};
        RsvgRectangle viewbox{};
        rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
        if (has_viewbox != FALSE) {
            width = viewbox.width;
            height = viewbox.height;
        } else {
            width = height = 0.0;
        }
    }
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    if (!(std::isfinite(fw) && std::isfinite(fh) && fw > 0.0f && fh > 0.0f)) {
        g_object_unref(handle);
        return std::nullopt;
    }
    return SvgTree(handle, fw, fh);
}

std::optional<PremultipliedImage> render_svg_here(Bytes bytes, std::uint32_t largest_side) {
    std::optional<SvgTree> tree = svg_tree(bytes);
    if (!tree) return std::nullopt;
    const double w = tree->width();
    const double h = tree->height();
    const double s = double(largest_side) / std::max({w, h, 0.001});
    const double pw = std::max(std::round(w * s), 1.0);
    const double ph = std::max(std::round(h * s), 1.0);
    if (pw > 536'870'911.0) return std::nullopt;
    // cairo's image surfaces stop at 32,767 pixels a side.
    if (pw > 32'767.0 || ph > 32'767.0 || pw * ph * 4.0 > double(kMaxImageBytes)) return std::nullopt;
    const auto width = static_cast<std::uint32_t>(pw);
    const auto height = static_cast<std::uint32_t>(ph);

    PremultipliedImage image{width, height, {}};
    if (!zeroed_pixels(image.pixels, std::size_t{width} * height * 4)) return std::nullopt;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    // The scale goes on the surface, not the context: Pango sizes text by the
    // context's transform twice over, and a size beyond FreeType's limit
    // leaves the face broken for every later drawing in the process.
    cairo_surface_set_device_scale(surface, s, s);
    cairo_t* cr = cairo_create(surface);
    const bool drawn = tree->draw(cr) && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (drawn) {
        argb32_to_rgba(cairo_image_surface_get_data(surface), static_cast<std::size_t>(cairo_image_surface_get_stride(surface)),
                       width, height, image.pixels.data());
    }
    cairo_surface_destroy(surface);
    if (!drawn) return std::nullopt;
    return image;
}

namespace {

cairo_status_t svg_pdf_write(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<SvgPdfDrawing> svg_pdf_here(Bytes bytes) {
    std::optional<SvgTree> tree = svg_tree(bytes);
    if (!tree) return std::nullopt;
    SvgPdfDrawing out;
    out.width = tree->width();
    out.height = tree->height();
    // One page of the document's size in points (96 CSS pixels against 72 points an inch).
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(svg_pdf_write, &out.pdf, out.width * 0.75, out.height * 0.75);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 0.75, 0.75);
    out.partial = !tree->draw(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written || out.pdf.empty()) return std::nullopt;
    return out;
}

std::optional<std::pair<std::string, std::string>> svg_font_for(std::string_view families, char32_t c) {
    FcConfig* config = svg_font_config();
    FcPattern* pattern = FcPatternCreate();
    std::size_t at = 0;
    while (at <= families.size()) {
        const std::size_t comma = std::min(families.find(',', at), families.size());
        std::string_view family = families.substr(at, comma - at);
        while (!family.empty() && (family.front() == ' ' || family.front() == '"' || family.front() == '\'')) {
            family.remove_prefix(1);
        }
        while (!family.empty() && (family.back() == ' ' || family.back() == '"' || family.back() == '\'')) {
            family.remove_suffix(1);
        }
        if (!family.empty()) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(family).c_str()));
        }
        at = comma + 1;
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    std::optional<std::pair<std::string, std::string>> out;
    if (sorted == nullptr) return out;
    for (int i = 0; i < sorted->nfont && !out; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, c)) {
            continue;
        }
        FcChar8* family = nullptr;
        FcChar8* style = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) continue;
        if (FcPatternGetString(font, FC_STYLE, 0, &style) != FcResultMatch) style = nullptr;
        out = std::pair{std::string(reinterpret_cast<const char*>(family)),
                        style ? std::string(reinterpret_cast<const char*>(style)) : std::string()};
    }
    FcFontSetDestroy(sorted);
    return out;
}

}  // namespace velmora_images
