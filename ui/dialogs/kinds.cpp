/*
 * Turns a dialog kind and the fields a caller gives into a ready Dialog, and answers what the host
 * needs to frame it. Creation takes over the given fields, adds the defaults that are missing,
 * then reshapes the fields of a few kinds into one agreed form. Title, width, caption and button
 * questions are answered from the kind text alone, except that an alert brings its own title and a
 * command's title comes from the command registry. Kinds are matched as exact text, so a new kind
 * must be spelled the same in each table that lists it.
 */
#include "ui/dialogs/kinds.hpp"

#include <array>
#include <utility>

#include "engine/cmd/registry.hpp"
#include "ui/i18n/i18n.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// Every kind that has default fields; all other kinds start with the fields given.
const std::vector<std::pair<std::string_view, Object>>& kind_defaults() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Lengths such as "51p0" are held as text in the form a user would type, while
    // counts such as the columns of "newDocument" are numbers.
    static const std::vector<std::pair<std::string_view, Object>> table = {
        {"qrCode", Object{{"type", "url"}, {"content", "https://"}, {"color", "[Black]"}}},
        {"goToPage", Object{{"page", "1"}}},
        {"pdfExport", Object{{"preset", "Desktop Printing"},
                             {"standard", "none"},
                             {"compressImages", false},
                             {"flatten", ""},
                             {"spreads", false},
                             {"bleed", true},
                             {"marksCrop", false},
                             {"marksBleed", false},
                             {"marksPageInfo", false},
                             {"marksWeight", "0.25"},
                             {"marksOffset", "6"},
                             {"tagged", true}}},
        {"insertXref", Object{{"linkTo", "paragraph"}, {"style", ""}, {"target", ""}, {"format", ""}}},
        {"findChange", Object{{"find", ""},
                              {"change", ""},
                              {"grep", false},
                              {"caseSensitive", false},
                              {"wholeWord", false},
                              {"scope", "document"}}},
        {"newDocument", Object{{"preset", "Letter"},
                               {"width", "51p0"},
                               {"height", "66p0"},
                               {"pages", 1},
                               {"facingPages", true},
                               {"columns", 1},
                               {"gutter", "1p0"},
                               {"marginTop", "3p0"},
                               {"marginBottom", "3p0"},
                               {"marginInside", "3p0"},
                               {"marginOutside", "3p0"},
                               {"bleed", "0p0"},
                               {"primaryTextFrame", false}}},
        {"insertTable", Object{{"bodyRows", 4}, {"columns", 4}, {"headerRows", 0}, {"footerRows", 0}}},
    };
    return table;
}

// Replaces matches from left to right without looking again at what was put in, so `to` may
// contain `from`. `from` must not be empty: an empty match would leave `start` where it is and the
// loop would not end.
std::string kinds_replace_all(std::string text, std::string_view from, std::string_view to) {
    // Built anew rather than replaced in place, which g++ 12's optimiser takes for an overflowing copy.
    std::string out;
    std::size_t start = 0;
    // With "a\tb" and "^t", the match at 1 appends "a" and "^t" and moves `start` to 2; the next
    // search finds nothing and the tail "b" is added after the loop.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start);
    return out;
}

// Brings the fields to one flat form: a nested "rule" object becomes dotted keys, and the
// separator becomes text with caret codes. A "rule" of {"weight": 1} turns into "rule.weight" with
// the value 1, replacing a dotted key of that name if one was given.
void normalise_footnote_options(Object& fields) {
    if (const Value* rule = fields.find("rule")) {
        // Copied before the erase, because `rule` points into `fields` and would dangle once the
        // entry is gone. A "rule" that is not an object is dropped with nothing put in its place.
        Value taken = *rule;
        fields.erase("rule");
        if (const Object* members = taken.if_object())
            for (const auto& [name, value] : *members) fields.insert_or_assign("rule." + name, value);
    }
    const Value* separator = fields.find("separator");
    std::string text = separator != nullptr && separator->is_string() ? separator->as_string() : std::string();
    // The tab, em space and en space become codes that can be seen and typed in a field. The three
    // steps can run in any order, since no code contains a character that another step looks for.
    text = kinds_replace_all(std::move(text), "\t", "^t");
    text = kinds_replace_all(std::move(text), "\u2003", "^m");
    text = kinds_replace_all(std::move(text), "\u2002", "^>");
    // Written even when no separator was given or it was not text, so the field is text from here
    // on, empty in those cases.
    fields.insert_or_assign("separator", std::move(text));
    if (!fields.contains("tab")) fields.insert_or_assign("tab", "numbering");
}

