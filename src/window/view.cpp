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
constexpr Rect kConsentPanel{510, 250, 900, 580};

SDL_Color sdl(Color c) {
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

bool contains(const Rect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

Rect inset(const Rect& r, float by) {
  return {r.x + by, r.y + by, std::max(0.0f, r.w - 2 * by), std::max(0.0f, r.h - 2 * by)};
}

template <class T>
T* enabled(const Object& o) {
  T* c = o.get_component<T>();
  return c && c->enabled() ? c : nullptr;
}

Control control_of(const Object& o) {
  if (enabled<platform::InputField>(o)) return Control::input;
  if (enabled<platform::Slider>(o)) return Control::slider;
  if (enabled<platform::ScrollLever>(o)) return Control::lever;
  if (enabled<platform::Button>(o)) return Control::button;
  return Control::none;
}

void collect_from(const Object& o, std::vector<Item>& out) {
  if (!o.active_in_hierarchy()) return;
  Item item;
  item.object = o.ref();
  item.control = control_of(o);
  const bool image = enabled<platform::Image>(o) != nullptr;
  item.catches_pointer = image || item.control != Control::none;
  if (item.catches_pointer || enabled<platform::Text>(o)) {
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

}  // namespace

Letterbox Letterbox::fit(int width, int height) {
  Letterbox b;
  b.scale = std::min(static_cast<float>(width) / platform::kReferenceWidth,
                     static_cast<float>(height) / platform::kReferenceHeight);
  if (!(b.scale > 0)) b.scale = 1;
  b.x = (static_cast<float>(width) - platform::kReferenceWidth * b.scale) / 2;
  b.y = (static_cast<float>(height) - platform::kReferenceHeight * b.scale) / 2;
  return b;
}

SDL_FRect Letterbox::to_window(const Rect& r) const {
  return {x + r.x * scale, y + r.y * scale, r.w * scale, r.h * scale};
}

Vec2 Letterbox::to_reference(float window_x, float window_y) const {
  return {(window_x - x) / scale, (window_y - y) / scale};
}

Vec2 Letterbox::to_window(Vec2 reference) const {
  return {x + reference.x * scale, y + reference.y * scale};
}

Color sprite_colour(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  // A hue of its own at a fixed saturation and brightness, so that dark and light texts both read.
  const float hue = static_cast<float>(hash % 360) / 60.0f;
  const float s = 0.55f, v = 0.85f;
  const float chroma = s * v;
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
  const float m = v - chroma;
  return {r + m, g + m, b + m, 1};
}

std::optional<Color> widget_colour(const Object& o) {
  if (const auto* image = enabled<platform::Image>(o)) {
    if (image->sprite.name.empty()) return image->color;
    const Color base = sprite_colour(image->sprite.name);
    return Color{base.r * image->color.r, base.g * image->color.g, base.b * image->color.b, image->color.a};
  }
  if (enabled<platform::Button>(o)) return Color{0.22f, 0.36f, 0.62f, 1};
  return std::nullopt;
}

std::vector<Item> View::collect(platform::Runtime& runtime) {
  std::vector<Item> items;
  for (const platform::ObjectRef& ref : runtime.objects()) {
    const Object* o = ref.get();
    if (o && !o->parent()) collect_from(*o, items);
  }
  return items;
}

std::optional<Item> View::control_at(platform::Runtime& runtime, Vec2 point) {
  if (full_screen_ad(runtime)) return std::nullopt;
  if (const auto* consent = runtime.find_service<platform::ConsentSdk>(); consent && consent->showing)
    return std::nullopt;
  const std::vector<Item> items = collect(runtime);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!it->catches_pointer || !contains(it->rect, point)) continue;
    for (const Object* o = it->object.get(); o; o = o->parent().get()) {
      const Control control = control_of(*o);
      if (control == Control::none) continue;
      return Item{o->ref(), platform::screen_rect(*o, kScreen), control, true};
    }
    return std::nullopt;  // an image without a control under it takes the pointer
  }
  return std::nullopt;
}

Rect View::consent_button(ConsentChoice choice) {
  const float w = 340, h = 110, y = kConsentPanel.y + kConsentPanel.h - h - 50;
  if (choice == ConsentChoice::complete) return {kConsentPanel.x + 60, y, w, h};
  return {kConsentPanel.x + kConsentPanel.w - 60 - w, y, w, h};
}

ConsentChoice View::consent_at(platform::Runtime& runtime, Vec2 point) {
  const auto* consent = runtime.find_service<platform::ConsentSdk>();
  if (!consent || !consent->showing) return ConsentChoice::none;
  for (ConsentChoice c : {ConsentChoice::complete, ConsentChoice::dismiss}) {
    if (contains(consent_button(c), point)) return c;
  }
  return ConsentChoice::none;
}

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
  if (!font.empty() && (TTF_WasInit() || TTF_Init() == 0)) font_ = TTF_OpenFont(font.c_str(), 24);
}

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

