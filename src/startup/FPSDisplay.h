#pragma once

#include "platform/runtime.h"

// Fixes the frame-rate target at 60, keeps the screen awake, and draws the smoothed frame time and
// frame rate in the top-left corner at every drawing pass.
class FPSDisplay : public platform::Component {
 public:
  float deltaTime = 0;  // smoothed frame time in seconds; each frame closes 10 % of the gap
  int w = 0, h = 0;     // the screen's size in pixels, read at each drawing pass
  float fps = 0;        // 1 / deltaTime, as last drawn

  void on_create() override;
  void update() override;
  void on_gui() override;
};
