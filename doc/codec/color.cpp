// The codecs of colours, gradients and their stops, swatches, and the colour
// management settings and proof setups a document keeps.
#include "base/json/record.hpp"
#include "color/cms/cms.hpp"
#include "color/color.hpp"
#include "color/gradient.hpp"
#include "color/swatch.hpp"

namespace velmora_color {
BASE_JSON_DEFINE_CODEC(Color);
}  // namespace velmora_color

namespace velmora_color::gradient {
BASE_JSON_DEFINE_CODEC(GradientStop);
BASE_JSON_DEFINE_CODEC(Gradient);
}  // namespace velmora_color::gradient

namespace velmora_color::swatch {
BASE_JSON_DEFINE_CODEC(SwatchValue);
BASE_JSON_DEFINE_CODEC(Swatch);
}  // namespace velmora_color::swatch

namespace velmora_color::cms {
BASE_JSON_DEFINE_CODEC(ColorSettings);
BASE_JSON_DEFINE_CODEC(ProofSetup);
}  // namespace velmora_color::cms