void View::outline(const Rect& r, Color c, float thickness) {
  fill({r.x, r.y, r.w, thickness}, c);
  fill({r.x, r.y + r.h - thickness, r.w, thickness}, c);
  fill({r.x, r.y + thickness, thickness, r.h - 2 * thickness}, c);
  fill({r.x + r.w - thickness, r.y + thickness, thickness, r.h - 2 * thickness}, c);
}

void View::picture(const Rect& r, const std::string& name, Color tint_colour) {
  const SDL_FRect to = box_.to_window(r);
  const int w = static_cast<int>(std::lround(to.w)), h = static_cast<int>(std::lround(to.h));
  if (SDL_Texture* texture = art_.picture(name, w, h)) {
    const SDL_Color tint = sdl(tint_colour);
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_RenderCopyF(renderer_, texture, nullptr, &to);
    return;
  }
  const Color base = sprite_colour(name);
  const Color c{base.r * tint_colour.r, base.g * tint_colour.g, base.b * tint_colour.b, tint_colour.a};
  fill(r, c);
  outline(r, {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, c.a}, std::clamp(std::min(r.w, r.h) * 0.04f, 1.0f, 6.0f));
  // The name along the lower part, so that the picture's own colour shows plainly above it.
  const float band = std::min(r.h * 0.3f, 48.0f);
  text({r.x, r.y + r.h - band, r.w, band}, name, {0.1f, 0.1f, 0.1f, c.a}, Align::centre, band * 0.7f);
}

const View::Cached* View::text_texture(const std::string& s, SDL_Color c, int pixels, int wrap) {
  const uint32_t colour = (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | c.a;
  auto [it, made] = texts_.try_emplace(Key{s, colour, pixels, wrap});
  it->second.used = frame_;
  if (!made) return &it->second;
  TTF_SetFontSize(font_, pixels);
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font_, s.c_str(), c, static_cast<Uint32>(wrap));
  if (!surface) return &it->second;
  it->second.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  it->second.w = surface->w;
  it->second.h = surface->h;
  SDL_FreeSurface(surface);
  return &it->second;
}

void View::text(const Rect& r, const std::string& s, Color c, Align align, float size) {
  if (!font_ || s.empty() || r.w <= 0 || r.h <= 0) return;
  const float reference_size = size > 0 ? size : std::min(r.h * 0.6f, 64.0f);
  const int pixels = std::max(6, static_cast<int>(std::lround(reference_size * box_.scale)));
  const SDL_FRect area = box_.to_window(r);
  // On one line if it fits; else broken at its blanks to the rectangle's width; what is still too
  // big is shrunk to fit, keeping its shape.
  const Cached* cached = text_texture(s, sdl(c), pixels, 0);
  if (cached && static_cast<float>(cached->w) > area.w && s.find(' ') != std::string::npos)
    cached = text_texture(s, sdl(c), pixels, std::max(1, static_cast<int>(area.w)));
  if (!cached || !cached->texture || cached->w <= 0 || cached->h <= 0) return;
  const int tw = cached->w, th = cached->h;
  const float shrink = std::min({1.0f, area.w / static_cast<float>(tw), area.h / static_cast<float>(th)});
  const float w = static_cast<float>(tw) * shrink, h = static_cast<float>(th) * shrink;
  const float x = align == Align::left ? area.x + 4 * box_.scale : area.x + (area.w - w) / 2;
  const SDL_FRect to{x, area.y + (area.h - h) / 2, w, h};
  SDL_RenderCopyF(renderer_, cached->texture, nullptr, &to);
}

