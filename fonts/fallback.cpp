/*
 * Finds a face that can draw a character when the face in use cannot. The search widens in stages:
 * families preferred for the character's script and language, then the faces already loaded, then
 * the fonts in the system catalogue, whose files are read only when the earlier stages fail. Faces
 * loaded on the way join the shared list, so later searches find them without reading files. Each
 * piece of shared state has its own lock: faces_lock_ for the face list, catalog_lock_ for the
 * catalogue, fallback_lock_ for the records of families tried and characters not found.
 */
#include <array>
#include <span>

#include "fonts/color_bitmap.hpp"
#include "fonts/files.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/text.hpp"
#include "fonts/tovel.hpp"

namespace velmora_fonts::fontdb {

namespace {

// 40 MiB (40 × 1024 × 1024). A file of exactly this size is still read; a larger one is skipped by
// the file-by-file search.
constexpr std::uint64_t kMaxFallbackFile = 41'943'040;

// In this and the lists below, order is preference: the first family with a covering face wins.
constexpr std::array<std::string_view, 9> kKoreanList{
    "AppleMyungjo", "Apple SD Gothic Neo", "Batang", "Malgun Gothic", "Noto Serif CJK KR", "Source Han Serif K",
    "Noto Serif KR", "Noto Sans CJK KR", "Source Han Sans K"};
constexpr std::array<std::string_view, 10> kTraditionalList{
    "Songti TC", "PingFang TC", "PMingLiU", "MingLiU", "Microsoft JhengHei", "Noto Serif CJK TC",
    "Source Han Serif TC", "Noto Serif TC", "Noto Sans CJK TC", "Source Han Sans TC"};
constexpr std::array<std::string_view, 10> kSimplifiedList{
    "Songti SC", "STSong", "PingFang SC", "SimSun", "Microsoft YaHei", "Noto Serif CJK SC",
    "Source Han Serif SC", "Noto Serif SC", "Noto Sans CJK SC", "Source Han Sans SC"};
constexpr std::array<std::string_view, 10> kMalayalamList{
    "Malayalam Sangam MN", "Malayalam MN", "Nirmala UI", "Kartika", "Noto Sans Malayalam",
    "Noto Serif Malayalam", "Manjari", "Rachana", "Meera", "Lohit Malayalam"};
constexpr std::array<std::string_view, 11> kJapaneseSystemList{
    "Hiragino Mincho ProN", "YuMincho", "Hiragino Sans", "Yu Mincho", "MS Mincho", "Yu Gothic",
    "Noto Serif CJK JP", "Source Han Serif JP", "Noto Serif JP", "Noto Sans CJK JP", "Source Han Sans JP"};
// Tried before other catalogued files, and only for names whose catalogue entry may cover the
// character.
constexpr std::array<std::string_view, 25> kGeneralList{
    "Helvetica Neue", "Arial", "Segoe UI", "Noto Sans", "DejaVu Sans", "PingFang SC", "Hiragino Sans",
    "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo", "Heiti SC", "STHeiti", "Microsoft YaHei", "Yu Gothic",
    "Malgun Gothic", "Noto Sans CJK SC", "Noto Sans CJK JP", "Arial Unicode MS", "Apple Symbols", "Segoe UI Symbol",
    "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Emoji", "Segoe UI Emoji", "Apple Color Emoji",
    "Noto Color Emoji"};

// Both ends belong to the range.
struct CharRange {
    char32_t first;
    char32_t last;
};

bool in_ranges(char32_t c, std::span<const CharRange> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [c](const CharRange& r) { return c >= r.first && c <= r.last; });
}

constexpr std::array<CharRange, 5> kHangul{{{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xFFA0, 0xFFDC}}};
constexpr std::array<CharRange, 4> kKana{{{0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0xFF66, 0xFF9F}, {0x1B000, 0x1B16F}}};
constexpr std::array<CharRange, 2> kBopomofo{{{0x3100, 0x312F}, {0x31A0, 0x31BF}}};
// Overlaps the sets above: U+FF71 lies in 0xFF00-0xFFEF here and also in kKana, so the result
// depends on which set is tested first.
constexpr std::array<CharRange, 11> kHan{{{0x2E80, 0x2FDF}, {0x3000, 0x303F}, {0x3190, 0x319F}, {0x31C0, 0x31EF},
                                          {0x3200, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFE10, 0xFE1F},
                                          {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}, {0x20000, 0x3FFFF}}};
constexpr std::array<CharRange, 1> kMalayalam{{{0x0D00, 0x0D7F}}};

// Picks the preferred families from the character first and the language second. The views point
// at literals or at the static strings of japanese_chain, so they outlive the call. An empty
// result means no preference, and the caller goes on to the loaded faces.
std::vector<std::string_view> fallback_list(char32_t c, std::optional<std::string_view> language) {
    const auto to_list = [](auto const& arr) { return std::vector<std::string_view>(arr.begin(), arr.end()); };
    // Hangul and kana are tested before kHan because their halfwidth forms also lie in it; U+FF71
    // gets the Japanese chain whatever the language.
    if (in_ranges(c, kHangul)) return to_list(kKoreanList);
    if (in_ranges(c, kKana)) {
        const auto& chain = japanese_chain();
        return std::vector<std::string_view>(chain.begin(), chain.end());
    }
    if (in_ranges(c, kBopomofo)) return to_list(kTraditionalList);
    if (in_ranges(c, kHan) && language) {
        const std::string_view lang = *language;
        // The part before the first hyphen, or the whole tag when there is none: "zh-Hant-HK"
        // gives "zh" and then the traditional list, while plain "zh" gives the simplified one. The
        // comparison is case-sensitive.
        const std::string_view primary = lang.substr(0, lang.find('-'));
        if (primary.size() == 2) {
            if (primary == "ja") {
                const auto& chain = japanese_chain();
                return std::vector<std::string_view>(chain.begin(), chain.end());
            }
            if (primary == "ko") return to_list(kKoreanList);
            if (primary == "zh") {
                return lang.size() >= 7 && lang.starts_with("zh-Hant") ? to_list(kTraditionalList)
                                                                      : to_list(kSimplifiedList);
            }
        }
        // Han characters in another language, such as "en", get no preferred family.
        return {};
    }
    if (in_ranges(c, kMalayalam)) return to_list(kMalayalamList);
    return {};
}

bool fallback_is_space_or_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x20 || text::is_white_space(c);
}

