// The conformance checks of a finished file: text checks over the whole file,
// then a scan of every page for the device colours its output intent can't
// print (device RGB under PDF/X-4's CMYK intent, device CMYK under PDF/A's
// RGB intent).
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "pdf/pdfx.hpp"
#include "pdf/transitions.hpp"
#include "render/pdf/pdf_fonts.hpp"

namespace velmora_pdf::pdfx {

namespace {

using Handle = QPDFObjectHandle;

// Counts matches that don't overlap, since each search resumes behind the match before it. `what`
// must not be empty: an empty text is found again where the search resumes, and the loop would not
// move on.
std::size_t pdfx_count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The device space a scan looks for, and how its findings read.
struct Unwanted {
    std::string_view fill_op;       // "rg"
    std::string_view stroke_op;     // "RG"
    // A colour space of this name in the resources stands in for the device space, so wherever it
    // is found the colour findings are left out.
    std::string_view default_key;   // "/DefaultRGB"
    // Takes the colour-space value itself, not a resource name that still has to be looked up.
    bool (*is_device)(const Handle&);
    std::string_view paints;        // "RGB fills or strokes"
    std::string_view group;         // "a transparency group blending in RGB"
    std::string_view image;         // "an RGB image"
    std::string_view inline_image;  // "an RGB inline image"
    std::string_view gradients;     // "RGB gradients"
    std::string_view why;           // "under a CMYK output intent RGB needs an ICC profile"
};

// These tables live as long as the program: DeviceScan keeps a reference to one, and findings keep
// views of its `why`.
const Unwanted kScanRgb{"rg", "RG", "/DefaultRGB", &is_device_rgb, "RGB fills or strokes",
                    "a transparency group blending in RGB", "an RGB image", "an RGB inline image", "RGB gradients",
                    "under a CMYK output intent RGB needs an ICC profile"};
const Unwanted kScanCmyk{"k", "K", "/DefaultCMYK", &is_device_cmyk, "CMYK fills or strokes",
                     "a transparency group blending in CMYK", "a CMYK image", "a CMYK inline image", "CMYK gradients",
                     "under an RGB output intent CMYK needs an ICC profile"};
// Kept apart from the two tables because fonts are checked whichever device space a scan looks
// for, and even when colours aren't checked at all.
constexpr std::string_view kFontsWhy = "every font must be embedded";

// A finding and why the standard refuses it.
struct Finding {
    std::string text;
    std::string_view why;
    // Text and reason together decide whether two findings are the same; this drops repeats within
    // a page and gathers the pages that share a finding.
    friend bool operator==(const Finding&, const Finding&) = default;
};

// Resource dictionaries, the innermost first; a lookup falls back outward.
struct ScanResources {
    std::vector<Handle> layers;

    // A layer that lacks the category, lacks the name or holds null there passes the search on. A
    // form with its own /Font but no /ColorSpace therefore still finds the page's colour spaces.
    [[nodiscard]] std::optional<Handle> lookup(const std::string& category, const std::string& name) const {
        for (Handle layer : layers) {
            if (!layer.isDictionary()) continue;
            Handle group = layer.getKey(category);
            if (!group.isDictionary() || !group.hasKey(name)) continue;
            Handle value = group.getKey(name);
            if (!value.isNull()) return value;
        }
        return std::nullopt;
    }
    [[nodiscard]] bool has_default(std::string_view key) const {
        return lookup("/ColorSpace", std::string(key)).has_value();
    }
};

// One operator of a content stream with its last operand (and, for an
// inline image's "ID", every operand of its dictionary).
struct ScanOp {
    std::string op;
    // None when the operator came without operands.
    std::optional<Handle> last;
    // Also filled for "Tf", whose font name is the first operand; empty for the other operators.
    std::vector<Handle> operands;
};

// Operands come before their operator in a content stream, so they are gathered until an operator
// arrives. The operators are only recorded here; DeviceScan works through them after parsing.
class ScanOps : public Handle::ParserCallbacks {
public:
    std::vector<ScanOp> ops;

