/*
 * Checks how scene JSON becomes live objects: text is compiled, the compiled scene is planned, and
 * the runtime builds objects from the plan. The first tests work on texts in memory, read loaded
 * fields back through reflection, compare the two JSON readers and the serialized form, and pin
 * the fault messages. The SceneDirectory tests run a library over files in a temporary directory,
 * to show when a file is read again, shared through a cache or replaced by its shipped form. What
 * is shipped is set for the whole process, so the tests that set it clear it at their end.
 */
#include "session/scene_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../temp_dir.h"
#include "app/probe.h"
#include "platform/layout.h"
#include "platform/reflect.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

using namespace platform;
using session::SceneCache;
using session::SceneLibrary;

namespace {

// Registers a scene built from JSON text under `name`.
void add_scene(Runtime& rt, const std::string& name, const std::string& json) {
  // Compiles once and keeps the result in the closure, while the plan is made anew at each load.
  // Faults found in compiling therefore reach the log only when the scene is loaded, under the
  // file name made here.
  auto compiled = SceneLibrary::compile(json, name + ".json");
  rt.register_scene(name, -1, [compiled](Runtime& r) { return SceneLibrary::plan(compiled, r.log()); });
}

// Wraps the fields of a single probe on an object "P". `fields` goes between the braces of a JSON
// object, and `more_objects` must bring its own leading comma, as kOthers does.
std::string one_probe(const std::string& fields, const std::string& more_objects = "") {
  return R"({"objects": [{"name": "P", "components": [{"class": "Probe", "fields": {)" + fields + "}}]}" +
         more_objects + "]}";
}

// Targets for references: "B" carries a Text, so it can fill a component field, while "C" has no
// components and serves both as a missing-component fault and as an empty place for a fresh probe.
const char* const kOthers = R"(,
  {"name": "B", "components": [{"class": "Text", "fields": {"text": "b"}}, {"class": "Slider"}]},
  {"name": "C"})";

// Objects O0 to O(n-1), each the parent of the next; listed from the root, or from the deepest.
std::string chain(int n, bool from_root = true) {
  // With n = 3 the deepest-first order lists O2, O1, O0, so each child names a parent that the
  // reader has not met yet. The Probe on each object lets a test count starts, disables and
  // destructions along the chain.
  std::string json = R"({"objects": [)";
  for (int k = 0; k < n; ++k) {
    const int i = from_root ? k : n - 1 - k;
    json += std::string(k ? "," : "") + R"({"name": "O)" + std::to_string(i) + '"';
    // O0 is the root and gets no parent, whichever end the list starts from.
    if (i > 0) json += R"(, "parent": "O)" + std::to_string(i - 1) + '"';
    json += R"(, "components": [{"class": "Probe"}]})";
  }
  return json + "]}";
}

// Gives null both when no such object exists and when it has no Probe, so callers that dereference
// it rely on the scene having loaded.
Probe* probe_on(Runtime& rt, const char* name = "P") {
  Object* o = rt.find(name).get();
  return o ? o->get_component<Probe>() : nullptr;
}

// Every kind of field, from scene data through reflection and back: the value read after loading,
// and after writing that value into a fresh probe.
TEST(SceneData, EveryFieldTypeRoundTripsThroughReflection) {
  // `read` is the value as describe() prints it, which shows what the field really holds:
  // 0.70000005 comes back as 0.700000048, the nearest float, and a three-number tint gains alpha
  // 1. The count is the lowest 32-bit integer.
  struct Case {
    const char* field;
    const char* json;
    const char* read;
  } cases[] = {
      {"flag", "true", "true"},
      {"count", "-2147483648", "-2147483648"},
      {"speed", "0.70000005", "0.700000048"},
      {"label", R"("a \"quoted\" text")", R"("a "quoted" text")"},
      {"tint", R"("yellow")", "(1, 0.921568632, 0.0156862754, 1)"},
      {"tint", "[0.25, 0.5, 0.75]", "(0.25, 0.5, 0.75, 1)"},
      {"offset", "[1.5, -2]", "(1.5, -2)"},
      {"spot", "[1, 2, 3]", "(1, 2, 3)"},
      {"target", R"("B")", "#B"},
      {"target", "null", "none"},
      {"label_text", R"("B")", "#B/Text"},
      {"icon", R"("star")", R"("star")"},
      {"skin", R"("wood")", R"("wood")"},
      {"clip", R"("beep")", R"("beep")"},
      {"material", R"("Road")", R"("Road")"},
      {"on_done", R"([{"target": "P", "op": "add", "args": [5]}, {"target": "P", "op": "say"}])",
       R"([{target: #P/Probe, op: "add", args: [5]}, {target: #P/Probe, op: "say", args: []}])"},
      {"numbers", "[3, 1, 2]", "[3, 1, 2]"},
      {"names", R"(["x", ""])", R"(["x", ""])"},
      {"objects", R"(["B", null, "C"])", "[#B, none, #C]"},
      {"entries", R"([{"label": "l", "price": 5, "marks": [1, 2]}])",
       R"([{label: "l", price: 5, marks: [1, 2]}])"},
      {"entry", R"({"price": 7})", R"({label: "", price: 7, marks: []})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.json);
    Runtime rt;
    // The other objects are added to each case, needed or not, so that references to "B" and "C"
    // resolve.
    add_scene(rt, "s", one_probe("\"" + std::string(c.field) + "\": " + c.json, kOthers));
    ASSERT_TRUE(rt.load_scene_now("s"));
    Probe* probe = probe_on(rt);
    ASSERT_NE(probe, nullptr);
    const ClassInfo* info = Registry::instance().find("Probe");
    const MemberInfo* field = info->field(c.field);
    ASSERT_NE(field, nullptr);
    // Goes through the registry and not through the member itself, so a field registered with the
    // wrong type or accessor fails here.
    const Value read = field->type->read(field->access(probe));
    EXPECT_EQ(describe(read), c.read);

    // A probe that scene data never touched: the value it shows afterwards can only come from the
    // write below.
    Probe* copy = rt.find("C")->add_component<Probe>();
    std::string why;
    ASSERT_TRUE(field->type->write(field->access(copy), read, &why)) << why;
    EXPECT_EQ(describe(field->type->read(field->access(copy))), c.read);
  }
}

TEST(SceneData, ObjectsTakeTheirPropertiesAndHierarchy) {
  Runtime rt;
  // "Child" comes before its "Root", so parents must be resolved after all names are known.
  add_scene(rt, "s", R"({"objects": [
    {"name": "Child", "parent": "Root", "tag": "Player", "position": [0, 1, 0], "scale": [2, 2, 2]},
    {"name": "Root", "position": [10, 0, 0], "rotation": [0, 90, 0]},
    {"name": "Off", "active": false, "components": [{"class": "Probe", "enabled": false}]}]})");
  ASSERT_TRUE(rt.load_scene_now("s"));
  Object* root = rt.find("Root").get();
  Object* child = rt.find("Child").get();
  ASSERT_TRUE(root && child);
  EXPECT_EQ(child->parent().get(), root);
  EXPECT_EQ(root->child(0).get(), child);
  EXPECT_EQ(child->tag(), "Player");
  EXPECT_EQ(child->local_scale(), (Vec3{2, 2, 2}));
  // The child's local offset (0, 1, 0) lies on the axis of the root's 90 degree turn and is not
  // moved by it, so its world position is (10, 1, 0). The tolerance allows for the rotation's
  // float arithmetic.
  EXPECT_NEAR(child->position().x, 10, 1e-5);
  EXPECT_NEAR(child->position().y, 1, 1e-5);
  EXPECT_NEAR(root->euler_angles().y, 90, 1e-3);
  Object* off = rt.find("Off").get();
  EXPECT_FALSE(off->active_self());
  Probe* probe = off->get_component<Probe>();
  // Disabled in the scene data as a component of its own, apart from its object being inactive.
  EXPECT_FALSE(probe->enabled());
  EXPECT_EQ(probe->created, 0);  // its object was never active
}

