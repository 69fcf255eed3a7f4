#pragma once

#include "platform/reflect.h"
#include "platform/runtime.h"

// Shows the medium-rectangle banner (or the cross-promotion panel in its place) while its panel is
// open, and the standard banner again once the panel closes.
class NativeAD : public platform::Component {
 public:
  void on_enable() override;
  void on_disable() override;
};
