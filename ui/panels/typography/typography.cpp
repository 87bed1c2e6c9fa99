/*
 * Shows the OpenType features of the selected text as three-state check boxes and sends what was
 * clicked as one command. Each call of show queries the session, parses the answer into an Offered
 * and draws the sections from it, so the boxes reflect the document and not a state kept here. The
 * sections don't run commands themselves: they write tag and flag pairs into a shared Changes map,
 * which show sends once drawing is finished. Independent features go through switches, and groups
 * where one option replaces another go through choices; both draw their rows with tri_checkbox.
 */
#include "ui/panels/typography/typography.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/session.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/panels/panels.hpp"
#include "ui/rtl.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/panel_focus.hpp"

namespace velmora_ui::panels::typography {
namespace {

using base::json::Object;
using base::json::Value;

// Side length of the check box. The tick and the bar in typo_paint_box use fixed offsets that suit
// this size, so they must be adjusted along with it.
constexpr float kTypoBox = 13;
constexpr float kTypoRowHeight = 21;
constexpr float kTypoLabelSize = 11.5F;

// Each row pairs an OpenType tag with a label that is also the translation key. A row is drawn
// only if the answer offers its tag.
constexpr SwitchRow kTypoLigatures[] = {{"liga", "Standard Ligatures"},
                                        {"dlig", "Discretionary Ligatures"},
                                        {"hlig", "Historical Ligatures"},
                                        {"clig", "Contextual Ligatures"}};
constexpr SwitchRow kTypoAlternates[] = {{"calt", "Contextual Alternates"}, {"salt", "Stylistic Alternates"},
                                         {"swsh", "Swash"},                 {"titl", "Titling Alternates"},
                                         {"hist", "Historical Forms"},      {"ornm", "Ornaments"},
                                         {"zero", "Slashed Zero"}};
constexpr SwitchRow kTypoFigureSwitches[] = {{"frac", "Fractions"}, {"ordn", "Ordinal"}};

// Each choice row refers to a list of tags, as a choice may need several. These named constants
// give those lists storage that lasts as long as the rows pointing at them.
constexpr std::string_view kTypoLnum[] = {"lnum"};
constexpr std::string_view kTypoOnum[] = {"onum"};
constexpr std::string_view kTypoTnum[] = {"tnum"};
constexpr std::string_view kTypoPnum[] = {"pnum"};
constexpr std::string_view kTypoNumr[] = {"numr"};
constexpr std::string_view kTypoDnom[] = {"dnom"};
constexpr std::string_view kTypoSups[] = {"sups"};
constexpr std::string_view kTypoSubs[] = {"subs"};
constexpr std::string_view kTypoSinf[] = {"sinf"};
constexpr std::string_view kTypoC2sc[] = {"c2sc"};
constexpr std::string_view kTypoSmcp[] = {"smcp"};
// Shares its tags with the two single rows of kTypoCapitals. The exclusion in choices has to allow
// for that overlap.
constexpr std::string_view kTypoAllSmallCaps[] = {"c2sc", "smcp"};

constexpr ChoiceRow kTypoFigureStyle[] = {{"Lining", kTypoLnum}, {"Oldstyle", kTypoOnum}};
constexpr ChoiceRow kTypoFigureWidth[] = {{"Tabular", kTypoTnum}, {"Proportional", kTypoPnum}};
constexpr ChoiceRow kTypoFigurePosition[] = {{"Numerator", kTypoNumr},
                                             {"Denominator", kTypoDnom},
                                             {"Superscript", kTypoSups},
                                             {"Subscript", kTypoSubs},
                                             {"Scientific Inferiors", kTypoSinf}};
constexpr ChoiceRow kTypoCapitals[] = {
    {"Caps to Small Caps", kTypoC2sc}, {"Small Caps", kTypoSmcp}, {"All Small Caps", kTypoAllSmallCaps}};

// Null when the key is absent or its value is no string, so one check covers both. The text still
// belongs to the object and must not outlive it.
const base::json::String* typo_text(const Value& object, std::string_view key) {
    const Value* found = object.find(key);
    return found != nullptr ? found->if_string() : nullptr;
}

// The box of a three-state check box: a tick for all, a bar for some.
void typo_paint_box(ImDrawList& draw, ImVec2 at, Tri applied, const theme::Tokens& tokens) {
    const ImVec2 end(at.x + kTypoBox, at.y + kTypoBox);
    if (applied == Tri::None) {
        draw.AddRectFilled(at, end, kit::to_imgui(tokens.field), 2.0F);
        draw.AddRect(at, end, kit::to_imgui(tokens.control_border), 2.0F);
        return;
    }
    // Some and All share the accent fill and differ only in the mark drawn on top.
    draw.AddRectFilled(at, end, kit::to_imgui(tokens.accent), 2.0F);
    const std::uint32_t mark = kit::to_imgui(tokens.on_accent);
    if (applied == Tri::Some) {
        draw.AddLine(ImVec2(at.x + 3, at.y + kTypoBox / 2), ImVec2(end.x - 3, at.y + kTypoBox / 2), mark, 2.0F);
        return;
    }
    // Offsets inside the 13 unit box: from (3, 6.5) down to (5.5, 9.5), then up to (10.5, 3.5).
    const std::array<ImVec2, 3> tick{ImVec2(at.x + 3, at.y + 6.5F), ImVec2(at.x + 5.5F, at.y + 9.5F),
                                     ImVec2(end.x - 2.5F, at.y + 3.5F)};
    draw.AddPolyline(tick.data(), static_cast<int>(tick.size()), mark, ImDrawFlags_None, 1.8F);
}

// Compares the underlying numbers, so the result depends on the order in which Tri declares its
// values. Reordering them changes which availability choices reports for a row.
Tri typo_least(Tri a, Tri b) { return static_cast<std::uint8_t>(a) < static_cast<std::uint8_t>(b) ? a : b; }

void typo_section(std::string_view language, std::string_view title, const auto& body) {
    // ImGui takes the ID from the part after ###, here the untranslated title, so a section stays
    // open or closed when the language changes.
    const std::string label = std::string(i18n::tr(language, title)) + "###" + std::string(title);
    const bool open = ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    kit::probe::item(title);
    widgets::panel_focus::item(title);
    // A collapsed section doesn't run its body, so it draws no boxes and adds no changes.
    if (open) body();
}

}  // namespace

Tri tri_of(std::string_view word) {
    if (word == "some") return Tri::Some;
    if (word == "all") return Tri::All;
    // Any other word, including an unknown one, counts as None.
    return Tri::None;
}

// Looks the tags up in the order given and skips those not offered, so the result can be shorter
// than the list. An empty result makes choices leave the row out.
std::vector<Feature> Offered::choice(std::span<const std::string_view> tags) const {
    std::vector<Feature> out;
    for (const std::string_view tag : tags)
        if (const auto found = features.find(tag); found != features.end()) out.push_back(found->second);
    return out;
}

// Reads tolerantly: an answer that is no object gives an empty Offered, and an entry lacking a
// required text is skipped without dropping the rest. If a tag comes twice, the later entry
// decides its state in the features map.
Offered Offered::read(const Value& answer) {
    Offered offered;
    if (!answer.is_object()) return offered;
    if (const Value* list = answer.find("features"); list != nullptr && list->is_array()) {
        for (const Value& entry : list->as_array()) {
            const auto* tag = typo_text(entry, "tag");
            const auto* applied = typo_text(entry, "applied");
            const auto* available = typo_text(entry, "available");
            if (tag == nullptr || applied == nullptr || available == nullptr) continue;
            offered.features.insert_or_assign(*tag, Feature{tri_of(*applied), tri_of(*available)});
        }
    }
    if (const Value* list = answer.find("stylisticSets"); list != nullptr && list->is_array()) {
        for (const Value& entry : list->as_array()) {
            const Value* number = entry.find("set");
            const auto* tag = typo_text(entry, "tag");
            const auto* applied = typo_text(entry, "applied");
            const auto* available = typo_text(entry, "available");
            if (number == nullptr || tag == nullptr || applied == nullptr || available == nullptr) continue;
            std::optional<std::uint32_t> set;
            // The set number may arrive as an unsigned integer or as another kind of number with a
            // whole value. 3 and 3.0 both give set 3, while 3.5, -1 and anything above UINT32_MAX
            // drop the entry.
            if (number->kind() == base::json::Kind::U64 && number->as_u64() <= UINT32_MAX) {
                set = static_cast<std::uint32_t>(number->as_u64());
            } else if (number->is_number()) {
                const double value = number->as_f64();
                if (value >= 0 && value <= UINT32_MAX && value == std::floor(value)) set = static_cast<std::uint32_t>(value);
            }
            if (!set) continue;
            Set row{*tag, std::nullopt, *set, tri_of(*applied), tri_of(*available)};
            if (const auto* name = typo_text(entry, "name")) row.name = *name;
            // A set is entered in the features map as well as in the list. The list keeps the
            // order of the answer and the optional name, which the map can't hold. This has to
            // read row before the next line moves it away.
            offered.features.insert_or_assign(*tag, Feature{row.applied, row.available});
            offered.sets.push_back(std::move(row));
        }
    }
    return offered;
}

// Draws one row and returns nullopt unless it was clicked in this frame. The caller gets the
// wanted new state; nothing is changed here.
std::optional<bool> tri_checkbox(std::string_view label, Tri applied, Tri available) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const theme::Tokens tokens = theme::Tokens::get(context);
    // Italic text marks a feature that is available for only part of the selection. The row can be
    // clicked all the same.
    const bool italics = available == Tri::Some;
    kit::TextFormat format;
    format.font = {kTypoLabelSize, kit::Family::proportional()};
    format.color = tokens.text;
    format.italics = italics;
    // A label longer than the panel is wide goes on over more lines.
    const float room = std::max(ImGui::GetContentRegionAvail().x - kTypoBox - 6, 40.0F);
    const kit::GalleyPtr text = rtl::zavedu(context, kit::LayoutJob::single(std::string(label), format, room));
    const float text_width = text ? text->width() : 0.0F;
    // One line of text keeps the usual height of 21, while a wrapped label stretches the row: a
    // text 40 high gives 44.
    const float row_height = std::max(kTypoRowHeight, text ? text->height() + 4 : 0.0F);
    // Must be read before the button is added, since that moves the cursor to the next row while
    // the box and text are painted at this spot.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button ID "##tri" is the same for each row, so the label is pushed to tell the rows
    // apart.
    ImGui::PushID(label.data(), label.data() + label.size());
    const bool clicked = ImGui::InvisibleButton("##tri", ImVec2(kTypoBox + 6 + std::max(text_width, 1.0F), row_height));
    ImGui::PopID();
    std::string state = applied == Tri::All ? "checked" : applied == Tri::Some ? "mixed" : "unchecked";
    if (italics) state += " italic";
    kit::probe::item(label, state, applied == Tri::All);
    widgets::panel_focus::item(label);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // Placed by the fixed row height and not the stretched one, so the box stays beside the first
    // line of a wrapped label, 4 below the top.
    typo_paint_box(draw, ImVec2(at.x, at.y + (kTypoRowHeight - kTypoBox) / 2), applied, tokens);
    if (text) kit::paint(context, draw, *text, at.x + kTypoBox + 6, at.y + (row_height - text->height()) / 2);
    if (!clicked) return std::nullopt;
    // A click on a mixed or empty box asks for on, and only a fully ticked one asks for off.
    return applied != Tri::All;
}

