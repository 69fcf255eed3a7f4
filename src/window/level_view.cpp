/*
 * Draws the level from above with SDL: draw gathers the scene's objects into items, sorts them by
 * layer and paints them from the ground up, with ground effects, dust and the minimap in their
 * places between and after. It first stores the letterbox, view centre, scale and clock in
 * members, which to_screen and the other helpers read, so draw has to run before draw_over in a
 * frame. Pictures come from Art by name, and what has none is painted as a plain shape in a
 * fallback colour. draw_over then adds the flying coins and the crash flash.
 */
#include "window/level_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "gameplay/gp_gameplay.h"
#include "platform/layout.h"
#include "platform/physics.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/vehicle_physics.h"
#include "platform/widgets.h"
#include "window/flat.h"
#include "window/view.h"

namespace window {

namespace {

using platform::Color;
using platform::Object;
using platform::Vec2;
using platform::Vec3;

constexpr float kPi = 3.14159265358979f;
// Degrees in a radian, about 57.3: multiply to get degrees, divide to get radians.
constexpr float kDegrees = 180 / kPi;
constexpr float kReferenceW = platform::kReferenceWidth, kReferenceH = platform::kReferenceHeight;
// The minimap's place: bottom middle, clear of the driving buttons in the corners.
constexpr platform::Rect kMinimap{(1920 - 360) / 2, 1080 - 240 - 24, 360, 240};
constexpr float kGroundTile = 16;                              // m: the ground's pictures repeat this often
constexpr float kSteerLock = 30;                               // degrees of the front wheels at full steering
constexpr float kShadowPerMetre = 0.3f, kFurthestShadow = 25;  // m of shadow offset per m of height
constexpr int kRoundSides = 20;

// The pictures the ground is made of repeat: the ground's every 16 m, a road's, a taxiway's and a
// runway's in squares as wide as the strip, along it. Everything else is drawn once at its size.
enum class Repeat { none, ground, strip };

struct Kind {
  std::string_view texture;
  Repeat repeat;
  Color fallback;
};
constexpr Kind kKinds[] = {
    {"ground_grass", Repeat::ground, {0.36f, 0.58f, 0.30f, 1}},
    {"ground_sand", Repeat::ground, {0.84f, 0.75f, 0.52f, 1}},
    {"ground_tarmac", Repeat::ground, {0.36f, 0.37f, 0.39f, 1}},
    {"road", Repeat::strip, {0.22f, 0.22f, 0.24f, 1}},
    {"taxiway", Repeat::strip, {0.30f, 0.30f, 0.32f, 1}},
    {"runway", Repeat::strip, {0.17f, 0.17f, 0.19f, 1}},
    {"building_1", Repeat::none, {0.72f, 0.46f, 0.36f, 1}},
    {"building_2", Repeat::none, {0.55f, 0.56f, 0.63f, 1}},
    {"building_3", Repeat::none, {0.66f, 0.62f, 0.50f, 1}},
    {"wall", Repeat::none, {0.62f, 0.60f, 0.56f, 1}},
    {"fence", Repeat::none, {0.56f, 0.42f, 0.28f, 1}},
    {"tree", Repeat::none, {0.18f, 0.42f, 0.20f, 1}},
    {"cone", Repeat::none, {1.00f, 0.50f, 0.10f, 1}},
    {"rock", Repeat::none, {0.50f, 0.48f, 0.45f, 1}},
    {"parking_bay", Repeat::none, {1.00f, 1.00f, 1.00f, 0.35f}},
    {"coin", Repeat::none, {1.00f, 0.82f, 0.20f, 1}},
    {"checkpoint_ring", Repeat::none, {0.20f, 0.85f, 0.95f, 0.6f}},
    {"landing_zone", Repeat::none, {0.95f, 0.85f, 0.20f, 0.3f}},
};

// Null for a texture outside the table, such as a vehicle's: it is then drawn once at its size and
// coloured by colour_of_variant.
const Kind* kind_of(std::string_view texture) {
  for (const Kind& k : kKinds) {
    if (k.texture == texture) return &k;
  }
  return nullptr;
}

// A vehicle's variant is named by its colour last ("car1_red"): without its picture it is a shape
// of that colour.
Color colour_of_variant(std::string_view texture) {
  struct Named {
    std::string_view word;
    Color colour;
  };
  static constexpr Named kNamed[] = {
      {"red", {0.85f, 0.18f, 0.16f, 1}},    {"blue", {0.18f, 0.40f, 0.90f, 1}},
      {"green", {0.20f, 0.65f, 0.25f, 1}},  {"black", {0.12f, 0.12f, 0.14f, 1}},
      {"white", {0.93f, 0.93f, 0.93f, 1}},  {"yellow", {0.98f, 0.82f, 0.12f, 1}},
      {"orange", {0.98f, 0.55f, 0.10f, 1}}, {"grey", {0.55f, 0.55f, 0.58f, 1}},
  };
  // "car1_red" gives "red"; a name without an underscore is looked up whole. A last word that is
  // no listed colour leaves the choice to sprite_colour.
  const size_t cut = texture.rfind('_');
  const std::string_view last = cut == std::string_view::npos ? texture : texture.substr(cut + 1);
  for (const Named& n : kNamed) {
    if (n.word == last) return n.colour;
  }
  return sprite_colour(texture);
}

SDL_Color sdl(Color c) {
  // The clamp comes before the cast, as a value above 1 would wrap round in a byte. Callers rely
  // on it for fades that run past their end.
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// The arguments are x then z, so 0 is +z and 90 is +x, from -180 to 180. With +z up on the screen
// this grows clockwise, as SDL's angles do, so a heading goes to SDL unchanged.
float heading_of(const Object& o) {
  const Vec3 f = o.forward();
  return std::atan2(f.x, f.z) * kDegrees;
}

// A direction of the ground turned by a heading (0: +z, 90: +x).
Vec2 turned(Vec2 local, float heading) {
  // Turns clockwise, the opposite of the usual formula: (0, 1) at 90 has c = 0 and s = 1 and
  // becomes (1, 0).
  const float h = heading / kDegrees, c = std::cos(h), s = std::sin(h);
  return {local.x * c + local.y * s, -local.x * s + local.y * c};
}

float finite_or(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

// One object drawn: its pictures (its renderers' materials, in order), where it is and how big.
struct LevelView::Item {
  // Borrowed pointers, good for one draw: shape points into the scene's list of shapes.
  const Object* object = nullptr;
  const Shape* shape = nullptr;  // a shape drawn plain, having no picture
  std::vector<std::string> textures;
  // The size is in the object's own axes, x across and y along its heading.
  Vec2 centre, size;  // m
  float heading = 0, height = 0;
  int layer = 0;  // 0 the ground and what is painted on it, 1 zones, 2 solid props, 3 vehicles
  bool round = false;
};

// Rounds a size in pixels up to a quarter of a doubling, so a zooming view asks Art for a few
// sizes instead of a new one each frame. 100 gives log2 6.64, times 4 is 26.6, up to 27, and
// 2^6.75 is 108. The small subtraction keeps an exact step such as 128 from going up to the next
// one. Zero, negative and NaN give 0.
int LevelView::raster_size(float pixels) {
  if (!(pixels > 0)) return 0;
  if (pixels <= 16) return static_cast<int>(std::ceil(pixels));
  const float steps = std::ceil(std::log2(pixels) * 4 - 1e-4f);
  return static_cast<int>(std::lround(std::exp2(steps / 4)));
}

LevelView::LevelView(SDL_Renderer* renderer, Art& art) : renderer_(renderer), art_(art) {}

// The renderer and the art are only borrowed. Destroying an SDL renderer frees its textures as
// well, so the view has to go before its renderer.
LevelView::~LevelView() {
  if (puff_) SDL_DestroyTexture(puff_);
}

// Art is asked once per texture and the answer is kept, so a picture that Art gains later is not
// noticed. An empty name records that there is none, and the drawing code then uses the fallback
// colour.
const LevelView::Picture& LevelView::picture_of(const std::string& texture) {
  auto [it, made] = pictures_.try_emplace(texture);
  if (!made) return it->second;
  Picture& p = it->second;
  const Kind* kind = kind_of(texture);
  p.fallback = kind ? kind->fallback : colour_of_variant(texture);
  // The view from above wins: "car1_red" looks for "car1_red_top" first.
  if (art_.has(texture + "_top")) {
    p.name = texture + "_top";
  } else if (art_.has(texture)) {
    p.name = texture;
  }
  return p;
}

// World z grows up the screen while window y grows down, hence the minus. pixels_ already holds
// the box scale, so it is divided out to reach reference pixels and put back at the end. At 25
// pixels a metre and a box scale of 0.5, pixels_ is 12.5; a point 10 m right of the centre is at
// 960 + 250 = 1210, which is 605 window pixels from the box's left edge.
Vec2 LevelView::to_screen(Vec2 world) const {
  const Vec2 reference{kReferenceW / 2 + (world.x - centre_.x) * pixels_ / box_scale_,
                       kReferenceH / 2 - (world.y - centre_.y) * pixels_ / box_scale_};
  return {window_x_ + reference.x * box_scale_, window_y_ + reference.y * box_scale_};
}

void LevelView::fill_polygon(const std::vector<Vec2>& world, Color colour) {
  std::vector<Vec2> screen;
  screen.reserve(world.size());
  for (const Vec2& p : world) screen.push_back(to_screen(p));
  fill_screen_polygon(screen, colour);
}

void LevelView::fill_screen_rect(float x, float y, float w, float h, Color colour) {
  const SDL_Color c = sdl(colour);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  const SDL_FRect r{x, y, w, h};
  SDL_RenderFillRectF(renderer_, &r);
}

// A picture at a place of the ground: `size` in metres, its top towards the heading.
void LevelView::draw_picture(const Picture& picture, Vec2 centre, Vec2 size, float heading, Color tint,
                             bool round) {
  const float w = size.x * pixels_, h = size.y * pixels_;
  // Written as a negation so that NaN sizes leave here too, along with anything under half a
  // pixel.
  if (!(w > 0.5f && h > 0.5f)) return;
  const Vec2 at = to_screen(centre);
  // Half the diagonal covers the picture at any heading, so the test against the window's edges
  // needs no turning.
  const float reach = std::hypot(w, h) / 2;
  if (at.x + reach < window_x_ || at.y + reach < window_y_ || at.x - reach > window_x_ + window_w_ ||
      at.y - reach > window_y_ + window_h_)
    return;
  SDL_Texture* texture =
      picture.name.empty() ? nullptr : art_.picture(picture.name, raster_size(w), raster_size(h));
  if (!texture) {
    // No picture: a plain shape of its colour, round or a box, turned with it.
    Color c = picture.fallback;
    // The tint multiplies the colour, so the shadow's black at 0.3 works for shapes as it does for
    // pictures.
    c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
    std::vector<Vec2> outline;
    if (round) {
      for (int i = 0; i < kRoundSides; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kRoundSides;
        outline.push_back(centre + Vec2{size.x / 2 * std::cos(a), size.y / 2 * std::sin(a)});
      }
    } else {
      for (const Vec2 corner : {Vec2{-0.5f, -0.5f}, Vec2{0.5f, -0.5f}, Vec2{0.5f, 0.5f}, Vec2{-0.5f, 0.5f}})
        outline.push_back(centre + turned({corner.x * size.x, corner.y * size.y}, heading));
    }
    fill_polygon(outline, c);
    return;
  }
  const SDL_Color t = sdl(tint);
  // Colour and alpha stay on a texture after drawing, and a vehicle's shadow uses the same texture
  // as its body. They are set each time, or the body would come out as dark as the shadow before
  // it.
  SDL_SetTextureColorMod(texture, t.r, t.g, t.b);
  SDL_SetTextureAlphaMod(texture, t.a);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  const SDL_FRect to{at.x - w / 2, at.y - h / 2, w, h};
  // remainder brings the heading into -180 to 180, so 359.995 counts as straight too.
  if (std::fabs(std::remainder(heading, 360.0f)) < 0.01f) {
    SDL_RenderCopyF(renderer_, texture, nullptr, &to);
  } else {
    SDL_RenderCopyExF(renderer_, texture, nullptr, &to, heading, nullptr, SDL_FLIP_NONE);
  }
}

// A surface in tiles of `tile` metres (x across, y along it), from its back left corner; the tiles at
// its far edges are cut to it. Only the tiles on the screen are drawn.
void LevelView::draw_tiles(const Item& item, const Picture& picture, Vec2 tile) {
  const float tw = tile.x, tl = tile.y;
  if (!(tw > 0 && tl > 0)) return;
  // The slack ignores a sliver from rounding: 48.01 m in tiles of 16 m stays 3 tiles instead of 4.
  // A road 8 m wide and 100 m long has 1 tile across and 13 along, the last one 4 m long.
  const int across = static_cast<int>(std::ceil(item.size.x / tw - 1e-3f));
  const int along = static_cast<int>(std::ceil(item.size.y / tl - 1e-3f));
  // A surface of more than 200000 tiles is not drawn at all; the product is taken as a long to
  // leave room for large counts.
  if (across <= 0 || along <= 0 || static_cast<long>(across) * along > 200000) return;
  const float px_w = tw * pixels_, px_l = tl * pixels_;
  SDL_Texture* texture =
      picture.name.empty() ? nullptr : art_.picture(picture.name, raster_size(px_w), raster_size(px_l));
  if (!texture) {
    // One plain shape covers it all.
    std::vector<Vec2> outline;
    // The four corners in order round the box, as the triangle fan in fill_screen_polygon needs
    // them.
    for (const Vec2 corner : {Vec2{-0.5f, -0.5f}, Vec2{0.5f, -0.5f}, Vec2{0.5f, 0.5f}, Vec2{-0.5f, 0.5f}})
      outline.push_back(item.centre + turned({corner.x * item.size.x, corner.y * item.size.y}, item.heading));
    fill_polygon(outline, picture.fallback);
    return;
  }
  int tex_w = 0, tex_h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tex_w, &tex_h);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  const bool straight = std::fabs(std::remainder(item.heading, 360.0f)) < 0.01f;
  // What of the ground the screen shows, with a tile's reach around it.
  const float view_reach = std::hypot(window_w_, window_h_) / 2 / pixels_ + std::hypot(tw, tl);
  const Vec2 view_centre = centre_;
  const Vec2 back_left = item.centre + turned({-item.size.x / 2, -item.size.y / 2}, item.heading);
  for (int j = 0; j < along; ++j) {
    const float z0 = static_cast<float>(j) * tl, z1 = std::min(item.size.y, z0 + tl);
    for (int i = 0; i < across; ++i) {
      const float x0 = static_cast<float>(i) * tw, x1 = std::min(item.size.x, x0 + tw);
      const Vec2 middle_local{(x0 + x1) / 2, (z0 + z1) / 2};
      const Vec2 middle = back_left + turned(middle_local, item.heading);
      if (length(middle - view_centre) > view_reach) continue;
      // The part of the tile that lies on the surface: its left and its bottom (the back) part.
      const float fw = (x1 - x0) / tw, fl = (z1 - z0) / tl;
      // A picture's top points along the heading, so a tile cut short at the front keeps its
      // bottom rows. With half a tile left and a picture 128 high, rows 64 to 127 are used. At
      // least one pixel is taken, as a thin remainder could round to nothing.
      const SDL_Rect from{0, static_cast<int>(std::lround(static_cast<float>(tex_h) * (1 - fl))),
                          std::max(1, static_cast<int>(std::lround(static_cast<float>(tex_w) * fw))),
                          std::max(1, static_cast<int>(std::lround(static_cast<float>(tex_h) * fl)))};
      if (straight) {
        // Whole pixels from edges shared with the neighbours, so no seam shows between them.
        const Vec2 a = to_screen(back_left + Vec2{x0, z1}), b = to_screen(back_left + Vec2{x1, z0});
        const float left = std::round(a.x), top = std::round(a.y);
        const SDL_FRect to{left, top, std::round(b.x) - left, std::round(b.y) - top};
        SDL_RenderCopyF(renderer_, texture, &from, &to);
      } else {
        const Vec2 at = to_screen(middle);
        // Turned tiles can't be snapped to whole pixels, so each is one pixel longer to cover the
        // seam to the next.
        const float w = (x1 - x0) * pixels_, h = (z1 - z0) * pixels_ + 1;  // a pixel's overlap along it
        const SDL_FRect to{at.x - w / 2, at.y - h / 2, w, h};
        SDL_RenderCopyExF(renderer_, texture, &from, &to, item.heading, nullptr, SDL_FLIP_NONE);
      }
    }
  }
}

// The front wheels under a car's or a truck's body, or a motorbike's one, turned with the steering
// and sticking out of the body a little.
void LevelView::draw_wheels(const Item& item) {
  const Object* o = item.object;
  const bool bike = o->get_component<platform::MotorbikeRig>() != nullptr;
  // Airplanes and other bodies have neither component and get no wheels.
  if (!bike && !o->get_component<platform::CarPhysicsVehicle>()) return;
  float steer = 0;
  // The steering comes from the shape of the same object; without one the wheels stand straight.
  if (scene_shapes_) {
    for (const Shape& s : *scene_shapes_) {
      if (s.object.get() == o) steer = std::clamp(finite_or(s.steer, 0), -1.0f, 1.0f);
    }
  }
  const float w = item.size.x, l = item.size.y;
  // Width and length of a wheel in metres. A car of 2 by 4.5 m gets 0.26 by 0.72, and the lower
  // limits keep a small car's wheels visible.
  const Vec2 wheel = bike ? Vec2{0.16f, 0.6f} : Vec2{std::max(0.22f, 0.13f * w), std::max(0.5f, 0.16f * l)};
  const float ahead = bike ? l / 2 - wheel.y * 0.35f : l * 0.33f;
  const float heading = item.heading + steer * kSteerLock;
  const Color tyre{0.08f, 0.08f, 0.09f, 1};
  const float sides[] = {-1, 1};
  for (float side : sides) {
    // A motorbike's single wheel is drawn in the first round, on the middle line.
    if (bike && side > 0) break;
    // For the 2 m car the wheel's middle is 0.935 m out, so it reaches 1.065 m and shows 6.5 cm
    // beside the body. draw_item paints the body afterwards, which hides the rest.
    const float out = bike ? 0 : side * (w / 2 - wheel.x * 0.25f);
    const Vec2 at = item.centre + turned({out, ahead}, item.heading);
    std::vector<Vec2> outline;
    for (const Vec2 corner : {Vec2{-0.5f, -0.5f}, Vec2{0.5f, -0.5f}, Vec2{0.5f, 0.5f}, Vec2{-0.5f, 0.5f}})
      outline.push_back(at + turned({corner.x * wheel.x, corner.y * wheel.y}, heading));
    fill_polygon(outline, tyre);
  }
}

void LevelView::draw_item(const Item& item) {
  // A plain shape ends here, with no shadow and no wheels; its outline is already in world
  // coordinates.
  if (item.shape) return fill_polygon(item.shape->outline, {0.62f, 0.62f, 0.66f, 1});
  // Things above the ground cast a shadow down and to the right, away from the light.
  if (item.height > 0.5f && item.layer >= 1) {
    // An airplane 10 m up has its shadow 3 m off; from about 83 m on the offset stays at 25 m, so
    // the shadow keeps near its owner.
    const float off = std::min(kFurthestShadow, item.height * kShadowPerMetre);
    for (const std::string& texture : item.textures) {
      draw_picture(picture_of(texture), item.centre + Vec2{off, -off}, item.size, item.heading,
                   {0, 0, 0, 0.3f}, item.round);
    }
  }
  if (item.layer == 3) draw_wheels(item);
  for (const std::string& texture : item.textures) {
    const Picture& picture = picture_of(texture);
    const Kind* kind = kind_of(texture);
    if (kind && kind->repeat == Repeat::ground) {
      draw_tiles(item, picture, {kGroundTile, kGroundTile});
    } else if (kind && kind->repeat == Repeat::strip) {
      // Tiles as wide as the strip itself, so there is just one across and they repeat only along
      // it.
      draw_tiles(item, picture, {item.size.x, item.size.x});
    } else {
      // A copy, as the animation must not change the item. The coin's width follows the cosine,
      // held at 0.2 so it never vanishes edge-on, and its x shifts the phase so that coins side by
      // side don't turn together.
      Vec2 size = item.size;
      // A coin spins; a ring breathes.
      if (texture == "coin")
        size.x *= std::max(0.2f, static_cast<float>(std::fabs(std::cos(time_ * 3 + item.centre.x))));
      if (texture == "checkpoint_ring") size = size * (1 + 0.05f * static_cast<float>(std::sin(time_ * 4)));
      draw_picture(picture, item.centre, size, item.heading, Color::white(), item.round);
    }
  }
}

SDL_Texture* LevelView::puff_texture() {
  // Made at the first puff and kept until the view goes. If making it failed, the next call tries
  // again.
  if (puff_) return puff_;
  // A soft round puff, white: a disc whose edge fades out.
  constexpr int kSize = 64;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  for (int y = 0; y < kSize; ++y) {
    // Rows are stepped by the surface's pitch, which may be longer than 64 pixels of 4 bytes.
    // RGBA32 means the bytes lie as red, green, blue, alpha on every machine.
    auto* row = reinterpret_cast<uint8_t*>(static_cast<char*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < kSize; ++x) {
      // The pixel's middle, scaled to -1 to 1 across the picture.
      const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1,
                  dy = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
      const float d = std::sqrt(dx * dx + dy * dy);
      const float a = std::clamp(1 - d, 0.0f, 1.0f);
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
      // Squaring softens the edge: half-way out the alpha is 0.25 of 255, or 64, and from the rim
      // to the corners it is 0.
      row[x * 4 + 3] = static_cast<uint8_t>(std::lround(a * a * 255));
    }
  }
  puff_ = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  if (puff_) SDL_SetTextureBlendMode(puff_, SDL_BLENDMODE_BLEND);
  return puff_;
}

void LevelView::draw_ground_effects(const Effects& effects) {
  // The bays the game took a vehicle into light up, brightest when it came in.
  for (const Effects::Lit& lit : effects.lit_bays()) {
    // Starts at 0.3 + 0.45 = 0.75 and flickers down towards 0.3. The cosine's factor stays between
    // 0.2 and 1, so it never falls below 0.3.
    const float pulse = 0.3f + 0.45f * std::exp(-lit.age * 1.5f) * (0.6f + 0.4f * std::cos(lit.age * 9));
    fill_polygon(lit.outline, {1.0f, 0.9f, 0.3f, pulse});
  }
  // Skid marks, fading as they age; all in one batch.
  std::vector<SDL_Vertex> v;
  std::vector<int> index;
  for (const Effects::Skid& skid : effects.skids()) {
    const Vec2 d = skid.to - skid.from;
    const float n = length(d);
    // A mark of almost no length has no direction, and the next line divides by it.
    if (n <= 1e-4f) continue;
    const Vec2 side = Vec2{-d.y, d.x} * (skid.width / 2 / n);
    const SDL_Color c = sdl({0.08f, 0.08f, 0.08f, 0.55f * (1 - skid.age / Effects::kSkidLife)});
    const int first = static_cast<int>(v.size());
    // The corners go round the mark, so the triangles 0-1-2 and 0-2-3 fill it. Walking them
    // crosswise would leave a bow tie.
    for (const Vec2 p : {skid.from + side, skid.from - side, skid.to - side, skid.to + side}) {
      const Vec2 s = to_screen(p);
      v.push_back({{s.x, s.y}, c, {0, 0}});
    }
    index.insert(index.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  if (!v.empty())
    SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), index.data(),
                       static_cast<int>(index.size()));
  // A collected checkpoint's ring bursts outwards and fades.
  for (const Effects::Burst& b : effects.bursts()) {
    // A ring of radius 3 m grows to 5.4 m in its life, with 0.36 m of band on either side of that
    // radius.
    const float t = b.age / Effects::kBurstLife, r = b.radius * (1 + 0.8f * t), band = b.radius * 0.12f;
    std::vector<Vec2> ring;
    // One step more than there are sides: the first pair comes again at the end and closes the
    // ring.
    for (int i = 0; i <= kRoundSides; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / kRoundSides;
      const Vec2 dir{std::cos(a), std::sin(a)};
      ring.push_back(b.at + dir * (r + band));
      ring.push_back(b.at + dir * (r - band));
    }
    const SDL_Color c = sdl({0.6f, 1, 1, 0.8f * (1 - t)});
    std::vector<SDL_Vertex> rv;
    std::vector<int> ri;
    for (const Vec2& p : ring) {
      const Vec2 s = to_screen(p);
      rv.push_back({{s.x, s.y}, c, {0, 0}});
    }
    // Even entries are outer points and odd ones inner, so i to i + 3 are the corners of one side:
    // 42 points make 20 sides of two triangles each.
    for (int i = 0; i + 3 < static_cast<int>(rv.size()); i += 2)
      ri.insert(ri.end(), {i, i + 1, i + 2, i + 1, i + 3, i + 2});
    SDL_RenderGeometry(renderer_, nullptr, rv.data(), static_cast<int>(rv.size()), ri.data(),
                       static_cast<int>(ri.size()));
  }
}

void LevelView::draw_puffs(const Effects& effects) {
  // The texture is asked for only when there is dust, so a level without any never makes it.
  SDL_Texture* puff = effects.puffs().empty() ? nullptr : puff_texture();
  if (!puff) return;
  for (const Effects::Puff& p : effects.puffs()) {
    const float t = p.age / Effects::kPuffLife;
    // A puff grows to three times its size, from 0.6 m to 1.8 m, while it fades.
    const float size = p.size * (1 + 2 * t) * pixels_;
    const Vec2 at = to_screen(p.at);
    SDL_SetTextureColorMod(puff, 196, 182, 160);
    // Counts on puffs being no older than kPuffLife: this cast has no clamp as sdl() does, and a
    // negative value would not fit the byte.
    SDL_SetTextureAlphaMod(puff, static_cast<Uint8>(std::lround(150 * (1 - t))));
    const SDL_FRect to{at.x - size / 2, at.y - size / 2, size, size};
    SDL_RenderCopyF(renderer_, puff, nullptr, &to);
  }
}

void LevelView::fill_screen_polygon(const std::vector<Vec2>& points, Color colour) {
  if (points.size() < 3) return;
  const SDL_Color c = sdl(colour);
  std::vector<SDL_Vertex> v;
  std::vector<int> index;
  for (const Vec2& p : points) v.push_back({{p.x, p.y}, c, {0, 0}});
  // A fan from the first point: a square gives 0-1-2 and 0-2-3. This fills convex outlines given
  // in order round their edge; a hollow one would be filled across.
  for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) index.insert(index.end(), {0, i, i + 1});
  SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), index.data(),
                     static_cast<int>(index.size()));
}

