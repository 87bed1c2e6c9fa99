// The book commands: make, open and change the session's book, list its
// chapters with their page counts, number the chapters continuously and copy
// the style source's styles and swatches into the other chapters. None of
// them touches an open document or makes an undo entry.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <limits>
#include <string>
#include <utility>

#include "engine/cmd/longdoc/book.hpp"
#include "base/cancel.hpp"
#include "base/heap.hpp"
#include "base/progress.hpp"
#include "base/task_pool.hpp"
#include "base/threads.hpp"
#include "compose/hyphen/hyphen.hpp"
#include "engine/cmd/file/exports.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::book {
namespace {

using base::json::Array;
using base::json::Object;
using base::json::Value;

std::expected<const Book*, EngineError> open_book(const Session& session) {
    if (!session.book) return std::unexpected(bad("book", "no book open"));
    return &*session.book;
}

// Writes the changed copy and makes it the session's book only when that worked.
Result replace_book(Session& session, Book changed) {
    if (auto saved = save(changed); !saved) return std::unexpected(saved.error());
    session.book = std::move(changed);
    return Value();
}

Result required_path(const Value& params, std::string_view command, std::string& out) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(command, "`path` required"));
    out = std::string(*path);
    return Value();
}

Result book_new(Session& session, const Value& params) {
    std::string path;
    if (auto given = required_path(params, "book.new", path); !given) return given;
    return replace_book(session, make(std::move(path)));
}

// The index of the chapter that names the same file as `path` (relative names resolved against the
// book's folder, links and dot segments followed), if one does.
std::optional<std::size_t> listed_at(const Book& book, std::string_view path) {
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(resolve(book, path), ec);
    for (std::size_t i = 0; i < book.documents.size(); ++i) {
        std::error_code other;
        if (std::filesystem::weakly_canonical(resolve(book, book.documents[i]), other) == wanted) return i;
    }
    return std::nullopt;
}

Result book_open(Session& session, const Value& params) {
    std::string path;
    if (auto given = required_path(params, "book.open", path); !given) return given;
    auto text = io::read_to_string(path);
    if (!text) return std::unexpected(EngineError::doc(text.error()));
    auto read = parse(*text);
    if (!read) return std::unexpected(bad("book.open", fmt::format("not a book: {}", read.error())));
    Book book = make(std::move(path));
    // A chapter the file lists twice is taken once, at its first place, and the answer says so.
    Array warnings;
    for (std::string& chapter : read->documents) {
        if (const auto listed = listed_at(book, chapter)) {
            warnings.emplace_back(fmt::format("{} is listed twice; only chapter {} is kept", chapter, *listed));
            continue;
        }
        book.documents.push_back(std::move(chapter));
    }
    book.style_source = read->style_source;
    const std::uint64_t count = book.documents.size();
    session.book = std::move(book);
    Object answer{{"documents", Value(count)}};
    if (!warnings.empty()) answer.insert_or_assign("warnings", Value(std::move(warnings)));
    return Value(std::move(answer));
}

Result book_close(Session& session, const Value&) {
    if (auto book = open_book(session); !book) return std::unexpected(book.error());
    session.book.reset();
    return Value();
}

Result book_add(Session& session, const Value& params) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    std::string path;
    if (auto given = required_path(params, "book.add", path); !given) return given;
    // A chapter is listed once: a second entry would be numbered and exported twice.
    if (const auto listed = listed_at(**book, path)) {
        return std::unexpected(bad("book.add", fmt::format("{} is already chapter {} of the book", path, *listed)));
    }
    // The chapter must open; the document read is dropped at once.
    if (auto chapter = load(**book, path); !chapter) return std::unexpected(chapter.error());
    Book changed = **book;
    const std::uint64_t at = std::min<std::uint64_t>(id_param(params, "at").value_or(changed.documents.size()),
                                                     changed.documents.size());
    changed.documents.insert(changed.documents.begin() + static_cast<std::ptrdiff_t>(at), std::move(path));
    return replace_book(session, std::move(changed));
}

Result book_remove(Session& session, const Value& params) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad("book.remove", "`index` required"));
    if (*index >= (*book)->documents.size()) {
        return std::unexpected(bad("book.remove", fmt::format("no document {}", *index)));
    }
    Book changed = **book;
    changed.documents.erase(changed.documents.begin() + static_cast<std::ptrdiff_t>(*index));
    if (changed.style_source >= changed.documents.size()) changed.style_source = 0;
    return replace_book(session, std::move(changed));
}

