#include "app/console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>

#include "app/line_input.h"
#include "app/recorder.h"
#include "app/report.h"
#include "core/store_keys.h"
#include "menu/mm_mainmenu.h"
#include "platform/physics.h"
#include "platform/reflect.h"
#include "platform/sdk/banner_ads.h"
#include "platform/sdk/bike_rig.h"
#include "platform/sdk/consent.h"
#include "platform/sdk/video_ads.h"
#include "platform/widgets.h"
#include "script/script.h"
#include "session/controls.h"
#include "session/game.h"
#include "session/interrupt.h"
#include "startup/loadin.h"

namespace app {

using namespace session;
using namespace script;

namespace {

using platform::Object;

// A text of the game on one line of at most 60 bytes, its control bytes escaped as in error lines
// (a text field may hold whatever was typed into it), cut between characters.
std::string shorten(const std::string& text) {
  std::string one_line;
  for (char c : text) one_line += c == '\n' ? ' ' : c;
  one_line = escaped(one_line);
  return one_line.size() > 60 ? std::string(cut_between_characters(one_line, 57)) + "..." : one_line;
}

// Judges the object's own enabled components and leaves children to visible(). An image counts
// only when its sprite has a name, so an unnamed one does not make its object appear in the
// listing.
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

// An object with nothing to show is still visible when something below it is, which keeps
// containers in the tree above their contents. An inactive object ends the search before its
// children are looked at.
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
    // A button without a caption (an icon) is known by its object's name.
    line += " " + in_quotes(shorten(label && !label->text.empty() ? label->text : o.name()));
    if (!button->interactable) {
      line += "  (cannot be pressed now)";
    } else if (const std::string waiting = not_live_yet(*button); !waiting.empty()) {
      // Pressed now, it would do less than it will from the next frame on.
      line += "  (not live yet: " + waiting + ")  [frames 1]";
    } else {
      line += "  [press " + path_of(o) + "]";
    }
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
// somewhere is a touch of the two. A motorbike crashes through its rig's fall detection, which
// touching a zone does not reach.
void describe_driving(platform::Runtime& rt, std::string& out) {
  // Without an object tagged Player there is nothing to drive, so no zones are listed either.
  const platform::ObjectRef player = rt.find_with_tag("Player");
  const Object* vehicle = player.get();
  if (!vehicle) return;
  out += "  driving " + path_of(*vehicle) + " (tag:Player)\n";
  if (vehicle->get_component_in_children<platform::MotorbikeRig>()) {
    out += "    a motorbike: touching a crash zone does nothing; the rider falls with  [call @bike.fall " +
           path_of(*vehicle) + "]\n";
  }
  for (const platform::ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    // Parts of the vehicle are left out, since touching the vehicle with itself would not be
    // driving anywhere.
    if (!o || o == vehicle || !o->active_in_hierarchy() || o->is_descendant_of(*vehicle)) continue;
    const auto* zone = o->get_component<platform::Collider>();
    // Solid colliders are skipped; a zone is a collider marked as a trigger on the object itself.
    if (!zone || !zone->is_trigger) continue;
    out += "    zone " + path_of(*o) + " (" + o->tag() + ")  [touch tag:Player " + path_of(*o) + "]\n";
  }
}

// What the garage shows: the kind and variant on the carousel, and whether it is owned or its price.
void describe_garage(Game& game, std::string& out) {
  // Prints nothing unless the menu exists and its popup at index 1, the garage, is active. The
  // size test must come first, as it is what makes index 1 valid.
  const mm_mainmenu* menu = mm_mainmenu::instance.get();
  if (!menu || menu->popups.size() < 2) return;
  const Object* garage = menu->popups[1].get();
  if (!garage || !garage->active_in_hierarchy()) return;
  namespace keys = core::keys;
  const core::ProgressStore& store = game.store();
  const auto category = keys::garage_category(store.get_int(keys::kSelectedVehicle));
  if (!category) return;
  const bool car = *category == keys::GarageCategory::car;
  // Cars have a counter of their own, while the other kinds share one. Reading the wrong one would
  // pair a position with another kind's prices.
  const int position = car ? menu->Carcounter : menu->counter;
  const std::vector<int>& prices = car                                           ? menu->carprice
                                   : *category == keys::GarageCategory::bike     ? menu->bikeprice
                                   : *category == keys::GarageCategory::airplane ? menu->airplaneprice
                                                                                 : menu->truckprice;
  const std::string word(keys::category_word(*category));
  // Positions count from 0 and are printed from 1: position 2 with five prices reads "3 of 5".
  out +=
      "  garage shows: " + word + " " + std::to_string(position + 1) + " of " + std::to_string(prices.size());
  // Ownership is stored as text, so it is compared with kTrue. A position outside the price list
  // still gets a line, without a price; testing for a negative value before the cast matters,
  // because -1 would become a huge unsigned index.
  if (store.get_string(keys::ownership(*category, position)) == keys::kTrue) {
    out += ", owned\n";
  } else if (position >= 0 && static_cast<size_t>(position) < prices.size()) {
    out += ", not owned: " + std::to_string(prices[static_cast<size_t>(position)]) + " coins\n";
  } else {
    out += ", not owned\n";
  }
}

// At the splash: the menu is asked for once the start-up controller's wait has passed.
void describe_start_up(platform::Runtime& rt, std::string& out) {
  for (const platform::ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    if (!o || !o->active_in_hierarchy() || !o->get_component<loadin>()) continue;
    const double wait = loadin::kSplashSeconds + loadin::kLoadingSeconds;
    // The extra 0.1 carries the suggested wait past the end of the delay even after rounding to
    // one decimal. With 1.84 s left, 1.94 prints as 1.9, still long enough. Once the delay has
    // passed, the suggestion is 0.1.
    const double left = std::max(0.0, wait - rt.time().time()) + 0.1;
    char line[200];
    std::snprintf(
        line, sizeof line,
        "  the menu comes after the start-up wait (%g s of splash, then %g s of loading):  [wait %.1f]\n",
        loadin::kSplashSeconds, loadin::kLoadingSeconds, left);
    out += line;
    // One start-up controller is enough; a second would repeat the hint.
    return;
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
  if (!c)
    return "no command \"" + escaped(topic) + "\"; type help for the list" + command_hint(topic, true) + "\n";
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
  register_command({"report", "report FILE.html",
                    "writes the session so far as a picture: a page with its timeline (open it in a browser)",
                    [](ArgReader& in) -> Action {
                      auto file = in.text("the page's file");
                      if (!file) return {};
                      return [file = *file](Session& s) {
                        RunResult run;
                        run.file = "console session";
                        run.passed = s.passed();
                        run.failed = s.failed();
                        run.error = s.errored();
                        run.findings = s.findings();
                        run.timeline = s.game().timeline();
                        run.timeline.title = run.file;
                        std::string why;
                        if (!write_report(file, {run}, why)) return s.error(file + ": " + why);
                        s.note("the report is in " + file);
                      };
                    },
                    true});
  return true;
}();

}  // namespace

// Puts the page together from the scene heading, the object tree, what is drawn above it, and last
// the hints for start-up, garage and driving. Each hint function decides for itself whether it
// applies and otherwise adds nothing. Without a scene the heading says so, but the later parts are
// still tried.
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
    // The scale is mentioned only when it differs from 1, where game time and the real time in the
    // heading drift apart.
    if (rt.time().time_scale() != 1) {
      char scale[48];
      std::snprintf(scale, sizeof scale, ", time scale %g", static_cast<double>(rt.time().time_scale()));
      out += scale;
    }
    out += "\n";
  }
  for (const platform::ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    // Only roots start a walk; describe() reaches the rest, and starting at a child as well would
    // print it twice.
    if (o && !o->parent()) describe(*o, 0, out);
  }
  for (const platform::GuiLabel& label : rt.gui().last_pass())
    out += "  drawn: " + in_quotes(shorten(label.text)) + "\n";
  // The ad networks draw above the game; only networks already in use are asked.
  if (const auto* ads = rt.find_service<platform::BannerAdsSdk>(); ads && ads->screen() != "none")
    out += "  ad: " + ads->screen() + "\n";
  if (const auto* video = rt.find_service<platform::VideoAdsSdk>(); video && !video->playing().empty())
    out += "  ad: video " + in_quotes(video->playing()) + " playing\n";
  // So does the consent SDK its form.
  if (const auto* consent = rt.find_service<platform::ConsentSdk>(); consent && consent->showing)
    out += "  consent form on screen: consent form complete | consent form dismiss\n";
  describe_start_up(rt, out);
  describe_garage(game, out);
  describe_driving(rt, out);
  return out;
}

