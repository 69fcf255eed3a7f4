/*
 * Builds each slot table on its first call, so handles work during static initialization.
 */
#include "platform/handle.h"

namespace platform::detail {

SlotTable<Object>& object_slots() {
  static SlotTable<Object> table;
  return table;
}

SlotTable<Component>& component_slots() {
  static SlotTable<Component> table;
  return table;
}

}  // namespace platform::detail
