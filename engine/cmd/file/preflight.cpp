/*
 * Collects the problems a document would show on output, as a list of errors and warnings, without
 * changing the document. The command's run reads the resolution limit and calls check, which hands
 * the active document to check_snapshot. That composes the stories one by one, gathering overset
 * text, missing fonts, glyph gaps and typography notes, and then walks the items of the spreads,
 * the swatches and the cross-references. Fonts, notes and glyph gaps are reported only after the
 * last story, so that each appears once. A stop request ends the story loop with a partial list,
 * which run turns into an error.
 */
#include "engine/cmd/file/preflight.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "base/cancel.hpp"
#include "base/foreground.hpp"
#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "compose/flow/composed_story.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "doc/item/item.hpp"
#include "doc/style/styles.hpp"
#include "doc/text/story_order.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/lost_xrefs.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "images/images.hpp"
#include "images/svg_process.hpp"
#include "render/pdf/pdf_fonts.hpp"

namespace velmora_engine::cmd::preflight {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

constexpr CommandSpec kPreflightSpecs[] = {
    {.name = "preflight.run",
     .label = "Preflight Document",
     .menu = menus::kMenuWindowOutputPreflight,
     .params = "{minPpi?: 150} → issues [{severity, kind, message, item?, page?}]",
     .enabled = &cmd::has_doc,
     .run = &run},
};

// Used when the command gets no numeric minPpi. The params text above repeats the number, so the
// two have to change together.
constexpr double kDefaultMinPpi = 150.0;
// Bounds the recursion of missing_glyphs through table cells and notes: the story itself is depth
// 0, and anything deeper than 16 is not read.
constexpr std::size_t kMaxPreflightDepth = 16;
// Limits the characters written out in one message, not those collected: with 23 missing, 20 are
// listed, followed by "and 3 more".
constexpr std::size_t kListedGlyphs = 20;

// The characters one face lacks, in the order first found.
struct FaceGaps {
    // Entries are matched by this id. Family and style are copied along for the message.
    std::uint32_t face = 0;
    std::string family;
    std::string style;
    std::vector<char32_t> chars;
};

// Takes in only letters with a strong direction. Arabic-Indic digits have a class of their own, so
// a run of them alone does not count as right-to-left.
bool preflight_rtl(char32_t c) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

// Whether the valid byte range [start, end) of the text holds an AL or R character.
bool preflight_has_rtl(std::string_view text, std::size_t start, std::size_t end) {
    // An invalid range answers false and is not an error. The boundary tests keep decode from
    // starting in the middle of a character.
    if (start > end || end > text.size() || !base::utf8::is_boundary(text, start) || !base::utf8::is_boundary(text, end)) {
        return false;
    }
    for (std::size_t at = start; at < end;) {
        // ASCII is never right-to-left: only the other characters are decoded.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        // decode moves `at` past the character, so this branch needs no step of its own.
        if (preflight_rtl(base::utf8::decode(text, at))) return true;
    }
    return false;
}

// Adds to the table the characters that were drawn with a missing glyph, by face. The text must be
// the one the story was composed from, because glyphs point into it by byte offset; cells and
// notes are therefore passed with their own text.
void missing_glyphs(const velmora_compose::ComposedStory& story, std::string_view text, std::size_t depth,
                    std::vector<FaceGaps>& table) {
    if (depth > kMaxPreflightDepth) return;
    for (const velmora_compose::FrameText& frame : story.frames) {
        for (std::size_t i = 0; i < frame.lines.size(); ++i) {
            // Most lines show no missing glyph: they are passed over unread.
            if (!frame.lines.may_hold_notdef(i)) continue;
            const velmora_compose::Line line = frame.lines.line(i);
            for (const velmora_compose::PlacedGlyph& g : line.glyphs) {
                // Glyph 0 is the one a font shows for characters it lacks. Glyphs that are hidden
                // or stand for no text can't be traced to a character worth reporting.
                if (!g.visible || g.glyph != 0 || g.cluster_len == 0 || !g.face) continue;
                // Text in a missing font is passed over, as gaps in the face standing in for it
                // would say nothing about the font asked for.
                if (g.style >= story.styles.size() || story.styles[g.style].missing_font) continue;
                if (g.cluster >= text.size() || !base::utf8::is_boundary(text, g.cluster)) continue;
                std::size_t at = g.cluster;
                const char32_t c = base::utf8::decode(text, at);
                // Controls and white space need no drawn shape, so they are not gaps. The
                // private-use characters U+E000 to U+E1FF are left out as well; the rest of the
                // private-use area is still reported.
                if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || base::utf8::is_white_space(c) ||
                    (c >= 0xE000 && c <= 0xE1FF)) {
                    continue;
                }
                auto entry = std::find_if(table.begin(), table.end(), [&](const FaceGaps& e) { return e.face == g.face->id; });
                if (entry == table.end()) {
                    table.push_back({g.face->id, g.face->family, g.face->style, {}});
                    entry = table.end() - 1;
                }
                // A character is listed once for a face, however often it occurs.
                if (std::find(entry->chars.begin(), entry->chars.end(), c) == entry->chars.end()) entry->chars.push_back(c);
            }
        }
        for (const auto& fragment : frame.tables) {
            for (const auto& cell : fragment.cells) {
                // A cell without text is passed as an empty string; each glyph offset then lies
                // past its end, so the cell yields no findings.
                if (cell.story) {
                    missing_glyphs(*cell.story, cell.text ? std::string_view(*cell.text) : std::string_view(), depth + 1,
                                   table);
                }
            }
        }
        for (const auto& note : frame.notes) {
            if (note.text) {
                missing_glyphs(*note.text, note.source ? std::string_view(*note.source) : std::string_view(), depth + 1,
                               table);
            }
        }
    }
}

