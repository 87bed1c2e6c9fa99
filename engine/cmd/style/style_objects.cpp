// Object styles (applying and creating them), the export tagging of
// paragraph and character styles, and composite font definitions.
#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.hpp"
#include "base/utf8.hpp"
#include "doc/item/item.hpp"
#include "doc/style/styles.hpp"
#include "engine/cmd/style/style.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::style {

using base::json::Value;
using velmora_doc::styles::ObjectStyle;
using velmora_doc::styles::Styles;

// --- object styles -------------------------------------------------------------------

Result apply_object(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "style.object.apply";
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(kCommand, "missing name"));
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const ObjectStyle* found = find_style<ObjectStyle>(state->doc->styles->object, *name);
    if (!found) return std::unexpected(bad(kCommand, fmt::format("no object style `{}`", *name)));
    // Copied by value, so the edit does not depend on a pointer into the state that it is about to
    // change.
    const ObjectStyle style = *found;
    auto ids = targets(session, params);
    // The style is looked up before the targets, so an unknown name is the error reported when
    // both are wrong.
    if (!ids) return std::unexpected(ids.error());

    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        std::vector<StoryId> stories;
        for (const ItemId id : *ids) {
            velmora_doc::item::Item* item = doc.item_mut(id);
            if (!item) continue;
            // The name is recorded even when the style sets nothing else. The parts below are
            // optional: one the style does not hold leaves the item's own value as it was, so
            // applying a style with only a fill keeps the old stroke.
            item->object_style = style.name;
            if (style.fill) item->fill = *style.fill;
            if (style.stroke) item->stroke = *style.stroke;
            if (auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) {
                if (style.text_frame) frame->options = *style.text_frame;
                // Collected for every targeted text frame, whether or not the style has frame
                // options. Frames with the same story add its id more than once, which only sets
                // the same paragraph style again.
                stories.push_back(frame->story);
            }
        }
        if (style.paragraph_style) {
            for (const StoryId id : stories) {
                velmora_doc::story::Story* story = doc.story_mut(id);
                if (!story) continue;
                // The range is the whole story, so paragraphs outside the targeted frames are
                // restyled too if they belong to the same story.
                story->format_paras(0, story->text.size(),
                                    [&](velmora_doc::story::ParaFormat& format) { format.style = *style.paragraph_style; });
            }
        }
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return Value();
}

Result create_object(Session& session, const Value& params) {
    const std::string wanted(str_param(params, "name").value_or("Object Style 1"));
    ObjectStyle style;
    // Only an explicit false turns this off; an absent parameter compares unequal and so reads the
    // selection. In that case an active document is required at once.
    if (bool_param(params, "fromSelection") != std::optional<bool>(false)) {
        const DocState* state = session.active_doc();
        if (!state) return std::unexpected(EngineError::no_document());
        const auto& items = state->selection.items;
        // Only the first selected item is the model. An empty selection is not an error: the style
        // is then built from the parameters alone.
        const velmora_doc::item::Item* item = items.empty() ? nullptr : state->doc->item(items.front());
        if (item) {
            style.fill = *item->fill;
            style.stroke = *item->stroke;
            if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item->content)) {
                style.text_frame = frame->options;
            }
        }
    }
    // Runs after the selection is read, so a given `fill` wins. It replaces the copied fill as a
    // whole, with a fresh one that has only its swatch set, while a copied stroke stays.
    if (const auto fill = str_param(params, "fill")) {
        velmora_doc::item::Fill swatch_fill;
        swatch_fill.swatch = std::string(*fill);
        style.fill = swatch_fill;
    }
    if (const auto paragraph_style = str_param(params, "paragraphStyle")) {
        style.paragraph_style = std::string(*paragraph_style);
    }

    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        const auto& list = doc.styles->object;
        // The name is chosen inside the edit, against the very list the style is about to join.
        // `style` is captured by reference, so the reply below carries the final name, which
        // differs from the wanted one when that was taken.
        style.name = Styles::unique_name(
            [&](std::string_view name) { return find_style<ObjectStyle>(list, name) != nullptr; }, wanted);
        doc.styles_mut().object.push_back(style);
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    out.insert_or_assign("name", Value(style.name));
    return Value(std::move(out));
}

// --- export tagging ------------------------------------------------------------------

