// QR codes as vector artwork: a path item of the dark modules, made in a
// rectangle, put into an empty frame, or re-encoded in place.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "doc/document/errors.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/cmd/modules.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/qr.hpp"

namespace velmora_engine::cmd::qr {

using base::json::Object;
using base::json::Value;
using velmora_doc::item::Item;

namespace {

// Passed to bad() and spread_param() as the command's name. The spec table below spells the same
// string out again, so the two have to change together.
constexpr std::string_view kQrName = "object.qrCode";
// The mark of a code this command made, written as both its name and its
// alternative text.
constexpr std::string_view kQrMark = "QR code: ";
// The module count assumed for an old payload that no longer encodes.
constexpr int kQrFallbackModules = 21;

// White space around a value is dropped, so a field of blanks counts as empty: it is refused as
// `content` and left out as an optional card field.
std::string qr_field(const Value& params, std::string_view key) {
    return std::string(base::utf8::trim_white_space(text_param(params, key)));
}

// Backslashes first, so the ones put before ; : , are not doubled.
std::string qr_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // One pass over the input: an added backslash goes straight to `out` and is not read
        // again, so `a;b\` becomes `a\;b\\`.
        if (c == '\\' || c == ';' || c == ':' || c == ',') out += '\\';
        out += c;
    }
    return out;
}

// Turns the parameters into the one string the symbol will hold. `type` chooses the format and
// which fields are read; without it the content is taken as for "url", which is treated just like
// "text".
std::expected<std::string, EngineError> qr_payload(const Value& params) {
    const auto type = str_param(params, "type").value_or("url");
    if (type == "url" || type == "text") {
        std::string content = qr_field(params, "content");
        if (content.empty()) return std::unexpected(bad(kQrName, "nothing to encode"));
        return content;
    }
    if (type == "sms") return fmt::format("SMSTO:{}:{}", qr_field(params, "number"), qr_field(params, "message"));
    if (type == "email") {
        // All three fields are written even when empty; the second closing semicolon ends the
        // whole record.
        return fmt::format("MATMSG:TO:{};SUB:{};BODY:{};;", qr_escape(qr_field(params, "to")),
                           qr_escape(qr_field(params, "subject")), qr_escape(qr_field(params, "body")));
    }
    if (type == "vcard") {
        // The name is written even when empty, unlike the fields in the table below, which appear
        // only when they have a value.
        std::string out = fmt::format("MECARD:N:{};", qr_escape(qr_field(params, "name")));
        constexpr std::pair<std::string_view, std::string_view> kQrCardFields[] = {
            {"org", "ORG"}, {"phone", "TEL"}, {"email", "EMAIL"}, {"url", "URL"}};
        for (const auto& [key, tag] : kQrCardFields) {
            const std::string value = qr_field(params, key);
            if (!value.empty()) out += fmt::format("{}:{};", tag, qr_escape(value));
        }
        // Each field has already closed itself with a semicolon, and this one ends the record:
        // name Ann and phone 12 give `MECARD:N:Ann;TEL:12;;`.
        return out + ";";
    }
    return std::unexpected(bad(kQrName, fmt::format("unknown type `{}` (url, text, sms, email, vcard)", type)));
}

// Reads `rect` as x0, y0, x1, y1. A value that is absent, not an array, shorter than four or not
// all numbers gives nullopt, and qr_code then works on the selection instead. Elements after the
// fourth are ignored.
std::optional<velmora_geom::Rect> qr_rect(const Value& params) {
    const Value* given = params.is_object() ? params.find("rect") : nullptr;
    const base::json::Array* array = given ? given->if_array() : nullptr;
    if (!array || array->size() < 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*array)[i].is_number()) return std::nullopt;
    }
    return velmora_geom::Rect{(*array)[0].as_f64(), (*array)[1].as_f64(), (*array)[2].as_f64(), (*array)[3].as_f64()};
}

// Builds the finished item but does not put it into the document. The caller chooses id and layer,
// and then inserts the item, nests it in a frame or takes over only some of its fields.
std::expected<Item, EngineError> qr_item(ItemId id, LayerId layer, const std::string& payload,
                                         const velmora_geom::Rect& rect, const std::string& color) {
    auto outline = velmora_geom::qr::qr_path(payload, rect);
    if (!outline) return std::unexpected(bad(kQrName, "too much content for a QR code"));
    auto made = Item::make(id, layer, velmora_doc::item::Shape::Path, std::move(*outline));
    if (!made) return std::unexpected(EngineError::from(made.error()));
    made->fill.make_mut().swatch = color;
    made->fill.make_mut().tint = 1.0f;
    // The whole payload is kept behind the mark. qr_old_payload finds it there later, and
    // re-encoding needs it to work out the old module count.
    made->name = std::string(kQrMark) + payload;
    made->alt_text = made->name;
    return std::move(*made);
}

// The payload of a code this command made: its alternative text, else its
// name, without the leading marks; none for any other item.
std::optional<std::string_view> qr_old_payload(const Item& item) {
    // The view points into the item's own text, so it must be used before the item is changed.
    // Repeated marks are all stripped: `QR code: QR code: x` gives `x`.
    std::string_view text;
    if (item.alt_text.starts_with(kQrMark)) {
        text = item.alt_text;
    } else if (item.name.starts_with(kQrMark)) {
        text = item.name;
    } else {
        return std::nullopt;
    }
    while (text.starts_with(kQrMark)) text.remove_prefix(kQrMark.size());
    return text;
}

// Measured from the path alone; a path without bounds gives an empty rectangle at the origin.
velmora_geom::Rect qr_own_bounds(const Item& item) {
    return item.path.bounds().value_or(velmora_geom::Rect{0, 0, 0, 0});
}

