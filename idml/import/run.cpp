// The order of an import, the document preferences, layers, sections and the
// threading of text frames into their stories.
#include <algorithm>
#include <cmath>
#include <set>

#include "base/cancel.hpp"
#include "base/numeric.hpp"
#include "base/utf8.hpp"
#include "idml/import/importer.hpp"
#include "idml/maps.hpp"
#include "idml/names.hpp"

namespace velmora_idml::import {

namespace {

// Sets `field` to the element's finite number when it has one.
void run_take_num(const El& el, std::string_view name, double& field) {
    // An absent attribute, or one that is not a finite number, leaves the field as it was, so the
    // defaults in the settings survive a partly filled preference element.
    if (const auto value = el.finite_num(name)) field = *value;
}

}  // namespace

// The order of reading is fixed here and not by the order of the elements in the file, since later
// steps look up what earlier ones recorded. Spreads need the settings, layer_map and parent_map;
// sections need page_index_map, which spread() fills; threads need the finished stories, spreads
// and parents together. Moving a step before the one it depends on makes its lookups come up empty
// without an error.
void Importer::run(std::span<const El> children, const std::function<void(std::size_t, std::size_t)>& built) {
    auto pass = [&](std::string_view local, auto&& read) {
        for (const El& el : children) {
            // Asked before each element, so a cancelled import stops between two elements and
            // keeps what was read so far.
            if (base::cancel::ending()) return;
            if (el.local() == local) read(el);
        }
    };
    // The stories and spreads to read, the long part of an import.
    const std::size_t steps = static_cast<std::size_t>(std::count_if(children.begin(), children.end(), [](const El& el) {
        // These three names have to match the passes that call step(), or the progress would not
        // end at its total. Two stories, one parent spread and three spreads give 6 steps, and the
        // last call is built(6, 6).
        return el.local() == "Story" || el.local() == "Spread" || el.local() == "MasterSpread";
    }));
    std::size_t done = 0;
    const auto step = [&] {
        if (built) built(++done, steps);
    };
    for (const El& el : children) {
        const std::string_view local = el.local();
        // Preferences come in a loop of their own ahead of the rest, because spread_geometry()
        // falls back on the page size, spread() on default_margins, and guides_of() needs
        // ruler_origin.
        if (local == "GridPreference" || local == "ViewPreference" || local == "TextPreference" ||
            local == "MarginPreference" || local == "DocumentPreference" || local == "PasteboardPreference" ||
            local == "TransparencyPreference") {
            preference(el);
        }
    }
    cjk_pass(children);
    graphics(children);
    styles_pass(children);
    footnote_pass(children);
    pass("Layer", [&](const El& el) { layer(el); });
    // layer() chooses a fallback colour by the number of layers read before, so the list is turned
    // round once the last layer is in. layer_map holds ids and not positions, and so stays right.
    std::reverse(layers.begin(), layers.end());
    if (layers.empty()) default_layer();
    // Walking a story looks into xref_format_map for cross references and into topic_map for index
    // marks, so formats and topics are read before the stories.
    xref_format_pass(children);
    index_pass(children);
    // Stories take their ids in document order, before any spread, page or
    // frame.
    pass("Story", [&](const El& el) {
        const ids::StoryId id = take_id();
        if (const auto self = el.get("Self")) story_map[std::string(*self)] = id;
        stories.insert_or_assign(id, story_with_para(id, el, velmora_doc::story::ParaFormat{}));
        step();
    });
    toc_pass(children);
    place_topic_xrefs();
    hyperlink_pass(children);
    // Parent spreads: every id first, so that any parent may name any other.
    std::vector<std::pair<const El*, ids::SpreadId>> masters;
    pass("MasterSpread", [&](const El& el) {
        const ids::SpreadId id = take_id();
        if (const auto self = el.get("Self")) parent_map[std::string(*self)] = id;
        masters.emplace_back(&el, id);
    });
    // This loop does not go through `pass`, so it asks for a cancelled import itself; the return
    // leaves out the spreads, sections and threads too.
    for (const auto& [el, id] : masters) {
        if (base::cancel::ending()) return;
        parents.push_back(spread(*el, id, true));
        step();
    }
    pass("Spread", [&](const El& el) {
        const ids::SpreadId id = take_id();
        spreads.push_back(spread(el, id, false));
        step();
    });
    pass("Section", [&](const El& el) { section(el); });
    link_pass(children);
    finish_sections();
    link_threads();
}

// --- preferences -------------------------------------------------------------------

void Importer::preference(const El& el) {
    velmora_doc::DocSettings& s = settings;
    const std::string_view local = el.local();
    if (local == "GridPreference") {
        run_take_num(el, "BaselineStart", s.baseline_grid.start);
        run_take_num(el, "BaselineDivision", s.baseline_grid.increment);
        // The file gives a percentage, the model a factor: 75 becomes 0.75.
        if (const auto v = el.finite_num("BaselineViewThreshold")) s.baseline_grid.view_threshold = *v / 100.0;
        if (const auto v = el.get("BaselineGridRelativeOption")) {
            s.baseline_grid.relative_to = v->find("Margin") != std::string_view::npos
                                              ? velmora_doc::GridRelative::TopMargin
                                              : velmora_doc::GridRelative::TopOfPage;
        }
        run_take_num(el, "HorizontalGridlineDivision", s.grid.horizontal);
        run_take_num(el, "VerticalGridlineDivision", s.grid.vertical);
        if (const auto v = el.finite_num("HorizontalGridSubdivision")) {
            // The floor of 1 comes before the cast, so 0 or a negative count means one
            // subdivision.
            s.grid.subdivisions = base::saturating_cast<std::uint32_t>(std::max(*v, 1.0));
        }
        if (const auto v = el.boolean("GridsInBack")) s.grid.in_back = *v;
    } else if (local == "ViewPreference") {
        if (const auto v = el.get("HorizontalMeasurementUnits")) s.horizontal_units = names::unit_in(*v);
        if (const auto v = el.get("VerticalMeasurementUnits")) s.vertical_units = names::unit_in(*v);
        run_take_num(el, "CursorKeyIncrement", s.keyboard_increment);
        // Here an absent or unknown value is not passed over: it sets the origin to Spread. The
        // origin is not part of the settings; guides_of() uses it to move guide positions.
        const auto origin = el.get("RulerOrigin");
        ruler_origin = origin == "PageOrigin"    ? RulerOrigin::Page
                       : origin == "SpineOrigin" ? RulerOrigin::Spine
                                                 : RulerOrigin::Spread;
    } else if (local == "TextPreference") {
        run_take_num(el, "SuperscriptSize", s.advanced_type.superscript_size);
        run_take_num(el, "SuperscriptPosition", s.advanced_type.superscript_position);
        run_take_num(el, "SubscriptSize", s.advanced_type.subscript_size);
        run_take_num(el, "SubscriptPosition", s.advanced_type.subscript_position);
    } else if (local == "MarginPreference") {
        default_margins = margins_of(el);
    } else if (local == "DocumentPreference") {
        if (const auto v = el.get("OverprintBlack")) s.overprint_black = *v != "false";
        run_take_num(el, "PageWidth", s.page_width);
        run_take_num(el, "PageHeight", s.page_height);
        if (const auto v = el.boolean("FacingPages")) s.facing_pages = *v;
        if (const auto v = el.get("PageBinding")) s.right_to_left_binding = *v == "RightToLeft";
        run_take_num(el, "DocumentBleedTopOffset", s.bleed[0]);
        run_take_num(el, "DocumentBleedBottomOffset", s.bleed[1]);
        run_take_num(el, "DocumentBleedInsideOrLeftOffset", s.bleed[2]);
        run_take_num(el, "DocumentBleedOutsideOrRightOffset", s.bleed[3]);
        run_take_num(el, "SlugTopOffset", s.slug[0]);
        run_take_num(el, "SlugBottomOffset", s.slug[1]);
        run_take_num(el, "SlugInsideOrLeftOffset", s.slug[2]);
        // The slug's name has Right before Outside, the bleed's the other way round. A name
        // spelled otherwise would find nothing and leave the value unchanged.
        run_take_num(el, "SlugRightOrOutsideOffset", s.slug[3]);
        if (const auto v = el.get("Intent")) {
            s.intent = *v == "WebIntent"      ? velmora_doc::Intent::Web
                       : *v == "MobileIntent" ? velmora_doc::Intent::Mobile
                                              : velmora_doc::Intent::Print;
        }
        if (const auto v = el.boolean("CreatePrimaryTextFrame")) s.primary_text_frame = *v;
    } else if (local == "PasteboardPreference") {
        if (const auto v = el.get("PasteboardMargins")) {
            const std::vector<double> numbers = number_list(*v);
            // number_list() drops tokens it cannot read, so the count has to be checked: "12 x"
            // gives one number and "12 -5" a negative one, and both leave the pasteboard as it
            // was.
            if (numbers.size() == 2 && numbers[0] >= 0 && numbers[1] >= 0 && std::isfinite(numbers[0]) &&
                std::isfinite(numbers[1])) {
                s.pasteboard = {numbers[0], numbers[1]};
            }
        }
    } else if (local == "TransparencyPreference") {
        if (const auto v = el.get("BlendingSpace")) {
            s.blend_space = *v == "RGB" ? velmora_doc::BlendSpace::Rgb : velmora_doc::BlendSpace::Cmyk;
        }
    }
}

// --- layers ----------------------------------------------------------------------

void Importer::layer(const El& el) {
    velmora_doc::Layer out;
    out.id = take_id();
    const std::span<const names::LayerColor> table = names::layer_colors();
    // The number of layers read so far picks the colour, and the remainder starts the table again
    // after its last entry. A layer that names no colour, or an unknown one, ends up with this.
    const names::Rgb8 in_turn = table[layers.size() % table.size()].rgb;
    out.color = in_turn;
    if (const El* color = el.prop_el("LayerColor")) {
        if (color->get("type") == "list") {
            std::vector<double> numbers;
            for (const El* item : color->find_all("ListItem")) {
                const std::string text = item->text_content();
                if (const auto v = xml::parse_number(base::utf8::trim_white_space(text))) numbers.push_back(*v);
            }
            // A list needs exactly three readable numbers. With another count the first table
            // colour is used, not the one in turn.
            if (numbers.size() == 3) {
                for (int i = 0; i < 3; ++i) {
                    // Clamped before the narrowing to a byte: 300 gives 255 and -4 gives 0.
                    out.color[i] = base::saturating_cast<std::uint8_t>(std::clamp(numbers[i], 0.0, 255.0));
                }
            } else {
                out.color = table[0].rgb;
            }
        } else {
            const std::string text = color->text_content();
            out.color = names::layer_color_in(base::utf8::trim_white_space(text)).value_or(in_turn);
        }
    }
    out.name = std::string(el.get("Name").value_or("Layer"));
    // Comparing with "false" makes an absent attribute mean on, comparing with "true" makes it
    // mean off. So a bare Layer is visible, printable and shows its guides, but is not locked.
    out.visible = el.get("Visible") != "false";
    out.locked = el.get("Locked") == "true";
    out.printable = el.get("Printable") != "false";
    out.show_guides = el.get("ShowGuides") != "false";
    out.suppress_wrap_when_hidden = el.get("IgnoreWrap") == "true";
    if (const auto self = el.get("Self")) layer_map[std::string(*self)] = out.id;
    layers.push_back(std::move(out));
}

void Importer::default_layer() {
    velmora_doc::Layer out;
    out.id = take_id();
    out.name = "Layer 1";
    out.color = names::layer_colors()[0].rgb;
    layers.push_back(std::move(out));
}

// --- sections ----------------------------------------------------------------------

void Importer::section(const El& el) {
    const auto start_page = el.get("PageStart");
    if (!start_page) return;
    const auto found = page_index_map.find(std::string(*start_page));
    // Just the pages of body spreads are in page_index_map, so a section that starts on a parent
    // page or an unknown one is dropped.
    if (found == page_index_map.end()) return;
    page::Section out;
    out.start = found->second;
    const bool continuing = el.get("ContinueNumbering") != "false";
    // A section on the first page has nothing to continue, so it gets a number even when
    // ContinueNumbering is true or absent. Later sections that continue store no number.
    if (continuing && out.start != 0) {
        out.start_number = std::nullopt;
    } else {
        const double number = el.finite_num("PageNumberStart").value_or(1.0);
        out.start_number = base::saturating_cast<std::uint32_t>(std::max(number, 1.0));
    }
    using velmora_doc::attrs::NumberStyle;
    const std::string style = el.prop("PageNumberStyle").value_or("");
    const std::string_view word = base::utf8::trim_white_space(style);
    out.style = word == "UpperRoman"     ? NumberStyle::UpperRoman
                : word == "LowerRoman"   ? NumberStyle::LowerRoman
                : word == "UpperLetters" ? NumberStyle::UpperLetters
                : word == "LowerLetters" ? NumberStyle::LowerLetters
                : word == "Symbols"      ? NumberStyle::Symbols
                                         : NumberStyle::Arabic;
    out.prefix = std::string(el.get("SectionPrefix").value_or(""));
    out.marker = std::string(el.get("Marker").value_or(""));
    out.include_prefix = el.get("IncludeSectionPrefix") == "true";
    sections.push_back(std::move(out));
}

void Importer::finish_sections() {
    // The stable sort keeps sections with the same start in file order, so the one that comes
    // first in the file survives the removal below. Starts 4, 0, 4 become 0, 4.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const page::Section& a, const page::Section& b) { return a.start < b.start; });
    sections.erase(std::unique(sections.begin(), sections.end(),
                               [](const page::Section& a, const page::Section& b) { return a.start == b.start; }),
                   sections.end());
    // Afterwards the list is never empty, its starts rise strictly, and the first is 0, so each
    // page falls into a section.
    if (sections.empty() || sections.front().start != 0) {
        sections.insert(sections.begin(), page::Section{.start = 0, .start_number = 1});
    }
}

// --- threads -----------------------------------------------------------------------

std::optional<ids::StoryId> Importer::frame_story(ids::ItemId id) const {
    for (const std::vector<page::Spread>* list : {&spreads, &parents}) {
        for (const page::Spread& spread_ : *list) {
            std::optional<ids::StoryId> found;
            for (const base::Shared<velmora_doc::item::Item>& top : spread_.items) {
                top->walk([&](const velmora_doc::item::Item& item_) {
                    if (found || item_.id != id) return;
                    if (const auto* frame = std::get_if<velmora_doc::item::TextFrame>(&item_.content)) {
                        found = frame->story;
                    }
                });
            }
            if (found) return found;
        }
    }
    return std::nullopt;
}

// Orders the frames of each story along their thread: groups the links by story, turns them into a
// frame-to-next map, follows each chain from its head, then adds what no chain reached. Records F2
// (no next) and F1 (next F2) make F2 a target and F1 a head, so the order is F1, F2.
void Importer::link_threads() {
    std::map<ids::StoryId, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < frame_links.size(); ++i) {
        if (const auto story_id = frame_story(frame_links[i].frame)) groups[*story_id].push_back(i);
    }
    for (const auto& [story_id, records] : groups) {
        std::set<ids::ItemId> frames;
        for (const std::size_t r : records) frames.insert(frame_links[r].frame);
        std::map<ids::ItemId, ids::ItemId> next;
        for (const std::size_t r : records) {
            const auto found = item_map.find(frame_links[r].next);
            // `next` in a link is the file's name for a frame, and item_map turns it into an id. A
            // link to an unknown item or to a frame of another story ends the chain.
            if (found != item_map.end() && frames.contains(found->second)) {
                next[frame_links[r].frame] = found->second;
            }
        }
        std::set<ids::ItemId> targets;
        for (const auto& [from, to] : next) targets.insert(to);
        std::vector<ids::ItemId> order;
        std::set<ids::ItemId> placed;
        for (const std::size_t r : records) {
            ids::ItemId at = frame_links[r].frame;
            if (targets.contains(at) || placed.contains(at)) continue;
            for (;;) {
                placed.insert(at);
                order.push_back(at);
                const auto step = next.find(at);
                // Stopping at a placed frame also ends a chain that turns back on itself: with A
                // to B, B to C and C to B, the walk gives A, B, C and stops.
                if (step == next.end() || placed.contains(step->second)) break;
                at = step->second;
            }
        }
        // Frames in a closed ring are all targets, so no head leads to them. They are added here
        // in the order of their links, and so no frame is lost. insert() tells whether the frame
        // was new, which keeps duplicates out.
        for (const std::size_t r : records) {
            const ids::ItemId frame = frame_links[r].frame;
            if (placed.insert(frame).second) order.push_back(frame);
        }
        const auto story_ = stories.find(story_id);
        if (story_ != stories.end()) story_->second.frames = std::move(order);
    }
}

}  // namespace velmora_idml::import
