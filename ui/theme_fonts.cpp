// The interface's fonts: the compiled-in faces, the compiled-in document
// faces and the system faces chosen per script.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "fonts/embedded.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/vertical.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::theme {
namespace {

// The candidates are tried from left to right, so their order is a preference, and the probe is
// the character a face must cover before it is accepted for the script.
struct CandidateRow {
    std::string_view script;
    char32_t probe;
    std::initializer_list<std::string_view> candidates;
};

// The row order matters twice: choose_system_fonts walks it, so an earlier row claims a shared
// family first, and add_system_fallbacks keeps the scripts outside kCjkTags in this order. Hans
// and Hant use the same probe, U+4E2D, so only their candidate names tell them apart. A new row
// needs the 23 raised both here and in the return type.
const std::array<CandidateRow, 23>& candidate_table() {
    // An initializer_list only refers to its backing array. Static storage makes those arrays live
    // as long as the rows; a local table returned by value would hand out lists whose arrays are
    // gone.
    static const std::array<CandidateRow, 23> rows = {{
        {"Jpan", U'\u3042',
         {"Hiragino Sans", "Hiragino Kaku Gothic ProN", "Yu Gothic UI", "Yu Gothic", "Meiryo", "MS Gothic",
          "Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans JP", "IPAexGothic", "Droid Sans Fallback"}},
        {"Hans", U'\u4E2D',
         {"PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC",
          "WenQuanYi Micro Hei"}},
        {"Hant", U'\u4E2D', {"PingFang TC", "Microsoft JhengHei", "Noto Sans CJK TC", "Source Han Sans TC"}},
        {"Kore", U'\uD55C',
         {"Apple SD Gothic Neo", "Malgun Gothic", "Noto Sans CJK KR", "Noto Sans KR", "Source Han Sans K",
          "NanumGothic", "UnDotum"}},
        {"Taml", U'\u0BA4',
         {"Tamil Sangam MN", "Tamil MN", "Nirmala UI", "Latha", "Noto Sans Tamil", "Noto Sans Tamil UI",
          "Lohit Tamil"}},
        {"Deva", U'\u0915',
         {"Kohinoor Devanagari", "Devanagari Sangam MN", "Nirmala UI", "Mangal", "Noto Sans Devanagari",
          "Lohit Devanagari"}},
        {"Beng", U'\u0995',
         {"Kohinoor Bangla", "Bangla Sangam MN", "Nirmala UI", "Vrinda", "Noto Sans Bengali", "Lohit Bengali"}},
        {"Gujr", U'\u0A95',
         {"Kohinoor Gujarati", "Gujarati Sangam MN", "Nirmala UI", "Shruti", "Noto Sans Gujarati",
          "Lohit Gujarati"}},
        {"Guru", U'\u0A15',
         {"Gurmukhi Sangam MN", "Gurmukhi MN", "Nirmala UI", "Raavi", "Noto Sans Gurmukhi", "Lohit Gurmukhi"}},
        {"Knda", U'\u0C95', {"Kannada Sangam MN", "Nirmala UI", "Tunga", "Noto Sans Kannada", "Lohit Kannada"}},
        {"Mlym", U'\u0D15',
         {"Malayalam Sangam MN", "Nirmala UI", "Kartika", "Noto Sans Malayalam", "Lohit Malayalam"}},
        {"Telu", U'\u0C15',
         {"Kohinoor Telugu", "Telugu Sangam MN", "Nirmala UI", "Gautami", "Noto Sans Telugu", "Lohit Telugu"}},
        {"Orya", U'\u0B15', {"Oriya Sangam MN", "Nirmala UI", "Kalinga", "Noto Sans Oriya", "Lohit Odia"}},
        {"Sinh", U'\u0D9A', {"Sinhala Sangam MN", "Nirmala UI", "Iskoola Pota", "Noto Sans Sinhala", "LKLUG"}},
        {"Thai", U'\u0E01', {"Thonburi", "Leelawadee UI", "Tahoma", "Noto Sans Thai", "Loma"}},
        {"Khmr", U'\u1780', {"Khmer Sangam MN", "Leelawadee UI", "Khmer UI", "Noto Sans Khmer", "Khmer OS"}},
        {"Laoo", U'\u0E81', {"Lao Sangam MN", "Leelawadee UI", "Lao UI", "Noto Sans Lao", "Phetsarath OT"}},
        {"Mymr", U'\u1000', {"Myanmar Sangam MN", "Myanmar Text", "Noto Sans Myanmar", "Padauk"}},
        {"Arab", U'\u0639',
         {"Geeza Pro", "Arial", "Segoe UI", "Tahoma", "Noto Sans Arabic", "Noto Naskh Arabic", "DejaVu Sans"}},
        {"Hebr", U'\u05D0', {"Arial Hebrew", "Segoe UI", "Noto Sans Hebrew", "DejaVu Sans"}},
        {"Armn", U'\u0531', {"Mshtakan", "Segoe UI", "Sylfaen", "Noto Sans Armenian", "DejaVu Sans"}},
        {"Geor", U'\u10D0', {"Segoe UI", "Sylfaen", "Noto Sans Georgian", "DejaVu Sans"}},
        {"Ethi", U'\u12A0', {"Kefa", "Ebrima", "Nyala", "Noto Sans Ethiopic", "Abyssinica SIL"}},
    }};
    return rows;
}

// These are the tags cjk_script can return. Their order is also the order in which the scripts
// that are not preferred line up as fallbacks: for Kore the rest follow as Jpan, Hans, Hant.
constexpr std::array<std::string_view, 4> kCjkTags = {"Jpan", "Hans", "Hant", "Kore"};

// Family and style must match letter for letter, unlike the system faces, which are compared
// without regard to ASCII case. The result is null for a pair that is not compiled in.
const velmora_fonts::embedded::File* embedded_face(std::string_view family, std::string_view style) {
    for (const velmora_fonts::embedded::File& file : velmora_fonts::embedded::document_files())
        if (file.family == family && file.style == style) return &file;
    return nullptr;
}

// A pair that is not found leaves the blob as constructed but still gets its origin, so the caller
// has an entry to register either way.
kit::FontData compiled_data(std::string_view family, std::string_view style) {
    kit::FontData data;
    if (const auto* file = embedded_face(family, style)) data.blob.bytes = file->bytes;
    data.origin = fmt::format("compiled: {} {}", family, style);
    return data;
}

// The vertical offset factor that puts a face's baseline where "ui" has its own.
float offset_factor(std::span<const std::uint8_t> bytes, std::uint32_t index) {
    // This must name the same face that install_fonts registers as "ui"; otherwise the fallbacks
    // would be aligned to a baseline the interface does not use.
    const auto* reference_file = embedded_face("Source Sans 3", "Regular");
    if (reference_file == nullptr) return 0;
    const auto reference = velmora_fonts::line_metrics(reference_file->bytes, 0);
    const auto own = velmora_fonts::line_metrics(bytes, index);
    // Zero means no shift: a face whose metrics cannot be read is still used, just not aligned.
    if (!reference || !own) return 0;
    // Gives the ascent and the line height as fractions of the em, so that faces with different
    // units can be compared. The descent is subtracted because it counts as negative below the
    // baseline: ascent 880, descent -120, gap 0 and 1000 units give 0.88 and 1.0. Zero units count
    // as 1 to avoid a division by zero.
    const auto ratios = [](const velmora_fonts::LineMetrics& m) {
        const float upem = m.units_per_em == 0 ? 1.0F : m.units_per_em;
        return std::pair{m.ascent / upem, (m.ascent - m.descent + m.line_gap) / upem};
    };
    const auto [a_r, l_r] = ratios(*reference);
    const auto [a_s, l_s] = ratios(*own);
    // Half the difference in line height is the space above a line centred in the reference line.
    // With 1.0 and 1.4 for the reference and 0.88 and 1.0 for the face, its baseline would fall at
    // 0.88 + 0.2 = 1.08, so the factor is 1.0 - 1.08 = -0.08.
    const float h = a_r - (a_s + (l_r - l_s) / 2);
    // Comparisons with NaN are false, so std::clamp would let it through; it has to be caught
    // before.
    if (std::isnan(h)) return 0;
    return std::clamp(h, -0.5F, 0.5F);
}

// A face may list several scripts, which is how one face can enter more than one list in
// font_definitions.
bool serves(const velmora_fonts::TovelFont& face, std::string_view script) {
    return std::find(face.scripts.begin(), face.scripts.end(), script) != face.scripts.end();
}

// add_system_fallbacks searches for the "tovel-" prefix to find where these faces begin in a
// family, so the two must change together.
std::string tovel_name(const velmora_fonts::TovelFont& face) {
    return fmt::format("tovel-{}-{}", face.family, face.style);
}

// Built from the table's candidate name, which choose_system_fonts keeps unique apart from ASCII
// case, so two chosen faces do not overwrite each other in font_data.
std::string system_name(const SystemFont& face) { return fmt::format("system-{}", face.name); }

void append_names(std::vector<std::string>& list, const std::vector<const velmora_fonts::TovelFont*>& faces) {
    for (const auto* face : faces) list.push_back(tovel_name(*face));
}

// The first occurrence stays, so a repeated name keeps its highest place: a, b, a becomes a, b.
// The strings are moved out of the old list, which is then replaced as a whole.
void dedupe_names(std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (std::string& name : list)
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    list = std::move(out);
}

// The prefix covers both families that font_definitions creates for Arabic, "arabic" and
// "arabic-semibold".
bool is_arabic_family(const kit::Family& family) {
    return family.kind == kit::FamilyKind::Named && family.name.starts_with("arabic");
}

// The system faces are chosen on a thread of their own once the scan is done, so that
// reading their files never holds up a frame: until they are chosen, the process-wide
// source counts its scan as pending. Never destroyed: the thread may outlive static
// destruction.
struct SystemFontsAhead {
    // Lets scan_in_background be called at every installation attempt and still start one thread
    // at most.
    std::once_flag started;
    // Read together with `chosen`: the choice is outstanding while this is true and `chosen` is
    // false. If no thread could be started it is false again, and only the catalogue counts as
    // pending.
    std::atomic<bool> running{false};
    std::atomic<bool> chosen{false};
};

SystemFontsAhead& system_fonts_ahead() {
    static auto* ahead = new SystemFontsAhead;
    return *ahead;
}

void choose_system_fonts_ahead() {
    SystemFontsAhead& ahead = system_fonts_ahead();
    std::call_once(ahead.started, [&ahead] {
        // Set before the thread starts, so that the scan is never seen as done while the
        // faces are still to be chosen.
        ahead.running.store(true);
        // The exception is handled inside the call_once function, which therefore returns
        // normally: a failed start is not tried again in this process.
        try {
            std::thread worker([] {
                // Linux allows thread names of at most 15 characters plus the terminator; a longer
                // one is refused.
                pthread_setname_np(pthread_self(), "ui-fonts");
                // The catalogue has to come first, because system_ui_fonts chooses once per
                // process and a choice made from a half-built catalogue would stay.
                velmora_fonts::fontdb::FontDb::global().ensure_catalog();
                (void)system_ui_fonts();
                // What the scan and the choice read and let go of is given back to the system.
                velmora_engine::give_back_memory_soon();
            });
            // Destroying a std::thread that is still joinable ends the program. Nobody joins this
            // one; its progress is read through `chosen`.
            worker.detach();
        } catch (const std::system_error&) {
            // No thread to spare: the first installation after the scan chooses them.
            ahead.running.store(false);
        }
    });
}

class GlobalFontSource final : public UiFontSource {
public:
    [[nodiscard]] bool scan_pending() const override {
        const SystemFontsAhead& ahead = system_fonts_ahead();
        // While the catalogue is being built the first part holds; afterwards the second part
        // holds until the worker has its list. Once a started worker has finished, system_ui_fonts
        // only returns the stored list, so a frame can call it without reading font files.
        return db().catalog_pending() || (ahead.running.load() && !ahead.chosen.load());
    }
    void scan_in_background() override {
        velmora_fonts::fontdb::FontDb::scan_in_background(db());
        choose_system_fonts_ahead();
    }
    [[nodiscard]] bool has_exact_family(std::string_view family) const override {
        return db().scoped(0).has_exact_family(family);
    }
    [[nodiscard]] std::optional<CatalogFace> regular_face(std::string_view family) const override {
        // Loaded for the interface only: the documents' fallbacks never see these faces.
        velmora_fonts::fontdb::FacePtr face = db().interface_face(family, "Regular");
        if (!face) return std::nullopt;
        CatalogFace out;
        out.family = face->family;
        out.style = face->style;
        // A face that was not read from a file leaves the path empty. The path becomes the font's
        // origin, so a name that is not valid UTF-8 is converted with loss, not refused.
        if (const auto* file = face->source.file()) out.path = base::utf8::lossy(file->string());
        out.blob.bytes = face->data.bytes();
        // The face goes along as the owner of its bytes, so that choose_system_fonts can copy the
        // blob and outlive this CatalogFace.
        out.blob.owner = face;
        out.index = face->index;
        // Captured by value, since the local pointer is gone when this function returns.
        out.covers = [face](char32_t c) { return face->covers(c); };
        return out;
    }

private:
    static velmora_fonts::fontdb::FontDb& db() { return velmora_fonts::fontdb::FontDb::global(); }
};

}  // namespace

