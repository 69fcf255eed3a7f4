/*
 * Fallback that returns the screen rectangle unchanged, compiled only without platform/layout.h.
 */
#include "window/layout_api.h"

#if !__has_include("platform/layout.h")
namespace platform {

Rect screen_rect(const Object&, Rect screen) {
  return screen;
}

}  // namespace platform
#endif
