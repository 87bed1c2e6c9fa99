// Rotation snapping and the angle helpers of the rotating tools.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "tools/snap.hpp"

namespace velmora_tools::snap {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// The angular distance between two angles, in [0, 180].
double angle_apart(double a, double b) {
    // fmod keeps the sign of the difference, so a negative result is lifted by a full turn. For 10
    // and 350 the difference is -340, which becomes 20; for 350 and 10 it is 340, and the shorter
    // way round again gives 20.
    double f = std::fmod(a - b, 360.0);
    if (f < 0) f += 360.0;
    return std::min(f, 360.0 - f);
}

// An angle as the label shows it: whole degrees when it is one, else one decimal.
std::string angle_label(double angle) {
    const double whole = std::round(angle);
    // The integer cast also drops a negative zero, so -0.0000001 reads "0" and not "-0".
    if (std::abs(angle - whole) <= 1e-6) return fmt::format("{}", static_cast<long long>(whole));
    return fmt::format("{:.1f}", angle);
}

}  // namespace

double rotation_of(const Affine& xf) {
    const double a = xf.c[0];
    const double b = xf.c[1];
    // An x axis of almost no length has no direction, so it counts as unrotated.
    if (std::hypot(a, b) < 1e-12) return 0;
    // The sign is turned over: an x axis mapped to (0, 1) gives -90. Results lie above -180 and up
    // to 180, as the next line folds -180 onto 180.
    const double r = std::atan2(-b, a) * kDegreesPerRadian;
    return r <= -179.999999999 ? 180.0 : r;
}

Snap snap_rotation(const ToolContext& cx, const SnapQuery& query, double zone) {
    if (!cx.smart_guides || !cx.smart_dimensions) return {};
    if (!query.angle || !std::isfinite(*query.angle) || !std::isfinite(query.radius) || query.radius < 1.0) return {};
    // The zone is a distance at the pointer, so the angle it spans shrinks as the pointer moves
    // out: a zone of 4 at radius 100 is about 2.3 degrees.
    const double angular_zone = std::atan(zone / query.radius) * kDegreesPerRadian;
    if (!std::isfinite(angular_zone)) return {};
    const auto* spread = cx.doc->spread(query.spread);
    if (spread == nullptr) return {};

    RotationCandidate best;
    std::set<ItemId> visited;
    for (const auto& item : spread->items)
        push_rotation(best, cx.selection, query, *item, Affine::identity(), false, *query.angle, angular_zone, 0,
                      visited);
    const bool parents_shown = std::any_of(cx.zavedu.slots.begin(), cx.zavedu.slots.end(),
                                           [](const layout::SpreadSlot& slot) { return slot.spread.is_parent(); });
    // Parent items are added as candidates only when no slot of the canvas shows a parent spread
    // itself.
    if (!parents_shown)
        push_parent_rotations(best, *cx.doc, cx.selection, query, visited, *query.angle, angular_zone);
    if (!best.found) return {};

    Snap out;
    out.angle = best.angle;
    out.overlays.emplace_back(
        overlay::Label{cx.zavedu.xf_of(query.spread).apply(query.point), angle_label(best.angle)});
    return out;
}

void push_rotation(RotationCandidate& best, const velmora_doc::selection::Selection& selection,
                   const SnapQuery& query, const velmora_doc::item::Item& item, const Affine& parent, bool skip,
                   double current, double zone, unsigned depth, std::set<ItemId>& visited) {
    // The visited set is shared by the whole search, so an item reached twice is weighed once. A
    // hidden item ends the walk here, and its members are not candidates either.
    if (depth >= 32 || !visited.insert(item.id).second || item.hidden) return;
    const Affine composed = parent * item.xf;
    if (!composed.is_finite()) return;
    const bool excluded = Exclusions{selection, query}.excludes(item.id);
    if (!skip && !excluded) {
        const double theta = rotation_of(composed);
        const double distance = angle_apart(current, theta);
        // The strict comparison keeps the first candidate found when two are equally near.
        if (distance <= zone && (!best.found || distance < best.distance)) best = {true, distance, theta};
    }
    if (const auto* group = item.group(); group != nullptr) {
        // Exclusion passes down to the members; otherwise a group being rotated could snap to its
        // own contents.
        for (const auto& member : group->items)
            push_rotation(best, selection, query, *member, composed, skip || excluded, current, zone, depth + 1,
                          visited);
    }
}

void push_parent_rotations(RotationCandidate& best, const velmora_doc::Document& doc,
                           const velmora_doc::selection::Selection& selection, const SnapQuery& query,
                           std::set<ItemId>& visited, double current, double zone) {
    for_each_shown_parent_item(doc, query.spread, [&](const velmora_doc::item::Item& item, double) {
        push_rotation(best, selection, query, item, Affine::identity(), false, current, zone, 0, visited);
    });
}

std::optional<double> reference_rotation(const ToolContext& cx) {
    if (cx.selection.items.empty()) return std::nullopt;
    const auto* item = cx.doc->item(cx.selection.items.front());
    if (item == nullptr) return std::nullopt;
    const double r = rotation_of(item->xf);
    return std::isfinite(r) ? std::optional(r) : std::nullopt;
}

std::optional<double> folded_rotation(double angle) {
    if (!std::isfinite(angle)) return std::nullopt;
    double r = std::fmod(angle, 360.0);
    if (r < 0) r += 360.0;
    // Brings the angle to the range of rotation_of: 270 becomes -90, and -190 becomes 170.
    if (r > 180.0) r -= 360.0;
    return r <= -179.999999999 ? 180.0 : r;
}

std::optional<double> rotation_command_delta(double start, double current, double reference) {
    if (!std::isfinite(start) || !std::isfinite(current) || !std::isfinite(reference)) return std::nullopt;
    const double d = current - start;
    if (!std::isfinite(d)) return std::nullopt;
    // Picks the whole turns that bring the difference nearest to the reference. From 170 to -170
    // the difference is -340; with a reference of 30, n is 1 and the result is 20.
    const double n = std::round((reference - d) / 360.0);
    const double out = d + 360.0 * n;
    return std::isfinite(out) ? std::optional(out) : std::nullopt;
}

}  // namespace velmora_tools::snap
