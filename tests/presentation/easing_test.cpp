// The easing curves against values worked out here from the textbook forms of their equations,
// and the relations between the in, out and in-out shape of each family.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/sdk/tween.h"

using platform::Ease;
using platform::ease;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBack = 1.70158;

struct Point {
  Ease curve;
  double t;
  double expected;
  const char* name;
};

void PrintTo(const Point& p, std::ostream* out) {
  *out << p.name << "(" << p.t << ")";
}

// The values are written as the curves are usually written down, not as the library computes them.
const Point kPoints[] = {
    {Ease::quad_in, 0.5, 0.25, "quad_in"},
    {Ease::quad_out, 0.5, 1 - std::pow(0.5, 2), "quad_out"},
    {Ease::quad_in_out, 0.25, 2 * std::pow(0.25, 2), "quad_in_out"},
    {Ease::quad_in_out, 0.75, 1 - std::pow(-2 * 0.75 + 2, 2) / 2, "quad_in_out"},
    {Ease::cubic_in, 0.5, 0.125, "cubic_in"},
    {Ease::cubic_out, 0.3, 1 - std::pow(0.7, 3), "cubic_out"},
    {Ease::cubic_in_out, 0.25, 4 * std::pow(0.25, 3), "cubic_in_out"},
    {Ease::quart_in, 0.5, 0.0625, "quart_in"},
    {Ease::quart_out, 0.5, 0.9375, "quart_out"},
    {Ease::quart_in_out, 0.25, 8 * std::pow(0.25, 4), "quart_in_out"},
    {Ease::quint_in, 0.5, 0.03125, "quint_in"},
    {Ease::quint_out, 0.5, 0.96875, "quint_out"},
    {Ease::quint_in_out, 0.75, 1 - std::pow(0.5, 5) / 2, "quint_in_out"},
    {Ease::sine_in, 0.5, 1 - std::sqrt(2.0) / 2, "sine_in"},
    {Ease::sine_out, 0.5, std::sqrt(2.0) / 2, "sine_out"},
    {Ease::sine_in_out, 0.25, -(std::cos(kPi * 0.25) - 1) / 2, "sine_in_out"},
    {Ease::expo_in, 0.5, std::pow(2, -5), "expo_in"},
    {Ease::expo_out, 0.5, 1 - std::pow(2, -5), "expo_out"},
    {Ease::expo_in_out, 0.25, std::pow(2, 20 * 0.25 - 10) / 2, "expo_in_out"},
    {Ease::expo_in_out, 0.75, (2 - std::pow(2, -20 * 0.75 + 10)) / 2, "expo_in_out"},
    {Ease::circ_in, 0.5, 1 - std::sqrt(0.75), "circ_in"},
    {Ease::circ_out, 0.5, std::sqrt(0.75), "circ_out"},
    {Ease::circ_in_out, 0.25, (1 - std::sqrt(1 - 0.25)) / 2, "circ_in_out"},
    {Ease::linear, 0.3, 0.3, "linear"},
    {Ease::linear, 0.85, 0.85, "linear"},
    // The published spring, (sin(pi t (0.2 + 2.5 t^3)) (1 - t)^2.2 + t) (1 + 1.2 (1 - t)), worked out
    // at three points: at t = 0.5 the sine's argument is pi 0.5 0.5125 = 0.25625 pi.
    {Ease::spring, 0.5, (std::sin(0.25625 * kPi) * std::pow(0.5, 2.2) + 0.5) * 1.6, "spring"},
    {Ease::spring, 0.5, 1.0510158, "spring"},
    {Ease::spring, 0.2, (std::sin(0.2 * kPi * 0.22) * std::pow(0.8, 2.2) + 0.2) * 1.96, "spring"},
    {Ease::spring, 0.9, (std::sin(0.9 * kPi * (0.2 + 2.5 * 0.729)) * std::pow(0.1, 2.2) + 0.9) * 1.12,
     "spring"},
    // Second arc of the bounce: 7.5625 (t - 1.5/2.75)^2 + 0.75.
    {Ease::bounce_out, 0.5, 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75, "bounce_out"},
    {Ease::bounce_out, 0.2, 7.5625 * 0.04, "bounce_out"},
    {Ease::bounce_out, 0.95, 7.5625 * std::pow(0.95 - 2.625 / 2.75, 2) + 0.984375, "bounce_out"},
    {Ease::bounce_in, 0.5, 1 - (7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75), "bounce_in"},
    {Ease::bounce_in_out, 0.75, (1 + 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75) / 2, "bounce_in_out"},
    {Ease::back_in, 0.5, (kBack + 1) * 0.125 - kBack * 0.25, "back_in"},
    {Ease::back_out, 0.5, 1 + (kBack + 1) * std::pow(-0.5, 3) + kBack * 0.25, "back_out"},
    {Ease::back_in_out, 0.25, std::pow(0.5, 2) * ((kBack * 1.525 + 1) * 0.5 - kBack * 1.525) / 2,
     "back_in_out"},
    {Ease::back_in_out, 0.9,
     (std::pow(2 * 0.9 - 2, 2) * ((kBack * 1.525 + 1) * (0.9 * 2 - 2) + kBack * 1.525) + 2) / 2,
     "back_in_out"},
    {Ease::elastic_in, 0.5, -std::pow(2, 10 * 0.5 - 10) * std::sin((0.5 * 10 - 10.75) * 2 * kPi / 3),
     "elastic_in"},
    {Ease::elastic_in, 0.9, -std::pow(2, 10 * 0.9 - 10) * std::sin((0.9 * 10 - 10.75) * 2 * kPi / 3),
     "elastic_in"},
    {Ease::elastic_out, 0.1, std::pow(2, -10 * 0.1) * std::sin((0.1 * 10 - 0.75) * 2 * kPi / 3) + 1,
     "elastic_out"},
    {Ease::elastic_in_out, 0.25,
     -(std::pow(2, 20 * 0.25 - 10) * std::sin((20 * 0.25 - 11.125) * 2 * kPi / 4.5)) / 2, "elastic_in_out"},
    {Ease::elastic_in_out, 0.6,
     std::pow(2, -20 * 0.6 + 10) * std::sin((20 * 0.6 - 11.125) * 2 * kPi / 4.5) / 2 + 1, "elastic_in_out"},
    // Punch, 2^(-10 t) sin(2 pi t / 0.3): the first crest a quarter period in, at 0.075, the trough at
    // 0.225, back through the start at half a period; nothing left at the end.
    {Ease::punch, 0.075, std::pow(2, -0.75), "punch"},
    {Ease::punch, 0.075, 0.5946036, "punch"},
    {Ease::punch, 0.225, -std::pow(2, -2.25), "punch"},
    {Ease::punch, 0.15, 0, "punch"},
    {Ease::punch, 0.5, std::pow(2, -5) * std::sin(2 * kPi * 0.5 / 0.3), "punch"},
    {Ease::punch, 0.999, 0.0008617, "punch"},
};

