// The credits of the About window: the contributors, as a sortable run of
// names ("Grab bag") or a table, and the AI coding assistants that helped
// build the product. Both tables are compiled in; nothing is fetched or
// stored. The texts here are English only.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;

namespace velmora_ui::credits {

struct Contributor {
    std::string_view username;
    std::string_view first_commit;  // YYYY-MM-DDTHH:MM:SSZ, or empty
    std::string_view last_commit;
    std::optional<std::string_view> display_name;
    std::optional<std::string_view> real_name;
    std::uint64_t merged_prs = 0;
    std::uint64_t commits = 0;
    std::uint64_t lines_added = 0;
    std::uint64_t lines_deleted = 0;
    std::uint64_t assets_added = 0;
    std::uint64_t assets_removed = 0;

    // "@{}: {} PRs, {} commits, +{} / −{} lines (Δ {}), +{} / −{} binary assets, {} – {}".
    [[nodiscard]] std::string summary() const;
};

struct ModelCredit {
    std::string_view company;
    std::string_view model;
    std::string_view version;
    std::uint64_t commits = 0;
    std::uint64_t lines_added = 0;
    std::uint64_t lines_deleted = 0;
};

// The contributor rows in order of first commit, with their total commit count.
struct ContributorTable {
    std::span<const Contributor> rows;
    std::uint64_t total_commits = 0;
};

// The tables built into this copy.
[[nodiscard]] ContributorTable contributors();
[[nodiscard]] std::span<const ModelCredit> models();

enum class NameMode : std::uint8_t { Username, DisplayName, RealName };

enum class SortKey : std::uint8_t {
    Name,
    MergedPrs,
    Commits,
    LinesAdded,
    LinesDeleted,
    LineDelta,
    AssetsAdded,
    AssetsRemoved,
    FirstCommit,
    LastCommit,
};
inline constexpr std::size_t kSortKeyCount = 10;

struct SortKeyInfo {
    std::string_view label;   // combo box and tooltip
    std::string_view header;  // table column
    bool ascending = false;   // the direction chosen with the key
};
[[nodiscard]] const SortKeyInfo& key_info(SortKey key);

// The view settings, kept in the context's temporary memory under "credits_view".
struct View {
    bool ascending = true;
    bool show_table = false;
    NameMode name_mode = NameMode::Username;
    SortKey sort_key = SortKey::FirstCommit;
};

// The name that stands for a contributor: "@" + username, or the display or
// real name when asked for and known.
[[nodiscard]] std::string shown_name(const Contributor& c, NameMode mode);

// The two contributors in ascending terms of `key`.
[[nodiscard]] std::weak_ordering compare(const Contributor& a, const Contributor& b, NameMode mode, SortKey key);

// The rows ordered by `key` in the direction asked; ties by name A to Z
// whatever the direction, then by account name.
[[nodiscard]] std::vector<const Contributor*> sorted(std::span<const Contributor> rows, NameMode mode, SortKey key,
                                                     bool ascending);

// Decimal with "," between groups of three digits.
[[nodiscard]] std::string group(std::uint64_t value);
// added − deleted: "+{}" for zero and above, "−{}" (U+2212) below, through `group`.
[[nodiscard]] std::string signed_delta(std::uint64_t added, std::uint64_t deleted);
// The share of a model's commits: commits × 100 ÷ the larger of the total and
// the largest model count, rounded, with "%".
[[nodiscard]] std::string share(std::uint64_t commits, std::uint64_t total, std::uint64_t largest_model);
// A commit time shortened to its date (the first 10 bytes), "—" when empty.
[[nodiscard]] std::string date_cell(std::string_view time);

// The summary line: "{} contributors · {} commits".
[[nodiscard]] std::string summary_line(const ContributorTable& table);

// The contributors view at the layout cursor; `table` defaults to the built-in one.
void contributors_ui(ImGuiContext* context);
void contributors_ui(ImGuiContext* context, const ContributorTable& table);
// The table form of the contributors view.
void table(ImGuiContext* context, View& view, const std::vector<const Contributor*>& rows);
// The models table in a scroll area.
void models_ui(ImGuiContext* context);

}  // namespace velmora_ui::credits