Result export_tag(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "style.exportTag";
    const auto name = str_param(params, "style");
    if (!name) return std::unexpected(bad(kCommand, "`style` required"));
    // Picks the list in which the style must exist and also goes into the key, so the two must
    // stay in step.
    const bool character = true_param(params, "character");
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const Styles& styles = *state->doc->styles;
    const bool exists = character ? find_style<velmora_doc::styles::CharacterStyle>(styles.character, *name) != nullptr
                                  : find_style<velmora_doc::styles::ParagraphStyle>(styles.paragraph, *name) != nullptr;
    if (!exists) return std::unexpected(bad(kCommand, fmt::format("no style `{}`", *name)));
    const std::string key = Styles::export_tag_key(*name, character);
    // Read as optionals to keep "not given" apart from "given as empty text": the first leaves
    // that half of the entry alone, the second clears it.
    const auto tag = str_param(params, "tag");
    const auto class_name = str_param(params, "class");

    velmora_doc::styles::ExportTag noted;
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        auto& tags = doc.styles_mut().export_tags;
        // Creates an empty entry when the key is new; the erase below removes it again if nothing
        // was filled in.
        velmora_doc::styles::ExportTag& entry = tags[key];
        // Each half is updated on its own. An entry with tag h1 and class lead, given only class
        // intro, becomes h1 with intro. With neither parameter the entry is unchanged and the
        // reply reports what it holds.
        if (tag) entry.tag = std::string(*tag);
        if (class_name) entry.class_name = std::string(*class_name);
        // Copied before the erase, which would leave `entry` dangling; the reply is built from
        // this copy after the edit.
        noted = entry;
        // An entry that says nothing (automatic tagging) is not kept.
        if (entry.tag.empty() && entry.class_name.empty()) tags.erase(key);
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    out.insert_or_assign("tag", Value(noted.tag));
    out.insert_or_assign("class", Value(noted.class_name));
    return Value(std::move(out));
}

// --- composite fonts -----------------------------------------------------------------

namespace {

// At most this many entries in one composite font.
constexpr std::size_t kMaxCompositeEntries = 1024;

// Accepts values above 0 up to and including 100. These are factors and not percentages, so 1
// means unchanged; NaN and infinity are refused by the first test.
bool composite_font_factor_ok(double factor) { return std::isfinite(factor) && factor > 0 && factor <= 100; }

// Decides whether a definition may enter the document; set_composite_font calls it before its
// edit, so a refused one changes nothing.
bool composite_font_valid(const velmora_doc::cjk::CompositeFont& font) {
    if (base::utf8::trim_white_space(font.name).empty()) return false;
    if (font.entries.empty() || font.entries.size() > kMaxCompositeEntries) return false;
    // At least one entry must have no characters of its own. It is the base entry that the
    // caller's error text speaks of, and a font made only of entries with characters is refused.
    if (std::ranges::none_of(font.entries, [](const auto& entry) { return entry.characters.empty(); })) return false;
    // Every entry has to pass, the base one included: one blank family or one zero scale refuses
    // the whole font. The baseline shift may be negative, from -100 to 100.
    return std::ranges::all_of(font.entries, [](const auto& entry) {
        return !base::utf8::trim_white_space(entry.family).empty() && composite_font_factor_ok(entry.relative_size) &&
               composite_font_factor_ok(entry.horizontal_scale) && composite_font_factor_ok(entry.vertical_scale) &&
               std::isfinite(entry.baseline_shift) && std::abs(entry.baseline_shift) <= 100;
    });
}

}  // namespace

Result list_composite_fonts(Session& session, const Value&) {
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    auto written = base::json::to_value(state->doc->styles->composite_fonts);
    // An internal error and not a bad-parameter one, since the data comes from the document and no
    // parameter is used.
    if (!written) return std::unexpected(EngineError::internal("style.compositeFont.list", written.error().text()));
    return std::move(*written);
}

Result set_composite_font(Session& session, const Value& params) {
    constexpr std::string_view kCommand = "style.compositeFont.set";
    // Parameters that are not an object are read as an empty one, so they take the same path
    // through the reader and the checks as an object with no fields.
    const Value given = params.is_object() ? params : Value(base::json::Object());
    auto font = base::json::read<velmora_doc::cjk::CompositeFont>(given);
    if (!font) return std::unexpected(bad(kCommand, font.error().text()));
    if (!composite_font_valid(*font)) {
        return std::unexpected(bad(kCommand, "invalid name, base entry, font, scale or baseline shift"));
    }
    auto edited = session.edit([&](Document& doc, Selection&) -> std::expected<void, EngineError> {
        auto& fonts = doc.styles_mut().composite_fonts;
        // The name is matched as it was read; trimming is used only in the test for a blank name.
        const auto found = std::ranges::find(fonts, font->name, &velmora_doc::cjk::CompositeFont::name);
        // A known name has its definition replaced as a whole, keeping its place in the list, with
        // no merging of old entries. A new name goes to the end.
        if (found != fonts.end()) {
            *found = *font;
        } else {
            fonts.push_back(*font);
        }
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    base::json::Object out;
    out.insert_or_assign("name", Value(font->name));
    return Value(std::move(out));
}

}  // namespace velmora_engine::cmd::style
