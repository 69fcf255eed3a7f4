// What scripts check: `expect`, `let` and the subjects they read.

#include <ostream>

#include "platform/layout.h"
#include "platform/widgets.h"
#include "script/script.h"
#include "session/game.h"

namespace script {

using namespace session;

namespace {

using platform::Kind;
using platform::Value;

// Leaves `error` empty, which is how `expect` and `let` tell a usable reading from a failed one.
// The tolerance travels with the value to `compare`, so each subject sets its own precision where
// it reads.
Reading value(Value v, Tolerance tolerance = {}) {
  Reading r;
  r.value = std::move(v);
  r.tolerance = tolerance;
  return r;
}

// Nothing is there to read now: the expectation fails.
Reading nothing(std::string why) {
  Reading r;
  // `why` must not be empty: callers test `error` before they look at `missing`, so an empty
  // reason would pass as a good reading of a default value.
  r.error = std::move(why);
  // With this flag `expect` counts a failed expectation; without it the same text goes to
  // `Session::error`, which stops a script run. `let` ignores the flag and reports both kinds as
  // errors.
  r.missing = true;
  return r;
}

// The script asks for something a path cannot give: a fault of the script.
Reading wrong(std::string why) {
  Reading r;
  r.error = std::move(why);
  return r;
}

bool add(std::string name, std::string usage, std::string summary, std::function<Reader(ArgReader&)> parse) {
  return register_subject({std::move(name), std::move(usage), std::move(summary), std::move(parse)});
}

// A subject of the form NAME PATH, read from what the path names.
using PlaceReader = std::function<Reading(const Place&, const Path&, Session&)>;
// Only `field` reads a path that names none (a kept reference whose object is gone).
bool add_path(std::string name, std::string summary, PlaceReader read, bool reads_none = false) {
  // Built before the next statement moves `name` away; the order of the two matters. For "text" it
  // gives "text PATH".
  std::string usage = name + " PATH";
  // The work is split in two. The outer lambda runs while the line is parsed and only reads the
  // path's words; the Reader it returns runs with the line. That Reader owns copies of the path
  // and of `read`, because it outlives the parsing of the line.
  return add(std::move(name), std::move(usage), std::move(summary),
             [read, reads_none](ArgReader& in) -> Reader {
               auto path = in.path("a path");
               // `in.path` has already recorded the fault, so an empty Reader is enough to tell
               // the caller that the line does not fit.
               if (!path) return {};
               return [path = *path, read, reads_none](Session& s) -> Reading {
                 // Resolved at each read and not while parsing, so the subject sees the objects
                 // and kept names as they are when the line runs.
                 Resolved r = resolve(path, s.runtime(), s.variables());
                 if (!r.ok()) return r.missing ? nothing(r.error) : wrong(r.error);
                 // Unless `reads_none` is set, the readers below can count on a place that names
                 // something.
                 if (r.place.kind == Place::Kind::none && !reads_none) return nothing(path.text + " is none");
                 return read(r.place, path, s);
               };
             });
}

// A subject read from one component class that the path names (or that is on the object it names).
template <class T>
bool add_component(std::string name, std::string summary, const char* what,
                   std::function<Value(T&, Session&)> read, Tolerance tolerance = {}) {
  // `what` is captured as a bare pointer by a reader that stays in the subject table, so it must
  // be a string literal or live as long as the table does.
  return add_path(std::move(name), std::move(summary),
                  [read, what, tolerance](const Place& place, const Path& path, Session& s) -> Reading {
                    T* c = component_at<T>(place);
                    // An object that lacks the component fails the expectation, since the path
                    // itself is good. A path to something that is not an object, such as a field
                    // of another type, is a fault of the script.
                    if (!c)
                      return place.as_object() ? nothing(path.text + " has no " + what)
                                               : wrong(path.text + " is not " + what);
                    return value(read(*c, s), tolerance);
                  });
}

bool add_object(std::string name, std::string summary, std::function<Value(platform::Object&)> read,
                Tolerance tolerance = {}) {
  // There is no "missing" case here: `add_path` has already dealt with paths that find nothing or
  // name none, so a place that is still not an object means the script named the wrong sort of
  // thing.
  return add_path(std::move(name), std::move(summary),
                  [read, tolerance](const Place& place, const Path& path, Session&) -> Reading {
                    platform::Object* o = place.as_object();
                    if (!o) return wrong(path.text + " is not an object");
                    return value(read(*o), tolerance);
                  });
}

// The material a path names: a material field, or the material of a renderer (or of the renderer on
// an object). False when the path names neither; `material` stays null for a material never used.
bool material_at(const Place& place, Session& s, const platform::Material*& material) {
  std::string name;
  // The match on the type descriptor's address is what makes the cast from the untyped `address`
  // below valid. A field of another type, or one without an address, goes on to the renderer test.
  if (place.kind == Place::Kind::field && place.address &&
      place.type == &platform::type_of<platform::MaterialRef>()) {
    name = static_cast<const platform::MaterialRef*>(place.address)->name;
  } else if (auto* r = component_at<platform::Renderer>(place)) {
    name = r->material.name;
  } else {
    return false;
  }
  // Still a success when the name is not found, because the path did name a material. The callers
  // handle the null: `texture` then reads as an empty string and `offset` as a default Vec2.
  material = s.runtime().materials().find(name);
  return true;
}

// For use after `material_at` returned false. It does not look again, but only chooses between a
// failed expectation (an object without a renderer) and a script fault (anything else).
Reading material_missing(const Place& place, const Path& path) {
  return place.as_object() ? nothing(path.text + " has no Renderer")
                           : wrong(path.text + " is not a material or a renderer");
}

// The lambda runs once, during static initialisation, and the bool exists only to trigger it.
// `checks` further down is initialised after this one, as statics of one file are set up in order,
// but its parsers look subjects up only when a line is parsed.
[[maybe_unused]] const bool built_in = [] {
  add("store", "store int|float|string KEY", "a value of the progress store", [](ArgReader& in) -> Reader {
    auto type = in.keyword({"int", "float", "string"});
    // The key is read only when the type fitted, so the first fault keeps its message. A failed
    // type leaves `key` empty too, which is why testing `key` alone covers both.
    auto key = type ? in.text("the key") : std::nullopt;
    if (!key) return {};
    return [type = *type, key = *key](Session& s) -> Reading {
      const core::ProgressStore& store = s.game().store();
      if (type == "int") return value(Value(static_cast<int>(store.get_int(key))));
      if (type == "float") return value(Value(store.get_float(key)));
      return value(Value(store.get_string(key)));
    };
  });

  add_path(
      "field", "a reflected field (PATH.size: a list's length), an object or a component",
      [](const Place& place, const Path& path, Session&) -> Reading {
        // A service is only a holder of fields here, with no value of its own to compare. A place
        // of kind none does get through to `read`, so a script can check that a kept reference is
        // gone without the "is none" failure of the other subjects.
        if (place.kind == Place::Kind::service)
          return wrong(path.text + " is a service: read one of its fields");
        return value(place.read());
      },
      true);

  add_object("active", "the object is active in the scene (it and all its parents are on)",
             [](platform::Object& o) { return Value(o.active_in_hierarchy()); });
  add_object("activeself", "the object's own active flag",
             [](platform::Object& o) { return Value(o.active_self()); });
  add_path("enabled", "a component's enabled flag, or that of the image on the object",
           [](const Place& place, const Path& path, Session&) -> Reading {
             // A component named in the path is taken whatever its class. A bare object does not
             // say which of its components is meant, so only its Image is tried after that, and
             // the message points to PATH/Class for the rest.
             if (platform::Component* c = place.as_component()) return value(Value(c->enabled()));
             if (auto* image = component_at<platform::Image>(place)) return value(Value(image->enabled()));
             return place.as_object() ? nothing(path.text + " has no Image; name the component as PATH/Class")
                                      : wrong(path.text + " is not a component");
           });
  add_component<platform::RigidBody>("kinematic", "the rigid body is kinematic", "a rigid body",
                                     [](platform::RigidBody& b, Session&) { return Value(b.is_kinematic); });

  add_path("text", "the text of a label or an input field",
           [](const Place& place, const Path& path, Session&) -> Reading {
             // The label is tried first: on an object with both a Text and an InputField this
             // reads the Text, and the field has to be named as a component.
             if (auto* t = component_at<platform::Text>(place)) return value(Value(t->text));
             if (auto* f = component_at<platform::InputField>(place)) return value(Value(f->text));
             return place.as_object() ? nothing(path.text + " has no Text or InputField")
                                      : wrong(path.text + " is not a label or an input field");
           });
  add_path("color", "the colour of a label or an image, as (r, g, b, a) or white, black, grey, yellow",
           [](const Place& place, const Path& path, Session&) -> Reading {
             // The same order as in `text`: an object with both a Text and an Image gives the
             // label's colour.
             if (auto* t = component_at<platform::Text>(place)) return value(Value(t->color));
             if (auto* i = component_at<platform::Image>(place)) return value(Value(i->color));
             return place.as_object() ? nothing(path.text + " has no Text or Image")
                                      : wrong(path.text + " is not a label or an image");
           });
  add_component<platform::Image>("sprite", "the name of an image's sprite", "an image",
                                 [](platform::Image& i, Session&) { return Value(i.sprite.name); });
  add_component<platform::Button>("interactable", "the button can be pressed", "a button",
                                  [](platform::Button& b, Session&) { return Value(b.interactable); });
  add_component<platform::Slider>("slider", "a slider's value", "a slider",
                                  [](platform::Slider& sl, Session&) { return Value(sl.value); });
  add_component<platform::ScrollLever>("lever", "a scroll lever's value", "a scroll lever",
                                       [](platform::ScrollLever& l, Session&) { return Value(l.value); });
  add_component<platform::AudioSource>(
      "playing", "the sound source is playing", "a sound source",
      [](platform::AudioSource& a, Session&) { return Value(a.is_playing()); });
  add_component<platform::AudioSource>(
      "played", "how many clips the source was asked to play once", "a sound source",
      [](platform::AudioSource& a, Session&) { return Value(a.one_shots()); });
  add_path("texture", "the name of a material's main texture (a material, or a renderer's)",
           [](const Place& place, const Path& path, Session& s) -> Reading {
             const platform::Material* m = nullptr;
             if (!material_at(place, s, m)) return material_missing(place, path);
             return value(Value(m ? m->main_texture : std::string()));
           });
  add_path("offset", "the texture offset of a material (a material, or a renderer's), as (x, y)",
           [](const Place& place, const Path& path, Session& s) -> Reading {
             const platform::Material* m = nullptr;
             if (!material_at(place, s, m)) return material_missing(place, path);
             return value(Value(m ? m->texture_offset : platform::Vec2{}));
           });
  add_object("position", "the world position (x, y, z), within 0.0001",
             [](platform::Object& o) { return Value(o.position()); }, {0.0001, false});
  // The tolerance is in degrees, and its second member is true for this subject alone; the other
  // subjects that give a tolerance pass false.
  add_object("rotation", "the world orientation as Euler angles in degrees (x, y, z), within 0.001",
             [](platform::Object& o) { return Value(o.euler_angles()); }, {0.001, true});
  add_object("scale", "the local scale (x, y, z), within 0.0001",
             [](platform::Object& o) { return Value(o.local_scale()); }, {0.0001, false});
  add("rect", "rect PATH position|size",
      "the object's rectangle on the 1920 x 1080 screen the scenes are laid out for: its top-left corner "
      "(x, y) or its size (width, height), within 0.01 pixels",
      [](ArgReader& in) -> Reader {
        // This subject takes a word after the path, so `add_path` cannot build it, and the reader
        // below repeats the checks for missing and none itself.
        auto path = in.path("a path");
        auto part = path ? in.keyword({"position", "size"}) : std::nullopt;
        if (!part) return {};
        // The keyword becomes a bool while parsing. Anything but "size" can only be "position",
        // since `keyword` lets no other word through.
        return [path = *path, size = *part == "size"](Session& s) -> Reading {
          Resolved r = resolve(path, s.runtime(), s.variables());
          if (!r.ok()) return r.missing ? nothing(r.error) : wrong(r.error);
          if (r.place.kind == Place::Kind::none) return nothing(path.text + " is none");
          platform::Object* o = r.place.as_object();
          if (!o) return wrong(path.text + " is not an object");
          // Laid out against the fixed reference screen and not the actual window, so the numbers
          // in a script do not depend on the window's size.
          const platform::Rect rect =
              platform::screen_rect(*o, {0, 0, platform::kReferenceWidth, platform::kReferenceHeight});
          // A rectangle with x 10, y 20, w 300 and h 40 reads as (10, 20) for position and (300,
          // 40) for size.
          return value(Value(size ? platform::Vec2{rect.w, rect.h} : platform::Vec2{rect.x, rect.y}),
                       {0.01, false});
        };
      });
  add_object("copies", "how many live copies were made from the template object",
             [](platform::Object& o) { return Value(o.runtime().live_copies_of(o)); });

  add("volume", "volume master | volume PATH", "the master volume, or a sound source's volume",
      [](ArgReader& in) -> Reader {
        // Tested before the path, so that the word is not read as the name of an object. This form
        // needs nothing resolved when it runs.
        if (in.take("master"))
          return [](Session& s) { return value(Value(s.runtime().audio().master_volume())); };
        auto path = in.path("master or a sound source");
        if (!path) return {};
        return [path = *path](Session& s) -> Reading {
          Resolved r = resolve(path, s.runtime(), s.variables());
          if (!r.ok()) return r.missing ? nothing(r.error) : wrong(r.error);
          auto* a = component_at<platform::AudioSource>(r.place);
          // Milder than the component subjects: whatever the path names, if no sound source is
          // found there the expectation fails and the script is not faulted.
          if (!a) return nothing(path.text + " is not a sound source");
          return value(Value(a->volume));
        };
      });

  add("count", "count tag:Tag | count copies PATH",
      "the active objects with a tag, or the live copies of one", [](ArgReader& in) -> Reader {
        // `count copies PATH` is the `copies` subject under another spelling. The word is consumed
        // here because a subject's `parse` starts after its own name, so `in` now stands at the
        // path. This relies on `copies` staying registered under that name.
        if (in.take("copies")) {
          const Subject* copies = find_subject("copies");
          return copies->parse(in);
        }
        auto path = in.path("tag:Tag or copies PATH");
        if (!path) return {};
        // Only a bare tag can be counted. A tag followed by further steps names something below a
        // tagged object, and a path with another root names no tag at all; both are refused while
        // parsing.
        if (path->root != Path::Root::tag || !path->steps.empty()) {
          // `fail` returns a bool, which the comma operator drops so that the lambda can return an
          // empty Reader.
          return in.fail("count takes tag:Tag or copies PATH"), Reader{};
        }
        return [tag = path->name](Session& s) {
          return value(Value(static_cast<int>(s.runtime().find_all_with_tag(tag).size())));
        };
      });

  // The parser reads no words: in `expect timescale == 1` the rest, `== 1`, is left for `expect`
  // to read. `scene` and `quit` work the same way.
  add("timescale", "timescale", "the game's time scale", [](ArgReader&) -> Reader {
    return [](Session& s) { return value(Value(s.runtime().time().time_scale())); };
  });
  add("scene", "scene", "the active scene's name", [](ArgReader&) -> Reader {
    return [](Session& s) { return value(Value(s.runtime().active_scene())); };
  });
  add("quit", "quit", "the application was asked to quit", [](ArgReader&) -> Reader {
    return [](Session& s) { return value(Value(s.runtime().device().quit_requested())); };
  });
  return true;
}();

// expect log [error] TEXT, expect no log [error] TEXT.
Action expect_log(ArgReader& in, bool wanted) {
  const bool errors_only = in.take("error");
  auto text = in.text("the line's text");
  if (!text) return {};
  // Built once while parsing, in the form the script uses: with `wanted` false and `errors_only`
  // true it starts with "no log error ", then the quoted text.
  std::string expected =
      std::string(wanted ? "" : "no ") + "log " + (errors_only ? "error " : "") + in_quotes(*text);
  // The init-capture replaces the optional of the same name with a plain string, while `[=]`
  // copies the two flags and `expected`. The action therefore holds nothing that belongs to the
  // parser.
  return [=, text = *text](Session& s) {
    // Goes through all of `log_lines()`, not only what the last command wrote. The whole text has
    // to match; a part of a line does not count.
    const auto& lines = s.game().log_lines();
    bool found = false;
    for (const auto& l : lines)
      found = found || (l.text == text && (!errors_only || l.level == platform::LogLevel::error));
    // One test for both forms: a wanted line that was found, or an unwanted one that was not. Past
    // this point the two disagree, so with `wanted` false the line must have been written.
    if (found == wanted) return s.expectation(true, expected, "");
    if (!wanted) return s.expectation(false, expected, "the line was written");
    std::string got = "no such line";
    if (!lines.empty()) got += " (the last line: " + in_quotes(lines.back().text) + ")";
    s.expectation(false, expected, got);
  };
}

// Used for both sides of a failure message, so that they can be compared by eye: names A and B
// give "A" "B", and an empty list gives the word none instead of a blank.
std::string sequence(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + in_quotes(n);
  return out;
}

Action expect_events(ArgReader& in) {
  auto sink = in.keyword({"engine", "service"});
  if (!sink) return {};
  // Every word left is an event name, so no comparison or other argument can follow. With no
  // names, as in `expect events engine`, the list stays empty and the check holds only when there
  // are no events.
  std::vector<std::string> names;
  while (!in.at_end()) names.push_back(in.next("an event name")->text);
  const Sink which = *sink == "engine" ? Sink::engine : Sink::service;
  const std::string expected = "events " + *sink + " " + sequence(names);
  return [=](Session& s) {
    const std::vector<std::string> got = s.game().events(which);
    // The lists must be equal in names, order and length: expecting A B fails when the game has A
    // B C.
    s.expectation(got == names, expected, sequence(got));
  };
}

Action expect_opened(ArgReader& in) {
  auto text = in.text("an address");
  if (!text) return {};
  return [text = *text](Session& s) {
    // Unlike `expect events`, one match anywhere in the list is enough, and the order and the
    // other entries do not matter. A failure prints the whole list.
    const std::vector<std::string> opened = s.game().opened();
    const bool found = std::find(opened.begin(), opened.end(), text) != opened.end();
    s.expectation(found, "opened " + in_quotes(text),
                  opened.empty() ? "nothing opened" : "opened " + sequence(opened));
  };
}

[[maybe_unused]] const bool checks = [] {
  register_command({"expect",
                    "expect SUBJECT OP VALUE | expect log [error] TEXT | expect no log [error] TEXT | "
                    "expect events engine|service NAME... | expect opened TEXT",
                    "checks the game; OP is one of == != < <= > >=",
                    [](ArgReader& in) -> Action {
                      // The forms of `expect` itself are taken before the subject table is
                      // consulted, so a subject registered as log, no, events or opened could not
                      // be reached from here.
                      if (in.take("log")) return expect_log(in, true);
                      if (in.take("no")) {
                        if (!in.take("log")) return in.fail("expected log after no"), Action{};
                        return expect_log(in, false);
                      }
                      if (in.take("events")) return expect_events(in);
                      if (in.take("opened")) return expect_opened(in);
                      // Taken before `parse_subject` consumes the words, because it serves as the
                      // "expected" part of the message when the line runs.
                      const std::string written = in.rest_text();
                      static constexpr std::string_view kOwnForms[] = {"log", "no log", "events", "opened"};
                      Reader read = parse_subject(in, kOwnForms);
                      if (!read) return {};
                      // Each subject's parser has to stop right after its own arguments, as the
                      // next word must be the operator and everything after that is the value.
                      const Word* op_word = in.next("a comparison (== != < <= > >=)");
                      if (!op_word) return {};
                      auto op = parse_compare_op(*op_word);
                      if (!op)
                        return in.fail("expected a comparison (== != < <= > >=), got " + op_word->written()),
                               Action{};
                      auto expected = in.value("the value to compare with");
                      if (!expected) return {};
                      return [read, op = *op, expected = *expected, written](Session& s) {
                        Reading r = read(s);
                        if (!r.error.empty()) {
                          // Something that is not there now fails this one expectation, with the
                          // reason as what was got. Other reasons are errors.
                          if (r.missing) return s.expectation(false, written, r.error);
                          return s.error(r.error);
                        }
                        // The written value is worked out only now, so it can use names kept by
                        // earlier lines. That can fail as well, which is why the outcome gets the
                        // same split into missing and error as the reading.
                        Outcome o = compare(r.value, op, expected, r.tolerance, s.runtime(), s.variables());
                        if (!o.error.empty()) {
                          if (o.missing) return s.expectation(false, written, o.error);
                          return s.error(o.error);
                        }
                        // The text alone does not tell what a kept name stood for. If $before
                        // holds 5, `store int coins == $before` is shown with " (5)" after it.
                        const std::string shown = expected.uses_variables()
                                                      ? written + " (" + describe_value(o.expected) + ")"
                                                      : written;
                        s.expectation(o.held, shown, describe_value(r.value));
                      };
                    },
                    false});

  register_command(
      {"let", "let NAME SUBJECT | let NAME PATH",
       "keeps a subject's value, or a reference to what PATH names, as $NAME",
       [](ArgReader& in) -> Action {
         const Word* name = in.next("a name");
         if (!name) return {};
         // A reference into the words of the line, good only while parsing. Both actions below
         // capture `n` by value and so hold their own copy of the string.
         const std::string& n = name->text;
         // `hp2` and `_hp` pass, while `2hp`, `my-hp` and a quoted name do not. The test for empty
         // must come before `n[0]`, and the cast is needed because `isdigit` is undefined for
         // negative characters.
         if (name->any_quoted || n.empty() || std::isdigit(static_cast<unsigned char>(n[0])) ||
             n.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                 std::string::npos) {
           return in.fail("a kept name is letters, digits and _, got " + name->written()), Action{};
         }
         // Only peeked at, since `parse_subject` and `in.path` both read this word themselves.
         const Word* next = in.peek();
         Action action;
         // A subject's name wins over a path spelled the same; quoting the word sends it to the
         // path branch.
         if (next && !next->any_quoted && find_subject(next->text)) {
           Reader read = parse_subject(in);
           if (!read) return {};
           action = [read, n](Session& s) {
             Reading r = read(s);
             // There is no expectation to fail here, so even a reading that is merely missing is
             // an error. The variable keeps whatever it held before.
             if (!r.error.empty()) return s.error("cannot keep $" + n + ": " + r.error);
             // Only the value is kept; the subject's tolerance is dropped.
             s.variables()[n] = r.value;
           };
         } else {
           auto path = in.path("a subject or a path");
           if (!path) return {};
           action = [path = *path, n](Session& s) {
             std::optional<Place> place = place_for(s, *&path);
             // `place_for` has already reported the fault.
             if (!place) return;
             Value v = place->read();
             // A field is kept only when it holds a reference to an object or a component. A
             // number or a text is refused, and the message gives the `field` form that does keep
             // it. `type` is looked at only for places that are fields.
             if (place->kind == Place::Kind::field &&
                 !(place->type->kind == Kind::object || place->type->kind == Kind::component)) {
               return s.error("let " + n + " " + path.text +
                              " keeps objects and components; keep a field's value with let " + n +
                              " field " + path.text);
             }
             // What remains to be kept is an object, a component, a reference field, or none: an
             // empty reference passes both tests, so `let` can keep it.
             if (place->kind == Place::Kind::service || place->kind == Place::Kind::value) {
               return s.error(path.text + " is not an object or a component");
             }
             s.variables()[n] = v;
           };
         }
         // Done while parsing, so that later lines can use $NAME before anything has run. It is
         // reached only once the name and its source were read without a fault. If the action
         // fails when it runs, the name is still known to the parser although this line gave it no
         // value.
         in.scope().kept.insert(n);
         return action;
       },
       false});
  return true;
}();

}  // namespace

}  // namespace script
