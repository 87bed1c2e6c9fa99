/*
 * Lists the fonts a PDF page uses without carrying their glyphs, by walking its resource
 * dictionaries with qpdf. A call for a shared buffer looks in a process-wide store first; on a
 * miss the file is parsed, the page's resources and those nested in them are visited, and each
 * font dictionary is tested. The store is touched only under its mutex, while parsing and the
 * freeing of emptied entries happen outside it. Exceptions from a damaged file are caught, which
 * leaves the names found so far.
 */
#include "render/pdf/pdf_fonts.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "render/images/cache.hpp"

namespace velmora_render::pdf_fonts {

namespace {

// Resources can lead back to themselves through a form, and a direct dictionary has no object
// number to remember, so this limit ends such loops. The page's own resources are depth 0; depth
// 16 is still read, 17 is not.
constexpr std::size_t kMostFontDepth = 16;
// Files whose fonts are kept: a miss while this many are held empties the store.
constexpr std::size_t kMostFontFiles = 64;

struct FontFile {
    // Keeps the buffer alive so that its address names no other file.
    velmora_doc::Bytes source;
    std::vector<std::string> names;
};

struct FontStore {
    std::mutex mutex;
    // The key is the buffer's identity and the page, so two pages of one buffer take two of the 64
    // places.
    std::map<std::pair<std::uintptr_t, std::uint32_t>, FontFile> files;
};

FontStore& font_store() {
    static FontStore store;
    return store;
}

bool has_font_program(QPDFObjectHandle descriptor) {
    if (!descriptor.isDictionary()) return false;
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
        if (descriptor.getKey(key).isStream()) return true;
    }
    return false;
}

// The fonts of one resource dictionary, then those of its forms, patterns and soft masks.
void resource_fonts(QPDFObjectHandle resources, std::size_t depth, std::set<QPDFObjGen>& seen,
                    std::vector<std::string>& out) {
    if (depth > kMostFontDepth || !resources.isDictionary()) return;
    // Remembering indirect dictionaries reads one shared by many forms a single time and stops
    // loops that pass through it.
    if (resources.isIndirect() && !seen.insert(resources.getObjGen()).second) return;
    if (QPDFObjectHandle fonts = resources.getKey("/Font"); fonts.isDictionary()) {
        for (auto [name, font] : fonts.ditems()) {
            try {
                if (std::optional<std::string> missing = unembedded_name(font);
                    missing && std::find(out.begin(), out.end(), *missing) == out.end()) {
                    out.push_back(std::move(*missing));
                }
            } catch (const std::exception&) {
                // A font that can't be read names nothing.
            }
        }
    }
    const auto nested = [&](QPDFObjectHandle holder) {
        if (holder.isStream()) holder = holder.getDict();
        if (holder.isDictionary()) resource_fonts(holder.getKey("/Resources"), depth + 1, seen, out);
    };
    for (const char* category : {"/XObject", "/Pattern"}) {
        if (QPDFObjectHandle entries = resources.getKey(category); entries.isDictionary()) {
            for (auto [name, entry] : entries.ditems()) nested(entry);
        }
    }
    if (QPDFObjectHandle states = resources.getKey("/ExtGState"); states.isDictionary()) {
        for (auto [name, state] : states.ditems()) {
            if (!state.isDictionary()) continue;
            // /SMask may also be the name /None, so only a dictionary is followed; its /G is the
            // form that draws the mask.
            if (QPDFObjectHandle mask = state.getKey("/SMask"); mask.isDictionary()) nested(mask.getKey("/G"));
        }
    }
}

}  // namespace

std::optional<std::string> unembedded_name(QPDFObjectHandle font) {
    if (!font.isDictionary()) return std::nullopt;
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    if (!subtype.isName() || subtype.getName() == "/Type3") return std::nullopt;
    QPDFObjectHandle described = font;
    // A composite font keeps its descriptor in its descendant. When the array is missing or empty,
    // the font itself is checked instead.
    if (subtype.getName() == "/Type0") {
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        if (descendants.isArray() && descendants.getArrayNItems() > 0) described = descendants.getArrayItem(0);
    }
    if (described.isDictionary() && has_font_program(described.getKey("/FontDescriptor"))) return std::nullopt;
    QPDFObjectHandle base = font.getKey("/BaseFont");
    // getName keeps the leading slash: /Helvetica gives Helvetica, while a lone slash has size 1
    // and becomes (unnamed). A composite font is named by its own /BaseFont, not its descendant's.
    return base.isName() && base.getName().size() > 1 ? base.getName().substr(1) : std::string("(unnamed)");
}

std::vector<std::string> pdf_unembedded_fonts(std::span<const std::uint8_t> bytes, std::uint32_t page) {
    std::vector<std::string> out;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("placed", reinterpret_cast<const char*>(bytes.data()), bytes.size(), "");
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (page >= pages.size()) return out;
        std::set<QPDFObjGen> seen;
        // A page may inherit /Resources from a parent node of the page tree, which getAttribute
        // follows; false asks for no private copy of a shared one.
        resource_fonts(pages[page].getAttribute("/Resources", false), 0, seen, out);
    } catch (const std::exception&) {
        // An unreadable file holds no fonts to name: drawing it says what is wrong.
    }
    return out;
}

std::vector<std::string> unembedded_fonts(const velmora_doc::Bytes& bytes, std::uint32_t page) {
    FontStore& store = font_store();
    const std::pair key{images::identity(bytes), page};
    {
        const std::lock_guard lock(store.mutex);
        if (auto found = store.files.find(key); found != store.files.end()) return found->second.names;
    }
    // Read outside the lock: two threads may read the same file once each.
    FontFile file{bytes, pdf_unembedded_fonts(*bytes, page)};
    std::vector<std::string> names = file.names;
    std::map<std::pair<std::uintptr_t, std::uint32_t>, FontFile> dropped;
    {
        const std::lock_guard lock(store.mutex);
        if (store.files.size() >= kMostFontFiles) dropped.swap(store.files);
        // Keeps the entry if another thread stored this key meanwhile. The names were copied
        // earlier because file may be moved from here.
        store.files.try_emplace(key, std::move(file));
    }
    return names;
}

}  // namespace velmora_render::pdf_fonts
