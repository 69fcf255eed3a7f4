/*
 * Publishes the minimap's target to scripts under the name "minimap".
 */
#include "platform/sdk/minimap.h"

#include "platform/reflect.h"

using platform::Minimap;

REFLECT_SERVICE(Minimap, "minimap") {
  r.field("target", &Minimap::target);
}