// A widget's rect: the members given over the defaults, none without one; the same whichever reader
// reads the file (a key given twice sends it to nlohmann's), and copied with the object.
TEST(SceneData, RectsReadTheSameThroughBothReaders) {
  // "Full" is stretched with a negative size that still leaves 1920 - 1900 = 20 by 1080 - 1000 =
  // 80, so it is no fault. "Point" has an empty rect and "Free" none, which must stay different.
  const std::string objects = R"(
    {"name": "Panel", "rect": {"size": [1000, 600]}},
    {"name": "Bar", "parent": "Panel", "rect": {"anchor_min": [0, 1], "anchor_max": [1, 1], "pivot": [0.5, 1],
                                                "position": [0, -20], "size": [-40, 100]}},
    {"name": "Full", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size": [-1900, -1000]}},
    {"name": "Point", "rect": {}},
    {"name": "Free"}]})";
  // The extra object "D" has a repeated tag, which sends the whole text to the other reader; the
  // objects checked below are the same in both passes.
  for (bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "nlohmann's reader" : "simdjson's reader");
    Runtime rt;
    add_scene(rt, "s",
              std::string(R"({"objects": [)") + (twice ? R"({"name": "D", "tag": "a", "tag": "b"},)" : "") +
                  objects);
    ASSERT_TRUE(rt.load_scene_now("s"));
    EXPECT_EQ(rt.find("Panel")->rect, (RectLayout{.size = {1000, 600}}));
    EXPECT_EQ(rt.find("Bar")->rect, (RectLayout{.anchor_min = {0, 1},
                                                .anchor_max = {1, 1},
                                                .pivot = {0.5f, 1},
                                                .position = {0, -20},
                                                .size = {-40, 100}}));
    EXPECT_EQ(rt.find("Full")->rect,
              (RectLayout{.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {-1900, -1000}}));
    // An empty rect is still a rect, with the defaults for all members; leaving the key out gives
    // none at all.
    EXPECT_EQ(rt.find("Point")->rect, RectLayout{});
    EXPECT_FALSE(rt.find("Free")->rect);
    const Rect screen{0, 0, kReferenceWidth, kReferenceHeight};
    // "Panel" is centred: x from 460 to 1460, y from 240 to 840. "Bar" spans its width less 40, so
    // 960 wide from 480. Its pivot is its top edge, 20 below the panel's top at 820, and with a
    // height of 100 it starts at 720.
    EXPECT_EQ(screen_rect(*rt.find("Bar").get(), screen), (Rect{480, 720, 960, 100}));
  }
}

// Texts that the fast reader leaves to nlohmann's: a key given twice (the last one holds) and
// escaped surrogate pairs; and a malformed one, reported in nlohmann's words.
TEST(SceneData, TextsReadAsNlohmannReadsThem) {
  Runtime rt;
  // Repeats a key at two levels, in an object's properties and in a component's fields, as each is
  // read on its own.
  add_scene(rt, "twice", R"({"objects": [{"name": "P", "tag": "one", "tag": "two",
    "components": [{"class": "Probe", "fields": {"count": 1, "count": 2}}]}]})");
  ASSERT_TRUE(rt.load_scene_now("twice"));
  EXPECT_EQ(rt.find("P")->tag(), "two");
  EXPECT_EQ(probe_on(rt)->count, 2);
  add_scene(rt, "escaped", one_probe(R"("label": "car \ud83d\ude97 \u00e9")"));
  ASSERT_TRUE(rt.load_scene_now("escaped"));
  EXPECT_EQ(probe_on(rt)->label, "car \xF0\x9F\x9A\x97 \xC3\xA9");
  // Half of a surrogate pair names no character, so the whole text is malformed and the scene
  // loaded before stays active.
  add_scene(rt, "lone", one_probe(R"("label": "\ud83d")"));
  EXPECT_FALSE(rt.load_scene_now("lone"));
  EXPECT_EQ(rt.active_scene(), "escaped");
  ASSERT_FALSE(rt.log().lines().empty());
  // The column can be counted: the text up to the label's value takes 81 characters, its opening
  // quote is the 82nd, the six of the escape follow, and the closing quote, where the second half
  // should have begun, is the 89th. A change to the text in one_probe moves it.
  EXPECT_EQ(rt.log().lines().back().text,
            "lone.json: malformed JSON: parse error at line 1, column 89: syntax error while parsing value - "
            "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: "
            "'\"\\ud83d\"'");
}

