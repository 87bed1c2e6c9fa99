// The export entry: sheets, writer set-up, the page loop and the report.
#include "pdf/export.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "base/civil_time.hpp"
#include "base/progress.hpp"
#include "base/task_pool.hpp"
#include "base/threads.hpp"
#include "doc/attrs/char_props.hpp"
#include "doc/attrs/language.hpp"
#include "compose/flow/prep_ahead.hpp"
#include "compose/view/ahead.hpp"
#include "compose/view/cache.hpp"
#include "doc/document/document.hpp"
#include "pdf/forms.hpp"
#include "pdf/links.hpp"
#include "pdf/text.hpp"
#include "fonts/fontdb.hpp"

namespace velmora_pdf::export_ {

namespace {

using velmora_geom::Rect;

constexpr std::string_view kProducer = "Ambrel Zavedu";
// The printer-mark margin beyond the offset or bleed: mark length and a gap.
constexpr double kMarkMargin = 18.0 + 6.0;

std::uint8_t unit_byte(double v) {
    const double clamped = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::clamp(std::round(clamped * 255.0), 0.0, 255.0));
}

double non_negative(double v) { return v > 0.0 ? v : 0.0; }

// Top, bottom, inside, outside of the export (zeros without the option).
std::array<double, 4> bleed_amounts_of(const velmora_doc::Document& doc, const PdfOptions& options) {
    if (!options.bleed) return {0.0, 0.0, 0.0, 0.0};
    const auto& b = doc.settings->bleed;
    return {non_negative(b[0]), non_negative(b[1]), non_negative(b[2]), non_negative(b[3])};
}

std::optional<tovel_pdf::Rect> float_box(const Rect& r, const Rect& media) {
    const tovel_pdf::Rect out{static_cast<float>(r.x0 - media.x0), static_cast<float>(r.y0 - media.y0),
                              static_cast<float>(r.x1 - media.x0), static_cast<float>(r.y1 - media.y0)};
    if (!std::isfinite(out.x0) || !std::isfinite(out.y0) || !std::isfinite(out.x1) || !std::isfinite(out.y1)) {
        return std::nullopt;
    }
    if (out.x0 > out.x1 || out.y0 > out.y1) return std::nullopt;
    return out;
}

}  // namespace

tovel_pdf::PdfDateTime utc_date(std::int64_t seconds) {
    const base::civil::UtcTime t = base::civil::utc_time(seconds);
    tovel_pdf::PdfDateTime out;
    out.year = static_cast<std::uint16_t>(t.year);
    out.month = static_cast<std::uint8_t>(t.month);
    out.day = static_cast<std::uint8_t>(t.day);
    out.hour = static_cast<std::uint8_t>(t.hour);
    out.minute = static_cast<std::uint8_t>(t.minute);
    out.second = static_cast<std::uint8_t>(t.second);
    return out;
}

tovel_pdf::write::DocumentInfo document_info(const PdfOptions& options, const std::string& title) {
    tovel_pdf::write::DocumentInfo info;
    info.creator = std::string(kProducer);
    info.producer = std::string(kProducer);
    if (options.author) info.authors = {*options.author};
    if (!title.empty()) info.title = title;
    std::optional<std::int64_t> created = options.timestamp;
    if (!created) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
        if (seconds >= 0) created = seconds;
    }
    if (created) info.created = utc_date(*created);
    return info;
}

tovel_pdf::DeviceColor regular(const velmora_color::Color& color, bool cmyk_to_rgb) {
    if (const auto* rgb = color.if_rgb()) return tovel_pdf::Rgb{unit_byte(rgb->r), unit_byte(rgb->g), unit_byte(rgb->b)};
    if (const auto* gray = color.if_gray()) {
        const double k = std::isnan(gray->k) ? 0.0 : std::clamp<double>(gray->k, 0.0, 1.0);
        return tovel_pdf::Luma{unit_byte(1.0 - k)};
    }
    const auto* c = color.if_cmyk();
    if (cmyk_to_rgb) {
        const std::array<float, 3> rgb = color.to_rgb();
        return tovel_pdf::Rgb{unit_byte(rgb[0]), unit_byte(rgb[1]), unit_byte(rgb[2])};
    }
    return tovel_pdf::Cmyk{unit_byte(c->c), unit_byte(c->m), unit_byte(c->y), unit_byte(c->k)};
}

std::optional<tovel_pdf::Path> to_path(const velmora_geom::BezierPath& path) {
    tovel_pdf::PathBuilder b;
    const auto f = [](double v) { return static_cast<float>(v); };
    for (const velmora_geom::PathEl& el : path) {
        switch (el.kind) {
            case velmora_geom::PathEl::Kind::MoveTo: b.move_to(f(el.p[0].x), f(el.p[0].y)); break;
            case velmora_geom::PathEl::Kind::LineTo: b.line_to(f(el.p[0].x), f(el.p[0].y)); break;
            case velmora_geom::PathEl::Kind::QuadTo:
                b.quad_to(f(el.p[0].x), f(el.p[0].y), f(el.p[1].x), f(el.p[1].y));
                break;
            case velmora_geom::PathEl::Kind::CurveTo:
                b.cubic_to(f(el.p[0].x), f(el.p[0].y), f(el.p[1].x), f(el.p[1].y), f(el.p[2].x), f(el.p[2].y));
                break;
            case velmora_geom::PathEl::Kind::ClosePath: b.close(); break;
        }
    }
    return std::move(b).finish();
}

// --- sheets -----------------------------------------------------------------------