    void handleObject(Handle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        std::string op = object.getOperatorValue();
        // Holds the operators of both scans, RGB and CMYK. An operator that the running scan
        // doesn't look for matches no branch in DeviceScan::operation and is passed over there.
        static const std::set<std::string> kWanted = {"rg", "RG", "k",   "K",   "cs", "CS", "Do",
                                                      "sh", "gs", "scn", "SCN", "ID", "Tf"};
        if (kWanted.contains(op)) {
            ScanOp entry{op, operands_.empty() ? std::nullopt : std::optional(operands_.back()), {}};
            if (op == "ID" || op == "Tf") entry.operands = operands_;
            ops.push_back(std::move(entry));
        }
        // Cleared after unwanted operators too, or their operands would be taken for those of the
        // next wanted one. The operator "BI" clears them as well, so "ID" sees just the inline
        // image's dictionary.
        operands_.clear();
    }
    void handleEOF() override {}

private:
    std::vector<Handle> operands_;
};

// The unwanted device colours (when `colours`) and the fonts without their glyphs of one page; what lies
// in a form the names know is named by it.
class DeviceScan {
public:
    // Keeps references to `unwanted` and `names`, so both must outlive the scan.
    DeviceScan(const Unwanted& unwanted, bool colours, const Names& names)
        : unwanted_(unwanted), colours_(colours), names_(names) {}

    std::vector<Finding> findings;
    // The forms, images and indirect fonts already looked at. A scan covers one page, so an object
    // used on two pages is examined, and reported, for both.
    std::set<QPDFObjGen> seen;

    // The origin is added before the comparison, so "RGB gradients" on the page itself and "RGB
    // gradients in chart.pdf (its page 1)" stay two findings, while a repeat within either is
    // dropped.
    void add(std::string text, std::string_view why) {
        if (!origin_.empty()) text += " in " + origin_;
        Finding finding{std::move(text), why};
        if (std::find(findings.begin(), findings.end(), finding) == findings.end()) findings.push_back(std::move(finding));
    }
    void add(std::string_view text) { add(std::string(text), unwanted_.why); }

    // `parse` feeds the callbacks from a page or from a stream, so both take the same path. The
    // operators are collected first and examined afterwards, so nested forms are not parsed from
    // inside a parser callback.
    template <typename Parse>
    void content(Parse&& parse, const ScanResources& resources, std::size_t depth) {
        // A second bound: form() stops beyond depth 15 and passes on its depth plus one, so nested
        // content arrives here with 16 at most.
        if (depth >= 17) return;
        // Looked up once, because the resources stay the same for the whole of one content stream.
        const bool default_rgb = resources.has_default(unwanted_.default_key);
        ScanOps ops;
        try {
            // If parsing fails midway, the operators recorded before the failure are still
            // examined below.
            parse(ops);
        } catch (...) {
            // Undecodable content adds nothing.
        }
        for (const ScanOp& o : ops.ops) {
            // Caught for each operator, so one broken object doesn't hide what the later operators
            // paint.
            try {
                operation(o, resources, depth, default_rgb);
            } catch (...) {
                // Objects that cannot be resolved are skipped.
            }
        }
    }

    // Also takes tiling patterns and the groups of soft masks, since they too are streams with
    // content and resources of their own.
    void form(Handle stream, const ScanResources& parent, std::size_t depth) {
        if (depth > 15 || !stream.isStream()) return;
        // Ends the recursion when a form draws itself, directly or through others, and saves
        // scanning a form again that the page draws repeatedly.
        if (!seen.insert(stream.getObjGen()).second) return;
        // A form drawn from what the user placed names its findings by it (the outermost such form).
        const std::string outer = origin_;
        // Looked up just while no origin is set, so a named form inside another named form is
        // reported under the outer one's name.
        if (auto named = names_.objects.find(stream.getObjectID()); origin_.empty() && named != names_.objects.end()) {
            origin_ = named->second;
        }
        // A copy, so the form's own layer is gone again when the caller goes on with its next
        // operator.
        ScanResources resources = parent;
        Handle dict = stream.getDict();
        if (Handle own = dict.getKey("/Resources"); own.isDictionary()) resources.layers.insert(resources.layers.begin(), own);
        // Comes after the form's own resources are added, so a default colour space defined in the
        // form counts for its group as well.
        if (Handle g = dict.getKey("/Group"); g.isDictionary()) group(g, resources);
        content([&](ScanOps& ops) { stream.parseAsContents(&ops); }, resources, depth + 1);
        // Put back so that what the page paints after this form isn't reported under the form's
        // name.
        origin_ = outer;
    }

    void group(Handle dict, const ScanResources& resources) {
        if (!colours_ || resources.has_default(unwanted_.default_key)) return;
        // A group without /CS gives null here, which is no device space, so it adds nothing.
        if (unwanted_.is_device(dict.getKey("/CS"))) add(unwanted_.group);
    }