// Distance from regular weight, cut to a whole number: 300 and 500 both give 100, 700 gives 300.
int weight_distance(const FacePtr& f) { return static_cast<int>(std::fabs(f->weight - 400.0f)); }

}  // namespace

const std::vector<std::string>& japanese_chain() {
    // Built once, on first use. Families of the document fonts come first, each listed once even
    // when several fonts share it, followed by the system names.
    static const std::vector<std::string> chain = [] {
        std::vector<std::string> out;
        for (const TovelFont& f : japanese_document_fonts()) {
            if (std::find(out.begin(), out.end(), f.family) == out.end()) out.push_back(f.family);
        }
        for (const std::string_view name : kJapaneseSystemList) out.emplace_back(name);
        return out;
    }();
    return chain;
}

// Searches only what is in memory, the shared faces and then this scope's document faces, and
// loads nothing. It takes faces_lock_ itself and holds it until it returns.
FacePtr ScopedFonts::loaded_fallback(char32_t c, std::uint32_t excluded) const {
    std::vector<FacePtr> candidates;
    std::shared_lock lock(db_->faces_lock_);
    for (const FacePtr& f : db_->faces_) {
        if (f->id != excluded) candidates.push_back(f);
    }
    if (document_faces_) {
        for (const FacePtr& f : *document_faces_) {
            if (f->id != excluded) candidates.push_back(f);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const FacePtr& a, const FacePtr& b) {
        const auto key = [](const FacePtr& f) {
            // False sorts before true, so Source Sans 3 leads, then upright faces, then those
            // nearest weight 400. Ties keep the order in which they were collected.
            return std::tuple{!eq_ascii_ci(f->family, "Source Sans 3"), f->italic, weight_distance(f)};
        };
        return key(a) < key(b);
    });
    for (const FacePtr& f : candidates) {
        if (f->covers(c)) return f;
    }
    return nullptr;
}

std::vector<FacePtr> ScopedFonts::family_faces(std::string_view family, std::uint32_t excluded) const {
    if (!db_->is_loaded(family)) {
        std::lock_guard memory(db_->fallback_lock_);
        // The family is recorded before loading, so one that yields nothing is not looked up again
        // here. The lock stays held during the load, making a second thread wait for its result.
        if (db_->tried_families_.emplace(family).second) (void)db_->load_cataloged(family);
    }
    std::vector<FacePtr> candidates;
    {
        std::shared_lock lock(db_->faces_lock_);
        const auto take = [&](const FacePtr& f) {
            if (f->id != excluded && eq_ascii_ci(f->family, family)) candidates.push_back(f);
        };
        // Document faces go in first; the stable sort below then keeps them ahead of shared faces
        // with the same slant and weight distance.
        if (document_faces_) std::for_each(document_faces_->begin(), document_faces_->end(), take);
        std::for_each(db_->faces_.begin(), db_->faces_.end(), take);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const FacePtr& a, const FacePtr& b) {
        return std::pair{a->italic, weight_distance(a)} < std::pair{b->italic, weight_distance(b)};
    });
    return candidates;
}

