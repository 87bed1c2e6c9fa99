// Reading order, XML export and XML import of the document's tagged content.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/json/carving.hpp"
#include "base/json/parse.hpp"
#include "base/utf8.hpp"
#include "base/xml/reader.hpp"
#include "engine/cmd/interactive/xml.hpp"
#include "engine/cmd/object/edit.hpp"
#include "engine/dtd/dtd.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::xml {
namespace {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

// A coordinate in tenths of a point, cut toward zero; out of range clamps,
// not a number counts as 0.
std::int64_t xml_tenths(double points) {
    const double v = points * 10.0;
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Elements below the root of an imported text are at most this deep; the
// reader refuses deeper nesting as malformed rather than recursing.
constexpr std::size_t kXmlImportDepth = 512;

struct XmlPara {
    std::optional<std::string> style;
    std::string text;
};

struct XmlPlacement {
    StoryId story = 0;
    std::vector<XmlPara> paras;
};

void xml_append_piece(std::vector<Element>& elements, std::optional<std::pair<std::string, std::string>>& child,
                      std::size_t depth, std::string_view piece) {
    if (depth == 2 && !elements.empty()) elements.back().text += piece;
    if (depth == 3 && child) child->second += piece;
}

}  // namespace

namespace {

using XmlTagged = StructureMemo::Tagged;

// The tagged items of one spread with their keys (the page counted within
// the spread), walked depth-first in stacking order, each group before its
// members, and sorted by key with ties kept in walk order.
std::vector<XmlTagged> xml_spread_order(const velmora_doc::page::Spread& spread) {
    struct Visit {
        const Item* item;
        velmora_geom::Affine to_spread;  // from the item's parent to the spread
    };
    std::vector<XmlTagged> entries;
    std::vector<Visit> stack;
    for (auto it = spread.items.rbegin(); it != spread.items.rend(); ++it) stack.push_back({&**it, {}});
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        const Item& item = *visit.item;
        if (!item.xml_tag.empty()) {
            const velmora_geom::Rect box = visit.to_spread.transform_rect_bbox(item.bounds());
            const double centre = (box.x0 + box.x1) / 2.0;
            XmlTagged& entry = entries.emplace_back();
            entry.page = spread.page_at_x(centre).value_or(0);
            entry.top = xml_tenths(std::min(box.y0, box.y1));
            entry.left = xml_tenths(std::min(box.x0, box.x1));
            entry.item = &item;
        }
        if (const velmora_doc::item::Group* group = item.group()) {
            const velmora_geom::Affine inner = visit.to_spread * item.xf;
            for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) stack.push_back({&**it, inner});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const XmlTagged& a, const XmlTagged& b) {
        return std::tie(a.page, a.top, a.left) < std::tie(b.page, b.top, b.left);
    });
    return entries;
}

// The document's tagged items in reading order from each spread's own order
// (`order_of(s)`, by key within spread s). The spreads' pages follow one
// another, so their orders joined are the whole order, except where a spread
// without pages shares its page number with the next spread's first page;
// then the joined entries are sorted once more, stably: entries with equal
// keys keep the walk order either way.
template <class OrderOf>
std::vector<const XmlTagged*> xml_reading_order(const Document& doc, OrderOf order_of) {
    struct Placed {
        std::uint64_t page;  // counted over the document
        const XmlTagged* entry;
    };
    std::vector<Placed> placed;
    std::uint64_t page_offset = 0;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        for (const XmlTagged& entry : order_of(s)) placed.push_back({page_offset + entry.page, &entry});
        page_offset += doc.spreads[s]->pages.size();
    }
    const auto by_key = [](const Placed& a, const Placed& b) {
        return std::tie(a.page, a.entry->top, a.entry->left) < std::tie(b.page, b.entry->top, b.entry->left);
    };
    if (!std::is_sorted(placed.begin(), placed.end(), by_key))
        std::stable_sort(placed.begin(), placed.end(), by_key);
    std::vector<const XmlTagged*> out;
    out.reserve(placed.size());
    for (const Placed& p : placed) out.push_back(p.entry);
    return out;
}

}  // namespace

std::string root_name(const velmora_doc::XmlSettings& settings) {
    return settings.root.empty() ? std::string("Root") : settings.root;
}

