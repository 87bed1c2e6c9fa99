/*
 * Sorts, formats and draws the contributor and model credits with Dear ImGui. Each frame
 * `contributors_ui` copies the view state out of the context, lets the controls change the copy,
 * sorts pointers to the rows by it, draws them as a table or as running names, and stores the copy
 * back. `sorted` rests on `compare`, which always answers in ascending sense; the direction is
 * applied afterwards. `models_ui` keeps no state and draws its rows in the order given.
 */
#include "ui/credits.hpp"
#include "ui/chrome.hpp"

#include <imgui.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "ui-kit/context.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::credits {
namespace {

constexpr std::string_view kCreditsViewId = "credits_view";
constexpr std::string_view kCreditsDash = "\u2014";
constexpr std::string_view kCreditsMinus = "\u2212";

// Generated with each release from the repository's history; this copy was
// built without that data.
constexpr std::span<const Contributor> kCreditsContributors{};
constexpr std::uint64_t kCreditsTotalCommits = 0;
constexpr std::span<const ModelCredit> kCreditsModels{};

// Indexed by the value of `SortKey`, so the entries must stay in the order of that enum. The texts
// are the long label for the sort list and tooltips, then the short column header. The flag is the
// direction a newly chosen key starts in: names and dates ascending, amounts descending.
constexpr SortKeyInfo kCreditsKeys[kSortKeyCount] = {
    {"Name (A\u2013Z)", "Name", true},
    {"Merged PRs", "PRs", false},
    {"Commits", "Commits", false},
    {"Lines added", "+LOC", false},
    {"Lines deleted", "\u2212LOC", false},
    {"Line delta", "\u0394LOC", false},
    {"Binary assets added", "+Bin", false},
    {"Binary assets removed", "\u2212Bin", false},
    {"First commit", "First", true},
    {"Last commit", "Last", true},
};

// For UTF-8 text the byte order is also the code point order, so "z" comes before "é", whatever
// the user's language.
std::weak_ordering credits_bytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);  // byte-wise, then by length
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

// The shown name without its leading "@" characters, in lower case.
std::string credits_name_key(const Contributor& c, NameMode mode) {
    std::string name = shown_name(c, mode);
    const std::size_t first = name.find_first_not_of('@');
    // A name made only of "@" characters becomes empty.
    name.erase(0, first == std::string::npos ? name.size() : first);
    std::string lower;
    // The root locale keeps the lower-casing, and so the order, the same on every system. "@@Ana"
    // gives "ana".
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

// added − deleted as a sign and a magnitude (which always fits 64 bits).
std::pair<bool, std::uint64_t> credits_delta(std::uint64_t added, std::uint64_t deleted) {
    // Taking the smaller from the larger keeps the unsigned subtraction from wrapping: 5 added and
    // 8 deleted give {true, 3}. Equal counts end here too, so zero is never marked negative, which
    // `credits_delta_order` relies on.
    if (added >= deleted) return {false, added - deleted};
    return {true, deleted - added};
}

std::weak_ordering credits_delta_order(const Contributor& a, const Contributor& b) {
    const auto [na, ma] = credits_delta(a.lines_added, a.lines_deleted);
    const auto [nb, mb] = credits_delta(b.lines_added, b.lines_deleted);
    if (na != nb) return na ? std::weak_ordering::less : std::weak_ordering::greater;
    if (ma == mb) return std::weak_ordering::equivalent;
    // Among negative deltas the larger magnitude is the lesser value, so the sign flips the test.
    // For -3 and -5, 3 < 5 is false and differs from the true sign, or not, as follows: false !=
    // true gives less only for the deeper loss, here when -5 is `a`.
    return (ma < mb) != na ? std::weak_ordering::less : std::weak_ordering::greater;
}

std::weak_ordering credits_date_order(std::string_view a, std::string_view b) {
    // A missing date ranks after every known one in ascending order, and so comes first when the
    // direction is reversed. Two missing dates compare equal.
    if (a.empty() != b.empty()) return a.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
    return credits_bytes(a, b);
}

kit::Color32 credits_weak() { return theme::Tokens::get(ImGui::GetCurrentContext()).text_muted; }
kit::Color32 credits_strong() { return theme::Tokens::get(ImGui::GetCurrentContext()).text_strong; }

void credits_text(std::string_view text, std::optional<kit::Color32> color = std::nullopt) {
    if (color) ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(*color));
    // Passing the end pointer means the text needs no terminator, and a "%" in a name is drawn as
    // it is.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (color) ImGui::PopStyleColor();
}