int run_console(Game& game, LineInput& input, std::ostream& out, Recorder* recorder) {
  out << "drive console. Type help for the commands, look to see the screen, exit to leave.\n";
  Session session(game, out, "", true);
  ParseScope scope;
  scope.console = true;
  scope.object_named = [&game](const std::string& name) {
    return static_cast<bool>(game.runtime().find(name));
  };
  std::string why;
  if (recorder) recorder->begin(game);
  bool faults = false;  // of the console itself: no game, a malformed line, values lost at the end
  if (game.launch(&why)) {
    out << look(game);
  } else {
    out << "the game did not start: " << why << '\n';
    faults = true;
  }
  session.after_command();
  input.set_completer([&game, &session](std::string_view before_cursor) {
    Completion c;
    c.words = completions(game, session.variables(), before_cursor);
    c.blank_after = c.words.size() != 1 || completes_word(before_cursor, c.words[0]);
    return c;
  });
  std::string line;
  // Ctrl-C or SIGTERM ends the console as exit does, once the command that runs has ended.
  while (!session.stopped() && !interrupting_signal()) {
    const std::string& scene = game.runtime().active_scene();
    char prompt[96];
    std::snprintf(prompt, sizeof prompt, "%s %.3fs> ", scene.empty() ? "-" : scene.c_str(),
                  game.runtime().time().realtime());
    if (!input.read(prompt, line)) break;
    ParsedLine parsed = parse_line(line, scope);
    if (!parsed.error.empty()) {
      out << "error: " << escaped(parsed.error) << '\n';
      faults = true;
      continue;
    }
    if (!parsed.action) continue;
    const int errors = session.errors(), failed = session.failed();
    session.run(0, parsed.text, parsed.action);
    if (recorder) {
      recorder->ran(game, parsed.text, parsed.console_only, session.errors() > errors,
                    session.failed() > failed);
    }
  }
  const int signal = interrupting_signal();
  if (signal != 0) {
    stop_catching_interrupts();            // a second one while it saves ends it at once
    if (input.interactive()) out << '\n';  // the prompt is still on its line
  }
  // Progress not saved as asked fails even a session at a terminal, whose other faults were said
  // as they were typed.
  const std::string unsaved = game.save_at_exit();
  if (!unsaved.empty()) out << "error: " << unsaved << '\n';
  if (signal != 0) {
    out << interrupted_line(signal, unsaved.empty()) << '\n';
    return interrupted_status(signal);
  }
  if (input.interactive()) return unsaved.empty() ? 0 : 2;
  faults = faults || !unsaved.empty();
  return faults || session.errored() ? 2 : session.failed() > 0 ? 1 : 0;
}

