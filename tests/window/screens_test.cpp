// Every screen of the shipped scenes as the window draws it, without a window: the start-up, every
// popup, page and panel of the menu, a level of each vehicle kind with every panel of the level, the
// ads and the consent form. A player reads no name of an object, asset, clip or ad unit on any of
// them, every picture drawn is one of ours, and the level list, the garage and the outcome panels
// show what a player looks for.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/store_keys.h"
#include "gameplay/gp_gameplay.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/consent.h"
#include "platform/widgets.h"
#include "session/controls.h"
#include "window/drawn.h"
#include "window/play.h"
#include "window/window.h"

namespace {

namespace keys = core::keys;
using platform::Object;
using platform::Rect;

constexpr int kWidth = 640, kHeight = 360;

// The game in the window's view, drawn into a surface.
struct Screens {
  Canvas canvas{kWidth, kHeight};
  session::Game game{shipped_scenes()};
  window::Play play{game, canvas.renderer(), nullptr, window::find_font(), kAssets};

  platform::Runtime& rt() { return game.runtime(); }
  const window::View& view() { return play.view(); }
  void run(double seconds) {
    const long long frames = std::llround(seconds / rt().time().step());
    for (long long i = 0; i < frames; ++i) play.step();
  }
  Object& object(const std::string& name) {
    Object* o = rt().find(name).get();
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  bool press(const std::string& name) {
    auto* b = object(name).get_component<platform::Button>();
    return b && session::press(*b);
  }
  Rect rect(const std::string& name) {
    return platform::screen_rect(object(name), {0, 0, platform::kReferenceWidth, platform::kReferenceHeight});
  }
  const std::vector<std::string>& draw() {
    play.draw();
    return view().texts_drawn();
  }
  bool drew_text(const std::string& text) {
    const auto& texts = view().texts_drawn();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Where the last frame drew the picture, or an empty rect.
  std::vector<Rect> drawn_at(const std::string& picture) {
    std::vector<Rect> out;
    for (const auto& d : view().pictures_drawn()) {
      if (d.name == picture) out.push_back(d.rect);
    }
    return out;
  }
  // Starts a level: the mode, the level from 1 and its vehicle kind, past its opening.
  void level(int mode, int number, const std::string& kind) {
    core::ProgressStore& store = game.store();
    store.set_int(keys::kSelectedMode, mode);
    store.set_int(mode == 3 ? keys::kAirplaneSelectedLevel : keys::kCareerSelectedLevel, number);
    store.set_string(keys::kLevelForVehicle, kind);
    ASSERT_TRUE(rt().load_scene_now("game1"));
    run(11.5);
  }
};

// What a player must not read: the name of an object, asset or clip of the scenes, or of an ad unit.
class Walk : public Screens {
 public:
  std::map<std::string, std::string> identifiers;  // the name, and what it names
  std::set<std::string> failures;
  std::set<std::string> pictures;
  std::map<std::string, std::set<std::pair<float, float>>> sizes;  // of the pictures drawn

  void learn() {
    for (const platform::ObjectRef& ref : rt().objects()) {
      const Object* o = ref.get();
      if (!o) continue;
      identifiers.emplace(o->name(), "object");
      for (const auto& c : o->components()) {
        const platform::ClassInfo* info = platform::Registry::instance().of(*c);
        if (!info || info->name != "AdsController") continue;
        // The ad units and placements of both networks.
        for (const platform::MemberInfo& f : info->fields) {
          if (f.type->kind != platform::Kind::text) continue;
          const platform::Value value = f.type->read(f.access(c.get()));
          const auto* text = value.as<std::string>();
          if (text && !text->empty()) identifiers.emplace(*text, "ad unit (AdsController." + f.name + ")");
        }
      }
    }
    for (const auto& [kind, names] : assets_of(rt())) {
      for (const std::string& n : names) {
        identifiers.emplace(n, kind);
        if (const platform::Material* m = rt().materials().find(n); m && !m->main_texture.empty())
          identifiers.emplace(m->main_texture, "texture");
      }
    }
  }

  void check(const std::string& where) {
    learn();
    for (const std::string& text : draw()) {
      if (auto it = identifiers.find(text); it != identifiers.end())
        failures.insert(where + ": \"" + text + "\" is drawn, the name of " +
                        (it->second == "object" ? "an " : "a ") + it->second);
    }
    for (const auto& d : view().pictures_drawn()) {
      pictures.insert(d.name);
      sizes[d.name].insert({d.rect.w, d.rect.h});
    }
  }

  // Each object of the scene with a rect that is off, shown with what it needs above it, drawn, and
  // put back as it was.
  void every_panel(const std::string& scene) {
    std::vector<platform::ObjectRef> hidden;
    for (const platform::ObjectRef& ref : rt().objects()) {
      const Object* o = ref.get();
      if (o && o->rect && !o->active_in_hierarchy()) hidden.push_back(ref);
    }
    for (const platform::ObjectRef& ref : hidden) {
      Object* o = ref.get();
      if (!o || o->active_in_hierarchy()) continue;
      std::vector<Object*> switched;
      for (Object* up = o; up; up = up->parent().get()) {
        if (!up->active_self()) switched.push_back(up);
      }
      for (auto it = switched.rbegin(); it != switched.rend(); ++it) (*it)->set_active(true);
      check(scene + " with #" + o->name() + " shown");
      for (Object* s : switched) s->set_active(false);
    }
  }
};

TEST(Screens, NoScreenShowsAPlayerTheNameOfAnObjectAssetClipOrAdUnit) {
  Walk walk;
  ASSERT_TRUE(walk.game.launch());
  // The splash, the promotion over it, the consent form, the loading screen, the menu.
  for (int second = 0; second < 11; ++second) {
    walk.check("start-up at " + std::to_string(second) + " s");
    walk.run(1);
  }
  ASSERT_EQ(walk.rt().active_scene(), "mm");
  if (walk.rt().service<platform::ConsentSdk>().showing)
    walk.rt().service<platform::ConsentSdk>().complete_form();
  walk.run(3);
  walk.check("the menu");
  walk.every_panel("the menu");
  // Leaving the store shows an interstitial behind the loading screen.
  ASSERT_TRUE(walk.rt().load_scene_now("mm"));
  walk.run(3);
  walk.press("StoreButton");
  walk.press("StoreBackButton");
  walk.run(0.5);
  walk.check("the menu's loading screen");
  walk.run(2);
  walk.check("an interstitial");
  // The store's video for coins.
  walk.run(10);
  walk.press("StoreButton");
  walk.press("StoreWatchVideo");
  walk.run(3.5);
  walk.check("a rewarded video");
  struct Level {
    int mode, number;
    const char* kind;
  };
  for (const Level& l : {Level{1, 1, "car"}, Level{1, 2, "bike"}, Level{1, 4, "truck"}, Level{1, 5, "plane"},
                         Level{3, 2, "plane"}}) {
    walk.level(l.mode, l.number, l.kind);
    const std::string where = std::string(l.mode == 3 ? "airplane level " : "career level ") +
                              std::to_string(l.number) + " (" + l.kind + ")";
    walk.check(where);
    walk.every_panel(where);
  }
  std::string failed;
  for (const std::string& f : walk.failures) failed += "  " + f + "\n";
  EXPECT_EQ(failed, "") << "texts a player reads that are names of the game's own things";
  // Every picture drawn is one of ours (the placeholder shows where one is missing).
  std::string missing;
  for (const std::string& p : walk.pictures) {
    if (!walk.play.view().art().has(p)) missing += "  assets/" + p + ".svg\n";
  }
  EXPECT_EQ(missing, "");
  // The walk reached the screens it is for.
  for (const char* seen :
       {"splash", "loading_screen", "menu_bg", "garage_bg", "level_unlocked", "car1_red", "pedal_gas", "dim",
        "ad_banner", "ad_medium_rectangle", "ad_interstitial", "panel_light"})
    EXPECT_TRUE(walk.pictures.count(seen)) << seen;
}

// The level list: each button its number and the kind of vehicle of its level, unlocked or locked
// in its picture, and no word over it saying which.
TEST(Screens, TheLevelListShowsNumbersAndLocksAndNoLockWords) {
  Screens s;
  ASSERT_TRUE(s.rt().load_scene_now("mm"));
  s.game.store().set_int(keys::kFirstTimeToGarage, 2);
  s.run(0.1);
  ASSERT_TRUE(s.press("PlayButton"));
  ASSERT_TRUE(s.press("CareerModeButton"));
  s.draw();
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(s.drew_text(std::to_string(n))) << n;
  EXPECT_FALSE(s.drew_text("Locked"));
  EXPECT_FALSE(s.drew_text("UnLocked"));
  // Level 1 is open, level 2 locked: their pictures where their buttons are, the lock on level 2.
  EXPECT_EQ(s.drawn_at("level_unlocked"), std::vector<Rect>{s.rect("CareerLevel1")});
  const std::vector<Rect> locked = s.drawn_at("level_locked");
  EXPECT_EQ(locked.size(), 9u);
  EXPECT_TRUE(std::count(locked.begin(), locked.end(), s.rect("CareerLevel2")));
  EXPECT_EQ(s.drawn_at("lock").size(), 9u);
  EXPECT_EQ(s.drawn_at("kind_bike").size(), 2u);  // levels 2 and 6
  EXPECT_EQ(s.drawn_at("kind_plane").size(), 1u);
}

// The garage: the vehicle shown large in its middle is the model the menu shows, in the paint its
// material has, and changes with the arrows and the tabs; the price shows while it is locked.
TEST(Screens, TheGarageShowsTheChosenVehicleLargeInItsMiddle) {
  Screens s;
  ASSERT_TRUE(s.rt().load_scene_now("mm"));
  s.run(0.1);
  ASSERT_TRUE(s.press("PlayButton"));  // the first play opens the garage
  const Rect stage = s.rect("VehicleDisplay");
  EXPECT_GE(stage.w, 900);
  EXPECT_NEAR(stage.x + stage.w / 2, 960, 150);
  EXPECT_NEAR(stage.y + stage.h / 2, 540, 100);
  auto shows = [&](std::vector<std::string> pictures) {
    s.draw();
    std::vector<std::string> on_stage;
    for (const auto& d : s.view().pictures_drawn()) {
      if (d.rect == stage) on_stage.push_back(d.name);
    }
    return on_stage == pictures;
  };
  EXPECT_TRUE(shows({"car1_red"}));
  EXPECT_FALSE(s.drew_text("300"));
  ASSERT_TRUE(s.press("NextButton"));
  EXPECT_TRUE(shows({"car1_blue"}));
  EXPECT_TRUE(s.drew_text("300"));  // its price, on the price plate
  EXPECT_TRUE(s.drew_text("BUY"));
  ASSERT_TRUE(s.press("PreviousButton"));
  ASSERT_TRUE(s.press("PreviousButton"));
  EXPECT_TRUE(shows({"car2_yellow"}));
  ASSERT_TRUE(s.press("AirplaneTab"));
  // The airplane's wings are a layer of their own over its body.
  EXPECT_TRUE(shows({"plane_body_white", "plane_wings_white"}));
  ASSERT_TRUE(s.press("NextButton"));
  EXPECT_TRUE(shows({"plane_body_red", "plane_wings_red"}));
  ASSERT_TRUE(s.press("TruckTab"));
  EXPECT_TRUE(shows({"truck_orange"}));
  ASSERT_TRUE(s.press("BikeTab"));
  ASSERT_TRUE(s.press("PreviousButton"));
  EXPECT_TRUE(shows({"bike_orange"}));
  EXPECT_TRUE(s.drew_text("500"));
  // Back on the home screen the garage's vehicle is gone.
  ASSERT_TRUE(s.press("BikeTab"));
  ASSERT_TRUE(s.press("SelectButton"));
  EXPECT_TRUE(shows({}));
}

// A level's panels darken the level, carry their title, and the completed one its reward with a coin.
TEST(Screens, TheLevelsPanelsHaveTitlesTheRewardAndTheLevelDimmedBehind) {
  Screens s;
  s.level(1, 1, "car");
  const Rect screen{0, 0, platform::kReferenceWidth, platform::kReferenceHeight};
  s.draw();
  EXPECT_TRUE(s.drawn_at("dim").empty());
  ASSERT_TRUE(s.press("PauseButton"));
  s.draw();
  EXPECT_EQ(s.drawn_at("dim"), std::vector<Rect>{screen});
  EXPECT_TRUE(s.drew_text("PAUSED"));
  EXPECT_TRUE(s.drew_text("RESUME"));
  ASSERT_TRUE(s.press("ResumeButton"));
  // Completed: after the closing cut scene, the panel over the level and its HUD.
  gp_gameplay* game = gp_gameplay::instance.get();
  ASSERT_NE(game, nullptr);
  game->levelcompleted();
  s.run(4.2);
  s.draw();
  EXPECT_TRUE(s.drew_text("LEVEL COMPLETE"));
  const std::string paid = s.object("CompleteGold").get_component<platform::Text>()->text;
  EXPECT_GE(std::stoi(paid), 350);
  EXPECT_TRUE(s.drew_text(paid));
  // The coin beside the coins paid, on the reward's plate.
  const Rect plate = s.rect("RewardPlate"), coin = s.rect("RewardCoin"), gold = s.rect("CompleteGold");
  EXPECT_EQ(s.drawn_at("coin"), std::vector<Rect>{coin});
  for (const Rect& r : {coin, gold}) {
    EXPECT_GE(r.x, plate.x);
    EXPECT_LE(r.x + r.w, plate.x + plate.w);
  }
  EXPECT_LT(coin.x + coin.w, gold.x + gold.w / 2);
  // The level's HUD lies under the panel's shade, the panel's buttons over it.
  auto order = [&](const std::string& picture) {
    const auto& drawn = s.view().pictures_drawn();
    for (size_t i = 0; i < drawn.size(); ++i) {
      if (drawn[i].name == picture) return static_cast<long>(i);
    }
    return -1L;
  };
  ASSERT_GE(order("dim"), 0);
  for (const char* hud : {"hud_pause", "hud_help", "hud_fuel"}) EXPECT_LT(order(hud), order("dim")) << hud;
  for (const char* mine : {"title_ribbon", "icon_next", "icon_skip"})
    EXPECT_GT(order(mine), order("dim")) << mine;
  // Failed, from another start.
  Screens f;
  f.level(1, 1, "car");
  gp_gameplay::instance.get()->levelfailed();
  f.draw();
  EXPECT_TRUE(f.drew_text("LEVEL FAILED"));
  EXPECT_TRUE(f.drew_text("RETRY"));
}

}  // namespace

namespace {

// The airplane's throttle lever: its handle stands where the lever's value puts it, the top full.
TEST(Screens, TheThrottlesHandleFollowsTheLeversValue) {
  Screens s;
  s.level(3, 1, "plane");
  auto* lever = s.object("ThrottleLever").get_component<platform::ScrollLever>();
  ASSERT_NE(lever, nullptr);
  const Rect track = s.rect("ThrottleLever");
  auto handle = [&](float value) {
    session::slide(*lever, value);
    s.draw();
    const std::vector<Rect> at = s.drawn_at("lever_handle");
    return at.size() == 1 ? at[0] : Rect{};
  };
  for (const float value : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(value);
    const Rect h = handle(value);
    EXPECT_EQ(h.x, track.x);
    EXPECT_EQ(h.w, track.w);
    EXPECT_NEAR(h.h, track.h * lever->size, 0.01);
    // Rising from the foot of the track to its top.
    EXPECT_NEAR(h.y + h.h, track.y + track.h - (track.h - h.h) * value, 0.01);
  }
}

}  // namespace