void credits_hover(std::string_view text) {
    // The tooltip belongs to the item drawn last, so this must be called directly after that item.
    // The precision bounds the read, as a string view need not end in a null.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

// Items side by side while they fit, else on the next row.
void credits_wrap_next(float width) {
    // The content edge is relative to the window, so the window position is added to compare it
    // with the cursor's screen position. With the edge at 400 and the cursor at 350, an item 60
    // wide would reach 410 and moves to the next row.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
}

std::string credits_header(const View& view, SortKey key) {
    const SortKeyInfo& info = key_info(key);
    std::string_view arrow;
    if (view.sort_key == key) arrow = view.ascending ? " \u25B2" : " \u25BC";
    return fmt::format("{}{}", info.header, arrow);
}

void credits_select(View& view, SortKey key) {
    view.sort_key = key;
    // The previous key's direction is dropped, so a new key starts in its own natural one.
    view.ascending = key_info(key).ascending;
}

}  // namespace

ContributorTable contributors() { return {kCreditsContributors, kCreditsTotalCommits}; }
std::span<const ModelCredit> models() { return kCreditsModels; }

// The remainder keeps the index inside the array: a value equal to `kSortKeyCount` reads entry 0.
const SortKeyInfo& key_info(SortKey key) { return kCreditsKeys[static_cast<std::size_t>(key) % kSortKeyCount]; }

std::string Contributor::summary() const {
    const auto date = [](std::string_view t) { return t.empty() ? std::string(kCreditsDash) : std::string(t); };
    return fmt::format("@{}: {} PRs, {} commits, +{} / {}{} lines (\u0394 {}), +{} / {}{} binary assets, {} \u2013 {}",
                       username, merged_prs, commits, group(lines_added), kCreditsMinus, group(lines_deleted),
                       signed_delta(lines_added, lines_deleted), assets_added, kCreditsMinus, assets_removed,
                       date(first_commit), date(last_commit));
}

std::string shown_name(const Contributor& c, NameMode mode) {
    if (mode == NameMode::DisplayName && c.display_name) return std::string(*c.display_name);
    if (mode == NameMode::RealName && c.real_name) return std::string(*c.real_name);
    // Also the fallback when the contributor has no name of the chosen kind. `credits_name_key`
    // strips the "@" again, so these names sort among the others by their letters.
    return fmt::format("@{}", c.username);
}

std::weak_ordering compare(const Contributor& a, const Contributor& b, NameMode mode, SortKey key) {
    switch (key) {
        case SortKey::Name: return credits_bytes(credits_name_key(a, mode), credits_name_key(b, mode));
        case SortKey::MergedPrs: return a.merged_prs <=> b.merged_prs;
        case SortKey::Commits: return a.commits <=> b.commits;
        case SortKey::LinesAdded: return a.lines_added <=> b.lines_added;
        case SortKey::LinesDeleted: return a.lines_deleted <=> b.lines_deleted;
        case SortKey::LineDelta: return credits_delta_order(a, b);
        case SortKey::AssetsAdded: return a.assets_added <=> b.assets_added;
        case SortKey::AssetsRemoved: return a.assets_removed <=> b.assets_removed;
        case SortKey::FirstCommit: return credits_date_order(a.first_commit, b.first_commit);
        case SortKey::LastCommit: return credits_date_order(a.last_commit, b.last_commit);
    }
    // A key that matches no case makes all rows equal, which leaves `sorted` to order them by
    // name.
    return std::weak_ordering::equivalent;
}

// The result points into `rows`, so the contributors behind the span must outlive it.
std::vector<const Contributor*> sorted(std::span<const Contributor> rows, NameMode mode, SortKey key, bool ascending) {
    std::vector<const Contributor*> out;
    out.reserve(rows.size());
    for (const Contributor& row : rows) out.push_back(&row);
    std::stable_sort(out.begin(), out.end(), [&](const Contributor* a, const Contributor* b) {
        const std::weak_ordering by_key = compare(*a, *b, mode, key);
        // Only the chosen key is reversed. Rows that tie on it stay in ascending name order either
        // way, then in order of username, so equal counts don't swap places when the direction
        // changes.
        if (!ascending && by_key != 0) return by_key > 0;
        if (by_key != 0) return by_key < 0;
        if (const auto by_name = compare(*a, *b, mode, SortKey::Name); by_name != 0) return by_name < 0;
        return a->username < b->username;
    });
    return out;
}

