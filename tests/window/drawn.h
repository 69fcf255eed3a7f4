#pragma once
// What the window's tests without a window share: a renderer that draws into a surface they read,
// and the asset names the shipped scenes hold.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "session/game.h"

inline const std::filesystem::path kAssets = std::filesystem::path(DRIVE_SOURCE_DIR) / "assets";
inline const std::filesystem::path kScenes = std::filesystem::path(DRIVE_SOURCE_DIR) / "scenes";

inline session::Game::Options shipped_scenes() {
  session::Game::Options o;
  o.scenes = kScenes;
  return o;
}

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

// A renderer drawing into a surface of its own.
class Canvas {
 public:
  Canvas(int w, int h) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    clear();
  }
  ~Canvas() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  SDL_Renderer* renderer() const { return renderer_; }
  void clear() {
    if (!renderer_) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
  }
  Rgba at(int x, int y) const {
    SDL_RenderFlush(renderer_);
    const auto* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

inline bool reddish(Rgba c) {
  return c.a > 200 && c.r > 200 && c.g < 60 && c.b < 60;
}
inline bool bluish(Rgba c) {
  return c.a > 200 && c.b > 200 && c.r < 60 && c.g < 60;
}

// ---- The pictures the shipped scenes name

// Every asset name held anywhere in a component's reflected fields, by its kind ("sprite",
// "texture", "clip", "material").
inline void asset_names(const platform::TypeInfo& type, void* at,
                        std::map<std::string, std::set<std::string>>& out) {
  using platform::Kind;
  switch (type.kind) {
    case Kind::asset: {
      const platform::Value value = type.read(at);
      if (const auto* name = value.as<std::string>(); name && !name->empty()) out[type.name].insert(*name);
      break;
    }
    case Kind::list:
      for (size_t i = 0; i < type.size(at); ++i) asset_names(*type.element, type.at(at, i), out);
      break;
    case Kind::record:
      for (const platform::MemberInfo& m : type.members) asset_names(*m.type, m.access(at), out);
      break;
    default:
      break;
  }
}

inline std::map<std::string, std::set<std::string>> assets_of(platform::Runtime& rt) {
  std::map<std::string, std::set<std::string>> out;
  for (const platform::ObjectRef& ref : rt.objects()) {
    const platform::Object* o = ref.get();
    if (!o) continue;
    for (const auto& c : o->components()) {
      const platform::ClassInfo* info = platform::Registry::instance().of(*c);
      if (!info) continue;
      for (const platform::MemberInfo& f : info->fields) asset_names(*f.type, f.access(c.get()), out);
    }
  }
  return out;
}
