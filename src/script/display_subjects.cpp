// What scripts read of the display: the frame-rate target, the sleep timeout, the resolution and
// its scaling factor, and the labels of the last immediate-mode drawing pass.

#include "script/script.h"
#include "session/game.h"

namespace script {

using namespace session;

namespace {

using platform::Value;

// A reading that succeeded: error and missing keep their defaults.
Reading reading(Value v) {
  Reading r;
  r.value = std::move(v);
  return r;
}

// The four strings and functions fill Subject in the order of its fields, so the order here
// matters.
bool add(std::string name, std::string usage, std::string summary, std::function<Reader(ArgReader&)> parse) {
  return register_subject({std::move(name), std::move(usage), std::move(summary), std::move(parse)});
}

// Any part not tested for is answered with the colour, so the part must come from the keyword list
// of the "label" subject.
Value label_part(const platform::GuiLabel& label, const std::string& part) {
  if (part == "text") return Value(label.text);
  if (part == "position") return Value(platform::Vec2{label.x, label.y});
  if (part == "size") return Value(platform::Vec2{label.width, label.height});
  if (part == "font") return Value(label.font_size);
  return Value(label.color);
}

// The lambda is called on the spot, so the subjects are registered during static initialisation.
[[maybe_unused]] const bool registered = [] {
  add("framerate", "framerate", "the application's frame-rate target (-1 until the game sets one)",
      [](ArgReader&) -> Reader {
        // Parsing and reading are two stages: the outer function runs once for the line, the inner
        // one when the command runs, so it sees the device as it is then.
        return [](Session& s) { return reading(Value(s.runtime().device().target_frame_rate)); };
      });
  add("sleeptimeout", "sleeptimeout", "the screen sleep timeout: -1 the system's setting, 0 never sleep",
      [](ArgReader&) -> Reader {
        return [](Session& s) { return reading(Value(s.runtime().device().sleep_timeout)); };
      });
  add("resolution", "resolution | resolution scaling",
      "the screen resolution as (width, height), or the fixed-DPI resolution-scaling factor",
      [](ArgReader& in) -> Reader {
        // take() moves on only if the word matches; any other word stays for the calling command
        // to read or refuse.
        if (in.take("scaling"))
          return [](Session& s) { return reading(Value(s.runtime().device().resolution_scaling)); };
        return [](Session& s) {
          const platform::Device& d = s.runtime().device();
          return reading(Value(platform::Vec2{static_cast<float>(d.resolution_width),
                                              static_cast<float>(d.resolution_height)}));
        };
      });
  add("labels", "labels", "how many labels the last drawing pass drew", [](ArgReader&) -> Reader {
    return [](Session& s) { return reading(Value(static_cast<int>(s.runtime().gui().last_pass().size()))); };
  });
  add("label", "label N text|position|size|font|color",
      "label N (from 0) of the last drawing pass: its text, its rectangle's corner and size as (x, y), "
      "its font size, its text colour",
      [](ArgReader& in) -> Reader {
        // The upper bound only limits what a line may say. How many labels there are is known when
        // the reader runs.
        auto index = in.integer("a label number from 0", 0, 1'000'000);
        // Skipped when the number was bad, so the one test of part below covers both failures.
        auto part = index ? in.keyword({"text", "position", "size", "font", "color"}) : std::nullopt;
        if (!part) return {};
        return [index = static_cast<size_t>(*index), part = *part](Session& s) {
          const auto& labels = s.runtime().gui().last_pass();
          // With 3 labels drawn, 0 to 2 can be read; 3 gives an error that is also marked as
          // missing, not as a value.
          if (index >= labels.size()) {
            Reading r;
            r.error = "the last drawing pass drew " + std::to_string(labels.size()) + " label(s)";
            r.missing = true;
            return r;
          }
          return reading(label_part(labels[index], part));
        };
      });
  return true;
}();

}  // namespace

}  // namespace script
