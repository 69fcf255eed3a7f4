#pragma once
// What a run showed, kept for its picture: every line of the trace as a mark on the game-time axis,
// in the lane it belongs to, and the failed expectations and errors where they happened.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace app {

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

// One self-contained page (inline SVG and a small script for zoom, nothing fetched) with a timeline
// per run.
std::string report_html(const std::vector<Timeline>& runs);
// Writes the page; false with the reason when the file cannot be written.
bool write_report(const std::string& file, const std::vector<Timeline>& runs, std::string& why);

}  // namespace app