// The two readers. Every shipped and test scene and template is read by simdjson, and nlohmann reads
// it the same. A text that simdjson does not take (a key given twice, an escaped surrogate, an
// integer beyond 64 bits, a fault) is read by nlohmann, as nlohmann alone reads it.
TEST(SceneData, BothReadersReadTheSameScenes) {
  // Forces the second reader; compile() without this argument tries simdjson first. Both sides use
  // the same file name because same() takes it into account.
  const auto nlohmann = [](const std::string& text, bool is_template = false) {
    return SceneLibrary::compile(text, "f.json", is_template, SceneLibrary::Reader::nlohmann);
  };
  // Reads the source tree itself, so the four directories must exist where the program was built
  // from: a directory iterator throws on a missing one.
  const std::filesystem::path source = DRIVE_SOURCE_DIR;
  int files = 0;
  for (const char* dir : {"scenes", "scenes/templates", "tests/scenes", "tests/scenes/templates"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / dir)) {
      // The iterator does not descend, and "templates" itself, met inside "scenes", has no .json
      // extension and is passed over here.
      if (entry.path().extension() != ".json") continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Templates are compiled with a flag of their own, and their directory is the only thing
      // that marks them.
      const bool is_template = std::string(dir).ends_with("templates");
      const auto read = SceneLibrary::compile(text, "f.json", is_template);
      // Checked apart from the comparison below: a text quietly left to the second reader would
      // compare equal to itself and prove nothing.
      EXPECT_TRUE(SceneLibrary::read_fast(*read));
      EXPECT_TRUE(SceneLibrary::faults(*read).empty());
      EXPECT_TRUE(SceneLibrary::same(*read, *nlohmann(text, is_template)));
      ++files;
    }
  }
  // Guards against a loop that found nothing to compare and so passed empty.
  EXPECT_GE(files, 6);
  // Numbers of every kind that simdjson holds: negative, beyond int64 (a float field), fractional.
  const std::string numbers =
      one_probe(R"("count": -3, "speed": 18446744073709551615, "offset": [-0.25, 1e3])");
  // The speed is 2^64 - 1, too large for a signed 64-bit integer but not for an unsigned one, so
  // the fast reader still holds it.
  EXPECT_TRUE(SceneLibrary::read_fast(*SceneLibrary::compile(numbers, "f.json")));
  EXPECT_TRUE(SceneLibrary::same(*SceneLibrary::compile(numbers, "f.json"), *nlohmann(numbers)));

  // The repeated key comes both next to its first use and with other keys between, so a check of
  // neighbours alone would miss one. The wrong type in the last text is well-formed JSON; it shows
  // that a fault also hands the text over.
  for (const std::string& text :
       {one_probe(R"("count": 1, "count": 2)"),
        one_probe(R"("count": 1, "speed": 2, "label": "x", "count": 3)"),
        std::string(R"({"objects": [{"name": "P", "tag": "a", "active": true, "tag": "b"}]})"),
        one_probe(R"("label": "\ud83d\ude97")"), one_probe(R"("speed": 123456789012345678901234567890)"),
        one_probe(R"("count": "one")")}) {
    SCOPED_TRACE(text);
    const auto read = SceneLibrary::compile(text, "f.json");
    EXPECT_FALSE(SceneLibrary::read_fast(*read));
    // Holds for the text with a fault too, so the result must not depend on which reader was tried
    // first.
    EXPECT_TRUE(SceneLibrary::same(*read, *nlohmann(text)));
  }
  // A float one bit apart, its sign, one more object: not the same.
  const std::string base = one_probe(R"("speed": 0.1)", kOthers);
  EXPECT_TRUE(SceneLibrary::same(*SceneLibrary::compile(base, "f.json"), *nlohmann(base)));
  for (const std::string& text :
       {one_probe(R"("speed": 0.10000001)", kOthers),
        one_probe(R"("speed": 0.1)", kOthers + std::string(R"(, {"name": "D"})"))}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(
        SceneLibrary::same(*SceneLibrary::compile(base, "f.json"), *SceneLibrary::compile(text, "f.json")));
  }
  // The two zeros are equal under ==, so same() must tell floats apart by more than that.
  EXPECT_FALSE(SceneLibrary::same(*SceneLibrary::compile(one_probe(R"("speed": 0.0)"), "f.json"),
                                  *SceneLibrary::compile(one_probe(R"("speed": -0.0)"), "f.json")));
  // Bindings that differ in their target, operation or arguments, or in how many there are.
  const std::string more = kOthers + std::string(R"(, {"name": "D", "components": [{"class": "Probe"}]})");
  const std::string bound = one_probe(R"("on_done": [{"target": "P", "op": "add", "args": [5]}])", more);
  EXPECT_TRUE(SceneLibrary::same(*SceneLibrary::compile(bound, "f.json"), *nlohmann(bound)));
  // Each text changes one thing against `bound`: the argument, the operation, the target and the
  // number of bindings.
  for (const char* other :
       {R"([{"target": "P", "op": "add", "args": [6]}])", R"([{"target": "P", "op": "bump"}])",
        R"([{"target": "D", "op": "add", "args": [5]}])",
        R"([{"target": "P", "op": "add", "args": [5]}, {"target": "P", "op": "bump"}])"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(SceneLibrary::same(
        *SceneLibrary::compile(bound, "f.json"),
        *SceneLibrary::compile(one_probe(std::string(R"("on_done": )") + other, more), "f.json")));
  }
}

// The compiled form that drive ships its scenes in reads back as the scene it was made of, for every
// shipped and test scene and for every kind of field; cut short or marred, it reads as nothing.
TEST(SceneData, TheCompiledFormReadsBackAsItsScene) {
  // Pairs each text with whether it is a template, since that must be passed again when the form
  // is read back.
  std::vector<std::pair<std::string, bool>> texts;
  const std::filesystem::path source = DRIVE_SOURCE_DIR;
  for (const char* dir : {"scenes", "scenes/templates", "tests/scenes", "tests/scenes/templates"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / dir)) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path());
      texts.emplace_back(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                         std::string(dir).ends_with("templates"));
    }
  }
  // Goes in last on purpose: the checks after the loop take the final entry, and they need a scene
  // that holds a class, a component field and an operation by name.
  texts.emplace_back(one_probe(R"("flag": true, "count": -3, "speed": 0.1, "label": "t\u00e9xt",
      "tint": "yellow", "offset": [1.5, -2], "spot": [1, 2, 3], "target": "B", "label_text": "B",
      "icon": "star", "skin": "wood", "clip": "beep", "material": "Road",
      "on_done": [{"target": "P", "op": "add", "args": [5]}], "numbers": [3, 1, 2], "names": ["x", ""],
      "objects": ["B", null, "C"], "entries": [{"label": "l", "price": 5, "marks": [1, 2]}],
      "entry": {"price": 7})",
                               kOthers),
                     false);
  for (const auto& [text, is_template] : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    const auto scene = SceneLibrary::compile(text, "f.json", is_template);
    // Only a scene without faults is serialized. The message after the check is evaluated only
    // when it fails, so front() is not called on an empty list.
    ASSERT_TRUE(SceneLibrary::faults(*scene).empty()) << SceneLibrary::faults(*scene).front();
    const std::string form = SceneLibrary::serialize(*scene);
    const auto back = SceneLibrary::deserialize(form, "f.json", is_template);
    ASSERT_TRUE(back);
    EXPECT_TRUE(SceneLibrary::same(*back, *scene));
    // The file name comes from the caller and not from the form, and it counts in the comparison:
    // the same bytes read under another name make a different scene.
    EXPECT_FALSE(SceneLibrary::same(*SceneLibrary::deserialize(form, "g.json", is_template), *scene));
  }
  // Every shorter form, and one with a byte past its end, is none.
  const std::string form = SceneLibrary::serialize(*SceneLibrary::compile(texts.back().first, "f.json"));
  // Tries each proper prefix, the empty one included, so a cut may fall inside a length, a name or
  // a number, or between two records.
  for (size_t n = 0; n < form.size(); ++n)
    EXPECT_FALSE(SceneLibrary::deserialize(form.substr(0, n), "f", false));
  // Bytes left over are refused as well: the form must be used up exactly.
  EXPECT_FALSE(SceneLibrary::deserialize(form + '\0', "f", false));
  // A class, a field or an operation this program does not have.
  for (const char* name : {"Probe", "label_text", "add"}) {
    SCOPED_TRACE(name);
    std::string marred = form;
    // The name stands in the form as plain text. Changing one letter keeps the length and all
    // offsets as they were, so only the lookup of the name can fail.
    const size_t at = marred.find(name);
    ASSERT_NE(at, std::string::npos);
    marred[at] = 'Q';
    EXPECT_FALSE(SceneLibrary::deserialize(marred, "f", false));
  }
}