std::expected<std::vector<Sheet>, PdfError> sheets(const velmora_doc::Document& doc, const PdfOptions& options) {
    const std::uint64_t count = doc.page_count();
    std::vector<std::uint64_t> selection;
    if (options.pages) {
        selection = *options.pages;
    } else {
        selection.reserve(count);
        for (std::uint64_t p = 0; p < count; ++p) selection.push_back(p);
    }
    if (selection.empty()) return std::unexpected(PdfError::nothing_to_export());
    for (const std::uint64_t p : selection) {
        if (p >= count) return std::unexpected(PdfError::no_such_page(p + 1));
    }
    const auto [top, bottom, inside, outside] = bleed_amounts_of(doc, options);
    const double margin =
        std::max({non_negative(options.marks.offset), top, bottom, inside, outside}) + kMarkMargin;
    const bool marks = options.marks.any();

    auto geometry = [&](Sheet& sheet, double x0, double x1, double h, double left, double right) {
        sheet.trim = Rect{x0, 0.0, x1, h};
        sheet.bleed = Rect{x0 - left, -top, x1 + right, h + bottom};
        sheet.media = marks ? Rect{x0 - margin, -margin, x1 + margin, h + margin} : sheet.bleed;
    };

    std::vector<Sheet> out;
    out.reserve(selection.size());
    std::vector<bool> spread_written(doc.spreads.size(), false);
    for (const std::uint64_t p : selection) {
        const auto located = doc.locate_page(p);
        if (!located) return std::unexpected(PdfError::no_such_page(p + 1));
        const auto [spread_index, position] = *located;
        const velmora_doc::page::Spread& spread = *doc.spreads[spread_index];
        Sheet sheet;
        sheet.spread = spread_index;
        if (!options.spreads) {
            const velmora_doc::page::Page& page = spread.pages[position];
            sheet.name = doc.page_name(p);
            const bool left_page = page.side == velmora_doc::page::PageSide::Left;
            geometry(sheet, page.x, page.x + page.width, page.height, left_page ? outside : inside,
                     left_page ? inside : outside);
        } else {
            if (spread_written[spread_index]) continue;
            spread_written[spread_index] = true;
            const std::uint64_t first = p - position;
            std::string name;
            double x0 = INFINITY, x1 = -INFINITY, h = -INFINITY;
            for (std::size_t i = 0; i < spread.pages.size(); ++i) {
                if (i > 0) name += "\u2013";
                name += doc.page_name(first + i);
                const velmora_doc::page::Page& page = spread.pages[i];
                x0 = std::min(x0, page.x);
                x1 = std::max(x1, page.x + page.width);
                h = std::max(h, page.height);
            }
            sheet.name = std::move(name);
            const bool first_left = spread.pages.front().side == velmora_doc::page::PageSide::Left;
            const bool last_left = spread.pages.back().side == velmora_doc::page::PageSide::Left;
            geometry(sheet, x0, x1, h, first_left ? outside : inside, last_left ? inside : outside);
        }
        out.push_back(std::move(sheet));
    }
    if (out.empty()) return std::unexpected(PdfError::nothing_to_export());
    return out;
}

std::vector<std::size_t> sheet_spreads(std::span<const Sheet> sheets) {
    std::vector<std::size_t> out;
    out.reserve(sheets.size());
    for (const Sheet& sheet : sheets) out.push_back(sheet.spread);
    return out;
}

std::vector<std::size_t> sheet_spreads(const velmora_doc::Document& doc, const PdfOptions& options) {
    auto made = sheets(doc, options);
    return made ? sheet_spreads(*made) : std::vector<std::size_t>{};
}

// --- the export ---------------------------------------------------------------------

namespace {

// The language of the document's text: that of its default paragraph style
// (following the styles it is based on), as a language tag.
std::optional<std::string> document_language(const velmora_doc::Document& doc) {
    std::string name = velmora_doc::attrs::CharProps{}.language;
    const velmora_doc::styles::ParagraphStyle* style = doc.styles->para(doc.styles->default_paragraph);
    for (int depth = 0; style != nullptr && depth < 32; ++depth) {
        if (style->chars.language) {
            name = *style->chars.language;
            break;
        }
        style = style->based_on ? doc.styles->para(*style->based_on) : nullptr;
    }
    const std::optional<std::string_view> tag = velmora_doc::attrs::language_tag(name);
    return tag ? std::optional(std::string(*tag)) : std::nullopt;
}

// The stories of the text frames the sheets print (on visible, printable
// layers; group members included), each once, in the order the sheets meet
// them; `met_before` gets, for each sheet, how many come before its own.
std::vector<velmora_doc::ids::StoryId> printed_stories(const velmora_doc::Document& doc, std::span<const Sheet> all,
                                                       std::vector<std::size_t>& met_before) {
    std::vector<velmora_doc::ids::StoryId> out;
    met_before.assign(all.size() + 1, 0);
    std::unordered_set<velmora_doc::ids::StoryId> seen;
    std::unordered_set<velmora_doc::ids::LayerId> printed;
    for (const velmora_doc::Layer& layer : *doc.layers) {
        if (layer.printed()) printed.insert(layer.id);
    }
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Sheet& sheet = all[i];
        met_before[i] = out.size();
        if (sheet.spread >= doc.spreads.size() || last == sheet.spread) continue;
        last = sheet.spread;
        for (const auto& top : doc.spreads[sheet.spread]->items) {
            if (!printed.contains(top->layer)) continue;
            top->walk([&](const velmora_doc::item::Item& it) {
                const auto* text = std::get_if<velmora_doc::item::TextFrame>(&it.content);
                if (text != nullptr && seen.insert(text->story).second) out.push_back(text->story);
            });
        }
    }
    met_before[all.size()] = out.size();
    return out;
}

// Threads that compose stories ahead of the writer: the cores but the writer's own.
std::size_t ahead_workers() { return base::workers_beside_caller(7); }
// How many stories they keep ahead of the one being written, each composed and its lines set out.
constexpr std::size_t kStoriesAhead = 128;

