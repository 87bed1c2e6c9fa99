// The About window: a draggable modal drawn while the UI state says it is
// open. Its main page is the maker's branded page (animated banner, name,
// version, tagline, product link, trademark) with the credits lines and a
// reduce-motion switch; its second view has three tabs: the open-source
// licences, the contributors and the AI models that helped build the product.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "tarq-dialogs/branded_about.hpp"
#include "tarq-dialogs/licences.hpp"
#include "ui-kit/text.hpp"

struct ImGuiContext;

namespace velmora_ui {
class VelmoraApp;
}

namespace velmora_ui::about {

// The modal's area name and the temporary memory keys under it.
inline constexpr std::string_view kAboutArea = "about";
inline constexpr std::string_view kAnimationStartKey = "about/animation-start";
inline constexpr std::string_view kLicencesKey = "about/licences";

// The brand record of the main page; the tagline in the interface language.
[[nodiscard]] tarq_dialogs::branded_about::BrandInfo brand(std::string_view language);

// The 19 licence documents, in order of display.
[[nodiscard]] std::span<const tarq_dialogs::licences::LicenceDoc> licence_docs();

// The banner's time this frame: now minus the moment the window was first
// drawn (which is stored on the first call after opening).
[[nodiscard]] double animation_time(ImGuiContext* context, double now);

// Draws the window when the UI state's `about` is set; forgets the banner's
// start when it is not. Answers the delay of the next frame the animated
// banner wants, none while it is still or closed.
std::optional<std::chrono::milliseconds> show(VelmoraApp& app, ImGuiContext* context);

// The product banner, complete and still, over `rect` (the community card's picture).
void paint_mark(ImGuiContext* context, const kit::Rect& rect);

// A button of exactly `width` × `height` with a centred caption; true when clicked.
bool discord_button(std::string_view caption, float width, float height);

}  // namespace velmora_ui::about
