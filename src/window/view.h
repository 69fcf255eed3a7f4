#pragma once
// What the desktop window shows of the game: the level seen from above (when the physics is there),
// every visible widget of the scene data at its layout rectangle, and above them what the ad and
// consent simulators put on screen. Everything is laid out on the 1920x1080 reference screen and
// scaled to the window with bars at the sides or at the top and bottom.

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/layout.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "window/art.h"
#include "window/level_view.h"

namespace window {

// The reference screen placed in a window of the given pixel size: scaled to fit, centred.
struct Letterbox {
  float scale = 1, x = 0, y = 0;
  static Letterbox fit(int width, int height);
  SDL_FRect to_window(const platform::Rect& r) const;
  platform::Vec2 to_reference(float window_x, float window_y) const;
  platform::Vec2 to_window(platform::Vec2 reference) const;
};

// A colour of its own for a name: the same name always gives the same colour (a picture that is
// missing is a panel of it).
platform::Color sprite_colour(std::string_view name);

// The face of a button that has no picture of its own.
inline constexpr const char* kButtonPicture = "button_blue";

// What a widget is to the pointer.
enum class Control { none, button, slider, lever, input };

// One visible object with something to draw, at its rectangle on the reference screen, in the order
// drawn (parents before children, so later items lie on top).
struct Item {
  platform::ObjectRef object;
  platform::Rect rect;
  Control control = Control::none;
  bool catches_pointer = false;  // an image or a control: the pointer stops here
  bool model = false;            // a Renderer drawn from its material's texture
};

// The part of the consent form the pointer can reach.
enum class ConsentChoice { none, complete, dismiss };

class View {
 public:
  // `font` is a TrueType file; without one, texts are not drawn (everything else is).
  // `assets` is the folder of our pictures (see Art); a sprite without one is drawn as a placeholder.
  View(SDL_Renderer* renderer, const std::string& font, const std::filesystem::path& assets);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The visible widgets of the runtime's scene, in drawing order.
  static std::vector<Item> collect(platform::Runtime& runtime);
  // The control the pointer reaches at a point of the reference screen: the topmost image or control
  // there, and from it up the hierarchy to the first control (a button's caption is the button).
  static std::optional<Item> control_at(platform::Runtime& runtime, platform::Vec2 point);
  // The consent form's buttons, when a form is on screen.
  static ConsentChoice consent_at(platform::Runtime& runtime, platform::Vec2 point);
  static platform::Rect consent_button(ConsentChoice choice);
  // Where the ad simulators put a banner view of `size` (dp) at `position` (0 top ... 6 centre).
  static platform::Rect banner_rect(int width_dp, int height_dp, int position);

  // Draws one frame into the renderer's whole output: the level (when one is played),
  // the widgets, the ads and the consent form. `editing` is the input field being typed into, with
  // the text so far.
  struct Editing {
    platform::ObjectRef field;
    std::string text;
    bool selected = false;  // the whole text, as focusing a field selects it: typing replaces it
  };
  // `level`, when one is played, is drawn under the widgets (and its effects over them).
  void draw(platform::Runtime& runtime, const LevelScene* level, const Editing& editing);

  // The reference screen in the renderer's output as it is now.
  Letterbox letterbox() const;
  // Every text the last frame drew, in the order drawn (labels, captions, the ads' and the consent
  // form's words), so that tests can read what a player reads.
  const std::vector<std::string>& texts_drawn() const { return texts_drawn_; }
  // Every picture the last frame drew and where, on the reference screen (the ads' and the consent
  // form's too), whether or not assets/ has it.
  struct Drawn {
    std::string name;
    platform::Rect rect;
  };
  const std::vector<Drawn>& pictures_drawn() const { return pictures_drawn_; }
  Art& art() { return art_; }

 private:
  void draw_item(platform::Runtime& runtime, const Item& item, const Editing& editing);
  void draw_bar(const platform::Rect& track, float part, bool vertical);
  void draw_ads(platform::Runtime& runtime);
  void draw_full_screen_ad(const char* picture, const std::string& title, const std::string& line);
  void draw_consent();
  void fill(const platform::Rect& r, platform::Color c);
  void outline(const platform::Rect& r, platform::Color c, float thickness);
  // A picture from assets/ in `r`, tinted; without one, a placeholder panel of a colour of its own.
  void picture(const platform::Rect& r, const std::string& name, platform::Color tint);
  // Drawing within `r` only (and what was clipped already) while `draw` runs.
  template <class Draw>
  void clipped(const platform::Rect& r, Draw draw);
  enum class Align { centre, left };
  void text(const platform::Rect& r, const std::string& text, platform::Color c, Align align = Align::centre,
            float size = 0);
  struct Cached {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    uint64_t used = 0;
  };
  const Cached* text_texture(const std::string& text, SDL_Color c, int pixels, int wrap);

  SDL_Renderer* renderer_;
  Art art_;
  LevelView level_;
  TTF_Font* font_ = nullptr;
  Letterbox box_;
  using Key = std::tuple<std::string, uint32_t, int, int>;  // text, colour, size, wrap width
  std::map<Key, Cached> texts_;
  std::vector<std::string> texts_drawn_;
  std::vector<Drawn> pictures_drawn_;
  uint64_t frame_ = 0;
};

}  // namespace window
