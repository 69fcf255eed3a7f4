#pragma once

#include "platform/runtime.h"

// On the motorbike: the game's side of the rig's rider fall. Outside free mode every fall fails the
// level 4 seconds later; the rider getting back on does not cancel it.
class bikecrash : public platform::Component {
 public:
  void on_create() override;

  void riderfall();
};
