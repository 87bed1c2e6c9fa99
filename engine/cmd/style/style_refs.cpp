// Following paragraph and character style names through a document: the one
// walker over every field that names a style, renaming and redirecting names,
// and the two delete commands built on them.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doc/style/styles.hpp"
#include "engine/cmd/text/story_walk.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::style {

using velmora_doc::attrs::ParaAttrs;
using velmora_doc::story::CharRun;
using velmora_doc::story::ParaFormat;
using velmora_doc::story::Story;

namespace {

// Matches the whole name exactly. `from` is compared again at each field the walk reaches, so it
// must not view a name stored in the document that the walk may overwrite.
void style_refs_rename_if(std::string& field, std::string_view from, std::string_view to) {
    if (field == from) field = std::string(to);
}

// An unset field stays unset, so a rename never gives a style reference to something that had
// none.
void style_refs_rename_if(std::optional<std::string>& field, std::string_view from, std::string_view to) {
    if (field && *field == from) *field = std::string(to);
}

// The parent a style named `to` takes when it was based on `from`: that of
// the first style of the list named `from`, unless that is `to` itself.
template <class S>
std::optional<std::string> style_refs_inherited_parent(const base::SharedList<S>& list, std::string_view from,
                                                       std::string_view to) {
    const S* old = find_style<S>(list, from);
    // Three cases give no parent: no style is named `from`, that style has no parent, or its
    // parent is `to`. In the last case, handing the parent on would base `to` on itself.
    if (!old || !old->based_on || *old->based_on == to) return std::nullopt;
    return old->based_on;
}

// Gives every style based on `from` a new parent. The style named `from` must still be in the list
// if its own parent is to be handed on, so a delete calls this before erasing the style.
template <class S>
void style_refs_redirect_parents(base::SharedList<S>& list, std::string_view from, std::string_view to) {
    // Taken as a copy before the loop, because the loop rewrites `based_on` fields in the same
    // list and may clone the style it was read from.
    const std::optional<std::string> inherited = style_refs_inherited_parent(list, from, to);
    // Read through the const list: only the styles that change are cloned.
    const base::SharedList<S>& read = list;
    for (std::size_t i = 0; i < read.size(); ++i) {
        const S& style = read[i];
        if (!style.based_on || *style.based_on != from) continue;
        // A style can't be its own parent. If `Lead` is based on `Body`, and `Body` on `Base`,
        // redirecting `Body` to `Lead` gives `Lead` the parent `Base`, while the other children of
        // `Body` get `Lead`.
        const bool self = style.name == to;
        list[i].based_on = self ? inherited : std::optional<std::string>(std::string(to));
    }
}

// The text step: the formats of one text that name `from` take `to`; `rev`
// rises by one whether or not anything changed.
void style_refs_redirect_text(Story& story, StyleKind kind, std::string_view from, std::string_view to) {
    // The indices are gathered by reading only, and the writes follow in a second loop, so formats
    // that don't name `from` are neither copied nor replaced.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < story.paras.size(); ++i) {
        const ParaFormat& format = *story.paras[i];
        if (kind == StyleKind::Paragraph) {
            if (format.style == from) changed.push_back(i);
        } else {
            // The rename is tried on a copy and the result compared with the original. This lets
            // rename_char_refs serve as both the test and the change, so the two can't disagree on
            // which fields count.
            ParaAttrs probe = format.para;
            rename_char_refs(probe, from, to);
            if (!(probe == format.para)) changed.push_back(i);
        }
    }
    for (const std::size_t i : changed) {
        ParaFormat format = *story.paras[i];
        if (kind == StyleKind::Paragraph) {
            format.style = std::string(to);
        } else {
            rename_char_refs(format.para, from, to);
        }
        // Replaces the entry in place. The number of entries stays the same, so the indices still
        // waiting in `changed` remain right.
        story.paras.set(i, base::Shared<ParaFormat>(std::move(format)));
    }
    // A character style is named in two places in a text: inside the paragraph attributes, done
    // above, and on the runs, done here. A paragraph style is looked for on the paragraphs alone.
    if (kind == StyleKind::Character) {
        changed.clear();
        for (std::size_t i = 0; i < story.chars.size(); ++i) {
            if (story.chars[i]->format().style == from) changed.push_back(i);
        }
        for (const std::size_t i : changed) {
            CharRun run = *story.chars[i];
            run.format_mut().style = std::string(to);
            story.chars.set(i, base::Shared<CharRun>(std::move(run)));
        }
    }
    ++story.rev;
}

}  // namespace