std::vector<ItemId> tagged(const Document& doc) {
    std::vector<ItemId> out;
    for (const Item* item : tagged_items(doc)) out.push_back(item->id);
    return out;
}

std::vector<const Item*> tagged_items(const Document& doc) {
    std::vector<std::vector<XmlTagged>> spreads;
    spreads.reserve(doc.spreads.size());
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) spreads.push_back(xml_spread_order(*doc.spreads[s]));
    std::vector<const Item*> out;
    for (const XmlTagged* entry : xml_reading_order(doc, [&](std::size_t s) -> const auto& { return spreads[s]; }))
        out.push_back(entry->item);
    return out;
}

namespace {

// The stories whose record differs between two story maps, by id: changed,
// added or removed.
std::vector<StoryId> xml_changed_stories(const velmora_doc::StoryMap& before, const velmora_doc::StoryMap& now) {
    std::vector<StoryId> changed;
    if (before.shares_all(now)) return changed;
    auto a = before.begin();
    auto b = now.begin();
    while (a != before.end() || b != now.end()) {
        if (b == now.end() || (a != before.end() && a->id < b->id)) {
            changed.push_back((a++)->id);
        } else if (a == before.end() || b->id < a->id) {
            changed.push_back((b++)->id);
        } else {
            if (!a->value.ptr_eq(b->value)) changed.push_back(a->id);
            ++a;
            ++b;
        }
    }
    return changed;
}

// Texts dropped from the pool of a structure memo are let go once they take
// as much as the texts gathered, and at least this much.
constexpr std::size_t kXmlTextSlack = std::size_t{1} << 16;

// Gathers the texts the memo's tagged frames show into a new pool, each
// story's once, in the order of the spreads.
void xml_gather_texts(StructureMemo& memo) {
    std::string pool;
    std::unordered_map<std::size_t, std::size_t> moved;  // from where in the old pool, to where in the new
    for (StructureMemo::SpreadOrder& spread : memo.spreads)
        for (XmlTagged& entry : spread.tagged) {
            if (!entry.text || entry.text->size == 0) {
                if (entry.text) entry.text->at = 0;
                continue;
            }
            // Spans that are not empty start at the same place only when they are the same.
            const auto [to, fresh] = moved.try_emplace(entry.text->at, pool.size());
            if (fresh) pool.append(memo.texts, entry.text->at, entry.text->size);
            entry.text->at = to->second;
        }
    memo.texts = std::move(pool);
    memo.gathered = memo.texts.size();
}

}  // namespace

Value structure(const Document& doc, StructureMemo& memo) {
    // A kept text stands while its story is the record it was read from.
    const std::vector<StoryId> changed = xml_changed_stories(memo.stories, doc.stories);
    // The texts read this time, by story: a story shown in several frames is read once.
    std::unordered_map<StoryId, std::optional<StructureMemo::TextSpan>> read;
    const auto read_text = [&](XmlTagged& entry) {
        const auto [at, fresh] = read.try_emplace(*entry.story);
        if (fresh)
            if (const base::Shared<Story>* story = doc.stories.find(*entry.story)) {
                const std::string plain = edit::plain((*story)->text.str());
                at->second = StructureMemo::TextSpan{memo.texts.size(), plain.size()};
                memo.texts += plain;
            }
        entry.text = at->second;
    };
    memo.spreads.resize(doc.spreads.size());
    const std::vector<const XmlTagged*> order = xml_reading_order(doc, [&](std::size_t s) -> const auto& {
        StructureMemo::SpreadOrder& kept = memo.spreads[s];
        if (!kept.spread.ptr_eq(doc.spreads[s])) {
            kept.tagged = xml_spread_order(*doc.spreads[s]);
            for (XmlTagged& entry : kept.tagged) {
                entry.id = entry.item->id;
                entry.tag = entry.item->xml_tag;
                entry.kind = "object";
                if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&entry.item->content)) {
                    entry.kind = "text";
                    entry.story = frame->story;
                    read_text(entry);
                } else if (std::holds_alternative<velmora_doc::item::Graphic>(entry.item->content)) {
                    entry.kind = "graphic";
                }
            }
            kept.spread = doc.spreads[s];
        } else if (!changed.empty()) {
            for (XmlTagged& entry : kept.tagged)
                if (entry.story && std::binary_search(changed.begin(), changed.end(), *entry.story)) read_text(entry);
        }
        return kept.tagged;
    });
    memo.stories = doc.stories;
    if (memo.texts.size() > 2 * memo.gathered + kXmlTextSlack) xml_gather_texts(memo);

    // The answer is built and let go as a whole: its containers and strings
    // are carved from a few slabs rather than allocated one by one.
    base::json::Carving carving;
    base::json::Array elements;
    elements.reserve(order.size());
    const std::string_view texts = memo.texts;
    for (const XmlTagged* entry : order)
        elements.emplace_back(Object{{"id", Value(entry->id)},
                                     {"kind", Value(entry->kind)},
                                     {"tag", Value(entry->tag)},
                                     {"text", entry->text ? Value(texts.substr(entry->text->at, entry->text->size)) : Value()}});
    return Value(Object{{"elements", Value(std::move(elements))}, {"root", Value(root_name(*doc.xml))}});
}

