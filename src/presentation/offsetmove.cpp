/*
 * Gives the renderer a private copy of its material at start, then sets that copy's vertical
 * texture offset every frame. The update looks the material up by the name that start stored in
 * the renderer, and both do nothing without one.
 */
#include "presentation/offsetmove.h"

#include "platform/reflect.h"

void offsetmove::start() {
  rend = object().get_component<platform::Renderer>();
  platform::Renderer* renderer = rend.get();
  if (!renderer) return;
  // The renderer's own copy, named after its object, so every load of the scene reuses it.
  platform::Materials& materials = runtime().materials();
  // Material "road" on object "belt" becomes "road (belt)".
  const std::string own = renderer->material.name + " (" + object().name() + ")";
  if (own == renderer->material.name) return;
  // Held by value, so the entry written under the new name is separate from the shared one.
  platform::Material copy = materials.get(renderer->material.name);
  copy.name = own;
  materials.get(own) = copy;
  renderer->material.name = own;
}

void offsetmove::update() {
  platform::Renderer* renderer = rend.get();
  if (!renderer) return;
  const auto scrolled = static_cast<float>(runtime().time().time() * scrollSpeed);
  runtime().materials().get(renderer->material.name).texture_offset = {0, scrolled};
}

REFLECT_COMPONENT(offsetmove) {
  r.field("scrollSpeed", &offsetmove::scrollSpeed).field("rend", &offsetmove::rend);
}