// The stream is wrapped in a local input, which lives until the other overload returns.
int run_console(Game& game, std::istream& in, std::ostream& out, Recorder* recorder) {
  StreamInput input(in, out);
  return run_console(game, input, out, recorder);
}

// Turns the current screen into script lines: the scene first, then visible containers and texts.
// What cannot be checked reliably becomes a line starting with "#" that gives the reason.
std::vector<std::string> look_expectations(Game& game) {
  platform::Runtime& rt = game.runtime();
  std::vector<std::string> out;
  out.push_back("expect scene == " + in_quotes(rt.active_scene()));
  // A path by name checks the first object of that name, so only names held by one object are used.
  std::map<std::string, int> named;
  // Activity is not tested here, so a hidden object in the list also makes a name ambiguous.
  for (const platform::ObjectRef& ref : rt.objects()) {
    if (const Object* o = ref.get()) ++named[o->name()];
  }
  // A lambda cannot call itself by name, so it receives itself as self and passes that on.
  auto walk = [&](auto& self, const Object& o) -> void {
    if (!visible(o)) return;
    const std::string path = path_of(o);
    bool inside = false;
    for (size_t i = 0; i < o.child_count(); ++i) {
      if (const Object* child = o.child(i).get(); child && visible(*child)) inside = true;
    }
    const auto* text = o.get_component<platform::Text>();
    const bool shows_text = text && text->enabled();
    if ((inside || shows_text) && named[o.name()] > 1) {
      out.push_back("# " + path + ": several objects have this name, so it is not checked");
    } else {
      // A container is checked for being active, a text for its content; an object that is both
      // gets two lines. For a panel holding a text "Play", the panel gets the active check and its
      // child the text check.
      if (inside) out.push_back("expect active " + path + " == true");
      if (shows_text && text->text.find_first_of("\n\r") != std::string::npos) {
        out.push_back("# " + path + ": its text has several lines, so it is not checked");
      } else if (shows_text) {
        // The whole text is written, not the form cut by shorten(), which would not compare equal
        // for long texts.
        out.push_back("expect text " + path + " == " + in_quotes(text->text));
      }
    }
    // Children are walked even when their parent was skipped for a shared name, since their own
    // names may be unique.
    for (size_t i = 0; i < o.child_count(); ++i) {
      if (const Object* child = o.child(i).get()) self(self, *child);
    }
  };
  for (const platform::ObjectRef& ref : rt.objects()) {
    const Object* o = ref.get();
    if (o && !o->parent()) walk(walk, *o);
  }
  return out;
}