Result book_style_source(Session& session, const Value& params) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    const std::uint64_t index = id_param(params, "index").value_or(0);
    if (index >= (*book)->documents.size()) {
        return std::unexpected(bad("book.styleSource", fmt::format("no document {}", index)));
    }
    Book changed = **book;
    changed.style_source = index;
    return replace_book(session, std::move(changed));
}

// A chapter's page count: from the last listing while its file keeps its size
// and modification time, else read again. A chapter that cannot be read has 0.
std::uint64_t book_chapter_pages(const Book& book, std::string_view chapter,
                                 std::map<std::string, ChapterPages>& kept) {
    const std::filesystem::path file = resolve(book, chapter);
    auto meta = io::metadata(file);
    if (!meta) return 0;
    const std::string key = file.string();
    if (auto hit = book.page_counts->find(key);
        hit != book.page_counts->end() && hit->second.size == meta->size &&
        hit->second.modified_ns == meta->modified_ns) {
        kept[key] = hit->second;
        return hit->second.pages;
    }
    auto loaded = load(book, chapter);
    if (!loaded) return 0;
    const std::uint64_t pages = loaded->document.page_count();
    kept[key] = ChapterPages{loaded->stamp.size, loaded->stamp.modified_ns, pages};
    return pages;
}

Result book_list(Session& session, const Value&) {
    auto book = open_book(session);
    if (!book) return std::unexpected(book.error());
    std::map<std::string, ChapterPages> kept;
    Array documents;
    std::uint64_t first_page = 1;
    for (const std::string& chapter : (*book)->documents) {
        const std::uint64_t pages = book_chapter_pages(**book, chapter, kept);
        documents.emplace_back(Object{{"path", Value(chapter)}, {"pages", Value(pages)}, {"firstPage", Value(first_page)}});
        first_page += pages;
    }
    // Only the chapters of this listing stay remembered.
    *(*book)->page_counts = std::move(kept);
    return Value(Object{{"path", Value((*book)->path)},
                        {"styleSource", Value((*book)->style_source)},
                        {"documents", Value(std::move(documents))}});
}

Result book_paginate(Session& session, const Value&) {
    constexpr std::string_view kName = "book.paginate";
    auto opened = open_book(session);
    if (!opened) return std::unexpected(opened.error());
    const Book& book = **opened;
    if (book.documents.empty()) return Value(Object{{"pages", Value(std::uint64_t{0})}});
    auto batch = ChapterBatch::make(book.documents.size(), kName);
    if (!batch) return std::unexpected(batch.error());
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t next = 1;
    for (const std::string& chapter : book.documents) {
        if (auto checked = writable_chapter(session.docs, book, chapter, kName); !checked) {
            return std::unexpected(checked.error());
        }
        auto loaded = load(book, chapter);
        if (!loaded) return std::unexpected(loaded.error());
        Document& doc = loaded->document;
        auto& sections = doc.sections.make_mut();
        auto first = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.start == 0; });
        if (first == sections.end()) {
            first = sections.insert(sections.begin(), velmora_doc::page::Section{});
        }
        first->start_number = static_cast<std::uint32_t>(next);
        const std::uint64_t count = doc.page_count();
        if (count > kMost || next + count > kMost) {
            return std::unexpected(bad(kName, "too many pages for continuous numbering"));
        }
        next += count;
        if (auto staged = batch->stage(book, chapter, std::move(doc), loaded->stamp); !staged) {
            return std::unexpected(staged.error());
        }
    }
    if (auto committed = std::move(*batch).commit(); !committed) return std::unexpected(committed.error());
    return Value(Object{{"pages", Value(next - 1)}});
}

// The source's paragraph and character styles and swatches laid into a chapter, matched by name.
void book_take_styles(Document& doc, const velmora_doc::styles::Styles& styles,
                      const std::vector<velmora_color::swatch::Swatch>& swatches) {
    auto& own = doc.styles_mut();
    for (const auto& style : styles.paragraph) {
        erase_if(own.paragraph, [&](const auto& s) { return s.name == style.name; });
        own.paragraph.push_back(style);
    }
    for (const auto& style : styles.character) {
        erase_if(own.character, [&](const auto& s) { return s.name == style.name; });
        own.character.push_back(style);
    }
    auto& own_swatches = doc.swatches.make_mut();
    for (const auto& swatch : swatches) {
        auto same = std::find_if(own_swatches.begin(), own_swatches.end(),
                                 [&](const auto& s) { return s.name == swatch.name; });
        if (same == own_swatches.end()) {
            own_swatches.push_back(swatch);
        } else if (!same->locked) {
            *same = swatch;
        }
    }
}