UiFontSource& global_font_source() {
    // Never destroyed: the thread choosing the system faces may still use it at exit.
    static auto* source = new GlobalFontSource;
    return *source;
}

std::string_view cjk_script(std::string_view language) {
    // The codes are compared exactly, in lower case. Whatever is not listed falls through to
    // "Jpan", languages without Han characters included, so there is a preferred script for every
    // language.
    if (language == "zh" || language == "zh-cn" || language == "zh-hans") return "Hans";
    if (language == "zh-tw" || language == "zh-hk" || language == "zh-hant") return "Hant";
    if (language == "ko") return "Kore";
    return "Jpan";
}

std::vector<SystemFont> choose_system_fonts(const UiFontSource& source) {
    using velmora_fonts::fontdb::eq_ascii_ci;
    std::vector<SystemFont> chosen;
    for (const CandidateRow& row : candidate_table()) {
        for (std::string_view candidate : row.candidates) {
            std::string_view known = candidate;
            if (!source.has_exact_family(candidate)) {
                const auto bare = velmora_fonts::fontdb::without_format_suffix(candidate);
                // With neither spelling installed, the next candidate is tried without asking
                // regular_face, which may answer with a substitute.
                if (!bare || !source.has_exact_family(*bare)) continue;
                known = *bare;
            }
            const auto face = source.regular_face(known);
            // A substitute of another family is refused, and so is another face of the family (a
            // condensed or black one where the family has no regular face): the interface draws the
            // face the table names, whatever else a machine has installed.
            if (!face || !(eq_ascii_ci(face->family, candidate) || eq_ascii_ci(face->family, known))) continue;
            if (!eq_ascii_ci(face->style, "Regular")) continue;
            // The right name is not enough: "Arial", for example, is accepted for Arab only if the
            // installed face covers U+0639.
            if (face->blob.bytes.empty() || !face->covers || !face->covers(row.probe)) continue;
            // The first usable candidate is the row's choice, even when an earlier row took it.
            const bool taken = std::any_of(chosen.begin(), chosen.end(), [&](const SystemFont& earlier) {
                // "Nirmala UI" stands in several rows. If Taml chose it and Deva finds nothing
                // usable before it, Deva adds no second entry and still stops there; the one entry
                // keeps the script "Taml" and serves both as a fallback.
                return eq_ascii_ci(earlier.name, candidate);
            });
            if (!taken) {
                // The name is the table's candidate even when the face was found under the bare
                // name, so the duplicate check above compares like with like.
                SystemFont font{std::string(candidate), std::string(row.script), {}};
                font.data.blob = face->blob;
                font.data.index = face->index;
                font.data.origin = face->path;
                font.data.y_offset_factor = offset_factor(face->blob.bytes, face->index);
                chosen.push_back(std::move(font));
            }
            break;
        }
    }
    return chosen;
}