namespace {

// The line up to the cursor as the words before the one being completed, and that word.
struct LineSoFar {
  std::vector<std::string> earlier;
  std::string word;
  // Whether a word typed here is a word of the line: not inside a quoted text, a tuple or a comment,
  // where nothing completes.
  bool at_word = false;
};

LineSoFar line_so_far(std::string_view before_cursor) {
  LineSoFar line;
  const size_t blank = before_cursor.find_last_of(" \t");
  const std::string before_word(before_cursor.substr(0, blank == std::string_view::npos ? 0 : blank + 1));
  line.word = std::string(before_cursor.substr(before_word.size()));
  std::string error;
  std::vector<Word> words, with_word;
  if (split_words(before_word, words, error)) {
    for (const Word& w : words) line.earlier.push_back(w.text);
    // Any letter typed here makes one more word, unless a comment has begun.
    line.at_word = split_words(before_word + "x", with_word, error) && with_word.size() == words.size() + 1;
  }
  return line;
}

// The keys of the progress store: the game's own, the garage's ownership keys of every variant the
// menu offers, and whatever the store holds besides, each as the word a line writes for it (a key
// of blanks or quotes in double quotes).
std::vector<std::string> store_keys(Game& game) {
  namespace keys = core::keys;
  std::vector<std::string> out;
  for (std::string_view key : keys::kNamed) out.emplace_back(key);
  if (const mm_mainmenu* menu = mm_mainmenu::instance.get()) {
    const std::pair<keys::GarageCategory, size_t> variants[] = {
        {keys::GarageCategory::car, menu->carprice.size()},
        {keys::GarageCategory::bike, menu->bikeprice.size()},
        {keys::GarageCategory::airplane, menu->airplaneprice.size()},
        {keys::GarageCategory::truck, menu->truckprice.size()}};
    for (const auto& [category, count] : variants) {
      for (size_t i = 0; i < count; ++i) out.push_back(keys::ownership(category, static_cast<int>(i)));
    }
  }
  for (const auto& [key, value] : game.store().entries()) out.push_back(word_for(key));
  return out;
}

}  // namespace

bool completes_word(std::string_view before_cursor, const std::string& word) {
  if (!word.empty() && word[0] == '@' && word.find('.') == std::string::npos) return false;
  // The path of call ends on an operation, that of set on a field: a path without its "." is not whole.
  const LineSoFar line = line_so_far(before_cursor);
  const bool path_of_call_or_set =
      line.earlier.size() == 1 && (line.earlier[0] == "call" || line.earlier[0] == "set");
  return !path_of_call_or_set || word.find('.') != std::string::npos;
}