// The roads and what the level is about (the vehicle, the bay, the checkpoint, pick-ups, hazards)
// around the minimap's point, wide enough for the farthest of them.
void LevelView::draw_minimap(const LevelScene& scene) {
  if (!scene.minimap || !scene.shapes) return;
  const Vec2 centre = scene.minimap_centre;
  auto marked = [](const Shape& s) {
    for (const char* tag : {"Player", "Player2", "parking", "cash", "check", "crash", "landing"}) {
      if (s.tag == tag) return true;
    }
    return false;
  };
  // At least 30 m are shown each way, so a tiny level isn't blown up and the scale below never
  // divides by zero.
  float reach_x = 30, reach_y = 30;
  auto reach = [&](Vec2 p) {
    reach_x = std::max(reach_x, std::fabs(p.x - centre.x));
    reach_y = std::max(reach_y, std::fabs(p.y - centre.y));
  };
  for (const Shape& shape : *scene.shapes) {
    if (!marked(shape)) continue;
    for (const Vec2& p : shape.outline) reach(p);
  }
  // roads_ was filled by draw from this frame's items, so the map comes after that step.
  for (const auto& road : roads_) {
    for (const Vec2& p : road) reach(p);
  }
  const platform::Rect frame{kMinimap.x * box_scale_ + window_x_, kMinimap.y * box_scale_ + window_y_,
                             kMinimap.w * box_scale_, kMinimap.h * box_scale_};
  const float pad = 10 * box_scale_;
  const platform::Rect map{frame.x + pad, frame.y + pad, frame.w - 2 * pad, frame.h - 2 * pad};
  // One scale for both axes keeps the shapes true, and the smaller one lets everything fit. At box
  // scale 1 the map is 340 by 220: reaches of 100 and 30 m allow 1.7 and 3.67, so 1.7 is taken.
  const float scale = std::min(map.w / (2 * reach_x), map.h / (2 * reach_y));
  auto place = [&](Vec2 p) {
    return Vec2{map.x + map.w / 2 + (p.x - centre.x) * scale, map.y + map.h / 2 - (p.y - centre.y) * scale};
  };
  fill_screen_rect(frame.x, frame.y, frame.w, frame.h, {0.05f, 0.07f, 0.1f, 0.8f});
  const float line = std::max(1.0f, 2 * box_scale_);
  for (const auto& edge : {platform::Rect{frame.x, frame.y, frame.w, line},
                           platform::Rect{frame.x, frame.y + frame.h - line, frame.w, line},
                           platform::Rect{frame.x, frame.y, line, frame.h},
                           platform::Rect{frame.x + frame.w - line, frame.y, line, frame.h}})
    fill_screen_rect(edge.x, edge.y, edge.w, edge.h, {1, 1, 1, 0.7f});
  // The clip in force is kept and put back at the end. SDL reports an empty rectangle when there
  // is none, and that has to go back as null.
  SDL_Rect outer;
  SDL_RenderGetClipRect(renderer_, &outer);
  const SDL_Rect inner{static_cast<int>(map.x), static_cast<int>(map.y), static_cast<int>(map.w),
                       static_cast<int>(map.h)};
  SDL_RenderSetClipRect(renderer_, &inner);
  for (const auto& road : roads_) {
    std::vector<Vec2> on_map;
    for (const Vec2& p : road) on_map.push_back(place(p));
    fill_screen_polygon(on_map, {0.55f, 0.57f, 0.62f, 1});
  }
  const float dot = 4 * box_scale_;
  for (const Shape& shape : *scene.shapes) {
    // An outline without points has no middle to put a dot on.
    if (shape.outline.empty() || !marked(shape)) continue;
    Color c{0.2f, 0.5f, 1, 1};  // the vehicles
    if (shape.tag == "parking") c = {0.2f, 0.85f, 0.35f, 1};
    if (shape.tag == "landing") c = {0.95f, 0.85f, 0.2f, 1};
    if (shape.tag == "cash") c = {1, 0.82f, 0.2f, 1};
    if (shape.tag == "check") c = {0.2f, 0.85f, 0.95f, 1};
    if (shape.tag == "crash") c = {0.9f, 0.25f, 0.2f, 1};
    const Vec2 at = place(middle(shape.outline));
    fill_screen_rect(at.x - dot, at.y - dot, 2 * dot, 2 * dot, c);
  }
  // Marks where the camera looks, which in a cut scene need not be the vehicle. It takes the
  // scene's own centre, not centre_, so the crash shake doesn't jolt the map.
  const Vec2 me = place(scene.camera.centre);
  const float r = 9 * box_scale_;
  for (const auto& edge : {platform::Rect{me.x - r, me.y - r, 2 * r, line},
                           platform::Rect{me.x - r, me.y + r - line, 2 * r, line},
                           platform::Rect{me.x - r, me.y - r, line, 2 * r},
                           platform::Rect{me.x + r - line, me.y - r, line, 2 * r}})
    fill_screen_rect(edge.x, edge.y, edge.w, edge.h, {1, 1, 1, 1});
  SDL_RenderSetClipRect(renderer_, SDL_RectEmpty(&outer) ? nullptr : &outer);
}

