#pragma once

#include <vector>

#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/sequence.h"

// A parking zone of a handover level: the first vehicle parks here and the drive passes to the
// second one, by ground ("Player" parks, `_car1park`) or to the airplane ("Player2", `_car2park`).
class parkingController : public platform::Component {
 public:
  platform::ObjectRef currentPlayer;
  platform::ObjectRef secodplayer;
  platform::ObjectRef secondparking;  // optional
  platform::ObjectRef Planecontrol;
  std::vector<platform::ObjectRef> objectsactive;  // removed after parking
  std::vector<platform::ObjectRef> carcontrol;     // switched off when the airplane takes over

  void on_trigger_enter(platform::Collider& c) override;

  platform::Sequence _car1park();
  platform::Sequence _car2park();
  void Airplanecontrol();

 private:
  void prepare_handover(platform::Object& arriving);
  platform::Sequence show_second_vehicle();
  void clear_level();
};