std::string group(std::uint64_t value) {
    // Built front to back: inserting into the string trips a false overflow
    // warning of the optimiser.
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three, but not at
        // the start. For 1234567 that is before index 1 (six left) and index 4 (three left),
        // giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// 5 added and 1205 deleted give "−1,200"; equal counts give "+0".
std::string signed_delta(std::uint64_t added, std::uint64_t deleted) {
    const auto [negative, magnitude] = credits_delta(added, deleted);
    return fmt::format("{}{}", negative ? kCreditsMinus : "+", group(magnitude));
}

std::string share(std::uint64_t commits, std::uint64_t total, std::uint64_t largest_model) {
    // The largest model's count stands in when the total is zero or smaller, so no model in
    // `models_ui` can pass 100%. With total 0 and largest 40, 10 commits show as 25%.
    const std::uint64_t whole = std::max(total, largest_model);
    if (whole == 0) return "0%";
    return fmt::format("{}%", std::llround(static_cast<double>(commits) * 100.0 / static_cast<double>(whole)));
}

std::string date_cell(std::string_view time) {
    if (time.empty()) return std::string(kCreditsDash);
    // Cut only on a character boundary (the 11th byte is no continuation byte).
    if (time.size() > 10 && (static_cast<unsigned char>(time[10]) & 0xC0) != 0x80) return std::string(time.substr(0, 10));
    // Text of ten bytes or fewer stays whole, as does text whose eleventh byte is inside a
    // character.
    return std::string(time);
}

std::string summary_line(const ContributorTable& table) {
    return fmt::format("{} contributors \u00B7 {} commits", table.rows.size(), group(table.total_commits));
}

void contributors_ui(ImGuiContext* context) { contributors_ui(context, contributors()); }

void contributors_ui(ImGuiContext* context, const ContributorTable& contributor_table) {
    // A working copy: changes made below last beyond this frame only through the assignment at the
    // end.
    View view = kit::context_value<View>(context, kCreditsViewId);

    ImGui::PushID("credits");
    credits_text("Show");
    const std::pair<NameMode, const char*> modes[] = {
        {NameMode::Username, "Username"}, {NameMode::DisplayName, "Display name"}, {NameMode::RealName, "Real name"}};
    for (const auto& [mode, label] : modes) {
        credits_wrap_next(ImGui::CalcTextSize(label).x + 12);
        // The explicit width matters: with a width of 0 a selectable takes the rest of the row,
        // leaving no room for the items after it.
        if (ImGui::Selectable(label, view.name_mode == mode, 0, ImVec2(ImGui::CalcTextSize(label).x, 0)))
            view.name_mode = mode;
    }
    // The room is checked once for the group, since the items after the bar follow with `SameLine`
    // and stay on its row.
    credits_wrap_next(200);
    credits_text("|", credits_weak());
    ImGui::SameLine();
    credits_text("Sort");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    const std::string current(key_info(view.sort_key).label);
    if (ImGui::BeginCombo("##credits_sort", current.c_str())) {
        chrome::credits_sort_list(view);
        ImGui::EndCombo();
    }
    credits_hover(key_info(view.sort_key).label);
    ImGui::SameLine();
    if (ImGui::SmallButton(view.ascending ? "\u25B2" : "\u25BC")) view.ascending = !view.ascending;
    credits_hover("Reverse the order");
    credits_wrap_next(160);
    credits_text("|", credits_weak());
    ImGui::SameLine();
    if (ImGui::Selectable("Grab bag", !view.show_table, 0, ImVec2(ImGui::CalcTextSize("Grab bag").x, 0)))
        view.show_table = false;
    ImGui::SameLine();
    if (ImGui::Selectable("Table", view.show_table, 0, ImVec2(ImGui::CalcTextSize("Table").x, 0)))
        view.show_table = true;

    // Sorted after the controls, so a change made there shows in this frame. A click on a table
    // header comes later and reorders the rows in the next one.
    const std::vector<const Contributor*> rows =
        sorted(contributor_table.rows, view.name_mode, view.sort_key, view.ascending);
    credits_text(summary_line(contributor_table), credits_weak());
    ImGui::Separator();
    if (ImGui::BeginChild("##credits_scroll", ImVec2(0, 0), false)) {
        if (rows.empty()) {
            credits_text("No contributor data was built into this copy.");
        } else if (view.show_table) {
            table(context, view, rows);
        } else {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const std::string name = shown_name(*rows[i], view.name_mode);
                if (i > 0) {
                    // The extra 16 leaves room for the dot. When the name doesn't fit, dot and
                    // name move down together, so the dot leads the new row.
                    credits_wrap_next(ImGui::CalcTextSize(name.c_str()).x + 16);
                    credits_text("\u00B7", credits_weak());
                    ImGui::SameLine();
                }
                credits_text(name);
                credits_hover(rows[i]->summary());
            }
        }
    }
    // `EndChild` is due whatever `BeginChild` returned, unlike `EndCombo` and `EndTable`, which
    // are called only after a successful begin.
    ImGui::EndChild();
    ImGui::PopID();
    kit::context_value<View>(context, kCreditsViewId) = view;
}

