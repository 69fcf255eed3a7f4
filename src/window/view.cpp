/*
 * Paints the game's object tree through an SDL renderer and finds the control under a point in
 * that same tree. collect flattens the active objects into painting order; draw goes through the
 * list forwards and control_at backwards, so what is seen on top gets the pointer first. Layout is
 * in reference-screen units, and the drawing helpers convert it through `box_`, which draw must
 * set before it calls them. Full-screen ads and the consent panel are painted last, and control_at
 * finds no control while one of them shows. Text textures are cached between frames and dropped at
 * the end of draw once unused for long enough.
 */
#include "window/view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/sdk/banner_ads.h"
#include "platform/sdk/consent.h"
#include "platform/sdk/video_ads.h"

namespace window {

namespace {

using platform::Color;
using platform::Object;
using platform::Rect;
using platform::Vec2;

constexpr Rect kScreen{0, 0, platform::kReferenceWidth, platform::kReferenceHeight};
// A banner's size is in density-independent points; the reference screen is a phone of about 420 dpi.
constexpr float kPixelsPerDp = 2.625f;
// Centred on the reference screen: 510 + 900 + 510 = 1920 and 250 + 580 + 250 = 1080. The buttons
// are placed from it as well, so moving it moves what is drawn and what can be pressed together.
constexpr Rect kConsentPanel{510, 250, 900, 580};

SDL_Color sdl(Color c) {
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

Color times(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The right and bottom edges are outside, so two rectangles that touch do not both claim a point
// on their common edge.
bool contains(const Rect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

Rect inset_x(const Rect& r, float by) {
  return {r.x + by, r.y, std::max(0.0f, r.w - 2 * by), r.h};
}

// A rectangle too small for the margin ends up with no width or height instead of a negative one,
// and text() then draws nothing in it.
Rect inset(const Rect& r, float by) {
  return {r.x + by, r.y + by, std::max(0.0f, r.w - 2 * by), std::max(0.0f, r.h - 2 * by)};
}

// Null both for a component that is absent and for one that is switched off, so callers need a
// single test.
template <class T>
T* enabled(const Object& o) {
  T* c = o.get_component<T>();
  return c && c->enabled() ? c : nullptr;
}

// The order decides for an object with several controls: an input field that also has a button
// counts as a field.
Control control_of(const Object& o) {
  if (enabled<platform::InputField>(o)) return Control::input;
  if (enabled<platform::Slider>(o)) return Control::slider;
  if (enabled<platform::ScrollLever>(o)) return Control::lever;
  if (enabled<platform::Button>(o)) return Control::button;
  return Control::none;
}

// A model is drawn where its object has a rect of its own; the scene's other models (a level's
// vehicles) belong to the level's view.
bool is_model(const Object& o) {
  return o.rect && enabled<platform::Renderer>(o);
}

// Goes depth first, an object before its children and siblings in their order, which makes later
// items lie over earlier ones. An inactive object ends the walk for its whole branch. One with
// nothing to show is left out, but its children are still visited.
void collect_from(const Object& o, std::vector<Item>& out) {
  if (!o.active_in_hierarchy()) return;
  Item item;
  item.object = o.ref();
  item.control = control_of(o);
  item.model = is_model(o);
  const bool image = enabled<platform::Image>(o) != nullptr;
  // A bare text or model is listed for drawing yet lets the pointer through, so a caption does not
  // block the button under it.
  item.catches_pointer = image || item.control != Control::none;
  if (item.catches_pointer || item.model || enabled<platform::Text>(o)) {
    item.rect = platform::screen_rect(o, kScreen);
    out.push_back(item);
  }
  for (size_t i = 0; i < o.child_count(); ++i) {
    if (const Object* child = o.child(i).get()) collect_from(*child, out);
  }
}

// A full-screen ad or video covers the game, pointer and all.
bool full_screen_ad(platform::Runtime& rt) {
  const auto* ads = rt.find_service<platform::BannerAdsSdk>();
  const auto* video = rt.find_service<platform::VideoAdsSdk>();
  return (ads && ads->on_screen()) || (video && !video->playing().empty());
}

// A light text reads on any picture with a dark shadow below and to the right of it, as the light
// falls from the top left.
bool wants_shadow(Color c) {
  // A weighted brightness, with green counting most: pure green (0.59) gets a shadow, pure red
  // (0.3) does not. Nearly transparent text gets none.
  return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b > 0.55f && c.a > 0.3f;
}

}  // namespace

// Takes the smaller of the two scales so the whole reference screen fits, and centres the rest: a
// 2400x1080 window gives scales of 1.25 and 1, so scale 1 with bars of 240 pixels left and right.
Letterbox Letterbox::fit(int width, int height) {
  Letterbox b;
  b.scale = std::min(static_cast<float>(width) / platform::kReferenceWidth,
                     static_cast<float>(height) / platform::kReferenceHeight);
  // A window without width or height would give scale 0, and to_reference divides by it.
  if (!(b.scale > 0)) b.scale = 1;
  b.x = (static_cast<float>(width) - platform::kReferenceWidth * b.scale) / 2;
  b.y = (static_cast<float>(height) - platform::kReferenceHeight * b.scale) / 2;
  return b;
}

SDL_FRect Letterbox::to_window(const Rect& r) const {
  return {x + r.x * scale, y + r.y * scale, r.w * scale, r.h * scale};
}

// The inverse of to_window. A point in the bars is not clamped: with x = 240 and scale 1, window x
// 0 becomes -240, which lies outside the reference screen.
Vec2 Letterbox::to_reference(float window_x, float window_y) const {
  return {(window_x - x) / scale, (window_y - y) / scale};
}

Vec2 Letterbox::to_window(Vec2 reference) const {
  return {x + reference.x * scale, y + reference.y * scale};
}

// Hashes the name with 32-bit FNV-1a, so a name gets the same colour on each run. The cast to an
// unsigned byte keeps the result independent of whether char is signed.
Color sprite_colour(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  // A hue of its own at a fixed saturation and brightness, so that dark and light texts both read.
  const float hue = static_cast<float>(hash % 360) / 60.0f;
  const float s = 0.55f, v = 0.85f;
  const float chroma = s * v;
  // The middle channel rises and falls between neighbouring sectors of the hue circle: at hue 1.5
  // it is half the chroma, in case 1 the red between yellow and green.
  const float x = chroma * (1 - std::fabs(std::fmod(hue, 2.0f) - 1));
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  // Lifts the channels so the brightest reaches v: the chroma is 0.4675, so they lie between
  // 0.3825 and 0.85.
  const float m = v - chroma;
  return {r + m, g + m, b + m, 1};
}

std::vector<Item> View::collect(platform::Runtime& runtime) {
  std::vector<Item> items;
  // The scene's own roots, then those kept across loads (the ad controller's overlays), which lie
  // above every scene.
  const std::vector<platform::ObjectRef> objects = runtime.objects();
  for (const bool kept : {false, true}) {
    for (const platform::ObjectRef& ref : objects) {
      const Object* o = ref.get();
      // Objects with a parent are skipped here because collect_from reaches them through it;
      // otherwise they would be listed twice.
      if (o && !o->parent() && o->survives_loads() == kept) collect_from(*o, items);
    }
  }
  return items;
}

// The topmost item that catches the pointer settles the matter, and nothing beneath it is tried.
std::optional<Item> View::control_at(platform::Runtime& runtime, Vec2 point) {
  if (full_screen_ad(runtime)) return std::nullopt;
  if (const auto* consent = runtime.find_service<platform::ConsentSdk>(); consent && consent->showing)
    return std::nullopt;
  const std::vector<Item> items = collect(runtime);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!it->catches_pointer || !contains(it->rect, point)) continue;
    // Climbs from the item hit to the nearest ancestor with a control, so a press on an icon
    // inside a button counts as the button's. The result carries the control's own rectangle, not
    // the icon's.
    for (const Object* o = it->object.get(); o; o = o->parent().get()) {
      const Control control = control_of(*o);
      if (control == Control::none) continue;
      return Item{o->ref(), platform::screen_rect(*o, kScreen), control, true};
    }
    return std::nullopt;  // an image without a control under it takes the pointer
  }
  return std::nullopt;
}

// Both buttons stand 50 above the panel's lower edge, at y = 250 + 580 - 110 - 50 = 670. The first
// spans x 570 to 910 and the second 1010 to 1350.
Rect View::consent_button(ConsentChoice choice) {
  const float w = 340, h = 110, y = kConsentPanel.y + kConsentPanel.h - h - 50;
  if (choice == ConsentChoice::complete) return {kConsentPanel.x + 60, y, w, h};
  return {kConsentPanel.x + kConsentPanel.w - 60 - w, y, w, h};
}

// A point beside the buttons gives `none`, the same answer as when the panel is not showing.
ConsentChoice View::consent_at(platform::Runtime& runtime, Vec2 point) {
  const auto* consent = runtime.find_service<platform::ConsentSdk>();
  if (!consent || !consent->showing) return ConsentChoice::none;
  for (ConsentChoice c : {ConsentChoice::complete, ConsentChoice::dismiss}) {
    if (contains(consent_button(c), point)) return c;
  }
  return ConsentChoice::none;
}

// A 320x50 banner becomes 840 x 131.25 units; at the bottom its corner is at x = (1920 - 840) / 2
// = 540, y = 948.75. A position that matches no case ends up in the centre.
Rect View::banner_rect(int width_dp, int height_dp, int position) {
  const float w = static_cast<float>(width_dp) * kPixelsPerDp,
              h = static_cast<float>(height_dp) * kPixelsPerDp;
  const float left = 0, centre = (kScreen.w - w) / 2, right = kScreen.w - w;
  const float top = 0, middle = (kScreen.h - h) / 2, bottom = kScreen.h - h;
  switch (static_cast<platform::AdPosition>(position)) {
    case platform::AdPosition::top:
      return {centre, top, w, h};
    case platform::AdPosition::bottom:
      return {centre, bottom, w, h};
    case platform::AdPosition::top_left:
      return {left, top, w, h};
    case platform::AdPosition::top_right:
      return {right, top, w, h};
    case platform::AdPosition::bottom_left:
      return {left, bottom, w, h};
    case platform::AdPosition::bottom_right:
      return {right, bottom, w, h};
    case platform::AdPosition::center:
      break;
  }
  return {centre, middle, w, h};
}

View::View(SDL_Renderer* renderer, const std::string& font, const std::filesystem::path& assets)
    : renderer_(renderer), art_(renderer, assets), level_(renderer, art_) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // With no font path, or if starting the library or opening the file fails, text() still records
  // its strings but draws nothing. The size given here is provisional, as text_texture sets it for
  // each new texture.
  if (!font.empty() && (TTF_WasInit() || TTF_Init() == 0)) font_ = TTF_OpenFont(font.c_str(), 24);
  // Captions and counters read at a glance in a heavy face.
  if (font_) TTF_SetFontStyle(font_, TTF_STYLE_BOLD);
}

// The renderer is not owned here, but it must outlive the view, because the cached textures belong
// to it.
View::~View() {
  for (auto& [key, cached] : texts_) {
    if (cached.texture) SDL_DestroyTexture(cached.texture);
  }
  if (font_) TTF_CloseFont(font_);
}

void View::fill(const Rect& r, Color c) {
  const SDL_Color s = sdl(c);
  SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
  const SDL_FRect w = box_.to_window(r);
  SDL_RenderFillRectF(renderer_, &w);
}

// The upright sides stop short of the top and bottom strips; overlapping corners would come out
// denser in a translucent colour.
void View::outline(const Rect& r, Color c, float thickness) {
  fill({r.x, r.y, r.w, thickness}, c);
  fill({r.x, r.y + r.h - thickness, r.w, thickness}, c);
  fill({r.x, r.y + thickness, thickness, r.h - 2 * thickness}, c);
  fill({r.x + r.w - thickness, r.y + thickness, thickness, r.h - 2 * thickness}, c);
}

// The name is recorded before drawing, whether or not the art exists. If the art cannot be drawn,
// a block in the name's own colour stands in for it, tinted the same way.
void View::picture(const Rect& r, const std::string& name, Color tint) {
  pictures_drawn_.push_back({name, r});
  if (art_.draw(name, box_.to_window(r), sdl(tint), box_.scale)) return;
  const Color c = times(sprite_colour(name), tint);
  fill(r, c);
  // The border is 4% of the shorter side, held between 1 and 6: a side of 100 gives 4.
  outline(r, {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, c.a}, std::clamp(std::min(r.w, r.h) * 0.04f, 1.0f, 6.0f));
}

// Clips can nest: the new area is cut down to the one in force, which is put back afterwards. If
// nothing is left, the callback does not run at all.
template <class Draw>
void View::clipped(const Rect& r, Draw draw) {
  SDL_Rect before{};
  const bool was = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
  if (was) SDL_RenderGetClipRect(renderer_, &before);
  const SDL_FRect w = box_.to_window(r);
  // Rounds the two edges and subtracts, rather than rounding the width, so neighbouring areas meet
  // without a gap: from 10.4 to 20.7 gives 10 to 21, a width of 11.
  const SDL_Rect area{static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)),
                      static_cast<int>(std::lround(w.x + w.w) - std::lround(w.x)),
                      static_cast<int>(std::lround(w.y + w.h) - std::lround(w.y))};
  SDL_Rect clip = area;
  if (was && SDL_IntersectRect(&before, &area, &clip) != SDL_TRUE) return;
  if (clip.w <= 0 || clip.h <= 0) return;
  SDL_RenderSetClipRect(renderer_, &clip);
  draw();
  SDL_RenderSetClipRect(renderer_, was ? &before : nullptr);
}