void switches(std::string_view language, const std::map<std::string, Feature, std::less<>>& features,
              std::span<const SwitchRow> table, Changes& changes) {
    for (const SwitchRow& row : table) {
        // The map's std::less<> allows this lookup by string_view without building a string.
        const auto found = features.find(row.tag);
        if (found == features.end()) continue;
        if (const auto flag = tri_checkbox(i18n::tr(language, row.label), found->second.applied, found->second.available))
            changes.insert_or_assign(std::string(row.tag), *flag);
    }
}

void choices(std::string_view language, const Offered& offered, std::span<const ChoiceRow> table, Changes& changes) {
    for (const ChoiceRow& row : table) {
        const std::vector<Feature> features = offered.choice(row.tags);
        if (features.empty()) continue;
        // Judges only the offered tags of the row. If c2sc is offered and smcp isn't, "All Small
        // Caps" is ticked as soon as c2sc is applied throughout.
        const bool all = std::ranges::all_of(features, [](const Feature& f) { return f.applied == Tri::All; });
        const bool any = std::ranges::any_of(features, [](const Feature& f) { return f.applied != Tri::None; });
        // The row is only as available as its least available tag, so one partly available feature
        // is enough to set the label in italics.
        Tri available = Tri::All;
        for (const Feature& f : features) available = typo_least(available, f.available);
        const auto flag =
            tri_checkbox(i18n::tr(language, row.label), all ? Tri::All : any ? Tri::Some : Tri::None, available);
        if (!flag) continue;
        // Writes each tag of the row, including any that the answer didn't offer.
        for (const std::string_view tag : row.tags) changes.insert_or_assign(std::string(tag), *flag);
        // Switching a row off leaves the other rows alone, so a group can end up with no option
        // applied.
        if (!*flag) continue;
        for (const ChoiceRow& other : table) {
            if (&other == &row) continue;
            // Tags shared with the clicked row must stay on. "Caps to Small Caps" sets c2sc on and
            // smcp off, whereas "All Small Caps" sets both on and clears nothing, because the
            // other rows hold only its own tags.
            for (const std::string_view tag : other.tags)
                if (std::ranges::find(row.tags, tag) == row.tags.end()) changes.insert_or_assign(std::string(tag), false);
        }
    }
}

