// The interface draws text through the session's composition cache.
#pragma once

#include "render/cache_compositions.hpp"

namespace velmora_ui {

using velmora_render::CacheCompositions;

}  // namespace velmora_ui