// A file path as the path of a file URI: every byte but the unreserved
// characters and the slashes percent-encoded.
std::string xml_uri_path(std::string_view path) {
    std::string out;
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        out += plain ? std::string(1, c) : fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
    return out;
}

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// One paragraph's content from the story's runs (in text order), so that a
// story's paragraphs share one list of runs.
std::string xml_para_from_runs(const Story& story, std::span<const Story::RunSpan> runs, std::size_t start,
                               std::size_t end) {
    std::string out;
    std::string open;
    auto first = std::upper_bound(runs.begin(), runs.end(), start,
                                  [](std::size_t at, const Story::RunSpan& span) { return at < span.start; });
    if (first != runs.begin()) --first;
    for (auto it = first; it != runs.end() && it->start < end; ++it) {
        const Story::RunSpan& span = *it;
        const std::size_t lo = std::max(span.start, start);
        const std::size_t hi = std::min<std::size_t>(span.start + span.run->len, end);
        if (lo >= hi) continue;
        const std::string& tag = span.run->format().over.xml_tag ? *span.run->format().over.xml_tag : std::string();
        if (tag != open) {
            if (!open.empty()) out += fmt::format("</{}>", open);
            if (!tag.empty()) out += fmt::format("<{}>", tag);
            open = tag;
        }
        out += esc(edit::plain(story.text.substr(lo, hi)));
    }
    if (!open.empty()) out += fmt::format("</{}>", open);
    return out;
}

}  // namespace

std::string para_xml(const Story& story, std::size_t start, std::size_t end) {
    const std::vector<Story::RunSpan> runs = story.runs();
    return xml_para_from_runs(story, runs, start, end);
}

namespace {

bool root_declared_empty(const velmora_doc::XmlSettings& settings, const std::string& root) {
    if (settings.dtd.empty()) return false;
    const auto dtd = velmora_engine::dtd::parse(settings.dtd);
    if (!dtd) return false;
    const auto first = std::ranges::find(dtd->elements, root, &std::pair<std::string, velmora_engine::dtd::Model>::first);
    return first != dtd->elements.end() && std::holds_alternative<velmora_engine::dtd::Empty>(first->second);
}

}  // namespace

