/*
 * Builds the commands that OK sends from the style dialogs and runs them through the app. The
 * request functions only read the dialog's flat fields: "p." and "c." keys become parameter
 * objects, and names, parents and replacements are put beside them. confirm_style_dialog picks the
 * path by dialog id, runs the command and returns its result. A paragraph style may need a second
 * command for its export tagging, which has to wait until the final style name is known. A
 * character style that fails is moved back into app.dialog, so a caller must not go on using the
 * dialog it passed in.
 */
#include "ui/dialogs/style/style_confirm.hpp"

#include <utility>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/dialogs/dialogs_app.hpp"
#include "ui/dialogs/style/delete_swatch.hpp"
#include "ui/state.hpp"

namespace velmora_ui::dialogs {
namespace {

using base::json::Object;
using base::json::Value;

// The entries that stand for "no parent". The requests below do not send them as basedOn: creating
// leaves the parameter out, editing sends null.
constexpr std::string_view kNoParagraphStyle = "[No Paragraph Style]";
constexpr std::string_view kNoCharacterStyle = "[None]";

// Stores a "p." setting: "group.member" goes into the object under "group"
// (made on first use; dropped when "group" holds something else).
void store_para_setting(Object& para, std::string_view rest, const Value& value) {
    // Only the first point splits: "ruleAbove.weight" with 2 gives {"ruleAbove": {"weight": 2}},
    // and a further point would stay in the member name.
    const std::size_t point = rest.find('.');
    if (point == std::string_view::npos) {
        para.insert_or_assign(std::string(rest), value);
        return;
    }
    const std::string group(rest.substr(0, point));
    Value* held = para.find(group);
    if (held == nullptr) held = &para.insert_or_assign(group, Value(Object{}));
    if (Object* members = held->if_object()) members->insert_or_assign(std::string(rest.substr(point + 1)), value);
}

std::string trimmed_text(const Dialog& dialog, std::string_view key) {
    return std::string(base::utf8::trim_white_space(dialog.s(key)));
}

}  // namespace

// Values go in as they are, nulls included, so a caller can tell a setting that was emptied from
// one that has no field. With `paragraph` false, "p." fields are skipped.
StyleSettings gather_style_settings(const Dialog& dialog, bool paragraph) {
    StyleSettings out;
    const Object* fields = dialog.fields.if_object();
    if (fields == nullptr) return out;
    for (const auto& [key, value] : *fields) {
        const std::string_view name = key;
        if (paragraph && name.starts_with("p."))
            store_para_setting(out.para, name.substr(2), value);
        else if (name.starts_with("c."))
            out.chars.insert_or_assign(std::string(name.substr(2)), value);
    }
    return out;
}

Object rule_edits(const Dialog& dialog) {
    Object out;
    const Object* fields = dialog.fields.if_object();
    if (fields == nullptr) return out;
    for (const std::string_view rule : {std::string_view("ruleAbove"), std::string_view("ruleBelow")}) {
        const std::string prefix = std::string(rule) + ".";
        Object members;
        for (const auto& [key, value] : *fields)
            if (std::string_view(key).starts_with(prefix)) members.insert_or_assign(key.substr(prefix.size()), value);
        // A rule without members gets no entry, so an empty result means that no rule member was
        // set; confirm_style_dialog relies on that.
        if (!members.empty()) out.insert_or_assign(std::string(rule), Value(std::move(members)));
    }
    return out;
}

StyleRequest paragraph_style_request(const Dialog& dialog) {
    StyleSettings settings = gather_style_settings(dialog, true);
    const std::string based_on = dialog.s("basedOn");
    Object params{{"para", Value(std::move(settings.para))}, {"chars", Value(std::move(settings.chars))}};
    if (dialog.b("new")) {
        const std::string name = trimmed_text(dialog, "rename");
        params.insert_or_assign("name", Value(name.empty() ? std::string("Paragraph Style 1") : name));
        if (!based_on.empty() && based_on != kNoParagraphStyle) params.insert_or_assign("basedOn", Value(based_on));
        return {"style.paragraph.create", Value(std::move(params))};
    }
    const std::string name = dialog.s("name");
    params.insert_or_assign("name", Value(name));
    // The no-parent entry sends null to detach the style, another name is sent as the parent, and
    // an empty text leaves the parameter out, so the request says nothing about the parent.
    if (based_on == kNoParagraphStyle)
        params.insert_or_assign("basedOn", Value());
    else if (!based_on.empty())
        params.insert_or_assign("basedOn", Value(based_on));
    // The typed name goes as it is: the command says what it makes of spaces.
    const std::string rename = dialog.s("rename");
    // The General section seeds "rename" with the current name, so an equal text means the user
    // did not rename.
    if (!rename.empty() && rename != name) params.insert_or_assign("rename", Value(rename));
    return {"style.paragraph.edit", Value(std::move(params))};
}

StyleRequest character_style_request(const Dialog& dialog) {
    Object chars = std::move(gather_style_settings(dialog, false).chars);
    const std::string rename = trimmed_text(dialog, "rename");
    const Value* parent = dialog.fields.find("basedOn");
    // A "basedOn" that holds no string counts as no choice at all.
    if (parent != nullptr && !parent->is_string()) parent = nullptr;
    if (dialog.b("new")) {
        // A new style inherits nothing it does not set: unset settings go unsent.
        Object set;
        for (auto& [key, value] : chars)
            if (!value.is_null()) set.insert_or_assign(key, std::move(value));
        Object params{{"name", Value(rename.empty() ? std::string("Character Style 1") : rename)},
                      {"chars", Value(std::move(set))}};
        // No parent, "[None]" and an empty choice all mean a style based on nothing.
        if (parent != nullptr && !parent->as_string().empty() && parent->as_string() != kNoCharacterStyle)
            params.insert_or_assign("basedOn", *parent);
        return {"style.character.create", Value(std::move(params))};
    }
    const std::string name = dialog.s("name");
    // Unlike on creation, nulls stay in: character_summary likewise reads a null field as a
    // setting taken away from the style.
    Object params{{"name", Value(name)}, {"chars", Value(std::move(chars))}};
    if (parent != nullptr)
        params.insert_or_assign("basedOn", parent->as_string() == kNoCharacterStyle ? Value() : *parent);
    if (!rename.empty() && rename != name) params.insert_or_assign("rename", Value(rename));
    return {"style.character.edit", Value(std::move(params))};
}

std::optional<StyleRequest> export_tag_request(const Dialog& dialog, std::string_view style) {
    // The presence of the field decides, not its text: an empty tag is still sent, and
    // "[Automatic]" is sent as an empty one.
    if (dialog.fields.find("x.tag") == nullptr) return std::nullopt;
    std::string tag = dialog.s("x.tag");
    if (tag == "[Automatic]") tag.clear();
    return StyleRequest{"style.exportTag", Value(Object{{"style", Value(std::string(style))},
                                                        {"tag", Value(std::move(tag))},
                                                        {"class", Value(dialog.s("x.class"))}})};
}

StyleRequest delete_style_request(const Dialog& dialog, bool paragraph) {
    std::string replacement = dialog.s("replaceWith");
    if (replacement.empty()) replacement = paragraph ? "[Basic Paragraph]" : std::string(kNoCharacterStyle);
    return {paragraph ? "style.paragraph.delete" : "style.character.delete",
            Value(Object{{"name", Value(dialog.s("name"))}, {"replaceWith", Value(std::move(replacement))}})};
}

std::optional<std::expected<Value, std::string>> confirm_style_dialog(DialogsApp& app, Dialog& dialog) {
    if (dialog.id == "paragraphStyleOptions") {
        StyleRequest request = paragraph_style_request(dialog);
        const bool creating = (request.command == "style.paragraph.create");
        // Read before the parameters are moved into run(), since the rename is needed afterwards
        // to address the tagging.
        std::string final_name = creating ? std::string() : dialog.s("name");
        if (!creating)
            if (const Value* renamed = request.params.find("rename")) final_name = renamed->as_string();
        auto result = app.run(request.command, std::move(request.params));
        // Errors close the dialog; their text is in the status message.
        if (!result) return result;
        if (creating) {
            const Value* made = result->find("name");
            // A created style is tagged under the name the command reports, which need not be the
            // typed one.
            final_name = made != nullptr && made->is_string() ? made->as_string() : std::string();
        }
        if (auto tag = export_tag_request(dialog, final_name)) {
            auto tagged = app.run(tag->command, std::move(tag->params));
            if (!tagged) return tagged;
        }
        return result;
    }
    if (dialog.id == "characterStyleOptions") {
        StyleRequest request = character_style_request(dialog);
        auto result = app.run(request.command, std::move(request.params));
        if (!result) {
            // Both fields must be set before the move. The General section is the one that draws
            // "status", so the dialog has to reopen there for the error to be seen.
            dialog.set_field("status", Value(result.error()));
            dialog.set_field("section", Value("general"));
            app.dialog = std::move(dialog);
        }
        return result;
    }
    if (dialog.id == "deleteParagraphStyle" || dialog.id == "deleteCharacterStyle") {
        StyleRequest request = delete_style_request(dialog, dialog.id == "deleteParagraphStyle");
        return app.run(request.command, std::move(request.params));
    }
    if (dialog.id == "deleteSwatch") {
        StyleRequest request = delete_swatch_request(dialog);
        return app.run(request.command, std::move(request.params));
    }
    if (dialog.id == "paragraphRules") {
        Object edits = rule_edits(dialog);
        // A null result still counts as handled and successful; no command runs when no rule
        // member was touched.
        if (edits.empty()) return Value();
        return app.run("type.para", Value(Object{{"attrs", Value(std::move(edits))}}));
    }
    return std::nullopt;
}

}  // namespace velmora_ui::dialogs