// The kinds with a title of their own.
constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kKindTitles{{
    {"characterStyleOptions", "Character Style Options"},
    {"closeDocument", "Unsaved Changes"},
    {"stopTask", "Export Running"},
    {"colorPicker", "Color Picker"},
    {"colorSettings", "Color Settings"},
    {"createGuides", "Create Guides"},
    {"deleteCharacterStyle", "Delete Character Style"},
    {"deleteParagraphStyle", "Delete Paragraph Style"},
    {"deleteSwatch", "Delete Swatch"},
    {"documentSetup", "Document Setup"},
    {"findChange", "Find/Change"},
    {"findFont", "Find/Replace Font"},
    {"fittingOptions", "Frame Fitting Options"},
    {"footnoteOptions", "Footnote Options"},
    {"frameSize", "Rectangle"},
    {"goToPage", "Go to Page"},
    {"importOptions", "Import Options"},
    {"insertTable", "Create Table"},
    {"insertXref", "New Cross-Reference"},
    {"keyboardShortcuts", "Keyboard Shortcuts"},
    {"layerOptions", "Object Layer Options"},
    {"marginsAndColumns", "Margins and Columns"},
    {"menus", "Menu Customization"},
    {"newDocument", "New Document"},
    {"newWorkspace", "New Workspace"},
    {"paragraphRules", "Paragraph Rules"},
    {"paragraphStyleOptions", "Paragraph Style Options"},
    {"pdfExport", "Export PDF"},
    {"pdfImport", "Place PDF"},
    {"polygonSettings", "Polygon Settings"},
    {"preferences", "Preferences"},
    {"print", "Print"},
    {"qrCode", "Generate QR Code"},
    {"ruby", "Ruby"},
    {"textFrameOptions", "Text Frame Options"},
    {"updateLink", "Update Link"},
    {"userDictionary", "User Dictionary"},
    {"alert", ""},
}};

}  // namespace

// Values that are not an object count as no fields at all. The steps for single kinds run after
// the defaults, so they see the completed fields.
Dialog Dialog::create(std::string_view kind, Value given) {
    Dialog dialog;
    dialog.id = std::string(kind);
    Object fields = given.is_object() ? std::move(given.as_object()) : Object{};
    for (const auto& [name, defaults] : kind_defaults()) {
        if (name != kind) continue;
        // A key that is already present keeps its value, even an empty text or false; only absent
        // keys are filled.
        for (const auto& [key, value] : defaults)
            if (!fields.contains(key)) fields.insert_or_assign(key, value);
    }
    if (kind == "paragraphStyleOptions" || kind == "characterStyleOptions") {
        if (!fields.contains("section")) fields.insert_or_assign("section", "general");
    } else if (kind == "footnoteOptions") {
        normalise_footnote_options(fields);
    } else if (kind == "frameSize") {
        // Numbers are taken as points and become pica text with up to three decimals, so 612
        // points are shown as 51 picas. A side given as text is left as it is.
        for (std::string_view key : {"width", "height"}) {
            const Value* value = fields.find(key);
            if (value != nullptr && value->is_number())
                fields.insert_or_assign(std::string(key), velmora_geom::units::format_measure_prec(
                                                              value->as_f64(), velmora_geom::units::Unit::picas, 3));
        }
    }
    dialog.fields = Value(std::move(fields));
    return dialog;
}

std::string title_source(const Dialog& dialog) {
    // Must come before the table search, where "alert" has an empty title that would otherwise be
    // returned.
    if (dialog.id == "alert") return dialog.s("title");
    for (const auto& [kind, text] : kKindTitles)
        if (kind == dialog.id) return std::string(text);
    if (dialog.id.starts_with("cmd:")) {
        // The four characters of "cmd:" are cut off, so "cmd:edit.stepAndRepeat" looks up
        // "edit.stepAndRepeat". An unknown command falls through to "Dialog".
        if (const auto* spec = velmora_engine::cmd::find_command(std::string_view(dialog.id).substr(4))) {
            std::string_view label = spec->label;
            while (label.ends_with("\u2026")) label.remove_suffix(std::string_view("\u2026").size());
            return std::string(label);
        }
    }
    return "Dialog";
}

std::string title(const Dialog& dialog, std::string_view language) {
    // The English title is a temporary that ends with this statement, so the translation is copied
    // into a string of its own here.
    return std::string(i18n::tr(language, title_source(dialog)));
}

float width(std::string_view kind, std::string_view language) {
    if (kind == "alert") return 440;
    if (kind == "closeDocument" || kind == "updateLink" || kind == "stopTask") return 380;
    if (kind == "newDocument" && language == "ar") return 380;
    return 640;
}

// The spaces on both sides belong to the caption, so a comparison with the bare word fails.
std::string_view ok_caption(std::string_view kind) {
    if (kind == "updateLink") return "  Update  ";
    if (kind == "closeDocument") return "  Save  ";
    if (kind == "stopTask") return "  Stop  ";
    return "  OK  ";
}

bool has_cancel(std::string_view kind) { return kind != "alert"; }

bool has_dont_save(std::string_view kind) { return kind == "closeDocument"; }

}  // namespace velmora_ui::dialogs
