#pragma once

#include "platform/runtime.h"
#include "platform/widgets.h"
#include "startup/FPSDisplay.h"

// The long-lived resolution scaler: the first one created sets the frame-rate target and becomes
// `instance`; every one survives scene loads. When its scene turns `fitToFrameRate` on, it fits the
// resolution to the measured frame rate of its display (while that lives) once a second of real
// time, from two seconds after it starts; otherwise only `SetResolutionCustom` changes the resolution.
class ResolutionScaler : public platform::Component {
 public:
  static platform::Ref<ResolutionScaler> instance;

  int targetFramRate = 60;
  float resolutionScale = 0.75f;                                  // configured; the operations do not read it
  float defaultResolutionWidth = 0, defaultResolutionHeight = 0;  // the full size the scale applies to
  float currentResolutionWidth = 0, currentResolutionHeight = 0;  // the size last set
  float minResolution = 0.5f;
  float maxResolution = 1.0f;
  float minAllowedFps = 0, maxAllowedFps = 0;  // the band that maps onto the scale range
  int skipFrames = 2;                          // configured; the operations do not read it
  float currentScale = 1.0f;                   // the platform's scaling factor after the last fit
  platform::Ref<FPSDisplay> fpsDisplay;
  platform::Ref<platform::Text> scaleDisplayField;  // optional
  bool fitToFrameRate = false;                      // fits on its own, once a second; off by default

  void on_create() override;
  void start() override;
  // Sets the resolution to the default size times `scale`, each side truncated. A scale that is not
  // a number above 0 is an error line and changes nothing.
  void SetResolutionCustom(float scale);

 private:
  void AdjustResolutionAccordingly();
};
