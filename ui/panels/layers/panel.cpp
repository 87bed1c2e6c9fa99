// The Layers panel body: layer rows with their item rows, the rename of an
// item in place, and the footer.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui-kit/context.hpp"
#include "ui-kit/keys.hpp"
#include "ui-kit/probe.hpp"
#include "ui/panels/panels_app.hpp"
#include "ui/state.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/chrome/paint.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/icons.hpp"
#include "ui/panels/layers/layers.hpp"
#include "ui/panels/layers/rows.hpp"
#include "ui/theme.hpp"

namespace velmora_ui::panels::layers {

namespace {

using base::json::Array;
using base::json::Object;
using velmora_doc::ids::ItemId;
using velmora_doc::ids::LayerId;

constexpr float kLayerRowHeight = 24;
constexpr std::size_t kLayersExcerptChars = 24;

// What the panel keeps between frames, for the life of the interface.
struct LayersMemory {
    // Holds an entry once a layer's triangle is clicked or a selection opens it; a layer without
    // one is expanded while it is the active layer.
    std::map<LayerId, bool> open;
    // The top-level selection of the frame before; absent at first, so the first frame counts as a
    // change.
    std::optional<std::vector<std::uint64_t>> revealed;
    // The item being renamed and the text in its field; absent when no rename is under way.
    std::optional<std::pair<std::uint64_t, std::string>> rename;
    // Set once the rename field has been active. Until then an inactive field means that focus has
    // not arrived yet, not that the user has left it.
    bool rename_focused = false;
};

// A story's marker characters and controls count as spaces in a label.
bool layers_label_space(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) || base::utf8::is_white_space(c);
}

// Reads the words of a story's text one at a time, never further than asked.
class LayersStoryWords {
public:
    // Keeps a reference, so the text must outlive the reader.
    explicit LayersStoryWords(const velmora_doc::story::ChunkedText& text) : text_(text) {}
    // The next word, at most `most` characters of it (`cut` tells whether it
    // was longer); none at the end of the text.
    std::optional<std::string> next(std::size_t most, bool& cut) {
        cut = false;
        std::size_t length = 0;
        while (at_ < text_.size()) {
            const char32_t c = text_.char_at(at_, &length);
            if (!layers_label_space(c)) break;
            // Moves on by at least one byte, so a character reported with length 0 cannot stall
            // the loop.
            at_ += std::max<std::size_t>(length, 1);
        }
        if (at_ >= text_.size()) return std::nullopt;
        std::string word;
        std::size_t chars = 0;
        while (at_ < text_.size()) {
            const std::size_t start = at_;
            const char32_t c = text_.char_at(at_, &length);
            if (layers_label_space(c)) break;
            at_ += std::max<std::size_t>(length, 1);
            // The rest of a long word is still read but not stored, so the next call starts at the
            // following word and not in the middle of this one.
            if (chars == most) {
                cut = true;
                continue;
            }
            word += text_.substr(start, at_);
            ++chars;
        }
        return word;
    }

private:
    const velmora_doc::story::ChunkedText& text_;
    std::size_t at_ = 0;
};

// Joins whole words with single spaces while they fit in 24 characters. "The quick brown fox
// jumps" grows through 3, 9, 15 and 19 characters; "jumps" would make 25, so the label is "<The
// quick brown fox…>". A missing story or one without words gives the plain description.
std::string layers_text_frame_label(const velmora_doc::Document& doc, velmora_doc::ids::StoryId story_id) {
    const velmora_doc::story::Story* story = doc.story(story_id);
    if (story == nullptr) return "<text frame>";
    LayersStoryWords words(story->text);
    bool cut = false;
    // One character past the excerpt tells a longer first word.
    std::optional<std::string> first = words.next(kLayersExcerptChars + 1, cut);
    if (!first) return "<text frame>";
    std::string excerpt = std::move(*first);
    std::size_t chars = base::utf8::count_chars(excerpt);
    bool more = cut;
    // Skipped when the first word was already cut, as nothing can follow it.
    while (!more) {
        std::optional<std::string> word = words.next(kLayersExcerptChars + 1, cut);
        if (!word) break;
        const std::size_t word_chars = base::utf8::count_chars(*word);
        if (cut || chars + 1 + word_chars > kLayersExcerptChars) {
            more = true;
            break;
        }
        excerpt += ' ';
        excerpt += *word;
        chars += 1 + word_chars;
    }
    // Reached with more than 24 characters only by a long first word, because the loop above adds
    // no word that would pass the limit.
    if (chars > kLayersExcerptChars) {
        std::size_t offset = 0;
        // Decoding moves the offset one character at a time, so the resize does not split a
        // multi-byte sequence.
        for (std::size_t i = 0; i < kLayersExcerptChars; ++i) (void)base::utf8::decode(excerpt, offset);
        excerpt.resize(offset);
        more = true;
    }
    return "<" + excerpt + (more ? "\u2026" : "") + ">";
}

// The text a rename starts from: the name, else the label without its brackets.
std::string layers_rename_start(const velmora_doc::Document& doc, const velmora_doc::item::Item& item) {
    if (!item.name.empty()) return item.name;
    std::string label = item_label(doc, item);
    // For "<rectangle>" the first other character is at 1 and the last at 9, which gives the 9
    // characters "rectangle".
    const std::size_t from = label.find_first_not_of('<');
    if (from == std::string::npos) return {};
    const std::size_t to = label.find_last_not_of('>');
    return label.substr(from, to + 1 - from);
}

}  // namespace

