#pragma once
// The level seen from above, as a place: every object of the scene with a `Renderer` drawn from the
// picture its material's main texture names (`TEXTURE_top` where there is one, else `TEXTURE`), at
// its footprint (its collider's box or circle, else its scale's x and z) and turned by its heading;
// the ground and the roads in repeated tiles; the vehicles' front wheels turned with the steering;
// the effects on the ground and over the screen; and the minimap. A picture that is missing is a
// plain shape of a colour of its own; nothing is written on anything.

#include <SDL.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/runtime.h"
#include "window/art.h"
#include "window/effects.h"
#include "window/level_camera.h"
#include "window/physics/level_physics.h"

namespace window {

struct Letterbox;

// What one frame of the level shows.
struct LevelScene {
  const std::vector<Shape>* shapes = nullptr;  // the physics' shapes, for what has no picture
  CameraView camera;
  bool minimap = true;  // off during a cut scene and under the game's panels
  platform::Vec2 minimap_centre;
  const Effects* effects = nullptr;
};

class LevelView {
 public:
  LevelView(SDL_Renderer* renderer, Art& art);
  ~LevelView();
  LevelView(const LevelView&) = delete;
  LevelView& operator=(const LevelView&) = delete;

  // Under the widgets: the place, its pictures, the ground effects, the minimap.
  void draw(platform::Runtime& runtime, const LevelScene& scene, const Letterbox& box);
  // Over the widgets: coins flying to the counter, the crash flash.
  void draw_over(platform::Runtime& runtime, const LevelScene& scene, const Letterbox& box);

  // The size in pixels a picture drawn `pixels` wide is rasterised at: whole steps of a quarter of
  // an octave, so a zoom that changes every frame asks for few sizes.
  static int raster_size(float pixels);

 private:
  struct Item;
  struct Picture {
    std::string name;  // the picture to draw; empty when it is missing
    platform::Color fallback;
  };
  const Picture& picture_of(const std::string& texture);
  void draw_item(const Item& item);
  void draw_tiles(const Item& item, const Picture& picture, platform::Vec2 tile);
  void draw_picture(const Picture& picture, platform::Vec2 centre, platform::Vec2 size, float heading,
                    platform::Color tint, bool round);
  void draw_wheels(const Item& item);
  void draw_minimap(const LevelScene& scene);
  void draw_ground_effects(const Effects& effects);
  void draw_puffs(const Effects& effects);
  void fill_polygon(const std::vector<platform::Vec2>& world, platform::Color colour);
  void fill_screen_polygon(const std::vector<platform::Vec2>& window, platform::Color colour);
  void fill_screen_rect(float x, float y, float w, float h, platform::Color colour);
  SDL_Texture* puff_texture();

  platform::Vec2 to_screen(platform::Vec2 world) const;  // window pixels

  SDL_Renderer* renderer_;
  Art& art_;
  std::unordered_map<std::string, Picture> pictures_;
  SDL_Texture* puff_ = nullptr;
  // The frame being drawn: where the view looks, and the window's scale.
  platform::Vec2 centre_;
  float pixels_ = 12;  // window pixels per metre
  float window_x_ = 0, window_y_ = 0, window_w_ = 0, window_h_ = 0, box_scale_ = 1;
  double time_ = 0;
  const std::vector<Shape>* scene_shapes_ = nullptr;  // the frame's shapes, while it is drawn
  std::vector<std::vector<platform::Vec2>> roads_;    // the frame's roads, for the minimap
};

}  // namespace window