// What the passes over the finished file need of a sheet, noted into `finds`
// as it is written, its spread's records at hand.
void note_sheet(const velmora_doc::Document& doc, const Sheet& sheet, SheetFinds& finds) {
    bool transparent = false;
    if (sheet.spread < doc.spreads.size()) {
        const velmora_doc::page::Spread& spread = *doc.spreads[sheet.spread];
        for (const auto& item : spread.items) transparent = transparent || item->involves_transparency();
        finds.transitions = finds.transitions || (!spread.pages.empty() && spread.pages.front().transition);
    }
    finds.transparent.push_back(transparent);
    if (!finds.form_fields || !finds.media) {
        const auto [fields, media] = forms::shows_form_items(doc, sheet);
        finds.form_fields = finds.form_fields || fields;
        finds.media = finds.media || media;
    }
}

// The page of a sheet; none when its size is not finite.
std::optional<tovel_pdf::PageSettings> sheet_page(const Sheet& sheet) {
    const float width = static_cast<float>(std::max(sheet.media.width(), 1.0));
    const float height = static_cast<float>(std::max(sheet.media.height(), 1.0));
    if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    tovel_pdf::PageSettings page;
    page.width = width;
    page.height = height;
    page.trim_box = float_box(sheet.trim, sheet.media);
    page.bleed_box = float_box(sheet.bleed, sheet.media);
    return page;
}

// Draws a sheet's spread, clipped to its bleed, and its printer marks.
void draw_sheet(Exporter& exporter, tovel_pdf::Surface& surface, const Sheet& sheet,
                const std::array<double, 4>& bleed) {
    const PdfOptions& options = exporter.options;
    exporter.sheet_box = sheet.bleed;
    exporter.sheet_name = sheet.name;
    surface.push_transform(tovel_pdf::Transform::translate(static_cast<float>(-sheet.media.x0),
                                                           static_cast<float>(-sheet.media.y0)));
    if (auto clip = tovel_pdf::PathBuilder::rect(
            {static_cast<float>(sheet.bleed.x0), static_cast<float>(sheet.bleed.y0),
             static_cast<float>(sheet.bleed.x1), static_cast<float>(sheet.bleed.y1)})) {
        surface.push_clip_path(*clip, tovel_pdf::FillRule::NonZero);
        exporter.spread(surface, sheet.spread);
        surface.pop();
    }
    if (options.tagged) surface.start_tagged({tovel_pdf::ContentTag::Kind::Artifact, tovel_pdf::ArtifactType::Page});
    printer_marks(surface, sheet, options, exporter, bleed);
    if (options.tagged) surface.end_tagged();
    surface.pop();
    surface.finish();
}

// Whether sheet `at` meets a printed story that no sheet before it printed
// (`stories_before` as `printed_stories` gives it); with `last`, whether any of
// the sheets from `at` up to `last` does.
bool meets_new_story(const std::vector<std::size_t>& stories_before, std::size_t at) {
    return stories_before[at + 1] > stories_before[at];
}
bool meets_new_story(const std::vector<std::size_t>& stories_before, std::size_t at, std::size_t last) {
    for (; at < last; ++at) {
        if (meets_new_story(stories_before, at)) return true;
    }
    return false;
}

// The sheets after the one being written, drawn on worker threads, each on a
// page apart from the file, which the writer adds in turn. A worker draws
// through an exporter of its own that starts from the writer's fonts, colour
// notes and warnings; a page whose drawing needed more than the file's fonts
// (see `tovel_pdf::ApartPage`) or changed what the export reports (a warning,
// a missing glyph, a placed file, a converted colour) is dropped, and the
// writer draws it as it draws every sheet. Runs of sheets go to the workers a
// few at a time, a bounded number ahead of the writer; a run no worker has
// begun when the writer comes to it is the writer's own.
class ApartSheets {
public:
    // `stories_before`: for each sheet, the printed stories met before it (`printed_stories`).
    ApartSheets(Exporter& exporter, tovel_pdf::Document& document, const std::vector<Sheet>& all,
                const std::vector<std::size_t>& stories_before, const std::array<double, 4>& bleed,
                std::size_t workers)
        : exporter_(exporter), document_(document), all_(all), stories_before_(stories_before), bleed_(bleed),
          pool_(workers, "velmora-pages", base::TaskPool::Workers::Batch), window_(workers * kRunsEach) {}
    ApartSheets(const ApartSheets&) = delete;
    ApartSheets& operator=(const ApartSheets&) = delete;
    ~ApartSheets() {
        stop_.store(true, std::memory_order_relaxed);
        for (const std::shared_ptr<Run>& run : runs_) {
            if (run->claim.load(std::memory_order_acquire) == kWorker) run->ready.wait();
        }
    }

    // The page of sheet `at` drawn apart, when a worker drew it and it may be
    // added (waiting for the worker that is at it); none: the writer draws it.
    // The sheets are asked for in order.
    std::optional<tovel_pdf::ApartPage> take(std::size_t at) {
        hand_over(at);
        if (!drawn_apart(at)) return std::nullopt;
        while (!runs_.empty() && runs_.front()->last <= at) runs_.pop_front();
        if (runs_.empty() || runs_.front()->first > at) return std::nullopt;
        Run& run = *runs_.front();
        int expected = kWaiting;
        if (run.claim.compare_exchange_strong(expected, kWriter, std::memory_order_acq_rel)) return std::nullopt;
        if (expected == kWriter) return std::nullopt;
        run.ready.wait();
        std::optional<tovel_pdf::ApartPage>& page = run.pages[at - run.first];
        if (!page) {
            ++dropped_;
            return std::nullopt;
        }
        std::optional<tovel_pdf::ApartPage> out = std::move(page);
        page.reset();
        return out;
    }

    // A page drawn apart that could not be added after all (its glyphs came to stand for other texts).
    void not_added() { ++dropped_; }

private:
    static constexpr int kWaiting = 0;
    static constexpr int kWorker = 1;
    static constexpr int kWriter = 2;
    // Sheets in a run handed over at once, and runs ahead of the writer for each worker.
    static constexpr std::size_t kRunSheets = 8;
    static constexpr std::size_t kRunsEach = 3;
    // Once this many pages were dropped, and more than a third of those drawn, no more runs go over.
    static constexpr std::size_t kDroppedEnough = 16;