// Renames the character styles that paragraph attributes name. The lambda visit_para in
// visit_style_refs walks the same fields for paragraph styles, so a new field of this sort has to
// be added in both places.
void rename_char_refs(ParaAttrs& para, std::string_view from, std::string_view to) {
    style_refs_rename_if(para.drop_cap_style, from, to);
    if (para.nested_styles) {
        for (auto& nested : *para.nested_styles) style_refs_rename_if(nested.style, from, to);
    }
    if (para.nested_line_styles) {
        for (auto& nested : *para.nested_line_styles) style_refs_rename_if(nested.style, from, to);
    }
    if (para.grep_styles) {
        for (auto& grep : *para.grep_styles) style_refs_rename_if(grep.style, from, to);
    }
}

// Hands the visitor a mutable reference to each name, so it can read or rewrite it. Parent links,
// export tags and the texts are not visited; redirect_style_refs handles those itself. The
// document's shared parts are opened for writing even if the visitor changes nothing.
void visit_style_refs(Document& doc, StyleKind kind, const std::function<void(std::string&)>& visit) {
    velmora_doc::styles::Styles& styles = doc.styles_mut();
    const auto visit_optional = [&](std::optional<std::string>& field) {
        if (field) visit(*field);
    };
    if (kind == StyleKind::Paragraph) {
        for (auto& style : styles.paragraph) visit_optional(style.next_style);
        for (auto& style : styles.object) visit_optional(style.paragraph_style);
        for (auto& style : styles.cell) visit_optional(style.paragraph_style);
        visit(styles.default_paragraph);
        visit(doc.footnote_options.make_mut().para_style);
        velmora_doc::endnotes::EndnoteOptions& endnotes = doc.endnote_options.make_mut();
        visit(endnotes.para_style);
        visit(endnotes.heading_style);
        if (doc.toc) {
            for (auto& entry : doc.toc->entries) {
                visit(entry.style);
                visit_optional(entry.entry_style);
            }
            visit_optional(doc.toc->title_style);
        }
        // The emptiness test reads through the shared value, so a document without mappings
        // doesn't have its XML part opened for writing.
        if (!doc.xml->style_map.empty()) {
            for (auto& mapping : doc.xml.make_mut().style_map) visit(mapping.first);
        }
    } else {
        // One visitor for the five character-style fields of a paragraph-attribute record.
        const auto visit_para = [&](ParaAttrs& para) {
            visit_optional(para.drop_cap_style);
            if (para.nested_styles) {
                for (auto& nested : *para.nested_styles) visit(nested.style);
            }
            if (para.nested_line_styles) {
                for (auto& nested : *para.nested_line_styles) visit(nested.style);
            }
            if (para.grep_styles) {
                for (auto& grep : *para.grep_styles) visit(grep.style);
            }
        };
        // Paragraph styles are walked for the character kind too, because their attributes name
        // character styles for drop caps, nested styles and GREP styles.
        for (auto& style : styles.paragraph) visit_para(style.para);
        visit(styles.default_character);
        visit(doc.footnote_options.make_mut().ref_char_style);
    }
    const bool character = kind == StyleKind::Character;
    // A first pass that only reads: the variables are opened for writing only if a running header
    // of this kind exists.
    const bool names_header = std::ranges::any_of(*doc.text_variables, [&](const auto& variable) {
        const auto* header = variable.kind.template get_if<velmora_doc::vars::VarKind::RunningHeader>();
        return header && header->character == character;
    });
    if (names_header) {
        for (auto& variable : doc.text_variables.make_mut()) {
            auto* header = std::get_if<velmora_doc::vars::VarKind::RunningHeader>(&variable.kind.kind());
            // The header's flag says which kind of style its name belongs to. A paragraph and a
            // character style may share a name, so without this test a change to one would also
            // alter headers that follow the other.
            if (header && header->character == character) visit(header->style);
        }
    }
}

