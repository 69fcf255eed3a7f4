#include "platform/layout.h"

#include <algorithm>
#include <vector>

#include "platform/object.h"

namespace platform {

Rect place(const RectLayout& layout, Rect parent) {
  // Per axis: the anchors span part of the parent, the size adds to that span, and the pivot is the
  // point of the rectangle that sits at the anchor point plus the position.
  auto axis = [](float start, float extent, float min, float max, float pivot, float offset, float size,
                 float& at, float& length) {
    const float anchor = start + extent * (min + (max - min) * pivot);
    length = std::max(0.0f, extent * (max - min) + size);
    at = anchor + offset - length * pivot;
  };
  Rect r;
  axis(parent.x, parent.w, layout.anchor_min.x, layout.anchor_max.x, layout.pivot.x, layout.position.x,
       layout.size.x, r.x, r.w);
  axis(parent.y, parent.h, layout.anchor_min.y, layout.anchor_max.y, layout.pivot.y, layout.position.y,
       layout.size.y, r.y, r.h);
  return r;
}

Rect screen_rect(const Object& object, Rect screen) {
  // From the root down; kept off the call stack for deep hierarchies.
  std::vector<const Object*> chain;
  for (const Object* o = &object; o; o = o->parent().get()) {
    if (o->rect) chain.push_back(o);
  }
  Rect r = screen;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = place(*(*it)->rect, r);
  return r;
}

}  // namespace platform
