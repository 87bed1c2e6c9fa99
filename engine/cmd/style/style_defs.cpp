// Defining paragraph and character styles: creating them (also from the
// formatting at the selection), editing their attributes, parents and names,
// and moving them between style groups (a rename of each style).
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/edit_key.hpp"
#include "doc/attrs/para_edit.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/cmd/text/text.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/reach.hpp"

namespace velmora_engine::cmd::style {

using base::json::Value;
using velmora_doc::attrs::CharAttrs;
using velmora_doc::attrs::CharProps;
using velmora_doc::attrs::ParaAttrs;
using velmora_doc::attrs::ParaProps;
using velmora_doc::styles::CharacterStyle;
using velmora_doc::styles::ParagraphStyle;
using velmora_doc::styles::Styles;

namespace {

// The attribute object under `key` ("para" or "chars"), each entry passed in
// key order to `set`: absent or null reads as no attributes.
template <class Attrs>
std::expected<Attrs, EngineError> style_defs_read_attrs(
    const Value& params, std::string_view key, std::string_view command,
    const std::function<std::expected<void, std::string>(Attrs&, const std::string&, const Value&)>& set) {
    // Starts with nothing set, so only the entries named in the call end up in the result. The
    // callers rely on that: merged into a style, the result changes the given attributes and
    // leaves the rest.
    Attrs attrs;
    // Parameters that are not an object count as having no entry under `key`. Anything present
    // that is neither null nor an object is an error: "chars" given as 5 answers "chars must be an
    // object of attributes".
    const Value* given = params.is_object() ? params.find(key) : nullptr;
    if (!given || given->is_null()) return attrs;
    const base::json::Object* object = given->if_object();
    if (!object) return std::unexpected(bad(command, fmt::format("{} must be an object of attributes", key)));
    for (const auto& [name, value] : *object) {
        // The first entry that `set` refuses ends the read, and the attributes gathered so far are
        // dropped. The message is prefixed with `key`, so the caller can tell a bad "para" entry
        // from a bad "chars" one.
        if (auto done = set(attrs, name, value); !done) {
            return std::unexpected(bad(command, fmt::format("{}: {}", key, done.error())));
        }
    }
    return attrs;
}

// The read and the fit check are one step for the handlers below, so attributes that reach a style
// from the parameters have passed both.
std::expected<CharAttrs, EngineError> style_defs_read_chars(const Value& params, std::string_view command) {
    auto read = style_defs_read_attrs<CharAttrs>(
        params, "chars", command,
        [](CharAttrs& attrs, const std::string& key, const Value& value) -> std::expected<void, std::string> {
            if (auto set = attrs.set_json(key, value); !set) return std::unexpected(set.error().text());
            return {};
        });
    if (read) {
        // Checked once over the finished set rather than entry by entry. Absent or null "chars"
        // gives an empty set, which passes through the same check.
        if (auto fits = reach::char_attrs_fit(*read); !fits) return std::unexpected(bad(command, fits.error()));
    }
    return read;
}

// `current` selects the mode. Null, as when creating, reads each entry on its own. When editing it
// holds the style's resolved properties, and entries are read over them, so a partly given value
// has something to build on. It is used only during this call and is not kept.
std::expected<ParaAttrs, EngineError> style_defs_read_para(const Value& params, std::string_view command,
                                                          const ParaProps* current) {
    auto read = style_defs_read_attrs<ParaAttrs>(
        params, "para", command,
        [current](ParaAttrs& attrs, const std::string& key, const Value& value) -> std::expected<void, std::string> {
            // An edit changes a rule field by field: only an object says which.
            if (current && !value.is_object()) {
                // The key is normalized first because callers may spell it in more than one way,
                // while the error quotes it as given. A null rule counts as a non-object too: it
                // is refused when editing, but goes on to `set_json` when creating.
                const std::string normalized = velmora_doc::attrs::normalize_key(key);
                if (normalized == "ruleabove" || normalized == "rulebelow") {
                    return std::unexpected(fmt::format("{}: not an object", key));
                }
            }
            auto set = current ? velmora_doc::attrs::set_json_over(attrs, key, value, *current)
                               : velmora_doc::attrs::set_json(attrs, key, value);
            if (!set) return std::unexpected(set.error().text());
            return {};
        });
    if (read) {
        if (auto fits = reach::para_attrs_fit(*read); !fits) return std::unexpected(bad(command, fits.error()));
    }
    return read;
}

// What the selection's "type.selectionAttrs" answer holds under `key`, read
// as complete resolved properties; none when it does not read.
template <class Props>
std::optional<Props> style_defs_selection_props(const Value& answer, std::string_view key) {
    // A missing member and one that can't be read both give none, so the caller can capture the
    // paragraph half and the character half independently of each other.
    const Value* member = answer.is_object() ? answer.find(key) : nullptr;
    if (!member) return std::nullopt;
    auto read = base::json::read<Props>(*member);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// Tells whether a name is taken. It serves both as the test for `Styles::unique_name` and as the
// check that a parent exists.
bool style_defs_para_exists(const Styles& styles, std::string_view name) {
    return find_style<ParagraphStyle>(styles.paragraph, name) != nullptr;
}

bool style_defs_char_exists(const Styles& styles, std::string_view name) {
    return find_style<CharacterStyle>(styles.character, name) != nullptr;
}

}  // namespace

// --- paragraph styles ----------------------------------------------------------------

Result create_para(Session& session, const Value& params) {
    // Everything that can be refused from the parameters and the open document is checked before
    // `session.edit` starts. Inside the edit only the name and the parent remain, because they
    // depend on the styles being edited.
    constexpr std::string_view kCommand = "style.paragraph.create";
    const std::string wanted(str_param(params, "name").value_or("Paragraph Style 1"));
    auto para = style_defs_read_para(params, kCommand, nullptr);
    if (!para) return std::unexpected(para.error());
    auto chars = style_defs_read_chars(params, kCommand);
    if (!chars) return std::unexpected(chars.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    // A fill is judged against a document, so this has to wait until an active one is known. The
    // attribute reads above need none and report their errors first.
    if (auto fill = text::validate_char_fill(*state->doc, *chars, kCommand); !fill) {
        return std::unexpected(fill.error());
    }
    if (true_param(params, "fromSelection")) {
        // The selection's failures are not reported: the style is then made
        // from the parameters alone.
        const Result answer = text::selection_attrs(session, Value(base::json::Object()));
        if (answer && !answer->is_null()) {
            // Each half is captured only if it reads. If "para" reads and "chars" does not, the
            // style gets the selection's paragraph attributes and just the character attributes
            // given in the call.
            if (auto props = style_defs_selection_props<ParaProps>(*answer, "para")) {
                const std::reference_wrapper<const ParaProps> one[] = {std::cref(*props)};
                ParaAttrs captured = ParaProps::common(one);
                // The call's attributes are merged last, so they win over what the selection
                // holds. Reversing the merge would let the selection override explicit parameters.
                captured.merge(*para);
                *para = std::move(captured);
            }
            if (auto props = style_defs_selection_props<CharProps>(*answer, "chars")) {
                const CharProps* one[] = {&*props};
                CharAttrs captured = CharProps::common(one);
                captured.merge(*chars);
                *chars = std::move(captured);
            }
        }
    }
    const std::optional<std::string_view> based_on = str_param(params, "basedOn");
    const std::optional<std::string_view> next_style = str_param(params, "nextStyle");

    // Filled inside the edit and read after it: the name really used can differ from the one asked
    // for, and the answer has to report it.
    std::string made;
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const Styles& styles = *doc.styles;
        // If "Body" is asked for and a paragraph style "Body" exists, the request does not fail;
        // the new style gets another, free name. `wanted` is used as it stands only when it is
        // free.
        made = Styles::unique_name([&](std::string_view name) { return style_defs_para_exists(styles, name); }, wanted);
        // The parent is looked up before the new style is appended, so a style can't name itself
        // as its parent. Naming one that does not exist yet is refused.
        if (based_on && !style_defs_para_exists(styles, *based_on)) {
            return std::unexpected(bad(kCommand, fmt::format("no style `{}`", *based_on)));
        }
        ParagraphStyle style;
        style.name = made;
        if (based_on) style.based_on = std::string(*based_on);
        if (next_style) style.next_style = std::string(*next_style);
        style.para = std::move(*para);
        style.chars = std::move(*chars);
        // The shared styles are opened for writing only after the checks on the const view have
        // passed, and that view is not read again afterwards.
        doc.styles_mut().paragraph.push_back(std::move(style));
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    out.insert_or_assign("name", Value(made));
    return Value(std::move(out));
}

// Character attributes are read before the edit, but paragraph attributes inside it, because they
// are read over the style's present values. The order within the edit matters: parent check,
// attribute read, rename checks, then the writes, with the rename last.
Result edit_para(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "style.paragraph.edit";
    const auto name_param = str_param(params, "name");
    if (!name_param) return std::unexpected(bad(kCommand, "missing name"));
    const std::string name(*name_param);
    auto chars = style_defs_read_chars(params, kCommand);
    if (!chars) return std::unexpected(chars.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (auto fill = text::validate_char_fill(*state->doc, *chars, kCommand); !fill) {
        return std::unexpected(fill.error());
    }
    const std::optional<std::string_view> rename = str_param(params, "rename");
    // Kept as a raw value because absent and null differ: absent leaves the parent alone, null
    // removes it and a string sets it.
    const Value* based_on = params.find("basedOn");

    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const Styles& styles = *doc.styles;
        if (based_on && based_on->is_string()) {
            const std::string& parent = based_on->as_string();
            // No style may become its own ancestor. With B based on A, giving A the parent B is
            // refused, since A is found in B's chain. Comparing `parent` with `name` first catches
            // a style based directly on itself.
            const auto chain = styles.para_chain(parent);
            if (parent == name ||
                std::ranges::any_of(chain, [&](const ParagraphStyle* style) { return style->name == name; })) {
                return std::unexpected(bad(kCommand, "based-on would create a cycle"));
            }
        }
        // Resolved through the parents the style has now, before "basedOn" is applied further
        // down. A call that changes both the parent and a rule therefore reads the rule over the
        // values from the old parent.
        const ParaProps current = styles.resolve_para_style(name).first;
        auto para = style_defs_read_para(params, kCommand, &current);
        if (!para) return std::unexpected(para.error());
        // A new name is refused as a character style's is: one that is empty,
        // looks built in or is taken would leave two styles of one name.
        const bool renaming = rename && *rename != name;
        // A built-in style keeps its name: defaults, new frames and deleting
        // without a replacement rely on it.
        if (renaming && name.starts_with('[')) {
            return std::unexpected(bad(kCommand, fmt::format("`{}` is built in and can't be renamed", name)));
        }
        // `renaming` is tested first: it is true only when a rename was given and differs from the
        // present name. That makes `*rename` valid here, and sending the style's own name back is
        // not refused as taken.
        if (renaming && refused_style_name(styles, StyleKind::Paragraph, *rename)) {
            return std::unexpected(bad(kCommand, fmt::format("can't rename to `{}`", *rename)));
        }
        auto& list = doc.styles_mut().paragraph;
        const auto found = std::ranges::find(list, name, &ParagraphStyle::name);
        // The style's existence is settled here, after the checks above but before the first
        // write, so an unknown name changes nothing.
        if (found == list.end()) return std::unexpected(bad(kCommand, fmt::format("no style `{}`", name)));
        found->para.merge(*para);
        found->chars.merge(*chars);
        if (based_on && based_on->is_null()) found->based_on.reset();
        if (based_on && based_on->is_string()) found->based_on = based_on->as_string();
        // The rename comes last because the lookup and the writes above work under the old name.
        // `found` must not be used after it, as `rename_style` works on the document's styles
        // itself.
        if (renaming) rename_style(doc, StyleKind::Paragraph, name, *rename);
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value();
}

// --- character styles ----------------------------------------------------------------

Result create_char(Session& session, const Value& params) {
    // Works like its paragraph counterpart, except that the selection is read from its first
    // target only and a failure to read its format is returned to the caller. With no target at
    // all, the style is made from the parameters alone.
    constexpr std::string_view kCommand = "style.character.create";
    const std::string wanted(str_param(params, "name").value_or("Character Style 1"));
    auto chars = style_defs_read_chars(params, kCommand);
    if (!chars) return std::unexpected(chars.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (auto fill = text::validate_char_fill(*state->doc, *chars, kCommand); !fill) {
        return std::unexpected(fill.error());
    }
    if (true_param(params, "fromSelection")) {
        const std::vector<text::Target> targets = text::format_targets(session);
        if (!targets.empty()) {
            auto format = text::effective_char_format(session, targets.front());
            if (!format) return std::unexpected(format.error());
            // The character style on the text comes first and the local overrides go on top. If
            // the style fills with one swatch and the text is overridden with another, the new
            // style gets the override's swatch, as the text shows it.
            CharAttrs captured = state->doc->styles->char_style_attrs(format->style);
            captured.merge(format->over);
            // The parameters' attributes again, on the captured ones: null
            // now removes a captured attribute.
            if (const base::json::Object* given = params.find("chars") ? params.find("chars")->if_object() : nullptr) {
                // Replaying the raw entries is needed because the parsed `chars` holds only what
                // is set: a null leaves no trace there, so merging it could not remove anything
                // from `captured`.
                for (const auto& [key, value] : *given) {
                    if (auto set = captured.set_json(key, value); !set) {
                        return std::unexpected(bad(kCommand, fmt::format("chars: {}", set.error().text())));
                    }
                }
            }
            *chars = std::move(captured);
        }
    }
    std::optional<std::string> parent;
    // "[None]" means no parent, the same as leaving "basedOn" out, so it is never looked up among
    // the styles.
    if (const auto based_on = str_param(params, "basedOn"); based_on && *based_on != "[None]") {
        parent = std::string(*based_on);
    }

    std::string made;
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const Styles& styles = *doc.styles;
        if (parent && !style_defs_char_exists(styles, *parent)) {
            return std::unexpected(bad(kCommand, fmt::format("no character style `{}`", *parent)));
        }
        made = Styles::unique_name([&](std::string_view name) { return style_defs_char_exists(styles, name); }, wanted);
        CharacterStyle style;
        style.name = made;
        style.based_on = parent;
        style.chars = std::move(*chars);
        doc.styles_mut().character.push_back(std::move(style));
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    out.insert_or_assign("name", Value(made));
    return Value(std::move(out));
}

// The parameters are turned into four pieces before the edit: attributes to set, keys to clear, a
// new name and a parent change. The edit then checks the parent and the name, finds the style and
// applies the pieces in that order, renaming last.
Result edit_char(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "style.character.edit";
    const auto name_param = str_param(params, "name");
    if (!name_param) return std::unexpected(bad(kCommand, "missing name"));
    const std::string name(*name_param);
    // "[None]" stands for having no character style, here and as a "basedOn" value, so it has no
    // attributes of its own to change.
    if (name == "[None]") return std::unexpected(bad(kCommand, "[None] can't be edited"));
    auto chars = style_defs_read_chars(params, kCommand);
    if (!chars) return std::unexpected(chars.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    if (auto fill = text::validate_char_fill(*state->doc, *chars, kCommand); !fill) {
        return std::unexpected(fill.error());
    }
    std::vector<std::string> cleared;
    if (const base::json::Object* given = params.find("chars") ? params.find("chars")->if_object() : nullptr) {
        for (const auto& [key, value] : *given) {
            // A null entry asks for the attribute to be removed from the style. Merging `chars`
            // can't express that, so these keys are remembered and applied separately after the
            // merge.
            if (value.is_null()) cleared.push_back(key);
        }
    }
    std::optional<std::string> new_name;
    if (const auto rename = str_param(params, "rename"); rename && *rename != name) {
        // The trimmed name is what gets checked and stored: " Strong " becomes "Strong".
        new_name = std::string(base::utf8::trim_white_space(*rename));
    }
    // The parent: absent leaves it; none removes it; a name sets it.
    const Value* based_on = params.find("basedOn");
    // The outer optional says whether to change the parent, the inner one what to. Empty outside
    // leaves it alone, empty inside removes it, and a name inside sets it.
    std::optional<std::optional<std::string>> parent;
    if (based_on) {
        if (based_on->is_null() || (based_on->is_string() && based_on->as_string() == "[None]")) {
            parent.emplace();
        } else if (based_on->is_string()) {
            parent.emplace(based_on->as_string());
        } else {
            return std::unexpected(bad(kCommand, "`basedOn` is a style name or null"));
        }
    }

    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const Styles& styles = *doc.styles;
        // Only a named parent needs checking; removing one can't point at a missing style or close
        // a loop.
        if (parent && *parent) {
            const std::string& wanted = **parent;
            if (!style_defs_char_exists(styles, wanted)) {
                return std::unexpected(bad(kCommand, fmt::format("no character style `{}`", wanted)));
            }
            const auto chain = styles.char_chain(wanted);
            // The chain of the wanted parent must not pass through the style being edited, or the
            // style would inherit from itself.
            if (wanted == name ||
                std::ranges::any_of(chain, [&](const CharacterStyle* style) { return style->name == name; })) {
                return std::unexpected(bad(kCommand, "based-on would create a cycle"));
            }
        }
        if (new_name && refused_style_name(styles, StyleKind::Character, *new_name)) {
            return std::unexpected(bad(kCommand, fmt::format("can't rename to `{}`", *new_name)));
        }
        auto& list = doc.styles_mut().character;
        const auto found = std::ranges::find(list, name, &CharacterStyle::name);
        if (found == list.end()) return std::unexpected(bad(kCommand, fmt::format("no character style `{}`", name)));
        found->chars.merge(*chars);
        // The result is ignored because the same key and null were already accepted when `chars`
        // was read.
        for (const std::string& key : cleared) (void)found->chars.set_json(key, Value());
        if (parent) found->based_on = *parent;
        // Runs after the other writes, since `found` was looked up by the old name and is not to
        // be used once the styles are renamed.
        if (new_name) rename_style(doc, StyleKind::Character, name, *new_name);
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value();
}

// --- style groups --------------------------------------------------------------------

Result group_styles(Session& session, const Value& params) {
    // Groups have no record of their own here: a style's group is the part of its name before the
    // last slash, so moving a style means giving it a new name.
    constexpr std::string_view kCommand = "style.group";
    const std::string_view kind_name = str_param(params, "kind").value_or("paragraph");
    if (kind_name != "paragraph" && kind_name != "character") {
        return std::unexpected(bad(kCommand, fmt::format("unknown kind `{}`", kind_name)));
    }
    const StyleKind kind = kind_name == "character" ? StyleKind::Character : StyleKind::Paragraph;
    std::vector<std::string> names;
    // A missing or non-array "names" gives an empty list, and entries that are not strings are
    // passed over. With nothing to move the call still succeeds and answers with an empty
    // "renamed" object.
    if (const Value* given = params.is_object() ? params.find("names") : nullptr; given && given->is_array()) {
        for (const Value& name : given->as_array()) {
            if (name.is_string()) names.push_back(name.as_string());
        }
    }
    // Outer slashes are dropped so that joining adds exactly one: "/Heads/" becomes "Heads". A
    // group that is empty, absent or only slashes moves the styles out of their groups.
    std::string_view group = str_param(params, "group").value_or("");
    while (group.starts_with('/')) group.remove_prefix(1);
    while (group.ends_with('/')) group.remove_suffix(1);

    base::json::Object renamed;
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        for (const std::string& name : names) {
            if (name.starts_with('[')) return std::unexpected(bad(kCommand, fmt::format("`{}` is built in", name)));
            // Reads `doc.styles` afresh at each call instead of holding a reference, because
            // earlier turns of the loop have already renamed styles.
            const auto exists = [&](std::string_view wanted) {
                return kind == StyleKind::Character ? style_defs_char_exists(*doc.styles, wanted)
                                                    : style_defs_para_exists(*doc.styles, wanted);
            };
            // Names are matched as they stand at this turn. One listed twice is no longer found
            // the second time if its first turn renamed it, and the call then answers with this
            // error.
            if (!exists(name)) return std::unexpected(bad(kCommand, fmt::format("no style `{}`", name)));
            // Only the last part of the name survives the move. With the group "Chapters",
            // "Book/Heads/H1" becomes "Chapters/H1"; with no group it becomes "H1".
            const std::size_t slash = name.rfind('/');
            const std::string_view leaf =
                slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
            const std::string target = group.empty() ? std::string(leaf) : fmt::format("{}/{}", group, leaf);
            // A style already in place must be skipped before `unique_name` runs, which would find
            // the style's own name taken and rename it needlessly.
            if (target == name) continue;
            // Moving "A/Body" and "B/Body" into "C" gives the first "C/Body"; the second finds
            // that taken and gets a different free name.
            const std::string unique = Styles::unique_name(exists, target);
            rename_style(doc, kind, name, unique);
            // Maps the old name to the one really given, so the caller can follow each style.
            // Styles that were already in place are not listed.
            renamed.insert_or_assign(name, Value(unique));
        }
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    out.insert_or_assign("renamed", Value(std::move(renamed)));
    return Value(std::move(out));
}

}  // namespace velmora_engine::cmd::style
