#include "platform/sdk/flight.h"

#include <cmath>

namespace platform {

namespace {
// Rounds to the nearest whole number, halves to even; nothing for values no label can show.
std::optional<long> whole(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 2e9) return std::nullopt;
  return static_cast<long>(std::nearbyint(v));
}
}  // namespace

std::optional<long> FlightModel::forward_speed(Vec3 velocity, Vec3 nose) {
  // In double, so that no finite vector overflows on the way; a non-finite one gives no speed.
  const double v[] = {velocity.x, velocity.y, velocity.z};
  const double n[] = {nose.x, nose.y, nose.z};
  double along = 0;
  double length_squared = 0;
  for (int i = 0; i < 3; ++i) {
    along += v[i] * n[i];
    length_squared += n[i] * n[i];
  }
  if (!std::isfinite(along) || !std::isfinite(length_squared)) return std::nullopt;
  if (!(length_squared > 0)) return 0;  // no nose direction: nothing moves forward
  along /= std::sqrt(length_squared);
  return whole(along > 0 ? along : 0);
}

std::optional<long> FlightModel::altitude(float height, std::optional<float> hit_distance) {
  return whole(hit_distance ? static_cast<double>(*hit_distance) + kProbeOffset : height);
}

void FlightModel::report(Vec3 velocity, Vec3 nose, float height, std::optional<float> hit_distance) {
  if (!labels) return;
  const FlightLabels found = labels();
  const std::optional<long> speed = forward_speed(velocity, nose);
  const std::optional<long> alt = altitude(height, hit_distance);
  if (found.speed && speed) found.speed->text = std::to_string(*speed);
  if (found.altitude && alt) found.altitude->text = std::to_string(*alt);
}

}  // namespace platform

using platform::AirplaneReset;
using platform::FlightModel;

REFLECT_COMPONENT(AirplaneReset) {
  r.field("body", &AirplaneReset::body);
}

REFLECT_SERVICE(FlightModel, "flight") {
  r.op("report", &FlightModel::report);
}
