/*
 * Appends each written line, then passes it to the observer if one is set; searches match whole
 * texts, not substrings.
 */
#include "platform/log.h"

#include <algorithm>

namespace platform {

void Log::write(LogLevel level, std::string text) {
  lines_.push_back({level, std::move(text)});
  // Runs after the append, so an observer searching the log finds this line.
  if (observer_) observer_(lines_.back());
}

bool Log::contains(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; });
}

bool Log::contains(LogLevel level, std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.level == level && l.text == text; });
}

}  // namespace platform
