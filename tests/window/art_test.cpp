// Our pictures and how the window draws them, without a window: SDL's software renderer draws into
// a surface the tests read.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "session/game.h"
#include "temp_dir.h"
#include "window/art.h"
#include "window/drawn.h"

namespace {

namespace fs = std::filesystem;
using window::Art;

// The pictures named by every shipped scene and the ad controller's template, and the textures of
// the shared materials.
std::set<std::string> named_pictures() {
  session::Game game(shipped_scenes());
  std::set<std::string> names;
  for (const char* scene : {"startup", "mm", "game1"}) {
    EXPECT_TRUE(game.runtime().load_scene_now(scene)) << scene;
    game.runtime().run_frames(2);  // the menu makes the ad controller from its template
    for (const auto& [kind, found] : assets_of(game.runtime())) {
      if (kind == "sprite" || kind == "texture") names.insert(found.begin(), found.end());
      if (kind == "material") {
        for (const std::string& m : found) {
          if (const platform::Material* material = game.runtime().materials().find(m))
            if (!material->main_texture.empty()) names.insert(material->main_texture);
        }
      }
    }
  }
  return names;
}

std::string missing(Art& art, const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!art.has(n)) out += "  assets/" + n + ".svg\n";
  }
  return out;
}

TEST(Pictures, EveryOneTheShippedScenesNameIsInAssetsAndEveryVehicleHasItsViewFromAbove) {
  Canvas canvas(16, 16);
  Art art(canvas.renderer(), kAssets);
  const std::set<std::string> named = named_pictures();
  // The garage lists each kind's paints; the menu's road and the gameplay's sprites are there too.
  for (const char* sure : {"car1_red", "plane_wings_blue", "road_asphalt", "driver_plane", "cp_sky_taxi"})
    EXPECT_TRUE(named.count(sure)) << sure << " is named by a scene, yet the walk did not find it";
  EXPECT_EQ(missing(art, named), "") << "pictures the scenes name that assets/ lacks";
  // A vehicle's view from above, for the level: TEXTURE_top of every paint of the garage.
  std::set<std::string> tops;
  for (const std::string& n : named) {
    for (const char* kind : {"car1_", "car2_", "bike_", "truck_", "plane_body_", "plane_wings_"})
      if (n.rfind(kind, 0) == 0 && !n.ends_with("_top")) tops.insert(n + "_top");
  }
  EXPECT_EQ(tops.size(), 18u);
  EXPECT_EQ(missing(art, tops), "") << "vehicles without their view from above";
}

TEST(Pictures, TheLevelsPropsAndGroundHaveTheirPictures) {
  Canvas canvas(16, 16);
  Art art(canvas.renderer(), kAssets);
  const std::set<std::string> props = {
      "ground_grass", "ground_sand", "ground_tarmac", "road", "runway",          "taxiway",
      "building_1",   "building_2",  "building_3",    "wall", "fence",           "tree",
      "cone",         "rock",        "parking_bay",   "coin", "checkpoint_ring", "landing_zone"};
  EXPECT_EQ(missing(art, props), "");
  // Ground and the road's pieces repeat; the rest keep their shape or stretch over their box.
  for (const char* tiled :
       {"ground_grass", "ground_sand", "ground_tarmac", "road", "runway", "taxiway", "wall", "fence"})
    EXPECT_EQ(art.info(tiled).fit, Art::Fit::tile) << tiled;
}

// Every file of assets/ is a picture that nanosvg draws, and draws something.
TEST(Pictures, EveryFileOfAssetsDrawsSomething) {
  int files = 0;
  std::string empty;
  for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
    if (entry.path().extension() != ".svg") continue;
    ++files;
    SDL_RWops* in = SDL_RWFromFile(entry.path().c_str(), "rb");
    ASSERT_NE(in, nullptr) << entry.path();
    SDL_Surface* drawn = IMG_LoadSizedSVG_RW(in, 48, 48);
    SDL_RWclose(in);
    if (!drawn) {
      empty += "  " + entry.path().filename().string() + " (does not load: " + SDL_GetError() + ")\n";
      continue;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(drawn);
    bool something = false;
    for (int y = 0; y < rgba->h && !something; ++y) {
      const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < rgba->w && !something; ++x) something = row[x * 4 + 3] > 0;
    }
    SDL_FreeSurface(rgba);
    if (!something) empty += "  " + entry.path().filename().string() + " (draws nothing)\n";
  }
  EXPECT_GT(files, 100);
  EXPECT_EQ(empty, "");
}

// ---- How a picture fills its rectangle

class Fits : public ::testing::Test {
 protected:
  TempDir dir{"drive-art"};
  Canvas canvas{320, 120};