void LevelView::draw(platform::Runtime& runtime, const LevelScene& scene, const Letterbox& box) {
  time_ = runtime.time().time();
  box_scale_ = box.scale;
  window_x_ = box.x;
  window_y_ = box.y;
  window_w_ = kReferenceW * box.scale;
  window_h_ = kReferenceH * box.scale;
  const Vec2 shake = scene.effects ? scene.effects->shake() : Vec2{};
  centre_ = scene.camera.centre + shake;
  // The floor of 0.1 keeps the scale above zero, as draw_tiles divides by it to find the visible
  // ground.
  pixels_ = std::max(0.1f, finite_or(scene.camera.pixels_per_metre, 25)) * box.scale;
  scene_shapes_ = scene.shapes;

  // Beyond the level's own ground, far-off land.
  fill_screen_rect(window_x_, window_y_, window_w_, window_h_, {0.27f, 0.42f, 0.25f, 1});
  std::vector<Item> items;
  std::vector<const Object*> seen;
  for (platform::Renderer* r : runtime.find_components<platform::Renderer>()) {
    const Object& o = r->object();
    if (!r->enabled()) continue;
    const platform::Material* material = runtime.materials().find(r->material.name);
    const std::string& texture = material ? material->main_texture : std::string();
    if (texture.empty()) continue;
    // Renderers of one object are joined only when they come one after the other; their pictures
    // are then painted in that order in one place.
    if (!items.empty() && items.back().object == &o) {
      items.back().textures.push_back(texture);
      continue;
    }
    Item item;
    item.object = &o;
    item.textures.push_back(texture);
    const Vec3 p = o.position();
    const Vec3 scale = o.lossy_scale();
    // A mirrored object has a negative scale, but its size must stay positive or draw_picture
    // would drop it.
    const float sx = std::fabs(finite_or(scale.x, 1)), sz = std::fabs(finite_or(scale.z, 1));
    item.centre = {p.x, p.z};
    item.height = finite_or(p.y, 0);
    item.heading = heading_of(o);
    // An enabled collider gives the size and layer. Without one, or with it switched off, the
    // object's scale is its size in metres and it stays in layer 0, under the ground effects.
    if (const auto* c = o.get_component<platform::Collider>(); c && c->enabled()) {
      if (finite_or(c->radius, 0) > 0) {
        // A radius can't stretch unevenly, so the larger scale counts: radius 1.5 with scales 1
        // and 2 is 6 m across.
        const float d = 2 * c->radius * std::max(sx, sz);
        item.size = {d, d};
        item.round = true;
      } else {
        item.size = {std::fabs(finite_or(c->size.x, 1)) * sx, std::fabs(finite_or(c->size.z, 1)) * sz};
      }
      // A rigid body comes first in the choice, so a vehicle stays on the top layer even if its
      // collider is a trigger.
      item.layer = o.get_component<platform::RigidBody>() ? 3 : c->is_trigger ? 1 : 2;
    } else {
      item.size = {sx, sz};
    }
    items.push_back(std::move(item));
  }
  // What is solid but has no picture is drawn plain (a zone of no look of its own is left out).
  if (scene.shapes) {
    for (const Shape& s : *scene.shapes) {
      const Object* o = s.object.get();
      // An object with a renderer is left to the loop above, even if it got no item there for want
      // of a texture.
      if (!o || s.sensor || o->get_component<platform::Renderer>()) continue;
      Item item;
      item.object = o;
      item.shape = &s;
      item.height = finite_or(o->position().y, 0);
      item.layer = o->get_component<platform::RigidBody>() ? 3 : 2;
      items.push_back(std::move(item));
    }
  }
  roads_.clear();
  for (const Item& item : items) {
    for (const std::string& texture : item.textures) {
      const Kind* kind = kind_of(texture);
      if (!kind || kind->repeat != Repeat::strip) continue;
      std::vector<Vec2> outline;
      for (const Vec2 corner : {Vec2{-0.5f, -0.5f}, Vec2{0.5f, -0.5f}, Vec2{0.5f, 0.5f}, Vec2{-0.5f, 0.5f}})
        outline.push_back(item.centre +
                          turned({corner.x * item.size.x, corner.y * item.size.y}, item.heading));
      roads_.push_back(std::move(outline));
    }
  }
  // Stable, so things of one layer keep the order they were found in. Vehicles go by height, which
  // puts a flying airplane over a car; finite_or kept NaN out of the heights, which would break
  // the ordering.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.layer == 3 && a.height < b.height;
  });
  bool ground_effects = false;
  for (const Item& item : items) {
    // The first item above the ground brings the effects in, over the roads and under everything
    // that stands on them. The flag makes it happen once, and the call after the loop serves a
    // level with nothing but ground.
    if (!ground_effects && item.layer > 0 && scene.effects) {
      draw_ground_effects(*scene.effects);
      ground_effects = true;
    }
    draw_item(item);
  }
  if (!ground_effects && scene.effects) draw_ground_effects(*scene.effects);
  if (scene.effects) draw_puffs(*scene.effects);
  draw_minimap(scene);
  // The shapes belong to the caller, so the pointer is dropped once draw_wheels no longer needs
  // it.
  scene_shapes_ = nullptr;
}