// Each kind of fault: the message names file, object and field; the scene does not load at all and
// the one already loaded stays with its objects.
TEST(SceneData, EachFaultIsReportedAndTheCurrentSceneStays) {
  // One text with one fault. The messages carry worked values: in the last case "Group" has no
  // rect, so "Inset" is measured against "Panel", and 400 - 500 and 300 - 400 leave -100 by -100.
  struct Case {
    const char* what;
    std::string json;
    // Compared in full, so a change in wording shows up here. The chain of kMaxDepth + 1 objects
    // names "O10000" because the names count from 0 and the object past the limit is the last.
    const char* line;
    // Set where the rest of the line is the JSON parser's own wording, which the test leaves open.
    bool prefix = false;
  } cases[] = {
      {"malformed JSON", R"({"objects": [)", "bad.json: malformed JSON: parse error at line 1, column 14",
       true},
      {"number beyond double range", one_probe(R"("speed": 1e400)"),
       "bad.json: malformed JSON: number overflow parsing '1e400'"},
      {"not an object", "[1]", R"(bad.json: expected a JSON object with "objects")"},
      {"unknown class", R"({"objects": [{"name": "A", "components": [{"class": "Nope"}]}]})",
       R"(bad.json: object "A": field "class": unknown class "Nope")"},
      {"unknown field", one_probe(R"("nope": 1)"),
       R"(bad.json: object "P": field "nope": Probe has no field "nope")"},
      {"unknown operation", one_probe(R"("on_done": [{"target": "P", "op": "nope"}])"),
       R"(bad.json: object "P": field "on_done[0].op": no component of object "P" has an operation "nope")"},
      {"unknown operation of a class",
       one_probe(R"("on_done": [{"target": "P", "class": "Probe", "op": "nope"}])"),
       R"(bad.json: object "P": field "on_done[0].op": Probe has no operation "nope")"},
      {"wrong number of arguments", one_probe(R"("on_done": [{"target": "P", "op": "add", "args": [1, 2]}])"),
       R"(bad.json: object "P": field "on_done[0].args": add takes 1 argument(s), got 2)"},
      {"wrong argument type", one_probe(R"("on_done": [{"target": "P", "op": "add", "args": ["x"]}])"),
       R"(bad.json: object "P": field "on_done[0].args[0]": expected an integer, got "x")"},
      {"wrong type", one_probe(R"("count": "x")"),
       R"(bad.json: object "P": field "count": expected an integer, got "x")"},
      {"a float for an int", one_probe(R"("count": 1.5)"),
       R"(bad.json: object "P": field "count": expected an integer, got 1.5)"},
      {"too big an int", one_probe(R"("count": 2147483648)"),
       R"(bad.json: object "P": field "count": the integer 2147483648 does not fit in 32 bits)"},
      {"wrong type in a list", one_probe(R"("numbers": [1, true])"),
       R"(bad.json: object "P": field "numbers[1]": expected an integer, got true)"},
      {"unknown record member", one_probe(R"("entry": {"cost": 1})"),
       R"(bad.json: object "P": field "entry": ProbeEntry has no member "cost")"},
      {"colour out of range", one_probe(R"("tint": [255, 0, 0])"),
       R"(bad.json: object "P": field "tint": colour channels go from 0 to 1, got [255,0,0])"},
      {"unknown colour name", one_probe(R"("tint": "pink")"),
       R"(bad.json: object "P": field "tint": expected a colour: [r, g, b, a], [r, g, b] or "white", "black", "grey", "yellow", got "pink")"},
      {"missing object", one_probe(R"("target": "Ghost")"),
       R"(bad.json: object "P": field "target": no object "Ghost" in this file)"},
      {"missing component", one_probe(R"("label_text": "C")", kOthers),
       R"(bad.json: object "P": field "label_text": object "C" has no Text)"},
      {"duplicate name", R"({"objects": [{"name": "A"}, {"name": "A"}]})",
       R"(bad.json: object "A": field "name": another object of this file has the same name)"},
      {"no name", R"({"objects": [{"tag": "x"}]})",
       R"(bad.json: objects[0]: field "name": an object needs a name)"},
      {"missing parent", R"({"objects": [{"name": "A", "parent": "X"}]})",
       R"(bad.json: object "A": field "parent": no object "X" in this file)"},
      {"parent cycle", R"({"objects": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}]})",
       R"(bad.json: object "A": field "parent": the parents form a cycle)"},
      {"unknown property", R"({"objects": [{"name": "A", "colour": 1}]})",
       R"(bad.json: object "A": field "colour": unknown property)"},
      {"bad position", R"({"objects": [{"name": "A", "position": [1, 2]}]})",
       R"(bad.json: object "A": field "position": expected a vector [x, y, z], got [1,2])"},
      {"a number beyond the float range", one_probe(R"("speed": 1e39)"),
       R"(bad.json: object "P": field "speed": the number 1e+39 is beyond the range of a float)"},
      {"a vector beyond the float range", R"({"objects": [{"name": "A", "position": [1e300, 0, 0]}]})",
       R"(bad.json: object "A": field "position": a number of [1e+300,0,0] is beyond the range of a float)"},
      {"a price below 0", one_probe(R"("entries": [{"label": "a", "price": -2147483648}])"),
       R"(bad.json: object "P": field "entries[0].price": -2147483648 is out of range (0 or more))"},
      {"a deeply nested value of the wrong type",
       one_probe(R"("count": )" + std::string(100000, '[') + std::string(100000, ']')),
       R"(bad.json: object "P": field "count": expected an integer, got [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[...)"},
      {"a hierarchy too deep", chain(SceneLibrary::kMaxDepth + 1),
       R"(bad.json: object "O10000": field "parent": objects nest at most 10000 deep, and this one is deeper)"},
      {"bad build index", R"({"build_index": "one", "objects": []})",
       R"(bad.json: field "build_index": expected a build position (0, 1, 2...), got "one")"},
      {"a rect that is not an object", R"({"objects": [{"name": "A", "rect": [0, 0]}]})",
       R"(bad.json: object "A": field "rect": expected an object of anchor_min, anchor_max, pivot, position and size, got [0,0])"},
      {"an unknown member of a rect", R"({"objects": [{"name": "A", "rect": {"sise": [1, 2]}}]})",
       R"(bad.json: object "A": field "rect": a rect has no member "sise" (it has anchor_min, anchor_max, pivot, position and size))"},
      {"a rect's member not a 2-vector", R"({"objects": [{"name": "A", "rect": {"size": [1, 2, 3]}}]})",
       R"(bad.json: object "A": field "rect.size": expected a vector [x, y], got [1,2,3])"},
      {"a rect's number beyond the float range",
       R"({"objects": [{"name": "A", "rect": {"position": [1e39, 0]}}]})",
       R"(bad.json: object "A": field "rect.position": a number of [1e+39,0] is beyond the range of a float)"},
      {"an anchor outside 0..1", R"({"objects": [{"name": "A", "rect": {"anchor_max": [1.5, 1]}}]})",
       R"(bad.json: object "A": field "rect.anchor_max": anchors and the pivot go from 0 to 1, got [1.5,1])"},
      {"a pivot outside 0..1", R"({"objects": [{"name": "A", "rect": {"pivot": [-0.5, 0]}}]})",
       R"(bad.json: object "A": field "rect.pivot": anchors and the pivot go from 0 to 1, got [-0.5,0])"},
      {"anchor_min beyond anchor_max",
       R"({"objects": [{"name": "A", "rect": {"anchor_min": [0.8, 0], "anchor_max": [0.2, 1]}}]})",
       R"(bad.json: object "A": field "rect": anchor_min [0.8,0] goes beyond anchor_max [0.2,1] (each of its numbers must be at most anchor_max's))"},
      {"anchor_min beyond the default anchor_max",
       R"({"objects": [{"name": "A", "rect": {"anchor_min": [0, 0.75]}}]})",
       R"(bad.json: object "A": field "rect": anchor_min [0,0.75] goes beyond anchor_max [0.5,0.5] (each of its numbers must be at most anchor_max's))"},
      {"a negative fixed size", R"({"objects": [{"name": "A", "rect": {"size": [-10, 50]}}]})",
       R"(bad.json: object "A": field "rect": the size [-10,50] makes the rect -10 wide on the 1920 x 1080 screen)"},
      {"a negative size beyond its parent's rect, listed before the parent", R"({"objects": [
         {"name": "Inset", "parent": "Group", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size": [-500, -400]}},
         {"name": "Group", "parent": "Panel"},
         {"name": "Panel", "rect": {"size": [400, 300]}}]})",
       R"(bad.json: object "Inset": field "rect": the size [-500,-400] makes the rect -100 wide and -100 high on the 1920 x 1080 screen)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime rt;
    // Loaded first with a value of its own, so that the checks after the failed load can tell the
    // old objects from newly made ones.
    add_scene(rt, "good", one_probe(R"("count": 3)"));
    add_scene(rt, "bad", c.json);
    ASSERT_TRUE(rt.load_scene_now("good"));
    // Empties the log so that its first line is the fault of the bad scene.
    rt.log().clear();
    EXPECT_FALSE(rt.load_scene_now("bad"));
    EXPECT_EQ(rt.active_scene(), "good");
    ASSERT_NE(probe_on(rt), nullptr);
    EXPECT_EQ(probe_on(rt)->count, 3);
    ASSERT_GE(rt.log().lines().size(), 1u);
    const LogLine& first = rt.log().lines().front();
    EXPECT_EQ(first.level, LogLevel::error);
    if (c.prefix) {
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // text begins with the expected line.
      EXPECT_EQ(first.text.rfind(c.line, 0), 0u) << first.text;
    } else {
      EXPECT_EQ(first.text, c.line);
    }
  }
}

