/*
 * Works out the authoring tool's marker from the object's current pose, and registers GColor and
 * GSize as fields; ge registers with none.
 */
#include "presentation/ge.h"

#include "platform/reflect.h"

namespace {
constexpr float kRayLength = 0.5f;
}  // namespace

GizmoObject1::Marker GizmoObject1::marker() const {
  const platform::Object& self = object();
  const platform::Vec3 at = self.position();
  return {at, at + self.forward() * kRayLength, GColor, at, self.rotation(), GSize};
}

REFLECT_COMPONENT(ge) {
  (void)r;
}

REFLECT_COMPONENT(GizmoObject1) {
  r.field("GColor", &GizmoObject1::GColor).field("GSize", &GizmoObject1::GSize);
}