const std::vector<SystemFont>& system_ui_fonts() {
    // Never destroyed, like the thread that may be choosing them at exit.
    static const auto* fonts = new std::vector<SystemFont>(choose_system_fonts(global_font_source()));
    // A function's static is initialised once, and a second thread arriving meanwhile waits for
    // it. Setting the flag after that line means that whoever reads it as true finds the list
    // complete.
    system_fonts_ahead().chosen.store(true);
    return *fonts;
}

void font_definitions(kit::FontDefinitions& definitions, std::span<const velmora_fonts::TovelFont> compiled,
                      std::string_view script) {
    // These point into `compiled`, so they serve only during this call; the families receive
    // names, not pointers.
    std::vector<const velmora_fonts::TovelFont*> j;
    std::vector<const velmora_fonts::TovelFont*> h;
    std::vector<const velmora_fonts::TovelFont*> a;
    for (const velmora_fonts::TovelFont& face : compiled) {
        if (serves(face, "Jpan")) j.push_back(&face);
        if (serves(face, "Hans")) h.push_back(&face);
        if (serves(face, "Arab")) a.push_back(&face);
        // A face that serves none of the three scripts is not registered, as no family would name
        // it.
        if (serves(face, "Jpan") || serves(face, "Hans") || serves(face, "Arab")) {
            kit::FontData data;
            data.blob.bytes = face.data;
            data.origin = fmt::format("compiled: {} {}", face.family, face.style);
            definitions.font_data[tovel_name(face)] = data;
        }
    }
    const auto sorted_by = [](std::vector<const velmora_fonts::TovelFont*> faces, std::string_view style) {
        std::stable_sort(faces.begin(), faces.end(), [&](const auto* x, const auto* y) {
            // False sorts before true, so BIZ UDPGothic leads, and within each of the two groups
            // the wanted style leads.
            return std::pair{x->family != "BIZ UDPGothic", x->style != style} <
                   std::pair{y->family != "BIZ UDPGothic", y->style != style};
        });
        return faces;
    };
    j = sorted_by(std::move(j), "Regular");
    // Sorting the already sorted list keeps ties in their Regular order: BIZ Regular, BIZ Bold, X
    // Regular, X Bold becomes BIZ Bold, BIZ Regular, X Bold, X Regular.
    const auto j_semibold = sorted_by(j, "Bold");
    const bool chinese = script == "Hans" || script == "Hant";
    // Runs before the Arabic families are stored below, since those need an order of their own.
    for (auto& [family, list] : definitions.families) {
        const auto& j_here = family == kit::Family::named("semibold") ? j_semibold : j;
        // Earlier names win for characters several faces have, so the interface language decides
        // whether shared Han characters come from the Japanese or the Chinese faces. Hant uses the
        // Hans list as well.
        append_names(list, chinese ? h : j_here);
        append_names(list, chinese ? j_here : h);
        append_names(list, a);
    }
    std::vector<std::string> arabic;
    append_names(arabic, a);
    // "ui" follows the Arabic faces directly, so what they lack comes from the interface's own
    // face before any Japanese or Chinese one is tried.
    arabic.emplace_back("ui");
    append_names(arabic, j);
    append_names(arabic, h);
    // A face serving several scripts was appended once for each of them.
    dedupe_names(arabic);
    std::vector<std::string> arabic_semibold;
    append_names(arabic_semibold, a);
    arabic_semibold.emplace_back("ui-semibold");
    arabic_semibold.emplace_back("ui");
    append_names(arabic_semibold, j);
    append_names(arabic_semibold, h);
    dedupe_names(arabic_semibold);
    definitions.families[kit::Family::named("arabic")] = std::move(arabic);
    definitions.families[kit::Family::named("arabic-semibold")] = std::move(arabic_semibold);
}

