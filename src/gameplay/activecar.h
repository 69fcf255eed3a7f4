#pragma once

#include "platform/runtime.h"

// Places a copy of a vehicle template where this object stands, when it starts.
class activecar : public platform::Component {
 public:
  platform::ObjectRef selected_veh;

  void start() override;
};