// Moves references only; the styles themselves are neither renamed nor removed. rename_style
// changes the style's name before calling this, and style_refs_delete erases the style afterwards.
void redirect_style_refs(Document& doc, StyleKind kind, std::string_view from, std::string_view to) {
    const bool character = kind == StyleKind::Character;
    {
        velmora_doc::styles::Styles& styles = doc.styles_mut();
        if (character) {
            style_refs_redirect_parents(styles.character, from, to);
        } else {
            style_refs_redirect_parents(styles.paragraph, from, to);
        }
        // The tagging of `from` goes to `to`, unless `to` has its own.
        using velmora_doc::styles::Styles;
        const auto old_tag = styles.export_tags.find(Styles::export_tag_key(from, character));
        if (old_tag != styles.export_tags.end()) {
            // The tag is copied out first because erasing the entry invalidates the iterator.
            // try_emplace then leaves a tag already stored for `to` untouched.
            velmora_doc::styles::ExportTag tag = old_tag->second;
            styles.export_tags.erase(old_tag);
            styles.export_tags.try_emplace(Styles::export_tag_key(to, character), std::move(tag));
        }
    }
    visit_style_refs(doc, kind, [&](std::string& field) { style_refs_rename_if(field, from, to); });
    // Runs after the visit, which may have made two mappings name `to`. With `Body` mapped to p
    // and then `Lead` to h1, redirecting `Body` to `Lead` yields `Lead` twice; p stays and h1 is
    // dropped.
    if (!character && !doc.xml->style_map.empty()) {
        // A style maps to one tag: the first mapping of `to` is kept.
        auto& map = doc.xml.make_mut().style_map;
        // Lives outside the lambda and is captured by reference, so the count of one holds even if
        // the algorithm copies its predicate.
        bool kept = false;
        std::erase_if(map, [&](const auto& mapping) {
            if (mapping.first != to) return false;
            if (kept) return true;
            kept = true;
            return false;
        });
    }
    // The test accepts every text, so each one the walker reaches gets its `rev` raised, including
    // those that don't name the style.
    story_walk::change_wanted(
        doc, [](const Story&) { return true; },
        [&](Story& story) { style_refs_redirect_text(story, kind, from, to); });
}

// Does not check `to`; refused_style_name is the test for that. The styles are renamed before the
// references, so no style named `from` is left when the parents are redirected, and its children
// simply take `to`.
void rename_style(Document& doc, StyleKind kind, std::string_view from, std::string_view to) {
    velmora_doc::styles::Styles& styles = doc.styles_mut();
    if (kind == StyleKind::Character) {
        for (auto& style : styles.character) style_refs_rename_if(style.name, from, to);
    } else {
        for (auto& style : styles.paragraph) style_refs_rename_if(style.name, from, to);
    }
    redirect_style_refs(doc, kind, from, to);
}

bool refused_style_name(const velmora_doc::styles::Styles& styles, StyleKind kind, std::string_view name) {
    // True means the name can't be used. A leading bracket is kept for built-in styles, the same
    // mark by which style_refs_delete refuses to delete one.
    if (name.empty() || name.starts_with('[')) return true;
    // Only styles of the same kind are compared, so a character style may carry the name of a
    // paragraph style.
    if (kind == StyleKind::Character) {
        return find_style<velmora_doc::styles::CharacterStyle>(styles.character, name) != nullptr;
    }
    return find_style<velmora_doc::styles::ParagraphStyle>(styles.paragraph, name) != nullptr;
}

// --- deleting styles ---------------------------------------------------------------