// As deep a hierarchy as scene data may hold loads, runs and unloads, in whichever order its file
// lists it.
// A text with no buffer at all (an empty view) is malformed JSON like any other empty text.
TEST(SceneData, AnEmptyViewIsMalformedJson) {
  // The first view has a null data pointer and the second points at an empty literal; both have
  // length 0 and must take the same path.
  for (std::string_view text : {std::string_view(), std::string_view("")}) {
    auto compiled = SceneLibrary::compile(text, "empty.json");
    // Exactly one fault: an unreadable text is not also reported for lacking its "objects". Only
    // the start of the message is compared, as the parser words the rest.
    ASSERT_EQ(SceneLibrary::faults(*compiled).size(), 1u);
    EXPECT_EQ(SceneLibrary::faults(*compiled)[0].rfind("empty.json: malformed JSON: ", 0), 0u)
        << SceneLibrary::faults(*compiled)[0];
  }
}

// Depth is the risk here: a step that recursed once per level would need 10000 nested calls in
// loading, in switching active or in destroying.
TEST(SceneData, TheDeepestHierarchyLoadsRunsAndUnloads) {
  for (bool from_root : {true, false}) {
    SCOPED_TRACE(from_root ? "listed from the root" : "listed from the deepest object");
    Runtime rt;
    add_scene(rt, "deep", chain(SceneLibrary::kMaxDepth, from_root));
    add_scene(rt, "flat", R"({"objects": [{"name": "F"}]})");
    // The counter is static and runs on across runtimes and tests, so only the difference from
    // this point means something.
    const int destroyed = Probe::destroyed;
    ASSERT_TRUE(rt.load_scene_now("deep"));
    const std::string deepest = "O" + std::to_string(SceneLibrary::kMaxDepth - 1);
    ASSERT_TRUE(rt.find(deepest));
    EXPECT_TRUE(rt.find(deepest)->active_in_hierarchy());
    // The probes get their start in the first frame after loading, so the count is read only after
    // one frame.
    rt.frame();
    EXPECT_EQ(probe_on(rt, deepest.c_str())->starts, 1);
    // Switching off the root alone must reach the object at the far end and disable its probe
    // exactly once.
    rt.find("O0")->set_active(false);
    EXPECT_FALSE(rt.find(deepest)->active_in_hierarchy());
    EXPECT_EQ(probe_on(rt, deepest.c_str())->disables, 1);
    ASSERT_TRUE(rt.load_scene_now("flat"));
    // Loading the flat scene unloads the deep one, and each of its objects carried one probe. The
    // next check leaves "F" as the sole object.
    EXPECT_EQ(Probe::destroyed - destroyed, SceneLibrary::kMaxDepth);
    EXPECT_EQ(rt.objects().size(), 1u);
  }
}

// Every fault of a file is one error line of its own: the names first, then the fields.
TEST(SceneData, EveryFaultOfAFileIsReported) {
  Runtime rt;
  // The first object has an unknown class and two wrong fields, and the second repeats its name.
  // The class fault must not stop the reading of the component after it.
  add_scene(
      rt, "many",
      R"({"objects": [{"name": "A", "components": [{"class": "Nope"}, {"class": "Probe", "fields": {"count": "x", "speed": "y"}}]},
                      {"name": "A"}]})");
  EXPECT_FALSE(rt.load_scene_now("many"));
  std::vector<std::string> errors;
  // Only error lines are gathered, so lines of other levels do not upset the comparison.
  for (const LogLine& line : rt.log().lines()) {
    if (line.level == LogLevel::error) errors.push_back(line.text);
  }
  const std::vector<std::string> expected = {
      R"(many.json: object "A": field "name": another object of this file has the same name)",
      R"(many.json: object "A": field "class": unknown class "Nope")",
      R"(many.json: object "A": field "count": expected an integer, got "x")",
      R"(many.json: object "A": field "speed": expected a number, got "y")",
  };
  // Compares the whole list, so the order and the number of the faults are part of the rule: the
  // duplicate name leads although its object stands last in the file.
  EXPECT_EQ(errors, expected);
}

// A binding's fixed arguments reach the operation; without arguments, a one-parameter operation
// gets the control's value.
TEST(SceneData, BindingsPassTheirArguments) {
  Runtime rt;
  // "Speed" and "Fixed" bind the same operation, one without arguments and one with; "Add" has two
  // bindings on one click, the second passing an object by its name.
  add_scene(rt, "s", R"({"objects": [
    {"name": "P", "components": [{"class": "Probe"}]},
    {"name": "Add", "components": [{"class": "Button", "fields": {"on_click": [
        {"target": "P", "op": "add", "args": [5]}, {"target": "P", "class": "Probe", "op": "pick", "args": ["Add"]}]}}]},
    {"name": "Speed", "components": [{"class": "Slider", "fields": {"max": 10, "on_value_changed": [
        {"target": "P", "op": "set_speed"}]}}]},
    {"name": "Fixed", "components": [{"class": "Slider", "fields": {"on_value_changed": [
        {"target": "P", "op": "set_speed", "args": [3]}]}}]},
    {"name": "Name", "components": [{"class": "InputField", "fields": {"on_end_edit": [
        {"target": "P", "op": "say"}]}}]},
    {"name": "Read", "components": [{"class": "Button", "fields": {"on_click": [
        {"target": "P", "op": "read_slider", "args": ["Speed"]}]}}]}]})");
  ASSERT_TRUE(rt.load_scene_now("s"));
  Probe& p = *probe_on(rt);

  // One click calls both listeners: add puts 5 on a count of 0, and pick receives the object named
  // in its argument.
  ASSERT_TRUE(rt.find("Add")->get_component<Button>()->click());
  EXPECT_EQ(p.count, 5);
  EXPECT_EQ(p.target, rt.find("Add"));

  // No argument is given in the binding, so the slider's value is handed on; its max of 10 leaves
  // room for 7.5.
  rt.find("Speed")->get_component<Slider>()->set_value(7.5f);
  EXPECT_EQ(p.speed, 7.5f);
  // The binding's own argument 3 wins over the slider's 0.25.
  rt.find("Fixed")->get_component<Slider>()->set_value(0.25f);
  EXPECT_EQ(p.speed, 3.0f);

  // The same rule for text: say has no argument in its binding and gets what the input field ended
  // with.
  rt.find("Name")->get_component<InputField>()->end_edit("Ada");
  EXPECT_TRUE(rt.log().contains("probe says Ada"));

  rt.find("Speed")->get_component<Slider>()->set_value(4);
  rt.find("Read")->get_component<Button>()->click();
  EXPECT_EQ(p.speed, 4.0f);
}

