#pragma once

#include "platform/math.h"

namespace platform {

class Object;

// The screen the scenes are laid out for: a landscape phone, in pixels.
inline constexpr float kReferenceWidth = 1920, kReferenceHeight = 1080;

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // pixels; origin top-left, y down
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An anchored rectangle in the parent's rectangle (anchors and pivot as fractions 0..1 of the
// parent's width/height from its top-left; position: the pivot's offset from the anchor point; size:
// added to the span between the anchors, so equal anchors give a fixed size and 0,0..1,1 with size 0
// fills the parent).
struct RectLayout {
  Vec2 anchor_min{0.5f, 0.5f}, anchor_max{0.5f, 0.5f}, pivot{0.5f, 0.5f}, position{0, 0}, size{0, 0};
  friend bool operator==(const RectLayout&, const RectLayout&) = default;
};

// The rectangle `layout` gives inside `parent`. Where the parent is too small for a negative size,
// the rectangle is empty (width or height 0) at the pivot.
Rect place(const RectLayout& layout, Rect parent);

// The object's rectangle on a screen of the given rectangle, through its parents; an object
// without a rect takes its parent's rectangle (a root without one: the screen).
Rect screen_rect(const Object& object, Rect screen);

}  // namespace platform
