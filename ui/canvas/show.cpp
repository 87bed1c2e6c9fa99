/*
 * Lays out and paints a document canvas with ImGui once per frame. show() first derives the
 * rectangles, claims the mouse area and handles input and scrollbars, so that the painting after
 * it uses the view as already moved. Painting then goes from back to front: background, shadows,
 * page texture, outlines and overlays, marks, and rulers last. The steps share the session's
 * active document, its view and the canvas cache, and they look these up again instead of passing
 * pointers along, since input or a menu command can replace them. The geometry helpers for the
 * frame, scroll thumbs, bleed and parent overlay work from their arguments alone.
 */
#include "ui/canvas/show.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>
#include <span>

#include "engine/session.hpp"
#include "ui-kit/frame.hpp"
#include "ui-kit/text.hpp"
#include "ui/canvas/canvas_app.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/navigation.hpp"
#include "ui/canvas/pointer.hpp"
#include "ui/canvas/rulers.hpp"
#include "ui/canvas/selection_marks.hpp"
#include "ui/canvas/shown.hpp"
#include "ui/canvas/text_marks.hpp"
#include "ui/canvas/text_select.hpp"
#include "ui/canvas/texture.hpp"
#include "ui/canvas/tool_overlays.hpp"
#include "ui/canvas/xf.hpp"
#include "ui/state.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace velmora_ui::canvas {
namespace {

constexpr std::uint32_t kOutlineColour = IM_COL32(74, 74, 74, 255);
constexpr std::uint32_t kOverlayOutline = IM_COL32(110, 110, 230, 255);
constexpr std::uint32_t kScrollTrack = IM_COL32(40, 40, 40, 255);
// Premultiplied: all four channels, alpha included, are scaled by one factor before
// straight_colour converts them for the painter.
constexpr std::array<std::uint8_t, 4> kScrollThumb{216, 216, 216, 255};

// A NaN stands for "no value yet" and loses against a number; the result is NaN only when both
// are. This lets bleed_box start its running extremes from NaN.
double show_min_of(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}
double show_max_of(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

// A canvas rectangle on the screen: the box of its mapped corners.
ImRect show_screen_rect(const Xf& xf, const velmora_geom::Rect& r) {
    // Two opposite corners are enough because the view turns in quarter turns. A turn can swap
    // which corner is the smaller, so the minimum and maximum are taken again after mapping.
    const ScreenPoint a = xf.to_screen({r.x0, r.y0});
    const ScreenPoint b = xf.to_screen({r.x1, r.y1});
    return {ImVec2(static_cast<float>(show_min_of(a.x, b.x)), static_cast<float>(show_min_of(a.y, b.y))),
            ImVec2(static_cast<float>(show_max_of(a.x, b.x)), static_cast<float>(show_max_of(a.y, b.y)))};
}

// A line of `width` points along the rectangle's edges: `outside` puts it
// just outside them, otherwise it is centred on them.
void show_stroke(ImDrawList& draw, const ImRect& r, float width, bool outside, std::uint32_t colour) {
    // Width 1 outside gives out 1 and in 0, so the line starts at the edge; centred, both are 0.5
    // and it straddles the edge.
    const float out = outside ? width : width / 2;
    const float in = outside ? 0 : width / 2;
    const ImVec2 lo(r.Min.x - out, r.Min.y - out);
    const ImVec2 hi(r.Max.x + out, r.Max.y + out);
    draw.AddRectFilled(lo, ImVec2(hi.x, r.Min.y + in), colour);
    draw.AddRectFilled(ImVec2(lo.x, r.Max.y - in), hi, colour);
    // The side bars stop where the top and bottom bars begin, so the corners are painted once.
    draw.AddRectFilled(ImVec2(lo.x, r.Min.y + in), ImVec2(r.Min.x + in, r.Max.y - in), colour);
    draw.AddRectFilled(ImVec2(r.Max.x - in, r.Min.y + in), ImVec2(hi.x, r.Max.y - in), colour);
}

ImVec2 show_vec(const Xf& xf, double x, double y) {
    const ScreenPoint p = xf.to_screen({x, y});
    return {p.x, p.y};
}

// The rendered texture as one quadrilateral through the current view.
void show_texture(CanvasApp& app, Frame& frame, ImDrawList& draw, const Xf& xf, const WindowRect& physical,
                  const layout::CanvasZavedu& zavedu) {
    const CanvasCache& cache = app.canvas;
    const velmora_engine::DocState* state = app.session.active_doc();
    // The cached picture may belong to another document, for instance just after a switch; it is
    // drawn only when it shows the active one.
    if (state == nullptr || !shows_document(cache, state->serial)) return;
    const TextureKey& k = *cache.shown;
    // The corners come from the origin, size and zoom the picture was rendered with, then pass
    // through the current view. A width of 800 at zoom 2 spans 400 canvas units. A picture that
    // lags behind a scroll or zoom is thus moved and stretched into place until a newer one
    // arrives.
    const double x1 = k.origin.x + k.width / k.zoom;
    const double y1 = k.origin.y + k.height / k.zoom;
    const std::array<ImVec2, 4> corners{show_vec(xf, k.origin.x, k.origin.y), show_vec(xf, x1, k.origin.y),
                                        show_vec(xf, x1, y1), show_vec(xf, k.origin.x, y1)};
    const auto quad = [&] {
        draw.AddImageQuad(reinterpret_cast<ImTextureID>(cache.texture), corners[0], corners[1], corners[2], corners[3]);
    };
    // Outside preview the whole picture is drawn once, pasteboard included. The opaque pass must
    // follow the blended one and use the same corners.
    if (!k.preview) {
        quad();
        show_opaque_parts(cache, frame, draw, corners);
        return;
    }
    // A preview picture is drawn once per spread, clipped to that spread and the canvas, so
    // whatever it holds between the spreads stays hidden.
    for (const layout::SpreadSlot& slot : zavedu.slots) {
        const ImRect r = show_screen_rect(xf, slot.rect);
        ImRect clip(ImVec2(std::max(r.Min.x, physical.min_x), std::max(r.Min.y, physical.min_y)),
                    ImVec2(std::min(r.Max.x, physical.max_x), std::min(r.Max.y, physical.max_y)));
        // Written as negated comparisons so that a NaN edge skips the spread just as an empty clip
        // does.
        if (!(clip.Max.x > clip.Min.x) || !(clip.Max.y > clip.Min.y)) continue;
        draw.PushClipRect(clip.Min, clip.Max, true);
        quad();
        draw.PopClipRect();
    }
}

// Background, shadows, the texture, outlines, bleed boxes and parent overlays.
void show_pages(CanvasApp& app, Frame& frame, const CanvasFrame& cf, const theme::Tokens& tokens) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr) return;
    const velmora_engine::Document& doc = *state->doc;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImVec2 c0(cf.physical.min_x, cf.physical.min_y);
    const ImVec2 c1(cf.physical.max_x, cf.physical.max_y);
    const bool presentation = app.ui.screen_mode == ScreenMode::Presentation;
    const bool preview = presentation || app.ui.screen_mode == ScreenMode::Preview;
    // The lower limit keeps 1 / ppp finite when the framebuffer scale is reported as zero.
    const float ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 0.01F);
    draw.PushClipRect(c0, c1, true);
    draw.AddRectFilled(c0, c1, presentation ? IM_COL32(0, 0, 0, 255) : kit::to_imgui(tokens.canvas));

    const auto zavedu = layout::CanvasZavedu::of(doc, state->show_parents);
    const Xf xf = Xf::of(*view, cf.logical);
    // A half-open range of slot indices; the shadow, paper, outline and overlay loops all run over
    // this same span.
    const auto [first_shown, last_shown] = slots_shown(zavedu, doc, xf, cf.physical);
    const std::span<const layout::SpreadSlot> shown(zavedu.slots.begin() + first_shown,
                                                    zavedu.slots.begin() + last_shown);
    for (const layout::SpreadSlot& slot : shown) {
        const ImRect r = show_screen_rect(xf, slot.rect);
        // The whole page rectangle is painted 1.5 points down and to the right. Paper drawn over
        // it later leaves only a strip at the right and bottom, so the shadows must come first.
        draw.AddRectFilled(ImVec2(r.Min.x + 1.5F, r.Min.y + 1.5F), ImVec2(r.Max.x + 1.5F, r.Max.y + 1.5F),
                           IM_COL32(0, 0, 0, 255));
    }
    // Runs before the check below and before show_texture, so a picture it puts into the cache is
    // used in this same frame.
    texture_pipeline(app, frame, cf.logical.width(), cf.logical.height(), ppp);
    // Until the worker has drawn a document's first picture its pages show as blank paper.
    if (!shows_document(app.canvas, state->serial))
        for (const layout::SpreadSlot& slot : shown) {
            // Without this the shadow rectangles would show as black pages.
            const ImRect r = show_screen_rect(xf, slot.rect);
            draw.AddRectFilled(r.Min, r.Max, IM_COL32(255, 255, 255, 255));
        }
    show_texture(app, frame, draw, xf, cf.physical, zavedu);
    // Drawn after the texture so it cannot cover them. A width of 1 / ppp is one framebuffer
    // pixel, for example half a point at a scale of 2.
    for (const layout::SpreadSlot& slot : shown)
        show_stroke(draw, show_screen_rect(xf, slot.rect), 1 / ppp, true, kOutlineColour);

    if (!preview) {
        const auto& bleed_rgb = doc.settings->bleed_color;
        const std::uint32_t bleed_colour = IM_COL32(bleed_rgb[0], bleed_rgb[1], bleed_rgb[2], 255);
        // The premultiplied value becomes (109, 109, 228) at alpha 28: (12 * 255 + 14) / 28 is 109
        // and (25 * 255 + 14) / 28 is 228 in integer division.
        const std::uint32_t overlay_fill = straight_colour(12, 12, 25, 28);
        for (const layout::SpreadSlot& slot : shown) {
            const velmora_doc::page::Spread* spread = doc.spread(slot.spread);
            if (spread == nullptr) continue;
            const auto on_screen = [&](const velmora_geom::Rect& r) {
                // Page boxes are in spread coordinates, so they go through the slot's transform to
                // the canvas and then through the view to the screen.
                return show_screen_rect(xf, slot.xf.transform_rect_bbox(r));
            };
            if (app.ui.guides)
                if (auto box = bleed_box(doc, *spread)) show_stroke(draw, on_screen(*box), 1 / ppp, false, bleed_colour);
            // Parent spreads get a bleed box but no overlay, which only marks document pages that
            // take content from a parent.
            if (slot.spread.is_parent()) continue;
            for (const auto& page : spread->pages) {
                const auto overlay = parent_overlay(doc, page);
                if (!overlay) continue;
                const ImRect r = on_screen(*overlay);
                draw.AddRectFilled(r.Min, r.Max, overlay_fill);
                show_stroke(draw, r, 1, false, kOverlayOutline);
            }
        }
    }
    draw.PopClipRect();
}

