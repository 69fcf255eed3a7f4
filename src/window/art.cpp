#include "window/art.h"

#include <SDL_image.h>

#include <cctype>

namespace window {

namespace {

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  bool word_start = true;
  for (const char c : name) {
    if (c == '/') {
      if (word_start) return false;  // an empty word: "//", or a name starting or ending with '/'
      word_start = true;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    word_start = false;
  }
  return !word_start;
}

}  // namespace

Art::Art(SDL_Renderer* renderer, std::filesystem::path directory)
    : renderer_(renderer), directory_(std::move(directory)) {}

Art::~Art() {
  for (auto& [key, cached] : pictures_) {
    if (cached.texture) SDL_DestroyTexture(cached.texture);
  }
}

std::filesystem::path Art::file_of(std::string_view name) const {
  return directory_ / (std::string(name) + ".svg");
}

bool Art::has(std::string_view name) {
  if (auto it = exists_.find(name); it != exists_.end()) return it->second;
  std::error_code ec;
  const bool found =
      !directory_.empty() && valid_name(name) && std::filesystem::is_regular_file(file_of(name), ec);
  exists_.emplace(std::string(name), found);
  return found;
}

SDL_Texture* Art::picture(std::string_view name, int width, int height) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || !has(name)) return nullptr;
  auto key = std::make_tuple(std::string(name), width, height);
  auto it = pictures_.find(key);
  if (it == pictures_.end()) {
    Cached made;
    if (SDL_RWops* file = SDL_RWFromFile(file_of(name).c_str(), "rb")) {
      if (SDL_Surface* surface = IMG_LoadSizedSVG_RW(file, width, height)) {
        made.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        if (made.texture) SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(surface);
      }
      SDL_RWclose(file);
    }
    it = pictures_.emplace(std::move(key), made).first;
  }
  it->second.used = frame_;
  return it->second.texture;
}

void Art::end_frame() {
  ++frame_;
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    if (frame_ - it->second.used > 600) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace window