// A set named "Swirl" with the tag ss03 reads "Swirl (ss03)". Without a name, set 3 reads
// "Stylistic Set 03", the number padded to two digits.
std::string set_label(std::string_view language, const Set& set) {
    if (set.name) return fmt::format("{} ({})", *set.name, set.tag);
    return fmt::format("{} {:02}", i18n::tr(language, "Stylistic Set"), set.set);
}

void sections(std::string_view language, const Offered& offered, Changes& changes) {
    typo_section(language, "Ligatures", [&] { switches(language, offered.features, kTypoLigatures, changes); });
    typo_section(language, "Alternates", [&] { switches(language, offered.features, kTypoAlternates, changes); });
    typo_section(language, "Stylistic Sets", [&] {
        for (const Set& set : offered.sets)
            if (const auto flag = tri_checkbox(set_label(language, set), set.applied, set.available))
                changes.insert_or_assign(set.tag, *flag);
    });
    typo_section(language, "Figure Style", [&] { choices(language, offered, kTypoFigureStyle, changes); });
    typo_section(language, "Figure Width", [&] { choices(language, offered, kTypoFigureWidth, changes); });
    // The positions exclude one another, but fractions and ordinals are plain switches, so ticking
    // "Numerator" doesn't touch frac or ordn.
    typo_section(language, "Figure Position", [&] {
        choices(language, offered, kTypoFigurePosition, changes);
        switches(language, offered.features, kTypoFigureSwitches, changes);
    });
    typo_section(language, "Capitals", [&] { choices(language, offered, kTypoCapitals, changes); });
}

