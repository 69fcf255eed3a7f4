#pragma once

#include "platform/runtime.h"
#include "platform/widgets.h"

// Scrolls the main texture of its object's material vertically: the offset is the game time since
// the app started times scrollSpeed, so it stands still while the time scale is 0. The material is
// the renderer's own copy, so other objects with the same look do not scroll.
class offsetmove : public platform::Component {
 public:
  float scrollSpeed = 1;                   // texture lengths per second of game time
  platform::Ref<platform::Renderer> rend;  // found at start

  void start() override;
  void update() override;
};