void View::draw_item(const Item& item, const Editing& editing) {
  const Object* o = item.object.get();
  if (!o) return;
  const Rect& r = item.rect;
  const auto* image = enabled<platform::Image>(*o);
  const auto* button = enabled<platform::Button>(*o);
  if (image && !image->sprite.name.empty()) {
    picture(r, image->sprite.name, image->color);
  } else if (const std::optional<Color> colour = widget_colour(*o)) {
    fill(r, *colour);
  }
  if (const auto* slider = enabled<platform::Slider>(*o)) {
    const float span = slider->max_value - slider->min_value;
    const float part = span > 0 ? std::clamp((slider->value - slider->min_value) / span, 0.0f, 1.0f) : 0;
    const bool vertical = r.h > r.w;
    const Rect track = vertical ? Rect{r.x + r.w * 0.3f, r.y, r.w * 0.4f, r.h}
                                : Rect{r.x, r.y + r.h * 0.3f, r.w, r.h * 0.4f};
    fill(track, {0.15f, 0.15f, 0.18f, 0.9f});
    const Rect filled = vertical ? Rect{track.x, track.y + track.h * (1 - part), track.w, track.h * part}
                                 : Rect{track.x, track.y, track.w * part, track.h};
    fill(filled, {0.30f, 0.78f, 0.35f, 1});
    const float knob = std::min(r.w, r.h);
    const Rect handle = vertical ? Rect{r.x + (r.w - knob) / 2, r.y + (r.h - knob) * (1 - part), knob, knob}
                                 : Rect{r.x + (r.w - knob) * part, r.y + (r.h - knob) / 2, knob, knob};
    fill(handle, {0.95f, 0.95f, 0.95f, 1});
  }
  if (const auto* lever = enabled<platform::ScrollLever>(*o)) {
    fill(r, {0.15f, 0.15f, 0.18f, 0.9f});
    const bool vertical = r.h > r.w;
    const float length = vertical ? r.h : r.w;
    const float handle = length * std::clamp(lever->size, 0.05f, 1.0f);
    const float at = (length - handle) * std::clamp(lever->value, 0.0f, 1.0f);
    fill(vertical ? Rect{r.x, r.y + r.h - at - handle, r.w, handle} : Rect{r.x + at, r.y, handle, r.h},
         {0.85f, 0.85f, 0.88f, 1});
  }
  if (const auto* field = enabled<platform::InputField>(*o)) {
    const bool typing = editing.field == item.object;
    fill(r, {0.96f, 0.96f, 0.96f, 1});
    if (typing && editing.selected && !editing.text.empty()) fill(inset(r, 8), {0.7f, 0.82f, 1, 1});
    outline(r, typing ? Color{0.2f, 0.55f, 1, 1} : Color{0.45f, 0.45f, 0.45f, 1}, typing ? 5 : 2);
    text(inset(r, 8), typing ? editing.text + "|" : field->text, {0.08f, 0.08f, 0.08f, 1}, Align::left);
  }
  if (const auto* label = enabled<platform::Text>(*o)) text(r, label->text, label->color);
  if (button) {
    // A button without a picture or a caption is known by its object's name.
    if (!image && !o->get_component_in_children<platform::Text>())
      text(inset(r, 6), o->name(), Color::white());
    if (button->interactable) {
      outline(r, {1, 1, 1, 0.85f}, 3);
    } else {
      fill(r, {0.1f, 0.1f, 0.1f, 0.55f});
      outline(r, {0.5f, 0.5f, 0.5f, 0.9f}, 3);
    }
  }
}

