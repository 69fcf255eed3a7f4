/*
 * Turns an aircraft's motion into whole-number speed and altitude texts; report asks labels for
 * its targets on each call, and a value with no showable number leaves the old text in place.
 */
#include "platform/flight.h"

#include <cmath>

namespace platform {

namespace {
// Rounds to the nearest whole number, halves to even; nothing for values no label can show.
std::optional<long> whole(double v) {
  // The bound also keeps the cast below in range where long has 32 bits.
  if (!std::isfinite(v) || std::fabs(v) > 2e9) return std::nullopt;
  return static_cast<long>(std::nearbyint(v));
}
}  // namespace

std::optional<long> FlightModel::forward_speed(Vec3 velocity, Vec3 nose) {
  const float length = nose.length();
  // Written as a negation so that a NaN length also gives 0, as a zero nose does.
  if (!(length > 0)) return 0;
  const double along = static_cast<double>(dot(velocity, nose)) / length;
  // Checked before the clamp, because NaN > 0 is false and would show as 0.
  if (std::isnan(along)) return std::nullopt;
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
