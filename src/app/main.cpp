// Until the script runner lands: a small demo of the runtime.
#include <cstdio>

#include "platform/runtime.h"

using namespace platform;

namespace {
class Blinker : public Component {
 public:
  void start() override { start_sequence(run()); }
  Sequence run() {
    for (int i = 0; i < 3; ++i) {
      co_await wait(0.5);
      std::printf("t=%.3f blink %d\n", runtime().time().time(), i);
    }
  }
};
}  // namespace

int main() {
  Runtime rt;
  rt.register_scene("demo", 0, [](Runtime&) {
    struct Plan : ScenePlan {
      ObjectRef construct(Runtime& r) override {
        ObjectRef o = r.create_object("lamp");
        o->add_component<Blinker>();
        return o;
      }
    };
    return std::make_unique<Plan>();
  });
  rt.load_scene(0);
  rt.run_frames(120);
  return 0;
}
