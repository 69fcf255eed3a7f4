#pragma once

#include "platform/handle.h"
#include "platform/reflect.h"

// One vehicle of a level and the points of its run (an entry of levelmanager's list).
struct vehicles {
  static constexpr const char* kTypeName = "vehicles";

  platform::ObjectRef vehicle;
  platform::ObjectRef startpoint;  // its position and rotation
  platform::ObjectRef endPointEffect;
  platform::ObjectRef loopObject;
  platform::ObjectRef endpoint;
  bool loopCollecterOnly = false;

  // Puts the vehicle at its start point and, unless it only collects the loop, shows the end.
  void giveposition() const;

  static void reflect(platform::RecordBuilder<vehicles>& b) {
    b.member("vehicle", &vehicles::vehicle)
        .member("startpoint", &vehicles::startpoint)
        .member("endPointEffect", &vehicles::endPointEffect)
        .member("loopObject", &vehicles::loopObject)
        .member("endpoint", &vehicles::endpoint)
        .member("loopCollecterOnly", &vehicles::loopCollecterOnly);
  }
};
