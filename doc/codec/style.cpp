// The codecs of the style set and its styles: paragraph, character, object,
// table and cell styles and the sparse records the table and cell styles set.
#include "base/json/record.hpp"
#include "doc/style/cell_style.hpp"
#include "doc/style/named_styles.hpp"
#include "doc/style/style_slots.hpp"
#include "doc/style/styles.hpp"
#include "doc/style/table_style.hpp"

namespace velmora_doc::styles {

BASE_JSON_DEFINE_CODEC(ParagraphStyle);
BASE_JSON_DEFINE_CODEC(CharacterStyle);
BASE_JSON_DEFINE_CODEC(ObjectStyle);
BASE_JSON_DEFINE_CODEC_AS(CellStrokeAttrs, kCellStrokeSlots.sparse_form("CellStrokeAttrs"));
BASE_JSON_DEFINE_CODEC(CellStyle);
BASE_JSON_DEFINE_CODEC_AS(AltFillsAttrs, kAltFillsSlots.sparse_form("AltFillsAttrs"));
BASE_JSON_DEFINE_CODEC(AltStrokesAttrs);
BASE_JSON_DEFINE_CODEC(TableStyle);
BASE_JSON_DEFINE_CODEC(ExportTag);
BASE_JSON_DEFINE_CODEC(Styles);

std::expected<base::Shared<Styles>, base::json::Error> Styles::read(const base::json::Value& value) {
    return base::json::read<base::Shared<Styles>>(value);
}

}  // namespace velmora_doc::styles