std::string preflight_rounded(double v) {
    if (!std::isfinite(v)) return fmt::format("{}", v);
    // Rounded first because formatting alone sends halves to the even number: 72.5 gives 73 this
    // way and 72 without it.
    return fmt::format("{:.0f}", std::round(v));
}

// Checks one item at a time; check_snapshot descends into groups and works out the transforms and
// pages. It holds references only, and its findings go straight into the caller's list.
struct ItemWalk {
    const velmora_doc::Document& doc;
    double min_ppi;
    std::vector<Issue>& out;

    void visit(const Item& it, const velmora_geom::Affine& parent, std::uint64_t page) {
        if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&it.content)) {
            // The whole story has to be empty. A linked frame that stays blank because the text
            // ended in an earlier one is not reported.
            if (const auto* story = doc.story(frame->story); story != nullptr && story->text.size() == 0) {
                out.push_back({"warning", "emptyText", "Empty text frame", it.id, page});
            }
        } else if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&it.content)) {
            graphic_finding(it, *graphic, parent, page);
        }
    }

    void graphic_finding(const Item& it, const velmora_doc::item::Graphic& graphic, const velmora_geom::Affine& parent,
                         std::uint64_t page) {
        // The tests run from the gravest to the mildest, and a graphic that is missing or can't be
        // drawn gets one error and nothing more, since the later tests need readable contents.
        const base::Shared<velmora_doc::Asset>* found = doc.assets.find(graphic.asset);
        if (found == nullptr) {
            out.push_back({"error", "missingLink", "Missing graphic", it.id, page});
            return;
        }
        const velmora_doc::Asset& asset = **found;
        // The asset is known but holds no data. The message names its link, or the asset itself
        // when it has no link.
        if (asset.bytes->empty()) {
            out.push_back({"error", "missingLink", fmt::format("Missing link: {}", asset.link.value_or(asset.name)), it.id,
                           page});
            return;
        }
        const std::span<const std::uint8_t> bytes(*asset.bytes);
        const bool pdf = bytes.size() >= 4 && bytes[0] == '%' && bytes[1] == 'P' && bytes[2] == 'D' && bytes[3] == 'F';
        if (auto reason = velmora_images::bad_graphic(bytes, asset.page)) {
            // A PDF file's pages fail each on its own.
            const std::string name = pdf ? fmt::format("{}, page {}", asset.name, asset.page + 1) : asset.name;
            out.push_back({"error", "badGraphic", fmt::format("Can't draw graphic: {}: {}", name, *reason), it.id,
                           page});
            return;
        }
        if (pdf) {
            // A reader substitutes fonts the file doesn't carry, and the print standards refuse them.
            for (const std::string& font : velmora_render::pdf_fonts::unembedded_fonts(asset.bytes, asset.page)) {
                out.push_back({"warning", "unembeddedFont",
                               fmt::format("Font not embedded: {} in {} (its page {}); PDF/X-4 and PDF/A-2b exports "
                                           "refuse it",
                                           font, asset.name, asset.page + 1),
                               it.id, page});
            }
        }
        // PDF and SVG graphics have no fixed pixel count, so resolution applies only to images
        // whose pixel size is known, and below only to print documents.
        if (pdf || velmora_images::is_svg(bytes) || !asset.pixels) return;
        if (doc.settings->intent != velmora_doc::Intent::Print) return;
        // The parent transform already contains those of the enclosing groups, so an image shrunk
        // by its group is measured at its final size.
        const velmora_geom::Affine m = parent * it.xf;
        const auto& g = graphic.xf.c;
        // Leaves out the translation and returns the length of the transformed vector, so moving
        // or rotating an item does not change its resolution.
        const auto linear = [&m](double x, double y) {
            return std::hypot(m.c[0] * x + m.c[2] * y, m.c[1] * x + m.c[3] * y);
        };
        // The first column of the graphic's transform is its x axis, the second its y axis; each
        // gets its own scale, as an image may be stretched one way.
        const double sx = linear(g[0], g[1]);
        const double sy = linear(g[2], g[3]);
        // Pixels divided by inches, with 72 units to the inch. An image 600 pixels wide with a
        // width of 144 covers 2 inches at scale 1 and has 300 ppi; at scale 2 it has 150, which is
        // not below the default limit. The lower bound prevents a division by zero, and a graphic
        // without width comes out with a huge value and no warning.
        const double h = static_cast<double>(asset.pixels->first) / std::max(sx * graphic.size[0] / 72.0, 0.000001);
        const double v = static_cast<double>(asset.pixels->second) / std::max(sy * graphic.size[1] / 72.0, 0.000001);
        // The worse direction counts. If one value is not a number, the other is used; if both
        // are, the comparison below is false and nothing is reported.
        const double effective = std::isnan(h) ? v : std::isnan(v) ? h : std::min(h, v);
        if (effective < min_ppi) {
            out.push_back({"warning", "lowResolution",
                           fmt::format("{}: effective {} ppi (< {})", asset.name, preflight_rounded(effective),
                                       preflight_rounded(min_ppi)),
                           it.id, page});
        }
    }
};

}  // namespace

