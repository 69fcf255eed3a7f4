/*
 * Builds event names by joining fixed text to a level number or index, passed through unchanged,
 * and looks up the mode text that some of them contain.
 */
#include "core/event_names.h"

namespace core::events {

namespace {
// Mode text, separator and index: the tail of the outcome and control events.
std::string level_of(const std::string& mode_text, int level_index) {
  // No underscore precedes the number, unlike in the select and start names: "Free_Mode" and 2
  // give "Free_Mode_Level2".
  return mode_text + "_Level" + std::to_string(level_index);
}
}  // namespace

std::string select_classic_level(int level_number) {
  return "Select_Classic_Mode_Level_" + std::to_string(level_number);
}

std::string select_airplane_level(int level_number) {
  return "Select_Airplane_Mode_Level_" + std::to_string(level_number);
}

std::string start_classic_level(int level_index) {
  return "Start_Classic_Mode_Level_" + std::to_string(level_index);
}

std::string start_airplane_level(int level_index) {
  return "Start_AirPlane_Mode_Level_" + std::to_string(level_index);
}

std::string complete(const std::string& mode_text, int level_index) {
  return "Complete_" + level_of(mode_text, level_index);
}

std::string failed(const std::string& mode_text, int level_index) {
  return "Failed" + level_of(mode_text, level_index);
}

std::string custom_cfp(const std::string& prefix, const std::string& mode_text, int level_index) {
  return prefix + level_of(mode_text, level_index);
}

std::vector<std::string> mode_name_defaults() {
  return {"null", "Classic_Mode", "Free_Mode", "AirPlane_Mode", "Challange_Mode"};
}

const std::string* mode_text(const std::vector<std::string>& mode_names, int mode) {
  // The negative test comes first, so the cast cannot turn -1 into a huge index. The returned
  // pointer aims into the caller's list and is good only until that list changes.
  if (mode < 0 || static_cast<size_t>(mode) >= mode_names.size()) return nullptr;
  return &mode_names[static_cast<size_t>(mode)];
}

}  // namespace core::events
