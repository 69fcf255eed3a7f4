// The commands that set up, run and poke the game.

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>

#include "platform/widgets.h"
#include "script/script.h"
#include "session/controls.h"
#include "session/game.h"

namespace script {

using namespace session;

namespace {

using platform::Kind;
using platform::Value;

// A command works in two steps: `parse` takes the words and returns an Action, and the Action
// later runs with a session. An empty Action means that the words were not accepted, so each
// parser checks its words before it builds one.
bool add(std::string name, std::string usage, std::string summary, std::function<Action(ArgReader&)> parse) {
  return register_command({std::move(name), std::move(usage), std::move(summary), std::move(parse), false});
}

// ---- Set-up

[[maybe_unused]] const bool set_up = [] {
  // The lambda is called on the spot during static initialisation, and the constant exists only to
  // make that happen. The results of add() are not looked at, so the constant is true in any case.
  add("seed", "seed N", "seeds the device's random numbers (now and for every launch)",
      [](ArgReader& in) -> Action {
        // Starting the range at 0 keeps the cast to uint64_t below from wrapping a negative
        // number.
        auto n = in.integer("the seed", 0, std::numeric_limits<long long>::max());
        if (!n) return {};
        return [n = static_cast<uint64_t>(*n)](Session& s) { s.game().set_seed(n); };
      });

  add("step", "step SECONDS", "sets the fixed frame step (default 1/60 s)", [](ArgReader& in) -> Action {
    auto seconds = in.number("the frame step in seconds", 1e-6, 10);
    // The comma operator reports the fault and then yields the empty Action that the parser has to
    // return.
    if (!seconds || *seconds <= 0) return in.fail("the frame step must be above 0"), Action{};
    return [seconds = *seconds](Session& s) { s.game().set_step(seconds); };
  });

  add("store", "store int|float|string KEY VALUE", "writes a value to the progress store",
      [](ArgReader& in) -> Action {
        auto type = in.keyword({"int", "float", "string"});
        if (!type) return {};
        auto key = in.text("the key");
        // The value is read only after the key was, so the one test below covers both. Other
        // commands with two arguments are read the same way.
        auto value = key ? in.value("the value") : std::nullopt;
        if (!value) return {};
        const Kind kind = *type == "int" ? Kind::integer : *type == "float" ? Kind::number : Kind::text;
        return [kind, type = *type, key = *key, value = *value](Session& s) {
          // The value is worked out with the session, when the command runs and not when it is
          // read. `kind` decides which type comes out, and the as<...>() calls below rely on that.
          auto v = value_for(s, value, kind);
          if (!v) return;
          // The store holds no "none": an absent key already reads as 0, 0.0 or "".
          if (v->empty()) return s.error("store " + type + " " + in_quotes(key) + " takes a value, not none");
          core::ProgressStore& store = s.game().store();
          if (kind == Kind::integer) {
            store.set_int(key, *v->as<int>());
          } else if (kind == Kind::number) {
            store.set_float(key, *v->as<float>());
          } else {
            store.set_string(key, *v->as<std::string>());
          }
        };
      });

  add("device",
      "device network 0|1|2 | device api N | device api fail | device model TEXT | device memory MB | "
      "device screen W H",
      "sets what the simulated device reports (kept across launches)", [](ArgReader& in) -> Action {
        auto what = in.keyword({"network", "api", "model", "memory", "screen"});
        if (!what) return {};
        // Each branch stores a function and changes nothing yet. The function holds its own copy
        // of the numbers or text, because it is applied again for later launches.
        std::function<void(platform::Runtime&)> apply;
        if (*what == "network") {
          auto n = in.integer("the reachability: 0 none, 1 carrier data, 2 local network", 0, 2);
          if (!n) return {};
          apply = [n = static_cast<int>(*n)](platform::Runtime& rt) { rt.device().reachability = n; };
        } else if (*what == "api") {
          if (in.take("fail")) {
            // Clears the optional, so the device has no API level at all, instead of some special
            // number.
            apply = [](platform::Runtime& rt) { rt.device().api_level.reset(); };
          } else {
            auto n = in.integer("the API level, or fail", 1, 1000);
            if (!n) return {};
            apply = [n = static_cast<int>(*n)](platform::Runtime& rt) { rt.device().api_level = n; };
          }
        } else if (*what == "model") {
          auto model = in.text("the model name");
          if (!model) return {};
          apply = [model = *model](platform::Runtime& rt) { rt.device().model = model; };
        } else if (*what == "memory") {
          auto mb = in.integer("the memory in MB", 0, 10000000);
          if (!mb) return {};
          apply = [mb = static_cast<int>(*mb)](platform::Runtime& rt) { rt.device().system_memory_mb = mb; };
        } else {
          auto w = in.integer("the screen width", 1, 100000);
          // The height is read only when the width was, so testing `h` is enough.
          auto h = w ? in.integer("the screen height", 1, 100000) : std::nullopt;
          if (!h) return {};
          apply = [w = static_cast<int>(*w), h = static_cast<int>(*h)](platform::Runtime& rt) {
            // The size and the resolution are set together, from the same numbers, so they agree
            // after this command.
            rt.device().screen_width = w;
            rt.device().screen_height = h;
            rt.device().set_resolution(w, h);
          };
        }
        // The key is made from the first word only: `device api fail` replaces an earlier `device
        // api 30`, while a `device model` stays in force beside it.
        return [key = "device " + *what, apply](Session& s) { s.game().set_setting(key, apply); };
      });

  add("scenes", "scenes DIR",
      "the scene files the next launch uses: DIR is relative to the script's folder (at the console, to "
      "the working directory)",
      [](ArgReader& in) -> Action {
        auto dir = in.text("a directory of scene files");
        if (!dir) return {};
        return [dir = *dir](Session& s) {
          // A script names its scenes where it lies, so it runs the same from any working directory.
          const std::filesystem::path written(dir);
          // The session's file is empty at the console. The base is then empty too, and a relative
          // DIR stays relative to the working directory.
          const std::filesystem::path base =
              s.file().empty() ? std::filesystem::path() : std::filesystem::path(s.file()).parent_path();
          // For a script tests/ads.txt and the DIR ../scenes the base is tests, the joined path
          // tests/../scenes, and the normalised one scenes. Normalising works on the text alone
          // and does not look at the disk.
          const std::filesystem::path directory = written.is_absolute() ? written : base / written;
          std::string why;
          if (!s.game().set_scene_directory(directory.lexically_normal(), why)) {
            // The error says which folder DIR was taken from. A script given by its bare file name
            // has an empty parent path, which is shown as ".".
            s.error("scenes " + dir + ": " + why +
                    (s.file().empty() ? " (the directory is taken from the working directory)"
                                      : " (the directory is taken from the script's folder, " +
                                            (base.empty() ? std::string(".") : base.string()) + ")"));
          }
        };
      });

  add("set", "set PATH VALUE", "sets a field, a list entry (the next index appends) or a record member",
      [](ArgReader& in) -> Action {
        auto path = in.path("a path to a field");
        auto value = path ? in.value("the value") : std::nullopt;
        if (!value) return {};
        return [path = *path, value = *value](Session& s) {
          // `list` is set in the place when the path names the entry just past the end of a list;
          // for anything that exists already it is null and the steps for appending are skipped.
          std::optional<Place> place = place_for(s, path, Access::write);
          if (!place) return;
          // Appending: the entry exists while the rest of the path is resolved and written, and goes
          // again when the value does not fit.
          const platform::TypeInfo* list_type = place->list_type;
          // The list and its type are kept apart from `place`, which is replaced after the resize
          // and is empty if that lookup fails; taking the entry back still needs them.
          void* list = place->list;
          const size_t length = list ? list_type->size(list) : 0;
          if (list) {
            // The entry has to exist before the path can lead to an address in it. For a list of
            // 3, index 3 makes it 4 long, and the second lookup then finds the new entry or a
            // member within it.
            list_type->resize(list, length + 1);
            place = place_for(s, path, Access::write);
            if (!place) return list_type->resize(list, length);
          }
          // Does nothing unless an entry was appended. Every failure below has to call it, or the
          // list would stay one entry longer after a command that failed.
          auto undo = [&] {
            if (list) list_type->resize(list, length);
          };
          if (place->kind != Place::Kind::field) {
            undo();
            return s.error(path.text + " is not a field: set writes fields, list entries and record members");
          }
          // The kind of the field that was found decides what the value is converted to.
          auto v = value_for(s, value, place->type->kind);
          std::string why;
          if (!v) return undo();
          // The write can still refuse a value of the right kind; the reason it gives goes into
          // the error.
          if (!place->type->write(place->address, *v, &why)) {
            undo();
            s.error("cannot set " + path.text + ": " + why);
          }
        };
      });
  return true;
}();

// ---- Running

[[maybe_unused]] const bool running = [] {
  add("launch", "launch", "starts the app afresh and loads build position 0 (the store keeps its contents)",
      [](ArgReader&) -> Action {
        return [](Session& s) {
          // The count is compared around the launch to tell two failures apart. If it goes from 2
          // to 3, the scene's own faults explain the failure and nothing is added; if it stays at
          // 2, the reason in `why` is reported.
          const int faults = s.game().scene_faults();
          std::string why;
          // A scene with faults is reported after the command, with its faults.
          if (!s.game().launch(&why) && s.game().scene_faults() == faults) s.error(why);
        };
      });

  add("load", "load NAME", "loads a scene at once (start runs on the next frame)",
      [](ArgReader& in) -> Action {
        auto name = in.text("a scene name");
        if (!name) return {};
        return [name = *name](Session& s) {
          // Checked first, so that an unknown name leaves the current scene alone and the error
          // can list the names that do exist.
          if (!s.runtime().has_scene(name)) {
            std::string known;
            for (const std::string& n : s.game().scenes().scene_names()) known += " " + n;
            return s.error("no scene \"" + name + "\" in " + s.game().scenes().directory().string() +
                           (known.empty() ? " (there are no scenes)" : "; the scenes are:" + known));
          }
          s.runtime().load_scene_now(name);
        };
      });

  add("frames", "frames N", "runs N frames", [](ArgReader& in) -> Action {
    auto n = in.integer("the number of frames", 0, 100000000);
    if (!n) return {};
    return [n = *n](Session& s) { s.run_frames(n); };
  });

  add("wait", "wait SECONDS", "runs frames until that much of the unscaled clock has passed",
      [](ArgReader& in) -> Action {
        auto seconds = in.number("the seconds to wait", 0, 1e6);
        if (!seconds) return {};
        // Because the unscaled clock is counted, the wait also ends while the time scale is 0.
        return [seconds = *seconds](Session& s) { s.run_for(seconds); };
      });

  add("call", "call PATH.OP ARG...", "calls a public operation of a component or a platform service",
      [](ArgReader& in) -> Action {
        auto path = in.path("PATH.OP");
        if (!path) return {};
        // The operation is read as part of the path and must be its last step. A path without
        // steps, or one that ends in an index, names no operation.
        if (path->steps.empty() || path->steps.back().kind != PathStep::Kind::field) {
          return in.fail("name the operation after the path: PATH.OP"), Action{};
        }
        std::vector<ValueExpr> args;
        while (!in.at_end()) {
          auto arg = in.one_value("an argument");
          if (!arg) return {};
          args.push_back(*arg);
        }
        return [path = *path, args](Session& s) {
          const std::string& op_name = path.steps.back().name;
          // Resolves all steps but the last, which gives the operation's owner. The name itself is
          // looked up in the owner's class below.
          Resolved r = resolve(path, s.runtime(), s.variables(), Access::read, path.steps.size() - 1);
          if (!r.ok()) return s.error(r.error);
          const Place& place = r.place;
          // The message cuts the operation and its dot off the path: for "a.b.open", 8 characters
          // less 4 less 1 leaves "a.b".
          if (place.kind == Place::Kind::none)
            return s.error(path.text.substr(0, path.text.size() - op_name.size() - 1) + " is none");
          // Both are set together, from a component or from a service. For any other owner `info`
          // stays null, and that is the test below.
          const platform::ClassInfo* info = nullptr;
          void* self = nullptr;
          if (platform::Component* c = place.as_component()) {
            info = platform::Registry::instance().of(*c);
            self = c;
          } else if (place.kind == Place::Kind::service) {
            info = place.service_class;
            self = place.service;
          }
          if (!info)
            return s.error("the operation's owner must be a component or a service: name one as #name/Class");
          const platform::OpInfo* op = info->op(op_name);
          if (!op) {
            std::string ops;
            for (const auto& o : info->ops) ops += " " + o.name;
            return s.error(info->name + " has no operation \"" + op_name + "\"" +
                           (ops.empty() ? "" : "; it has:" + ops));
          }
          // Must come before the loop, which uses the argument's position as an index into params.
          if (op->params.size() != args.size()) {
            return s.error(info->name + "." + op_name + " takes " + std::to_string(op->params.size()) +
                           " argument(s), got " + std::to_string(args.size()));
          }
          platform::ValueList values;
          for (size_t i = 0; i < args.size(); ++i) {
            // Each argument is converted to the kind of its own parameter. The first that fails
            // ends the command before the operation is called.
            auto v = value_for(s, args[i], op->params[i]->kind);
            if (!v) return;
            values.push_back(*v);
          }
          std::string why;
          if (!op->call(self, values, &why))
            s.error("cannot call " + info->name + "." + op_name + ": " + why);
        };
      });

  add("press", "press PATH", "clicks a button as a player would (nothing happens unless it can be pressed)",
      [](ArgReader& in) -> Action {
        auto path = in.path("a button");
        if (!path) return {};
        return [path = *path](Session& s) {
          auto* button = component_for<platform::Button>(s, path, "a button");
          if (!button) return;
          // The click is made here; what follows only explains the outcome.
          const session::PressOutcome pressed = session::press_and_tell(*button);
          // Each line says why a press did less than a player would expect; the trace has it too.
          auto tell = [&](const std::string& traced, const std::string& noted) {
            s.game().trace(session::Lane::command, "press " + path.text + ": " + traced);
            s.note(noted);
          };
          // The first case that fits is the only one told, from the most basic hindrance on. A
          // click on a live button that was heard and lacked no video says nothing.
          if (!pressed.clicked) {
            tell("it is not interactable or not shown; nothing happens",
                 path.text + " cannot be pressed now (not interactable or not shown); nothing happened");
          } else if (!pressed.not_live.empty()) {
            // A button that is not live yet may still have bindings of the scene that ran, so the
            // two cases get different words.
            const std::string ran =
                pressed.unheard ? "nothing listened" : "only the scene's own bindings ran";
            tell("not live yet (" + pressed.not_live + "); " + ran,
                 path.text + " is not live yet: " + pressed.not_live +
                     ", and what it adds to the click comes then; " + ran + " (frames 1, then press it)");
          } else if (pressed.unheard) {
            tell("nothing listens to its clicks",
                 path.text + ": nothing listens to its clicks; nothing happened");
          } else if (!pressed.no_video.empty()) {
            tell("no video to show (" + pressed.no_video + ")",
                 "! no rewarded video is ready, so " + path.text + " showed none: " + pressed.no_video);
          }
        };
      });

  add("slide", "slide PATH VALUE", "moves a slider or a scroll lever", [](ArgReader& in) -> Action {
    auto path = in.path("a slider or scroll lever");
    auto value = path ? in.value("the value") : std::nullopt;
    if (!value) return {};
    return [path = *path, value = *value](Session& s) {
      std::optional<Place> place = place_for(s, path);
      if (!place || !names_something(s, *place, path)) return;
      // The lever is looked for only when there is no slider, so at most one of the two is set and
      // a slider wins if both are present.
      auto* slider = component_at<platform::Slider>(*place);
      auto* lever = slider ? nullptr : component_at<platform::ScrollLever>(*place);
      if (!slider && !lever) return s.error(path.text + " is not a slider or a scroll lever");
      // Worked out after the target was found, so nothing is converted for a path that leads
      // nowhere.
      auto v = value_for(s, value, Kind::number);
      if (!v) return;
      if (slider) {
        session::slide(*slider, *v->as<float>());
      } else {
        session::slide(*lever, *v->as<float>());
      }
    };
  });

  add("type", "type PATH TEXT", "types into an input field and ends editing", [](ArgReader& in) -> Action {
    auto path = in.path("an input field");
    auto text = path ? in.one_value("the text") : std::nullopt;
    if (!text) return {};
    return [path = *path, text = *text](Session& s) {
      auto* field = component_for<platform::InputField>(s, path, "an input field");
      if (!field) return;
      // The text is worked out only once the field is known; without a value nothing is typed.
      if (auto v = value_for(s, text, Kind::text)) session::type(*field, *v->as<std::string>());
    };
  });

  add("touch", "touch PATH_A PATH_B",
      "the collider of A enters the trigger of B; both objects' components receive the contact",
      [](ArgReader& in) -> Action {
        auto a = in.path("the entering object");
        auto b = a ? in.path("the trigger's object") : std::nullopt;
        if (!b) return {};
        return [a = *a, b = *b](Session& s) {
          platform::Object* entering = object_for(s, a);
          // The trigger is looked up only when the entering object was found, so one null test
          // covers both.
          platform::Object* trigger = entering ? object_for(s, b) : nullptr;
          if (!trigger) return;
          // Both objects are checked before the contact is made, so a missing Collider on either
          // side leaves the physics untouched.
          for (platform::Object* o : {entering, trigger}) {
            if (!o->get_component<platform::Collider>()) return s.error("#" + o->name() + " has no Collider");
          }
          s.runtime().physics().enter(entering->ref(), trigger->ref());
          // Delivers the contact within the command itself; no frame has to run first.
          s.runtime().deliver_contacts();
        };
      });

  // The store saves at once when the app leaves the screen; values it cannot save are said.
  add("background", "background", "sends the app to the background", [](ArgReader&) -> Action {
    return [](Session& s) {
      s.runtime().send_to_background();
      // Asked after the app was sent away, because that is when the store saves: what is still
      // unsaved now is what that save could not write.
      if (const std::string u = s.game().unsaved(); !u.empty())
        s.error(u + "; kept in memory and tried again");
    };
  });

  add("quit", "quit", "asks the app to quit", [](ArgReader&) -> Action {
    return [](Session& s) {
      s.runtime().quit();
      // The same question after quitting, but with a graver message, since values held only in
      // memory end with the game.
      if (const std::string u = s.game().unsaved(); !u.empty())
        s.error(u + "; lost when the game ends, unless a later save works");
    };
  });

  add("timescale", "timescale X", "sets the game's time scale", [](ArgReader& in) -> Action {
    auto value = in.value("the time scale");
    if (!value) return {};
    return [value = *value](Session& s) {
      auto v = value_for(s, value, Kind::number);
      if (!v) return;
      // Written as "not at least 0" so that NaN is refused too; a test for "below 0" would let it
      // through. Exactly 0 is allowed and makes game time stand still.
      if (!(*v->as<float>() >= 0)) return s.error("the time scale cannot be below 0");
      s.runtime().time().set_time_scale(*v->as<float>());
    };
  });
  return true;
}();

// ---- Building fixtures

[[maybe_unused]] const bool fixtures = [] {
  // One loop registers both commands. `shown` is captured by value because the loop variable is
  // gone by the time a script uses them.
  for (bool shown : {true, false}) {
    add(shown ? "show" : "hide", shown ? "show PATH" : "hide PATH",
        shown ? "switches an object's own active flag on" : "switches an object's own active flag off",
        [shown](ArgReader& in) -> Action {
          auto path = in.path("an object");
          if (!path) return {};
          return [path = *path, shown](Session& s) {
            if (platform::Object* o = object_for(s, path)) o->set_active(shown);
          };
        });
  }

  add("tag", "tag PATH TEXT", "sets an object's tag", [](ArgReader& in) -> Action {
    auto path = in.path("an object");
    auto tag = path ? in.one_value("the tag") : std::nullopt;
    if (!tag) return {};
    return [path = *path, tag = *tag](Session& s) {
      platform::Object* o = object_for(s, path);
      // The tag is worked out only when the object was found, so a value in `v` also means that
      // `o` is not null.
      auto v = o ? value_for(s, tag, Kind::text) : std::nullopt;
      if (v) o->set_tag(*v->as<std::string>());
    };
  });

  add("spawn", "spawn NAME TAG [at (x, y, z)] [under PATH]",
      "creates an active object with a trigger collider and a rigid body in the active scene",
      [](ArgReader& in) -> Action {
        auto name = in.text("the new object's name");
        auto tag = name ? in.text("its tag") : std::nullopt;
        if (!tag) return {};
        std::optional<ValueExpr> at;
        std::optional<Path> under;
        // The two options are taken in this order only: `under` before `at` leaves `at` unread. An
        // option whose word is there but whose argument cannot be read refuses the command.
        if (in.take("at") && !(at = in.one_value("a position (x, y, z)"))) return {};
        if (in.take("under") && !(under = in.path("the parent"))) return {};
        return [name = *name, tag = *tag, at, under](Session& s) {
          platform::Object* parent = nullptr;
          // The parent and the position are both settled before anything is created, so a failure
          // in either leaves no half-made object in the scene.
          if (under && !(parent = object_for(s, *under))) return;
          platform::Vec3 position;
          if (at) {
            auto v = value_for(s, *at, Kind::vec3);
            if (!v) return;
            position = *v->as<platform::Vec3>();
          }
          platform::ObjectRef made = s.runtime().create_object(name, parent);
          made->set_tag(tag);
          made->set_position(position);
          // With this collider the object meets the condition of `touch`, on either side of the
          // contact.
          made->add_component<platform::Collider>()->is_trigger = true;
          made->add_component<platform::RigidBody>();
        };
      });

  add("attach", "attach PATH CLASS", "adds a component of a registered class to an object",
      [](ArgReader& in) -> Action {
        auto path = in.path("an object");
        auto cls = path ? in.text("a class") : std::nullopt;
        if (!cls) return {};
        // Looked up while the command is read, so an unknown class is refused before anything
        // runs. The action keeps the pointer to the registry's record.
        const platform::ClassInfo* info = platform::Registry::instance().find(*cls);
        // A registered class without a create function cannot be attached. It gets the same error
        // as an unknown one and is left out of the suggestions.
        if (!info || !info->create) {
          std::vector<std::string> names;
          for (const platform::ClassInfo* c : platform::Registry::instance().classes()) {
            if (c->create) names.push_back(c->name);
          }
          return in.fail("no component class \"" + *cls + "\" is registered" + did_you_mean(*cls, names)),
                 Action{};
        }
        return [path = *path, info](Session& s) {
          // create() runs inside the action, so each run attaches a new component. The two flags
          // pass on whether the class has an update and a gui method.
          if (platform::Object* o = object_for(s, path))
            o->add_component(info->create(), info->has_update, info->has_gui);
        };
      });

  add("clear", "clear events | clear log", "forgets the analytics events or the log lines seen so far",
      [](ArgReader& in) -> Action {
        auto what = in.keyword({"events", "log"});
        if (!what) return {};
        if (*what == "events") return [](Session& s) { s.game().clear_events(); };
        return [](Session& s) { s.game().clear_log(); };
      });
  return true;
}();

}  // namespace

}  // namespace script
