// The flight model's labels, written through the gameplay controller while one exists.

#include <optional>
#include <string>

#include "gameplay_fixture.h"
#include "platform/reflect.h"
#include "platform/sdk/flight.h"

namespace gameplay_test {
namespace {

using platform::FlightModel;
using platform::Vec3;

// Speed is the part of the velocity along the nose's direction, with backward motion shown as 0. A
// velocity of (3, 0, 4) with nose (0, 0, 2) gives 4, not 8, as the nose's length is divided out.
// Ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
TEST(FlightLabels, SpeedIsTheForwardComponentRoundedHalvesToEven) {
  struct Case {
    Vec3 velocity, nose;
    std::optional<long> speed;  // none: the label keeps its text
  };
  const float inf = INFINITY;
  // The square of 1e20 is beyond the range of a float, so that row fails if the nose's length is
  // worked out in plain float arithmetic. An infinite sideways velocity yields no speed, although
  // nothing of it points forward.
  const Case cases[] = {
      {{0, 0, 10}, {0, 0, 1}, 10},
      {{0, 0, -10}, {0, 0, 1}, 0},
      {{3, 0, 4}, {0, 0, 2}, 4},
      {{0, 0, 2.5f}, {0, 0, 1}, 2},
      {{0, 0, 3.5f}, {0, 0, 1}, 4},
      {{0, 0, 0.5f}, {0, 0, 1}, 0},
      {{10, 0, 0}, {0, 0, 1}, 0},
      {{5, 5, 5}, {0, 0, 0}, 0},
      {{0, 0, 99.6f}, {0, 0, 5}, 100},
      {{7, 0, 0}, {1e20f, 0, 0}, 7},  // only the nose's direction counts, however long it is
      {{0, 0, 10}, {NAN, 0, 1}, std::nullopt},
      {{0, 0, 10}, {0, 0, inf}, std::nullopt},
      {{0, 0, -inf}, {0, 0, 1}, std::nullopt},
      {{inf, 0, 0}, {0, 0, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlightModel::forward_speed(c.velocity, c.nose), c.speed)
        << c.velocity.x << "," << c.velocity.y << "," << c.velocity.z << " along " << c.nose.x << ","
        << c.nose.y << "," << c.nose.z;
  }
}

TEST(FlightLabels, AltitudeIsTheProbeDistancePlusTenOrTheHeight) {
  struct Case {
    float height;
    std::optional<float> hit;
    long altitude;
  };
  // With a hit the height plays no part: 20 gives 30 even at height 100. Rounding comes after the
  // ten is added, so 0.5 becomes 10.5 and then 10, while 1.5 becomes 11.5 and then 12.
  const Case cases[] = {{100, 20, 30},
                        {100, std::nullopt, 100},
                        {12.5f, std::nullopt, 12},
                        {-3.5f, std::nullopt, -4},
                        {0, 0.5f, 10},
                        {0, 1.5f, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(FlightModel::altitude(c.height, c.hit), c.altitude) << c.height;
  }
}

TEST_F(GameplayTest, ReportWritesTheControllersLabelsOnlyWhileItExists) {
  play(3, 1);
  load_and_start();
  auto& flight = rt.service<FlightModel>();
  // The first report goes through the registered operation, the later ones call the method
  // directly. The empty value passed last means no probe hit, so the altitude is the height, 80.
  const platform::ClassInfo* info = platform::Registry::instance().service("flight");
  ASSERT_NE(info, nullptr);
  std::string why;
  ASSERT_TRUE(
      info->op("report")->call(&flight, {Vec3{0, 0, 42.5f}, Vec3{0, 0, 1}, 80.0f, platform::Value()}, &why))
      << why;
  EXPECT_EQ(gp().speed->text, "42");
  EXPECT_EQ(gp().Altitude->text, "80");
  // 13.5 plus 10 is 23.5, which rounds to the even 24.
  flight.report({0, 0, 7}, {0, 0, 1}, 80, 13.5f);
  EXPECT_EQ(gp().speed->text, "7");
  EXPECT_EQ(gp().Altitude->text, "24");
  flight.report({0, 0, NAN}, {0, 0, 1}, INFINITY, std::nullopt);  // nothing a label can show
  EXPECT_EQ(gp().speed->text, "7");
  EXPECT_EQ(gp().Altitude->text, "24");
  // The two labels are independent: the speed cannot be read and stays at 7, while the altitude
  // still moves to 30.
  flight.report({0, 0, 30}, {NAN, 0, 1}, 80, 20.0f);  // a nose with no direction to read
  EXPECT_EQ(gp().speed->text, "7");
  EXPECT_EQ(gp().Altitude->text, "30");

  // Fetched before the controller goes away. The label sits on an object of its own and outlives
  // it, so its text can still be checked.
  platform::Text* speed = gp().speed.get();
  rt.destroy(rt.find("Gameplay"));
  rt.frame();
  flight.report({0, 0, 90}, {0, 0, 1}, 5, std::nullopt);
  EXPECT_EQ(speed->text, "7");
}

}  // namespace
}  // namespace gameplay_test