    // What a worker's exporter starts from: the writer's fonts, its warnings and whether black was said to be knocked out.
    struct Seed {
        std::map<std::uint32_t, std::optional<tovel_pdf::write::Font>> fonts;
        std::vector<std::string> warnings;
        bool black_knocked_out = false;

        // Whether `e` holds the fonts, warnings and knockout it started from
        // (all of which only grow or turn on).
        [[nodiscard]] bool still_in(const Exporter& e) const {
            return fonts.size() == e.fonts.size() && warnings.size() == e.warnings.size() &&
                   black_knocked_out == e.black_knocked_out;
        }
    };
    struct Run {
        std::size_t first = 0;
        std::size_t last = 0;
        std::shared_ptr<const tovel_pdf::ApartFonts> fonts;
        std::shared_ptr<const Seed> seed;
        std::atomic<int> claim{kWaiting};
        std::promise<void> done;
        std::shared_future<void> ready = done.get_future().share();
        std::vector<std::optional<tovel_pdf::ApartPage>> pages;
    };
    // A worker's own exporter and drawing, taken by one run at a time.
    struct Worker {
        std::unique_ptr<Exporter> exporter;
        std::unique_ptr<tovel_pdf::ApartDrawing> drawing;
        std::shared_ptr<const Seed> seed;
    };

    // Whether the workers draw sheet `at`: one that meets a story no sheet
    // before it printed. The frames of a story threaded on from sheets before
    // are set out ahead for the writer already (see `TextPrep`), and a worker
    // would set them out again.
    [[nodiscard]] bool drawn_apart(std::size_t at) const { return meets_new_story(stories_before_, at); }

    // Hands over the runs of the sheets after `at` the window holds (none
    // before the first sheet is written: the file has no font yet).
    void hand_over(std::size_t at) {
        if (at == 0 || (dropped_ >= kDroppedEnough && dropped_ * 3 > handed_)) return;
        next_ = std::max(next_, at + 1);
        while (next_ < all_.size() && next_ < at + 1 + window_ * kRunSheets) {
            const std::size_t last = std::min(all_.size(), next_ + kRunSheets);
            if (!meets_new_story(stories_before_, next_, last)) {
                // Nothing for a worker: the writer draws these as they come.
                next_ = last;
                continue;
            }
            auto run = std::make_shared<Run>();
            run->first = next_;
            run->last = last;
            run->fonts = document_.apart_fonts();
            run->seed = seed();
            run->pages.resize(run->last - run->first);
            next_ = run->last;
            handed_ += run->last - run->first;
            if (!pool_.submit([this, run] { draw(*run); })) run->claim.store(kWriter, std::memory_order_release);
            runs_.push_back(std::move(run));
        }
    }

    std::shared_ptr<const Seed> seed() {
        const Exporter& e = exporter_;
        if (!seed_ || !seed_->still_in(e))
            seed_ = std::make_shared<const Seed>(Seed{e.fonts, e.warnings, e.black_knocked_out});
        return seed_;
    }

    // On a worker.
    void draw(Run& run) {
        int expected = kWaiting;
        if (!run.claim.compare_exchange_strong(expected, kWorker, std::memory_order_acq_rel)) return;
        const struct Done {
            Run& run;
            ~Done() { run.done.set_value(); }
        } done{run};
        std::unique_ptr<Worker> worker = take_worker();
        for (std::size_t at = run.first; at < run.last && !stop_.load(std::memory_order_relaxed); ++at) {
            if (!drawn_apart(at)) continue;
            if (std::optional<tovel_pdf::ApartPage> page = draw_one(*worker, run, all_[at]))
                run.pages[at - run.first].emplace(std::move(*page));
        }
        give_back(std::move(worker));
    }

    std::optional<tovel_pdf::ApartPage> draw_one(Worker& worker, const Run& run, const Sheet& sheet) {
        const std::optional<tovel_pdf::PageSettings> settings = sheet_page(sheet);
        if (!settings) return std::nullopt;
        if (!worker.exporter || worker.seed != run.seed) start(worker, run.seed);
        Exporter& e = *worker.exporter;
        tovel_pdf::ApartPage page = worker.drawing->start_page(*settings, run.fonts);
        draw_sheet(e, page.surface(), sheet, bleed_);
        page.finish();
        const bool reported = !run.seed->still_in(e) || !e.missing_glyphs.empty() || !e.too_new.empty() ||
                              e.converted_colours || !e.placed_names.empty() || !e.tags.empty();
        if (!reported && page.addable()) return page;
        // What the drawing kept (fonts, images, placed pages) goes with it.
        worker.exporter.reset();
        worker.drawing->renew();
        return std::nullopt;
    }

    void start(Worker& worker, const std::shared_ptr<const Seed>& seed) {
        const Exporter& e = exporter_;
        if (!worker.drawing) worker.drawing = std::make_unique<tovel_pdf::ApartDrawing>(document_.settings());
        if (!worker.exporter) {
            worker.exporter = std::make_unique<Exporter>(e.document, e.cache, e.options, e.cmyk_to_rgb, e.interpolate,
                                                         e.version);
            // Each line set out as it is drawn: the worker is one of the threads that would set them out.
            worker.exporter->text_prep = std::make_unique<TextPrep>(std::size_t{0});
            worker.exporter->writer_document = &worker.drawing->scratch();
        }
        worker.exporter->fonts = seed->fonts;
        worker.exporter->warnings = seed->warnings;
        worker.exporter->black_knocked_out = seed->black_knocked_out;
        worker.seed = seed;
    }

    std::unique_ptr<Worker> take_worker() {
        const std::lock_guard lock(mutex_);
        if (idle_.empty()) return std::make_unique<Worker>();
        std::unique_ptr<Worker> out = std::move(idle_.back());
        idle_.pop_back();
        return out;
    }
    void give_back(std::unique_ptr<Worker> worker) {
        const std::lock_guard lock(mutex_);
        idle_.push_back(std::move(worker));
    }

