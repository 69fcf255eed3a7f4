#pragma once
// Our own pictures: assets/NAME.svg for every sprite, icon and picture a scene names, rasterised once
// for each size it is drawn at and kept while it is drawn.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace window {

class Art {
 public:
  // `directory` holds the pictures (assets/); an empty path or a missing folder gives no pictures.
  Art(SDL_Renderer* renderer, std::filesystem::path directory);
  ~Art();
  Art(const Art&) = delete;
  Art& operator=(const Art&) = delete;

  // Whether there is a picture of that name. A name is words of letters, digits, '_' and '-',
  // separated by '/' for a folder of assets/; anything else names no picture.
  bool has(std::string_view name);
  // The picture at `width` x `height` pixels, made from its file the first time that size is asked
  // for; null when there is no such picture or its file cannot be read.
  SDL_Texture* picture(std::string_view name, int width, int height);
  // After each drawn frame: pictures not drawn for a while are let go (a resized window asks for new
  // sizes).
  void end_frame();

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path file_of(std::string_view name) const;

  SDL_Renderer* renderer_;
  std::filesystem::path directory_;
  std::map<std::string, bool, std::less<>> exists_;
  struct Cached {
    SDL_Texture* texture = nullptr;
    uint64_t used = 0;
  };
  std::map<std::tuple<std::string, int, int>, Cached, std::less<>> pictures_;
  uint64_t frame_ = 0;
};

}  // namespace window
