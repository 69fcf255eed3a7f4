#include "startup/ResolutionScaler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/reflect.h"

platform::Ref<ResolutionScaler> ResolutionScaler::instance;

namespace {

// Of real time. The first fit waits until the smoothed frame rate has settled (0.9^120 of the
// starting gap is left after two seconds at 60 frames a second).
constexpr double kFirstAdjustSeconds = 2;
constexpr double kAdjustEverySeconds = 1;
constexpr float kFpsAllowance = 1;
constexpr float kScaleAllowance = 0.1f;

// Within [low, high]; the high end wins when the band is upside down.
float within(float v, float low, float high) {
  return std::min(std::max(v, low), high);
}

// A pixel count as the whole number it truncates to, held within int.
int whole_pixels(float v) {
  if (std::isnan(v)) return 0;
  constexpr float kLimit = 2147483648.0f;  // 2^31, exact as a float
  if (v >= kLimit) return std::numeric_limits<int>::max();
  if (v < -kLimit) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

void ResolutionScaler::on_create() {
  if (!instance) {
    instance = this;
    runtime().device().target_frame_rate = targetFramRate;
  }
  runtime().keep_across_loads(object());
}

void ResolutionScaler::start() {
  // The setting is read at every tick, so a scene control may turn fitting on or off at any time.
  invoke_repeating(
      [this] {
        if (fitToFrameRate) AdjustResolutionAccordingly();
      },
      kFirstAdjustSeconds, kAdjustEverySeconds, platform::Clock::real);
}

void ResolutionScaler::SetResolutionCustom(float scale) {
  // A scale of 0 or less (or one that is no number, or endless) makes no screen.
  if (!(scale > 0) || !std::isfinite(scale)) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, scale);
    log().error("ResolutionScaler: SetResolutionCustom takes a scale above 0, got " +
                std::string(text, written.ptr) + "; the resolution stays as it is");
    return;
  }
  const int width = whole_pixels(defaultResolutionWidth * scale);
  const int height = whole_pixels(defaultResolutionHeight * scale);
  currentResolutionWidth = static_cast<float>(width);
  currentResolutionHeight = static_cast<float>(height);
  runtime().device().set_resolution(width, height);
}

void ResolutionScaler::AdjustResolutionAccordingly() {
  const FPSDisplay* display = fpsDisplay.get();
  if (!display) return;
  if (!(minAllowedFps > 0)) {
    // The scale grows in proportion to the rate above the floor: a floor of 0 or less has none.
    log().error("ResolutionScaler: minAllowedFps must be above 0 to fit the resolution to the frame rate");
    cancel_invokes();
    return;
  }
  const float f = within(display->fps, minAllowedFps, maxAllowedFps + kFpsAllowance);
  const float s = within(minResolution + minResolution * ((f - minAllowedFps) / minAllowedFps), minResolution,
                         maxResolution + kScaleAllowance);
  platform::Device& device = runtime().device();
  device.resolution_scaling = s;
  currentScale = device.resolution_scaling;
  if (platform::Text* field = scaleDisplayField.get()) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, currentScale);
    field->text.assign(text, written.ptr);
  }
  SetResolutionCustom(s);
}

REFLECT_COMPONENT(ResolutionScaler) {
  r.static_field("instance", &ResolutionScaler::instance)
      .field("targetFramRate", &ResolutionScaler::targetFramRate)
      .field("resolutionScale", &ResolutionScaler::resolutionScale)
      .field("defaultResolutionWidth", &ResolutionScaler::defaultResolutionWidth)
      .field("defaultResolutionHeight", &ResolutionScaler::defaultResolutionHeight)
      .field("currentResolutionWidth", &ResolutionScaler::currentResolutionWidth)
      .field("currentResolutionHeight", &ResolutionScaler::currentResolutionHeight)
      .field("minResolution", &ResolutionScaler::minResolution)
      .field("maxResolution", &ResolutionScaler::maxResolution)
      .field("minAllowedFps", &ResolutionScaler::minAllowedFps)
      .field("maxAllowedFps", &ResolutionScaler::maxAllowedFps)
      .field("skipFrames", &ResolutionScaler::skipFrames)
      .field("currentScale", &ResolutionScaler::currentScale)
      .field("fpsDisplay", &ResolutionScaler::fpsDisplay)
      .field("scaleDisplayField", &ResolutionScaler::scaleDisplayField)
      .field("fitToFrameRate", &ResolutionScaler::fitToFrameRate)
      .op("SetResolutionCustom", &ResolutionScaler::SetResolutionCustom);
}