// A binding that raises its own list stops at a bound with one error line, and the next raise works
// again.
TEST(SceneData, AListenerRaisingItsOwnListStopsAtABound) {
  Runtime rt;
  // The middle binding raises the list it belongs to, so each level bumps once, goes one deeper
  // and would bump again on its way back. The last binding shows whether that way back is taken.
  add_scene(rt, "s", one_probe(R"("on_done": [{"target": "P", "op": "bump"}, {"target": "P", "op": "done"},
                                             {"target": "P", "op": "bump"}])"));
  ASSERT_TRUE(rt.load_scene_now("s"));
  Probe& p = *probe_on(rt);
  p.done();
  // Levels 1 to 32 each run their first bump. The raise after them is refused at its first
  // listener, and the rest of the chain is dropped with it, so the second bumps never run: 32 and
  // not 64.
  EXPECT_EQ(p.count, 32);  // one bump for each list raised, none after the cut
  ASSERT_EQ(rt.log().lines().size(), 1u);
  EXPECT_EQ(
      rt.log().lines()[0].text,
      "Listeners are raised more than 32 deep (does one raise its own list?); Probe.bump on \"P\" and the "
      "rest of the chain are not called");
  // The depth must be back at zero after the cut; had it stayed at the bound, this raise would add
  // nothing.
  p.done();
  EXPECT_EQ(p.count, 64);
}

// Gives each test an empty scene directory of its own, with a place for templates. A SceneLibrary
// is built in the test body, after the files it should find are written.
class SceneDirectory : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_ / "templates"); }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next line runs. An existing file is replaced, and a subdirectory must already be
  // there.
  void write(const std::string& file, const std::string& text) { std::ofstream(dir_ / file) << text; }

  // Must stay above dir_, which is bound to a path inside it: members are initialised in the order
  // they are declared.
  TempDir temp_{"drive-scenes"};
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(SceneDirectory, ScenesRegisterWithTheirBuildPositionsAndTemplatesInstantiate) {
  write("start.json", R"({"build_index": 0, "objects": [{"name": "S"}]})");
  write("menu.json", R"({"build_index": 1, "objects": [{"name": "M"}]})");
  // Has no build position, so it can be reached by name only.
  write("extra.json", R"({"objects": [{"name": "E"}]})");
  write(
      "templates/Crate.json",
      R"({"objects": [{"name": "Crate", "components": [{"class": "Collider"}]}, {"name": "Lid", "parent": "Crate"}]})");
  SceneLibrary library(dir_);
  Runtime rt;
  library.install(rt);
  EXPECT_EQ(rt.scene_name(0), "start");
  EXPECT_EQ(rt.scene_name(1), "menu");
  EXPECT_TRUE(rt.has_scene("extra"));
  // This load is asked for by build position and is done once a frame has run, unlike
  // load_scene_now.
  rt.load_scene(1);
  rt.frame();
  EXPECT_EQ(rt.active_scene(), "menu");

  // The template's first object is returned with "Lid" as its child, placed at the position given.
  ObjectRef crate = rt.instantiate_template("Crate", {1, 2, 3}, Quat::identity());
  ASSERT_TRUE(crate);
  EXPECT_TRUE(crate->active_in_hierarchy());
  EXPECT_EQ(crate->child_count(), 1u);
  EXPECT_EQ(crate->position(), (Vec3{1, 2, 3}));
  // A menu.json does stand one level above the templates, so a name joined to the path unchecked
  // would find it. Such a name gives an empty reference, as an unknown one does.
  EXPECT_FALSE(rt.instantiate_template("../menu", {}, Quat::identity()));
  EXPECT_FALSE(rt.instantiate_template("Nothing", {}, Quat::identity()));
  // Neither refused name counts as a fault; the counter is for what is wrong in the files.
  EXPECT_EQ(library.faults_reported(), 0);
}

TEST_F(SceneDirectory, AChangedFileIsReadAgainAndADuplicateBuildPositionIsAFault) {
  // Both files claim position 0. The first in name order keeps it, and the fault is laid on the
  // second.
  write("a.json", R"({"build_index": 0, "objects": [{"name": "First"}]})");
  write("b.json", R"({"build_index": 0, "objects": []})");
  SceneLibrary library(dir_);
  Runtime rt;
  library.install(rt);
  EXPECT_TRUE(rt.log().contains(LogLevel::error,
                                R"(b.json: field "build_index": build position 0 is already a.json's)"));
  EXPECT_EQ(library.faults_reported(), 1);
  ASSERT_TRUE(rt.load_scene_now("a"));
  EXPECT_TRUE(rt.find("First"));

  write("a.json", R"({"build_index": 0, "objects": [{"name": "Second"}]})");
  // Two writes in quick succession can get the same modification time, so it is moved on by five
  // seconds to make the change visible.
  std::filesystem::last_write_time(
      dir_ / "a.json", std::filesystem::last_write_time(dir_ / "a.json") + std::chrono::seconds(5));
  // The scene was registered before the change and is not installed again: the file is looked at
  // anew at the load itself.
  ASSERT_TRUE(rt.load_scene_now("a"));
  EXPECT_FALSE(rt.find("First"));
  EXPECT_TRUE(rt.find("Second"));
}

// A scene is NAME.json that is, or links to, a regular file; the names come sorted.
TEST_F(SceneDirectory, TheScenesAreTheJsonFilesOfTheDirectory) {
  // Near misses: ".json" has no name before its ending, "c.JSON" differs in case, and "a.json.bak"
  // ends in something else.
  for (const char* file : {"b.json", "a.json", ".json", "notes.txt", "c.JSON", "a.json.bak"})
    write(file, "{}");
  // A directory with a fitting name, a link to it and a link to nothing must all be passed over;
  // only the link to a regular file counts, under the link's own name.
  std::filesystem::create_directories(dir_ / "folder.json");
  std::filesystem::create_symlink(dir_ / "a.json", dir_ / "link.json");
  std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "dangling.json");
  std::filesystem::create_symlink(dir_ / "folder.json", dir_ / "to-folder.json");
  EXPECT_EQ(SceneLibrary(dir_).scene_names(), (std::vector<std::string>{"a", "b", "link"}));
  // A directory that does not exist gives an empty list and no exception.
  EXPECT_TRUE(SceneLibrary(dir_ / "missing").scene_names().empty());
}