// Text, colour, pixel size and wrap width together form the key, so a caption and its shadow are
// separate entries. A wrap of 0 breaks the text at its newlines alone.
const View::Cached* View::text_texture(const std::string& s, SDL_Color c, int pixels, int wrap) {
  const uint32_t colour = (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | c.a;
  auto [it, made] = texts_.try_emplace(Key{s, colour, pixels, wrap});
  // Stamped on a hit as well as on a new entry, since the clean-up in draw counts from the last
  // use.
  it->second.used = frame_;
  if (!made) return &it->second;
  TTF_SetFontSize(font_, pixels);
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font_, s.c_str(), c, static_cast<Uint32>(wrap));
  // The failed entry stays in the cache without a texture, so callers must check for one; it is
  // not tried again until the entry is dropped.
  if (!surface) return &it->second;
  it->second.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  it->second.w = surface->w;
  it->second.h = surface->h;
  SDL_FreeSurface(surface);
  return &it->second;
}

void View::text(const Rect& r, const std::string& s, Color c, Align align, float size) {
  if (s.empty() || r.w <= 0 || r.h <= 0) return;
  // Recorded ahead of the font check, so the list is filled even when no font could be opened.
  texts_drawn_.push_back(s);
  if (!font_) return;
  const float reference_size = size > 0 ? size : std::min(r.h * 0.5f, 64.0f);
  // The size is worked out in window pixels, so the letters are rendered at their final size. A
  // rectangle 60 high gives 30 units by default, or 15 pixels at scale 0.5.
  const int pixels = std::max(6, static_cast<int>(std::lround(reference_size * box_.scale)));
  // A margin at the sides, so that a caption does not touch its button's edges.
  const SDL_FRect area = box_.to_window(inset_x(r, std::min(r.w * 0.04f, 16.0f)));
  // On one line if it fits; else broken at its blanks to the rectangle's width; what is still too
  // big is shrunk to fit, keeping its shape.
  const bool shadow = wants_shadow(c);
  // The shadow's opacity follows the text's, so a fading caption does not leave a dark copy
  // behind.
  const Color ink{0.05f, 0.07f, 0.12f, c.a * 0.75f};
  auto texture = [&](Color colour, int wrap) { return text_texture(s, sdl(colour), pixels, wrap); };
  const Cached* cached = texture(c, 0);
  // The limit is twice the area's width: in 500 pixels, a line of 900 is shrunk and one of 1100 is
  // broken. A text without a blank can only be shrunk. The value is kept because the shadow must
  // break at the same places.
  int wrap = 0;
  // A little too wide is shrunk on its line; much too wide is broken into lines.
  if (cached && static_cast<float>(cached->w) * 0.5f > area.w && s.find(' ') != std::string::npos) {
    wrap = std::max(1, static_cast<int>(area.w));
    cached = texture(c, wrap);
  }
  if (!cached || !cached->texture || cached->w <= 0 || cached->h <= 0) return;
  const int tw = cached->w, th = cached->h;
  // The 1 in the list prevents enlarging; the tighter of width and height decides otherwise.
  const float shrink = std::min({1.0f, area.w / static_cast<float>(tw), area.h / static_cast<float>(th)});
  const float w = static_cast<float>(tw) * shrink, h = static_cast<float>(th) * shrink;
  const float x = align == Align::left ? area.x + 4 * box_.scale : area.x + (area.w - w) / 2;
  const SDL_FRect to{x, area.y + (area.h - h) / 2, w, h};
  if (shadow) {
    if (const Cached* dark = texture(ink, wrap); dark && dark->texture) {
      const float by = std::max(1.0f, static_cast<float>(pixels) * 0.06f);
      const SDL_FRect below{to.x + by, to.y + by, w, h};
      SDL_RenderCopyF(renderer_, dark->texture, nullptr, &below);
    }
  }
  SDL_RenderCopyF(renderer_, cached->texture, nullptr, &to);
}

