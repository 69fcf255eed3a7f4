#pragma once
// Small scenes for the analytics tests: "menu" holds the analytics handler, "game" does not.

#include <functional>
#include <memory>
#include <string>

#include "core/analytics.h"
#include "platform/runtime.h"

namespace analytics_test {

class MadeScene : public platform::ScenePlan {
 public:
  explicit MadeScene(std::function<platform::ObjectRef(platform::Runtime&)> make) : make_(std::move(make)) {}
  platform::ObjectRef construct(platform::Runtime& runtime) override { return make_(runtime); }

 private:
  std::function<platform::ObjectRef(platform::Runtime&)> make_;
};

inline void add_scene(platform::Runtime& rt, std::string name, int index,
                      std::function<platform::ObjectRef(platform::Runtime&)> make) {
  rt.register_scene(std::move(name), index,
                    [make](platform::Runtime&) { return std::make_unique<MadeScene>(make); });
}

inline platform::ObjectRef make_handler(platform::Runtime& rt) {
  platform::ObjectRef o = rt.create_object("Analytics");
  o->add_component<AnalyticsHandler>();
  return o;
}

// A runtime with both scenes; the check completes with `status` after `delay` seconds.
struct Game {
  platform::Runtime rt;
  core::EngineAnalytics& engine = rt.service<core::EngineAnalytics>();
  core::AnalyticsService& service = rt.service<core::AnalyticsService>();

  explicit Game(int reachability = 2, core::DependencyStatus status = core::DependencyStatus::available,
                double delay = 0.5) {
    rt.device().reachability = reachability;
    service.set_check_status(status);
    service.set_check_delay(delay);
    add_scene(rt, "menu", 1, make_handler);
    add_scene(rt, "game", 2, [](platform::Runtime& r) { return r.create_object("Level"); });
  }

  // Loads a scene and runs the frame that applies it (the handler starts on that frame).
  void load(const char* scene) {
    rt.load_scene(scene);
    rt.frame();
  }
  // Runs frames for `seconds` of game time.
  void run(double seconds) { rt.run_frames(static_cast<int>(seconds / rt.time().step() + 0.5)); }

  AnalyticsHandler* handler() const { return AnalyticsHandler::instance.get(); }
  bool enabled() const { return handler() && handler()->isAnalyticsEnabled.load(); }
};

}  // namespace analytics_test
