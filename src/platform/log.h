#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { info, error };

struct LogLine {
  LogLevel level;
  std::string text;
};

// The diagnostic log: plain lines at two levels. Every line is kept so tests can read them back;
// an optional observer sees each line as it is written (the console's trace).
class Log {
 public:
  void info(std::string text) { write(LogLevel::info, std::move(text)); }
  void error(std::string text) { write(LogLevel::error, std::move(text)); }
  void write(LogLevel level, std::string text);

  const std::vector<LogLine>& lines() const { return lines_; }
  bool contains(std::string_view text) const;
  bool contains(LogLevel level, std::string_view text) const;
  void clear() { lines_.clear(); }

  void set_observer(std::function<void(const LogLine&)> observer) { observer_ = std::move(observer); }

 private:
  std::vector<LogLine> lines_;
  std::function<void(const LogLine&)> observer_;
};

}  // namespace platform