// The filled picture is laid out over the whole track and then clipped, so its art is uncovered
// rather than squeezed as the value changes. A vertical bar fills from the bottom: a quarter of a
// 200-high track starts 150 down and is 50 high.
void View::draw_bar(const Rect& track, float part, bool vertical) {
  picture(track, "bar_track", Color::white());
  const Rect filled = vertical ? Rect{track.x, track.y + track.h * (1 - part), track.w, track.h * part}
                               : Rect{track.x, track.y, track.w * part, track.h};
  if (part > 0)
    clipped(filled, [&] { picture(track, vertical ? "bar_fill_up" : "bar_fill", Color::white()); });
}

// Layers within one item go from back to front: model, image or button face, slider, lever, input
// field, and the label over them all. The object is looked up again through its reference and
// skipped if it is gone.
void View::draw_item(platform::Runtime& runtime, const Item& item, const Editing& editing) {
  const Object* o = item.object.get();
  if (!o) return;
  const Rect& r = item.rect;
  const auto* image = enabled<platform::Image>(*o);
  const auto* button = enabled<platform::Button>(*o);
  // A button that cannot be pressed now is drawn darker, its picture and its caption-less face alike.
  const Color state = button && !button->interactable ? Color{0.5f, 0.5f, 0.52f, 1} : Color::white();
  if (item.model) {
    // Not checked for null: `item.model` was set because this component was there and enabled, and
    // draw collects the items just before drawing them.
    const auto* renderer = enabled<platform::Renderer>(*o);
    const platform::Material* m = runtime.materials().find(renderer->material.name);
    if (m && !m->main_texture.empty()) {
      if (art_.info(m->main_texture).fit == Art::Fit::tile) {
        // Tiled art bypasses picture(), so it has to be recorded here.
        pictures_drawn_.push_back({m->main_texture, r});
        const SDL_FRect to = box_.to_window(r);
        art_.draw_tiled(m->main_texture, to, to.w, m->texture_offset, sdl(Color::white()));
      } else {
        picture(r, m->main_texture, Color::white());
      }
    }
  }
  if (image && !image->sprite.name.empty()) {
    picture(r, image->sprite.name, times(image->color, state));
  } else if (image) {
    fill(r, image->color);
  } else if (button) {
    picture(r, kButtonPicture, state);
  }
  if (const auto* slider = enabled<platform::Slider>(*o)) {
    const float span = slider->max_value - slider->min_value;
    // A slider whose limits are equal shows as empty, which also avoids dividing by zero.
    const float part = span > 0 ? std::clamp((slider->value - slider->min_value) / span, 0.0f, 1.0f) : 0;
    // Direction comes from the rectangle's shape; a square counts as horizontal.
    const bool vertical = r.h > r.w;
    const Rect track = vertical ? Rect{r.x + r.w * 0.3f, r.y, r.w * 0.4f, r.h}
                                : Rect{r.x, r.y + r.h * 0.25f, r.w, r.h * 0.5f};
    draw_bar(track, part, vertical);
    const float knob = std::min(r.w, r.h);
    // The knob travels the length less its own size and so stays inside: in a 300x40 slider at 0.5
    // it starts at (300 - 40) * 0.5 = 130. Vertically, a higher value is further up.
    const Rect handle = vertical ? Rect{r.x + (r.w - knob) / 2, r.y + (r.h - knob) * (1 - part), knob, knob}
                                 : Rect{r.x + (r.w - knob) * part, r.y + (r.h - knob) / 2, knob, knob};
    picture(handle, "knob", Color::white());
  }
  if (const auto* lever = enabled<platform::ScrollLever>(*o)) {
    picture(r, "lever_track", Color::white());
    const bool vertical = r.h > r.w;
    const float length = vertical ? r.h : r.w;
    // A handle keeps at least 5% of the length, so it stays visible however small its share. With
    // size 0.25 on a length of 400 it is 100 long and moves over the other 300.
    const float handle = length * std::clamp(lever->size, 0.05f, 1.0f);
    const float at = (length - handle) * std::clamp(lever->value, 0.0f, 1.0f);
    picture(vertical ? Rect{r.x, r.y + r.h - at - handle, r.w, handle} : Rect{r.x + at, r.y, handle, r.h},
            "lever_handle", Color::white());
  }
  if (const auto* field = enabled<platform::InputField>(*o)) {
    const bool typing = editing.field == item.object;
    picture(r, typing ? "field_editing" : "field", Color::white());
    // The highlight covers the whole inner box, not the width of the letters, and is painted
    // before the text so that the text stays readable.
    if (typing && editing.selected && !editing.text.empty()) fill(inset(r, 14), {0.7f, 0.82f, 1, 1});
    // While typing, the edit buffer is shown with a bar as its caret; the field's own text appears
    // once it is not being edited.
    text(inset(r, 14), typing ? editing.text + "|" : field->text, {0.08f, 0.08f, 0.08f, 1}, Align::left);
  }
  if (const auto* label = enabled<platform::Text>(*o)) text(r, label->text, label->color);
}

