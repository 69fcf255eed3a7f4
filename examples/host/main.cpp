// A host of the game: it owns the clock, feeds input through the game's controls and reads what to
// draw and what the store holds, as an engine that embeds the game does. It launches the game, runs
// its own 30 Hz display clock over the game's fixed 60 Hz step, and at the menu presses PLAY.
//   drive_host [STORE_FILE]      (default: progress.db in the working directory)

#include <cstdio>
#include <string>

#include "platform/layout.h"
#include "platform/widgets.h"
#include "session/controls.h"
#include "session/game.h"

namespace {

// What a renderer would draw this frame: every widget active in the scene, with its rectangle on the
// 1920x1080 reference screen. Here it is counted, and the captions are kept for the log below.
struct Drawn {
  int widgets = 0;
  std::string captions;
};

void collect(const platform::Object& object, Drawn& drawn) {
  if (!object.active_in_hierarchy()) return;
  const platform::Text* text = object.get_component<platform::Text>();
  if (text || object.get_component<platform::Image>() || object.get_component<platform::Button>()) {
    const platform::Rect r =
        platform::screen_rect(object, {0, 0, platform::kReferenceWidth, platform::kReferenceHeight});
    if (r.w > 0 && r.h > 0) ++drawn.widgets;
    if (text && !text->text.empty() && drawn.captions.size() < 60)
      drawn.captions += " \"" + text->text + "\"";
  }
  for (size_t i = 0; i < object.child_count(); ++i) {
    if (const platform::Object* child = object.child(i).get()) collect(*child, drawn);
  }
}

Drawn draw(platform::Runtime& runtime) {
  Drawn drawn;
  for (const platform::ObjectRef& ref : runtime.objects()) {
    const platform::Object* object = ref.get();
    if (object && !object->parent()) collect(*object, drawn);
  }
  return drawn;
}

}  // namespace

int main(int argc, char** argv) {
  session::Game::Options options;
  options.scenes = DRIVE_SCENES_DIR;
  options.store_file = argc > 1 ? argv[1] : "progress.db";
  session::Game game(options);
  std::string why;
  if (!game.launch(&why)) {
    std::fprintf(stderr, "drive_host: the game did not start: %s\n", why.c_str());
    return 1;
  }
  platform::Runtime& runtime = game.runtime();

  // The host's clock: a display frame of 1/30 s runs as many of the game's fixed steps as fit in the
  // time owed (an engine passes its own frame time here; this one makes it up, so the run is quick).
  const double display_frame = 1.0 / 30, step = runtime.time().step();
  double owed = 0, now = 0;
  std::string scene;
  auto run_for = [&](double seconds) {
    for (double until = now + seconds; now < until; now += display_frame) {
      for (owed += display_frame; owed >= step; owed -= step) runtime.frame();
      const Drawn drawn = draw(runtime);
      if (runtime.active_scene() != scene) {
        scene = runtime.active_scene();
        std::printf("%5.2f s  scene %s: %d widgets to draw%s\n", now, scene.c_str(), drawn.widgets,
                    drawn.captions.c_str());
      }
    }
  };

  run_for(11);  // the splash, then the menu
  if (scene != "mm") {
    std::fprintf(stderr, "drive_host: the menu never came (scene \"%s\")\n", scene.c_str());
    return 1;
  }
  // A tap on PLAY, through the same path as the drive program's `press` and the window's click.
  platform::Object* play = runtime.find("PlayButton").get();
  platform::Button* button = play ? play->get_component<platform::Button>() : nullptr;
  if (!button || !session::press(*button)) {
    std::fprintf(stderr, "drive_host: PLAY could not be pressed\n");
    return 1;
  }
  run_for(1);
  // The first PLAY of a fresh store opens the garage, every later one the choice of mode.
  auto shown = [&](const char* name) {
    const platform::Object* object = runtime.find(name).get();
    return object && object->active_in_hierarchy();
  };
  const char* opened = shown("GaragePopup") ? "the garage"
                       : shown("PlayPopup") ? "the choice of mode"
                                            : nullptr;
  const int coins = game.store().get_int("currency");
  std::printf("PLAY pressed: %s is open; the store holds %d coins, garage visited: %d\n",
              opened ? opened : "nothing", coins, game.store().get_int("firstTimeTogarage"));
  runtime.quit();  // the store saves at once, as the app does when it ends
  const std::string lost = game.save_at_exit();
  if (!lost.empty()) std::fprintf(stderr, "drive_host: %s\n", lost.c_str());
  return opened && lost.empty() ? 0 : 1;
}
