#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime.h"

namespace platform {

// Loads a scene by name behind its own loading screen. The screen stays up from the request until
// the end of the frame that applied it; the scene itself is loaded at the start of the next frame,
// like any load request. Scripts read it as @sceneloader (`loading`, `requests`, `last`).
class SceneLoader : public Service {
 public:
  explicit SceneLoader(Runtime& runtime);

  void load(const std::string& scene);

  bool loading = false;  // the loading screen is shown
  int requests = 0;      // loads asked for since the start of the run
  std::string last;      // the scene last asked for

 private:
  Runtime& runtime_;
  Runtime::FrameEndHook frame_end_ = 0;  // awake while the loading screen is up
  uint64_t requested_in_frame_ = 0;
};

}  // namespace platform