std::string item_label(const velmora_doc::Document& doc, const velmora_doc::item::Item& item) {
    using namespace velmora_doc::item;
    // The order matters: a given name wins over the content, and the content wins over the shape,
    // so a text frame or a graphic is not described by its outline.
    if (!item.name.empty()) return item.name;
    if (const auto* frame = std::get_if<TextFrame>(&item.content)) return layers_text_frame_label(doc, frame->story);
    if (const auto* graphic = std::get_if<Graphic>(&item.content)) {
        if (const auto* asset = doc.assets.find(graphic->asset)) {
            // An asset name of white space alone counts as none and falls through to "<image>".
            const std::string_view name = base::utf8::trim_white_space((*asset)->name);
            if (!name.empty()) return "<" + std::string(name) + ">";
        }
        return "<image>";
    }
    if (std::holds_alternative<Group>(item.content)) return "<group>";
    switch (item.shape) {
        case Shape::Rectangle:
            return "<rectangle>";
        case Shape::Oval:
            return "<ellipse>";
        case Shape::Polygon:
            return "<polygon>";
        case Shape::GraphicLine:
            return "<line>";
        case Shape::Path:
        case Shape::Group:
            return "<path>";
    }
    // Covers a shape value outside the cases above, so that a string is returned on each path.
    return "<path>";
}

