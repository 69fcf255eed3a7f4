#include "core/ad_seam.h"

namespace core {

AdControllerPort* ad_controller(platform::Runtime& /*runtime*/) {
  return nullptr;
}

}  // namespace core
