/*
 * Defines the codecs of the four types that json.hpp declares them for.
 */
#include "tovel-libs/ui/docking/json.hpp"

namespace tovel_ui::docking::model {

BASE_JSON_DEFINE_CODEC(Node);
BASE_JSON_DEFINE_CODEC(Location);
BASE_JSON_DEFINE_CODEC(Zavedu);
BASE_JSON_DEFINE_CODEC(Action);

}  // namespace tovel_ui::docking::model
