/*
 * Sets the device's frame-rate target and sleep timeout on creation, smooths the frame time in
 * each update and turns it into text in each drawing pass. The fps field is written while drawing,
 * so a reader such as ResolutionScaler gets the value of the last pass.
 */
#include "startup/FPSDisplay.h"

#include <cstdio>

#include "platform/reflect.h"

namespace {
constexpr int kTargetFrameRate = 60;
constexpr int kNeverSleep = 0;
constexpr float kSmoothing = 0.1f;
}  // namespace

void FPSDisplay::on_create() {
  platform::Device& device = runtime().device();
  device.target_frame_rate = kTargetFrameRate;
  device.sleep_timeout = kNeverSleep;
}

void FPSDisplay::update() {
  // Unscaled time keeps a slowed or paused game from bending the reading. From 0, steady 16 ms
  // frames give 1.6 ms, then 3.04 ms.
  deltaTime += (runtime().time().unscaled_delta_time() - deltaTime) * kSmoothing;
}

void FPSDisplay::on_gui() {
  const platform::Device& device = runtime().device();
  // What is drawn on: the resolution the screen renders at.
  w = device.resolution_width;
  h = device.resolution_height;
  fps = 1.0f / deltaTime;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f ms (%.0f fps)", static_cast<double>(deltaTime) * 1000.0,
                static_cast<double>(fps));
  platform::GuiLabel label;
  label.width = static_cast<float>(w);
  // Whole-number percentages truncate: a height of 1080 gives a label 21 high and a font size of
  // 54.
  label.height = static_cast<float>(h * 2 / 100);
  label.font_size = h * 5 / 100;
  label.color = platform::Color::white();
  label.text = text;
  runtime().gui().label(std::move(label));
}

REFLECT_COMPONENT(FPSDisplay) {
  r.field("deltaTime", &FPSDisplay::deltaTime)
      .field("w", &FPSDisplay::w)
      .field("h", &FPSDisplay::h)
      .field("fps", &FPSDisplay::fps);
}