void add_system_fallbacks(kit::FontDefinitions& definitions, std::span<const SystemFont> system,
                          std::string_view script) {
    std::vector<std::string> preferred;
    std::vector<std::string> others;
    std::vector<std::string> arabic;
    for (const SystemFont& face : system) {
        definitions.font_data[system_name(face)] = face.data;
        if (face.script == script) preferred.push_back(system_name(face));
        if (face.script == "Arab") arabic.push_back(system_name(face));
    }
    // Collects the remaining CJK faces in tag order, ahead of the other scripts, whose faces are
    // gathered in the next loop.
    for (std::string_view tag : kCjkTags) {
        if (tag == script) continue;
        for (const SystemFont& face : system)
            if (face.script == tag) others.push_back(system_name(face));
    }
    for (const SystemFont& face : system)
        if (std::find(kCjkTags.begin(), kCjkTags.end(), face.script) == kCjkTags.end())
            others.push_back(system_name(face));

    for (auto& [family, list] : definitions.families) {
        auto at = list.end();
        if (!is_arabic_family(family))
            at = std::find_if(list.begin(), list.end(), [](const std::string& name) { return name.starts_with("tovel-"); });
        // In an ordinary family the preferred faces go before the first compiled document face, or
        // at the end if there is none. For Jpan, the list ui, tovel-x, ui-symbols becomes ui, the
        // system Jpan face, tovel-x, ui-symbols, then the others.
        list.insert(at, preferred.begin(), preferred.end());
        list.insert(list.end(), others.begin(), others.end());
        if (is_arabic_family(family)) {
            // The system Arabic faces have just been appended with the others. They are taken out
            // before being put in front, so that each is listed once and comes ahead of the
            // compiled Arabic faces.
            std::erase_if(list, [&](const std::string& name) {
                return std::find(arabic.begin(), arabic.end(), name) != arabic.end();
            });
            list.insert(list.begin(), arabic.begin(), arabic.end());
        }
    }
}