// Runs once for each frame: every row paints itself, collects the clicks on its parts and then
// runs at most one of the actions they stand for. Rows are drawn from the document as it was when
// the frame began, so the effect of a command shows on a later frame.
void show(PanelsApp& app) {
    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // Holding this handle keeps the layers and items referred to below in one document for the
    // whole frame, even when a row's command replaces the one in the state.
    const base::Shared<velmora_doc::Document> snapshot = state->doc;
    const velmora_doc::Document& doc = *snapshot;
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    LayersMemory& memory = kit::context_value<LayersMemory>(ImGui::GetCurrentContext(), "layers_panel");
    const std::string_view language = app.ui.language;
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawList& draw = *ImGui::GetWindowDrawList();

    const std::vector<LayerId> selected_layers = selection_layers(state->selection.items, doc);
    const std::vector<ItemId> highlighted = top_level_selection(state->selection.items, doc);
    // The top-level items of the spread in view, topmost first.
    const std::uint64_t current = canvas::current_page(app.canvas_app).value_or(0);
    std::vector<base::Shared<velmora_doc::item::Item>> listed;
    // The list stays empty when the page cannot be located; the layers are still drawn, without
    // item rows.
    if (const auto where = doc.locate_page(current)) {
        const auto& items = doc.spreads[where->first]->items;
        listed.assign(items.rbegin(), items.rend());
    }
    // True for one frame per change of selection. It opens the layers concerned and scrolls to the
    // selection once, so the user can close a layer or scroll away afterwards without being pulled
    // back.
    const bool changed = !memory.revealed || *memory.revealed != highlighted;
    memory.revealed = highlighted;
    bool scrolled = false;

    // Rows must touch, as each is placed straight below the one before; the horizontal spacing
    // stays. Popped before the footer.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    // The front layer (the first of the list) at the top, as its items lie over the others'.
    const std::vector<velmora_doc::Layer>& layers = *doc.layers;
    for (const velmora_doc::Layer& layer : layers) {
        const bool active = layer.id == state->active_layer;
        const bool in_selection = std::ranges::find(selected_layers, layer.id) != selected_layers.end();
        const auto stored = memory.open.find(layer.id);
        // A stored choice wins over the default, so a layer closed by hand stays closed while it
        // is active.
        bool expanded = stored != memory.open.end() ? stored->second : active;
        if (changed && in_selection && !expanded) {
            expanded = true;
            memory.open[layer.id] = true;
        }
        // Packs the three channels into one number: 255, 128, 0 becomes 0xFF8000.
        const kit::Color32 chip = kit::Color32::rgb((std::uint32_t{layer.color[0]} << 16) |
                                                    (std::uint32_t{layer.color[1]} << 8) | layer.color[2]);

        // Lets the rows share widget names such as "##tri" and "##layer" without clashing.
        ImGui::PushID(static_cast<int>(layer.id));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // An invisible button must not have a width of zero, so a collapsed panel still gives 1.
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
        const kit::Rect row{at.x, at.y, at.x + width, at.y + kLayerRowHeight};
        const float x = row.min_x;
        const float y = row.min_y;
        // Tests the bare rectangle, because the background has to be painted before the row's
        // widgets exist.
        const bool row_hovered = ImGui::IsMouseHoveringRect(ImVec2(row.min_x, row.min_y), ImVec2(row.max_x, row.max_y));
        if (active) {
            chrome::paint::fill(row, tokens.selection_soft);
        } else if (row_hovered) {
            chrome::paint::fill(row, tokens.hover);
        }
        const RowKey key{"layer", layer.id};
        const EyeLockClicks cells = eye_lock(language, layer.visible, layer.locked, false, x, y, key);
        // The disclosure triangle.
        const float cx = x + 53;
        const float cy = y + 12;
        if (expanded) {
            chrome::paint::triangle(cx - 4, cy - 2, cx + 4, cy - 2, cx, cy + 3, tokens.icon);
        } else {
            chrome::paint::triangle(cx - 2, cy - 4, cx + 3, cy, cx - 2, cy + 4, tokens.icon);
        }
        // The click area is 14 wide from 46, so its middle is 53, where the triangle is drawn. It
        // is submitted before the row's button, since ImGui gives the hover to the earlier of two
        // overlapping items.
        ImGui::SetCursorScreenPos(ImVec2(x + 46, y));
        const bool triangle = ImGui::InvisibleButton("##tri", ImVec2(14, kLayerRowHeight));
        kit::probe::item(kit::probe::indexed("tri", layer.id), {}, expanded);
        chrome::paint::fill({x + 62, y + 7, x + 66, y + 17}, chip);
        chrome::paint::text_left(chrome::paint::line(layer.name, chrome::paint::proportional(11.5F), tokens.text_strong),
                                 x + 72, cy);
        if (active) icons::paint(draw, {row.max_x - 32 - 6.5F, cy - 6.5F, row.max_x - 32 + 6.5F, cy + 6.5F}, "tool-pen",
                                 tokens.icon);
        const bool square = selection_square(language, row, chip, in_selection, false, key);
        // The row itself, under the controls drawn before it.
        ImGui::SetCursorScreenPos(at);
        const bool row_clicked = ImGui::InvisibleButton("##layer", ImVec2(width, kLayerRowHeight));
        kit::probe::item(kit::probe::indexed("layer", layer.id), layer.name, active);
        // The parts are tested before the row, so a click on one of them does not also activate
        // the layer.
        if (cells.eye) {
            (void)app.run("layer.set", Object{{"id", layer.id}, {"visible", !layer.visible}});
        } else if (cells.lock) {
            (void)app.run("layer.set", Object{{"id", layer.id}, {"locked", !layer.locked}});
        } else if (triangle) {
            // Stores the opposite of what was shown. The item rows below still follow the old
            // value in this frame.
            memory.open[layer.id] = !expanded;
        } else if (square) {
            // Takes in just the layer's items on the spread in view; with none there, an empty
            // list is sent.
            Array ids;
            for (const std::uint64_t id : items_on_layer(listed, layer.id)) ids.push_back(id);
            (void)app.run("selection.set", Object{{"ids", std::move(ids)}});
        } else if (row_clicked) {
            (void)app.run("layer.activate", Object{{"id", layer.id}});
        }
        // Attaches to the last submitted item, so it has to come after the row's button.
        if (ImGui::BeginPopupContextItem("layer_menu")) {
            layer_menu(app, layer);
            ImGui::EndPopup();
        }

        if (expanded) {
            for (const auto& shared : listed) {
                const velmora_doc::item::Item& item = *shared;
                // The list covers all layers of the spread; skipping the others keeps this layer's
                // items in their stacking order.
                if (item.layer != layer.id) continue;
                ImGui::PushID(static_cast<int>(item.id));
                const ImVec2 item_at = ImGui::GetCursorScreenPos();
                const kit::Rect item_row{item_at.x, item_at.y, item_at.x + width, item_at.y + kLayerRowHeight};
                const bool lit = std::ranges::find(highlighted, item.id) != highlighted.end();
                if (lit) {
                    chrome::paint::fill(item_row, tokens.selection_soft);
                } else if (ImGui::IsMouseHoveringRect(ImVec2(item_row.min_x, item_row.min_y),
                                                      ImVec2(item_row.max_x, item_row.max_y))) {
                    chrome::paint::fill(item_row, tokens.hover);
                }
                const RowKey item_key{"item", item.id};
                const EyeLockClicks item_cells =
                    eye_lock(language, !item.hidden, item.locked, !layer.visible, item_row.min_x, item_row.min_y, item_key);
                const std::string label(i18n::tr(language, item_label(doc, item)));
                // Read before the field is handled and not updated afterwards, hence the separate
                // flag for a rename that ends in this frame.
                const bool renaming = memory.rename && memory.rename->first == item.id;
                bool rename_ended = false;
                if (renaming) {
                    ImGui::SetCursorScreenPos(ImVec2(item_row.min_x + 72, item_row.min_y + 3));
                    ImGui::SetNextItemWidth(std::max(item_row.max_x - 28 - (item_row.min_x + 72), 1.0F));
                    // Focus is asked for again on each frame until the field has become active.
                    if (!memory.rename_focused) ImGui::SetKeyboardFocusHere();
                    ImGui::InputText("##rename", &memory.rename->second);
                    kit::probe::item("layers_rename", memory.rename->second);
                    const bool focused = ImGui::IsItemActive();
                    // Tested before the loss of focus, because Escape also deactivates the field
                    // and the edit would otherwise be committed.
                    if (kit::key_pressed(ImGuiKey_Escape)) {
                        rename_ended = true;
                    } else if (memory.rename_focused && !focused) {
                        rename_ended = true;
                        const std::string wanted(base::utf8::trim_white_space(memory.rename->second));
                        // Text equal to the stored name runs no command. An emptied field differs
                        // from a given name and is passed on as an empty one.
                        if (wanted != item.name)
                            (void)app.run("object.rename", Object{{"id", item.id}, {"name", wanted}});
                    } else {
                        memory.rename_focused = memory.rename_focused || focused;
                    }
                    if (rename_ended) {
                        memory.rename.reset();
                        memory.rename_focused = false;
                    }
                }
                // On the frame in which the rename ends the label is drawn again, so the row is
                // not left blank; it was made before the command and still shows the old text.
                if (!renaming || rename_ended) {
                    const kit::GalleyPtr text =
                        chrome::paint::cut(label, chrome::paint::proportional(11),
                                           item.hidden ? tokens.text_muted : tokens.text,
                                           std::max(item_row.max_x - 26 - (item_row.min_x + 74), 0.0F));
                    chrome::paint::text_left(text, item_row.min_x + 74, item_row.min_y + 12);
                }
                const bool item_square = selection_square(language, item_row, chip, lit, true, item_key);
                // The controls and the rename field have moved the cursor. The row's button starts
                // from the row's corner again, which also leaves the cursor at the next row.
                ImGui::SetCursorScreenPos(item_at);
                const bool item_clicked = ImGui::InvisibleButton("##item", ImVec2(width, kLayerRowHeight));
                kit::probe::item(kit::probe::indexed("item", item.id), label, lit);
                const bool double_clicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
                // Centres the first highlighted row that is drawn; the flag keeps further selected
                // items from moving the view again.
                if (lit && changed && !scrolled) {
                    ImGui::SetScrollHereY(0.5F);
                    scrolled = true;
                }
                // One action per row and frame, with the small controls first. The double click
                // comes before the plain click, so starting a rename does not send a selection in
                // the same frame.
                if (item_cells.eye) {
                    (void)app.run("object.setFlags", Object{{"ids", Array{item.id}}, {"hidden", !item.hidden}});
                } else if (item_cells.lock) {
                    (void)app.run("object.setFlags", Object{{"ids", Array{item.id}}, {"locked", !item.locked}});
                } else if (double_clicked) {
                    // Replaces any rename in progress. The field appears on the next frame and
                    // starts from the label before translation.
                    memory.rename = std::pair{item.id, layers_rename_start(doc, item)};
                    // Makes the new field ask for focus, even if another one had it.
                    memory.rename_focused = false;
                } else if (item_square || item_clicked) {
                    (void)app.run("selection.set",
                                  Object{{"ids", Array{item.id}}, {"add", io.KeyShift || io.KeySuper}});
                }
                ImGui::PopID();
            }
        }
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PopStyleVar();

    // Footer.
    const std::string page_label = app.session.prefs.absolute_page_numbers ? std::to_string(current + 1)
                                                                           : doc.page_name(current);
    const std::size_t count = layers.size();
    const std::string footer =
        std::string(i18n::tr(app.ui.language, "Page:")) + " " + page_label + ", " +
        i18n::count_label(app.ui.language, count == 1 ? "Layer" : "Layers", count);
    const ImVec2 line = ImGui::GetCursorScreenPos();
    const float line_h = ImGui::GetFrameHeight();
    const kit::GalleyPtr footer_text = chrome::paint::line(footer, chrome::paint::proportional(11), tokens.text_muted);
    chrome::paint::text_left(footer_text, line.x, line.y + line_h / 2);
    kit::probe::item_rect("layers_footer", {line.x, line.y, line.x + chrome::paint::width_of(footer_text), line.y + line_h},
                          footer);
    // The content region is relative to the window, so the window's position is added: 100 + 260
    // puts the right edge at 360, the trash button at 340 to 360 and the plus button at 316 to
    // 336.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Centres the 20 high buttons on the footer line: a line of 24 leaves 2 above them.
    const float top = line.y + (line_h - 20) / 2;
    ImGui::SetCursorScreenPos(ImVec2(right - 20, top));
    if (icons::button("trash", 20, false, i18n::tr(language, "Delete Layer")).clicked)
        (void)app.run("layer.delete", Object{{"id", state->active_layer}});
    ImGui::SetCursorScreenPos(ImVec2(right - 44, top));
    if (icons::button("plus", 20, false, i18n::tr(language, "Create New Layer")).clicked)
        (void)app.run("layer.new", Object{});
    ImGui::SetCursorScreenPos(ImVec2(line.x, line.y + line_h));
    // Moving the cursor alone does not extend the window's content in ImGui; the empty item makes
    // the scroll height take in the footer.
    ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace velmora_ui::panels::layers