void table(ImGuiContext* /*context*/, View& view, const std::vector<const Contributor*>& rows) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable("credits_table", static_cast<int>(kSortKeyCount), flags)) return;
    ImGui::TableNextRow();
    for (std::size_t i = 0; i < kSortKeyCount; ++i) {
        // Column number and sort key are the same value, so the cells below must follow the enum's
        // order as well.
        const auto key = static_cast<SortKey>(i);
        ImGui::TableSetColumnIndex(static_cast<int>(i));
        // The part after "##" is not drawn but counts toward the button's identity, and the index
        // keeps the columns apart.
        const std::string caption = credits_header(view, key) + "##credits_head" + std::to_string(i);
        ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imgui(credits_strong()));
        const bool clicked = ImGui::SmallButton(caption.c_str());
        ImGui::PopStyleColor();
        credits_hover(key_info(key).label);
        if (!clicked) continue;
        // A click on the current column reverses it; any other column starts in its own direction.
        // The first click on Commits sorts descending, the second ascending.
        if (view.sort_key == key) {
            view.ascending = !view.ascending;
        } else {
            credits_select(view, key);
        }
    }
    for (const Contributor* row : rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        credits_text(shown_name(*row, view.name_mode));
        credits_hover(row->summary());
        // The name is already in the first column, so these cells fill the columns from `SortKey`
        // 1 on, in the same order as `kCreditsKeys`.
        const std::string cells[] = {group(row->merged_prs),   group(row->commits),
                                     group(row->lines_added),  group(row->lines_deleted),
                                     signed_delta(row->lines_added, row->lines_deleted),
                                     group(row->assets_added), group(row->assets_removed),
                                     date_cell(row->first_commit), date_cell(row->last_commit)};
        for (const std::string& cell : cells) {
            ImGui::TableNextColumn();
            credits_text(cell);
        }
    }
    ImGui::EndTable();
}

void models_ui(ImGuiContext* /*context*/) {
    if (!ImGui::BeginChild("##credits_models_scroll", ImVec2(0, 0), false)) {
        ImGui::EndChild();
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    // The column count must match both the header list and the cells built for each model, or
    // values would slip into the wrong column.
    if (ImGui::BeginTable("credits_models", 6, flags)) {
        ImGui::TableNextRow();
        for (const char* header : {"Company", "Model", "Version", "Commits", "% of all commits", "Lines +/\u2212"}) {
            ImGui::TableNextColumn();
            credits_text(header, credits_strong());
        }
        // Found before any row is drawn, because each row's share needs the maximum over all
        // models.
        std::uint64_t largest = 0;
        for (const ModelCredit& m : models()) largest = std::max(largest, m.commits);
        const std::uint64_t total = contributors().total_commits;
        for (const ModelCredit& m : models()) {
            ImGui::TableNextRow();
            const std::string cells[] = {std::string(m.company), std::string(m.model), std::string(m.version),
                                         group(m.commits), share(m.commits, total, largest),
                                         fmt::format("+{} / {}{}", group(m.lines_added), kCreditsMinus,
                                                     group(m.lines_deleted))};
            for (const std::string& cell : cells) {
                ImGui::TableNextColumn();
                credits_text(cell);
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

}  // namespace velmora_ui::credits