    Exporter& exporter_;
    tovel_pdf::Document& document_;
    const std::vector<Sheet>& all_;
    const std::vector<std::size_t>& stories_before_;
    const std::array<double, 4> bleed_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> idle_;
    std::shared_ptr<const Seed> seed_;
    std::deque<std::shared_ptr<Run>> runs_;
    std::size_t next_ = 0;
    std::size_t handed_ = 0;
    std::size_t dropped_ = 0;
    // Declared last: its workers end first.
    base::TaskPool pool_;
    const std::size_t window_;
};

// Threads that draw sheets apart: the cores but the writer's own.
std::size_t apart_workers(const PdfOptions& options) {
    return options.page_workers.value_or(base::workers_beside_caller(7));
}
// Fewer sheets than this are written one after another.
constexpr std::size_t kSheetsApart = 16;

// The sheets written as pages of `writer` through `exporter`, with the link
// annotations of `link_index` when it is given, noting into `finds` (when
// given) what the passes over the finished file need of each. Once a story had to be
// composed (this is not an export made again), the stories of the sheets after
// the one being written are composed ahead on the other cores. With `apart`,
// an untagged export's sheets after the first are drawn apart on the other
// cores as well (see `ApartSheets`).
std::expected<void, PdfError> write_sheets(Exporter& exporter, tovel_pdf::write::Writer& writer,
                                           const std::vector<Sheet>& all, const links::SheetIndex* link_index,
                                           const std::function<void()>& before_each = {},
                                           SheetFinds* finds = nullptr, bool apart = false) {
    const velmora_doc::Document& doc = exporter.document;
    velmora_compose::cache::Cache& cache = exporter.cache;
    const PdfOptions& options = exporter.options;
    std::vector<std::size_t> stories_before;
    std::vector<velmora_doc::ids::StoryId> printed = printed_stories(doc, all, stories_before);
    // The workers that compose the stories ahead also set out the lines of
    // those of a few frames, so that the writer, whose pages follow one after
    // another, has only to write them.
    TextPrep* const prep = exporter.text_prep && exporter.text_prep->sets_out() ? exporter.text_prep.get() : nullptr;
    // What was set out and not taken goes once the workers are done (they end first, declared after this).
    const struct LetGoOfSetOut {
        TextPrep* prep;
        ~LetGoOfSetOut() {
            if (prep != nullptr) prep->passed(std::numeric_limits<std::size_t>::max());
        }
    } let_go{prep};
    velmora_compose::cache::StoriesAhead::Composed set_out;
    if (prep != nullptr) {
        set_out = [prep, &doc](std::size_t at, const velmora_compose::SharedComposed& composed) {
            if (const velmora_doc::story::Story* story = doc.story(composed->story)) {
                prep->set_out_whole(at, composed, std::make_shared<const std::string>(story->text.str()));
            }
        };
    }
    velmora_compose::cache::StoriesAhead ahead(doc, cache, std::move(printed), ahead_workers(), kStoriesAhead,
                                               std::move(set_out));
    const std::uint64_t composed_before = cache.compositions();
    const std::array<double, 4> bleed = bleed_amounts_of(doc, options);
    // (Declared after what its workers read, and ended first.)
    std::optional<ApartSheets> apart_sheets;
    if (const std::size_t workers = apart_workers(options);
        apart && !options.tagged && workers > 0 && all.size() >= kSheetsApart &&
        meets_new_story(stories_before, 1, all.size())) {
        apart_sheets.emplace(exporter, writer.document(), all, stories_before, bleed, workers);
    }
    std::vector<tovel_pdf::LinkAnnotation> links;
    for (std::size_t sheet_index = 0; sheet_index < all.size(); ++sheet_index) {
        if (base::cancel::ending()) return std::unexpected(PdfError::write(std::string(base::cancel::kStoppedText)));
        base::progress::report(sheet_index, all.size());
        if (before_each) before_each();
        ahead.reached(stories_before[sheet_index]);
        if (prep != nullptr) prep->passed(stories_before[sheet_index]);
        if (!ahead.started() && cache.compositions() != composed_before) ahead.start(stories_before[sheet_index + 1]);
        const Sheet& sheet = all[sheet_index];
        links.clear();
        if (link_index != nullptr) links = links::annotations(doc, cache, all, sheet_index, *link_index);
        if (std::optional<tovel_pdf::ApartPage> drawn = apart_sheets ? apart_sheets->take(sheet_index) : std::nullopt) {
            if (writer.document().add_apart(*drawn, links)) {
                if (finds != nullptr) note_sheet(doc, sheet, *finds);
                continue;
            }
            apart_sheets->not_added();
        }
        const std::optional<tovel_pdf::PageSettings> page_settings = sheet_page(sheet);
        if (!page_settings) {
            if (std::isfinite(sheet.bleed.width()) && std::isfinite(sheet.bleed.height())) {
                return std::unexpected(PdfError::write(fmt::format(
                    "the printer marks' offset of {} pt makes the sheet too large to write", options.marks.offset)));
            }
            return std::unexpected(PdfError::nothing_to_export());
        }
        tovel_pdf::Page page = writer.document().start_page(*page_settings);
        draw_sheet(exporter, page.surface(), sheet, bleed);
        for (tovel_pdf::LinkAnnotation& link : links) page.add_link(std::move(link));
        page.finish();
        if (finds != nullptr) note_sheet(doc, sheet, *finds);
    }

    return {};
}