class EasingPoints : public ::testing::TestWithParam<Point> {};

TEST_P(EasingPoints, MatchesTheCurvesEquation) {
  const Point& p = GetParam();
  EXPECT_NEAR(ease(p.curve, static_cast<float>(p.t)), p.expected, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Curves, EasingPoints, ::testing::ValuesIn(kPoints));

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOneExceptPunchWhichReturns) {
  for (int code = 0; code < platform::kEaseCount; ++code) {
    const auto curve = static_cast<Ease>(code);
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_NEAR(ease(curve, 0), 0, 1e-6);
    EXPECT_NEAR(ease(curve, 1), curve == Ease::punch ? 0 : 1, 1e-6);
  }
}

TEST(Easing, CodesFollowTheOrderOfTheScenes) {
  // A scene stores the code; these are the fixed points of the table.
  EXPECT_EQ(static_cast<int>(Ease::quad_in), 0);
  EXPECT_EQ(static_cast<int>(Ease::cubic_in), 3);
  EXPECT_EQ(static_cast<int>(Ease::circ_in_out), 20);
  EXPECT_EQ(static_cast<int>(Ease::linear), 21);
  EXPECT_EQ(static_cast<int>(Ease::spring), 22);
  EXPECT_EQ(static_cast<int>(Ease::bounce_in), 23);
  EXPECT_EQ(static_cast<int>(Ease::back_in), 26);
  EXPECT_EQ(static_cast<int>(Ease::elastic_in), 29);
  EXPECT_EQ(static_cast<int>(Ease::punch), 32);
  EXPECT_EQ(platform::kEaseCount, 33);
}