// Scrolls the view by a screen movement along one axis.
void show_scroll_by(CanvasApp& app, const WindowRect& logical, ScreenPoint delta) {
    View* view = app.view_mut();
    if (view == nullptr) return;
    // The screen movement is turned back into the view's own axes and divided by the zoom. The
    // origin moves against it so that the content follows: an unturned movement of 30 points at
    // zoom 2 lowers the origin by 15.
    const ScreenPoint d = Xf::of(*view, logical).unrotate_delta(delta);
    view->origin.x -= d.x / view->zoom;
    view->origin.y -= d.y / view->zoom;
}

// The content's span on the screen: the layout's bounds through the view.
std::optional<ImRect> show_extent(const CanvasApp& app, const WindowRect& logical) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr) return std::nullopt;
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, state->show_parents);
    return show_screen_rect(Xf::of(*view, logical), zavedu.bounds);
}

// Works in two passes: the first measures the content, takes the mouse and scrolls the view; the
// second measures again and paints. Index 0 is the vertical bar and index 1 the horizontal one in
// each array.
void show_scrollbars(CanvasApp& app, const WindowRect& available, const CanvasFrame& cf) {
    const auto extent = show_extent(app, cf.logical);
    if (!extent) return;
    const WindowRect& c = cf.physical;
    const ScrollAxis axes[2] = {scroll_axis(c.min_y, c.max_y, extent->Min.y, extent->Max.y),
                                scroll_axis(c.min_x, c.max_x, extent->Min.x, extent->Max.x)};
    bool active[2] = {false, false};
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiIO& io = ImGui::GetIO();
    for (int axis = 0; axis < 2; ++axis) {
        const bool vertical = axis == 0;
        const ScrollAxis& a = axes[axis];
        const ImVec2 lo = vertical ? ImVec2(available.max_x - kScrollbarWidth, c.min_y)
                                   : ImVec2(c.min_x, available.max_y - kScrollbarWidth);
        const ImVec2 size = vertical ? ImVec2(kScrollbarWidth, c.height()) : ImVec2(c.width(), kScrollbarWidth);
        if (!(size.x > 0) || !(size.y > 0)) continue;
        ImGui::SetCursorScreenPos(lo);
        // The pane number keeps the buttons of several panes apart, as they share the same labels.
        ImGui::PushID(app.active_pane);
        const bool clicked = ImGui::InvisibleButton(vertical ? "##canvas-vscroll" : "##canvas-hscroll", size);
        // A storage key derived from the button's own id. It remembers between frames whether the
        // current press began on the thumb.
        const ImGuiID flag_id = ImGui::GetItemID() + 1;
        ImGui::PopID();
        const bool held = ImGui::IsItemActive();
        const float along_press = vertical ? io.MouseClickedPos[0].y : io.MouseClickedPos[0].x;
        const float along = vertical ? io.MousePos.y : io.MousePos.x;
        // Decided once, at the press, from the place of the press. A drag therefore goes on when
        // the pointer leaves the thumb, and a press on the track never turns into a drag when the
        // thumb arrives under it.
        if (ImGui::IsItemActivated())
            storage->SetBool(flag_id, along_press >= a.thumb_start && along_press <= a.thumb_start + a.thumb_length);
        const bool on_thumb = held && storage->GetBool(flag_id, false);
        if (!held) storage->SetBool(flag_id, false);
        double delta = 0;
        if (on_thumb) {
            // Negative because the content moves against the thumb. With a ratio of 2, pulling the
            // thumb down 10 points moves the content up 20.
            delta = -(vertical ? io.MouseDelta.y : io.MouseDelta.x) * a.ratio;
        } else if (clicked) {
            // A click on the track, which counts on release, moves by one canvas length: before
            // the thumb the content moves forward to reveal its earlier part, after the thumb it
            // moves back. A release on the thumb itself does nothing.
            if (along < a.thumb_start) {
                delta = a.visible;
            } else if (along > a.thumb_start + a.thumb_length) {
                delta = -a.visible;
            }
        }
        // A thumb that fills its track has ratio 0 and leaves the view untouched; a non-finite
        // step must not reach the view's origin, where it would stay.
        if (std::isfinite(delta) && delta != 0) {
            const auto d = static_cast<float>(delta);
            show_scroll_by(app, cf.logical, vertical ? ScreenPoint{0, d} : ScreenPoint{d, 0});
        }
        active[axis] = on_thumb || ImGui::IsItemHovered();
    }

    // Painted after the scroll of this frame.
    const auto after = show_extent(app, cf.logical);
    if (!after) return;
    const ScrollAxis painted[2] = {scroll_axis(c.min_y, c.max_y, after->Min.y, after->Max.y),
                                   scroll_axis(c.min_x, c.max_x, after->Min.x, after->Max.x)};
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.PushClipRect(ImVec2(available.min_x, available.min_y), ImVec2(available.max_x, available.max_y), true);
    draw.AddRectFilled(ImVec2(available.max_x - kScrollbarWidth, available.min_y),
                       ImVec2(available.max_x, available.max_y), kScrollTrack);
    draw.AddRectFilled(ImVec2(available.min_x, available.max_y - kScrollbarWidth),
                       ImVec2(available.max_x, available.max_y), kScrollTrack);
    for (int axis = 0; axis < 2; ++axis) {
        const ScrollAxis& a = painted[axis];
        // Scaling alpha together with the colour changes only the opacity. At 0.35 the channels
        // become 76 and alpha 89, which is 218 as straight colour, close to the 216 of the
        // constant.
        const double k = active[axis] ? 0.6 : 0.35;
        const auto scaled = [&](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::min(255.0, std::round(v * k)));
        };
        const std::uint32_t colour = straight_colour(scaled(kScrollThumb[0]), scaled(kScrollThumb[1]),
                                                     scaled(kScrollThumb[2]), scaled(kScrollThumb[3]));
        const auto s = static_cast<float>(a.thumb_start);
        const auto e = static_cast<float>(a.thumb_start + a.thumb_length);
        if (axis == 0) {
            // The inset of 2 points on each side leaves a 6 point thumb in the 10 point track, and
            // also shortens it by 2 at each end.
            draw.AddRectFilled(ImVec2(available.max_x - kScrollbarWidth + 2, s + 2), ImVec2(available.max_x - 2, e - 2),
                               colour, 3);
        } else {
            draw.AddRectFilled(ImVec2(s + 2, available.max_y - kScrollbarWidth + 2), ImVec2(e - 2, available.max_y - 2),
                               colour, 3);
        }
    }
    draw.PopClipRect();
}

