#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace platform {

// Game time: a fixed frame step, a time scale, and both clocks since start.
class Time {
 public:
  static constexpr double kDefaultStep = 1.0 / 60.0;

  float time_scale() const { return time_scale_; }
  void set_time_scale(float scale) { time_scale_ = scale < 0 || scale != scale ? 0 : scale; }
  double step() const { return step_; }
  void set_step(double seconds) {
    if (seconds > 0) step_ = seconds;
  }

  float delta_time() const { return static_cast<float>(delta_); }
  float unscaled_delta_time() const { return static_cast<float>(unscaled_delta_); }
  double time() const { return time_; }
  double realtime() const { return realtime_; }
  uint64_t frame_count() const { return frame_; }

  void advance() {
    ++frame_;
    unscaled_delta_ = step_;
    delta_ = step_ * time_scale_;
    time_ += delta_;
    realtime_ += step_;
  }

 private:
  float time_scale_ = 1;
  double step_ = kDefaultStep;
  double delta_ = 0, unscaled_delta_ = 0;
  double time_ = 0, realtime_ = 0;
  uint64_t frame_ = 0;
};

// Actions posted from other threads, run on the main thread at the start of the next frame. A frame
// with nothing posted reads one flag and takes no lock: the flag is set under the lock after the
// action is in the list, so a drain that sees it clear leaves a post made meanwhile to the next one.
class MainThreadQueue {
 public:
  void post(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(action));
    posted_.store(true, std::memory_order_release);
  }
  // Runs what was posted before the call; actions posted meanwhile wait for the next drain.
  void drain() {
    if (!posted_.load(std::memory_order_acquire)) return;
    // The list of the last drain is reused; an action that drains again finds none and makes its own.
    std::vector<std::function<void()>> ready;
    ready.swap(spare_);
    {
      std::lock_guard lock(mutex_);
      ready.swap(pending_);
      posted_.store(false, std::memory_order_relaxed);
    }
    for (auto& action : ready) action();
    ready.clear();
    spare_.swap(ready);
  }
  bool empty() const { return !posted_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;  // under mutex_
  std::vector<std::function<void()>> spare_;    // main thread only
  std::atomic<bool> posted_{false};             // pending_ is not empty
};

// The audio mixer's master volume; sound sources are components (see AudioSource).
class Audio {
 public:
  float master_volume() const { return master_volume_; }
  void set_master_volume(float v) { master_volume_ = v; }

 private:
  float master_volume_ = 1;
};

// Materials are shared assets, looked up by name; a change is seen by every user for the rest of
// the run, across scene loads.
struct Material {
  std::string name;
  std::string main_texture;
  Vec2 texture_offset;
};

class Materials {
 public:
  Material& get(const std::string& name) {
    auto [it, inserted] = materials_.try_emplace(name);
    if (inserted) it->second.name = name;
    return it->second;
  }
  const Material* find(const std::string& name) const {
    auto it = materials_.find(name);
    return it == materials_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string, Material> materials_;
};

// The application and the device it runs on. Every reading is a setting the simulator holds, so
// tests and scripts can give the game any device.
class Device {
 public:
  // Application.
  void quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }
  void open_url(std::string address) { opened_.push_back(std::move(address)); }
  const std::vector<std::string>& opened_urls() const { return opened_; }
  int target_frame_rate = -1;
  int sleep_timeout = -1;  // -1 "system setting", 0 "never sleep"

  // Device readings.
  int reachability = 2;  // 0 none, 1 carrier data, 2 local network
  bool online() const { return reachability == 1 || reachability == 2; }
  // The connection's drops as frame ends see it: one for each frame end that finds the device offline
  // after one that found it online (the runtime notes it at every frame end).
  uint64_t connection_drops() const { return connection_drops_; }
  void note_connection() {
    const bool now = online();
    if (seen_online_ && !now) ++connection_drops_;
    seen_online_ = now;
  }
  int screen_width = 1080;
  int screen_height = 1920;
  int resolution_width = 1080;
  int resolution_height = 1920;
  float resolution_scaling = 1;
  std::string model = "Simulated Phone";
  int system_memory_mb = 4096;
  // Reading the OS API level can fail on a device; an empty value stands for that failure.
  std::optional<int> api_level = 30;

  void set_resolution(int width, int height) {
    resolution_width = width;
    resolution_height = height;
  }

  // Uniform random integers in [min, max), from a seeded source. The mapping from the generator's
  // output is our own, so the same seed gives the same numbers with every standard library.
  void seed(uint64_t seed) { random_.seed(seed); }
  int random_range(int min, int max_exclusive);

 private:
  bool quit_requested_ = false;
  bool seen_online_ = true;
  uint64_t connection_drops_ = 0;
  std::vector<std::string> opened_;
  std::mt19937_64 random_{0};
};

// Labels drawn by immediate-mode drawing passes; the list holds what the last pass drew.
struct GuiLabel {
  float x = 0, y = 0, width = 0, height = 0;
  std::string text;
  int font_size = 0;
  Color color;
};

class Gui {
 public:
  void label(GuiLabel label) { drawing_.push_back(std::move(label)); }
  const std::vector<GuiLabel>& last_pass() const { return shown_; }
  void begin_pass() { drawing_.clear(); }
  bool idle() const { return drawing_.empty() && shown_.empty(); }  // a pass would change nothing
  void end_pass() { shown_.swap(drawing_); }

 private:
  std::vector<GuiLabel> drawing_, shown_;
};

}  // namespace platform