    void image(Handle stream, bool default_rgb) {
        // Returns before the image is marked as seen. An image first drawn where a default colour
        // space applies is thus still examined when it is drawn again where none does.
        if (!colours_ || default_rgb || !stream.isStream()) return;
        if (!seen.insert(stream.getObjGen()).second) return;
        Handle dict = stream.getDict();
        // A stencil mask has no colours of its own; it is painted in the current fill colour,
        // which the colour operators account for.
        if (Handle mask = dict.getKey("/ImageMask"); mask.isBool() && mask.getBoolValue()) return;
        if (!unwanted_.is_device(dict.getKey("/ColorSpace"))) return;
        // A size that is missing or not an integer is shown as 0 rather than losing the finding.
        auto size = [&](const char* key) -> long long {
            Handle v = dict.getKey(key);
            return v.isInteger() ? v.getIntValue() : 0;
        };
        // Inside what the user placed, its name says where the image is; the object number only otherwise.
        if (!origin_.empty()) {
            add(fmt::format("{} ({} \u00D7 {} px)", unwanted_.image, size("/Width"), size("/Height")), unwanted_.why);
        } else {
            add(fmt::format("{} (object {}, {} \u00D7 {} px)", unwanted_.image, stream.getObjectID(), size("/Width"),
                            size("/Height")),
                unwanted_.why);
        }
    }

    void shading(Handle object, bool default_rgb) {
        if (!colours_ || default_rgb) return;
        // Mesh shadings are streams with their entries in the stream's dictionary; the other kinds
        // are plain dictionaries.
        Handle dict = object.isStream() ? object.getDict() : object;
        if (dict.isDictionary() && unwanted_.is_device(dict.getKey("/ColorSpace"))) add(unwanted_.gradients);
    }

private:
    const Unwanted& unwanted_;
    bool colours_ = true;
    const Names& names_;
    // What the form being scanned was drawn from; empty outside such forms.
    std::string origin_;