// A sketch that measures text with the window's font.
Sketch show_sketch() {
    Sketch sketch;
    sketch.ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 0.01F);
    ImFont* font = ImGui::GetFont();
    // Without a current font the measure function stays unset. The lambda holds the bare font
    // pointer, so a sketch is meant for use within the frame that made it.
    if (font != nullptr)
        sketch.measure = [font](std::string_view text, float size, float wrap) {
            // The end pointer is passed because a string view need not end in a zero byte.
            const ImVec2 v = font->CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
            return ScreenPoint{v.x, v.y};
        };
    return sketch;
}

// The caret, for the window to blink: the line within a box a little larger than its ink.
void show_caret(Frame& frame, ImDrawList& draw, const std::array<ScreenPoint, 2>& caret) {
    constexpr float kCaretRoom = 2;
    const std::array<float, 4> box{std::min(caret[0].x, caret[1].x) - kCaretRoom,
                                   std::min(caret[0].y, caret[1].y) - kCaretRoom,
                                   std::max(caret[0].x, caret[1].x) + kCaretRoom,
                                   std::max(caret[0].y, caret[1].y) + kCaretRoom};
    // A caret mapped to a NaN or infinite position is dropped before the window is told of its
    // box.
    if (!std::ranges::all_of(box, [](float v) { return std::isfinite(v); })) return;
    Sketch line = show_sketch();
    line.line(caret[0], caret[1], kCaretColour, 1);
    // The window sets the draw commands between begin_caret and end_caret apart, so nothing but
    // the caret line may be painted between them.
    frame.begin_caret(draw, box);
    paint(draw, line);
    frame.end_caret(draw);
}