  // A picture of `w` x `h` units: a red rectangle, and a blue frame `frame` units wide when asked.
  void write(const std::string& name, const std::string& root, const std::string& body) {
    std::ofstream(dir.path() / (name + ".svg")) << "<?xml version=\"1.0\"?>\n<!-- " << name << " -->\n"
                                                << root << "\n"
                                                << body << "\n</svg>\n";
  }
  Rgba at(int x, int y) { return canvas.at(x, y); }
};

TEST_F(Fits, APictureKeepsItsShapeCentredUnlessItStretches) {
  const std::string wide = "<rect x=\"0\" y=\"0\" width=\"200\" height=\"100\" fill=\"#ff0000\"/>";
  write("keep", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\">", wide);
  write("stretch", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\" data-draw='stretch'>",
        wide);
  Art art(canvas.renderer(), dir.path());
  ASSERT_TRUE(art.draw("keep", {0, 0, 100, 100}, {255, 255, 255, 255}, 1));
  // 100 x 50 in the middle of 100 x 100: nothing above or below it.
  EXPECT_TRUE(reddish(at(50, 50)));
  EXPECT_EQ(at(50, 10).a, 0);
  EXPECT_EQ(at(50, 90).a, 0);
  // 200 x 100 in the middle of 300 x 100: nothing to either side.
  canvas.clear();
  ASSERT_TRUE(art.draw("keep", {0, 0, 300, 100}, {255, 255, 255, 255}, 1));
  EXPECT_EQ(at(40, 50).a, 0);
  EXPECT_TRUE(reddish(at(60, 50)));
  EXPECT_TRUE(reddish(at(240, 50)));
  EXPECT_EQ(at(260, 50).a, 0);
  ASSERT_TRUE(art.draw("stretch", {200, 0, 100, 100}, {255, 255, 255, 255}, 1));
  EXPECT_TRUE(reddish(at(250, 10)));
  EXPECT_TRUE(reddish(at(250, 90)));
  EXPECT_TRUE(reddish(at(202, 50)));
  EXPECT_EQ(art.info("keep").fit, Art::Fit::keep);
  EXPECT_EQ(art.info("stretch").fit, Art::Fit::stretch);
  EXPECT_FLOAT_EQ(art.info("keep").width, 200);
  EXPECT_FLOAT_EQ(art.info("keep").height, 100);
}

TEST_F(Fits, ASlicedPictureKeepsItsCornersAtTheirSizeAndStretchesItsMiddle) {
  write("frame", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\" data-draw=\"slice 20\">",
        "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#0000ff\"/>"
        "<rect x=\"20\" y=\"20\" width=\"60\" height=\"60\" fill=\"#ff0000\"/>");
  Art art(canvas.renderer(), dir.path());
  EXPECT_EQ(art.info("frame").fit, Art::Fit::slice);
  EXPECT_FLOAT_EQ(art.info("frame").slice, 20);
  // 300 x 100 at a pixel a unit: the frame stays 20 wide at both ends.
  ASSERT_TRUE(art.draw("frame", {0, 0, 300, 100}, {255, 255, 255, 255}, 1));
  for (int x : {4, 16, 284, 296}) EXPECT_TRUE(bluish(at(x, 50))) << x;
  for (int x : {24, 150, 276}) EXPECT_TRUE(reddish(at(x, 50))) << x;
  EXPECT_TRUE(bluish(at(150, 10)));
  EXPECT_TRUE(reddish(at(150, 30)));
  // At half a pixel a unit (a smaller window), the frame is 10 wide.
  canvas.clear();
  ASSERT_TRUE(art.draw("frame", {0, 0, 300, 100}, {255, 255, 255, 255}, 0.5f));
  EXPECT_TRUE(bluish(at(6, 50)));
  EXPECT_TRUE(reddish(at(14, 50)));
  // A rectangle smaller than both corners shrinks them to fit, and stays within it.
  canvas.clear();
  ASSERT_TRUE(art.draw("frame", {0, 0, 20, 20}, {255, 255, 255, 255}, 1));
  EXPECT_TRUE(bluish(at(2, 10)));
  EXPECT_TRUE(bluish(at(17, 17)));
  EXPECT_EQ(at(25, 10).a, 0);
}