    void operation(ScanOp o, const ScanResources& resources, std::size_t depth, bool default_rgb) {
        std::optional<Handle> last = o.last;
        // Resolves the last operand as a resource name. None when there is no operand, when it is
        // not a name (the numbers of a plain "scn", for example) or when no layer has it.
        auto named = [&](const char* category) -> std::optional<Handle> {
            if (!last || !last->isName()) return std::nullopt;
            return resources.lookup(category, last->getName());
        };
        if (o.op == "Tf") {
            // The font operand comes first, the size last.
            if (o.operands.empty() || !o.operands.front().isName()) return;
            auto font = resources.lookup("/Font", o.operands.front().getName());
            // Direct fonts have no object number to tell them apart, so they are checked at each
            // use, and add() drops the repeats.
            if (!font || (font->isIndirect() && !seen.insert(font->getObjGen()).second)) return;
            if (auto missing = velmora_render::pdf_fonts::unembedded_name(*font)) {
                add(fmt::format("the font {} isn't embedded", *missing), kFontsWhy);
            }
        } else if (o.op == unwanted_.fill_op || o.op == unwanted_.stroke_op) {
            // The operator alone selects the device space, so its operands don't matter.
            if (colours_ && !default_rgb) add(unwanted_.paints);
        } else if (o.op == "cs" || o.op == "CS") {
            if (!colours_ || default_rgb || !last || !last->isName()) return;
            auto space = named("/ColorSpace");
            // The operand is either the device space's own name, such as /DeviceRGB, or a resource
            // name, such as /CS0, whose value may be the device space or an indexed one over it.
            if (unwanted_.is_device(*last) || (space && unwanted_.is_device(*space))) add(unwanted_.paints);
        } else if (o.op == "ID") {
            if (!colours_ || default_rgb) return;
            std::optional<Handle> space;
            // The operands are the dictionary's keys and values in turn; the bound i + 1 leaves
            // out a last key without a value.
            for (std::size_t i = 0; i + 1 < o.operands.size(); i += 2) {
                Handle key_object = o.operands[i];
                if (!key_object.isName()) continue;
                const std::string key = key_object.getName();
                // The short key wins in either order: /CS replaces what was found, while
                // /ColorSpace is taken just when nothing was found yet.
                if (key == "/CS" || (key == "/ColorSpace" && !space)) space = o.operands[i + 1];
            }
            if (!space) return;
            if (space->isName()) {
                // These names stand for themselves in an inline image; another name, such as /CS0,
                // refers to the /ColorSpace resources.
                static const std::set<std::string> kDirect = {"/G", "/RGB", "/CMYK", "/DeviceRGB", "/DeviceCMYK",
                                                              "/DeviceGray"};
                if (!kDirect.contains(space->getName())) {
                    space = resources.lookup("/ColorSpace", space->getName());
                    if (!space) return;
                }
            }
            if (unwanted_.is_device(*space)) add(unwanted_.inline_image);
        } else if (o.op == "Do") {
            auto xobject = named("/XObject");
            if (!xobject || !xobject->isStream()) return;
            Handle subtype = xobject->getDict().getKey("/Subtype");
            if (!subtype.isName()) return;
            if (subtype.getName() == "/Form") form(*xobject, resources, depth);
            if (subtype.getName() == "/Image") image(*xobject, default_rgb);
        } else if (o.op == "sh") {
            if (auto sh = named("/Shading")) shading(*sh, default_rgb);
        } else if (o.op == "gs") {
            auto state = named("/ExtGState");
            if (!state || !state->isDictionary()) return;
            // /SMask may also be the name /None, which turns the mask off and has nothing to scan.
            Handle mask = state->getKey("/SMask");
            if (!mask.isDictionary()) return;
            if (Handle g = mask.getKey("/G"); g.isStream()) form(g, resources, depth);
        } else if (o.op == "scn" || o.op == "SCN") {
            auto pattern = named("/Pattern");
            if (!pattern) return;
            // A tiling pattern is a stream that draws, so it is scanned like a form; a shading
            // pattern is a dictionary that just refers to its shading.
            if (pattern->isStream()) {
                form(*pattern, resources, depth);
            } else if (pattern->isDictionary()) {
                if (Handle sh = pattern->getKey("/Shading"); !sh.isNull()) shading(sh, default_rgb);
            }
        }
    }
};

// The fonts without their glyphs on every page, and the findings of `unwanted` when the file's output intent
// of kind `intent` has a profile of `components` components.
std::vector<std::string> page_findings(std::span<const std::uint8_t> bytes, const Unwanted& unwanted,
                                       std::string_view intent, long long components, const Names& names) {
    std::vector<std::string> out;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile("check", reinterpret_cast<const char*>(bytes.data()), bytes.size(), "");
    } catch (...) {
        // Reported as a problem, because an empty list would read as a file that conforms.
        out.emplace_back("the file couldn't be read to check its colour spaces");
        return out;
    }
    // A list rather than a map, so the findings come out in the order in which they were first
    // met.
    std::vector<std::pair<Finding, std::vector<std::size_t>>> entries;
    try {
        Handle root = pdf.getRoot();
        if (!root.isDictionary()) return out;
        Handle intents = root.getKey("/OutputIntents");
        // Stays false without a matching intent and profile; the scan then reports fonts alone.
        bool colours = false;
        if (intents.isArray()) {
            for (Handle entry : intents.aitems()) {
                if (!entry.isDictionary()) continue;
                Handle s = entry.getKey("/S");
                Handle profile = entry.getKey("/DestOutputProfile");
                if (!s.isName() || s.getName() != intent || !profile.isStream()) continue;
                Handle n = profile.getDict().getKey("/N");
                // The profile's component count tells its kind: check_pdfx4 asks for 4 (CMYK),
                // check_pdfa2b for 3 (RGB). One matching intent is enough.
                if (n.isInteger() && n.getIntValue() == components) colours = true;
            }
        }
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        for (std::size_t p = 0; p < pages.size(); ++p) {
            DeviceScan scan(unwanted, colours, names);
            try {
                QPDFPageObjectHelper& page = pages[p];
                ScanResources resources;
                // Resources may be inherited from the page tree, which getAttribute follows;
                // /Group is not inheritable and is read from the page object itself.
                if (Handle r = page.getAttribute("/Resources", false); r.isDictionary()) resources.layers.push_back(r);
                if (Handle g = page.getObjectHandle().getKey("/Group"); g.isDictionary()) scan.group(g, resources);
                scan.content([&](ScanOps& ops) { page.parseContents(&ops); }, resources, 0);
            } catch (...) {
                // A page that cannot be read adds what was found so far.
            }
            // Outside the try block, so what was found before a page failed is still counted.
            for (const Finding& finding : scan.findings) {
                auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == finding; });
                if (entry == entries.end()) {
                    entries.emplace_back(finding, std::vector<std::size_t>{});
                    entry = std::prev(entries.end());
                }
                // A scan holds no finding twice, so a page is entered at most once per finding and
                // the indices rise.
                entry->second.push_back(p);
            }
        }
    } catch (...) {
        // The catalog or the page list cannot be read: what was found stays.
    }
    for (const auto& [finding, pages] : entries) {
        std::string list;
        // Lists ten pages at most. A finding on pages 1 to 12 reads "on pages 1, 2, 3, 4, 5, 6, 7,
        // 8, 9, 10, …" followed by the reason.
        for (std::size_t i = 0; i < pages.size() && i < 10; ++i) {
            if (i > 0) list += ", ";
            // Pages by the names the user sees, where the export gave them.
            list += pages[i] < names.pages.size() ? names.pages[pages[i]] : std::to_string(pages[i] + 1);
        }
        out.push_back(fmt::format("{} on page{} {}{}: {}", finding.text, pages.size() > 1 ? "s" : "", list,
                                  pages.size() > 10 ? ", \u2026" : "", finding.why));
    }
    return out;
}

}  // namespace

