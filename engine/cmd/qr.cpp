/*
 * Declares the QR code command as a one-entry constant table, reached through specs().
 */
#include "engine/cmd/modules.hpp"
#include "engine/cmd/menus.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace velmora_engine::cmd::qr {
namespace {

// Sets undo as well as record, and is enabled through has_doc even when rect asks for a new
// object.
constexpr CommandSpec kQrSpecs[] = {
    {.name = "object.qrCode",
     .label = "Generate QR Code…",
     .menu = menus::kMenuObject,
     .params = "{type?: url|text|sms|email|vcard (default url), content (url/text), number?, message?, to?, subject?, body?, name?, phone?, email?, org?, url?, color? (swatch, [Black]), rect? (new object; else into the selected frame, or re-encode a selected code), spread?} → {id, content}",
     .enabled = &cmd::has_doc,
     .record = true,
     .undo = true},
};

}  // namespace

// The span's length comes from the array, so an added entry needs no change here.
std::span<const CommandSpec> specs() { return kQrSpecs; }

}  // namespace velmora_engine::cmd::qr