Result book_sync_styles(Session& session, const Value&) {
    constexpr std::string_view kName = "book.syncStyles";
    auto opened = open_book(session);
    if (!opened) return std::unexpected(opened.error());
    const Book& book = **opened;
    auto batch = ChapterBatch::make(book.documents.size(), kName);
    if (!batch) return std::unexpected(batch.error());
    if (book.documents.empty()) return std::unexpected(bad(kName, "the book is empty"));
    if (book.style_source >= book.documents.size()) {
        return std::unexpected(bad(kName, fmt::format("the style source {} names no document (the book has {})",
                                                      book.style_source, book.documents.size())));
    }
    // Only the source's styles and swatches are kept, not the whole document.
    base::Shared<velmora_doc::styles::Styles> styles;
    velmora_doc::SharedVec<velmora_color::swatch::Swatch> swatches;
    {
        auto source = load(book, book.documents[book.style_source]);
        if (!source) return std::unexpected(source.error());
        styles = source->document.styles;
        swatches = source->document.swatches;
    }
    std::uint64_t synced = 0;
    for (std::size_t i = 0; i < book.documents.size(); ++i) {
        if (i == book.style_source) continue;
        const std::string& chapter = book.documents[i];
        if (auto checked = writable_chapter(session.docs, book, chapter, kName); !checked) {
            return std::unexpected(checked.error());
        }
        auto loaded = load(book, chapter);
        if (!loaded) return std::unexpected(loaded.error());
        book_take_styles(loaded->document, *styles, *swatches);
        if (auto staged = batch->stage(book, chapter, std::move(loaded->document), loaded->stamp); !staged) {
            return std::unexpected(staged.error());
        }
        ++synced;
    }
    if (auto committed = std::move(*batch).commit(); !committed) return std::unexpected(committed.error());
    return Value(Object{{"synced", Value(synced)}});
}

// "book.exportPdf": the book's PDF (export_::book_pdf) written or answered.
Result book_export_pdf(Session& session, const Value& params) {
    auto opened = open_book(session);
    if (!opened) return std::unexpected(opened.error());
    auto joined = export_::book_pdf(**opened, session.hooks, params, session.saved_xref_pages.get());
    if (!joined) return std::unexpected(joined.error());
    return export_::deliver_output(params, joined->bytes, std::move(joined->warnings), std::move(joined->answer));
}

constexpr CommandSpec kBookSpecs[] = {
    {.name = "book.new",
     .label = "New Book",
     .menu = menus::kMenuFileNew,
     .params = "{path} — an empty book file (.vmbook)",
     .enabled = &cmd::always,
     .run = &book_new,
     .record = true},
    {.name = "book.open",
     .label = "Open Book",
     .params = "{path} → {documents}",
     .enabled = &cmd::always,
     .run = &book_open,
     .record = true},
    {.name = "book.close",
     .label = "Close Book",
     .params = "{}",
     .enabled = &cmd::book::has_book,
     .run = &book_close,
     .record = true},
    {.name = "book.add",
     .label = "Add Document",
     .params = "{path, at?: index}",
     .enabled = &cmd::book::has_book,
     .run = &book_add,
     .record = true},
    {.name = "book.remove",
     .label = "Remove Document",
     .params = "{index}",
     .enabled = &cmd::book::has_book,
     .run = &book_remove,
     .record = true},
    {.name = "book.styleSource",
     .label = "Style Source",
     .params = "{index}",
     .enabled = &cmd::book::has_book,
     .run = &book_style_source,
     .record = true},
    {.name = "book.list",
     .label = "Book",
     .params = "{} → {path, styleSource, documents: [{path, pages, firstPage}]}",
     .enabled = &cmd::book::has_book,
     .run = &book_list},
    {.name = "book.paginate",
     .label = "Update Numbering",
     .params = "{} — each document starts numbering where the previous one ended (files are saved)",
     .enabled = &cmd::book::has_book,
     .run = &book_paginate,
     .record = true},
    {.name = "book.syncStyles",
     .label = "Synchronize Book",
     .params = "{} — paragraph and character styles and swatches of the style source go into every document (by name)",
     .enabled = &cmd::book::has_book,
     .run = &book_sync_styles,
     .record = true},
    {.name = "book.exportPdf",
     .label = "Export Book to PDF…",
     .params = "{path?, standard?: \"none\"|\"x4\"|\"a2b\" (PDF/X-4 or PDF/A-2b: each document and the joined file)} — every document in order as one PDF → {path, bytes, pages, warnings} (no path: {base64, …}); each warning names its document, overset stories among them",
     .enabled = &cmd::book::has_book,
     .run = &book_export_pdf,
     .record = true},
};

}  // namespace