std::span<const CommandSpec> specs() { return kPreflightSpecs; }

std::vector<Issue> check(Session& session, double min_ppi) {
    const DocState* state = session.active_doc();
    // Without an active document there is nothing to report, so the list is empty and this is no
    // error.
    if (state == nullptr) return {};
    // The local keeps hold of the document for as long as the check reads it.
    const auto snapshot = state->doc;
    return check_snapshot(*snapshot, state->font_scope.get(), *session.cache, min_ppi);
}

std::vector<Issue> check_snapshot(const velmora_doc::Document& doc, const FontScope* font_scope,
                                  velmora_compose::cache::Cache& cache, double min_ppi) {
    std::vector<Issue> out;
    auto& db = velmora_fonts::fontdb::FontDb::global();
    // Font lookups are made within the document's own scope, or with the number 0 when it has
    // none.
    const velmora_fonts::fontdb::ScopedFonts fonts = db.scoped(font_scope != nullptr ? font_scope->number() : 0);
    const velmora_doc::styles::Styles& styles = *doc.styles;

    // Keeps the fonts in the order they were first used, while the set below drops repeated notes
    // and sorts them by text.
    std::vector<std::string> missing_fonts;
    std::set<std::string> notes;
    std::vector<FaceGaps> gaps;
    // A family counts as present under its exact name or, failing that, under the name without its
    // format suffix.
    const auto present = [&fonts](std::string_view family) {
        if (fonts.has_exact_family(family)) return true;
        const auto stripped = velmora_fonts::fontdb::without_format_suffix(family);
        return stripped && fonts.has_exact_family(*stripped);
    };
    const auto check_font = [&](std::string_view name) {
        // Only the search among the composite fonts uses the name without its prefix. The prefix
        // is 14 characters long and is removed as often as it is repeated.
        std::string_view bare = name;
        while (bare.starts_with("CompositeFont/")) bare.remove_prefix(14);
        std::vector<std::string_view> families;
        const auto composite = std::find_if(styles.composite_fonts.begin(), styles.composite_fonts.end(),
                                            [&](const auto& c) { return c.name == bare; });
        if (composite != styles.composite_fonts.end()) {
            // A composite font is no font itself, so each family it draws on is checked in its
            // place.
            for (const auto& entry : composite->entries) families.push_back(entry.family);
        } else {
            // The name is kept whole here, so a composite font the document doesn't define is
            // looked up and reported with its prefix.
            families.push_back(name);
        }
        for (const std::string_view family : families) {
            if (present(family)) continue;
            if (std::find(missing_fonts.begin(), missing_fonts.end(), family) == missing_fonts.end()) {
                missing_fonts.emplace_back(family);
            }
        }
    };

    for (const auto id : doc.stories.keys()) {
        // Composing is most of the work: the run stops between stories when the program is ending,
        // and a run in the background waits there while an export or the like is under way.
        base::foreground::stand_aside();
        const velmora_doc::story::Story* story = doc.story(id);
        if (story == nullptr) continue;
        // (A story the window is composing meanwhile is not composed twice; nor is
        // anything composed once the run is stopped, a closed document's count.)
        const velmora_compose::SharedComposed composed = cache.get_unless_stopped(doc, id);
        // The stories left are skipped and the list is incomplete. The caller has to ask about the
        // stop itself, as run does.
        if (base::cancel::ending()) return out;
        // Glyphs, paragraph ranges and runs all count bytes of this string.
        const std::string text = story->text.str();
        // With no composition, the glyph and overset findings are left out, but the fonts and
        // notes below are still checked, since they need only the story.
        if (composed) {
            missing_glyphs(*composed, text, 0, gaps);
            if (composed->overset_at) {
                // Clamped because substr throws when it starts past the end. The message counts
                // characters, not bytes.
                const std::size_t from = std::min(*composed->overset_at, text.size());
                Issue issue{"error", "overset",
                            fmt::format("Overset text: {} characters",
                                        base::utf8::count_chars(std::string_view(text).substr(from))),
                            std::nullopt, std::nullopt};
                if (!story->frames.empty()) {
                    // Points to the last frame, where the text runs out. A story with no frames is
                    // still reported, but without an item or page.
                    issue.item = story->frames.back();
                    issue.page = velmora_doc::notes::page_of_item(doc, *issue.item);
                }
                out.push_back(std::move(issue));
            }
        }
        const auto ranges = story->para_ranges();
        const auto runs = story->runs();
        // Runs follow each other through the text, as paragraphs do: the runs a
        // paragraph overlaps start at the first one that ends past its start.
        std::size_t first_run = 0;
        // Paragraphs mostly follow others of the same format: the last resolution serves them.
        const velmora_doc::story::ParaFormat* resolved_format = nullptr;
        std::pair<velmora_doc::attrs::ParaProps, velmora_doc::attrs::CharProps> resolved_para;
        for (std::size_t i = 0; i < story->paras.size(); ++i) {
            if (i >= ranges.size()) continue;
            const auto [start, end] = ranges[i];
            const velmora_doc::story::ParaFormat& format = *story->paras[i];
            // The pointers are compared first because that is cheap; only different objects are
            // compared by value. The remembered pointer belongs to this story, so it starts empty
            // for each one.
            if (resolved_format == nullptr || (resolved_format != &format && !(*resolved_format == format))) {
                resolved_para = styles.resolve_para(format);
                resolved_format = &format;
            }
            const auto& [props, chars] = resolved_para;
            // Only the notes for right-to-left text read whether the paragraph has any: found when first asked.
            std::optional<bool> has_rtl;
            const auto rtl = [&] {
                if (!has_rtl) has_rtl = preflight_has_rtl(text, start, end);
                return *has_rtl;
            };
            const bool justification_note =
                !props.arabic_justification.empty() && props.arabic_justification != "DefaultJustification";
            // An empty justification policy does not rule this note out: a Kashida width alone is
            // enough.
            const bool kashida_note = props.paragraph_kashida_width && props.arabic_justification != "DefaultJustification";
            // rtl comes last so that the text is scanned only when a note depends on it.
            if ((justification_note || kashida_note) && rtl()) {
                if (justification_note) {
                    notes.insert(fmt::format("Arabic justification policy `{}` is preserved; vendor-specific "
                                             "Naskh/Arabic algorithms are not implemented",
                                             props.arabic_justification));
                }
                if (kashida_note) {
                    notes.insert("Paragraph Kashida width preset is preserved; automatic elongation uses the engine's "
                                 "bounded allocation");
                }
            }
            // These two notes go by the settings alone and do not ask what script the paragraph
            // holds.
            if (!props.mojikumi.empty() && props.mojikumi != "None" && props.mojikumi != "Nothing") {
                notes.insert(fmt::format("Mojikumi `{}` is preserved, but its spacing table is not applied", props.mojikumi));
            }
            if (!props.kinsoku_type.empty()) {
                notes.insert(fmt::format("Kinsoku priority `{}` is preserved, but push-in/push-out priority is not applied",
                                         props.kinsoku_type));
            }
            // The paragraph's own family is checked even if its runs all override it or it has no
            // text.
            std::vector<std::string> font_list{chars.font_family};
            while (first_run < runs.size() && runs[first_run].start + runs[first_run].run->len <= start) ++first_run;
            // A run may reach into the next paragraph, so first_run is not moved past it here.
            // With runs 0 to 30 and 30 to 50 and paragraphs 0 to 20 and 20 to 50, the second
            // paragraph starts again at the first run.
            for (std::size_t r = first_run; r < runs.size() && runs[r].start < end; ++r) {
                const auto& span = runs[r];
                const std::size_t run_end = span.start + span.run->len;
                if (!(span.start < end && start < run_end)) continue;
                // Resolved on top of the paragraph's character settings, so a run that names no
                // font takes the paragraph's.
                const auto resolved = styles.resolve_char(chars, span.run->format());
                font_list.push_back(resolved.font_family);
                using velmora_doc::arabic::DiacriticPosition;
                const std::string& form = resolved.positional_form;
                const bool diacritic_note = resolved.diacritic_position != DiacriticPosition::Default &&
                                            resolved.diacritic_position != DiacriticPosition::OpenType;
                const bool form_note = !form.empty() && form != "None" && form != "Final" && form != "Medial" &&
                                       form != "Initial" && form != "Isolated" && form != "Calculate";
                // The paragraph's remembered answer is asked first and spares most scans. Then
                // only the part of the run inside this paragraph is read, so a Latin run in an
                // Arabic paragraph gives no note.
                if ((diacritic_note || form_note) && rtl() &&
                    preflight_has_rtl(text, std::max(start, span.start), std::min(end, run_end))) {
                    if (diacritic_note) {
                        notes.insert(fmt::format("Diacritic preset `{}` is preserved; font OpenType anchors and explicit "
                                                 "offsets are used",
                                                 velmora_doc::arabic::display_name(resolved.diacritic_position)));
                    }
                    if (form_note) {
                        notes.insert(fmt::format("Unknown positional form `{}` is preserved but not applied", form));
                    }
                }
            }
            for (const std::string& name : font_list) check_font(name);
        }
    }
    // Missing fonts belong to the whole document, so they carry neither an item nor a page; the
    // same goes for the notes and glyph gaps below.
    for (const std::string& name : missing_fonts) {
        out.push_back({"error", "missingFont", fmt::format("Missing font: {}", name), std::nullopt, std::nullopt});
    }
    for (const std::string& note : notes) out.push_back({"warning", "unsupportedTypography", note, std::nullopt, std::nullopt});
    for (const FaceGaps& entry : gaps) {
        std::string listed;
        for (std::size_t k = 0; k < entry.chars.size() && k < kListedGlyphs; ++k) {
            if (k > 0) listed += ' ';
            base::utf8::append(listed, entry.chars[k]);
        }
        const std::string more = entry.chars.size() > kListedGlyphs
                                     ? fmt::format(" and {} more", entry.chars.size() - kListedGlyphs)
                                     : std::string();
        out.push_back({"error", "missingGlyphs",
                       fmt::format("Missing glyphs in {} {}: {}{}", entry.family, entry.style, listed, more), std::nullopt,
                       std::nullopt});
    }

    ItemWalk walk{doc, min_ppi, out};
    // Pages are numbered through the whole document from zero. After a spread of one page, an item
    // on the second page of the next spread gets 1 + 1 = 2.
    std::uint64_t pages_before = 0;
    for (const auto& spread_handle : doc.spreads) {
        const velmora_doc::page::Spread& spread = *spread_handle;
        // Depth first without recursion: (item, parent transform).
        std::vector<std::pair<const Item*, velmora_geom::Affine>> stack;
        // Pushed in reverse because the stack gives back the last one first; issues thus come in
        // the order of the items.
        for (auto it = spread.items.rbegin(); it != spread.items.rend(); ++it) {
            stack.emplace_back(&**it, velmora_geom::Affine::identity());
        }
        while (!stack.empty()) {
            // Copied and not referenced, since pop_back destroys the entry and pushing a group's
            // children may move the rest.
            const auto [item, parent] = stack.back();
            stack.pop_back();
            const velmora_geom::Rect b = item->bounds();
            double lo = INFINITY;
            double hi = -INFINITY;
            // All four corners are transformed, because under a rotated parent any of them can be
            // the leftmost or rightmost.
            for (const velmora_geom::Point p : {velmora_geom::Point{b.x0, b.y0}, velmora_geom::Point{b.x1, b.y0},
                                                velmora_geom::Point{b.x0, b.y1}, velmora_geom::Point{b.x1, b.y1}}) {
                const double x = parent.apply(p).x;
                lo = std::fmin(lo, x);
                hi = std::fmax(hi, x);
            }
            // The middle of the item's width decides, so one that crosses two pages belongs to the
            // page holding its centre. An item beside the pages is counted on the spread's first.
            const std::uint64_t page = pages_before + spread.page_at_x((lo + hi) / 2.0).value_or(0);
            walk.visit(*item, parent, page);
            if (const auto* group = item->group()) {
                // The children are placed in the group's coordinates, so its own transform is
                // added to the one it was reached with.
                const velmora_geom::Affine inner = parent * item->xf;
                for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) stack.emplace_back(&**it, inner);
            }
        }
        pages_before += spread.pages.size();
    }

    // RGB swatches matter for print only; with another intent they are not mentioned.
    if (doc.settings->intent == velmora_doc::Intent::Print) {
        namespace sw = velmora_color::swatch;
        for (const sw::Swatch& swatch : *doc.swatches) {
            const auto* colour = std::get_if<sw::SwatchValue::Color>(&swatch.value.value);
            if (colour != nullptr && colour->color.model() == velmora_color::ColorModel::Rgb) {
                out.push_back({"warning", "rgbColor", fmt::format("RGB swatch in a print document: {}", swatch.name),
                               std::nullopt, std::nullopt});
            }
        }
    }
    for (const LostCrossRef& lost : lost_cross_refs(doc, &cache)) {
        const velmora_doc::story::Story* story = doc.story(lost.story);
        std::optional<velmora_doc::ids::ItemId> frame;
        // Names the story's first frame, if it has one, while the page comes from the lost
        // reference itself.
        if (story != nullptr && !story->frames.empty()) frame = story->frames.front();
        out.push_back({"warning", "lostCrossReference", lost_cross_ref_text(lost), frame, lost.page});
    }
    return out;
}