// Everything drawn over the spreads, clipped to the canvas.
// Returns the selection anchor.
std::optional<ScreenBox> show_marks(CanvasApp& app, Frame& frame, const CanvasFrame& cf) {
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* view = app.view();
    if (state == nullptr || view == nullptr) return std::nullopt;
    const auto zavedu = layout::CanvasZavedu::of(*state->doc, state->show_parents);
    const Xf xf = Xf::of(*view, cf.logical);
    const velmora_engine::Document& doc = *state->doc;
    const bool preview = app.ui.screen_mode == ScreenMode::Preview || app.ui.screen_mode == ScreenMode::Presentation;
    // All marks are collected in one sketch and painted together near the end. The order of the
    // draw calls is the stacking order: guides lowest, then frames and text marks, selection
    // marks, and tool overlays on top.
    Sketch sketch = show_sketch();
    draw_guides(sketch, app, xf, zavedu, cf.physical);
    if (!preview) {
        draw_frames(sketch, app.ui, doc, zavedu, xf, &cf.physical, &app.canvas.edges);
        draw_hidden_characters(sketch, app, zavedu, xf);
        draw_flattener_preview(sketch, app.ui, doc, zavedu, xf);
        draw_dynamic_spelling(sketch, app, zavedu, xf);
    }
    // A window that blinks the caret itself gets it apart from the rest, drawn last.
    const bool window_blinks = frame.blinks_caret();
    // The time drives the blinking when the canvas does it; an empty time leaves the caret to
    // show_caret.
    const TextSelectionMarks text = draw_text_selection(
        sketch, app, xf, zavedu, cf.physical, window_blinks ? std::nullopt : std::optional(ImGui::GetTime()), &frame);
    app.canvas.input.ime_caret = text.ime_caret;
    // Asks for another frame even without input, as otherwise the caret would stop in its current
    // state.
    if (text.blink && !window_blinks) frame.request_repaint_after(std::chrono::milliseconds(330));
    // Must follow draw_text_selection, whose anchor at the caret's frame takes precedence over the
    // box of the selected items.
    const auto anchor = draw_selection_marks(sketch, app, zavedu, xf, text.anchor);
    draw_tool_overlays(sketch, app, xf);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.PushClipRect(ImVec2(cf.physical.min_x, cf.physical.min_y), ImVec2(cf.physical.max_x, cf.physical.max_y), true);
    paint(draw, sketch);
    if (window_blinks && text.caret) show_caret(frame, draw, *text.caret);
    draw.PopClipRect();
    return anchor;
}

