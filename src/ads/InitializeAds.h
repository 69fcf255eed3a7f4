#pragma once

#include "platform/reflect.h"
#include "platform/runtime.h"

// Makes sure the long-lived ad controller exists once its object is enabled: reaching the
// controller creates it from its packaged template when no scene holds one.
class InitializeAds : public platform::Component {
 public:
  void on_enable() override;
};