FacePtr ScopedFonts::color_emoji_for(char32_t c) const {
    static constexpr std::array<std::string_view, 2> kColorEmoji{"Noto Color Emoji", "Apple Color Emoji"};
    for (const std::string_view family : kColorEmoji) {
        // Face ids start at 1, so 0 excludes nothing.
        for (const FacePtr& f : family_faces(family, 0)) {
            if (f->covers(c) && has_color_bitmaps(*f)) return f;
        }
    }
    return nullptr;
}

FacePtr ScopedFonts::fallback_for(char32_t c, std::uint32_t excluded, std::optional<std::string_view> language) const {
    if (language && language->empty()) language.reset();
    for (const std::string_view family : fallback_list(c, language)) {
        for (const FacePtr& f : family_faces(family, excluded)) {
            if (f->covers(c)) return f;
        }
    }
    if (FacePtr f = loaded_fallback(c, excluded)) return f;
    // Spaces and controls may use a preferred or loaded face, but never cause system files to be
    // read.
    if (fallback_is_space_or_control(c)) return nullptr;
    return system_fallback(c, excluded);
}

// Looks at shared faces only, not at document faces.
bool FontDb::any_shared_covers(char32_t c) const {
    std::shared_lock lock(faces_lock_);
    return std::any_of(faces_.begin(), faces_.end(), [c](const FacePtr& f) { return f->covers(c); });
}

FacePtr ScopedFonts::system_fallback(char32_t c, std::uint32_t excluded) const {
    FontDb& db = *db_;
    {
        std::lock_guard memory(db.fallback_lock_);
        // An earlier full search failed for this character, so the catalogue is not walked again.
        if (db.chars_without_face_.contains(c)) return nullptr;
    }
    db.ensure_catalog();
    // Only entries whose character map (read by the catalog walk) may hold `c` are
    // worth loading: the first search for a character reads no file that cannot answer it.
    std::vector<std::string> families;
    std::vector<std::filesystem::path> paths;
    {
        // Names and paths are copied out so that the lock is released before any file is read.
        std::shared_lock lock(db.catalog_lock_);
        for (const CatalogEntry& e : db.catalog_) {
            if (!e.may_cover(c)) continue;
            families.push_back(e.family);
            paths.push_back(e.path);
        }
    }
    for (const std::string_view name : kGeneralList) {
        if (db.is_loaded(name)) continue;
        const bool cataloged =
            std::any_of(families.begin(), families.end(), [&](const std::string& f) { return eq_ascii_ci(f, name); });
        if (!cataloged) continue;
        (void)db.load_cataloged(name);
        if (db.any_shared_covers(c)) return loaded_fallback(c, excluded);
    }
    // Sorting makes the order of trial independent of catalogue order, and lets unique drop
    // repeats, so a file listed by several entries is read once.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::filesystem::path& path : paths) {
        std::error_code ec;
        // The error_code form reports a vanished or unreadable file without throwing. The read
        // below has the same limit, since the size can change in between.
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (ec || size > kMaxFallbackFile) continue;
        files::ReadResult file = files::read_up_to(path, kMaxFallbackFile);
        if (file.error) continue;
        db.count_read(file.bytes.size());
        bool maps = false;
        for (const FaceEntry& e : enumerate_faces(file.bytes)) {
            const auto font = sfnt::Font::open(file.bytes, e.index);
            // Glyph 0 is the missing glyph. Testing the raw bytes first means a file that lacks
            // the character adds no faces to the shared list.
            if (font && sfnt::map_char(*font, c) != 0) {
                maps = true;
                break;
            }
        }
        if (!maps) continue;
        const std::size_t added = db.insert_faces(db.new_faces(std::move(file.bytes), FontSource::system_file(path)));
        if (added > 0 && db.any_shared_covers(c)) return loaded_fallback(c, excluded);
    }
    // Reached only when every candidate has been tried without success.
    std::lock_guard memory(db.fallback_lock_);
    db.chars_without_face_.insert(c);
    return nullptr;
}

}  // namespace velmora_fonts::fontdb