void View::draw_full_screen_ad(const char* name, const std::string& title, const std::string& line) {
  // An opaque ground hides the game even where the ad's picture has transparent parts.
  fill(kScreen, {0.05f, 0.07f, 0.12f, 1});
  picture(kScreen, name, Color::white());
  picture({40, 30, 150, 70}, "ad_badge", Color::white());
  text({40, 30, 150, 70}, "Ad", {0.15f, 0.1f, 0, 1}, Align::centre, 44);
  text({0, 820, kScreen.w, 110}, title, Color::white(), Align::centre, 84);
  text({0, 930, kScreen.w, 60}, line, {0.85f, 0.88f, 0.95f, 1}, Align::centre, 40);
}

void View::draw_consent() {
  fill(kScreen, {0, 0, 0, 0.6f});
  picture(kConsentPanel, "panel_light", Color::white());
  picture({kConsentPanel.x + kConsentPanel.w / 2 - 60, kConsentPanel.y + 30, 120, 120}, "icon_privacy",
          Color::white());
  text({kConsentPanel.x, kConsentPanel.y + 150, kConsentPanel.w, 70}, "Your privacy", {0.1f, 0.12f, 0.2f, 1},
       Align::centre, 60);
  text({kConsentPanel.x + 60, kConsentPanel.y + 230, kConsentPanel.w - 120, 150},
       "May this game and its partners use data about this device to show ads that suit you?",
       {0.2f, 0.22f, 0.3f, 1}, Align::centre, 38);
  // The rectangles come from the function consent_at tests against, so a press lands on the button
  // that is seen.
  const Rect agree = consent_button(ConsentChoice::complete), close = consent_button(ConsentChoice::dismiss);
  picture(agree, "button_green", Color::white());
  text(agree, "CONSENT", Color::white(), Align::centre, 48);
  picture(close, "button_grey", Color::white());
  text(close, "CLOSE", Color::white(), Align::centre, 48);
}

