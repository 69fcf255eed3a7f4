#include "app/console.h"

#include <cstdio>
#include <istream>
#include <ostream>

#include "app/game.h"
#include "app/script.h"
#include "platform/physics.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/video_ads.h"
#include "platform/widgets.h"

namespace app {

namespace {

using platform::Object;

std::string shorten(const std::string& text) {
  std::string one_line;
  for (char c : text) one_line += c == '\n' ? ' ' : c;
  return one_line.size() > 60 ? one_line.substr(0, 57) + "..." : one_line;
}

bool shows_something(const Object& o) {
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (dynamic_cast<platform::Text*>(c.get()) || dynamic_cast<platform::Button*>(c.get()) ||
        dynamic_cast<platform::Slider*>(c.get()) || dynamic_cast<platform::ScrollLever*>(c.get()) ||
        dynamic_cast<platform::InputField*>(c.get())) {
      return true;
    }
    if (auto* image = dynamic_cast<platform::Image*>(c.get()); image && !image->sprite.name.empty())
      return true;
  }
  return false;
}

bool visible(const Object& o) {
  if (!o.active_in_hierarchy()) return false;
  if (shows_something(o)) return true;
  for (size_t i = 0; i < o.child_count(); ++i) {
    if (const Object* child = o.child(i).get(); child && visible(*child)) return true;
  }
  return false;
}

void describe(const Object& o, int depth, std::string& out) {
  if (!visible(o)) return;
  std::string line(static_cast<size_t>(depth) * 2 + 2, ' ');
  line += path_of(o);
  const auto* button = o.get_component<platform::Button>();
  if (button && button->enabled()) {
    const auto* label = o.get_component_in_children<platform::Text>();
    line += "  button";
    if (label && !label->text.empty()) line += " " + in_quotes(shorten(label->text));
    line += button->interactable ? "  [press " + path_of(o) + "]" : "  (cannot be pressed now)";
  } else if (const auto* text = o.get_component<platform::Text>(); text && text->enabled()) {
    line += "  " + in_quotes(shorten(text->text));
  }
  if (const auto* s = o.get_component<platform::Slider>(); s && s->enabled()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "  slider %g (%g to %g)", static_cast<double>(s->value),
                  static_cast<double>(s->min_value), static_cast<double>(s->max_value));
    line += buf + ("  [slide " + path_of(o) + " VALUE]");
  }
  if (const auto* l = o.get_component<platform::ScrollLever>(); l && l->enabled()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "  lever %g", static_cast<double>(l->value));
    line += buf + ("  [slide " + path_of(o) + " VALUE]");
  }
  if (const auto* f = o.get_component<platform::InputField>(); f && f->enabled()) {
    line += "  input " + in_quotes(shorten(f->text)) + "  [type " + path_of(o) + " TEXT]";
  }
  if (const auto* i = o.get_component<platform::Image>(); i && i->enabled() && !i->sprite.name.empty()) {
    line += "  image " + in_quotes(i->sprite.name);
  }
  out += line + "\n";
  for (size_t i = 0; i < o.child_count(); ++i) {
    if (const Object* child = o.child(i).get()) describe(*child, depth + 1, out);
  }
}

// The vehicle the player drives and the trigger zones it can drive into: in the console, driving
// somewhere is a touch of the two.
void describe_driving(platform::Runtime& rt, std::string& out) {
  const platform::ObjectRef player = rt.find_with_tag("Player");
  const Object* vehicle = player.get();
  if (!vehicle) return;
  out += "  driving " + path_of(*vehicle) + " (tag:Player)\n";
  for (const platform::ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    if (!o || o == vehicle || !o->active_in_hierarchy() || o->is_descendant_of(*vehicle)) continue;
    const auto* zone = o->get_component<platform::Collider>();
    if (!zone || !zone->is_trigger) continue;
    out += "    zone " + path_of(*o) + " (" + o->tag() + ")  [touch tag:Player " + path_of(*o) + "]\n";
  }
}

