#pragma once
// A component for the script language's own tests (tests/scenes): a field of every reflected type,
// operations of every argument kind, one that runs a timed sequence, and counts of its hooks.

#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace app {

struct ProbeEntry {
  static constexpr const char* kTypeName = "ProbeEntry";
  std::string label;
  int price = 0;
  std::vector<int> marks;
  static void reflect(platform::RecordBuilder<ProbeEntry>& b) {
    b.member("label", &ProbeEntry::label)
        .member("price", &ProbeEntry::price, platform::kNotNegative)
        .member("marks", &ProbeEntry::marks);
  }
};

}  // namespace app

class Probe : public platform::Component {
 public:
  // The first probe created since the last launch; probes destroyed since the start of the run.
  static platform::Ref<Probe> instance;
  static int destroyed;

  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  platform::Color tint = platform::Color::white();
  platform::Vec2 offset;
  platform::Vec3 spot;
  platform::ObjectRef target;
  platform::Ref<platform::Text> label_text;
  platform::Sprite icon;
  platform::Texture skin;
  platform::AudioClip clip;
  platform::MaterialRef material;
  platform::Event on_done;
  std::vector<int> numbers;
  std::vector<std::string> names;
  std::vector<platform::ObjectRef> objects;
  std::vector<app::ProbeEntry> entries;
  app::ProbeEntry entry;

  // What the device reported at the last read_device, and the last roll.
  int network = -1, api = -1, memory = 0, screen_width = 0, screen_height = 0, rolled = 0;
  std::string model;

  // What happened to it.
  int created = 0, enables = 0, disables = 0, starts = 0, updates = 0, contacts = 0;
  std::string last_contact;

  void on_create() override;
  void on_enable() override { ++enables; }
  void on_disable() override { ++disables; }
  void start() override { ++starts; }
  void update() override { ++updates; }
  void on_trigger_enter(platform::Collider& other) override;
  void on_destroy() override { ++destroyed; }

  void bump() { ++count; }
  void add(int n) { count += n; }
  void set_speed(float v) { speed = v; }
  void say(std::string text);
  void pick(platform::ObjectRef object) { target = object; }
  void read_slider(platform::Ref<platform::Slider> slider);
  void show_label(bool shown);
  // Logs "countdown N" each second of game time from N down to 1, then "countdown done".
  platform::Sequence countdown(int seconds);
  void report(std::string event);
  void open(std::string address);
  void save(std::string key, int value);
  void done() { on_done.raise(); }
  void spend_time(float scale);
  // Copies the object in `target` to `spot`; makes a packaged template there.
  void copy_target();
  void make(std::string template_name);
  void read_device();  // api reads -1 when the device fails to report it
  void roll(int min, int max_exclusive);
  void chime();  // plays its own source's clip once
  // Sets the main texture and the texture offset of its material.
  void paint(platform::Texture texture);
  void scroll(platform::Vec2 by);
  // This probe's object survives scene loads.
  void keep();
  // Destroys the object in `target` at the end of the frame.
  void destroy_target();
};