// Later layers cover earlier ones: banners, then a full-screen ad, a video, and the consent panel
// on top. A service that is not found is skipped.
void View::draw_ads(platform::Runtime& rt) {
  if (const auto* ads = rt.find_service<platform::BannerAdsSdk>()) {
    using Format = platform::BannerAdsSdk::Format;
    for (Format format : {Format::banner, Format::native}) {
      const platform::BannerView* view = ads->newest_banner(format);
      if (!view || !view->visible()) continue;
      const Rect r = banner_rect(view->size().width, view->size().height, view->position());
      picture(r, format == Format::banner ? "ad_banner" : "ad_medium_rectangle", Color::white());
      // The badge is 30% of the ad's height, up to 60: a banner 131.25 high gets one of about 39
      // by 79.
      const float badge = std::min(r.h * 0.3f, 60.0f);
      picture({r.x + 8, r.y + 8, badge * 2, badge}, "ad_badge", Color::white());
      text({r.x + 8, r.y + 8, badge * 2, badge}, "Ad", {0.15f, 0.1f, 0, 1}, Align::centre, badge * 0.62f);
    }
    if (const platform::FullScreenAd* ad = ads->on_screen()) {
      if (ad->format() == platform::FullScreenFormat::rewarded)
        draw_full_screen_ad("ad_rewarded", "Watch to the end for your reward",
                            "The reward comes when the video ends");
      else
        draw_full_screen_ad("ad_interstitial", "Advertisement", "The game goes on when the ad closes");
    }
  }
  if (const auto* video = rt.find_service<platform::VideoAdsSdk>(); video && !video->playing().empty())
    draw_full_screen_ad("ad_video", "Video advertisement", "The game goes on when the video ends");
  if (const auto* consent = rt.find_service<platform::ConsentSdk>(); consent && consent->showing)
    draw_consent();
}

