#include "platform/sdk/tween.h"

#include <algorithm>

namespace platform {

void Tweening::move(ObjectRef target, Vec3 to, double duration, double delay) {
  if (!target) return;
  Scheduler& scheduler = runtime_.scheduler();
  std::erase_if(moves_, [&](const std::pair<Id, RoutineId>& m) {
    if (m.first == target.id()) scheduler.stop(m.second);
    return m.first == target.id() || !scheduler.running(m.second);
  });
  moves_.emplace_back(target.id(), scheduler.start(glide(target, to, duration, delay)));
}

bool Tweening::moving(ObjectRef target) const {
  return std::any_of(moves_.begin(), moves_.end(), [&](const std::pair<Id, RoutineId>& m) {
    return m.first == target.id() && runtime_.scheduler().running(m.second);
  });
}

Sequence Tweening::glide(ObjectRef target, Vec3 to, double duration, double delay) {
  if (delay > 0) co_await wait(delay);
  Object* object = target.get();
  if (!object) co_return;
  const Vec3 from = object->position();
  const double begin = runtime_.time().time();
  // Sums of frame steps fall a hair short of the duration; that hair is not one more frame.
  constexpr double kSlack = 1e-9;
  for (;;) {
    co_await next_frame();
    object = target.get();
    if (!object) co_return;
    const double progress = duration > 0 ? (runtime_.time().time() - begin) / duration : 1;
    if (progress >= 1 - kSlack) {
      object->set_position(to);
      co_return;
    }
    object->set_position(from + (to - from) * static_cast<float>(progress));
  }
}

}  // namespace platform
