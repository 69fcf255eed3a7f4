/*
 * Lets script tests drive a component and read the effects back: operations act on the runtime or
 * copy what they find into fields, and the hooks count their calls. Several operations take their
 * subject from `target`, `spot`, `material` or `label_text`, so these must be set before the call.
 * `instance` and `destroyed` are static and shared by all probes, while the other counts belong to
 * one probe. The reflection block at the end gives the names by which fields and operations are
 * reached.
 */
#include "app/probe.h"

#include "core/analytics.h"
#include "core/game_store.h"

platform::Ref<Probe> Probe::instance;
int Probe::destroyed = 0;

// With probe A created first and B second, `instance` stays on A for as long as it tests true; B
// then raises only its own `created`.
void Probe::on_create() {
  ++created;
  if (!instance) instance = this;
}

void Probe::on_trigger_enter(platform::Collider& other) {
  ++contacts;
  // Kept as text, so the name outlives the other object. A later contact replaces it, while
  // `contacts` keeps the total.
  last_contact = other.object().name();
}

void Probe::say(std::string text) {
  log().info("probe says " + text);
}

void Probe::read_slider(platform::Ref<platform::Slider> slider) {
  // An empty reference leaves `speed` at its former value instead of resetting it.
  if (platform::Slider* s = slider.get()) speed = s->value;
}

void Probe::show_label(bool shown) {
  // Switches the object that carries the text, not the text component alone, so whatever else sits
  // on that object goes with it.
  if (platform::Text* t = label_text.get()) t->object().set_active(shown);
}

// The wait follows each logged number: 3 logs 3, 2 and 1 and reports done after the third wait.
// Zero or a negative count skips the loop and logs only the done line.
platform::Sequence Probe::countdown(int seconds) {
  for (int left = seconds; left > 0; --left) {
    log().info("countdown " + std::to_string(left));
    co_await platform::wait(1);
  }
  log().info("countdown done");
}

void Probe::report(std::string event) {
  core::report_event(runtime(), event);
}

void Probe::open(std::string address) {
  runtime().device().open_url(std::move(address));
}

void Probe::save(std::string key, int value) {
  core::store(runtime()).set_int(key, value);
}

void Probe::spend_time(float scale) {
  runtime().time().set_time_scale(scale);
}

void Probe::copy_target() {
  // The copy gets the identity rotation, not that of `target`. With an empty `target` nothing is
  // made.
  if (platform::Object* o = target.get()) runtime().instantiate(*o, spot, platform::Quat::identity());
}

void Probe::make(std::string template_name) {
  runtime().instantiate_template(template_name, spot, platform::Quat::identity());
}

void Probe::keep() {
  runtime().keep_across_loads(object());
}

void Probe::destroy_target() {
  runtime().destroy(target);
}

void Probe::read_device() {
  const platform::Device& d = runtime().device();
  network = d.reachability;
  // -1 is also the field's initial value, so it cannot tell a device without a level from a probe
  // that has not called this yet.
  api = d.api_level.value_or(-1);
  model = d.model;
  memory = d.system_memory_mb;
  screen_width = d.screen_width;
  screen_height = d.screen_height;
}

void Probe::roll(int min, int max_exclusive) {
  rolled = runtime().device().random_range(min, max_exclusive);
}

void Probe::chime() {
  // The clip comes from the AudioSource on the same object; the probe's own `clip` field plays no
  // part here.
  if (auto* source = object().get_component<platform::AudioSource>()) source->play_one_shot(source->clip);
}

void Probe::paint(platform::Texture texture) {
  runtime().materials().get(material.name).main_texture = texture.name;
}

void Probe::scroll(platform::Vec2 by) {
  // Must stay a reference: the sum is written through it into the runtime's material. Steps add up
  // without wrapping, so 0.75 moved by 0.5 becomes 1.25.
  platform::Vec2& offset_now = runtime().materials().get(material.name).texture_offset;
  offset_now = {offset_now.x + by.x, offset_now.y + by.y};
}

// Scene files look up field names and event operations by these strings, so renaming one turns
// each scene that uses it into a faulty one.
REFLECT_COMPONENT(Probe) {
  r.field("flag", &Probe::flag)
      .field("count", &Probe::count)
      .field("speed", &Probe::speed)
      .field("label", &Probe::label)
      .field("tint", &Probe::tint)
      .field("offset", &Probe::offset)
      .field("spot", &Probe::spot)
      .field("target", &Probe::target)
      .field("label_text", &Probe::label_text)
      .field("icon", &Probe::icon)
      .field("skin", &Probe::skin)
      .field("clip", &Probe::clip)
      .field("material", &Probe::material)
      .field("on_done", &Probe::on_done)
      .field("numbers", &Probe::numbers)
      .field("names", &Probe::names)
      .field("objects", &Probe::objects)
      .field("entries", &Probe::entries)
      .field("entry", &Probe::entry)
      .field("network", &Probe::network)
      .field("api", &Probe::api)
      .field("model", &Probe::model)
      .field("memory", &Probe::memory)
      .field("screen_width", &Probe::screen_width)
      .field("screen_height", &Probe::screen_height)
      .field("rolled", &Probe::rolled)
      .field("created", &Probe::created)
      .field("enables", &Probe::enables)
      .field("disables", &Probe::disables)
      .field("starts", &Probe::starts)
      .field("updates", &Probe::updates)
      .field("contacts", &Probe::contacts)
      .field("last_contact", &Probe::last_contact)
      .static_field("instance", &Probe::instance)
      .static_field("destroyed", &Probe::destroyed)
      .op("bump", &Probe::bump)
      .op("add", &Probe::add)
      .op("set_speed", &Probe::set_speed)
      .op("say", &Probe::say)
      .op("pick", &Probe::pick)
      .op("read_slider", &Probe::read_slider)
      .op("show_label", &Probe::show_label)
      .op("countdown", &Probe::countdown)
      .op("report", &Probe::report)
      .op("open", &Probe::open)
      .op("save", &Probe::save)
      .op("done", &Probe::done)
      .op("spend_time", &Probe::spend_time)
      .op("copy_target", &Probe::copy_target)
      .op("make", &Probe::make)
      .op("read_device", &Probe::read_device)
      .op("roll", &Probe::roll)
      .op("chime", &Probe::chime)
      .op("paint", &Probe::paint)
      .op("scroll", &Probe::scroll)
      .op("keep", &Probe::keep)
      .op("destroy_target", &Probe::destroy_target);
}
