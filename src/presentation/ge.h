#pragma once

#include "platform/runtime.h"

// A placeholder behaviour of the level design: it does nothing in the running game.
class ge : public platform::Component {};

// A marker that only the scene-authoring tool draws: a ray half a unit long along the object's
// forward axis in GColor, and a cube of edge GSize in the object's own frame. The running game
// draws nothing; marker() gives the shapes for a tool that does.
class GizmoObject1 : public platform::Component {
 public:
  platform::Color GColor = platform::Color::white();
  float GSize = 1;

  struct Marker {
    platform::Vec3 ray_from, ray_to;
    platform::Color color;
    platform::Vec3 cube_centre;
    platform::Quat cube_rotation;
    float cube_edge = 0;
  };
  Marker marker() const;
};
