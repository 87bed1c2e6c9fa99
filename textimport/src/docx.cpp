// The Word reader's run: the parts read, the styles turned into records and
// lookup tables, list inheritance through styles, footnotes collected, and the
// styles the finished story uses (with their ancestors) handed back.
#include "textimport/src/docx.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "doc/story/notes.hpp"

namespace velmora_textimport::docx {

namespace {

using velmora_doc::story::Story;

// A chain of styles examined for list settings: the style and at most 31 ancestors.
constexpr std::size_t kStyleChainLimit = 32;

// A style without a type counts as a paragraph style; docx_read_styles applies the same rule when
// it sorts the styles into its lists.
bool docx_is_paragraph_style(const El& style) {
    const auto type = style.get("type");
    return !type || *type == "paragraph";
}

// The package's main part: the target of the root relationship of type
// officeDocument in _rels/.rels, else word/document.xml.
std::string docx_main_part(const base::zip::Archive& archive) {
    // Used when the relationships are missing, unreadable or not parsable, and when none of them
    // names a part in the archive, so this function never fails. Whether the fallback exists is
    // left to the caller to find out.
    std::string fallback = "word/document.xml";
    auto rels_text = part_capped(archive, "_rels/.rels", kPartLimit);
    if (!rels_text || !*rels_text) return fallback;
    auto rels = parse((*rels_text)->view());
    if (!rels) return fallback;
    for (const El& rel : rels->elements()) {
        if (rel.name != "Relationship") continue;
        const auto type = rel.get("Type");
        const auto target = rel.get("Target");
        // Only the end of the type is compared, because the transitional and strict forms of the
        // format use different address prefixes. An external target lies outside the package and
        // cannot be the main part.
        if (!type || !target || !type->ends_with("/officeDocument") || rel.get("TargetMode") == "External") continue;
        // Targets may be written from the package root, while archive names have no leading slash:
        // "/word/document.xml" and "./word/document.xml" both become "word/document.xml". The view
        // points into the relationship tree, so the result is copied into a string before that
        // tree goes.
        std::string_view name = *target;
        while (name.starts_with('/')) name.remove_prefix(1);
        if (name.starts_with("./")) name.remove_prefix(2);
        // A target that is not in the archive does not end the search; a later relationship may
        // still fit.
        if (name.empty() || archive.find(name) == nullptr) continue;
        return std::string(name);
    }
    return fallback;
}

// Whether the comments part holds a comment (some writers add an empty one).
bool docx_has_comments(const base::zip::Archive& archive, const std::string& name) {
    if (archive.find(name) == nullptr) return false;
    auto text = part_capped(archive, name, kPartLimit);
    // A comments part that is present but cannot be read or parsed counts as holding comments, so
    // the user gets a warning rather than silence.
    if (!text || !*text) return true;
    auto root = parse((*text)->view());
    if (!root) return true;
    return std::ranges::any_of(root->elements(), [](const El& el) { return el.name == "comment"; });
}

// The hyperlink targets of a part's relationships: id → address.
std::unordered_map<std::string, std::string> docx_link_targets(const base::zip::Archive& archive,
                                                               const std::string& rels_name) {
    std::unordered_map<std::string, std::string> out;
    auto rels_text = part_capped(archive, rels_name, kPartLimit);
    if (!rels_text || !*rels_text) return out;
    auto rels = parse((*rels_text)->view());
    if (!rels) return out;
    for (const El& rel : rels->elements()) {
        if (rel.name != "Relationship") continue;
        const auto id = rel.get("Id");
        const auto type = rel.get("Type");
        const auto target = rel.get("Target");
        if (!id || !type || !target || !type->ends_with("/hyperlink") || target->empty()) continue;
        // The first relationship with an id wins over later duplicates. Both strings are copied
        // because the tree they come from ends with this function. An unreadable part simply gives
        // an empty map.
        out.try_emplace(std::string(*id), std::string(*target));
    }
    return out;
}

// Why a part that is present gave no text: a bad UTF-8 byte (with its
// offset) or damage; none when the part is absent.
std::optional<std::string> docx_unreadable_part(const base::zip::Archive& archive, const std::string& name) {
    const base::zip::Entry* entry = archive.find(name);
    if (entry == nullptr) return std::nullopt;
    auto bytes = archive.read(*entry, kPartLimit);
    if (!bytes) return name + " could not be read (the file is damaged or encrypted)";
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::size_t at = 0;
    // Steps over one whole UTF-8 sequence at a time and stops at the first byte that starts no
    // valid one. For the bytes 61 62 FF, the offset goes 0, 1, 2 and the message names 0xFF at
    // byte 2.
    while (at < text.size()) {
        const std::size_t length = base::utf8::sequence_length(text.substr(at));
        if (length == 0) break;
        at += length;
    }
    return fmt::format("{} is not UTF-8 text: a bad byte (0x{:02X}) at byte {} of the part", name,
                       at < text.size() ? static_cast<unsigned char>(text[at]) : 0, at);
}

// The records in the order of the styles part. They cover every usable style at first; import
// later cuts them down with keep_used_styles.
struct DocxStyleLists {
    std::vector<ImportedStyle> paras;
    std::vector<ImportedStyle> chars;
};

// The styles part into the context's tables and the two style lists.
DocxStyleLists docx_read_styles(const El& root, Ctx& ctx) {
    std::unordered_map<std::string, std::string> names;
    std::unordered_map<std::string, const El*> elements;
    for (const El& style : root.elements()) {
        if (style.name != "style") continue;
        const auto id = style.get("styleId");
        if (!id) continue;
        // The last style with a given id wins. A style without a name is still kept here, so list
        // settings can be inherited through it, although it gets no record of its own.
        elements.insert_or_assign(std::string(*id), &style);
        if (const auto name = style.val("name")) names.insert_or_assign(std::string(*id), std::string(*name));
    }
    ctx.style_lists = style_lists(elements);

    velmora_doc::attrs::ParaAttrs default_para;
    velmora_doc::attrs::CharAttrs default_chars;
    if (const El* defaults = root.child("docDefaults")) {
        if (const El* ppr_default = defaults->child("pPrDefault")) default_para = para_attrs(ppr_default->child("pPr"));
        if (const El* rpr_default = defaults->child("rPrDefault")) default_chars = run_attrs(rpr_default->child("rPr"));
    }

    // The first paragraph style marked as default is taken, and failing that the one with the id
    // "Normal". If neither exists, or the style has no name, ctx.default_para_style keeps the
    // value it had.
    const El* default_style = nullptr;
    for (const El& style : root.elements()) {
        if (style.name != "style" || !docx_is_paragraph_style(style)) continue;
        const auto marked = style.get("default");
        if (marked && (*marked == "1" || *marked == "on" || *marked == "true")) {
            default_style = &style;
            break;
        }
    }
    if (default_style == nullptr) {
        for (const El& style : root.elements()) {
            if (style.name == "style" && docx_is_paragraph_style(style) && style.get("styleId") == "Normal") {
                default_style = &style;
                break;
            }
        }
    }
    if (default_style != nullptr) {
        if (const auto id = default_style->get("styleId")) {
            if (const auto found = names.find(std::string(*id)); found != names.end()) {
                ctx.default_para_style = found->second;
            }
        }
    }

    DocxStyleLists lists;
    for (const El& style : root.elements()) {
        if (style.name != "style") continue;
        const auto id = style.get("styleId");
        const auto name = style.val("name");
        if (!id || !name) continue;
        const auto type = style.get("type");
        const bool paragraph = !type || *type == "paragraph";
        const bool character = type && *type == "character";
        // Other kinds, such as table and numbering styles, get no record and no entry in the name
        // tables.
        if (!paragraph && !character) continue;
        // Word's "Default Paragraph Font" stands for no character style. Its id still goes into
        // the name table as "[None]", so runs that use it resolve, but no record is made for it
        // below.
        const std::string recorded =
            character && *name == "Default Paragraph Font" ? std::string("[None]") : std::string(*name);
        // Parents are recorded by name, not id. A basedOn that names an unknown id leaves the
        // style without a parent, so a paragraph style then takes the document defaults like any
        // other root.
        std::optional<std::string> parent;
        if (const auto based_on = style.val("basedOn")) {
            if (const auto found = names.find(std::string(*based_on)); found != names.end()) parent = found->second;
        }
        ImportedStyle record{recorded, parent, para_attrs(style.child("pPr")), run_attrs(style.child("rPr"))};
        if (paragraph) {
            ctx.para_style_names.insert_or_assign(std::string(*id), recorded);
            // Document defaults go only into paragraph styles without a parent; the others get
            // them through their ancestors. Merging them into a derived style too would make them
            // look like its own settings and hide what the parent sets. The defaults are the base,
            // and the style's own settings are merged over them.
            if (!parent) {
                velmora_doc::attrs::ParaAttrs para = default_para;
                para.merge(record.para);
                record.para = std::move(para);
                velmora_doc::attrs::CharAttrs chars = default_chars;
                chars.merge(record.chars);
                record.chars = std::move(chars);
            }
            lists.paras.push_back(std::move(record));
        } else {
            ctx.char_style_names.insert_or_assign(std::string(*id), recorded);
            if (recorded != "[None]") lists.chars.push_back(std::move(record));
        }
    }
    return lists;
}

}  // namespace

// For each style, finds the list id and level it has by itself or through basedOn. The two are
// looked up separately, the nearest style in the chain winning for each: a style with only ilvl 2,
// based on one with numId 5 and ilvl 0, gives list "5" at level "2".
StyleLists style_lists(const std::unordered_map<std::string, const El*>& elements) {
    StyleLists out;
    for (const auto& [id, element] : elements) {
        std::optional<std::string_view> list_id;
        std::optional<std::string_view> level;
        const El* current = element;
        // The limit also ends a chain that loops: with A based on B and B based on A, the walk
        // stops after 32 steps.
        for (std::size_t examined = 0; current != nullptr && examined < kStyleChainLimit; ++examined) {
            if (const El* ppr = current->child("pPr")) {
                if (const El* num_pr = ppr->child("numPr")) {
                    if (!list_id) list_id = num_pr->val("numId");
                    if (!level) level = num_pr->val("ilvl");
                }
            }
            if (list_id && level) break;
            const auto based_on = current->val("basedOn");
            if (!based_on) break;
            const auto parent = elements.find(std::string(*based_on));
            current = parent == elements.end() ? nullptr : parent->second;
        }
        // A level without a list id anywhere in the chain means nothing, so such a style gets no
        // entry. A list id without a level is kept, with the level left empty.
        if (list_id) {
            out.emplace(id, std::make_pair(std::optional<std::string>(std::string(*list_id)),
                                           level ? std::optional<std::string>(std::string(*level)) : std::nullopt));
        }
    }
    return out;
}

// Damage is handled by how much the part matters: a broken main, styles, footnotes or endnotes
// part ends the import with an error, broken numbering or comments only add a warning, and broken
// relationships leave their link table empty. An absent part other than the main one is no error.
std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes) {
    auto archive = open_package(bytes);
    if (!archive) return std::unexpected(archive.error());

    // The folder is cut after the last slash, so "word/document.xml" gives "word/". For a name
    // without a slash, rfind returns npos, adding 1 wraps to 0, and the folder is empty, which
    // means the package root.
    const std::string main = docx_main_part(*archive);
    // The parts beside the main part, by their usual names.
    const std::string folder = main.substr(0, main.rfind('/') + 1);
    auto document_text = part_capped(*archive, main, kPartLimit);
    // part_capped has three outcomes: an error, no text, or the text. When there is no text,
    // docx_unreadable_part tells a damaged part from an absent one, so that the message names the
    // real cause.
    if (!document_text) return std::unexpected(document_text.error());
    if (!*document_text) {
        if (auto why = docx_unreadable_part(*archive, main)) return std::unexpected(ImportError::unreadable(*why));
        return std::unexpected(ImportError::unreadable("no " + main + " (not a Word document)"));
    }
    // Taken now because the note budget needs it after the text itself has been released. The rest
    // of the import works on the tree alone, so text and tree need not stay in memory together.
    const std::uint64_t document_size = (*document_text)->size();
    auto document = parse(**document_text);
    document_text->reset();
    if (!document) return std::unexpected(document.error());

    Ctx ctx;
    // Twice the size of the document's XML, but never below the fixed minimum. It is set again
    // once the size of the footnotes is known.
    ctx.note_budget = std::max(kSmallestNoteBudget, 2 * document_size);

    // Numbering has a size limit of its own, and going over it costs only the lists: the import
    // goes on with a warning.
    auto numbering_text = part_capped(*archive, folder + "numbering.xml", kNumberingLimit);
    if (!numbering_text) {
        ctx.warnings.emplace_back(kListWarning);
    } else if (*numbering_text) {
        if (auto root = parse(**numbering_text)) {
            ctx.numbering = docx_numbering::Numbering::parse(*root);
        } else {
            ctx.warnings.emplace_back(kListWarning);
        }
    }

    DocxStyleLists styles;
    auto styles_text = part_capped(*archive, folder + "styles.xml", kPartLimit);
    if (!styles_text) return std::unexpected(styles_text.error());
    // Declared outside the block so that the tree outlives the reading of the styles; it is
    // released only after the body has been converted.
    std::optional<El> styles_root;
    if (*styles_text) {
        auto root = parse(**styles_text);
        if (!root) return std::unexpected(root.error());
        styles_root = std::move(*root);
        styles = docx_read_styles(*styles_root, ctx);
    }

    auto footnotes_text = part_capped(*archive, folder + "footnotes.xml", kPartLimit);
    if (!footnotes_text) return std::unexpected(footnotes_text.error());
    if (*footnotes_text) {
        // Replaces the first budget rather than adding to it: a 3 MB document with 1 MB of
        // footnotes gets 8 MB, unless the minimum is larger.
        ctx.note_budget = std::max(kSmallestNoteBudget, 2 * (document_size + (*footnotes_text)->size()));
        auto root = parse(**footnotes_text);
        if (!root) return std::unexpected(root.error());
        for (Node& node : root->children) {
            El* footnote = node.el();
            if (footnote == nullptr || footnote->name != "footnote") continue;
            const auto id = footnote->get("id");
            if (!id) continue;
            const auto number = signed_decimal(*id);
            if (!number || *number < 1) continue;
            // The key is copied before the element is moved into the map, since the id is read
            // from that element. It is the id as written, not the parsed number, and a later
            // footnote with the same id replaces the earlier one.
            std::string key(*id);
            ctx.footnotes.insert_or_assign(std::move(key), std::move(*footnote));
        }
    }

    auto endnotes_text = part_capped(*archive, folder + "endnotes.xml", kPartLimit);
    if (!endnotes_text) return std::unexpected(endnotes_text.error());
    if (*endnotes_text) {
        // The tree is local to this block, so the notes worth keeping are moved out of it into
        // ctx, as with the footnotes.
        auto root = parse(**endnotes_text);
        if (!root) return std::unexpected(root.error());
        // The separators have ids below one and are no notes.
        for (Node& node : root->children) {
            El* endnote = node.el();
            if (endnote == nullptr || endnote->name != "endnote") continue;
            const auto id = endnote->get("id");
            if (!id) continue;
            const auto number = signed_decimal(*id);
            if (!number || *number < 1) continue;
            std::string key(*id);
            ctx.endnotes.insert_or_assign(std::move(key), std::move(*endnote));
        }
    }
    if (docx_has_comments(*archive, folder + "comments.xml")) ctx.warnings.emplace_back(kCommentWarning);
    // The relationships of a part lie in a _rels folder beside it: for "word/document.xml" this
    // reads "word/_rels/document.xml.rels". The name follows the main part, so an unusual one
    // still finds its links.
    ctx.link_targets = docx_link_targets(*archive, folder + "_rels/" + main.substr(folder.size()) + ".rels");
    // Links in notes name the relationships of their own parts.
    ctx.footnote_link_targets = docx_link_targets(*archive, folder + "_rels/footnotes.xml.rels");
    ctx.endnote_link_targets = docx_link_targets(*archive, folder + "_rels/endnotes.xml.rels");

    El* body = nullptr;
    for (Node& node : document->children) {
        if (El* el = node.el(); el != nullptr && el->name == "body") {
            body = el;
            break;
        }
    }
    if (body == nullptr) return std::unexpected(ImportError::unreadable("no document body"));

    // The tables in ctx must be complete before the body is converted, which is why this comes
    // after the other parts. ctx.main points at this local draft and must not be used once the
    // draft has been moved from below.
    Draft draft;
    ctx.main = &draft;
    ctx.blocks_releasing(*body, draft, true);
    // The conversion reports failure through ctx, not through a return value, so this check has to
    // come before the draft is used.
    if (ctx.failure) return std::unexpected(*ctx.failure);
    *document = El();
    // The notes are no longer needed once the body is converted, so they are freed before the
    // story is built, as the document tree just was. This keeps the peak memory down.
    ctx.footnotes.clear();
    ctx.endnotes.clear();
    styles_root.reset();
    Story story = std::move(draft).finish();
    // The links must be shifted while the story is still as finish left it; the next call changes
    // the paragraphs, and the shift would then work from an altered story.
    ctx.links.shift_for_breaks(story);
    story.end_paragraphs_at_breaks();

    Imported out;
    out.story = std::move(story);
    out.para_styles = std::move(styles.paras);
    out.char_styles = std::move(styles.chars);
    // Needs the story and both style lists in place, because it decides from the story which
    // styles stay.
    keep_used_styles(out);
    // Uses out.story, since the local story has been moved from. It may add warnings, so it has to
    // run before the warnings are handed over.
    out.links = std::move(ctx.links).finish(out.story.text.size(), ctx.warnings);
    // The symbols are counted during the conversion and reported once with their total, instead of
    // one warning for each.
    if (ctx.unmapped_symbols > 0) {
        ctx.warnings.push_back(fmt::format(
            "{} symbol characters of the Word file have no Unicode counterpart and were left out.",
            ctx.unmapped_symbols));
    }
    warn_reserved(ctx.warnings, ctx.reserved);
    // Moved last, after the steps above have added theirs; a warning put into ctx later would be
    // lost.
    out.warnings = std::move(ctx.warnings);
    return out;
}

}  // namespace velmora_textimport::docx
