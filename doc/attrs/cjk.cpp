/*
 * Maps a diacritic position to static text for messages; the returned view needs no owner.
 */
#include "doc/attrs/cjk.hpp"

namespace velmora_doc::arabic {

std::string_view display_name(DiacriticPosition position) {
    switch (position) {
        case DiacriticPosition::Default: return "Default";
        case DiacriticPosition::OpenType: return "OpenType";
        case DiacriticPosition::OpenTypeFromBaseline: return "OpenTypeFromBaseline";
        case DiacriticPosition::Loose: return "Loose";
        case DiacriticPosition::Medium: return "Medium";
        case DiacriticPosition::Tight: return "Tight";
    }
    // Reached only when the value is none of the enumerators, for instance after a cast.
    return "Default";
}

}  // namespace velmora_doc::arabic