TEST_F(SceneDirectory, LibrariesSharingACacheCheckAFileOnceUntilItChanges) {
  // One good scene and one with a fault, since the two are shared in different ways: the good
  // one's compiled result, and the bad one's errors, which each runtime must still see.
  write("a.json", R"({"build_index": 0, "objects": [{"name": "First"}]})");
  write("bad.json", R"({"objects": [{"name": "X", "tag": 3}]})");
  const std::filesystem::path a = dir_ / "a.json";
  auto cache = std::make_shared<SceneCache>();
  SceneLibrary one(dir_, cache), two(dir_, cache);
  Runtime rt1, rt2;
  one.install(rt1);
  // The cache is asked by path and modification time, so an entry counts only for the file as it
  // was at that time.
  const auto checked = cache->find(a, std::filesystem::last_write_time(a));
  ASSERT_TRUE(checked);
  two.install(rt2);
  // Compares identity, not content: the second library must have used the entry the first one made
  // and not put an equal one in its place.
  EXPECT_EQ(cache->find(a, std::filesystem::last_write_time(a)), checked);
  // Each game still reports the faults of a shared file when it tries to load it.
  for (auto [rt, library] : {std::pair{&rt1, &one}, std::pair{&rt2, &two}}) {
    EXPECT_FALSE(rt->load_scene_now("bad"));
    EXPECT_TRUE(rt->log().contains(LogLevel::error,
                                   R"(bad.json: object "X": field "tag": expected a string, got 3)"));
    // Counted per library: sharing the check through the cache does not take the fault from the
    // second one's count.
    EXPECT_EQ(library->faults_reported(), 1);
  }

  write("a.json", R"({"build_index": 0, "objects": [{"name": "Second"}]})");
  std::filesystem::last_write_time(a, std::filesystem::last_write_time(a) + std::chrono::seconds(5));
  // Either library may be the first to meet the changed file. The one loading after it must get
  // the new scene as well, not the result it had before.
  ASSERT_TRUE(rt2.load_scene_now("a"));
  EXPECT_TRUE(rt2.find("Second"));
  ASSERT_TRUE(rt1.load_scene_now("a"));
  EXPECT_TRUE(rt1.find("Second"));
}

// A shipped file is taken in its compiled form only while its text is the one compiled: here the
// form of another scene stands for it, so which one loads shows which was taken.
TEST_F(SceneDirectory, AShippedFileIsTakenAsCompiledOnlyWhileItsTextIsTheSame) {
  const std::string shipped_text = R"({"build_index": 0, "objects": [{"name": "AsWritten"}]})";
  // Compiled from a different text on purpose. A real form would load the same object either way,
  // and the test could not tell which path was taken.
  const std::string form = SceneLibrary::serialize(
      *SceneLibrary::compile(R"({"build_index": 0, "objects": [{"name": "AsShipped"}]})", "a.json"));
  const session::ShippedScene shipped[] = {{"a.json", shipped_text, form, session::text_hash(shipped_text)}};
  session::ship_scenes(shipped, dir_ / "stamps");
  write("a.json", shipped_text);
  {
    SceneLibrary library(dir_);
    Runtime rt;
    library.install(rt);
    ASSERT_TRUE(rt.load_scene_now("a"));
    EXPECT_TRUE(rt.find("AsShipped"));
  }
  // One trailing space leaves the JSON with the same meaning but makes it another text, and that
  // is enough for the file to be read as written.
  write("a.json", shipped_text + " ");
  {
    SceneLibrary library(dir_);
    Runtime rt;
    library.install(rt);
    ASSERT_TRUE(rt.load_scene_now("a"));
    EXPECT_TRUE(rt.find("AsWritten"));
  }
  // Clears the process-wide list while the local array still exists, so no later test finds these
  // scenes shipped.
  session::ship_scenes({}, {});
}

// A file whose stamp an earlier run kept is taken as shipped without a look at its text (here a stamp
// kept for a text it does not hold shows that), until the file is written again, even with its size
// and modification time as they were.
TEST_F(SceneDirectory, AShippedFilesKeptStampStandsForItsTextUntilTheFileIsWritten) {
  const std::string shipped_text = R"({"build_index": 0, "objects": [{"name": "AsWritten"}]})";
  const std::string form = SceneLibrary::serialize(
      *SceneLibrary::compile(R"({"build_index": 0, "objects": [{"name": "AsShipped"}]})", "a.json"));
  const session::ShippedScene shipped[] = {{"a.json", shipped_text, form, session::text_hash(shipped_text)}};
  const std::filesystem::path stamps = dir_ / "cache" / "scene-stamps";
  session::ship_scenes(shipped, stamps);
  // Each call builds a new library and runtime, so nothing carries over from one to the next but
  // the files on disk. The name of the object found tells which source was used.
  auto loads = [&] {
    SceneLibrary library(dir_);
    Runtime rt;
    library.install(rt);
    EXPECT_TRUE(rt.load_scene_now("a"));
    return rt.find("AsShipped") ? "AsShipped" : rt.find("Rewritten") ? "Rewritten" : "another";
  };
  const std::filesystem::path a = dir_ / "a.json";
  // The file holds neither the shipped text nor the form's scene, so each of the three possible
  // sources has an object name of its own.
  write("a.json", R"({"build_index": 0, "objects": [{"name": "Rewritten"}]})");
  struct stat status {};
  ASSERT_EQ(::stat(a.c_str(), &status), 0);
  const session::FileStamp stamp = session::FileStamp::of(status);
  {
    session::FileStamps kept(stamps);
    // Pairs the stamp of this file with the hash of the shipped text, which a real comparison
    // would never do. The time given is 3 s after the change, because a stamp taken within 2 s of
    // it is not kept.
    kept.record(stamp, shipped[0].hash, stamp.changed_ns + 3'000'000'000);
    ASSERT_TRUE(kept.save());
  }
  // The stamp matches and vouches for the shipped hash, so the form is used although the text on
  // disk is another.
  EXPECT_STREQ(loads(), "AsShipped");

  // Written again (until the file system's clock has moved on, which a run keeping a stamp waits
  // for), the modification time put back.
  const auto modified = std::filesystem::last_write_time(a);
  // A copy, since the loop below overwrites `status` with each new look at the file.
  const struct timespec changed = status.st_ctim;
  // A write soon after the last may carry the same change time while the file system's clock has
  // not ticked. The loop writes until the time differs, and puts the modification time back each
  // round.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    write("a.json", R"({"build_index": 0, "objects": [{"name": "Rewritten"}]})");
    std::filesystem::last_write_time(a, modified);
    ASSERT_EQ(::stat(a.c_str(), &status), 0);
  } while (status.st_ctim.tv_sec == changed.tv_sec && status.st_ctim.tv_nsec == changed.tv_nsec);
  // Confirms that size and modification time are as before, so the change time is what must make
  // the stamp fail.
  ASSERT_EQ(status.st_size, stamp.size);
  ASSERT_EQ(session::FileStamp::of(status).modified_ns, stamp.modified_ns);
  EXPECT_STREQ(loads(), "Rewritten");
  session::ship_scenes({}, {});
}

}  // namespace