void LevelView::draw_over(platform::Runtime& runtime, const LevelScene& scene, const Letterbox& box) {
  if (!scene.effects) return;
  const Effects& effects = *scene.effects;
  // Coins fly from where they were picked up to the counter (the notice the game shows), in an arc,
  // shrinking as they go.
  if (!effects.coins().empty()) {
    // Where the coins go, in reference pixels, when the game offers no score object. The
    // controller is a global, so its runtime is compared first to leave out one from another
    // runtime.
    Vec2 counter{kReferenceW / 2, 120};
    if (const gp_gameplay* g = gp_gameplay::instance.get(); g && &g->runtime() == &runtime) {
      if (const Object* score = g->Score.get()) {
        const platform::Rect r = platform::screen_rect(*score, {0, 0, kReferenceW, kReferenceH});
        counter = {r.x + r.w / 2, r.y + r.h / 2};
      }
    }
    const Vec2 to{box.x + counter.x * box.scale, box.y + counter.y * box.scale};
    const Picture& coin = picture_of("coin");
    for (const Effects::Coin& c : effects.coins()) {
      // A negative age is a coin still waiting for its turn.
      if (c.age < 0) continue;
      // e eases in and out: a quarter of the time gives 0.156 of the way.
      const float t = std::clamp(c.age / Effects::kCoinFlight, 0.0f, 1.0f), e = t * t * (3 - 2 * t);
      // The start is a place in the world, so it follows the view as draw set it, while the
      // counter stays fixed on the screen. The box has to be the one draw was given.
      const Vec2 from = to_screen(c.from);
      // The arc is 160 reference pixels high half-way and nothing at both ends; it is subtracted
      // because window y grows downwards.
      const float lift = 160 * box.scale * std::sin(kPi * e);
      const Vec2 at = from + (to - from) * e - Vec2{0, lift};
      const float size = (70 - 34 * e) * box.scale;
      SDL_Texture* texture =
          coin.name.empty() ? nullptr : art_.picture(coin.name, raster_size(size), raster_size(size));
      if (texture) {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        const SDL_FRect r{at.x - size / 2, at.y - size / 2, size, size};
        SDL_RenderCopyF(renderer_, texture, nullptr, &r);
      } else {
        std::vector<SDL_Vertex> v;
        std::vector<int> index;
        const SDL_Color col = sdl(coin.fallback);
        v.push_back({{at.x, at.y}, col, {0, 0}});
        for (int i = 0; i <= kRoundSides; ++i) {
          const float a = 2 * kPi * static_cast<float>(i) / kRoundSides;
          v.push_back({{at.x + size / 2 * std::cos(a), at.y + size / 2 * std::sin(a)}, col, {0, 0}});
          // Vertex 0 is the middle, so i is the rim point before and i + 1 the one just added. The
          // first round has no point before it and makes no triangle.
          if (i > 0) index.insert(index.end(), {0, i, i + 1});
        }
        SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), index.data(),
                           static_cast<int>(index.size()));
      }
    }
  }
  // Covers the picture's box only, not the bars beside it, and even a full flash lets a quarter of
  // the view through.
  if (effects.flash() > 0)
    fill_screen_rect(box.x, box.y, kReferenceW * box.scale, kReferenceH * box.scale,
                     {1, 0.97f, 0.9f, 0.75f * effects.flash()});
}

}  // namespace window
