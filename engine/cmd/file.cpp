/*
 * Declares the commands that open, save, close, recover and place files as one constant table, and
 * supplies two helpers. specs() hands out a view of the table, whose entries pair a command name
 * with its label, its parameter text and the test that decides whether it is enabled. can_revert
 * is such a test, reached through the entry for reverting. base64_encode turns bytes into text for
 * answers that carry file content; it keeps no state, and the export code calls it when no path is
 * given.
 */
#include "engine/cmd/file.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::file {
namespace {

// Designated initialisers have to follow the member order of CommandSpec, which is why `shortcut`
// stands before `name` and `menu` before `params`; a member left out keeps its default. `undo` is
// set just for the entries that place something or load the place cursor.
constexpr CommandSpec kFileSpecs[] = {
    {.shortcut = "Cmd+N",
     .name = "file.new",
     .label = "Document…",
     .menu = menus::kMenuFileNew,
     .params = "{preset?: \"Letter\"|\"A4\"|…, width?, height?, pages?, facingPages?, columns?, gutter?, margins?: number|{top,bottom,inside,outside}, bleed?, title?}",
     .enabled = &cmd::always,
     .record = true},
    {.name = "file.newSample",
     .label = "Sample Document",
     .menu = menus::kMenuHelp,
     .params = "{} — a multi-page magazine sample",
     .enabled = &cmd::always,
     .record = true},
    {.name = "file.presets",
     .label = "Document Presets",
     .params = "{}",
     .enabled = &cmd::always},
    {.shortcut = "Cmd+O",
     .name = "file.open",
     .label = "Open…",
     .menu = menus::kMenuFile,
     .params = "{path} — .velmora or .idml; the fonts in a `Document Fonts` folder beside it load first → {index, documentFonts: faces loaded, warnings: font files skipped (and, for .idml, package parts missing)}",
     .enabled = &cmd::always,
     .record = true},
    {.name = "file.openBytes",
     .label = "Open Bytes",
     .params = "{name, base64} — Ambrel Zavedu JSON or an IDML package",
     .enabled = &cmd::always,
     .record = true},
    {.shortcut = "Cmd+S",
     .name = "file.save",
     .label = "Save",
     .menu = menus::kMenuFile,
     .params = "{path?}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.shortcut = "Cmd+Shift+S",
     .name = "file.saveAs",
     .label = "Save As…",
     .menu = menus::kMenuFile,
     .params = "{path}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "file.saveACopy",
     .label = "Save a Copy…",
     .menu = menus::kMenuFile,
     .params = "{path} — writes the document without changing which file it is or its unsaved state",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "file.revert",
     .label = "Revert",
     .menu = menus::kMenuFile,
     .params = "{} — back to the last saved version (not undoable)",
     .enabled = &cmd::file::can_revert,
     .record = true},
    {.name = "file.recovery.list",
     .label = "Recovery Data",
     .params = "{dir?} → [{uid, path, title, saved}] unsaved documents left by a crash (default: the session's recovery folder)",
     .enabled = &cmd::always},
    {.name = "file.recovery.save",
     .label = "Save Recovery Data",
     .params = "{dir?} — write every unsaved document to the recovery folder (the app does this on a timer)",
     .enabled = &cmd::always,
     .record = true},
    {.name = "file.recovery.open",
     .label = "Recover Documents",
     .params = "{dir?} — reopen documents left in the recovery folder (unsaved)",
     .enabled = &cmd::always,
     .record = true},
    {.name = "file.serialize",
     .label = "Serialize",
     .params = "{} → {base64, bytes} the .velmora file",
     .enabled = &cmd::has_doc},
    {.shortcut = "Cmd+W",
     .name = "file.close",
     .label = "Close",
     .menu = menus::kMenuFile,
     .params = "{index?}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "file.activate",
     .label = "Activate Document",
     .params = "{index}",
     .enabled = &cmd::has_doc,
     .record = true},
    {.name = "snippet.export",
     .label = "Export Selection as Snippet",
     .menu = menus::kMenuFileExport,
     .params = "{path?} — the selected items (with their stories, styles and images) as a .velmora snippet; no path: {base64}",
     .enabled = &cmd::has_selection},
    {.name = "place.styles",
     .label = "Import Options: Styles",
     .params = "{path | base64, name} → {paragraph: [name], character: [name], conflicts: [name]} — the styles a Word/RTF file brings (for styleMap / styleConflicts)",
     .enabled = &cmd::has_doc},
    {.name = "snippet.place",
     .label = "Place Snippet",
     .params = "{path | base64, spread?, x?, y?} — items keep their positions unless x/y given (top-left)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "place.load",
     .label = "Load Place Cursor",
     .params = "{path | base64, name?} — load a graphic into the place cursor (then click/drag with the placeGun tool)",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.name = "place.drop",
     .label = "Place Loaded Graphic",
     .params = "{spread?, x, y, rect?: [x0,y0,x1,y1], frame?: id}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
    {.shortcut = "Cmd+D",
     .name = "file.place",
     .label = "Place…",
     .menu = menus::kMenuFile,
     .params = "{path?|base64?, name?, frame?: id (place into), spread?, x?, y?, width?, pdfPage?: n (1-based, Image Import Options), pdfCrop?: crop|trim|bleed|art|media, loadCursor?: with no frame to fill and no x/y, an image loads into the place cursor (File › Place), zaveduPage?: n (IDML / .velmora: that page's objects as a group)} — places an image (into the selected empty frame if any); text files (.txt, .docx, .rtf, .md) and Excel workbooks (.xlsx, as a table) go into the insertion point, the selected frame or a new frame on `page`/`rect` — {autoflow?: adds pages with threaded frames until the text fits, removeStyles?, styleMap?: {imported name: document style}, styleConflicts?: useExisting|redefine|autoRename, link?: keep the file linked (Links panel; default: the linkTextFiles preference)}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The span points straight at the table, which has static storage, so a caller may hold it as long
// as the program runs.
std::span<const CommandSpec> specs() { return kFileSpecs; }

// The first test that fails gives its text as the reason. An edited document without a path stops
// at the second test and hears that it was never saved, although it is dirty. The null test has to
// stay first, since the others read through `state`.
Availability can_revert(const Session& session) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected("no document open");
    if (!state->path) return std::unexpected("the document has never been saved");
    if (!state->dirty()) return std::unexpected("no changes since the last save");
    return {};
}

// Takes three bytes (24 bits) at a time and writes them as four 6-bit indexes into the alphabet.
// The bytes 1, 2, 3 make n = 66051, which splits into 0, 16, 8 and 3 and gives `AQID`. Empty input
// skips both the loop and the tail and gives an empty string.
std::string base64_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounding up to whole groups before multiplying gives the exact length: 4 bytes need (4 + 2)
    // / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as an addition because the size is unsigned: `size() - 3` would wrap round for
    // inputs shorter than three bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes can be left, starting at `i`. The second is read only when it exists;
    // otherwise its bits are zero.
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0U);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // The single byte 255 gives 63 and 48, so `/w==`; two such bytes give 63, 63 and 60, so
        // `//8=`.
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace velmora_engine::cmd::file