TEST_F(Fits, ATiledPictureRepeatsAndMovesWithItsOffset) {
  write("stripe", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 20\" data-draw=\"tile\">",
        "<rect x=\"0\" y=\"0\" width=\"10\" height=\"20\" fill=\"#ff0000\"/>"
        "<rect x=\"10\" y=\"0\" width=\"10\" height=\"20\" fill=\"#0000ff\"/>");
  Art art(canvas.renderer(), dir.path());
  ASSERT_TRUE(art.draw_tiled("stripe", {0, 0, 80, 40}, 20, {0, 0}, {255, 255, 255, 255}));
  for (int x : {4, 24, 44, 64}) EXPECT_TRUE(reddish(at(x, 30))) << x;
  for (int x : {14, 34, 54, 74}) EXPECT_TRUE(bluish(at(x, 30))) << x;
  // Only within its rectangle.
  EXPECT_EQ(at(84, 10).a, 0);
  EXPECT_EQ(at(10, 44).a, 0);
  // Half a tile to the left, as a material's offset of 0.5 moves its texture.
  canvas.clear();
  ASSERT_TRUE(art.draw_tiled("stripe", {0, 0, 80, 40}, 20, {0.5f, 0}, {255, 255, 255, 255}));
  for (int x : {4, 24, 44, 64}) EXPECT_TRUE(bluish(at(x, 30))) << x;
  for (int x : {14, 34, 54}) EXPECT_TRUE(reddish(at(x, 30))) << x;
  EXPECT_FALSE(art.draw_tiled("absent", {0, 0, 80, 40}, 20, {0, 0}, {255, 255, 255, 255}));
}

TEST_F(Fits, ATiledPictureMovesDownAsTheOffsetGrows) {
  write("bands", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 20\" data-draw=\"tile\">",
        "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"#ff0000\"/>"
        "<rect x=\"0\" y=\"10\" width=\"20\" height=\"10\" fill=\"#0000ff\"/>");
  Art art(canvas.renderer(), dir.path());
  ASSERT_TRUE(art.draw_tiled("bands", {0, 0, 20, 80}, 20, {0, 0}, {255, 255, 255, 255}));
  for (int y : {4, 24, 44}) EXPECT_TRUE(reddish(at(10, y))) << y;
  for (int y : {14, 34, 54}) EXPECT_TRUE(bluish(at(10, y))) << y;
  // A quarter of a tile: the red band starts 5 pixels lower.
  canvas.clear();
  ASSERT_TRUE(art.draw_tiled("bands", {0, 0, 20, 80}, 20, {0, 0.25f}, {255, 255, 255, 255}));
  for (int y : {2, 22, 42}) EXPECT_TRUE(bluish(at(10, y))) << y;
  for (int y : {7, 27, 47}) EXPECT_TRUE(reddish(at(10, y))) << y;
}

TEST_F(Fits, WhatTheRootSaysIsReadAndWhatItCannotMeanIsLeftOut) {
  const std::string body = "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>";
  write("sized", "<svg xmlns='http://www.w3.org/2000/svg' width=\"64\" height='32'>", body);
  write("unsized", "<svg xmlns='http://www.w3.org/2000/svg'>", body);
  write("corners_too_big", "<svg viewBox=\"0 0 100 50\" data-draw=\"slice 30\">", body);
  write("unknown_way", "<svg viewBox=\"0 0 100 50\" data-draw=\"spin\">", body);
  write("other", "<html><body>not a picture</body></html><svg", "");
  write("commented", "<!-- <svgs come first --><svg viewBox=\"0 0 30 20\">", body);
  std::filesystem::create_directory(dir.path() / "sub");
  Art art(canvas.renderer(), dir.path());
  EXPECT_TRUE(art.has("sized"));
  EXPECT_FLOAT_EQ(art.info("sized").width, 64);
  EXPECT_FLOAT_EQ(art.info("sized").height, 32);
  EXPECT_FALSE(art.has("unsized"));
  EXPECT_EQ(art.info("corners_too_big").fit, Art::Fit::keep);
  EXPECT_EQ(art.info("unknown_way").fit, Art::Fit::keep);
  EXPECT_FALSE(art.has("other"));
  EXPECT_FLOAT_EQ(art.info("commented").width, 30);
  EXPECT_FALSE(art.has("absent"));
  // Names are words of the folder, nothing that leaves it.
  for (const char* name : {"../sized", "/sized", "sized/", "a//b", "sized.svg", ""})
    EXPECT_FALSE(art.has(name)) << name;
  EXPECT_FALSE(art.draw("absent", {0, 0, 10, 10}, {255, 255, 255, 255}, 1));
  EXPECT_EQ(art.picture("sized", 0, 10), nullptr);
  EXPECT_NE(art.picture("sized", 1, 1), nullptr);
}

TEST_F(Fits, ATintMultipliesThePicturesColourAndAlpha) {
  write("white", "<svg viewBox=\"0 0 10 10\" data-draw=\"stretch\">",
        "<rect width=\"10\" height=\"10\" fill=\"#ffffff\"/>");
  Art art(canvas.renderer(), dir.path());
  ASSERT_TRUE(art.draw("white", {0, 0, 20, 20}, {255, 235, 4, 255}, 1));
  const Rgba yellow = at(10, 10);
  EXPECT_NEAR(yellow.r, 255, 2);
  EXPECT_NEAR(yellow.g, 235, 2);
  EXPECT_NEAR(yellow.b, 4, 2);
}

}  // namespace
