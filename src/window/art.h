#pragma once
// Our own pictures: assets/NAME.svg for every sprite, icon and picture a scene names, rasterised once
// for each size it is drawn at and kept while it is drawn.
//
// How a picture fills the rectangle it is drawn in is its own choice, said on its root element
// (docs/art.md): by default it keeps its shape and is centred (an icon, a vehicle); with
// data-draw="stretch" it fills the rectangle (a backdrop, a bar); with data-draw="slice N" its
// corners of N units keep their size and its edges and middle stretch (a button, a panel; a unit is a
// pixel of the 1920x1080 reference screen); with data-draw="tile" it repeats at its own shape from the
// rectangle's top-left corner (ground, a road).

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/math.h"

namespace window {

class Art {
 public:
  // `directory` holds the pictures (assets/); an empty path or a missing folder gives no pictures.
  Art(SDL_Renderer* renderer, std::filesystem::path directory);
  ~Art();
  Art(const Art&) = delete;
  Art& operator=(const Art&) = delete;

  enum class Fit { keep, stretch, slice, tile };
  struct Info {
    bool found = false;
    float width = 0, height = 0;  // the picture's own size, in its units (its viewBox)
    Fit fit = Fit::keep;
    float slice = 0;  // the corners' size of a sliced picture, in its units
  };

  // Whether there is a picture of that name. A name is words of letters, digits, '_' and '-',
  // separated by '/' for a folder of assets/; anything else names no picture.
  bool has(std::string_view name);
  // What the picture's file says of it; `found` is false when there is none (or it cannot be read).
  const Info& info(std::string_view name);
  // The picture at `width` x `height` pixels, made from its file the first time that size is asked
  // for; null when there is no such picture or its file cannot be read. A picture that keeps its
  // shape comes at the largest size of its shape within those pixels.
  SDL_Texture* picture(std::string_view name, int width, int height);

  // Draws the picture into `to` (window pixels) as it fills a rectangle, tinted (colour and alpha
  // multiplied), turned by `degrees` clockwise about the rectangle's middle. `scale` is the window's
  // pixels per reference pixel, which a sliced picture's corners follow. False when there is no
  // picture of that name.
  bool draw(std::string_view name, const SDL_FRect& to, SDL_Color tint, float scale, double degrees = 0);
  // A tiled picture repeated over `to` with `offset` (in tiles, as a material's texture offset moves
  // it: +x to the left, +y downwards), each tile `tile_width` pixels wide at the picture's shape.
  bool draw_tiled(std::string_view name, const SDL_FRect& to, float tile_width, platform::Vec2 offset,
                  SDL_Color tint);

  // After each drawn frame: pictures not drawn for a while are let go (a resized window asks for new
  // sizes).
  void end_frame();

  const std::filesystem::path& directory() const { return directory_; }

 private:
  struct Source {
    Info info;
    std::string text;  // the file
  };
  const Source& source(std::string_view name);

  SDL_Renderer* renderer_;
  std::filesystem::path directory_;
  std::map<std::string, Source, std::less<>> sources_;
  struct Cached {
    SDL_Texture* texture = nullptr;
    uint64_t used = 0;
  };
  std::map<std::tuple<std::string, int, int>, Cached, std::less<>> pictures_;
  uint64_t frame_ = 0;
};

}  // namespace window