Value issue_json(const Issue& issue) {
    Object o;
    o.insert_or_assign("severity", Value(std::string(issue.severity)));
    o.insert_or_assign("kind", Value(std::string(issue.kind)));
    o.insert_or_assign("message", Value(issue.message));
    // Item and page are left out when unknown and not written as null, so a reader has to test for
    // the key.
    if (issue.item) o.insert_or_assign("item", Value(static_cast<std::uint64_t>(*issue.item)));
    if (issue.page) o.insert_or_assign("page", Value(*issue.page));
    return Value(std::move(o));
}

Result run(Session& session, const Value& params) {
    double min_ppi = kDefaultMinPpi;
    // A minPpi of the wrong type is ignored and the default applies; it does not make the command
    // fail.
    if (const Value* v = params.is_object() ? params.find("minPpi") : nullptr; v != nullptr && v->is_number()) {
        min_ppi = v->as_f64();
    }
    const std::vector<Issue> issues = check(session, min_ppi);
    // After a stop the list may lack whole stories and would read like a better result than it is,
    // so an error is returned instead.
    if (base::cancel::ending()) return std::unexpected(EngineError::doc(std::string(base::cancel::kStoppedText)));
    Array list;
    std::uint64_t errors = 0;
    for (const Issue& issue : issues) {
        if (issue.severity == "error") ++errors;
        list.push_back(issue_json(issue));
    }
    // The checks use two severities only, so whatever is not an error is a warning: 7 issues with
    // 3 errors leave 4.
    const std::uint64_t warnings = issues.size() - errors;
    return Value(Object{{"errors", Value(errors)}, {"issues", Value(std::move(list))}, {"warnings", Value(warnings)}});
}

}  // namespace velmora_engine::cmd::preflight