// The rulers with their units menus, clipped to the rulers and the canvas.
void show_rulers(CanvasApp& app, const WindowRect& available, const CanvasFrame& cf, const theme::Tokens& tokens,
                 const CanvasResponse& response) {
    if (!cf.rulers) return;
    const ImGuiIO& io = ImGui::GetIO();
    std::optional<ScreenPoint> pointer;
    // ImGui reports a far-off position when there is no mouse; the pointer then stays empty, and
    // neither the rulers nor the menu test sees a false position.
    if (ImGui::IsMousePosValid(&io.MousePos)) pointer = ScreenPoint{io.MousePos.x, io.MousePos.y};
    const auto colour = [](kit::Color32 c) { return Rgba{c.r, c.g, c.b, c.a}; };
    RulerColours colours{colour(tokens.canvas_alt), colour(tokens.canvas_mark), colour(tokens.canvas_text),
                         colour(tokens.text_muted)};
    Sketch sketch = show_sketch();
    draw_rulers(sketch, app, available, cf.physical, pointer, colours);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.PushClipRect(ImVec2(available.min_x, available.min_y), ImVec2(cf.physical.max_x, cf.physical.max_y), true);
    paint(draw, sketch);
    draw.PopClipRect();

    const velmora_engine::DocState* state = app.session.active_doc();
    if (state == nullptr) return;
    // Popups are found by an id that includes this pane number, so opening and beginning them must
    // happen inside the same push.
    ImGui::PushID(app.active_pane);
    // The canvas button claims only the left and middle buttons, so a right press is read here
    // directly, and only while the pointer is over the canvas area, which includes the rulers.
    if (response.hovered && pointer && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        if (const auto key = ruler_at(available, cf.physical, *pointer))
            ImGui::OpenPopup(*key == "horizontalUnits" ? "ruler_units_horizontalUnits" : "ruler_units_verticalUnits");
    for (const bool top : {true, false}) {
        if (!ImGui::BeginPopup(top ? "ruler_units_horizontalUnits" : "ruler_units_verticalUnits")) continue;
        // Fetched anew in each round, since the command from the first menu can leave an earlier
        // reference dangling.
        const auto& settings = *state->doc->settings;
        ruler_units_menu(app, top ? "horizontalUnits" : "verticalUnits",
                         top ? settings.horizontal_units : settings.vertical_units);
        ImGui::EndPopup();
        // The command may have replaced the document.
        state = app.session.active_doc();
        // Leaves the loop rather than the function so that PopID still runs.
        if (state == nullptr) break;
    }
    ImGui::PopID();
}

}  // namespace