bool install_fonts(ImGuiContext* context, std::string_view language, const FontInputs& inputs) {
    kit::FontDefinitions definitions = kit::FontDefinitions::defaults();
    definitions.font_data["ui"] = compiled_data("Source Sans 3", "Regular");
    definitions.font_data["ui-semibold"] = compiled_data("Source Sans 3", "SemiBold");
    definitions.font_data["mono"] = compiled_data("JetBrains Mono", "Regular");
    auto& proportional = definitions.families[kit::Family::proportional()];
    // In front of the default faces, which stay behind it as fallbacks.
    proportional.insert(proportional.begin(), "ui");
    auto& monospace = definitions.families[kit::Family::monospace()];
    monospace.insert(monospace.begin(), "mono");
    definitions.families[kit::Family::named("semibold")] = {"ui-semibold", "ui"};
    definitions.code_points = i18n::code_points(language);
    // The text styles' fonts, and the right-to-left families at the sizes their runs come in.
    definitions.baked = {{10.0F, kit::Family::proportional()},     {11.0F, kit::Family::proportional()},
                         {11.5F, kit::Family::monospace()},        semibold(15.0F),
                         {10.0F, kit::Family::named("arabic")},    {11.0F, kit::Family::named("arabic")},
                         {15.0F, kit::Family::named("arabic-semibold")}};

    const std::string_view script = cjk_script(language);
    // Must come before add_system_fallbacks, which needs the "tovel-" names as its insertion point
    // and the Arabic families to exist.
    font_definitions(definitions, inputs.compiled, script);
    // Symbols the interface draws that Source Sans 3 lacks (the rotation arrows of the control bar) come
    // from Inter, after every other face of the family so that no glyph of theirs is replaced.
    for (const auto& [name, style] : {std::pair{"ui-symbols", "Regular"}, std::pair{"ui-symbols-semibold", "SemiBold"}}) {
        kit::FontData data = compiled_data("Inter", style);
        data.y_offset_factor = offset_factor(data.blob.bytes, 0);
        definitions.font_data[name] = std::move(data);
    }
    definitions.families[kit::Family::proportional()].emplace_back("ui-symbols");
    definitions.families[kit::Family::named("semibold")].emplace_back("ui-symbols-semibold");
    // Stays false without a source or without a system_fonts function too, not only while the scan
    // runs.
    bool complete = false;
    if (inputs.source == nullptr || inputs.source->scan_pending()) {
        // Nothing here installs again when the scan ends: a caller that gets false has to call
        // once more to gain the system faces.
        if (inputs.source != nullptr) inputs.source->scan_in_background();
    } else if (inputs.system_fonts) {
        add_system_fallbacks(definitions, inputs.system_fonts(), script);
        complete = true;
    }
    // Reached on both paths, so the interface has its compiled-in faces while the system ones are
    // still being found.
    kit::set_font_definitions(context, std::move(definitions));
    return complete;
}

bool install_fonts(ImGuiContext* context, std::string_view language) {
    return install_fonts(context, language,
                         FontInputs{&global_font_source(), velmora_fonts::tovel_fonts(), system_ui_fonts});
}

}  // namespace velmora_ui::theme