void show(PanelsApp& app) {
    const std::string_view language = app.ui.language;
    if (!text_attrs(app)) {
        rtl::label(i18n::tr(language, "Select text or a text frame."));
        kit::probe::item("typography_message");
        return;
    }
    const auto answer = app.session.execute("type.openTypeFeatures", Object{});
    // A failed query is read as a null value, which gives an empty Offered and so leads to the
    // same message as fonts without features.
    const Offered offered = Offered::read(answer ? *answer : Value());
    if (offered.features.empty() && offered.sets.empty()) {
        rtl::label(i18n::tr(language, "The selected fonts have no OpenType features."));
        kit::probe::item("typography_message");
        return;
    }
    {
        const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
        const kit::GalleyPtr heading = rtl::plain(ImGui::GetCurrentContext(), i18n::tr(language, "Typography"),
                                                  theme::semibold(12), tokens.text_strong);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (heading) kit::paint(ImGui::GetCurrentContext(), *ImGui::GetWindowDrawList(), *heading, at.x, at.y);
        // Painting to the draw list doesn't move the layout cursor. The dummy item reserves the
        // room of the heading and gives the probe an item to record.
        ImGui::Dummy(ImVec2(heading ? heading->width() : 1.0F, heading ? heading->height() : 12.0F));
        kit::probe::item("typography_heading");
    }

    Changes changes;
    ImGui::BeginChild("typography_scroll", ImVec2(0, 0), false);
    sections(language, offered, changes);
    // ImGui requires EndChild after each BeginChild, whatever that returned, so its result isn't
    // tested.
    ImGui::EndChild();

    // Reached only after the child window is closed, so the command never runs in the middle of
    // drawing. A frame without a click stops here.
    if (changes.empty()) return;
    Object features;
    // All changes travel in one command, so a choice and the options it replaces switch together:
    // a click on an unticked "Lining" sends lnum true and onum false.
    for (const auto& [tag, on] : changes) features.insert_or_assign(tag, on);
    (void)app.run("type.feature", Object{{"features", std::move(features)}});
}

}  // namespace velmora_ui::panels::typography