std::string export_xml(const Document& doc) {
    const velmora_doc::XmlSettings& settings = *doc.xml;
    const std::string root = root_name(settings);
    // Not standalone: a DTD outside the file may declare the elements.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += fmt::format("<{}>\n", root);
    const std::size_t opened = out.size();
    auto mapped = [&](const std::string& style) -> const std::string* {
        for (const auto& [s, tag] : settings.style_map)
            if (s == style) return &tag;
        return nullptr;
    };
    for (const Item* item : tagged_items(doc)) {
        const std::string& tag = item->xml_tag;
        if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) {
            const Story* story = doc.story(frame->story);
            if (story == nullptr) continue;
            const auto ranges = story->para_ranges();
            const std::vector<Story::RunSpan> runs = story->runs();
            std::vector<std::pair<const std::string*, std::string>> paras;
            paras.reserve(ranges.size());
            bool any_mapped = false;
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                const std::string* p = i < story->paras.size() ? mapped(story->paras[i]->style) : nullptr;
                any_mapped = any_mapped || p != nullptr;
                paras.emplace_back(p, xml_para_from_runs(*story, runs, ranges[i].first, ranges[i].second));
            }
            if (any_mapped) {
                out += fmt::format("  <{}>\n", tag);
                for (const auto& [p, content] : paras)
                    out += p ? fmt::format("    <{}>{}</{}>\n", *p, content, *p) : fmt::format("    {}\n", content);
                out += fmt::format("  </{}>\n", tag);
            } else {
                out += fmt::format("  <{}>", tag);
                for (std::size_t i = 0; i < paras.size(); ++i) {
                    if (i > 0) out += '\n';
                    out += paras[i].second;
                }
                out += fmt::format("</{}>\n", tag);
            }
        } else if (const auto* graphic = std::get_if<velmora_doc::item::Graphic>(&item->content)) {
            std::string reference;
            if (const auto* asset = doc.assets.find(graphic->asset))
                reference = (*asset)->link ? *(*asset)->link : (*asset)->name;
            out += fmt::format("  <{} href=\"file://{}\"/>\n", tag, xml_uri_path(reference));
        } else {
            out += fmt::format("  <{}/>\n", tag);
        }
    }
    // A root with nothing in it that the loaded DTD declares EMPTY is written
    // as an empty element: the line break between its tags would be content.
    if (out.size() == opened && root_declared_empty(settings, root)) {
        out.resize(opened - root.size() - 3);
        out += fmt::format("<{}/>\n", root);
        return out;
    }
    out += fmt::format("</{}>\n", root);
    return out;
}

std::expected<std::string, EngineError> text_or_path(const Value& params, std::string_view command) {
    if (auto text = str_param(params, "text")) return std::string(*text);
    if (auto path = str_param(params, "path")) {
        auto read = io::read_to_string(std::filesystem::path(std::string(*path)));
        if (!read) return std::unexpected(EngineError::doc(read.error()));
        return std::move(*read);
    }
    return std::unexpected(bad(command, "`path` or `text` required"));
}

std::expected<std::vector<Element>, std::string> read_elements(std::string_view xml) {
    base::xml::Reader reader(xml, {.max_depth = kXmlImportDepth});
    std::vector<Element> elements;
    std::optional<std::pair<std::string, std::string>> child;
    std::size_t depth = 0;
    for (;;) {
        auto event = reader.next();
        if (!event) return std::unexpected(event.error().text());
        switch (event->kind) {
            case base::xml::EventKind::StartTag:
                ++depth;
                if (depth == 2) elements.push_back({base::utf8::lossy(event->name), {}, {}});
                if (depth == 3) child.emplace(base::utf8::lossy(event->name), std::string());
                break;
            case base::xml::EventKind::EndTag:
                if (depth == 3 && child && !elements.empty()) elements.back().children.push_back(std::move(*child));
                if (depth == 3) child.reset();
                if (depth > 0) --depth;
                break;
            case base::xml::EventKind::EmptyTag:
                if (depth == 1) elements.push_back({base::utf8::lossy(event->name), {}, {}});
                break;
            case base::xml::EventKind::Text: {
                // The reader refuses character data that is not UTF-8.
                std::string text;
                base::xml::append_char_data(text, event->text);
                xml_append_piece(elements, child, depth, text);
                break;
            }
            case base::xml::EventKind::CData: {
                std::string text;
                base::xml::append_char_data(text, base::utf8::lossy(event->text));
                xml_append_piece(elements, child, depth, text);
                break;
            }
            case base::xml::EventKind::Reference: {
                std::string piece;
                if (event->name.starts_with('#')) {
                    const auto c = base::xml::char_reference(event->name);
                    if (!c) return std::unexpected(fmt::format("invalid character reference &{};", event->name));
                    base::utf8::append(piece, *c);
                } else if (const auto c = base::xml::predefined_entity(event->name)) {
                    piece.push_back(*c);
                }
                xml_append_piece(elements, child, depth, piece);
                break;
            }
            case base::xml::EventKind::End: return elements;
            default: break;
        }
    }
}

