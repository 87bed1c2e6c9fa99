#include "render/renderer.hpp"

namespace velmora_render {

Renderer::Renderer() : threads(default_threads()) {}

}  // namespace velmora_render
