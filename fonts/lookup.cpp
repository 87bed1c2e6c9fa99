/*
 * Answers family and style queries for a view that puts a document's own faces ahead of the
 * database's loaded ones, with the catalog consulted after both. Queries that need a face go
 * through find, which picks the closest style of a family and hands a style with a brace part,
 * such as "Bold{wght:650}", on to be built or fetched as a variation instance. Queries that list
 * or compare styles share one sorted list of names, slants and weights. Loaded faces and the
 * catalog have separate shared locks, taken one after the other, and ensure_catalog is called
 * before the catalog's lock.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "fonts/fontdb.hpp"
#include "fonts/text.hpp"

namespace velmora_fonts::fontdb {

namespace {

constexpr std::array<std::string_view, 6> kWidthWords{"condensed", "compressed", "narrow",
                                                      "extended",  "expanded",   "wide"};

// Counts how many of the words occur anywhere in the normalised style; a repeated word counts
// once. linked_style compares these counts as a rough measure of like width.
std::size_t width_word_count(std::string_view style) {
    const std::string n = norm(style);
    return static_cast<std::size_t>(std::count_if(kWidthWords.begin(), kWidthWords.end(), [&](std::string_view w) {
        return n.find(w) != std::string::npos;
    }));
}

// A key that orders floats totally (negative NaN < -inf < … < inf < NaN).
std::int32_t float_order_key(float f) {
    // The bit patterns of negative floats grow as their values fall, so their lower 31 bits are
    // inverted: -1.0f (0xBF800000) becomes 0xC07FFFFF and -2.0f (0xC0000000) becomes 0xBFFFFFFF,
    // the smaller of the two as a signed integer. Positive floats keep their bits.
    const auto bits = std::bit_cast<std::int32_t>(f);
    return bits ^ ((bits >> 31) & 0x7FFFFFFF);
}

// A setting value: a decimal number, finite (a non-finite value would reach the
// font reader's coordinate arithmetic).
std::optional<float> parse_setting_value(std::string_view text) {
    // std::from_chars takes a leading minus but no plus, so a plus is dropped first.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "650" passes, while "650px" stops at the "p" and is
    // refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// Cuts the style at its first brace: "Bold {wght:650}" gives "Bold". The result is a view into the
// argument, which must outlive it.
std::string_view base_style(std::string_view style) {
    const std::size_t brace = style.find('{');
    return text::trim(brace == std::string_view::npos ? style : style.substr(0, brace));
}

FacePtr ScopedFonts::find(std::string_view family, std::string_view style) const {
    // Handled before the lock is taken, because instance calls find again and that call locks for
    // itself. It passes only the text before the first brace, so the recursion ends after one
    // step.
    if (style.find('{') != std::string_view::npos) return instance(family, style);
    const std::string wanted = norm(style);
    const float weight = style_weight(style);
    const bool italic = style_italic(style);
    std::shared_lock lock(db_->faces_lock_);
    // The first pass compares plain family names, the second typographic ones. The second runs
    // only when the first met no face of the family.
    for (const bool typographic : {false, true}) {
        bool any = false;
        const FacePtr* best = nullptr;
        float best_score = 0;
        const auto visit = [&](const FacePtr& f) -> bool {
            std::string_view face_style;
            if (typographic) {
                if (!f->typographic_names || !eq_ascii_ci(f->typographic_names->first, family)) return false;
                face_style = f->typographic_names->second;
            } else {
                if (!eq_ascii_ci(f->family, family)) return false;
                face_style = f->style;
            }
            any = true;
            // An equal normalised name wins at once, whatever its weight. Otherwise the score is
            // the weight distance plus 1000 for the wrong slant: for an upright 700, an upright
            // 400 scores 300 and an italic 700 scores 1000, so the upright one is taken. On a tie
            // the earlier face stays.
            if (norm(face_style) == wanted) return true;
            const float score = std::fabs(f->weight - weight) + (f->italic != italic ? 1000.0f : 0.0f);
            if (!best || score < best_score) {
                best = &f;
                best_score = score;
            }
            return false;
        };
        if (document_faces_) {
            for (const FacePtr& f : *document_faces_) {
                if (visit(f)) return f;
            }
        }
        for (const FacePtr& f : db_->faces_) {
            if (visit(f)) return f;
        }
        // best points into the face lists, so the result is copied from it while the lock is still
        // held.
        if (any) return best ? *best : nullptr;
    }
    return nullptr;
}

// Lays the settings in braces over the base face's own variations, so an axis that is not named
// keeps the base's value. The style must contain a brace, as find checks.
FacePtr ScopedFonts::instance(std::string_view family, std::string_view style) const {
    const std::size_t brace = style.find('{');
    const FacePtr base = find(family, text::trim(style.substr(0, brace)));
    if (!base) return nullptr;
    // For a face without axes the settings are not even parsed.
    if (base->axis_count() == 0) return base;

    std::vector<Variation> settings = base->variations;
    std::string_view body = style.substr(brace + 1);
    while (body.ends_with('}')) body.remove_suffix(1);
    std::size_t start = 0;
    // The body "wght:650, wdth:80" yields (wght, 650) and (wdth, 80). An empty piece has no colon,
    // so "{}" and a trailing comma both give null.
    while (true) {
        const std::size_t comma = body.find(',', start);
        const std::string_view piece = body.substr(start, comma == std::string_view::npos ? body.npos : comma - start);
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) return nullptr;
        const std::string_view tag = text::trim(piece.substr(0, colon));
        const auto value = parse_setting_value(text::trim(piece.substr(colon + 1)));
        if (!value || tag.size() != 4) return nullptr;
        const sfnt::Tag t = sfnt::tag(tag);
        const auto same = std::find_if(settings.begin(), settings.end(), [&](const Variation& v) { return v.tag == t; });
        // A tag given twice keeps its last value.
        if (same != settings.end()) {
            same->value = *value;
        } else {
            settings.push_back({t, *value});
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }

    settings = base->within_axes(std::move(settings));
    detail::InstanceKey key{base->id, {}};
    // Values are keyed in 64ths: 412.5 becomes 26400, and 400.001 becomes 25600 just as 400 does,
    // so nearly equal requests share an instance.
    for (const Variation& v : settings) key.settings.emplace_back(v.tag, std::llround(double{v.value} * 64.0));
    // Sorting makes the key independent of the order in which the axes were written.
    std::sort(key.settings.begin(), key.settings.end());
    if (FacePtr cached = db_->cached_instance(key)) return cached;

    // The instance keeps the style text with its braces, by which named_style_traits recognises it
    // and leaves it out.
    FacePtr face = make_face(base->data, base->source, base->index, base->family, std::string(style), std::move(settings));
    if (!face) return nullptr;
    return db_->cache_instance(std::move(key), std::move(face));
}

FacePtr ScopedFonts::face(std::string_view family, std::string_view style) const {
    // The family is looked for again after the load whatever it added: another thread may
    // have loaded the family between the first look and this one's load, which then adds nothing.
    const auto loaded = [&](std::string_view name) -> FacePtr {
        if (FacePtr f = find(name, style)) return f;
        (void)db_->load_cataloged(name);
        return find(name, style);
    };
    if (FacePtr f = loaded(family)) return f;
    if (const auto shorter = without_format_suffix(family)) {
        if (FacePtr f = loaded(*shorter)) return f;
    }
    if (FacePtr f = find("Source Sans 3", style)) return f;
    // For a family that is present, find gives null only when a brace style fails, as "Bold{oops}"
    // does on a face with axes. "Regular" has no settings that could fail.
    if (FacePtr f = find("Source Sans 3", "Regular")) return f;
    std::shared_lock lock(db_->faces_lock_);
    if (!db_->faces_.empty()) return db_->faces_.front();
    return last_resort_face();
}

// Compares the name as given, under plain and typographic names; dropping a format suffix is left
// to callers such as has_family.
bool ScopedFonts::has_exact_family(std::string_view family) const {
    if (document_faces_) {
        for (const FacePtr& f : *document_faces_) {
            if (eq_ascii_ci(f->family, family) ||
                (f->typographic_names && eq_ascii_ci(f->typographic_names->first, family))) {
                return true;
            }
        }
    }
    if (db_->is_loaded(family)) return true;
    db_->ensure_catalog();
    std::shared_lock lock(db_->catalog_lock_);
    return std::any_of(db_->catalog_.begin(), db_->catalog_.end(),
                       [&](const CatalogEntry& e) { return in_catalog_family(e, family); });
}

// Returns the plain family and style names even when the face has typographic ones; these are the
// names find compares first.
std::optional<std::pair<std::string, std::string>> ScopedFonts::postscript_face(std::string_view name) const {
    {
        std::shared_lock lock(db_->faces_lock_);
        const auto match = [&](const FacePtr& f) {
            const auto& ps = f->postscript_name();
            return ps && eq_ascii_ci(*ps, name);
        };
        if (document_faces_) {
            for (const FacePtr& f : *document_faces_) {
                if (match(f)) return std::pair{f->family, f->style};
            }
        }
        for (const FacePtr& f : db_->faces_) {
            if (match(f)) return std::pair{f->family, f->style};
        }
    }
    db_->ensure_catalog();
    std::shared_lock lock(db_->catalog_lock_);
    for (const CatalogEntry& e : db_->catalog_) {
        if (e.postscript_name && eq_ascii_ci(*e.postscript_name, name)) return std::pair{e.family, e.style};
    }
    return std::nullopt;
}

std::vector<StyleTraits> ScopedFonts::named_style_traits(std::string_view family, bool typographic) const {
    std::vector<StyleTraits> out;
    {
        std::shared_lock lock(db_->faces_lock_);
        const auto visit = [&](const FacePtr& f) {
            // Instances made for particular settings are not named styles of the family.
            if (f->style.find('{') != std::string::npos) return;
            std::string_view fam = f->family;
            std::string_view sty = f->style;
            if (typographic) {
                if (!f->typographic_names) return;
                fam = f->typographic_names->first;
                sty = f->typographic_names->second;
            }
            if (eq_ascii_ci(fam, family)) out.push_back({f->italic, f->weight, std::string(sty)});
        };
        if (document_faces_) std::for_each(document_faces_->begin(), document_faces_->end(), visit);
        std::for_each(db_->faces_.begin(), db_->faces_.end(), visit);
    }
    db_->ensure_catalog();
    {
        std::shared_lock lock(db_->catalog_lock_);
        for (const CatalogEntry& e : db_->catalog_) {
            std::string_view fam = e.family;
            std::string_view sty = e.style;
            if (typographic) {
                if (!e.typographic_names) continue;
                fam = e.typographic_names->first;
                sty = e.typographic_names->second;
            }
            if (!eq_ascii_ci(fam, family)) continue;
            // A style already listed is skipped, so a loaded face's own slant and weight win over
            // those guessed here from the style name.
            const bool listed = std::any_of(out.begin(), out.end(), [&](const StyleTraits& t) { return eq_ascii_ci(t.name, sty); });
            if (!listed) out.push_back({style_italic(sty), style_weight(sty), std::string(sty)});
        }
    }
    // Upright styles come first, then lighter ones, then names in order. The integer keys keep the
    // ordering consistent even for a NaN weight, where comparing the floats directly would break
    // what std::stable_sort requires.
    std::stable_sort(out.begin(), out.end(), [](const StyleTraits& a, const StyleTraits& b) {
        if (a.italic != b.italic) return !a.italic;
        const auto wa = float_order_key(a.weight);
        const auto wb = float_order_key(b.weight);
        if (wa != wb) return wa < wb;
        return a.name < b.name;
    });
    out.erase(std::unique(out.begin(), out.end(), [](const StyleTraits& a, const StyleTraits& b) { return a.name == b.name; }),
              out.end());
    return out;
}

// Each further lookup runs only while the list is empty, so styles found under different names are
// not mixed.
std::vector<StyleTraits> ScopedFonts::style_traits(std::string_view family) const {
    auto list = named_style_traits(family, false);
    if (list.empty()) list = named_style_traits(family, true);
    if (list.empty()) {
        if (const auto shorter = without_format_suffix(family)) {
            list = named_style_traits(*shorter, false);
            if (list.empty()) list = named_style_traits(*shorter, true);
        }
    }
    return list;
}

std::vector<std::string> ScopedFonts::styles(std::string_view family) const {
    std::vector<std::string> out;
    // The temporary list lives until the loop ends, so its names can be moved out.
    for (StyleTraits& t : style_traits(family)) out.push_back(std::move(t.name));
    return out;
}

// Settings in braces are ignored: "Bold{wght:900}" gets the traits listed for "Bold". A style that
// is not listed is judged by its name.
std::pair<bool, float> ScopedFonts::traits_of(std::string_view family, std::string_view style) const {
    const std::string_view base = base_style(style);
    for (const StyleTraits& t : style_traits(family)) {
        if (eq_ascii_ci(t.name, base)) return {t.italic, t.weight};
    }
    return {style_italic(base), style_weight(base)};
}

// Finds the style to switch to when bold or italic is toggled. Slant must match exactly; weight is
// a hard limit at 600 when bold is set On or Off, and otherwise just a distance to the current
// weight. Gives nullopt when no style qualifies, for example for On in a family with nothing from
// 600 up.
std::optional<std::string> ScopedFonts::linked_style(std::string_view family, std::string_view style, Toggle bold,
                                                     Toggle italic) const {
    const auto [current_italic, current_weight] = traits_of(family, style);
    const bool want_italic = italic == Toggle::Unchanged ? current_italic : italic == Toggle::On;
    const float target = bold == Toggle::Off ? 400.0f : bold == Toggle::On ? 700.0f : current_weight;
    const std::size_t width = width_word_count(style);
    const std::vector<StyleTraits> traits = style_traits(family);
    const StyleTraits* best = nullptr;
    for (const StyleTraits& t : traits) {
        if (t.italic != want_italic) continue;
        // Written as a negated comparison so that a NaN weight is rejected too.
        if (bold == Toggle::On && !(t.weight >= 600)) continue;
        if (bold == Toggle::Off && !(t.weight < 600)) continue;
        if (!best) {
            best = &t;
            continue;
        }
        const auto rank = [&](const StyleTraits& s) {
            // Compared in order: weight distance, width wording, name length. For On, weights 600,
            // 700 and 900 are 100, 0 and 200 away, so 700 wins; among several at 700, a matching
            // width count comes first, then the shorter name.
            return std::tuple{std::fabs(s.weight - target), width_word_count(s.name) == width ? 0 : 1, s.name.size()};
        };
        // Strictly better only: the earlier candidate wins ties.
        if (rank(t) < rank(*best)) best = &t;
    }
    if (!best) return std::nullopt;
    return best->name;
}

// Reads the axes from the face of the base style, so the ranges do not depend on settings in
// braces. An axis without a readable name is shown by its tag.
std::vector<AxisInfo> ScopedFonts::axes(std::string_view family, std::string_view style) const {
    std::vector<AxisInfo> out;
    const FacePtr f = face(family, base_style(style));
    const auto font = f->open();
    if (!font) return out;
    const auto fvar = sfnt::read_fvar(*font);
    if (!fvar) return out;
    for (const sfnt::FvarAxis& a : fvar->axes) {
        const std::string tag = sfnt::tag_text(a.tag);
        out.push_back({tag, name(*font, {a.name_id}).value_or(tag), a.minimum, a.default_value, a.maximum});
    }
    return out;
}

std::vector<group::FamilyInfo> ScopedFonts::family_infos() const {
    std::vector<group::FamilyInfo> out;
    std::unordered_set<std::string> seen;
    {
        std::shared_lock lock(db_->faces_lock_);
        const auto visit = [&](const FacePtr& f) {
            // The first face met decides a family's spelling and menu group; later ones differing
            // only in case are dropped.
            if (!seen.insert(text::to_lower(f->family)).second) return;
            const MenuGroup& g = f->menu_group();
            out.push_back({f->family, g.localised, g.group});
        };
        if (document_faces_) std::for_each(document_faces_->begin(), document_faces_->end(), visit);
        std::for_each(db_->faces_.begin(), db_->faces_.end(), visit);
    }
    db_->ensure_catalog();
    std::shared_lock lock(db_->catalog_lock_);
    for (const CatalogEntry& e : db_->catalog_) {
        if (!seen.insert(text::to_lower(e.family)).second) continue;
        out.push_back({e.family, e.localised, e.group});
    }
    return out;
}

bool FontDb::has_family(std::string_view family) {
    const ScopedFonts view = scoped(0);
    if (view.has_exact_family(family)) return true;
    const auto shorter = without_format_suffix(family);
    return shorter && view.has_exact_family(*shorter);
}

std::vector<std::string> FontDb::styles(std::string_view family) { return scoped(0).styles(family); }

}  // namespace velmora_fonts::fontdb
