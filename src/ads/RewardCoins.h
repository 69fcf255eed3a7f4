#pragma once

#include "platform/reflect.h"
#include "platform/runtime.h"

// What a watched rewarded video pays: scenes put `Pay` into a watch-video button's reward list.
class RewardCoins : public platform::Component {
 public:
  int amount = 0;  // coins per reward

  void Pay();
};