std::string help(const std::string& topic) {
  std::string out;
  if (topic.empty()) {
    out += "Commands (help COMMAND for one, help expect for what can be checked):\n";
    for (const Command* c : commands()) out += "  " + c->usage + "\n      " + c->summary + "\n";
    out +=
        "Paths: #name, #name/Class, Class, Class::field, tag:Tag, @service, $NAME, then .field, [index], "
        "/Class, .object, .child[N], .size.\nTime only moves with frames N or wait SECONDS.\n";
    return out;
  }
  const Command* c = find_command(topic);
  if (!c) return "no command \"" + topic + "\"; type help for the list" + command_hint(topic, true) + "\n";
  out += c->usage + "\n  " + c->summary + "\n";
  if (topic == "expect" || topic == "let") {
    out += "Subjects:\n";
    for (const Subject* s : subjects()) out += "  " + s->usage + "\n      " + s->summary + "\n";
  }
  return out;
}

[[maybe_unused]] const bool console_commands = [] {
  register_command({"look", "look", "shows what is on screen and what can be pressed",
                    [](ArgReader&) -> Action { return [](Session& s) { s.out() << look(s.game()); }; },
                    true});
  register_command({"help", "help [COMMAND]", "lists the commands, or explains one",
                    [](ArgReader& in) -> Action {
                      std::string topic;
                      if (!in.at_end()) topic = in.next("a command")->text;
                      return [topic](Session& s) { s.out() << help(topic); };
                    },
                    true});
  register_command({"exit", "exit", "leaves the console (the store keeps what was written)",
                    [](ArgReader&) -> Action { return [](Session& s) { s.stop(); }; }, true});
  return true;
}();

}  // namespace

std::string look(Game& game) {
  platform::Runtime& rt = game.runtime();
  std::string out;
  char head[160];
  std::snprintf(head, sizeof head, "frame %llu, %.3f s",
                static_cast<unsigned long long>(rt.time().frame_count()), rt.time().realtime());
  if (rt.active_scene().empty()) {
    out += std::string("no scene is loaded (") + head + "); type launch to start the game\n";
  } else {
    out += "scene " + in_quotes(rt.active_scene()) + " (" + head + ")";
    if (rt.time().time_scale() != 1) {
      char scale[48];
      std::snprintf(scale, sizeof scale, ", time scale %g", static_cast<double>(rt.time().time_scale()));
      out += scale;
    }
    out += "\n";
  }
  for (const platform::ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    if (o && !o->parent()) describe(*o, 0, out);
  }
  for (const platform::GuiLabel& label : rt.gui().last_pass())
    out += "  drawn: " + in_quotes(shorten(label.text)) + "\n";
  // The ad networks draw above the game; only networks already in use are asked.
  if (const auto* ads = rt.find_service<platform::BannerAdsSdk>(); ads && ads->screen() != "none")
    out += "  ad: " + ads->screen() + "\n";
  if (const auto* video = rt.find_service<platform::VideoAdsSdk>(); video && !video->playing().empty())
    out += "  ad: video " + in_quotes(video->playing()) + " playing\n";
  describe_driving(rt, out);
  return out;
}

int run_console(Game& game, std::istream& in, std::ostream& out) {
  out << "drive console. Type help for the commands, look to see the screen, exit to leave.\n";
  Session session(game, out, "", true);
  ParseScope scope;
  scope.console = true;
  std::string why;
  if (game.launch(&why)) {
    out << look(game);
  } else {
    out << "the game did not start: " << why << '\n';
  }
  session.after_command();
  std::string line;
  while (!session.stopped()) {
    const std::string& scene = game.runtime().active_scene();
    char prompt[96];
    std::snprintf(prompt, sizeof prompt, "%s %.3fs> ", scene.empty() ? "-" : scene.c_str(),
                  game.runtime().time().realtime());
    out << prompt << std::flush;
    if (!std::getline(in, line)) {
      out << '\n';
      break;
    }
    ParsedLine parsed = parse_line(line, scope);
    if (!parsed.error.empty()) {
      out << "error: " << parsed.error << '\n';
      continue;
    }
    if (!parsed.action) continue;
    parsed.action(session);
    session.after_command();
  }
  return 0;
}

}  // namespace app