// The texture's opaque parts drawn again over it without blending, each within a clip rectangle that only
// opaque texels reach (`corners` the quadrilateral the texture was drawn in; the very same one, so each
// pixel samples the texture as it did): the pixels blending gave there, while the window's GL driver may
// skip the canvas, the shadows and the blended texture beneath. A long page of text, most of what a
// keystroke that moves every later line draws again, is drawn once rather than in every layer.
void show_opaque_parts(const CanvasCache& cache, Frame& frame, ImDrawList& draw, const std::array<ImVec2, 4>& corners) {
    const OpaqueTiles& tiles = cache.opaque;
    // The tile map has to describe exactly the texture being drawn; with other dimensions its
    // boxes would point at the wrong texels. The test for zero width also protects the division
    // below.
    if (tiles.width() != cache.texture_width || tiles.height() != cache.texture_height || tiles.width() == 0) return;
    const auto [p0, p1, p2, p3] = corners;
    // Upright and unmirrored only: then a texel box is a screen box.
    if (!(p0.y == p1.y && p3.y == p2.y && p0.x == p3.x && p1.x == p2.x && p1.x > p0.x && p3.y > p0.y)) return;
    // Window points covered by one texel, across and down.
    const float sx = (p1.x - p0.x) / static_cast<float>(tiles.width());
    const float sy = (p3.y - p0.y) / static_cast<float>(tiles.height());
    // A pixel samples the texels within one texel of its centre; the clip rectangle, rounded to whole
    // pixels as the window's scissor is, keeps a further pixel away.
    const float in_x = sx + 2;
    const float in_y = sy + 2;
    constexpr float kLeast = 32;  // narrower boxes are left blended: a draw call each is not worth it
    // The largest boxes only: each is a draw call of its own.
    constexpr std::size_t kMostBoxes = 24;
    std::vector<PixelBox> boxes = tiles.boxes();
    const auto area = [](const PixelBox& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); };
    if (boxes.size() > kMostBoxes) {
        // A partial ordering is enough: it brings the 24 largest boxes to the front in no
        // particular order, and the rest are cut off.
        std::ranges::nth_element(boxes, boxes.begin() + kMostBoxes - 1,
                                 [&](const PixelBox& a, const PixelBox& b) { return area(a) > area(b); });
        boxes.resize(kMostBoxes);
    }
    bool begun = false;
    for (const PixelBox& box : boxes) {
        // Rounded inward, up at the low side and down at the high side. With the left edge at 100,
        // sx 0.5 and texels 64 to 256, the inset is 2.5 and the clip runs from 135 to 225.
        const ImVec2 lo(std::ceil(p0.x + static_cast<float>(box.x0) * sx + in_x),
                        std::ceil(p0.y + static_cast<float>(box.y0) * sy + in_y));
        const ImVec2 hi(std::floor(p0.x + static_cast<float>(box.x1) * sx - in_x),
                        std::floor(p0.y + static_cast<float>(box.y1) * sy - in_y));
        if (!(hi.x - lo.x >= kLeast) || !(hi.y - lo.y >= kLeast)) continue;
        if (!begun) {
            // Opened only once a box is large enough, so a frame without such boxes changes no
            // state. The early return comes before anything has begun, which keeps begin_opaque
            // and end_opaque paired.
            if (!frame.begin_opaque(draw)) return;
            begun = true;
        }
        draw.PushClipRect(lo, hi, true);
        draw.AddImageQuad(reinterpret_cast<ImTextureID>(cache.texture), p0, p1, p2, p3);
        draw.PopClipRect();
    }
    if (begun) frame.end_opaque(draw);
}

