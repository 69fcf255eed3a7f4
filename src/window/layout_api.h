#pragma once
// The widget rectangles the view draws at. Until the engine's layout lands this is a provisional copy
// of its interface in which every object takes the whole screen.

#if __has_include("platform/layout.h")
#include "platform/layout.h"
#else
#include "platform/math.h"
#include "platform/object.h"

namespace platform {

inline constexpr float kReferenceWidth = 1920, kReferenceHeight = 1080;
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};
Rect screen_rect(const Object& object, Rect screen);

}  // namespace platform
#endif
