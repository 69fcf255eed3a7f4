#pragma once
// What a run showed, kept for its picture: every line of the trace as a mark on the game-time axis,
// in the lane it belongs to, and the failed expectations and errors where they happened.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace session {

// The lanes in the order the report draws them; an object or cut scene has a lane of its own.
enum class Lane { scene, object, cut_scene, log, event, store, time_scale, command, platform, failure };

struct Mark {
  Lane lane = Lane::platform;
  uint64_t frame = 0;  // counted across launches
  double time = 0;     // seconds of unscaled time, counted across launches
  std::string line;    // the trace line, stamped as the trace shows it
  std::string name;    // the object (object and cut-scene lanes), the scene, the time scale's value
  bool shown = false;  // an object's change
  bool error = false;  // an error-level log line, or an error rather than a failed expectation
};

struct Timeline {
  std::string title;  // the script's file
  std::vector<Mark> marks;
  double end = 0;          // the time the run ended
  double step = 1 / 60.0;  // the frame step, for the finest zoom
};

void to_json(nlohmann::json& j, const Mark& m);
void from_json(const nlohmann::json& j, Mark& m);
void to_json(nlohmann::json& j, const Timeline& t);
void from_json(const nlohmann::json& j, Timeline& t);

}  // namespace session
