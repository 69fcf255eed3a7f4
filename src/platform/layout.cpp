#include "platform/layout.h"

#include <algorithm>
#include <array>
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
  // Placed from the root down. The rects on the way up are gathered on the stack, and on the heap
  // only for a hierarchy deeper than widgets are nested, so that a drawing pass allocates nothing.
  constexpr size_t kOnStack = 32;
  std::array<const RectLayout*, kOnStack> near;
  std::vector<const RectLayout*> far;
  size_t count = 0;
  for (const Object* o = &object; o; o = o->parent().get()) {
    if (!o->rect) continue;
    if (count < kOnStack) {
      near[count] = &*o->rect;
    } else {
      far.push_back(&*o->rect);
    }
    ++count;
  }
  Rect r = screen;
  for (auto it = far.rbegin(); it != far.rend(); ++it) r = place(**it, r);
  for (size_t i = std::min(count, kOnStack); i-- > 0;) r = place(*near[i], r);
  return r;
}

}  // namespace platform
