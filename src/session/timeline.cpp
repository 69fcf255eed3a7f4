/*
 * Converts timelines to JSON and back; nlohmann finds these overloads by argument-dependent
 * lookup, so the marks list passes through the Mark pair.
 */
#include "session/timeline.h"

#include <nlohmann/json.hpp>

namespace session {

void to_json(nlohmann::json& j, const Mark& m) {
  j = {{"lane", static_cast<int>(m.lane)},
       {"frame", m.frame},
       {"time", m.time},
       {"line", m.line},
       {"name", m.name},
       {"shown", m.shown},
       {"error", m.error}};
}

void from_json(const nlohmann::json& j, Mark& m) {
  const int lane = j.at("lane").get<int>();
  // Lanes are stored as enum numbers, so reordering Lane changes what existing JSON means; a
  // number outside 0 to 9, such as 10, becomes platform.
  m.lane = lane >= 0 && lane <= static_cast<int>(Lane::failure) ? static_cast<Lane>(lane) : Lane::platform;
  j.at("frame").get_to(m.frame);
  j.at("time").get_to(m.time);
  j.at("line").get_to(m.line);
  j.at("name").get_to(m.name);
  j.at("shown").get_to(m.shown);
  j.at("error").get_to(m.error);
}

void to_json(nlohmann::json& j, const Timeline& t) {
  j = {{"title", t.title}, {"marks", t.marks}, {"end", t.end}, {"step", t.step}};
}

void from_json(const nlohmann::json& j, Timeline& t) {
  // A missing key makes at() throw, with the fields before it already overwritten.
  j.at("title").get_to(t.title);
  j.at("marks").get_to(t.marks);
  j.at("end").get_to(t.end);
  j.at("step").get_to(t.step);
}

}  // namespace session
