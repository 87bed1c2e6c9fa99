// Interactive form fields and media added to a finished PDF file in one
// incremental update: field and widget dictionaries, the catalog's form,
// check-box appearances, a shared Helvetica, and for placed video and audio
// an embedded file, a rendition and a screen annotation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/item/interactive.hpp"
#include "pdf/export.hpp"

namespace velmora_pdf::forms {

// x0, y0, x1, y1 in PDF points on the output page (origin bottom-left, y up).
struct PageRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Field {
    PageRect rect;
    std::size_t sheet = 0;
    std::string name;
    std::string value;
    std::vector<std::string> options;
    double font_size = 0.0;
    bool multiline = false;
    bool required = false;
    velmora_doc::item::FieldKind kind = velmora_doc::item::FieldKind::TextField;
};

struct Media {
    std::string name;
    std::string media_type;
    std::vector<std::uint8_t> bytes;
    std::size_t sheet = 0;
    PageRect rect;
    bool play_on_page_load = false;
    bool loop = false;
    bool controls = false;
};

// The form fields of the items shown on each sheet, one per (item, sheet).
[[nodiscard]] std::vector<Field> collect(const velmora_doc::Document& doc, std::span<const export_::Sheet> sheets);
// The placed media with bytes on each sheet, one per (item, sheet).
[[nodiscard]] std::vector<Media> collect_media(const velmora_doc::Document& doc,
                                               std::span<const export_::Sheet> sheets);
// Whether the sheet shows an item with a form field (`first`) or with media
// (`second`) where `collect` and `collect_media` look, its area aside: when
// no sheet does, they find nothing.
[[nodiscard]] std::pair<bool, bool> shows_form_items(const velmora_doc::Document& doc, const export_::Sheet& sheet);
// The file with the fields and media appended; a copy when both are empty;
// none when the file cannot be updated.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> add_fields(std::span<const std::uint8_t> pdf,
                                                                  std::span<const Field> fields,
                                                                  std::span<const Media> media);
// A PDF string: ASCII as a literal, anything else as UTF-16BE hexadecimal.
[[nodiscard]] std::string pdf_string(std::string_view text);

}  // namespace velmora_pdf::forms