Result export_file(Session& session, const Value& params) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::string text = export_xml(*state->doc);
    const std::uint64_t bytes = text.size();
    if (auto path = str_param(params, "path")) {
        if (auto written = io::write_file(std::filesystem::path(std::string(*path)), text); !written)
            return std::unexpected(EngineError::doc(written.error()));
        return Value(Object{{"path", Value(*path)}, {"bytes", Value(bytes)}});
    }
    return Value(Object{{"text", Value(text)}, {"bytes", Value(bytes)}});
}

Result import_xml(Session& session, const Value& params) {
    auto text = text_or_path(params, "file.importXml");
    if (!text) return std::unexpected(text.error());
    auto elements = read_elements(*text);
    if (!elements) return std::unexpected(bad("file.importXml", fmt::format("not well-formed XML: {}", elements.error())));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Document& doc = *state->doc;

    struct Target {
        const std::string* tag;
        StoryId story;
        bool used = false;
    };
    std::vector<Target> targets;
    for (const Item* item : tagged_items(doc))
        if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content))
            targets.push_back({&item->xml_tag, frame->story});
    const auto style_for = [&](const std::string& tag) -> std::optional<std::string> {
        for (const auto& [style, t] : doc.xml->style_map)
            if (t == tag) return style;
        return std::nullopt;
    };

    std::vector<XmlPlacement> plan;
    std::uint64_t unmatched = 0;
    for (const Element& element : *elements) {
        auto target = std::find_if(targets.begin(), targets.end(),
                                   [&](const Target& t) { return !t.used && *t.tag == element.name; });
        if (target == targets.end()) {
            ++unmatched;
            continue;
        }
        target->used = true;
        XmlPlacement placement{target->story, {}};
        if (!element.children.empty()) {
            for (const auto& [name, child_text] : element.children)
                placement.paras.push_back({style_for(name), std::string(base::utf8::trim_white_space(child_text))});
        } else {
            const std::string_view whole = base::utf8::trim_white_space(element.text);
            std::size_t at = 0;
            for (;;) {
                const std::size_t lf = whole.find('\n', at);
                const std::string_view line = whole.substr(at, lf == std::string_view::npos ? lf : lf - at);
                placement.paras.push_back({std::nullopt, std::string(base::utf8::trim_white_space(line))});
                if (lf == std::string_view::npos) break;
                at = lf + 1;
            }
        }
        plan.push_back(std::move(placement));
    }

    const std::uint64_t placed = plan.size();
    auto done = session.edit([&](Document& d, Selection& sel) -> std::expected<void, EngineError> {
        for (const XmlPlacement& placement : plan) {
            base::Shared<Story>* slot = d.stories.find_mut(placement.story);
            if (slot == nullptr) continue;
            const Story& old = **slot;
            ParaFormat base_format = old.paras.size() > 0 ? *old.paras[0] : ParaFormat();
            base_format.table.reset();
            std::string joined;
            for (std::size_t i = 0; i < placement.paras.size(); ++i) {
                if (i > 0) joined += '\n';
                joined += placement.paras[i].text;
            }
            auto made = Story::with_text(old.id, joined, base_format);
            if (!made) return std::unexpected(EngineError::from(made.error()));
            // Every story paragraph made from one imported paragraph takes its
            // style, so a line feed inside a child does not shift the styles
            // of the children after it.
            std::size_t index = 0;
            for (const XmlPara& para : placement.paras) {
                const std::size_t lines = static_cast<std::size_t>(std::count(para.text.begin(), para.text.end(), '\n')) + 1;
                if (para.style)
                    for (std::size_t k = index; k < index + lines && k < made->paras.size(); ++k)
                        made->paras.update(k, [&](base::Shared<ParaFormat>& f) { f.make_mut().style = *para.style; });
                index += lines;
            }
            made->frames = old.frames;
            made->rev = old.rev == std::numeric_limits<std::uint64_t>::max() ? old.rev : old.rev + 1;
            *slot = base::Shared<Story>(std::move(*made));
        }
        clamp_selection(d, sel);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return Value(Object{{"placed", Value(placed)}, {"unmatched", Value(unmatched)}});
}

}  // namespace velmora_engine::cmd::xml