std::expected<ExportReport, PdfError> export_inner(const velmora_doc::Document& doc,
                                                   velmora_compose::cache::Cache& cache, const PdfOptions& options) {
    // 1. Sheets.
    auto planned = sheets(doc, options);
    if (!planned) return std::unexpected(planned.error());
    const std::vector<Sheet>& all = *planned;

    // 2. Writer configuration for the standard.
    const tovel_pdf::PdfVersion version =
        options.standard == Standard::PdfX4 ? tovel_pdf::PdfVersion::V16 : tovel_pdf::PdfVersion::V17;
    const std::optional<tovel_pdf::ConformanceProfile> profile =
        options.standard == Standard::PdfA2b ? std::optional(tovel_pdf::ConformanceProfile::A2b) : std::nullopt;
    auto config = tovel_pdf::write::configuration(version, profile);
    if (!config) return std::unexpected(PdfError(config.error()));

    // 3. Document information.
    const std::string title = options.title ? *options.title : doc.title;
    const tovel_pdf::write::DocumentInfo info = document_info(options, title);
    tovel_pdf::write::WriterSettings settings;
    settings.configuration = *config;
    settings.compress_content_streams = options.compress_streams;
    // PDF/X-4 blends in CMYK whatever the document's blend space; PDF/A-2b in RGB (its sRGB intent).
    settings.cmyk_groups = options.standard != Standard::PdfA2b &&
                           (options.standard == Standard::PdfX4 || doc.settings->blend_space == velmora_doc::BlendSpace::Cmyk);
    tovel_pdf::write::Writer writer = tovel_pdf::write::Writer::new_with_language(settings, info, document_language(doc));

    // 4. The page-content writer.
    const bool a2b = options.standard == Standard::PdfA2b;
    Exporter exporter(doc, cache, options, a2b, !a2b, version);
    exporter.writer_document = &writer.document();

    // 7. The sheets.
    const links::SheetIndex link_index = links::index_sheets(doc, all);
    SheetFinds finds;
    finds.transparent.reserve(all.size());
    if (auto written = write_sheets(exporter, writer, all, &link_index, {}, &finds, true); !written)
        return std::unexpected(written.error());

    base::progress::report(all.size(), all.size());
    if (options.pages_done) options.pages_done();
    // 8. The outline and the structure tree.
    if (auto tree = links::outline(doc, all, link_index)) writer.document().set_outline(std::move(*tree));
    if (options.tagged) writer.document().set_structure(exporter.tag_tree());

    // 9. Placed versions.
    if (auto checked = exporter.check_placed_versions(); !checked) return std::unexpected(checked.error());

    // 10. The bytes.
    auto bytes = std::move(writer).finish();
    if (!bytes) return std::unexpected(PdfError(bytes.error()));

    // 11–14. CMYK groups, form fields and media, PDF/X-4.
    if (std::optional<std::string> missing = exporter.missing_glyph_warning()) exporter.warn(std::move(*missing));
    // The colour warning of PDF/A-2b, when something was converted.
    if (a2b && exporter.converted_colours) {
        exporter.warn("PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)");
    }
    std::vector<std::string> warnings = std::move(exporter.warnings);
    if (auto finished = finish_bytes(doc, all, options, title, *bytes, warnings, exporter.placed_names, finds);
        !finished) {
        return std::unexpected(finished.error());
    }

    // 15. Warnings, runs of equal texts reduced to one.
    ExportReport report;
    report.bytes = std::move(*bytes);
    for (std::string& w : warnings) {
        if (report.warnings.empty() || report.warnings.back() != w) report.warnings.push_back(std::move(w));
    }
    report.pages = all.size();
    report.sheet_spreads = sheet_spreads(all);
    report.finds = std::move(finds);
    return report;
}

}  // namespace

std::expected<ExportReport, PdfError> export_pdf_with_report(const velmora_doc::Document& doc,
                                                             velmora_compose::cache::Cache& cache,
                                                             const PdfOptions& options) {
    return tovel_pdf::write::guard([&] { return export_inner(doc, cache, options); });
}

std::expected<std::vector<std::uint8_t>, PdfError> export_pdf(const velmora_doc::Document& doc,
                                                              velmora_compose::cache::Cache& cache,
                                                              const PdfOptions& options) {
    auto report = export_pdf_with_report(doc, cache, options);
    if (!report) return std::unexpected(report.error());
    return std::move(report->bytes);
}

// --- printer marks --------------------------------------------------------------------

void printer_marks(tovel_pdf::Surface& surface, const Sheet& sheet, const PdfOptions& options, Exporter& exporter,
                   const std::array<double, 4>& bleed_amounts) {
    const PrinterMarks& marks = options.marks;
    if (!marks.any()) return;
    const Rect& t = sheet.trim;
    const Rect& b = sheet.bleed;
    const double d = std::max({non_negative(marks.offset), bleed_amounts[0], bleed_amounts[1], bleed_amounts[2],
                               bleed_amounts[3]});
    velmora_geom::BezierPath path;
    auto line = [&](double x0, double y0, double x1, double y1) {
        path.move_to({x0, y0});
        path.line_to({x1, y1});
    };
    // Ticks at the four corners, left ones first, top before bottom: a
    // horizontal tick at the height my and a vertical one at mx, each l long
    // and d away from the trim box.
    auto corner_marks = [&](double mx0, double my0, double mx1, double my1, double l) {
        for (const bool right : {false, true}) {
            for (const bool bottom : {false, true}) {
                const double hx = right ? t.x1 + d : t.x0 - d;
                const double y = bottom ? my1 : my0;
                line(hx, y, right ? hx + l : hx - l, y);
                const double vy = bottom ? t.y1 + d : t.y0 - d;
                const double x = right ? mx1 : mx0;
                line(x, vy, x, bottom ? vy + l : vy - l);
            }
        }
    };
    if (marks.crop) corner_marks(t.x0, t.y0, t.x1, t.y1, 18.0);
    const bool bleed_beyond = b.x0 < t.x0 || b.y0 < t.y0 || b.x1 > t.x1 || b.y1 > t.y1;
    if (marks.bleed && bleed_beyond) corner_marks(b.x0, b.y0, b.x1, b.y1, 9.0);
    const tovel_pdf::Color registration{exporter.device_color(velmora_color::Color::cmyk(1, 1, 1, 1))};
    if (auto drawn = to_path(path)) {
        tovel_pdf::Stroke stroke{registration};
        stroke.width = static_cast<float>(marks.weight >= 0.05 ? marks.weight : 0.05);
        stroke.miter_limit = 4.0f;
        surface.set_fill(std::nullopt);
        surface.set_stroke(stroke);
        surface.draw_path(*drawn);
        surface.set_stroke(std::nullopt);
    }
    // The page information line.
    if (marks.page_info) {
        const std::string title = options.title ? *options.title : exporter.document.title;
        std::string line = fmt::format("{}    Page {}", title, sheet.name);
        if (const auto created = document_info(options, title).created) {
            line += fmt::format("    {:04}-{:02}-{:02} {:02}:{:02} UTC", created->year, created->month, created->day,
                                created->hour, created->minute);
        }
        const velmora_fonts::fontdb::FacePtr& face = velmora_fonts::fontdb::last_resort_face();
        if (face) {
            surface.set_stroke(std::nullopt);
            surface.set_fill(tovel_pdf::Fill{registration, 1.0f, tovel_pdf::FillRule::NonZero});
            (void)exporter.plain_text(surface, *face, line, {t.x0 + d + 6.0, t.y1 + d + 10.0}, 6.0);
            surface.set_fill(std::nullopt);
        }
    }
}