std::vector<std::string> completions(Game& game, const Variables& kept, std::string_view before_cursor) {
  const LineSoFar line = line_so_far(before_cursor);
  if (!line.at_word) return {};
  const std::vector<std::string>& earlier = line.earlier;
  const std::string& word = line.word;
  // store int|float|string KEY: the command, and the subject of expect and let of the same form.
  const size_t store_at = earlier.empty()          ? SIZE_MAX
                          : earlier[0] == "store"  ? 0
                          : earlier[0] == "expect" ? 1
                          : earlier[0] == "let"    ? 2
                                                   : SIZE_MAX;
  const bool of_store = store_at < earlier.size() && earlier[store_at] == "store";
  std::vector<std::string> pool;
  auto add_commands = [&] {
    for (const Command* c : commands()) pool.push_back(c->name);
  };
  platform::Runtime& rt = game.runtime();
  if (earlier.empty()) {
    add_commands();
  } else if (earlier[0] == "help" && earlier.size() == 1) {
    add_commands();
  } else if (!word.empty() && word[0] == '#') {
    const size_t slash = word.find('/');
    const size_t dot = word.rfind('.');
    if (dot != std::string::npos && dot > slash) {
      // The fields and operations of the component or service before the last ".".
    } else if (slash != std::string::npos) {
      if (const Object* o = rt.find(word.substr(1, slash - 1)).get()) {
        for (const auto& c : o->components()) {
          if (const platform::ClassInfo* info = platform::Registry::instance().of(*c))
            pool.push_back(word.substr(0, slash) + "/" + info->name);
        }
      }
    } else {
      for (const platform::ObjectRef& ref : rt.objects()) {
        if (const Object* o = ref.get(); o && o->active_in_hierarchy()) pool.push_back(path_of(*o));
      }
    }
  } else if (!word.empty() && word[0] == '@' && word.find('.') == std::string::npos) {
    for (const platform::ClassInfo* info : platform::Registry::instance().services())
      pool.push_back("@" + info->name);
  } else if (!word.empty() && word[0] == '$' && word.find_first_of("./[") == std::string::npos) {
    for (const auto& [name, value] : kept) pool.push_back("$" + name);
  } else if ((earlier[0] == "expect" && earlier.size() == 1) ||
             (earlier[0] == "let" && earlier.size() == 2)) {
    for (const Subject* subject : subjects()) pool.push_back(subject->name);
    if (earlier[0] == "expect") pool.insert(pool.end(), {"log", "no", "events", "opened"});
  } else if (of_store && earlier.size() == store_at + 1) {
    pool = {"int", "float", "string"};
  } else if (of_store && earlier.size() == store_at + 2) {
    const std::string& type = earlier.back();
    if (type == "int" || type == "float" || type == "string") pool = store_keys(game);
  }
  // After a "." of a component or service path: its fields and operations (not as the first word,
  // where a "#" begins a comment).
  if (const size_t dot = word.rfind('.');
      !earlier.empty() && dot != std::string::npos && (word[0] == '#' || word[0] == '@' || word[0] == '$')) {
    Word prefix{word.substr(0, dot), {}, false};
    prefix.quoted.assign(prefix.text.size(), false);
    std::string error;
    if (std::optional<Path> path = parse_path(prefix, error)) {
      const Resolved r = resolve(*path, rt, kept);
      const platform::ClassInfo* info = nullptr;
      if (const platform::Component* c = r.ok() ? r.place.as_component() : nullptr) {
        info = platform::Registry::instance().of(*c);
      } else if (r.ok() && r.place.kind == Place::Kind::service) {
        info = r.place.service_class;
      }
      if (info) {
        for (const platform::MemberInfo& f : info->fields) pool.push_back(prefix.text + "." + f.name);
        for (const platform::OpInfo& op : info->ops) pool.push_back(prefix.text + "." + op.name);
      }
    }
  }
  std::vector<std::string> out;
  for (std::string& candidate : pool) {
    if (candidate.compare(0, word.size(), word) == 0) out.push_back(std::move(candidate));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace app