TEST(Easing, AnUnknownCodeEasesLinearly) {
  EXPECT_FLOAT_EQ(ease(static_cast<Ease>(33), 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(ease(static_cast<Ease>(-1), 0.6f), 0.6f);
}

// Each family's out is its in upside down and backwards; in-out is symmetric about the middle.
TEST(Easing, OutMirrorsInAndInOutIsSymmetric) {
  const Ease families[] = {Ease::quad_in, Ease::cubic_in, Ease::quart_in,  Ease::quint_in, Ease::sine_in,
                           Ease::expo_in, Ease::circ_in,  Ease::bounce_in, Ease::back_in,  Ease::elastic_in};
  for (Ease in : families) {
    const auto out = static_cast<Ease>(static_cast<int>(in) + 1);
    const auto in_out = static_cast<Ease>(static_cast<int>(in) + 2);
    for (int i = 0; i <= 40; ++i) {
      const float t = static_cast<float>(i) / 40;
      SCOPED_TRACE("code " + std::to_string(static_cast<int>(in)) + " at " + std::to_string(t));
      EXPECT_NEAR(ease(out, t), 1 - ease(in, 1 - t), 2e-6);
      EXPECT_NEAR(ease(in_out, 1 - t), 1 - ease(in_out, t), 2e-6);
    }
  }
}

// For the families whose in-out uses the in curve unchanged, its first half is in at double speed.
TEST(Easing, InOutPlaysInAtDoubleSpeedForItsFirstHalf) {
  const Ease families[] = {Ease::quad_in, Ease::cubic_in, Ease::quart_in, Ease::quint_in,
                           Ease::sine_in, Ease::expo_in,  Ease::circ_in,  Ease::bounce_in};
  for (Ease in : families) {
    const auto in_out = static_cast<Ease>(static_cast<int>(in) + 2);
    for (int i = 0; i < 20; ++i) {
      const float t = static_cast<float>(i) / 40;
      EXPECT_NEAR(ease(in_out, t), ease(in, 2 * t) / 2, 2e-6) << static_cast<int>(in) << " at " << t;
    }
  }
}

TEST(Easing, OvershootingCurvesLeaveTheRangeAndTheOthersStayInIt) {
  for (int code = 0; code < platform::kEaseCount; ++code) {
    const auto curve = static_cast<Ease>(code);
    float low = 0, high = 1;
    for (int i = 0; i <= 1000; ++i) {
      const float v = ease(curve, static_cast<float>(i) / 1000);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    const bool overshoots =
        curve == Ease::spring || curve == Ease::punch ||
        (code >= static_cast<int>(Ease::back_in) && code <= static_cast<int>(Ease::elastic_in_out));
    SCOPED_TRACE("code " + std::to_string(code));
    if (overshoots) {
      EXPECT_TRUE(low < -1e-3 || high > 1 + 1e-3) << low << " .. " << high;
    } else {
      EXPECT_GE(low, -1e-6);
      EXPECT_LE(high, 1 + 1e-6);
    }
  }
  // Where each one goes: back pulls behind the start, its out form past the end.
  EXPECT_LT(ease(Ease::back_in, 0.3f), 0);
  EXPECT_GT(ease(Ease::back_out, 0.7f), 1);
  EXPECT_GT(ease(Ease::elastic_out, 0.1f), 1);
  EXPECT_LT(ease(Ease::punch, 0.225f), 0);
  EXPECT_GT(ease(Ease::spring, 0.58f), 1.08f);
}

}  // namespace