namespace {

Result style_refs_delete(Session& session, const base::json::Value& params, StyleKind kind) {
    const bool character = kind == StyleKind::Character;
    const std::string_view command = character ? "style.character.delete" : "style.paragraph.delete";
    const std::string_view noun = character ? "character" : "paragraph";
    const auto name_param = str_param(params, "name");
    if (!name_param || name_param->empty()) return std::unexpected(bad(command, "missing name"));
    const std::string name(*name_param);
    // The default replacement is itself a bracketed built-in. The bracket rule below applies to
    // the deleted style only, so built-ins are allowed here.
    const std::string replacement(str_param(params, "replaceWith").value_or(character ? "[None]" : "[Basic Paragraph]"));
    if (name.starts_with('[')) return std::unexpected(bad(command, "built-in styles can't be deleted"));
    // With equal names the redirect would change nothing, and the erase would then leave every
    // reference naming a style that is gone.
    if (replacement == name) return std::unexpected(bad(command, "`replaceWith` can't be the deleted style"));

    std::uint64_t changed_texts = 0;
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const velmora_doc::styles::Styles& styles = *doc.styles;
        const auto exists = [&](std::string_view wanted) {
            return character ? find_style<velmora_doc::styles::CharacterStyle>(styles.character, wanted) != nullptr
                             : find_style<velmora_doc::styles::ParagraphStyle>(styles.paragraph, wanted) != nullptr;
        };
        // Both names are checked before the first write. The default replacement is checked as
        // well, so the command fails if the document has no such style.
        for (const std::string& wanted : {name, replacement}) {
            if (!exists(wanted)) return std::unexpected(bad(command, fmt::format("no {} style `{}`", noun, wanted)));
        }
        // The paragraphs or runs that take the replacement, nested texts included, for the reply.
        for (const auto& entry : doc.stories) {
            (void)story_walk::any_wanted(*entry.value, [&](const velmora_doc::story::Story& text) {
                if (character) {
                    for (std::size_t i = 0; i < text.chars.size(); ++i) {
                        // The comparison adds 1 for a match and 0 otherwise. The count has to come
                        // before the redirect, after which no run names the deleted style.
                        changed_texts += text.chars[i]->format().style == name;
                    }
                } else {
                    for (std::size_t i = 0; i < text.paras.size(); ++i) changed_texts += text.paras[i]->style == name;
                }
                // Answering false for every text keeps the walk going to the end; the walk is used
                // for its counting, so its result is dropped.
                return false;
            });
        }
        // The replacement keeps its own tagging: the deleted style's does not pass to it.
        doc.styles_mut().export_tags.erase(velmora_doc::styles::Styles::export_tag_key(name, character));
        // Must come before the erase below, since the redirect reads the deleted style's parent to
        // pass it on to a replacement that was based on it.
        redirect_style_refs(doc, kind, name, replacement);
        velmora_doc::styles::Styles& changed = doc.styles_mut();
        if (character) {
            // Removes every style of the name, so a duplicate can't survive its namesake.
            erase_if(changed.character, [&](const auto& style) { return style.name == name; });
        } else {
            erase_if(changed.paragraph, [&](const auto& style) { return style.name == name; });
        }
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    // Text that used the style now looks as the replacement makes it: the reply says which and how much.
    if (changed_texts == 0) return base::json::Value();
    // With three paragraphs changed, the reply holds `replacedWith` and `paragraphs` 3. References
    // changed only in styles or options are not counted, so such a delete gives an empty reply.
    return base::json::Value(base::json::Object{{"replacedWith", base::json::Value(replacement)},
                                                {character ? "runs" : "paragraphs", base::json::Value(changed_texts)}});
}

}  // namespace

Result delete_para(Session& session, const base::json::Value& params) {
    return style_refs_delete(session, params, StyleKind::Paragraph);
}

Result delete_char(Session& session, const base::json::Value& params) {
    return style_refs_delete(session, params, StyleKind::Character);
}

}  // namespace velmora_engine::cmd::style