// Parameters are checked before the edit starts. Inside it there are three ways: a new item in
// `rect`, a marked code re-encoded in place, or a new code nested in the selected frame.
Result qr_code(Session& session, const Value& params) {
    auto payload = qr_payload(params);
    if (!payload) return std::unexpected(payload.error());
    const std::string color = str_param(params, "color").has_value() ? std::string(*str_param(params, "color"))
                                                                     : std::string("[Black]");
    const std::optional<velmora_geom::Rect> rect = qr_rect(params);
    // Read even when the selection decides the place, so a bad `spread` refuses the command in
    // that case too.
    auto spread = spread_param(params, kQrName);
    if (!spread) return std::unexpected(spread.error());
    const DocState* state = session.active_doc();
    if (!state) return std::unexpected(EngineError::no_document());
    const LayerId active_layer = state->active_layer;

    return session.edit([&](Document& doc, Selection& sel) -> std::expected<Value, EngineError> {
        if (!doc.swatch(color)) return std::unexpected(bad(kQrName, fmt::format("no swatch `{}`", color)));
        ItemId object = 0;
        if (rect) {
            const velmora_doc::edit::SpreadRef where = spread->kind == SpreadRef::Kind::Doc
                                                           ? velmora_doc::edit::SpreadRef::doc(spread->index)
                                                           : velmora_doc::edit::SpreadRef::parent(spread->index);
            auto made = qr_item(doc.take_id(), active_layer, *payload, *rect, color);
            if (!made) return std::unexpected(made.error());
            // The id is read here because the item is moved away on the next line.
            object = made->id;
            auto placed = doc.insert_item(where, std::move(*made), std::nullopt);
            if (!placed) return std::unexpected(EngineError::from(placed.error()));
        } else {
            if (sel.items.empty()) return std::unexpected(bad(kQrName, "give `rect` or select a frame"));
            object = sel.items.front();
            const Item* target = doc.item(object);
            if (!target) return std::unexpected(bad(kQrName, "no such object"));
            // Tested before the frame check, so that a marked code is redrawn as itself and does
            // not get a second code nested inside it.
            if (const auto old = qr_old_payload(*target)) {
                // The square the code was made in: the extent of its modules
                // and a two-module quiet zone on each side.
                const int n = velmora_geom::qr::qr_modules(*old).value_or(kQrFallbackModules);
                const velmora_geom::Rect box = qr_own_bounds(*target);
                const double w = box.x1 - box.x0;
                const double h = box.y1 - box.y0;
                // A code stretched to 300 by 200 becomes square again on its longer side, 300. If
                // the height is NaN, the width alone decides.
                const double side = std::isnan(h) ? w : std::max(w, h);
                // With 21 modules over a side of 210, a module is 10 wide and the four quiet ones
                // add 40, so half is 125 and the square 250. The count is that of the old payload,
                // since it describes the artwork being measured; a longer new payload gets smaller
                // modules in the same square.
                const double half = (side + 4 * side / n) / 2;
                const double cx = (box.x0 + box.x1) / 2;
                const double cy = (box.y0 + box.y1) / 2;
                // A temporary item under the same id. It is made before item_mut is called, so
                // content that is too long leaves the old code as it was.
                auto made = qr_item(object, target->layer, *payload, {cx - half, cy - half, cx + half, cy + half}, color);
                if (!made) return std::unexpected(made.error());
                Item* edited = doc.item_mut(object);
                if (auto set = edited->set_path(std::move(made->path)); !set) {
                    return std::unexpected(EngineError::from(set.error()));
                }
                // Only path, fill, name and alternative text are taken over; the item keeps its
                // id, its layer and its place in the stack.
                edited->fill = made->fill;
                edited->name = made->name;
                edited->alt_text = made->alt_text;
            } else {
                // A frame whose content is a group passes as well, so a frame filled by an earlier
                // run can be given another code.
                const bool empty = std::holds_alternative<velmora_doc::item::Unassigned>(target->content) ||
                                   std::holds_alternative<velmora_doc::item::Group>(target->content);
                // A plain group also has group content but is no frame, hence the separate test of
                // its shape.
                if (!empty || target->shape == velmora_doc::item::Shape::Group) {
                    return std::unexpected(bad(kQrName, "select an empty frame, a QR code, or give `rect`"));
                }
                const auto loc = doc.find(object);
                // The number of items above the frame: 0 for a path of one index at the top level,
                // 1 for a path of two.
                const std::size_t level = loc && !loc->path.empty() ? loc->path.size() - 1 : 0;
                auto made = qr_item(doc.take_id(), target->layer, *payload, qr_own_bounds(*target), color);
                if (!made) return std::unexpected(made.error());
                Item* frame = doc.item_mut(object);
                if (auto set = frame->set_group({base::Shared<Item>(std::move(*made))}, level); !set) {
                    return std::unexpected(EngineError::from(set.error()));
                }
            }
        }
        sel = Selection{};
        // When a frame was filled, this is the id of the frame, not of the code inside it.
        sel.items = {object};
        Object out;
        out.insert_or_assign("id", Value(object));
        out.insert_or_assign("content", Value(*payload));
        return Value(std::move(out));
    });
}

constexpr CommandSpec kQrSpecs[] = {
    {.name = "object.qrCode",
     .label = "Generate QR Code…",
     .menu = menus::kMenuObject,
     .params = "{type?: url|text|sms|email|vcard (default url), content (url/text), number?, message?, to?, subject?, body?, name?, phone?, email?, org?, url?, color? (swatch, [Black]), rect? (new object; else into the selected frame, or re-encode a selected code), spread?} → {id, content}",
     .enabled = &cmd::has_doc,
     .run = &qr_code,
     .record = true,
     .undo = true},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const CommandSpec> specs() { return kQrSpecs; }

}  // namespace velmora_engine::cmd::qr