// Takes the ruler bands off the left and top and the scrollbars off the right and bottom. An
// available area of 200 by 100 at the origin, with both, leaves a canvas from (15, 15) to (190,
// 90).
CanvasFrame canvas_frame(const WindowRect& available, ScreenMode mode, bool has_document, std::uint8_t rotation,
                         bool rulers_on) {
    CanvasFrame cf;
    cf.gutter = mode != ScreenMode::Presentation && has_document;
    // Rulers appear only in an unturned view. They do not depend on a document, while the
    // scrollbars do.
    cf.rulers = mode != ScreenMode::Presentation && rotation % 4 == 0 && rulers_on;
    cf.physical = available;
    if (cf.rulers) {
        cf.physical.min_x += kRulerBand;
        cf.physical.min_y += kRulerBand;
    }
    if (cf.gutter) {
        cf.physical.max_x -= kScrollbarWidth;
        cf.physical.max_y -= kScrollbarWidth;
    }
    // An area smaller than the bands collapses to zero size instead of turning inside out.
    cf.physical.max_x = std::max(cf.physical.max_x, cf.physical.min_x);
    cf.physical.max_y = std::max(cf.physical.max_y, cf.physical.min_y);
    cf.logical = cf.physical;
    // For a quarter turn either way the rectangle swaps width and height about its centre: 200 by
    // 100 at the origin becomes x 50 to 150 and y -50 to 150. The view's rotation about that
    // centre brings it back onto the physical canvas.
    if (rotation % 2 == 1) {
        const float cx = (cf.physical.min_x + cf.physical.max_x) / 2;
        const float cy = (cf.physical.min_y + cf.physical.max_y) / 2;
        const float w = cf.physical.width();
        const float h = cf.physical.height();
        cf.logical = {cx - h / 2, cy - w / 2, cx + h / 2, cy + w / 2};
    }
    return cf;
}

// The scrollable range is the union of canvas and content, so it grows when the view is moved past
// the content. Canvas 0 to 100 with content -50 to 150 gives a range of 200, a thumb of 50
// starting at 25, and a ratio of 2.
ScrollAxis scroll_axis(double canvas_start, double canvas_end, double content_start, double content_end) {
    ScrollAxis a;
    const double v = canvas_end - canvas_start;
    const double t = v;
    const double lo = show_min_of(canvas_start, content_start);
    const double hi = show_max_of(canvas_end, content_end);
    const double r = hi - lo;
    a.visible = v;
    // The thumb takes the visible share of the track but at least kThumbLeast, or the whole track
    // when that is shorter still.
    a.thumb_length = std::max(t * v / r, std::min(t, double{kThumbLeast}));
    const double free = t - a.thumb_length;
    const double range = r - v;
    // Fails when everything is visible, when the track has no room left, or when a span is not
    // finite; a NaN from 0 / 0 on an empty canvas fails it too. The thumb then fills the track and
    // does not move.
    if (free > 0 && range > 0 && r > 0 && std::isfinite(r)) {
        a.thumb_start = canvas_start + free * (canvas_start - lo) / range;
        a.ratio = range / free;
    } else {
        a.thumb_start = canvas_start;
        a.thumb_length = t;
        a.ratio = 0;
    }
    return a;
}

std::optional<velmora_geom::Rect> bleed_box(const velmora_engine::Document& doc,
                                            const velmora_doc::page::Spread& spread) {
    const auto& bleed = doc.settings->bleed;  // top, bottom, inside, outside
    // One positive side is enough for a box; the sides without bleed then lie on the page edges.
    if (spread.pages.empty() || !std::any_of(bleed.begin(), bleed.end(), [](double b) { return b > 0; }))
        return std::nullopt;
    // NaN marks that no page has been seen, so the first page sets each extreme whatever its sign.
    double left = std::numeric_limits<double>::quiet_NaN();
    double right = left;
    double bottom = left;
    for (const auto& page : spread.pages) {
        left = show_min_of(left, page.x);
        right = show_max_of(right, page.x + page.width);
        bottom = show_max_of(bottom, page.height);
    }
    using velmora_doc::page::PageSide;
    const double inside = bleed[2];
    const double outside = bleed[3];
    // The outer edge of a left page is on its left, that of other pages on their right. A lone
    // left page of 600 by 800 at x 0 with bleeds of 9, 9, 0 and 12 gives -12, -9, 600, 809.
    return velmora_geom::Rect{left - (spread.pages.front().side == PageSide::Left ? outside : inside), -bleed[0],
                              right + (spread.pages.back().side == PageSide::Left ? inside : outside),
                              bottom + bleed[1]};
}