void View::draw_ads(platform::Runtime& rt) {
  if (const auto* ads = rt.find_service<platform::BannerAdsSdk>()) {
    using Format = platform::BannerAdsSdk::Format;
    for (Format format : {Format::banner, Format::native}) {
      const platform::BannerView* view = ads->newest_banner(format);
      if (!view || !view->visible()) continue;
      const Rect r = banner_rect(view->size().width, view->size().height, view->position());
      fill(r, {0.98f, 0.86f, 0.35f, 1});
      outline(r, {0.4f, 0.3f, 0.05f, 1}, 3);
      text(inset(r, 6),
           std::string("Ad: ") + platform::BannerAdsSdk::format_name(format) + " " + view->unit_id(),
           {0.15f, 0.1f, 0, 1});
    }
    if (const platform::FullScreenAd* ad = ads->on_screen()) {
      fill(kScreen, {0.06f, 0.06f, 0.1f, 0.97f});
      text({0, 380, kScreen.w, 160}, std::string("Ad: ") + platform::format_name(ad->format()),
           Color::white(), Align::centre, 110);
      text({0, 560, kScreen.w, 60}, ad->unit_id(), {0.7f, 0.7f, 0.75f, 1}, Align::centre, 40);
    }
  }
  if (const auto* video = rt.find_service<platform::VideoAdsSdk>(); video && !video->playing().empty()) {
    fill(kScreen, {0.04f, 0.08f, 0.06f, 0.97f});
    text({0, 380, kScreen.w, 160}, "Ad: video", Color::white(), Align::centre, 110);
    text({0, 560, kScreen.w, 60}, video->playing(), {0.7f, 0.75f, 0.7f, 1}, Align::centre, 40);
  }
  if (const auto* consent = rt.find_service<platform::ConsentSdk>(); consent && consent->showing) {
    fill(kScreen, {0, 0, 0, 0.6f});
    fill(kConsentPanel, {0.97f, 0.97f, 0.97f, 1});
    text({kConsentPanel.x, kConsentPanel.y + 40, kConsentPanel.w, 80}, "Your privacy", {0.1f, 0.1f, 0.1f, 1},
         Align::centre, 64);
    text({kConsentPanel.x + 60, kConsentPanel.y + 150, kConsentPanel.w - 120, 180},
         "May this game and its partners use data about this device to show ads that suit you?",
         {0.2f, 0.2f, 0.2f, 1}, Align::centre, 40);
    const Rect agree = consent_button(ConsentChoice::complete),
               close = consent_button(ConsentChoice::dismiss);
    fill(agree, {0.15f, 0.45f, 0.9f, 1});
    text(agree, "CONSENT", Color::white(), Align::centre, 48);
    fill(close, {0.8f, 0.8f, 0.82f, 1});
    text(close, "CLOSE", {0.1f, 0.1f, 0.1f, 1}, Align::centre, 48);
  }
}

Letterbox View::letterbox() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return Letterbox::fit(width, height);
}

void View::draw(platform::Runtime& runtime, const LevelScene* level, const Editing& editing) {
  box_ = letterbox();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_FRect screen = box_.to_window(kScreen);
  const SDL_Rect clip{static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y)),
                      static_cast<int>(std::lround(screen.w)), static_cast<int>(std::lround(screen.h))};
  SDL_RenderSetClipRect(renderer_, &clip);
  fill(kScreen, {0.13f, 0.15f, 0.19f, 1});
  // The minimap belongs to the level's view: the game's panels and controls go over it.
  if (level) level_.draw(runtime, *level, box_);
  for (const Item& item : collect(runtime)) draw_item(item, editing);
  for (const platform::GuiLabel& label : runtime.gui().last_pass()) {
    text({label.x, label.y, std::max(label.width, 200.0f), std::max(label.height, 30.0f)}, label.text,
         label.color, Align::left, label.font_size > 0 ? static_cast<float>(label.font_size) : 0);
  }
  if (level) level_.draw_over(runtime, *level, box_);
  draw_ads(runtime);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Texts not drawn for a while are let go (a counter that changes every frame makes many).
  art_.end_frame();
  ++frame_;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.used > 120) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace window