// Asks for the size anew on each call, so a resized window is picked up by the next frame. The
// size is in the renderer's output pixels, which can differ from window units on a high-density
// display.
Letterbox View::letterbox() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return Letterbox::fit(width, height);
}

// Paints from back to front: the level, the game's items, immediate labels, the level's overlay,
// then ads. The lists of drawn texts and pictures describe the latest frame alone.
void View::draw(platform::Runtime& runtime, const LevelScene* level, const Editing& editing) {
  box_ = letterbox();
  texts_drawn_.clear();
  pictures_drawn_.clear();
  // The black goes over the whole output before the clip is set, which blackens the bars beside
  // the picture as well.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_FRect screen = box_.to_window(kScreen);
  const SDL_Rect clip{static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)),
                      static_cast<int>(std::lround(screen.w)), static_cast<int>(std::lround(screen.h))};
  // Keeps anything that reaches past the reference screen out of the bars; clipped() narrows this
  // area and then restores it.
  SDL_RenderSetClipRect(renderer_, &clip);
  fill(kScreen, {0.13f, 0.15f, 0.19f, 1});
  // The minimap belongs to the level's view: the game's panels and controls go over it.
  if (level) level_.draw(runtime, *level, box_);
  for (const Item& item : collect(runtime)) draw_item(runtime, item, editing);
  for (const platform::GuiLabel& label : runtime.gui().last_pass()) {
    // The minimum of 200 by 30 lets a label without a size show, since text() refuses an empty
    // rectangle. A font size of 0 leaves the choice to text().
    text({label.x, label.y, std::max(label.width, 200.0f), std::max(label.height, 30.0f)}, label.text,
         label.color, Align::left, label.font_size > 0 ? static_cast<float>(label.font_size) : 0);
  }
  if (level) level_.draw_over(runtime, *level, box_);
  draw_ads(runtime);
  // Lifted so that later drawing with the same renderer is not confined to this frame's area.
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Texts not drawn for a while are let go (a counter that changes every frame makes many).
  art_.end_frame();
  ++frame_;
  for (auto it = texts_.begin(); it != texts_.end();) {
    // The counter has already moved on: a text last used in frame 10 is dropped at the end of
    // frame 130, when 131 - 10 = 121.
    if (frame_ - it->second.used > 120) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace window
