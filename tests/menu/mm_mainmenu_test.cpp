// What the menu's scripts cannot reach well: a whole-scene comparison around numbers outside the
// scene's lists, the camera glide frame by frame, and prices and balances at the limits of int.
#include <climits>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>

#include "case_names.h"
#include "core/store_keys.h"
#include "menu_fixture.h"
#include "platform/sdk/tween.h"

namespace keys = core::keys;
using platform::Vec3;

namespace {

// Compares axis by axis with room for the float rounding that builds up over a glide. Where the
// camera must land exactly, the tests use == instead.
void expect_near(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4);
  EXPECT_NEAR(got.y, want.y, 1e-4);
  EXPECT_NEAR(got.z, want.z, 1e-4);
}

// Has to stay even: the glide test runs half of these, 15 frames, to stand at the exact midpoint.
constexpr int kGlideFrames = 30;        // 0.5 s at the default step
constexpr int kAdsSettledFrames = 300;  // 5 s

struct OutsideNumber {
  const char* op;
  int number;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// struct.
void PrintTo(const OutsideNumber& c, std::ostream* out) {
  *out << c.op << '(' << c.number << ')';
}

class MenuNumbers : public MenuFixture, public ::testing::WithParamInterface<OutsideNumber> {};

TEST_P(MenuNumbers, NumberOutsideTheSceneListsWritesOneErrorAndChangesNothing) {
  open_menu();
  // The start's camera glide is over, and the ad controller has initialised and loaded its ads.
  rt_.run_frames(kAdsSettledFrames);
  // Taken only once the scene is at rest: the snapshot holds every object's position, so a camera
  // still gliding would differ by itself.
  const std::string before = snapshot();
  const size_t errors = error_lines();

  call(GetParam().op, {GetParam().number});
  // One frame longer than a glide, so that a movement started by mistake has shown up before the
  // scenes are compared.
  rt_.run_frames(kGlideFrames + 1);

  EXPECT_EQ(error_lines(), errors + 1);
  EXPECT_EQ(snapshot(), before);
}

// The small numbers sit just outside each list: selectpanel takes 1 to 3, so 0 and 4 are refused.
// With INT_MIN, taking 1 away before the range check would overflow.
INSTANTIATE_TEST_SUITE_P(
    Controls, MenuNumbers,
    ::testing::Values(OutsideNumber{"selectpanel", 0}, OutsideNumber{"selectpanel", 4},
                      OutsideNumber{"selectpanel", INT_MIN}, OutsideNumber{"selectDailyTask", 0},
                      OutsideNumber{"selectDailyTask", 8}, OutsideNumber{"selectDailyTask", INT_MIN},
                      OutsideNumber{"selectmusic", 0}, OutsideNumber{"selectmusic", 4},
                      OutsideNumber{"select_vehicle", 0}, OutsideNumber{"select_vehicle", 5},
                      OutsideNumber{"selectmode", 0}, OutsideNumber{"selectmode", 4},
                      OutsideNumber{"selectmode", INT_MAX}),
    test_names::printed);

TEST_F(MenuFixture, MoreGamesOpensOnlyTheThreeConfiguredAddresses) {
  open_menu();
  // A reference to the device's own list, so its size follows each call below.
  const auto& opened = rt_.device().opened_urls();
  for (int a = 1; a <= 3; ++a) {
    call("customadd", {a});
    // Fatal, because back() on an empty list is undefined.
    ASSERT_EQ(opened.size(), static_cast<size_t>(a));
    EXPECT_EQ(opened.back(), a == 1   ? menu().moreGamesLink1
                             : a == 2 ? menu().moreGamesLink2
                                      : menu().moreGamesLink3);
  }
  // Were two of the addresses equal, the loop above could not tell a mixed-up link from the right
  // one.
  EXPECT_NE(menu().moreGamesLink1, menu().moreGamesLink2);
  EXPECT_NE(menu().moreGamesLink2, menu().moreGamesLink3);
  const size_t errors = error_lines();
  // Unlike the numbered controls above, this operation ignores a number outside 1 to 3 without an
  // error line.
  for (int a : {0, 4, -1, INT_MIN, INT_MAX}) call("customadd", {a});
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_EQ(error_lines(), errors);

  menu().moreGamesLink2.clear();  // a scene without the second address
  call("customadd", {2});
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_TRUE(rt_.log().contains(platform::LogLevel::error, "moreGamesLink2 is empty"));
}

TEST_F(MenuFixture, MissingPopupWritesOneErrorAndKeepsTheGarageFlag) {
  open_menu();
  menu().popups.resize(1);  // a scene with the home popup only
  const std::string before = snapshot();
  const size_t errors = error_lines();

  call("playgame");  // would open popup 1 and store the first visit

  EXPECT_EQ(error_lines(), errors + 1);
  EXPECT_EQ(snapshot(), before);
  // The snapshot covers the store too; this names the key and shows that it was unset from the
  // start.
  EXPECT_EQ(store_->get_int(keys::kFirstTimeToGarage), 0);
}

// One glide to `tab`, whose camera must end at the place and angles of the object `point`. With a
// nonzero `earlier_tab`, that tab's glide runs for `earlier_frames` first.
struct GlideCase {
  const char* what;
  int earlier_tab;  // 0: the camera is at rest
  int earlier_frames;
  int tab;
  const char* point;
};
void PrintTo(const GlideCase& c, std::ostream* out) {
  *out << c.what;
}

class MenuGlide : public MenuFixture, public ::testing::WithParamInterface<GlideCase> {};

// A kind tab glides the camera in a straight line over half a second from where it is, also when
// a glide to another point is under way.
TEST_P(MenuGlide, KindTabGlidesTheCameraInAStraightLineOverHalfASecond) {
  const GlideCase& c = GetParam();
  open_menu();
  rt_.run_frames(kGlideFrames + 1);  // the start's camera glide is over
  if (c.earlier_tab) {
    call("select_vehicle", {c.earlier_tab});
    rt_.run_frames(c.earlier_frames);
  }
  platform::Object& camera = object("GarageCamera");
  const Vec3 from = camera.position();
  const Vec3 to = object(c.point).position();
  // If the camera already stood at the point, the midpoint check would pass without any movement.
  ASSERT_GT((to - from).length(), 1e-3);

  call("select_vehicle", {c.tab});
  rt_.run_frames(kGlideFrames / 2);
  expect_near(camera.position(), from + (to - from) * 0.5f);
  // Frame 29 of 30: a thirtieth of the way is still left, so a glide that ends early fails here.
  // The next frame must land on the point itself, without a rounding error.
  rt_.run_frames(kGlideFrames / 2 - 1);
  EXPECT_GT((to - camera.position()).length(), 1e-3);
  rt_.frame();
  EXPECT_EQ(camera.position(), to);
  // It turns over the same half second to look the way the point does.
  const platform::Vec3 facing = object(c.point).euler_angles(), turned = camera.euler_angles();
  EXPECT_NEAR(turned.x, facing.x, 1e-3);
  EXPECT_NEAR(turned.y, facing.y, 1e-3);
  EXPECT_NEAR(turned.z, facing.z, 1e-3);
  // Another half second shows that neither this glide nor the replaced one still moves the camera.
  rt_.run_frames(kGlideFrames);
  EXPECT_EQ(camera.position(), to);
}

// The second case leaves the first glide after 10 of its 30 frames, so the new one starts a third
// of the way to CamPointBike.
INSTANTIATE_TEST_SUITE_P(Tabs, MenuGlide,
                         ::testing::Values(GlideCase{"from rest", 0, 0, 1, "CamPointBike"},
                                           GlideCase{"from mid-glide", 1, 10, 4, "CamPointTruck"}),
                         test_names::printed);

TEST_F(MenuFixture, CameraDestroyedDuringItsGlideEndsTheGlide) {
  open_menu();
  call("select_vehicle", {2});
  platform::ObjectRef camera = rt_.find("GarageCamera");
  rt_.frame();
  rt_.destroy(camera);
  // The camera goes at the end of the first of these frames, so the tween has to cope with an
  // empty handle in the others.
  rt_.run_frames(kGlideFrames);
  EXPECT_FALSE(camera);
  EXPECT_FALSE(rt_.service<platform::Tweening>().running(camera));
}

struct PriceCase {
  float price;
  int charged;
};
void PrintTo(const PriceCase& c, std::ostream* out) {
  *out << "price " << std::setprecision(10) << c.price;
}

class MenuPrices : public MenuFixture, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(MenuPrices, LockedVariantShowsThePriceAsTheWholeNumberItCharges) {
  open_menu();
  // The first argument is the price, the second the store key of the vehicle on show; the menu
  // keeps both for a later purchase.
  call("_checkLockedUnLocked", {GetParam().price, std::string("car4")});
  EXPECT_EQ(menu().mainpriceofveh, GetParam().charged);
  EXPECT_EQ(component<platform::Text>("PriceText").text, std::to_string(GetParam().charged));
  EXPECT_EQ(menu().comonname, "car4");
  EXPECT_TRUE(object("BuyButton").active_self());
  EXPECT_FALSE(object("SelectButton").active_self());
}

// Fractions are cut off (299.9 gives 299), NaN counts as 0 and values beyond int stop at its
// limits, where a plain cast would be undefined. 2147483520 is the largest float below 2^31.
INSTANTIATE_TEST_SUITE_P(
    Floats, MenuPrices,
    ::testing::Values(PriceCase{300, 300}, PriceCase{299.9f, 299}, PriceCase{2147483520.0f, 2147483520},
                      PriceCase{-2147483520.0f, -2147483520}, PriceCase{-2147483648.0f, INT_MIN},
                      PriceCase{std::nanf(""), 0}, PriceCase{1e20f, INT_MAX},
                      PriceCase{std::numeric_limits<float>::infinity(), INT_MAX}, PriceCase{-1e20f, INT_MIN}),
    test_names::printed);

struct BalanceCase {
  int coins;
  float price;
  int left;
  bool bought;
};
void PrintTo(const BalanceCase& c, std::ostream* out) {
  *out << c.coins << " coins, price " << c.price;
}

class MenuBalance : public MenuFixture, public ::testing::WithParamInterface<BalanceCase> {};

// Taking a negative price away would add coins: INT_MAX - 10 less -100 passes the limit of int. A
// price of 2147483648 is held at INT_MAX, so a balance of INT_MAX pays it and keeps 0.
TEST_P(MenuBalance, PurchaseKeepsTheBalanceWithinInt) {
  open_menu();
  // Set after the menu has opened, so the purchase must work from the store and not from a balance
  // read at the start.
  store_->set_int(keys::kCurrency, GetParam().coins);
  call("_checkLockedUnLocked", {GetParam().price, std::string("truck2")});
  call("PurchaseVeh");
  EXPECT_EQ(store_->get_int(keys::kCurrency), GetParam().left);
  EXPECT_EQ(store_->get_string("truck2"), GetParam().bought ? "true" : "");
  if (GetParam().bought) {
    EXPECT_EQ(component<platform::Text>("CoinsText").text, std::to_string(GetParam().left));
  } else {
    // The cast is defined for every refused case: -100, -1 and -2147483648 all fit in int.
    EXPECT_TRUE(rt_.log().contains("the price " + std::to_string(static_cast<int>(GetParam().price)) +
                                   " is below 0; nothing is bought"));
  }
}

// A price is taken as it is up to the 32-bit limit; one below 0 never pays: nothing is bought.
INSTANTIATE_TEST_SUITE_P(Limits, MenuBalance,
                         ::testing::Values(BalanceCase{INT_MAX - 10, -100, INT_MAX - 10, false},
                                           BalanceCase{INT_MAX, -1, INT_MAX, false},
                                           BalanceCase{100, -2147483648.0f, 100, false},
                                           BalanceCase{INT_MAX, 2147483648.0f, 0, true},
                                           BalanceCase{0, 0, 0, true}),
                         test_names::printed);

}  // namespace