std::optional<velmora_geom::Rect> parent_overlay(const velmora_engine::Document& doc,
                                                 const velmora_doc::page::Page& page) {
    if (!page.show_parent_overlay || !page.parent) return std::nullopt;
    for (std::size_t i = 0; i < doc.parents.size(); ++i) {
        const velmora_doc::page::Spread& parent = *doc.parents[i];
        if (parent.id != *page.parent) continue;
        if (parent.pages.empty()) return std::nullopt;
        // A right page takes the parent's last page, any other page the first; a parent with one
        // page serves both.
        const auto& chosen = parent.pages.size() == 1 || page.side != velmora_doc::page::PageSide::Right
                                 ? parent.pages.front()
                                 : parent.pages.back();
        // Placed at the document page's x but with the parent page's size, so it can differ from
        // the page it covers.
        return velmora_geom::Rect{page.x, 0, page.x + chosen.width, chosen.height};
    }
    return std::nullopt;
}

// Divides each channel by alpha, rounding to nearest by adding half of it. Zero alpha is answered
// first because it cannot be divided by. The cap at 255 catches a channel larger than its alpha,
// which would otherwise wrap around in eight bits.
std::uint32_t straight_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return IM_COL32(0, 0, 0, 0);
    const auto un = [a](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::min(255u, (c * 255u + a / 2u) / a));
    };
    return IM_COL32(un(r), un(g), un(b), a);
}

void show(CanvasApp& app, Frame& frame, const WindowRect& available) {
    const theme::Tokens tokens = theme::Tokens::get(ImGui::GetCurrentContext());
    const velmora_engine::DocState* state = app.session.active_doc();
    const View* existing = app.view();
    const std::uint8_t rotation = state != nullptr && existing != nullptr ? existing->rotation % 4 : 0;
    const CanvasFrame cf = canvas_frame(available, app.ui.screen_mode, state != nullptr, rotation, app.ui.rulers);
    // Stored before the view is fitted and input is handled, so code that reads it from the app
    // sees this frame's rectangle.
    app.canvas_rect = cf.logical;

    // The canvas claims the rulers and the canvas, not the scrollbars.
    const ImVec2 claim(cf.physical.max_x - available.min_x, cf.physical.max_y - available.min_y);
    CanvasResponse response;
    response.rect = WindowRect{available.min_x, available.min_y, cf.physical.max_x, cf.physical.max_y};
    // An invisible button needs a real size. Without room the response keeps its defaults, and
    // input is still handled below.
    if (claim.x > 0 && claim.y > 0) {
        ImGui::SetCursorScreenPos(ImVec2(available.min_x, available.min_y));
        ImGui::PushID(app.active_pane);
        ImGui::InvisibleButton("##canvas", claim,
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
        ImGui::PopID();
        // The flag keeps the canvas hovered while another item is held down, for example during a
        // drag that began elsewhere.
        response.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
        response.active = ImGui::IsItemActive();
        response.activated = ImGui::IsItemActivated();
        response.released = ImGui::IsItemDeactivated();
        response.focused = ImGui::IsItemFocused();
    }

    if (state != nullptr) {
        const View* shown = app.view();
        // A view is fitted when it is first shown, and before input, which needs a view to act on.
        if (shown == nullptr || !shown->fitted) fit_new_view(app, cf.logical);
    }
    handle_input(app, frame, response, cf.logical);
    if (cf.gutter) show_scrollbars(app, available, cf);
    // Looked up again because input may have closed or switched the document; the pointers taken
    // at the start are not used past this point.
    if (app.session.active_doc() == nullptr || app.view() == nullptr) return;
    show_pages(app, frame, cf, tokens);
    const auto anchor = show_marks(app, frame, cf);
    show_rulers(app, available, cf, tokens, response);
    // Stored every frame that gets this far, so an empty result also clears the previous anchor
    // and no task bar is shown.
    app.canvas.task_bar_anchor = task_bar_anchor(anchor, cf.physical, app.ui.screen_mode);
    if (const auto& bar = app.canvas.task_bar_anchor)
        app.show_task_bar(ImGui::GetCurrentContext(), {(*bar)[0].x, (*bar)[0].y, (*bar)[1].x, (*bar)[1].y},
                          cf.physical);
}

}  // namespace velmora_ui::canvas