namespace {

// Whether a colour-space value is the named device space (or indexed over it).
bool is_device_space(const QPDFObjectHandle& space_in, std::string_view full, std::string_view abbreviated) {
    Handle space = space_in;
    // Both spellings are accepted because inline images may use the short one, /RGB or /CMYK.
    auto device_name = [&](Handle h) { return h.isName() && (h.getName() == abbreviated || h.getName() == full); };
    if (device_name(space)) return true;
    // An indexed space is an array with its base second: [/Indexed /DeviceRGB 255 …] is device RGB
    // here. An array of another kind, such as [/ICCBased …], is not.
    if (!space.isArray() || space.getArrayNItems() < 2) return false;
    Handle first = space.getArrayItem(0);
    if (!first.isName() || (first.getName() != "/I" && first.getName() != "/Indexed")) return false;
    return device_name(space.getArrayItem(1));
}

}  // namespace

bool is_device_rgb(const QPDFObjectHandle& space) { return is_device_space(space, "/DeviceRGB", "/RGB"); }

bool is_device_cmyk(const QPDFObjectHandle& space) { return is_device_space(space, "/DeviceCMYK", "/CMYK"); }

// Each check adds its own message and none ends the run, so one call reports everything it finds.
// The text checks come first, then the page findings.
std::vector<std::string> check_pdfx4(std::span<const std::uint8_t> pdf, const Names& names) {
    std::vector<std::string> out;
    const std::string_view text = transitions::as_text(pdf);
    // The length is tested first because the digit is read at index 7. "%PDF-1.6" passes;
    // "%PDF-1.7" and "%PDF-2.0" don't.
    if (!(text.size() > 7 && text.starts_with("%PDF-1.") && static_cast<unsigned char>(text[7]) <= '6')) {
        out.emplace_back("the PDF version must be 1.6 or lower");
    }
    if (text.find("/S/GTS_PDFX") == std::string_view::npos) out.emplace_back("no PDF/X output intent");
    if (text.find("/DestOutputProfile") == std::string_view::npos) {
        out.emplace_back("the output intent has no destination profile");
    }
    if (text.find("/GTS_PDFXVersion(PDF/X-4)") == std::string_view::npos) {
        out.emplace_back("the document information doesn't name PDF/X-4");
    }
    if (text.find("pdfxid:GTS_PDFXVersion>PDF/X-4<") == std::string_view::npos) {
        out.emplace_back("the XMP metadata doesn't name PDF/X-4");
    }
    if (text.find("/Interpolate true") != std::string_view::npos) out.emplace_back("an image asks for interpolation");
    if (text.find("/Encrypt") != std::string_view::npos) out.emplace_back("the file is encrypted");
    // The character after /Page keeps the /Type/Pages nodes of the page tree out of the count.
    // Three pages with two trim boxes give 2 < 3 and a message. The totals are compared, not page
    // by page.
    if (pdfx_count_of(text, "/TrimBox") < pdfx_count_of(text, "/Type/Page/") + pdfx_count_of(text, "/Type/Page>")) {
        out.emplace_back("every page needs a trim box");
    }
    if (text.find("/Subtype/Type3") != std::string_view::npos) out.emplace_back("Type 3 fonts aren't allowed");
    for (std::string& m : page_findings(pdf, kScanRgb, "/GTS_PDFX", 4, names)) out.push_back(std::move(m));
    return out;
}

std::vector<std::string> check_pdfa2b(std::span<const std::uint8_t> pdf, const Names& names) {
    std::vector<std::string> out;
    const std::string_view text = transitions::as_text(pdf);
    if (text.find("/Interpolate true") != std::string_view::npos) out.emplace_back("an image asks for interpolation");
    // The scan for CMYK also brings the font findings, which don't depend on the output intent.
    for (std::string& m : page_findings(pdf, kScanCmyk, "/GTS_PDFA1", 3, names)) out.push_back(std::move(m));
    return out;
}

}  // namespace velmora_pdf::pdfx