// --- a book written as one file ------------------------------------------------------

struct BookWriter::State {
    std::optional<tovel_pdf::write::Writer> writer;
    // The text setter of the pages, with its workers and the characters of each face it read,
    // handed from chapter to chapter. The workers composing the chapters ahead set their lines out
    // into it too: it outlives them.
    std::unique_ptr<TextPrep> text_prep;
    // The chapters composing on workers: at most as many as there are cores beside the writer's, so
    // that a chapter handed over beyond them waits for a core, rather than share one with the
    // chapters before it, which the writer comes to first.
    const std::size_t most_composing = base::workers_beside_caller(3, 1);
    std::atomic<std::size_t> composing{0};
    // The stories of the chapters after the one written, each composed on a worker meanwhile, in book
    // order; each holds a place among those composing until it is composed (`done`) or its turn comes.
    struct Ahead {
        const velmora_doc::Document* doc = nullptr;
        std::unique_ptr<velmora_compose::cache::StoriesAhead> stories;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Ahead> ahead;
    // The chapters handed over whose composition waits for a place, in book order.
    std::vector<BookWriter::Next> waiting;
    bool cmyk_groups = false;
    // The faces embedded so far, by face id (ids are never given twice), handed from chapter to chapter.
    std::map<std::uint32_t, std::optional<tovel_pdf::write::Font>> fonts;
    std::uint64_t pages = 0;
};

BookWriter::BookWriter() : state_(std::make_unique<State>()) {}
BookWriter::~BookWriter() = default;

namespace {

const PdfOptions kBookOptions{};

// The stories `doc` prints, composed on one worker through `cache` from now on;
// none when its sheets can't be planned, which its own export says. Each
// composition prepares its paragraphs in its own flow: the chapters composed
// side by side and the pages written beside them keep the cores busy, and the
// preparation workers would only add handing each paragraph over and back, and
// have the chapter the writer comes to next wait behind those after it.
// The worker then sets the lines of each story out through `prep` (when it
// sets out ahead), so that the writer, which would otherwise set the first
// frames of every chapter out itself, has only to write them.
// `done` is called once its last story is composed and set out (at once when
// there is none), on the worker or here.
std::unique_ptr<velmora_compose::cache::StoriesAhead> compose_ahead(const velmora_doc::Document& doc,
                                                                    velmora_compose::cache::Cache& cache,
                                                                    TextPrep& prep, const std::function<void()>& done) {
    auto planned = sheets(doc, kBookOptions);
    if (!planned) {
        done();
        return nullptr;
    }
    std::vector<std::size_t> stories_before;
    std::vector<velmora_doc::ids::StoryId> stories = printed_stories(doc, *planned, stories_before);
    if (stories.empty()) {
        done();
        return nullptr;
    }
    const std::size_t count = stories.size();
    velmora_compose::cache::StoriesAhead::Composed composed_one =
        [&prep, &doc, done, count](std::size_t at, const velmora_compose::SharedComposed& composed) {
            if (const velmora_doc::story::Story* story = doc.story(composed->story); story != nullptr && prep.sets_out()) {
                prep.set_out_chapter(&doc, composed, story->text.str());
            }
            if (at + 1 == count) done();
        };
    auto ahead = std::make_unique<velmora_compose::cache::StoriesAhead>(
        doc, cache, std::move(stories), 1, 0, std::move(composed_one),
        velmora_compose::cache::StoriesAhead::Paragraphs::InFlow);
    ahead->start(0);
    return ahead;
}

// The chapters waiting for a place among those composing ahead started, in book order, while there
// are places, setting their lines out through `prep` (the book's text setter, which the exporter holds
// while it writes a chapter).
void start_waiting(BookWriter::State& state, TextPrep& prep) {
    while (!state.waiting.empty() && state.composing.load(std::memory_order_acquire) < state.most_composing) {
        const BookWriter::Next next = state.waiting.front();
        state.waiting.erase(state.waiting.begin());
        auto done = std::make_shared<std::atomic<bool>>(false);
        state.composing.fetch_add(1, std::memory_order_acq_rel);
        const std::function<void()> free_place = [done, composing = &state.composing] {
            if (!done->exchange(true, std::memory_order_acq_rel)) composing->fetch_sub(1, std::memory_order_acq_rel);
        };
        auto stories = compose_ahead(*next.doc, *next.cache, prep, free_place);
        state.ahead.push_back({next.doc, std::move(stories), std::move(done)});
    }
}

std::expected<std::optional<ExportReport>, PdfError> add_chapter(BookWriter::State& state,
                                                                 const velmora_doc::Document& doc,
                                                                 velmora_compose::cache::Cache& cache,
                                                                 std::span<const BookWriter::Next> upcoming) {
    const PdfOptions& kOptions = kBookOptions;
    // This chapter's compositions ahead, if a chapter before started them, go on as it is written;
    // those of the chapters after it not started yet start now, as many as there are places for,
    // the others as places come free. (One still waiting for a place is composed by the writer as it goes.)
    std::erase_if(state.waiting, [&](const BookWriter::Next& next) { return next.doc == &doc; });
    std::unique_ptr<velmora_compose::cache::StoriesAhead> own_ahead;
    if (auto own = std::find_if(state.ahead.begin(), state.ahead.end(), [&](const auto& a) { return a.doc == &doc; });
        own != state.ahead.end()) {
        own_ahead = std::move(own->stories);
        // Its place goes to a chapter after it, whether or not its worker is done.
        if (!own->done->exchange(true, std::memory_order_acq_rel)) state.composing.fetch_sub(1, std::memory_order_acq_rel);
        state.ahead.erase(own);
    }
    if (!state.text_prep) state.text_prep = std::make_unique<TextPrep>(kOptions);
    for (const BookWriter::Next& next : upcoming) {
        if (next.doc == nullptr || next.cache == nullptr) continue;
        const auto same = [&](const auto& a) { return a.doc == next.doc; };
        if (std::none_of(state.ahead.begin(), state.ahead.end(), same) &&
            std::none_of(state.waiting.begin(), state.waiting.end(), same))
            state.waiting.push_back(next);
    }
    TextPrep& prep = *state.text_prep;
    start_waiting(state, prep);
    auto planned = sheets(doc, kOptions);
    if (!planned) return std::unexpected(planned.error());
    const std::vector<Sheet>& all = *planned;
    // Transparency groups blend in one space for the whole file. (Form fields and media are left out, as
    // the join of the chapters' files leaves out their annotations.)
    const bool cmyk_groups = doc.settings->blend_space == velmora_doc::BlendSpace::Cmyk;
    if (state.writer && cmyk_groups != state.cmyk_groups) {
        state.waiting.clear();
        state.ahead.clear();
        return std::nullopt;
    }
    if (!state.writer) {
        auto config = tovel_pdf::write::configuration(tovel_pdf::PdfVersion::V17, std::nullopt);
        if (!config) return std::unexpected(PdfError(config.error()));
        tovel_pdf::write::WriterSettings settings;
        settings.configuration = *config;
        settings.compress_content_streams = kOptions.compress_streams;
        settings.cmyk_groups = cmyk_groups;
        // As the join of the chapters' files: the book's own information, no language.
        state.writer = tovel_pdf::write::Writer::new_with_language(settings, document_info(kOptions, ""), std::nullopt);
        state.cmyk_groups = cmyk_groups;
    }
    Exporter exporter(doc, cache, kOptions, false, true, tovel_pdf::PdfVersion::V17);
    exporter.writer_document = &state.writer->document();
    exporter.fonts = std::move(state.fonts);
    exporter.text_prep = std::move(state.text_prep);
    // While chapters after it are composed beside it, a chapter the writer composes itself (the
    // first) prepares its paragraphs in its own flow too: the cores are busy with those compositions,
    // and the preparation workers would stand behind them, the writer waiting on each paragraph.
    std::optional<velmora_compose::PrepareInFlow> in_flow;
    if (!state.ahead.empty()) in_flow.emplace();
    // A chapter waiting for a place starts composing as soon as one is free.
    auto written = write_sheets(exporter, *state.writer, all, nullptr, [&state, &prep] { start_waiting(state, prep); });
    in_flow.reset();
    state.fonts = std::move(exporter.fonts);
    state.text_prep = std::move(exporter.text_prep);
    // What its worker set out and the writer did not take goes (and the worker, should it still be at
    // it, stops). That worker, done with the chapter, is joined on another thread while this one goes
    // on to the next chapter's pages (the join waits for that thread to be given a core among the
    // compositions ahead).
    state.text_prep->let_go_of_chapter(&doc);
    if (own_ahead) {
        own_ahead->stop();
        // (What a worker that came to the chapter only after its pages were written set out goes too.)
        state.text_prep->let_go_of_chapter(&doc);
        velmora_compose::let_go_on_worker(std::shared_ptr<velmora_compose::cache::StoriesAhead>(std::move(own_ahead)));
    }
    if (!written) return std::unexpected(written.error());
    if (auto checked = exporter.check_placed_versions(); !checked) return std::unexpected(checked.error());
    if (std::optional<std::string> missing = exporter.missing_glyph_warning()) exporter.warn(std::move(*missing));
    ExportReport report;
    for (std::string& w : exporter.warnings) {
        if (report.warnings.empty() || report.warnings.back() != w) report.warnings.push_back(std::move(w));
    }
    report.pages = all.size();
    report.sheet_spreads = sheet_spreads(all);
    state.pages += all.size();
    return report;
}

}  // namespace

std::expected<std::optional<ExportReport>, PdfError> BookWriter::add(const velmora_doc::Document& doc,
                                                                     velmora_compose::cache::Cache& cache,
                                                                     std::span<const Next> upcoming) {
    return tovel_pdf::write::guard([&] { return add_chapter(*state_, doc, cache, upcoming); });
}

std::expected<std::vector<std::uint8_t>, PdfError> BookWriter::finish() && {
    if (!state_->writer || state_->pages == 0) return std::unexpected(PdfError::nothing_to_export());
    return tovel_pdf::write::guard([&]() -> std::expected<std::vector<std::uint8_t>, PdfError> {
        auto bytes = std::move(*state_->writer).finish();
        if (!bytes) return std::unexpected(PdfError(bytes.error()));
        return std::move(*bytes);
    });
}

}  // namespace velmora_pdf::export_