std::span<const CommandSpec> specs() { return kBookSpecs; }

Availability has_book(const Session& session) {
    if (!session.book) return std::unexpected("no book open");
    return {};
}

}  // namespace velmora_engine::cmd::book

namespace velmora_engine::cmd::export_ {

// Without a standard the chapters' pages are written into the book's file
// one after another where the hooks can (a chapter that needs a file of its
// own sends the whole book the other way); under a standard each chapter and
// the joined file are made and checked as one document's export is. Progress
// counts the chapters.
std::expected<exporters::Exported, EngineError> book_pdf(const book::Book& book, const EngineHooks& hooks,
                                                         const base::json::Value& params, SavedXrefPages* saved) {
    constexpr std::string_view kName = "book.exportPdf";
    if (params.is_object()) {
        for (const auto& [key, value] : params.as_object()) {
            if (key != "path" && key != "standard") {
                return std::unexpected(bad(kName, fmt::format("unknown parameter `{}` (path, standard)", key)));
            }
        }
    }
    std::string standard = "none";
    if (const base::json::Value* given = params.is_object() ? params.find("standard") : nullptr) {
        if (!given->is_string() || (given->as_string() != "none" && given->as_string() != "x4" &&
                                    given->as_string() != "a2b")) {
            return std::unexpected(bad(kName, "`standard`: \"none\", \"x4\" or \"a2b\""));
        }
        standard = given->as_string();
    }
    if (!hooks.export_chapter_pdf || !hooks.merge_pdfs) {
        return std::unexpected(EngineError::doc("`book.exportPdf` is not available yet"));
    }
    // Each chapter loaded with its own fonts (they stay loaded while it is exported), then `each`'s
    // answer for it: false stops the loop with nothing reported. With `ahead` the chapters after it
    // are loaded on workers, as many as there are cores beside this thread's (at most three), and
    // one more, and handed over too once loaded, up to that many (the next one waited for, and all
    // of them beside the first chapter, when no work has begun yet), so that their work may begin
    // beside this one's: the one loaded beyond them is ready to begin as soon as this one is done.
    // All are held in `held`, which outlives whatever still works on them.
    const std::size_t chapters_ahead = base::workers_beside_caller(3, 1);
    struct Loaded {
        Document document;
        file::DocumentFontsLoad fonts;
    };
    using Loading = std::expected<std::unique_ptr<Loaded>, EngineError>;
    const auto load_at = [&](std::size_t at) -> Loading {
        auto loaded = book::load(book, book.documents[at]);
        if (!loaded) return std::unexpected(loaded.error());
        auto out = std::make_unique<Loaded>(Loaded{std::move(loaded->document), {}});
        out->fonts = file::load_document_fonts(out->document, book::resolve(book, book.documents[at]).string());
        return out;
    };
    // A chapter being loaded on a worker, or loaded (or failed) already.
    struct Ahead {
        std::future<Loading> loading;
        std::optional<Loading> loaded;
        // The chapter, waiting for its loading; its error when it failed.
        Loading* wait() {
            if (!loaded) loaded = loading.get();
            return &*loaded;
        }
        [[nodiscard]] bool ready() const {
            return loaded || loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }
    };
    struct Held {
        explicit Held(std::size_t loading) : loaders(loading, "velmora-bookload") {}
        std::unique_ptr<Loaded> current;
        std::deque<Ahead> ahead;  // the chapters after it being loaded, in order
        // Its end waits for the loading under way, before the chapters are let go; it starts no
        // thread until a chapter is loaded ahead.
        base::TaskPool loaders;
    };
    const auto for_chapters = [&](Held& held, bool ahead, const auto& each) -> std::expected<bool, EngineError> {
        const std::size_t count = book.documents.size();
        const auto load_ahead = [&](std::size_t at) {
            Ahead next;
            if (auto started = held.loaders.submit([&load_at, at] { return load_at(at); })) {
                next.loading = std::move(*started);
            } else {
                next.loaded = load_at(at);  // no thread to be had: loaded here
            }
            held.ahead.push_back(std::move(next));
        };
        for (std::size_t at = 0; at < count; ++at) {
            if (base::cancel::ending()) return std::unexpected(EngineError::doc(std::string(base::cancel::kStoppedText)));
            base::progress::report(at, count);
            // The chapters after this one start loading before it is waited for. (`ahead` holds this
            // chapter and those after it, once the first is loaded.)
            if (ahead) {
                const std::size_t first = held.ahead.empty() ? at + 1 : at + held.ahead.size();
                for (std::size_t later = first; later < count && later <= at + chapters_ahead + 1; ++later)
                    load_ahead(later);
            }
            held.current.reset();
            if (at > 0 && ahead) {
                Loading* loaded = held.ahead.front().wait();
                if (!*loaded) return std::unexpected(loaded->error());
                held.current = std::move(**loaded);
                held.ahead.pop_front();
            } else {
                auto loaded = load_at(at);
                if (!loaded) return std::unexpected(loaded.error());
                held.current = std::move(*loaded);
            }
            // The next chapter is waited for, and beside the first (no work has begun yet) all of them;
            // those after the next join once loaded. The writer composes as many ahead as there are
            // cores beside its own, and starts the one beyond them as soon as one of those is composed.
            std::vector<const Document*> upcoming;
            for (std::size_t i = 0; i < std::min(held.ahead.size(), chapters_ahead + 1) &&
                                    (i == 0 || at == 0 || held.ahead[i].ready());
                 ++i) {
                Loading* loaded = held.ahead[i].wait();
                if (!*loaded) return std::unexpected(loaded->error());
                upcoming.push_back(&(**loaded)->document);
            }
            auto done = each(at, held.current->document, std::span<const Document* const>(upcoming));
            if (!done || !*done) return done;
        }
        return true;
    };
    const auto named = [](const std::string& chapter, std::vector<std::string>& warnings, std::vector<std::string>& into) {
        for (const std::string& w : warnings) into.push_back(fmt::format("{}: {}", chapter, w));
    };
    // As a document opened: the hyphenation data load while the first chapter is read.
    velmora_compose::hyphen::load_data_ahead();
    // What each chapter's composition lets go of is taken again by the next one (even with no document open):
    // it goes back once all are done.
    const base::TrimsPutOff trims_put_off;
    std::vector<std::string> warnings;
    std::uint64_t pages = 0;
    // Without a standard the chapters' pages go straight into one file, unless a chapter needs a file of its own.
    if (standard == "none" && hooks.book_pdf_writer) {
        Held held(chapters_ahead);  // outlives the writer, which may still be composing the chapters after one
        if (std::unique_ptr<BookPdfWriter> writer = hooks.book_pdf_writer()) {
            auto written = for_chapters(held, true, [&](std::size_t at, const Document& doc,
                                                        std::span<const Document* const> upcoming)
                                                        -> std::expected<bool, EngineError> {
                // The chapter and those after it start composing from the pages their cross-references
                // settled on when their files were written, if they are still as they were then.
                if (saved != nullptr) {
                    for (std::size_t i = 0; i <= upcoming.size() && at + i < book.documents.size(); ++i) {
                        if (auto pages = saved->of(book::resolve(book, book.documents[at + i])))
                            writer->start_xref_pages_from(i == 0 ? doc : *upcoming[i - 1], std::move(pages));
                    }
                }
                auto added = writer->add(doc, upcoming);
                if (!added) return std::unexpected(added.error());
                if (!*added) return false;
                pages += (*added)->pages;
                named(book.documents[at], (*added)->warnings, warnings);
                if (saved != nullptr) saved->remember(book::resolve(book, book.documents[at]), (*added)->xref_pages);
                return true;
            });
            if (!written) return std::unexpected(written.error());
            if (*written) {
                auto bytes = writer->finish();
                if (!bytes) return std::unexpected(bytes.error());
                return exporters::Exported{std::move(*bytes), std::move(warnings), base::json::Object{{"pages", pages}}};
            }
            warnings.clear();
            pages = 0;
        }
    }
    std::vector<ChapterPdf> chapters;
    Held held(1);
    auto exported_all = for_chapters(held, false, [&](std::size_t at, const Document& doc,
                                                      std::span<const Document* const>)
                                                      -> std::expected<bool, EngineError> {
        const std::string& chapter = book.documents[at];
        auto exported = hooks.export_chapter_pdf(doc, standard);
        if (!exported) return std::unexpected(exported.error());
        pages += exported->sizes.size();
        named(chapter, exported->warnings, warnings);
        chapters.push_back(std::move(*exported));
        return true;
    });
    if (!exported_all) return std::unexpected(exported_all.error());
    auto joined = hooks.merge_pdfs(chapters, standard);
    if (!joined) return std::unexpected(joined.error());
    return exporters::Exported{std::move(*joined), std::move(warnings), base::json::Object{{"pages", pages}}};
}

}  // namespace velmora_engine::cmd::export_