// The shipped materials file as shipped is taken as it was read when the program was built: here
// entries that the text does not hold show which was taken.
TEST_F(SceneDirectory, ShippedMaterialsAreTakenAsReadOnlyWhileTheFileHoldsTheirText) {
  std::filesystem::create_directories(dir_ / "assets");
  const std::string text = R"({"materials": {"Paint": {"main_texture": "red"}}})";
  // Both entries differ from the text: it says "red" and has no "Bare". The null texture and
  // absent offset stand for a material with nothing set.
  const session::ShippedMaterial entries[] = {{"Paint", "shipped_red", platform::Vec2{0.5f, 0.25f}},
                                              {"Bare", nullptr, std::nullopt}};
  const session::ShippedMaterials shipped{text, session::text_hash(text), entries};
  // Ships no scenes, but names a stamps file inside the test's own directory.
  session::ship_scenes({}, dir_ / "stamps");
  session::ship_materials(&shipped);
  const auto file = dir_ / "assets" / "materials.json";
  write("assets/materials.json", text);
  {
    SceneLibrary library(dir_);
    Runtime rt;
    library.install(rt);
    // An assertion that ends the test, because the lines below dereference the same lookup.
    ASSERT_NE(rt.materials().find("Paint"), nullptr);
    EXPECT_EQ(rt.materials().find("Paint")->main_texture, "shipped_red");
    EXPECT_EQ(rt.materials().find("Paint")->texture_offset, (platform::Vec2{0.5f, 0.25f}));
    EXPECT_NE(rt.materials().find("Bare"), nullptr);
  }
  // A different text, so the shipped entries must drop out as a whole: "Paint" turns blue and
  // "Bare" is gone.
  write("assets/materials.json", R"({"materials": {"Paint": {"main_texture": "blue"}}})");
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
  {
    SceneLibrary library(dir_);
    Runtime rt;
    library.install(rt);
    ASSERT_NE(rt.materials().find("Paint"), nullptr);
    EXPECT_EQ(rt.materials().find("Paint")->main_texture, "blue");
    EXPECT_EQ(rt.materials().find("Bare"), nullptr);
  }
  // Both settings outlive the test unless they are cleared, and `shipped` is a local.
  session::ship_materials(nullptr);
  session::ship_scenes({}, {});
}

TEST_F(SceneDirectory, SharedMaterialsStartWithTheirAuthoredTextures) {
  std::filesystem::create_directories(dir_ / "assets");
  // "Bare" is valid with no members at all, while "Broken" has a texture that is not text and
  // "Odd" an unknown member. Only these two are faults, and the good entries load beside them.
  write("assets/materials.json", R"({"materials": {
      "Paint": {"main_texture": "red", "offset": [0.5, 0.25]},
      "Bare": {},
      "Broken": {"main_texture": 3},
      "Odd": {"colour": "blue"}}})");
  SceneLibrary library(dir_);
  Runtime rt;
  library.install(rt);
  const platform::Material* paint = rt.materials().find("Paint");
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->main_texture, "red");
  EXPECT_EQ(paint->texture_offset, (platform::Vec2{0.5f, 0.25f}));
  EXPECT_NE(rt.materials().find("Bare"), nullptr);
  EXPECT_EQ(rt.materials().find("Broken"), nullptr);
  EXPECT_TRUE(rt.log().contains(
      LogLevel::error,
      R"(assets/materials.json: material "Odd": expected { "main_texture": TEXT, "offset": [x, y] })"));
  EXPECT_EQ(library.faults_reported(), 2);
  // Each fresh app gets them, and the faults, again; the file is read again once it changes.
  Runtime next;
  // The same library installs into a second runtime. The two faults are reported to it again, so
  // the running count goes from 2 to 4.
  library.install(next);
  ASSERT_NE(next.materials().find("Paint"), nullptr);
  EXPECT_EQ(next.materials().find("Paint")->main_texture, "red");
  EXPECT_EQ(library.faults_reported(), 4);

  // Read as nlohmann reads it, whichever reader takes the text: faults and entries in the order of
  // the names; a key given twice (which the fast reader leaves to nlohmann) keeps its last value.
  struct Case {
    const char* what;
    const char* text;
    // Three outcomes: a text is the texture expected, an empty one means that "B" exists without a
    // texture, and null means that there must be no "B".
    const char* texture_of_b;
    std::vector<std::string> faults;
  } cases[] = {
      {"listed out of order",
       R"({"materials": {"Z": 3, "B": {"main_texture": "b"}, "A": []}})",
       "b",
       {R"(assets/materials.json: material "A": expected { "main_texture": TEXT, "offset": [x, y] })",
        R"(assets/materials.json: material "Z": expected { "main_texture": TEXT, "offset": [x, y] })"}},
      {"a material given twice",
       R"({"materials": {"B": {"main_texture": "one"}, "B": {"main_texture": "two"}}})",
       "two",
       {}},
      {"a member given twice",
       R"({"materials": {"B": {"main_texture": 1, "main_texture": "fixed"}}})",
       "fixed",
       {}},
      {"materials given twice", R"({"materials": 1, "materials": {"B": {"offset": [1, 2]}}})", "", {}},
      {"no materials",
       R"({"materials": [1]})",
       nullptr,
       {R"(assets/materials.json: expected an object with "materials": { NAME: { "main_texture": TEXT, "offset": [x, y] } })"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("assets/materials.json", c.text);
    const auto file = dir_ / "assets" / "materials.json";
    // One library serves all the cases, so the file's time is moved on after each write for it to
    // take the new text.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
    Runtime each;
    library.install(each);
    std::vector<std::string> faults;
    for (const LogLine& line : each.log().lines()) {
      if (line.level == LogLevel::error) faults.push_back(line.text);
    }
    // Compared as a list, so "A" must come before "Z" although the file has them the other way
    // round. A repeated member whose first value was wrong gives no fault, since the last value
    // holds.
    EXPECT_EQ(faults, c.faults);
    const platform::Material* b = each.materials().find("B");
    // Checks that "B" is there exactly when the case expects it, before its texture is compared.
    ASSERT_EQ(b != nullptr, c.texture_of_b != nullptr);
    if (b) {
      EXPECT_EQ(b->main_texture, c.texture_of_b);
    }
  }

  write("assets/materials.json", "{ not json");
  const auto path = dir_ / "assets" / "materials.json";
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
  Runtime again;
  library.install(again);
  // The failed read leaves the new runtime without materials; what the library read from the file
  // earlier is not used in its place.
  EXPECT_EQ(again.materials().find("Paint"), nullptr);
  // The count runs on from 4: the table added two faults in its first case and one in its last,
  // making 7, and the malformed text is the eighth.
  EXPECT_EQ(library.faults_reported(), 8);

  // A directory in the file's place reads as nothing (reading it used to throw out of the parser).
  std::filesystem::remove(path);
  // The path now exists but is no regular file. It counts as one more fault, the ninth, and the
  // install still completes.
  std::filesystem::create_directories(path);
  Runtime once_more;
  library.install(once_more);
  EXPECT_EQ(once_more.materials().find("Paint"), nullptr);
  EXPECT_EQ(library.faults_reported(), 9);
}
