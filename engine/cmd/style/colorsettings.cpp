// The process-wide colour settings: the working RGB and CMYK profiles, the
// rendering intent and black-point compensation, loading ICC profiles, and
// converting a colour through the working spaces. Nothing here belongs to a
// document: the active colour engine serves every document, the renderer
// and the exporters, and undo does not touch it.
#include <fmt/format.h>

#include <string>

#include "base/json/record.hpp"
#include "color/cms/cms.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/io.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::colorsettings {
namespace {

using base::json::Object;
using base::json::Value;
namespace cms = velmora_color::cms;

// Gives the intent the same spelling that the `intent` parameter of color.settings documents, so a
// reported value can be passed back in.
std::string_view color_intent_name(cms::Intent intent) {
    switch (intent) {
        case cms::Intent::Perceptual: return "perceptual";
        case cms::Intent::Saturation: return "saturation";
        case cms::Intent::AbsoluteColorimetric: return "absolute";
        // Leaves the switch for the shared return below, which also covers a value outside the
        // listed cases.
        case cms::Intent::RelativeColorimetric: break;
    }
    return "relative";
}

// Turns an engine record into a command result. A failure here is reported as internal rather than
// as a bad parameter, because the record comes from the engine and not from the caller.
template <class T>
Result color_settings_json(std::string_view command, const T& record) {
    auto written = base::json::to_value(record);
    if (!written) return std::unexpected(EngineError::internal(std::string(command), written.error().text()));
    return std::move(*written);
}

// Serves as both getter and setter: with no parameters it sets the current values again and
// reports them.
Result color_settings(Session&, const Value& params) {
    constexpr std::string_view kCommand = "color.settings";
    // Starting from the active settings means an omitted key keeps its value: {bpc: false} leaves
    // both profiles and the intent as they were.
    cms::ColorSettings settings = cms::active_settings();
    if (const auto rgb = str_param(params, "rgb")) settings.rgb = std::string(*rgb);
    if (const auto cmyk = str_param(params, "cmyk")) settings.cmyk = std::string(*cmyk);
    if (const auto bpc = bool_param(params, "bpc")) settings.bpc = *bpc;
    if (const auto intent = str_param(params, "intent")) {
        // The intent is parsed before set_active is called, so an unknown name ends the command
        // with the active settings unchanged, even if rgb or cmyk was given too.
        const auto parsed = cms::Intent::parse(*intent);
        if (!parsed) return std::unexpected(bad(kCommand, fmt::format("unknown intent `{}`", *intent)));
        settings.intent = *parsed;
    }
    if (auto set = cms::set_active(settings); !set) return std::unexpected(bad(kCommand, set.error().text()));

    // Read back from the engine, so the result shows what is in force rather than what was asked
    // for.
    const cms::ColorSettings active = cms::active_settings();
    base::json::Array profiles;
    for (const cms::ProfileInfo& info : cms::profiles()) {
        auto written = color_settings_json(kCommand, info);
        if (!written) return written;
        profiles.push_back(std::move(*written));
    }
    Object result;
    result.insert_or_assign("rgb", Value(active.rgb));
    result.insert_or_assign("cmyk", Value(active.cmyk));
    result.insert_or_assign("intent", Value(std::string(color_intent_name(active.intent))));
    result.insert_or_assign("bpc", Value(active.bpc));
    result.insert_or_assign("profiles", Value(std::move(profiles)));
    return Value(std::move(result));
}

Result load_profile(Session&, const Value& params) {
    constexpr std::string_view kCommand = "color.loadProfile";
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(kCommand, "`path` required"));
    // A profile is small: a file far larger is refused before it is read.
    auto bytes = io::read_file_within(std::string(*path), io::kColorFileLimit);
    if (!bytes) return std::unexpected(bad(kCommand, bytes.error()));
    // This registers the profile without calling set_active; making it a working space takes a
    // color.settings call that names it.
    auto registered = cms::register_icc(*bytes);
    if (!registered) return std::unexpected(bad(kCommand, registered.error().text()));
    return color_settings_json(kCommand, *registered);
}

Result convert_color(Session&, const Value& params) {
    constexpr std::string_view kCommand = "color.convert";
    const Value* given = params.find("color");
    // A missing `color` is read as a default Value, so a complaint about it comes from the same
    // reader as one about a malformed colour.
    auto color = base::json::read<velmora_color::Color>(given ? *given : Value());
    if (!color) return std::unexpected(bad(kCommand, color.error().text()));
    const std::string to = text_param(params, "to");
    // Holding the shared pointer keeps this one engine alive to the end of the call, so the intent
    // and the conversion belong to the same settings even if another engine becomes active
    // meanwhile.
    const std::shared_ptr<const cms::Cms> engine = cms::active();
    const cms::Intent intent = engine->settings().intent;
    // Lab is handled apart from the colour models below and returns its own l, a, b object; the
    // intent is not used on this path.
    if (to == "lab") {
        const auto lab = engine->lab(*color);
        Object result;
        result.insert_or_assign("l", Value(static_cast<double>(lab[0])));
        result.insert_or_assign("a", Value(static_cast<double>(lab[1])));
        result.insert_or_assign("b", Value(static_cast<double>(lab[2])));
        // The comparison is strict: a gamut error of 2.0 still counts as in gamut, 2.1 does not.
        result.insert_or_assign("outOfGamut", Value(engine->gamut_error(*color) > 2.0f));
        return Value(std::move(result));
    }
    // RGB is the default target, so a `to` other than lab, cmyk or gray also ends up here.
    velmora_color::ColorModel model = velmora_color::ColorModel::Rgb;
    if (to == "cmyk") model = velmora_color::ColorModel::Cmyk;
    if (to == "gray") model = velmora_color::ColorModel::Gray;
    return color_settings_json(kCommand, engine->convert(*color, model, intent));
}

// color.settings and color.loadProfile are recorded but not marked for undo, since they change
// process-wide state and not a document; color.convert changes nothing and is not recorded.
constexpr CommandSpec kColorsettingsSpecs[] = {
    {.name = "color.settings",
     .label = "Color Settings",
     .params = "{rgb?: working RGB profile, cmyk?: working CMYK profile, intent?: perceptual|relative|saturation|absolute, bpc?: bool} → {rgb, cmyk, intent, bpc, profiles}",
     .enabled = &cmd::always,
     .run = &color_settings,
     .record = true},
    {.name = "color.loadProfile",
     .label = "Load Profile…",
     .params = "{path} — an ICC profile (.icc/.icm) to use as a working space or proof target",
     .enabled = &cmd::always,
     .run = &load_profile,
     .record = true},
    {.name = "color.convert",
     .label = "Convert Color",
     .params = "{color: {model: rgb, r, g, b} | {model: cmyk, c, m, y, k} | {model: gray, k}, to: rgb|cmyk|gray|lab} — through the working spaces",
     .enabled = &cmd::always,
     .run = &convert_color},
};

}  // namespace

std::span<const CommandSpec> specs() { return kColorsettingsSpecs; }

}  // namespace velmora_engine::cmd::colorsettings
