// The Arabic gap lines: pairs kept as tab-separated text beside the rows of every language.
#include "ui/i18n/tables.hpp"

namespace velmora_ui::i18n::tables {
namespace {

// Leading tab, key, tab, value; "#" starts a comment.
constexpr std::string_view kArabicGapText =
    "# Arabic texts added after the rows\n"
    "\tde\tالألمانية\n"
    "\tja\tاليابانية\n"
    "\tSelect All\tتحديد الكل\n"
    "\tDeselect All\tإلغاء تحديد الكل\r\n"
    "\tClose\tأغلق\n"
    "\tQuick Apply\tتطبيق سريع";

}  // namespace

std::string_view arabic_gap_text() { return kArabicGapText; }

}  // namespace velmora_ui::i18n::tables
